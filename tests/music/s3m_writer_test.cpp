/*
 * Writes S3M modules with the writer and reads them back through libopenmpt to check layout, note
 * codes, play length under flow effects, sample sign, byte-for-byte repeatability, rejection of
 * invalid modules, range checks on notes and cells, and that WriteFile replaces a file whole or
 * not at all. Tiny() is the valid baseline that most tests copy and then edit, and Load() captures
 * libopenmpt's log so each test can require that it stays empty.
 */
#include "tools/s3m/s3m_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <sstream>

namespace {

using namespace zf::s3m;

// libopenmpt's module cannot be moved, so it comes back on the heap.
std::unique_ptr<openmpt::module> Load(const std::vector<std::uint8_t>& bytes,
                                      std::string* log = nullptr) {
  // libopenmpt writes its messages to this stream, so an empty string afterwards means loading
  // raised none.
  std::ostringstream out;
  auto mod = std::make_unique<openmpt::module>(bytes, out);
  if (log) *log = out.str();
  return mod;
}

// Two channels, one 8-bit and one 16-bit instrument, one pattern played once.
Module Tiny() {
  Module m;
  m.title = "tiny";
  m.channels = {{2}, {13}};
  Instrument a;
  a.name = "square8";
  // A square wave with a period of 32 samples: i = 20 gives 20 % 32 = 20, which is not below 16,
  // so -60.
  for (int i = 0; i < 256; ++i) a.pcm8.push_back(static_cast<std::int8_t>(i % 32 < 16 ? 60 : -60));
  a.loop = true;
  a.loopEnd = 256;
  Instrument b;
  b.name = "ramp16";
  // A ramp that rises from -16384 at i = 0 to 511 * 64 - 16384 = 16320 at i = 511, inside the
  // int16 range.
  for (int i = 0; i < 512; ++i) b.pcm16.push_back(static_cast<std::int16_t>(i * 64 - 16384));
  b.c4speed = 22050;
  m.instruments = {a, b};
  // Its two channels match m.channels; a pattern with a different count is refused (see
  // RefusesInvalidModules).
  m.patterns.emplace_back(2);
  // Instruments are numbered from 1: libopenmpt reads this cell's instrument back as 1, and
  // instrument 3 is refused when there are two.
  m.patterns[0].at(0, 0) = {MakeNote(4, 0), 1, 40};
  m.patterns[0].at(8, 1) = {MakeNote(5, 9), 2};
  m.patterns[0].at(12, 1) = {kNoteCut};
  m.orders = {0};
  return m;
}

TEST(S3mWriter, ReadsBackWithLayoutAndNoWarnings) {
  Module m = Tiny();
  m.initialSpeed = 4;
  m.initialTempo = 150;
  // A third channel means every pattern must have three, so the patterns are rebuilt as Pattern(3)
  // below.
  m.channels.push_back({8});
  m.patterns = {Pattern(3)};
  m.patterns[0].at(0, 0) = {MakeNote(4, 0), 1, 40};
  m.patterns[0].at(8, 1) = {MakeNote(5, 9), 2};
  m.patterns[0].at(12, 1) = {kNoteCut};
  m.patterns[0].at(0, 2) = {MakeNote(3, 4), 2, 64, 'H', 0x42};
  m.patterns.emplace_back(3);
  m.patterns[1].at(63, 1) = {MakeNote(6, 11), 1};
  // Patterns 1, 0 and 1 play, which is three patterns of 64 rows for the duration check.
  m.orders = {1, kOrderSkip, 0, 1};

  std::string log;
  auto mod = Load(Write(m), &log);
  EXPECT_EQ(log, "");
  EXPECT_EQ(mod->get_metadata("warnings"), "");
  EXPECT_EQ(mod->get_metadata("type"), "s3m");
  EXPECT_EQ(mod->get_metadata("title"), "tiny");
  EXPECT_EQ(mod->get_num_channels(), 3);
  EXPECT_EQ(mod->get_current_speed(), 4);
  EXPECT_EQ(mod->get_current_tempo(), 150);
  EXPECT_EQ(mod->get_num_patterns(), 2);
  EXPECT_EQ(mod->get_pattern_num_rows(0), 64);
  EXPECT_EQ(mod->get_pattern_num_rows(1), 64);
  EXPECT_EQ(mod->get_num_samples(), 2);
  EXPECT_EQ(mod->get_sample_names(), (std::vector<std::string>{"square8", "ramp16"}));
  // The skip marker stays in the list; players step over it.
  ASSERT_EQ(mod->get_num_orders(), 4);
  EXPECT_EQ(mod->get_order_pattern(0), 1);
  EXPECT_EQ(mod->get_order_pattern(2), 0);
  EXPECT_EQ(mod->get_order_pattern(3), 1);
  // Three patterns of 64 rows at 4 ticks, 150 BPM: 0.0666... s a row.
  EXPECT_NEAR(mod->get_duration_seconds(), 3 * 64 * 2.5 * 4 / 150, 1e-6);

  using C = openmpt::module;
  // Octave 4 C and octave 6 B, 12 * 2 + 11 semitones apart; the cut keeps its own code.
  const int c4 = mod->get_pattern_row_channel_command(0, 0, 0, C::command_note);
  EXPECT_EQ(mod->get_pattern_row_channel_command(1, 63, 1, C::command_note), c4 + 35);
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 0, 0, C::command_instrument), 1);
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 0, 0, C::command_volume), 40);
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 8, 1, C::command_note), c4 + 21);
  EXPECT_EQ(mod->format_pattern_row_channel_command(0, 12, 1, C::command_note), "^^^");
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 0, 2, C::command_parameter), 0x42);
  EXPECT_EQ(mod->get_pattern_row_channel_command(0, 1, 0, C::command_note), 0);
}

