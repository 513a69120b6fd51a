/*
 * Encodes a screen of 32-bit pixels as an 8-bit RGB PNG held in memory. libpng delivers its output
 * through appendData into the vector set at png_set_write_fn, and any libpng error comes back
 * through the setjmp branch. writeFile then stores the bytes, and the same bytes can be stored
 * again without encoding.
 */
#include "platform/host/capture/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {
namespace {

// The io pointer is the output vector passed to png_set_write_fn.
void appendData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

}  // namespace

bool encodePng(const winsys::ScreenView& view, std::vector<unsigned char>* out,
               std::string* error) {
  out->clear();
  if (!view.pixels || view.width <= 0 || view.height <= 0) {
    *error = "there is no screen to save";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // When the write struct could not be made, png is null and so is info, and the destroy call
  // below takes both cases.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory encoding a PNG";
    return false;
  }
  std::vector<png_byte> row(static_cast<std::size_t>(view.width) * 3);
  // libpng reports errors by longjmp; nothing with a destructor is created
  // between here and the end of the encoding.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "encoding a PNG failed";
    return false;
  }
  png_set_write_fn(png, out, appendData, noFlush);
  // Fastest compression with no row filtering, trading file size for speed.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, view.width, view.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < view.height; ++y) {
    const std::uint32_t* src = view.pixels + static_cast<std::size_t>(y) * view.stridePixels;
    png_byte* dst = row.data();
    for (int x = 0; x < view.width; ++x) {
      // Only the low three bytes are used, as red, green and blue; 0x00336699 becomes 0x33, 0x66,
      // 0x99.
      const std::uint32_t p = src[x];
      *dst++ = static_cast<png_byte>(p >> 16);
      *dst++ = static_cast<png_byte>(p >> 8);
      *dst++ = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes,
               std::string* error) {
  // "wb" truncates any file already at the path.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // An empty vector writes nothing and counts as success.
  const bool wrote = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, f) == 1;
  // fclose is checked too, because buffered data may only fail to write when the file is closed.
  if (std::fclose(f) != 0 || !wrote) {
    *error = "writing " + path + " failed";
    return false;
  }
  return true;
}

}  // namespace host
