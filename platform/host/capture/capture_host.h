// The capture host: the headless virtual run, recording the screen as it
// stands at each frame and screenshot, the sound and the trace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/capture/frame_writer.h"
#include "platform/host/capture/options.h"
#include "platform/host/capture/video_encoder.h"
#include "platform/host/capture/wav_writer.h"
#include "platform/host/core/virtual_run.h"
#include "platform/host/signals/close_signals.h"

namespace host {

// The capture tool: the virtual run with the outputs it asks for on top.
class CaptureHost {
 public:
  explicit CaptureHost(const CaptureOptions& options);
  ~CaptureHost();

  // Checks and opens every output, before the run starts.
  bool openOutputs(std::string* error);
  // Runs the program's entry to its end and returns its exit code; the
  // outputs are finished and the figures printed. `failed` is set if an
  // output could not be written. A SIGINT or SIGTERM stops the run early:
  // `stoppedBy` gets its number (0 if none came).
  int run(bool* failed, int* stoppedBy);

 private:
  VirtualRunHooks hooks();
  void recordFrame(std::int64_t index, std::int64_t ms, const Frame& frame);
  void startVideo();
  void takeScreenshots(std::int64_t upToMs, const ConstPixels& screen);
  void progress(bool last);
  void programEnded();
  bool finishOutputs();
  void closeFrames();
  // `reported`: its failure was already said.
  void closeVideo(bool reported);
  bool keepGoing();
  void fail(const std::string& message);

  const CaptureOptions& options_;
  VirtualRun run_;
  std::size_t nextShot_ = 0;
  std::vector<Screenshot> shots_;
  bool failed_ = false;
  bool progressShown_ = false;
  std::int64_t lastProgressMs_ = -1;

  WavWriter wav_;
  std::unique_ptr<FrameWriter> frames_;
  std::int64_t framesWritten_ = 0;
  std::int64_t framesEncoded_ = 0;
  // Started at the first frame, when the sound's rate is known.
  std::unique_ptr<VideoEncoder> video_;
  std::string ffmpeg_;
  // Held during the run only: before it, a signal ends the tool at once.
  std::unique_ptr<CloseSignals> signals_;
  int stoppedBy_ = 0;
};

// The whole tool: parses the command line, runs the program, reports.
int captureMain(int argc, const char* const* argv, const Program& program);

}  // namespace host
