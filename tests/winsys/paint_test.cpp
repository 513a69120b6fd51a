/*
 * Checks how the headless window system paints. It covers clipping between top-level windows,
 * siblings and children; repainting of uncovered areas; the order and timing of WM_PAINT; exactly
 * which areas get erased; moving the screen into borrowed memory; and GDI object cleanup. Each
 * test window uses one of the fixture's three classes, so its background colour identifies it on
 * screen. Two small handler structs draw text or flood the client with ink, which lets a test tell
 * erasing apart from drawing. Screen positions are computed with ClientOrigin from where each
 * top-level window was placed.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/winsys/fixture.h"

namespace wstest {
namespace {

using winsys::look::kDesktop;
using winsys::look::kFace;
using winsys::look::kShadow;
using winsys::look::kText;
using winsys::look::kWindow;

using Paint = Desktop;

// Client-area origin of a framed top-level window at (x, y).
POINT ClientOrigin(int x, int y) {
  // The client starts one border in from the left, and one border plus the caption down from the
  // top. For a window at (50, 50) that is (50 + kBorder, 50 + kBorder + kCaptionHeight).
  return POINT{x + winsys::look::kBorder, y + winsys::look::kBorder + winsys::look::kCaptionHeight};
}

TEST_F(Paint, TopLevelWindowsClipEachOtherAndUncoveringRepaints) {
  HWND lower = topLevel(kWhiteClass, 50, 50, 200, 150);
  HWND upper = topLevel(kGreyClass, 150, 100, 200, 150);
  winsys::pumpReady();
  // (60, 80) is inside lower (50..250 by 50..200) but not inside upper (150..350 by 100..250).
  EXPECT_EQ(pixel(60, 80), kWindow);    // lower only
  // (200, 180) lies in both windows; the later, upper window covers it.
  EXPECT_EQ(pixel(200, 180), kShadow);  // overlap: upper wins
  EXPECT_EQ(pixel(10, 10), kDesktop);
  // Repainting the lower window does not draw over the upper one.
  InvalidateRect(lower, nullptr, TRUE);
  winsys::pumpReady();
  EXPECT_EQ(pixel(200, 180), kShadow);
  // Upper moves to (400, 300). (200, 180) is then lower's alone; (320, 240) was upper's only and
  // is now bare desktop; (450, 350) is inside the moved upper window.
  SetWindowPos(upper, nullptr, 400, 300, 200, 150, SWP_NOZORDER | SWP_DEFERERASE);
  winsys::pumpReady();
  EXPECT_EQ(pixel(200, 180), kWindow);   // the lower window, erased where uncovered
  EXPECT_EQ(pixel(320, 240), kDesktop);  // uncovered desktop, repainted at once
  EXPECT_EQ(pixel(450, 350), kShadow);
  DestroyWindow(upper);
  // Checked without pumping: destroying the window restores the desktop under it before
  // DestroyWindow returns.
  EXPECT_EQ(pixel(450, 350), kDesktop);
}

// A host may lend the screen memory of a display's own: the picture goes
// along, drawing lands there, and it comes back whole.
TEST_F(Paint, TheScreenMovesIntoLentMemoryAndBackWithItsPicture) {
  HWND w = topLevel(kWhiteClass, 50, 50, 200, 150);
  winsys::pumpReady();
  const std::vector<std::uint32_t> before = pixels(RECT{0, 0, kWidth, kHeight});
  // Rows wider than the screen, as a display's may be; a word past each row
  // shows nothing is written there.
  const int stride = kWidth + 3;
  // Filled with a marker, so any word the screen never writes still reads 0xdeadbeef.
  std::vector<std::uint32_t> lent(static_cast<std::size_t>(stride) * kHeight, 0xdeadbeef);
  // A stride narrower than the screen is refused, and the screen keeps its own memory.
  EXPECT_FALSE(winsys::moveScreen(lent.data(), kWidth - 1));  // too narrow: stays
  EXPECT_NE(winsys::screen().pixels, lent.data());
  ASSERT_TRUE(winsys::moveScreen(lent.data(), stride));
  EXPECT_EQ(winsys::screen().pixels, lent.data());
  EXPECT_EQ(winsys::screen().stridePixels, stride);
  // The picture was carried into the lent memory, so the screen still reads the same.
  EXPECT_EQ(pixels(RECT{0, 0, kWidth, kHeight}), before);
  SetWindowPos(w, nullptr, 300, 200, 200, 150, SWP_NOZORDER);
  winsys::pumpReady();
  // Indexed as y * stride + x. (60, 60) was inside the window's old place and is desktop now;
  // (360, 260) falls inside the moved window's client.
  EXPECT_EQ(lent[static_cast<std::size_t>(60 * stride + 60)] & 0xffffff, kDesktop);
  EXPECT_EQ(lent[static_cast<std::size_t>(260 * stride + 360)] & 0xffffff, kWindow);
  // Index kWidth is the first padding word of row 260, which the screen never writes.
  EXPECT_EQ(lent[static_cast<std::size_t>(260 * stride + kWidth)], 0xdeadbeefu);
  const std::vector<std::uint32_t> moved = pixels(RECT{0, 0, kWidth, kHeight});
  // A null pointer with stride 0 moves the screen back into its own memory, picture included.
  ASSERT_TRUE(winsys::moveScreen(nullptr, 0));
  EXPECT_NE(winsys::screen().pixels, lent.data());
  // Zeroing the lent memory after the move back leaves the screen unchanged, which shows the
  // picture was copied out.
  std::fill(lent.begin(), lent.end(), 0u);  // gone, as far as the screen cares
  EXPECT_EQ(pixels(RECT{0, 0, kWidth, kHeight}), moved);
  winsys::stop();
  // Once the system has stopped, there is no screen to move, and the call fails.
  EXPECT_FALSE(winsys::moveScreen(lent.data(), stride));
}

TEST_F(Paint, ChildrenAreClippedToTheParentClientArea) {
  HWND parent = topLevel(kFaceClass, 50, 50, 200, 150);
  // The child spans client x 150..250, past the 200 px window's client, so its right part must be
  // clipped.
  child(kGreyClass, parent, 150, 20, 100, 40);  // sticks out on the right
  winsys::pumpReady();
  const POINT o = ClientOrigin(50, 50);
  EXPECT_EQ(pixel(o.x + 160, o.y + 30), kShadow);
  // x 260 is outside the window (50..250), so the desktop shows there, not the child.
  EXPECT_EQ(pixel(260, o.y + 30), kDesktop);
}

TEST_F(Paint, SiblingsOverlapUnlessTheyClipSiblings) {
  struct Case {
    DWORD lowerStyle;
    std::uint32_t overlapAfterLowerRepaints;
  } cases[] = {{0, kWindow}, {WS_CLIPSIBLINGS, kShadow}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowerStyle);
    HWND parent = topLevel(kFaceClass, 50, 50, 300, 200);
    HWND lower = child(kWhiteClass, parent, 10, 10, 100, 100, c.lowerStyle);
    child(kGreyClass, parent, 60, 60, 100, 100);
    winsys::pumpReady();
    const POINT o = ClientOrigin(50, 50);
    // Client (80, 80) is in both children (10..110 and 60..160); the later-created grey child
    // starts on top.
    EXPECT_EQ(pixel(o.x + 80, o.y + 80), kShadow);
    InvalidateRect(lower, nullptr, TRUE);
    winsys::pumpReady();
    EXPECT_EQ(pixel(o.x + 80, o.y + 80), c.overlapAfterLowerRepaints);
    DestroyWindow(parent);
  }
}

TEST_F(Paint, ParentRepaintsFirstThenTheChildrenItPaintedOver) {
  HWND parent = topLevel(kFaceClass, 50, 50, 300, 200);
  HWND kid = child(kGreyClass, parent, 10, 10, 50, 50);
  winsys::pumpReady();
  log().clear();
  InvalidateRect(parent, nullptr, TRUE);
  winsys::pumpReady();
  std::vector<HWND> order;
  for (const Delivered& d : delivered(WM_PAINT)) order.push_back(d.window);
  // The parentheses stop the braced vector's comma from splitting the macro's arguments.
  EXPECT_EQ(order, (std::vector<HWND>{parent, kid}));
  const POINT o = ClientOrigin(50, 50);
  EXPECT_EQ(pixel(o.x + 20, o.y + 20), kShadow);
}

// A window that draws a line of text while `draw` is set, and never erases.
struct TextPainter {
  bool draw = false;
  int x = 20;
  int y = 20;
  // The returned handler reads draw, x and y through this on every WM_PAINT, so changes the test
  // makes between pumps take effect at the next paint.
  Handler handler() {
    return [this](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m != WM_PAINT) return std::nullopt;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (draw) {
        SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
        // Four wide glyphs in the system fixed font, starting at client (20, 20). The tests look
        // for their ink in a 40 by 20 pixel area there.
        TextOutA(dc, x, y, "WWWW", 4);
      }
      EndPaint(w, &ps);
      return 0;
    };
  }
};

TEST_F(Paint, TextStaysUntilTheSystemErasesThatArea) {
  TextPainter painter;
  handler() = painter.handler();
  HWND w = topLevel(kFaceClass, 50, 50, 300, 200);
  winsys::pumpReady();
  const POINT o = ClientOrigin(50, 50);
  // 40 by 20 = 800 pixels, the count the final face check expects.
  const RECT textArea{o.x + 20, o.y + 20, o.x + 60, o.y + 40};
  EXPECT_EQ(countColour(textArea, kText), 0);

  painter.draw = true;
  // Invalidating without erase means no background is drawn first, so whatever the handler leaves
  // in the client stays visible.
  InvalidateRect(w, nullptr, FALSE);
  winsys::pumpReady();
  const int inked = countColour(textArea, kText);
  EXPECT_GT(inked, 0);

  painter.draw = false;  // repaint without erasing: the text stays
  InvalidateRect(w, nullptr, FALSE);
  winsys::pumpReady();
  EXPECT_EQ(countColour(textArea, kText), inked);

  // Something covering the text goes away: the system erases what it uncovers.
  HWND cover = topLevel(kWhiteClass, o.x + 10, o.y + 10, 80, 60);
  winsys::pumpReady();
  DestroyWindow(cover);
  winsys::pumpReady();
  EXPECT_EQ(countColour(textArea, kText), 0);
  // All 800 pixels of the text area are back in the class's face colour.
  EXPECT_EQ(countColour(textArea, kFace), 40 * 20);
}

// Paints its whole client area black (spaces on a black background), or
// leaves it as it is.
struct Flooder {
  bool flood = false;
  Handler handler() {
    return [this](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m != WM_PAINT) return std::nullopt;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (flood) {
        SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
        SetBkColor(dc, 0x000000);
        RECT client;
        GetClientRect(w, &client);
        // Narrower and shorter than any font's cells.
        const std::string spaces(static_cast<std::size_t>(client.right / 4 + 1), ' ');
        for (int y = 0; y < client.bottom; y += 8) {
          TextOutA(dc, 0, y, spaces.c_str(), static_cast<int>(spaces.size()));
        }
      }
      EndPaint(w, &ps);
      return 0;
    };
  }
};

int area(const RECT& r) {
  return (r.right - r.left) * (r.bottom - r.top);
}

// Only what was invalidated with erasing asked for is erased, however the
// two kinds of invalidation meet, and the rest of the client keeps its ink.
TEST_F(Paint, TheEraseCoversExactlyWhatWasInvalidatedWithErase) {
  struct Case {
    const char* what;
    RECT first;
    BOOL firstErases;
    RECT second;
    BOOL secondErases;
    // The expected erased area, which is the erase-requested rectangle even where it overlaps the
    // non-erasing one.
    RECT erased;  // client coordinates
  } cases[] = {
      {"apart", {10, 10, 60, 40}, FALSE, {100, 50, 180, 90}, TRUE, {100, 50, 180, 90}},
      {"erase first", {100, 50, 180, 90}, TRUE, {10, 10, 60, 40}, FALSE, {100, 50, 180, 90}},
      {"overlapping", {10, 10, 120, 70}, FALSE, {100, 50, 180, 90}, TRUE, {100, 50, 180, 90}},
  };
  Flooder painter;
  handler() = painter.handler();
  const POINT o = ClientOrigin(50, 50);
  const auto onScreen = [&](const RECT& r) {
    return RECT{o.x + r.left, o.y + r.top, o.x + r.right, o.y + r.bottom};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = topLevel(kFaceClass, 50, 50, 300, 200);
    winsys::pumpReady();
    RECT client;
    GetClientRect(w, &client);
    painter.flood = true;
    InvalidateRect(w, nullptr, FALSE);
    winsys::pumpReady();
    // Every client pixel must be inked before the partial invalidations, or the counts below would
    // mean nothing.
    ASSERT_EQ(countColour(onScreen(client), kText), area(client));

    painter.flood = false;
    InvalidateRect(w, &c.first, c.firstErases);
    InvalidateRect(w, &c.second, c.secondErases);
    winsys::pumpReady();
    EXPECT_EQ(countColour(onScreen(c.erased), kFace), area(c.erased));
    // No face colour appears outside the erased rectangle, so neither the other invalidation nor
    // the overlap was erased.
    EXPECT_EQ(countColour(onScreen(client), kFace), area(c.erased));
    EXPECT_EQ(countColour(onScreen(client), kText), area(client) - area(c.erased));
    DestroyWindow(w);
    // Pumping after the destroy lets the next case start with nothing pending.
    winsys::pumpReady();
  }
}

TEST_F(Paint, PaintingWaitsUntilNothingElseIsQueued) {
  HWND w = topLevel(kFaceClass, 50, 50, 100, 100);
  winsys::pumpReady();
  log().clear();
  InvalidateRect(w, nullptr, TRUE);
  PostMessageA(w, WM_USER, 0, 0);
  PostMessageA(w, WM_USER + 1, 0, 0);
  // The invalidation came first, yet WM_PAINT must come after both posted messages, since painting
  // waits for an empty queue.
  winsys::pumpReady();
  std::vector<UINT> order;
  for (const Delivered& d : log()) {
    if (d.message == WM_USER || d.message == WM_USER + 1 || d.message == WM_PAINT) {
      order.push_back(d.message);
    }
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_PAINT}));
}

TEST_F(Paint, UpdateWindowPaintsAtOnceOnlyWhenSomethingIsInvalid) {
  // WS_CAPTION without WS_VISIBLE, so nothing is shown or painted until ShowWindow.
  HWND w = topLevel(kFaceClass, 50, 50, 100, 100, WS_CAPTION);
  ShowWindow(w, SW_SHOW);
  // UpdateWindow delivers WM_PAINT at once for the newly shown, invalid window.
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_EQ(delivered(WM_PAINT).size(), 1u);
  // The second call finds nothing invalid and sends no paint, yet still returns TRUE.
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_EQ(delivered(WM_PAINT).size(), 1u);
  // No paint was left queued either.
  EXPECT_FALSE(winsys::hasReadyMessage());
}

TEST_F(Paint, GrowingGroupBoxKeepsItsInsideAndErasesOnlyItsOldFrame) {
  TextPainter painter;
  painter.x = 50;
  painter.y = 50;
  handler() = painter.handler();
  HWND w = topLevel(kFaceClass, 20, 20, 300, 200);
  winsys::pumpReady();
  painter.draw = true;
  InvalidateRect(w, nullptr, FALSE);
  winsys::pumpReady();
  painter.draw = false;
  const POINT o = ClientOrigin(20, 20);
  const RECT textArea{o.x + 50, o.y + 50, o.x + 90, o.y + 70};
  const std::vector<std::uint32_t> textBefore = pixels(textArea);
  ASSERT_GT(countColour(textArea, kText), 0);

  // The group box frames client 40..100 by 40..80, around the text at 50..90 by 50..70, and draws
  // only its frame.
  HWND ring = CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 40, 40, 60, 40,
                              w, nullptr, nullptr, nullptr);
  ASSERT_NE(ring, nullptr);
  winsys::pumpReady();
  // A strip 2 px wide and 30 px tall (60 pixels) on the box's first left edge. Fewer than 60 face
  // pixels there means the frame's ink covers part of it.
  const RECT oldLeftEdge{o.x + 40, o.y + 45, o.x + 42, o.y + 75};
  EXPECT_LT(countColour(oldLeftEdge, kFace), 2 * 30);  // the frame is drawn there
  // Each step grows the box by 1 px on every side; after 10 steps it spans client 30..110 by
  // 30..90.
  for (int i = 1; i <= 10; ++i) {
    SetWindowPos(ring, nullptr, 40 - i, 40 - i, 60 + 2 * i, 40 + 2 * i,
                 SWP_NOZORDER | SWP_DEFERERASE);
    winsys::pumpReady();
  }
  EXPECT_EQ(pixels(textArea), textBefore);  // the inside was never erased
  // The old edge is fully face colour again, so the system erased the frame's old position.
  EXPECT_EQ(countColour(oldLeftEdge, kFace), 2 * 30);
  const RECT newLeftEdge{o.x + 30, o.y + 45, o.x + 32, o.y + 75};
  EXPECT_LT(countColour(newLeftEdge, kFace), 2 * 30);
}

// Once nothing is left to paint, a window that comes back into view is
// still painted: shown again, restored, or a child shown under its parent.
TEST_F(Paint, WindowsComingBackIntoViewArePaintedAfterAQuietSpell) {
  struct Case {
    const char* name;
    bool child;
    void (*hide)(HWND);
    void (*show)(HWND);
  } cases[] = {
      {"hidden, shown", false, [](HWND w) { ShowWindow(w, SW_HIDE); },
       [](HWND w) { ShowWindow(w, SW_SHOW); }},
      {"minimized, restored", false, [](HWND w) { ShowWindow(w, SW_MINIMIZE); },
       [](HWND w) { ShowWindow(w, SW_RESTORE); }},
      {"child hidden, shown", true, [](HWND w) { ShowWindow(w, SW_HIDE); },
       [](HWND w) { ShowWindow(w, SW_SHOW); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND top = topLevel(kFaceClass, 50, 50, 300, 200);
    HWND target = c.child ? child(kGreyClass, top, 10, 10, 50, 50) : top;
    winsys::pumpReady();
    c.hide(target);
    // Invalidated while out of view, so the paint waits until the window is visible again.
    InvalidateRect(target, nullptr, TRUE);  // waits while out of view
    winsys::pumpReady();
    // Cleared after pumping, so only paints caused by showing the window are counted.
    log().clear();
    c.show(target);
    winsys::pumpReady();
    const std::vector<Delivered> painted = delivered(WM_PAINT);
    EXPECT_TRUE(std::any_of(painted.begin(), painted.end(),
                            [&](const Delivered& d) { return d.window == target; }));
    const POINT o = ClientOrigin(50, 50);
    // Client (20, 20) lies inside the child's 10..60 square, hence grey for the child case and
    // face colour otherwise.
    EXPECT_EQ(pixel(o.x + 20, o.y + 20), c.child ? kShadow : kFace);
    DestroyWindow(top);
  }
}

TEST_F(Paint, ZeroSizedChildShowsNothingUntilEnlarged) {
  HWND w = topLevel(kFaceClass, 20, 20, 300, 200);
  winsys::pumpReady();
  const std::vector<std::uint32_t> before = pixels(RECT{0, 0, kWidth, kHeight});
  // A 0 by 0 checkbox has no area to draw into, so the screen must stay identical.
  HWND box = CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, 30, 30, 0, 0, w,
                             nullptr, nullptr, nullptr);
  winsys::pumpReady();
  EXPECT_EQ(pixels(RECT{0, 0, kWidth, kHeight}), before);
  SetWindowPos(box, nullptr, 30, 30, 20, 20, SWP_NOZORDER | SWP_DEFERERASE);
  winsys::pumpReady();
  EXPECT_NE(pixels(RECT{0, 0, kWidth, kHeight}), before);
}

TEST_F(Paint, BitmapDrawnInWmPaintLeavesNoGdiObjectsBehind) {
  // The baseline is taken before any window exists. Objects the paint handler creates must all be
  // gone by the end.
  const int start = winsys::liveGdiObjectCount();
  handler() = [](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = 8;
    // 8 by 2 at 1 bit per pixel. DIB rows are padded to 4 bytes, so the 8 bytes hold two rows.
    // Each row's first byte, 0xff, sets all 8 pixels to colour index 1.
    info.header.biHeight = 2;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    // RGBQUAD is ordered blue, green, red, reserved, so this is pure red.
    info.colours[1] = RGBQUAD{0x00, 0x00, 0xff, 0};  // red
    const std::uint8_t bits[8] = {0xff, 0, 0, 0, 0xff, 0, 0, 0};
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HBITMAP bitmap = CreateDIBitmap(dc, &info.header, CBM_INIT, bits,
                                    reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, 10, 10, 8, 2, memory, 0, 0, SRCCOPY);
    // The old bitmap is selected back before the memory DC is deleted, and the bitmap is deleted
    // after, so neither object stays selected or alive.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    EndPaint(w, &ps);
    return 0;
  };
  topLevel(kFaceClass, 20, 20, 200, 100);
  winsys::pumpReady();
  const POINT o = ClientOrigin(20, 20);
  // Client (12, 10) lies inside the 8 by 2 blit at (10, 10).
  EXPECT_EQ(pixel(o.x + 12, o.y + 10), 0xff0000u);
  EXPECT_EQ(winsys::liveGdiObjectCount(), start);
}

}  // namespace
}  // namespace wstest
