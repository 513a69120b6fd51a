// make-picture-seeds DIR: writes small BMP files of every accepted kind, and
// a few refused ones, as the fuzzer's starting corpus.
#include <cstdio>
#include <string>

#include "tests/picture/bmp_builder.h"

namespace {

// Returns true only if every byte was written and the close succeeded. The file is closed even
// after a short write.
bool save(const std::string& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Each index is (x*5 + y*3) modulo the palette size; for example, at 4 bpp pixel (2, 1) gets 13. A
// top-down picture is stored with a negative height, as BMP marks that order.
bmptest::Bmp raw(int w, int h, int bpp, bool topDown) {
  bmptest::Indexes rows(h, std::vector<int>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) rows[y][x] = (x * 5 + y * 3) % (1 << bpp);
  }
  bmptest::Bmp b;
  b.width = w;
  b.height = topDown ? -h : h;
  b.bpp = bpp;
  b.palette = bmptest::rainbow(1 << bpp);
  b.bits = bmptest::packRows(rows, bpp, topDown);
  return b;
}

// The compressed bits are taken exactly as given, so malformed streams can be seeded. The depth is
// 4 for BI_RLE4 and 8 otherwise, with a full palette either way.
bmptest::Bmp rle(std::uint32_t compression, int w, int h, std::vector<std::uint8_t> data) {
  bmptest::Bmp b;
  b.width = w;
  b.height = h;
  b.bpp = compression == BI_RLE4 ? 4 : 8;
  b.compression = compression;
  b.palette = bmptest::rainbow(1 << b.bpp);
  b.bits = std::move(data);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // An 8 by 4 picture at 8 bpp has 32 pixel bytes, so cutting 12 from the end leaves the file
  // short of what its header promises.
  std::vector<std::uint8_t> cut = bmptest::encode(raw(8, 4, 8, false));
  cut.resize(cut.size() - 12);
  bmptest::Bmp forged = raw(6, 3, 4, false);
  // The size field claims a file far larger than the bytes that are written.
  forged.bfSize = 0xfffffff0;
  // The && chain stops at the first failed save, so later seeds are not attempted.
  const bool ok =
      save(dir, "raw1.bmp", bmptest::encode(raw(9, 3, 1, false))) &&
      save(dir, "raw4.bmp", bmptest::encode(raw(5, 3, 4, true))) &&
      save(dir, "raw8.bmp", bmptest::encode(raw(7, 4, 8, false))) &&
      save(dir, "raw8-cut.bmp", cut) &&
      save(dir, "raw4-forged-size.bmp", bmptest::encode(forged)) &&
      save(dir, "rle8.bmp", bmptest::encode(rle(BI_RLE8, 4, 3, {3, 5, 1, 6, 0, 0, 0, 2, 2, 0, 2, 7,
                                                                0, 0, 0, 3, 1, 2, 3, 0, 0, 1}))) &&
      save(dir, "rle4.bmp",
           bmptest::encode(
               rle(BI_RLE4, 5, 3, {5, 0x12, 0, 0, 0, 2, 1,    0,    0,    3, 0x34, 0x50,
                                   1, 0x66, 0, 0, 0, 5, 0x78, 0x9a, 0xb0, 0, 0,    1}))) &&
      save(dir, "rle8-overrun.bmp", bmptest::encode(rle(BI_RLE8, 4, 2, {0, 2, 5, 0})));
  // Exit status 2 means wrong usage, 1 means a seed could not be written, and 0 means every seed
  // was saved.
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the seeds into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
