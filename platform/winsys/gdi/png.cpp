/*
 * Encodes 0x00RRGGBB pixel rows as an RGB PNG in memory with libpng, and writes byte buffers to
 * files. encodePng checks its arguments and allocates the row buffer. encodeRows then makes every
 * libpng call under one setjmp: libpng's error callback copies the message into a Failure and
 * longjmps back, where the write structs are destroyed and false is returned. The encoded bytes
 * build up in the caller's vector through appendData.
 */
#include "platform/winsys/gdi/png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace winsys::gdi {
namespace {

// The io pointer is the output vector passed to png_set_write_fn, so each chunk libpng emits is
// appended in order.
void appendData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// libpng's message may live in the write struct; it is copied out before
// the struct goes.
struct Failure {
  char text[160] = "libpng failed";
};

// Never returns normally; it longjmps to the setjmp in encodeRows. snprintf with %s cuts a long
// message to 159 characters plus the terminator.
void onError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  std::snprintf(failure->text, sizeof failure->text, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped and do not stop the encode.
void onWarning(png_structp, png_const_charp) {}

// Kept apart so that nothing with a destructor lives across libpng's
// longjmp. False, with the reason in `failure`, on failure.
bool encodeRows(const std::uint32_t* pixels, int width, int height, int stridePixels, png_byte* row,
                std::vector<unsigned char>* out, Failure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure->text, sizeof failure->text, "out of memory");
    return false;
  }
  // A libpng error after this point lands here with both structs freed; the row buffer and vector
  // belong to the caller.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, appendData, noFlush);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(y) * stridePixels;
    png_byte* dst = row;
    // Each pixel becomes three bytes R, G, B and the top byte is dropped; for example, 0x00123456
    // gives 0x12, 0x34, 0x56.
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = src[x];
      *dst++ = static_cast<png_byte>(p >> 16);
      *dst++ = static_cast<png_byte>(p >> 8);
      *dst++ = static_cast<png_byte>(p);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<unsigned char> encodePng(const std::uint32_t* pixels, int width, int height,
                                     int stridePixels, std::string* error) {
  std::vector<unsigned char> out;
  // A stride smaller than the width would make rows overlap.
  if (!pixels || width <= 0 || height <= 0 || stridePixels < width) {
    if (error) *error = "PNG encoding failed: no pixels, or an empty or malformed image";
    return out;
  }
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  Failure failure;
  if (!encodeRows(pixels, width, height, stridePixels, row.data(), &out, &failure)) {
    if (error) *error = std::string("PNG encoding failed: ") + failure.text;
    out.clear();
  }
  return out;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes,
               std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  // An empty buffer still creates or truncates the file.
  const bool wrote = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, f) == 1;
  // errno is saved before fclose can change it, so a failed write reports its own reason.
  const int writeErrno = errno;
  if (std::fclose(f) != 0 || !wrote) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(wrote ? errno : writeErrno);
    return false;
  }
  return true;
}

}  // namespace winsys::gdi
