#include "platform/host/core/virtual_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/core/start_button.h"
#include "platform/player/control.h"
#include "platform/winsys/system.h"

namespace host {
namespace {

constexpr std::size_t kMixChunkFrames = 4096;
// A program that never starts the player still has a sound track: silence
// at the rate it would most likely have asked for.
constexpr int kSilentRate = 44100;

}  // namespace

RunSetup VirtualRun::setupFor(const VirtualRunConfig& config) {
  RunSetup setup;
  setup.entry = config.entry;
  setup.commandLine = config.commandLine;
  setup.screen = {config.screenWidth, config.screenHeight};
  setup.drawScreen = config.drawScreen;
  setup.sound = config.soundHeard ? player::OutputMode::Pull : player::OutputMode::PullUnheard;
  setup.rowObserver = [this](std::int64_t frame) {
    // Row callbacks fire inside pull(); the clock stands at the millisecond
    // their row starts, so whatever they cause is stamped there.
    const std::int64_t ms = (frame - mixBase_) * 1000 / sampleRate_;
    if (ms > now_) now_ = ms;
  };
  return setup;
}

VirtualRun::VirtualRun(VirtualRunConfig config, VirtualRunHooks hooks)
    : config_(std::move(config)),
      hooks_(std::move(hooks)),
      mixBuffer_(kMixChunkFrames * 2),
      run_(setupFor(config_), *this) {
  // Hosts mostly hand over a script already in order; sort only what is not.
  const auto earlier = [](const InputEvent& a, const InputEvent& b) { return a.ms < b.ms; };
  if (!std::is_sorted(config_.input.begin(), config_.input.end(), earlier))
    std::stable_sort(config_.input.begin(), config_.input.end(), earlier);
}

int VirtualRun::run() {
  return run_.run(hooks_.programEnded);
}

bool VirtualRun::moveScreen(std::uint32_t* pixels, int stridePixels) {
  if (!winsys::moveScreen(pixels, stridePixels)) return false;
  screen_ = winsys::screen();
  return true;
}

void VirtualRun::present(const Frame& frame, RunInput&) {
  if (hooks_.presented) hooks_.presented(frame);
  screen_ = frame.screen;
  damage_.insert(damage_.end(), frame.damage.begin(), frame.damage.end());
}

std::int64_t VirtualRun::framesAt(std::int64_t ms) const {
  return ms * sampleRate_ / 1000;
}

void VirtualRun::settleRate() {
  if (sampleRate_ == 0) {
    const int rate = player::mixRate();
    sampleRate_ = rate > 0 ? rate : kSilentRate;
  }
}

void VirtualRun::mixTo(std::int64_t target) {
  settleRate();
  const std::int64_t goal = framesAt(target);
  while (audioFrames_ < goal) {
    const auto n =
        static_cast<std::size_t>(std::min<std::int64_t>(kMixChunkFrames, goal - audioFrames_));
    mixBase_ = player::framesMixed() - audioFrames_;
    player::pull(mixBuffer_.data(), n);
    if (hooks_.sound) hooks_.sound(mixBuffer_.data(), n);
    audioFrames_ += static_cast<std::int64_t>(n);
  }
}

void VirtualRun::framesUpTo(std::int64_t target) {
  const std::int64_t end = config_.endMs == kNoEnd ? target : std::min(target, config_.endMs);
  while (nextFrameMs_ < end) {
    if (hooks_.frame) hooks_.frame(frameIndex_, nextFrameMs_, Frame{screen_, damage_});
    damage_.clear();
    nextFrameMs_ += kFrameMs;
    ++frameIndex_;
  }
}

void VirtualRun::advanceTo(std::int64_t target) {
  // The screen is settled at now_ and stays so until target.
  if (hooks_.settled) hooks_.settled(target - 1, screen_);
  settleRate();
  framesUpTo(target);
  mixTo(target);
  now_ = target;
  if (hooks_.advanced) hooks_.advanced();
}

void VirtualRun::injectDue(RunInput& input) {
  while (nextInput_ < config_.input.size() && config_.input[nextInput_].ms <= now_) {
    const InputEvent& e = config_.input[nextInput_++];
    switch (e.kind) {
      case InputEvent::Kind::Move:
        input.mouseMove(e.x, e.y);
        break;
      case InputEvent::Kind::Press:
      case InputEvent::Kind::Release:
        input.mouseButton(e.x, e.y, e.kind == InputEvent::Kind::Press);
        break;
      case InputEvent::Kind::Key:
        input.key(e.vk, e.down, e.alt);
        break;
      case InputEvent::Kind::ClickStartButton:
        if (!clickStartButton(input) && hooks_.noStartButton) hooks_.noStartButton(e.ms);
        break;
      case InputEvent::Kind::Close:
        requestClose(input);
        return;
    }
  }
}

void VirtualRun::requestClose(RunInput& input) {
  if (++closeRequests_ > kMaxCloseRequests) {
    if (hooks_.closeIgnored) hooks_.closeIgnored();
    std::fprintf(stderr, "the program did not end when its main window was closed\n");
    std::_Exit(2);
  }
  closing_ = true;
  input.requestClose();
}

std::int64_t VirtualRun::targetFor(std::int64_t deadlineMs) const {
  std::int64_t target = config_.endMs;
  if (deadlineMs != winsys::kNoDeadline && (target == kNoEnd || deadlineMs < target)) {
    target = deadlineMs;
  }
  if (nextInput_ < config_.input.size() &&
      (target == kNoEnd || config_.input[nextInput_].ms < target)) {
    target = config_.input[nextInput_].ms;
  }
  // Nothing armed and no end would leave the program waiting forever.
  if (target == kNoEnd) target = now_ + kFrameMs;
  // A host that may stop the run is asked at least once a virtual second,
  // even by a program with nothing armed.
  if (hooks_.idle) target = std::min(target, now_ + kIdleAskMs);
  return target;
}

void VirtualRun::addInput(const InputEvent& event) {
  config_.input.push_back(event);
}

void VirtualRun::dropPendingInput() {
  config_.input.resize(nextInput_);
}

void VirtualRun::waitUntil(std::int64_t deadlineMs, RunInput& input) {
  if (closing_) {
    requestClose(input);
    return;
  }
  if (nextInput_ < config_.input.size() && config_.input[nextInput_].ms <= now_) {
    injectDue(input);
    return;
  }
  if (hooks_.idle && !hooks_.idle()) {
    requestClose(input);
    return;
  }
  std::int64_t target = targetFor(deadlineMs);
  while (hooks_.pace && target > now_) {
    const std::int64_t allowed = hooks_.pace(target);
    // Input the pacer added lies after now_: it can only bring the target
    // nearer.
    if (const std::int64_t again = targetFor(deadlineMs); again != target) {
      target = again;
      continue;
    }
    if (allowed >= target) break;
    if (allowed > now_) advanceTo(allowed);
  }
  if (target > now_) advanceTo(target);
  if (config_.endMs != kNoEnd && now_ >= config_.endMs) {
    if (hooks_.settled) hooks_.settled(config_.endMs, screen_);
    ended_ = true;
    if (hooks_.reachedEnd) hooks_.reachedEnd();
    requestClose(input);
    return;
  }
  injectDue(input);
}

}  // namespace host
