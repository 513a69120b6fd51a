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
// How often the thread wakes to catch up with the clock; callbacks come at
// most this late, less than a sound device's buffer would make them, and
// nobody hears it. Each wake costs more than the mixing it does.
constexpr auto kWake = std::chrono::milliseconds(20);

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
      lock.lock();
      wake_.wait_for(lock, kWake, [this] { return stop_; });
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
