/*
 * Owns the single system state and exposes the public face of the window system. start builds the
 * state from Options and registers the built-in button and message box classes; stop destroys it.
 * The public calls check for a running system first and return empty results when there is none.
 * Input from the host is only queued here and turned into messages later by getMessage. The
 * remaining calls are queries on windows, screen pixels, damage and timers, for the host or a
 * test.
 */
#include "platform/winsys/system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/winsys/gdi/gdi.h"
#include "platform/winsys/gdi/png.h"
#include "platform/winsys/look.h"
#include "platform/winsys/window_state.h"

namespace winsys {
namespace detail {
namespace {

std::unique_ptr<Sys> g_sys;

void queueInput(InputType type, int x, int y, WPARAM vk = 0, bool down = false, bool alt = false) {
  if (!g_sys) return;
  Queued q;
  q.input = type;
  q.x = x;
  q.y = y;
  q.wParam = vk;
  q.message = down ? 1 : 0;
  q.alt = alt;
  g_sys->posted.push_back(q);
}

}  // namespace

Sys& sys() {
  // Precondition: the system must be running, since the pointer is dereferenced unchecked.
  return *g_sys;
}

bool isRunning() {
  return g_sys != nullptr;
}

Window* find(Id id) {
  // Id 0 never names a window.
  if (!g_sys || id == 0) return nullptr;
  return g_sys->windows.find(id);
}

Window* find(HWND h) {
  return find(toId(h));
}

std::int64_t now() {
  // Reads 0 when no system or host exists.
  return g_sys && g_sys->host ? g_sys->host->nowMs() : 0;
}

}  // namespace detail

using namespace detail;

void start(const Options& options) {
  // Bad options abort the process instead of returning an error.
  if (!options.host || options.screenWidth <= 0 || options.screenHeight <= 0) {
    std::fprintf(stderr, "winsys::start: a host and a positive screen size are required\n");
    std::abort();
  }
  // Any earlier run is torn down first, so calling start again restarts the system.
  stop();
  g_sys = std::make_unique<Sys>(options);
  g_sys->device.setDrawsScreen(options.drawScreen);

  WNDCLASSA button{};
  button.lpfnWndProc = buttonProc;
  button.lpszClassName = "button";
  button.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  registerClass(button, ClassKind::Button);
  // The message box class copies the button class's background and differs only in its procedure
  // and name.
  WNDCLASSA box = button;
  box.lpfnWndProc = messageBoxProc;
  box.lpszClassName = "#messagebox";
  registerClass(box, ClassKind::MessageBox);
  // The whole screen is painted once as desktop and taskbar.
  paintDesktop(Region(RECT{0, 0, options.screenWidth, options.screenHeight}));
}

void stop() {
  g_sys.reset();
}

bool running() {
  return isRunning();
}

void mouseMove(int x, int y) {
  queueInput(InputType::Move, x, y);
}

void mouseButton(int x, int y, bool down) {
  queueInput(down ? InputType::Down : InputType::Up, x, y);
}

void key(int vk, bool down, bool alt) {
  queueInput(InputType::Key, 0, 0, static_cast<WPARAM>(vk), down, alt);
}

void requestClose() {
  if (!g_sys) return;
  Sys& s = sys();
  // With a box open, only the newest box is asked to close.
  if (!s.boxes.empty()) {
    postMessage(s.boxes.back()->window, WM_CLOSE, 0, 0);
    return;
  }
  Id first = 0;  // ids grow with creation: the lowest is the first created
  s.windows.forEach([&](const Window& w) {
    if (!first && w.parent == 0 && w.cls->kind == ClassKind::App && !w.destroying) first = w.id;
  });
  if (first) {
    Queued q;
    q.window = first;
    q.message = WM_CLOSE;
    // The WM_CLOSE goes on the sent queue, so getMessage delivers it before any posted message or
    // input.
    s.sent.push_back(q);
  }
}

ScreenView screen() {
  if (!g_sys) return ScreenView{nullptr, 0, 0, 0};
  pixman_image_t* img = g_sys->device.screen();
  // The stride is converted from bytes to 4-byte pixels.
  return ScreenView{pixman_image_get_data(img), pixman_image_get_width(img),
                    pixman_image_get_height(img), pixman_image_get_stride(img) / 4};
}

bool moveScreen(std::uint32_t* pixels, int stridePixels) {
  return g_sys && g_sys->device.moveScreen(pixels, stridePixels);
}

std::vector<RECT> takeDamage() {
  if (!g_sys) return {};
  gdi::Damage& damage = g_sys->device.damage();
  Region& d = damage.region();
  // Damage is clipped to the screen, returned as rectangles and then cleared, so each area is
  // reported once.
  d.intersect(RECT{0, 0, g_sys->options.screenWidth, g_sys->options.screenHeight});
  std::vector<RECT> out = d.rects();
  damage.clear();
  return out;
}

bool saveScreenPng(const std::string& path, std::string* error) {
  if (!g_sys) {
    if (error) *error = "the window system is not running";
    return false;
  }
  const ScreenView v = screen();
  const std::vector<unsigned char> png =
      gdi::encodePng(v.pixels, v.width, v.height, v.stridePixels, error);
  // Fails with the encoder's or the writer's error when encoding yields no bytes or writing fails.
  return !png.empty() && gdi::writeFile(path, png, error);
}

int pumpReady() {
  if (!g_sys) return 0;
  int n = 0;
  // Never blocks: the loop stops when a quit is pending or getMessage returns Quit or Nothing, and
  // the count covers dispatched messages only.
  while (!sys().quitPending) {
    MSG msg{};
    if (getMessage(&msg, false, false) != Got::Message) break;
    dispatch(msg);
    ++n;
  }
  return n;
}

bool hasReadyMessage() {
  if (!g_sys) return false;
  const Sys& s = sys();
  // Checks the same sources as getMessage, without taking anything.
  if (!s.sent.empty() || !s.posted.empty() || s.quitPending || nextPaintWindow() != 0) return true;
  const std::int64_t due = earliestTimer();
  return due != kNoDeadline && due <= now();
}

std::int64_t nextTimerDue() {
  return g_sys ? earliestTimer() : kNoDeadline;
}

bool quitPosted(int* exitCode) {
  // Reports a quit even after it has been taken from the queue.
  if (!g_sys || !g_sys->quitSeen) return false;
  if (exitCode) *exitCode = g_sys->quitCode;
  return true;
}

int liveWindowCount() {
  return g_sys ? static_cast<int>(g_sys->windows.size()) : 0;
}

int liveGdiObjectCount() {
  return g_sys ? g_sys->device.liveObjectCount() : 0;
}

std::vector<HWND> topLevelWindows() {
  std::vector<HWND> out;
  if (!g_sys) return out;
  for (Id id : g_sys->topLevels) out.push_back(toHandle(id));
  return out;
}

std::vector<HWND> childWindows(HWND parent) {
  std::vector<HWND> out;
  if (const Window* w = find(parent)) {
    for (Id id : w->children) out.push_back(toHandle(id));
  }
  return out;
}

std::string windowText(HWND window) {
  const Window* w = find(window);
  return w ? w->text : std::string();
}

std::string className(HWND window) {
  const Window* w = find(window);
  return w ? w->cls->name : std::string();
}

bool isActive(HWND window) {
  return g_sys && find(window) && g_sys->active == toId(window);
}

bool buttonPressed(HWND button) {
  const Window* w = find(button);
  return w && detail::buttonPressed(*w);
}

bool buttonChecked(HWND button) {
  const Window* w = find(button);
  return w && detail::buttonChecked(*w);
}

namespace {
RECT titleButton(HWND window, RECT (*layout)(const RECT&), DWORD style) {
  const Window* w = find(window);
  // A window without a frame or without the given style reports an empty rectangle.
  if (!w || !hasFrame(*w) || !(w->style & style)) return RECT{0, 0, 0, 0};
  const RECT r = layout(RECT{0, 0, width(*w), height(*w)});
  const POINT o = screenOrigin(*w);
  // Layout rects are relative to the window's top-left corner, so they are shifted by its screen
  // origin.
  return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}
}  // namespace

RECT closeBoxRect(HWND window) {
  return titleButton(window, gdi::closeBoxRect, WS_SYSMENU);
}

RECT minimizeBoxRect(HWND window) {
  return titleButton(window, gdi::minimizeBoxRect, WS_MINIMIZEBOX);
}

RECT minimizedEntryRect(HWND window) {
  if (!g_sys) return RECT{0, 0, 0, 0};
  const auto& order = g_sys->minimizedOrder;
  auto it = std::find(order.begin(), order.end(), toId(window));
  if (it == order.end()) return RECT{0, 0, 0, 0};
  // A window not in the minimized order gets an empty rectangle.
  return taskbarEntryRect(static_cast<int>(it - order.begin()));
}

HWND messageBoxWindow() {
  // Returns the newest open box, or null when none is open.
  if (!g_sys || g_sys->boxes.empty()) return nullptr;
  return toHandle(g_sys->boxes.back()->window);
}

}  // namespace winsys
