// How a run of the window system is set up.
#pragma once

#include "platform/winsys/clock_host.h"

namespace winsys {

struct Options {
  int screenWidth = 1024;
  int screenHeight = 768;
  Host* host = nullptr;  // not owned; must outlive the run
  // False when nobody looks at the screen (a run that only traces): nothing
  // is drawn into it and no damage is reported, while windows, regions,
  // messages and the trace go exactly as they would.
  bool drawScreen = true;
};

}  // namespace winsys
