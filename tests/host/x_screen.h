// What an X server shows, read back over its own connection. Apart from the
// tests, since Xlib's macros clash with theirs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest {

struct XScreen {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row after row
};

// The root window of `display`; false when the server cannot be read.
bool readRootWindow(const std::string& display, XScreen* out);

}  // namespace hosttest
