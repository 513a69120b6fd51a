// The process that runs the program for a viewer: a virtual-time run paced
// by the viewer's clock, sending pictures, sound, scene marks and the input
// it took, and leaving checkpoints behind: copies of itself (fork) that
// wait, frozen at an instant, to start a new engine from there when the
// viewer seeks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/cli/args.h"
#include "platform/host/core/program.h"

namespace host {

struct EngineSetup {
  Program program;
  ScreenSize screen;
  std::string commandLine;  // what the program's entry is given
  std::string tracePath;    // empty: no trace
  // How far apart in virtual time checkpoints are left: a seek runs at most
  // this far from one (about 0.15 s), and each costs a few MB.
  std::int64_t checkpointEveryMs = 15000;
};

// Runs in a process just forked from the viewer, before it started any
// thread; the first message on `socket` is the Spawn that says where to
// go. Ends the process.
[[noreturn]] void runEngine(int socket, const EngineSetup& setup);

}  // namespace host
