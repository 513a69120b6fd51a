// Small modules for the player's tests, and what libopenmpt itself says
// about where their rows start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/s3m/s3m_writer.h"

namespace player_test {

// Two patterns of steady notes at speed 6, tempo 125, played in turn.
zf::s3m::Module steadySong();
// Speed 3 from row 8, tempo 131 (ticks of no whole number of frames) from
// row 20, a tempo slide at row 30 and a pattern delay at row 44.
zf::s3m::Module tempoSong();
// A break at row 40 to row 32 of the next order.
zf::s3m::Module breakSong();
// A jump from row 50 of the last order back to order 1.
zf::s3m::Module jumpSong();
// Row 4 looped over itself (four plays), then rows 8 to 11 three times.
zf::s3m::Module loopSong();
// A loop whose last row also breaks, inside a loop of several rows; then a
// loop whose row is also delayed.
zf::s3m::Module nestedLoopSong();
// Pattern delays (one recalled from the channel's last parameter, one of
// zero that S3M ignores, two on a row of which the first counts) and fine
// pattern delays, added up.
zf::s3m::Module delaySong();
// Orders 0, a marker, 1, 0 again; speed and tempo set on the way; the song
// ends and loops back to its start.
zf::s3m::Module orderSong();
// Row 3 of order 1 jumps to itself, for ever.
zf::s3m::Module selfJumpSong();

// A four-channel MOD (a format with other effect letters): speed 4, a loop
// over rows 8 to 9, a pattern delay (EE2) at row 12, a break (D) to the
// next order, where row 2 loops over itself three times (E62 after an E60
// on that row in the first pattern) and row 7 ends a loop and is delayed
// (E61, EE1), which keeps it playing again for ever.
std::vector<std::uint8_t> modSong();

// Rows that start themselves again: the pattern and row of each.
struct RowAt {
  int pattern;
  int row;
  int delay = 1;  // how many rows' worth of ticks each play lasts
};
// Rows of `song` that loop or jump back to themselves.
std::vector<RowAt> restartingRows(zf::s3m::Module (*song)());

// Writes the module to a fresh file under the test's temporary folder.
std::string writeModule(const zf::s3m::Module& module, const std::string& name);

struct RowStart {
  std::int64_t frame;
  int row;
  bool operator==(const RowStart&) const = default;
};
// Every row start in the first `frames` frames at `rate`, found by asking
// libopenmpt for its position after each single frame. A row of `restarting`
// that lasts a whole number of times its speed and tempo say was played
// that many times: each play is a row start of its own.
std::vector<RowStart> referenceRows(const std::vector<std::uint8_t>& file, int rate,
                                    std::int64_t frames, const std::vector<RowAt>& restarting = {});

}  // namespace player_test
