// A small screen image with the GDI reset onto it, and helpers to read it.
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>

#include "platform/winsys/gdi/gdi.h"

namespace gdi_test {

// What the screen holds where nothing was drawn.
inline constexpr std::uint32_t kUntouched = 0x123456;

class GdiTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 40;

  void SetUp() override {
    screen_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, nullptr, 0);
    std::uint32_t* d = pixman_image_get_data(screen_);
    for (int i = 0; i < kWidth * kHeight; ++i) d[i] = kUntouched;
    pixman_region32_init(&damage_);
    winsys::gdi::reset(screen_, &damage_);
    baseline_ = winsys::gdi::liveObjectCount();
  }
  void TearDown() override {
    winsys::gdi::reset(nullptr, nullptr);
    pixman_region32_fini(&damage_);
    pixman_image_unref(screen_);
  }

  std::uint32_t pixel(int x, int y) const {
    return pixman_image_get_data(screen_)[y * kWidth + x] & 0xffffff;
  }

  // A window DC with its origin at (ox, oy), clipped to `clip` (screen).
  HDC windowDc(int ox, int oy, const RECT& clip) {
    pixman_region32_t r;
    pixman_region32_init_rect(&r, clip.left, clip.top, clip.right - clip.left,
                              clip.bottom - clip.top);
    HDC dc = winsys::gdi::createWindowDc(ox, oy, &r);
    pixman_region32_fini(&r);
    return dc;
  }

  pixman_image_t* screen_ = nullptr;
  pixman_region32_t damage_;
  int baseline_ = 0;
};

inline bool inRect(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace gdi_test
