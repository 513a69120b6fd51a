// The name as a chrome logo: geometric lower-case strokes with round ends,
// slanted, with a bevel, a dark outline, a glow and a drop shadow.
#include <array>

#include "picture/art/canvas.h"

namespace quimbel2 {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfStroke = 0.15;  // in x-heights
constexpr double kSlant = 0.2;

struct Segment {
  double x0, y0, x1, y1;
};

// Letters are centre lines in x-heights: baseline y = 0, x-height y = 1.
struct Glyphs {
  std::vector<Segment> lines;
  std::vector<std::array<double, 3>> dots;  // x, y, radius
  double width = 0;
};

void line(Glyphs& g, double dx, double x0, double y0, double x1, double y1) {
  g.lines.push_back({dx + x0, y0, dx + x1, y1});
}

// An arc from angle a0 to a1 (degrees, anticlockwise, y up).
void arc(Glyphs& g, double dx, double cx, double cy, double r, double a0, double a1) {
  const int steps = 40;
  for (int i = 0; i < steps; ++i) {
    const double t0 = (a0 + (a1 - a0) * i / steps) * kPi / 180;
    const double t1 = (a0 + (a1 - a0) * (i + 1) / steps) * kPi / 180;
    line(g, dx, cx + r * std::cos(t0), cy + r * std::sin(t0), cx + r * std::cos(t1),
         cy + r * std::sin(t1));
  }
}

const Glyphs& name() {
  static const Glyphs glyphs = [] {
    Glyphs g;
    const double gap = 0.62;
    double x = 0;
    // z
    line(g, x, 0, 1, 0.78, 1);
    line(g, x, 0.78, 1, 0, 0);
    line(g, x, 0, 0, 0.8, 0);
    x += 0.8 + gap;
    // a
    arc(g, x, 0.5, 0.5, 0.5, 0, 360);
    line(g, x, 1.0, 1.0, 1.0, 0);
    x += 1.0 + gap;
    // n
    line(g, x, 0, 0, 0, 1);
    arc(g, x, 0.44, 0.56, 0.44, 180, 0);
    line(g, x, 0.88, 0.56, 0.88, 0);
    x += 0.88 + gap;
    // f
    line(g, x, 0.22, 0, 0.22, 1.18);
    arc(g, x, 0.58, 1.18, 0.36, 180, 70);
    line(g, x, -0.12, 1.0, 0.62, 1.0);
    x += 0.62 + gap * 0.9;
    // i
    line(g, x, 0, 0, 0, 1);
    g.dots.push_back({x, 1.42, kHalfStroke * 1.25});
    x += gap;
    // r
    line(g, x, 0, 0, 0, 1);
    arc(g, x, 0.44, 0.56, 0.44, 180, 62);
    x += 0.64;
    g.width = x;
    return g;
  }();
  return glyphs;
}

double segmentDistance(double px, double py, const Segment& s) {
  const double vx = s.x1 - s.x0;
  const double vy = s.y1 - s.y0;
  const double len2 = vx * vx + vy * vy;
  const double t = len2 > 0 ? clamp01(((px - s.x0) * vx + (py - s.y0) * vy) / len2) : 0;
  return std::hypot(px - s.x0 - t * vx, py - s.y0 - t * vy);
}

// The name's first letter alone, for the icon.
const Glyphs& initial() {
  static const Glyphs glyphs = [] {
    Glyphs g;
    g.lines.assign(name().lines.begin(), name().lines.begin() + 3);
    g.width = 0.8;
    return g;
  }();
  return glyphs;
}

// Signed distance to the letters' edge, in x-heights; negative inside.
double field(const Glyphs& g, double u, double v) {
  const double x = u - kSlant * v;
  double d = 1e9;
  for (const Segment& s : g.lines) {
    // Cheap reject: a segment's box plus the stroke.
    if (x < std::min(s.x0, s.x1) - 1 || x > std::max(s.x0, s.x1) + 1) continue;
    d = std::min(d, segmentDistance(x, v, s) - kHalfStroke);
  }
  for (const auto& dot : g.dots) d = std::min(d, std::hypot(x - dot[0], v - dot[1]) - dot[2]);
  // The slant shears space; scale back to roughly true distances.
  return d / std::sqrt(1 + kSlant * kSlant);
}

struct Placement {
  double scale;  // pixels per x-height
  double left;
  double baseline;
  const Glyphs* glyphs;
  double px;   // the effects' sizes are in pixels of the title card; this many
  int glints;  // the first this many glints
};

Placement place() {
  // The name spans 88% of the width, its baseline in the upper sky.
  const double units = name().width + 2 * kHalfStroke + kSlant * 1.55;
  const double scale = kWidth * 0.88 / units;
  return {scale, (kWidth - units * scale) / 2 + kHalfStroke * scale, 124, &name(), 1.0, 2};
}

double pixelsField(const Placement& p, double x, double y) {
  return field(*p.glyphs, (x - p.left) / p.scale, (p.baseline - y) / p.scale) * p.scale;
}

Rgb chrome(double v) {
  // Sky above a sharp horizon, earth below, like polished metal outdoors.
  static const Stop top[] = {{0.0, {30, 36, 120}}, {0.35, {80, 130, 230}}, {1.0, {240, 250, 255}}};
  static const Stop bottom[] = {
      {0.0, {255, 236, 150}}, {0.55, {240, 130, 40}}, {1.0, {70, 20, 30}}};
  const double horizon = 0.52;
  if (v >= horizon) return ramp(top, (v - horizon) / (1.55 - horizon));
  return ramp(bottom, clamp01(v / horizon));
}

// A star-shaped glint where light catches the metal.
double glint(double x, double y, double cx, double cy, double reach, double px) {
  const double dx = std::abs(x - cx) / px;
  const double dy = std::abs(y - cy) / px;
  return std::exp(-(dx * dx + dy * dy) / 2.5) + std::exp(-dy / 0.5 - dx / reach) +
         std::exp(-dx / 0.5 - dy / reach) +
         0.4 * std::exp(-std::abs(dx - dy) / 0.6 - (dx + dy) / (0.4 * reach));
}

double glints(const Placement& p, double x, double y) {
  // Letter positions (x-heights) of the glints: the z's top corner, the i's dot.
  const auto& dot = name().dots[0];
  const double at[][3] = {{0.02, 1.12, 16}, {dot[0] + 0.08, dot[1] + 0.1, 11}};
  double g = 0;
  for (int i = 0; i < p.glints; ++i) {
    const auto& a = at[i];
    const double gx = p.left + (a[0] + kSlant * a[1]) * p.scale;
    const double gy = p.baseline - a[1] * p.scale;
    g += glint(x, y, gx, gy, a[2], p.px);
  }
  return g;
}

Rgb body(const Placement& p, double x, double y, Rgb base) {
  const double px = p.px;
  // Quick exit far from the logo.
  if (y < p.baseline - 2.2 * p.scale || y > p.baseline + 0.9 * p.scale) return base;

  // Drop shadow, soft, down and to the right.
  const double shadow = pixelsField(p, x - 7 * px, y - 8 * px);
  Rgb c = base * (1 - 0.6 * (1 - smooth(-3 * px, 4 * px, shadow)));

  const double d = pixelsField(p, x, y);
  // Glow around the outline.
  c = c + Rgb{255, 60, 200} * (0.55 * std::exp(-std::max(0.0, d - 3 * px) / (5 * px)));
  const double outline = 3.2 * px;
  if (d > outline + px) return c;
  const Rgb ink{14, 6, 34};
  c = mix(c, ink, 1 - smooth(outline - 0.6 * px, outline + 0.6 * px, d));
  if (d > 0.8 * px) return c;

  // Bevel: light from the upper left falls on the rim.
  const double e = 0.5 * px;
  const double gx = pixelsField(p, x + e, y) - pixelsField(p, x - e, y);
  const double gy = pixelsField(p, x, y + e) - pixelsField(p, x, y - e);
  const double gl = std::hypot(gx, gy);
  const double nx = gl > 0 ? gx / gl : 0;
  const double ny = gl > 0 ? gy / gl : 0;
  const double lit = nx * -0.6 + ny * -0.8;     // the outward normal towards the light
  const double band = smooth(-6 * px, -px, d);  // 0 deep inside, 1 at the edge
  Rgb metal = chrome((p.baseline - y) / p.scale);
  metal = metal * (1 + 0.55 * band * lit);
  metal = mix(metal, Rgb{255, 255, 255}, clamp01(band * lit - 0.55) * 1.6);
  // A thin bright line just inside the outline.
  metal = mix(metal, Rgb{255, 200, 255}, 0.35 * std::exp(-std::abs(d + 1.2 * px) / (0.7 * px)));
  const double fill = 1 - smooth(-0.6 * px, 0.6 * px, d);
  return mix(c, metal, fill);
}

}  // namespace

Rgb logo(double x, double y, Rgb base) {
  static const Placement p = place();
  return body(p, x, y, base) + Rgb{255, 250, 255} * clamp01(glints(p, x, y));
}

Rgb iconLetter(double x, double y, Rgb base, double left, double top, double side) {
  // The letter's box is about 1.4 x-heights square, its middle half an
  // x-height right of its stem and above its baseline.
  const double scale = side * 0.48;
  static const double cardScale = place().scale;
  const Placement p{scale,
                    left + side / 2 - 0.5 * scale - kSlant * 0.5 * scale,
                    top + side / 2 + 0.5 * scale,
                    &initial(),
                    scale / cardScale,
                    1};
  return body(p, x, y, base) + Rgb{255, 250, 255} * clamp01(glints(p, x, y));
}

}  // namespace quimbel2
