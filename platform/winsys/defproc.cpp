/*
 * Supplies the default handling for messages a window procedure passes on. Painting is ended
 * without drawing and the background is erased from the class colour. Close destroys the window,
 * system commands become close, minimize or restore, and Alt+F4 closes the top-level window.
 */
#include "platform/winsys/procs.h"

namespace winsys::detail {

LRESULT defWindowProc(Id id, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = find(id);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // Calls beginPaint and endPaint with nothing drawn between them, for a procedure that leaves
      // WM_PAINT unhandled.
      if (beginPaint(id, &ps)) endPaint(id, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      gdi::Device& device = sys().device;
      const gdi::Dc* info = device.windowDc(reinterpret_cast<HDC>(wParam));
      // wParam carries the DC. It answers 0 (not erased) for a DC that is not a window DC or a
      // class with no background, and 1 otherwise, even when the clip is empty.
      if (!info || !w->cls->hasBackground) return 0;
      if (!info->clip.empty()) {
        gdi::Painter p = device.painter(&info->clip, 0, 0);
        p.fill(info->clip.extents(), w->cls->background);
      }
      return 1;
    }
    case WM_CLOSE:
      destroyWindow(id);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are masked off before matching.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          callProc(id, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          // Only top-level windows (no parent) minimize.
          if (w->parent == 0) showWindow(id, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          restoreWindow(id);
          break;
        default:
          break;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is set when Alt is held. The close goes to the top-level window even when
      // a child has the key.
      if (wParam == VK_F4 && (lParam & (1 << 29))) {
        callProc(topLevelOf(id), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    default:
      (void)lParam;
      return 0;
  }
}

}  // namespace winsys::detail
