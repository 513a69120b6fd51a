// A picture of the screen as a run hands it to its backend: the pixels as
// they stand and the rectangles changed since the last picture. Frames go
// one way, from the window system through the run to the backend.
#pragma once

#include <span>

#include "platform/winsys/system.h"

namespace host {

// The one view of screen pixels every host reads: 0x00RRGGBB words, row
// after row, `stridePixels` apart.
using ConstPixels = winsys::ScreenView;

// A rectangle of pixels, of the screen or of a backend's output.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

struct Frame {
  ConstPixels screen;
  // Changed since the last frame; empty when nothing changed.
  std::span<const PixelRect> damage;
};

}  // namespace host
