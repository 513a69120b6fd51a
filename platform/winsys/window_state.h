// The window system's internal state and the operations its parts share.
// Only one thread (the program's window thread) ever touches it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32.h"
#include "platform/winsys/gdi/device.h"
#include "platform/winsys/gdi/region.h"
#include "platform/winsys/invalid_area.h"
#include "platform/winsys/options.h"

namespace winsys::detail {

using Id = std::uintptr_t;  // a window handle's serial number; 0 is none
using gdi::Region;

enum class ClassKind { App, Button, MessageBox };

struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  ClassKind kind = ClassKind::App;
  bool hasBackground = false;
  std::uint32_t background = 0;
  WORD atom = 0;
};

// What a system class keeps per window for itself (a button its state).
struct ClassData {
  virtual ~ClassData() = default;
};

struct Window {
  Id id = 0;
  const WindowClass* cls = nullptr;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  Id parent = 0;
  std::vector<Id> children;  // bottom of the stack first
  RECT rect{};               // in the parent's client coordinates (screen for top level)
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  bool minimized = false;
  bool destroying = false;
  std::unique_ptr<ClassData> classData;
  InvalidArea invalid;  // client coordinates
  // Top level only: false once a search for a window to paint found none in
  // this tree; invalidating any window in it sets it again.
  bool treeMayNeedPaint = false;
};

struct Timer {
  Id window = 0;
  UINT_PTR id = 0;
  std::int64_t period = 0;
  std::int64_t due = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t seq = 0;
};

enum class InputType { None, Move, Down, Up, Key };

struct Queued {
  Id window = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  InputType input = InputType::None;
  int x = 0;
  int y = 0;
  bool alt = false;
};

enum class CaptureKind { None, Control, Drag, CloseBox, MinimizeBox };

struct Capture {
  CaptureKind kind = CaptureKind::None;
  Id window = 0;
  int dx = 0;
  int dy = 0;
};

struct BoxState {
  Id window = 0;
  bool done = false;
  std::vector<std::string> lines;
};

// The live windows by id. Ids grow by one and are never reused, so a table
// indexed by id finds any window in one step.
class WindowTable {
 public:
  Window* find(Id id) const { return id < slots_.size() ? slots_[id].get() : nullptr; }
  void add(Id id, std::unique_ptr<Window> w) {
    if (slots_.size() <= id) slots_.resize(id + 1);
    if (!slots_[id]) ++live_;
    slots_[id] = std::move(w);
  }
  void erase(Id id) {
    if (id < slots_.size() && slots_[id]) {
      slots_[id].reset();
      --live_;
    }
  }
  void clear() {
    slots_.clear();
    live_ = 0;
  }
  std::size_t size() const { return live_; }
  // The live windows, oldest first.
  template <typename F>
  void forEach(F&& visit) const {
    for (const auto& w : slots_) {
      if (w) visit(*w);
    }
  }

 private:
  std::vector<std::unique_ptr<Window>> slots_;
  std::size_t live_ = 0;
};

// One run: the screen and everything drawn or made on it live exactly as
// long as this does.
struct Sys {
  explicit Sys(const Options& o)
      : options(o), host(o.host), device(o.screenWidth, o.screenHeight) {}
  Options options;
  Host* host = nullptr;
  gdi::Device device;  // the screen, its damage, the GDI objects and DCs
  std::map<std::string, std::unique_ptr<WindowClass>> classes;  // by lower-case name
  WORD nextAtom = 0xC000;
  WindowTable windows;
  std::vector<Id> topLevels;  // bottom of the stack first
  Id nextId = 1;
  Id active = 0;
  std::vector<Id> minimizedOrder;  // taskbar entries, left to right
  std::deque<Queued> sent;
  std::deque<Queued> posted;  // posted and input, in arrival order
  bool quitPending = false;
  bool quitSeen = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::uint64_t timerSeq = 0;
  int mouseX = 0;
  int mouseY = 0;
  bool mouseDown = false;
  Capture capture;
  std::vector<std::unique_ptr<BoxState>> boxes;  // innermost last
};

// The current run; valid only while running().
Sys& sys();
bool isRunning();

inline HWND toHandle(Id id) {
  return reinterpret_cast<HWND>(id);
}
inline Id toId(HWND h) {
  return reinterpret_cast<Id>(h);
}
Window* find(Id id);
Window* find(HWND h);
std::int64_t now();

