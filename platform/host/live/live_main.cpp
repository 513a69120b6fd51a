// The live program: options, the program's engine, the window, and the
// viewer's loop that shows each picture when its instant is heard.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/host/capture/input_file.h"
#include "platform/host/cli/options.h"
#include "platform/host/core/recording.h"
#include "platform/host/data/data_dir.h"
#include "platform/host/live/display_watch.h"
#include "platform/host/live/live_host.h"
#include "platform/host/live/sdl_playback.h"
#include "platform/host/viewer/overlay.h"
#include "platform/host/viewer/session.h"
#include "platform/host/viewer/shown_screen.h"
#include "platform/host/viewer/wall_playback.h"

namespace host {
namespace {

const char* usage() {
  return R"(
  --screen WxH      emulated screen size (default 1024x768, at least 640x480)
  --data DIR        the folder that holds the data files
  --present WAY     how the screen reaches the window: auto (default),
                    surface (the window's own pixels, copied where they
                    changed) or renderer (SDL's renderer, scaled by a GPU)
  --record FILE     when the run ends (however it ends), writes what the
                    viewer did, with its instants: zanfir-capture --input FILE
                    renders exactly what was watched
  --replay FILE     plays a recording (or any zanfir-capture --input file)
                    back; input given during the replay takes over from then
  --at SECONDS      opens paused at that moment
  --trace FILE      the API trace, as zanfir-capture writes it
  --verbose         say which way was taken and why
  --help            this text

Keys: F11 toggles full screen. Closing the window, Ctrl+C or SIGTERM ends
the program as closing its main window does.

Viewer keys: the demo and its window system never get them.
  F8, Pause         pause and resume (paused, the demo takes no input)
  Page Up/Down      back and forward 5 seconds
  , and .           one tick (20 ms) back and forward, while paused
  [ and ]           previous and next scene
  Home              back to the start
An overlay shows the time and a seek bar with the scenes for two seconds
after such a key, and while paused.

Timing: the demo runs in virtual time, paced by the sound being heard (by
the wall clock without a sound device), so a run, its recording and its
capture are the same run. A machine that falls behind sees the picture and
sound wait and catch up; nothing is skipped.
)";
}

// SDL falls back to drivers that show nothing when there is no display;
// those count only when asked for by name.
bool openDisplay(std::string* why) {
  // Without a runtime directory there is no Wayland to find, and trying
  // anyway prints a complaint of its own.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("XDG_RUNTIME_DIR")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  }
  // SIGINT and SIGTERM are ours to handle (see CloseSignals).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *why = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool invisible =
      driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  if (invisible && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    *why = "no window system to show a window on";
    SDL_Quit();
    return false;
  }
  return true;
}

// A file that can be written, checked before the run rather than lost after
// it; not emptied, as it may be the recording being replayed.
bool writable(const std::string& path, std::string* why) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = path + ": cannot be written";
    return false;
  }
  ::close(fd);
  return true;
}

constexpr std::int64_t kOverlayMs = 2000;
constexpr std::int64_t kLongestAtMs = 3600 * 1000;
constexpr std::int64_t kSeekStepMs = 5000;
constexpr std::int64_t kTickMs = 20;
// How long a closed program may take to end before it is given up on.
constexpr std::int64_t kEndingMs = 5000;

// The viewer: the window shows the session's pictures at their instants,
// the viewer's keys pause and seek, the rest of the input goes to the
// program.
class Viewer final : private RunInput {
 public:
  // With `verbose`, says so (as `program`) once the program draws where it
  // is shown.
  Viewer(Session& session, LiveHost& window, const ScreenSize& screen, const char* program,
         bool verbose)
      : session_(session),
        window_(window),
        shown_(screen.width, screen.height),
        program_(program),
        verbose_(verbose) {
    window_.setWakeFd(session_.socket());
    window_.setViewerKeys([this](SDL_Keycode key) { viewerKey(key); });
  }

