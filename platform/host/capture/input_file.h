// Reading an --input file whole, with a limit: a device or a mistaken huge
// file must not eat the machine's memory.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Far beyond any hand-written or generated script (a million clicks' worth
// of lines is under 20 MB; a script for hours of clicking fits).
inline constexpr std::size_t kMaxInputBytes = 16u << 20;

// The file's text; false with "PATH: reason" if it cannot be read, is not a
// regular file or pipe, or is larger than kMaxInputBytes.
bool readInputFile(const std::string& path, std::string* text, std::string* error);

}  // namespace host
