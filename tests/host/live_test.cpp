// The live program on a virtual X server, as a user meets it: it shows what
// the capture tool shows, also after its window was resized, it ends with
// one line when the server goes away, Ctrl+C or SIGTERM close it the way
// closing its window does, and a run with clicks, a drag, a pause and a
// seek is the capture of its recording.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/host/cli/args.h"
#include "tests/e2e/capture.h"
#include "tests/host/x_screen.h"
#include "tests/support/run_program.h"

namespace hosttest {

using zftest::Invocation;
using zftest::Outcome;
using zftest::Process;
using zftest::run;
namespace {

namespace fs = std::filesystem;

// Start-up on a loaded machine can be slow; these bound hangs, not speed.
constexpr int kStartSeconds = 120;
constexpr int kEndSeconds = 60;

std::string onPath(const std::string& name) {
  std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path p = fs::path(dir) / name;
    if (fs::exists(p)) return p.string();
  }
  return "";
}

// An Xvfb of the emulated screen's size, so the window is shown 1:1 at the
// top left and the start button lies in the middle of the X screen.
class VirtualDisplay {
 public:
  // `extra`: more of the server's options.
  explicit VirtualDisplay(const std::vector<std::string>& extra = {})
      : server_(Invocation{serverArgs(extra), "", {}, kEndSeconds}) {
    // Xvfb picks a free display itself and writes its number once ready.
    if (server_.waitForOutput("\n", kStartSeconds)) {
      name_ = ":" + server_.outSoFar().substr(0, server_.outSoFar().find('\n'));
    }
  }
  const std::string& name() const { return name_; }
  // Ends the server, as when a user's session goes away.
  void end() {
    server_.signal(SIGTERM);
    server_.finish();
  }
  bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), onPath("xdotool"));
    return run(Invocation{args, "", {{"DISPLAY", name_}}, kEndSeconds}).exitCode == 0;
  }

 private:
  static std::vector<std::string> serverArgs(const std::vector<std::string>& extra) {
    std::vector<std::string> args{onPath("Xvfb"), "-displayfd", "1",  "-screen", "0",
                                  "1024x768x24",  "-nolisten",  "tcp"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  Process server_;
  std::string name_;
};

// Without `sound`, SDL finds no sound device, as on a machine without one.
Invocation liveOn(const std::string& display, const std::vector<std::string>& extra = {},
                  bool sound = true) {
  std::vector<std::string> args{ZF_LIVE, "--verbose", "--data", ZF_DATA_DIR};
  args.insert(args.end(), extra.begin(), extra.end());
  return Invocation{args,
                    "",
                    {{"DISPLAY", display},
                     // A sound device of SDL's own that plays into nothing, so
                     // an audio thread runs as on a machine with sound.
                     {"SDL_AUDIODRIVER", sound ? "dummy" : "none-here"},
                     // For sanitizer builds: libraries' leaks that are not ours.
                     {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" ZF_LSAN_SUPPRESSIONS},
                     {"WAYLAND_DISPLAY", std::nullopt},
                     {"SDL_VIDEODRIVER", std::nullopt}},
                    kEndSeconds};
}

// Starts the demo on `display`, and with `click` presses its start button so
// the music and the timer run.
void startDemo(VirtualDisplay& display, Process& live, bool click) {
  ASSERT_TRUE(live.started());
  ASSERT_TRUE(live.waitForOutput("through the window surface", kStartSeconds))
      << "no window: " << live.outSoFar();
  if (click) {
    // A click before the window is on the screen goes to the root window.
    ASSERT_TRUE(display.xdotool({"search", "--sync", "--onlyvisible", "--name", "zanfir"}));
    ASSERT_TRUE(display.xdotool({"mousemove", "512", "384", "click", "1"}));
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  ASSERT_TRUE(live.running());
}

// Screen pixels of the X server's root window that differ from `expected`,
// or -1 when the server cannot be read or differs in size.
long differingPixels(const std::string& display, const e2e::Image& expected) {
  XScreen shown;
  if (!readRootWindow(display, &shown) || shown.width != expected.width ||
      shown.height != expected.height) {
    return -1;
  }
  long differing = 0;
  std::size_t i = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) differing += shown.pixels[i++] != expected.at(x, y);
  }
  return differing;
}

// Pixels that differ from `expected` above the viewer's overlay, which
// covers the bottom while paused.
long differingAboveOverlay(const XScreen& shown, const e2e::Image& expected) {
  long differing = 0;
  for (int y = 0; y < shown.height - 60; ++y) {
    for (int x = 0; x < shown.width; ++x)
      differing += shown.pixels[static_cast<std::size_t>(y) * shown.width + x] != expected.at(x, y);
  }
  return differing;
}

// Polls until the display shows `expected` (true) or `seconds` pass; the
// last count of differing pixels is left in `differing`.
bool showsWithin(const std::string& display, const e2e::Image& expected, int seconds,
                 long* differing) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    *differing = differingPixels(display, expected);
    if (*differing == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Shows the live demo on a new server and compares it with `expected`,
// before, while and after its window is shrunk.
void showsTheCapturesPicture(bool shared, const e2e::Image& expected) {
  VirtualDisplay display(shared ? std::vector<std::string>{}
                                : std::vector<std::string>{"-extension", "MIT-SHM"});
  ASSERT_NE(display.name(), "") << "Xvfb did not start";
  Process live(liveOn(display.name()));
  startDemo(display, live, false);
  EXPECT_NE(live.outSoFar().find(shared ? "drawn in memory shared with the X server"
                                        : "no shared image: the X server shares no memory"),
            std::string::npos)
      << live.outSoFar();
  long differing = 0;
  EXPECT_TRUE(showsWithin(display.name(), expected, kEndSeconds, &differing))
      << differing << " pixels differ from the capture tool's";
  // Shrunk, the screen is scaled down and letterboxed; back at its own
  // size, the picture is whole again.
  const std::string window = "%@";
  ASSERT_TRUE(display.xdotool({"search", "--sync", "--onlyvisible", "--name", "zanfir",
                               "windowsize", window, "800", "600"}));
  EXPECT_FALSE(showsWithin(display.name(), expected, 1, &differing));
  EXPECT_GT(differing, 0);
  ASSERT_TRUE(display.xdotool({"search", "--sync", "--onlyvisible", "--name", "zanfir",
                               "windowsize", window, "1024", "768"}));
  EXPECT_TRUE(showsWithin(display.name(), expected, kEndSeconds, &differing))
      << differing << " pixels differ after the window came back to the screen's size";
  ASSERT_TRUE(live.running()) << live.outSoFar();
  live.signal(SIGTERM);
  const Outcome o = live.finish();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  display.end();
}

TEST(LiveOnXvfb, ShowsTheCaptureToolsPictureAlsoAfterTheWindowWasResized) {
  ASSERT_NE(onPath("Xvfb"), "") << "Xvfb is missing; scripts/setup.sh installs it";
  // The start screen, unclicked (a click on the desktop stands in for the
  // capture tool's own click on the start button).
  e2e::TempDir dir;
  std::string errors;
  ASSERT_EQ(e2e::runCapture({"--seconds", "2", "--click", "1.9,5,5", "--screenshot",
                             "1:" + dir.file("start.png")},
                            &errors),
            0)
      << errors;
  e2e::Image expected;
  ASSERT_TRUE(e2e::readPng(dir.file("start.png"), &expected, &errors)) << errors;

  // A server that shares memory with its clients gets the picture put from
  // there; one that does not (as over a network) gets SDL's window surface.
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "memory shared with the server" : "a server without MIT-SHM");
    showsTheCapturesPicture(shared, expected);
  }
}

