/*
 * Builds the bytes of a streaming Matroska file for raw video. Small helpers each write one EBML
 * element as an ID, a variable-length size and a payload. A master element's children are built
 * into a buffer of their own first, so its size is known before it is written. matroskaHead gives
 * the stream's head once. matroskaPictureHead gives, for each picture, a cluster head with fixed
 * eight-byte sizes, and the caller appends the picture's bytes right after it.
 */
#include "platform/host/capture/matroska_writer.h"

#include <string_view>

namespace host {
namespace {

using Bytes = std::vector<unsigned char>;

// Element IDs, written with their length marker as they appear in a file.
constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kEbmlVersion = 0x4286;
constexpr std::uint32_t kEbmlReadVersion = 0x42F7;
constexpr std::uint32_t kEbmlMaxIdLength = 0x42F2;
constexpr std::uint32_t kEbmlMaxSizeLength = 0x42F3;
constexpr std::uint32_t kDocType = 0x4282;
constexpr std::uint32_t kDocTypeVersion = 0x4287;
constexpr std::uint32_t kDocTypeReadVersion = 0x4285;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTimestampScale = 0x2AD7B1;
constexpr std::uint32_t kMuxingApp = 0x4D80;
constexpr std::uint32_t kWritingApp = 0x5741;
constexpr std::uint32_t kTracks = 0x1654AE6B;
constexpr std::uint32_t kTrackEntry = 0xAE;
constexpr std::uint32_t kTrackNumber = 0xD7;
constexpr std::uint32_t kTrackUid = 0x73C5;
constexpr std::uint32_t kTrackType = 0x83;
constexpr std::uint32_t kFlagLacing = 0x9C;
constexpr std::uint32_t kDefaultDuration = 0x23E383;
constexpr std::uint32_t kCodecId = 0x86;
constexpr std::uint32_t kVideo = 0xE0;
constexpr std::uint32_t kPixelWidth = 0xB0;
constexpr std::uint32_t kPixelHeight = 0xBA;
constexpr std::uint32_t kColourSpace = 0x2EB524;
constexpr std::uint32_t kColour = 0x55B0;
constexpr std::uint32_t kMatrixCoefficients = 0x55B1;
constexpr std::uint32_t kRange = 0x55B9;
constexpr std::uint32_t kTransferCharacteristics = 0x55BA;
constexpr std::uint32_t kPrimaries = 0x55BB;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kTimestamp = 0xE7;
constexpr std::uint32_t kSimpleBlock = 0xA3;

constexpr std::uint64_t kNanosPerMs = 1000000;
constexpr unsigned char kTrack = 1;
constexpr unsigned kVideoTrackType = 1;
constexpr unsigned kBt709 = 1;           // matrix, transfer and primaries alike
constexpr unsigned kBroadcastRange = 1;  // 16-235 luma
constexpr unsigned char kKeyFrame = 0x80;
// An eight-byte size: room for any picture, and a head of fixed length.
constexpr int kLongSize = 8;

// Leading zero bytes are dropped, up to four bytes kept: 0xAE is written as one byte, 0x4286 as
// 0x42 0x86.
void putId(Bytes& out, std::uint32_t id) {
  int bytes = 4;
  while (bytes > 1 && (id >> (8 * (bytes - 1))) == 0) --bytes;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(id >> (8 * i)));
}

// A size as an EBML variable-length integer of `length` bytes, or the
// shortest that holds it when `length` is 0.
void putSize(Bytes& out, std::uint64_t size, int length = 0) {
  // Shortest length: a size of 126 fits in one byte as 0xFE. A size of 127 would read 0xFF, all
  // ones, so it takes two bytes, 0x40 0x7F.
  if (length == 0) {
    length = 1;
    // All ones is reserved for an unknown size.
    while (length < kLongSize && size >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
  }
  // The marker bit sits just above the 7*length value bits: bit 7 for one byte, bit 56 for eight,
  // where the top byte is 0x01.
  const std::uint64_t marked = size | (std::uint64_t{1} << (7 * length));
  for (int i = length - 1; i >= 0; --i) {
    out.push_back(static_cast<unsigned char>(marked >> (8 * i)));
  }
}

void putBytes(Bytes& out, std::uint32_t id, std::string_view data) {
  putId(out, id);
  putSize(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
}

// Big-endian with no leading zero bytes but at least one byte: 0 becomes one byte 0x00, 1000000
// three bytes.
void putUint(Bytes& out, std::uint32_t id, std::uint64_t value) {
  int bytes = 1;
  while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
  putId(out, id);
  putSize(out, static_cast<std::uint64_t>(bytes));
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The children are already encoded, so their total length is the size written.
void putMaster(Bytes& out, std::uint32_t id, const Bytes& children) {
  putId(out, id);
  putSize(out, children.size());
  out.insert(out.end(), children.begin(), children.end());
}

}  // namespace

std::vector<unsigned char> matroskaHead(const RawVideoTrack& track) {
  Bytes ebml;
  putUint(ebml, kEbmlVersion, 1);
  putUint(ebml, kEbmlReadVersion, 1);
  putUint(ebml, kEbmlMaxIdLength, 4);
  putUint(ebml, kEbmlMaxSizeLength, 8);
  putBytes(ebml, kDocType, "matroska");
  putUint(ebml, kDocTypeVersion, 4);      // the Colour element
  putUint(ebml, kDocTypeReadVersion, 2);  // SimpleBlock

  Bytes info;
  // A timestamp scale of 1,000,000 ns makes every timestamp in the stream a millisecond count.
  putUint(info, kTimestampScale, kNanosPerMs);
  putBytes(info, kMuxingApp, "zanfir");
  putBytes(info, kWritingApp, "zanfir");

  Bytes video;
  putUint(video, kPixelWidth, static_cast<std::uint64_t>(track.width));
  putUint(video, kPixelHeight, static_cast<std::uint64_t>(track.height));
  // The four fourcc characters go in unchanged, including a NUL as in "BGR\0".
  putBytes(video, kColourSpace, std::string_view(track.fourcc.data(), track.fourcc.size()));
  if (track.bt709Limited) {
    Bytes colour;
    putUint(colour, kMatrixCoefficients, kBt709);
    putUint(colour, kRange, kBroadcastRange);
    putUint(colour, kTransferCharacteristics, kBt709);
    putUint(colour, kPrimaries, kBt709);
    putMaster(video, kColour, colour);
  }

  Bytes entry;
  putUint(entry, kTrackNumber, kTrack);
  putUint(entry, kTrackUid, kTrack);
  putUint(entry, kTrackType, kVideoTrackType);
  putUint(entry, kFlagLacing, 0);
  // The duration is in nanoseconds: frameMs 20 gives 20,000,000.
  putUint(entry, kDefaultDuration, static_cast<std::uint64_t>(track.frameMs) * kNanosPerMs);
  putBytes(entry, kCodecId, "V_UNCOMPRESSED");
  putMaster(entry, kVideo, video);
  Bytes tracks;
  putMaster(tracks, kTrackEntry, entry);

  Bytes out;
  putMaster(out, kEbml, ebml);
  putId(out, kSegment);
  // An eight-byte size with every value bit set, 0x01 followed by seven 0xFF bytes, means unknown,
  // so the segment can stay open while pictures are streamed.
  putSize(out, (std::uint64_t{1} << 56) - 1, kLongSize);  // unknown: all ones
  putMaster(out, kInfo, info);
  putMaster(out, kTracks, tracks);
  return out;
}

// A negative time is clamped to 0.
std::vector<unsigned char> matroskaPictureHead(std::int64_t ms, std::size_t size) {
  // Track number, the time relative to the cluster's (16 bits), flags.
  const std::uint64_t blockSize = 1 + 2 + 1 + std::uint64_t{size};
  Bytes timestamp;
  putUint(timestamp, kTimestamp, static_cast<std::uint64_t>(ms < 0 ? 0 : ms));
  // The timestamp element, one byte of SimpleBlock ID, its eight-byte size and the block. At ms 0
  // with a 100-byte picture: 3 + 1 + 8 + 104 = 116.
  const std::uint64_t clusterSize = timestamp.size() + 1 + kLongSize + blockSize;
  Bytes out;
  putId(out, kCluster);
  // Fixed eight-byte sizes keep the head's length from depending on the picture's size.
  putSize(out, clusterSize, kLongSize);
  out.insert(out.end(), timestamp.begin(), timestamp.end());
  putId(out, kSimpleBlock);
  putSize(out, blockSize, kLongSize);
  out.push_back(0x80 | kTrack);  // the track number as a one-byte vint
  // A relative time of 0: the picture is shown at the cluster's own timestamp.
  out.push_back(0);
  out.push_back(0);
  // Every raw picture is flagged as a key frame, since each stands alone.
  out.push_back(kKeyFrame);
  return out;
}

}  // namespace host
