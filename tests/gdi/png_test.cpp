/*
 * Tests PNG encoding and file writing. encodePng turns strided 32-bit pixels into PNG bytes, and
 * writeFile stores them. The tests require identical bytes for identical input, a round trip
 * through libpng's simplified reader that recovers each pixel's low 24 bits, and error messages
 * for bad input and unwritable paths.
 */
#include "platform/winsys/gdi/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using winsys::gdi::encodePng;
using winsys::gdi::writeFile;

std::vector<unsigned char> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes, so it can be compared with what was written.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string tempPath(const char* name) {
  // Places files under the gtest temporary directory.
  return (std::filesystem::path(::testing::TempDir()) / name).string();
}

// Pixels of every channel value, with the bytes past each row (and the
// unused top byte) set to garbage the encoder must not read into the image.
std::vector<std::uint32_t> pattern(int w, int h, int stride) {
  // Starts every word, padding included, at a filler value. Channel values stay within a byte for
  // the cases used: x*7 reaches 252 at x = 36, and y*23 reaches 230 at y = 10.
  std::vector<std::uint32_t> px(static_cast<std::size_t>(stride) * h, 0xdeadbeef);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<std::size_t>(y * stride + x)] =
          0xff000000u | static_cast<std::uint32_t>(x * 7) << 16 |
          static_cast<std::uint32_t>(y * 23) << 8 | static_cast<std::uint32_t>((x * y) & 0xff);
  return px;
}

// Decodes a PNG file into 0x00RRGGBB pixels, checking it is RGB without alpha.
std::vector<std::uint32_t> decode(const std::string& path, int w, int h) {
  png_image read{};
  // The simplified libpng API requires a zeroed struct with its version set.
  read.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&read, path.c_str())) {
    ADD_FAILURE() << read.message;
    return {};
  }
  EXPECT_EQ(read.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "RGB, no alpha";
  EXPECT_EQ(static_cast<int>(read.width), w);
  EXPECT_EQ(static_cast<int>(read.height), h);
  // Asks for 8-bit RGB output, so each pixel is three bytes whatever the file stores.
  read.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(read));
  // A row stride of 0 tells libpng the rows are packed.
  if (!png_image_finish_read(&read, nullptr, rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << read.message;
    return {};
  }
  std::vector<std::uint32_t> out;
  // Packs each byte triple into 0x00RRGGBB, the form the source pixels have once masked.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back(static_cast<std::uint32_t>(rgb[i]) << 16 |
                  static_cast<std::uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2]);
  return out;
}

TEST(Png, ReadsBackAsThePixelsWithIdenticalBytesEachTime) {
  struct Case {
    int w, h, stride;
  };
  // Covers packed rows, a stride of 9 that leaves 2 garbage pixels after each 7-pixel row, and a
  // single pixel.
  for (const Case c : {Case{37, 11, 37}, Case{7, 5, 9}, Case{1, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "/" + std::to_string(c.stride));
    const std::vector<std::uint32_t> px = pattern(c.w, c.h, c.stride);
    std::string error;
    const std::vector<unsigned char> bytes = encodePng(px.data(), c.w, c.h, c.stride, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    // Encoding again without an error pointer must give byte-for-byte the same output.
    EXPECT_EQ(encodePng(px.data(), c.w, c.h, c.stride), bytes);

    const std::string path = tempPath("gdi_png.png");
    ASSERT_TRUE(writeFile(path, bytes, &error)) << error;
    EXPECT_EQ(bytesOf(path), bytes);
    const std::vector<std::uint32_t> got = decode(path, c.w, c.h);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(c.w * c.h));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(got[static_cast<std::size_t>(y * c.w + x)],
                  px[static_cast<std::size_t>(y * c.stride + x)] & 0xffffff)
            << x << "," << y;
    std::filesystem::remove(path);
  }
}

TEST(Png, ReportsWhyItFailed) {
  const std::vector<std::uint32_t> px(4, 0);
  struct Case {
    const char* name;
    const std::uint32_t* pixels;
    int w, h, stride;
  };
  // Null pixels, zero width, zero height, and a stride shorter than the width each give an empty
  // result and an error naming PNG.
  for (const Case c : {Case{"no pixels", nullptr, 2, 2, 2}, Case{"no width", px.data(), 0, 2, 2},
                       Case{"no height", px.data(), 2, 0, 2},
                       Case{"stride short of the width", px.data(), 2, 2, 1}}) {
    std::string error;
    EXPECT_TRUE(encodePng(c.pixels, c.w, c.h, c.stride, &error).empty()) << c.name;
    EXPECT_NE(error.find("PNG"), std::string::npos) << c.name << ": " << error;
  }
  const std::string path = tempPath("no/such/dir/out.png");
  std::string error;
  // A missing directory makes writeFile fail, and the message must name the path.
  EXPECT_FALSE(writeFile(path, encodePng(px.data(), 2, 2, 2), &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
