// The capture tool meeting the faults a long capture meets: an encoder that
// dies or fails, Ctrl+C, a disk that fills, a pipe for the sound. Whatever
// happens, it ends, says what went wrong, and the files it leaves are whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/trace_reader.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

using zftest::Invocation;
using zftest::Outcome;

constexpr int kRate = 44100;  // the showcase plays nothing: silence at this rate

std::uint32_t le32(const std::string& b, std::size_t at) {
  const auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
  };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

// A WAV whose header says how much sound follows, and as much does.
void expectWholeWav(const fs::path& p, std::optional<std::int64_t> frames = std::nullopt) {
  const std::string wav = zftest::readFile(p.string());
  ASSERT_GE(wav.size(), 44u) << p;
  EXPECT_EQ(le32(wav, 4), wav.size() - 8) << p;
  EXPECT_EQ(le32(wav, 40), wav.size() - 44) << p;
  EXPECT_GT(wav.size(), 44u) << p;
  if (frames) {
    EXPECT_EQ(static_cast<std::int64_t>(wav.size() - 44), *frames * 4) << p;
  }
}

// A trace of whole records that ends with the program's exit.
void expectWholeTrace(const fs::path& p) {
  std::vector<zftest::Record> records;
  std::string error;
  ASSERT_TRUE(zftest::parseTrace(zftest::readFile(p.string()), &records, &error))
      << p << ": " << error;
  ASSERT_FALSE(records.empty()) << p;
  EXPECT_NE(records.back().line.find("\"exit\": 0}"), std::string::npos) << records.back().line;
}

// A folder holding only an executable `ffmpeg` with this shell script.
fs::path fakeEncoder(const std::string& script) {
  const fs::path bin = zftest::freshDir("_bin");
  const fs::path ffmpeg = bin / "ffmpeg";
  std::ofstream(ffmpeg) << "#!/bin/sh\n" << script << "\n";
  fs::permissions(ffmpeg, fs::perms::owner_all);
  return bin;
}

Invocation showcase(std::vector<std::string> args, const fs::path& cwd,
                    std::map<std::string, std::optional<std::string>> env = {}) {
  args.insert(args.begin(), ZF_CAPTURE_SHOWCASE);
  return Invocation{args, cwd.string(), env, 120};
}

// Waits until `p` holds more than `bytes`, at most a minute.
bool waitForSize(const fs::path& p, std::uintmax_t bytes) {
  for (int i = 0; i < 6000; ++i) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (!ec && size > bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool waitForFile(const fs::path& p) {
  for (int i = 0; i < 6000 && !fs::exists(p); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(p);
}

// ffmpeg's input: the pictures on its standard input, the sound on
// descriptor 3. A shell runs a background list with its input from
// /dev/null, so the pictures are read through a copy of the descriptor.
constexpr const char* kReadBoth = "exec 4<&0; cat <&4 >/dev/null & cat <&3 >/dev/null; wait";

TEST(CaptureFaults, AnEncoderThatFailsOrEndsEarlyIsReportedAndTheRestFinished) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> said;
  } cases[] = {
      {"ends early",
       "head -c 100000 >/dev/null; exit 3",
       {"zanfir-capture: --video: ffmpeg ended early (exit status 3) while encoding "}},
      {"is killed",
       "head -c 100000 >/dev/null; kill -9 $$",
       {"zanfir-capture: --video: ffmpeg ended early (killed by signal 9 (SIGKILL)) while "
        "encoding "}},
      // As ffmpeg does on a write error: it says so, stops reading the
      // pictures and waits for the sound to end before it exits.
      {"stops reading after an error",
       "echo 'Error writing trailer: No space left on device' >&2; exec cat <&3 >/dev/null",
       {"zanfir-capture: --video: ffmpeg ended early (exit status 0) while encoding ",
        "\nffmpeg: Error writing trailer: No space left on device\n"}},
      // As ffmpeg without -xerror did on a full disk: all read, the file
      // unfinished, exit status 0.
      {"fails on its last write",
       std::string(kReadBoth) + "; echo 'Error writing trailer: No space left on device' >&2",
       {"zanfir-capture: --video: ffmpeg failed while encoding ",
        "v.mp4 (exit status 0)\nffmpeg: Error writing trailer: No space left on device\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = zftest::freshDir();
    const fs::path bin = fakeEncoder(c.script);
    const Outcome o = zftest::run(
        showcase({"--video", "v.mp4", "--wav", "w.wav", "--trace", "t.jsonl", "--seconds", "3"},
                 dir, {{"PATH", bin.string() + ":/usr/bin:/bin"}}));
    ASSERT_FALSE(o.timedOut);
    EXPECT_EQ(o.exitCode, 2) << o.err;
    for (const std::string& s : c.said) EXPECT_NE(o.err.find(s), std::string::npos) << o.err;
    // The other outputs went on to the end.
    expectWholeWav(dir / "w.wav", 3 * kRate);
    expectWholeTrace(dir / "t.jsonl");
  }
}

// Stopped as the live program is: where it stands, every output finished,
// and an exit status that says so.
TEST(CaptureFaults, ASignalStopsTheRunAndEveryOutputIsFinished) {
  struct Case {
    int signal;
    const char* name;
    int exitCode;
  } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = zftest::freshDir();
    zftest::Process p(showcase(
        {"--seconds", "6000", "--wav", "w.wav", "--trace", "t.jsonl", "--frames", "f"}, dir));
    ASSERT_TRUE(waitForSize(dir / "w.wav", 1 << 20));
    p.signal(c.signal);
    const Outcome o = p.finish();
    ASSERT_FALSE(o.timedOut);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_NE(o.err.find(std::string("zanfir-capture: stopped by ") + c.name + " at "),
              std::string::npos)
        << o.err;
    expectWholeWav(dir / "w.wav");
    expectWholeTrace(dir / "t.jsonl");
    for (const auto& entry : fs::directory_iterator(dir / "f")) {
      EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    }
  }
}

TEST(CaptureFaults, ASecondSignalEndsTheToolAtOnce) {
  const fs::path dir = zftest::freshDir();
  // Slow to finish the file once its input has ended.
  const fs::path bin = fakeEncoder(std::string(kReadBoth) + "; touch '" +
                                   (dir / "inputs-ended").string() + "'; sleep 20");
  zftest::Process p(showcase({"--seconds", "6000", "--wav", "w.wav", "--video", "v.mp4"}, dir,
                             {{"PATH", bin.string() + ":/usr/bin:/bin"}}));
  ASSERT_TRUE(waitForSize(dir / "w.wav", 1 << 20));
  p.signal(SIGINT);
  ASSERT_TRUE(waitForFile(dir / "inputs-ended"));
  p.signal(SIGINT);
  const Outcome o = p.finish();
  ASSERT_FALSE(o.timedOut);
  EXPECT_EQ(o.exitCode, -1) << "it finished the video first: " << o.err;
}

TEST(CaptureFaults, ForceClearsTheFramesOfAnEarlierRun) {
  const fs::path dir = zftest::freshDir();
  fs::create_directories(dir / "f");
  for (const char* name : {"frame-000500.png", "frame-000001.png.part", "notes.txt"}) {
    std::ofstream(dir / "f" / name) << "an earlier run's";
  }
  const Outcome o = zftest::run(showcase({"--frames", "f", "--force", "--seconds", "1"}, dir));
  EXPECT_EQ(o.exitCode, 0) << o.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "f")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 51u);
  EXPECT_EQ(names.front(), "frame-000000.png");
  EXPECT_EQ(names[49], "frame-000049.png");
  EXPECT_EQ(names.back(), "notes.txt");  // not a frame: left alone
}

