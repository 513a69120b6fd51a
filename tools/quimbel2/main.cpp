// draw-quimbel2 OUT.bmp: paints the demo's title card, the same bytes on
// every run.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "picture/art/canvas.h"

int main(int argc, char** argv) {
  using namespace quimbel2;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.bmp\n", argv[0]);
    return 2;
  }
  // Four by four samples per pixel smooth every edge.
  constexpr int kSamples = 4;
  Canvas canvas;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb sum;
      for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
          const double sx = x + (i + 0.5) / kSamples;
          const double sy = y + (j + 0.5) / kSamples;
          sum = sum + logo(sx, sy, backdrop(sx, sy));
        }
      }
      canvas.at(x, y) = sum * (1.0 / (kSamples * kSamples));
    }
  }
  std::uint32_t palette[256];
  std::vector<std::uint8_t> indexes;
  quantize(canvas, palette, &indexes);
  if (!writeBmp(argv[1], palette, indexes)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
