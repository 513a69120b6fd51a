// The GDI subset behind win32.h's drawing calls, and the drawing the window
// system does itself (frames, controls, the desktop). Everything draws into
// pixman images, clipped by pixman regions in the target's coordinates.
#pragma once

#include <pixman.h>

#include <cstdint>

#include "platform/win32.h"
#include "platform/winsys/gdi/damage.h"
#include "platform/winsys/gdi/region.h"

namespace winsys::gdi {

class SolidTiles;

// --- The font. ---
struct Font {
  int cellWidth;
  int cellHeight;
  const std::uint8_t* glyphs;  // 256 glyphs, cellHeight rows each, MSB left
  int bytesPerRow;
};
const Font& systemFixedFont();
int textWidth(const char* text, int length);

// --- Drawing into a target with a clip region. ---
class Painter {
 public:
  // `clip` in target coordinates; null means the whole target. Coordinates
  // passed to the methods are relative to (originX, originY). What the
  // painter touches is added to `damage` when it ends, if given.
  Painter(pixman_image_t* target, const pixman_region32_t* clip, int originX, int originY,
          Damage* damage = nullptr);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void fill(const RECT& r, std::uint32_t color);
  void hline(int x0, int x1, int y, std::uint32_t color);  // [x0, x1)
  void vline(int x, int y0, int y1, std::uint32_t color);  // [y0, y1)
  // Adjacent one-pixel columns from x rightwards over rows [y0, y1), column
  // i in colours[i]: one pass down the rows instead of one per column.
  void columns(int x, int y0, int y1, const std::uint32_t* colours, int count);
  // One line of text: every byte a glyph, control characters included.
  // With `opaque` the cell background is filled with `bg`.
  void text(int x, int y, const char* s, int length, std::uint32_t fg, std::uint32_t bg,
            bool opaque);
  // The same, clipped further to `bounds` (painter-relative).
  void textIn(const RECT& bounds, int x, int y, const char* s, int length, std::uint32_t fg,
              std::uint32_t bg, bool opaque);
  // Copies w x h pixels of `src` from (sx, sy) to (x, y), clipped.
  void blit(pixman_image_t* src, int sx, int sy, int x, int y, int w, int h);
  // Fills `r` with a left-to-right blend from `from` (first column) to `to`
  // (last column).
  void horizontalGradient(const RECT& r, std::uint32_t from, std::uint32_t to);

 private:
  // Calls `paint` with each clipped box of `r` (painter-relative, in target
  // coordinates) and notes the touched area. Unless `kKeepsTiles` (a paint
  // that keeps the screen's solid tiles itself), the tiles touched become
  // unknown.
  template <bool kKeepsTiles = false, typename F>
  void forEachBox(const RECT& r, F&& paint);
  // Calls `visit` with each box of the clip cut to `area` (target coordinates).
  template <typename F>
  void eachClipBoxIn(const pixman_box32_t& area, F&& visit) const;

  pixman_image_t* target_;
  Damage* damage_;
  // The screen's tiles of one colour, when drawing onto the screen.
  SolidTiles* solid_ = nullptr;
  Region clip_;
  int ox_;
  int oy_;
  // What this painter touched, reported as screen damage once, when it ends,
  // cut to the clip: a few boxes per painter instead of some per stroke.
  bool touched_ = false;
  pixman_box32_t touchedBox_{};
};

// --- The classic look (look.h). All rectangles are painter-relative. ---
void drawRaisedEdge(Painter& p, const RECT& r, bool pressed);
void drawPushButton(Painter& p, const RECT& r, const char* caption, bool pressed);
// Frame and label only; the inside is left as it is.
void drawGroupBox(Painter& p, const RECT& r, const char* label);
void drawCheckBox(Painter& p, const RECT& r, const char* label, bool checked);
// The window frame, title bar, system menu icon and title buttons.
struct FrameParts {
  bool active;
  bool hasSysMenu;
  bool hasMinimize;
  const char* title;
};
void drawFrame(Painter& p, const RECT& window, const FrameParts& parts);
// Layout of the title bar, in window-relative coordinates.
RECT closeBoxRect(const RECT& window);
RECT minimizeBoxRect(const RECT& window);

}  // namespace winsys::gdi
