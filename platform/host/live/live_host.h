// The live window: the screen in an SDL2 window, mouse and keys handed on,
// waits that block on the display's connection. The program runs in a
// viewer's engine (viewer/session.h) paced by the sound being heard; this
// shows its pictures and takes the viewer's input and keys.
//
// What it supports:
// - pictures: shown 1:1 it lends the shown screen the window's own memory
//   (an X11 shared image where there is one), so only changed rectangles
//   travel; scaled, copied in (window surface) or drawn by a GPU renderer
// - input: mouse (left button), the window system's keys, F11 for full
//   screen, the viewer's keys (pause, seek), closing the window, Ctrl+C and
//   SIGTERM as closing
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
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

class LiveHost {
 public:
  // Needs SDL's video subsystem to be up. Null, with a reason, on failure.
  static std::unique_ptr<LiveHost> create(const LiveOptions& options, std::string* error);
  ~LiveHost();

  // Milliseconds on the wall clock since the window opened.
  std::int64_t nowMs();
  // Blocks until input came (handed to `input`), `wakeFd` is readable, or
  // `deadlineMs` passed.
  void waitUntil(std::int64_t deadlineMs, RunInput& input);
  // Shows what changed of `frame`'s screen.
  void present(const Frame& frame, RunInput& input);
  // The shared memory the screen is shown from, while a run has it lent.
  SharedImage sharedImage() const { return presenter_->sharedImage(); }
  // Also wakes a wait when readable.
  void setWakeFd(int fd) { wakeFd_ = fd; }
  // Gets the keys the window system has no use for, as they go down.
  void setViewerKeys(std::function<void(SDL_Keycode key)> keys) { viewerKeys_ = std::move(keys); }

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
  int wakeFd_ = -1;
  std::function<void(SDL_Keycode key)> viewerKeys_;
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
