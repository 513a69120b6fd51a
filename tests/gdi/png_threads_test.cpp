// Frames may be encoded on worker threads, each over its own copy of the
// screen, while the window thread goes on drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/winsys/gdi/png.h"

namespace {

TEST(PngThreads, EncodersOnSeveralThreadsAtOnceGiveTheBytesOfOne) {
  constexpr int kW = 320, kH = 200;
  std::vector<std::uint32_t> screen(static_cast<std::size_t>(kW) * kH);
  for (std::size_t i = 0; i < screen.size(); ++i)
    screen[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xffffff;
  const std::vector<unsigned char> expected = winsys::gdi::encodePng(screen.data(), kW, kH, kW);
  ASSERT_FALSE(expected.empty());

  constexpr int kThreads = 4;
  std::vector<std::vector<unsigned char>> got(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&got, t, copy = screen] {
      for (int round = 0; round < 3; ++round) {
        got[static_cast<std::size_t>(t)] = winsys::gdi::encodePng(copy.data(), kW, kH, kW);
      }
    });
  }
  // Meanwhile the window thread draws on: the copies are what count.
  for (std::uint32_t& p : screen) p = 0;
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[static_cast<std::size_t>(t)], expected) << t;
}

}  // namespace
