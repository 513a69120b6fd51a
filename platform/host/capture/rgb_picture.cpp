/*
 * Enlarges 32-bit pixels by `scale` in both directions into a byte buffer, four bytes per word in
 * the pixel's own byte order. Only rows firstRow to endRow are rebuilt, unless the buffer's size
 * is not the expected one, in which case every row is. For example, width 2 at scale 3 gives rows
 * of 24 bytes: each word is written three times, and that row is then copied into the next two
 * output rows.
 */
#include "platform/host/capture/rgb_picture.h"

#include <algorithm>
#include <cstring>

namespace host {

void toEnlargedRgb(const std::uint32_t* pixels, int width, int height, int stride, int scale,
                   std::vector<unsigned char>* out, int firstRow, int endRow) {
  const std::size_t rowBytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(scale) * sizeof(std::uint32_t);
  const std::size_t size =
      rowBytes * static_cast<std::size_t>(height) * static_cast<std::size_t>(scale);
  int first = std::clamp(firstRow, 0, height), end = std::clamp(endRow, 0, height);
  // A buffer of any other size is resized, its contents cannot be relied on, and so the whole
  // picture is rebuilt.
  if (out->size() != size) {
    out->resize(size);
    first = 0;
    end = height;
  }
  for (int y = first; y < end; ++y) {
    const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    unsigned char* row =
        out->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(scale) * rowBytes;
    if (scale == 1) {
      std::memcpy(row, src, rowBytes);
      continue;
    }
    // Words are copied bytewise: the buffer need not be aligned for them.
    for (int x = 0; x < width; ++x) {
      for (int i = 0; i < scale; ++i) {
        std::memcpy(row + (static_cast<std::size_t>(x) * static_cast<std::size_t>(scale) +
                           static_cast<std::size_t>(i)) *
                              4,
                    &src[x], 4);
      }
    }
    // Later output rows of one screen row copy the first one rather than repeating the word loop.
    for (int i = 1; i < scale; ++i)
      std::memcpy(row + static_cast<std::size_t>(i) * rowBytes, row, rowBytes);
  }
}

}  // namespace host
