// A window-system host on a virtual clock for tests and benchmarks: waiting
// jumps the clock to the deadline. Waiting with no deadline and nothing to
// do is a test bug, so it aborts with a message instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "platform/winsys/clock_host.h"

namespace zftest {

class VirtualHost : public winsys::Host {
 public:
  std::int64_t nowMs() override { return now_; }
  void waitUntil(std::int64_t deadlineMs) override;
  void advanceTo(std::int64_t ms) {
    if (ms > now_) now_ = ms;
  }
  // Runs `action` (input, a close request, a screenshot) when a wait first
  // reaches `ms`; actions due at the same time run in the order given.
  void at(std::int64_t ms, std::function<void()> action);

 private:
  std::int64_t now_ = 0;
  std::multimap<std::int64_t, std::function<void()>> actions_;
};

}  // namespace zftest
