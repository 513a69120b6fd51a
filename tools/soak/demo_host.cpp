/*
 * Runs the demo headless on a virtual clock, with time moving only as audio is mixed. run() starts
 * the window system with this object as its host, puts the player in pull mode and calls the
 * demo's WinMain directly, stopping the window system once it returns. waitUntil, the Host
 * override the demo waits through, clicks the start button on its first call, then asks the idle
 * hook whether to go on, and otherwise mixes audio up to the deadline before calling the resumed
 * hook. Once closing, each later wait repeats the close request, up to a limit.
 */
#include "tools/soak/demo_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/core/start_button.h"
#include "platform/player/control.h"
#include "platform/win32.h"
#include "platform/winsys/system.h"

namespace soak {
namespace {

// framesMixed_ counts frames at this rate, so a time of ms maps to ms * 44100 / 1000 frames.
constexpr int kSampleRate = 44100;  // what the demo asks of the player
constexpr std::size_t kMixFrames = 4096;
// A program that ignores this many close requests will never end.
constexpr int kMaxCloseRequests = 64;

}  // namespace

// mix_ holds two samples for each of kMixFrames frames, and advanceTo never pulls more than
// kMixFrames frames at once.
DemoHost::DemoHost(int screenWidth, int screenHeight, Hooks hooks)
    : width_(screenWidth), height_(screenHeight), hooks_(std::move(hooks)), mix_(kMixFrames * 2) {}

int DemoHost::run() {
  winsys::start(winsys::Options{width_, height_, this});
  player::setOutputMode(player::OutputMode::Pull);
  std::string commandLine;
  // The demo gets an empty command line; data() supplies the writable char* that LPSTR needs.
  const int code = WinMain(reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000}), nullptr,
                           commandLine.data(), SW_SHOWNORMAL);
  winsys::stop();
  return code;
}

void DemoHost::advanceTo(std::int64_t ms) {
  // Row callbacks fire inside pull(), at the sample where their row starts.
  const std::int64_t goal = ms * kSampleRate / 1000;
  while (framesMixed_ < goal) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kMixFrames), goal - framesMixed_));
    player::pull(mix_.data(), n);
    framesMixed_ += static_cast<std::int64_t>(n);
  }
  // The max keeps the clock from going back when asked for a time earlier than now_.
  now_ = std::max(now_, ms);
}

void DemoHost::waitUntil(std::int64_t deadlineMs) {
  // Once closing, every wait asks for a close again; the 65th such wait ends the process with code
  // 2.
  if (closing_) {
    if (++closeRequests_ > kMaxCloseRequests) {
      std::fprintf(stderr, "the demo did not end when its main window was closed\n");
      std::exit(2);
    }
    winsys::requestClose();
    return;
  }
  // The first wait moves the clock to kStartClickMs and clicks start; with no button the demo is
  // closed instead.
  if (!started_) {
    started_ = true;
    advanceTo(kStartClickMs);
    if (!host::clickStartButton()) {
      std::fprintf(stderr, "no start button to click\n");
      closing_ = true;
      winsys::requestClose();
    }
    return;
  }
  if (hooks_.idle && !hooks_.idle()) {
    closing_ = true;
    winsys::requestClose();
    return;
  }
  // Nothing armed would leave the demo waiting for input forever.
  advanceTo(deadlineMs == winsys::kNoDeadline ? now_ + 20 : deadlineMs);
  if (hooks_.resumed) hooks_.resumed();
}

// statm gives sizes in pages, so with 4096-byte pages 3000 resident pages become 3000 * 4 = 12000
// KiB; an unreadable file gives 0.
long residentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

}  // namespace soak
