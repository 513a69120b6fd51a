// A user's clicks on the running demo: a dancer box repeats the start, a
// flying window's close box ends that window alone. A first run finds where
// the windows stand; the run with clicks is the same until its first click.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/winsys/look.h"
#include "tests/e2e/capture.h"
#include "tests/e2e/scenes.h"
#include "tests/e2e/story.h"

namespace e2e {
namespace {

std::vector<std::string> recordsBefore(const std::vector<Record>& trace, std::int64_t ms) {
  std::vector<std::string> out;
  for (const Record& r : trace) {
    // Records come in time order, so the loop stops at the first one at or after ms; whole lines
    // are compared, so two runs must match byte for byte up to that point.
    if (r.t >= ms) break;
    out.push_back(r.line);
  }
  return out;
}

// The calls made right after record `i`, deliveries inside them skipped.
std::vector<const Record*> callsAfter(const std::vector<Record>& trace, std::size_t i, int n) {
  std::vector<const Record*> out;
  // Stops once n calls are found; fewer come back if the trace ends first.
  for (std::size_t j = i + 1; j < trace.size() && static_cast<int>(out.size()) < n; ++j) {
    if (!trace[j].call.empty()) out.push_back(&trace[j]);
  }
  return out;
}

// Each text painted belongs to the entry the timeline stands at, so the
// entries shown never go back.
void expectTextsInOrder(const std::vector<Record>& trace, const Story& s) {
  int last = 0;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (!trace[i].is("TextOutA")) continue;
    // The applied count is clamped to the last index so that textOfEntry always gets an entry in
    // the table.
    const int entry = std::min(s.at[i].applied, kSceneCount - 1);
    EXPECT_TRUE(textOfEntry(entry, trace[i].str(3)))
        << "at " << trace[i].t << " ms: '" << trace[i].str(3) << "'";
    EXPECT_GE(entry, last);
    last = entry;
  }
}

TEST(Clicks, DancerBoxRepeatsTheStartWithoutRewinding) {
  constexpr std::int64_t kClickMs = 13010;  // between two ticks, before the ripples
  Session first;
  ASSERT_TRUE(capture({"--seconds", "14"}, &first));
  const Story a = tell(first.trace);
  const auto boxes = created(first.trace, kCheckBoxStyle, "button");
  ASSERT_EQ(boxes.size(), 9u);
  // The waist (the third box), which drifts least.
  std::vector<std::pair<std::size_t, std::int64_t>> order;
  // created maps each box handle to its creation index; flipping the pairs and sorting puts the
  // boxes in creation order, so order[2] is the third one made.
  for (const auto& [box, i] : boxes) order.emplace_back(i, box);
  std::sort(order.begin(), order.end());
  const std::int64_t waist = order[2].second;
  const Record* at = placementAt(first.trace, waist, kClickMs);
  ASSERT_NE(at, nullptr);
  const Point client = clientOrigin(a.mainLeft, a.mainTop);
  const Point start = startButton(first.trace, a);
  // Arguments 2 and 3 of the box's SetWindowPos are its client x and y; the click lands 10 pixels
  // in from its top-left corner.
  const int x = client.x + static_cast<int>(at->arg(2)) + 10;
  const int y = client.y + static_cast<int>(at->arg(3)) + 10;

  Session run;
  // This run clicks the start button at 1000 ms, and everything before the box click must still
  // match the first run.
  ASSERT_TRUE(capture({"--seconds", "20", "--click", clickAt(1000, start.x, start.y), "--click",
                       clickAt(kClickMs, x, y)},
                      &run));
  ASSERT_EQ(recordsBefore(run.trace, kClickMs), recordsBefore(first.trace, kClickMs))
      << "the clicked start must give the same run as the tool's own";
  const Story s = tell(run.trace);

  // Only the last WM_COMMAND is kept; with exactly two of them, it is the box's.
  std::size_t command = 0;
  int commands = 0;
  for (std::size_t i = 0; i < run.trace.size(); ++i) {
    if (!run.trace[i].delivers("WM_COMMAND")) continue;
    ++commands;
    command = i;
  }
  ASSERT_EQ(commands, 2) << "the start button's and the box's";
  const Record& c = run.trace[command];
  EXPECT_EQ(c.t, kClickMs);
  EXPECT_EQ(c.hwnd, s.mainWindow);
  EXPECT_EQ(c.wParam, 0) << "control 0, clicked";
  EXPECT_EQ(c.lParam, waist);

  const auto seq = callsAfter(run.trace, command, 4);
  ASSERT_EQ(seq.size(), 4u);
  // The repeat follows the start's sequence: DestroyWindow on handle 0, which returns 0; timer 1
  // every 20 ms on the main window; the song played; and the row callback set with 4.
  EXPECT_TRUE(seq[0]->is("DestroyWindow") && seq[0]->arg(0) == 0 && seq[0]->ret.i == 0);
  EXPECT_TRUE(seq[1]->is("SetTimer") && seq[1]->arg(0) == s.mainWindow && seq[1]->arg(1) == 1 &&
              seq[1]->arg(2) == 20 && seq[1]->ret.i != 0);
  EXPECT_TRUE(seq[2]->is("FMUSIC_PlaySong"));
  EXPECT_TRUE(seq[3]->is("FMUSIC_SetRowCallback") && seq[3]->arg(1) == 4);

  // The re-armed timer's first tick comes a full period after the click.
  std::int64_t nextTick = -1;
  // The applied count at the click is the baseline for showing that the timeline moves on and is
  // not rewound.
  int rowsAfter = 0, appliedAtClick = s.at[command].applied;
  for (std::size_t i = command + 1; i < run.trace.size(); ++i) {
    const Record& r = run.trace[i];
    if (nextTick < 0 && r.delivers("WM_TIMER")) nextTick = r.t;
    if (r.deliver == "RowCallback") ++rowsAfter;
  }
  // SetTimer restarts the period, so the first tick comes 20 ms after the click and not on the old
  // cadence.
  EXPECT_EQ(nextTick, kClickMs + 20);
  EXPECT_GT(rowsAfter, 0) << "the music's steps go on";
  EXPECT_GT(s.at.back().applied, appliedAtClick) << "the timeline goes on";
  expectTextsInOrder(run.trace, s);
  // Still nine boxes: the repeat creates no new ones.
  EXPECT_EQ(created(run.trace, kCheckBoxStyle, "button").size(), 9u);
  ASSERT_FALSE(run.trace.empty());
  EXPECT_TRUE(run.trace.back().isExit);
  EXPECT_EQ(run.trace.back().exitCode, 0);
}

struct Target {
  std::int64_t window = 0;
  std::int64_t ms = 0;
  Point at;
};

// A flying window whose close box is on the screen and uncovered at a tick,
// and that still has some way to go.
Target closableWindow(const std::vector<Record>& trace, const Story& s, std::int64_t fromMs) {
  // windows maps each flying handle to its creation index; moves maps each handle to the indices
  // of its SetWindowPos records.
  const auto windows = created(trace, kFlyingStyle, "TVKWindowScrollClass");
  const auto moves = callsByWindow(trace, "SetWindowPos");
  for (const Record& tick : trace) {
    if (!tick.delivers("WM_TIMER") || tick.t < fromMs) continue;
    for (const auto& [w, made] : windows) {
      const Record* p = placementAt(trace, w, tick.t);
      // The window must have been placed at this very tick and be at least 60 x 30, so that its
      // close box fits.
      if (!p || p->t != tick.t || p->arg(4) < 60 || p->arg(5) < 30) continue;
      namespace look = winsys::look;
      // The close box sits at the right end of the title bar.
      const int boxRight = static_cast<int>(p->arg(2) + p->arg(4)) - look::kBorder - 2;
      const int boxTop = static_cast<int>(p->arg(3)) + look::kBorder +
                         (look::kCaptionHeight - look::kTitleButtonHeight) / 2;
      const Point c{boxRight - look::kTitleButtonWidth / 2, boxTop + look::kTitleButtonHeight / 2};
      // The close box's centre must be on the screen.
      if (c.x < 0 || c.y < 0 || c.x >= s.screenWidth || c.y >= s.screenHeight) continue;
      int later = 0;
      // At least three moves after the tick, so the test can see the record keep moving the handle
      // after the close.
      for (std::size_t m : moves.at(w)) later += trace[m].t > tick.t;
      if (later < 3) continue;
      bool covered = false;
      for (const auto& [other, otherMade] : windows) {
        const Record* q = placementAt(trace, other, tick.t);
        // A window created later stands above this one; it covers the point if its placement at
        // the same tick contains the centre.
        covered = covered ||
                  (otherMade > made && q && q->t == tick.t && c.x >= q->arg(2) &&
                   c.x < q->arg(2) + q->arg(4) && c.y >= q->arg(3) && c.y < q->arg(3) + q->arg(5));
      }
      // The click comes 10 ms after the tick, between two ticks.
      if (!covered) return Target{w, tick.t + 10, c};
    }
  }
  // A window of 0 means no candidate was found, which the caller asserts against.
  return Target{};
}

TEST(Clicks, CloseBoxEndsThatFlyingWindowOnly) {
  Session first;
  ASSERT_TRUE(capture({"--seconds", "64"}, &first));
  const Story a = tell(first.trace);
  const Target target = closableWindow(first.trace, a, 59000);
  ASSERT_NE(target.window, 0) << "no flying window to close";
  const Point start = startButton(first.trace, a);

  Session run;
  ASSERT_TRUE(capture({"--seconds", "64", "--click", clickAt(1000, start.x, start.y), "--click",
                       clickAt(target.ms, target.at.x, target.at.y)},
                      &run));
  ASSERT_EQ(recordsBefore(run.trace, target.ms), recordsBefore(first.trace, target.ms));

  std::vector<std::string> ends;
  int movesAfter = 0, destroys = 0;
  for (const Record& r : run.trace) {
    // Both WM_CLOSE and WM_DESTROY must reach the target at the click time, in that order.
    if (r.deliver == "WndProc" && r.hwnd == target.window) {
      if (r.msg == "WM_CLOSE" || r.msg == "WM_DESTROY") {
        EXPECT_EQ(r.t, target.ms);
        ends.push_back(r.msg);
      }
    }
    // Only calls on the target handle at or after the click count; SetWindowPos on the destroyed
    // handle returns 0.
    if (r.arg(0) != target.window || r.t < target.ms) continue;
    if (r.is("SetWindowPos")) {
      EXPECT_EQ(r.ret.i, 0) << r.line;
      ++movesAfter;
    }
    if (r.is("DestroyWindow")) {
      EXPECT_EQ(r.ret.i, 0) << r.line;
      ++destroys;
    }
  }
  EXPECT_EQ(ends, (std::vector<std::string>{"WM_CLOSE", "WM_DESTROY"}));
  EXPECT_GE(movesAfter, 3) << "its record keeps moving the dead handle";
  EXPECT_EQ(destroys, 1) << "its record lets go once off the screen";

  // Windows already flying move on exactly as without the click.
  const auto movesA = callsByWindow(first.trace, "SetWindowPos");
  const auto movesB = callsByWindow(run.trace, "SetWindowPos");
  int others = 0;
  for (const auto& [w, i] : created(first.trace, kFlyingStyle, "TVKWindowScrollClass")) {
    // Only windows created before the click, other than the target, are compared; their move lines
    // must match exactly.
    if (w == target.window || first.trace[i].t >= target.ms) continue;
    std::vector<std::string> pathA, pathB;
    for (std::size_t m : movesA.at(w)) pathA.push_back(first.trace[m].line);
    for (std::size_t m : movesB.at(w)) pathB.push_back(run.trace[m].line);
    EXPECT_EQ(pathA, pathB) << "flying window " << w;
    ++others;
  }
  EXPECT_GT(others, 0);
  ASSERT_FALSE(run.trace.empty());
  EXPECT_TRUE(run.trace.back().isExit);
  EXPECT_EQ(run.trace.back().exitCode, 0);
  // The last record stands at 64000 ms, the run's full length.
  EXPECT_EQ(run.trace.back().t, 64000) << "closing a flying window does not end the demo";
}

}  // namespace
}  // namespace e2e
