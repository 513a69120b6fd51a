// Copies changed parts of the emulated screen into the window's pixels,
// scaled to the viewport by nearest neighbour, so a frame costs what changed.
#pragma once

#include <cstdint>

#include "platform/host/live/viewport.h"
#include "platform/host/run/frame.h"

namespace host {

struct Pixels {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stridePixels = 0;
};

// The output pixels that show screen area `area` (clipped to the screen) in
// `view`: those whose nearest screen pixel lies inside it. Outputs of
// neighbouring areas tile without gaps or overlap.
PixelRect outputArea(const Viewport& view, int screenWidth, int screenHeight, PixelRect area);

// Copies what `screen` shows in `area` to the output pixels that show it
// (as outputArea, further clipped to `out`), each word ORed with `orBits`
// (an opaque alpha, where the output has one). Returns the output area.
PixelRect copyScaled(const ConstPixels& screen, PixelRect area, const Viewport& view,
                     const Pixels& out, std::uint32_t orBits = 0);

}  // namespace host
