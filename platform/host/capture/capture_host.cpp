#include "platform/host/capture/capture_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/host/capture/png_encode.h"
#include "platform/host/core/start_button.h"
#include "platform/player/control.h"
#include "platform/trace/trace.h"
#include "platform/win32.h"
#include "platform/winsys/system.h"

namespace host {
namespace {

constexpr const char* kTool = "zanfir-capture";
constexpr std::size_t kMixChunkFrames = 4096;
// Closing takes a few rounds when a message box is open; a program still
// running after this many has ignored the request.
constexpr int kMaxCloseRequests = 64;

std::int64_t framesAt(std::int64_t ms) {
  return ms * kSampleRate / 1000;
}

std::string frameName(std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return name;
}

bool writableDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

// The file's directory must exist and take files; an existing file must be
// writable.
bool checkWritableFile(const std::string& option, const std::string& path, std::string* error) {
  const std::filesystem::path p(path);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    *error = option + ": " + path + " is a directory";
    return false;
  }
  if (!writableDirectory(p.parent_path())) {
    *error = option + ": cannot write " + path + " (its directory is missing or not writable)";
    return false;
  }
  if (std::filesystem::exists(p, ec) && ::access(path.c_str(), W_OK) != 0) {
    *error = option + ": cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

CaptureHost::CaptureHost(const CaptureOptions& options)
    : options_(options),
      events_(options.script.sorted()),
      shots_(options.screenshots),
      mixBuffer_(kMixChunkFrames * 2) {
  std::stable_sort(shots_.begin(), shots_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.ms < b.ms; });
}

CaptureHost::~CaptureHost() {
  if (soundIsTemporary_) std::remove(soundPath_.c_str());
}

bool CaptureHost::openOutputs(std::string* error) {
  if (!options_.videoPath.empty()) {
    if (findInPath("ffmpeg").empty()) {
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
    std::filesystem::create_directories(options_.framesDir, ec);
    if (!writableDirectory(options_.framesDir)) {
      *error = "--frames: cannot write into " + options_.framesDir;
      return false;
    }
  }
  if (!options_.tracePath.empty() && !checkWritableFile("--trace", options_.tracePath, error)) {
    return false;
  }
  if (!options_.wavPath.empty()) {
    soundPath_ = options_.wavPath;
    if (!checkWritableFile("--wav", soundPath_, error)) return false;
  } else if (!options_.videoPath.empty()) {
    soundPath_ = options_.videoPath + ".sound.wav";
    soundIsTemporary_ = true;
  }
  if (!soundPath_.empty() && !wav_.open(soundPath_, error)) return false;
  if (!options_.tracePath.empty()) {
    std::string why;
    if (!trace::start(
            options_.tracePath, [this] { return now_; }, &why)) {
      *error = "--trace: " + why;
      return false;
    }
  }
  if (!options_.videoPath.empty()) {
    video_ = std::make_unique<VideoEncoder>();
    if (!video_->start(findInPath("ffmpeg"), options_.videoPath, options_.screen.width,
                       options_.screen.height, error)) {
      trace::stop();
      return false;
    }
  }
  return true;
}

void CaptureHost::fail(const std::string& message) {
  std::fprintf(stderr, "%s%s: %s\n", progressShown_ ? "\n" : "", kTool, message.c_str());
  progressShown_ = false;
  failed_ = true;
}

void CaptureHost::mixTo(std::int64_t target) {
  const std::int64_t goal = framesAt(target);
  while (audioFrames_ < goal) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::int64_t>(kMixChunkFrames, goal - audioFrames_));
    // Row callbacks fire inside pull(); the observer puts the clock at the
    // millisecond their row starts, so the trace shows them there.
    mixBase_ = player::framesMixed() - audioFrames_;
    player::pull(mixBuffer_.data(), n);
    if (wav_.isOpen()) wav_.write(mixBuffer_.data(), n);
    audioFrames_ += static_cast<std::int64_t>(n);
  }
}

void CaptureHost::recordUpTo(std::int64_t target) {
  const bool frames = !options_.framesDir.empty();
  while (nextFrameMs_ < target && nextFrameMs_ < options_.endMs) {
    if (frames) {
      // An unchanged screen gives the same file: encode only after damage.
      const bool changed = !winsys::takeDamage().empty();
      std::string error;
      if ((changed || !pngValid_) && !(pngValid_ = encodePng(winsys::screen(), &png_, &error))) {
        fail("--frames: " + error);
      }
      const std::string path =
          (std::filesystem::path(options_.framesDir) / frameName(frameIndex_)).string();
      if (pngValid_ && !writeFile(path, png_, &error)) {
        fail("--frames: " + error);
        pngValid_ = false;
      }
    }
    if (video_) video_->addFrame(winsys::screen());
    nextFrameMs_ += kFrameMs;
    ++frameIndex_;
  }
}

void CaptureHost::takeScreenshots(std::int64_t upToMs) {
  while (nextShot_ < shots_.size() && shots_[nextShot_].ms <= upToMs) {
    std::string error;
    if (!winsys::saveScreenPng(shots_[nextShot_].path, &error)) {
      fail("--screenshot: " + error);
    }
    ++nextShot_;
  }
}

void CaptureHost::clickStartButton(const InputEvent& e) {
  if (host::clickStartButton()) return;
  std::fprintf(stderr, "%s: warning: no start button to click at %s s\n", kTool,
               formatSeconds(e.ms).c_str());
}

void CaptureHost::injectDue() {
  while (nextEvent_ < events_.size() && events_[nextEvent_].ms <= now_) {
    const InputEvent& e = events_[nextEvent_++];
    switch (e.kind) {
      case InputEvent::Kind::Move:
        winsys::mouseMove(e.x, e.y);
        break;
      case InputEvent::Kind::Press:
      case InputEvent::Kind::Release:
        winsys::mouseButton(e.x, e.y, e.kind == InputEvent::Kind::Press);
        break;
      case InputEvent::Kind::Key:
        winsys::key(e.vk, e.down, e.alt);
        break;
      case InputEvent::Kind::ClickStartButton:
        clickStartButton(e);
        break;
    }
  }
}

void CaptureHost::progress(bool last) {
  if (!::isatty(STDERR_FILENO)) return;
  const std::int64_t step = options_.endMs / 200 + 1;
  if (!last && lastProgressMs_ >= 0 && now_ - lastProgressMs_ < step) return;
  lastProgressMs_ = now_;
  constexpr int kWidth = 40;
  const int filled = static_cast<int>(now_ * kWidth / options_.endMs);
  std::string bar(static_cast<std::size_t>(std::min(filled, kWidth)), '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\r%s [%s] %s / %s s", kTool, bar.c_str(), formatSeconds(now_).c_str(),
               formatSeconds(options_.endMs).c_str());
  if (last) std::fputc('\n', stderr);
  progressShown_ = !last;
}

void CaptureHost::advanceTo(std::int64_t target) {
  // The screen is settled at now_ and stays so until target.
  takeScreenshots(target - 1);
  recordUpTo(target);
  mixTo(target);
  now_ = target;
  progress(false);
}

void CaptureHost::waitUntil(std::int64_t deadlineMs) {
  if (ended_) {
    if (++closeRequests_ > kMaxCloseRequests) {
      fail("the program did not end when its main window was closed");
      finishOutputs();
      trace::stop();
      std::_Exit(2);
    }
    winsys::requestClose();
    return;
  }
  if (nextEvent_ < events_.size() && events_[nextEvent_].ms <= now_) {
    injectDue();
    return;
  }
  std::int64_t target = options_.endMs;
  if (deadlineMs != winsys::kNoDeadline) target = std::min(target, deadlineMs);
  if (nextEvent_ < events_.size()) target = std::min(target, events_[nextEvent_].ms);
  if (target > now_) advanceTo(target);
  if (now_ >= options_.endMs) {
    takeScreenshots(options_.endMs);
    progress(true);
    ended_ = true;
    closeRequests_ = 1;
    winsys::requestClose();
    return;
  }
  injectDue();
}

bool CaptureHost::finishOutputs() {
  std::string error;
  if (wav_.isOpen() && !wav_.close(&error)) fail(error);
  if (video_) {
    if (!failed_ && !video_->finish(soundPath_, &error)) fail(error);
    video_.reset();
  }
  return !failed_;
}

int CaptureHost::run(bool* failed) {
  for (const char* name : options_.dataFiles) {
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) {
      std::fprintf(stderr, "%s: warning: %s is not in %s; the demo runs without it\n", kTool, name,
                   std::filesystem::current_path(ec).c_str());
    }
  }
  winsys::start(winsys::Options{options_.screen.width, options_.screen.height, this});
  player::setOutputMode(player::OutputMode::Pull);
  player::setRowObserver([this](std::int64_t frame) {
    const std::int64_t ms = (frame - mixBase_) * 1000 / kSampleRate;
    if (ms > now_) now_ = ms;
  });
  const auto wallStart = std::chrono::steady_clock::now();

