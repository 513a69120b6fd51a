// The cost of one timer tick of the demo's last stage, all effects running:
// the WM_TIMER dispatch, the paints it causes, and presenting the damaged
// screen rectangles as the live host would. Each screen size runs in a
// child process, since the demo's state lives for the whole process.
// Back to back, ticks find the caches warm; "paced" runs them 20 ms apart,
// as the live program does, where each finds what the pause left. "In place"
// copies nothing out, as on X11, where the screen is drawn in memory shared
// with the server. The live CPU share follows the mean, not the median.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/core/virtual_run.h"
#include "platform/host/live/blit.h"
#include "platform/winsys/system.h"
#include "timeline/timeline.h"

namespace {

constexpr int kTicks = 1500;  // 30 s of the last stage
constexpr int kLastStageStep = 197;
constexpr double kBudgetSeconds = 0.020;

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

enum class Present { Copy, InPlace };

// Copies the damaged rectangles out of the screen into a window's pixels
// shown 1:1, as the live host does through a window surface; in place, the
// run has already taken them.
void present(const host::Frame& f, std::vector<std::uint32_t>& frame, Present way) {
  if (way == Present::InPlace) return;
  const host::Pixels out{frame.data(), f.screen.width, f.screen.height, f.screen.width};
  const host::Viewport oneToOne{0, 0, f.screen.width, f.screen.height};
  for (const host::PixelRect& r : f.damage) host::copyScaled(f.screen, r, oneToOne, out);
}

// In this process: runs the demo into its last stage, then times kTicks
// ticks in thread CPU time.
std::vector<double> timeTicks(int width, int height, bool paced, Present way) {
  std::vector<double> costs;
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height);
  bool measuring = false;
  double tickStart = 0;
  host::VirtualRunHooks hooks;
  timespec wallStart{};
  hooks.advanced = [&] {
    clock_gettime(CLOCK_MONOTONIC, &wallStart);
    tickStart = threadSeconds();
  };
  hooks.presented = [&](const host::Frame& f) { present(f, frame, way); };
  hooks.idle = [&] {
    if (measuring) {
      costs.push_back(threadSeconds() - tickStart);
      if (paced) {
        timespec next = wallStart;
        next.tv_nsec += static_cast<long>(kBudgetSeconds * 1e9);
        if (next.tv_nsec >= 1'000'000'000) {
          next.tv_nsec -= 1'000'000'000;
          ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      }
      return costs.size() < static_cast<std::size_t>(kTicks);
    }
    measuring = g_stepCount.load() > kLastStageStep && g_sceneIndex == SceneCount - 1;
    return true;
  };
  host::VirtualRunConfig config;
  config.entry = WinMain;
  config.screenWidth = width;
  config.screenHeight = height;
  config.input = {host::startButtonClick(host::kStartClickMs)};
  if (host::VirtualRun(config, hooks).run() != 0) costs.clear();
  return costs;
}

// Runs timeTicks in a child and reads its figures back.
std::vector<double> timeTicksInChild(int width, int height, bool paced, Present way) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::vector<double> costs = timeTicks(width, height, paced, way);
    const auto* p = reinterpret_cast<const char*>(costs.data());
    std::size_t left = costs.size() * sizeof(double);
    while (left > 0) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) ::_exit(1);
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::vector<char> bytes;
  char buf[65536];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    bytes.insert(bytes.end(), buf, buf + n);
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return {};
  }
  std::vector<double> costs(bytes.size() / sizeof(double));
  std::memcpy(costs.data(), bytes.data(), costs.size() * sizeof(double));
  return costs;
}

void BM_Tick(benchmark::State& state, int width, int height, bool paced, Present way) {
  const std::vector<double> costs = timeTicksInChild(width, height, paced, way);
  if (costs.size() != static_cast<std::size_t>(kTicks)) {
    state.SkipWithError("the demo did not reach its last stage");
    for (auto _ : state) {
    }
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) state.SetIterationTime(costs[i++ % costs.size()]);
  std::vector<double> sorted = costs;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double p99 = sorted[sorted.size() * 99 / 100];
  double sum = 0;
  for (double c : costs) sum += c;
  const double mean = sum / static_cast<double>(costs.size());
  state.counters["mean_%budget"] = 100 * mean / kBudgetSeconds;
  state.counters["median_%budget"] = 100 * median / kBudgetSeconds;
  state.counters["p99_%budget"] = 100 * p99 / kBudgetSeconds;
  state.counters["max_%budget"] = 100 * sorted.back() / kBudgetSeconds;
  std::printf(
      "%dx%d%s%s: mean %.1f us (%.2f%% of 20 ms), median %.1f us, p99 %.1f us, max %.1f us "
      "(%.2f%%)\n",
      width, height, paced ? " paced" : "", way == Present::InPlace ? " in place" : "", mean * 1e6,
      100 * mean / kBudgetSeconds, median * 1e6, p99 * 1e6, sorted.back() * 1e6,
      100 * sorted.back() / kBudgetSeconds);
}

BENCHMARK_CAPTURE(BM_Tick, 1024x768, 1024, 768, false, Present::Copy)
    ->UseManualTime()
    ->Iterations(kTicks)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tick, 1920x1080, 1920, 1080, false, Present::Copy)
    ->UseManualTime()
    ->Iterations(kTicks)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_Tick, 1024x768_paced, 1024, 768, true, Present::Copy)
    ->UseManualTime()
    ->Iterations(kTicks)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Tick, 1024x768_paced_in_place, 1024, 768, true, Present::InPlace)
    ->UseManualTime()
    ->Iterations(kTicks)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
