// A viewer's recording: what was done to the program (pointer, keys, the
// start click, closing), each at the virtual instant the program received
// it, written as input text that the capture tool and a replay read back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/host/core/timed_input.h"

namespace host {

// The first line of every recording; a reader may tell the format by it.
inline constexpr const char* kRecordingHeader = "# zanfir recording 1";

std::string recordingText(std::span<const InputEvent> events);

// A run sought to `untilMs` (at least 1 s) gets the capture tool's start
// click at 1 s unless the recording holds anything but pointer moves:
// returns whether it added it (in time order).
bool addDefaultStart(std::vector<InputEvent>& events, std::int64_t untilMs);

}  // namespace host
