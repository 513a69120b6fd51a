/*
 * Turns the capture tool's command line into a CaptureOptions in two passes. captureOptionTable
 * gives each option a handler that writes straight into the struct as parseOptions meets it.
 * checkCaptureOptions then runs the checks that need every option at once: times against the run's
 * end, options that only apply alongside others, and the video's size. Output paths are made
 * absolute while they are read, before --data can change the directory. The default start-button
 * click is added only after all checks pass, and only when no --click or --input was given.
 */
#include "platform/host/capture/options.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/host/capture/input_file.h"
#include "platform/host/cli/options.h"

namespace host {
namespace {

// Falls back to the path exactly as given when the absolute form cannot be found. For example,
// "out/./frames/." with /home as the current directory becomes /home/out/frames/ and then
// /home/out/frames; "/" stays "/" because it is its own root.
std::string absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  p = p.lexically_normal();
  // "dir/." normalises to "dir/"; messages read better without the slash.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p.string();
}

// Stops at the first failure, whether reading or parsing, and leaves that step's reason in
// `error`.
bool addInputFile(Script& script, const std::string& path, std::string* error) {
  std::string text;
  return readInputFile(path, &text, error) && script.addInputText(text, path, error);
}

// Input at or after the end would be dropped unseen, and a drag cut short
// leaves the button held; neither is what the script asked for.
bool inputBeforeEnd(const Script& script, std::int64_t endMs, std::string* error) {
  // Reports the first event met that is at or after the end; an event at exactly endMs counts, so
  // with endMs 120000 an event at 120000 fails.
  for (const InputEvent& e : script.sorted()) {
    if (e.ms < endMs) continue;
    *error = e.origin + ": input at " + formatSeconds(e.ms) +
             " s, not before the end of the run (" + formatSeconds(endMs) + " s)";
    return false;
  }
  return true;
}

}  // namespace

// The defaults and limits stated here must agree with CaptureOptions' initializers (endMs 120000,
// videoScale 2) and with kMaxVideoScale.
const char* captureUsage() {
  return R"(Usage: zanfir-capture [OPTION]...
Runs the demo headless in virtual time, as fast as the machine allows, and
records what it shows and plays.

  --screen WxH          emulated screen size (default 1024x768, at least 640x480)
  --seconds S           virtual seconds to run (default 120, or up to the
                        'close' of a recording); then the main window is
                        closed as a user would, and the tool exits with the
                        demo's exit code
  --click T,X,Y         a left click at screen point X,Y at T seconds (repeatable)
  --input FILE          timed input, one event a line:
                          T click X Y
                          T drag X1 Y1 X2 Y2
                          T key NAME   (Enter, Escape, Tab, Space, Left, Right,
                                        Up, Down, F4, Alt+F4 or a letter)
                        and as the live program records them (--record):
                          T move X Y, T press X Y, T release X Y,
                          T keydown NAME, T keyup NAME,
                          T start (the start button, wherever it is),
                          T close (the viewer closed the demo)
                        '#' starts a comment. Without --click or --input the
                        start button is clicked at 1 s. Input must come before
                        the end of the run; the file may hold at most 16 MB.
  --frames DIR          one PNG per 20 ms of virtual time (frame-000000.png ...);
                        a folder that already holds frames is refused
  --force               with --frames, first removes the frames a folder holds
  --screenshot T:FILE   one PNG of the screen at T seconds (repeatable)
  --wav FILE            the sound, 16-bit stereo 44.1 kHz; into a pipe
                        (/dev/stdout) with its sizes given as unknown
  --video FILE          frames and sound encoded by ffmpeg (H.264 holding the
                        pictures that changed, shown at 50 fps; AAC)
  --scale N             each screen pixel becomes N x N video pixels (default 2,
                        1 to 8). Players keep colour at half the resolution;
                        at 2 every screen pixel still has its own colour, so
                        one-pixel lines and text stay sharp in any player
  --lossless            video pictures exactly as captured (H.264 in RGB, as
                        --frames would give them); large, and not every player
                        takes it
  --trace FILE          the API trace, JSON Lines
  --data DIR            the folder that holds the data files
  --help                this text

Ctrl+C or SIGTERM stops the run where it stands: the demo is closed and every
output finished as at the end; a second one ends the tool at once.

Exit status: the demo's own exit code; 2 for a bad command line or an output
that could not be written (ffmpeg failing or ending early included); 130
after Ctrl+C, 143 after SIGTERM.
)";
}