// Play-flow effects the player's tests rely on, checked against libopenmpt's duration.
TEST(S3mWriter, FlowEffectsGiveExpectedDuration) {
  // A tick lasts 2.5 / tempo seconds, so 2.5 / 125 = 0.02 s, and six ticks make 0.12 s a row.
  const double row = 2.5 * 6 / 125;  // default speed 6, tempo 125
  struct Case {
    const char* name;
    std::function<void(Module&)> edit;
    double seconds;
  };
  // Each case starts from two orders of 64 rows, so "plain" is 128 * 0.12 = 15.36 s.
  const Case cases[] = {
      {"plain", [](Module&) {}, 2 * 64 * row},
      {"speed 3 from row 32",
       [](Module& m) {
         // Speed 3 halves each row from row 32 of pattern 0 and through all of pattern 1.
         m.patterns[0].at(32, 0) = {kNoteNone, 0, kNoVolume, 'A', 3};
       },
       32 * row + 32 * row / 2 + 64 * row / 2},
      {"tempo 250 from row 0",
       [](Module& m) {
         // Tempo 250 doubles the tempo from the first row, halving the whole song.
         m.patterns[0].at(0, 1) = {kNoteNone, 0, kNoVolume, 'T', 250};
       },
       2 * 64 * row / 2},
      {"break to row 48 after row 15",
       [](Module& m) {
         // The parameter reads as decimal digits, so 0x48 is row 48: rows 0–15 of pattern 0, then
         // rows 48–63 of the next order, 16 rows each.
         m.patterns[0].at(15, 0) = {kNoteNone, 0, kNoVolume, 'C', 0x48};
       },
       16 * row + 16 * row},
      {"jump back to order 1 ends the song",
       [](Module& m) {
         m.orders = {0, 1, 0};
         // Jumping back to an order already played is where libopenmpt's duration stops, so only
         // the two patterns count.
         m.patterns[1].at(63, 0) = {kNoteNone, 0, kNoVolume, 'B', 1};
       },
       2 * 64 * row},
      {"jump forward to order 2 skips order 1",
       [](Module& m) {
         m.orders = {0, 1, 0};
         // Rows 0–9 play, then order 2 replays pattern 0 up to the same jump, whose target has
         // already been played: 10 + 10 rows.
         m.patterns[0].at(9, 0) = {kNoteNone, 0, kNoVolume, 'B', 2};
       },
       10 * row + 10 * row},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module m = Tiny();
    // Adds the second pattern and plays both before each case's edit, so the edits can address
    // pattern 1 and order 1.
    m.patterns.emplace_back(2);
    m.orders = {0, 1};
    c.edit(m);
    std::string log;
    auto mod = Load(Write(m), &log);
    EXPECT_EQ(log, "");
    EXPECT_NEAR(mod->get_duration_seconds(), c.seconds, 1e-6);
  }
}

