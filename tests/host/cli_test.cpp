// The hosts as a user meets them: the real executables, headless, their
// messages, exit codes and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/trace_reader.h"
#include "timeline/timeline.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

using zftest::Invocation;
using zftest::Outcome;
using zftest::Record;
using zftest::run;

// Passes the tag through to zftest::freshDir; the showcase test tags its two runs "_a" and "_b" so
// that their folders stay apart.
fs::path freshDir(const std::string& tag = "") {
  return zftest::freshDir(tag);
}

// Reads the whole file into one string, so byte-for-byte comparisons and header offsets work on it
// directly.
std::string slurp(const fs::path& p) {
  return zftest::readFile(p.string());
}

// The records of a trace file; fails the test if it cannot be read.
std::vector<Record> traceOf(const fs::path& p) {
  std::vector<Record> records;
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a value;
  // callers that need records check for an empty result themselves.
  EXPECT_TRUE(zftest::parseTrace(slurp(p), &records, &error)) << p << ": " << error;
  return records;
}

// True when a record at virtual time t, in milliseconds, on window handle hwnd delivers the
// message. For example, anyRecord(trace, 1000, 1, "WM_COMMAND") looks for the click scripted at 1
// s.
bool anyRecord(const std::vector<Record>& trace, std::int64_t t, std::int64_t hwnd,
               const char* message) {
  for (const Record& r : trace) {
    if (r.t == t && r.hwnd == hwnd && r.delivers(message)) return true;
  }
  return false;
}

// Like anyRecord, but with any time and any window.
bool anyDelivery(const std::vector<Record>& trace, const char* message) {
  for (const Record& r : trace) {
    if (r.delivers(message)) return true;
  }
  return false;
}

// The capture host with the window system's showcase in place of the demo:
// quick to run, and it exists as soon as the window system does.
Outcome captureShowcase(std::vector<std::string> args, const fs::path& cwd,
                        std::map<std::string, std::optional<std::string>> env = {}) {
  // The program path becomes argv[0]; 120 is the time limit handed to run, after which the Outcome
  // reports timedOut.
  args.insert(args.begin(), ZF_CAPTURE_SHOWCASE);
  return run(Invocation{args, cwd.string(), env, 120});
}

