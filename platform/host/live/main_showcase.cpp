/*
 * Runs WinMain in the live viewer as zanfir-showcase, with an empty data file list and no hint for
 * running without a display.
 */
#include "platform/host/live/live_host.h"
#include "platform/win32.h"

int main(int argc, char** argv) {
  return host::liveMain(argc, argv,
                        {host::Program{WinMain, {}}, "zanfir-showcase",
                         "Shows the window system alone: a window with a push button, a group\n"
                         "box, a check box and text.",
                         nullptr});
}
