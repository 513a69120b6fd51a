/*
 * Runs a program in a virtual session for the capture tool and turns what the run produces into
 * files: PNG screenshots, a frame directory, a video through ffmpeg, a WAV file and a trace.
 * captureMain parses the options, enters the data directory, builds a CaptureHost, calls
 * openOutputs and only then run. The host hands the run a set of hooks, so settled screens,
 * frames, sound, idle checks and the program's end all call back into it. Any output's failure
 * goes through fail, which marks the run failed but lets the other outputs carry on; finishOutputs
 * closes them and reports whether anything failed.
 */
#include "platform/host/capture/capture_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

#include "platform/host/core/start_button.h"
#include "platform/host/data/data_dir.h"
#include "platform/player/control.h"
#include "platform/win32.h"
#include "platform/winsys/gdi/png.h"

namespace host {
namespace {

constexpr const char* kTool = "zanfir-capture";

// The error_code overload makes a missing or unreadable path give false instead of throwing;
// access checks write permission for the process's real user.
bool writableDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

// The file's directory must exist and take files; an existing file must be
// writable.
bool checkWritableFile(const std::string& option, const std::string& path, std::string* error) {
  // Every filesystem call here takes an error_code, so a path that cannot be inspected counts as
  // absent and falls through to the directory check.
  const std::filesystem::path p(path);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    *error = option + ": " + path + " is a directory";
    return false;
  }
  if (std::filesystem::exists(p, ec)) {
    if (::access(path.c_str(), W_OK) != 0) {
      *error = option + ": cannot write " + path;
      return false;
    }
    // A pipe or a device (/dev/stdout) takes what is written where it is.
    if (!std::filesystem::is_regular_file(p, ec)) return true;
  }
  if (!writableDirectory(p.parent_path())) {
    *error = option + ": cannot write " + path + " (its directory is missing or not writable)";
    return false;
  }
  return true;
}

// Frames of an earlier run left beside this run's would be taken for one
// film; without --force they stay and the run is refused.
bool clearOldFrames(const std::string& dir, bool force, std::string* error) {
  std::vector<std::filesystem::path> old;
  std::error_code ec;
  // If listing fails, the loop sees an end iterator at once and the error is reported after it.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (isFrameFileName(entry.path().filename().string())) old.push_back(entry.path());
  }
  if (ec) {
    *error = "--frames: cannot list " + dir + ": " + ec.message();
    return false;
  }
  if (old.empty()) return true;
  if (!force) {
    // Sorting makes the example named in the message the same on every run, whatever order the
    // directory lists in.
    std::sort(old.begin(), old.end());
    *error = "--frames: " + dir + " already holds frames of an earlier run, such as " +
             old.front().filename().string() + "; --force removes them first";
    return false;
  }
  for (const std::filesystem::path& file : old) {
    // remove returns false without setting ec when the file is already gone, so only a real error
    // stops the clearing.
    if (!std::filesystem::remove(file, ec) && ec) {
      *error = "--frames: cannot remove " + file.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// Work is switched on only where an output needs it. With only --wav, drawScreen is false and
// soundHeard is true; with only --trace, both are false.
VirtualRunConfig runConfig(const CaptureOptions& options) {
  VirtualRunConfig config{options.program.entry, options.screen.width,    options.screen.height,
                          options.endMs,         options.script.sorted(), options.commandLine};
  const bool video = !options.videoPath.empty();
  config.drawScreen = video || !options.framesDir.empty() || !options.screenshots.empty();
  config.soundHeard = video || !options.wavPath.empty();
  return config;
}

}  // namespace

CaptureHost::CaptureHost(const CaptureOptions& options)
    : options_(options), run_(runConfig(options), hooks()), shots_(options.screenshots) {
  std::stable_sort(shots_.begin(), shots_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.ms < b.ms; });
}

CaptureHost::~CaptureHost() = default;

bool CaptureHost::openOutputs(std::string* error) {
  if (!options_.videoPath.empty()) {
    ffmpeg_ = findInPath("ffmpeg");
    if (ffmpeg_.empty()) {
      *error = "--video needs ffmpeg, which was not found in PATH";
      return false;
    }
    if (!checkWritableFile("--video", options_.videoPath, error)) return false;
  }
  for (const Screenshot& s : shots_) {
    if (!checkWritableFile("--screenshot", s.path, error)) return false;
  }
  if (!options_.framesDir.empty()) {
    std::error_code ec;
    // The error is ignored here because the writability check just after it reports any failure.
    std::filesystem::create_directories(options_.framesDir, ec);
    if (!writableDirectory(options_.framesDir)) {
      *error = "--frames: cannot write into " + options_.framesDir;
      return false;
    }
  }
  if (!options_.tracePath.empty() && !checkWritableFile("--trace", options_.tracePath, error)) {
    return false;
  }
  if (!options_.wavPath.empty() && !checkWritableFile("--wav", options_.wavPath, error)) {
    return false;
  }
  // Every check passed: only now is anything removed or overwritten.
  if (!options_.framesDir.empty()) {
    if (!clearOldFrames(options_.framesDir, options_.force, error)) return false;
    // The program's thread and the encoders share the machine; a few frames
    // in flight for each encoder keep them all busy.
    const unsigned encoders = std::max(1u, std::thread::hardware_concurrency());
    frames_ = std::make_unique<FrameWriter>(options_.framesDir, encoders, 4 * encoders);
  }
  if (!options_.wavPath.empty() && !wav_.open(options_.wavPath, error)) return false;
  if (!options_.tracePath.empty()) {
    std::string why;
    if (!run_.startTrace(options_.tracePath, &why)) {
      *error = "--trace: " + why;
      return false;
    }
  }
  return true;
}

// While the progress bar's line is open, the message first moves to a new line so it is not
// written over the bar.
void CaptureHost::fail(const std::string& message) {
  std::fprintf(stderr, "%s%s: %s\n", progressShown_ ? "\n" : "", kTool, message.c_str());
  progressShown_ = false;
  failed_ = true;
}

void CaptureHost::startVideo() {
  VideoSettings settings;
  settings.scale = options_.videoScale;
  settings.lossless = options_.lossless;
  // The sound rate is read when the first frame arrives. video_ is set only after a successful
  // start, so later frames skip the video if starting failed.
  settings.soundRate = run_.sampleRate();
  std::string error;
  auto video = std::make_unique<VideoEncoder>();
  if (video->start(ffmpeg_, options_.videoPath, options_.screen.width, options_.screen.height,
                   settings, &error)) {
    video_ = std::move(video);
  } else {
    fail("--video: " + error);
  }
}

void CaptureHost::recordFrame(std::int64_t index, std::int64_t ms, const Frame& frame) {
  // An unchanged screen gives the same picture: encode only after damage.
  const bool changed = !frame.damage.empty();
  // A failure is reported once; the run goes on for the other outputs.
  if (frames_ && !frames_->add(frame.screen, changed)) closeFrames();
  if (!options_.videoPath.empty() && index == 0) startVideo();
  if (std::string why; video_ && video_->endedEarly(&why)) {
    fail("--video: " + why);
    closeVideo(true);
  }
  if (video_) {
    // The rows span every damaged rectangle: rectangles at y=10 with height 5 and at y=40 with
    // height 2 give rows 10 to 42. With no damage the span stays empty (first above end).
    ScreenRows rows{std::numeric_limits<int>::max(), 0};
    for (const PixelRect& r : frame.damage) {
      rows.first = std::min(rows.first, r.y);
      rows.end = std::max(rows.end, r.y + r.height);
    }
    video_->addFrame(frame.screen, rows, ms);
  }
}

void CaptureHost::takeScreenshots(std::int64_t upToMs, const ConstPixels& screen) {
  // All shots due by upToMs are taken from the same screen. A failed shot is reported and still
  // passed over, so each shot is tried only once.
  while (nextShot_ < shots_.size() && shots_[nextShot_].ms <= upToMs) {
    std::string error;
    const std::vector<unsigned char> png = winsys::gdi::encodePng(
        screen.pixels, screen.width, screen.height, screen.stridePixels, &error);
    if (png.empty() || !winsys::gdi::writeFile(shots_[nextShot_].path, png, &error)) {
      fail("--screenshot: " + error);
    }
    ++nextShot_;
  }
}

void CaptureHost::progress(bool last) {
  // The bar is drawn only on a terminal. With endMs 60000 the step is 301 ms, so the bar is
  // redrawn about 200 times at most, plus the last draw.
  if (!::isatty(STDERR_FILENO)) return;
  const std::int64_t now = run_.nowMs();
  const std::int64_t step = options_.endMs / 200 + 1;
  if (!last && lastProgressMs_ >= 0 && now - lastProgressMs_ < step) return;
  lastProgressMs_ = now;
  constexpr int kWidth = 40;
  // The bar fills one mark per fortieth of endMs and is capped at 40 marks if the run goes past
  // its end.
  const int filled = static_cast<int>(now * kWidth / options_.endMs);
  std::string bar(static_cast<std::size_t>(std::min(filled, kWidth)), '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\r%s [%s] %s / %s s", kTool, bar.c_str(), formatSeconds(now).c_str(),
               formatSeconds(options_.endMs).c_str());
  if (last) std::fputc('\n', stderr);
  // After the last draw the line is closed with a newline, so later messages need no extra line
  // break.
  progressShown_ = !last;
}

VirtualRunHooks CaptureHost::hooks() {
  VirtualRunHooks h;
  h.settled = [this](std::int64_t untilMs, const ConstPixels& screen) {
    takeScreenshots(untilMs, screen);
  };
  h.frame = [this](std::int64_t index, std::int64_t ms, const Frame& frame) {
    recordFrame(index, ms, frame);
  };
  // The WAV rate is set again on each block, so the file follows the run's current rate.
  h.sound = [this](const std::int16_t* samples, std::size_t frames) {
    if (wav_.isOpen()) {
      wav_.setRate(run_.sampleRate());
      wav_.write(samples, frames);
    }
    if (video_) video_->addSound(samples, frames);
  };
  h.idle = [this] { return keepGoing(); };
  h.advanced = [this] { progress(false); };
  h.reachedEnd = [this] { progress(true); };
  h.noStartButton = [](std::int64_t ms) {
    std::fprintf(stderr, "%s: warning: no start button to click at %s s\n", kTool,
                 formatSeconds(ms).c_str());
  };
  h.programEnded = [this](int) { programEnded(); };
  // _Exit skips destructors and atexit handlers, so the outputs and the trace are closed by hand
  // first.
  h.closeIgnored = [this] {
    fail("the program did not end when its main window was closed");
    finishOutputs();
    run_.stopTrace();
    std::_Exit(2);
  };
  return h;
}

void CaptureHost::programEnded() {
  // Ending by itself is announced only when the run had not reached its end time and no signal had
  // stopped it.
  if (!run_.ended() && stoppedBy_ == 0) {
    progress(true);
    std::fprintf(stderr, "%s: the program ended by itself at %s s\n", kTool,
                 formatSeconds(run_.nowMs()).c_str());
  }
  if (nextShot_ < shots_.size()) {
    fail("--screenshot: the program ended before " + formatSeconds(shots_[nextShot_].ms) + " s");
  }
  // The run has written the trace's exit record and closed it.
  if (!run_.traceWritten()) fail("--trace: writing " + options_.tracePath + " failed");
}

void CaptureHost::closeFrames() {
  if (!frames_) return;
  std::string error;
  if (!frames_->finish(&error)) fail(error);
  // The counts are kept after the writer is released, for the summary run prints.
  framesEncoded_ = frames_->encodedCount();
  framesWritten_ = frames_->writtenCount();
  frames_.reset();
}

// reported is true when endedEarly has already produced a message, so the same failure is not
// reported twice.
void CaptureHost::closeVideo(bool reported) {
  if (!video_) return;
  std::string error;
  if (!video_->finish(&error) && !reported) fail("--video: " + error);
  video_.reset();
}

bool CaptureHost::finishOutputs() {
  std::string error;
  // The rate is set before the WAV is closed so the file gets the run's final rate.
  wav_.setRate(run_.sampleRate());
  closeFrames();
  if (wav_.isOpen() && !wav_.close(&error)) fail(error);
  closeVideo(false);
  return !failed_;
}

bool CaptureHost::keepGoing() {
  if (stoppedBy_ == 0 && signals_ && signals_->last() != 0) {
    // Not taken: a second signal then ends the tool at once.
    stoppedBy_ = signals_->last();
    progress(true);
    std::fprintf(stderr, "%s: stopped by SIG%s at %s s; finishing the outputs\n", kTool,
                 sigabbrev_np(stoppedBy_), formatSeconds(run_.nowMs()).c_str());
  }
  return stoppedBy_ == 0;
}

int CaptureHost::run(bool* failed, int* stoppedBy) {
  const auto wallStart = std::chrono::steady_clock::now();
  std::string why;
  // Signals are watched only while the program runs; they are released after the outputs are
  // finished.
  signals_ = CloseSignals::install(&why);
  if (!signals_) fail("Ctrl+C would not stop the run cleanly: " + why);
  const int code = run_.run();
  finishOutputs();
  signals_.reset();
  // Until every output is complete: the frames and the video finish late.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  if (!options_.framesDir.empty()) {
    std::fprintf(
        stderr, "%s: %lld frames written, %lld of them encoded (the rest repeat earlier ones)\n",
        kTool, static_cast<long long>(framesWritten_), static_cast<long long>(framesEncoded_));
  }
  const double virtualSeconds = static_cast<double>(run_.nowMs()) / 1000.0;
  std::fprintf(stderr, "%s: %.3f virtual s in %.3f wall s, %.1fx real time\n", kTool,
               virtualSeconds, wall, wall > 0 ? virtualSeconds / wall : 0.0);
  *failed = failed_;
  *stoppedBy = stoppedBy_;
  return code;
}

