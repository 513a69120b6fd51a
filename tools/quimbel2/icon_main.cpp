// draw-icon SIZE OUT.png: the program's icon as an RGBA PNG, the same bytes
// on every run.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "picture/art/icon.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes a size by size 8-bit RGBA PNG from rgba, which holds size*size*4 bytes row after row from
// the top. libpng reports errors by longjmp back to the setjmp, which frees both structs and
// returns false. FileCloser then closes the file.
bool writePng(const char* path, int size, const std::vector<std::uint8_t>& rgba) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // This must come after both structs exist and before any other libpng call on png, since errors
  // jump here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  const auto side = static_cast<png_uint_32>(size);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    // Row y starts at byte y*side*4: side pixels of four bytes each.
    png_write_row(png, &rgba[static_cast<std::size_t>(y) * side * 4]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // release hands back the file so that its close result decides the return value.
  return std::fclose(file.release()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIZE OUT.png\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[1], &end, 10);
  // The end check rejects trailing text such as "32px". An empty argument gives 0, which fails the
  // range.
  if (*end != '\0' || size < 8 || size > 1024) {
    std::fprintf(stderr, "%s: the size must be a whole number from 8 to 1024\n", argv[0]);
    return 2;
  }
  const int side = static_cast<int>(size);
  if (!writePng(argv[2], side, quimbel2::drawIcon(side))) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
