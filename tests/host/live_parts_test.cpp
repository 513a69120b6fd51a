// The live host's pixel work, without a display: copying changed parts of
// the screen into the window at any scale.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host/live/blit.h"
#include "platform/host/live/viewport.h"

namespace host {
namespace {

struct Image {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Image(int w, int h, std::uint32_t fill = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  ConstPixels view() const { return {pixels.data(), width, height, width}; }
  Pixels target() { return {pixels.data(), width, height, width}; }
};

std::uint32_t noise(int x, int y, std::uint32_t salt) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                    static_cast<std::uint32_t>(y) * 0xd8163841u ^ salt * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return (h ^ h >> 15) & 0x00ffffffu;
}

// What the window must show: each output pixel inside the viewport is the
// screen pixel the mouse mapping names for it; the letterbox keeps `outside`.
Image expected(const Image& screen, const Viewport& v, int outW, int outH, std::uint32_t outside,
               std::uint32_t orBits) {
  Image out(outW, outH, outside);
  for (int y = v.y; y < v.y + v.height; ++y) {
    for (int x = v.x; x < v.x + v.width; ++x) {
      int sx = 0, sy = 0;
      toScreenPoint(v, screen.width, screen.height, x, y, &sx, &sy);
      out.at(x, y) = screen.pixels[static_cast<std::size_t>(sy) * screen.width + sx] | orBits;
    }
  }
  return out;
}

TEST(LiveBlit, ChangedAreasGiveTheSamePictureAsAWholeCopyAtEveryScale) {
  struct Case {
    const char* what;
    int screenW, screenH, outW, outH;
    std::uint32_t orBits;
  } cases[] = {
      {"1:1", 40, 30, 40, 30, 0},
      {"1:1 in a letterbox", 40, 30, 57, 33, 0},
      {"twice", 40, 30, 80, 60, 0},
      {"three times, letterboxed, opaque alpha", 40, 30, 125, 97, 0xff000000u},
      {"shrunk", 40, 30, 29, 23, 0},
      {"shrunk to a sliver", 40, 30, 7, 90, 0},
  };
  constexpr std::uint32_t kLetterbox = 0x00abcdefu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Viewport v = fitScreen(c.screenW, c.screenH, c.outW, c.outH);
    Image screen(c.screenW, c.screenH);
    for (int y = 0; y < c.screenH; ++y)
      for (int x = 0; x < c.screenW; ++x) screen.at(x, y) = noise(x, y, 1);

    Image out(c.outW, c.outH, kLetterbox);
    const PixelRect all =
        copyScaled(screen.view(), {0, 0, c.screenW, c.screenH}, v, out.target(), c.orBits);
    EXPECT_EQ(out.pixels, expected(screen, v, c.outW, c.outH, kLetterbox, c.orBits).pixels);
    EXPECT_EQ(all.x, v.x);
    EXPECT_EQ(all.y, v.y);
    EXPECT_EQ(all.width, v.width);
    EXPECT_EQ(all.height, v.height);

    // Change overlapping areas, some reaching past the screen's edges, and
    // copy only those.
    const std::vector<PixelRect> changed = {
        {3, 2, 10, 7}, {9, 5, 1, 1}, {-4, 20, 9, 30}, {35, -3, 20, 8}, {12, 12, 13, 9}};
    for (const PixelRect& r : changed) {
      for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, c.screenH); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, c.screenW); ++x)
          screen.at(x, y) = noise(x, y, 2);
    }
    Image touched(c.outW, c.outH, 0);
    for (const PixelRect& r : changed) {
      const PixelRect o = copyScaled(screen.view(), r, v, out.target(), c.orBits);
      for (int y = o.y; y < o.y + o.height; ++y)
        for (int x = o.x; x < o.x + o.width; ++x) touched.at(x, y) = 1;
    }
    EXPECT_EQ(out.pixels, expected(screen, v, c.outW, c.outH, kLetterbox, c.orBits).pixels);
    // What was reported as touched is exactly what shows a changed pixel.
    for (int y = 0; y < c.outH; ++y) {
      for (int x = 0; x < c.outW; ++x) {
        bool shows = false;
        if (x >= v.x && x < v.x + v.width && y >= v.y && y < v.y + v.height) {
          int sx = 0, sy = 0;
          toScreenPoint(v, c.screenW, c.screenH, x, y, &sx, &sy);
          for (const PixelRect& r : changed)
            shows |= sx >= r.x && sx < r.x + r.width && sy >= r.y && sy < r.y + r.height;
        }
        ASSERT_EQ(touched.at(x, y) == 1, shows) << "output pixel " << x << "," << y;
      }
    }
  }
}

TEST(LiveBlit, NothingOutsideTheScreenOrTheOutputIsCopied) {
  Image screen(20, 10, 0x123456u);
  Image out(20, 10, 0);
  const Viewport v = fitScreen(20, 10, 20, 10);
  EXPECT_TRUE(copyScaled(screen.view(), {20, 0, 5, 5}, v, out.target()).empty());
  EXPECT_TRUE(copyScaled(screen.view(), {-5, -5, 5, 5}, v, out.target()).empty());
  EXPECT_TRUE(copyScaled(screen.view(), {2, 2, 0, 4}, v, out.target()).empty());
  // A viewport reaching past the output (the window shrank before the next
  // fit) is cut at the output's edge.
  const Viewport larger = fitScreen(20, 10, 40, 20);
  const PixelRect o = copyScaled(screen.view(), {0, 0, 20, 10}, larger, out.target());
  EXPECT_EQ(o.width, 20);
  EXPECT_EQ(o.height, 10);
  EXPECT_EQ(out.pixels, std::vector<std::uint32_t>(200, 0x123456u));
}

}  // namespace
}  // namespace host