TEST(CaptureCommandLine, RefusesBadInputWithOneClearLineBeforeRunning) {
  const fs::path dir = freshDir();
  std::ofstream(dir / "input.txt") << "# clicks\n1 click 10 10\n\n2 click 10\n";
  std::ofstream(dir / "plain-file") << "not a directory";
  // A drag starting 40 ms before the 2 s end is still refused, as the expected message shows.
  std::ofstream(dir / "late.txt") << "1.96 drag 10 10 20 20\n";
  // 2147483647 is INT_MAX; no --screen is given, so the point is checked against the 1024x768
  // screen.
  std::ofstream(dir / "far.txt") << "1 drag 0 0 2147483647 0\n";
  std::ofstream(dir / "huge.txt") << "1 click 10 10\n";
  // (16 << 20) + 1 is 16777217 bytes, one byte past the 16 MB limit; resize_file pads the rest
  // with zeros.
  fs::resize_file(dir / "huge.txt", (16 << 20) + 1);
  fs::create_directories(dir / "old-frames");
  // A frame from an earlier run: --frames on this folder must be refused without --force, and the
  // file must survive.
  std::ofstream(dir / "old-frames" / "frame-000500.png") << "an earlier run's";
  struct Case {
    // The arguments after the program name, and the text that stderr must begin with.
    std::vector<std::string> args;
    std::string expect;
  } cases[] = {
      {{"--screen", "1024by768"}, "zanfir-capture: --screen: '1024by768' is not a size"},
      {{"--screen", "800x400"}, "zanfir-capture: --screen: 800x400 is smaller than the smallest"},
      {{"--click", "1;2;3"}, "zanfir-capture: --click: '1;2;3' is not T,X,Y"},
      {{"--click", "1,-5,3"}, "zanfir-capture: --click 1,-5,3: the point -5,3 lies outside"},
      {{"--input", "input.txt"}, "zanfir-capture: input.txt:4: 'click' takes X Y"},
      {{"--input", "missing.txt"}, "zanfir-capture: missing.txt: cannot be read"},
      {{"--input", "."}, "zanfir-capture: .: is a directory, not a file of input events\n"},
      {{"--input", "/proc/self/mem"}, "zanfir-capture: /proc/self/mem: cannot be read: "},
      {{"--input", "/dev/zero"}, "zanfir-capture: /dev/zero: is not a regular file or a pipe\n"},
      {{"--input", "huge.txt"}, "zanfir-capture: huge.txt: is larger than 16 MB"},
      {{"--click", "2,512,384", "--seconds", "2"},
       "zanfir-capture: --click 2,512,384: input at 2 s, not before the end of the run (2 s)\n"},
      {{"--input", "late.txt", "--seconds", "2"},
       "zanfir-capture: late.txt:1: input at 2 s, not before the end of the run (2 s)\n"},
      {{"--input", "far.txt"},
       "zanfir-capture: far.txt:1: the point 2147483647,0 lies outside the 1024x768 screen\n"},
      {{"--frames", "old-frames"},
       "zanfir-capture: --frames: " + (dir / "old-frames").string() +
           " already holds frames of an earlier run, such as frame-000500.png; --force removes "
           "them first\n"},
      {{"--force"}, "zanfir-capture: --force applies to --frames only\n"},
      {{"--trace", "/nonexistent-dir/t.jsonl"}, "zanfir-capture: --trace: cannot write"},
      {{"--trace", "."}, "zanfir-capture: --trace: " + dir.string() + " is a directory"},
      {{"--wav", "no/such/dir/a.wav"}, "zanfir-capture: --wav: cannot write"},
      {{"--frames", "plain-file"}, "zanfir-capture: --frames: cannot write into"},
      {{"--screenshot", "1:/nonexistent-dir/s.png"}, "zanfir-capture: --screenshot: cannot write"},
      {{"--data", "no-such-dir"}, "zanfir-capture: --data: cannot change to no-such-dir"},
      {{"--fast"}, "zanfir-capture: unknown option '--fast'"},
      {{"--seconds"}, "zanfir-capture: --seconds needs a value"},
  };
  for (const Case& c : cases) {
    const Outcome o = captureShowcase(c.args, dir);
    EXPECT_EQ(o.exitCode, 2) << c.args[0] << ": " << o.err;
    // rfind(expect, 0) == 0 holds only when stderr starts with the expected text.
    EXPECT_EQ(o.err.rfind(c.expect, 0), 0u) << c.args[0] << " said: " << o.err;
    // A run that got going prints a summary with "virtual s", as captureShowcaseFiles checks; its
    // absence shows each refusal came before running.
    EXPECT_EQ(o.err.find("virtual s"), std::string::npos) << c.args[0] << ": it ran";
  }
  // Nothing was left behind by the refused runs, and nothing removed.
  EXPECT_FALSE(fs::exists(dir / "t.jsonl"));
  // The refused --frames run left the earlier frame in place.
  EXPECT_TRUE(fs::exists(dir / "old-frames" / "frame-000500.png"));
}

TEST(CaptureCommandLine, HelpDescribesTheOptions) {
  const Outcome o = captureShowcase({"--help"}, freshDir());
  // Help is printed on stdout and exits with 0, unlike the refusals, which print on stderr and
  // exit with 2.
  EXPECT_EQ(o.exitCode, 0);
  for (const char* option : {"--screen WxH", "--seconds S", "--click T,X,Y", "--input FILE",
                             "--frames DIR", "--screenshot T:FILE", "--wav FILE", "--video FILE",
                             "--trace FILE", "--data DIR", "--force", "Exit status"}) {
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
  }
}

TEST(CaptureCommandLine, VideoWithoutFfmpegFailsBeforeRunning) {
  const fs::path dir = freshDir();
  fs::create_directories(dir / "empty-bin");
  const Outcome o = captureShowcase({"--video", "out.mp4", "--wav", "out.wav", "--seconds", "1"},
                                    dir, {{"PATH", (dir / "empty-bin").string()}});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err, "zanfir-capture: --video needs ffmpeg, which was not found in PATH\n");
  // Neither output is created, so the check happens before any file is opened.
  EXPECT_FALSE(fs::exists(dir / "out.mp4"));
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

