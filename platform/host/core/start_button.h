// The click a viewer makes to start the program: on the first button of the
// first top-level window it opened.
#pragma once

#include "platform/host/run/backend.h"

namespace host {

// Clicks the centre of that button through `input`; false if there is none.
bool clickStartButton(RunInput& input);

}  // namespace host
