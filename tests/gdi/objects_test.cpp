/*
 * Tests handle checks, stock-object selection, device lifetime and screen damage for the GDI-style
 * calls served by the fixture's Device. Bad handles must make each call return its failure value
 * without touching pixels or damage. Resetting device_ makes every call fail, and a new device
 * hands out the same handles again. The damage tests compare the device's damage region with the
 * pixels that actually changed.
 */
#include <cstdint>
#include <vector>

#include "tests/gdi/fixture.h"

namespace {

using gdi_test::GdiTest;
using gdi_test::kUntouched;

// Turns a handle into an integer so SCOPED_TRACE can print it.
std::uintptr_t value(const void* h) {
  return reinterpret_cast<std::uintptr_t>(h);
}

TEST_F(GdiTest, StaleAndWrongKindHandlesFailAndDrawNothing) {
  HDC win = windowDc(0, 0, {0, 0, kWidth, kHeight});
  HDC mem = CreateCompatibleDC(win);
  // A memory DC that is deleted at once, so its handle is stale.
  HDC gone = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(DeleteDC(gone));
  HDC released = windowDc(0, 0, {0, 0, kWidth, kHeight});
  device_->releaseWindowDc(released);
  HGDIOBJ font = GetStockObject(SYSTEM_FIXED_FONT);
  HDC fontAsDc = reinterpret_cast<HDC>(font);
  HDC made = reinterpret_cast<HDC>(std::uintptr_t{1} << 20);  // never handed out

  // Each bad DC must fail every call: FALSE, 0xFFFFFFFF from the colour setters, or nullptr.
  for (HDC bad : {HDC{}, gone, released, fontAsDc, made}) {
    SCOPED_TRACE(value(bad));
    EXPECT_FALSE(TextOutA(bad, 0, 0, "x", 1));
    EXPECT_EQ(SetTextColor(bad, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SetBkColor(bad, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SelectObject(bad, font), nullptr);
    EXPECT_FALSE(DeleteDC(bad));
    // Null is skipped because CreateCompatibleDC(nullptr) asks for a DC compatible with the
    // screen, which is valid.
    if (bad) {
      EXPECT_EQ(CreateCompatibleDC(bad), nullptr) << "only null means the screen";
    }
    // A bad handle must fail BitBlt whether it is the source or the destination.
    EXPECT_FALSE(BitBlt(win, 0, 0, 4, 4, bad, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(bad, 0, 0, 4, 4, mem, 0, 0, SRCCOPY));
  }
  // Wrong kinds and unsupported uses.
  EXPECT_FALSE(DeleteObject(mem)) << "a DC is not an object";
  EXPECT_FALSE(DeleteDC(win)) << "window DCs are released, not deleted";
  EXPECT_EQ(SelectObject(win, mem), nullptr);
  EXPECT_EQ(GetObjectA(mem, sizeof(BITMAP), nullptr), 0);
  EXPECT_FALSE(BitBlt(mem, 0, 0, 1, 1, win, 0, 0, SRCCOPY)) << "window DCs are not sources";
  // Any raster operation other than SRCCOPY is rejected.
  EXPECT_FALSE(BitBlt(win, 0, 0, 1, 1, mem, 0, 0, 0x00EE0086)) << "only SRCCOPY";
  EXPECT_EQ(GetStockObject(12345), nullptr);
  // None of the failed calls may have changed a pixel or recorded damage.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(pixel(x, y), kUntouched);
  EXPECT_TRUE(pixman_region32_not_empty(damage()) == 0);
}

TEST_F(GdiTest, SelectObjectReturnsThePreviousObjectOfItsKind) {
  HDC dc = windowDc(0, 0, {0, 0, kWidth, kHeight});
  HGDIOBJ fixed = GetStockObject(SYSTEM_FIXED_FONT);
  HGDIOBJ system = GetStockObject(SYSTEM_FONT);
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  // A new DC starts with the system font and the white brush. Fonts and brushes are tracked apart,
  // and each SelectObject returns the last object of its own kind.
  EXPECT_EQ(SelectObject(dc, fixed), system);
  EXPECT_EQ(SelectObject(dc, black), white);
  EXPECT_EQ(SelectObject(dc, system), fixed);
  EXPECT_EQ(SelectObject(dc, white), black);
  EXPECT_TRUE(DeleteObject(fixed)) << "stock objects may be deleted, harmlessly";
  // Deleting a stock object leaves it selectable, and the previous font is still reported.
  EXPECT_EQ(SelectObject(dc, fixed), system);
  device_->releaseWindowDc(dc);
}

TEST_F(GdiTest, ANewDeviceForgetsObjectsAndRestartsHandles) {
  HDC first = CreateCompatibleDC(nullptr);
  HDC window = windowDc(0, 0, {0, 0, kWidth, kHeight});
  HGDIOBJ font = GetStockObject(SYSTEM_FIXED_FONT);
  // The handles taken above outlive their device and are only used to check failures.
  device_.reset();
  // With no device every call fails.
  EXPECT_EQ(GetStockObject(SYSTEM_FIXED_FONT), nullptr);
  EXPECT_FALSE(TextOutA(window, 0, 0, "x", 1));
  EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
  EXPECT_FALSE(DeleteDC(first));
  device_ = std::make_unique<winsys::gdi::Device>(kWidth, kHeight);
  // Starts from zero live objects, whatever the old device held.
  EXPECT_EQ(device_->liveObjectCount(), 0);
  EXPECT_EQ(GetStockObject(SYSTEM_FIXED_FONT), font);
  // The first memory DC of a new device gets the same handle as the first one of the old device.
  EXPECT_EQ(CreateCompatibleDC(nullptr), first);
}

TEST_F(GdiTest, ScreenDrawingIsRecordedAsClippedDamage) {
  const winsys::gdi::Region clip(RECT{10, 10, 30, 30});
  {
    winsys::gdi::Painter p = device_->painter(&clip, 5, 5);
    // Origin (5,5) moves the fill to screen 5..14. The clip starts at 10, so only 10..14 is drawn,
    // and the damage extents must be exactly (10,10)-(15,15).
    p.fill(RECT{0, 0, 10, 10}, 0xff0000);  // screen 5..15, clipped to 10..15
  }
  // Drawing into a memory DC's bitmap is not screen damage.
  HDC memory = CreateCompatibleDC(nullptr);
  // Drawing into the memory DC must succeed but add no damage, which keeps the damage to one
  // rectangle.
  ASSERT_TRUE(TextOutA(memory, 0, 0, "x", 1));
  ASSERT_TRUE(DeleteDC(memory));
  const pixman_box32_t* e = pixman_region32_extents(damage());
  EXPECT_EQ(pixman_region32_n_rects(damage()), 1);
  EXPECT_EQ((std::vector<int>{e->x1, e->y1, e->x2, e->y2}), (std::vector<int>{10, 10, 15, 15}));
  EXPECT_EQ(pixel(9, 9), kUntouched);
  EXPECT_EQ(pixel(14, 14), 0xff0000u);
  EXPECT_EQ(pixel(15, 15), kUntouched);
}

TEST_F(GdiTest, WindowDcWithoutClipDrawsOnTheWholeScreen) {
  HDC dc = device_->createWindowDc(1, 2, nullptr);
  // Origin (1,2) puts the text at screen (60,36). The cell runs past the right and bottom edges,
  // so both pixels and damage are cut off at (64,40).
  ASSERT_TRUE(TextOutA(dc, 59, 34, "x", 1));
  const pixman_box32_t* e = pixman_region32_extents(damage());
  EXPECT_EQ((std::vector<int>{e->x1, e->y1, e->x2, e->y2}), (std::vector<int>{60, 36, 64, 40}));
  EXPECT_NE(pixel(63, 39), kUntouched);
  device_->releaseWindowDc(dc);
}

// Damage is gathered as boxes and merged late: it must still be exactly what
// was drawn within each clip, however many painters report to it.
TEST_F(GdiTest, DamageIsWhatWasDrawnWithinTheClipsHoweverManyPaintersReport) {
  // An L-shaped clip. The fill covers its bounding box, so damage equal to the bounding box would
  // wrongly include points such as (15,15).
  winsys::gdi::Region ell(RECT{0, 0, 20, 10});
  ell.unite(RECT{0, 10, 10, 20});
  winsys::gdi::Region want = ell;
  {
    winsys::gdi::Painter p = device_->painter(&ell, 0, 0);
    p.fill(RECT{0, 0, 20, 20}, 0x00ff00);  // its bounding box would take in (15, 15)
  }
  // More one-pixel strokes than are kept unmerged, over and over the same few.
  for (int i = 0; i < 10000; ++i) {
    // 30 and 13 share no factor, so the (x, y) pairs repeat every 390 strokes. This gives 390
    // distinct pixels, each hit about 25 times.
    const int x = 30 + i % 30;
    const int y = 25 + i % 13;
    winsys::gdi::Painter p = device_->painter(nullptr, 0, 0);
    p.hline(x, x + 1, y, 0x0000ff);
    want.unite(RECT{x, y, x + 1, y + 1});
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Damage must hold exactly the expected points, and a pixel changes exactly where damage is,
      // neither more nor less.
      ASSERT_EQ(pixman_region32_contains_point(damage(), x, y, nullptr) != 0, want.contains(x, y))
          << "at " << x << "," << y;
      ASSERT_EQ(pixel(x, y) != kUntouched, want.contains(x, y)) << "at " << x << "," << y;
    }
  }
}

}  // namespace
