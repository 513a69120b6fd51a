/*
 * Turns a parsed API trace into per-record progress counters and pulls out what the end-to-end
 * checks need: screen and main-window geometry, windows created by style, calls grouped by their
 * first argument, the start button's centre and a window's last placement by a given time. tell
 * walks the trace once with a Moment that only grows and snapshots it after every record, so
 * Story::at lines up with the trace index for index. The other helpers are single scans returning
 * indexes or pointers into the caller's trace, which must outlive the result.
 */
#include "tests/e2e/story.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace e2e {

Story tell(const std::vector<Record>& trace) {
  Story s;
  Moment m;
  for (const Record& r : trace) {
    // Metric queries 16 and 17 give the screen size; if either is queried again, the later answer
    // wins.
    if (r.is("GetSystemMetrics") && r.arg(0) == 16) s.screenWidth = static_cast<int>(r.ret.i);
    if (r.is("GetSystemMetrics") && r.arg(0) == 17) s.screenHeight = static_cast<int>(r.ret.i);
    if (r.is("CreateWindowExA") && r.str(1) == "TVKControlClass") {
      s.mainWindow = r.ret.i;
      s.mainLeft = static_cast<int>(r.arg(4));
      s.mainTop = static_cast<int>(r.arg(5));
      s.mainWidth = static_cast<int>(r.arg(6));
      s.mainHeight = static_cast<int>(r.arg(7));
    }
    // Only timer deliveries to the main window count, so every record carries the number of the
    // main-window tick it falls in.
    if (r.delivers("WM_TIMER") && r.hwnd == s.mainWindow) ++m.tick;
    if (r.deliver == "RowCallback") ++m.steps;
    // An entry counts as applied only on a whole-window InvalidateRect of the main window: exactly
    // three logged arguments, a null rectangle and 0 as the third.
    if (r.is("InvalidateRect") && r.arg(0) == s.mainWindow && r.args.size() == 3 &&
        r.args[1].isNull() && r.arg(2) == 0) {
      ++m.applied;
    }
    // The snapshot is taken after the record is counted, so a WM_TIMER delivery already carries
    // its own tick number.
    s.at.push_back(m);
  }
  return s;
}

std::map<std::int64_t, std::size_t> created(const std::vector<Record>& trace, std::int64_t style,
                                            const std::string& className) {
  std::map<std::int64_t, std::size_t> out;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const Record& r = trace[i];
    // Failed creations (handle 0) are skipped; an empty className matches any class.
    if (r.is("CreateWindowExA") && r.arg(3) == style && r.ret.i != 0 &&
        (className.empty() || r.str(1) == className)) {
      out[r.ret.i] = i;
    }
  }
  return out;
}

std::map<std::int64_t, std::vector<std::size_t>> callsByWindow(const std::vector<Record>& trace,
                                                               const char* name) {
  std::map<std::int64_t, std::vector<std::size_t>> out;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].is(name)) out[trace[i].arg(0)].push_back(i);
  }
  return out;
}

std::string clickAt(std::int64_t ms, int x, int y) {
  char text[64];
  // Milliseconds become seconds with three decimals: 1500, 10, 20 gives "1.500,10,20".
  std::snprintf(text, sizeof text, "%lld.%03lld,%d,%d", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000), x, y);
  return text;
}

Point startButton(const std::vector<Record>& trace, const Story& s) {
  const Point client = clientOrigin(s.mainLeft, s.mainTop);
  for (const Record& r : trace) {
    if (r.is("CreateWindowExA") && r.str(2) == "zanfir") {
      // Arguments 4 to 7 of the creation are the child's x, y, width and height; the centre is
      // offset by the main window's client origin, with halves rounded down.
      return Point{client.x + static_cast<int>(r.arg(4) + r.arg(6) / 2),
                   client.y + static_cast<int>(r.arg(5) + r.arg(7) / 2)};
    }
  }
  ADD_FAILURE() << "no start button";
  return Point{};
}

const Record* placementAt(const std::vector<Record>& trace, std::int64_t window, std::int64_t ms) {
  const Record* last = nullptr;
  for (const Record& r : trace) {
    // Records are taken to be in time order: the scan stops at the first record after ms, so a
    // placement at exactly ms still counts.
    if (r.t > ms) break;
    if (r.is("SetWindowPos") && r.arg(0) == window) last = &r;
  }
  return last;
}

}  // namespace e2e
