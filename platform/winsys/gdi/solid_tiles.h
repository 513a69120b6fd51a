// Which 16 x 4 tiles of the screen are known to hold one colour throughout.
// A wide fill writes only the tiles that do not hold its colour already: a
// window moved by a few pixels is erased over its own background on every
// frame, and those writes were most of what a frame cost in memory traffic.
// Tiles are short because the rows a fill only partly covers, above and
// below, are written whole; sideways a tile is a cache line of pixels.
// The map is stored column by column: the tallest strokes are the sides of
// frames, and walking down one column of it reads consecutive words.
#pragma once

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace winsys::gdi {

class SolidTiles {
 public:
  static constexpr int kShiftX = 4;
  static constexpr int kShiftY = 2;
  static constexpr int kWidth = 1 << kShiftX;
  static constexpr int kHeight = 1 << kShiftY;

  SolidTiles(int width, int height)
      : columns_((std::max(width, 0) + kWidth - 1) >> kShiftX),
        rows_((std::max(height, 0) + kHeight - 1) >> kShiftY),
        tiles_(static_cast<std::size_t>(columns_) * rows_, kUnknown) {}

  // Anything may have been drawn within `box` (screen pixels).
  void drew(const pixman_box32_t& box) {
    const Span s = overlapped(box);
    for (int tx = s.x1; tx < s.x2; ++tx) {
      std::fill(column(tx) + s.y1, column(tx) + s.y2, kUnknown);
    }
  }

  // Fills `box` (screen pixels) with `colour` by calling `paint` with the
  // parts of it that may not hold that colour yet.
  template <typename Paint>
  void fill(const pixman_box32_t& box, std::uint32_t colour, Paint&& paint) {
    if (box.x1 >= box.x2 || box.y1 >= box.y2) return;
    if (colour == kUnknown) {
      paint(box);
      drew(box);
      return;
    }
    // The tiles wholly inside the box; the rest of it is painted anyway.
    const int fx1 = ceilTile(box.x1, kShiftX), fx2 = std::min(box.x2 >> kShiftX, columns_);
    const int fy1 = ceilTile(box.y1, kShiftY), fy2 = std::min(box.y2 >> kShiftY, rows_);
    if (fx1 >= fx2 || fy1 >= fy2) {
      paint(box);
    } else {
      const int top = fy1 << kShiftY, bottom = fy2 << kShiftY;
      if (box.y1 < top) paint(pixman_box32_t{box.x1, box.y1, box.x2, top});
      for (int ty = fy1; ty < fy2; ++ty) {
        auto tile = [&](int tx) { return at(tx, ty); };
        const int y1 = ty << kShiftY, y2 = y1 + kHeight;
        // Runs of tiles to paint, the margins left and right joined to the
        // runs beside them.
        int tx = fx1;
        if (box.x1 < (fx1 << kShiftX) && tile(fx1) == colour) {
          paint(pixman_box32_t{box.x1, y1, fx1 << kShiftX, y2});
        }
        while (tx < fx2) {
          if (tile(tx) == colour) {
            ++tx;
            continue;
          }
          const int start = tx;
          while (tx < fx2 && tile(tx) != colour) ++tx;
          const int x1 = start == fx1 ? box.x1 : start << kShiftX;
          const int x2 = tx == fx2 ? box.x2 : tx << kShiftX;
          paint(pixman_box32_t{x1, y1, x2, y2});
        }
        if ((fx2 << kShiftX) < box.x2 && tile(fx2 - 1) == colour) {
          paint(pixman_box32_t{fx2 << kShiftX, y1, box.x2, y2});
        }
      }
      if (bottom < box.y2) paint(pixman_box32_t{box.x1, bottom, box.x2, box.y2});
      for (int tx = fx1; tx < fx2; ++tx) std::fill(column(tx) + fy1, column(tx) + fy2, colour);
    }
    // Tiles the box only partly covers hold the colour only if they did
    // before.
    const Span s = overlapped(box);
    for (int tx = s.x1; tx < s.x2; ++tx) {
      const bool inner = tx >= fx1 && tx < fx2;
      std::uint32_t* tiles = column(tx);
      for (int ty = s.y1; ty < s.y2; ++ty) {
        if (inner && ty >= fy1 && ty < fy2) {
          ty = fy2 - 1;
          continue;
        }
        if (tiles[ty] != colour) tiles[ty] = kUnknown;
      }
    }
  }

 private:
  // No fill colour: pixels are 0x00RRGGBB.
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

  struct Span {
    int x1, y1, x2, y2;
  };

  static int ceilTile(int v, int shift) { return v <= 0 ? 0 : ((v - 1) >> shift) + 1; }

  std::uint32_t* column(int tx) { return tiles_.data() + static_cast<std::ptrdiff_t>(tx) * rows_; }
  std::uint32_t at(int tx, int ty) const {
    return tiles_[static_cast<std::size_t>(tx) * rows_ + ty];
  }

  // The tiles `box` touches at all, cut to the screen.
  Span overlapped(const pixman_box32_t& box) const {
    if (box.x1 >= box.x2 || box.y1 >= box.y2) return Span{0, 0, 0, 0};
    Span s{std::max(box.x1, 0) >> kShiftX, std::max(box.y1, 0) >> kShiftY,
           std::min(ceilTile(box.x2, kShiftX), columns_),
           std::min(ceilTile(box.y2, kShiftY), rows_)};
    if (s.x1 >= s.x2 || s.y1 >= s.y2) return Span{0, 0, 0, 0};
    return s;
  }

  int columns_;
  int rows_;
  std::vector<std::uint32_t> tiles_;
};

}  // namespace winsys::gdi
