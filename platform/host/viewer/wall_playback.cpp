/*
 * The heard time is a base instant plus the steady-clock time since the last restart or pause
 * change; while paused, it stays at the base.
 */
#include "platform/host/viewer/wall_playback.h"

namespace host {

void WallPlayback::restart(std::int64_t ms) {
  baseMs_ = ms;
  since_ = Clock::now();
}

void WallPlayback::pause(bool paused) {
  if (paused == paused_) return;
  baseMs_ = heardMs();
  since_ = Clock::now();
  paused_ = paused;
}

std::int64_t WallPlayback::heardMs() {
  if (paused_) return baseMs_;
  return baseMs_ +
         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since_).count();
}

}  // namespace host
