// Helpers shared by the system's own window procedures.
#pragma once

#include "platform/winsys/gdi/gdi.h"
#include "platform/winsys/window_state.h"

namespace winsys::detail {

// Runs a paint cycle for the window, handing `draw` a painter clipped to the
// area being repainted, with client coordinates.
template <typename Draw>
void paintWith(Id id, Draw draw) {
  PAINTSTRUCT ps{};
  HDC dc = beginPaint(id, &ps);
  gdi::Device& device = sys().device;
  const gdi::Dc* info = device.windowDc(dc);
  Window* w = find(id);
  if (info && w && !info->clip.empty()) {
    gdi::Painter p = device.painter(&info->clip, info->originX, info->originY);
    draw(p, *w);
  }
  if (dc) endPaint(id, &ps);
}

}  // namespace winsys::detail
