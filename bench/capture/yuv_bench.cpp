// The cost of one changed video picture before ffmpeg gets it: the screen
// enlarged and converted to 4:2:0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/capture/desktop_frame.h"
#include "platform/host/capture/yuv_picture.h"

namespace {

void BM_ToYuv420(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  constexpr int kW = 1024, kH = 768;
  const std::vector<std::uint32_t> px = desktopFrame(kW, kH);
  std::vector<unsigned char> out;
  for (auto _ : state) {
    host::toYuv420(px.data(), kW, kH, kW, scale, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_ToYuv420)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
