/*
 * Tests the drawing routines for push buttons, group boxes, check boxes and window frames by
 * painting straight onto the fixture's screen and reading pixels back. The painters use no clip
 * and a zero origin, so every RECT is in screen coordinates. The fixture fills the screen with
 * kUntouched first, so a pixel that still holds it proves a routine left it alone. Several tests
 * draw twice over the same area (up then pressed, unchecked then checked, blanks then ink) and
 * rely on the later draw repainting every pixel they then read.
 */
#include "platform/winsys/look.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/gdi/fixture.h"

namespace {

using gdi_test::GdiTest;
using gdi_test::kUntouched;
namespace look = winsys::look;
namespace gdi = winsys::gdi;

// The button spans x 10..29 and y 5..19 because right and bottom are exclusive, so the outer
// ring's right column is x 29 and its bottom row is y 19. Each point's up colour must become its
// down colour when pressed: highlight swaps with dark shadow, and light swaps with shadow. The
// face colour stays the same.
TEST_F(GdiTest, RaisedEdgeColoursSwapWhenPressed) {
  struct Case {
    int x, y;  // inside the button at (10,5)-(30,20)
    std::uint32_t up, down;
  } cases[] = {
      {10, 5, look::kHighlight, look::kDarkShadow},   // outer top-left
      {29, 19, look::kDarkShadow, look::kHighlight},  // outer bottom-right
      {29, 5, look::kDarkShadow, look::kHighlight},   // top-right corner: bottom-right ring
      {11, 6, look::kLight, look::kShadow},           // inner top-left
      {28, 18, look::kShadow, look::kLight},          // inner bottom-right
      {12, 7, look::kFace, look::kFace},
  };
  // Both states are drawn on the same screen, so the pressed pass also proves that it overwrites
  // every edge colour the unpressed pass left.
  for (bool pressed : {false, true}) {
    gdi::Painter p(screen_, nullptr, 0, 0);
    gdi::drawPushButton(p, RECT{10, 5, 30, 20}, nullptr, pressed);
    for (const Case& c : cases) {
      EXPECT_EQ(pixel(c.x, c.y), pressed ? c.down : c.up) << c.x << "," << c.y << " " << pressed;
    }
  }
}

TEST_F(GdiTest, PressedCaptionMovesOnePixelDownRight) {
  // Collects the text-coloured pixels inside the 2-pixel edge rings of the button at
  // (2,2)-(62,38). Subtracting `pressed` (0 or 1) moves a pressed caption back by one pixel, so
  // equal sets mean the caption shifted exactly one pixel right and one down.
  auto ink = [&](bool pressed) {
    gdi::Painter p(screen_, nullptr, 0, 0);
    gdi::drawPushButton(p, RECT{2, 2, 62, 38}, "Go", pressed);
    std::set<std::pair<int, int>> black;
    for (int y = 4; y < 36; ++y)
      for (int x = 4; x < 60; ++x)
        if (pixel(x, y) == look::kText) black.insert({x - pressed, y - pressed});
    return black;
  };
  const auto up = ink(false);
  // A non-empty set keeps the equality check below from passing trivially.
  EXPECT_FALSE(up.empty());
  EXPECT_EQ(ink(true), up);
  // Centred: equal margins left and right of the caption's cells.
  const int w = gdi::textWidth("Go", 2);
  EXPECT_EQ(w, 2 * gdi::systemFixedFont().cellWidth);
  // The set orders pairs by x first, so begin() holds the leftmost ink column and rbegin() the
  // rightmost.
  EXPECT_GE(up.begin()->first, 2 + (60 - w) / 2);
  EXPECT_LT(up.rbegin()->first, 2 + (60 - w) / 2 + w);
}

TEST_F(GdiTest, GroupBoxDrawsAnEtchedFrameAndLabelAndLeavesTheInside) {
  gdi::Painter p(screen_, nullptr, 0, 0);
  const RECT r{4, 2, 60, 38};
  gdi::drawGroupBox(p, r, "Ab");
  // The top line runs through the middle of the label's cell. Checking rows 5 below it keeps the
  // side checks off that line.
  const int lineY = r.top + gdi::systemFixedFont().cellHeight / 2;
  // Each etched side is a shadow line with a highlight line beside it: at left, left+1, right-2
  // and right-1, and at bottom-2 and bottom-1.
  EXPECT_EQ(pixel(r.left, lineY + 5), look::kShadow);
  EXPECT_EQ(pixel(r.left + 1, lineY + 5), look::kHighlight);
  EXPECT_EQ(pixel(r.right - 2, lineY + 5), look::kShadow);
  EXPECT_EQ(pixel(r.right - 1, lineY + 5), look::kHighlight);
  EXPECT_EQ(pixel(30, r.bottom - 2), look::kShadow);
  EXPECT_EQ(pixel(30, r.bottom - 1), look::kHighlight);
  // Column 40 lies past the label, which starts at r.left + 8 = 12 and is two cells wide.
  EXPECT_EQ(pixel(40, lineY), look::kShadow) << "the top line past the label";
  // The label cuts the line: only face and text there.
  for (int x = r.left + 8; x < r.left + 8 + gdi::textWidth("Ab", 2); ++x) {
    const std::uint32_t c = pixel(x, lineY);
    EXPECT_TRUE(c == look::kFace || c == look::kText) << x;
  }
  // Everything from below the label cell to just above the bottom line, and between the side
  // lines, stays kUntouched: the group box does not fill its inside.
  for (int y = r.top + gdi::systemFixedFont().cellHeight; y < r.bottom - 2; ++y)
    for (int x = r.left + 2; x < r.right - 2; ++x)
      ASSERT_EQ(pixel(x, y), kUntouched) << x << "," << y;
}

TEST_F(GdiTest, CheckBoxShowsItsMarkOnlyWhenChecked) {
  const RECT r{2, 10, 60, 30};
  // Centres the box vertically in r's 20-pixel height.
  const int top = r.top + (20 - look::kCheckBoxSize) / 2;
  auto well = [&](bool checked) {
    gdi::Painter p(screen_, nullptr, 0, 0);
    gdi::drawCheckBox(p, r, "On", checked);
    int black = 0;
    // Scans only the well inside the box's 2-pixel sunken edge. Every pixel there must be window
    // colour or text colour, and the text-coloured ones are counted.
    for (int y = top + 2; y < top + look::kCheckBoxSize - 2; ++y)
      for (int x = r.left + 2; x < r.left + look::kCheckBoxSize - 2; ++x) {
        const std::uint32_t c = pixel(x, y);
        EXPECT_TRUE(c == look::kWindow || c == look::kText);
        black += c == look::kText;
      }
    return black;
  };
  EXPECT_EQ(well(false), 0);
  // Pins the exact pixel count of the check mark, so any change to the mark's shape shows up here.
  EXPECT_EQ(well(true), 21);
  // Outer top-left is shadow and inner top-left is dark shadow, which is the reverse of a raised
  // edge.
  EXPECT_EQ(pixel(r.left, top), look::kShadow);
  EXPECT_EQ(pixel(r.left + 1, top + 1), look::kDarkShadow);
  int labelInk = 0;
  // Any text colour to the right of the box proves the label was drawn.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left + look::kCheckBoxSize; x < r.right; ++x)
      labelInk += pixel(x, y) == look::kText;
  EXPECT_GT(labelInk, 0);
}

TEST_F(GdiTest, FrameTitleBarAndButtons) {
  const RECT window{0, 0, kWidth, kHeight};
  const int b = look::kBorder;
  // The boxes' sizes come only from the look constants. Both boxes sit inside the top border and
  // caption height, the close box stays within the right border, and the minimize box sits wholly
  // to the left of the close box.
  const RECT close = gdi::closeBoxRect(window), minimize = gdi::minimizeBoxRect(window);
  for (const RECT& box : {close, minimize}) {
    EXPECT_EQ(box.right - box.left, look::kTitleButtonWidth);
    EXPECT_EQ(box.bottom - box.top, look::kTitleButtonHeight);
    EXPECT_GE(box.top, b);
    EXPECT_LE(box.bottom, b + look::kCaptionHeight);
  }
  EXPECT_LE(close.right, kWidth - b);
  EXPECT_LE(minimize.right, close.left);

  struct Case {
    bool active;
    std::uint32_t left, right;
  } cases[] = {{true, look::kActiveTitleLeft, look::kActiveTitleRight},
               {false, look::kInactiveTitleLeft, look::kInactiveTitleRight}};
  for (const Case& c : cases) {
    gdi::Painter p(screen_, nullptr, 0, 0);
    // The caption's gradient runs from the left colour at x = b to the right colour at x = kWidth
    // - b - 1. Row b + 3 is inside the caption.
    gdi::drawFrame(p, window, gdi::FrameParts{c.active, false, false, nullptr});
    EXPECT_EQ(pixel(b, b + 3), c.left);
    EXPECT_EQ(pixel(kWidth - b - 1, b + 3), c.right);
    EXPECT_EQ(pixel(0, 0), look::kHighlight);
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), look::kDarkShadow);
    // A row just below the caption must stay untouched, because the frame does not paint the
    // client area.
    EXPECT_EQ(pixel(20, b + look::kCaptionHeight + 2), kUntouched) << "the client area is left";
  }
  gdi::Painter p(screen_, nullptr, 0, 0);
  // Draws again with both title buttons and a title. Ink inside each box, past its 2-pixel edge,
  // shows the button's glyph was drawn.
  gdi::drawFrame(p, window, gdi::FrameParts{true, true, true, "T"});
  for (const RECT& box : {close, minimize}) {
    int black = 0;
    for (int y = box.top + 2; y < box.bottom - 2; ++y)
      for (int x = box.left + 2; x < box.right - 2; ++x) black += pixel(x, y) == look::kText;
    EXPECT_GT(black, 0);
  }
}

