// The demo live in the page, on the same virtual-time run as the capture
// tool, paced by the sound the viewer hears: the screen in a canvas, the
// viewer's pointer and keys handed to the run at the instant after the one
// it stands at (and kept as the page's recording), pause and seek to any
// moment exactly.
//
// What this backend supports:
// - clock: virtual; the run goes ahead of what is heard by a small lead,
//   the sound handed to Web Audio in order, each picture put when the sound
//   reaches its instant (the wall clock until there is sound)
// - pictures: every 20 ms frame instant's damage, converted to the canvas's
//   byte order in the module, put by the page at its next display frame
//   after the instant is heard (none while hidden)
// - input: pointer and touch (left button), the window system's keys by the
//   browser's names, read through the one key table; a replayed recording
//   until the viewer does something
// - seeking: checkpoints of the module's memory taken by the page, restored
//   and run on to the moment asked for, sound mixed as heard and dropped
// - not: a trace
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/cli/args.h"
#include "platform/host/core/timed_input.h"

namespace host {

struct LivePageStart {
  ScreenSize screen;
  // Opened paused at this moment (-1: plays from the start).
  std::int64_t atMs = -1;
  // Replayed until the viewer does something.
  std::vector<InputEvent> recording;
  // The program's scene in force, for the seek bar's marks (may be null).
  int (*scene)() = nullptr;
};

// Runs the program's entry to its end; returns its exit code.
int runLivePage(const LivePageStart& start);

}  // namespace host
