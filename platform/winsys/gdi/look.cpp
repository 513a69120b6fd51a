#include "platform/winsys/look.h"

#include <algorithm>
#include <cstring>

#include "platform/winsys/gdi/gdi.h"

namespace winsys::gdi {

namespace {

int len(const char* s) {
  return s ? static_cast<int>(std::strlen(s)) : 0;
}

// A ring's top and bottom rows (see ring).
void ringRows(Painter& p, const RECT& r, std::uint32_t topLeft, std::uint32_t bottomRight) {
  p.hline(r.left, r.right - 1, r.top, topLeft);
  p.hline(r.left, r.right, r.bottom - 1, bottomRight);
}

// One ring: top-left colour owns the top row and left column, except the
// corners the bottom-right colour shares.
void ring(Painter& p, const RECT& r, std::uint32_t topLeft, std::uint32_t bottomRight) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  ringRows(p, r, topLeft, bottomRight);
  p.vline(r.left, r.top, r.bottom - 1, topLeft);
  p.vline(r.right - 1, r.top, r.bottom, bottomRight);
}

// An outline one pixel wide.
void outline(Painter& p, const RECT& r, std::uint32_t c) {
  ring(p, r, c, c);
}

RECT inset(const RECT& r, int d) {
  return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d};
}

// The classic tick: seven columns, each three pixels tall.
void checkMark(Painter& p, int x, int y, std::uint32_t c) {
  static constexpr int kTop[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i) p.vline(x + i, y + kTop[i], y + kTop[i] + 3, c);
}

void titleButton(Painter& p, const RECT& b, bool close) {
  drawPushButton(p, b, nullptr, false);
  const int cx = b.left + (b.right - b.left) / 2;
  const int cy = b.top + (b.bottom - b.top) / 2;
  if (close) {
    // An X of two-pixel strokes, 8 x 7.
    const int x = cx - 4, y = cy - 4;
    for (int i = 0; i < 7; ++i) {
      p.hline(x + i, x + i + 2, y + i, look::kText);
      p.hline(x + 6 - i, x + 8 - i, y + i, look::kText);
    }
  } else {
    p.fill(RECT{cx - 4, b.bottom - 5, cx + 2, b.bottom - 3}, look::kText);
  }
}

// A tiny window: frame, blue title strip, white body.
void sysMenuIcon(Painter& p, int x, int y) {
  const RECT outer{x + 1, y + 2, x + 15, y + 14};
  p.fill(outer, look::kWindow);
  outline(p, outer, look::kText);
  p.fill(RECT{outer.left + 1, outer.top + 1, outer.right - 1, outer.top + 4},
         look::kActiveTitleLeft);
}

}  // namespace

void drawRaisedEdge(Painter& p, const RECT& r, bool pressed) {
  if (pressed) {
    ring(p, r, look::kDarkShadow, look::kHighlight);
    ring(p, inset(r, 1), look::kShadow, look::kLight);
  } else {
    ring(p, r, look::kHighlight, look::kDarkShadow);
    ring(p, inset(r, 1), look::kLight, look::kShadow);
  }
}

void drawPushButton(Painter& p, const RECT& r, const char* caption, bool pressed) {
  p.fill(inset(r, 2), look::kFace);
  drawRaisedEdge(p, r, pressed);
  const int n = len(caption);
  if (n == 0) return;
  const Font& f = systemFixedFont();
  const int shift = pressed ? 1 : 0;
  const int x = r.left + (r.right - r.left - textWidth(caption, n)) / 2 + shift;
  const int y = r.top + (r.bottom - r.top - f.cellHeight) / 2 + shift;
  p.textIn(inset(r, 2), x, y, caption, n, look::kText, look::kFace, false);
}

void drawGroupBox(Painter& p, const RECT& r, const char* label) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const Font& f = systemFixedFont();
  const int n = len(label);
  // The band above the line belongs to the box; below it, the inside is
  // left to what lies beneath.
  const int band = n > 0 ? f.cellHeight : 2;
  const int lineY = n > 0 ? r.top + f.cellHeight / 2 : r.top;
  p.fill(RECT{r.left, r.top, r.right, std::min<LONG>(r.bottom, r.top + band)}, look::kFace);
  // Etched: white one pixel down-right, under the shadow where they cross.
  outline(p, RECT{r.left + 1, lineY + 1, r.right, r.bottom}, look::kHighlight);
  outline(p, RECT{r.left, lineY, r.right - 1, r.bottom - 1}, look::kShadow);
  if (n == 0) return;
  const int x = r.left + 8;
  const int w = textWidth(label, n);
  const RECT gap{x - 2, r.top, std::min<LONG>(r.right - 2, x + w + 2), r.top + f.cellHeight};
  p.fill(gap, look::kFace);
  p.textIn(gap, x, r.top, label, n, look::kText, look::kFace, false);
}

