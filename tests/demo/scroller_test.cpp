/*
 * Tests the scroller's list of flying windows on a 640x480 stage. The scroll window class is
 * registered and speedDivisor set to 40 before each test. SpawnWith builds a record from four
 * values, creates its window at the right edge of the 1280-wide screen and appends it to the list.
 * Step spawns when it meets a new slot of the step count while on, then moves each live window
 * left by its speed, with a wave offset when that is set. A window is destroyed once it has ended
 * left of zero, but its record stays in the list.
 */
#include "effects/scroller.h"

#include <string>
#include <vector>

#include "shell/shell.h"
#include "tests/demo/demo_fixture.h"
#include "timeline/timeline.h"

namespace demotest {
namespace {

class ScrollerTest : public DemoDesktop {
 protected:
  void SetUp() override {
    DemoDesktop::SetUp();
    MakeStage(640, 480);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;  // what ScrollWindowProc does
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "TVKWindowScrollClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
    // 1280 / 40 = 32, which the expected speeds use both as the base and as the modulus of the
    // fourth value.
    g_scroller.speedDivisor = 40;
  }
  // Walks the list from head; records outlive their windows, so this counts every spawn.
  static int Records() {
    int n = 0;
    for (ScrollWindowNode* node = g_scroller.head; node != nullptr; node = node->next) ++n;
    return n;
  }
};

TEST_F(ScrollerTest, SpawnFromFourDrawsAndFirstMove) {
  g_scroller.lastSlot = 0;  // slot 0 seen: the Step below only moves
  g_scroller.SpawnWith(1000, 2000, 3000, 4000);
  ASSERT_EQ(Records(), 1);
  const ScrollWindow& rec = g_scroller.head->record;
  // From 1000, 2000, 3000, 4000: left is the screen width 1280. Width 2000 % 426 = 296 gives right
  // 1576, height 3000 % 320 = 120 gives bottom 160, and speed is 32 + 4000 % 32 = 32.
  EXPECT_EQ(rec.left, 1280);
  EXPECT_EQ(rec.top, 40);
  EXPECT_EQ(rec.right, 1576);
  EXPECT_EQ(rec.bottom, 160);
  EXPECT_EQ(rec.speed, 32);
  ASSERT_NE(rec.window, nullptr);
  // A top-level window (parent 0) captioned con, placed and sized from the record; the style is
  // compared as its traced decimal token.
  EXPECT_EQ(Calls("CreateWindowExA"),
            (std::vector<Args>{{"0", "\"TVKWindowScrollClass\"", "\"con\"", "13238272", "1280",
                                "40", "296", "120", "0", "0"}}));
  // 5 is SW_SHOW; the new window is shown, then updated once.
  EXPECT_EQ(Calls("ShowWindow"), (std::vector<Args>{{HandleToken(rec.window), "5"}}));
  EXPECT_EQ(Calls("UpdateWindow").size(), 1u);
  EXPECT_TRUE(IsWindowVisible(rec.window));

  ClearTrace();
  g_scroller.Step();
  // One step moves left by the speed, 1280 - 32 = 1248, keeps the size, and the record's right
  // follows.
  EXPECT_EQ(Calls("SetWindowPos"), (std::vector<Args>{MoveArgs(rec.window, 1248, 40, 296, 120)}));
  EXPECT_EQ(Box(WindowRect(rec.window)), (std::vector<int>{1248, 40, 296, 120}));
  EXPECT_EQ(rec.right, 1544);
}

TEST_F(ScrollerTest, StepSpawnsWithFourDraws) {
  g_scroller.enabled = true;
  g_scroller.Step();
  ASSERT_EQ(Records(), 1);
  // Spawning takes exactly four draws, used in the order top, width, height, speed.
  EXPECT_EQ(g_randState, ReferenceRand::StateAfter(4));
  // 41, 18467, 6334, 26500 from the start of the sequence; the new window
  // already moved once.
  const ScrollWindow& rec = g_scroller.head->record;
  EXPECT_EQ(rec.speed, 32 + 26500 % 32);
  EXPECT_EQ(rec.left, 1280 - rec.speed);
  EXPECT_EQ(rec.top, 41);
  EXPECT_EQ(rec.right - rec.left, 18467 % 426);
  EXPECT_EQ(rec.bottom, 41 + 6334 % 320);
}

TEST_F(ScrollerTest, WaveOffsetsFollowTheNewLeft) {
  struct Case {
    int newLeft;
    int dy;
  };
  // The offset depends only on the new left: 160 and 800 agree, 480 gives the opposite sign, and
  // multiples of 320 give zero.
  const Case cases[] = {{160, 47}, {800, 47}, {480, -47}, {0, 0}, {320, 0}, {640, 0}, {1248, -15}};
  g_scroller.wave = true;
  g_scroller.lastSlot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("left " + std::to_string(c.newLeft));
    g_scroller.SpawnWith(1000, 2000, 3000, 4000);
    ScrollWindow& rec = g_scroller.tail->record;
    // Putting left one speed ahead makes the next Step land exactly on newLeft.
    rec.left = c.newLeft + rec.speed;
    rec.right = rec.left + 296;
    ClearTrace();
    g_scroller.Step();
    const std::vector<Args> moves = Calls("SetWindowPos");
    ASSERT_FALSE(moves.empty());
    // The offset moves the top by dy and is also added to the height, while the record's own top
    // and bottom stay unchanged.
    EXPECT_EQ(moves.back(), MoveArgs(rec.window, c.newLeft, 40 + c.dy, 296, 120 + c.dy));
    EXPECT_EQ(rec.top, 40);
    EXPECT_EQ(rec.bottom, 160);
    // Destroyed and cleared by hand, so later Steps make no calls for this record.
    DestroyWindow(rec.window);
    rec.window = nullptr;
  }
}

TEST_F(ScrollerTest, AWindowEndingAtZeroMovesOnceMoreThenGoes) {
  g_scroller.lastSlot = 0;
  g_scroller.SpawnWith(1000, 2000, 3000, 4000);
  ScrollWindow& rec = g_scroller.head->record;
  const HWND window = rec.window;
  // A right edge of exactly 0 still counts as on screen for one more move.
  rec.left = -296;
  rec.right = 0;
  ClearTrace();
  g_scroller.Step();
  EXPECT_EQ(Calls("SetWindowPos"), (std::vector<Args>{MoveArgs(window, -328, 40, 296, 120)}));
  ClearTrace();
  // Right is now -32, so the window is destroyed instead of moved.
  g_scroller.Step();
  EXPECT_TRUE(Calls("SetWindowPos").empty());
  EXPECT_EQ(Calls("DestroyWindow"), (std::vector<Args>{{HandleToken(window)}}));
  EXPECT_EQ(rec.window, nullptr);
  EXPECT_FALSE(IsWindow(window));
  ClearTrace();
  g_scroller.Step();
  EXPECT_TRUE(TraceLines().empty());
  EXPECT_EQ(Records(), 1);  // the record stays until exit
}

// Step counts seen by successive ticks, and how many windows they release.
TEST_F(ScrollerTest, SpawnSlotsFollowEverySecondStep) {
  struct Case {
    const char* name;
    std::vector<int32_t> counts;
    int enabledFrom;  // index of the first tick with the scroller on
    int windows;
  };
  // A tick spawns when the scroller is on and count / 2 differs from lastSlot. lastSlot follows
  // every tick, on or off, so a slot seen while off never spawns later. A jump over several slots
  // spawns once, and a fresh scroller's first slot 0 spawns.
  const Case cases[] = {
      {"on from the first tick", {0, 1, 2, 3, 4}, 0, 3},
      {"on from the second tick", {0, 1, 2, 3, 4}, 1, 2},
      {"jump from 1 to 5", {1, 5}, 0, 2},
      {"jump while seen", {0, 1, 5, 5}, 0, 2},
      {"switched on after slots passed", {0, 2, 4, 6, 7, 8}, 4, 1},
      {"switched on in a seen slot", {0, 2, 4, 6, 7}, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs fresh globals and a new stage, because the fixture resets only between
    // tests.
    ResetDemoState();
    MakeStage(640, 480);
    g_scroller.speedDivisor = 40;
    ClearTrace();
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      g_stepCount.store(c.counts[i]);
      g_scroller.enabled = static_cast<int>(i) >= c.enabledFrom;
      g_scroller.Step();
      EXPECT_EQ(g_scroller.lastSlot, c.counts[i] / 2);
    }
    EXPECT_EQ(Records(), c.windows);
    EXPECT_EQ(static_cast<int>(Calls("CreateWindowExA").size()), c.windows);
  }
}

TEST_F(ScrollerTest, ClosingOneWindowByHandLeavesTheOthersFlying) {
  g_scroller.lastSlot = 0;
  g_scroller.SpawnWith(1000, 2000, 3000, 4000);
  // Top 100, width 200, height 300 and speed 32 + 0 % 32 = 32.
  g_scroller.SpawnWith(100, 200, 300, 0);
  ScrollWindow& closed = g_scroller.head->record;
  ScrollWindow& other = g_scroller.tail->record;
  const HWND closedWindow = closed.window;
  // The class's default procedure destroys the window on WM_CLOSE, behind the record's back.
  SendMessageA(closedWindow, WM_CLOSE, 0, 0);
  ASSERT_FALSE(IsWindow(closedWindow));
  for (int tick = 0; tick < 3; ++tick) g_scroller.Step();
  // The record still advances 32 per step although its handle is dead, and the other window keeps
  // moving.
  EXPECT_EQ(closed.window, closedWindow);  // kept until it leaves the screen
  EXPECT_EQ(closed.left, 1280 - 3 * 32);
  EXPECT_EQ(Box(WindowRect(other.window)), (std::vector<int>{1280 - 3 * 32, 100, 200, 300}));
  // Forcing right below zero makes the next Step retire the window.
  closed.right = -1;
  g_scroller.Step();
  EXPECT_EQ(closed.window, nullptr);
  EXPECT_TRUE(IsWindow(other.window));
}

TEST_F(ScrollerTest, AScreenTooNarrowForTheDivisorSpawnsNothing) {
  g_screenWidth = 300;  // 300 / 400 would be a zero divisor
  g_scroller.speedDivisor = 400;
  g_scroller.enabled = true;
  g_scroller.Step();
  EXPECT_EQ(Records(), 0);
  // Nothing is drawn and no record is made, yet slot 0 is still recorded as seen.
  EXPECT_EQ(g_randState, 1u);
  EXPECT_EQ(g_scroller.lastSlot, 0);
}

}  // namespace
}  // namespace demotest
