#include <SDL.h>

#include <memory>
#include <string>

#include "platform/player/control.h"
#include "platform/player/engine.h"
#include "platform/player/output.h"

namespace player {
namespace {

class DeviceOutput : public Output {
 public:
  DeviceOutput(SDL_AudioDeviceID device, int frames) : device_(device), frames_(frames) {}
  ~DeviceOutput() override {
    // Returns only once SDL's audio thread has left its last callback.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  int bufferFrames() const override { return frames_; }

 private:
  SDL_AudioDeviceID device_;
  int frames_;
};

void fill(void* user, Uint8* stream, int len) {
  static_cast<Engine*>(user)->mixForOutput(reinterpret_cast<std::int16_t*>(stream),
                                           static_cast<std::size_t>(len) / 4);
}

// About 11 ms of sound: the pictures lead the sound by no more than this.
Uint16 bufferFramesFor(int rate) {
  Uint16 frames = 64;
  while (frames * 2 <= rate / 80) frames *= 2;
  return frames;
}

// Null, with the reason in `error`, when SDL has no audio device to give.
std::unique_ptr<Output> openDeviceOutput(int rate, Engine& engine, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = bufferFramesFor(rate);
  want.callback = fill;
  want.userdata = &engine;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts, so the mixer always sees our format.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  auto output = std::make_unique<DeviceOutput>(device, have.samples);
  SDL_PauseAudioDevice(device, 0);
  return output;
}

}  // namespace

void useSoundDevice() {
  Engine::instance().setDeviceOpener(&openDeviceOutput);
}

}  // namespace player
