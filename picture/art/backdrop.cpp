// Dusk sky with stars and a striped sun, two ridges of hills, and a glowing
// grid floor receding to the horizon.
#include "picture/art/canvas.h"

namespace quimbel2 {
namespace {

constexpr double kCentreX = kWidth / 2.0;
constexpr double kSunY = kHorizon - 30;
constexpr double kSunRadius = 92;

Rgb sky(double y) {
  static const Stop stops[] = {{0.00, {6, 3, 24}},    {0.35, {26, 8, 66}},
                               {0.62, {78, 16, 112}}, {0.84, {170, 36, 120}},
                               {0.96, {250, 96, 92}}, {1.00, {255, 150, 90}}};
  return ramp(stops, y / kHorizon);
}

double stars(double x, double y) {
  const double cell = 9;
  const int cx = static_cast<int>(std::floor(x / cell));
  const int cy = static_cast<int>(std::floor(y / cell));
  double light = 0;
  for (int j = cy - 1; j <= cy + 1; ++j) {
    for (int i = cx - 1; i <= cx + 1; ++i) {
      const std::uint32_t h = hash(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), 7);
      if (unit(h) > 0.16) continue;
      const double sx = (i + unit(hash(i, j, 11))) * cell;
      const double sy = (j + unit(hash(i, j, 13))) * cell;
      const double size = 0.35 + 0.9 * std::pow(unit(hash(i, j, 17)), 3);
      const double dx = x - sx;
      const double dy = y - sy;
      double s = std::exp(-(dx * dx + dy * dy) / (size * size));
      if (size > 0.9) {  // the brightest twinkle with a cross
        s += 0.55 * std::exp(-std::abs(dx) / 0.45 - std::abs(dy) / (3.2 * size));
        s += 0.55 * std::exp(-std::abs(dy) / 0.45 - std::abs(dx) / (3.2 * size));
      }
      light += s * (0.5 + 0.5 * unit(hash(i, j, 19)));
    }
  }
  // Stars fade into the glow above the horizon.
  return light * (1 - smooth(0.45, 0.85, y / kHorizon));
}

// Inside the sun: its colour and coverage; the lower half is cut by bands
// that widen towards the horizon.
double sunCover(double x, double y) {
  const double d = std::hypot(x - kCentreX, y - kSunY);
  double cover = 1 - smooth(kSunRadius - 0.7, kSunRadius + 0.7, d);
  const double top = kSunY - 18;
  const double below = (y - top) / (kHorizon - top);
  if (below > 0) {
    const double period = 12;
    const double phase = std::fmod(y - top, period);
    const double gap = 1.0 + below * 7.5;
    cover *= smooth(gap - 0.6, gap + 0.6, phase);
  }
  return cover;
}

Rgb sunColour(double y) {
  static const Stop stops[] = {
      {0.0, {255, 246, 150}}, {0.45, {255, 170, 70}}, {1.0, {255, 40, 130}}};
  return ramp(stops, (y - (kSunY - kSunRadius)) / (2 * kSunRadius));
}

double ridge(double x, double base, double amp, double seed) {
  return base -
         amp *
             (0.55 + 0.25 * std::sin(x * 0.021 + seed) + 0.14 * std::sin(x * 0.057 + seed * 3) +
              0.06 * std::sin(x * 0.131 + seed * 7)) *
             (0.45 + 0.55 * smooth(0, 200, std::abs(x - kCentreX)));
}

Rgb floorAt(double x, double y) {
  const double dy = y - kHorizon;
  const double focal = 260;
  const double eye = 1.0;
  const double z = focal * eye / dy;  // distance along the floor
  const double wx = (x - kCentreX) * z / focal;
  const double spacing = 0.55;
  // Distances to the nearest grid lines, in screen pixels.
  const double fx = wx / spacing - std::round(wx / spacing);
  const double pxAcross = std::abs(fx) * spacing * focal / z;
  const double zs = (z + 0.2) / spacing;
  const double fz = zs - std::round(zs);
  const double pxAlong = std::abs(fz) * spacing * focal * eye / (z * z);
  const double width = 0.6 + 0.9 * smooth(0, 150, dy);
  double line = std::max(1 - smooth(width - 0.5, width + 0.5, pxAcross),
                         1 - smooth(width - 0.5, width + 0.5, pxAlong));
  double glow = std::max(std::exp(-pxAcross / 2.5), std::exp(-pxAlong / 2.5)) * 0.35;
  // Lines thin out to nothing near the horizon instead of shimmering.
  const double far = smooth(2, 30, dy);
  line *= far;
  glow *= far;
  static const Stop ground[] = {{0.0, {80, 10, 70}}, {0.15, {26, 4, 44}}, {1.0, {8, 2, 20}}};
  Rgb c = ramp(ground, dy / (kHeight - kHorizon));
  static const Stop neon[] = {{0.0, {255, 120, 200}}, {0.5, {240, 50, 220}}, {1.0, {60, 220, 255}}};
  const Rgb lineColour = ramp(neon, smooth(0, kHeight - kHorizon, dy));
  c = mix(c, lineColour, clamp01(line)) + lineColour * glow;
  // The sun's reflection: a soft column of light on the floor.
  const double reflect = std::exp(-std::pow((x - kCentreX) / 70, 2)) * std::exp(-dy / 45);
  c = c + Rgb{255, 90, 120} * (0.35 * reflect);
  // Haze where the floor meets the sky.
  return mix(c, Rgb{255, 110, 120}, std::exp(-dy / 6) * 0.8);
}

}  // namespace

Rgb backdrop(double x, double y) {
  if (y >= kHorizon) return floorAt(x, y);
  Rgb c = sky(y);
  c = c + Rgb{255, 240, 255} * stars(x, y);
  // A halo around the sun, then the sun itself.
  const double d = std::hypot(x - kCentreX, y - kSunY);
  c = c + Rgb{255, 80, 110} * (0.45 * std::exp(-std::max(0.0, d - kSunRadius) / 28));
  c = mix(c, sunColour(y), sunCover(x, y));
  // Far hills, then near hills with a lit rim.
  const double far = ridge(x, kHorizon, 34, 1.3);
  if (y > far - 0.5) {
    const double t = smooth(far - 0.5, far + 0.5, y);
    c = mix(c, mix(Rgb{92, 24, 104}, Rgb{150, 50, 120}, smooth(far, kHorizon, y)), t);
  }
  const double near = ridge(x + 137, kHorizon + 2, 20, 4.1);
  if (y > near - 0.5) {
    const double t = smooth(near - 0.5, near + 0.5, y);
    const double rim = std::exp(-(y - near) / 1.2);
    c = mix(c, Rgb{36, 8, 52} + Rgb{255, 90, 200} * (0.8 * rim), t);
  }
  return c;
}

}  // namespace quimbel2
