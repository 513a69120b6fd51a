// Row callbacks held until heard: checked on a fake output clock, alone and
// with the real player mixing ahead in pull mode.
#include "platform/host/web/heard_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/host/web/held_player.h"
#include "platform/player.h"
#include "platform/player/control.h"
#include "tests/player/modules.h"

namespace {

using host::HeardRows;
using host::OutputTime;

constexpr int kRate = 44100;
constexpr std::int64_t kPiece = 2048;

double seconds(std::int64_t frames) {
  return static_cast<double>(frames) / kRate;
}

// Pieces back to back from 1 s, then a gap (an underrun) before the fourth.
void scheduleWithGap(HeardRows& rows) {
  for (std::int64_t i = 0; i < 3; ++i) {
    const double start = 1.0 + seconds(i * kPiece);
    rows.scheduled(i * kPiece, kPiece, start, start + seconds(kPiece));
  }
  rows.scheduled(3 * kPiece, kPiece, 2.0, 2.0 + seconds(kPiece));
}

TEST(HeardRows, EachRowRunsOnceItsFirstFrameIsHeardAndNotBefore) {
  struct Case {
    std::int64_t frame;
    double heardSec;  // when the output plays it
  };
  const Case cases[] = {
      {0, 1.0},                                         // first frame of the stream
      {1000, 1.0 + seconds(1000)},                      // inside a piece
      {kPiece, 1.0 + seconds(kPiece)},                  // a piece's first frame
      {3 * kPiece - 1, 1.0 + seconds(3 * kPiece - 1)},  // the last before the gap
      {3 * kPiece, 2.0},                                // after the gap: heard late
      {3 * kPiece + 441, 2.0 + seconds(441)},           // and everything after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row at frame " + std::to_string(c.frame));
    HeardRows rows;
    int ran = 0;
    rows.add(c.frame, nullptr, [&ran] { ++ran; });
    scheduleWithGap(rows);
    EXPECT_EQ(rows.deliverHeard(OutputTime{c.heardSec - 1e-4, 0}), 0);
    EXPECT_EQ(ran, 0);
    const std::optional<double> due = rows.nextDueMs(OutputTime{0.5, 100});
    ASSERT_TRUE(due.has_value());
    EXPECT_NEAR(*due, 100 + (c.heardSec - 0.5) * 1000, 1e-6);
    EXPECT_EQ(rows.deliverHeard(OutputTime{c.heardSec + 1e-9, 0}), 1);
    EXPECT_EQ(rows.deliverHeard(OutputTime{c.heardSec + 10, 0}), 0);
    EXPECT_EQ(ran, 1);
  }
}

TEST(HeardRows, RowsRunInOrderAndDroppedSongsNever) {
  HeardRows rows;
  std::vector<std::string> ran;
  int songA = 0, songB = 0;
  rows.add(10, &songA, [&] { ran.push_back("a10"); });
  rows.add(20, &songB, [&] { ran.push_back("b20"); });
  // A callback that frees its own song takes the song's later rows with it.
  rows.add(30, &songA, [&] {
    ran.push_back("a30");
    rows.drop(&songA);
  });
  rows.add(40, &songA, [&] { ran.push_back("a40"); });
  rows.add(50, &songB, [&] { ran.push_back("b50"); });
  rows.add(60, &songB, [&] { ran.push_back("b60"); });
  // Not scheduled yet: nothing is due, whatever the clock says.
  EXPECT_FALSE(rows.nextDueMs(OutputTime{100, 0}).has_value());
  EXPECT_EQ(rows.deliverHeard(OutputTime{100, 0}), 0);
  rows.scheduled(0, 100, 1.0, 2.0);
  rows.drop(&songB);
  EXPECT_EQ(rows.deliverHeard(OutputTime{100, 0}), 2);
  EXPECT_EQ(ran, (std::vector<std::string>{"a10", "a30"}));
  EXPECT_EQ(rows.held(), 0u);
  rows.add(150, nullptr, [&] { ran.push_back("late"); });
  rows.drop(nullptr);
  rows.scheduled(100, 100, 2.0, 3.0);
  EXPECT_EQ(rows.deliverHeard(OutputTime{100, 0}), 0);
}

// A host loop as the page runs it: the program's 20 ms timer, a wake for the
// next held row, sleeps that overshoot by up to 4 ms, the output a steady
// latency behind its own clock, and an underrun. Every row runs within 20 ms
// after it is heard, never before.
TEST(HeardRows, AHostWakingForTheNextRowDeliversWithin20Ms) {
  HeardRows rows;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> overshoot(0.0, 4.0);
  constexpr double kLatencySec = 0.045;  // the speakers play what was scheduled this long ago
  const auto outputAt = [&](double wallMs) {
    return OutputTime{wallMs / 1000.0 - kLatencySec, wallMs};
  };
  std::vector<double> heardMs;  // by index of the row
  std::vector<double> ranMs;
  double wall = 0;
  double next = 0;  // the output's second where the next piece starts
  std::int64_t mixed = 0;
  const std::int64_t rowFrames = 5292;  // 0.12 s
  std::int64_t nextRow = 0;
  double nextTimer = 20;
  while (wall < 10000) {
    // Mix 0.25 s ahead of the output's own clock, as the page does.
    while (next < wall / 1000.0 + 0.25) {
      if (wall > 4000 && wall < 4100) next = std::max(next, wall / 1000.0 + 0.3);  // underrun
      for (; nextRow < mixed + kPiece; nextRow += rowFrames) {
        const std::size_t index = heardMs.size();
        heardMs.push_back(0);
        rows.add(nextRow, nullptr, [&, index] { ranMs[index] = wall; });
        ranMs.push_back(-1);
      }
      rows.scheduled(mixed, kPiece, next, next + seconds(kPiece));
      for (std::size_t i = 0; i < heardMs.size(); ++i) {
        const std::int64_t frame = static_cast<std::int64_t>(i) * rowFrames;
        if (frame >= mixed && frame < mixed + kPiece) {
          heardMs[i] = (next + seconds(frame - mixed) + kLatencySec) * 1000.0;
        }
      }
      mixed += kPiece;
      next += seconds(kPiece);
    }
    rows.deliverHeard(outputAt(wall));
    double wake = nextTimer;
    if (const auto due = rows.nextDueMs(outputAt(wall))) wake = std::min(wake, *due);
    if (wall >= nextTimer) nextTimer += 20;
    wall = std::max(wall, wake) + overshoot(random);
  }
  ASSERT_GT(heardMs.size(), 70u);
  int delivered = 0;
  for (std::size_t i = 0; i < heardMs.size(); ++i) {
    if (ranMs[i] < 0) continue;
    ++delivered;
    EXPECT_GE(ranMs[i], heardMs[i]) << "row " << i;
    EXPECT_LT(ranMs[i], heardMs[i] + 20) << "row " << i;
  }
  EXPECT_GT(delivered, 70);
  EXPECT_EQ(rows.delivered(), delivered);
  EXPECT_GT(rows.latestMs(), 0.0);
  EXPECT_LT(rows.latestMs(), 20.0);
}

// The real player mixing ahead in pull mode: no callback runs while mixing;
// each runs when the output plays its row, with its row number.
std::vector<int> g_rows;
void onRow(FMUSIC_MODULE*, unsigned char row) {
  g_rows.push_back(row);
}

TEST(HeldPlayer, TheRealPlayersRowsWaitUntilHeard) {
  const std::string path = player_test::writeModule(player_test::steadySong(), "steady.s3m");
  HeardRows rows;
  g_rows.clear();
  {
    host::HeldPlayer held(rows);
    player::setRowObserver(held.rowObserver());
    player::setOutputMode(player::OutputMode::Pull);
    ASSERT_EQ(FSOUND_Init(kRate, 32, 0), 1);
    FMUSIC_MODULE* song = FMUSIC_LoadSong(path.c_str());
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(FMUSIC_SetRowCallback(song, onRow, 1), 1);
    ASSERT_EQ(FMUSIC_PlaySong(song), 1);
    // One second mixed, played from the output's second 5.
    std::vector<std::int16_t> out(2 * kRate);
    const std::int64_t first = player::framesMixed();
    player::pull(out.data(), kRate);
    rows.scheduled(first, kRate, 5.0, 6.0);
    EXPECT_TRUE(g_rows.empty());
    // Rows every 0.12 s: 0..8 start within the second.
    EXPECT_EQ(rows.held(), 9u);
    EXPECT_EQ(rows.deliverHeard(OutputTime{4.999, 0}), 0);
    EXPECT_EQ(rows.deliverHeard(OutputTime{5.0, 0}), 1);
    EXPECT_EQ(rows.deliverHeard(OutputTime{5.0 + 0.12 * 3 + 1e-6, 0}), 3);
    EXPECT_EQ(g_rows, (std::vector<int>{0, 1, 2, 3}));
    // Freeing the song takes its held rows with it.
    ASSERT_EQ(FMUSIC_FreeSong(song), 1);
    EXPECT_EQ(rows.held(), 0u);
    FSOUND_Close();
    player::setRowObserver(nullptr);
  }
  EXPECT_EQ(g_rows.size(), 4u);
}

}  // namespace
