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

// Writes the module to a fresh file under the test's temporary folder.
std::string writeModule(const zf::s3m::Module& module, const std::string& name);

struct RowStart {
  std::int64_t frame;
  int row;
  bool operator==(const RowStart&) const = default;
};
// Every row start in the first `frames` frames at `rate`, found by asking
// libopenmpt for its position after each single frame.
std::vector<RowStart> referenceRows(const std::vector<std::uint8_t>& file, int rate,
                                    std::int64_t frames);

}  // namespace player_test