// Reads an unsigned little-endian 32-bit value from b[at] through b[at+3], with no bounds check.
// Each byte goes through unsigned char so that bytes of 0x80 or more are not sign-extended. For
// example, bytes 44 AC 00 00 give 44100.
std::uint32_t le32(const std::string& b, std::size_t at) {
  const auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
  };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

struct ShowcaseFiles {
  // The trace is kept both as raw text, for the byte comparison between runs, and as parsed
  // records.
  std::string trace, wav, shot;
  std::vector<Record> records;
  std::vector<std::string> frames;
};

ShowcaseFiles captureShowcaseFiles(const fs::path& dir) {
  const Outcome o = captureShowcase({"--seconds", "2", "--frames", "frames", "--wav", "a.wav",
                                     "--trace", "t.jsonl", "--screenshot", "1.5:shot.png"},
                                    dir);
  // EXPECT rather than ASSERT lets the files still be collected and compared after a failed run.
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.err.find("zanfir-capture: 2.000 virtual s in "), std::string::npos) << o.err;
  ShowcaseFiles f;
  f.trace = slurp(dir / "t.jsonl");
  f.records = traceOf(dir / "t.jsonl");
  f.wav = slurp(dir / "a.wav");
  f.shot = slurp(dir / "shot.png");
  // Collects frame-000000.png, frame-000001.png and so on in order, stopping at the first missing
  // number, so any gap in the numbering shortens the list.
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", i);
    if (!fs::exists(dir / "frames" / name)) break;
    f.frames.push_back(slurp(dir / "frames" / name));
  }
  return f;
}

TEST(ShowcaseCapture, WritesTraceFramesSoundAndScreenshotTheSameEachTime) {
  const ShowcaseFiles a = captureShowcaseFiles(freshDir("_a"));
  // Two seconds: 100 frames of 20 ms and 88200 stereo frames of sound.
  EXPECT_EQ(a.frames.size(), 100u);
  // Two seconds of stereo at 44100 Hz with 4 bytes per frame gives 352800 bytes of sound after the
  // 44-byte header.
  ASSERT_EQ(a.wav.size(), 44u + 2 * 44100 * 4);
  EXPECT_EQ(a.wav.substr(0, 4), "RIFF");
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // sound.
  EXPECT_EQ(le32(a.wav, 4), 36u + 2 * 44100 * 4);
  EXPECT_EQ(a.wav.substr(8, 8), "WAVEfmt ");
  // Offset 24 holds the sample rate, and offset 40 the size of the data chunk.
  EXPECT_EQ(le32(a.wav, 24), 44100u);
  EXPECT_EQ(a.wav.substr(36, 4), "data");
  EXPECT_EQ(le32(a.wav, 40), 2u * 44100 * 4);
  // A PNG signature's bytes 1 to 3 spell "PNG".
  EXPECT_EQ(a.shot.substr(1, 3), "PNG");
  // The start click at 1 s reached the showcase's button (its message box
  // opens), and closing at the end went through the program's own path.
  const std::vector<Record>& trace = a.records;
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(anyRecord(trace, 1000, 1, "WM_COMMAND"));
  EXPECT_TRUE(
      std::any_of(trace.begin(), trace.end(), [](const Record& r) { return r.is("MessageBoxA"); }));
  // The trace ends exactly at the 2000 ms end, with exit status 0.
  EXPECT_EQ(trace.back().line, R"({"t": 2000, "exit": 0})");
  // The screen changed when the box opened, so the frames before and after differ.
  EXPECT_NE(a.frames[49], a.frames[51]);
  EXPECT_EQ(a.frames[10], a.frames[11]);

  const ShowcaseFiles b = captureShowcaseFiles(freshDir("_b"));
  // A second run in its own folder must give identical bytes. EXPECT_TRUE on == keeps a failure
  // from printing whole files.
  EXPECT_TRUE(a.trace == b.trace) << "the traces differ";
  EXPECT_TRUE(a.wav == b.wav) << "the sound differs";
  EXPECT_TRUE(a.shot == b.shot) << "the screenshots differ";
  EXPECT_TRUE(a.frames == b.frames) << "the frames differ";
}

