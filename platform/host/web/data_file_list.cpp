// What the page asks the module before it starts and while it runs: the
// files it puts into the program's folder (for the live page and the capture
// worker alike), and which keys the window system takes.
#include <emscripten.h>

#include <iterator>

#include "platform/host/cli/keys.h"
#include "shell/data_files.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE int zf_data_file_count() {
  return static_cast<int>(std::size(DataFileNames));
}
EMSCRIPTEN_KEEPALIVE const char* zf_data_file_name(int i) {
  return i >= 0 && i < zf_data_file_count() ? DataFileNames[i] : "";
}
// The browser's name of a key (KeyboardEvent.key).
EMSCRIPTEN_KEEPALIVE int zf_key_known(const char* name) {
  return name && host::virtualKeyNamed(name) != 0;
}
}
