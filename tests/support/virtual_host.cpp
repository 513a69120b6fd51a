/*
 * A wait moves now_ straight to the earliest scheduled action due by the deadline and runs every
 * action at that time. Otherwise it moves to the deadline.
 */
#include "tests/support/virtual_host.h"

#include <cstdio>
#include <cstdlib>

namespace zftest {

void VirtualHost::at(std::int64_t ms, std::function<void()> action) {
  actions_.emplace(ms, std::move(action));
}

void VirtualHost::waitUntil(std::int64_t deadlineMs) {
  if (!actions_.empty() &&
      (deadlineMs == winsys::kNoDeadline || actions_.begin()->first <= deadlineMs)) {
    const std::int64_t when = actions_.begin()->first;
    advanceTo(when);
    while (!actions_.empty() && actions_.begin()->first == when) {
      // Extracting before the call lets an action schedule more; one scheduled at the same time
      // still runs in this loop.
      auto node = actions_.extract(actions_.begin());
      node.mapped()();
    }
    return;
  }
  if (deadlineMs == winsys::kNoDeadline) {
    std::fprintf(stderr, "VirtualHost: waiting with no timer armed and nothing scheduled\n");
    std::abort();
  }
  advanceTo(deadlineMs);
}

}  // namespace zftest
