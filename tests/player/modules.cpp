/*
 * Builds small test songs and measures where libopenmpt starts their rows. The S3M songs are
 * zf::s3m::Module values and the MOD song is raw bytes. Each S3M song starts from base, which puts
 * a note on every even row of channel 0; effect then writes loops, delays, breaks and jumps into
 * single cells, in channel 1 unless told otherwise. libopenmpt reports no change of row when a row
 * starts itself again, so restartingRows names those rows for referenceRows. The tests compare the
 * player's row callbacks with the rows referenceRows returns.
 */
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

// Each song has one instrument and `patterns` patterns, played once each in order. The instrument
// is 1000 signed bytes of a sine of amplitude 90, with one cycle about every 25 samples. Its loop
// covers the whole sound.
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
  // Pattern p puts MakeNote(4, (r/2 + p) % 12) with instrument 1 on each even row r. For example,
  // pattern 1 row 4 gets MakeNote(4, 3).
  for (int p = 0; p < patterns; ++p) {
    Pattern pattern(2);
    for (int r = 0; r < zf::s3m::kRows; r += 2)
      pattern.at(r, 0) = {MakeNote(4, (r / 2 + p) % 12), 1};
    m.patterns.push_back(pattern);
    m.orders.push_back(p);
  }
  return m;
}

// m.patterns.at throws on a pattern number past the end. The parameter keeps only its low 8 bits.
void effect(Module& m, int pattern, int row, char letter, int param, int channel = 1) {
  zf::s3m::Cell& cell = m.patterns.at(pattern).at(row, channel);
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
  // S3M reads C's parameter as two decimal digits, so 0x32 breaks to row 32.
  effect(m, 0, 40, 'C', 0x32);
  return m;
}

Module jumpSong() {
  Module m = base(3, 150, 3);
  effect(m, 2, 50, 'B', 1);
  return m;
}

Module loopSong() {
  Module m = base(3, 150, 2);
  // Row 4's loop start (SB0) is in channel 0, while its end (SB3, three more plays) is in channel
  // 1. Rows 8 to 11 have both ends in channel 1, and SB2 gives two more plays.
  effect(m, 0, 4, 'S', 0xB0, 0);
  effect(m, 0, 4, 'S', 0xB3);
  effect(m, 0, 8, 'S', 0xB0);
  effect(m, 0, 11, 'S', 0xB2);
  return m;
}

Module nestedLoopSong() {
  Module m = base(3, 150, 3);
  effect(m, 0, 2, 'S', 0xB0);
  effect(m, 0, 5, 'S', 0xB0, 0);
  effect(m, 0, 6, 'S', 0xB1, 0);
  // Row 6 ends channel 0's loop from row 5 and also breaks (C 0x10) to row 10 of the next order.
  // Row 9 closes channel 1's loop, which began at row 2.
  effect(m, 0, 6, 'C', 0x10);
  effect(m, 0, 9, 'S', 0xB1);
  effect(m, 1, 20, 'S', 0xB0, 0);
  // Pattern 1 row 20 opens a channel 0 loop and repeats once more (SE1). Row 21 closes the loop
  // with two more plays and adds two ticks (S62).
  effect(m, 1, 20, 'S', 0xE1);
  effect(m, 1, 21, 'S', 0xB2, 0);
  effect(m, 1, 21, 'S', 0x62);
  return m;
}

Module delaySong() {
  Module m = base(3, 150, 2);
  // SEx plays a row x more times, and S6x adds x ticks to it. The cells below combine the two on
  // one or two channels.
  effect(m, 0, 6, 'S', 0xE3);
  effect(m, 0, 12, 'S', 0x62);
  effect(m, 0, 16, 'S', 0x63, 0);
  effect(m, 0, 16, 'S', 0x62);
  effect(m, 0, 20, 'S', 0xE2);
  effect(m, 0, 24, 'S', 0x00);  // recalls SE2
  effect(m, 0, 28, 'S', 0xE0);
  effect(m, 0, 30, 'S', 0xE1, 0);
  effect(m, 0, 30, 'S', 0xE3);
  return m;
}

