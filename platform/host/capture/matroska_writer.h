// A streaming Matroska of raw pictures, just enough for ffmpeg to read from a
// pipe: each picture carries its own time, so unchanged ones need not be sent.
// Written in order, with no seeking back: the segment's size stays unknown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct RawVideoTrack {
  int width = 0;
  int height = 0;
  // The pixels' layout as the usual four characters ("I420" for planar
  // 4:2:0, "BGR\0" for 32-bit B, G, R, unused).
  std::array<char, 4> fourcc{};
  // How long a picture lasts unless the next one comes sooner; also how
  // long the last one lasts.
  int frameMs = 20;
  // Labels the pictures as BT.709 in the limited range, for Y'CbCr.
  bool bt709Limited = false;
};

// The head of the stream: EBML header, the segment (of unknown size), its
// Info with millisecond times, and one video track.
std::vector<unsigned char> matroskaHead(const RawVideoTrack& track);

// What goes before a picture of `size` bytes shown from `ms`: a cluster of
// its own (raw pictures are megabytes each) with one key-frame SimpleBlock.
std::vector<unsigned char> matroskaPictureHead(std::int64_t ms, std::size_t size);

}  // namespace host