void drawCheckBox(Painter& p, const RECT& r, const char* label, bool checked) {
  p.fill(r, look::kFace);
  const int s = look::kCheckBoxSize;
  const int bx = r.left;
  const int by = r.top + (r.bottom - r.top - s) / 2;
  const RECT box{bx, by, bx + s, by + s};
  // Sunken: the raised edge's colours, turned inside out.
  ring(p, box, look::kShadow, look::kHighlight);
  ring(p, inset(box, 1), look::kDarkShadow, look::kLight);
  p.fill(inset(box, 2), look::kWindow);
  if (checked) checkMark(p, bx + 3, by + 3, look::kText);
  const int n = len(label);
  if (n == 0) return;
  const Font& f = systemFixedFont();
  const int ty = r.top + (r.bottom - r.top - f.cellHeight) / 2;
  p.textIn(RECT{bx + s, r.top, r.right, r.bottom}, bx + s + 4, ty, label, n, look::kText,
           look::kFace, false);
}

RECT closeBoxRect(const RECT& window) {
  const int right = window.right - look::kBorder - 2;
  const int top =
      window.top + look::kBorder + (look::kCaptionHeight - look::kTitleButtonHeight) / 2;
  return RECT{right - look::kTitleButtonWidth, top, right, top + look::kTitleButtonHeight};
}

RECT minimizeBoxRect(const RECT& window) {
  const RECT c = closeBoxRect(window);
  const int right = c.left - 2;
  return RECT{right - look::kTitleButtonWidth, c.top, right, c.bottom};
}

namespace {

// One side of a frame: three adjacent columns from x rightwards, each with
// its own rows, some of them shared. Those are drawn a row at a time; a pass
// per column over a tall window found its rows gone from the cache again.
struct SideColumn {
  int y0, y1;
  std::uint32_t colour;
};

void frameSide(Painter& p, int x, const SideColumn (&c)[3]) {
  const int y0 = std::max({c[0].y0, c[1].y0, c[2].y0});
  const int y1 = std::min({c[0].y1, c[1].y1, c[2].y1});
  const std::uint32_t colours[3] = {c[0].colour, c[1].colour, c[2].colour};
  p.columns(x, y0, y1, colours, 3);
  for (int i = 0; i < 3; ++i) {
    p.vline(x + i, c[i].y0, y0, c[i].colour);
    p.vline(x + i, y1, c[i].y1, c[i].colour);
  }
}

// The raised edge and the face-coloured ring inside it. The three rings
// share no pixel, so drawing their sides together leaves what drawing ring
// after ring would.
void frameRings(Painter& p, const RECT& w) {
  if (w.right - w.left < 6 || w.bottom - w.top < 6) {
    drawRaisedEdge(p, w, false);
    outline(p, inset(w, 2), look::kFace);
    return;
  }
  const std::uint32_t topLeft[3] = {look::kHighlight, look::kLight, look::kFace};
  const std::uint32_t bottomRight[3] = {look::kDarkShadow, look::kShadow, look::kFace};
  // Each ring's columns span the rows ring() gives them; the right side's
  // columns run outer ring last.
  SideColumn left[3], right[3];
  for (int k = 0; k < 3; ++k) {
    const RECT r = inset(w, k);
    ringRows(p, r, topLeft[k], bottomRight[k]);
    left[k] = {r.top, r.bottom - 1, topLeft[k]};
    right[2 - k] = {r.top, r.bottom, bottomRight[k]};
  }
  frameSide(p, w.left, left);
  frameSide(p, w.right - 3, right);
}

}  // namespace

void drawFrame(Painter& p, const RECT& window, const FrameParts& parts) {
  const RECT& w = window;
  frameRings(p, w);
  const int b = look::kBorder;
  const RECT bar{w.left + b, w.top + b, w.right - b,
                 std::min<LONG>(w.bottom - b, w.top + b + look::kCaptionHeight)};
  if (bar.right <= bar.left || bar.bottom <= bar.top) return;
  const std::uint32_t from = parts.active ? look::kActiveTitleLeft : look::kInactiveTitleLeft;
  const std::uint32_t to = parts.active ? look::kActiveTitleRight : look::kInactiveTitleRight;
  p.horizontalGradient(bar, from, to);

  int textLeft = bar.left + 2;
  if (parts.hasSysMenu) {
    sysMenuIcon(p, bar.left + 1, bar.top + 1);
    textLeft = bar.left + 18;
  }
  int textRight = bar.right - 2;
  if (parts.hasSysMenu) {
    const RECT c = closeBoxRect(w);
    titleButton(p, c, true);
    textRight = c.left - 2;
    if (parts.hasMinimize) {
      const RECT m = minimizeBoxRect(w);
      titleButton(p, m, false);
      textRight = m.left - 2;
    }
  }
  const int n = len(parts.title);
  if (n == 0) return;
  const Font& f = systemFixedFont();
  const std::uint32_t ink = parts.active ? look::kTitleText : look::kInactiveTitleText;
  const RECT textArea{textLeft, bar.top, textRight, bar.bottom};
  const int y = bar.top + (bar.bottom - bar.top - f.cellHeight) / 2;
  // Bold by overstriking one pixel to the right.
  p.textIn(textArea, textLeft, y, parts.title, n, ink, 0, false);
  p.textIn(textArea, textLeft + 1, y, parts.title, n, ink, 0, false);
}

}  // namespace winsys::gdi
