/*
 * Paints the viewer's overlay straight into a 32-bit pixel band. paintOverlay first halves every
 * pixel's brightness, then writes the clock and a key legend in the system fixed font, then draws
 * the seek bar with its played part, the scene marks and a knob. Band clips every fill and glyph
 * pixel to the band, so callers may pass coordinates that fall partly outside it. overlayHeight
 * adds up padding, one text row and the mark height, which is the same vertical layout
 * paintOverlay uses.
 */
#include "platform/host/viewer/overlay.h"

#include <algorithm>
#include <cstdio>

#include "platform/winsys/gdi/gdi.h"

namespace host {
namespace {

constexpr int kPad = 6;
constexpr int kBarHeight = 4;
constexpr int kMarkHeight = 10;
constexpr std::uint32_t kText = 0xffffff;
constexpr std::uint32_t kTrack = 0x808080;
constexpr std::uint32_t kDone = 0xdfdfdf;
constexpr std::uint32_t kMark = 0xffff00;
constexpr std::uint32_t kKnob = 0xffffff;

struct Band {
  std::uint32_t* pixels;
  int stride;
  int width;
  int height;
  void fill(int x, int y, int w, int h, std::uint32_t colour) const {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
    for (int yy = y0; yy < y1; ++yy) {
      std::fill(pixels + static_cast<std::size_t>(yy) * stride + x0,
                pixels + static_cast<std::size_t>(yy) * stride + x1, colour);
    }
  }
  // Returns where the text ends.
  int text(int x, int y, const std::string& s, std::uint32_t colour) const {
    const winsys::gdi::Font& f = winsys::gdi::systemFixedFont();
    for (unsigned char c : s) {
      const std::uint8_t* glyph =
          f.glyphs + static_cast<std::size_t>(c) * f.cellHeight * f.bytesPerRow;
      for (int row = 0; row < f.cellHeight; ++row) {
        for (int col = 0; col < f.cellWidth; ++col) {
          // Each glyph row is bytesPerRow bytes with the leftmost column in the top bit; for
          // example, column 9 reads byte 1 with mask 0x80 >> 1.
          const std::uint8_t bits = glyph[row * f.bytesPerRow + col / 8];
          if (!(bits & (0x80 >> (col % 8)))) continue;
          const int px = x + col, py = y + row;
          if (px >= 0 && px < width && py >= 0 && py < height)
            pixels[static_cast<std::size_t>(py) * stride + px] = colour;
        }
      }
      x += f.cellWidth;
    }
    return x;
  }
};

}  // namespace

int overlayHeight() {
  return kPad + winsys::gdi::systemFixedFont().cellHeight + kPad + kMarkHeight + kPad;
}

std::string clockText(std::int64_t ms) {
  ms = std::max<std::int64_t>(ms, 0);
  char text[32];
  // For 65200 ms: 65200 / 60000 = 1, 65200 / 1000 % 60 = 5 and 65200 / 10 % 100 = 20, which gives
  // "1:05.20".
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms / 10 % 100));
  return text;
}

void paintOverlay(const OverlayState& state, std::uint32_t* pixels, int stride, int width,
                  int height) {
  const Band band{pixels, stride, width, height};
  // Half as bright: the program's picture still shows through.
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = pixels + static_cast<std::size_t>(y) * stride;
    // The mask clears the bit each channel would shift into its lower neighbour; for example,
    // 0xff8040 becomes 0x7f4020.
    for (int x = 0; x < width; ++x) row[x] = (row[x] >> 1) & 0x7f7f7f;
  }
  const int cell = winsys::gdi::systemFixedFont().cellHeight;
  std::string time = (state.paused ? "Paused  " : "") + clockText(state.positionMs);
  // Using the larger of length and position keeps the knob inside the bar once the run passes the
  // known length.
  const std::int64_t length = std::max(state.lengthMs, state.positionMs);
  if (state.lengthMs > 0) time += " / " + clockText(length);
  band.text(kPad, kPad, time, kText);
  const std::string keys = "F8 pause  PgUp/PgDn 5 s  , . tick  [ ] scene  Home start";
  const int keysWidth = static_cast<int>(keys.size()) * winsys::gdi::systemFixedFont().cellWidth;
  // The legend is drawn only if its left edge leaves more than 20 character cells for the clock
  // text.
  if (width - keysWidth - kPad > kPad + 40 * winsys::gdi::systemFixedFont().cellWidth / 2)
    band.text(width - keysWidth - kPad, kPad, keys, kTrack | 0x303030);

  const int barY = kPad + cell + kPad + (kMarkHeight - kBarHeight) / 2;
  const int barX = kPad;
  const int barW = width - 2 * kPad;
  band.fill(barX, barY, barW, kBarHeight, kTrack);
  // With no length to scale against, only the empty track shows; returning here also keeps xAt
  // from dividing by zero.
  if (length <= 0) return;
  const auto xAt = [&](std::int64_t ms) {
    // With barW 101 and length 10000, 5000 ms maps to barX + 50, and the full length maps to the
    // last pixel, barX + 100.
    return barX + static_cast<int>(std::clamp<std::int64_t>(ms, 0, length) * (barW - 1) / length);
  };
  const int now = xAt(state.positionMs);
  band.fill(barX, barY, now - barX, kBarHeight, kDone);
  for (std::int64_t s : state.scenes) {
    if (s >= 0) band.fill(xAt(s), barY - (kMarkHeight - kBarHeight) / 2, 2, kMarkHeight, kMark);
  }
  // The knob is 5 pixels wide, centred on the current position, and reaches 3 pixels above and
  // below the bar.
  band.fill(now - 2, barY - 3, 5, kBarHeight + 6, kKnob);
}

}  // namespace host
