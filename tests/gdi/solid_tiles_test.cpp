// Fills on the screen skip tiles known to hold their colour already. Whatever
// mix of drawing comes before, the screen must end up as it would have
// without the skipping: the same drawing done on a bitmap, which never skips.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <random>

#include "platform/winsys/gdi/device.h"
#include "platform/winsys/gdi/gdi.h"
#include "platform/winsys/gdi/image.h"

namespace {

using winsys::gdi::Device;
using winsys::gdi::Image;
using winsys::gdi::Painter;
using winsys::gdi::Region;

// Not a multiple of the tile size, so the last tiles hang over the edges.
constexpr int kWidth = 203;
constexpr int kHeight = 117;

std::uint32_t* pixels(pixman_image_t* image) {
  return pixman_image_get_data(image);
}

int firstDifference(pixman_image_t* a, pixman_image_t* b) {
  const int sa = pixman_image_get_stride(a) / 4;
  const int sb = pixman_image_get_stride(b) / 4;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (pixels(a)[y * sa + x] != pixels(b)[y * sb + x]) return y * kWidth + x;
    }
  }
  return -1;
}

TEST(SolidTiles, ScreenEndsAsItWouldWithoutSkippingWhateverIsDrawnBetweenFills) {
  Device device(kWidth, kHeight);
  Image reference(pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, nullptr, 0));
  Image source(pixman_image_create_bits(PIXMAN_x8r8g8b8, 40, 30, nullptr, 0));
  ASSERT_TRUE(reference && source);
  for (int i = 0; i < 40 * 30; ++i) {
    pixels(source.get())[i] = (static_cast<std::uint32_t>(i) * 2654435761u) & 0xffffff;
  }

  // Few colours, so fills often land on tiles that hold theirs already.
  const std::uint32_t colours[] = {0xc0c0c0, 0x008080, 0xffffff};
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto anyRect = [&](int most) {
    const int x = pick(kWidth + 20) - 10, y = pick(kHeight + 20) - 10;
    return RECT{x, y, x + 1 + pick(most), y + 1 + pick(most)};
  };

  for (int step = 0; step < 3000; ++step) {
    // The same clip, origin and stroke on the screen and on the reference.
    Region clip(anyRect(kWidth));
    if (pick(2)) clip.subtract(anyRect(60));
    const bool clipped = pick(4) != 0;
    const int ox = pick(9) - 4, oy = pick(9) - 4;
    const int kind = pick(10);
    const std::uint32_t colour = colours[pick(3)];
    const RECT r = anyRect(kind < 5 ? kWidth : 40);
    const int what = kind < 6 ? 0 : kind - 5;  // mostly fills
    const bool opaque = pick(2) == 0;
    pixman_image_t* targets[] = {device.screen(), reference.get()};
    for (pixman_image_t* target : targets) {
      Painter p(target, clipped ? clip.get() : nullptr, ox, oy);
      switch (what) {
        case 0:
          p.fill(r, colour);
          break;
        case 1:
          p.text(r.left, r.top, "tiles", 5, 0x000000, colour, opaque);
          break;
        case 2:
          p.blit(source.get(), 3, 2, r.left, r.top, 30, 20);
          break;
        case 3:
          p.horizontalGradient(r, 0x000080, 0x1084d0);
          break;
        default:
          p.vline(r.left, r.top, r.bottom, colour);
          break;
      }
    }
    const int at = firstDifference(device.screen(), reference.get());
    ASSERT_EQ(at, -1) << "step " << step << " (kind " << what << "): first wrong pixel at "
                      << at % kWidth << "," << at / kWidth;
  }
}

// What the skipping is for: a second fill of the same colour leaves whole
// tiles alone and writes only where it must.
TEST(SolidTiles, RepeatedFillWritesOnlyTilesThatMayDiffer) {
  Device device(kWidth, kHeight);
  std::uint32_t* screen = pixels(device.screen());
  const int stride = pixman_image_get_stride(device.screen()) / 4;
  const RECT area{5, 5, 100, 80};
  { Painter(device.screen(), nullptr, 0, 0).fill(area, 0xc0c0c0); }
  // Written behind the painters' backs: a fill that wrote these would show.
  screen[40 * stride + 40] = 0x111111;  // inside a whole tile
  screen[6 * stride + 6] = 0x111111;    // in a tile the fill only partly covered
  // A few rows below the top edge: a box's edges, not its rows, are what
  // is written again.
  screen[10 * stride + 40] = 0x111111;
  {
    Painter p(device.screen(), nullptr, 0, 0);
    p.text(60, 50, "x", 1, 0x000000, 0xffffff, true);  // spoils the tiles it touches
    p.fill(area, 0xc0c0c0);
  }
  EXPECT_EQ(screen[40 * stride + 40], 0x111111u) << "a whole tile of the colour was written again";
  EXPECT_EQ(screen[6 * stride + 6], 0xc0c0c0u) << "a partly covered tile was skipped";
  EXPECT_EQ(screen[10 * stride + 40], 0x111111u) << "rows near the top edge were written again";
  for (int y = 50; y < 50 + 16; ++y) {
    for (int x = 60; x < 68; ++x) {
      ASSERT_EQ(screen[y * stride + x] & 0xffffff, 0xc0c0c0u) << "text left at " << x << "," << y;
    }
  }
}

}  // namespace
