#include <algorithm>
#include <limits>
#include <vector>

#include "platform/winsys/gdi/device.h"
#include "platform/winsys/gdi/gdi.h"

namespace winsys::gdi {

namespace {

struct Pixels {
  std::uint32_t* data;
  int stride;  // in pixels
};

// Up to this width, a fill is stored pixel by pixel.
constexpr int kNarrowFill = 8;

Pixels pixelsOf(pixman_image_t* image) {
  return Pixels{pixman_image_get_data(image), pixman_image_get_stride(image) / 4};
}

// A painter without a target draws nothing and reports no damage.
pixman_image_t* drawnTarget(pixman_image_t* target) {
  const Device* device = Device::current();
  return device && target == device->screen() && !device->drawsScreen() ? nullptr : target;
}

SolidTiles* solidTilesOf(pixman_image_t* target) {
  Device* device = Device::current();
  return target && device && target == device->screen() ? &device->solidTiles() : nullptr;
}

}  // namespace

Painter::Painter(pixman_image_t* target, const pixman_region32_t* clip, int originX, int originY,
                 Damage* damage)
    : target_(drawnTarget(target)),
      damage_(damage),
      solid_(solidTilesOf(target_)),
      ox_(originX),
      oy_(originY) {
  const int w = target_ ? pixman_image_get_width(target_) : 0;
  const int h = target_ ? pixman_image_get_height(target_) : 0;
  clip_.unite(RECT{0, 0, w, h});
  if (clip && target_) pixman_region32_intersect(clip_.get(), clip_.get(), clip);
}

Painter::~Painter() {
  // The touched box cut to the clip: what may have changed, no more.
  if (touched_ && damage_)
    eachClipBoxIn(touchedBox_, [this](const pixman_box32_t& box) { damage_->add(box); });
}

template <typename F>
void Painter::eachClipBoxIn(const pixman_box32_t& area, F&& visit) const {
  // Straight from the clip: most drawing is lines and small fills, and a
  // region built for each would cost more than the pixels.
  int n = 0;
  const pixman_box32_t* clip = pixman_region32_rectangles(clip_.get(), &n);
  // Bands run top to bottom: skip those above the area at once.
  const pixman_box32_t* c = std::partition_point(
      clip, clip + n, [&](const pixman_box32_t& box) { return box.y2 <= area.y1; });
  for (; c != clip + n && c->y1 < area.y2; ++c) {
    if (c->x2 <= area.x1 || c->x1 >= area.x2) continue;
    visit(pixman_box32_t{std::max(c->x1, area.x1), std::max(c->y1, area.y1),
                         std::min(c->x2, area.x2), std::min(c->y2, area.y2)});
  }
}

template <bool kKeepsTiles, typename F>
void Painter::forEachBox(const RECT& r, F&& paint) {
  if (!target_) return;
  // Wide arithmetic so extreme coordinates cannot wrap.
  auto clampi = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, -(1 << 30), 1 << 30));
  };
  const pixman_box32_t area{clampi(static_cast<long long>(r.left) + ox_),
                            clampi(static_cast<long long>(r.top) + oy_),
                            clampi(static_cast<long long>(r.right) + ox_),
                            clampi(static_cast<long long>(r.bottom) + oy_)};
  if (area.x1 >= area.x2 || area.y1 >= area.y2) return;
  eachClipBoxIn(area, [&](const pixman_box32_t& box) {
    if (!kKeepsTiles && solid_) solid_->drew(box);
    paint(box);
    if (!touched_) {
      touchedBox_ = box;
      touched_ = true;
    } else {
      touchedBox_.x1 = std::min(touchedBox_.x1, box.x1);
      touchedBox_.y1 = std::min(touchedBox_.y1, box.y1);
      touchedBox_.x2 = std::max(touchedBox_.x2, box.x2);
      touchedBox_.y2 = std::max(touchedBox_.y2, box.y2);
    }
  });
}

void Painter::fill(const RECT& r, std::uint32_t color) {
  const Pixels px = target_ ? pixelsOf(target_) : Pixels{nullptr, 0};
  auto fillBox = [&](const pixman_box32_t& b) {
    // Most boxes are the lines of frames and edges, a few pixels wide, where
    // a plain store beats pixman's setup for every row; wider boxes go to
    // pixman's wide stores.
    const int w = b.x2 - b.x1;
    if (w <= kNarrowFill ||
        !pixman_fill(px.data, px.stride, 32, b.x1, b.y1, w, b.y2 - b.y1, color)) {
      std::uint32_t* row = px.data + static_cast<std::ptrdiff_t>(b.y1) * px.stride + b.x1;
      if (w == 1) {
        for (int y = b.y1; y < b.y2; ++y, row += px.stride) *row = color;
      } else {
        for (int y = b.y1; y < b.y2; ++y, row += px.stride) std::fill(row, row + w, color);
      }
    }
  };
  forEachBox<true>(r, [&](const pixman_box32_t& b) {
    if (solid_) {
      solid_->fill(b, color, fillBox);
    } else {
      fillBox(b);
    }
  });
}

void Painter::hline(int x0, int x1, int y, std::uint32_t color) {
  fill(RECT{x0, y, x1, y + 1}, color);
}

void Painter::vline(int x, int y0, int y1, std::uint32_t color) {
  fill(RECT{x, y0, x + 1, y1}, color);
}

