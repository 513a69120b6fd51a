// A headless desktop for the demo's own code: the real window system on a
// virtual clock, the API trace collected in memory, and every process-wide
// cell of the demo put back to its start value before each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/winsys/clock_host.h"
#include "platform/winsys/system.h"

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
  static RECT WindowRect(HWND window);

  winsys::VirtualHost host;

 private:
  std::vector<std::string> lines_;
};

// x, y, width, height of a rectangle.
std::vector<int> Box(const RECT& r);
// The SetWindowPos arguments for moving `window` to a rectangle with the
// demo's move flags.
Args MoveArgs(HWND window, int x, int y, int width, int height);
std::string HandleToken(HWND window);

}  // namespace demotest
