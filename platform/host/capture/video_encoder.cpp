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
// times as long. A constant quantiser spares x264 the half-size copy of each
// picture that rate control needs (a tenth to a fifth of its time here); at 8
// the pictures stay at least as close to the screen as at CRF 20, worst frame
// and average.
constexpr const char* kPreset = "ultrafast";
constexpr const char* kQuantiser = "8";
constexpr int kSoundFd = 3;

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char* name = sigabbrev_np(number);
    return "killed by signal " + std::to_string(number) +
           (name ? " (SIG" + std::string(name) + ")" : "");
  }
  return "status " + std::to_string(status);
}

// Each line of ffmpeg's own words, marked as its.
std::string quoted(const std::string& text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) out += "\nffmpeg: " + text.substr(pos, end - pos);
    pos = end + 1;
  }
  return out;
}

// Every spawn attribute ffmpeg starts with; released when dropped.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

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

std::vector<std::string> ffmpegArguments(const std::string& path, const VideoSettings& settings) {
  // Errors only, and any error ends it with a failure: a full disk while
  // the trailer is written must not pass for a finished file.
  std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel",
                                   "error",        "-xerror",  "-y"};
  // Each input is read on its own thread, with room for a few pictures:
  // enough to keep the encoder busy, no more (at large scales a picture is
  // tens of megabytes).
  args.insert(args.end(), {"-thread_queue_size", "3", "-f", "matroska", "-i", "pipe:0"});
  // The sound's format is all given: probing would wait for seconds of it
  // while the pictures wait for room.
  args.insert(args.end(), {"-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration",
                           "0", "-f", "s16le", "-ar", std::to_string(settings.soundRate), "-ac",
                           "2", "-i", "pipe:" + std::to_string(kSoundFd)});
  // A picture lasts until the next one: none is added between them. The
  // pictures come enlarged (and for 4:2:0 converted), so ffmpeg only encodes.
  args.insert(args.end(), {"-fps_mode", "vfr"});
  if (settings.lossless) {
    args.insert(args.end(), {"-c:v", "libx264rgb", "-preset", kPreset, "-qp", "0"});
  } else {
    // Labelled as converted: players take pictures of this size for HD,
    // BT.709, when unlabelled. One encoder thread: beside the capture, more
    // cost a third more processor time and gain no speed on two cores.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", kPreset, "-qp", kQuantiser, "-threads:v",
                             "1", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                             "bt709", "-color_range", "tv"});
  }
  // The fast coder takes half the time of the default one, sounding the same
  // at this rate.
  args.insert(args.end(), {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "192k", path});
  return args;
}

VideoEncoder::~VideoEncoder() {
  stop();
}

bool VideoEncoder::start(const std::string& ffmpeg, const std::string& path, int width, int height,
                         const VideoSettings& settings, std::string* error) {
  path_ = path;
  // A dead encoder must show up as a failed write, not kill the capture.
  std::signal(SIGPIPE, SIG_IGN);
  int video[2], sound[2], said[2];
  if (!makePipe(video, error)) return false;
  if (!makePipe(sound, error)) {
    ::close(video[0]);
    ::close(video[1]);
    return false;
  }
  if (!makePipe(said, error)) {
    for (int fd : {video[0], video[1], sound[0], sound[1]}) ::close(fd);
    return false;
  }
  std::vector<std::string> args = ffmpegArguments(path, settings);
  args.insert(args.begin(), ffmpeg);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = 0;
  {
    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, video[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, said[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, sound[0], kSoundFd);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    posix_spawnattr_setsigmask(&setup.attributes, &held);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    rc =
        posix_spawn(&pid_, ffmpeg.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  }
  ::close(video[0]);
  ::close(sound[0]);
  ::close(said[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(video[1]);
    ::close(sound[1]);
    ::close(said[0]);
    *error = "cannot start " + ffmpeg + ": " + std::strerror(rc);
    return false;
  }
  // A few screens may wait: ffmpeg reads the sound's first bytes before it
  // takes more than its first picture.
  frames_ = std::make_unique<PictureStream>(
      video[1], width, height, settings.scale,
      settings.lossless ? PictureFormat::Bgr0 : PictureFormat::Yuv420, 4);
  sound_ = std::make_unique<PipeFeeder>(sound[1]);
  errors_ = std::make_unique<OutputCollector>(said[0], [this] { frames_->abort(); });
  return true;
}

void VideoEncoder::addFrame(const ConstPixels& view, ScreenRows changed, std::int64_t ms) {
  if (frames_ && !framesFailed_ && !frames_->add(view, changed, ms)) framesFailed_ = true;
}

void VideoEncoder::addSound(const std::int16_t* samples, std::size_t frames) {
  if (!sound_ || frames == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
  sound_->push(std::vector<unsigned char>(bytes, bytes + frames * 2 * sizeof(std::int16_t)));
}

bool VideoEncoder::reap(bool wait) {
  if (status_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  while (true) {
    const pid_t got = waitpid(pid_, &status, wait ? 0 : WNOHANG);
    if (got == pid_) break;
    if (got == 0) return false;
    if (errno != EINTR) {
      status = W_EXITCODE(127, 0);  // lost: taken for a failure
      break;
    }
  }
  status_ = status;
  return true;
}

std::string VideoEncoder::said() {
  if (!errorText_) errorText_ = errors_ ? errors_->finish() : std::string();
  return *errorText_;
}

bool VideoEncoder::endedEarly(std::string* why) {
  if (!endedEarly_) {
    if (pid_ <= 0 || !(reap(false) || (errors_ && errors_->any()))) return false;
    endedEarly_ = true;
  }
  if (!status_) {
    // It has failed but not ended: it ends once its inputs do.
    sound_->end();
    frames_->finish();
    sound_->finish();
    reap(true);
  }
  *why = "ffmpeg ended early (" + describeStatus(*status_) + ") while encoding " + path_ +
         quoted(said());
  return true;
}

bool VideoEncoder::finish(std::string* error) {
  if (pid_ <= 0) return true;
  // Both streams end before either is waited for: ffmpeg may want the end
  // of one before it reads the rest of the other.
  sound_->end();
  const bool framesWritten = frames_->finish();
  const bool soundWritten = sound_->finish();
  reap(true);
  pid_ = -1;
  const std::string text = said();
  // Input it did not take: it ended, or stopped reading, before the end.
  if (endedEarly_ || framesFailed_ || !framesWritten || !soundWritten) {
    endedEarly_ = true;
    endedEarly(error);
    return false;
  }
  const bool exitedWell = WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0;
  if (!exitedWell || !text.empty()) {
    *error = "ffmpeg failed while encoding " + path_ + " (" + describeStatus(*status_) + ")" +
             quoted(text);
    return false;
  }
  return true;
}

void VideoEncoder::stop() {
  if (sound_) sound_->end();
  if (frames_) frames_->finish();
  if (sound_) sound_->finish();
  reap(true);
  pid_ = -1;
  said();
}

}  // namespace host
