// A screen like the demo's for the capture benchmarks: a flat desktop, a grey
// window and a picture-like block of 16 colours.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<std::uint32_t> desktopFrame(int w, int h) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, 0x008080);
  const int wx = w / 4, wy = h / 4;
  std::uint32_t state = 1;
  for (int y = wy; y < wy + h / 2; ++y) {
    for (int x = wx; x < wx + w / 2; ++x) {
      std::uint32_t c = 0xc0c0c0;
      if (x - wx > 16 && y - wy > 30 && x - wx < 16 + 480 && y - wy < 30 + 360) {
        state = state * 214013 + 2531011;
        c = 0x100820u * ((state >> 28) & 15) + 0x303030;
      }
      px[static_cast<std::size_t>(y) * w + x] = c;
    }
  }
  return px;
}