  void run() {
    std::int64_t closedAt = -1;
    while (true) {
      session_.poll();
      if (verbose_ && session_.screenShared()) {
        verbose_ = false;
        std::printf(
            "%s: no sound to run ahead for: the program draws straight into the image shown\n",
            program_);
        std::fflush(stdout);
      }
      // Running, the engine is a lead ahead: its pictures are taken on the
      // viewer's own beat, not as each comes. Drawing in the shown screen,
      // it is not ahead, and each is shown as it comes.
      const bool inPlace = session_.screenLent();
      window_.setWakeFd(session_.ready() && !closing_ && !inPlace ? -1 : session_.socket());
      if (session_.ended()) return;
      if (closing_ && closedAt < 0) closedAt = window_.nowMs();
      if (closedAt >= 0 && window_.nowMs() - closedAt > kEndingMs) return;
      changed_.clear();
      const std::int64_t at = session_.positionMs();
      while (const Picture* p = session_.due(at)) {
        shown_.apply(*p, &changed_);
        session_.pop();
      }
      updateOverlay(at);
      window_.present(Frame{shown_.view(), changed_}, *this);
      offerScreen();
      const std::int64_t next = session_.nextPictureMs();
      std::int64_t wait = kTickMs;
      if (inPlace && !session_.paused()) {
        // To the next tick, which lets the engine draw on.
        wait = kTickMs - at % kTickMs;
      } else if (next >= 0 && !session_.paused()) {
        wait = std::clamp<std::int64_t>(next - at, 1, kTickMs);
      }
      window_.waitUntil(window_.nowMs() + wait, *this);
    }
  }

  // For a display that went away: the program is closed and its end
  // awaited, without the display.
  void closeWithoutDisplay() {
    session_.close();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndingMs);
    while (!session_.ended() && std::chrono::steady_clock::now() < end) {
      session_.waitForEngine(50);
      session_.poll();
    }
  }

 private:
  void viewerKey(SDL_Keycode key) {
    const std::int64_t at = session_.positionMs();
    switch (key) {
      case SDLK_F8:
      case SDLK_PAUSE:
        session_.setPaused(!session_.paused());
        break;
      case SDLK_PAGEUP:
        session_.seek(at - kSeekStepMs);
        break;
      case SDLK_PAGEDOWN:
        session_.seek(at + kSeekStepMs);
        break;
      case SDLK_COMMA:
        if (session_.paused()) session_.seek(at - kTickMs);
        break;
      case SDLK_PERIOD:
        if (session_.paused()) session_.seek(at + kTickMs);
        break;
      case SDLK_LEFTBRACKET:
        session_.seek(previousScene(at));
        break;
      case SDLK_RIGHTBRACKET:
        if (const std::int64_t next = nextScene(at); next >= 0) session_.seek(next);
        break;
      case SDLK_HOME:
        session_.seek(0);
        break;
      default:
        return;
    }
    overlayUntil_ = window_.nowMs() + kOverlayMs;
  }

  std::int64_t nextScene(std::int64_t at) const {
    std::int64_t best = -1;
    for (std::int64_t s : session_.scenes()) {
      if (s > at && (best < 0 || s < best)) best = s;
    }
    return best;
  }

  // Within a second of a scene's start, the one before it.
  std::int64_t previousScene(std::int64_t at) const {
    std::int64_t best = 0;
    for (std::int64_t s : session_.scenes()) {
      if (s >= 0 && s < at - 1000 && s > best) best = s;
    }
    return best;
  }

  bool overlayWanted() { return session_.paused() || window_.nowMs() < overlayUntil_; }

  // The engine draws straight in the image the window shows, when there is
  // one, while the viewer draws nothing over it.
  void offerScreen() {
    const SharedImage image = window_.sharedImage();
    const bool offer =
        image.segment >= 0 && image.pixels == shown_.view().pixels && !overlayWanted() && !closing_;
    session_.offerScreen(offer ? image.segment : -1, image.stridePixels);
  }

  void updateOverlay(std::int64_t at) {
    const bool up = overlayWanted();
    if (!up) {
      if (overlayShown_) shown_.overlay(0, nullptr, &changed_);
      overlayShown_ = false;
      return;
    }
    // Redrawn as the time it shows moves on, a hundredth at a time.
    const std::int64_t shownAt = at / 10;
    if (overlayShown_ && shownAt == overlayAt_ && session_.paused() == overlayPaused_) return;
    // Not over what the engine is still drawing.
    session_.offerScreen(-1, 0);
    if (!session_.takeScreenBack()) return;
    overlayShown_ = true;
    overlayAt_ = shownAt;
    overlayPaused_ = session_.paused();
    OverlayState state;
    state.positionMs = at;
    state.lengthMs = session_.lengthMs();
    state.paused = session_.paused();
    // The painter is kept and called again as pictures reach the band, by
    // when the session's scene list may have grown and moved: it keeps a
    // copy of its own.
    std::vector<std::int64_t> scenes = session_.scenes();
    shown_.overlay(
        overlayHeight(),
        [state, scenes = std::move(scenes)](std::uint32_t* band, int stride, int width,
                                            int height) {
          OverlayState drawn = state;
          drawn.scenes = scenes;
          paintOverlay(drawn, band, stride, width, height);
        },
        &changed_);
  }

  void mouseMove(int x, int y) override { send(InputEvent::Kind::Move, x, y); }
  void mouseButton(int x, int y, bool down) override {
    send(down ? InputEvent::Kind::Press : InputEvent::Kind::Release, x, y);
  }
  void key(int vk, bool down, bool alt) override {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.vk = vk;
    e.down = down;
    e.alt = alt;
    session_.input(e);
  }
  void requestClose() override {
    if (closing_) return;
    closing_ = true;
    session_.close();
  }
  bool lendScreen(std::uint32_t* pixels, int stridePixels) override {
    // The screen moves out of memory the engine may be drawing in.
    session_.offerScreen(-1, 0);
    session_.takeScreenBack();
    return shown_.lend(pixels, stridePixels);
  }
  std::string mainWindowTitle() override { return session_.title(); }

  void send(InputEvent::Kind kind, int x, int y) {
    InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    session_.input(e);
  }

  Session& session_;
  LiveHost& window_;
  ShownScreen shown_;
  std::vector<PixelRect> changed_;
  bool closing_ = false;
  std::int64_t overlayUntil_ = 0;
  bool overlayShown_ = false;
  std::int64_t overlayAt_ = -1;
  bool overlayPaused_ = false;
  const char* program_;
  bool verbose_;
};

