// Where each trace record stands in the demo's run: the timer tick it belongs
// to, the music steps delivered and the scene entries applied so far.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/capture.h"
#include "tests/support/trace_reader.h"

namespace e2e {

using zftest::Record;

inline constexpr std::int64_t kGroupBoxStyle = 0x50000007;
inline constexpr std::int64_t kCheckBoxStyle = 0x50000002;
inline constexpr std::int64_t kFlyingStyle = 0x00CA0000;
inline constexpr std::int64_t kMoveFlags = 0x2004;

struct Moment {
  int tick = 0;     // WM_TIMER deliveries so far, this one included
  int steps = 0;    // row callbacks so far
  int applied = 0;  // scene entries applied so far (whole-window invalidations)
};

struct Story {
  std::vector<Moment> at;  // one per record
  std::int64_t mainWindow = 0;
  int screenWidth = 0;
  int screenHeight = 0;
  // The main window's outer rectangle as created.
  int mainLeft = 0, mainTop = 0, mainWidth = 0, mainHeight = 0;
};
Story tell(const std::vector<Record>& trace);

// Windows created with `style` (and, if given, `className`), by handle, with
// the index of their creation record.
std::map<std::int64_t, std::size_t> created(const std::vector<Record>& trace, std::int64_t style,
                                            const std::string& className = "");

// Indexes of the records of calls `name`, by their first argument.
std::map<std::int64_t, std::vector<std::size_t>> callsByWindow(const std::vector<Record>& trace,
                                                               const char* name);

// A --click value: "T,X,Y" with T in seconds.
std::string clickAt(std::int64_t ms, int x, int y);
// The start button's centre on the screen.
Point startButton(const std::vector<Record>& trace, const Story& s);
// The last placement of `window` at or before `ms`.
const Record* placementAt(const std::vector<Record>& trace, std::int64_t window, std::int64_t ms);

}  // namespace e2e
