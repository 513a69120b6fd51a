// A value-type owner of a pixman region; all region algebra goes through pixman.
#pragma once

#include <pixman.h>

#include <vector>

#include "platform/win32.h"

namespace winsys::gdi {

class Region {
 public:
  Region() { pixman_region32_init(&r_); }
  explicit Region(const RECT& rc) {
    pixman_region32_init(&r_);
    unite(rc);
  }
  // Initialises its own region first, because pixman_region32_copy needs an initialised
  // destination.
  Region(const Region& o) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, &o.r_);
  }
  Region& operator=(const Region& o) {
    if (this != &o) pixman_region32_copy(&r_, &o.r_);
    return *this;
  }
  // Takes the rectangles over; `o` is left empty.
  Region(Region&& o) noexcept : r_(o.r_) { pixman_region32_init(&o.r_); }
  // Frees this region's rectangles, takes o's by copying the struct, then reinitialises o. The two
  // never share storage, and both destructors stay valid.
  Region& operator=(Region&& o) noexcept {
    if (this != &o) {
      pixman_region32_fini(&r_);
      r_ = o.r_;
      pixman_region32_init(&o.r_);
    }
    return *this;
  }
  ~Region() { pixman_region32_fini(&r_); }

  // The pointer is for pixman calls; the region stays owned by this object.
  pixman_region32_t* get() { return &r_; }
  const pixman_region32_t* get() const { return &r_; }

  // The casts only satisfy pixman signatures that take non-const pointers.
  bool operator==(const Region& o) const {
    return pixman_region32_equal(const_cast<pixman_region32_t*>(&r_),
                                 const_cast<pixman_region32_t*>(&o.r_));
  }
  bool empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_)); }
  void clear() { pixman_region32_clear(&r_); }
  void unite(const Region& o) { pixman_region32_union(&r_, &r_, &o.r_); }
  void unite(const RECT& rc) {
    // Empty or inverted rectangles are skipped. Otherwise the width cast to unsigned would wrap:
    // left 10, right 5 gives -5, which becomes 4294967291.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    pixman_region32_union_rect(&r_, &r_, rc.left, rc.top, static_cast<unsigned>(rc.right - rc.left),
                               static_cast<unsigned>(rc.bottom - rc.top));
  }
  void intersect(const Region& o) { pixman_region32_intersect(&r_, &r_, &o.r_); }
  void intersect(const RECT& rc) { intersectRect(&r_, &r_, rc); }
  // This region cut to `rc`, without copying it first.
  Region clippedTo(const RECT& rc) const {
    Region out;
    intersectRect(&out.r_, &r_, rc);
    return out;
  }
  void subtract(const Region& o) { pixman_region32_subtract(&r_, &r_, &o.r_); }
  void subtract(const RECT& rc) { subtract(Region(rc)); }
  void translate(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  // Whether the region and `rc` share a pixel.
  bool meets(const RECT& rc) const {
    // An empty or inverted rectangle shares no pixel with anything.
    if (rc.right <= rc.left || rc.bottom <= rc.top) return false;
    pixman_box32_t box{rc.left, rc.top, rc.right, rc.bottom};
    return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&r_), &box) !=
           PIXMAN_REGION_OUT;
  }
  bool contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_), x, y, nullptr);
  }
  RECT extents() const {
    // An empty region reports 0,0,0,0 whatever pixman's extents hold.
    if (empty()) return RECT{0, 0, 0, 0};
    const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
    return RECT{b->x1, b->y1, b->x2, b->y2};
  }
  // The rectangles come in pixman's order, in bands from top to bottom.
  std::vector<RECT> rects() const {
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), &n);
    std::vector<RECT> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(RECT{b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    return out;
  }

 private:
  static void intersectRect(pixman_region32_t* dst, const pixman_region32_t* src, const RECT& rc) {
    // An empty or inverted rectangle clears dst, the same as intersecting with nothing, rather
    // than passing pixman a wrapped width.
    if (rc.right <= rc.left || rc.bottom <= rc.top) {
      pixman_region32_clear(dst);
      return;
    }
    pixman_region32_intersect_rect(dst, const_cast<pixman_region32_t*>(src), rc.left, rc.top,
                                   static_cast<unsigned>(rc.right - rc.left),
                                   static_cast<unsigned>(rc.bottom - rc.top));
  }

  pixman_region32_t r_;
};

}  // namespace winsys::gdi
