// Putting the emulated screen into the SDL window, two ways: through the
// window's own surface (no graphics driver is loaded, and only the changed
// rectangles travel to the display; shown 1:1, the window system draws
// straight into the surface), or through an SDL renderer, when a GPU does
// the scaling. The way is chosen when the window opens.
#pragma once

#include <SDL.h>

#include <memory>
#include <span>
#include <string>

#include "platform/host/live/blit.h"
#include "platform/host/run/backend.h"

namespace host {

enum class PresentWay { Automatic, Surface, Renderer };

// "auto", "surface" or "renderer"; false for anything else.
bool parsePresentWay(const std::string& text, PresentWay* out);

// Memory the display shares with this process, which another process can
// map too (a System V segment).
struct SharedImage {
  int segment = -1;  // -1: none
  const std::uint32_t* pixels = nullptr;
  int stridePixels = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the changed screen areas, or the whole screen and its letterbox
  // when `all` (the window was exposed or resized). May lend the run display
  // memory to draw the screen into.
  virtual void show(const ConstPixels& screen, std::span<const PixelRect> changed, bool all,
                    RunInput& run) = 0;
  // The window's size in output pixels, where the screen is fitted.
  virtual void outputSize(int* width, int* height) = 0;
  // Takes back any display memory lent to the run, before the window changes
  // in a way that may let SDL free it (a new size, full screen).
  virtual void reclaim(RunInput&) {}
  // The shared memory the screen is drawn in and shown from, while the run
  // has it lent; none otherwise.
  virtual SharedImage sharedImage() const { return {}; }
};

struct PresenterChoice {
  std::unique_ptr<Presenter> presenter;  // null on failure, with `why` saying so
  std::string why;                       // which way, and why: for --verbose
};

// Picks the way for `window` showing a screen of the given size: the
// surface when asked, when the screen is shown 1:1, or when no renderer
// draws with a GPU; the renderer otherwise.
PresenterChoice choosePresenter(SDL_Window* window, int screenWidth, int screenHeight,
                                PresentWay way);

}  // namespace host
