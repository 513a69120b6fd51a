#include "picture/art/icon.h"

#include "picture/art/canvas.h"

namespace quimbel2 {
namespace {

// The square of the title card shown: the sun, the hills and the floor.
constexpr double kSide = 240;
constexpr double kLeft = kWidth / 2.0 - kSide / 2;
constexpr double kTop = 76;
// Corner radius and margin, as parts of the side.
constexpr double kRadius = 0.18;
constexpr double kMargin = 0.02;

// Inside the rounded square, for a point in [0, 1] x [0, 1].
bool inside(double u, double v) {
  const double lo = kMargin + kRadius;
  const double hi = 1 - kMargin - kRadius;
  const double dx = std::max({lo - u, 0.0, u - hi});
  const double dy = std::max({lo - v, 0.0, v - hi});
  return dx * dx + dy * dy <= kRadius * kRadius;
}

std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

std::vector<std::uint8_t> drawIcon(int size) {
  // Small icons need more samples for their thin lines to average out.
  const int samples = size <= 32 ? 8 : 4;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) *
                                 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgb sum;
      int covered = 0;
      for (int j = 0; j < samples; ++j) {
        for (int i = 0; i < samples; ++i) {
          const double u = (x + (i + 0.5) / samples) / size;
          const double v = (y + (j + 0.5) / samples) / size;
          if (!inside(u, v)) continue;
          const double cx = kLeft + u * kSide;
          const double cy = kTop + v * kSide;
          sum = sum + iconLetter(cx, cy, backdrop(cx, cy), kLeft, kTop, kSide);
          ++covered;
        }
      }
      std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                static_cast<std::size_t>(x)) *
                               4];
      if (covered > 0) sum = sum * (1.0 / covered);
      px[0] = channel(sum.r);
      px[1] = channel(sum.g);
      px[2] = channel(sum.b);
      px[3] = channel(255.0 * covered / (samples * samples));
    }
  }
  return rgba;
}

}  // namespace quimbel2
