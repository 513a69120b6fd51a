/*
 * Converts the screen's 0x00RRGGBB words into a row-major buffer whose bytes are R, G, B, A, as
 * the canvas reads them. update decides what to convert. A change of size refills the buffer with
 * opaque black and converts the whole screen. Otherwise each damage rectangle is clipped to the
 * screen, and only non-empty ones are converted. convert writes a rectangle's rows through
 * canvasWord into rgba_ at the same offsets, reading the source rows stridePixels apart.
 */
#include "platform/host/web/canvas_pixels.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace host {
namespace {

static_assert(std::endian::native == std::endian::little,
              "a word's bytes R, G, B, A in memory need a little-endian machine");

// 0x00RRGGBB to the word whose bytes in memory are R, G, B, 255.
constexpr std::uint32_t canvasWord(std::uint32_t p) {
  // Example: 0x00112233 gives 0xff332211, which a little-endian machine stores as bytes 0x11,
  // 0x22, 0x33, 0xff.
  return 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
}

}  // namespace

std::vector<PixelRect> CanvasPixels::update(const std::uint32_t* pixels, int stridePixels,
                                            int width, int height,
                                            std::span<const PixelRect> damage) {
  std::vector<PixelRect> shown;
  if (!pixels || width <= 0 || height <= 0) return shown;
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    rgba_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), canvasWord(0));
    shown.push_back(PixelRect{0, 0, width, height});
    convert(pixels, stridePixels, shown.back());
    return shown;
  }
  for (const PixelRect& d : damage) {
    const int left = std::max(0, d.x);
    const int top = std::max(0, d.y);
    // Clipping both edges: damage {-5, 10, 20, 5} on a screen 8 wide gives x 0 and width min(8,
    // 15) - 0 = 8.
    const PixelRect r{left, top, std::min(width, d.x + d.width) - left,
                      std::min(height, d.y + d.height) - top};
    if (r.empty()) continue;
    convert(pixels, stridePixels, r);
    shown.push_back(r);
  }
  return shown;
}

void CanvasPixels::convert(const std::uint32_t* pixels, int stridePixels, const PixelRect& r) {
  const auto w = static_cast<std::size_t>(width_);
  const auto stride = static_cast<std::size_t>(stridePixels);
  const auto bottom = static_cast<std::size_t>(r.y + r.height);
  for (auto y = static_cast<std::size_t>(r.y); y < bottom; ++y) {
    const std::uint32_t* from = pixels + y * stride + static_cast<std::size_t>(r.x);
    std::uint32_t* to = rgba_.data() + y * w + static_cast<std::size_t>(r.x);
    std::transform(from, from + r.width, to, canvasWord);
  }
}

}  // namespace host
