// Parsing of the small values the hosts' command lines take. Every parser
// returns false with a reason that names what was wrong, so the caller can
// prefix the option and print one clear line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The effects divide by parts of the screen size, so smaller screens are
// refused; the upper bound keeps the framebuffer's memory sane.
inline constexpr int kMinScreenWidth = 640;
inline constexpr int kMinScreenHeight = 480;
inline constexpr int kMaxScreenSide = 8192;

struct ScreenSize {
  int width = 1024;
  int height = 768;
};

// "WxH", e.g. "1024x768".
bool parseScreen(std::string_view text, ScreenSize* out, std::string* error);
// A whole number, optionally signed.
bool parseInt(std::string_view text, int* out, std::string* error);
// Seconds as a decimal with at most three fractional digits ("1", "2.5",
// "0.020"), returned exactly in milliseconds.
bool parseSecondsMs(std::string_view text, std::int64_t* outMs, std::string* error);
// Splits `text` at the first `sep`; false if there is none.
bool splitAt(std::string_view text, char sep, std::string_view* head, std::string_view* tail);
// Milliseconds as seconds for messages: "1.5", "120", "0.02".
std::string formatSeconds(std::int64_t ms);

}  // namespace host
