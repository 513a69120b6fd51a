// A small writer for S3M music modules.
//
// Describe a module with plain values, then turn it into file bytes:
//
//   zf::s3m::Module m;
//   m.title = "test";
//   m.initialSpeed = 6;                   // ticks per row
//   m.initialTempo = 125;                 // BPM; a row lasts 2.5 * speed / tempo seconds
//   m.channels = {{3}, {12}};             // two channels, panned left and right (0..15)
//   zf::s3m::Instrument beep;
//   beep.pcm8 = {...};                    // or pcm16; signed mono PCM
//   beep.c4speed = 8363;                  // sample rate that plays at C-4
//   m.instruments.push_back(beep);        // referred to as instrument 1
//   zf::s3m::Pattern p(2);                // always 64 rows, as many channels as the module
//   p.at(0, 0) = {zf::s3m::MakeNote(4, 0), 1};          // C-4, instrument 1
//   p.at(16, 1).effect = 'T'; p.at(16, 1).param = 150;  // set tempo 150
//   p.at(63, 0).effect = 'C'; p.at(63, 0).param = 0x32; // break to row 32 (BCD) of next order
//   m.patterns.push_back(p);
//   m.orders = {0, 0};                    // pattern numbers, played in this order
//   std::vector<std::uint8_t> bytes = zf::s3m::Write(m);
//
// Effects are the S3M letters: A set speed, B jump to order, C break to row (BCD), T set tempo,
// and the others as the format defines them; the writer checks B and C targets. Every function
// validates its input and throws zf::s3m::Error with a message naming the bad field; nothing is
// written for an invalid module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zf::s3m {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kRows = 64;         // every S3M pattern has 64 rows
inline constexpr int kMaxChannels = 16;  // sample channels: 8 left and 8 right mixer slots
inline constexpr int kMaxInstruments = 99;
inline constexpr int kMaxPatterns = 200;
inline constexpr int kMaxOrders = 254;  // one more is needed for the end marker
inline constexpr std::uint8_t kNoteNone = 255;
inline constexpr std::uint8_t kNoteCut = 254;  // stops the channel's sound
inline constexpr int kNoVolume = -1;
inline constexpr int kOrderSkip = 254;  // "+++" marker in the order list, skipped on play

// A note as the format stores it: octave 0..7, semitone 0..11 (0 = C). Throws on a bad value.
std::uint8_t MakeNote(int octave, int semitone);

struct Cell {
  std::uint8_t note = kNoteNone;  // MakeNote(...), kNoteNone or kNoteCut
  int instrument = 0;             // 0 = none, else 1-based index into Module::instruments
  int volume = kNoVolume;         // kNoVolume or 0..64
  char effect = 0;                // 0 = none, else 'A'..'Z'
  std::uint8_t param = 0;

  bool Empty() const {
    return note == kNoteNone && instrument == 0 && volume == kNoVolume && effect == 0;
  }
};

class Pattern {
 public:
  explicit Pattern(int channels);
  int Channels() const { return channels_; }
  // Throws Error when row or channel is out of range.
  Cell& at(int row, int channel);
  const Cell& at(int row, int channel) const;

 private:
  int channels_;
  std::vector<Cell> cells_;
};

struct Channel {
  int pan = 8;  // 0 = hard left .. 15 = hard right
};

struct Instrument {
  std::string name;                 // up to 27 characters
  std::vector<std::int8_t> pcm8;    // signed 8-bit mono; or
  std::vector<std::int16_t> pcm16;  // signed 16-bit mono; at most one of the two is non-empty
  std::uint32_t c4speed = 8363;     // 1..65535
  int volume = 64;                  // default volume 0..64
  bool loop = false;
  std::uint32_t loopStart = 0;  // in samples; with loop, loopStart < loopEnd <= length
  std::uint32_t loopEnd = 0;

  std::uint32_t Length() const {
    return static_cast<std::uint32_t>(pcm16.empty() ? pcm8.size() : pcm16.size());
  }
};

struct Module {
  std::string title;       // up to 27 characters
  int initialSpeed = 6;    // 1..255 ticks per row
  int initialTempo = 125;  // 32..255 BPM
  int globalVolume = 64;   // 0..64
  int masterVolume = 48;   // 16..127
  bool stereo = true;
  std::vector<Channel> channels;  // 1..kMaxChannels
  std::vector<Instrument> instruments;
  std::vector<Pattern> patterns;
  std::vector<int> orders;  // pattern indices or kOrderSkip; at least one pattern index
};

// Throws Error describing the first problem found; returns normally for a valid module.
void Validate(const Module& module);

// The complete file. Deterministic: the same module always gives the same bytes.
std::vector<std::uint8_t> Write(const Module& module);

// Writes through a temporary file renamed into place, so a failure leaves no partial file.
void WriteFile(const Module& module, const std::filesystem::path& path);

}  // namespace zf::s3m
