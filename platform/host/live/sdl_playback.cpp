#include "platform/host/live/sdl_playback.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// About 23 ms at 44.1 kHz: short enough to keep pictures near their sound.
constexpr int kDeviceFrames = 1024;
// The rate the device opens at before the program asks for one.
constexpr int kFirstRate = 44100;

}  // namespace

std::unique_ptr<SdlPlayback> SdlPlayback::open(std::string* why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlPlayback> p(new SdlPlayback());
  if (!p->openDevice(kFirstRate, why)) {
    // Its driver may keep a thread looking for devices, waking for nothing.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return p;
}

bool SdlPlayback::openDevice(int rate, std::string* why) {
  if (device_) SDL_CloseAudioDevice(device_);
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceFrames;
  want.callback = &SdlPlayback::feed;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    *why = SDL_GetError();
    return false;
  }
  rate_ = rate;
  deviceFrames_ = have.samples;
  SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
  return true;
}

SdlPlayback::~SdlPlayback() {
  if (device_) SDL_CloseAudioDevice(device_);
}

void SdlPlayback::setRate(int rate) {
  if (rate <= 0 || rate == rate_) return;
  std::string why;
  const std::int64_t heard = heardMs();
  if (!openDevice(rate, &why)) return;
  restart(heard);
}

void SdlPlayback::restart(std::int64_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  waiting_.clear();
  taken_ = 0;
  startMs_ = ms;
  next_ = ms * rate_ / 1000;
  lastGiven_ = 0;
  if (pausedAt_ >= 0) pausedAt_ = ms;
}

void SdlPlayback::queue(std::int64_t first, const std::int16_t* samples, std::size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::int64_t end = next_ + static_cast<std::int64_t>(waiting_.size() / 2 - taken_);
  // Sound from before a restart, or already queued, is not played twice.
  const std::int64_t skip =
      std::clamp<std::int64_t>(end - first, 0, static_cast<std::int64_t>(frames));
  if (first > end) return;
  if (taken_ > 0 && taken_ * 2 >= waiting_.size() / 2) {
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(taken_ * 2));
    taken_ = 0;
  }
  waiting_.insert(waiting_.end(), samples + skip * 2, samples + frames * 2);
}

void SdlPlayback::feed(void* self, Uint8* stream, int bytes) {
  auto* p = static_cast<SdlPlayback*>(self);
  const std::size_t want = static_cast<std::size_t>(bytes) / 4;
  std::lock_guard<std::mutex> lock(p->mutex_);
  const std::size_t have = std::min(want, p->waiting_.size() / 2 - p->taken_);
  if (have > 0) std::memcpy(stream, p->waiting_.data() + p->taken_ * 2, have * 4);
  // Short of sound the clock waits for the run to catch up; what is
  // missing is silence.
  std::memset(stream + have * 4, 0, (want - have) * 4);
  p->taken_ += have;
  p->next_ += static_cast<std::int64_t>(have);
  p->lastGiven_ = have;
  p->fedAt_ = std::chrono::steady_clock::now();
}

void SdlPlayback::pause(bool paused) {
  if (paused == paused_) return;
  const std::int64_t heard = heardMs();
  SDL_PauseAudioDevice(device_, paused ? 1 : 0);
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
  pausedAt_ = paused ? heard : -1;
  lastGiven_ = 0;
}

std::int64_t SdlPlayback::heardMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pausedAt_ >= 0) return std::max(pausedAt_, startMs_);
  if (rate_ <= 0) return startMs_;
  // The device still holds about one buffer of what it took, and plays it
  // out at its rate.
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - fedAt_)
                         .count();
  const std::int64_t played =
      std::min<std::int64_t>(since * rate_ / 1000000, static_cast<std::int64_t>(lastGiven_));
  const std::int64_t heard = (next_ - deviceFrames_ + played) * 1000 / rate_;
  return std::max(heard, startMs_);
}

std::int64_t SdlPlayback::leadMs() const {
  return 2 * deviceFrames_ * 1000 / std::max(rate_, 1) + 30;
}

}  // namespace host
