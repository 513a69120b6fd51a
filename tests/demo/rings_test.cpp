#include "effects/rings.h"

#include <string>

#include "shell/shell.h"
#include "tests/demo/demo_fixture.h"

namespace demotest {
namespace {

class Rings : public DemoDesktop {
 protected:
  static constexpr int kW = 640;
  static constexpr int kH = 480;
  void SetUp() override {
    DemoDesktop::SetUp();
    stage = MakeStage(kW, kH);
  }
  // The ripple part of one timer tick, in the tick's order.
  static void Tick() {
    RippleCadence();
    ++g_tickCount;
    g_ripples.Grow(1);
  }
  static int LiveRings() {
    int n = 0;
    for (const Ring& r : g_ripples.slots) n += r.window != nullptr && IsWindow(r.window);
    return n;
  }
  HWND stage = nullptr;
};

TEST_F(Rings, ARingIsBornEmptyAndGrowsOnePixelASide) {
  g_ripples.SpawnAt(100, 50);
  const HWND ring = g_ripples.slots[0].window;
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(g_ripples.cursor, 0);
  ASSERT_EQ(Calls("CreateWindowExA").size(), 1u);
  EXPECT_EQ(Calls("CreateWindowExA")[0], (Args{"0", "\"button\"", "\"\"", "1342177287", "100", "50",
                                               "0", "0", HandleToken(stage), "0"}));
  EXPECT_EQ(winsys::className(ring), "button");
  EXPECT_EQ(GetParent(ring), stage);
  EXPECT_EQ(Box(WindowRect(ring)), (std::vector<int>{100, 50, 0, 0}));

  ClearTrace();
  g_ripples.Grow(1);
  EXPECT_EQ(Calls("SetWindowPos"), (std::vector<Args>{MoveArgs(ring, 99, 49, 2, 2)}));
  EXPECT_EQ(Box(WindowRect(ring)), (std::vector<int>{99, 49, 2, 2}));
}

TEST_F(Rings, GrowingAnEmptySetCallsNothing) {
  g_ripples.Grow(1);
  g_ripples.ClearNext();
  EXPECT_TRUE(TraceLines().empty());
  EXPECT_EQ(g_ripples.cursor, 0);
}

// With the switch on from the first tick: a ring every fifth tick, every
// other slot, at most 16 alive, each reused after 80 ticks at 160 x 160.
TEST_F(Rings, RotationKeepsSixteenRingsAndReusesEachAfterEightyTicks) {
  g_ripples.enabled = true;
  Tick();  // tick 0: first cadence, first centre
  EXPECT_EQ(g_rippleX, 41 % kW);
  EXPECT_EQ(g_rippleY, 18467 % kH);
  const HWND first = g_ripples.slots[1].window;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(g_ripples.slots[0].window, nullptr);
  EXPECT_EQ(g_ripples.cursor, 1);
  for (int tick = 1; tick < 80; ++tick) {
    Tick();
    if (tick % 5 == 0 && tick >= 75) {
      EXPECT_EQ(LiveRings(), 16) << "tick " << tick;
    }
  }
  EXPECT_EQ(Box(WindowRect(first)), (std::vector<int>{41 - 80, 227 - 80, 160, 160}));
  Tick();  // tick 80: the cursor comes back to slot 1
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(LiveRings(), 16);
  for (int tick = 81; tick < 400; ++tick) {
    Tick();
    ASSERT_LE(LiveRings(), 16);
  }
  EXPECT_EQ(LiveRings(), 16);
  // Cadences 0, 5, 10, ... drew new centres: two numbers each.
  EXPECT_EQ(g_randState, ReferenceRand::StateAfter(2 * 16));
}

// Off after a long run: each cadence empties one slot, so a ring vanishes
// every 10 ticks, oldest first, and 160 ticks after the last one none is left.
TEST_F(Rings, SwitchedOffTheRingsVanishOneEveryTenTicks) {
  g_ripples.enabled = true;
  for (int tick = 0; tick <= 200; ++tick) Tick();  // tick 200 made the last ring
  const int32_t lastSlot = g_ripples.cursor;
  const HWND last = g_ripples.slots[lastSlot].window;
  ASSERT_EQ(LiveRings(), 16);
  g_ripples.enabled = false;
  int live = 16;
  int sinceLastDrop = 0;
  for (int after = 1; after <= 160; ++after) {
    Tick();
    ++sinceLastDrop;
    const int now = LiveRings();
    if (now != live) {
      EXPECT_EQ(now, live - 1) << after;
      EXPECT_EQ(after % 10, 0) << after;
      live = now;
      sinceLastDrop = 0;
    }
    if (after == 159) {
      ASSERT_EQ(now, 1);
      EXPECT_TRUE(IsWindow(last));
      EXPECT_EQ(Box(WindowRect(last)).at(2), 320);
    }
  }
  EXPECT_EQ(live, 0);
  EXPECT_EQ(sinceLastDrop, 0);
}

// The covering test against the outer size: strict on all four sides.
TEST_F(Rings, CoveringTestAtItsEdges) {
  struct Case {
    RECT before;
    bool destroyed;
  };
  const Case cases[] = {
      {{0, 0, kW, kH}, true},       // grows to (-1, -1, W + 1, H + 1)
      {{0, 0, kW - 1, kH}, false},  // right edge ends at W
      {{1, 0, kW, kH}, false},      // left edge ends at 0
      {{0, 1, kW, kH}, false},      // top edge ends at 0
      {{0, 0, kW, kH - 1}, false},  // bottom edge ends at H
      {{-50, -50, kW + 50, kH + 50}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before.left) + "," + std::to_string(c.before.top) + "," +
                 std::to_string(c.before.right) + "," + std::to_string(c.before.bottom));
    g_ripples.SpawnAt(10, 10);
    Ring& slot = g_ripples.slots[g_ripples.cursor];
    const HWND ring = slot.window;
    ASSERT_NE(ring, nullptr);
    slot.rect = c.before;
    ClearTrace();
    g_ripples.Grow(1);
    const RECT& r = slot.rect;
    EXPECT_EQ(r.left, c.before.left - 1);
    EXPECT_EQ(r.bottom, c.before.bottom + 1);
    if (c.destroyed) {
      EXPECT_EQ(slot.window, nullptr);
      EXPECT_FALSE(IsWindow(ring));
      EXPECT_TRUE(Calls("SetWindowPos").empty());
    } else {
      EXPECT_EQ(slot.window, ring);
      EXPECT_EQ(
          Calls("SetWindowPos"),
          (std::vector<Args>{MoveArgs(ring, r.left, r.top, r.right - r.left, r.bottom - r.top)}));
    }
    for (Ring& s : g_ripples.slots) {
      if (s.window != nullptr) DestroyWindow(s.window);
      s.window = nullptr;
    }
  }
}

TEST_F(Rings, AFailedCreationLeavesTheSlotEmpty) {
  DestroyWindow(stage);  // no parent to create rings in
  g_ripples.enabled = true;
  for (int tick = 0; tick < 20; ++tick) Tick();
  for (const Ring& r : g_ripples.slots) EXPECT_EQ(r.window, nullptr);
  EXPECT_EQ(Calls("CreateWindowExA").size(), 4u);
  EXPECT_TRUE(Calls("SetWindowPos").empty());
  EXPECT_EQ(g_ripples.cursor, 7);
}

TEST_F(Rings, CadenceDrawsCentresWhileOff) {
  for (int tick = 0; tick < 50; ++tick) Tick();
  EXPECT_EQ(g_rippleSpawnCount, 10);
  EXPECT_TRUE(Calls("CreateWindowExA").empty());
  EXPECT_EQ(g_randState, ReferenceRand::StateAfter(4));
  EXPECT_EQ(g_ripples.cursor, 9);
}

}  // namespace
}  // namespace demotest
