// PNG files of 0x00RRGGBB pixels, written one way for screenshots and frames
// alike: RGB, unfiltered, fastest compression (flat window colours compress
// well even so, and a capture writes thousands of frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace winsys::gdi {

// The PNG file's bytes for `height` rows of `width` pixels, rows
// `stridePixels` apart. Depends on nothing but its arguments, so it may run
// on any thread over a copy of the screen. Empty, with a reason in `error`,
// on failure.
std::vector<unsigned char> encodePng(const std::uint32_t* pixels, int width, int height,
                                     int stridePixels, std::string* error = nullptr);

// Writes `bytes` to `path`, replacing it. False, with a reason that names the
// path, on failure.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes,
               std::string* error);

}  // namespace winsys::gdi
