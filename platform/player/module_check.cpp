/*
 * Checks S3M and MOD files for a table, pattern or sample that reaches past the end of the file,
 * and returns a few words naming the first such part, or an empty string. moduleDamage picks the
 * format by its tag: "SCRM" at 0x2C for S3M, or a channel tag at 1080 for MOD. It then hands one
 * Reader to the matching check. Reader bounds-checks every read and returns 0 for any byte past
 * the end, so a cut-short header yields zero counts rather than a read outside the vector.
 */
#include "platform/player/module_check.h"

#include <algorithm>
#include <cstring>

namespace player {
namespace {

struct Reader {
  const std::vector<std::uint8_t>& bytes;
  bool has(std::size_t at, std::size_t n) const {
    // Written as n against size - at, after checking at, so at + n can never overflow: size 100,
    // at 98, n 4 gives 4 <= 2, false.
    return at <= bytes.size() && n <= bytes.size() - at;
  }
  unsigned u8(std::size_t at) const { return has(at, 1) ? bytes[at] : 0; }
  unsigned le16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
  unsigned be16(std::size_t at) const { return u8(at) << 8 | u8(at + 1); }
  std::uint32_t le32(std::size_t at) const { return le16(at) | std::uint32_t{le16(at + 2)} << 16; }
  bool tag(std::size_t at, const char* text) const {
    const std::size_t n = std::strlen(text);
    return has(at, n) && std::memcmp(bytes.data() + at, text, n) == 0;
  }
};

std::string pastEnd(const std::string& what, const Reader& r) {
  return what + " lies past the end of the file (" + std::to_string(r.bytes.size()) + " bytes)";
}

// Instruments and patterns are found through paragraph pointers after the
// order list; each must lie within the file, with its sample data.
std::string s3mDamage(const Reader& r) {
  const std::size_t orders = r.le16(0x20);
  const std::size_t instruments = r.le16(0x22);
  const std::size_t patterns = r.le16(0x24);
  // The pointer table follows the 0x60-byte header and the one-byte-per-entry order list:
  // instrument pointers first, then pattern pointers, two bytes each.
  const std::size_t pointers = 0x60 + orders;
  if (!r.has(pointers, 2 * (instruments + patterns))) return pastEnd("the table of parts", r);
  for (std::size_t i = 0; i < instruments; ++i) {
    // Paragraph pointers count 16-byte units: 0x0030 becomes byte 0x300.
    const std::size_t at = std::size_t{r.le16(pointers + 2 * i)} * 16;
    const std::string name = "instrument " + std::to_string(i + 1);
    if (!r.has(at, 0x50)) return pastEnd(name, r);
    if (r.u8(at) != 1) continue;  // not a sample
    // The sample data pointer is a 24-bit paragraph number, with its high byte at 0x0D and its low
    // word at 0x0E.
    const std::size_t data = (std::size_t{r.u8(at + 0x0D)} << 16 | r.le16(at + 0x0E)) * 16;
    const unsigned flags = r.u8(at + 0x1F);
    // Flag bits 2 and 4 each double the bytes per frame, giving 1, 2 or 4.
    const std::size_t bytesPerFrame = (flags & 2 ? 2 : 1) * (flags & 4 ? 2 : 1);
    const std::size_t length = r.le32(at + 0x10);
    if (length > 0 && !r.has(data, length * bytesPerFrame)) return pastEnd(name + "'s sound", r);
  }
  for (std::size_t p = 0; p < patterns; ++p) {
    const std::size_t at = std::size_t{r.le16(pointers + 2 * (instruments + p))} * 16;
    if (at == 0) continue;  // an empty pattern
    const std::string name = "pattern " + std::to_string(p);
    // A pattern's first two bytes give its packed length, which must fit from the pattern's start.
    if (!r.has(at, 2) || !r.has(at, r.le16(at))) return pastEnd(name, r);
  }
  return {};
}

// Four channels (M.K. and kin) or a count in the tag: the patterns the order
// list uses, then each sample's data, back to back.
std::string modDamage(const Reader& r, int channels) {
  // The order table at 952 holds 128 entries, so a larger length byte is capped.
  const std::size_t songLength = std::min(r.u8(950), 128u);
  unsigned highest = 0;
  for (std::size_t i = 0; i < songLength; ++i) highest = std::max(highest, r.u8(952 + i));
  // Patterns follow the 1084-byte header, each 64 rows of 4 bytes per channel: highest 3 with 4
  // channels ends at 1084 + 4 * 1024 = 5180.
  std::size_t end = 1084 + (std::size_t{highest} + 1) * 64 * static_cast<std::size_t>(channels) * 4;
  if (!r.has(0, end)) return pastEnd("pattern " + std::to_string(highest), r);
  for (int s = 0; s < 31; ++s) {
    // Sample headers are 30 bytes each, from offset 20, with a length at +22 that counts 2-byte
    // words. The running sum is where each sample's data ends.
    end += std::size_t{r.be16(20 + 30 * static_cast<std::size_t>(s) + 22)} * 2;
    if (!r.has(0, end)) return pastEnd("sample " + std::to_string(s + 1) + "'s sound", r);
  }
  return {};
}

int modChannels(const Reader& r) {
  for (const char* four : {"M.K.", "M!K!", "FLT4", "4CHN"})
    if (r.tag(1080, four)) return 4;
  // A digit before "CHN" gives 1 to 9 channels. Two digits before "CH" give 10 to 99, so "16CH"
  // gives 16.
  if (r.tag(1081, "CHN") && r.u8(1080) >= '1' && r.u8(1080) <= '9')
    return static_cast<int>(r.u8(1080) - '0');
  if (r.tag(1082, "CH") && r.u8(1080) >= '1' && r.u8(1080) <= '9' && r.u8(1081) >= '0' &&
      r.u8(1081) <= '9')
    return static_cast<int>((r.u8(1080) - '0') * 10 + (r.u8(1081) - '0'));
  // Zero means no MOD tag was recognised, and moduleDamage then reports nothing.
  return 0;
}

}  // namespace

std::string moduleDamage(const std::vector<std::uint8_t>& bytes) {
  const Reader r{bytes};
  if (r.tag(0x2C, "SCRM")) return s3mDamage(r);
  if (const int channels = modChannels(r)) return modDamage(r, channels);
  return {};
}

}  // namespace player
