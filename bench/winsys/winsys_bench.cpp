// The window system under the demo's kind of load: many children moved every
// tick with the repaints they cause, and captioned windows crossing the screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32.h"
#include "platform/winsys/system.h"
#include "tests/support/virtual_host.h"

namespace {

constexpr int kScreenW = 1152;
constexpr int kScreenH = 870;

LRESULT CALLBACK TextProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_PAINT) return DefWindowProcA(w, m, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  TextOutA(dc, 50, 30, "benchmark", 9);
  EndPaint(w, &ps);
  return 0;
}

void StartDesktop(zftest::VirtualHost& host) {
  winsys::start(winsys::Options{kScreenW, kScreenH, &host});
  WNDCLASSA wc{};
  wc.lpfnWndProc = TextProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t{COLOR_BTNFACE + 1});
  wc.lpszClassName = "BenchClass";
  RegisterClassA(&wc);
}

// Sixteen group-box rings growing by a pixel on every side per tick inside a
// main window, each restarting from its centre after 80 ticks.
void BM_RingTick(benchmark::State& state) {
  zftest::VirtualHost host;
  StartDesktop(host);
  HWND main = CreateWindowExA(0, "BenchClass", "main", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 288,
                              218, 576, 435, nullptr, nullptr, nullptr, nullptr);
  struct Ring {
    HWND window;
    int x, y, age;
  };
  std::vector<Ring> rings;
  std::uint32_t seed = 1;
  for (int i = 0; i < 16; ++i) {
    seed = seed * 214013 + 2531011;
    const int x = static_cast<int>((seed >> 16) % 576);
    seed = seed * 214013 + 2531011;
    const int y = static_cast<int>((seed >> 16) % 435);
    HWND ring = CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, x, y, 0, 0,
                                main, nullptr, nullptr, nullptr);
    rings.push_back(Ring{ring, x, y, i * 5});
  }
  winsys::pumpReady();
  for (auto _ : state) {
    for (Ring& r : rings) {
      r.age = (r.age + 1) % 80;
      SetWindowPos(r.window, nullptr, r.x - r.age, r.y - r.age, 2 * r.age, 2 * r.age,
                   SWP_NOZORDER | SWP_DEFERERASE);
    }
    winsys::pumpReady();
    winsys::takeDamage();
  }
  winsys::stop();
}
BENCHMARK(BM_RingTick);

// Ten captioned top-level windows crossing the screen right to left.
void BM_FlyingWindows(benchmark::State& state) {
  zftest::VirtualHost host;
  StartDesktop(host);
  std::vector<HWND> windows;
  for (int i = 0; i < 10; ++i) {
    HWND w =
        CreateWindowExA(0, "BenchClass", "con", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                        kScreenW - i * 100, i * 80, 300, 150, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    windows.push_back(w);
  }
  int left = 0;
  for (auto _ : state) {
    left = (left + 16) % (kScreenW + 300);
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const int x = kScreenW - (left + static_cast<int>(i) * 100) % (kScreenW + 300);
      SetWindowPos(windows[i], nullptr, x, static_cast<int>(i) * 80, 300, 150,
                   SWP_NOZORDER | SWP_DEFERERASE);
    }
    winsys::pumpReady();
    winsys::takeDamage();
  }
  winsys::stop();
}
BENCHMARK(BM_FlyingWindows);

}  // namespace

BENCHMARK_MAIN();
