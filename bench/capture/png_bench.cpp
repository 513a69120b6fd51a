// The cost of one captured frame: encoding a desktop-like screen as PNG.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/winsys/gdi/png.h"

namespace {

// A flat desktop, a grey window and a picture-like block of 16 colours.
std::vector<std::uint32_t> desktopFrame(int w, int h) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h, 0x008080);
  const int wx = w / 4, wy = h / 4;
  std::uint32_t state = 1;
  for (int y = wy; y < wy + h / 2; ++y) {
    for (int x = wx; x < wx + w / 2; ++x) {
      std::uint32_t c = 0xc0c0c0;
      if (x - wx > 16 && y - wy > 30 && x - wx < 16 + 480 && y - wy < 30 + 360) {
        state = state * 214013 + 2531011;
        c = 0x100820u * ((state >> 28) & 15) + 0x303030;
      }
      px[static_cast<std::size_t>(y) * w + x] = c;
    }
  }
  return px;
}

void BM_EncodeFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<std::uint32_t> px = desktopFrame(w, h);
  std::vector<unsigned char> out;
  for (auto _ : state) {
    out = winsys::gdi::encodePng(px.data(), w, h, w);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeFrame)->Args({1024, 768})->Args({640, 480})->Unit(benchmark::kMillisecond);

}  // namespace
