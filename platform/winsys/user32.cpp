// The USER half of win32.h: thin entry points over the window system that
// log each call the program makes when a trace is being written.
#include <algorithm>

#include "platform/trace/trace.h"
#include "platform/winsys/look.h"
#include "platform/winsys/window_state.h"

using namespace winsys;
using namespace winsys::detail;
using trace::Arg;

namespace {

// Fixed handle values that LoadIconA and LoadCursorA return for the stock resource; this file
// creates no object behind them.
constexpr std::uintptr_t kStockIcon = 0x10001;
constexpr std::uintptr_t kStockCursor = 0x10003;
constexpr std::uintptr_t kStockResource = 32512;

Arg h(const void* handle) {
  return Arg::handle(handle);
}

// Values below 0x10000 are atoms or resource numbers carried in the pointer itself, so they are
// logged as handles instead of being read as strings.
Arg nameArg(const char* name) {
  if (reinterpret_cast<std::uintptr_t>(name) < 0x10000) return h(name);
  return Arg::str(name);
}

BOOL b(bool v) {
  return v ? TRUE : FALSE;
}

}  // namespace

// Answers from the run's options and the look constants. An unknown index, or no run, gives 0.
// SM_CYFULLSCREEN is the screen height less one caption and the taskbar; for example, a 480-pixel
// screen gives 480 minus both heights.
int WINAPI GetSystemMetrics(int index) {
  int r = 0;
  if (isRunning()) {
    const Options& o = sys().options;
    switch (index) {
      case SM_CXSCREEN:
      case SM_CXFULLSCREEN:
        r = o.screenWidth;
        break;
      case SM_CYSCREEN:
        r = o.screenHeight;
        break;
      case SM_CYFULLSCREEN:
        r = o.screenHeight - look::kCaptionHeight - look::kTaskbarHeight;
        break;
      case SM_CYCAPTION:
        r = look::kCaptionHeight;
        break;
      default:
        break;
    }
  }
  // The call is logged after the result is known, so the trace records what the program actually
  // received.
  if (trace::active()) trace::call("GetSystemMetrics", {index}, Arg(r));
  return r;
}

WORD WINAPI RegisterClassA(const WNDCLASSA* wc) {
  // Gives 0 without a run or for a null class; registerClass also refuses a missing procedure, an
  // empty or atom name, a duplicate name or exhausted atoms.
  const WORD r = (isRunning() && wc) ? registerClass(*wc, ClassKind::App) : 0;
  if (trace::active()) {
    trace::call("RegisterClassA", {wc ? nameArg(wc->lpszClassName) : Arg::null()},
                Arg(static_cast<int>(r)));
  }
  return r;
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  // Only a null instance with the stock id yields a handle. Every other request yields null,
  // because there are no resources to load from.
  const bool stock = !instance && reinterpret_cast<std::uintptr_t>(name) == kStockResource;
  HICON r = stock ? reinterpret_cast<HICON>(kStockIcon) : nullptr;
  if (trace::active()) trace::call("LoadIconA", {h(instance), nameArg(name)}, h(r));
  return r;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  const bool stock = !instance && reinterpret_cast<std::uintptr_t>(name) == kStockResource;
  HCURSOR r = stock ? reinterpret_cast<HCURSOR>(kStockCursor) : nullptr;
  if (trace::active()) trace::call("LoadCursorA", {h(instance), nameArg(name)}, h(r));
  return r;
}

// createWindow returns id 0 on any failure, and toHandle turns that into a null HWND.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  HWND r = nullptr;
  if (isRunning()) {
    r = toHandle(createWindow(exStyle, className, windowName, style, x, y, width, height,
                              toId(parent), menu, instance, param));
  }
  if (trace::active()) {
    trace::call("CreateWindowExA",
                {exStyle, nameArg(className), Arg::str(windowName), style, x, y, width, height,
                 h(parent), h(menu)},
                h(r));
  }
  return r;
}

BOOL WINAPI DestroyWindow(HWND window) {
  const BOOL r = b(isRunning() && destroyWindow(toId(window)));
  if (trace::active()) trace::call("DestroyWindow", {h(window)}, Arg(r));
  return r;
}

// The result is the window's previous visibility, not whether the call succeeded.
BOOL WINAPI ShowWindow(HWND window, int cmd) {
  const BOOL r = b(isRunning() && showWindow(toId(window), cmd));
  if (trace::active()) trace::call("ShowWindow", {h(window), cmd}, Arg(r));
  return r;
}

// WM_PAINT is sent straight to the procedure, bypassing the queue, and only when the window is
// shown and its update region reaches the client area. Any window that is found gives TRUE, even
// when nothing was painted.
BOOL WINAPI UpdateWindow(HWND window) {
  BOOL r = FALSE;
  if (Window* w = isRunning() ? find(window) : nullptr) {
    r = TRUE;
    if (isShown(*w) && w->invalid.update().meets(clientBounds(*w))) {
      callProc(w->id, WM_PAINT, 0, 0);
      // The window is looked up again because the paint handler may have destroyed it. The update
      // region is cleared even if the handler never called BeginPaint, so the same area is not
      // painted twice.
      if (Window* after = find(window)) {
        after->invalid.clear();
      }
    }
  }
  if (trace::active()) trace::call("UpdateWindow", {h(window)}, Arg(r));
  return r;
}

BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  const BOOL r =
      b(isRunning() && setWindowPos(toId(window), toId(insertAfter), x, y, cx, cy, flags));
  if (trace::active()) {
    trace::call("SetWindowPos", {h(window), h(insertAfter), x, y, cx, cy, flags}, Arg(r));
  }
  return r;
}

