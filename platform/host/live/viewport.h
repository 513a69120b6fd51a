// Where the emulated screen lands in the output window, and back: crisp
// whole-number scaling when there is room, a proportional fit when not.
#pragma once

namespace host {

// A rectangle of pixels, of the screen or of the window's output.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Where the screen lands in the output.
using Viewport = PixelRect;

Viewport fitScreen(int screenWidth, int screenHeight, int outputWidth, int outputHeight);
// An output point in emulated-screen pixels, held to the screen's edges.
void toScreenPoint(const Viewport& view, int screenWidth, int screenHeight, int outX, int outY,
                   int* screenX, int* screenY);
// The largest whole scale at which the screen fits in the given area, at least 1.
int wholeScaleFor(int screenWidth, int screenHeight, int areaWidth, int areaHeight);

}  // namespace host
