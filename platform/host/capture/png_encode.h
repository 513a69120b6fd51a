// Frames as RGB PNG files, encoded in memory so an unchanged frame can be
// written again without encoding it anew.
#pragma once

#include <string>
#include <vector>

#include "platform/winsys/system.h"

namespace host {

// Fast settings: a capture writes thousands of frames.
bool encodePng(const winsys::ScreenView& view, std::vector<unsigned char>* out, std::string* error);
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes,
               std::string* error);

}  // namespace host
