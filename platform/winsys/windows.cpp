/*
 * Maintains a run's class registry and window tree: registering classes, creating, destroying,
 * showing, moving, restacking, activating, minimising and restoring windows. Changes to geometry
 * and visibility go through changeGeometry or restack. These compare what a window covers on
 * screen before and after the change, repaint newly exposed parts in the window and hand uncovered
 * parts to distributeUncovered. Window procedures run in the middle of these operations
 * (WM_CREATE, WM_DESTROY), so the code looks windows up again by id instead of keeping pointers.
 * The active window is always a shown top-level window that is raised to the top, and activation
 * changes redraw the frames of both the old and the new window.
 */
#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/winsys/look.h"
#include "platform/winsys/window_state.h"

namespace winsys::detail {
namespace {

// Class names are matched case-insensitively by keying the registry on a lower-case copy; s must
// not be null.
std::string lower(const char* s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isAtom(const char* name) {
  return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}

// hbrBackground carries a system colour index plus one; no brush objects.
bool systemColour(std::uintptr_t value, std::uint32_t* colour) {
  // Subtracting one undoes the program's plus-one. A null background becomes -1, matches no case,
  // and leaves the class without a background.
  switch (static_cast<int>(value) - 1) {
    case COLOR_WINDOW:
      *colour = look::kWindow;
      return true;
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
      *colour = look::kText;
      return true;
    case COLOR_BTNFACE:
      *colour = look::kFace;
      return true;
    case COLOR_BTNSHADOW:
      *colour = look::kShadow;
      return true;
    case COLOR_BTNHIGHLIGHT:
      *colour = look::kHighlight;
      return true;
    case 1:  // the desktop
      *colour = look::kDesktop;
      return true;
    default:
      return false;
  }
}

// The parent must exist. Top-level windows share the system's stack, and children share their
// parent's stack.
std::vector<Id>& siblingList(const Window& w) {
  if (w.parent == 0) return sys().topLevels;
  return find(w.parent)->children;
}

// Far beyond any screen, yet small enough that no edge or size arithmetic
// can overflow, whatever the program passes.
constexpr int kCoordLimit = 1 << 24;

int clampCoord(int v) {
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}

int clampSize(int v) {
  return std::clamp(v, 0, kCoordLimit);
}

void eraseFrom(std::vector<Id>& v, Id id) {
  v.erase(std::remove(v.begin(), v.end(), id), v.end());
}

// The parent is read before the mutation, and what the window covered beforehand is saved.
// Whatever it no longer covers is repainted in the windows beneath it. redrawSelf repaints the
// window's tree and frame, for changes that show or move it. Hiding and minimising pass false.
template <typename Mutate>
void changeGeometry(Id id, Mutate mutate, bool redrawSelf) {
  Window* w = find(id);
  Region oldCover = coverRegion(*w);
  const Id parent = w->parent;
  mutate(*w);
  // The window is looked up again, and if it is gone the whole old cover counts as uncovered.
  w = find(id);
  Region uncovered = oldCover;
  if (w) uncovered.subtract(coverRegion(*w));
  if (w && redrawSelf && isShown(*w)) {
    invalidateTree(*w);
    drawNonClient(*w, nullptr);
  }
  distributeUncovered(parent, id, uncovered);
}

// Moves a window within its siblings' stack; what it newly shows is
// repainted in it, what it now hides is repainted in the windows above.
bool restack(Id id, Id insertAfter) {
  Window* w = find(id);
  std::vector<Id>& list = siblingList(*w);
  // The call is refused when insertAfter is the window itself or not one of its siblings.
  if (insertAfter != 0 &&
      (insertAfter == id || std::find(list.begin(), list.end(), insertAfter) == list.end())) {
    return false;
  }
  const Region before = visibleRegion(*w, false);
  eraseFrom(list, id);
  // A list held bottom first makes the end the top. Otherwise the window goes just below
  // insertAfter: for example, restacking C after B in [A,B,C] gives [A,C,B].
  if (insertAfter == 0) {
    list.push_back(id);
  } else {
    list.insert(std::find(list.begin(), list.end(), insertAfter), id);
  }
  Region after = visibleRegion(*w, false);
  Region exposed = after;
  exposed.subtract(before);
  Region hidden = before;
  hidden.subtract(after);
  if (w->parent == 0) {
    if (!exposed.empty()) exposeTopLevel(*w, exposed);
  } else if (!exposed.empty()) {
    // The exposed area arrives in screen coordinates, so it is shifted by the client origin into
    // the child's client coordinates.
    const POINT o = clientOrigin(*w);
    exposed.translate(-o.x, -o.y);
    invalidateClient(*w, std::move(exposed), true);
  }
  // Screen area the window no longer shows, because others now cover it, is repainted by those
  // siblings.
  distributeUncovered(w->parent, id, hidden);
  return true;
}

void destroyTree(Id id) {
  Window* w = find(id);
  if (!w) return;
  // Setting this flag first makes IsWindow false and makes destroyWindow refuse to re-enter while
  // the handlers run. Children are destroyed from a copy of the list, because each one removes
  // itself from it.
  w->destroying = true;
  const std::vector<Id> children = w->children;
  for (Id c : children) destroyTree(c);
  callProc(id, WM_DESTROY, 0, 0);
  w = find(id);
  if (!w) return;
  Sys& s = sys();
  killTimersOf(id);
  if (w->parent == 0) {
    eraseFrom(s.topLevels, id);
  } else if (Window* p = find(w->parent)) {
    eraseFrom(p->children, id);
  }
  // Dropping a capture that points here, and finishing any message box tied to this window, leaves
  // no stale id behind.
  if (s.capture.window == id) s.capture = Capture{};
  for (auto& box : s.boxes) {
    if (box->window == id) box->done = true;
  }
  s.windows.erase(id);
}

}  // namespace

WindowClass* findClass(const char* nameOrAtom) {
  if (!nameOrAtom) return nullptr;
  Sys& s = sys();
  // Atoms are found by a linear search over the registry, which is keyed by name.
  if (isAtom(nameOrAtom)) {
    const WORD atom = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(nameOrAtom));
    for (auto& [name, cls] : s.classes) {
      if (cls->atom == atom) return cls.get();
    }
    return nullptr;
  }
  auto it = s.classes.find(lower(nameOrAtom));
  return it == s.classes.end() ? nullptr : it->second.get();
}

WORD registerClass(const WNDCLASSA& wc, ClassKind kind) {
  if (!wc.lpfnWndProc || !wc.lpszClassName || isAtom(wc.lpszClassName) || !*wc.lpszClassName) {
    return 0;
  }
  Sys& s = sys();
  const std::string key = lower(wc.lpszClassName);
  // A name that differs only in case, such as "Main" after "main", is a duplicate. Atoms count up
  // from 0xC000, and registration stops once 0xFFFF is reached.
  if (s.classes.count(key) || s.nextAtom == 0xFFFF) return 0;
  auto cls = std::make_unique<WindowClass>();
  cls->name = wc.lpszClassName;
  cls->proc = wc.lpfnWndProc;
  cls->kind = kind;
  cls->hasBackground =
      systemColour(reinterpret_cast<std::uintptr_t>(wc.hbrBackground), &cls->background);
  cls->atom = s.nextAtom++;
  const WORD atom = cls->atom;
  s.classes[key] = std::move(cls);
  return atom;
}

Id createWindow(DWORD exStyle, const char* className, const char* name, DWORD style, int x, int y,
                int w, int h, Id parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const WindowClass* cls = findClass(className);
  if (!cls) return 0;
  if (parent != 0 && !find(parent)) return 0;
  // A child needs a parent. For any other style the given parent is only an owner, so it is
  // dropped.
  if ((style & WS_CHILD) && parent == 0) return 0;
  if (!(style & WS_CHILD)) parent = 0;  // an owner is not a parent
  Sys& s = sys();
  auto win = std::make_unique<Window>();
  const Id id = s.nextId++;
  win->id = id;
  win->cls = cls;
  win->text = name ? name : "";
  // WS_VISIBLE is held back until WM_CREATE has run, and showWindow then makes the window visible
  // and paints the exposed area.
  win->style = style & ~static_cast<DWORD>(WS_VISIBLE);
  win->exStyle = exStyle;
  win->parent = parent;
  win->rect = RECT{clampCoord(x), clampCoord(y), clampCoord(x) + clampSize(w),
                   clampCoord(y) + clampSize(h)};
  win->menu = menu;
  win->instance = instance;
  s.windows.add(id, std::move(win));
  if (parent == 0) {
    s.topLevels.push_back(id);
  } else {
    find(parent)->children.push_back(id);
  }
  // The procedure sees the unclamped position and size that the program passed.
  CREATESTRUCTA cs{param, instance,  menu,   toHandle(parent), h, w, y, x, static_cast<LONG>(style),
                   name,  className, exStyle};
  const LRESULT r = callProc(id, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  // The WM_CREATE handler may have destroyed the window. A result of -1 rejects the creation.
  if (!find(id)) return 0;
  if (r == -1) {
    destroyWindow(id);
    return 0;
  }
  if (style & WS_VISIBLE) showWindow(id, SW_SHOW);
  return find(id) ? id : 0;
}

bool destroyWindow(Id id) {
  Window* w = find(id);
  if (!w || w->destroying) return false;
  Sys& s = sys();
  const Id parent = w->parent;
  const bool wasMinimized = w->minimized;
  // The cover must be taken before destroyTree erases the window, because the area is repainted
  // afterwards.
  const Region oldCover = coverRegion(*w);
  destroyTree(id);
  if (wasMinimized) {
    eraseFrom(s.minimizedOrder, id);
    repaintTaskbar();
  }
  if (s.active == id) {
    s.active = 0;
    activateNext();
  }
  distributeUncovered(parent, id, oldCover);
  return true;
}

bool showWindow(Id id, int cmd) {
  Window* w = find(id);
  if (!w || w->destroying) return false;
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  // Any command other than hide or minimise shows the window and restores it if it is minimised.
  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible) return false;
      changeGeometry(
          id, [](Window& win) { win.style &= ~static_cast<DWORD>(WS_VISIBLE); }, false);
      if (sys().active == id) activateNext();
      return true;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      // A child cannot be minimised, so the call only reports its visibility.
      if (w->parent != 0) return wasVisible;
      w->style |= WS_VISIBLE;
      minimizeWindow(id);
      return wasVisible;
    default:
      break;
  }
  if (w->minimized) {
    restoreWindow(id);
    return wasVisible;
  }
  if (!wasVisible) {
    changeGeometry(
        id, [](Window& win) { win.style |= WS_VISIBLE; }, true);
  }
  // A top-level window is activated and raised even when it was already visible.
  if (w->parent == 0) activate(id);
  return wasVisible;
}

