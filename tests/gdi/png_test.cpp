#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/gdi/fixture.h"

namespace {

std::vector<char> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string tempPath(const char* name) {
  return (std::filesystem::path(::testing::TempDir()) / name).string();
}

TEST(WritePng, ReadsBackAsTheImageWithIdenticalBytesEachTime) {
  const int w = 37, h = 11;
  pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, nullptr, 0);
  std::uint32_t* d = pixman_image_get_data(image);
  const int stride = pixman_image_get_stride(image) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      d[y * stride + x] = 0xff000000u | static_cast<std::uint32_t>(x * 7) << 16 |
                          static_cast<std::uint32_t>(y * 23) << 8 |
                          static_cast<std::uint32_t>((x * y) & 0xff);
  const std::string a = tempPath("gdi_png_a.png"), b = tempPath("gdi_png_b.png");
  std::string error;
  ASSERT_TRUE(winsys::gdi::writePng(image, a.c_str(), &error)) << error;
  ASSERT_TRUE(winsys::gdi::writePng(image, b.c_str(), &error)) << error;
  EXPECT_EQ(bytesOf(a), bytesOf(b));

  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, a.c_str())) << read.message;
  EXPECT_EQ(read.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "RGB, no alpha";
  ASSERT_EQ(static_cast<int>(read.width), w);
  ASSERT_EQ(static_cast<int>(read.height), h);
  read.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, rgb.data(), 0, nullptr)) << read.message;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
      const std::uint32_t got = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      ASSERT_EQ(got, d[y * stride + x] & 0xffffff) << x << "," << y;
    }
  }
  pixman_image_unref(image);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

TEST(WritePng, ReportsWhyItFailed) {
  pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, 2, 2, nullptr, 0);
  const std::string path = tempPath("no/such/dir/out.png");
  std::string error;
  EXPECT_FALSE(winsys::gdi::writePng(image, path.c_str(), &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(winsys::gdi::writePng(nullptr, path.c_str(), &error));
  EXPECT_FALSE(error.empty());
  pixman_image_unref(image);
}

}  // namespace
