// A small drawing device of its own per test, and helpers to read its screen.
#pragma once

#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <memory>

#include "platform/winsys/gdi/device.h"
#include "platform/winsys/gdi/gdi.h"

namespace gdi_test {

// What the screen holds where nothing was drawn.
inline constexpr std::uint32_t kUntouched = 0x123456;

class GdiTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 40;

  void SetUp() override {
    device_ = std::make_unique<winsys::gdi::Device>(kWidth, kHeight);
    screen_ = device_->screen();
    std::uint32_t* d = pixman_image_get_data(screen_);
    for (int i = 0; i < kWidth * kHeight; ++i) d[i] = kUntouched;
    baseline_ = device_->liveObjectCount();
  }
  void TearDown() override { device_.reset(); }

  std::uint32_t pixel(int x, int y) const {
    return pixman_image_get_data(screen_)[y * kWidth + x] & 0xffffff;
  }

  // A window DC with its origin at (ox, oy), clipped to `clip` (screen).
  HDC windowDc(int ox, int oy, const RECT& clip) {
    const winsys::gdi::Region r(clip);
    return device_->createWindowDc(ox, oy, &r);
  }
  pixman_region32_t* damage() { return device_->damage().region().get(); }

  std::unique_ptr<winsys::gdi::Device> device_;
  pixman_image_t* screen_ = nullptr;  // the device's
  int baseline_ = 0;
};

inline bool inRect(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace gdi_test
