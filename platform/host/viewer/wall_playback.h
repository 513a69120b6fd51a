// A viewer's clock without a sound device: the wall clock, paused and
// restarted with the run; the sound goes nowhere.
#pragma once

#include <chrono>

#include "platform/host/viewer/playback.h"

namespace host {

class WallPlayback : public Playback {
 public:
  void setRate(int) override {}
  void restart(std::int64_t ms) override;
  void queue(std::int64_t, const std::int16_t*, std::size_t) override {}
  void pause(bool paused) override;
  std::int64_t heardMs() override;
  std::int64_t leadMs() const override { return 40; }
  bool heard() const override { return false; }

 private:
  using Clock = std::chrono::steady_clock;
  std::int64_t baseMs_ = 0;  // heard at `since`
  Clock::time_point since_ = Clock::now();
  bool paused_ = false;
};

}  // namespace host
