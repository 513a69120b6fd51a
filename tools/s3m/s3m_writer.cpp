/*
 * Builds an S3M module image in memory from a Module, and can write it to disk. Write first calls
 * Validate, which checks the module's ranges and each cell and throws Error on the first problem.
 * Write then lays out the header, order list, pointer tables and pan table. It appends instrument
 * headers and packed patterns at 16-byte boundaries, and last appends the sample data and fills in
 * the instrument headers. WriteFile writes the bytes to PATH.tmp and renames that file over PATH.
 * Pattern stores kRows by channel cells in row order with checked access.
 */
#include "tools/s3m/s3m_writer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

namespace zf::s3m {
namespace {

// The header is 0x60 = 96 bytes and an instrument header is 0x50 = 80 bytes.
constexpr std::size_t kHeaderSize = 0x60;
constexpr std::size_t kInstrumentSize = 0x50;
// Offsets are stored in units of 16 bytes; sample offsets have 24 bits of them.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 28;
// The title and instrument name fields are 28 bytes. The buffer starts zeroed, so 27 characters
// leave at least one zero byte.
constexpr int kNameMax = 27;

// Every failure surfaces as Error with an "s3m: " prefix.
[[noreturn]] void Fail(const std::string& what) {
  throw Error("s3m: " + what);
}

// The range is inclusive, with messages like "volume is 70, must be 0..64".
void CheckRange(long long value, long long lo, long long hi, const std::string& what) {
  if (value < lo || value > hi) {
    Fail(what + " is " + std::to_string(value) + ", must be " + std::to_string(lo) + ".." +
         std::to_string(hi));
  }
}

// Bytes below 0x20 are rejected. Bytes of 0x80 and above pass.
void CheckName(const std::string& name, const std::string& what) {
  if (name.size() > kNameMax) {
    Fail(what + " has " + std::to_string(name.size()) + " characters, at most " +
         std::to_string(kNameMax) + " fit");
  }
  for (unsigned char c : name) {
    if (c < 0x20) Fail(what + " contains a control character");
  }
}

std::string Where(int pattern, int row, int channel) {
  return "pattern " + std::to_string(pattern) + " row " + std::to_string(row) + " channel " +
         std::to_string(channel);
}

void ValidateCell(const Cell& c, const Module& m, int pattern, int row, int channel) {
  // A note byte holds the octave in the high nibble and the semitone in the low one. kNoteNone and
  // kNoteCut are let through. 0x4C fails because semitone 12 is past 11.
  if (c.note != kNoteNone && c.note != kNoteCut && ((c.note >> 4) > 7 || (c.note & 15) > 11)) {
    Fail(Where(pattern, row, channel) + ": invalid note byte " + std::to_string(c.note));
  }
  // 0 means no instrument, and 1..count name instruments by one-based index.
  CheckRange(c.instrument, 0, static_cast<long long>(m.instruments.size()),
             Where(pattern, row, channel) + ": instrument");
  if (c.volume != kNoVolume) CheckRange(c.volume, 0, 64, Where(pattern, row, channel) + ": volume");
  if (c.effect == 0) return;
  if (c.effect < 'A' || c.effect > 'Z') {
    Fail(Where(pattern, row, channel) + ": effect must be a letter A..Z");
  }
  // B's parameter is an order index and must be below the order count.
  if (c.effect == 'B' && c.param >= m.orders.size()) {
    Fail(Where(pattern, row, channel) + ": jump to order " + std::to_string(c.param) +
         " beyond the order list of " + std::to_string(m.orders.size()));
  }
  if (c.effect == 'C') {
    const int tens = c.param >> 4, ones = c.param & 15;
    // C's parameter is BCD: 0x32 means row 32. 0x3A fails on its low digit, and any row at or past
    // kRows fails too.
    if (ones > 9 || tens * 10 + ones >= kRows) {
      Fail(Where(pattern, row, channel) + ": pattern break row must be BCD 00..63");
    }
  }
}

// Writes little-endian. Only the low 16 bits of v are stored.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// No terminator is written. Names are limited by Validate and the buffer is zeroed, so the rest of
// each field reads as zero.
void PutText(std::vector<std::uint8_t>& out, std::size_t at, std::string_view s) {
  std::memcpy(out.data() + at, s.data(), s.size());
}

// Pads to the next 16-byte boundary and returns the paragraph number of the end.
std::size_t Align(std::vector<std::uint8_t>& out) {
  // 100 bytes grow to 112, and the function returns 7.
  out.resize((out.size() + 15) / 16 * 16);
  if (out.size() > kMaxFileSize) Fail("module too large for the format");
  return out.size() / 16;
}

// Packs a pattern as two length bytes, then each row's non-empty cells, then a zero byte ending
// the row. Each cell is a flag byte followed by its fields. The flag byte is the channel number
// ORed with 0x20 for note and instrument, 0x40 for volume and 0x80 for effect.
std::vector<std::uint8_t> PackPattern(const Pattern& p) {
  std::vector<std::uint8_t> data(2);
  for (int row = 0; row < kRows; ++row) {
    for (int ch = 0; ch < p.Channels(); ++ch) {
      const Cell& c = p.at(row, ch);
      if (c.Empty()) continue;
      std::uint8_t what = static_cast<std::uint8_t>(ch);
      // Note and instrument travel together, so a cell with only an instrument still writes its
      // note byte.
      const bool noteOrInstrument = c.note != kNoteNone || c.instrument != 0;
      if (noteOrInstrument) what |= 0x20;
      if (c.volume != kNoVolume) what |= 0x40;
      if (c.effect != 0) what |= 0x80;
      data.push_back(what);
      if (noteOrInstrument) {
        data.push_back(c.note);
        data.push_back(static_cast<std::uint8_t>(c.instrument));
      }
      if (c.volume != kNoVolume) data.push_back(static_cast<std::uint8_t>(c.volume));
      if (c.effect != 0) {
        // Effects are stored as 1 for 'A' through 26 for 'Z'.
        data.push_back(static_cast<std::uint8_t>(c.effect - 'A' + 1));
        data.push_back(c.param);
      }
    }
    data.push_back(0);
  }
  // The length counts its own two bytes, so an all-empty pattern is 2 + kRows bytes.
  Put16(data, 0, static_cast<unsigned>(data.size()));
  return data;
}

// Mixer slots 0..7 sound left and 8..15 right in players that ignore the pan table.
std::array<std::uint8_t, 32> ChannelSettings(const Module& m) {
  std::array<std::uint8_t, 32> settings;
  // 255 marks a slot as unused.
  settings.fill(255);
  int nextLeft = 0, nextRight = 8;
  for (std::size_t i = 0; i < m.channels.size(); ++i) {
    const bool wantLeft = m.channels[i].pan < 8;
    // Channels with pan below 8 take left slots 0..7 in order, and the others take right slots
    // 8..15. When one side is full, a channel goes to the other side. Nine left-panned channels
    // get 0..7, then 8.
    if ((wantLeft && nextLeft < 8) || nextRight == 16) {
      settings[i] = static_cast<std::uint8_t>(nextLeft++);
    } else {
      settings[i] = static_cast<std::uint8_t>(nextRight++);
    }
  }
  return settings;
}

}  // namespace

// MakeNote(4, 0) gives 0x40. Throws for an octave or semitone out of range.
std::uint8_t MakeNote(int octave, int semitone) {
  CheckRange(octave, 0, 7, "note octave");
  CheckRange(semitone, 0, 11, "note semitone");
  return static_cast<std::uint8_t>(octave << 4 | semitone);
}

// Throws for a channel count outside 1..kMaxChannels. All kRows*channels cells start
// default-constructed.
Pattern::Pattern(int channels) : channels_(channels) {
  CheckRange(channels, 1, kMaxChannels, "pattern channel count");
  cells_.resize(static_cast<std::size_t>(kRows * channels));
}

// Reuses the const overload, so both share the bounds checks.
Cell& Pattern::at(int row, int channel) {
  return const_cast<Cell&>(static_cast<const Pattern&>(*this).at(row, channel));
}

const Cell& Pattern::at(int row, int channel) const {
  CheckRange(row, 0, kRows - 1, "pattern row");
  CheckRange(channel, 0, channels_ - 1, "pattern channel");
  // Row-major: row 2, channel 1 of a 4-channel pattern is cell 9.
  return cells_[static_cast<std::size_t>(row * channels_ + channel)];
}

// Throws on the first violation. It checks module fields, then instruments, then the order list,
// then patterns and their cells.
void Validate(const Module& m) {
  CheckName(m.title, "title");
  CheckRange(m.initialSpeed, 1, 255, "initial speed");
  CheckRange(m.initialTempo, 32, 255, "initial tempo");
  CheckRange(m.globalVolume, 0, 64, "global volume");
  CheckRange(m.masterVolume, 16, 127, "master volume");
  CheckRange(static_cast<long long>(m.channels.size()), 1, kMaxChannels, "channel count");
  for (std::size_t i = 0; i < m.channels.size(); ++i) {
    CheckRange(m.channels[i].pan, 0, 15, "channel " + std::to_string(i) + " pan");
  }
  CheckRange(static_cast<long long>(m.instruments.size()), 0, kMaxInstruments, "instrument count");
  for (std::size_t i = 0; i < m.instruments.size(); ++i) {
    const Instrument& ins = m.instruments[i];
    const std::string what = "instrument " + std::to_string(i + 1);
    CheckName(ins.name, what + " name");
    // An instrument has 8-bit or 16-bit data, not both. Neither gives an empty slot.
    if (!ins.pcm8.empty() && !ins.pcm16.empty()) Fail(what + " has both 8-bit and 16-bit data");
    if (ins.pcm8.size() + ins.pcm16.size() > kMaxFileSize) Fail(what + " sample too long");
    CheckRange(ins.c4speed, 1, 65535, what + " C-4 speed");
    CheckRange(ins.volume, 0, 64, what + " volume");
    // A loop must be non-empty and end within the sample. With 100 samples, 0..100 passes and
    // 50..50 fails.
    if (ins.loop && !(ins.loopStart < ins.loopEnd && ins.loopEnd <= ins.Length())) {
      Fail(what + " loop " + std::to_string(ins.loopStart) + ".." + std::to_string(ins.loopEnd) +
           " does not fit its " + std::to_string(ins.Length()) + " samples");
    }
  }
  CheckRange(static_cast<long long>(m.patterns.size()), 1, kMaxPatterns, "pattern count");
  CheckRange(static_cast<long long>(m.orders.size()), 1, kMaxOrders, "order count");
  bool anyPattern = false;
  for (std::size_t i = 0; i < m.orders.size(); ++i) {
    // kOrderSkip entries are not checked against the pattern list.
    if (m.orders[i] == kOrderSkip) continue;
    CheckRange(m.orders[i], 0, static_cast<long long>(m.patterns.size()) - 1,
               "order " + std::to_string(i));
    anyPattern = true;
  }
  // Skip entries alone are not accepted.
  if (!anyPattern) Fail("the order list names no pattern");
  for (std::size_t p = 0; p < m.patterns.size(); ++p) {
    const Pattern& pat = m.patterns[p];
    // Each pattern must have exactly the module's channel count.
    if (pat.Channels() != static_cast<int>(m.channels.size())) {
      Fail("pattern " + std::to_string(p) + " has " + std::to_string(pat.Channels()) +
           " channels, the module " + std::to_string(m.channels.size()));
    }
    for (int row = 0; row < kRows; ++row) {
      for (int ch = 0; ch < pat.Channels(); ++ch) {
        ValidateCell(pat.at(row, ch), m, static_cast<int>(p), row, ch);
      }
    }
  }
}

std::vector<std::uint8_t> Write(const Module& m) {
  Validate(m);
  // The order count is kept even, as the format expects, padded with an end marker.
  const std::size_t orderCount = m.orders.size() + m.orders.size() % 2;
  const std::size_t insCount = m.instruments.size(), patCount = m.patterns.size();

  // The fixed part is the header, the orders, the two-byte instrument and pattern pointers and a
  // 32-byte pan table, all zero-filled. With 3 orders padded to 4, 2 instruments and 5 patterns it
  // comes to 96+4+4+10+32 = 146 bytes.
  std::vector<std::uint8_t> out(kHeaderSize + orderCount + 2 * insCount + 2 * patCount + 32);
  PutText(out, 0, m.title);
  out[0x1C] = 0x1A;
  out[0x1D] = 16;  // module type: S3M
  Put16(out, 0x20, static_cast<unsigned>(orderCount));
  Put16(out, 0x22, static_cast<unsigned>(insCount));
  Put16(out, 0x24, static_cast<unsigned>(patCount));
  Put16(out, 0x28, 0x1320);  // tracker version 3.20: the most widely understood behaviour
  Put16(out, 0x2A, 2);       // samples are unsigned
  PutText(out, 0x2C, "SCRM");
  out[0x30] = static_cast<std::uint8_t>(m.globalVolume);
  out[0x31] = static_cast<std::uint8_t>(m.initialSpeed);
  out[0x32] = static_cast<std::uint8_t>(m.initialTempo);
  // Bit 7 selects stereo. The validated range 16..127 keeps that bit clear otherwise.
  out[0x33] = static_cast<std::uint8_t>(m.masterVolume | (m.stereo ? 0x80 : 0));
  out[0x35] = 252;  // the pan table below is valid
  const auto settings = ChannelSettings(m);
  std::memcpy(out.data() + 0x40, settings.data(), settings.size());
  std::size_t at = kHeaderSize;
  for (std::size_t i = 0; i < orderCount; ++i) {
    // The padding order, if there is one, is 255.
    out[at++] = i < m.orders.size() ? static_cast<std::uint8_t>(m.orders[i]) : 255;
  }
  // The pointer tables follow the orders, and the pan table follows them. Each pointer is a
  // 16-byte paragraph number.
  const std::size_t insPointers = at, patPointers = at + 2 * insCount;
  const std::size_t panTable = patPointers + 2 * patCount;
  for (std::size_t i = 0; i < m.channels.size(); ++i) {
    // 0x20 marks the pan entry as set, and the low nibble is the pan 0..15.
    out[panTable + i] = static_cast<std::uint8_t>(0x20 | m.channels[i].pan);
  }

  // Instrument headers are reserved now and filled once the samples are placed, since each
  // header's sample offset is known only then.
  std::vector<std::size_t> headerAt(insCount);
  for (std::size_t i = 0; i < insCount; ++i) {
    const std::size_t para = Align(out);
    // Header and pattern pointers have 16 bits of paragraphs, so these parts must start within the
    // first 0x10000 paragraphs, about 1 MiB.
    if (para > 0xFFFF) Fail("too much header data for the format");
    Put16(out, insPointers + 2 * i, static_cast<unsigned>(para));
    headerAt[i] = out.size();
    out.resize(out.size() + kInstrumentSize);
  }
  for (std::size_t p = 0; p < patCount; ++p) {
    const std::size_t para = Align(out);
    if (para > 0xFFFF) Fail("too much pattern data for the format");
    Put16(out, patPointers + 2 * p, static_cast<unsigned>(para));
    const auto packed = PackPattern(m.patterns[p]);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (std::size_t i = 0; i < insCount; ++i) {
    const Instrument& ins = m.instruments[i];
    const std::size_t h = headerAt[i];
    const bool wide = !ins.pcm16.empty();
    const std::uint32_t length = ins.Length();
    out[h] = length > 0 ? 1 : 0;  // 1: sampled instrument, 0: empty slot
    if (length > 0) {
      const std::size_t para = Align(out);
      // The sample offset is a 24-bit paragraph number, split into a high byte at 0x0D and the low
      // 16 bits at 0x0E. Paragraph 0x12345 stores 0x01 and 0x2345.
      out[h + 0x0D] = static_cast<std::uint8_t>(para >> 16);
      Put16(out, h + 0x0E, static_cast<unsigned>(para & 0xFFFF));
      if (wide) {
        for (std::int16_t s : ins.pcm16) {
          // Flipping the top bit turns signed samples into unsigned ones: -32768 becomes 0 and 0
          // becomes 0x8000. Each sample is written low byte first.
          const auto u = static_cast<std::uint16_t>(static_cast<std::uint16_t>(s) ^ 0x8000);
          out.push_back(static_cast<std::uint8_t>(u));
          out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
      } else {
        for (std::int8_t s : ins.pcm8) {
          // Likewise for 8-bit samples: -128 becomes 0 and 0 becomes 128.
          out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(s) ^ 0x80));
        }
      }
    }
    // Length and loop points are in samples. The loop points are zero when the instrument does not
    // loop.
    Put32(out, h + 0x10, length);
    Put32(out, h + 0x14, ins.loop ? ins.loopStart : 0);
    Put32(out, h + 0x18, ins.loop ? ins.loopEnd : 0);
    out[h + 0x1C] = static_cast<std::uint8_t>(ins.volume);
    // Bit 0 marks a loop and bit 2 marks 16-bit data.
    out[h + 0x1F] = static_cast<std::uint8_t>((ins.loop ? 1 : 0) | (wide ? 4 : 0));
    Put32(out, h + 0x20, ins.c4speed);
    PutText(out, h + 0x30, ins.name);
    PutText(out, h + 0x4C, "SCRS");
  }
  // Pads the tail to 16 bytes, and through Align checks the total size once more.
  Align(out);
  return out;
}

void WriteFile(const Module& module, const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = Write(module);
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    // trunc replaces any leftover temporary file.
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) Fail("cannot create " + temp.string() + ": " + std::strerror(errno));
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    // close flushes, so write errors show up here. The temporary file is removed before throwing.
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      Fail("cannot write " + temp.string());
    }
  }
  std::error_code ec;
  // PATH is replaced only once the complete image is in the temporary file. If the rename fails,
  // the temporary file is removed.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    Fail("cannot rename " + temp.string() + " to " + path.string() + ": " + ec.message());
  }
}

}  // namespace zf::s3m
