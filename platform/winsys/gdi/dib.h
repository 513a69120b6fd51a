// Decoding of palettised device-independent bitmaps, for CreateDIBitmap.
// Input comes from files the program reads, so every size, run and delta is
// checked against the bitmap's bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace winsys::gdi {

struct DecodedDib {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// Bytes the decoder reads from `bits` for this header: the pixel array's size
// for uncompressed data, biSizeImage for run-length data; 0 if the header is
// refused.
std::size_t dibBitsSize(const BITMAPINFOHEADER& header);

// Decodes a 1-, 4- or 8-bit DIB (BI_RGB, BI_RLE8, BI_RLE4) with its colour
// table (2^biBitCount entries after the header in `info`) and `bitsSize`
// bytes of pixel data. Returns false, with a reason, for anything outside
// that layout or any run or delta that leaves the bitmap.
bool decodeDib(const BITMAPINFO& info, const void* bits, std::size_t bitsSize, DecodedDib* out,
               std::string* why);

}  // namespace winsys::gdi
