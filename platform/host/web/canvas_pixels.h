// The screen as the canvas takes it: bytes R, G, B, A, row after row, kept
// in the module's memory so the page's ImageData views it without a copy.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/host/run/frame.h"

namespace host {

class CanvasPixels {
 public:
  // Converts the screen's `damage` (0x00RRGGBB words, `stridePixels` apart)
  // and returns it clipped to the screen, empty rectangles left out. A new
  // size starts from opaque black and converts the whole screen.
  std::vector<PixelRect> update(const std::uint32_t* pixels, int stridePixels, int width,
                                int height, std::span<const PixelRect> damage);

  // Width * height words; in memory each is R, G, B, A.
  const std::uint32_t* data() const { return rgba_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void convert(const std::uint32_t* pixels, int stridePixels, const PixelRect& r);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> rgba_;
};

}  // namespace host
