// Video through an ffmpeg process: raw frames go down a pipe as they are
// captured; the sound is muxed in from the WAV file at the end.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "platform/winsys/system.h"

namespace host {

// The full path of `program` found in PATH, or empty.
std::string findInPath(const std::string& program);

class VideoEncoder {
 public:
  VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder();

  // Starts ffmpeg, encoding frames of this size at 50 fps into a temporary
  // file beside `path`.
  bool start(const std::string& ffmpeg, const std::string& path, int width, int height,
             std::string* error);
  void addFrame(const winsys::ScreenView& view);
  // Ends the frame stream and muxes `wavPath` in, producing `path`.
  bool finish(const std::string& wavPath, std::string* error);
  const std::string& videoOnlyPath() const { return videoOnly_; }

 private:
  bool run(const char* const* argv, std::string* error);
  std::string ffmpeg_;
  std::string path_;
  std::string videoOnly_;
  std::FILE* pipe_ = nullptr;
  pid_t pid_ = -1;
  bool failed_ = false;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace host
