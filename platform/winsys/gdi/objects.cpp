/*
 * Keeps one shared table of GDI objects for a run. reset empties the DC and bitmap tables, takes
 * the given screen and damage, and restarts handle numbering at 1 so the stock objects get the
 * same handles each run. liveObjectCount then counts only the DCs and bitmaps created after that.
 */
#include "platform/winsys/gdi/objects.h"

#include "platform/winsys/gdi/gdi.h"

namespace winsys::gdi {

namespace detail {

State& state() {
  static State s;
  return s;
}

}  // namespace detail

void reset(pixman_image_t* screen, pixman_region32_t* damage) {
  using namespace detail;
  State& s = state();
  s.dcs.clear();
  s.bitmaps.clear();
  s.stockKinds.clear();
  s.screen = screen;
  s.damage = damage;
  s.next = 1;
  // Each stock handle is recorded with its kind. Of the stock objects, only the default bitmap
  // also gets a bitmap entry, holding a 1x1 image.
  auto stock = [&](ObjectKind k) {
    const std::uintptr_t h = s.next++;
    s.stockKinds[h] = k;
    return h;
  };
  s.stock.whiteBrush = stock(ObjectKind::Brush);
  s.stock.blackBrush = stock(ObjectKind::Brush);
  s.stock.systemFont = stock(ObjectKind::Font);
  s.stock.systemFixedFont = stock(ObjectKind::Font);
  s.stock.defaultBitmap = stock(ObjectKind::Bitmap);
  Bitmap one;
  one.image.reset(pixman_image_create_bits(PIXMAN_x8r8g8b8, 1, 1, nullptr, 0));
  s.bitmaps[s.stock.defaultBitmap] = std::move(one);
}

int liveObjectCount() {
  const detail::State& s = detail::state();
  // The stock 1x1 bitmap lives in the bitmap table but is not the program's.
  const int bitmaps = static_cast<int>(s.bitmaps.size()) - (s.stock.defaultBitmap ? 1 : 0);
  return bitmaps + static_cast<int>(s.dcs.size());
}

}  // namespace winsys::gdi
