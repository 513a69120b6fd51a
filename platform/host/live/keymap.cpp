#include "platform/host/live/keymap.h"

#include "platform/host/cli/keys.h"

namespace host {

int virtualKeyFor(SDL_Keycode key) {
  // SDL names its keys as the hosts' one table does.
  return virtualKeyNamed(SDL_GetKeyName(key));
}

}  // namespace host
