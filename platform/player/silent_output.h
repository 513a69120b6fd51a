#pragma once

#include <memory>

#include "platform/player/output.h"

namespace player {

class Engine;

// Plays in real time into nothing, so a machine without sound still sees
// row callbacks when they are due. Null if no thread can be started.
std::unique_ptr<Output> startSilentOutput(int rate, Engine& engine);

}  // namespace player
