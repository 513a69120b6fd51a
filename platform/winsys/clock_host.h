// What the window system needs from whoever runs it: a clock and a way to
// wait. The live host waits on SDL events and the wall clock; the capture
// host advances a virtual clock; tests use VirtualHost.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace winsys {

inline constexpr std::int64_t kNoDeadline = -1;

class Host {
 public:
  virtual ~Host() = default;
  // Milliseconds since the run began.
  virtual std::int64_t nowMs() = 0;
  // Called by GetMessageA when nothing is waiting: block until input may have
  // arrived (the host feeds it in through winsys/system.h) or until
  // `deadlineMs` (kNoDeadline: no timer armed). Returning early is allowed.
  virtual void waitUntil(std::int64_t deadlineMs) = 0;
};

// A host on a virtual clock for tests: waiting jumps the clock to the
// deadline. Waiting with no deadline and nothing to do is a test bug, so it
// aborts with a message instead of hanging.
class VirtualHost : public Host {
 public:
  std::int64_t nowMs() override { return now_; }
  void waitUntil(std::int64_t deadlineMs) override;
  void advanceTo(std::int64_t ms) {
    if (ms > now_) now_ = ms;
  }
  // Runs `action` (input, a close request, a screenshot) when a wait first
  // reaches `ms`; actions due at the same time run in the order given.
  void at(std::int64_t ms, std::function<void()> action);
  bool hasPendingActions() const { return !actions_.empty(); }

 private:
  std::int64_t now_ = 0;
  std::multimap<std::int64_t, std::function<void()>> actions_;
};

}  // namespace winsys
