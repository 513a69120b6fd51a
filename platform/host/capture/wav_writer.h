// 16-bit stereo PCM WAV, written as the run goes; the header's sizes are
// filled in on close, or into a pipe given as unknown (0xFFFFFFFF).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

// The RIFF sizes are 32-bit; this many frames still fit.
inline constexpr std::int64_t kMaxWavFrames = (0xFFFFFFFFll - 36) / 4;

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  bool open(const std::string& path, std::string* error);
  bool isOpen() const { return file_ != nullptr; }
  // The rate the header gives; 44.1 kHz unless set. A file's header is
  // written again on close; a stream's goes out with the first sound.
  void setRate(int rate) { rate_ = rate; }
  // Interleaved left/right samples.
  void write(const std::int16_t* samples, std::size_t frames);
  // Writes the final header; false if anything failed on the way.
  bool close(std::string* error);

 private:
  void writeHeader();

  std::FILE* file_ = nullptr;
  std::string path_;
  std::int64_t frames_ = 0;
  int rate_ = 44100;
  bool streamed_ = false;
  bool headerWritten_ = false;
  bool failed_ = false;
};

}  // namespace host
