// The sound on SDL's audio device, and the clock it keeps: the instant
// heard is the sample the device last took, less what it holds.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/viewer/playback.h"

namespace host {

class SdlPlayback : public Playback {
 public:
  // Null, with a reason, when there is no device to play on.
  static std::unique_ptr<SdlPlayback> open(std::string* why);
  ~SdlPlayback() override;

  void setRate(int rate) override;
  void restart(std::int64_t ms) override;
  void queue(std::int64_t first, const std::int16_t* samples, std::size_t frames) override;
  void pause(bool paused) override;
  std::int64_t heardMs() override;
  std::int64_t leadMs() const override;

 private:
  SdlPlayback() = default;
  static void feed(void* self, Uint8* stream, int bytes);
  bool openDevice(int rate, std::string* why);

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 0;
  int deviceFrames_ = 0;
  bool paused_ = false;
  std::mutex mutex_;
  // Samples waiting, interleaved stereo; the first is sample `next_`.
  std::vector<std::int16_t> waiting_;
  std::size_t taken_ = 0;     // frames of `waiting_` already played
  std::int64_t next_ = 0;     // the absolute sample at waiting_[taken_]
  std::int64_t startMs_ = 0;  // the instant of the first sample after a restart
  // Between two calls for sound the clock runs on the wall clock, over what
  // the device was given last.
  std::chrono::steady_clock::time_point fedAt_{};
  std::size_t lastGiven_ = 0;
  std::int64_t pausedAt_ = -1;  // heard when paused
};

}  // namespace host
