// The keys the window system understands, from SDL's key codes.
#pragma once

#include <SDL.h>

namespace host {

// The virtual key for `key`, or 0 for keys the window system does not take.
int virtualKeyFor(SDL_Keycode key);

}  // namespace host
