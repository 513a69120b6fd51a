// The API trace, JSON Lines. Outside tools read it; keep it stable.
//
// Calls, logged on return by the API functions themselves:
//   windows: GetSystemMetrics RegisterClassA LoadIconA LoadCursorA
//     CreateWindowExA DestroyWindow ShowWindow UpdateWindow SetWindowPos
//     PostMessageA SendMessageA PostQuitMessage SetTimer KillTimer
//     MessageBoxA InvalidateRect BeginPaint EndPaint
//   drawing: GetStockObject SelectObject DeleteObject TextOutA SetTextColor
//     SetBkColor CreateDIBitmap CreateCompatibleDC DeleteDC GetObjectA BitBlt
//   player: all seven calls of player.h
// The rest of win32.h is not traced: the message loop (GetMessageA,
// TranslateMessage, DispatchMessageA), DefWindowProcA, GetDC/ReleaseDC and
// the queries and rectangle helpers (IsWindow, IsWindowVisible, IsIconic,
// GetWindowRect, GetClientRect, GetParent, InflateRect, SetRect).
// Deliveries, logged on entry: WM_CREATE, WM_COMMAND, WM_TIMER, WM_PAINT,
// WM_CLOSE and WM_DESTROY reaching a window procedure the program registered,
// and each row callback. The host ends the trace with the exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/win32.h"

namespace trace {

// One argument or result as it appears in the trace.
class Arg {
 public:
  Arg(int v) : kind_(Kind::Int), int_(v) {}
  Arg(unsigned v) : kind_(Kind::Int), int_(v) {}
  Arg(long v) : kind_(Kind::Int), int_(v) {}
  Arg(unsigned long v) : kind_(Kind::Int), int_(static_cast<std::int64_t>(v)) {}
  Arg(long long v) : kind_(Kind::Int), int_(v) {}
  Arg(unsigned long long v) : kind_(Kind::Int), int_(static_cast<std::int64_t>(v)) {}
  Arg(double v) : kind_(Kind::Real), real_(v) {}

  static Arg null() { return Arg(Kind::Null); }
  // A handle or pointer as its integer value; null is 0.
  static Arg handle(const void* h) {
    return Arg(static_cast<long long>(reinterpret_cast<std::uintptr_t>(h)));
  }
  // A zero-terminated string, or null.
  static Arg str(const char* s);
  // Exactly `length` bytes (which may hold zeros or control characters).
  static Arg bytes(const char* s, int length);
  // A rectangle as [l,t,r,b], or null.
  static Arg rect(const RECT* r);

 private:
  friend struct ArgWriter;  // writes it into a record
  enum class Kind { Int, Real, Null, Str, Rect };
  explicit Arg(Kind k) : kind_(k) {}
  Kind kind_;
  std::int64_t int_ = 0;
  double real_ = 0;
  std::string str_;
  RECT rect_{};
};

// True while a trace is being written; callers check it before building Args.
bool active();

// Starts writing to `path` (truncating it), with `clockMs` giving the `t` of
// every record. Returns false, with a reason in `error`, if the file cannot
// be opened.
bool start(const std::string& path, std::function<std::int64_t()> clockMs, std::string* error);
// Starts writing records to a callback instead of a file (for tests).
void startTo(std::function<void(const std::string&)> sink, std::function<std::int64_t()> clockMs);
// Flushes and stops. Returns false if anything failed to reach the file.
bool stop();

// For a process copied to be resumed later (a checkpoint): flushes, and
// returns how long the file is, or -1 when the trace is not written to a
// file.
std::int64_t mark();
// In such a copy, resumed: the file is cut back to `length` (what mark()
// returned before the copy) and records go on from there.
bool resumeAt(std::int64_t length);
// In a copy that must not write: stops without writing anything more.
void abandon();

void call(const char* name, std::initializer_list<Arg> args, const Arg& ret);
// Logged only for the six messages the trace shows.
void deliverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void deliverRowCallback();
void exitCode(int code);

// Name of a message as the trace writes it, or nullptr if it is not traced.
const char* tracedMessageName(UINT message);

}  // namespace trace