  // As a C runtime would: the instance of the program's image and the
  // command line without the program's name.
  std::string commandLine = options_.commandLine;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});
  const int code = WinMain(instance, nullptr, commandLine.data(), SW_SHOWNORMAL);

  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  player::setRowObserver(nullptr);
  if (!ended_) {
    progress(true);
    std::fprintf(stderr, "%s: the program ended by itself at %s s\n", kTool,
                 formatSeconds(now_).c_str());
  }
  if (nextShot_ < shots_.size()) {
    fail("--screenshot: the program ended before " + formatSeconds(shots_[nextShot_].ms) + " s");
  }
  trace::exitCode(code);
  if (!trace::stop()) fail("--trace: writing " + options_.tracePath + " failed");
  winsys::stop();
  finishOutputs();
  const double virtualSeconds = static_cast<double>(now_) / 1000.0;
  std::fprintf(stderr, "%s: %.3f virtual s in %.3f wall s, %.1fx real time\n", kTool,
               virtualSeconds, wall, wall > 0 ? virtualSeconds / wall : 0.0);
  *failed = failed_;
  return code;
}

int captureMain(int argc, const char* const* argv, std::span<const char* const> dataFiles) {
  CaptureOptions options;
  std::string error;
  if (!parseCaptureOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kTool, error.c_str(), kTool);
    return 2;
  }
  options.dataFiles = dataFiles;
  if (options.help) {
    std::fputs(captureUsage(), stdout);
    return 0;
  }
  if (!options.dataDir.empty()) {
    std::error_code ec;
    std::filesystem::current_path(options.dataDir, ec);
    if (ec) {
      std::fprintf(stderr, "%s: --data: cannot change to %s: %s\n", kTool, options.dataDir.c_str(),
                   ec.message().c_str());
      return 2;
    }
  }
  for (int i = 1; i < argc; ++i) options.commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  CaptureHost host(options);
  if (!host.openOutputs(&error)) {
    std::fprintf(stderr, "%s: %s\n", kTool, error.c_str());
    return 2;
  }
  bool failed = false;
  const int code = host.run(&failed);
  return failed ? 2 : code;
}

}  // namespace host
