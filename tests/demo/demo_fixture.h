// A headless desktop for the demo's own code: the real window system on a
// virtual clock, the API trace collected in memory, and every process-wide
// cell of the demo put back to its start value before each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/winsys/system.h"
#include "tests/support/trace_reader.h"
#include "tests/support/virtual_host.h"

namespace demotest {

// Puts every global of the demo back as static construction left it.
void ResetDemoState();

// The arguments of one traced call, as JSON tokens ("button", 12, ...).
using Args = std::vector<std::string>;

class DemoDesktop : public ::testing::Test {
 protected:
  static constexpr int kScreenWidth = 1280;
  static constexpr int kScreenHeight = 960;

  void SetUp() override;
  void TearDown() override;
  // A fresh desktop of another size, keeping the trace.
  void Restart(int screenWidth, int screenHeight);

  // A frameless top-level window at the screen origin standing in for the main
  // window, so its client coordinates are screen coordinates; sets the
  // main-window cells.
  HWND MakeStage(int width, int height);
  // Arguments of every traced call of `name` so far, oldest first.
  std::vector<Args> Calls(const std::string& name) const;
  void ClearTrace() { lines_.clear(); }
  const std::vector<std::string>& TraceLines() const { return lines_; }
  // The trace so far, read back; fails the test if a record is malformed.
  std::vector<zftest::Record> TraceRecords() const;
  static RECT WindowRect(HWND window);

  zftest::VirtualHost host;

 private:
  std::vector<std::string> lines_;
};

// The generator the demo's Rand15 must follow, written out here apart from
// the demo's own: state = state * 214013 + 2531011 from 1, giving bits 16..30.
struct ReferenceRand {
  std::uint32_t state = 1;
  std::int32_t Next() {
    state = state * 214013u + 2531011u;
    return static_cast<std::int32_t>((state >> 16) & 0x7FFF);
  }
  // The state after `draws` numbers from the start.
  static std::uint32_t StateAfter(int draws);
};

// x, y, width, height of a rectangle.
std::vector<int> Box(const RECT& r);
// The SetWindowPos arguments for moving `window` to a rectangle with the
// demo's move flags.
Args MoveArgs(HWND window, int x, int y, int width, int height);
std::string HandleToken(HWND window);

}  // namespace demotest
