/*
 * Implements the Desktop fixture. All three registered classes share one window procedure, which
 * appends each message to a process-wide log, offers it to the per-test handler, and otherwise
 * falls back to the default procedure. SetUp clears the log and handler, starts the headless
 * window system with the fixture's virtual host, and then registers the classes; TearDown stops
 * the system. The pixel helpers read the current screen view on every call, so they follow the
 * screen wherever its memory lives.
 */
#include "tests/winsys/fixture.h"

namespace wstest {
namespace {

LRESULT CALLBACK RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The message is logged before the handler sees it, so delivered() also lists messages the
  // test's handler answered itself.
  Desktop::log().push_back(Delivered{w, m, wp, lp});
  if (Desktop::handler()) {
    if (auto r = Desktop::handler()(w, m, wp, lp)) return *r;
  }
  return DefWindowProcA(w, m, wp, lp);
}

void Register(const char* name, int colourIndex) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  // Win32 convention: a system colour index plus one, cast to a brush, stands for that colour's
  // brush, so each class erases to its own look colour.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(colourIndex + 1));
  wc.lpszClassName = name;
  ASSERT_NE(RegisterClassA(&wc), 0);
}

}  // namespace

// A function-local static, so the free-standing window procedure can reach the log. It lasts
// across tests, and SetUp empties it.
std::vector<Delivered>& Desktop::log() {
  static std::vector<Delivered> entries;
  return entries;
}

Handler& Desktop::handler() {
  static Handler h;
  return h;
}

void Desktop::SetUp() {
  log().clear();
  handler() = nullptr;
  winsys::start(winsys::Options{kWidth, kHeight, &host});
  Register(kFaceClass, COLOR_BTNFACE);
  Register(kWhiteClass, COLOR_WINDOW);
  Register(kGreyClass, COLOR_BTNSHADOW);
}

void Desktop::TearDown() {
  winsys::stop();
  handler() = nullptr;
}

HWND Desktop::topLevel(const char* cls, int x, int y, int w, int h, DWORD style) {
  return CreateWindowExA(0, cls, "test", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
}

HWND Desktop::child(const char* cls, HWND parent, int x, int y, int w, int h, DWORD extraStyle,
                    int id) {
  // Win32 carries a child's control id in the menu-handle argument, so the id is cast into HMENU
  // here.
  return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | extraStyle, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                         nullptr);
}

std::uint32_t Desktop::pixel(int x, int y) const {
  const winsys::ScreenView v = winsys::screen();
  // Masked to the low 24 bits, so the top byte of a stored pixel never affects comparisons with
  // the look colours.
  return v.pixels[y * v.stridePixels + x] & 0xffffff;
}

std::vector<std::uint32_t> Desktop::pixels(const RECT& r) const {
  std::vector<std::uint32_t> out;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) out.push_back(pixel(x, y));
  }
  return out;
}

int Desktop::countColour(const RECT& r, std::uint32_t colour) const {
  int n = 0;
  for (std::uint32_t p : pixels(r)) n += p == colour;
  return n;
}

std::vector<Delivered> Desktop::delivered(UINT message) const {
  std::vector<Delivered> out;
  for (const Delivered& d : log()) {
    if (d.message == message) out.push_back(d);
  }
  return out;
}

void Desktop::click(int x, int y) {
  winsys::mouseButton(x, y, true);
  winsys::mouseButton(x, y, false);
  // Pumping here means the messages caused by the click have been handled by the time click
  // returns.
  winsys::pumpReady();
}

}  // namespace wstest
