// What the window system needs from whoever runs it: a clock and a way to
// wait. The live host waits on its display's events and the wall clock; a
// virtual run advances a virtual clock.
#pragma once

#include <cstdint>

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

}  // namespace winsys
