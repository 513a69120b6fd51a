/*
 * Implements the headless desktop for the demo tests. Each test starts from reset demo globals, a
 * 1280x960 window system on the virtual host, and a trace whose lines go into memory, stamped with
 * the host's clock. A stage window stands in for the main window, and the trace is read back as
 * parsed records or argument lists. Tear-down stops the trace before the window system, then
 * resets the globals again so nothing carries into the next test.
 */
#include "tests/demo/demo_fixture.h"

#include <new>

#include "effects/dancer.h"
#include "effects/rings.h"
#include "effects/scroller.h"
#include "platform/trace/trace.h"
#include "shell/shell.h"
#include "timeline/timeline.h"

namespace demotest {

void ResetDemoState() {
  g_instance = nullptr;
  g_screenWidth = 0;
  g_screenHeight = 0;
  g_mainWidth = 0;
  g_mainHeight = 0;
  g_mainWindow = nullptr;
  g_startButton = nullptr;
  g_song = nullptr;
  g_randState = 1;
  g_stepCount.store(0);
  g_sceneIndex = 0;
  g_tickCount = 0;
  g_rippleSpawnCount = 0;
  g_rippleX = 0;
  g_rippleY = 0;
  // The effects are rebuilt in place, as static construction made them.
  g_ripples = RingSet();
  // Dancer holds an atomic flag, which can't be assigned, so it is destroyed and built again in
  // its own storage.
  g_dancer.~Dancer();
  new (&g_dancer) Dancer();
  g_scroller.~Scroller();
  new (&g_scroller) Scroller();
}

void DemoDesktop::SetUp() {
  ResetDemoState();
  winsys::start(winsys::Options{kScreenWidth, kScreenHeight, &host});
  // Drops any lines left from an earlier test before the new trace starts.
  lines_.clear();
  trace::startTo([this](const std::string& l) { lines_.push_back(l); },
                 [this] { return host.nowMs(); });
}

void DemoDesktop::Restart(int screenWidth, int screenHeight) {
  // A new host restarts the virtual clock; lines_ is left alone, so the trace carries on across
  // the restart.
  host = zftest::VirtualHost{};
  winsys::start(winsys::Options{screenWidth, screenHeight, &host});
}

void DemoDesktop::TearDown() {
  trace::stop();
  winsys::stop();
  ResetDemoState();
}

HWND DemoDesktop::MakeStage(int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = "StageClass";
  RegisterClassA(&wc);
  HWND stage = CreateWindowExA(0, "StageClass", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                               nullptr, nullptr, nullptr, nullptr);
  g_mainWindow = stage;
  g_mainWidth = width;
  g_mainHeight = height;
  g_screenWidth = kScreenWidth;
  g_screenHeight = kScreenHeight;
  // Drops the trace of making the stage, so tests see only the demo's own calls.
  lines_.clear();
  return stage;
}

std::vector<Args> DemoDesktop::Calls(const std::string& name) const {
  std::vector<Args> out;
  for (const zftest::Record& r : TraceRecords()) {
    // rawArgs gives the arguments as JSON tokens, so strings keep their quotes.
    if (r.call == name) out.push_back(r.rawArgs());
  }
  return out;
}

std::vector<zftest::Record> DemoDesktop::TraceRecords() const {
  std::vector<zftest::Record> records;
  std::string error;
  // A malformed trace fails the test without stopping it, and the records gathered are still
  // returned.
  EXPECT_TRUE(zftest::parseLines(lines_, &records, &error)) << error;
  return records;
}

std::uint32_t ReferenceRand::StateAfter(int draws) {
  ReferenceRand r;
  for (int i = 0; i < draws; ++i) r.Next();
  return r.state;
}

RECT DemoDesktop::WindowRect(HWND window) {
  RECT r{};
  // If GetWindowRect fails, as for a destroyed or null window, the zeroed rectangle comes back.
  GetWindowRect(window, &r);
  return r;
}

std::vector<int> Box(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string HandleToken(HWND window) {
  // Handles appear in the trace as their integer value, so tests compare them as that decimal
  // text.
  return std::to_string(reinterpret_cast<std::uintptr_t>(window));
}

Args MoveArgs(HWND window, int x, int y, int width, int height) {
  return {
      HandleToken(window),    "0",   std::to_string(x), std::to_string(y), std::to_string(width),
      std::to_string(height), "8196"};
}

}  // namespace demotest
