#include "platform/player/silent_output.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/player/engine.h"

namespace player {
namespace {

using Clock = std::chrono::steady_clock;
// How often the thread wakes to catch up with the clock while no callback
// can come; callbacks come at most this late, less than a sound device's
// buffer would make them, and nobody hears it.
constexpr auto kWake = std::chrono::milliseconds(20);
// How far the stream may run ahead of the clock towards the next callback,
// so the thread sleeps from callback to callback instead of waking for every
// few milliseconds of silence. A song the program starts meanwhile begins
// at most this late.
constexpr std::int64_t kAheadDivisor = 4;  // a quarter of a second

class SilentOutput : public Output {
 public:
  SilentOutput(int rate, Engine& engine) : rate_(rate), engine_(engine) {}
  ~SilentOutput() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool start() {
    try {
      thread_ = std::thread([this] { run(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  int bufferFrames() const override { return 0; }

 private:
  void run() {
    std::vector<std::int16_t> scratch(2 * kChunk);
    const Clock::time_point begin = Clock::now();
    std::int64_t played = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      lock.unlock();
      // Frames due by now, counted from the start so no drift builds up.
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count();
      const std::int64_t due = elapsed / kNanos * rate_ + elapsed % kNanos * rate_ / kNanos;
      while (played < due) {
        const std::int64_t n = std::min<std::int64_t>(due - played, kChunk);
        engine_.mixForOutput(scratch.data(), static_cast<std::size_t>(n));
        played += n;
      }
      const std::int64_t limit = due + rate_ / kAheadDivisor;
      while (played < limit) {
        const std::int64_t n = std::min<std::int64_t>(limit - played, kChunk);
        const auto got = static_cast<std::int64_t>(
            engine_.mixAheadForOutput(scratch.data(), static_cast<std::size_t>(n)));
        played += got;
        if (got < n) break;
      }
      // Until the first frame not yet mixed is due (frames 0 to due - 1
      // are), so that it and a callback at its start are mixed on waking.
      const std::int64_t next = played + 1;
      const Clock::time_point wake =
          played > due
              ? begin + std::chrono::nanoseconds(next / rate_ * kNanos +
                                                 (next % rate_ * kNanos + rate_ - 1) / rate_)
              : Clock::now() + kWake;
      lock.lock();
      wake_.wait_until(lock, wake, [this] { return stop_; });
    }
  }

  static constexpr std::int64_t kChunk = 1024;
  static constexpr std::int64_t kNanos = 1'000'000'000;
  const int rate_;
  Engine& engine_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Output> startSilentOutput(int rate, Engine& engine) {
  auto output = std::make_unique<SilentOutput>(rate, engine);
  if (!output->start()) return nullptr;
  return output;
}

}  // namespace player
