// The sound a viewer hears, and the clock it keeps: the instant being heard
// is where the run stands for the viewer. Without sound, the wall clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class Playback {
 public:
  virtual ~Playback() = default;
  virtual void setRate(int rate) = 0;
  // The stream starts again at `ms` (a seek), with nothing queued.
  virtual void restart(std::int64_t ms) = 0;
  // Interleaved stereo frames from the absolute sample `first` on.
  virtual void queue(std::int64_t first, const std::int16_t* samples, std::size_t frames) = 0;
  // Paused, the clock stands and the next sample waits.
  virtual void pause(bool paused) = 0;
  // The instant being heard.
  virtual std::int64_t heardMs() = 0;
  // How far ahead of the heard instant the run has to be for the sound
  // never to run dry.
  virtual std::int64_t leadMs() const = 0;
  // False when the sound goes nowhere: the run need not mix it well, nor
  // send it.
  virtual bool heard() const { return true; }
};

}  // namespace host
