// The cost of one changed video picture before ffmpeg gets it: the screen
// enlarged, and converted to 4:2:0 or kept as it is for the lossless video.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/capture/desktop_frame.h"
#include "platform/host/capture/rgb_picture.h"
#include "platform/host/capture/yuv_picture.h"

namespace {

using Convert = void (*)(const std::uint32_t*, int, int, int, int, std::vector<unsigned char>*, int,
                         int);

// The whole screen at the scale given as the argument.
template <Convert convert>
void BM_Picture(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  constexpr int kW = 1024, kH = 768;
  const std::vector<std::uint32_t> px = desktopFrame(kW, kH);
  std::vector<unsigned char> out;
  for (auto _ : state) {
    convert(px.data(), kW, kH, kW, scale, &out, 0, kH);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_Picture<host::toYuv420>)
    ->Name("BM_ToYuv420")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Picture<host::toEnlargedRgb>)
    ->Name("BM_ToEnlargedRgb")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