// --- Geometry (geometry.cpp). ---
bool hasFrame(const Window& w);
int width(const Window& w);
int height(const Window& w);
// Client rectangle relative to the window's own top-left corner.
RECT clientLocal(const Window& w);
// Client size as (0, 0, width, height).
RECT clientBounds(const Window& w);
POINT screenOrigin(const Window& w);
POINT clientOrigin(const Window& w);
RECT windowScreenRect(const Window& w);
RECT clientScreenRect(const Window& w);
// Shown: visible and not minimised, as are all its ancestors.
bool isShown(const Window& w);
// Visible, not minimized and not being destroyed, whatever its parents are.
bool shownItself(const Window& w);
bool isGroupBox(const Window& w);
bool isControl(const Window& w);  // push button or check box
// What the window's pixels occupy on screen now (client only, or whole).
Region visibleRegion(const Window& w, bool clientOnly);
// Whether two rectangles share a pixel (false when either is empty).
bool overlaps(const RECT& a, const RECT& b);
// The part of the screen the window covers: its visible region, for a
// group box only its frame band.
Region coverRegion(const Window& w);
// Top-level ancestor (the window itself at top level).
Id topLevelOf(Id id);

// --- Painting and invalidation (paint.cpp). ---
void paintDesktop(const Region& screenArea);
void repaintTaskbar();
RECT taskbarEntryRect(int index);
// Draws the frame of a top-level window, limited to `limit` (screen) if given.
void drawNonClient(const Window& w, const Region* limit);
// Adds a client-coordinate region to the update (and erase) region, also of
// the children when the window does not clip them.
void invalidateClient(Window& w, Region r, bool erase);
// The window and all its descendants, whole, with erasing.
void invalidateTree(Window& w);
// A screen area of a top-level window that became visible: the frame is
// drawn at once, the client area invalidated with erasing.
void exposeTopLevel(Window& w, const Region& screenArea);
// Repaints what `uncovered` (screen) reveals beneath a window of `parent`
// (0: top level), skipping `exclude`.
void distributeUncovered(Id parent, Id exclude, const Region& uncovered);
HDC beginPaint(Id id, PAINTSTRUCT* ps);
bool endPaint(Id id, const PAINTSTRUCT* ps);
// Id of the next window to get WM_PAINT, 0 if none.
Id nextPaintWindow();

// --- Windows (windows.cpp). ---
WindowClass* findClass(const char* nameOrAtom);
WORD registerClass(const WNDCLASSA& wc, ClassKind kind);
Id createWindow(DWORD exStyle, const char* className, const char* name, DWORD style, int x, int y,
                int w, int h, Id parent, HMENU menu, HINSTANCE instance, LPVOID param);
bool destroyWindow(Id id);
bool showWindow(Id id, int cmd);  // returns the previous visibility
bool setWindowPos(Id id, Id insertAfter, int x, int y, int cx, int cy, UINT flags);
void activate(Id id);
void activateNext();
void restoreWindow(Id id);
void minimizeWindow(Id id);

// --- Messages (queue.cpp). ---
LRESULT callProc(Id id, UINT message, WPARAM wParam, LPARAM lParam);
enum class Got { Message, Quit, Nothing };
Got getMessage(MSG* msg, bool block, bool takeQuit);
LRESULT dispatch(const MSG& msg);
void postMessage(Id id, UINT message, WPARAM wParam, LPARAM lParam);
void postQuit(int code);
UINT_PTR setTimer(Id id, UINT_PTR timerId, UINT elapse, TIMERPROC proc);
bool killTimer(Id id, UINT_PTR timerId);
void killTimersOf(Id id);
std::int64_t earliestTimer();

// --- Input (input.cpp): turns a raw event into a message, or handles it. ---
bool translateInput(const Queued& ev, MSG* out);

// --- Window procedures of the system's classes. ---
LRESULT defWindowProc(Id id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK buttonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
// A button's pressed look and check mark (false for other windows).
bool buttonPressed(const Window& w);
bool buttonChecked(const Window& w);
LRESULT CALLBACK messageBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
int messageBox(Id owner, const char* text, const char* caption, UINT type);

inline LPARAM makePointParam(int x, int y) {
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) |
                             (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}

}  // namespace winsys::detail
