/*
 * Checks the composed song: the composer program must write the same bytes as composing and
 * writing in-process, and report the length that MeasureLength computes; libopenmpt must play the
 * song without warnings, over MeasureLength's row count and duration, with every eight-second
 * section audible and unclipped; and MeasureLength must match libopenmpt's duration on small
 * modules that use flow effects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "tests/support/run_program.h"
#include "tools/s3m/s3m_writer.h"
#include "tools/sondrel4/song.h"

namespace {

using namespace zf;

// Composed and written once on first use; the tests share these bytes.
const std::vector<std::uint8_t>& SongBytes() {
  static const std::vector<std::uint8_t> bytes = s3m::Write(sondrel4::ComposeSondrel4());
  return bytes;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the composer and returns its stdout and exit status.
std::pair<std::string, int> RunComposer(std::vector<std::string> args) {
  args.insert(args.begin(), ZF_COMPOSER);
  const zftest::Outcome o = zftest::run(zftest::Invocation{args, "", {}, 120});
  return {o.out, o.exitCode};
}

TEST(Sondrel4, ComposerWritesTheSameBytesEveryRun) {
  const auto dir = std::filesystem::path(testing::TempDir()) / "sondrel4_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto a = dir / "a.s3m", b = dir / "b.s3m";
  // Two separate runs are each compared with the in-process bytes, so run-to-run differences show
  // up.
  const auto [outA, codeA] = RunComposer({a.string()});
  const auto [outB, codeB] = RunComposer({b.string()});
  EXPECT_EQ(codeA, 0);
  EXPECT_EQ(codeB, 0);
  EXPECT_EQ(ReadAll(a), SongBytes());
  EXPECT_EQ(ReadAll(b), SongBytes());

  const sondrel4::Length length = sondrel4::MeasureLength(sondrel4::ComposeSondrel4());
  char expected[64];
  // The --info output only has to contain this text, for example "960 rows, 120.000 s", somewhere.
  std::snprintf(expected, sizeof expected, "%d rows, %.3f s", length.rows, length.seconds);
  const auto [info, infoCode] = RunComposer({"--info"});
  EXPECT_EQ(infoCode, 0);
  EXPECT_NE(info.find(expected), std::string::npos) << info;

  // No arguments, an unknown option and two paths are usage errors (exit 2); an unwritable path
  // exits with 1.
  const std::vector<std::string> bad[] = {{}, {"--nonsense"}, {"a.s3m", "b.s3m"}};
  for (const std::vector<std::string>& args : bad) {
    EXPECT_EQ(RunComposer(args).second, 2) << (args.empty() ? "" : args.back());
  }
  EXPECT_EQ(RunComposer({(dir / "missing" / "x.s3m").string()}).second, 1);
  std::filesystem::remove_all(dir);
}

// Plays the song once at a low rate and counts the places in it the player passes through.
TEST(Sondrel4, PlaysLongEnoughAtHalfASecondAStepWithoutWarnings) {
  std::ostringstream log;
  openmpt::module mod(SongBytes(), log);
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(mod.get_metadata("warnings"), "");
  EXPECT_GE(mod.get_num_channels(), 4);
  EXPECT_GE(mod.get_num_samples(), 6);

  // Position is sampled after each read, so the starting row is added up front; 8 frames at 8000
  // Hz is 1 ms a read.
  std::set<std::pair<int, int>> played = {{0, 0}};
  std::vector<float> chunk(8);
  while (mod.read(8000, chunk.size(), chunk.data()) > 0) {
    played.insert({mod.get_current_order(), mod.get_current_row()});
  }
  const int rows = static_cast<int>(played.size());
  const sondrel4::Length length = sondrel4::MeasureLength(sondrel4::ComposeSondrel4());
  EXPECT_GE(rows, 960);
  EXPECT_EQ(rows, length.rows);
  EXPECT_NEAR(mod.get_duration_seconds(), length.seconds, 1e-6);
  // Four rows make a step, so the mean row length times four must be about half a second.
  EXPECT_NEAR(4 * mod.get_duration_seconds() / rows, 0.5, 0.025);
}

// Every eight-second section is audible and nothing clips.
TEST(Sondrel4, EverySectionIsAudibleWithoutClipping) {
  openmpt::module mod(SongBytes(), std::clog);
  constexpr int kRate = 22050, kSection = 8 * kRate;
  std::vector<float> left(kSection), right(kSection);
  int section = 0;
  // Stops at the first short read, so a trailing partial section is not judged.
  while (mod.read(kRate, kSection, left.data(), right.data()) == kSection) {
    double sum = 0, peak = 0;
    for (int i = 0; i < kSection; ++i) {
      sum += left[i] * left[i] + right[i] * right[i];
      peak = std::max({peak, std::fabs(double(left[i])), std::fabs(double(right[i]))});
    }
    // Mean square over both channels in decibels; above -40 dB means a mean square above 1e-4.
    const double rmsDb = 10 * std::log10(sum / (2.0 * kSection));
    SCOPED_TRACE("section " + std::to_string(section));
    EXPECT_GT(rmsDb, -40.0);
    EXPECT_LT(peak, 0.95);
    ++section;
  }
  // At least 15 full sections, that is two minutes.
  EXPECT_GE(section, 15);
}

// The length walk agrees with libopenmpt on the effects that change the flow of play.
TEST(Sondrel4, MeasureLengthFollowsFlowEffects) {
  using s3m::Cell;
  const Cell none{};
  struct Case {
    const char* name;
    std::vector<int> orders;
    std::function<void(std::vector<s3m::Pattern>&)> edit;
  };
  // An otherwise empty cell that carries only the given effect letter and parameter.
  const auto effect = [&](char letter, std::uint8_t param) {
    Cell c = none;
    c.effect = letter;
    c.param = param;
    return c;
  };
  const Case cases[] = {
      {"plain", {0, 1}, [](auto&) {}},
      {"skip marker", {0, s3m::kOrderSkip, 1}, [](auto&) {}},
      {"speed and tempo",
       {0, 1},
       [&](auto& p) {
         p[0].at(10, 0) = effect('A', 3);
         p[1].at(20, 1) = effect('T', 200);
       }},
      {"break", {0, 1, 0}, [&](auto& p) { p[1].at(5, 0) = effect('C', 0x61); }},
      {"jump with break",
       {0, 1, 1},
       [&](auto& p) {
         p[0].at(40, 0) = effect('B', 2);
         // A jump and a break on the same row send play to order 2, row 10.
         p[0].at(40, 1) = effect('C', 0x10);
       }},
      {"jump back", {0, 1}, [&](auto& p) { p[1].at(30, 0) = effect('B', 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s3m::Module m;
    m.channels = {{4}, {11}};
    // Two patterns of two channels and no instruments; only the effects set the timing.
    m.patterns = {s3m::Pattern(2), s3m::Pattern(2)};
    m.orders = c.orders;
    c.edit(m.patterns);
    const auto bytes = s3m::Write(m);
    openmpt::module mod(bytes, std::clog);
    EXPECT_NEAR(sondrel4::MeasureLength(m).seconds, mod.get_duration_seconds(), 1e-6);
  }
}

}  // namespace