// The frame's edge is three rings, outermost first: highlight over dark
// shadow, light over shadow, then face. A ring's top-left colour owns its top
// row and left column but for the corners the bottom-right colour takes.
// Checked pixel by pixel for sizes down to a single pixel, through clips of
// several boxes and with the painter's origin moved.
TEST_F(GdiTest, FrameEdgeIsItsThreeRingsAtEverySizeAndClip) {
  // Indexed by ring depth k, where 0 is the outermost ring.
  const std::uint32_t topLeft[3] = {look::kHighlight, look::kLight, look::kFace};
  const std::uint32_t bottomRight[3] = {look::kDarkShadow, look::kShadow, look::kFace};
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 9},  {5, 5},   {5, 12}, {6, 6},
                                       {7, 6}, {12, 5}, {40, 30}, {61, 37}};
  struct Clip {
    const char* name;
    std::vector<RECT> boxes;  // screen coordinates; none means no clip
  } clips[] = {{"no clip", {}},
               {"left and right halves apart", {{0, 0, 5, kHeight}, {7, 3, kWidth, 20}}},
               {"a band in the middle", {{0, 4, kWidth, 8}}}};
  // The origin shift maps frame point (x, y) to screen point (x+2, y+1). This is why both the
  // pixel reads and region.contains add ox and oy.
  const int ox = 2, oy = 1;
  for (const auto& [w, h] : sizes) {
    for (const Clip& clip : clips) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", " + clip.name);
      std::uint32_t* d = pixman_image_get_data(screen_);
      // Repaints the whole screen each round, so pixels left by an earlier size or clip cannot
      // pass for this one.
      std::fill(d, d + kWidth * kHeight, kUntouched);
      gdi::Region region;
      for (const RECT& box : clip.boxes) region.unite(box);
      {
        gdi::Painter p(screen_, clip.boxes.empty() ? nullptr : region.get(), ox, oy);
        gdi::drawFrame(p, RECT{0, 0, w, h}, gdi::FrameParts{false, false, false, nullptr});
      }
      int checked = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // k is the distance to the nearest edge, which is the ring the pixel belongs to. For a
          // 1x1 frame k is 0 and both tl tests fail, so the single pixel must be dark shadow.
          const int k = std::min({x, y, w - 1 - x, h - 1 - y});
          if (k >= 3) continue;
          const bool inClip = clip.boxes.empty() || region.contains(x + ox, y + oy);
          // A ring's top row, except its last column, and its left column, except its bottom row,
          // take the top-left colour. For 6x6, (5,0) has k 0 but x < 5 fails, so it takes dark
          // shadow.
          const bool tl = (y == k && x < w - 1 - k) || (x == k && y < h - 1 - k);
          const std::uint32_t want = !inClip ? kUntouched : tl ? topLeft[k] : bottomRight[k];
          ASSERT_EQ(pixel(x + ox, y + oy), want) << "at " << x << "," << y;
          ++checked;
        }
      }
      // Proves the loops checked at least one pixel.
      EXPECT_GT(checked, 0);
    }
  }
}