// Every handler holds a reference to `o`, so the table must not be used after `o` is gone.
std::vector<OptionSpec> captureOptionTable(CaptureOptions& o) {
  // Makes the value absolute at once; it never fails.
  const auto path = [](std::string* into) {
    return [into](std::string_view v, std::string*) {
      *into = absolute(std::string(v));
      return true;
    };
  };
  // Ignores the option's value.
  const auto flag = [](bool* into) {
    return [into](std::string_view, std::string*) {
      *into = true;
      return true;
    };
  };
  return {
      {"--screen", "WxH",
       [&o](std::string_view v, std::string* why) { return parseScreen(v, &o.screen, why); }},
      {"--seconds", "S",
       [&o](std::string_view v, std::string* why) {
         // Set first, so that checkCaptureOptions keeps this length rather than taking one from a
         // recording's close.
         o.secondsGiven = true;
         if (!parseSecondsMs(v, &o.endMs, why)) return false;
         // Each limit writes its own reason, but the return value is worked out again below. "0"
         // gives endMs 0 and fails; 21600001 ms is one over kMaxCaptureMs and fails.
         if (o.endMs <= 0) *why = "the run must last longer than 0 seconds";
         if (o.endMs > kMaxCaptureMs)
           *why = "at most " + formatSeconds(kMaxCaptureMs) + " seconds (6 hours)";
         return o.endMs > 0 && o.endMs <= kMaxCaptureMs;
       }},
      {"--click", "T,X,Y",
       [&o](std::string_view v, std::string* why) {
         // Any --click turns off the default start-button click.
         o.userInput = true;
         return o.script.addClickOption(std::string(v), why);
       }},
      // Read now, before --data may change the directory; its faults name
      // the file.
      {"--input", "FILE",
       [&o](std::string_view v, std::string* why) {
         o.userInput = true;
         return addInputFile(o.script, std::string(v), why);
       },
       true},
      {"--screenshot", "T:FILE",
       [&o](std::string_view v, std::string* why) {
         std::string_view t, file;
         Screenshot shot;
         // A missing separator or an empty file name is refused, so "5:" fails.
         if (!splitAt(v, ':', &t, &file) || file.empty()) {
           *why = "'" + std::string(v) + "' is not T:FILE";
           return false;
         }
         // The time is not range-checked here; checkCaptureOptions compares it with the run's end
         // once that is known.
         if (!parseSecondsMs(t, &shot.ms, why)) return false;
         shot.path = absolute(std::string(file));
         o.screenshots.push_back(shot);
         return true;
       }},
      {"--frames", "DIR", path(&o.framesDir)},
      {"--force", "", flag(&o.force)},
      {"--wav", "FILE", path(&o.wavPath)},
      {"--video", "FILE", path(&o.videoPath)},
      {"--scale", "N",
       [&o](std::string_view v, std::string* why) {
         // Set even when the value equals the default, so "--scale 2" without --video is still
         // refused.
         o.scaleGiven = true;
         if (!parseInt(v, &o.videoScale, why)) return false;
         if (o.videoScale >= 1 && o.videoScale <= kMaxVideoScale) return true;
         *why = "'" + std::string(v) + "' is not a whole number from 1 to " +
                std::to_string(kMaxVideoScale);
         return false;
       }},
      {"--lossless", "", flag(&o.lossless)},
      {"--trace", "FILE", path(&o.tracePath)},
      {"--data", "DIR",
       [&o](std::string_view v, std::string*) {
         // Kept as given, not made absolute like the output paths.
         o.dataDir = v;
         return true;
       }},
  };
}

// The checks run in this order because later ones depend on earlier results: endMs may first be
// taken from a close event, and the default click is added only once everything has passed.
bool checkCaptureOptions(CaptureOptions* out, std::string* error) {
  CaptureOptions& o = *out;
  if (!o.script.validate(o.screen, error)) return false;
  // A recording that ends by closing the program sets the run's length.
  if (!o.secondsGiven) {
    for (const InputEvent& e : o.script.sorted()) {
      if (e.kind != InputEvent::Kind::Close) continue;
      // Whatever reached the program with the close still does.
      o.endMs = e.ms + 1;
      break;
    }
    // --seconds was range-checked when it was parsed; only a length taken from a close is checked
    // here.
    if (o.endMs > kMaxCaptureMs) {
      *error = "the recording closes the demo after " + formatSeconds(kMaxCaptureMs) +
               " seconds (6 hours), the longest run there is";
      return false;
    }
  }
  if (!inputBeforeEnd(o.script, o.endMs, error)) return false;
  // A screenshot at exactly endMs is allowed, whereas input at that time is refused.
  for (const Screenshot& s : o.screenshots) {
    if (s.ms > o.endMs) {
      *error = "--screenshot: " + formatSeconds(s.ms) + " s is after the end of the run (" +
               formatSeconds(o.endMs) + " s)";
      return false;
    }
  }
  if (o.force && o.framesDir.empty()) {
    *error = "--force applies to --frames only";
    return false;
  }
  if (o.videoPath.empty() && (o.scaleGiven || o.lossless)) {
    *error = std::string(o.scaleGiven ? "--scale" : "--lossless") + " applies to --video only";
    return false;
  }
  // The check uses the larger screen side. At 1024x768 and scale 8 the video is 8192 pixels wide
  // and passes; a 2560-wide screen at scale 8 gives 20480 and is refused.
  if (std::max(o.screen.width, o.screen.height) * o.videoScale > kMaxVideoSide) {
    *error = "--scale: " + std::to_string(o.videoScale) + " makes the video larger than " +
             std::to_string(kMaxVideoSide) + " pixels a side";
    return false;
  }
  if (!o.userInput) o.script.addStartButtonClick(kStartClickMs);
  return true;
}

// The table writes into `out`. With --help the whole-command checks are skipped, so the help text
// is shown even when the other options conflict.
bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* out,
                         std::string* error) {
  const std::vector<OptionSpec> table = captureOptionTable(*out);
  if (!parseOptions(table, argc, argv, &out->help, error)) return false;
  return out->help || checkCaptureOptions(out, error);
}

}  // namespace host
