// The page's copy of the screen in the canvas's byte order: the right bytes,
// only where the damage says, clipped to the screen.
#include "platform/host/web/canvas_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using host::CanvasPixels;
using host::PixelRect;

// A screen of `w` x `h` in words `stride` apart, each pixel its own colour.
struct Screen {
  int w, h, stride;
  std::vector<std::uint32_t> words;
  // Allocates `stride * h` words and fills them at salt 0, so the padding past `w` on each row
  // also holds colours that must never reach the canvas.
  Screen(int width, int height, int stridePixels)
      : w(width), h(height), stride(stridePixels), words(static_cast<std::size_t>(stride * h)) {
    fill(0);
  }
  // Each channel comes from the pixel's place plus `salt`, masked to a byte: red from x*7, green
  // from y*13, blue from x+y. Pixel (2,1) at salt 0 is 0x0E0D03. A salt of 99 moves every channel
  // by 99, so every pixel changes and a stale pixel shows.
  void fill(std::uint32_t salt) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < stride; ++x) {
        words[static_cast<std::size_t>(y * stride + x)] =
            ((static_cast<std::uint32_t>(x) * 7 + salt) & 0xff) << 16 |
            ((static_cast<std::uint32_t>(y) * 13 + salt) & 0xff) << 8 |
            ((static_cast<std::uint32_t>(x + y) + salt) & 0xff);
      }
    }
  }
  // Reads by `stride`, not by `w`, as the screen's own memory is laid out.
  std::uint32_t at(int x, int y) const { return words[static_cast<std::size_t>(y * stride + x)]; }
};

// Copies the four bytes of pixel (x,y) from the canvas copy, whose rows are `width()` pixels apart
// with no padding.
std::array<std::uint8_t, 4> bytesAt(const CanvasPixels& c, int x, int y) {
  std::array<std::uint8_t, 4> b{};
  std::memcpy(b.data(), c.data() + y * c.width() + x, 4);
  return b;
}

// The canvas order for an 0xRRGGBB word is red, green, blue, then 255 for alpha; the top byte is
// dropped. For example, 0x123456 gives {0x12,0x34,0x56,255}.
std::array<std::uint8_t, 4> expected(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb), 255};
}

TEST(CanvasPixels, EachPixelBecomesRedGreenBlueOpaqueInMemory) {
  const struct {
    std::uint32_t rgb;
    std::array<std::uint8_t, 4> bytes;
  } cases[] = {
      {0x000000, {0, 0, 0, 255}},
      {0xffffff, {255, 255, 255, 255}},
      {0x008080, {0, 128, 128, 255}},
      {0x000080, {0, 0, 128, 255}},
      {0x123456, {0x12, 0x34, 0x56, 255}},
      // Whatever the top byte holds, the canvas gets an opaque pixel.
      {0xab102030, {0x10, 0x20, 0x30, 255}},
  };
  for (const auto& c : cases) {
    const std::uint32_t word = c.rgb;
    CanvasPixels pixels;
    // A one-pixel screen with stride 1 and no damage: the first update copies the whole screen
    // anyway.
    pixels.update(&word, 1, 1, 1, {});
    EXPECT_EQ(bytesAt(pixels, 0, 0), c.bytes) << std::hex << c.rgb;
  }
}

TEST(CanvasPixels, FirstPictureIsTheWholeScreenThenOnlyTheDamage) {
  // Stride 40 against width 37 means three padding words per row. A copy that used the wrong row
  // length would shift every row after the first.
  Screen s(37, 23, 40);  // a stride wider than the screen
  CanvasPixels c;
  // The damage list is empty, yet the first picture must come back as one rectangle covering all
  // 37x23 pixels.
  const auto first = c.update(s.words.data(), s.stride, s.w, s.h, {});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].width, s.w);
  EXPECT_EQ(first[0].height, s.h);
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x)
      ASSERT_EQ(bytesAt(c, x, y), expected(s.at(x, y))) << x << "," << y;
  }

  // Keeps the old colours so pixels outside the damage can be checked against what was there
  // before the refill.
  const Screen before = s;
  s.fill(99);
  // Covers columns 5 to 11 and rows 3 to 8; only these may take the new colours.
  const PixelRect damage{5, 3, 7, 6};
  const auto shown = c.update(s.words.data(), s.stride, s.w, s.h, std::vector{damage});
  ASSERT_EQ(shown.size(), 1u);
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      const bool inside = x >= damage.x && x < damage.x + damage.width && y >= damage.y &&
                          y < damage.y + damage.height;
      ASSERT_EQ(bytesAt(c, x, y), expected(inside ? s.at(x, y) : before.at(x, y)))
          << x << "," << y << (inside ? " inside" : " outside") << " the damage";
    }
  }
}

// The first case spans x -5..3 and y -5..2, and clips to 4x3 at the origin. The second is cut at
// the 16x10 edge to 6x2. A zero or negative width, a start past x 15, and a rectangle ending
// exactly at y 0 all leave nothing.
TEST(CanvasPixels, DamageIsClippedToTheScreenAndEmptyRectanglesLeftOut) {
  Screen s(16, 10, 16);
  CanvasPixels c;
  // The first update always sends the whole screen, so it is done here; the loop's updates then
  // report only their damage.
  c.update(s.words.data(), s.stride, s.w, s.h, {});
  const struct {
    PixelRect in;
    bool kept;
    PixelRect out;
  } cases[] = {
      {{-5, -5, 9, 8}, true, {0, 0, 4, 3}},
      {{10, 8, 30, 32}, true, {10, 8, 6, 2}},
      {{3, 3, 0, 5}, false, {}},
      {{5, 5, -3, 3}, false, {}},
      {{20, 0, 10, 5}, false, {}},
      {{0, -9, 16, 9}, false, {}},
  };
  for (const auto& k : cases) {
    const auto shown = c.update(s.words.data(), s.stride, s.w, s.h, std::vector{k.in});
    ASSERT_EQ(shown.size(), k.kept ? 1u : 0u) << k.in.x << "," << k.in.y;
    if (!k.kept) continue;
    EXPECT_EQ(shown[0].x, k.out.x);
    EXPECT_EQ(shown[0].y, k.out.y);
    EXPECT_EQ(shown[0].width, k.out.width);
    EXPECT_EQ(shown[0].height, k.out.height);
  }
}

// The 1x1 damage is ignored on a size change, and all 12x9 comes back. Pixel (11,8) lies outside
// the old 8x6 screen, so a correct value there shows the copy grew.
TEST(CanvasPixels, ANewScreenSizeStartsOverWithTheWholeScreen) {
  Screen small(8, 6, 8), large(12, 9, 12);
  CanvasPixels c;
  c.update(small.words.data(), small.stride, small.w, small.h, {});
  const auto shown = c.update(large.words.data(), large.stride, large.w, large.h,
                              std::vector<PixelRect>{{0, 0, 1, 1}});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].width, 12);
  EXPECT_EQ(shown[0].height, 9);
  EXPECT_EQ(bytesAt(c, 11, 8), expected(large.at(11, 8)));
}

TEST(CanvasPixels, NoScreenGivesNothing) {
  CanvasPixels c;
  // A null screen yields no rectangles and leaves the canvas at width 0.
  EXPECT_TRUE(c.update(nullptr, 4, 4, 4, std::vector<PixelRect>{{0, 0, 4, 4}}).empty());
  EXPECT_EQ(c.width(), 0);
}

}  // namespace