// A window still in the table but inside its WM_DESTROY handling already counts as gone.
BOOL WINAPI IsWindow(HWND window) {
  const Window* w = isRunning() ? find(window) : nullptr;
  return b(w && !w->destroying);
}

// Walks up through the ancestors. The result is TRUE only if the window and every ancestor carry
// WS_VISIBLE. Minimising is ignored here, and a missing ancestor gives FALSE.
BOOL WINAPI IsWindowVisible(HWND window) {
  const Window* w = isRunning() ? find(window) : nullptr;
  while (w && (w->style & WS_VISIBLE)) {
    if (w->parent == 0) return TRUE;
    w = find(w->parent);
  }
  return FALSE;
}

BOOL WINAPI IsIconic(HWND window) {
  const Window* w = isRunning() ? find(window) : nullptr;
  return b(w && w->minimized);
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  const Window* w = isRunning() ? find(window) : nullptr;
  if (!w || !rect) return FALSE;
  *rect = windowScreenRect(*w);
  return TRUE;
}

// The origin is always (0, 0), so right and bottom give the client size.
BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
  const Window* w = isRunning() ? find(window) : nullptr;
  if (!w || !rect) return FALSE;
  *rect = clientBounds(*w);
  return TRUE;
}

// A top-level window gives null; an owner passed at creation was never recorded as the parent.
HWND WINAPI GetParent(HWND window) {
  const Window* w = isRunning() ? find(window) : nullptr;
  return w ? toHandle(w->parent) : nullptr;
}

// A negative dx or dy shrinks the rectangle; nothing stops it from inverting.
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->top -= dy;
  rect->right += dx;
  rect->bottom += dy;
  return TRUE;
}

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

// Returns -1 for a null msg or no run. Otherwise it blocks until something is ready and returns
// FALSE only for WM_QUIT.
BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  // Filters are not supported: every message of the thread is returned.
  (void)window;
  (void)filterMin;
  (void)filterMax;
  if (!msg || !isRunning()) return -1;
  return getMessage(msg, true, true) == Got::Quit ? FALSE : TRUE;
}

// This call translates nothing and always reports that nothing was translated.
BOOL WINAPI TranslateMessage(const MSG* msg) {
  (void)msg;
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (!msg || !isRunning()) return 0;
  return dispatch(*msg);
}

// A null window is accepted (a thread message), but an unknown non-null handle is refused.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL r = FALSE;
  if (isRunning() && (!window || find(window))) {
    postMessage(toId(window), message, wParam, lParam);
    r = TRUE;
  }
  if (trace::active()) {
    trace::call("PostMessageA", {h(window), message, wParam, lParam}, Arg(r));
  }
  return r;
}

// The procedure runs synchronously, inside this call.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT r = isRunning() ? callProc(toId(window), message, wParam, lParam) : 0;
  if (trace::active()) {
    trace::call("SendMessageA", {h(window), message, wParam, lParam}, Arg(r));
  }
  return r;
}

void WINAPI PostQuitMessage(int exitCode) {
  if (isRunning()) postQuit(exitCode);
  if (trace::active()) trace::call("PostQuitMessage", {exitCode}, Arg::null());
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return isRunning() ? defWindowProc(toId(window), message, wParam, lParam) : 0;
}

// The timer must belong to a window that find knows; otherwise nothing is armed and 0 is returned.
UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  UINT_PTR r = 0;
  if (isRunning() && find(window)) r = setTimer(toId(window), id, elapseMs, proc);
  if (trace::active()) trace::call("SetTimer", {h(window), id, elapseMs}, Arg(r));
  return r;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  const BOOL r = b(isRunning() && find(window) && killTimer(toId(window), id));
  if (trace::active()) trace::call("KillTimer", {h(window), id}, Arg(r));
  return r;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const int r = isRunning() ? messageBox(toId(owner), text, caption, type) : 0;
  if (trace::active()) {
    trace::call("MessageBoxA", {h(owner), Arg::str(text), Arg::str(caption), type}, Arg(r));
  }
  return r;
}

// A null rect invalidates the whole client area; a given rect is taken in client coordinates.
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  BOOL r = FALSE;
  if (Window* w = isRunning() ? find(window) : nullptr) {
    invalidateClient(*w, rect ? Region(*rect) : Region(clientBounds(*w)), erase != FALSE);
    r = TRUE;
  }
  if (trace::active()) {
    trace::call("InvalidateRect", {h(window), Arg::rect(rect), erase}, Arg(r));
  }
  return r;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT ps) {
  HDC r = (isRunning() && find(window)) ? beginPaint(toId(window), ps) : nullptr;
  if (trace::active()) trace::call("BeginPaint", {h(window)}, h(r));
  return r;
}

BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* ps) {
  const BOOL r = b(isRunning() && endPaint(toId(window), ps));
  if (trace::active()) trace::call("EndPaint", {h(window)}, Arg(r));
  return r;
}

// A null window gets a DC for the whole screen at origin (0, 0) with no clip. Any other window
// gets its client origin and its visible client region, both computed at this call.
HDC WINAPI GetDC(HWND window) {
  if (!isRunning()) return nullptr;
  gdi::Device& device = sys().device;
  if (!window) return device.createWindowDc(0, 0, nullptr);
  const Window* w = find(window);
  if (!w) return nullptr;
  const POINT o = clientOrigin(*w);
  const Region clip = visibleRegion(*w, true);
  return device.createWindowDc(o.x, o.y, &clip);
}

// The window is ignored. Only a DC that the device knows as a window DC is released, giving 1; any
// other DC gives 0.
int WINAPI ReleaseDC(HWND window, HDC dc) {
  (void)window;
  if (!isRunning() || !sys().device.windowDc(dc)) return 0;
  sys().device.releaseWindowDc(dc);
  return 1;
}
