/*
 * Packs a recording's text into a link and back. encodeRecordingLink deflates the text raw at the
 * best compression, writes the bytes as unpadded base64url and puts the version character in
 * front, refusing any result over kMaxRecordingLink. decodeRecordingLink checks the length and
 * version, turns the digits back into bytes, then inflates them 64 KiB at a time, stopping past
 * kMaxRecordingText. Its error lines tell a damaged stream apart from one cut short.
 */
#include "platform/host/web/recording_link.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace host {
namespace {

// A digit's position here is the 6-bit value it stands for; the decoder builds its lookup from
// this same string.
constexpr std::string_view kDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string toBase64Url(const std::vector<unsigned char>& bytes) {
  std::string out;
  // Four digits for every three bytes, rounded up: 2 bytes (16 bits) need (8 + 2) / 3 = 3 digits.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  // The count of low bits of `bits` not yet written; it stays below 6 between bytes, so the higher
  // bits can be dropped by the mask.
  int held = 0;
  for (unsigned char b : bytes) {
    bits = (bits << 8) | b;
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kDigits[(bits >> held) & 63];
    }
  }
  // The 2 or 4 bits left over become one last digit, padded with zero bits; no '=' is written. For
  // the single byte 0xFF: the first digit holds 63, then the two bits 11 shifted up by 4 give 48.
  if (held > 0) out += kDigits[(bits << (6 - held)) & 63];
  return out;
}

bool fromBase64Url(std::string_view text, std::vector<unsigned char>* out) {
  // Each byte maps to its digit value, or to -1 when it is not a digit.
  std::array<int, 256> value;
  value.fill(-1);
  for (std::size_t i = 0; i < kDigits.size(); ++i)
    value[static_cast<unsigned char>(kDigits[i])] = static_cast<int>(i);
  // One digit alone cannot hold a byte: the text was cut.
  if (text.size() % 4 == 1) return false;
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    const int v = value[static_cast<unsigned char>(c)];
    // Any character outside the alphabet fails, '=' padding included.
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    // A byte is written each time 8 bits are held; the 2 or 4 bits left at the end are the
    // encoder's zero padding and are dropped unchecked.
    if (held >= 8) {
      held -= 8;
      out->push_back(static_cast<unsigned char>((bits >> held) & 0xff));
    }
  }
  // Bytes are appended to `out`, which is not cleared first.
  return true;
}

}  // namespace

bool encodeRecordingLink(std::string_view text, std::string* link, std::string* why) {
  // Value-initialised, so zlib's allocator fields are null and it uses its own; the window bits of
  // -15 select raw deflate.
  z_stream z{};
  // Raw deflate: what the browser's CompressionStream("deflate-raw") makes too.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    *why = "the recording could not be packed";
    return false;
  }
  // deflateBound is the most this input can deflate to, so a single Z_FINISH call can finish the
  // stream; any result but Z_STREAM_END counts as failure.
  std::vector<unsigned char> packed(deflateBound(&z, static_cast<uLong>(text.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  const int result = deflate(&z, Z_FINISH);
  // Read before deflateEnd, which frees the stream's state.
  packed.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) {
    *why = "the recording could not be packed";
    return false;
  }
  std::string out = std::string(1, kRecordingLinkVersion) + toBase64Url(packed);
  // The limit counts the version character too.
  if (out.size() > kMaxRecordingLink) {
    *why = "the recording is too long for a link (" + std::to_string(out.size()) +
           " characters packed, at most " + std::to_string(kMaxRecordingLink) + ")";
    return false;
  }
  *link = std::move(out);
  return true;
}

bool decodeRecordingLink(std::string_view link, std::string* text, std::string* why) {
  if (link.empty()) {
    *why = "the link holds no recording";
    return false;
  }
  if (link.size() > kMaxRecordingLink) {
    *why = "the link's recording is longer than any link this page makes";
    return false;
  }
  // link[0] exists, since an empty link was refused above.
  if (link[0] != kRecordingLinkVersion) {
    *why = std::string("the link's recording is of an unknown format (version '") + link[0] +
           "'); this page reads version '" + kRecordingLinkVersion + "'";
    return false;
  }
  std::vector<unsigned char> packed;
  if (!fromBase64Url(link.substr(1), &packed)) {
    *why = "the link's recording is damaged (not base64url, or cut short)";
    return false;
  }
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) {
    *why = "the link's recording could not be unpacked";
    return false;
  }
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  std::array<char, 65536> buffer;
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - z.avail_out);
    // Checked after each step, so at most one buffer's worth beyond the limit is ever held.
    if (out.size() > kMaxRecordingText) {
      inflateEnd(&z);
      *why = "the link's recording unpacks to more than 16 MB";
      return false;
    }
    // Input used up before the end of the stream: the link was cut.
    if (result == Z_BUF_ERROR || (result == Z_OK && z.avail_in == 0 && z.avail_out != 0)) break;
  }
  // The text is whole only if the stream ended and no bytes follow it. Trailing bytes after the
  // end, or corrupt data, read as damaged; input that runs out first reads as cut short.
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) {
    *why = result == Z_DATA_ERROR || result == Z_STREAM_END ? "the link's recording is damaged"
                                                            : "the link's recording is cut short";
    return false;
  }
  *text = std::move(out);
  return true;
}

}  // namespace host
