/*
 * Parses command-line text into numbers, screen sizes within kMinScreenWidth/kMinScreenHeight and
 * kMaxScreenSide, and seconds with up to three decimals as milliseconds; formatSeconds writes
 * milliseconds back as seconds. parseScreen is built on splitAt and parseInt, and each parser
 * writes its output only when it succeeds.
 */
#include "platform/host/cli/args.h"

#include <charconv>
#include <limits>

namespace host {

bool parseInt(std::string_view text, int* out, std::string* error) {
  int value = 0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  // from_chars takes no '+', so one is skipped here; a lone "+" leaves nothing to parse and fails.
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    *error = "'" + std::string(text) + "' is not a whole number";
    return false;
  }
  *out = value;
  return true;
}

bool parseScreen(std::string_view text, ScreenSize* out, std::string* error) {
  std::string_view w, h;
  int width = 0, height = 0;
  std::string ignored;
  // parseInt's own message is dropped for one about sizes. The split is at the first 'x', so
  // "10x20x30" fails on "20x30".
  if (!splitAt(text, 'x', &w, &h) || !parseInt(w, &width, &ignored) ||
      !parseInt(h, &height, &ignored)) {
    *error = "'" + std::string(text) + "' is not a size such as 1024x768";
    return false;
  }
  if (width < kMinScreenWidth || height < kMinScreenHeight) {
    *error = std::string(text) + " is smaller than the smallest screen, " +
             std::to_string(kMinScreenWidth) + "x" + std::to_string(kMinScreenHeight);
    return false;
  }
  if (width > kMaxScreenSide || height > kMaxScreenSide) {
    *error = std::string(text) + " is larger than " + std::to_string(kMaxScreenSide) + "x" +
             std::to_string(kMaxScreenSide);
    return false;
  }
  out->width = width;
  out->height = height;
  return true;
}

bool parseSecondsMs(std::string_view text, std::int64_t* outMs, std::string* error) {
  const auto bad = [&] {
    *error = "'" + std::string(text) + "' is not a number of seconds such as 2 or 2.5";
    return false;
  };
  std::string_view whole = text, frac;
  const std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    whole = text.substr(0, dot);
    frac = text.substr(dot + 1);
  }
  if (whole.empty() || frac.size() > 3 || (dot != std::string_view::npos && frac.empty())) {
    return bad();
  }
  std::int64_t ms = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return bad();
    // Stopping past this bound keeps ms times 10 and then times 1000 well inside 64 bits.
    if (ms > std::numeric_limits<std::int32_t>::max()) return bad();  // absurd, and would overflow
    ms = ms * 10 + (c - '0');
  }
  ms *= 1000;
  // The first decimal is tenths, worth 100 ms: "2.05" gives 2000 + 0 + 50 = 2050.
  std::int64_t scale = 100;
  for (char c : frac) {
    if (c < '0' || c > '9') return bad();
    ms += (c - '0') * scale;
    scale /= 10;
  }
  *outMs = ms;
  return true;
}

bool splitAt(std::string_view text, char sep, std::string_view* head, std::string_view* tail) {
  const std::size_t at = text.find(sep);
  if (at == std::string_view::npos) return false;
  *head = text.substr(0, at);
  *tail = text.substr(at + 1);
  return true;
}

std::string formatSeconds(std::int64_t ms) {
  std::string out = std::to_string(ms / 1000);
  int frac = static_cast<int>(ms % 1000);
  if (frac != 0) {
    // Adding 1000 keeps the leading zeros: 50 gives "1050", then "050", then "05" once trailing
    // zeros go, so 2050 becomes "2.05".
    std::string digits = std::to_string(1000 + frac).substr(1);
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out;
}

}  // namespace host
