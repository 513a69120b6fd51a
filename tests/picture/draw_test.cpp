/*
 * Draws BMP files with DrawBitmapFile into a borderless window on a headless 640 by 480 winsys
 * screen backed by a VirtualHost, then checks every screen pixel. Inside the picture's rectangle,
 * clipped to the client area, each pixel must have its palette colour; everywhere else it must
 * match a snapshot taken before the draw. Each draw also requires the live GDI object count and
 * the open descriptor count to be the same after the call as before it. The cases cover depths and
 * RLE, clipping, truncated files, ignored or forged header fields, refused files that draw
 * nothing, bad paths and contexts, a data limit against forged sizes, and the stored title card.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/bitmap_file.h"
#include "platform/winsys/system.h"
#include "tests/picture/bmp_builder.h"
#include "tests/support/virtual_host.h"

namespace {

using bmptest::Bmp;
using bmptest::Indexes;

// The count includes the dot entries and the directory's own descriptor, but callers only compare
// two counts. It gives -1 when /proc is unavailable, so those comparisons still match.
int openFiles() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int n = 0;
  while (readdir(dir)) ++n;
  closedir(dir);
  return n;
}

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcA(w, m, wp, lp);
}

// A headless screen with one borderless window whose client area starts at
// (kLeft, kTop) of the screen.
class Draw : public ::testing::Test {
 protected:
  // WS_POPUP has no frame, so the window rectangle at (40,30), 560 by 420, is also the client area
  // in screen coordinates.
  static constexpr int kLeft = 40;
  static constexpr int kTop = 30;
  static constexpr int kWidth = 560;
  static constexpr int kHeight = 420;

  void SetUp() override {
    winsys::start(winsys::Options{640, 480, &host_});
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    // Win32 takes a system colour index plus one as a class background brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "PictureTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
    window_ = CreateWindowExA(0, "PictureTest", "", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth,
                              kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    winsys::pumpReady();
    // CTest runs the cases of this binary in parallel processes.
    path_ = ::testing::TempDir() + "picture_test_" + std::to_string(getpid()) + ".bmp";
  }
  void TearDown() override {
    // The temporary file is removed before the screen stops; its name carries the pid so parallel
    // runs never share it.
    std::remove(path_.c_str());
    winsys::stop();
  }

  void write(const std::vector<std::uint8_t>& bytes) {
    // Truncation makes each write replace the whole previous file, so a shorter case never keeps
    // older bytes.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Draws through a window DC; checks that no GDI object or file is left.
  int draw(const char* path, int x, int y) {
    HDC dc = GetDC(window_);
    EXPECT_NE(dc, nullptr);
    // Both counts are taken after GetDC and compared before ReleaseDC, so the window DC itself is
    // never counted as a leak.
    const int objects = winsys::liveGdiObjectCount();
    const int files = openFiles();
    const int result = DrawBitmapFile(window_, dc, path, x, y);
    EXPECT_EQ(winsys::liveGdiObjectCount(), objects);
    EXPECT_EQ(openFiles(), files);
    ReleaseDC(window_, dc);
    return result;
  }
  int draw(const std::vector<std::uint8_t>& bytes, int x, int y) {
    write(bytes);
    return draw(path_.c_str(), x, y);
  }

  static std::uint32_t pixel(int x, int y) {
    const winsys::ScreenView v = winsys::screen();
    // Rows are stridePixels apart, and only the low 24 colour bits are compared.
    return v.pixels[y * v.stridePixels + x] & 0xffffff;
  }
  // Row-major with width as the row length, the same indexing expectPicture uses for `before`.
  static std::vector<std::uint32_t> wholeScreen() {
    const winsys::ScreenView v = winsys::screen();
    std::vector<std::uint32_t> out;
    for (int y = 0; y < v.height; ++y) {
      for (int x = 0; x < v.width; ++x) out.push_back(pixel(x, y));
    }
    return out;
  }

  // The picture's pixels, clipped to the client area, and nothing around it.
  void expectPicture(const std::vector<std::uint32_t>& before, int x, int y, const Indexes& rows,
                     const std::vector<std::uint32_t>& palette) {
    const int w = static_cast<int>(rows[0].size());
    const int h = static_cast<int>(rows.size());
    const winsys::ScreenView v = winsys::screen();
    int wrong = 0;
    for (int sy = 0; sy < v.height; ++sy) {
      for (int sx = 0; sx < v.width; ++sx) {
        // Picture coordinates: the destination is client-relative, so with x = -7 the client's
        // first column, screen x 40, shows picture column 7.
        const int px = sx - kLeft - x;
        const int py = sy - kTop - y;
        const bool client = sx >= kLeft && sx < kLeft + kWidth && sy >= kTop && sy < kTop + kHeight;
        const bool inside = client && px >= 0 && px < w && py >= 0 && py < h;
        const std::uint32_t want = inside ? palette[rows[py][px]] : before[sy * v.width + sx];
        // Every mismatch is counted, but only the first three are reported.
        if (pixel(sx, sy) != want && ++wrong <= 3) {
          ADD_FAILURE() << "pixel " << sx << "," << sy << " is " << std::hex << pixel(sx, sy)
                        << " not " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  zftest::VirtualHost host_;
  HWND window_ = nullptr;
  std::string path_;
};

// Each index is (x*7 + y*3 + 1) % entries: (0,0) gives 1 and (1,0) gives 8.
Indexes pattern(int w, int h, int entries) {
  Indexes rows(h, std::vector<int>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) rows[y][x] = (x * 7 + y * 3 + 1) % entries;
  }
  return rows;
}

Bmp uncompressed(const Indexes& rows, int bpp, bool topDown) {
  Bmp b;
  b.bpp = bpp;
  b.width = static_cast<int>(rows[0].size());
  b.height = topDown ? -static_cast<int>(rows.size()) : static_cast<int>(rows.size());
  b.palette = bmptest::rainbow(1 << bpp);
  b.bits = bmptest::packRows(rows, bpp, topDown);
  return b;
}

// Table entries and pixels whose bytes are 13 10 and 26.
Bmp lineEndBytes() {
  Indexes rows = {{13, 10, 26, 13}, {10, 26, 13, 10}, {26, 26, 10, 13}};
  Bmp b = uncompressed(rows, 8, false);
  // Each entry's stored blue, green and red bytes are again 13, 10 and 26 in some order, so the
  // table as well as the pixels holds only those byte values.
  b.palette[13] = 0x1a0a0d;
  b.palette[10] = 0x0a0d1a;
  b.palette[26] = 0x0d1a0a;
  return b;
}

struct Drawn {
  const char* name;
  Bmp bmp;
  Indexes rows;  // what appears, top row first
  int x, y;
  std::size_t cut = 0;  // bytes dropped from the end of the file
};

TEST_F(Draw, PicturesAppearPixelForPixel) {
  std::vector<Drawn> cases;
  auto plain = [&](const char* name, const Indexes& rows, int bpp, bool topDown, int x, int y) {
    cases.push_back({name, uncompressed(rows, bpp, topDown), rows, x, y});
  };
  plain("1bpp odd width", pattern(9, 3, 2), 1, false, 5, 4);
  plain("4bpp top-down", pattern(5, 3, 16), 4, true, 0, 0);
  plain("8bpp bottom-up", pattern(7, 4, 256), 8, false, 100, 50);
  plain("8bpp top-down", pattern(3, 2, 256), 8, true, 17, 9);
  // The picture starts 7 columns left of and 4 rows above the client area, so only its lower right
  // part inside the client is expected.
  plain("negative destination", pattern(20, 10, 256), 8, false, -7, -4);
  // Only 6 columns and 3 rows fall inside the client area; the rest must leave the screen
  // unchanged.
  plain("past the right and bottom", pattern(20, 10, 16), 4, false, kWidth - 6, kHeight - 3);
  cases.push_back({"bytes 13 10 and 26",
                   lineEndBytes(),
                   {{13, 10, 26, 13}, {10, 26, 13, 10}, {26, 26, 10, 13}},
                   3,
                   3});
  {
    // The bottom row is stored first, so a cut leaves the top rows at entry 0.
    Indexes rows = pattern(8, 4, 256);
    // A stride of 8 bytes times 4 rows is 32 bytes; cutting 12 leaves the bottom two rows and the
    // left half of row 1.
    Drawn d{"cut inside the pixels", uncompressed(rows, 8, false), rows, 10, 10, 12};
    d.rows[0] = std::vector<int>(8, 0);
    for (int x = 4; x < 8; ++x) d.rows[1][x] = 0;
    cases.push_back(d);
  }
  {
    Indexes rows = pattern(6, 2, 256);
    Drawn d{"colour count and offset ignored", uncompressed(rows, 8, false), rows, 2, 2};
    // The expected picture is the same as without these fields: the full 256-entry table and
    // pixels right after it.
    d.bmp.clrUsed = 2;
    d.bmp.bfOffBits = 54 + 8;
    cases.push_back(d);
  }
  {
    Indexes rows = pattern(6, 2, 16);
    Drawn d{"offset beyond the size", uncompressed(rows, 4, false), rows, 2, 2};
    // The offset points past the end of the file, yet the case expects the picture to draw as if
    // the offset were 54 plus the table.
    d.bmp.bfOffBits = 5000;
    cases.push_back(d);
  }
  {
    Indexes rows = pattern(6, 3, 256);
    Drawn d{"huge forged size", uncompressed(rows, 8, false), rows, 30, 30};
    d.bmp.bfSize = 0xffffffff;
    d.bmp.bfOffBits = 0;
    cases.push_back(d);
  }
  {
    Bmp b;
    b.bpp = 8;
    b.compression = BI_RLE8;
    b.width = 4;
    b.height = 3;
    b.palette = bmptest::rainbow(256);
    b.bits = {3, 5, 1, 6, 0, 0, 0, 2, 2, 0, 2, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1};
    cases.push_back({"rle8", b, {{1, 2, 3, 0}, {0, 0, 7, 7}, {5, 5, 5, 6}}, 60, 8});
    // The last 8 bytes hold the top row's absolute run and the end-of-bitmap escape, so the top
    // row stays at index 0.
    Drawn cut{"rle8 cut short", b, {{0, 0, 0, 0}, {0, 0, 7, 7}, {5, 5, 5, 6}}, 60, 8, 8};
    cases.push_back(cut);
  }
  {
    Bmp b;
    b.bpp = 4;
    b.compression = BI_RLE4;
    b.width = 5;
    b.height = 3;
    b.palette = bmptest::rainbow(16);
    b.bits = {5, 0x12, 0, 0, 0, 2, 1,    0,    0,    3, 0x34, 0x50,
              1, 0x66, 0, 0, 0, 5, 0x78, 0x9a, 0xb0, 0, 0,    1};
    cases.push_back({"rle4", b, {{7, 8, 9, 10, 11}, {0, 3, 4, 5, 6}, {1, 2, 1, 2, 1}}, 0, 90});
  }

  for (const Drawn& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = bmptest::encode(c.bmp);
    // Drops `cut` bytes from the end of the encoded file.
    bytes.resize(bytes.size() - c.cut);
    const std::vector<std::uint32_t> before = wholeScreen();
    EXPECT_EQ(draw(bytes, c.x, c.y), 1);
    std::vector<std::uint32_t> palette = c.bmp.palette;
    // Padding with zeros lets any index up to 255 be looked up, though a 4 bpp case has only 16
    // entries.
    palette.resize(256, 0);
    expectPicture(before, c.x, c.y, c.rows, palette);
  }
}

TEST_F(Draw, FullSizePictureCoversExactlyItsRectangle) {
  const Indexes rows = pattern(480, 360, 256);
  const std::vector<std::uint32_t> before = wholeScreen();
  // 480 by 360 at client (80,60) spans screen x 120 to 599 and y 90 to 449, ending exactly at the
  // client area's right and bottom edges.
  EXPECT_EQ(draw(bmptest::encode(uncompressed(rows, 8, false)), 80, 60), 1);
  expectPicture(before, 80, 60, rows, bmptest::rainbow(256));
}

TEST_F(Draw, ColourTableCutShortReadsAsBlack) {
  Bmp b = uncompressed(pattern(4, 2, 256), 8, false);
  std::vector<std::uint8_t> bytes = bmptest::encode(b);
  // Keeps the headers and three table entries. Every missing pixel reads as index 0, whose entry
  // is one of the three kept, so the 4 by 2 picture shows palette[0].
  bytes.resize(54 + 4 * 3);  // three entries, no pixels
  const std::vector<std::uint32_t> before = wholeScreen();
  EXPECT_EQ(draw(bytes, 0, 0), 1);
  expectPicture(before, 0, 0, Indexes(2, std::vector<int>(4, 0)), b.palette);
}

TEST_F(Draw, RefusedFilesDrawNothing) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Bmp good = uncompressed(pattern(4, 2, 256), 8, false);
  std::vector<Case> cases;
  auto forged = [&](const char* name, auto change) {
    Bmp b = good;
    change(b);
    cases.push_back({name, bmptest::encode(b)});
  };
  cases.push_back({"empty file", {}});
  const std::vector<std::uint8_t> whole = bmptest::encode(good);
  // 10 bytes is short of the 14-byte file header; 53 is one byte short of the end of the info
  // header at 54.
  cases.push_back({"file header cut", {whole.begin(), whole.begin() + 10}});
  cases.push_back({"info header cut", {whole.begin(), whole.begin() + 53}});
  forged("core header", [](Bmp& b) { b.biSize = 12; });
  forged("two planes", [](Bmp& b) { b.planes = 2; });
  forged("24 bits per pixel", [](Bmp& b) { b.bpp = 24; });
  forged("32 bits per pixel", [](Bmp& b) { b.bpp = 32; });
  forged("zero width", [](Bmp& b) { b.width = 0; });
  forged("absurd height", [](Bmp& b) { b.height = -2000000000; });
  forged("bit fields", [](Bmp& b) { b.compression = 3; });
  forged("top-down rle", [](Bmp& b) { b.compression = BI_RLE8, b.height = -2; });
  forged("rle4 at 8 bits", [](Bmp& b) { b.compression = BI_RLE4; });
  // The file holds valid uncompressed-size data, but sizeImage claims almost 4 GiB of RLE data.
  forged("rle with a forged size",
         [](Bmp& b) { b.compression = BI_RLE8, b.sizeImage = 0xfffffff0; });
  // A run of 9 on a 4-wide row; the next case deltas up 5 rows in a 2-row bitmap.
  forged("rle run overrun", [](Bmp& b) { b.compression = BI_RLE8, b.bits = {9, 1, 0, 1}; });
  forged("rle delta overrun", [](Bmp& b) { b.compression = BI_RLE8, b.bits = {0, 2, 1, 5, 0, 1}; });
  forged("rle4 absolute overrun", [](Bmp& b) {
    // Six nibbles in an absolute run on a 4-wide row.
    b.compression = BI_RLE4, b.bpp = 4, b.bits = {0, 6, 0x12, 0x34, 0x56, 0, 0, 1};
  });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint32_t> before = wholeScreen();
    // A refusal returns 0 and must leave every screen pixel as it was.
    EXPECT_EQ(draw(c.bytes, 0, 0), 0);
    EXPECT_EQ(wholeScreen(), before);
  }
}

TEST_F(Draw, UnreadablePathsDrawNothing) {
  const std::string missing = ::testing::TempDir() + "no such picture.bmp";
  // A missing file, a directory and an empty path.
  for (const char* path : {missing.c_str(), "/", ""}) {
    SCOPED_TRACE(path);
    const std::vector<std::uint32_t> before = wholeScreen();
    EXPECT_EQ(draw(path, 0, 0), 0);
    EXPECT_EQ(wholeScreen(), before);
  }
  // Null context and null path together must also return 0.
  EXPECT_EQ(DrawBitmapFile(window_, nullptr, nullptr, 0, 0), 0);
}

TEST_F(Draw, ANullOrDeadContextDrawsNothing) {
  write(bmptest::encode(uncompressed(pattern(4, 2, 256), 8, false)));
  HDC dc = GetDC(window_);
  // The DC is released before use, so DrawBitmapFile gets a dead handle and must create no lasting
  // objects.
  ReleaseDC(window_, dc);
  const int objects = winsys::liveGdiObjectCount();
  const std::vector<std::uint32_t> before = wholeScreen();
  EXPECT_EQ(DrawBitmapFile(window_, dc, path_.c_str(), 0, 0), 0);
  EXPECT_EQ(winsys::liveGdiObjectCount(), objects);
  EXPECT_EQ(wholeScreen(), before);
}

// The pixel block follows what the file holds, not a forged size: with the
// data limit a gigabyte above what the process uses, a block sized from
// bfSize could not be had and nothing would be drawn.
TEST_F(Draw, ForgedSizeDoesNotAllocateIt) {
  long dataKb = -1;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // VmData is given in kB after the 7-character label.
    if (line.rfind("VmData:", 0) == 0) dataKb = std::stol(line.substr(7));
  }
  ASSERT_GT(dataKb, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
  // The soft limit is the data already in use plus 1 GiB, well under the 0xfffffff0 bytes bfSize
  // claims.
  const rlim_t limit = static_cast<rlim_t>(dataKb) * 1024 + (rlim_t{1} << 30);
  // The soft limit cannot be raised above a lower hard limit, so the test cannot run.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit) GTEST_SKIP() << "hard data limit";

  Indexes rows = pattern(5, 5, 16);
  Bmp b = uncompressed(rows, 4, false);
  b.bfSize = 0xfffffff0;
  // An offset of 2 points into the file header, yet the picture is still expected to draw from
  // after the table.
  b.bfOffBits = 2;
  write(bmptest::encode(b));
  HDC dc = GetDC(window_);
  const std::vector<std::uint32_t> before = wholeScreen();
  rlimit tight = saved;
  tight.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &tight), 0);
  const int result = DrawBitmapFile(window_, dc, path_.c_str(), 1, 1);
  // The limit is restored right after the draw, before any expectation, so the test framework can
  // allocate freely again.
  setrlimit(RLIMIT_DATA, &saved);
  ReleaseDC(window_, dc);
  EXPECT_EQ(result, 1);
  expectPicture(before, 1, 1, rows, b.palette);
}

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Little-endian: for bytes 0x42 0x4d it yields 0x4d42.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// The demo's own picture: the accepted layout, drawn exactly as stored.
TEST_F(Draw, TheTitleCardIsAFullPaletteBitmapThatDraws) {
  std::ifstream in(ZF_QUIMBEL2_PATH, std::ios::binary);
  ASSERT_TRUE(in) << ZF_QUIMBEL2_PATH;
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  const std::size_t offBits = 54 + 256 * 4;
  // 54 + 1024 bytes of headers and table, then 480 by 360 one-byte pixels with no padding, since
  // 480 is a multiple of 4.
  ASSERT_EQ(file.size(), offBits + 480 * 360);
  EXPECT_EQ(le(file, 0, 2), 0x4d42u);  // "BM"
  EXPECT_EQ(le(file, 2, 4), file.size());
  EXPECT_EQ(le(file, 10, 4), offBits);
  EXPECT_EQ(le(file, 14, 4), 40u);
  EXPECT_EQ(le(file, 18, 4), 480u);
  EXPECT_EQ(le(file, 22, 4), 360u);  // bottom-up
  EXPECT_EQ(le(file, 26, 2), 1u);
  EXPECT_EQ(le(file, 28, 2), 8u);
  EXPECT_EQ(le(file, 30, 4), 0u);

  std::vector<std::uint32_t> palette;
  // Three little-endian bytes give blue, green and red as 0xRRGGBB, the form expectPicture
  // compares.
  for (int i = 0; i < 256; ++i) palette.push_back(le(file, 54 + 4 * i, 3));
  Indexes rows(360, std::vector<int>(480));
  std::vector<bool> used(256);
  for (int y = 0; y < 360; ++y) {
    for (int x = 0; x < 480; ++x) {
      // Stored rows are bottom-up, so screen row y comes from stored row 359 - y.
      rows[y][x] = file[offBits + (359 - y) * 480 + x];
      used[rows[y][x]] = true;
    }
  }
  // A picture, not a blank card.
  EXPECT_GT(std::count(used.begin(), used.end(), true), 200);

  const std::vector<std::uint32_t> before = wholeScreen();
  // At client (40,30) the 480 by 360 picture fits inside the 560 by 420 client area.
  EXPECT_EQ(draw(ZF_QUIMBEL2_PATH, 40, 30), 1);
  expectPicture(before, 40, 30, rows, palette);
}

}  // namespace
