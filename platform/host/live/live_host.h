// The live host: the emulated screen in an SDL2 window, mouse and keys fed
// to the window system, waits that block on the display's connection.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/cli/args.h"
#include "platform/host/signals/close_signals.h"
#include "platform/host/live/presenter.h"
#include "platform/win32.h"
#include "platform/winsys/clock_host.h"

namespace host {

struct LiveOptions {
  ScreenSize screen;
  PresentWay present = PresentWay::Automatic;
  bool verbose = false;
  std::string title;    // until the program's main window has a caption
  std::string program;  // names the program in messages
  std::vector<std::uint8_t> (*drawIcon)(int size) = nullptr;
};

class LiveHost : public winsys::Host {
 public:
  // Needs SDL's video subsystem to be up. Null, with a reason, on failure.
  static std::unique_ptr<LiveHost> create(const LiveOptions& options, std::string* error);
  ~LiveHost() override;

  std::int64_t nowMs() override;
  void waitUntil(std::int64_t deadlineMs) override;

 private:
  explicit LiveHost(const LiveOptions& options);
  void present();
  void followTitle();
  // Handles what SDL has queued; true if there was anything.
  bool pumpEvents();
  void handle(const SDL_Event& event);
  void mouseAt(int windowX, int windowY, int* x, int* y);
  void toggleFullScreen();

  struct Deleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  };
  LiveOptions options_;
  std::unique_ptr<SDL_Window, Deleter> window_;
  // Declared after the window it draws into, so it is destroyed first.
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<CloseSignals> signals_;
  int displayFd_ = -1;
  std::int64_t lastPumpMs_ = 0;  // when SDL's pump last ran, on nowMs()'s clock
  std::chrono::steady_clock::time_point start_;
  std::vector<PixelRect> changed_;
  HWND titleWindow_ = nullptr;
  std::string shownTitle_;
  bool redrawAll_ = true;
};

struct LiveProgram {
  const char* name;                        // in messages and --help
  const char* about;                       // what it does, for --help
  const char* noDisplayHint;               // follows the line that says there is no display
  std::span<const char* const> dataFiles;  // read by the program from the current directory
  // Draws the window's icon, `size` x `size` RGBA pixels, top row first;
  // null for SDL's own.
  std::vector<std::uint8_t> (*drawIcon)(int size) = nullptr;
};

// The whole live program: options, display, window system, the program's
// entry.
int liveMain(int argc, const char* const* argv, const LiveProgram& program);

}  // namespace host