TEST(ShowcaseCapture, ScriptedKeysArriveAtTheirTime) {
  const fs::path dir = freshDir();
  // Text after "#" is a comment in the input file.
  std::ofstream(dir / "input.txt") << "0.5 key Alt+F4  # closes the active window\n";
  const Outcome o = captureShowcase({"--input", "input.txt", "--trace", "t.jsonl"}, dir);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // The run ends at 0.5 s instead of running to its full length.
  EXPECT_NE(o.err.find("the program ended by itself at 0.5 s"), std::string::npos) << o.err;
  const std::vector<Record> trace = traceOf(dir / "t.jsonl");
  // The key press becomes WM_CLOSE on window 1 at 500 ms.
  EXPECT_TRUE(anyRecord(trace, 500, 1, "WM_CLOSE"));
  // Input of its own replaces the start click.
  EXPECT_FALSE(anyDelivery(trace, "WM_COMMAND"));
}

TEST(CaptureEnd, GivesUpOnAProgramThatWillNotClose) {
  const fs::path dir = freshDir();
  const Outcome o = run(
      Invocation{{ZF_CAPTURE_STUBBORN, "--seconds", "1", "--wav", "a.wav"}, dir.string(), {}, 60});
  EXPECT_FALSE(o.timedOut);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.err.find("zanfir-capture: the program did not end when its main window was closed"),
            std::string::npos)
      << o.err;
  // What was recorded is kept, complete.
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 44u + 44100 * 4);
}

