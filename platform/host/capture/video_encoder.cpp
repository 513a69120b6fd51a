#include "platform/host/capture/video_encoder.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace host {
namespace {

// Waits for a child; true if it exited with status 0.
bool reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

VideoEncoder::~VideoEncoder() {
  if (pipe_) {
    std::fclose(pipe_);
    reap(pid_);
  }
  if (!videoOnly_.empty()) std::remove(videoOnly_.c_str());
}

bool VideoEncoder::start(const std::string& ffmpeg, const std::string& path, int width, int height,
                         std::string* error) {
  ffmpeg_ = ffmpeg;
  path_ = path;
  videoOnly_ = path + ".video-only.mkv";
  width_ = width;
  height_ = height;
  // A dead encoder must show up as a failed write, not kill the capture.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (::pipe(fds) != 0) {
    *error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
    return false;
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // The framebuffer's 0x00RRGGBB words are the bytes B, G, R, 0 in memory.
  const char* argv[] = {ffmpeg_.c_str(),
                        "-hide_banner",
                        "-loglevel",
                        "error",
                        "-y",
                        "-f",
                        "rawvideo",
                        "-pix_fmt",
                        "bgr0",
                        "-s",
                        size.c_str(),
                        "-r",
                        "50",
                        "-i",
                        "-",
                        "-c:v",
                        "libx264",
                        "-pix_fmt",
                        "yuv420p",
                        videoOnly_.c_str(),
                        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const int rc = posix_spawn(&pid_, ffmpeg_.c_str(), &actions, nullptr,
                             const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    *error = "cannot start " + ffmpeg_ + ": " + std::strerror(rc);
    return false;
  }
  pipe_ = ::fdopen(fds[1], "wb");
  if (!pipe_) {
    ::close(fds[1]);
    *error = "cannot write to ffmpeg";
    return false;
  }
  return true;
}

void VideoEncoder::addFrame(const winsys::ScreenView& view) {
  if (!pipe_ || failed_) return;
  if (view.width != width_ || view.height != height_) {
    failed_ = true;
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
  if (view.stridePixels == view.width) {
    failed_ = std::fwrite(view.pixels, rowBytes * height_, 1, pipe_) != 1;
    return;
  }
  for (int y = 0; y < height_ && !failed_; ++y) {
    failed_ = std::fwrite(view.pixels + static_cast<std::size_t>(y) * view.stridePixels, rowBytes,
                          1, pipe_) != 1;
  }
}

bool VideoEncoder::run(const char* const* argv, std::string* error) {
  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, ffmpeg_.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) {
    *error = "cannot start " + ffmpeg_ + ": " + std::strerror(rc);
    return false;
  }
  if (!reap(pid)) {
    *error = "ffmpeg could not mux the sound into " + path_;
    return false;
  }
  return true;
}

bool VideoEncoder::finish(const std::string& wavPath, std::string* error) {
  if (!pipe_) return true;
  const bool closed = std::fclose(pipe_) == 0;
  pipe_ = nullptr;
  const bool encoded = reap(pid_);
  if (failed_ || !closed || !encoded) {
    *error = "ffmpeg failed while encoding the frames for " + path_;
    return false;
  }
  const char* argv[] = {
      ffmpeg_.c_str(),    "-hide_banner", "-nostdin",      "-loglevel", "error", "-y",   "-i",
      videoOnly_.c_str(), "-i",           wavPath.c_str(), "-c:v",      "copy",  "-c:a", "aac",
      "-shortest",        path_.c_str(),  nullptr};
  return run(argv, error);
}

}  // namespace host
