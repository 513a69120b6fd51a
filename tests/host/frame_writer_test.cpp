// The frame writer's threads must give the files one thread would: the same
// bytes, under the same names, whatever order the encoders finish in.
#include "platform/host/capture/frame_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/winsys/gdi/png.h"
#include "tests/support/run_program.h"

namespace host {
namespace {

std::filesystem::path tempDir() {
  return zftest::freshDir();
}

std::vector<unsigned char> readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A screen with a stride wider than its rows; `seed` picks the picture.
struct Screen {
  static constexpr int kW = 61, kH = 37, kStride = 64;
  std::vector<std::uint32_t> px = std::vector<std::uint32_t>(kStride * kH, 0xffffffffu);
  void draw(int seed) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        px[static_cast<std::size_t>(y * kStride + x)] =
            0x008080u +
            static_cast<std::uint32_t>(((x * 7 + y * 13) * (seed + 1)) & 0xff) * 0x10101u;
      }
    }
  }
  host::ConstPixels view() const { return {px.data(), kW, kH, kStride}; }
};

std::vector<unsigned char> expectedPng(const Screen& s) {
  std::string error;
  std::vector<unsigned char> out =
      winsys::gdi::encodePng(s.px.data(), Screen::kW, Screen::kH, Screen::kStride, &error);
  EXPECT_FALSE(out.empty()) << error;
  return out;
}

TEST(FrameWriter, WritesWhatOneThreadWouldInOrder) {
  // Each step: the picture drawn (-1: the screen is unchanged). Pictures come
  // back after others, as the demo's loops bring them back.
  const std::vector<int> steps = {0, -1, -1, 1, 2, 1, -1, 0, 3, 4, 5, 6, 7, 8, 2, -1, 9, 0, -1};
  struct Setup {
    unsigned encoders;
    std::size_t inFlight;
  } setups[] = {{1, 1}, {2, 3}, {4, 64}};
  for (const Setup& setup : setups) {
    SCOPED_TRACE(testing::Message() << setup.encoders << " encoders, " << setup.inFlight);
    const auto dir = tempDir();
    Screen screen;
    std::vector<std::vector<unsigned char>> expected;
    {
      FrameWriter writer(dir.string(), setup.encoders, setup.inFlight);
      for (int step : steps) {
        if (step >= 0) {
          screen.draw(step);
          expected.push_back(expectedPng(screen));
        } else {
          expected.push_back(expected.back());
          // What lies on the screen now must not be read for a repeat.
          std::fill(screen.px.begin(), screen.px.end(), 0u);
        }
        ASSERT_TRUE(writer.add(screen.view(), step >= 0));
      }
      std::string error;
      ASSERT_TRUE(writer.finish(&error)) << error;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(readAll(dir / frameFileName(static_cast<std::int64_t>(i))), expected[i])
          << "frame " << i;
    }
  }
}

// A picture found among the recent ones is reused only when it is the same
// to the last pixel: two that differ in the last pixel of the last row each
// keep their own file.
TEST(FrameWriter, ReusesARecentPictureOnlyWhenEveryPixelMatches) {
  const auto dir = tempDir();
  Screen a, b;
  a.draw(3);
  b.draw(3);
  b.px[static_cast<std::size_t>((Screen::kH - 1) * Screen::kStride + Screen::kW - 1)] ^= 1;
  const std::vector<const Screen*> order = {&a, &b, &a, &b, &b, &a};
  {
    // One encoder: each picture is done before the next is looked up.
    FrameWriter writer(dir.string(), 1, 4);
    for (const Screen* s : order) ASSERT_TRUE(writer.add(s->view(), true));
    std::string error;
    ASSERT_TRUE(writer.finish(&error)) << error;
    EXPECT_EQ(writer.encodedCount(), 2);
  }
  const std::vector<unsigned char> pngA = expectedPng(a), pngB = expectedPng(b);
  ASSERT_NE(pngA, pngB);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(readAll(dir / frameFileName(static_cast<std::int64_t>(i))),
              order[i] == &a ? pngA : pngB)
        << "frame " << i;
  }
}

TEST(FrameWriter, AFailureStopsTheWriterAndIsReported) {
  const auto dir = tempDir() / "missing";
  Screen screen;
  screen.draw(0);
  FrameWriter writer(dir.string(), 2, 2);
  // The writer fails on its own thread; adding must neither block forever
  // nor succeed for long.
  bool accepted = true;
  for (int i = 0; i < 200 && accepted; ++i) accepted = writer.add(screen.view(), i % 3 == 0);
  EXPECT_FALSE(accepted);
  std::string error;
  EXPECT_FALSE(writer.finish(&error));
  EXPECT_EQ(error.rfind("--frames: cannot ", 0), 0u) << error;
  EXPECT_NE(error.find("frame-000000.png"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(FrameWriter, NamesFramesBySixDigits) {
  EXPECT_EQ(frameFileName(0), "frame-000000.png");
  EXPECT_EQ(frameFileName(1499), "frame-001499.png");
  EXPECT_EQ(frameFileName(1234567), "frame-1234567.png");
}

}  // namespace
}  // namespace host
