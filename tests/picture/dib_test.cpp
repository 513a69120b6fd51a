/*
 * Tests decodeDib and dibBitsSize on BMP files that bmptest builds. split() cuts each file into
 * its info block and its pixel bytes, which decodeDib receives apart, as a caller holding separate
 * blocks would pass them. Decoded pixels are expected top row first, whatever the file's
 * orientation, and each one is compared with the palette colour of its index through colours().
 * The cases cover uncompressed 1, 4 and 8 bpp, RLE8 and RLE4 escapes, refused headers and run
 * data, short pixel buffers, the 16384 side limit, and the byte count dibBitsSize derives from a
 * header.
 */
#include "platform/winsys/gdi/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/picture/bmp_builder.h"

namespace {

using bmptest::Bmp;
using bmptest::Indexes;
using winsys::gdi::DecodedDib;
using winsys::gdi::decodeDib;
using winsys::gdi::dibBitsSize;

// The info block (header and table) and the pixel bytes of a built file, each
// in a block of its own as a caller would hold them.
struct Parts {
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> bits;
  // The info block starts at file offset 14, so the BITMAPINFOHEADER lies at info[0] with the
  // colour table right after it.
  const BITMAPINFO& bitmapInfo() const { return *reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

Parts split(const Bmp& b) {
  const std::vector<std::uint8_t> file = bmptest::encode(b);
  // Four bytes per table entry, 2^bpp entries for 1 to 8 bpp: 4 bpp gives 64, so info is file
  // bytes 14 to 117. For other depths encode writes no table, so the 4 bytes taken here are the
  // first pixel bytes.
  const std::size_t table = b.bpp >= 1 && b.bpp <= 8 ? 4u << b.bpp : 4;
  Parts p;
  p.info.assign(file.begin() + 14, file.begin() + 54 + table);
  p.bits.assign(file.begin() + 54 + table, file.end());
  return p;
}

// Flattens the rows top row first, mapping each index through the palette; every index must be
// inside the palette.
std::vector<std::uint32_t> colours(const Indexes& rows, const std::vector<std::uint32_t>& palette) {
  std::vector<std::uint32_t> out;
  for (const auto& row : rows) {
    for (int i : row) out.push_back(palette[i]);
  }
  return out;
}

// The bit count passed is exactly the bytes that follow the table in the built file.
bool decode(const Bmp& b, DecodedDib* out, std::string* why) {
  const Parts p = split(b);
  return decodeDib(p.bitmapInfo(), p.bits.data(), p.bits.size(), out, why);
}

struct RawCase {
  const char* name;
  int bpp;
  bool topDown;
  Indexes rows;
};

// Strides: 9 pixels at 1 bpp give (9+31)/32*4 = 4 bytes, 32 pixels fill one word with no pad, 5 at
// 4 bpp give 4 bytes, and 7 at 8 bpp give 8 bytes.
TEST(DibDecode, UncompressedDepthsOrientationsAndPadding) {
  const RawCase cases[] = {
      {"1bpp odd width bottom-up",
       1,
       false,
       {{1, 0, 1, 1, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}}},
      {"1bpp whole word top-down", 1, true, {std::vector<int>(32, 1), std::vector<int>(32, 0)}},
      {"4bpp odd width top-down",
       4,
       true,
       {{1, 2, 3, 4, 5}, {15, 14, 13, 12, 11}, {0, 7, 0, 7, 0}}},
      {"4bpp bottom-up", 4, false, {{9, 10, 11}, {12, 13, 14}}},
      {"8bpp bottom-up",
       8,
       false,
       {{0, 1, 2, 3, 4, 5, 6},
        {255, 254, 13, 10, 26, 128, 7},
        {1, 1, 1, 1, 1, 1, 1},
        {200, 100, 50, 25, 12, 6, 3}}},
      {"8bpp single pixel top-down", 8, true, {{77}}},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bmp b;
    b.bpp = c.bpp;
    b.width = static_cast<int>(c.rows[0].size());
    // A negative height marks the rows as stored top-down, yet out.height is expected as the
    // positive row count.
    b.height = c.topDown ? -static_cast<int>(c.rows.size()) : static_cast<int>(c.rows.size());
    // Distinct non-black entries make a wrong index or a zeroed pixel show up as a wrong colour.
    b.palette = bmptest::rainbow(1 << c.bpp);
    b.bits = bmptest::packRows(c.rows, c.bpp, c.topDown);
    DecodedDib out;
    std::string why;
    ASSERT_TRUE(decode(b, &out, &why)) << why;
    EXPECT_EQ(out.width, b.width);
    EXPECT_EQ(out.height, static_cast<int>(c.rows.size()));
    EXPECT_EQ(out.pixels, colours(c.rows, b.palette));
  }
}

struct RleCase {
  const char* name;
  std::uint32_t compression;
  int width;
  Indexes rows;  // expected, top row first
  std::vector<std::uint8_t> data;
};

// In the first case, 3,5 and 1,6 fill the bottom row, and 0,0 moves up a row. Then 0,2,2,0 skips
// two pixels, 2,7 writes the two 7s and 0,0 moves up again. Finally 0,3 copies 1,2,3 plus one pad
// byte, and 0,1 ends the bitmap, so x=3 of the top row is never written and reads as index 0.
TEST(DibDecode, RunLengthEscapesAndUnwrittenPixels) {
  const RleCase cases[] = {
      {"rle8 runs, delta, end of line, padded absolute run",
       BI_RLE8,
       4,
       {{1, 2, 3, 0}, {0, 0, 7, 7}, {5, 5, 5, 6}},
       {3, 5, 1, 6, 0, 0,          // bottom row
        0, 2, 2, 0, 2, 7, 0, 0,    // delta right by two, a run, end of line
        0, 3, 1, 2, 3, 0, 0, 1}},  // odd absolute run and its pad, end
      {"rle8 delta upwards, data ends without end of bitmap",
       BI_RLE8,
       3,
       {{0, 0, 9}, {0, 0, 0}, {4, 0, 0}},
       {1, 4, 0, 2, 1, 2, 1, 9}},
      {"rle8 zero padding after the data writes nothing",
       BI_RLE8,
       2,
       {{0, 0}, {3, 3}},
       {2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"rle4 alternating runs, delta, absolute runs even and odd",
       BI_RLE4,
       5,
       {{7, 8, 9, 10, 11}, {0, 3, 4, 5, 6}, {1, 2, 1, 2, 1}},
       {5, 0x12, 0, 0,  // bottom row
        0, 2,    1, 0, 0,    3,    0x34, 0x50, 1, 0x66,
        0, 0,    0, 5, 0x78, 0x9a, 0xb0, 0,    0, 1}},  // three bytes and a pad
  };
  for (const RleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bmp b;
    // RLE8 goes with 8 bpp and RLE4 with 4 bpp; the refusal test expects the other pairings to be
    // rejected.
    b.bpp = c.compression == BI_RLE8 ? 8 : 4;
    b.compression = c.compression;
    b.width = c.width;
    b.height = static_cast<int>(c.rows.size());
    b.palette = bmptest::rainbow(1 << b.bpp);
    // encode's default sizeImage is bits.size(), so the header carries the exact RLE data length.
    b.bits = c.data;
    DecodedDib out;
    std::string why;
    ASSERT_TRUE(decode(b, &out, &why)) << why;
    EXPECT_EQ(out.pixels, colours(c.rows, b.palette));
  }
}

// A valid 4 by 2 bitmap at 8 bpp with 8 pixel bytes and no palette, so encode writes 256 zero
// entries. Each refusal case changes one field of it.
Bmp tiny() {
  Bmp b;
  b.width = 4;
  b.height = 2;
  b.bpp = 8;
  b.bits = bmptest::packRows({{1, 2, 3, 4}, {5, 6, 7, 8}}, 8, false);
  return b;
}

// Only the header and run data matter here, since each of these files is expected to be refused.
Bmp rle(std::uint32_t compression, int width, int height, std::vector<std::uint8_t> data) {
  Bmp b;
  b.width = width;
  b.height = height;
  b.bpp = compression == BI_RLE4 ? 4 : 8;
  b.compression = compression;
  b.bits = std::move(data);
  return b;
}

TEST(DibDecode, RefusesHeadersOutsideTheLayoutAndDataLeavingTheBitmap) {
  struct Case {
    const char* name;
    Bmp bmp;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, auto change) {
    Bmp b = tiny();
    change(b);
    cases.push_back({name, b});
  };
  add("core header size", [](Bmp& b) { b.biSize = 12; });
  add("larger header size", [](Bmp& b) { b.biSize = 124; });
  add("no planes", [](Bmp& b) { b.planes = 0; });
  add("two planes", [](Bmp& b) { b.planes = 2; });
  add("2 bits per pixel", [](Bmp& b) { b.bpp = 2; });
  add("24 bits per pixel", [](Bmp& b) { b.bpp = 24; });
  add("zero width", [](Bmp& b) { b.width = 0; });
  add("negative width", [](Bmp& b) { b.width = -4; });
  add("width too large", [](Bmp& b) { b.width = 16385; });
  add("zero height", [](Bmp& b) { b.height = 0; });
  add("height too large", [](Bmp& b) { b.height = 16385; });
  add("top-down height too large", [](Bmp& b) { b.height = -16385; });
  add("bit fields", [](Bmp& b) { b.compression = 3; });
  add("unknown compression", [](Bmp& b) { b.compression = 0x47504a; });
  add("rle8 at 4 bits", [](Bmp& b) { b.compression = BI_RLE8, b.bpp = 4; });
  add("rle4 at 8 bits", [](Bmp& b) { b.compression = BI_RLE4; });
  // RLE with a negative height, with two bytes of run data standing in for the pixel bytes.
  add("top-down rle", [](Bmp& b) { b.compression = BI_RLE8, b.height = -2, b.bits = {0, 1}; });
  add("rle without a size", [](Bmp& b) { b.compression = BI_RLE8, b.sizeImage = 0; });
  // That is 23 zero bytes, which the test expects to be refused as too large for any encoding of a
  // 4 by 2 bitmap.
  add("rle size beyond any encoding", [](Bmp& b) {
    b.compression = BI_RLE8;
    b.bits.assign(4 * 2 * 2 + 2 * 2 + 2 + 1, 0);
  });
  // A run of 5 on a row that is 4 pixels wide.
  cases.push_back({"rle8 run past the right edge", rle(BI_RLE8, 4, 2, {5, 1})});
  // A 2 by 1 bitmap: a full-row run, end of line, then a run on a row past the top.
  cases.push_back({"rle8 run past the last row", rle(BI_RLE8, 2, 1, {2, 1, 0, 0, 1, 1})});
  cases.push_back({"rle8 delta past the right edge", rle(BI_RLE8, 4, 2, {0, 2, 5, 0})});
  // A delta up two rows from the bottom row of a 2-row bitmap.
  cases.push_back({"rle8 delta past the last row", rle(BI_RLE8, 4, 2, {0, 2, 0, 2})});
  // The delta escape lacks its second offset byte.
  cases.push_back({"rle8 delta cut short", rle(BI_RLE8, 4, 2, {0, 2, 1})});
  cases.push_back({"rle8 absolute run too long", rle(BI_RLE8, 4, 1, {0, 5, 1, 2, 3, 4, 5, 0})});
  // An absolute run of 4 with only 2 bytes after it.
  cases.push_back({"rle8 absolute run cut short", rle(BI_RLE8, 4, 1, {0, 4, 1, 2})});
  cases.push_back({"rle4 run past the right edge", rle(BI_RLE4, 3, 1, {4, 0x11})});
  cases.push_back({"rle4 absolute run too long", rle(BI_RLE4, 3, 1, {0, 4, 0x12, 0x34})});
  // The delta moves to x=2, then an absolute run of 3 nibbles would cover x=2 to 4 on a 4-wide
  // row.
  cases.push_back(
      {"rle4 absolute run after a delta", rle(BI_RLE4, 4, 1, {0, 2, 2, 0, 0, 3, 1, 2})});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedDib out;
    std::string why;
    // A refusal must give a reason and leave no pixels behind.
    EXPECT_FALSE(decode(c.bmp, &out, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(out.pixels.empty());
  }
}

TEST(DibDecode, RefusesPixelDataShorterThanTheHeaderNeeds) {
  const Parts p = split(tiny());
  DecodedDib out;
  std::string why;
  // tiny() needs 8 pixel bytes; 7 bytes, or a null pointer with the right size, must fail while
  // the full buffer passes.
  EXPECT_FALSE(decodeDib(p.bitmapInfo(), p.bits.data(), p.bits.size() - 1, &out, &why));
  EXPECT_FALSE(decodeDib(p.bitmapInfo(), nullptr, p.bits.size(), &out, &why));
  EXPECT_TRUE(decodeDib(p.bitmapInfo(), p.bits.data(), p.bits.size(), &out, &why)) << why;
}

// 16384 by 1 gives a stride of 2048 bytes, and 1 by -16384 gives 4 bytes per row times 16384 rows.
// Either way 16384 pixels, all 0xff bits, so index 1 is white.
TEST(DibDecode, AcceptsTheLargestSides) {
  for (const auto& [w, h] : {std::pair{16384, 1}, std::pair{1, -16384}}) {
    Bmp b;
    b.width = w;
    b.height = h;
    b.bpp = 1;
    b.palette = {0x000000, 0xffffff};
    b.bits.assign((static_cast<std::size_t>(w) + 31) / 32 * 4 * (h < 0 ? -h : h), 0xff);
    DecodedDib out;
    std::string why;
    ASSERT_TRUE(decode(b, &out, &why)) << why;
    EXPECT_EQ(out.pixels.size(), 16384u);
    EXPECT_EQ(out.pixels.back(), 0xffffffu);
  }
}

// Uncompressed sizes are the stride times the absolute height, and a given sizeImage is ignored (7
// by 4 at 8 bpp is 32). RLE returns sizeImage as given, and width 0 or 24 bpp yield 0.
TEST(DibDecode, BitsSizeFollowsTheHeader) {
  struct Case {
    int width, height, bpp;
    std::uint32_t compression, sizeImage;
    std::size_t expected;
  };
  const Case cases[] = {
      {9, 3, 1, BI_RGB, 0, 12},   {33, 1, 1, BI_RGB, 0, 8},   {5, -3, 4, BI_RGB, 0, 12},
      {7, 4, 8, BI_RGB, 999, 32}, {8, 4, 8, BI_RLE8, 10, 10}, {8, 4, 4, BI_RLE4, 6, 6},
      {8, 4, 8, BI_RLE8, 0, 0},   {0, 4, 8, BI_RGB, 0, 0},    {8, 4, 24, BI_RGB, 0, 0},
  };
  for (const Case& c : cases) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(c.bpp);
    h.biCompression = c.compression;
    h.biSizeImage = c.sizeImage;
    EXPECT_EQ(dibBitsSize(h), c.expected) << c.width << "x" << c.height << "x" << c.bpp;
  }
}

}  // namespace