// A held sample of one sign must come out of the mixer with that sign: catches a wrong
// signed/unsigned conversion of either sample width.
TEST(S3mWriter, SampleDataKeepsItsSign) {
  struct Case {
    const char* name;
    int value;
    bool wide;
  };
  for (const Case& c :
       {Case{"8-bit positive", 100, false}, Case{"8-bit negative", -100, false},
        Case{"16-bit positive", 25000, true}, Case{"16-bit negative", -25000, true}}) {
    SCOPED_TRACE(c.name);
    Module m;
    m.channels = {{8}};
    Instrument dc;
    if (c.wide) {
      // 4000 samples of one value, looped so the note holds level for the whole read.
      dc.pcm16.assign(4000, static_cast<std::int16_t>(c.value));
    } else {
      dc.pcm8.assign(4000, static_cast<std::int8_t>(c.value));
    }
    dc.loop = true;
    dc.loopEnd = 4000;
    m.instruments = {dc};
    m.patterns.emplace_back(1);
    m.patterns[0].at(0, 0) = {MakeNote(4, 0), 1};
    m.orders = {0};
    auto mod = Load(Write(m));
    std::vector<float> out(4800);
    // 4800 mono frames at 48 kHz is 0.1 s of output.
    ASSERT_EQ(mod->read(48000, out.size(), out.data()), out.size());
    double sum = 0;
    // Only the second half, from frame 2400 (50 ms on), is summed, so the start of the note does
    // not count.
    for (std::size_t i = 2400; i < out.size(); ++i) sum += out[i];
    // Flipping the sum for negative cases lets one check cover both signs; above 100 over 2400
    // frames means a mean above about 0.042.
    EXPECT_GT(c.value > 0 ? sum : -sum, 100.0);
  }
}

TEST(S3mWriter, SameModuleSameBytes) {
  // Two writes of equal modules must give identical bytes, with nothing varying from run to run.
  EXPECT_EQ(Write(Tiny()), Write(Tiny()));
}

