// The files the page puts into the program's folder before it starts, for
// the live page and the capture worker alike.
#include <emscripten.h>

#include <iterator>

#include "shell/data_files.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE int zf_data_file_count() {
  return static_cast<int>(std::size(DataFileNames));
}
EMSCRIPTEN_KEEPALIVE const char* zf_data_file_name(int i) {
  return i >= 0 && i < zf_data_file_count() ? DataFileNames[i] : "";
}
}