TEST(LiveOnXvfb, SaysSoInOneLineAndFailsWhenTheDisplayGoesAway) {
  ASSERT_NE(onPath("Xvfb"), "") << "Xvfb is missing; scripts/setup.sh installs it";
  for (const bool click : {false, true}) {
    SCOPED_TRACE(click ? "while the demo runs" : "at the start screen");
    VirtualDisplay display;
    ASSERT_NE(display.name(), "") << "Xvfb did not start";
    e2e::TempDir dir;
    Process live(liveOn(display.name(), {"--record", dir.file("rec.txt")}));
    startDemo(display, live, click);
    display.end();
    const Outcome o = live.finish();
    EXPECT_FALSE(o.timedOut) << "still running without its display";
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "zanfir: the display " + display.name() + " went away; ending.\n");
    // What was watched is kept, up to the end.
    EXPECT_NE(zftest::readFile(dir.file("rec.txt")).find(" close"), std::string::npos);
  }
}

TEST(LiveOnXvfb, SigintAndSigtermCloseTheDemoAsItsWindowWould) {
  ASSERT_NE(onPath("Xvfb"), "") << "Xvfb is missing; scripts/setup.sh installs it";
  struct Case {
    int signal;
    bool click;
  } cases[] = {{SIGTERM, false}, {SIGINT, true}, {SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                 (c.click ? " while the demo runs" : " at the start screen"));
    VirtualDisplay display;
    ASSERT_NE(display.name(), "") << "Xvfb did not start";
    Process live(liveOn(display.name()));
    startDemo(display, live, c.click);
    live.signal(c.signal);
    const Outcome o = live.finish();
    // The demo's own ending: its main window got WM_CLOSE and it quit with
    // 0; a process the signal ended would have no exit code.
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    display.end();
  }
}

