/*
 * Builds the fixed-cell system font once from the generated tables; text width is the byte count
 * times the cell width, and zero for null text.
 */
#include "platform/winsys/gdi/font_data.h"
#include "platform/winsys/gdi/gdi.h"

namespace winsys::gdi {

const Font& systemFixedFont() {
  static const Font font{font_data::kCellWidth, font_data::kCellHeight, font_data::kGlyphs,
                         font_data::kBytesPerRow};
  return font;
}

int textWidth(const char* text, int length) {
  if (!text || length <= 0) return 0;
  return length * systemFixedFont().cellWidth;
}

}  // namespace winsys::gdi
