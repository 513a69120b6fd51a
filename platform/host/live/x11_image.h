// An image in memory shared with the X server, put onto an SDL window's X11
// window. SDL's own window surface is put the same way, but SDL then waits
// for the server to finish every time: a round trip and a sleep per frame,
// which costs the live view more than the drawing does. Puts here do not
// wait; the server copies from memory the window system may already be
// drawing the next frame into, and since what changes there is put again
// with that frame, the window shows the right picture from then on.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class X11Image {
 public:
  // A width x height image of 0x00RRGGBB words for `window`, or null, with
  // `why` saying why not: the window is not on X11, the server shares no
  // memory with this process (MIT-SHM, absent on remote displays), or its
  // pixels are laid out otherwise.
  static std::unique_ptr<X11Image> create(SDL_Window* window, int width, int height,
                                          std::string* why);
  ~X11Image();
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;

  std::uint32_t* pixels() const { return pixels_; }
  int stridePixels() const { return stridePixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The System V segment of the pixels, which another process may attach.
  int segment() const;

  // Puts the rectangles (cut to the image) at the same place in the window
  // and sends them on their way.
  void put(const std::vector<SDL_Rect>& rects);

  struct Parts;  // the X11 side, kept out of this header

 private:
  explicit X11Image(std::unique_ptr<Parts> parts);

  std::unique_ptr<Parts> parts_;
  std::uint32_t* pixels_ = nullptr;
  int stridePixels_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace host