Module orderSong() {
  Module m = base(4, 125, 2);
  m.orders = {0, zf::s3m::kOrderSkip, 1, 0};
  effect(m, 0, 10, 'A', 2);
  // T parameters of 0x20 and above set the tempo outright, here 180 and below 99. Lower parameters
  // slide it, as in tempoSong.
  effect(m, 0, 40, 'T', 180);
  effect(m, 1, 0, 'A', 5);
  effect(m, 1, 30, 'T', 99);
  return m;
}

Module selfJumpSong() {
  Module m = base(3, 150, 2);
  // Both effects lead to order 1, row 3, which is this same row, so it repeats without end.
  effect(m, 1, 3, 'B', 1, 0);
  effect(m, 1, 3, 'C', 0x03);
  return m;
}

// Writes a four-channel "M.K." file by hand. It holds a 20-byte title, 31 sample headers of 30
// bytes, the song length and restart bytes, 128 order slots and the tag, so the patterns begin at
// 20 + 930 + 130 + 4 = 1084. Then come two 1024-byte patterns and the sample data. Sample lengths
// count 16-bit words, so sample 1 takes 500 words, or 1000 bytes.
std::vector<std::uint8_t> modSong() {
  constexpr int kChannels = 4;
  constexpr int kSampleWords = 500;
  std::vector<std::uint8_t> out(20, 0);
  const char title[] = "player test mod";
  std::copy(title, title + sizeof title - 1, out.begin());
  auto be16 = [&](int v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  };
  for (int s = 0; s < 31; ++s) {
    out.insert(out.end(), 22, 0);  // name
    be16(s == 0 ? kSampleWords : 0);
    out.push_back(0);                 // finetune
    out.push_back(s == 0 ? 64 : 0);   // volume
    be16(0);                          // loop start
    // A loop length of 1 word is the format's value for no loop.
    be16(s == 0 ? kSampleWords : 1);  // loop length: the whole sample
  }
  const std::uint8_t orders[] = {0, 1};
  out.push_back(sizeof orders);
  out.push_back(127);
  // The order slots after the first two stay 0.
  for (int i = 0; i < 128; ++i) out.push_back(i < 2 ? orders[i] : 0);
  for (char c : std::string("M.K.")) out.push_back(static_cast<std::uint8_t>(c));
  // Cells: a note on every other row of channel 0, effects in channels 1-3.
  std::vector<std::uint8_t> patterns(2 * 64 * kChannels * 4, 0);
  // Cells are stored row by row, with channels inside each row, at 4 bytes per cell.
  auto cell = [&](int pattern, int row, int channel) {
    return patterns.data() + ((pattern * 64 + row) * kChannels + channel) * 4;
  };
  auto effect = [&](int pattern, int row, int channel, int command, int param) {
    std::uint8_t* c = cell(pattern, row, channel);
    // Byte 2's high nibble holds the low bits of the sample number, so the command goes only into
    // the low nibble.
    c[2] = static_cast<std::uint8_t>((c[2] & 0xF0) | command);
    c[3] = static_cast<std::uint8_t>(param);
  };
  for (int p = 0; p < 2; ++p) {
    for (int r = 0; r < 64; r += 2) {
      // There are eight periods, from 428 down to 288. For example, pattern 1 row 4 has (2 + 1) %
      // 8 = 3, which gives period 368 = 0x170, stored as bytes 0x01 and 0x70.
      const int period = 428 - 20 * ((r / 2 + p) % 8);
      std::uint8_t* c = cell(p, r, 0);
      c[0] = static_cast<std::uint8_t>(period >> 8);  // sample 1's high bits are 0
      c[1] = static_cast<std::uint8_t>(period & 0xFF);
      c[2] = 0x10;  // sample 1
    }
  }
  // A channel's loop starts where that channel last said E60, so a row
  // loops over itself when another pattern's E60 on it came first.
  effect(0, 0, 1, 0xF, 4);  // speed 4
  // This is channel 2's only loop start; pattern 1's E62 on row 2 goes back to it.
  effect(0, 2, 2, 0xE, 0x60);
  effect(0, 8, 1, 0xE, 0x60);
  // Rows 8 and 9 play twice.
  effect(0, 9, 1, 0xE, 0x61);
  // Row 12 plays twice more.
  effect(0, 12, 1, 0xE, 0xE2);
  // Breaks to row 0 of order 1.
  effect(0, 20, 1, 0xD, 0x00);
  effect(1, 2, 2, 0xE, 0x62);
  effect(1, 6, 3, 0xE, 0x60);
  effect(1, 7, 3, 0xE, 0x61);
  // A loop that ends on a delayed row plays that row again and again, as
  // ProTracker does (a note on it sounds anew every eight ticks).
  effect(1, 7, 1, 0xE, 0xE1);
  effect(1, 30, 1, 0xD, 0x16);  // to the next order, which wraps to this one
  effect(1, 40, 1, 0xB, 0);
  out.insert(out.end(), patterns.begin(), patterns.end());
  // Negative sine values wrap to their two's-complement byte through the uint8_t cast.
  for (int i = 0; i < 2 * kSampleWords; ++i)
    out.push_back(static_cast<std::uint8_t>(std::lround(100 * std::sin(i * 0.3))));
  return out;
}

