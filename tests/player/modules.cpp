#include "tests/player/modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

namespace player_test {
namespace {

using zf::s3m::MakeNote;
using zf::s3m::Module;
using zf::s3m::Pattern;

Module base(int speed, int tempo, int patterns) {
  Module m;
  m.title = "player test";
  m.initialSpeed = speed;
  m.initialTempo = tempo;
  m.channels = {{3}, {12}};
  zf::s3m::Instrument tone;
  for (int i = 0; i < 1000; ++i)
    tone.pcm8.push_back(static_cast<std::int8_t>(std::lround(90 * std::sin(i * 0.25))));
  tone.loop = true;
  tone.loopEnd = 1000;
  m.instruments.push_back(tone);
  for (int p = 0; p < patterns; ++p) {
    Pattern pattern(2);
    for (int r = 0; r < zf::s3m::kRows; r += 2)
      pattern.at(r, 0) = {MakeNote(4, (r / 2 + p) % 12), 1};
    m.patterns.push_back(pattern);
    m.orders.push_back(p);
  }
  return m;
}

void effect(Module& m, int pattern, int row, char letter, int param) {
  zf::s3m::Cell& cell = m.patterns.at(pattern).at(row, 1);
  cell.effect = letter;
  cell.param = static_cast<std::uint8_t>(param);
}

}  // namespace

Module steadySong() {
  return base(6, 125, 2);
}

Module tempoSong() {
  Module m = base(6, 125, 2);
  effect(m, 0, 8, 'A', 3);
  effect(m, 0, 20, 'T', 131);
  effect(m, 0, 30, 'T', 0x14);  // slide up by 4 each tick
  effect(m, 0, 44, 'S', 0xE2);  // the row lasts three times
  effect(m, 1, 10, 'T', 0x03);  // slide down
  return m;
}

Module breakSong() {
  Module m = base(4, 140, 2);
  effect(m, 0, 40, 'C', 0x32);
  return m;
}

Module jumpSong() {
  Module m = base(3, 150, 3);
  effect(m, 2, 50, 'B', 1);
  return m;
}

std::string writeModule(const Module& module, const std::string& name) {
  std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
  zf::s3m::WriteFile(module, path);
  return path.string();
}

std::vector<RowStart> referenceRows(const std::vector<std::uint8_t>& file, int rate,
                                    std::int64_t frames) {
  std::ostringstream log;
  openmpt::module mod(file, log);
  mod.set_repeat_count(-1);
  std::vector<RowStart> rows;
  int order = -1;
  int row = -1;
  std::int16_t frame[2];
  for (std::int64_t f = 0; f < frames; ++f) {
    mod.read_interleaved_stereo(rate, 1, frame);
    if (mod.get_current_order() != order || mod.get_current_row() != row) {
      order = mod.get_current_order();
      row = mod.get_current_row();
      rows.push_back({f, row});
    }
  }
  return rows;
}

}  // namespace player_test
