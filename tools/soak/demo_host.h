// A bare headless host for long or timed runs of the demo: the real window
// system and player on a virtual clock, no outputs. The owner sees the demo
// each time it has handled everything that is ready, before the clock moves.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/winsys/clock_host.h"

namespace soak {

inline constexpr std::int64_t kStartClickMs = 1000;

struct Hooks {
  // The demo is idle at nowMs(); return false to close it as a user would.
  std::function<bool()> idle;
  // The clock has moved on and the demo is about to run again.
  std::function<void()> resumed;
};

class DemoHost : public winsys::Host {
 public:
  DemoHost(int screenWidth, int screenHeight, Hooks hooks);
  // Runs the demo's entry to its end (clicking the start button at
  // kStartClickMs) and returns its exit code.
  int run();

  std::int64_t nowMs() override { return now_; }
  void waitUntil(std::int64_t deadlineMs) override;

 private:
  void advanceTo(std::int64_t ms);

  int width_;
  int height_;
  Hooks hooks_;
  std::int64_t now_ = 0;
  std::int64_t framesMixed_ = 0;
  bool started_ = false;
  bool closing_ = false;
  int closeRequests_ = 0;
  std::vector<std::int16_t> mix_;
};

// The process's resident memory, in KiB (0 if unknown).
long residentKiB();

}  // namespace soak
