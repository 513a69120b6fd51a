// The system font's glyphs, generated at build time from a console font.
#pragma once

#include <cstdint>

namespace winsys::gdi::font_data {

extern const int kCellWidth;
extern const int kCellHeight;
extern const int kBytesPerRow;
extern const std::uint8_t kGlyphs[];  // 256 glyphs, kCellHeight rows of kBytesPerRow bytes

}  // namespace winsys::gdi::font_data
