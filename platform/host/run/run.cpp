/*
 * Carries one program run. It sets up the window system and player, calls the entry, then tears
 * them down after afterEntry. As the window system's host, it answers clock and wait calls through
 * the backend. Before each wait it hands the backend the current screen and its damage as a Frame.
 * As the backend's RunInput, it passes input, closing and screen lending back to the window
 * system.
 */
#include "platform/host/run/run.h"

#include <algorithm>
#include <cstdint>

#include "platform/trace/trace.h"
#include "platform/win32.h"
#include "platform/winsys/system.h"

namespace host {

Run::Run(RunSetup setup, Backend& backend) : setup_(std::move(setup)), backend_(backend) {}

Run::~Run() {
  if (tracing_) trace::stop();
}

int Run::run(const std::function<void(int code)>& afterEntry) {
  // Passing this as the host makes the window system call back into nowMs and waitUntil.
  winsys::Options options{setup_.screen.width, setup_.screen.height, this};
  options.drawScreen = setup_.drawScreen;
  winsys::start(options);
  player::setOutputMode(setup_.sound);
  player::setRowObserver(setup_.rowObserver);
  // As a C runtime would: the instance of the program's image and the
  // command line without the program's name.
  std::string commandLine = setup_.commandLine;
  const int code = setup_.entry(reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000}), nullptr,
                                commandLine.data(), SW_SHOWNORMAL);
  player::setRowObserver(nullptr);
  // The exit code is written before the trace stops, so the file holds the exit record.
  if (tracing_) {
    trace::exitCode(code);
    stopTrace();
  }
  if (afterEntry) afterEntry(code);
  winsys::stop();
  return code;
}

bool Run::startTrace(const std::string& path, std::string* why) {
  if (!trace::start(
          path, [this] { return backend_.nowMs(); }, why))
    return false;
  tracing_ = true;
  traceWritten_ = true;
  return true;
}

bool Run::stopTrace() {
  // A repeated stop returns the result of the first.
  if (!tracing_) return traceWritten_;
  tracing_ = false;
  traceWritten_ = trace::stop();
  return traceWritten_;
}

std::int64_t Run::nowMs() {
  return backend_.nowMs();
}

void Run::waitUntil(std::int64_t deadlineMs) {
  // The backend sees the screen as it stands each time the program goes idle.
  present();
  backend_.waitUntil(deadlineMs, *this);
}

void Run::present() {
  const winsys::ScreenView screen = winsys::screen();
  // There are no pixels when drawScreen is false, so no frame is presented.
  if (!screen.pixels) return;
  // damage_ is reused from call to call. The span handed on points into it and stays valid until
  // the next present.
  damage_.clear();
  // RECT right and bottom are exclusive. Example: {10, 20, 30, 25} becomes x 10, y 20, width 20,
  // height 5.
  for (const RECT& r : winsys::takeDamage())
    damage_.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
  backend_.present(Frame{screen, damage_}, *this);
}

void Run::mouseMove(int x, int y) {
  winsys::mouseMove(x, y);
}

void Run::mouseButton(int x, int y, bool down) {
  winsys::mouseButton(x, y, down);
}

void Run::key(int vk, bool down, bool alt) {
  winsys::key(vk, down, alt);
}

void Run::requestClose() {
  winsys::requestClose();
}

bool Run::lendScreen(std::uint32_t* pixels, int stridePixels) {
  return winsys::moveScreen(pixels, stridePixels);
}

std::string Run::mainWindowTitle() {
  // Once found it stays: a later first window is not the main one.
  if (!mainWindow_) mainWindow_ = firstTopLevelWindow();
  return mainWindow_ ? winsys::windowText(mainWindow_) : std::string();
}

HWND firstTopLevelWindow() {
  const std::vector<HWND> windows = winsys::topLevelWindows();
  // This picks the smallest handle value.
  const auto first = std::min_element(windows.begin(), windows.end(), [](HWND a, HWND b) {
    return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
  });
  return first == windows.end() ? nullptr : *first;
}

}  // namespace host
