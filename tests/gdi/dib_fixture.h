// Hand-made palettised DIBs: header, colour table and padded rows in one
// buffer, as a program reading a bitmap file holds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32.h"

namespace gdi_test {

struct Dib {
  std::vector<std::uint8_t> info;  // header and colour table
  std::vector<std::uint8_t> bits;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  const BITMAPINFO* bitmapInfo() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
  const BITMAPINFOHEADER* header() const { return &bitmapInfo()->bmiHeader; }
};

// `indices` top row first; `topDown` stores rows in that order (negative
// height), otherwise bottom row first.
inline Dib makeDib(int bitCount, int width, int height, const std::vector<int>& indices,
                   bool topDown) {
  Dib d;
  const int colours = 1 << bitCount;
  for (int i = 0; i < colours; ++i) {
    d.palette.push_back(static_cast<std::uint32_t>((i * 37 + 11) & 0xff) << 16 |
                        static_cast<std::uint32_t>((i * 91 + 5) & 0xff) << 8 |
                        static_cast<std::uint32_t>(255 - i));
  }
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = topDown ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bitCount);
  h.biCompression = BI_RGB;
  const int stride = ((width * bitCount + 31) / 32) * 4;
  h.biSizeImage = static_cast<DWORD>(stride * height);
  d.info.resize(sizeof h + colours * sizeof(RGBQUAD));
  std::memcpy(d.info.data(), &h, sizeof h);
  for (int i = 0; i < colours; ++i) {
    const std::uint32_t c = d.palette[static_cast<std::size_t>(i)];
    RGBQUAD q{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
    std::memcpy(d.info.data() + sizeof h + i * sizeof q, &q, sizeof q);
  }
  // Padding bytes hold junk so a decoder reading them shows up.
  d.bits.assign(static_cast<std::size_t>(stride * height), 0xa5);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = d.bits.data() + (topDown ? y : height - 1 - y) * stride;
    for (int x = 0; x < (width * bitCount + 7) / 8; ++x) row[x] = 0;
    for (int x = 0; x < width; ++x) {
      const int v = indices[static_cast<std::size_t>(y * width + x)];
      const int bit = x * bitCount;
      row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bitCount - bit % 8));
    }
  }
  return d;
}

}  // namespace gdi_test
