/*
 * Derives window geometry from each Window's rect, style and parent chain: the client area inside
 * any frame, screen positions, whether the window is shown, and the screen region it really
 * covers. A child's rect is relative to its parent's client area, so screenOrigin and clientOrigin
 * call each other up to the top level. visibleRegion starts from the window's screen rectangle,
 * cuts it to the screen and to each ancestor's client area, and removes overlapping shown siblings
 * listed after it when WS_CLIPSIBLINGS is set. It also removes later top-level windows, and shown
 * children for WS_CLIPCHILDREN.
 */
#include <algorithm>

#include "platform/winsys/gdi/gdi.h"
#include "platform/winsys/look.h"
#include "platform/winsys/window_state.h"

namespace winsys::detail {

bool hasFrame(const Window& w) {
  // Only a top-level window with the full caption style gets a border and caption.
  return w.parent == 0 && (w.style & WS_CAPTION) == WS_CAPTION;
}

int width(const Window& w) {
  return std::max(0, static_cast<int>(w.rect.right - w.rect.left));
}

int height(const Window& w) {
  return std::max(0, static_cast<int>(w.rect.bottom - w.rect.top));
}

RECT clientLocal(const Window& w) {
  const int ww = width(w);
  const int hh = height(w);
  if (!hasFrame(w)) return RECT{0, 0, ww, hh};
  // Clamping keeps the client rectangle empty rather than inverted when a window is smaller than
  // its frame. For example, with width 3 and a border of 4, left is 3 and right is max(3, -1),
  // which is also 3.
  const int left = std::min(look::kBorder, ww);
  const int top = std::min(look::kBorder + look::kCaptionHeight, hh);
  return RECT{left, top, std::max(left, ww - look::kBorder), std::max(top, hh - look::kBorder)};
}

RECT clientBounds(const Window& w) {
  const RECT c = clientLocal(w);
  return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

POINT screenOrigin(const Window& w) {
  if (w.parent == 0) return POINT{w.rect.left, w.rect.top};
  const Window* p = find(w.parent);
  // If the parent can no longer be found, the rect is treated as screen coordinates.
  if (!p) return POINT{w.rect.left, w.rect.top};
  const POINT o = clientOrigin(*p);
  return POINT{o.x + w.rect.left, o.y + w.rect.top};
}

POINT clientOrigin(const Window& w) {
  const POINT o = screenOrigin(w);
  const RECT c = clientLocal(w);
  return POINT{o.x + c.left, o.y + c.top};
}

RECT windowScreenRect(const Window& w) {
  const POINT o = screenOrigin(w);
  return RECT{o.x, o.y, o.x + width(w), o.y + height(w)};
}

RECT clientScreenRect(const Window& w) {
  const POINT o = screenOrigin(w);
  const RECT c = clientLocal(w);
  return RECT{o.x + c.left, o.y + c.top, o.x + c.right, o.y + c.bottom};
}

bool shownItself(const Window& w) {
  return (w.style & WS_VISIBLE) && !w.minimized && !w.destroying;
}

bool isShown(const Window& w) {
  const Window* cur = &w;
  // Walks up to the top level; a parent that cannot be found counts as hidden.
  while (cur) {
    if (!shownItself(*cur)) return false;
    if (cur->parent == 0) return true;
    cur = find(cur->parent);
  }
  return false;
}

bool isGroupBox(const Window& w) {
  return w.cls->kind == ClassKind::Button && (w.style & BS_TYPEMASK) == BS_GROUPBOX;
}

bool isControl(const Window& w) {
  return w.cls->kind == ClassKind::Button && !isGroupBox(w);
}

Region visibleRegion(const Window& w, bool clientOnly) {
  Region r;
  if (!isShown(w)) return r;
  r.unite(clientOnly ? clientScreenRect(w) : windowScreenRect(w));
  Sys& s = sys();
  r.intersect(RECT{0, 0, s.options.screenWidth, s.options.screenHeight});
  const Window* cur = &w;
  while (cur->parent != 0) {
    const Window* p = find(cur->parent);
    r.intersect(clientScreenRect(*p));
    if (cur->style & WS_CLIPSIBLINGS) {
      // Siblings share the parent's client origin: their screen rectangles
      // are their own moved by it.
      const POINT o = clientOrigin(*p);
      // Only siblings after this window in the children list are subtracted from its region.
      auto it = std::find(p->children.begin(), p->children.end(), cur->id);
      for (++it; it != p->children.end() && !r.empty(); ++it) {
        const Window* sib = find(*it);
        if (!sib) continue;
        const RECT above{o.x + sib->rect.left, o.y + sib->rect.top,
                         o.x + sib->rect.left + width(*sib), o.y + sib->rect.top + height(*sib)};
        // The cheap box test runs first because isShown walks the whole parent chain.
        if (overlaps(above, r.extents()) && isShown(*sib)) r.subtract(above);
      }
    }
    cur = p;
  }
  // Top-level windows listed after this window's top level are subtracted from its region.
  auto it = std::find(s.topLevels.begin(), s.topLevels.end(), cur->id);
  if (it != s.topLevels.end()) {
    for (++it; it != s.topLevels.end() && !r.empty(); ++it) {
      const Window* above = find(*it);
      if (!above) continue;
      const RECT rc = windowScreenRect(*above);
      if (overlaps(rc, r.extents()) && isShown(*above)) r.subtract(rc);
    }
  }
  if (clientOnly && (w.style & WS_CLIPCHILDREN)) {
    for (Id c : w.children) {
      const Window* child = find(c);
      if (child && isShown(*child)) r.subtract(windowScreenRect(*child));
    }
  }
  return r;
}

bool overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Region coverRegion(const Window& w) {
  Region r = visibleRegion(w, false);
  if (!isGroupBox(w) || r.empty()) return r;
  // The inside of a group box is transparent: only its frame band and label
  // hide what lies beneath.
  const RECT s = windowScreenRect(w);
  const int band = 2;
  // When the box has a label, the top band is one font cell tall so the label still covers what
  // lies beneath.
  const int top = w.text.empty() ? band : gdi::systemFixedFont().cellHeight;
  r.subtract(RECT{s.left + band, s.top + top, s.right - band, s.bottom - band});
  return r;
}

Id topLevelOf(Id id) {
  // Climbs to the top-level ancestor and returns 0 if any window on the way is missing.
  const Window* w = find(id);
  while (w && w->parent != 0) w = find(w->parent);
  return w ? w->id : 0;
}

}  // namespace winsys::detail
