#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/winsys/gdi/gdi.h"

namespace winsys::gdi {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void onPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = std::string("PNG encoding failed: ") + message;
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Kept apart from writePng so no object with a destructor lives across the
// longjmp.
bool encode(std::FILE* file, int width, int height, const std::vector<png_bytep>& rows,
            std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, onPngError, onPngWarning);
  if (!png) {
    if (error) *error = "PNG encoding failed: out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (error && !info) *error = "PNG encoding failed: out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(pixman_image_t* image, const char* path, std::string* error) {
  if (!image || !path) {
    if (error) *error = "no image or no path to write";
    return false;
  }
  if (pixman_image_get_format(image) != PIXMAN_x8r8g8b8 &&
      pixman_image_get_format(image) != PIXMAN_a8r8g8b8) {
    if (error) *error = "only 32-bit RGB images can be written";
    return false;
  }
  const int w = pixman_image_get_width(image);
  const int h = pixman_image_get_height(image);
  if (w <= 0 || h <= 0) {
    if (error) *error = "the image is empty";
    return false;
  }
  const std::uint32_t* data = pixman_image_get_data(image);
  const int stride = pixman_image_get_stride(image) / 4;
  std::vector<png_byte> rgb(static_cast<std::size_t>(w) * h * 3);
  std::vector<png_bytep> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    png_bytep row = rgb.data() + static_cast<std::size_t>(y) * w * 3;
    rows[static_cast<std::size_t>(y)] = row;
    const std::uint32_t* src = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      row[x * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(src[x]);
    }
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "wb"));
  if (!file) {
    if (error)
      *error = std::string("cannot open ") + path + " for writing: " + std::strerror(errno);
    return false;
  }
  if (!encode(file.get(), w, h, rows, error)) return false;
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    if (error) *error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    return false;
  }
  if (std::fclose(file.release()) != 0) {
    if (error) *error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace winsys::gdi
