/*
 * Writes the kWidth by kHeight picture as an 8-bit palettized BMP. The file is a 14-byte file
 * header, a 40-byte info header, a 256-entry colour table and the index rows. All of it is
 * assembled in memory and written in one call. Rows go bottom first, each padded with zeros to a
 * multiple of four bytes.
 */
#include <cstdio>

#include "picture/art/canvas.h"

namespace quimbel2 {
namespace {

// Writes little-endian, low byte first. Only the low 16 bits of v are written.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

bool writeBmp(const char* path, const std::uint32_t palette[256],
              const std::vector<std::uint8_t>& indexes) {
  // Rounds the row length up to four bytes: a width of 641 gives a stride of 644.
  const std::uint32_t stride = (kWidth + 3) / 4 * 4;
  const std::uint32_t imageSize = stride * kHeight;
  const std::uint32_t offBits = 14 + 40 + 256 * 4;
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  put32(out, offBits + imageSize);
  put32(out, 0);
  put32(out, offBits);
  put32(out, 40);
  put32(out, kWidth);
  put32(out, kHeight);  // positive: bottom row first
  put16(out, 1);
  put16(out, 8);
  put32(out, 0);  // uncompressed
  put32(out, imageSize);
  put32(out, 2835);  // 72 dots per inch
  put32(out, 2835);
  put32(out, 256);
  put32(out, 0);
  for (int i = 0; i < 256; ++i) {
    // Palette entries are 0xRRGGBB. The file wants blue, green and red, then a zero byte.
    out.push_back(static_cast<std::uint8_t>(palette[i]));
    out.push_back(static_cast<std::uint8_t>(palette[i] >> 8));
    out.push_back(static_cast<std::uint8_t>(palette[i] >> 16));
    out.push_back(0);
  }
  for (int y = kHeight - 1; y >= 0; --y) {
    const std::uint8_t* row = indexes.data() + static_cast<std::size_t>(y) * kWidth;
    out.insert(out.end(), row, row + kWidth);
    out.resize(out.size() + (stride - kWidth), 0);
  }
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // True only if every byte was written and fclose succeeded.
  return std::fclose(file) == 0 && written;
}

}  // namespace quimbel2
