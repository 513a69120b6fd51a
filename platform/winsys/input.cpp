/*
 * Turns raw queued pointer and key events into window messages and decides who receives each one.
 * hitTest finds the window, and the part of its frame, under a screen point. The press, move and
 * release handlers combine that with the capture kept in the system state. A press on a caption,
 * title button or control therefore fixes where later moves and the release go, until the release
 * clears it. An open message box swallows pointer input aimed anywhere else and takes every key.
 * translateInput is the entry point and returns true only when it fills in a message for the
 * caller to dispatch.
 */
#include "platform/winsys/gdi/gdi.h"
#include "platform/winsys/window_state.h"

namespace winsys::detail {
namespace {

enum class Area { None, Desktop, TaskbarEntry, Client, Caption, CloseBox, MinimizeBox, Frame };

struct Hit {
  Area area = Area::None;
  Id top = 0;
  Id target = 0;
};

bool inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

RECT offset(RECT r, POINT o) {
  return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

// Group boxes are transparent to the mouse: clicks reach what lies beneath.
Id childAt(const Window& w, int x, int y) {
  // Points outside the client area, such as on a child's own border, stay with this window rather
  // than going to any child.
  if (!inside(clientScreenRect(w), x, y)) return w.id;
  // Later children are searched first, so they count as lying on top of earlier ones; a match
  // recurses down to the deepest visible child.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    const Window* c = find(*it);
    if (!c || !(c->style & WS_VISIBLE) || isGroupBox(*c)) continue;
    if (inside(windowScreenRect(*c), x, y)) return childAt(*c, x, y);
  }
  return w.id;
}

Hit hitTest(int x, int y) {
  Sys& s = sys();
  Hit hit;
  // Searching from the end treats the last entry of topLevels as the frontmost window; the first
  // shown window containing the point wins, even when the point is on its frame.
  for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it) {
    const Window* w = find(*it);
    if (!w || !isShown(*w) || !inside(windowScreenRect(*w), x, y)) continue;
    hit.top = w->id;
    hit.target = w->id;
    // A frameless window counts as all client area.
    if (inside(clientScreenRect(*w), x, y) || !hasFrame(*w)) {
      hit.area = Area::Client;
      hit.target = childAt(*w, x, y);
      return hit;
    }
    const POINT o = screenOrigin(*w);
    const RECT whole{0, 0, width(*w), height(*w)};
    if ((w->style & WS_SYSMENU) && inside(offset(gdi::closeBoxRect(whole), o), x, y)) {
      hit.area = Area::CloseBox;
    } else if ((w->style & WS_MINIMIZEBOX) &&
               inside(offset(gdi::minimizeBoxRect(whole), o), x, y)) {
      hit.area = Area::MinimizeBox;
    } else if (y < clientScreenRect(*w).top && y >= o.y + 2) {
      hit.area = Area::Caption;
    } else {
      hit.area = Area::Frame;
    }
    return hit;
  }
  // Reached only when no shown window covers the point, so a taskbar entry lying under a window
  // never takes the click.
  for (std::size_t i = 0; i < s.minimizedOrder.size(); ++i) {
    if (inside(taskbarEntryRect(static_cast<int>(i)), x, y)) {
      hit.area = Area::TaskbarEntry;
      hit.target = s.minimizedOrder[i];
      return hit;
    }
  }
  hit.area = Area::Desktop;
  return hit;
}

// While a message box is open, only it takes input.
bool blocked(const Hit& hit) {
  const Sys& s = sys();
  // The desktop and the taskbar have top 0, so they are blocked too while a box is open.
  return !s.boxes.empty() && hit.top != s.boxes.back()->window;
}

bool toWindow(MSG* out, Id id, UINT message, WPARAM wParam, int x, int y) {
  const Window* w = find(id);
  if (!w) return false;
  const POINT o = clientOrigin(*w);
  out->hwnd = toHandle(id);
  out->message = message;
  out->wParam = wParam;
  // lParam carries the point in the receiver's client coordinates, while pt keeps the screen
  // point.
  out->lParam = makePointParam(x - o.x, y - o.y);
  out->time = static_cast<DWORD>(now());
  out->pt = POINT{x, y};
  return true;
}

bool mouseMoved(int x, int y, MSG* out) {
  Sys& s = sys();
  const Capture cap = s.capture;
  switch (cap.kind) {
    case CaptureKind::Drag:
      // The grab offset stored at press time keeps the same point of the window under the pointer
      // throughout the drag.
      setWindowPos(cap.window, 0, x - cap.dx, y - cap.dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      return false;
    case CaptureKind::Control:
      // A pressed control keeps getting moves with the button flag set, even after the pointer
      // leaves it.
      return toWindow(out, cap.window, WM_MOUSEMOVE, MK_LBUTTON, x, y);
    case CaptureKind::CloseBox:
    case CaptureKind::MinimizeBox:
      return false;
    case CaptureKind::None:
      break;
  }
  const Hit hit = hitTest(x, y);
  if (hit.area != Area::Client || blocked(hit)) return false;
  return toWindow(out, hit.target, WM_MOUSEMOVE, s.mouseDown ? MK_LBUTTON : 0, x, y);
}

bool mousePressed(int x, int y, MSG* out) {
  Sys& s = sys();
  s.mouseDown = true;
  const Hit hit = hitTest(x, y);
  // This check comes before activation, so a click outside the box cannot raise another window.
  if (blocked(hit)) return false;
  switch (hit.area) {
    case Area::None:
    case Area::Desktop:
      return false;
    case Area::TaskbarEntry:
      // A taskbar click asks the minimized window to restore itself and produces no message for
      // the caller.
      callProc(hit.target, WM_SYSCOMMAND, SC_RESTORE, makePointParam(x, y));
      return false;
    default:
      break;
  }
  // Every remaining area first activates its top-level window.
  activate(hit.top);
  switch (hit.area) {
    case Area::CloseBox:
      s.capture = Capture{CaptureKind::CloseBox, hit.top, 0, 0};
      return false;
    case Area::MinimizeBox:
      s.capture = Capture{CaptureKind::MinimizeBox, hit.top, 0, 0};
      return false;
    case Area::Caption: {
      const Window* w = find(hit.top);
      s.capture = Capture{CaptureKind::Drag, hit.top, x - w->rect.left, y - w->rect.top};
      return false;
    }
    case Area::Client:
      // Only controls take capture; other client windows get the press but not the moves made
      // outside them.
      if (const Window* w = find(hit.target); w && isControl(*w)) {
        s.capture = Capture{CaptureKind::Control, hit.target, 0, 0};
      }
      return toWindow(out, hit.target, WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    default:
      return false;
  }
}

bool mouseReleased(int x, int y, MSG* out) {
  Sys& s = sys();
  s.mouseDown = false;
  const Capture cap = s.capture;
  // Capture is cleared before anything is delivered, whatever its kind.
  s.capture = Capture{};
  switch (cap.kind) {
    case CaptureKind::Drag:
      return false;
    case CaptureKind::CloseBox:
    case CaptureKind::MinimizeBox: {
      const Hit hit = hitTest(x, y);
      const bool close = cap.kind == CaptureKind::CloseBox;
      // The command fires only when the release lands on the same button of the same window the
      // press started on; releasing anywhere else cancels it.
      if (hit.top == cap.window && hit.area == (close ? Area::CloseBox : Area::MinimizeBox)) {
        callProc(cap.window, WM_SYSCOMMAND, close ? SC_CLOSE : SC_MINIMIZE, makePointParam(x, y));
      }
      return false;
    }
    case CaptureKind::Control:
      return toWindow(out, cap.window, WM_LBUTTONUP, 0, x, y);
    case CaptureKind::None:
      break;
  }
  const Hit hit = hitTest(x, y);
  if (hit.area != Area::Client || blocked(hit)) return false;
  return toWindow(out, hit.target, WM_LBUTTONUP, 0, x, y);
}

bool keyEvent(int vk, bool down, bool alt, MSG* out) {
  const Sys& s = sys();
  // Keys go to the newest message box if one is open, otherwise to the active window.
  const Id target = s.boxes.empty() ? s.active : s.boxes.back()->window;
  if (!find(target)) return false;
  out->hwnd = toHandle(target);
  out->message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  out->wParam = static_cast<WPARAM>(vk);
  // Follows the Win32 keystroke lParam layout: a repeat count of 1, bit 29 for Alt, and bits 30
  // and 31 set on release.
  DWORD flags = 1;
  if (alt) flags |= 1u << 29;
  if (!down) flags |= (1u << 30) | (1u << 31);
  out->lParam = static_cast<LPARAM>(flags);
  out->time = static_cast<DWORD>(now());
  out->pt = POINT{s.mouseX, s.mouseY};
  return true;
}

}  // namespace

bool translateInput(const Queued& ev, MSG* out) {
  Sys& s = sys();
  // Key events carry no position, so only pointer events update the last known mouse position.
  if (ev.input != InputType::Key) {
    s.mouseX = ev.x;
    s.mouseY = ev.y;
  }
  switch (ev.input) {
    case InputType::Move:
      return mouseMoved(ev.x, ev.y, out);
    case InputType::Down:
      return mousePressed(ev.x, ev.y, out);
    case InputType::Up:
      return mouseReleased(ev.x, ev.y, out);
    case InputType::Key:
      // queueInput stores a key press as message 1 and a release as 0.
      return keyEvent(static_cast<int>(ev.wParam), ev.message != 0, ev.alt, out);
    case InputType::None:
      break;
  }
  return false;
}

}  // namespace winsys::detail
