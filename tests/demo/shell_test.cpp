#include "shell/shell.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/dancer.h"
#include "effects/rings.h"
#include "platform/winsys/look.h"
#include "tests/demo/demo_fixture.h"
#include "tests/demo/fake_player.h"
#include "tests/support/run_program.h"
#include "timeline/timeline.h"

namespace demotest {
namespace {

// The client size of a full-screen window is the screen less the caption and
// the taskbar; this gives the screen for a wanted client size.
int ScreenHeightFor(int clientHeight) {
  return clientHeight + winsys::look::kCaptionHeight + winsys::look::kTaskbarHeight;
}

void ClickCentre(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  const int x = (r.left + r.right) / 2;
  const int y = (r.top + r.bottom) / 2;
  winsys::mouseMove(x, y);
  winsys::mouseButton(x, y, true);
  winsys::mouseButton(x, y, false);
}

// The delivery times of every traced message of one kind.
std::vector<long> DeliveryTimes(const std::vector<zftest::Record>& trace, const char* msg) {
  std::vector<long> out;
  for (const zftest::Record& r : trace) {
    if (r.delivers(msg)) out.push_back(static_cast<long>(r.t));
  }
  return out;
}

class Shell : public DemoDesktop {
 protected:
  int Run() { return WinMain(nullptr, nullptr, nullptr, SW_SHOW); }
  FakePlayer fake;
};

TEST_F(Shell, MainWindowIsCentredAndHalfTheScreen) {
  struct Case {
    int clientWidth;
    int clientHeight;
    std::vector<int> main;
    std::vector<int> button;
  };
  const Case cases[] = {
      {1152, 870, {288, 218, 576, 435}, {144, 108, 288, 217}},
      {1023, 870, {256, 218, 511, 435}, {127, 108, 255, 217}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientWidth);
    ResetDemoState();
    fake.calls.clear();
    ClearTrace();
    Restart(c.clientWidth, ScreenHeightFor(c.clientHeight));
    HWND main = nullptr;
    host.at(1, [&] {
      main = g_mainWindow;
      EXPECT_EQ(Box(WindowRect(main)), c.main);
      EXPECT_TRUE(IsWindowVisible(main));
      EXPECT_EQ(winsys::windowText(main), "zanfir by pelvan");
      EXPECT_EQ(winsys::className(main), "TVKControlClass");
      ASSERT_EQ(winsys::childWindows(main), (std::vector<HWND>{g_startButton}));
      EXPECT_EQ(winsys::windowText(g_startButton), "zanfir");
      winsys::requestClose();
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(g_mainWidth, c.main[2]);
    EXPECT_EQ(g_mainHeight, c.main[3]);
    const std::vector<Args> created = Calls("CreateWindowExA");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0],
              (Args{"0", "\"button\"", "\"zanfir\"", "1342177280", std::to_string(c.button[0]),
                    std::to_string(c.button[1]), std::to_string(c.button[2]),
                    std::to_string(c.button[3]), HandleToken(main), "0"}));
    EXPECT_EQ(created[1], (Args{"0", "\"TVKControlClass\"", "\"zanfir by pelvan\"", "13107200",
                                std::to_string(c.main[0]), std::to_string(c.main[1]),
                                std::to_string(c.main[2]), std::to_string(c.main[3]), "0", "0"}));
    EXPECT_EQ(Calls("RegisterClassA"),
              (std::vector<Args>{{"\"TVKWindowScrollClass\""}, {"\"TVKControlClass\""}}));
    EXPECT_EQ(Calls("ShowWindow"), (std::vector<Args>{{HandleToken(main), "5"}}));
    // Closed before the start: nothing drawn or drawn from the random source,
    // the song freed unplayed, the window left open.
    EXPECT_TRUE(Calls("TextOutA").empty());
    EXPECT_EQ(g_randState, 1u);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"version", "init 44100 32 0",
                                                    "load sondrel4.s3m", "free", "close"}));
    EXPECT_TRUE(IsWindow(main));
  }
}

TEST_F(Shell, RefusedPlayerEndsStartUpWithAMessage) {
  struct Case {
    float version;
    int initResult;
    const char* text;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {3.19f, 1, "\"Incorrect FMOD version.\"", {"version"}},
      {3.21f, 1, "\"Incorrect FMOD version.\"", {"version"}},
      {3.3f, 1, "\"Incorrect FMOD version.\"", {"version"}},
      {3.1f, 1, "\"Incorrect FMOD version.\"", {"version"}},
      {3.2f, 0, "\"FMOD initialization failed.\"", {"version", "init 44100 32 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ResetDemoState();
    ClearTrace();
    Restart(1152, ScreenHeightFor(870));
    fake.calls.clear();
    fake.version = c.version;
    fake.initResult = c.initResult;
    host.at(1, [] {
      EXPECT_NE(winsys::messageBoxWindow(), nullptr);
      winsys::requestClose();
    });
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Calls("MessageBoxA"),
              (std::vector<Args>{{"0", c.text, "\"zanfir by pelvan\"", "0"}}));
    EXPECT_TRUE(Calls("CreateWindowExA").empty());
    EXPECT_EQ(fake.calls, c.calls);
    EXPECT_EQ(winsys::liveWindowCount(), 0);
  }
}

LRESULT CALLBACK RefusingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) return -1;
  return DefWindowProcA(w, m, wp, lp);
}

TEST_F(Shell, FailedMainWindowEndsStartUpAndReleasesThePlayer) {
  // The class is taken already, so the demo's window cannot be created.
  WNDCLASSA wc{};
  wc.lpfnWndProc = RefusingProc;
  wc.lpszClassName = "TVKControlClass";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(g_mainWindow, nullptr);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"version", "init 44100 32 0", "load sondrel4.s3m",
                                                  "free", "close"}));
  EXPECT_TRUE(Calls("ShowWindow").empty());
}

