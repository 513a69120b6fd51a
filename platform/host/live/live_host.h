// The live backend: the emulated screen in an SDL2 window, mouse and keys
// handed to the run, waits that block on the display's connection.
//
// What it supports:
// - clock: the wall clock; the sound plays on the SDL audio device (or on
//   nothing, in real time, without one)
// - pictures: pushed by the run before each wait; shown 1:1 it lends the
//   run the window's own memory (an X11 shared image where there is one),
//   so the window system draws there and only changed rectangles travel;
//   scaled, copied in (window surface) or drawn by a GPU renderer
// - input: mouse (left button), the window system's keys, F11 for full
//   screen, closing the window, Ctrl+C and SIGTERM as closing
// - not: pausing, seeking, recording, a trace
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/cli/args.h"
#include "platform/host/core/program.h"
#include "platform/host/live/presenter.h"
#include "platform/host/run/backend.h"
#include "platform/host/signals/close_signals.h"

namespace host {

struct LiveOptions {
  ScreenSize screen;
  PresentWay present = PresentWay::Automatic;
  bool verbose = false;
  std::string title;    // until the program's main window has a caption
  std::string program;  // names the program in messages
  std::vector<std::uint8_t> (*drawIcon)(int size) = nullptr;
};

class LiveHost : public Backend {
 public:
  // Needs SDL's video subsystem to be up. Null, with a reason, on failure.
  static std::unique_ptr<LiveHost> create(const LiveOptions& options, std::string* error);
  ~LiveHost() override;

  std::int64_t nowMs() override;
  void waitUntil(std::int64_t deadlineMs, RunInput& input) override;
  void present(const Frame& frame, RunInput& input) override;

 private:
  explicit LiveHost(const LiveOptions& options);
  void followTitle(RunInput& input);
  // Handles what SDL has queued; true if there was anything.
  bool pumpEvents(RunInput& input);
  void handle(const SDL_Event& event, RunInput& input);
  void mouseAt(int windowX, int windowY, int* x, int* y);
  void toggleFullScreen(RunInput& input);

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
  std::string shownTitle_;
  bool redrawAll_ = true;
};

// The program as the live program shows it.
struct LiveProgram {
  Program program;
  const char* name;           // in messages and --help
  const char* about;          // what it does, for --help
  const char* noDisplayHint;  // follows the line that says there is no display
  // Draws the window's icon, `size` x `size` RGBA pixels, top row first;
  // null for SDL's own.
  std::vector<std::uint8_t> (*drawIcon)(int size) = nullptr;
};

// The whole live program: options, display, window system, the program's
// entry.
int liveMain(int argc, const char* const* argv, const LiveProgram& program);

}  // namespace host