TEST(LiveOnXvfb, ARecordedRunWithASeekBackIsTheCaptureOfItsRecording) {
  ASSERT_NE(onPath("Xvfb"), "") << "Xvfb is missing; scripts/setup.sh installs it";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "Xvfb did not start";
  e2e::TempDir dir;
  const std::string recording = dir.file("rec.txt");
  const std::string liveTrace = dir.file("live.trace");
  Process live(liveOn(display.name(), {"--record", recording, "--trace", liveTrace}));
  startDemo(display, live, true);
  // The main window, by its caption, and then a pause, a seek back and on.
  ASSERT_TRUE(display.xdotool({"mousemove", "400", "193", "mousedown", "1", "mousemove", "430",
                               "230", "mousemove", "470", "260", "mouseup", "1"}));
  // Far enough on for the seek back to land after the drag.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  ASSERT_TRUE(display.xdotool({"key", "F8"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(display.xdotool({"key", "Prior"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(display.xdotool({"key", "F8"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(display.xdotool({"mousemove", "600", "500", "click", "1"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  live.signal(SIGTERM);
  const Outcome o = live.finish();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.err, "");
  display.end();

  const std::string rec = zftest::readFile(recording);
  // Which of them the run kept depends on how fast the machine ran it: a
  // click after the seek back takes over from what followed it.
  for (const char* event : {" press ", " release ", " close"})
    EXPECT_NE(rec.find(event), std::string::npos) << event << " missing from\n" << rec;
  std::string errors;
  ASSERT_EQ(e2e::runCapture({"--input", recording, "--trace", dir.file("capture.trace")}, &errors),
            0)
      << errors;
  const std::string watched = zftest::readFile(liveTrace);
  EXPECT_NE(watched.find("WM_TIMER"), std::string::npos) << rec;
  EXPECT_TRUE(watched == zftest::readFile(dir.file("capture.trace")))
      << "the live run's trace is not the capture's of its recording:\n"
      << rec;

  // Played back, the recording is the same run again, ending where it did.
  VirtualDisplay again;
  Process replay(
      liveOn(again.name(), {"--replay", recording, "--trace", dir.file("replay.trace")}));
  const Outcome r = replay.finish();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(zftest::readFile(dir.file("replay.trace")) == watched)
      << "the replay's trace is not the live run's";
  again.end();
}

TEST(LiveOnXvfb, OpensPausedAtTheMomentGivenShowingThatPicture) {
  ASSERT_NE(onPath("Xvfb"), "") << "Xvfb is missing; scripts/setup.sh installs it";
  e2e::TempDir dir;
  std::string errors;
  ASSERT_EQ(
      e2e::runCapture({"--seconds", "41", "--screenshot", "40.5:" + dir.file("at.png")}, &errors),
      0)
      << errors;
  e2e::Image expected;
  ASSERT_TRUE(e2e::readPng(dir.file("at.png"), &expected, &errors)) << errors;
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "Xvfb did not start";
  Process live(liveOn(display.name(), {"--at", "40.5"}));
  // Paused, the overlay covers the bottom; above it is the picture, and it
  // stays as it is.
  const auto above = [&](long* differing) {
    XScreen shown;
    if (!readRootWindow(display.name(), &shown) || shown.width != expected.width) return false;
    *differing = differingAboveOverlay(shown, expected);
    return true;
  };
  long differing = -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kEndSeconds);
  while (std::chrono::steady_clock::now() < end && !(above(&differing) && differing == 0))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(differing, 0) << "pixels differ from the capture tool's at 40.5 s";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(above(&differing));
  EXPECT_EQ(differing, 0) << "the picture moved on while paused";
  live.signal(SIGTERM);
  const Outcome o = live.finish();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  display.end();
}