// A disk that fills while frames are written, as a limit on the size of a
// file: frames up to the first too large are whole, and counted.
TEST(CaptureFaults, FramesOnAFullDiskAreCountedAndNoneIsLeftHalfWritten) {
  const fs::path dir = zftest::freshDir();
  const std::vector<std::string> capture = {ZF_CAPTURE, "--data", ZF_DATA_DIR, "--seconds", "3"};
  std::vector<std::string> args = capture;
  args.insert(args.end(), {"--frames", "all"});
  ASSERT_EQ(zftest::run(Invocation{args, dir.string(), {}, 120}).exitCode, 0);
  std::uintmax_t smallest = UINTMAX_MAX, largest = 0;
  for (const auto& entry : fs::directory_iterator(dir / "all")) {
    smallest = std::min(smallest, entry.file_size());
    largest = std::max(largest, entry.file_size());
  }
  // The limit lets the first frame through and stops a later one.
  const std::uintmax_t limitKb = (largest - 1) / 1024;
  ASSERT_GE(limitKb * 1024, smallest);

  std::string line = "trap '' XFSZ; ulimit -f " + std::to_string(limitKb) + "; exec";
  for (const std::string& a : capture) line += " '" + a + "'";
  line += " --frames limited";
  const Outcome o = zftest::run(Invocation{{"/bin/sh", "-c", line}, dir.string(), {}, 120});
  EXPECT_EQ(o.exitCode, 2) << o.err;
  EXPECT_NE(o.err.find("zanfir-capture: --frames: cannot write " + (dir / "limited").string() +
                       "/frame-"),
            std::string::npos)
      << o.err;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir / "limited")) {
    ++files;
    EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
    const std::string png = zftest::readFile(entry.path().string());
    EXPECT_EQ(zftest::readFile((dir / "all" / entry.path().filename()).string()), png)
        << entry.path();
  }
  EXPECT_GT(files, 0u);
  EXPECT_NE(o.err.find("zanfir-capture: " + std::to_string(files) + " frames written"),
            std::string::npos)
      << o.err;
}

TEST(CaptureFaults, AWavIntoAPipeStreamsWithItsSizesUnknown) {
  const fs::path dir = zftest::freshDir();
  const Outcome o = zftest::run(
      Invocation{{"/bin/bash", "-c", "set -o pipefail; \"$0\" --wav /dev/stdout --seconds 2 | cat",
                  ZF_CAPTURE_SHOWCASE},
                 dir.string(),
                 {},
                 120});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  ASSERT_EQ(o.out.size(), 44u + 2 * kRate * 4);
  EXPECT_EQ(o.out.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(o.out, 4), 0xFFFFFFFFu);
  EXPECT_EQ(o.out.substr(36, 4), "data");
  EXPECT_EQ(le32(o.out, 40), 0xFFFFFFFFu);
  EXPECT_EQ(le32(o.out, 24), static_cast<std::uint32_t>(kRate));
}

}  // namespace
}  // namespace hosttest
