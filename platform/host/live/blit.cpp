/*
 * Turns a changed screen rectangle into the output rectangle that shows it under nearest-neighbour
 * scaling, then copies the pixels. outputArea bounds the output pixels with ceiling divisions;
 * copyScaled clips that to the output buffer and fills each row by sampling floor(offset × screen
 * / view). Both use 64-bit intermediates, so screen-by-view products cannot overflow int.
 */
#include "platform/host/live/blit.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

std::int64_t ceilDiv(std::int64_t n, std::int64_t d) {
  // Assumes d > 0. For negative n, truncating -n/d and negating it already rounds up; for example,
  // n = -7 and d = 2 give -3.
  return n >= 0 ? (n + d - 1) / d : -(-n / d);
}

PixelRect intersect(PixelRect a, PixelRect b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that only touch edges do not overlap, and the result is an empty rectangle.
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// Output offsets [first, last) along one axis that show screen [from, to).
void span(int from, int to, int screenSize, int viewSize, int* first, int* last) {
  *first = static_cast<int>(ceilDiv(std::int64_t{from} * viewSize, screenSize));
  *last = static_cast<int>(ceilDiv(std::int64_t{to} * viewSize, screenSize));
}

void copyRow(const std::uint32_t* from, std::uint32_t* to, int count, std::uint32_t orBits) {
  // Without bits to add, the whole row can be moved in one block.
  if (orBits == 0) {
    std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
  } else {
    for (int i = 0; i < count; ++i) to[i] = from[i] | orBits;
  }
}

}  // namespace

PixelRect outputArea(const Viewport& view, int screenWidth, int screenHeight, PixelRect area) {
  // A degenerate screen or viewport shows nothing.
  if (view.width <= 0 || view.height <= 0 || screenWidth <= 0 || screenHeight <= 0) return {};
  area = intersect(area, {0, 0, screenWidth, screenHeight});
  if (area.empty()) return {};
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // Output offset o samples screen pixel floor(o × screen / view), so it shows [from, to) exactly
  // when o ≥ ceil(from × view / screen). For example, screen 320, view 640 and area x 10..20 give
  // outputs 20..40.
  span(area.x, area.x + area.width, screenWidth, view.width, &x0, &x1);
  span(area.y, area.y + area.height, screenHeight, view.height, &y0, &y1);
  PixelRect out{view.x + x0, view.y + y0, x1 - x0, y1 - y0};
  return out.empty() ? PixelRect{} : out;
}

PixelRect copyScaled(const ConstPixels& screen, PixelRect area, const Viewport& view,
                     const Pixels& out, std::uint32_t orBits) {
  // The viewport may extend past the output buffer, so this clip keeps every write inside `out`.
  const PixelRect o =
      intersect(outputArea(view, screen.width, screen.height, area), {0, 0, out.width, out.height});
  if (o.empty()) return {};
  const bool sameWidth = view.width == screen.width;
  int lastSourceRow = -1;
  const std::uint32_t* lastRow = nullptr;
  for (int oy = o.y; oy < o.y + o.height; ++oy) {
    const int sy = static_cast<int>(std::int64_t{oy - view.y} * screen.height / view.height);
    std::uint32_t* to = out.pixels + static_cast<std::size_t>(oy) * out.stridePixels + o.x;
    // The reused row is an output row that has already been ORed, so it is copied as it is.
    if (sy == lastSourceRow) {
      // Rows repeat when scaling up: the one just written is the same.
      std::memcpy(to, lastRow, static_cast<std::size_t>(o.width) * sizeof(std::uint32_t));
      continue;
    }
    const std::uint32_t* from = screen.pixels + static_cast<std::size_t>(sy) * screen.stridePixels;
    if (sameWidth) {
      copyRow(from + (o.x - view.x), to, o.width, orBits);
    } else {
      // Stepping through the source in whole and fractional parts avoids a
      // division per pixel.
      const std::int64_t start = std::int64_t{o.x - view.x} * screen.width;
      int sx = static_cast<int>(start / view.width);
      std::int64_t rest = start % view.width;
      for (int i = 0; i < o.width; ++i) {
        to[i] = from[sx] | orBits;
        rest += screen.width;
        while (rest >= view.width) {
          rest -= view.width;
          ++sx;
        }
      }
    }
    lastSourceRow = sy;
    lastRow = to;
  }
  return o;
}

}  // namespace host
