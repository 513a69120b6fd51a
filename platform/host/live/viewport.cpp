/*
 * Fits the emulated screen into an output area and maps output points back onto it. fitScreen
 * tries a whole-number scale first, falls back to a proportional shrink when the output is smaller
 * than the screen, and centres the result. toScreenPoint inverts the rectangle fitScreen returned.
 */
#include "platform/host/live/viewport.h"

#include <algorithm>
#include <cstdint>

namespace host {

int wholeScaleFor(int screenWidth, int screenHeight, int areaWidth, int areaHeight) {
  // Example: a 640x480 screen in a 1920x1000 area gives min(3, 2) = 2; an area smaller than the
  // screen still gives 1.
  return std::max(1, std::min(areaWidth / screenWidth, areaHeight / screenHeight));
}

Viewport fitScreen(int screenWidth, int screenHeight, int outputWidth, int outputHeight) {
  Viewport v;
  if (screenWidth <= 0 || screenHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return v;
  // Example: 640x480 in 1000x700 gives scale 1, a 640x480 picture at (180, 110).
  const int scale = std::min(outputWidth / screenWidth, outputHeight / screenHeight);
  if (scale >= 1) {
    v.width = screenWidth * scale;
    v.height = screenHeight * scale;
  } else if (std::int64_t{outputWidth} * screenHeight <= std::int64_t{outputHeight} * screenWidth) {
    v.width = outputWidth;
    v.height = static_cast<int>(std::int64_t{outputWidth} * screenHeight / screenWidth);
  } else {
    v.height = outputHeight;
    v.width = static_cast<int>(std::int64_t{outputHeight} * screenWidth / screenHeight);
  }
  // A very thin output still gets a picture at least one pixel wide and tall.
  v.width = std::max(v.width, 1);
  v.height = std::max(v.height, 1);
  v.x = (outputWidth - v.width) / 2;
  v.y = (outputHeight - v.height) / 2;
  return v;
}

void toScreenPoint(const Viewport& view, int screenWidth, int screenHeight, int outX, int outY,
                   int* screenX, int* screenY) {
  if (view.width <= 0 || view.height <= 0) {
    *screenX = *screenY = 0;
    return;
  }
  // Floor division, so the letterbox left of or above the picture maps to 0.
  const auto map = [](int offset, int size, int screen) {
    const std::int64_t n = std::int64_t{offset} * screen;
    // For negative n, adding size-1 before dividing rounds away from zero, which makes the
    // quotient a floor rather than C++'s truncation.
    const std::int64_t q = n >= 0 ? n / size : -((-n + size - 1) / size);
    return static_cast<int>(std::clamp<std::int64_t>(q, 0, screen - 1));
  };
  *screenX = map(outX - view.x, view.width, screenWidth);
  *screenY = map(outY - view.y, view.height, screenHeight);
}

}  // namespace host