int captureMain(int argc, const char* const* argv, const Program& program) {
  CaptureOptions options;
  std::string error;
  if (!parseCaptureOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kTool, error.c_str(), kTool);
    // Bad options, a missing data directory, an output that cannot be opened, or any failure
    // during the run all end with status 2.
    return 2;
  }
  options.program = program;
  if (options.help) {
    std::fputs(captureUsage(), stdout);
    std::fputs(dataFilesHelp(program.dataFiles).c_str(), stdout);
    return 0;
  }
  if (!enterDataDir(kTool, options.dataDir, program.dataFiles)) return 2;
  // A reader that goes away (a pipe given as --wav, or ffmpeg) shows up as
  // a failed write of that output, not as the end of every other.
  std::signal(SIGPIPE, SIG_IGN);
  // Arguments are joined with single spaces and no quoting: "a b" followed by c becomes "a b c".
  for (int i = 1; i < argc; ++i) options.commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  CaptureHost host(options);
  if (!host.openOutputs(&error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return 2;
  }
  bool failed = false;
  int stoppedBy = 0;
  const int code = host.run(&failed, &stoppedBy);
  if (failed) return 2;
  // As a shell reports a command a signal ended.
  return stoppedBy != 0 ? 128 + stoppedBy : code;
}

}  // namespace host