bool setWindowPos(Id id, Id insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = find(id);
  if (!w || w->destroying) return false;
  RECT r = w->rect;
  // For example, x 10, y 20, cx 100 and cy 50 give the rect {10, 20, 110, 70}; SWP_NOMOVE keeps
  // the old corner and the old size is kept unless cx and cy apply.
  if (!(flags & SWP_NOMOVE)) {
    r = RECT{clampCoord(x), clampCoord(y), clampCoord(x) + (r.right - r.left),
             clampCoord(y) + (r.bottom - r.top)};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + clampSize(cx);
    r.bottom = r.top + clampSize(cy);
  }
  const RECT& old = w->rect;
  // An unchanged rect skips the repaint entirely.
  if (r.left != old.left || r.top != old.top || r.right != old.right || r.bottom != old.bottom) {
    changeGeometry(
        id, [&](Window& win) { win.rect = r; }, true);
  }
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter != 0 && !find(insertAfter)) return false;
    return restack(id, insertAfter);
  }
  return true;
}

void activate(Id id) {
  Sys& s = sys();
  const Id top = topLevelOf(id);
  Window* w = find(top);
  // Hidden or minimised windows are never activated. The window is raised even when it is already
  // active.
  if (!w || !isShown(*w)) return;
  if (s.topLevels.back() != top) restack(top, 0);
  const Id old = s.active;
  if (old == top) return;
  s.active = top;
  if (Window* o = find(old)) drawNonClient(*o, nullptr);
  drawNonClient(*w, nullptr);
}

