#include "platform/player/device_output.h"

namespace player {

// The browser host pulls the sound and plays it itself.
std::unique_ptr<Output> openDeviceOutput(int /*rate*/, Engine& /*engine*/, std::string* error) {
  *error = "this build has no audio device; its host pulls the sound";
  return nullptr;
}

}  // namespace player
