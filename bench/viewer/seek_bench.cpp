// Seeking in a viewer's run: from the start to 140 s and back to 5 s, once
// a scout has left its checkpoints (as it has a second or two after the song
// starts) and with only the engine's own; and the memory all of the run's
// processes take, shared pages shared out among them.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/host/viewer/session.h"
#include "platform/win32.h"
#include "shell/data_files.h"
#include "timeline/timeline.h"

namespace {

int sceneInForce() {
  return g_sceneIndex;
}

class StillPlayback : public host::Playback {
 public:
  void setRate(int) override {}
  void restart(std::int64_t ms) override { heard_ = ms; }
  void queue(std::int64_t, const std::int16_t*, std::size_t) override {}
  void pause(bool) override {}
  std::int64_t heardMs() override { return heard_; }
  std::int64_t leadMs() const override { return 60; }

 private:
  std::int64_t heard_ = 0;
};

std::unique_ptr<host::Session> startSession(bool scout, StillPlayback* playback) {
  host::SessionSetup setup;
  setup.engine.program = host::Program{WinMain, DataFileNames, sceneInForce};
  setup.scout = scout;
  std::string error;
  std::unique_ptr<host::Session> session = host::Session::start(setup, &error);
  if (!session) std::abort();
  session->attach(playback);
  return session;
}

template <typename Done>
void await(host::Session& session, Done done) {
  while (!done()) {
    if (session.ended()) std::abort();
    session.waitForEngine(5);
    session.poll();
  }
}

double seekSeconds(host::Session& session, std::int64_t ms) {
  const auto start = std::chrono::steady_clock::now();
  session.seek(ms);
  await(session, [&] { return session.ready(); });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Proportional set sizes of every process in this process group, in MB.
double groupPssMb() {
  const pid_t group = ::getpgrp();
  double kb = 0;
  DIR* proc = ::opendir("/proc");
  while (dirent* d = ::readdir(proc)) {
    const int pid = std::atoi(d->d_name);
    if (pid <= 0 || ::getpgid(pid) != group) continue;
    std::ifstream rollup("/proc/" + std::string(d->d_name) + "/smaps_rollup");
    for (std::string key; rollup >> key;) {
      double value = 0;
      if (key == "Pss:" && rollup >> value) kb += value;
    }
  }
  ::closedir(proc);
  return kb / 1024;
}

void BM_SeekFarAndBack(benchmark::State& state) {
  const bool scout = state.range(0) != 0;
  // 135 s is a checkpoint's instant; just before it is a seek's longest run.
  const std::int64_t far = state.range(1);
  StillPlayback playback;
  std::unique_ptr<host::Session> session = startSession(scout, &playback);
  // The song starts at the start click, a second in.
  seekSeconds(*session, 2000);
  if (scout) {
    await(*session, [&] { return session->lengthMs() > 0 && session->checkpoints() > 1; });
    await(*session, [&] { return !session->scouting(); });
  }
  double there = 0, back = 0;
  for (auto _ : state) {
    there = seekSeconds(*session, far);
    back = seekSeconds(*session, 5000);
    state.SetIterationTime(there + back);
  }
  state.counters["there_ms"] = there * 1000;
  state.counters["back_to_5s_ms"] = back * 1000;
  state.counters["checkpoints"] = static_cast<double>(session->checkpoints());
  state.counters["pss_MB"] = groupPssMb();
}
BENCHMARK(BM_SeekFarAndBack)
    ->ArgNames({"scouted", "to_ms"})
    ->Args({1, 140000})
    ->Args({1, 134980})
    ->Args({0, 140000})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
