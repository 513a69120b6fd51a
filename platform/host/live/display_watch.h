// Noticing that the display went away. On X11 every call into a lost
// connection fails, and Xlib's own reaction is to call exit() from wherever
// it noticed, running the process's destructors while the audio thread is
// still live; instead this says so in one line and ends the process at once.
#pragma once

#include <SDL.h>

namespace host {

// Watches the connection behind `window`. Returns its file descriptor, to
// wake on while waiting (so a lost server is noticed even when the program is
// idle), or -1 when the window is not on X11. `program` names the message.
int watchDisplay(SDL_Window* window, const char* program);

// Called once when the display is found gone, before the process ends: to
// save what must not be lost. It must not touch the display.
void onDisplayLost(void (*lastWords)());

// Whether the watched display has sent anything not yet taken from Xlib;
// cheaper than asking SDL to pump. False when nothing is watched.
bool displayHasInput();

}  // namespace host
