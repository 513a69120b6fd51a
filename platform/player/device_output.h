#pragma once

#include <memory>
#include <string>

#include "platform/player/output.h"

namespace player {

class Engine;

// Null, with the reason in `error`, when SDL has no audio device to give.
std::unique_ptr<Output> openDeviceOutput(int rate, Engine& engine, std::string* error);

}  // namespace player
