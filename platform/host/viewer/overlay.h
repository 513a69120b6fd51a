// The viewer's overlay over the bottom of the shown picture: where the run
// stands, a seek bar with the scenes marked, and the viewer's keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace host {

struct OverlayState {
  std::int64_t positionMs = 0;
  std::int64_t lengthMs = 0;             // 0: not known yet
  std::span<const std::int64_t> scenes;  // instants, -1 where not known
  bool paused = false;
};

// The band's height in pixels.
int overlayHeight();
// "1:05.20": minutes, seconds and hundredths.
std::string clockText(std::int64_t ms);
// Paints the overlay over the band, darkening what lies beneath.
void paintOverlay(const OverlayState& state, std::uint32_t* band, int stride, int width,
                  int height);

}  // namespace host
