// The headless run every host sits on, driving small programs of its own:
// the clock jumps from event to event, frames and sound cover the run
// exactly, timed input lands at its instant, and closing ends the program.
#include "platform/host/core/virtual_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/win32.h"

namespace {

host::VirtualRun* g_run = nullptr;
std::vector<std::int64_t> g_clicksAt;  // clock at each click the program saw
int g_closes = 0;
bool g_ignoreClose = false;

LRESULT CALLBACK TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      g_clicksAt.push_back(g_run->nowMs());
      return 0;
    case WM_CLOSE:
      ++g_closes;
      if (!g_ignoreClose) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A window with a 20 ms timer; exits with 7.
int WINAPI TimerProgram(HINSTANCE instance, HINSTANCE, LPSTR, int showCmd) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = TestProc;
  wc.hInstance = instance;
  wc.lpszClassName = "TestClass";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "TestClass", "test", WS_CAPTION | WS_SYSMENU, 0, 0, 300, 200,
                                nullptr, nullptr, instance, nullptr);
  ShowWindow(window, showCmd);
  SetTimer(window, 1, 20, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 7;
}

struct Record {
  std::vector<std::int64_t> advancedTo;
  std::vector<std::int64_t> frameMs;
  std::vector<std::int64_t> settledUntil;
  std::int64_t damagedPixels = 0;
  std::int64_t soundFrames = 0;
  int reachedEnd = 0;
  int endedWith = -1;
  std::vector<std::int64_t> noStartButtonAt;
};

host::VirtualRunHooks recordingHooks(Record* r) {
  host::VirtualRunHooks h;
  h.advanced = [r] { r->advancedTo.push_back(g_run->nowMs()); };
  h.frame = [r](std::int64_t index, std::int64_t ms, const host::Frame& frame) {
    EXPECT_EQ(index, static_cast<std::int64_t>(r->frameMs.size()));
    r->frameMs.push_back(ms);
    EXPECT_NE(frame.screen.pixels, nullptr);
    for (const host::PixelRect& d : frame.damage) r->damagedPixels += d.width * d.height;
  };
  h.settled = [r](std::int64_t until, const host::ConstPixels&) {
    r->settledUntil.push_back(until);
  };
  h.sound = [r](const std::int16_t*, std::size_t frames) {
    r->soundFrames += static_cast<std::int64_t>(frames);
  };
  h.reachedEnd = [r] { ++r->reachedEnd; };
  h.programEnded = [r](int code) { r->endedWith = code; };
  h.noStartButton = [r](std::int64_t ms) { r->noStartButtonAt.push_back(ms); };
  return h;
}

class VirtualRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_clicksAt.clear();
    g_closes = 0;
    g_ignoreClose = false;
  }

  int runProgram(host::VirtualRunConfig config, host::VirtualRunHooks hooks) {
    config.entry = TimerProgram;
    host::VirtualRun run(std::move(config), std::move(hooks));
    g_run = &run;
    const int code = run.run();
    ended_ = run.ended();
    g_run = nullptr;
    return code;
  }

  bool ended_ = false;
};

TEST_F(VirtualRunTest, StepsTimerToTimerAndCoversTheRunWithFramesAndSound) {
  Record r;
  host::VirtualRunConfig config;
  config.endMs = 110;
  EXPECT_EQ(runProgram(config, recordingHooks(&r)), 7);

  EXPECT_EQ(r.advancedTo, (std::vector<std::int64_t>{20, 40, 60, 80, 100, 110}));
  EXPECT_EQ(r.frameMs, (std::vector<std::int64_t>{0, 20, 40, 60, 80, 100}));
  // Each advance settles the screen up to just before its target; the end
  // settles the end instant itself.
  EXPECT_EQ(r.settledUntil, (std::vector<std::int64_t>{19, 39, 59, 79, 99, 109, 110}));
  // The window's first picture reaches the frames once, as damage; a still
  // screen after it brings none.
  EXPECT_GE(r.damagedPixels, 300 * 200);
  EXPECT_LE(r.damagedPixels, 1024 * 768);
  // Nothing started the player: silence at 44.1 kHz, exactly to the end.
  EXPECT_EQ(r.soundFrames, 110 * 44100 / 1000);
  EXPECT_EQ(r.reachedEnd, 1);
  EXPECT_EQ(r.endedWith, 7);
  EXPECT_TRUE(ended_);
  EXPECT_EQ(g_closes, 1);
}

TEST_F(VirtualRunTest, TimedInputLandsAtItsInstantInTimeOrder) {
  Record r;
  host::VirtualRunConfig config;
  config.endMs = 200;
  // Given out of order; the run sorts them and keeps ties in order.
  const auto mouse = [](std::int64_t ms, host::InputEvent::Kind kind, int x, int y) {
    host::InputEvent e;
    e.ms = ms;
    e.kind = kind;
    e.x = x;
    e.y = y;
    return e;
  };
  using Kind = host::InputEvent::Kind;
  config.input = {mouse(150, Kind::Press, 50, 50), mouse(150, Kind::Release, 50, 50),
                  mouse(33, Kind::Press, 60, 60), mouse(33, Kind::Release, 60, 60),
                  host::startButtonClick(90)};
  runProgram(config, recordingHooks(&r));
  EXPECT_EQ(g_clicksAt, (std::vector<std::int64_t>{33, 150}));
  // The clock stops at the input's instant between timer ticks.
  EXPECT_NE(std::find(r.advancedTo.begin(), r.advancedTo.end(), 33), r.advancedTo.end());
  // The program has no button to start it with.
  EXPECT_EQ(r.noStartButtonAt, (std::vector<std::int64_t>{90}));
}

TEST_F(VirtualRunTest, WithoutAnEndTheIdleHookDecidesWhenToClose) {
  Record r;
  host::VirtualRunHooks hooks = recordingHooks(&r);
  hooks.idle = [] { return g_run->nowMs() < 100; };
  EXPECT_EQ(runProgram(host::VirtualRunConfig{}, hooks), 7);
  EXPECT_EQ(r.advancedTo.back(), 100);
  EXPECT_EQ(r.reachedEnd, 0);
  EXPECT_FALSE(ended_);
  EXPECT_EQ(g_closes, 1);
}

TEST_F(VirtualRunTest, AProgramThatIgnoresClosingIsGivenUpOn) {
  EXPECT_EXIT(
      {
        g_ignoreClose = true;
        host::VirtualRunConfig config;
        config.endMs = 40;
        host::VirtualRunHooks hooks;
        hooks.closeIgnored = [] {
          std::fprintf(stderr, "gave up after %d closes\n", g_closes);
          std::_Exit(3);
        };
        runProgram(config, hooks);
      },
      ::testing::ExitedWithCode(3), "gave up after 64 closes");
}

}  // namespace