// Text never leaves the part of a control or title bar given to it: a caption
// far too long for its place changes, against the same number of blanks, only
// pixels inside that part, so edges, title buttons and neighbours stay whole.
TEST_F(GdiTest, CaptionsStayInsideTheirButtonOrTitleBar) {
  // Both strings have the same length, so both draws lay out the same way. Any pixel that differs
  // between them can only be caption ink.
  const std::string ink(12, 'W'), blanks(12, ' ');
  const RECT window{0, 0, kWidth, kHeight};
  const int b = look::kBorder;
  const int cell = gdi::systemFixedFont().cellHeight;
  const RECT bar{b, b, kWidth - b, b + look::kCaptionHeight};
  // For title bars, the allowed text area starts 18 pixels into the caption bar.
  const int afterIcon = bar.left + 18;
  struct Case {
    const char* name;
    std::function<void(gdi::Painter&, const char*)> draw;
    RECT allowed;
  } cases[] = {
      {"push button",
       [](gdi::Painter& p, const char* s) {
         gdi::drawPushButton(p, {20, 10, 44, 30}, s, false);
       },
       {22, 12, 42, 28}},
      {"pressed push button",
       [](gdi::Painter& p, const char* s) {
         gdi::drawPushButton(p, {20, 10, 44, 30}, s, true);
       },
       {22, 12, 42, 28}},
      {"check box",
       [](gdi::Painter& p, const char* s) {
         gdi::drawCheckBox(p, {2, 10, 40, 30}, s, true);
       },
       {2 + look::kCheckBoxSize, 10, 40, 30}},
      {"group box",
       [](gdi::Painter& p, const char* s) {
         gdi::drawGroupBox(p, {4, 2, 40, 38}, s);
       },
       {10, 2, 38, 2 + cell}},
      {"title bar with a close box",
       [&](gdi::Painter& p, const char* s) {
         gdi::drawFrame(p, window, gdi::FrameParts{true, true, false, s});
       },
       {afterIcon, bar.top, gdi::closeBoxRect(window).left - 2, bar.bottom}},
      {"title bar with both boxes",
       [&](gdi::Painter& p, const char* s) {
         gdi::drawFrame(p, window, gdi::FrameParts{false, true, true, s});
       },
       {afterIcon, bar.top, gdi::minimizeBoxRect(window).left - 2, bar.bottom}},
      {"title bar without buttons",
       [&](gdi::Painter& p, const char* s) {
         gdi::drawFrame(p, {8, 4, 40, 36}, gdi::FrameParts{true, false, false, s});
       },
       {8 + b + 2, 4 + b, 40 - b - 2, 4 + b + look::kCaptionHeight}},
  };
  auto screen = [&] {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(pixel(x, y));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      gdi::Painter p(screen_, nullptr, 0, 0);
      c.draw(p, blanks.c_str());
    }
    const std::vector<std::uint32_t> bare = screen();
    {
      gdi::Painter p(screen_, nullptr, 0, 0);
      c.draw(p, ink.c_str());
    }
    const std::vector<std::uint32_t> written = screen();
    int inside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
        if (written[i] == bare[i]) continue;
        // Every changed pixel must lie in the allowed rectangle. ASSERT stops at the first pixel
        // outside it.
        ASSERT_TRUE(gdi_test::inRect(c.allowed, x, y)) << "text at " << x << "," << y;
        ++inside;
      }
    // Also requires some change, so an empty or missing caption cannot pass.
    EXPECT_GT(inside, 0) << "the caption shows where it may";
  }
}

}  // namespace
