// The cost of one captured frame: encoding a desktop-like screen as PNG.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/capture/desktop_frame.h"
#include "platform/winsys/gdi/png.h"

namespace {

// Each run encodes the same desktop-like frame from desktopFrame at the width and height given as
// the two arguments, so the input is a flat background with a grey window and a noisy coloured
// block.
void BM_EncodeFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<std::uint32_t> px = desktopFrame(w, h);
  std::vector<unsigned char> out;
  for (auto _ : state) {
    out = winsys::gdi::encodePng(px.data(), w, h, w);
    benchmark::DoNotOptimize(out.data());
  }
  // The counter holds the encoded size from the last iteration only, reported once per run.
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeFrame)->Args({1024, 768})->Args({640, 480})->Unit(benchmark::kMillisecond);

}  // namespace