// Songs are matched by function address. A listed row gets extra starts only when it lasts a whole
// multiple of one play, so a listed row that plays once, such as loopSong's row 11, adds nothing.
std::vector<RowAt> restartingRows(Module (*song)()) {
  if (song == loopSong) return {{0, 4}, {0, 11}};
  if (song == nestedLoopSong) return {{0, 6}, {0, 9}, {1, 21}};
  if (song == selfJumpSong) return {{1, 3}};
  return {};
}

std::string writeModule(const Module& module, const std::string& name) {
  std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
  zf::s3m::WriteFile(module, path);
  return path.string();
}

// rowFrames is the speed times the frames in a tick, where a tick is rate · 5 / (2 · tempo) in
// integer division. At 44100 and tempo 125 a tick is 882 frames, so speed 6 gives 5292. Tempo 131
// truncates 220500 / 262 to 841.
std::vector<RowStart> referenceRows(const std::vector<std::uint8_t>& file, int rate,
                                    std::int64_t frames, const std::vector<RowAt>& restarting) {
  std::ostringstream log;
  openmpt::module mod(file, log);
  // A repeat count of -1 makes libopenmpt loop forever, so the song never ends inside `frames`.
  mod.set_repeat_count(-1);
  std::vector<RowStart> rows;
  int order = -1;
  int row = -1;
  int pattern = -1;
  std::int64_t rowFrames = 0;
  // Splits the row that began at rows.back() and ended at `end` into its
  // plays; the last row may be cut off anywhere.
  auto closeRow = [&](std::int64_t end, bool last) {
    if (rows.empty() || rowFrames <= 0) return;
    bool restarts = false;
    std::int64_t playFrames = rowFrames;
    for (const RowAt& r : restarting) {
      if (r.pattern != pattern || r.row != row) continue;
      restarts = true;
      // With a delay, one play spans `delay` rows' worth of ticks. For example, the MOD's row 7,
      // with delay 2, plays for 2 · rowFrames.
      playFrames = rowFrames * r.delay;
    }
    const std::int64_t start = rows.back().frame;
    // For example, loopSong's row 4 at 44100 plays for 3 · 735 = 2205 frames and is reported for
    // 8820 frames, an exact multiple, so starts are added at +2205, +4410 and +6615. A listed row
    // whose length is not a multiple stays as one start. The last row is split even when it is cut
    // mid-play.
    if (!restarts || (!last && (end - start) % playFrames != 0)) return;
    for (std::int64_t f = start + playFrames; f < end; f += playFrames) rows.push_back({f, row});
  };
  std::int16_t frame[2];
  for (std::int64_t f = 0; f < frames; ++f) {
    // Reading one frame per call means the row is stamped with the first frame after which
    // libopenmpt reports it.
    mod.read_interleaved_stereo(rate, 1, frame);
    if (mod.get_current_order() != order || mod.get_current_row() != row) {
      closeRow(f, false);
      order = mod.get_current_order();
      row = mod.get_current_row();
      pattern = mod.get_current_pattern();
      // Speed and tempo are read at the row's first frame.
      rowFrames = std::int64_t{mod.get_current_speed()} *
                  (std::int64_t{rate} * 5 / (2 * std::int64_t{mod.get_current_tempo()}));
      rows.push_back({f, row});
    }
  }
  closeRow(frames, true);
  return rows;
}

}  // namespace player_test
