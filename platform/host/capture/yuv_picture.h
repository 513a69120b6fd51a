// The screen as a video encoder takes it: enlarged by nearest neighbour and
// converted to planar 4:2:0 Y'CbCr, BT.709 in the limited range, each value
// correctly rounded. Done here rather than in ffmpeg, and only for pictures
// that changed.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// The picture's size for a screen side at `scale`: 4:2:0 needs even sides,
// so an odd result gains one black line.
int yuvSide(int screenSide, int scale);

// Writes the Y, Cb and Cr planes one after the other into `out`. `pixels`
// are 0x00RRGGBB words, rows `stride` words apart. Where a 2x2 block of
// output pixels covers more than one screen pixel (odd scales) its chroma
// is their average.
//
// When `out` already holds a screen of this size converted at this scale,
// only what screen rows firstRow to endRow - 1 show is written again: the
// rest is taken to be unchanged. Otherwise `out` is resized and written whole.
void toYuv420(const std::uint32_t* pixels, int width, int height, int stride, int scale,
              std::vector<unsigned char>* out, int firstRow = 0, int endRow = 1 << 30);

}  // namespace host
