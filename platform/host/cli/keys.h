// The keys the window system takes, in the one table every host reads: the
// names of the capture tool's input files and recordings, and the names
// SDL and the browser give the same keys.
#pragma once

#include <string_view>

namespace host {

// The virtual key named `name`, in any case: "Enter" (also "Return",
// "Keypad Enter"), "Escape" ("Esc"), "Tab", "Space" (also " "), "Left",
// "Right", "Up", "Down" (also "ArrowLeft" ...), "F4" or a letter; 0 for any
// other key.
int virtualKeyNamed(std::string_view name);
// The name input files use for `vk`; empty for a key not in the table.
std::string_view keyName(int vk);

}  // namespace host
