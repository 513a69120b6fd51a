// The window's icon: the first letter of the title card's logo, shrunk.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/live/blit.h"

namespace host {

// Where the first letter sits on the title card (tools/quimbel2 paints it
// there), as a square that frames it.
inline constexpr PixelRect kIconSource{18, 52, 96, 96};
inline constexpr int kIconSize = 64;

// `area` of `from` shrunk to width x height by averaging what each output
// pixel covers (fractional edges weighted), channel by channel, of
// 0xAARRGGBB words. Empty if the area does not lie inside `from`.
std::vector<std::uint32_t> shrink(const ConstPixels& from, PixelRect area, int width, int height);

}  // namespace host
