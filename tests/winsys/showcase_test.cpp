/*
 * Runs the program's WinMain twice on a fresh 640x480 virtual desktop, scripting input through
 * timed host events. Each run must exit with 0, have the message box open after the button click,
 * and save a byte-identical screenshot. The events fill a ShowcaseRun while WinMain's loop runs,
 * and the PNG is read back only after winsys::stop.
 */
#include <fstream>
#include <iterator>

#include "tests/winsys/fixture.h"

namespace wstest {
namespace {

using winsys::look::kDesktop;
using winsys::look::kFace;
using winsys::look::kText;
using winsys::look::kWindow;

struct ShowcaseRun {
  int exitCode = -1;
  std::vector<char> png;
  std::vector<std::uint32_t> samples;
  int textPixels = 0;
  bool boxOpen = false;
};

// Masks to the low 24 bits so only the colour is compared with the look constants.
std::uint32_t At(int x, int y) {
  const winsys::ScreenView v = winsys::screen();
  return v.pixels[y * v.stridePixels + x] & 0xffffff;
}

// Runs the showcase headless: press its button, photograph the screen with
// the message box open, dismiss the box, close the window.
ShowcaseRun RunShowcase(const std::string& path) {
  ShowcaseRun run;
  zftest::VirtualHost host;
  winsys::start(winsys::Options{640, 480, &host});
  POINT client{};
  // At 100 the first child of the first top-level window is pressed and released at its centre.
  // The client origin is kept for sampling at 200.
  host.at(100, [&] {
    HWND w = winsys::topLevelWindows().at(0);
    RECT r{};
    GetWindowRect(winsys::childWindows(w).at(0), &r);
    winsys::mouseButton((r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
    winsys::mouseButton((r.left + r.right) / 2, (r.top + r.bottom) / 2, false);
    GetWindowRect(w, &r);
    client = POINT{r.left + winsys::look::kBorder,
                   r.top + winsys::look::kBorder + winsys::look::kCaptionHeight};
  });
  host.at(200, [&] {
    run.boxOpen = winsys::messageBoxWindow() != nullptr;
    std::string error;
    EXPECT_TRUE(winsys::saveScreenPng(path, &error)) << error;
    // Desktop, taskbar, empty client area, the check box's well.
    run.samples = {At(2, 2), At(5, 475), At(client.x + 300, client.y + 20),
                   At(client.x + 32 + 6, client.y + 96 + 10)};
    // Counts text-coloured pixels in a 200 by 60 band of the client area; any count above zero
    // means text was drawn.
    for (int y = client.y + 160; y < client.y + 220; ++y) {
      for (int x = client.x + 16; x < client.x + 216; ++x) run.textPixels += At(x, y) == kText;
    }
  });
  // The first request closes the message box and the second closes the window, which lets WinMain
  // return.
  host.at(300, [] { winsys::requestClose(); });
  host.at(400, [] { winsys::requestClose(); });
  run.exitCode = WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_EQ(winsys::liveWindowCount(), 0);
  winsys::stop();
  std::ifstream in(path, std::ios::binary);
  run.png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

TEST(Showcase, RunsToACleanExitWithTheSameScreenEveryTime) {
  const ShowcaseRun first = RunShowcase(::testing::TempDir() + "showcase_first.png");
  const ShowcaseRun second = RunShowcase(::testing::TempDir() + "showcase_second.png");
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_TRUE(first.boxOpen);
  ASSERT_FALSE(first.png.empty());
  // Equal PNG bytes across two runs show the screen is drawn the same way each time.
  EXPECT_EQ(first.png, second.png);
  EXPECT_EQ(first.samples, (std::vector<std::uint32_t>{kDesktop, kFace, kFace, kWindow}));
  EXPECT_GT(first.textPixels, 0);
}

}  // namespace
}  // namespace wstest
