// Small BMP files built byte by byte, for the picture tests and the fuzz
// corpus. Every field can be forged.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win32.h"

namespace bmptest {

// Colour-table indexes, top row first.
using Indexes = std::vector<std::vector<int>>;

struct Bmp {
  int width = 0;
  int height = 0;  // negative: top-down
  int bpp = 8;
  std::uint32_t compression = BI_RGB;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB; missing entries are written as 0
  std::vector<std::uint8_t> bits;      // the pixel array as stored
  std::optional<std::uint32_t> bfSize;
  std::optional<std::uint32_t> bfOffBits;
  std::optional<std::uint32_t> biSize;
  std::optional<std::uint16_t> planes;
  std::optional<std::uint32_t> sizeImage;
  std::uint32_t clrUsed = 0;
};

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// The whole file: file header, info header, 2^bpp table entries, pixels.
inline std::vector<std::uint8_t> encode(const Bmp& b) {
  const std::uint32_t entries = b.bpp >= 1 && b.bpp <= 8 ? 1u << b.bpp : 0u;
  const std::uint32_t offBits = 54 + 4 * entries;
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  put32(out, b.bfSize.value_or(offBits + static_cast<std::uint32_t>(b.bits.size())));
  put32(out, 0);
  put32(out, b.bfOffBits.value_or(offBits));
  put32(out, b.biSize.value_or(40));
  put32(out, static_cast<std::uint32_t>(b.width));
  put32(out, static_cast<std::uint32_t>(b.height));
  put16(out, b.planes.value_or(1));
  put16(out, static_cast<std::uint32_t>(b.bpp));
  put32(out, b.compression);
  put32(out, b.sizeImage.value_or(static_cast<std::uint32_t>(b.bits.size())));
  put32(out, 2835);
  put32(out, 2835);
  put32(out, b.clrUsed);
  put32(out, 0);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t c = i < b.palette.size() ? b.palette[i] : 0;
    out.push_back(static_cast<std::uint8_t>(c));        // blue
    out.push_back(static_cast<std::uint8_t>(c >> 8));   // green
    out.push_back(static_cast<std::uint8_t>(c >> 16));  // red
    out.push_back(0);
  }
  out.insert(out.end(), b.bits.begin(), b.bits.end());
  return out;
}

// Uncompressed rows as stored: bottom row first unless top-down, each row
// padded to 4 bytes, the leftmost pixel in the high bits.
inline std::vector<std::uint8_t> packRows(const Indexes& rows, int bpp, bool topDown) {
  std::vector<std::uint8_t> out;
  const int height = static_cast<int>(rows.size());
  for (int r = 0; r < height; ++r) {
    const std::vector<int>& row = rows[topDown ? r : height - 1 - r];
    const std::size_t stride = (row.size() * bpp + 31) / 32 * 4;
    std::vector<std::uint8_t> bytes(stride, 0);
    for (std::size_t x = 0; x < row.size(); ++x) {
      const std::size_t bit = x * bpp;
      bytes[bit / 8] |= static_cast<std::uint8_t>(row[x] << (8 - bpp - bit % 8));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// A table of distinct colours, none of them black.
inline std::vector<std::uint32_t> rainbow(int entries) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < entries; ++i) {
    out.push_back(static_cast<std::uint32_t>((i * 37 + 11) & 0xff) << 16 |
                  static_cast<std::uint32_t>((i * 91 + 60) & 0xff) << 8 |
                  static_cast<std::uint32_t>((i * 53 + 200) & 0xff));
  }
  return out;
}

}  // namespace bmptest
