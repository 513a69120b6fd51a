// The demo live in the page: the screen in a canvas, pointer and keys into
// the window system, the music through the page's audio output with row
// callbacks delivered as their rows are heard.
#pragma once

#include "platform/host/cli/args.h"

namespace host {

// Runs the program's entry to its end; returns its exit code.
int runLivePage(const ScreenSize& screen);

}  // namespace host
