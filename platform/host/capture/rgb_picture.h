// The screen enlarged by nearest neighbour and kept as it is, 0x00RRGGBB
// words (the bytes B, G, R, 0), for the lossless video: done here rather
// than in ffmpeg, and only for the rows that changed.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// Writes the screen, each pixel `scale` x `scale` times, into `out` as
// bytes. `pixels` has rows `stride` words apart. When `out` already holds
// a screen of this size at this scale, only what screen rows firstRow to
// endRow - 1 show is written again; otherwise `out` is resized and written
// whole.
void toEnlargedRgb(const std::uint32_t* pixels, int width, int height, int stride, int scale,
                   std::vector<unsigned char>* out, int firstRow = 0, int endRow = 1 << 30);

}  // namespace host
