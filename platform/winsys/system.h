// The window system as the hosts and tests drive it: start and stop a run,
// feed input, read the screen. The program itself only sees win32.h.
// Everything here, like win32.h's window calls, belongs to the one window
// thread (the hosts feed input from inside Host::waitUntil or between pumps).
//
// Deliberately left out, because nothing that runs on it needs them:
// - GetMessageA ignores its window and message-range filters: every message
//   of the thread comes back, in order.
// - WM_MOVE, WM_SIZE, WM_ACTIVATE and WM_SHOWWINDOW are never sent: a window
//   is not told that it moved, was resized, shown, hidden or activated.
// - WM_DESTROY reaches the children before their parent (a classic system
//   sends it to the parent first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/winsys/clock_host.h"
#include "platform/winsys/options.h"

namespace winsys {

// Starts a run: a fresh desktop of the given size, no windows, no classes but
// the system's, handle numbers starting anew. Replaces any earlier run.
void start(const Options& options);
// Ends the run and releases everything it held.
void stop();
bool running();

// --- Input, in screen pixels, as the host sees it. ---
void mouseMove(int x, int y);
void mouseButton(int x, int y, bool down);  // the left button
// A key press or release, with the virtual key and whether Alt is held.
void key(int vk, bool down, bool alt = false);

// Ends the run the way a user closing the program would: dismisses an open
// message box, or sends WM_CLOSE to the first top-level window the program
// created that is still alive (for the demo, its main window).
void requestClose();

// --- The screen. ---
struct ScreenView {
  const std::uint32_t* pixels;  // 0x00RRGGBB, row after row
  int width;
  int height;
  int stridePixels;
};
ScreenView screen();
// Draws the screen from now on into `pixels` (its size, 0x00RRGGBB words,
// `stridePixels` apart), taking the picture along, so a host can lend a
// display's own memory and skip copying out of the screen. The memory must
// live until the screen is moved again; null moves it back into memory of
// the window system's own. False (nothing moved) without a run, for a
// stride narrower than the screen, or without memory.
bool moveScreen(std::uint32_t* pixels, int stridePixels);
// Rectangles of the screen changed since the last call (then forgotten).
std::vector<RECT> takeDamage();
// Writes the screen as an RGB PNG, byte for byte what gdi::encodePng gives
// (so a screenshot and a captured frame of one screen are the same file).
// False, with a reason, on failure.
bool saveScreenPng(const std::string& path, std::string* error);

// --- Pumping without blocking (tests and hosts that step the program). ---
// Dispatches every message that is ready now, including paints and due
// timers, as GetMessageA/DispatchMessageA would; never waits. Returns the
// number of messages dispatched. Stops early once WM_QUIT has been posted.
int pumpReady();
// True if GetMessageA would return at once (a message, paint or due timer).
bool hasReadyMessage();
// Time of the next armed timer, or kNoDeadline.
std::int64_t nextTimerDue();
// The exit code of a posted quit, if any.
bool quitPosted(int* exitCode = nullptr);

// --- Introspection for tests and leak checks. ---
int liveWindowCount();
int liveGdiObjectCount();
// Top-level windows, bottom of the stack first.
std::vector<HWND> topLevelWindows();
std::vector<HWND> childWindows(HWND parent);
std::string windowText(HWND window);
std::string className(HWND window);
bool isActive(HWND window);
// The pressed look of a push button, and so on; for tests of controls.
bool buttonPressed(HWND button);
bool buttonChecked(HWND button);
// Screen rectangle of a window's title-bar close box (empty if none).
RECT closeBoxRect(HWND window);
RECT minimizeBoxRect(HWND window);
// Screen rectangle of a minimised window's taskbar or icon entry.
RECT minimizedEntryRect(HWND window);
// The open message box window, if any.
HWND messageBoxWindow();

}  // namespace winsys