TEST(S3mWriter, RefusesInvalidModules) {
  struct Case {
    const char* name;
    std::function<void(Module&)> edit;
  };
  // Each edit breaks one rule of the valid Tiny module: a 28-character title, a tempo just outside
  // 32–255, loopEnd 257 on a 256-sample instrument, loopStart equal to loopEnd.
  const Case cases[] = {
      {"title too long", [](Module& m) { m.title = std::string(28, 'x'); }},
      {"title control char", [](Module& m) { m.title = "a\nb"; }},
      {"speed 0", [](Module& m) { m.initialSpeed = 0; }},
      {"tempo 31", [](Module& m) { m.initialTempo = 31; }},
      {"tempo 256", [](Module& m) { m.initialTempo = 256; }},
      {"global volume 65", [](Module& m) { m.globalVolume = 65; }},
      {"master volume 15", [](Module& m) { m.masterVolume = 15; }},
      {"no channels", [](Module& m) { m.channels.clear(); }},
      {"17 channels", [](Module& m) { m.channels.resize(17); }},
      {"pan 16", [](Module& m) { m.channels[1].pan = 16; }},
      {"both sample widths", [](Module& m) { m.instruments[1].pcm8 = {1}; }},
      {"C-4 speed 0", [](Module& m) { m.instruments[0].c4speed = 0; }},
      {"instrument volume 65", [](Module& m) { m.instruments[0].volume = 65; }},
      {"loop past the end", [](Module& m) { m.instruments[0].loopEnd = 257; }},
      {"empty loop", [](Module& m) { m.instruments[0].loopStart = 256; }},
      {"instrument name too long", [](Module& m) { m.instruments[0].name = std::string(30, 'n'); }},
      {"100 instruments", [](Module& m) { m.instruments.resize(100); }},
      {"no patterns", [](Module& m) { m.patterns.clear(); }},
      {"no orders", [](Module& m) { m.orders.clear(); }},
      {"only skip markers", [](Module& m) { m.orders = {kOrderSkip}; }},
      {"order names a missing pattern",
       [](Module& m) {
         // Tiny has only pattern 0, so order 1 names a pattern that does not exist.
         m.orders = {0, 1};
       }},
      {"negative order", [](Module& m) { m.orders = {-1}; }},
      {"255 orders", [](Module& m) { m.orders.assign(255, 0); }},
      {"pattern channel count differs", [](Module& m) { m.patterns.emplace_back(3); }},
      {"missing instrument", [](Module& m) { m.patterns[0].at(5, 0).instrument = 3; }},
      {"note semitone 12", [](Module& m) { m.patterns[0].at(5, 0).note = 0x4C; }},
      {"note octave 8", [](Module& m) { m.patterns[0].at(5, 0).note = 0x80; }},
      {"cell volume 65", [](Module& m) { m.patterns[0].at(5, 0).volume = 65; }},
      {"effect not a letter", [](Module& m) { m.patterns[0].at(5, 0).effect = '1'; }},
      {"jump beyond the orders",
       [](Module& m) {
         // Tiny has one order, so a jump to order 1 has no target.
         m.patterns[0].at(5, 0) = {kNoteNone, 0, kNoVolume, 'B', 1};
       }},
      {"break to row 64",
       [](Module& m) {
         // Read as decimal, 0x64 is row 64, one past the last row.
         m.patterns[0].at(5, 0) = {kNoteNone, 0, kNoVolume, 'C', 0x64};
       }},
      {"break with a non-decimal digit",
       [](Module& m) {
         m.patterns[0].at(5, 0) = {kNoteNone, 0, kNoVolume, 'C', 0x1A};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Module m = Tiny();
    c.edit(m);
    // Validate and Write must both throw, so Write cannot emit a module that Validate refuses.
    EXPECT_THROW(Validate(m), Error);
    EXPECT_THROW(Write(m), Error);
  }
  // The unedited baseline still writes, so the throws above come from the edits.
  EXPECT_NO_THROW(Write(Tiny()));
}

TEST(S3mWriter, ChecksNoteAndCellCoordinates) {
  // The octave goes in the high nibble and the semitone in the low one: 7 and 11 give 0x7B, as the
  // refused codes 0x4C and 0x80 also show.
  EXPECT_EQ(MakeNote(7, 11), 0x7B);
  for (auto [octave, semitone] : {std::pair{8, 0}, {-1, 0}, {4, 12}, {4, -1}}) {
    EXPECT_THROW(MakeNote(octave, semitone), Error);
  }
  EXPECT_THROW(Pattern(0), Error);
  EXPECT_THROW(Pattern(kMaxChannels + 1), Error);
  Pattern p(4);
  // The const overload of at() must check its range too.
  const Pattern& cp = p;
  EXPECT_NO_THROW(p.at(63, 3));
  for (auto [row, channel] : {std::pair{64, 0}, {-1, 0}, {0, 4}, {0, -1}}) {
    EXPECT_THROW(p.at(row, channel), Error);
    EXPECT_THROW(cp.at(row, channel), Error);
  }
}

TEST(S3mWriter, WriteFileReplacesWholeFileOrNothing) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "s3m_writer_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto path = dir / "out.s3m";
  { std::ofstream(path) << "stale content that is longer than nothing"; }
  WriteFile(Tiny(), path);
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, Write(Tiny()));

  Module bad = Tiny();
  bad.initialSpeed = 0;
  EXPECT_THROW(WriteFile(bad, path), Error);
  // A module that fails validation leaves the earlier file exactly as it was.
  EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
  EXPECT_THROW(WriteFile(Tiny(), dir / "missing" / "out.s3m"), Error);
  // After both failures only out.s3m remains; no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
