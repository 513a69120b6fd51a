// Video through one ffmpeg process: the pictures go down its standard input
// (ready to encode, and only when the screen changed, with their times) and
// the sound down a second pipe, both as they are captured, so the file is
// complete when the run ends. ffmpeg runs in a process group of its own with
// SIGINT and SIGTERM held: a Ctrl+C meant for the capture does not cut the
// video short, and ffmpeg ends when its inputs do, after writing the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/capture/output_collector.h"
#include "platform/host/capture/picture_stream.h"
#include "platform/host/capture/pipe_feeder.h"
#include "platform/host/run/frame.h"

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
  void addFrame(const ConstPixels& view, ScreenRows changed, std::int64_t ms);
  // Never waits.
  void addSound(const std::int16_t* samples, std::size_t frames);
  // Whether ffmpeg has ended, or reported an error, before being told to
  // end, with how (its status and what it said) in `why`; never waits.
  // Call finish() next.
  bool endedEarly(std::string* why);
  // Ends both streams and waits for ffmpeg to write the file. Anything
  // ffmpeg reports (it is asked for errors only) counts as a failure.
  bool finish(std::string* error);

 private:
  void stop();
  // ffmpeg's wait status; false if it is still running and `wait` is false.
  bool reap(bool wait);
  std::string said();

  std::string path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool endedEarly_ = false;
  bool framesFailed_ = false;
  std::optional<std::string> errorText_;
  // Each pipe has its own thread: ffmpeg opens its inputs one after the
  // other and reads the second only once the first has begun, so neither
  // stream may wait on the other. The picture stream is kept until ffmpeg
  // has ended: its pictures are lent to the pipe.
  std::unique_ptr<PictureStream> frames_;
  std::unique_ptr<PipeFeeder> sound_;
  // ffmpeg's error output. Asked for errors only, it says something when
  // it fails; it may then wait for the sound to end before it exits, so
  // the pictures stop waiting for it at once. Dropped before the streams.
  std::unique_ptr<OutputCollector> errors_;
};

}  // namespace host
