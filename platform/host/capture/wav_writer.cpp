#include "platform/host/capture/wav_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

void put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// The sizes a stream gives when it cannot go back to fill them in: "as
// long as it lasts", as streaming readers take it.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

void header(unsigned char* h, std::int64_t frames, int rate, bool streamed) {
  const std::uint32_t data = streamed ? kUnknownSize : static_cast<std::uint32_t>(frames * 4);
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, streamed ? kUnknownSize : 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, 2);
  put32(h + 24, static_cast<std::uint32_t>(rate));
  put32(h + 28, static_cast<std::uint32_t>(rate) * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, data);
}

}  // namespace

WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

bool WavWriter::open(const std::string& path, std::string* error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    *error = "cannot write the WAV file " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  // A pipe or a terminal cannot be rewound to the header.
  streamed_ = ::lseek(::fileno(file_), 0, SEEK_CUR) < 0;
  // A stream's header goes first with the sound, once its rate is known.
  if (!streamed_) writeHeader();
  return true;
}

void WavWriter::writeHeader() {
  unsigned char h[44];
  header(h, frames_, rate_, streamed_);
  if (std::fwrite(h, sizeof h, 1, file_) != 1) failed_ = true;
  headerWritten_ = true;
}

void WavWriter::write(const std::int16_t* samples, std::size_t frames) {
  if (!file_ || failed_) return;
  if (!headerWritten_) writeHeader();
  if (frames_ + static_cast<std::int64_t>(frames) > kMaxWavFrames) {
    failed_ = true;
    return;
  }
  // The format is little-endian whatever the machine is.
  unsigned char buf[4096];
  std::size_t i = 0;
  const std::size_t n = frames * 2;
  while (i < n && !failed_) {
    std::size_t k = 0;
    for (; k < sizeof buf && i < n; k += 2, ++i)
      put16(buf + k, static_cast<std::uint16_t>(samples[i]));
    failed_ = std::fwrite(buf, 1, k, file_) != k;
  }
  frames_ += static_cast<std::int64_t>(frames);
}

bool WavWriter::close(std::string* error) {
  if (!file_) return true;
  if (streamed_) {
    if (!headerWritten_) writeHeader();
  } else if (std::fseek(file_, 0, SEEK_SET) != 0) {
    failed_ = true;
  } else {
    writeHeader();
  }
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_) {
    *error = "writing the WAV file " + path_ + " failed";
    return false;
  }
  return true;
}

}  // namespace host
