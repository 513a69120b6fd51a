// One minute of the demo's music mixed by the player in Pull mode, heard and
// unheard, against libopenmpt rendering the same minute directly. PlayerOverDirect runs
// both in turn, so the figure survives a busy machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <vector>

#include "platform/player.h"
#include "platform/player/control.h"

namespace {

// CPU time of this thread: all the work of a pull happens on it, and other
// processes on a shared machine do not count against either side.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr int kRate = 44100;
constexpr std::int64_t kFrames = std::int64_t{kRate} * 60;
constexpr std::size_t kPiece = 512;  // one device buffer

// The build makes the demo's module before this benchmark.
const std::string& modulePath() {
  static const std::string path = [] {
    std::string demo = std::string(ZF_DATA_DIR) + "/sondrel4.s3m";
    if (!std::filesystem::exists(demo)) {
      std::fprintf(stderr, "player_bench: %s is missing; build the sondrel4_module target\n",
                   demo.c_str());
      std::exit(1);
    }
    return demo;
  }();
  return path;
}

std::vector<std::uint8_t> moduleBytes() {
  std::ifstream in(modulePath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void rowCallback(FMUSIC_MODULE*, unsigned char) {}

double directSeconds(const std::vector<std::uint8_t>& bytes, std::vector<std::int16_t>& out) {
  std::ostringstream log;
  openmpt::module module(bytes, log);
  module.set_repeat_count(-1);
  module.ctl_set_integer("dither", 0);
  const double t0 = threadSeconds();
  for (std::int64_t done = 0; done < kFrames; done += kPiece)
    module.read_interleaved_stereo(kRate, kPiece, out.data());
  return threadSeconds() - t0;
}

double playerSeconds(std::vector<std::int16_t>& out,
                     player::OutputMode mode = player::OutputMode::Pull) {
  player::setOutputMode(mode);
  FSOUND_Init(kRate, 32, 0);
  FMUSIC_MODULE* song = FMUSIC_LoadSong(modulePath().c_str());
  FMUSIC_PlaySong(song);
  FMUSIC_SetRowCallback(song, rowCallback, 4);
  const double t0 = threadSeconds();
  for (std::int64_t done = 0; done < kFrames; done += kPiece) player::pull(out.data(), kPiece);
  const double seconds = threadSeconds() - t0;
  FMUSIC_FreeSong(song);
  FSOUND_Close();
  return seconds;
}

void BM_DirectMinute(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = moduleBytes();
  std::vector<std::int16_t> out(2 * kPiece);
  for (auto _ : state) state.SetIterationTime(directSeconds(bytes, out));
}
BENCHMARK(BM_DirectMinute)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlayerMinute(benchmark::State& state) {
  std::vector<std::int16_t> out(2 * kPiece);
  for (auto _ : state) state.SetIterationTime(playerSeconds(out));
}
BENCHMARK(BM_PlayerMinute)->UseManualTime()->Unit(benchmark::kMillisecond);

// A minute nobody hears, as a capture that only traces mixes it.
void BM_PlayerMinuteUnheard(benchmark::State& state) {
  std::vector<std::int16_t> out(2 * kPiece);
  for (auto _ : state) state.SetIterationTime(playerSeconds(out, player::OutputMode::PullUnheard));
}
BENCHMARK(BM_PlayerMinuteUnheard)->UseManualTime()->Unit(benchmark::kMillisecond);

// Player time over direct time, the two measured alternately.
void BM_PlayerOverDirect(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = moduleBytes();
  std::vector<std::int16_t> out(2 * kPiece);
  double direct = 0;
  double played = 0;
  for (auto _ : state) {
    const double d = directSeconds(bytes, out);
    const double p = playerSeconds(out);
    direct += d;
    played += p;
    state.SetIterationTime(d + p);
  }
  state.counters["direct_ms"] = 1000 * direct / static_cast<double>(state.iterations());
  state.counters["player_ms"] = 1000 * played / static_cast<double>(state.iterations());
  state.counters["ratio"] = played / direct;
  state.SetLabel(std::filesystem::path(modulePath()).filename().string());
}
BENCHMARK(BM_PlayerOverDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
