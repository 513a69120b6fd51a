/*
 * Runs WinMain in the live viewer as zanfir, handing it the data file names, a reader of the scene
 * in force, help texts and the icon painter.
 */
#include "picture/art/icon.h"
#include "platform/host/live/live_host.h"
#include "platform/win32.h"
#include "shell/data_files.h"
#include "timeline/timeline.h"

namespace {

// Returns g_sceneIndex as it stands at the moment of the call.
int sceneInForce() {
  return g_sceneIndex;
}

}  // namespace

int main(int argc, char** argv) {
  return host::liveMain(
      argc, argv,
      {host::Program{WinMain, DataFileNames, sceneInForce}, "zanfir",
       "Shows the demo in a window: ordinary windows moving in time with its music.",
       "To run it without a display, record it with zanfir-capture (see zanfir-capture --help).",
       quimbel2::drawIcon});
}
