#include "platform/winsys/invalid_area.h"

#include <gtest/gtest.h>

#include <random>

namespace winsys::detail {
namespace {

using gdi::Region;

// The plain model: two regions, each kept in full.
struct TwoRegions {
  Region update;
  Region erase;
};

// The same pixels, however pixman happens to cut them into rectangles.
bool sameArea(const Region& a, const Region& b) {
  Region onlyA = a;
  onlyA.subtract(b);
  Region onlyB = b;
  onlyB.subtract(a);
  return onlyA.empty() && onlyB.empty();
}

// Random steps of invalidating, painting and dropping, compared after each
// step with the plain model; the shared erase region must split off exactly
// when a part is invalidated without erasing or the update is dropped.
TEST(InvalidArea, AgreesWithKeepingBothRegionsInFull) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  InvalidArea area;
  TwoRegions model;
  for (int step = 0; step < 4000; ++step) {
    const int op = pick(10);
    if (op < 7) {
      const int x = pick(60), y = pick(60);
      const Region part(RECT{x, y, x + 1 + pick(20), y + 1 + pick(20)});
      const bool erase = op < 5;
      area.add(part, erase);
      model.update.unite(part);
      if (erase) model.erase.unite(part);
    } else if (op < 9) {
      area.dropUpdate();
      model.update.clear();
    } else {
      area.clear();
      model = TwoRegions{};
    }
    ASSERT_TRUE(sameArea(area.update(), model.update)) << "step " << step;
    ASSERT_TRUE(sameArea(area.erase(), model.erase)) << "step " << step;
    const Region part = model.update.clippedTo(RECT{10, 10, 50, 50});
    Region erasedPart = model.erase;
    erasedPart.intersect(part);
    ASSERT_TRUE(sameArea(area.eraseWithin(part), erasedPart)) << "step " << step;
  }
}

}  // namespace
}  // namespace winsys::detail