void activateNext() {
  Sys& s = sys();
  // A copy is taken because activate restacks topLevels. The scan goes from the top down to the
  // first shown window, and when none is shown the active window is cleared and its frame redrawn.
  const std::vector<Id> order = s.topLevels;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Window* w = find(*it);
    if (w && isShown(*w)) {
      if (s.active == *it) return;
      activate(*it);
      return;
    }
  }
  const Id old = s.active;
  s.active = 0;
  if (Window* o = find(old)) drawNonClient(*o, nullptr);
}

void minimizeWindow(Id id) {
  Window* w = find(id);
  if (!w || w->parent != 0 || w->minimized) return;
  Sys& s = sys();
  changeGeometry(
      id, [](Window& win) { win.minimized = true; }, false);
  // A newly minimised window takes the rightmost taskbar entry.
  s.minimizedOrder.push_back(id);
  repaintTaskbar();
  if (s.active == id) activateNext();
}

void restoreWindow(Id id) {
  Window* w = find(id);
  if (!w || !w->minimized) return;
  Sys& s = sys();
  // The taskbar entry is removed before the repaint, so restored windows leave no gap in the
  // taskbar.
  eraseFrom(s.minimizedOrder, id);
  changeGeometry(
      id, [](Window& win) { win.minimized = false; }, true);
  repaintTaskbar();
  activate(id);
}

}  // namespace winsys::detail
