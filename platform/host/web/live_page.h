// The demo live in the page: the screen in a canvas, pointer and keys into
// the window system, the music through the page's audio output with row
// callbacks delivered as their rows are heard.
//
// What this backend supports:
// - clock: the page's wall clock; sound mixed ahead into Web Audio, row
//   callbacks held until their row is heard
// - pictures: pushed by the run, converted to the canvas's byte order in the
//   module, put by the page at its next display frame (none while hidden)
// - input: pointer and touch (left button), the window system's keys by the
//   browser's names, read through the one key table
// - not: lending memory to draw into, pausing, seeking, a trace
#pragma once

#include "platform/host/cli/args.h"

namespace host {

// Runs the program's entry to its end; returns its exit code.
int runLivePage(const ScreenSize& screen);

}  // namespace host