// A small 8 x 2 picture with two colours, in a folder of its own.
class ShellWithPicture : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    previous_ = std::filesystem::current_path();
    dir_ = zftest::freshDir();
    std::filesystem::current_path(dir_);
    const unsigned char bmp[] = {
        'B',  'M', 70,  0, 0,    0,   0, 0, 0, 0, 62, 0, 0, 0,                    // file header
        40,   0,   0,   0, 8,    0,   0, 0, 2, 0, 0,  0, 1, 0, 1, 0, 0, 0, 0, 0,  // info header
        8,    0,   0,   0, 0,    0,   0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0,
        0,    0,   255, 0, 0,    255, 0, 0,   // red, green
        0xF0, 0,   0,   0, 0x0F, 0,   0, 0};  // two rows
    std::ofstream("quimbel2.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    Restart(1152, ScreenHeightFor(870));
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    Shell::TearDown();
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

TEST_F(ShellWithPicture, StartArmsTheTimerAndPaintsTheFirstEntry) {
  host.at(5, [&] {
    EXPECT_EQ(g_randState, 1u);  // the paints so far drew nothing
    EXPECT_TRUE(Calls("TextOutA").empty());
    ClickCentre(g_startButton);
  });
  HWND button = nullptr;
  host.at(6, [&] { button = g_startButton; });
  host.at(90, [] { winsys::requestClose(); });
  HWND startButton = nullptr;
  host.at(2, [&] { startButton = g_startButton; });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(button, nullptr);
  EXPECT_FALSE(IsWindow(startButton));
  EXPECT_EQ(Calls("SetTimer"), (std::vector<Args>{{HandleToken(g_mainWindow), "1", "20"}}));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"version", "init 44100 32 0", "load sondrel4.s3m",
                                                  "play", "callback 4", "free", "close"}));
  // The paint after the start: the picture centred from the outer size, then
  // the empty text at 50 + 18467 % 50, 30 + 41 % 10.
  const std::vector<Args> blits = Calls("BitBlt");
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(blits[0].begin() + 1, blits[0].begin() + 5),
            (std::vector<std::string>{"48", "37", "8", "2"}));
  const std::vector<Args> texts = Calls("TextOutA");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(texts[0].begin() + 1, texts[0].end()),
            (std::vector<std::string>{"67", "31", "\"\"", "0"}));
  // Ticks at 25, 45, 65 and 85; the first was a cadence and drew a centre.
  EXPECT_EQ(DeliveryTimes(TraceRecords(), "WM_TIMER"), (std::vector<long>{25, 45, 65, 85}));
  EXPECT_EQ(g_tickCount, 4);
  EXPECT_EQ(g_rippleX, 6334 % 576);
  EXPECT_EQ(g_rippleY, 26500 % 435);
  EXPECT_EQ(g_randState, ReferenceRand::StateAfter(4));
  EXPECT_EQ(g_sceneIndex, 0);
}

// Steps from the player drive the scenes and the beats; a click on a dancer
// box repeats the start without resetting the timeline.
TEST_F(ShellWithPicture, BeatsScenesAndARepeatedStart) {
  host.at(5, [] { ClickCentre(g_startButton); });
  // 17 steps at once: the entries apply one per tick, and the beat is taken
  // by the first tick while the dancer is still off.
  host.at(6, [&] { fake.Fire(17); });
  host.at(90, [&] {
    EXPECT_EQ(g_sceneIndex, 4);
    EXPECT_TRUE(g_dancer.enabled);
    EXPECT_EQ(g_dancer.pose, nullptr);
    EXPECT_EQ(g_dancer.boxes[0], nullptr);
    fake.Fire(16);  // to step 33: entry 4 and a beat in the same tick
    ClearTrace();
  });
  host.at(110, [&] {
    EXPECT_EQ(g_dancer.poseIndex, 1);
    EXPECT_EQ(winsys::childWindows(g_mainWindow).size(), 9u);
    // Within the tick: the scene advance first, then the new boxes, then the
    // moves; the repaint that follows shows the next entry's text.
    std::vector<std::string> order;
    for (const zftest::Record& r : TraceRecords()) {
      for (const char* name : {"InvalidateRect", "CreateWindowExA", "SetWindowPos", "TextOutA"}) {
        if (!r.is(name)) continue;
        if (order.empty() || order.back() != name) order.push_back(name);
      }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"InvalidateRect", "CreateWindowExA", "SetWindowPos",
                                               "TextOutA"}));
    const std::vector<Args> texts = Calls("TextOutA");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0][3], "\"linux sucks\"");
    fake.Fire(2);  // two raises before the next tick make one beat
  });
  int32_t ticks = 0;
  host.at(130, [&] {
    EXPECT_EQ(g_dancer.poseIndex, 0);
    EXPECT_EQ(g_stepCount.load(), 35);
    ticks = g_tickCount;
    ClickCentre(g_dancer.boxes[0]);
  });
  host.at(131, [&] {
    EXPECT_EQ(g_tickCount, ticks);
    EXPECT_EQ(g_stepCount.load(), 35);
    EXPECT_EQ(g_sceneIndex, 5);
  });
  host.at(200, [] { PostQuitMessage(7); });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Calls("SetTimer").size(), 1u);  // the trace was cleared at 90
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"version", "init 44100 32 0", "load sondrel4.s3m", "play",
                                      "callback 4", "play", "callback 4", "free", "close"}));
  // Re-armed at 130: the next tick comes a full period later.
  EXPECT_EQ(DeliveryTimes(TraceRecords(), "WM_TIMER"),
            (std::vector<long>{105, 125, 150, 170, 190}));
}

}  // namespace
}  // namespace demotest