TEST(LiveCommandLine, TellsOfThePresentWaysAndRefusesOthers) {
  const Outcome help = run(Invocation{{ZF_LIVE, "--help"}, "", {}, kEndSeconds});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--present WAY", "--verbose", "SIGTERM"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // Refused before any display is looked for.
  struct Case {
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
      {{"--present", "gpu"}, "zanfir: --present: 'gpu' is not auto, surface or renderer"},
      {{"--present=Surface"}, "zanfir: --present: 'Surface' is not auto, surface or renderer"},
      {{"--present"}, "zanfir: --present needs a value"},
      {{"--verbose=yes"}, "zanfir: --verbose takes no value"},
      {{"--presnt", "auto"}, "zanfir: unknown option '--presnt'"},
      {{"--at", "soon"}, "zanfir: --at: 'soon' is not a number of seconds such as 2 or 2.5"},
      {{"--at", "3600.001"}, "zanfir: --at: at most 3600 seconds (an hour)"},
  };
  for (Case& c : cases) {
    c.args.insert(c.args.begin(), ZF_LIVE);
    const Outcome o = run(Invocation{c.args, "", {{"DISPLAY", std::nullopt}}, kEndSeconds});
    EXPECT_EQ(o.exitCode, 2) << c.args[1];
    EXPECT_EQ(o.err, c.expect + "\nTry 'zanfir --help'.\n");
  }
  // Files it cannot use are refused before the window opens.
  e2e::TempDir dir;
  std::ofstream(dir.file("bad.txt")) << "1 click 10\n";
  const struct {
    std::vector<std::string> args;
    std::string expect;
  } files[] = {
      {{"--replay", dir.file("none.txt")}, dir.file("none.txt") + ": cannot be read"},
      {{"--replay", dir.file("bad.txt")}, dir.file("bad.txt") + ":1: 'click' takes X Y"},
      {{"--record", dir.file("no/such/dir/rec.txt")},
       dir.file("no/such/dir/rec.txt") + ": cannot be written"},
      {{"--trace", dir.file("no/such/dir/t")}, dir.file("no/such/dir/t") + ": cannot be written"},
  };
  for (const auto& f : files) {
    std::vector<std::string> args{ZF_LIVE};
    args.insert(args.end(), f.args.begin(), f.args.end());
    const Outcome o = run(Invocation{args, "", {{"DISPLAY", std::nullopt}}, kEndSeconds});
    EXPECT_EQ(o.exitCode, 2) << f.args[1];
    EXPECT_EQ(o.err.rfind("zanfir: " + f.expect, 0), 0u) << o.err;
  }
}

TEST(LiveOnXvfb, WithoutSoundTheProgramDrawsWhereItIsShownAndPausesOnTheCapturesPicture) {
  ASSERT_NE(onPath("Xvfb"), "") << "Xvfb is missing; scripts/setup.sh installs it";
  VirtualDisplay display;
  ASSERT_NE(display.name(), "") << "Xvfb did not start";
  e2e::TempDir dir;
  const std::string recording = dir.file("rec.txt");
  Process live(liveOn(display.name(), {"--record", recording}, false));
  startDemo(display, live, true);
  EXPECT_TRUE(live.waitForOutput("draws straight into the image shown", kStartSeconds))
      << live.outSoFar();
  // Paused, the viewer's overlay is drawn once the program has let go of the
  // image; resumed, the program draws there again once the overlay is gone.
  for (int pause = 0; pause < 2; ++pause) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(display.xdotool({"key", "F8"}));
    if (pause == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_TRUE(display.xdotool({"key", "F8"}));
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  XScreen shown;
  ASSERT_TRUE(readRootWindow(display.name(), &shown));
  live.signal(SIGTERM);
  const Outcome o = live.finish();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.err.find("no sound"), std::string::npos) << o.err;
  display.end();

  // Closed while paused, the program received the close a millisecond after
  // the instant it stood at.
  std::string rec = zftest::readFile(recording);
  const std::size_t closeAt = rec.rfind('\n', rec.size() - 2) + 1;
  ASSERT_NE(rec.find(" close", closeAt), std::string::npos) << rec;
  std::int64_t closedMs = 0;
  std::string why;
  ASSERT_TRUE(
      host::parseSecondsMs(rec.substr(closeAt, rec.find(' ', closeAt) - closeAt), &closedMs, &why))
      << why;
  rec.erase(closeAt);
  std::ofstream(dir.file("input.txt")) << rec;
  // The picture of that instant, or of the tick before it when the program
  // had not caught up with the clock when it let go.
  const std::int64_t stoodAt = closedMs - 1;
  std::string errors;
  ASSERT_EQ(e2e::runCapture(
                {"--input", dir.file("input.txt"), "--seconds", std::to_string(stoodAt / 1000 + 2),
                 "--screenshot", host::formatSeconds(stoodAt) + ":" + dir.file("at.png"),
                 "--screenshot", host::formatSeconds(stoodAt - 20) + ":" + dir.file("before.png")},
                &errors),
            0)
      << errors;
  long fewest = -1;
  for (const char* name : {"at.png", "before.png"}) {
    e2e::Image expected;
    ASSERT_TRUE(e2e::readPng(dir.file(name), &expected, &errors)) << errors;
    ASSERT_EQ(shown.width, expected.width);
    const long differing = differingAboveOverlay(shown, expected);
    if (fewest < 0 || differing < fewest) fewest = differing;
  }
  EXPECT_EQ(fewest, 0) << "the paused picture is not the capture's at " << stoodAt << " ms\n"
                       << rec;
}

}  // namespace
}  // namespace hosttest
