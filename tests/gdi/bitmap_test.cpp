/*
 * Tests CreateDIBitmap and BitBlt on hand-made palettised DIBs of 1, 4 and 8 bits, and the
 * lifetime rules of bitmaps and memory DCs. The parameterised blit fills a picture with an index
 * pattern, copies it through a memory DC into a window DC with its origin moved, then checks every
 * pixel of the surface against the expected palette colour or kUntouched. The other tests compare
 * liveObjectCount with the fixture's baseline to show that creations and deletions balance, and
 * that deleted handles and bad arguments are refused.
 */
#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/gdi/dib_fixture.h"
#include "tests/gdi/fixture.h"

namespace {

// Handles as integers, so their creation order can be compared.
std::uintptr_t value(const void* h) {
  return reinterpret_cast<std::uintptr_t>(h);
}

using gdi_test::GdiTest;
using gdi_test::kUntouched;
using gdi_test::makeDib;

struct BlitCase {
  const char* name;
  int bitCount, width, height;
  bool topDown;
  int destX, destY;  // DC coordinates; the DC's origin is (3, 2)
  int srcX, srcY, w, h;
};

void PrintTo(const BlitCase& c, std::ostream* os) {
  *os << c.name;
}

class DibBlit : public GdiTest, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(DibBlit, CopiesThePictureOneToOneClippedToSourceAndScreen) {
  const BlitCase& c = GetParam();
  std::vector<int> indices;
  // Index pattern (i × 7 + row) mod colours; for 1-bit, 13 wide: i = 0 gives 0, i = 1 gives 1, i =
  // 13 (row 1) gives 92 mod 2 = 0.
  for (int i = 0; i < c.width * c.height; ++i)
    indices.push_back((i * 7 + i / c.width) % (1 << c.bitCount));
  const gdi_test::Dib dib = makeDib(c.bitCount, c.width, c.height, indices, c.topDown);
  const int ox = 3, oy = 2;
  HDC dc = windowDc(ox, oy, {0, 0, kWidth, kHeight});
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp =
      CreateDIBitmap(dc, dib.header(), CBM_INIT, dib.bits.data(), dib.bitmapInfo(), DIB_RGB_COLORS);
  ASSERT_NE(bmp, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, c.width);
  EXPECT_EQ(bm.bmHeight, c.height);
  // Whatever the source depth, the bitmap made is 32 bits a pixel with rows of at least width × 4
  // bytes.
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_GE(bm.bmWidthBytes, c.width * 4);
  ASSERT_TRUE(SelectObject(mem, bmp));
  ASSERT_TRUE(BitBlt(dc, c.destX, c.destY, c.w, c.h, mem, c.srcX, c.srcY, SRCCOPY));

  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Screen pixels map back by subtracting the DC origin and destination and adding the source
      // origin; only pixels inside both the blit and the bitmap change. In
      // source_window_beyond_bitmap, screen (13, 12) gives sx = 13 - 3 - 10 + 2 = 2, sy = 12 - 2 -
      // 10 - 1 = -1, so it stays untouched.
      const int sx = x - ox - c.destX + c.srcX, sy = y - oy - c.destY + c.srcY;
      const bool inBlit = x - ox - c.destX >= 0 && x - ox - c.destX < c.w &&
                          y - oy - c.destY >= 0 && y - oy - c.destY < c.h;
      const bool inSource = sx >= 0 && sx < c.width && sy >= 0 && sy < c.height;
      const std::uint32_t want = inBlit && inSource
                                     ? dib.palette[static_cast<std::size_t>(
                                           indices[static_cast<std::size_t>(sy * c.width + sx)])]
                                     : kUntouched;
      ASSERT_EQ(pixel(x, y), want) << "at " << x << "," << y;
    }
  }
  DeleteDC(mem);
  DeleteObject(bmp);
  device_->releaseWindowDc(dc);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DibBlit,
    ::testing::Values(BlitCase{"mono_odd_width_bottom_up", 1, 13, 5, false, 4, 6, 0, 0, 13, 5},
                      BlitCase{"four_bit_top_down", 4, 7, 3, true, 0, 0, 0, 0, 7, 3},
                      BlitCase{"eight_bit_bottom_up", 8, 5, 4, false, 20, 9, 0, 0, 5, 4},
                      BlitCase{"eight_bit_top_down_negative_dest", 8, 9, 7, true, -6, -5, 0, 0, 9,
                               7},
                      BlitCase{"four_bit_past_screen_edge", 4, 11, 6, false, 55, 30, 0, 0, 11, 6},
                      BlitCase{"source_window_beyond_bitmap", 8, 6, 5, false, 10, 10, 2, -1, 9, 9}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GdiTest, BitmapLifecycleLeavesNothingBehind) {
  const gdi_test::Dib dib = makeDib(8, 3, 2, {1, 2, 3, 4, 5, 6}, false);
  HDC dc = windowDc(0, 0, {0, 0, kWidth, kHeight});
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp =
      CreateDIBitmap(dc, dib.header(), CBM_INIT, dib.bits.data(), dib.bitmapInfo(), DIB_RGB_COLORS);
  ASSERT_TRUE(mem && bmp);
  // Three objects made here: the window DC, the memory DC and the bitmap.
  EXPECT_EQ(device_->liveObjectCount(), baseline_ + 3);
  HGDIOBJ old = SelectObject(mem, bmp);
  ASSERT_NE(old, nullptr);
  BITMAP bm{};
  EXPECT_EQ(GetObjectA(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_TRUE(BitBlt(dc, 0, 0, 3, 2, mem, 0, 0, SRCCOPY));
  // A bitmap still selected into a DC cannot be deleted; selecting the old object back hands it
  // out again.
  EXPECT_FALSE(DeleteObject(bmp)) << "still selected";
  EXPECT_EQ(SelectObject(mem, old), bmp);
  EXPECT_TRUE(DeleteDC(mem));
  EXPECT_TRUE(DeleteObject(bmp));
  device_->releaseWindowDc(dc);
  EXPECT_EQ(device_->liveObjectCount(), baseline_);
}

TEST_F(GdiTest, DeletingTheDcReleasesItsBitmap) {
  const gdi_test::Dib dib = makeDib(1, 2, 2, {0, 1, 1, 0}, false);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBitmap(nullptr, dib.header(), CBM_INIT, dib.bits.data(), dib.bitmapInfo(),
                               DIB_RGB_COLORS);
  ASSERT_TRUE(SelectObject(mem, bmp));
  HDC other = CreateCompatibleDC(nullptr);
  // While mem holds the bitmap, another DC cannot select it; deleting mem releases it for other.
  EXPECT_EQ(SelectObject(other, bmp), nullptr) << "a bitmap lives in one DC at a time";
  EXPECT_TRUE(DeleteDC(mem));
  EXPECT_TRUE(SelectObject(other, bmp));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_EQ(device_->liveObjectCount(), baseline_);
}

TEST_F(GdiTest, StaleBitmapHandlesFail) {
  const gdi_test::Dib dib = gdi_test::makeDib(1, 1, 1, {1}, false);
  HBITMAP bmp = CreateDIBitmap(nullptr, dib.header(), CBM_INIT, dib.bits.data(), dib.bitmapInfo(),
                               DIB_RGB_COLORS);
  ASSERT_TRUE(DeleteObject(bmp));
  HDC mem = CreateCompatibleDC(nullptr);
  BITMAP bm{};
  EXPECT_FALSE(DeleteObject(bmp));
  EXPECT_EQ(SelectObject(mem, bmp), nullptr);
  EXPECT_EQ(GetObjectA(bmp, sizeof bm, &bm), 0);
  EXPECT_EQ(GetObjectA(bmp, sizeof bm - 1, &bm), 0);
  HBITMAP next = CreateDIBitmap(nullptr, dib.header(), CBM_INIT, dib.bits.data(), dib.bitmapInfo(),
                                DIB_RGB_COLORS);
  // mem was made after bmp was freed, and next after mem, so a larger value shows the freed number
  // was not handed out again.
  EXPECT_GT(value(next), value(mem)) << "handles are never reused";
  EXPECT_EQ(GetObjectA(next, sizeof bm - 1, &bm), 0) << "buffer too small";
  // A zero size with no buffer returns the size needed instead of failing.
  EXPECT_EQ(GetObjectA(next, 0, nullptr), static_cast<int>(sizeof bm));
  DeleteDC(mem);
  DeleteObject(next);
}

TEST_F(GdiTest, CreateDibitmapRefusesWhatItCannotMake) {
  gdi_test::Dib good = makeDib(4, 3, 3, std::vector<int>(9, 2), false);
  BITMAPINFOHEADER other = *good.header();
  // other claims 300 rows while the bits hold 3, and deep patches only the bit count in its own
  // info buffer, so each case differs from the good call by one thing.
  other.biHeight = 300;  // more rows than the data holds
  gdi_test::Dib deep = good;
  reinterpret_cast<BITMAPINFOHEADER*>(deep.info.data())->biBitCount = 24;
  HDC mem = CreateCompatibleDC(nullptr);
  // mem is deleted at once so the last case passes a dead DC.
  DeleteDC(mem);
  struct Case {
    const char* what;
    HDC dc;
    const BITMAPINFOHEADER* header;
    DWORD init;
    const void* bits;
    const BITMAPINFO* info;
    UINT usage;
  } cases[] = {
      {"no CBM_INIT", nullptr, good.header(), 0, good.bits.data(), good.bitmapInfo(),
       DIB_RGB_COLORS},
      {"palette indices", nullptr, good.header(), CBM_INIT, good.bits.data(), good.bitmapInfo(), 1},
      {"no bits", nullptr, good.header(), CBM_INIT, nullptr, good.bitmapInfo(), DIB_RGB_COLORS},
      {"no info", nullptr, good.header(), CBM_INIT, good.bits.data(), nullptr, DIB_RGB_COLORS},
      {"headers disagree", nullptr, &other, CBM_INIT, good.bits.data(), good.bitmapInfo(),
       DIB_RGB_COLORS},
      {"24-bit", nullptr, deep.header(), CBM_INIT, deep.bits.data(), deep.bitmapInfo(),
       DIB_RGB_COLORS},
      {"deleted DC", mem, good.header(), CBM_INIT, good.bits.data(), good.bitmapInfo(),
       DIB_RGB_COLORS},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDIBitmap(c.dc, c.header, c.init, c.bits, c.info, c.usage), nullptr) << c.what;
  }
  // No refused call may leave an object behind.
  EXPECT_EQ(device_->liveObjectCount(), baseline_);
}

}  // namespace
