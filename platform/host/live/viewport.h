// Where the emulated screen lands in the output window, and back: crisp
// whole-number scaling when there is room, a proportional fit when not.
#pragma once

#include "platform/host/run/frame.h"

namespace host {

// Where the screen lands in the output.
using Viewport = PixelRect;

Viewport fitScreen(int screenWidth, int screenHeight, int outputWidth, int outputHeight);
// An output point in emulated-screen pixels, held to the screen's edges.
void toScreenPoint(const Viewport& view, int screenWidth, int screenHeight, int outX, int outY,
                   int* screenX, int* screenY);
// The largest whole scale at which the screen fits in the given area, at least 1.
int wholeScaleFor(int screenWidth, int screenHeight, int areaWidth, int areaHeight);

}  // namespace host
