// The capture tool's command line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/cli/args.h"
#include "platform/host/cli/options.h"
#include "platform/host/core/program.h"
#include "platform/host/core/timed_input.h"

namespace host {

// A WAV file's 32-bit sizes hold a little over six and a half hours.
inline constexpr std::int64_t kMaxCaptureMs = 6 * 3600 * 1000;
inline constexpr int kMaxVideoScale = 8;
inline constexpr int kMaxVideoSide = 16384;  // what the encoder takes

struct Screenshot {
  std::int64_t ms = 0;
  std::string path;
};

struct CaptureOptions {
  ScreenSize screen;
  std::int64_t endMs = 120000;
  Script script;
  bool secondsGiven = false;
  bool userInput = false;  // any --click or --input
  std::vector<Screenshot> screenshots;
  // Paths are made absolute before --data changes the directory.
  std::string framesDir;
  bool force = false;  // frames of an earlier run in framesDir are removed
  std::string wavPath;
  std::string videoPath;
  // Whole-number enlargement of the video's pictures; see the usage text.
  int videoScale = 2;
  bool scaleGiven = false;
  bool lossless = false;
  std::string tracePath;
  std::string dataDir;
  bool help = false;
  std::string commandLine;  // what the program's entry is given
  Program program;          // what runs, not from the command line
};

// False with a one-line reason on a bad command line.
bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* out,
                         std::string* error);
// The options as a table that fills `o` (which must outlive it), and the
// checks of the whole once every option is read; the page reads a part of the
// same table from its address.
std::vector<OptionSpec> captureOptionTable(CaptureOptions& o);
bool checkCaptureOptions(CaptureOptions* o, std::string* error);
const char* captureUsage();

}  // namespace host
