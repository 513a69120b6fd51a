/*
 * Paints the desktop, the taskbar and window frames, and tracks which client areas need
 * repainting. Invalidation adds regions to a window's InvalidArea and flags its top-level tree.
 * nextPaintWindow later finds the first window with pending work, and beginPaint turns that work
 * into an erase pass and a clipped paint DC. distributeUncovered carries areas uncovered by a
 * moved or hidden window to the windows and desktop beneath: frames are drawn at once, and client
 * areas are queued for WM_PAINT.
 */
#include <algorithm>
#include <utility>

#include "platform/winsys/gdi/gdi.h"
#include "platform/winsys/look.h"
#include "platform/winsys/window_state.h"

namespace winsys::detail {
namespace {

constexpr int kEntryWidth = 150;
constexpr int kEntryGap = 4;

RECT screenRect() {
  const Sys& s = sys();
  return RECT{0, 0, s.options.screenWidth, s.options.screenHeight};
}

RECT taskbarRect() {
  const Sys& s = sys();
  return RECT{0, s.options.screenHeight - look::kTaskbarHeight, s.options.screenWidth,
              s.options.screenHeight};
}

// Subtracts every shown top-level window from area, leaving the part where the desktop itself
// shows; it stops early once nothing is left.
Region desktopVisible(const Region& area) {
  Region r = area;
  for (Id id : sys().topLevels) {
    const Window* w = find(id);
    if (r.empty()) break;
    if (!w) continue;
    const RECT rect = windowScreenRect(*w);
    if (overlaps(rect, r.extents()) && isShown(*w)) r.subtract(rect);
  }
  return r;
}

}  // namespace

RECT taskbarEntryRect(int index) {
  const RECT bar = taskbarRect();
  // Entries sit side by side from the left: index 2 starts at 4 + 2*154 = 312 and ends at 462,
  // running from 4 below the bar's top to 2 above its bottom.
  const int left = kEntryGap + index * (kEntryWidth + kEntryGap);
  return RECT{left, bar.top + 4, left + kEntryWidth, bar.bottom - 2};
}

void paintDesktop(const Region& screenArea) {
  Region area = screenArea;
  area.intersect(screenRect());
  if (area.empty()) return;
  Sys& s = sys();
  // The painter is clipped to area, so the fills below cover the whole screen but change only that
  // part.
  gdi::Painter p = s.device.painter(&area, 0, 0);
  const RECT bar = taskbarRect();
  p.fill(RECT{0, 0, s.options.screenWidth, bar.top}, look::kDesktop);
  p.fill(bar, look::kFace);
  p.hline(0, s.options.screenWidth, bar.top, look::kLight);
  p.hline(0, s.options.screenWidth, bar.top + 1, look::kHighlight);
  for (std::size_t i = 0; i < s.minimizedOrder.size(); ++i) {
    const Window* w = find(s.minimizedOrder[i]);
    if (w) gdi::drawPushButton(p, taskbarEntryRect(static_cast<int>(i)), w->text.c_str(), false);
  }
}

void repaintTaskbar() {
  // Only the parts of the taskbar not covered by shown windows are repainted.
  paintDesktop(desktopVisible(Region(taskbarRect())));
}

void drawNonClient(const Window& w, const Region* limit) {
  if (!hasFrame(w)) return;
  // The clip is the visible window minus its client area, optionally narrowed to limit, so only
  // frame pixels are touched.
  Region clip = visibleRegion(w, false);
  clip.subtract(clientScreenRect(w));
  if (limit) clip.intersect(*limit);
  if (clip.empty()) return;
  const POINT o = screenOrigin(w);
  gdi::Painter p = sys().device.painter(&clip, o.x, o.y);
  gdi::FrameParts parts{sys().active == w.id, (w.style & WS_SYSMENU) != 0,
                        (w.style & WS_MINIMIZEBOX) != 0, w.text.c_str()};
  gdi::drawFrame(p, RECT{0, 0, width(w), height(w)}, parts);
}

void invalidateClient(Window& w, Region r, bool erase) {
  // r is in the window's client coordinates; any part outside the client bounds is discarded
  // before anything is recorded.
  r.intersect(clientBounds(w));
  if (r.empty()) return;
  w.invalid.add(r, erase);
  // Flags the whole top-level tree so that nextPaintWindow will search it.
  if (Window* top = find(topLevelOf(w.id))) top->treeMayNeedPaint = true;
  // Without clip-children the parent's painting covers its children, so they
  // must repaint after it.
  if (w.style & WS_CLIPCHILDREN) return;
  const RECT area = r.extents();
  for (Id c : w.children) {
    Window* child = find(c);
    if (!child || !(child->style & WS_VISIBLE) || !overlaps(child->rect, area)) continue;
    // Child rects are in the parent's client coordinates, so the overlap is shifted into the
    // child's own coordinates before recursing.
    Region cr = r.clippedTo(child->rect);
    cr.translate(-child->rect.left, -child->rect.top);
    invalidateClient(*child, std::move(cr), erase);
  }
}

void invalidateTree(Window& w) {
  invalidateClient(w, Region(clientBounds(w)), true);
  for (Id c : w.children) {
    if (Window* child = find(c)) invalidateTree(*child);
  }
}

void exposeTopLevel(Window& w, const Region& screenArea) {
  // The frame is redrawn immediately, while the client part is converted from screen to client
  // coordinates and queued for WM_PAINT.
  drawNonClient(w, &screenArea);
  Region c = screenArea;
  c.intersect(clientScreenRect(w));
  const POINT o = clientOrigin(w);
  c.translate(-o.x, -o.y);
  invalidateClient(w, std::move(c), true);
}

void distributeUncovered(Id parent, Id exclude, const Region& uncovered) {
  if (uncovered.empty()) return;
  // Parent 0 means the uncovered area lies among top-level windows and the desktop.
  if (parent == 0) {
    const std::vector<Id> order = sys().topLevels;
    const RECT area = uncovered.extents();
    for (Id id : order) {
      Window* w = find(id);
      // Most windows lie nowhere near what a small move uncovers.
      if (id == exclude || !w || !overlaps(windowScreenRect(*w), area) || !isShown(*w)) continue;
      Region part = uncovered;
      part.intersect(visibleRegion(*w, false));
      if (!part.empty()) exposeTopLevel(*w, part);
    }
    // Whatever no shown window covers is repainted as desktop.
    paintDesktop(desktopVisible(uncovered));
    return;
  }
  Window* p = find(parent);
  if (!p) return;
  Region part = uncovered;
  part.intersect(clientScreenRect(*p));
  const POINT o = clientOrigin(*p);
  part.translate(-o.x, -o.y);
  invalidateClient(*p, part, true);
  // Without clip-children, invalidateClient has already passed the area down to the children; with
  // it, each visible sibling other than exclude must be invalidated here.
  if (!(p->style & WS_CLIPCHILDREN)) return;
  for (Id c : p->children) {
    Window* sib = find(c);
    if (c == exclude || !sib || !(sib->style & WS_VISIBLE)) continue;
    Region sr = part.clippedTo(sib->rect);
    sr.translate(-sib->rect.left, -sib->rect.top);
    invalidateClient(*sib, std::move(sr), true);
  }
}

HDC beginPaint(Id id, PAINTSTRUCT* ps) {
  Window* w = find(id);
  if (!w || !ps) return nullptr;
  // The invalid state is captured and cleared before WM_ERASEBKGND, so anything the erase handler
  // invalidates stays pending for a later paint.
  const Region update = w->invalid.update().clippedTo(clientBounds(*w));
  const Region erase = w->invalid.eraseWithin(update);
  w->invalid.clear();
  bool erased = false;
  if (!erase.empty()) {
    const POINT o = clientOrigin(*w);
    Region clip = erase;
    clip.translate(o.x, o.y);
    clip.intersect(visibleRegion(*w, true));
    gdi::Device& device = sys().device;
    HDC edc = device.createWindowDc(o.x, o.y, &clip);
    // A nonzero result means the procedure erased the background itself.
    erased = callProc(id, WM_ERASEBKGND, reinterpret_cast<WPARAM>(edc), 0) != 0;
    device.releaseWindowDc(edc);
    // The erase handler may have destroyed the window, so it is looked up again.
    w = find(id);
    if (!w) return nullptr;
  }
  const POINT o = clientOrigin(*w);
  Region clip = update;
  clip.translate(o.x, o.y);
  clip.intersect(visibleRegion(*w, true));
  *ps = PAINTSTRUCT{};
  ps->hdc = sys().device.createWindowDc(o.x, o.y, &clip);
  // fErase asks the procedure to erase for itself when erasing was due but WM_ERASEBKGND returned
  // 0.
  ps->fErase = (!erase.empty() && !erased) ? TRUE : FALSE;
  ps->rcPaint = update.extents();
  return ps->hdc;
}

bool endPaint(Id id, const PAINTSTRUCT* ps) {
  gdi::Device& device = sys().device;
  // Fails when the window is gone or the handle is not a live window DC.
  if (!find(id) || !ps || !device.windowDc(ps->hdc)) return false;
  device.releaseWindowDc(ps->hdc);
  return true;
}

namespace {

// Only reached through shown parents, so a window's own state says whether
// it is shown.
Id firstToPaint(Id id) {
  Window* w = find(id);
  if (!w || !shownItself(*w)) return 0;
  // Parents are checked before their children, depth first, in child order.
  if (!w->invalid.update().empty()) {
    // An update region that no longer meets the client bounds is dropped, so it cannot keep the
    // window from ever being passed over.
    if (w->invalid.update().meets(clientBounds(*w))) return id;
    w->invalid.dropUpdate();  // whatever lay outside a shrunken client area
  }
  for (Id c : w->children) {
    if (Id found = firstToPaint(c)) return found;
  }
  return 0;
}

}  // namespace

Id nextPaintWindow() {
  // Asked before every message: most trees have nothing left to paint, and
  // walking all their windows each time cost more than the painting.
  for (Id id : sys().topLevels) {
    Window* w = find(id);
    if (!w || !w->treeMayNeedPaint) continue;
    if (Id found = firstToPaint(id)) return found;
    // The flag is cleared only after a full search of the tree found nothing.
    w->treeMayNeedPaint = false;
  }
  return 0;
}

}  // namespace winsys::detail
