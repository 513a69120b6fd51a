#include "picture/bitmap_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const long MaxSide = 16384;
const int FileHeaderSize = 14;
const int InfoHeaderSize = 40;

struct BitmapFileHeader {
  DWORD bfSize;
  DWORD bfOffBits;
};

DWORD ReadDword(const unsigned char* p) {
  return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

WORD ReadWord(const unsigned char* p) {
  return WORD(p[0] | p[1] << 8);
}

void ParseInfoHeader(const unsigned char* p, BITMAPINFOHEADER* h) {
  h->biSize = ReadDword(p);
  h->biWidth = LONG(ReadDword(p + 4));
  h->biHeight = LONG(ReadDword(p + 8));
  h->biPlanes = ReadWord(p + 12);
  h->biBitCount = ReadWord(p + 14);
  h->biCompression = ReadDword(p + 16);
  h->biSizeImage = ReadDword(p + 20);
  h->biXPelsPerMeter = LONG(ReadDword(p + 24));
  h->biYPelsPerMeter = LONG(ReadDword(p + 28));
  h->biClrUsed = ReadDword(p + 32);
  h->biClrImportant = ReadDword(p + 36);
}

// The bytes the bitmap creation reads from the pixel block, or 0 for a
// header that is refused before anything is allocated.
std::int64_t PixelBytesNeeded(const BITMAPINFOHEADER& h) {
  if (h.biSize != InfoHeaderSize || h.biPlanes != 1) return 0;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8) return 0;
  if (h.biWidth <= 0 || h.biWidth > MaxSide) return 0;
  if (h.biHeight == 0 || h.biHeight > MaxSide || h.biHeight < -MaxSide) return 0;
  std::int64_t rows = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
  if (h.biCompression == BI_RGB)
    return rows * ((std::int64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4);
  if (h.biCompression != BI_RLE8 && h.biCompression != BI_RLE4) return 0;
  // No encoding of the bitmap needs more than a two-byte run per pixel, an
  // end of line per row and an end of bitmap; a larger size is forged.
  std::int64_t most = 2 * std::int64_t(h.biWidth) * rows + 2 * rows + 2;
  if (h.biSizeImage > most) return 0;
  return h.biSizeImage;
}

// Bytes from the current position to the end of the file, or -1 if the file
// cannot tell.
std::int64_t BytesLeft(FILE* file) {
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0) return -1;
  return end < here ? 0 : std::int64_t(end) - here;
}

// Makes the bitmap from the file, or returns null. The file stays open.
HBITMAP ReadBitmap(FILE* file, HDC dc) {
  unsigned char fileBytes[FileHeaderSize];
  unsigned char infoBytes[InfoHeaderSize];
  if (std::fread(fileBytes, 1, FileHeaderSize, file) != FileHeaderSize) return nullptr;
  if (std::fread(infoBytes, 1, InfoHeaderSize, file) != InfoHeaderSize) return nullptr;
  BitmapFileHeader fileHeader;
  fileHeader.bfSize = ReadDword(fileBytes + 2);
  fileHeader.bfOffBits = ReadDword(fileBytes + 10);
  BITMAPINFOHEADER header;
  ParseInfoHeader(infoBytes, &header);

  std::int64_t needed = PixelBytesNeeded(header);
  if (needed == 0) return nullptr;

  int colours = 1 << header.biBitCount;
  std::size_t infoSize = InfoHeaderSize + 4 * std::size_t(colours);
  unsigned char* info = static_cast<unsigned char*>(std::calloc(infoSize, 1));
  if (!info) return nullptr;
  std::memcpy(info, &header, InfoHeaderSize);
  // A table cut short keeps zeros in the entries not read.
  std::size_t tableRead = std::fread(info + InfoHeaderSize, 1, infoSize - InfoHeaderSize, file);
  (void)tableRead;

  // The pixel array's size from the file header, never smaller than what the
  // creation reads and never beyond what the file still holds.
  std::int64_t declared = std::int64_t(fileHeader.bfSize) - std::int64_t(fileHeader.bfOffBits);
  std::int64_t blockSize = needed;
  if (declared > needed) {
    std::int64_t left = BytesLeft(file);
    std::int64_t extra = declared < left ? declared : left;
    if (extra > blockSize) blockSize = extra;
  }
  unsigned char* pixels = static_cast<unsigned char*>(std::calloc(std::size_t(blockSize), 1));
  if (!pixels) {
    std::free(info);
    return nullptr;
  }
  // Read from where the table ended; a short read leaves zeros.
  std::size_t pixelsRead = std::fread(pixels, 1, std::size_t(blockSize), file);
  (void)pixelsRead;

  HBITMAP bitmap = CreateDIBitmap(dc, &header, CBM_INIT, pixels,
                                  reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
  std::free(info);
  std::free(pixels);
  return bitmap;
}

}  // namespace

int DrawBitmapFile(HWND window, HDC dc, const char* path, int x, int y) {
  (void)window;
  if (!path) return 0;
  FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  HBITMAP bitmap = ReadBitmap(file, dc);
  std::fclose(file);
  if (!bitmap) return 0;

  int drawn = 0;
  HDC memory = CreateCompatibleDC(dc);
  if (memory) {
    SelectObject(memory, bitmap);
    BITMAP size;
    std::memset(&size, 0, sizeof size);
    if (GetObjectA(bitmap, sizeof size, &size) != 0 &&
        BitBlt(dc, x, y, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY)) {
      drawn = 1;
    }
    DeleteDC(memory);
  }
  DeleteObject(bitmap);
  return drawn;
}