void Painter::columns(int x, int y0, int y1, const std::uint32_t* colours, int count) {
  if (!colours || count <= 0) return;
  const Pixels px = target_ ? pixelsOf(target_) : Pixels{nullptr, 0};
  const long long x0 = static_cast<long long>(x) + ox_;
  const RECT r{x, y0,
               static_cast<LONG>(std::min<long long>(static_cast<long long>(x) + count,
                                                     std::numeric_limits<LONG>::max())),
               y1};
  forEachBox(r, [&](const pixman_box32_t& b) {
    const std::uint32_t* from = colours + (b.x1 - x0);
    const int w = b.x2 - b.x1;
    std::uint32_t* row = px.data + static_cast<std::ptrdiff_t>(b.y1) * px.stride + b.x1;
    // A few pixels a row: stored one by one, not handed to a copy call.
    for (int y = b.y1; y < b.y2; ++y, row += px.stride) {
      for (int i = 0; i < w; ++i) row[i] = from[i];
    }
  });
}

void Painter::text(int x, int y, const char* s, int length, std::uint32_t fg, std::uint32_t bg,
                   bool opaque) {
  if (!s || length <= 0 || !target_) return;
  const Font& f = systemFixedFont();
  // Wide arithmetic: positions near the ends of int must not wrap.
  auto clampl = [](long long v) {
    return static_cast<LONG>(std::clamp<long long>(v, -(1 << 30), 1 << 30));
  };
  const long long left = x, top = y;
  const RECT r{clampl(left), clampl(top),
               clampl(left + static_cast<long long>(length) * f.cellWidth),
               clampl(top + f.cellHeight)};
  const Pixels px = target_ ? pixelsOf(target_) : Pixels{nullptr, 0};
  const long long x0 = left + ox_;
  const long long y0 = top + oy_;
  forEachBox(r, [&](const pixman_box32_t& b) {
    const long long firstCol = b.x1 - x0;
    for (int py = b.y1; py < b.y2; ++py) {
      const auto row = static_cast<int>(py - y0);
      std::uint32_t* line = px.data + static_cast<std::ptrdiff_t>(py) * px.stride;
      // Walks the glyphs cell by cell rather than dividing for every pixel.
      long long cell = firstCol / f.cellWidth;
      int gx = static_cast<int>(firstCol % f.cellWidth);
      auto glyphRow = [&](long long c) {
        const auto ch = static_cast<unsigned char>(s[c]);
        return f.glyphs + (ch * f.cellHeight + row) * f.bytesPerRow;
      };
      const std::uint8_t* bits = glyphRow(cell);
      for (int pxl = b.x1; pxl < b.x2; ++pxl) {
        if (bits[gx >> 3] & (0x80 >> (gx & 7))) {
          line[pxl] = fg;
        } else if (opaque) {
          line[pxl] = bg;
        }
        if (++gx == f.cellWidth && pxl + 1 < b.x2) {
          gx = 0;
          bits = glyphRow(++cell);
        }
      }
    }
  });
}

void Painter::textIn(const RECT& bounds, int x, int y, const char* s, int length, std::uint32_t fg,
                     std::uint32_t bg, bool opaque) {
  if (!target_) return;
  Region inner(RECT{bounds.left + ox_, bounds.top + oy_, bounds.right + ox_, bounds.bottom + oy_});
  inner.intersect(clip_);
  Painter sub(target_, inner.get(), ox_, oy_, damage_);
  sub.text(x, y, s, length, fg, bg, opaque);
}

void Painter::blit(pixman_image_t* src, int sx, int sy, int x, int y, int w, int h) {
  if (!src || !target_ || w <= 0 || h <= 0) return;
  const int sw = pixman_image_get_width(src);
  const int sh = pixman_image_get_height(src);
  // Clip to the source first, moving the destination along.
  long long l = sx, t = sy, r = static_cast<long long>(sx) + w, b = static_cast<long long>(sy) + h;
  l = std::max<long long>(l, 0);
  t = std::max<long long>(t, 0);
  r = std::min<long long>(r, sw);
  b = std::min<long long>(b, sh);
  if (l >= r || t >= b) return;
  const long long dx = static_cast<long long>(x) - sx;
  const long long dy = static_cast<long long>(y) - sy;
  auto clampl = [](long long v) {
    return static_cast<LONG>(std::clamp<long long>(v, -(1 << 30), 1 << 30));
  };
  const RECT dest{clampl(l + dx), clampl(t + dy), clampl(r + dx), clampl(b + dy)};
  // Source pixel for a target pixel: target - origin - (dx, dy).
  const int offX = ox_ + static_cast<int>(dx);
  const int offY = oy_ + static_cast<int>(dy);
  forEachBox(dest, [&](const pixman_box32_t& bx) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, target_, bx.x1 - offX, bx.y1 - offY, 0, 0,
                             bx.x1, bx.y1, bx.x2 - bx.x1, bx.y2 - bx.y1);
  });
}

void Painter::horizontalGradient(const RECT& r, std::uint32_t from, std::uint32_t to) {
  const Pixels px = target_ ? pixelsOf(target_) : Pixels{nullptr, 0};
  const long long left = static_cast<long long>(r.left) + ox_;
  const long long span = std::max<long long>(1, static_cast<long long>(r.right) - r.left - 1);
  auto channel = [&](int shift, long long i) {
    const long long a = (from >> shift) & 0xff;
    const long long b = (to >> shift) & 0xff;
    return static_cast<std::uint32_t>(a + (b - a) * i / span) << shift;
  };
  // One row of the box, then copied down; kept, as every caption needs one.
  static thread_local std::vector<std::uint32_t> colours;
  forEachBox(r, [&](const pixman_box32_t& b) {
    colours.resize(static_cast<std::size_t>(b.x2 - b.x1));
    for (int x = b.x1; x < b.x2; ++x) {
      const long long i = x - left;
      colours[static_cast<std::size_t>(x - b.x1)] = channel(16, i) | channel(8, i) | channel(0, i);
    }
    for (int y = b.y1; y < b.y2; ++y)
      std::copy(colours.begin(), colours.end(), px.data + y * px.stride + b.x1);
  });
}

}  // namespace winsys::gdi