Viewer* g_viewer = nullptr;
Session* g_session = nullptr;
std::string g_recordPath;
ScreenSize g_screen;

bool saveRecording(const Session& session, const std::string& path, const ScreenSize& screen) {
  std::vector<InputEvent> events = session.recording();
  const bool closed = std::any_of(events.begin(), events.end(), [](const InputEvent& e) {
    return e.kind == InputEvent::Kind::Close;
  });
  // However it ended, the recording says when, so a capture of it is as long.
  if (!closed && session.ended()) {
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    close.ms = std::max<std::int64_t>(session.endedMs(), events.empty() ? 0 : events.back().ms);
    events.push_back(close);
  }
  std::string text = recordingText(events);
  text.insert(text.find('\n') + 1, "# recorded at " + std::to_string(screen.width) + "x" +
                                       std::to_string(screen.height) +
                                       "; zanfir-capture --screen " + std::to_string(screen.width) +
                                       "x" + std::to_string(screen.height) +
                                       " --input FILE renders it\n");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

void lastWords() {
  if (g_viewer) g_viewer->closeWithoutDisplay();
  if (g_session && !g_recordPath.empty()) saveRecording(*g_session, g_recordPath, g_screen);
}

}  // namespace

int liveMain(int argc, const char* const* argv, const LiveProgram& live) {
  // Large buffers (whole pictures after a seek, messages) are mapped and go
  // back when freed. Left to itself the allocator raises this bound after
  // the first such free, and the heap of both processes then keeps about
  // 4 MB it no longer uses.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const char* program = live.name;
  const char* noDisplayHint = live.noDisplayHint;
  LiveOptions options;
  options.program = program;
  options.title = program;
  options.drawIcon = live.drawIcon;
  std::string dataDir, recordPath, replayPath, tracePath;
  std::int64_t atMs = 0;
  const auto path = [](std::string* into) {
    return [into](std::string_view v, std::string*) {
      *into = v;
      return true;
    };
  };
  const OptionSpec table[] = {
      {"--screen", "WxH",
       [&](std::string_view v, std::string* why) { return parseScreen(v, &options.screen, why); }},
      {"--data", "DIR", path(&dataDir)},
      {"--present", "WAY",
       [&](std::string_view v, std::string* why) {
         if (parsePresentWay(std::string(v), &options.present)) return true;
         *why = "'" + std::string(v) + "' is not auto, surface or renderer";
         return false;
       }},
      {"--record", "FILE", path(&recordPath)},
      {"--replay", "FILE", path(&replayPath)},
      {"--trace", "FILE", path(&tracePath)},
      {"--at", "SECONDS",
       [&](std::string_view v, std::string* why) {
         if (!parseSecondsMs(v, &atMs, why)) return false;
         // The demo is run there from a second in: hours of it take minutes.
         if (atMs <= kLongestAtMs) return true;
         *why = "at most " + formatSeconds(kLongestAtMs) + " seconds (an hour)";
         return false;
       }},
      {"--verbose", "",
       [&](std::string_view, std::string*) {
         options.verbose = true;
         return true;
       }},
  };
  bool help = false;
  std::string error;
  const auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return 2;
  };
  if (!parseOptions(table, argc, argv, &help, &error)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, error.c_str(), program);
    return 2;
  }
  if (help) {
    std::printf("Usage: %s [OPTION]...\n%s\n%s%s", program, live.about, usage(),
                dataFilesHelp(live.program.dataFiles).c_str());
    return 0;
  }
  // Files named on the command line are the user's, from where they stand.
  Script replay;
  if (!replayPath.empty()) {
    std::string text;
    if (!readInputFile(replayPath, &text, &error) ||
        !replay.addInputText(text, replayPath, &error) ||
        !replay.validate(options.screen, &error)) {
      return fail(error);
    }
  }
  if (!recordPath.empty() && !writable(recordPath, &error)) return fail(error);
  if (!tracePath.empty() && !writable(tracePath, &error)) return fail(error);
  // The run works in the data folder; the outputs stay where they were named.
  char cwd[4096];
  const std::string here = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string();
  for (std::string* p : {&recordPath, &tracePath}) {
    if (!p->empty() && (*p)[0] != '/') *p = here + *p;
  }
  if (!enterDataDir(program, dataDir, live.program.dataFiles)) return 2;

  SessionSetup setup;
  setup.engine.program = live.program;
  setup.engine.screen = options.screen;
  setup.engine.tracePath = tracePath;
  for (int i = 1; i < argc; ++i)
    setup.engine.commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  setup.replay = replay.sorted();
  setup.startMs = atMs;
  // The program's process is a copy of this one: made before SDL starts
  // any thread.
  std::unique_ptr<Session> session = Session::start(setup, &error);
  if (!session) return fail(error);

  std::string why;
  if (!openDisplay(&why)) {
    std::fprintf(stderr, "%s: no display available (%s).%s%s\n", program, why.c_str(),
                 noDisplayHint ? " " : "", noDisplayHint ? noDisplayHint : "");
    return 1;
  }
  int code = 1;
  {
    error.clear();
    std::unique_ptr<LiveHost> window = LiveHost::create(options, &error);
    if (!window) {
      std::fprintf(stderr, "%s: %s.%s%s\n", program, error.c_str(), noDisplayHint ? " " : "",
                   noDisplayHint ? noDisplayHint : "");
      SDL_Quit();
      return 1;
    }
    std::unique_ptr<Playback> playback;
    if (std::unique_ptr<SdlPlayback> sound = SdlPlayback::open(&why)) {
      playback = std::move(sound);
    } else {
      std::fprintf(stderr, "%s: no sound (%s); the demo runs silent, in time\n", program,
                   why.c_str());
      playback = std::make_unique<WallPlayback>();
    }
    playback->restart(atMs);
    if (!session->attach(playback.get(), &error)) {
      std::fprintf(stderr, "%s: %s\n", program, error.c_str());
      playback.reset();
      window.reset();
      SDL_Quit();
      return 1;
    }
    if (atMs > 0) session->setPaused(true);
    Viewer viewer(*session, *window, options.screen, program, options.verbose);
    g_viewer = &viewer;
    g_session = session.get();
    g_recordPath = recordPath;
    g_screen = options.screen;
    onDisplayLost(lastWords);
    viewer.run();
    g_viewer = nullptr;
    code = session->ended() ? session->exitCode() : 1;
    if (!recordPath.empty() && !saveRecording(*session, recordPath, options.screen)) {
      std::fprintf(stderr, "%s: %s: the recording could not be written\n", program,
                   recordPath.c_str());
      code = 2;
    }
    if (!tracePath.empty() && !session->traceWritten()) {
      std::fprintf(stderr, "%s: %s: the trace could not be written whole\n", program,
                   tracePath.c_str());
      code = 2;
    }
    g_session = nullptr;
    playback.reset();
  }
  SDL_Quit();
  return code;
}

}  // namespace host
