#include "platform/host/capture/video_encoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace host {
namespace {

// Measured on the demo at 1024x768 shown at scale 2: the faster presets cost
// a little size and no visible sharpness; the slower ones take two to three
// times as long.
constexpr const char* kPreset = "ultrafast";
constexpr const char* kQuality = "20";  // x264's CRF: text edges stay clean
constexpr int kSoundFd = 3;

// Waits for a child; true if it exited with status 0.
bool reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A pipe whose ends sit above the standard descriptors and the sound's, so
// moving them into place in the child cannot overwrite one another.
bool makePipe(int fds[2], std::string* error) {
  int raw[2];
  if (::pipe2(raw, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    fds[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, kSoundFd + 1);
    ::close(raw[i]);
  }
  if (fds[0] < 0 || fds[1] < 0) {
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    *error = "cannot make a pipe to ffmpeg";
    return false;
  }
  return true;
}

}  // namespace

std::string findInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

std::vector<std::string> ffmpegArguments(const std::string& path, int width, int height,
                                         const VideoSettings& settings) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // The framebuffer's 0x00RRGGBB words are the bytes B, G, R, 0 in memory.
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
  // Each input is read on its own thread, with room to run ahead.
  args.insert(args.end(), {"-thread_queue_size", "64", "-f", "rawvideo", "-pix_fmt", "bgr0", "-s",
                           size, "-r", "50", "-i", "pipe:0"});
  // The sound's format is all given: probing would wait for seconds of it
  // while the pictures wait for room.
  args.insert(args.end(), {"-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration",
                           "0", "-f", "s16le", "-ar", std::to_string(settings.soundRate), "-ac",
                           "2", "-i", "pipe:" + std::to_string(kSoundFd)});
  const std::string n = std::to_string(settings.scale);
  const std::string enlarge = "scale=iw*" + n + ":ih*" + n + ":flags=neighbor";
  if (settings.lossless) {
    if (settings.scale > 1) args.insert(args.end(), {"-vf", enlarge});
    args.insert(args.end(), {"-c:v", "libx264rgb", "-preset", kPreset, "-qp", "0"});
  } else {
    // 4:2:0 takes only even sizes: an odd screen at an odd scale gains a
    // black column or row first.
    std::string filters;
    if (settings.scale % 2 == 1 && (width % 2 == 1 || height % 2 == 1)) {
      filters = "pad=ceil(iw/2)*2:ceil(ih/2)*2,";
    }
    // Converted in the same step to the colours the file is labelled with:
    // players take pictures of this size for HD, BT.709, when unlabelled.
    filters += enlarge + ":out_color_matrix=bt709:out_range=tv,format=yuv420p";
    args.insert(args.end(), {"-vf", filters, "-c:v", "libx264", "-preset", kPreset, "-crf",
                             kQuality, "-colorspace", "bt709", "-color_primaries", "bt709",
                             "-color_trc", "bt709", "-color_range", "tv"});
  }
  args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-shortest", path});
  return args;
}

VideoEncoder::~VideoEncoder() {
  stop();
}

bool VideoEncoder::start(const std::string& ffmpeg, const std::string& path, int width, int height,
                         const VideoSettings& settings, std::string* error) {
  path_ = path;
  width_ = width;
  height_ = height;
  // A dead encoder must show up as a failed write, not kill the capture.
  std::signal(SIGPIPE, SIG_IGN);
  int video[2], sound[2];
  if (!makePipe(video, error)) return false;
  if (!makePipe(sound, error)) {
    ::close(video[0]);
    ::close(video[1]);
    return false;
  }
  std::vector<std::string> args = ffmpegArguments(path, width, height, settings);
  args.insert(args.begin(), ffmpeg);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, video[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, sound[0], kSoundFd);
  const int rc = posix_spawn(&pid_, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(video[0]);
  ::close(sound[0]);
  if (rc != 0) {
    pid_ = -1;
    ::close(video[1]);
    ::close(sound[1]);
    *error = "cannot start " + ffmpeg + ": " + std::strerror(rc);
    return false;
  }
  // A few pictures may wait: ffmpeg reads the sound's first bytes before it
  // takes more than its first picture.
  frames_ = std::make_unique<PipeFeeder>(video[1], 4);
  sound_ = std::make_unique<PipeFeeder>(sound[1], 0);
  return true;
}

void VideoEncoder::addFrame(const winsys::ScreenView& view, bool changed) {
  if (!frames_ || framesFailed_) return;
  if (!changed && frames_->repeat()) return;
  if (view.width != width_ || view.height != height_ || !view.pixels) {
    framesFailed_ = true;
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
  auto picture =
      std::make_shared<std::vector<unsigned char>>(rowBytes * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    std::memcpy(picture->data() + static_cast<std::size_t>(y) * rowBytes,
                view.pixels + static_cast<std::size_t>(y) * view.stridePixels, rowBytes);
  }
  frames_->push(std::move(picture));
}

void VideoEncoder::addSound(const std::int16_t* samples, std::size_t frames) {
  if (!sound_ || frames == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
  sound_->push(std::make_shared<std::vector<unsigned char>>(
      bytes, bytes + frames * 2 * sizeof(std::int16_t)));
}

bool VideoEncoder::finish(std::string* error) {
  if (pid_ <= 0) return true;
  // Both streams end before either is waited for: ffmpeg may want the end
  // of one before it reads the rest of the other.
  frames_->end();
  sound_->end();
  const bool framesWritten = frames_->finish();
  const bool soundWritten = sound_->finish();
  const bool encoded = reap(pid_);
  pid_ = -1;
  if (framesFailed_ || !framesWritten || !soundWritten || !encoded) {
    *error = "ffmpeg failed while encoding " + path_;
    return false;
  }
  return true;
}

void VideoEncoder::stop() {
  if (frames_) frames_->end();
  if (sound_) sound_->end();
  if (frames_) frames_->finish();
  if (sound_) sound_->finish();
  if (pid_ > 0) reap(pid_);
  pid_ = -1;
}

}  // namespace host
