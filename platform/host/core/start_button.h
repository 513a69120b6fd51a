// The click a viewer makes to start the program: on the first button of the
// first top-level window it opened.
#pragma once

namespace host {

// Clicks the centre of that button; false if there is none.
bool clickStartButton();

}  // namespace host
