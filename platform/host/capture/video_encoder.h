// Video through one ffmpeg process: the pictures go down its standard input
// (ready to encode, and only when the screen changed, with their times) and
// the sound down a second pipe, both as they are captured, so the file is
// complete when the run ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/capture/picture_stream.h"
#include "platform/host/capture/pipe_feeder.h"
#include "platform/winsys/system.h"

namespace host {

// The full path of `program` found in PATH, or empty.
std::string findInPath(const std::string& program);

struct VideoSettings {
  // Each screen pixel becomes scale x scale pixels before encoding.
  int scale = 2;
  // Pictures kept exactly (H.264 in RGB, lossless) instead of the widely
  // playable 4:2:0.
  bool lossless = false;
  int soundRate = 44100;  // of the 16-bit stereo samples given to addSound
};

// The ffmpeg arguments after the program's name, for pictures streamed as
// Matroska on standard input and sound on descriptor 3.
std::vector<std::string> ffmpegArguments(const std::string& path, const VideoSettings& settings);

class VideoEncoder {
 public:
  VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder();

  bool start(const std::string& ffmpeg, const std::string& path, int width, int height,
             const VideoSettings& settings, std::string* error);
  // The screen shown from `ms` on, of which only the `changed` rows (none:
  // nothing) are read. Waits only while ffmpeg is several pictures behind.
  void addFrame(const winsys::ScreenView& view, ScreenRows changed, std::int64_t ms);
  // Never waits.
  void addSound(const std::int16_t* samples, std::size_t frames);
  // Ends both streams and waits for ffmpeg to write the file.
  bool finish(std::string* error);

 private:
  void stop();

  std::string path_;
  pid_t pid_ = -1;
  bool framesFailed_ = false;
  // Each pipe has its own thread: ffmpeg opens its inputs one after the
  // other and reads the second only once the first has begun, so neither
  // stream may wait on the other. The picture stream is kept until ffmpeg
  // has ended: its pictures are lent to the pipe.
  std::unique_ptr<PictureStream> frames_;
  std::unique_ptr<PipeFeeder> sound_;
};

}  // namespace host
