// The one loop of every headless host: the program runs on a virtual clock
// that jumps from one event to the next (timer due, timed input, frame,
// end of the run), mixing the sound up to each instant, so runs repeat
// exactly and go as fast as the machine allows. It holds no files, threads
// or processes; the hosts add their outputs through the hooks.
//
// What this backend supports:
// - clock: virtual, jumping; sound pulled up to each instant (heard, or mixed
//   the cheap way when nobody keeps it), row callbacks at their row's sample
// - pictures: pushed by the run, handed to the hooks at every 20 ms frame
//   instant with what changed since the one before, and to `settled`
// - input: a timed script (clicks, drags, keys, the start click, closing),
//   and input a viewer adds as the run goes; closing at the end, or when the
//   idle hook says so
// - pacing: by the pace hook (a viewer's sound clock), or as fast as it goes
// - not: a display, a sound device, the wall clock
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/core/program.h"
#include "platform/host/core/timed_input.h"
#include "platform/host/run/run.h"

namespace host {

inline constexpr std::int64_t kFrameMs = 20;
inline constexpr std::int64_t kNoEnd = -1;
// Closing takes a few rounds when a message box is open; a program still
// running after this many requests has ignored them.
inline constexpr int kMaxCloseRequests = 64;
// The longest the clock jumps without asking the idle hook.
inline constexpr std::int64_t kIdleAskMs = 1000;

struct VirtualRunConfig {
  ProgramEntry entry = nullptr;
  int screenWidth = 1024;
  int screenHeight = 768;
  // When the main window is closed as a user would; kNoEnd leaves it to the
  // idle hook.
  std::int64_t endMs = kNoEnd;
  std::vector<InputEvent> input;  // any order; sorted by time, ties kept
  std::string commandLine;        // what the program's entry is given
  // A host that keeps no pixels (a run that only traces) leaves the screen
  // undrawn; one that keeps no sound has the music mixed cheaply and thrown
  // away. Neither changes what the program sees.
  bool drawScreen = true;
  bool soundHeard = true;
};

struct VirtualRunHooks {
  // The screen as it stands holds for every instant up to `untilMs`
  // (screenshots are taken here). Not in a run that keeps no pixels.
  std::function<void(std::int64_t untilMs, const ConstPixels& screen)> settled;
  // One frame instant (every kFrameMs from 0, before the end) has passed
  // with the screen as it stands; its damage is what changed since the
  // last frame instant. Without pixels in a run that keeps none.
  std::function<void(std::int64_t frameIndex, std::int64_t ms, const Frame& frame)> frame;
  // Each picture as the run hands it over, before the program waits (a
  // benchmark puts it where the live program would).
  std::function<void(const Frame& frame)> presented;
  // Mixed sound, in order: `frames` interleaved stereo frames.
  std::function<void(const std::int16_t* samples, std::size_t frames)> sound;
  // The program waits with nothing ready at nowMs(); return false to close
  // it as a user would. Asked at least every kIdleAskMs.
  std::function<bool()> idle;
  // The clock has moved on and the program is about to run again.
  std::function<void()> advanced;
  // The clock is about to move on from nowMs() to `targetMs`: returns how
  // far it may go now. Short of the target, the clock goes that far and
  // asks again, the program still waiting (so a run paced in steps is the
  // run that jumps). It may add input (addInput) instead, and the target is
  // worked out anew. May block: a viewer's run waits here for its clock.
  std::function<std::int64_t(std::int64_t targetMs)> pace;
  // The end was reached; the program is being closed.
  std::function<void()> reachedEnd;
  // The program's entry returned this code; the window system still stands.
  std::function<void(int code)> programEnded;
  // The start click found no button.
  std::function<void(std::int64_t ms)> noStartButton;
  // The program ignored kMaxCloseRequests requests to close. Must not
  // return (a host finishes what it can and exits); without it the process
  // exits with code 2.
  std::function<void()> closeIgnored;
};

// The backend of every headless host: the clock jumps, the pictures are
// handed to the hooks at their frame instants.
class VirtualRun : public Backend {
 public:
  VirtualRun(VirtualRunConfig config, VirtualRunHooks hooks);

  // Starts the window system and the player in pull mode, runs the
  // program's entry to its end and returns its exit code.
  int run();
  // The API trace of the run, from now on (see Run).
  bool startTrace(const std::string& path, std::string* why) { return run_.startTrace(path, why); }
  bool stopTrace() { return run_.stopTrace(); }
  bool traceWritten() const { return run_.traceWritten(); }

  std::int64_t nowMs() override { return now_; }
  void waitUntil(std::int64_t deadlineMs, RunInput& input) override;
  void present(const Frame& frame, RunInput& input) override;

  // Input given as the run goes: it must lie after nowMs(), and after the
  // input already given.
  void addInput(const InputEvent& event);
  // Drops the input not yet delivered (a replay that a viewer takes over).
  void dropPendingInput();
  bool inputPending() const { return nextInput_ < config_.input.size(); }
  // Draws the screen in `pixels` from now on (null: memory of its own), as
  // a run's lendScreen; the frames handed on show it there at once.
  bool moveScreen(std::uint32_t* pixels, int stridePixels);

  // True once the end was reached and the close requested.
  bool ended() const { return ended_; }
  // The player's mix rate, as the program asked for it; known from the
  // first frame or sound on.
  int sampleRate() const { return sampleRate_; }

 private:
  RunSetup setupFor(const VirtualRunConfig& config);
  void advanceTo(std::int64_t target);
  void settleRate();
  void mixTo(std::int64_t target);
  void framesUpTo(std::int64_t target);
  void injectDue(RunInput& input);
  void requestClose(RunInput& input);
  std::int64_t targetFor(std::int64_t deadlineMs) const;
  std::int64_t framesAt(std::int64_t ms) const;

  VirtualRunConfig config_;
  VirtualRunHooks hooks_;
  std::size_t nextInput_ = 0;
  std::int64_t now_ = 0;
  std::int64_t audioFrames_ = 0;
  std::int64_t mixBase_ = 0;  // the player's frame count minus ours
  std::int64_t nextFrameMs_ = 0;
  std::int64_t frameIndex_ = 0;
  int sampleRate_ = 0;
  bool ended_ = false;
  bool closing_ = false;
  int closeRequests_ = 0;
  std::vector<std::int16_t> mixBuffer_;
  // The screen as last presented, and what changed since the last frame
  // instant.
  ConstPixels screen_{};
  std::vector<PixelRect> damage_;
  Run run_;
};

}  // namespace host
