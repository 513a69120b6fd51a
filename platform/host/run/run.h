// One run of a program from start to end, whatever shows it: starts and
// stops the window system, sets where the player's sound goes and who
// watches its rows, calls the program's entry once as a C runtime would,
// and hands every picture to its backend. Only the run talks to the window
// system about the screen; backends talk only to the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/cli/args.h"
#include "platform/host/core/program.h"
#include "platform/host/run/backend.h"
#include "platform/player/control.h"
#include "platform/win32.h"
#include "platform/winsys/clock_host.h"

namespace host {

struct RunSetup {
  ProgramEntry entry = nullptr;
  std::string commandLine;  // what the entry is given
  ScreenSize screen;
  // False when nobody looks at the screen (a run that only traces): nothing
  // is drawn, and no frame is presented.
  bool drawScreen = true;
  player::OutputMode sound = player::OutputMode::Pull;
  // Just before each row callback, with the frame at which its row starts.
  std::function<void(std::int64_t frame)> rowObserver;
};

// The program's first top-level window (for the demo, its main window), or
// null: handles grow with creation, so it has the smallest.
HWND firstTopLevelWindow();

class Run final : public winsys::Host, private RunInput {
 public:
  Run(RunSetup setup, Backend& backend);
  ~Run() override;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The program's entry, called once; its exit code. The window system stands
  // from before the entry until `afterEntry` has run.
  int run(const std::function<void(int code)>& afterEntry = nullptr);

  // The API trace, on the backend's clock, from now until the program ends
  // (its exit record is written then) or stopTrace.
  bool startTrace(const std::string& path, std::string* why);
  // False if anything failed to reach the file.
  bool stopTrace();
  // Whether the trace, once stopped, reached its file whole.
  bool traceWritten() const { return traceWritten_; }

  std::int64_t nowMs() override;
  void waitUntil(std::int64_t deadlineMs) override;

 private:
  void present();
  void mouseMove(int x, int y) override;
  void mouseButton(int x, int y, bool down) override;
  void key(int vk, bool down, bool alt) override;
  void requestClose() override;
  bool lendScreen(std::uint32_t* pixels, int stridePixels) override;
  std::string mainWindowTitle() override;

  RunSetup setup_;
  Backend& backend_;
  HWND mainWindow_ = nullptr;
  std::vector<PixelRect> damage_;
  bool tracing_ = false;
  bool traceWritten_ = true;
};

}  // namespace host
