/*
 * Tests TextOutA on window DCs against the system fixed font's glyph bitmaps. Each byte, control
 * bytes and NUL included, fills one glyph cell, and all cells lie on one line drawn in the text
 * colour over an opaque background, clipped to the DC's clip. Positions near the int limits must
 * draw nothing. Each TextOutA call is also traced with exactly the bytes its length covers.
 */
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/trace/trace.h"
#include "tests/gdi/fixture.h"

namespace {

using gdi_test::GdiTest;
using gdi_test::inRect;
using gdi_test::kUntouched;

bool glyphBit(unsigned char ch, int gx, int gy) {
  const winsys::gdi::Font& f = winsys::gdi::systemFixedFont();
  // Each character has cellHeight rows of bytesPerRow bytes, with the leftmost pixel in the high
  // bit. For example, gx 10 reads byte 1 with mask 0x80 >> 2.
  return f.glyphs[(ch * f.cellHeight + gy) * f.bytesPerRow + gx / 8] & (0x80 >> (gx % 8));
}

struct TextCase {
  const char* name;
  std::string text;
  int originX, originY;  // the DC's origin on the screen
  int x, y;              // TextOutA's position, DC coordinates
  RECT clip;             // screen coordinates
  bool setColors;        // red on yellow instead of the defaults
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class TextOut : public GdiTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextOut, DrawsEveryByteAsAGlyphInOneClippedLine) {
  const TextCase& c = GetParam();
  HDC dc = windowDc(c.originX, c.originY, c.clip);
  std::uint32_t fg = 0x000000, bg = 0xffffff;
  if (c.setColors) {
    // Each setter returns the previous colour, which is black text on a white background by
    // default.
    EXPECT_EQ(SetTextColor(dc, RGB(255, 0, 0)), RGB(0, 0, 0));
    EXPECT_EQ(SetBkColor(dc, RGB(255, 255, 0)), RGB(255, 255, 255));
    fg = 0xff0000;
    bg = 0xffff00;
  }
  ASSERT_TRUE(TextOutA(dc, c.x, c.y, c.text.data(), static_cast<int>(c.text.size())));
  const winsys::gdi::Font& f = winsys::gdi::systemFixedFont();
  // Uses long long so that an origin plus an x near INT_MAX or INT_MIN cannot overflow.
  const long long left = static_cast<long long>(c.originX) + c.x;
  const long long top = static_cast<long long>(c.originY) + c.y;
  const long long right = left + static_cast<long long>(f.cellWidth) * c.text.size();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint32_t want = kUntouched;
      // Inside both the clip and the text's box, each pixel is the text colour if its glyph bit is
      // set and the background colour if not. Everything else stays untouched.
      if (inRect(c.clip, x, y) && x >= left && x < right && y >= top && y < top + f.cellHeight) {
        const auto ch =
            static_cast<unsigned char>(c.text[static_cast<std::size_t>((x - left) / f.cellWidth)]);
        want = glyphBit(ch, static_cast<int>((x - left) % f.cellWidth), static_cast<int>(y - top))
                   ? fg
                   : bg;
      }
      ASSERT_EQ(pixel(x, y), want) << "at " << x << "," << y;
    }
  }
  device_->releaseWindowDc(dc);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextOut,
    ::testing::Values(
        TextCase{"controls", std::string("A\n\r\x1a\0z", 6), 2, 3, 1, 2, {0, 0, 64, 40}, false},
        TextCase{"clipped", std::string("Hi\n\0", 4), 10, 10, -3, -4, {9, 12, 30, 20}, false},
        TextCase{"colours", "ok", 0, 0, 50, 30, {0, 0, 64, 40}, true},
        TextCase{"far_right", "abc", 2, 3, INT_MAX - 1, 0, {0, 0, 64, 40}, false},
        TextCase{"far_up_left", "abc", 2, 3, INT_MIN + 1, INT_MIN, {0, 0, 64, 40}, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GdiTest, EveryByteButTheBlanksHasInk) {
  const winsys::gdi::Font& f = winsys::gdi::systemFixedFont();
  for (int ch = 0; ch < 256; ++ch) {
    // Every byte except space and 0xa0 must have at least one bit set.
    if (ch == ' ' || ch == 0xa0) continue;  // the two blanks
    bool inked = false;
    for (int gy = 0; gy < f.cellHeight && !inked; ++gy)
      for (int gx = 0; gx < f.cellWidth && !inked; ++gx)
        inked = glyphBit(static_cast<unsigned char>(ch), gx, gy);
    EXPECT_TRUE(inked) << "byte " << ch;
  }
}

TEST_F(GdiTest, TextOutTracesExactlyLengthBytes) {
  std::vector<std::string> lines;
  // A fixed clock of 7 makes the timestamps in the expected lines constant.
  trace::startTo([&](const std::string& l) { lines.push_back(l); }, [] { return 7; });
  HDC dc = windowDc(0, 0, {0, 0, 64, 40});
  const char text[] = "a\0b\nc";
  // A length of 4 covers "a\0b\n" and leaves out 'c'. The trace must show the embedded NUL escaped
  // as JSON.
  TextOutA(dc, 1, 2, text, 4);
  // A failing call is traced too, with return value 0.
  TextOutA(nullptr, 0, 0, "x", 1);
  trace::stop();
  ASSERT_EQ(lines.size(), 2u);
  const std::string h = std::to_string(reinterpret_cast<std::uintptr_t>(dc));
  EXPECT_EQ(lines[0], "{\"t\": 7, \"call\": \"TextOutA\", \"args\": [" + h +
                          ", 1, 2, \"a\\u0000b\\n\", 4], \"ret\": 1}\n");
  EXPECT_EQ(lines[1],
            "{\"t\": 7, \"call\": \"TextOutA\", \"args\": [0, 0, 0, \"x\", 1], \"ret\": 0}\n");
  device_->releaseWindowDc(dc);
}

}  // namespace
