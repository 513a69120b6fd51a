// Shared pieces of the title-card painter: colours, a few curves, the canvas.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quimbel2 {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr double kHorizon = 212.0;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, double k) {
  return {a.r * k, a.g * k, a.b * k};
}
inline Rgb mix(Rgb a, Rgb b, double t) {
  return a * (1 - t) + b * t;
}

inline double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}
inline double smooth(double e0, double e1, double v) {
  const double t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Piecewise-linear colour ramp over [0, 1].
struct Stop {
  double at;
  Rgb colour;
};
template <std::size_t N>
Rgb ramp(const Stop (&stops)[N], double t) {
  if (t <= stops[0].at) return stops[0].colour;
  for (std::size_t i = 1; i < N; ++i) {
    if (t <= stops[i].at) {
      return mix(stops[i - 1].colour, stops[i].colour,
                 (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    }
  }
  return stops[N - 1].colour;
}

// A stable hash of integer coordinates, for stars and the like.
inline std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ salt * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}
inline double unit(std::uint32_t h) {
  return (h & 0xffffff) / double(0x1000000);
}

// Full-colour picture, row after row, channels 0..255.
struct Canvas {
  std::vector<Rgb> pixels = std::vector<Rgb>(kWidth * kHeight);
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * kWidth + x]; }
};

// The backdrop at a point of the picture (sky, sun, stars, hills, floor).
Rgb backdrop(double x, double y);

// The logo over `base` at a point; `base` is what lies beneath.
Rgb logo(double x, double y, Rgb base);

// The logo's first letter alone, filling most of the square of the title
// card at `left`, `top` with sides `side`, over `base`.
Rgb iconLetter(double x, double y, Rgb base, double left, double top, double side);

// Reduces the picture to 256 colours: the table (0x00RRGGBB) and one index
// per pixel, top row first.
void quantize(const Canvas& canvas, std::uint32_t palette[256], std::vector<std::uint8_t>* indexes);

// An uncompressed bottom-up 8-bit BMP with a full colour table.
bool writeBmp(const char* path, const std::uint32_t palette[256],
              const std::vector<std::uint8_t>& indexes);

}  // namespace quimbel2
