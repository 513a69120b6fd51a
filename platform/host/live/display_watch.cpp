#include "platform/host/live/display_watch.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace host {
namespace {

std::string g_program;
Display* g_display = nullptr;
void (*g_lastWords)() = nullptr;

int onLostDisplay(Display* display) {
  if (g_lastWords) g_lastWords();
  std::fflush(stdout);
  const char* name = display ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "%s: the display %s went away; ending.\n", g_program.c_str(),
               name && *name ? name : "(X11)");
  // Nothing can be shown or closed any more, and unwinding from inside Xlib
  // is not possible: end without running destructors.
  ::_exit(1);
}

}  // namespace

int watchDisplay(SDL_Window* window, const char* program) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  g_program = program;
  g_display = info.info.x11.display;
  XSetIOErrorHandler(onLostDisplay);
  return ConnectionNumber(g_display);
}

void onDisplayLost(void (*lastWords)()) {
  g_lastWords = lastWords;
}

bool displayHasInput() {
  // What Xlib holds already, else what the connection has to read.
  return g_display && XEventsQueued(g_display, QueuedAfterReading) > 0;
}

}  // namespace host
