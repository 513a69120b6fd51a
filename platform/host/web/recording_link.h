// A recording carried in a page's address (&rec=): a format version, then
// the recording's text deflated (raw, no header) in base64url, so a link
// stays short and needs no escaping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The version this build writes; a link of another is refused.
inline constexpr char kRecordingLinkVersion = '1';
// Longer links are refused: browsers keep addresses of about 2 million
// characters at most, and some far fewer.
inline constexpr std::size_t kMaxRecordingLink = 2'000'000;
// What a link may unpack to, so a hostile one cannot fill the memory.
inline constexpr std::size_t kMaxRecordingText = 16u << 20;

// False, with why, when the text packs into more than kMaxRecordingLink
// characters.
bool encodeRecordingLink(std::string_view text, std::string* link, std::string* why);
// False with one line saying what is wrong: not base64url, an unknown
// version, cut short, or too large.
bool decodeRecordingLink(std::string_view link, std::string* text, std::string* why);

}  // namespace host