TEST(LiveHost, WithoutADisplaySaysSoAndFails) {
  struct Case {
    const char* program;
    const char* expect;
  } cases[] = {
      {ZF_LIVE, "zanfir: no display available"},
      {ZF_LIVE_SHOWCASE, "zanfir-showcase: no display available"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(Invocation{{c.program},
                                     freshDir().string(),
                                     {{"DISPLAY", std::nullopt},
                                      {"WAYLAND_DISPLAY", std::nullopt},
                                      {"SDL_VIDEODRIVER", std::nullopt}},
                                     30});
    EXPECT_FALSE(o.timedOut) << c.program;
    EXPECT_NE(o.exitCode, 0) << c.program;
    EXPECT_EQ(o.err.rfind(c.expect, 0), 0u) << o.err;
    // The first newline is the last character, so the message is exactly one line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    // Only the demo's case, whose message starts "zanfir:", must also mention zanfir-capture.
    if (std::string(c.expect).rfind("zanfir:", 0) == 0) {
      EXPECT_NE(o.err.find("zanfir-capture"), std::string::npos) << o.err;
    }
  }
}

TEST(LiveHost, HelpSaysWhatItDoesAndWhereItsFilesAre) {
  struct Case {
    const char* program;
    const char* usage;
    bool dataFiles;
  } cases[] = {
      {ZF_LIVE, "Usage: zanfir [OPTION]...\nShows the demo", true},
      {ZF_LIVE_SHOWCASE, "Usage: zanfir-showcase [OPTION]...\nShows the window system", false},
  };
  for (const Case& c : cases) {
    const Outcome o = run(Invocation{{c.program, "--help"}, freshDir().string(), {}, 30});
    EXPECT_EQ(o.exitCode, 0) << c.program;
    EXPECT_EQ(o.out.rfind(c.usage, 0), 0u) << o.out;
    for (const char* option : {"--screen WxH", "--data DIR", "--help"}) {
      EXPECT_NE(o.out.find(option), std::string::npos) << c.program << ": " << option;
    }
    // Only the demo's help names its data files; the showcase's help must not.
    EXPECT_EQ(o.out.find("\nData files: sondrel4.s3m and quimbel2.bmp") != std::string::npos,
              c.dataFiles)
        << o.out;
  }
}

// From a directory without the data files: ZANFIR_DATA, or the build tree's
// data folder beside the program; --data names the only place, and a
// missing file is a warning naming it.
TEST(DemoCapture, FindsItsDataFromAnywhere) {
  const fs::path empty = freshDir("_empty");
  // A copy of the program with nothing beside it, and a copy of the data
  // only ZANFIR_DATA leads to.
  const fs::path alone = freshDir("_alone") / "bin" / "zanfir-capture";
  const fs::path data = freshDir("_data");
  fs::create_directories(alone.parent_path());
  fs::copy_file(ZF_CAPTURE, alone);
  for (const char* name : {"sondrel4.s3m", "quimbel2.bmp"}) {
    fs::copy_file(fs::path(ZF_DATA_DIR) / name, data / name);
  }
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::optional<std::string> environment;
    bool songLoads;
    std::string warning;
  } cases[] = {
      {"ZANFIR_DATA", ZF_CAPTURE, {}, ZF_DATA_DIR, true, ""},
      {"the build tree", ZF_CAPTURE, {}, std::nullopt, true, ""},
      {"ZANFIR_DATA alone", alone.string(), {}, data.string(), true, ""},
      {"nothing but ZANFIR_DATA finds the copy",
       alone.string(),
       {},
       std::nullopt,
       false,
       "zanfir-capture: warning: no folder holds every data file"},
      {"--data over ZANFIR_DATA",
       ZF_CAPTURE,
       {"--data", empty.string()},
       ZF_DATA_DIR,
       false,
       "zanfir-capture: warning: sondrel4.s3m is not in " + empty.string() +
           "; the demo runs without it\n"},
  };
  for (const Case& c : cases) {
    const fs::path dir = freshDir();
    std::vector<std::string> args{c.program, "--seconds", "2", "--trace", "t.jsonl"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A std::nullopt environment value removes ZANFIR_DATA, so that the other places are the ones
    // tried.
    const Outcome o = run(Invocation{args, dir.string(), {{"ZANFIR_DATA", c.environment}}, 120});
    EXPECT_EQ(o.exitCode, 0) << c.what << ": " << o.err;
    if (c.warning.empty()) {
      EXPECT_EQ(o.err.find("warning"), std::string::npos) << c.what << ": " << o.err;
    } else {
      EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.what << ": " << o.err;
    }
    const std::vector<Record> trace = traceOf(dir / "t.jsonl");
    const auto load = std::find_if(trace.begin(), trace.end(),
                                   [](const Record& r) { return r.is("FMUSIC_LoadSong"); });
    ASSERT_NE(load, trace.end()) << c.what;
    // A nonzero return from FMUSIC_LoadSong counts as the song having loaded. Each case must trace
    // a load attempt, even those without the song.
    EXPECT_EQ(load->ret.i != 0, c.songLoads) << c.what << ": " << load->line;
  }
}

TEST(DemoCapture, TwoMinutesShowEveryStageInOrderAndEndCleanly) {
  const fs::path dir = freshDir();
  const Outcome o = run(Invocation{{ZF_CAPTURE, "--data", ZF_DATA_DIR, "--trace",
                                    (dir / "t.jsonl").string(), "--seconds", "120"},
                                   dir.string(),
                                   {},
                                   600});
  ASSERT_FALSE(o.timedOut);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // Any warning here means a data file was not found.
  EXPECT_EQ(o.err.find("warning"), std::string::npos) << "data files missing: " << o.err;
  const std::vector<Record> trace = traceOf(dir / "t.jsonl");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().line, R"({"t": 120000, "exit": 0})");

  // The texts painted, one entry per change, follow the scene table.
  std::vector<std::string> expected;
  for (const SceneEntry& e : SceneTable) {
    // Runs of equal text are collapsed, so entries A, A, B, A become A, B, A. The painted texts
    // are collapsed the same way, so that repaints do not count as changes.
    if (expected.empty() || expected.back() != e.text) expected.push_back(e.text);
  }
  std::vector<std::string> painted;
  std::vector<std::int64_t> switches;
  for (const Record& r : trace) {
    if (r.is("TextOutA")) {
      // str(3) is the fourth argument of TextOutA, the string it paints.
      if (painted.empty() || painted.back() != r.str(3)) painted.push_back(r.str(3));
    } else if (r.is("InvalidateRect")) {
      // Each InvalidateRect is taken as a scene switch at its virtual time.
      switches.push_back(r.t);
    }
  }
  EXPECT_EQ(painted, expected);
  // Each switch after the first entry is applied by its own tick.
  EXPECT_EQ(switches.size(), static_cast<std::size_t>(SceneCount - 1));
  // Strictly increasing times mean no two switches share a tick.
  for (std::size_t i = 1; i < switches.size(); ++i) EXPECT_LT(switches[i - 1], switches[i]);
}

}  // namespace
}  // namespace hosttest
