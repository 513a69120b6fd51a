// The live host: the emulated screen in an SDL2 window, mouse and keys fed
// to the window system, waits that block on SDL's event queue.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/host/cli/args.h"
#include "platform/host/live/viewport.h"
#include "platform/winsys/clock_host.h"

namespace host {

class LiveHost : public winsys::Host {
 public:
  // Needs SDL's video subsystem to be up. Null, with a reason, on failure.
  static std::unique_ptr<LiveHost> create(const ScreenSize& screen, const std::string& title,
                                          std::string* error);
  ~LiveHost() override;

  std::int64_t nowMs() override;
  void waitUntil(std::int64_t deadlineMs) override;

 private:
  LiveHost(const ScreenSize& screen);
  void present();
  void handle(const SDL_Event& event);
  void mouseAt(int windowX, int windowY, int* x, int* y);
  void toggleFullScreen();

  struct Deleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  ScreenSize screen_;
  std::unique_ptr<SDL_Window, Deleter> window_;
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> texture_;
  std::chrono::steady_clock::time_point start_;
  bool redrawAll_ = true;
};

struct LiveProgram {
  const char* name;                        // in messages and --help
  const char* about;                       // what it does, for --help
  const char* noDisplayHint;               // follows the line that says there is no display
  std::span<const char* const> dataFiles;  // read by the program from the current directory
};

// The whole live program: options, display, window system, the program's
// entry.
int liveMain(int argc, const char* const* argv, const LiveProgram& program);

}  // namespace host
