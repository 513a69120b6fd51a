// The capture host: the program runs on a virtual clock that jumps from one
// event to the next (timer due, scripted input, end of the run), mixing the
// sound up to each instant and recording the screen as it stands.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/capture/options.h"
#include "platform/host/capture/video_encoder.h"
#include "platform/host/capture/wav_writer.h"
#include "platform/winsys/clock_host.h"

namespace host {

inline constexpr std::int64_t kFrameMs = 20;

class CaptureHost : public winsys::Host {
 public:
  explicit CaptureHost(const CaptureOptions& options);
  ~CaptureHost() override;

  // Checks and opens every output, before the run starts.
  bool openOutputs(std::string* error);
  // Runs the program's entry to its end and returns its exit code; the
  // outputs are finished and the figures printed. `failed` is set if an
  // output could not be written.
  int run(bool* failed);

  std::int64_t nowMs() override { return now_; }
  void waitUntil(std::int64_t deadlineMs) override;

 private:
  void advanceTo(std::int64_t target);
  void mixTo(std::int64_t target);
  void recordUpTo(std::int64_t target);
  void takeScreenshots(std::int64_t upToMs);
  void injectDue();
  void clickStartButton(const InputEvent& e);
  void progress(bool last);
  bool finishOutputs();
  void fail(const std::string& message);

  const CaptureOptions& options_;
  std::vector<InputEvent> events_;
  std::size_t nextEvent_ = 0;
  std::size_t nextShot_ = 0;
  std::vector<Screenshot> shots_;
  std::int64_t now_ = 0;
  std::int64_t audioFrames_ = 0;
  std::int64_t mixBase_ = 0;  // the player's frame count minus ours
  std::int64_t nextFrameMs_ = 0;
  std::int64_t frameIndex_ = 0;
  bool ended_ = false;
  int closeRequests_ = 0;
  bool failed_ = false;
  bool progressShown_ = false;
  std::int64_t lastProgressMs_ = -1;

  WavWriter wav_;
  std::string soundPath_;  // the WAV written, --wav or a temporary one for --video
  bool soundIsTemporary_ = false;
  std::unique_ptr<VideoEncoder> video_;
  std::vector<unsigned char> png_;
  bool pngValid_ = false;
  std::vector<std::int16_t> mixBuffer_;
};

// The whole tool: parses the command line, runs, reports. `dataFiles` are
// the files the program reads from the current directory.
int captureMain(int argc, const char* const* argv, std::span<const char* const> dataFiles);

}  // namespace host
