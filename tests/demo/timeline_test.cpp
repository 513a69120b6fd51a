/*
 * Checks the demo's timeline against fixed expectations. The 15-bit generator must match a
 * reference from state one. The scene table must hold its texts and its last entry. The row
 * callback must count steps and raise the dancer's beat. AdvanceScene must climb the table at most
 * one entry per call, switch the effects on and off at the right steps, and invalidate the main
 * window once for each entry it applies. The fixture tests run on DemoDesktop; the stage tests
 * first call MakeStage with a 576 x 435 size.
 */
#include "timeline/timeline.h"

#include <cstring>
#include <string>

#include "effects/dancer.h"
#include "effects/rings.h"
#include "effects/scroller.h"
#include "shell/shell.h"
#include "tests/demo/demo_fixture.h"

namespace demotest {
namespace {

// ResetDemoState puts the generator back at its starting state, so both the 1000-draw comparison
// and the five literal values depend on it being called first.
TEST(Rand15, FollowsTheGeneratorFromStateOne) {
  ResetDemoState();
  ReferenceRand reference;
  // ASSERT stops at the first mismatch, and the draw index in the message shows where the two
  // sequences part.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(Rand15(), reference.Next()) << "draw " << i;
  ResetDemoState();
  // These are the first five draws after a reset; the shell tests build text positions and the
  // ripple centre from the same numbers.
  const int32_t first[] = {41, 18467, 6334, 26500, 19169};
  for (int32_t v : first) EXPECT_EQ(Rand15(), v);
}

TEST(SceneTable, TextsAndTerminalEntry) {
  EXPECT_STREQ(SceneTable[0].text, "");
  // This compares pointers, not contents: entry 0 must be the g_emptyCaption object itself.
  EXPECT_EQ(SceneTable[0].text, g_emptyCaption);
  EXPECT_STREQ(SceneTable[2].text, "the world's first GDI dem0");
  EXPECT_STREQ(SceneTable[3].text, "the world's first GDI dem0");
  EXPECT_STREQ(SceneTable[4].text, "napster sucks0");
  EXPECT_STREQ(SceneTable[11].text, "tvk: poetic democoding.");
  // The last entry starts at step 8192; in the stage test, counts past it still leave the index at
  // 11.
  EXPECT_EQ(SceneTable[11].startStep, 8192);
  // Entry 7 is the passage whose shape is checked where it is written, at
  // compile time; no other text has its length.
  EXPECT_EQ(std::string(SceneTable[7].text).size(), 276u);
}

using Timeline = DemoDesktop;

// Two callbacks, for rows 0 and 4, raise the step count by two and leave the beat set; the empty
// trace shows the callback makes no traced calls.
TEST_F(Timeline, RowCallbackCountsStepsAndRaisesTheBeat) {
  g_dancer.beat.store(false);
  RowCallback(nullptr, 0);
  RowCallback(nullptr, 4);
  EXPECT_EQ(g_stepCount.load(), 2);
  EXPECT_TRUE(g_dancer.beat.load());
  EXPECT_TRUE(TraceLines().empty());
}

// One tick per step count, counting up from 0: which stage each count reaches.
TEST_F(Timeline, StagesFollowTheStepCount) {
  MakeStage(576, 435);
  struct Stage {
    int32_t step;
    int32_t index;
    bool ripples, scroller, wave, dancer;
    int32_t divisor;
  };
  // Each row gives the count reached and the expected state after it. For example, step 17 reaches
  // entry 4 and turns the dancer on, step 197 reaches entry 11 and turns the ripples off, and the
  // divisor goes 40, then 80, then 400.
  const Stage stages[] = {
      {0, 0, false, false, false, false, 0},    {1, 1, false, false, false, false, 40},
      {5, 1, false, false, false, false, 40},   {6, 2, false, false, false, false, 40},
      {9, 2, false, false, false, false, 40},   {10, 3, false, false, false, false, 40},
      {16, 3, false, false, false, false, 40},  {17, 4, false, false, false, true, 40},
      {33, 5, false, false, false, true, 40},   {48, 5, false, false, false, true, 40},
      {49, 6, true, false, false, true, 40},    {65, 7, true, false, false, true, 40},
      {113, 8, true, true, false, true, 40},    {145, 9, true, true, true, true, 80},
      {181, 10, true, true, true, true, 400},   {196, 10, true, true, true, true, 400},
      {197, 11, false, true, true, true, 400},  {8192, 11, false, true, true, true, 400},
      {8193, 11, false, true, true, true, 400}, {100000, 11, false, true, true, true, 400},
  };
  // count carries over between rows, so each row climbs on from where the previous one stopped.
  int32_t count = 0;
  int32_t invalidations = 0;
  for (const Stage& s : stages) {
    // Climb one step per tick, so at most one entry is due per tick.
    while (count < s.step) {
      g_stepCount.store(++count);
      // The index before the call is kept to prove a single call never moves it by more than one.
      const int32_t before = g_sceneIndex;
      ClearTrace();
      AdvanceScene();
      ASSERT_LE(g_sceneIndex - before, 1);
      if (g_sceneIndex != before) {
        ++invalidations;
        ASSERT_EQ(Calls("InvalidateRect").size(), 1u);
        // The whole client area is invalidated, with a null rectangle and no erase.
        EXPECT_EQ(Calls("InvalidateRect")[0], (Args{HandleToken(g_mainWindow), "null", "0"}));
      } else {
        EXPECT_TRUE(Calls("InvalidateRect").empty()) << "step " << count;
      }
    }
    SCOPED_TRACE("step " + std::to_string(s.step));
    EXPECT_EQ(g_sceneIndex, s.index);
    EXPECT_EQ(g_ripples.enabled, s.ripples);
    EXPECT_EQ(g_scroller.enabled, s.scroller);
    EXPECT_EQ(g_scroller.wave, s.wave);
    EXPECT_EQ(g_dancer.enabled, s.dancer);
    EXPECT_EQ(g_scroller.speedDivisor, s.divisor);
  }
  // Eleven advances take the index from 0 to 11, one at a time.
  EXPECT_EQ(invalidations, 11);
}

TEST_F(Timeline, AJumpOverSeveralEntriesAppliesOnePerTick) {
  MakeStage(576, 435);
  // Entries 1 to 4 all fall due at once. Each call applies only one of them, so four calls reach
  // entry 4 and the fifth changes nothing.
  g_stepCount.store(17);
  const int32_t expected[] = {1, 2, 3, 4, 4};
  for (int32_t index : expected) {
    AdvanceScene();
    EXPECT_EQ(g_sceneIndex, index);
  }
  // One invalidation for each applied entry; the fifth call adds none.
  EXPECT_EQ(Calls("InvalidateRect").size(), 4u);
  EXPECT_TRUE(g_dancer.enabled);
}

}  // namespace
}  // namespace demotest
