/*
 * Shows a modal message box with a single OK button. messageBox measures the text, creates a
 * centred window and its button, then runs a nested message loop until messageBoxProc marks the
 * box done. While the box is open its state sits in the system's list of boxes, which input
 * handling uses to send keys and clicks only to it.
 */
#include <algorithm>
#include <cstring>

#include "platform/winsys/look.h"
#include "platform/winsys/procs.h"

namespace winsys::detail {
namespace {

constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Linear search of the open boxes by window id; returns null when the window is not a box.
BoxState* boxOf(Id id) {
  for (auto& b : sys().boxes) {
    if (b->window == id) return b.get();
  }
  return nullptr;
}

std::vector<std::string> splitLines(const char* text) {
  // Starts with one empty line, so null or empty text still yields one line and a trailing newline
  // adds an empty last line; carriage returns are dropped.
  std::vector<std::string> lines(1);
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '\n') {
      lines.emplace_back();
    } else if (*c != '\r') {
      lines.back() += *c;
    }
  }
  return lines;
}

}  // namespace

LRESULT CALLBACK messageBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  const Id id = toId(h);
  BoxState* box = boxOf(id);
  switch (message) {
    case WM_PAINT:
      paintWith(id, [&](gdi::Painter& p, Window&) {
        if (!box) return;
        const int cell = gdi::systemFixedFont().cellHeight;
        for (std::size_t i = 0; i < box->lines.size(); ++i) {
          const std::string& line = box->lines[i];
          p.text(kMargin, kMargin + static_cast<int>(i) * cell, line.c_str(),
                 static_cast<int>(line.size()), look::kText, look::kFace, false);
        }
      });
      return 0;
    case WM_COMMAND:
      // The OK button, Return, Escape and closing all end the box the same way, by setting done
      // for the loop in messageBox.
      if (box && LOWORD(wParam) == IDOK) box->done = true;
      return 0;
    case WM_KEYDOWN:
      if (box && (wParam == VK_RETURN || wParam == VK_ESCAPE)) box->done = true;
      return 0;
    case WM_CLOSE:
      if (box) box->done = true;
      return 0;
    default:
      return defWindowProc(id, message, wParam, lParam);
  }
}

int messageBox(Id owner, const char* text, const char* caption, UINT type) {
  (void)type;  // only the OK button exists
  Sys& s = sys();
  // A nonzero owner that no longer exists makes the call fail with 0.
  if (owner != 0 && !find(owner)) return 0;
  auto state = std::make_unique<BoxState>();
  state->lines = splitLines(text);
  int textWidth = 0;
  for (const std::string& line : state->lines) {
    textWidth = std::max(textWidth, gdi::textWidth(line.c_str(), static_cast<int>(line.size())));
  }
  const char* title = caption ? caption : "Error";
  const int titleWidth =
      gdi::textWidth(title, static_cast<int>(std::strlen(title))) + 3 * look::kTitleButtonWidth;
  const int cell = gdi::systemFixedFont().cellHeight;
  const int lineCount = static_cast<int>(state->lines.size());
  // With a widest line of 200 pixels and a narrower title, clientW is 224. Two lines with a
  // 16-pixel cell give clientH = 12+32+12+23+12 = 91. The outer size adds 6 across and 24 down,
  // giving 230 by 115.
  const int clientW = std::max({textWidth, kButtonWidth, titleWidth}) + 2 * kMargin;
  const int clientH = kMargin + lineCount * cell + kMargin + kButtonHeight + kMargin;
  const int w = clientW + 2 * look::kBorder;
  const int h = clientH + 2 * look::kBorder + look::kCaptionHeight;
  const int x = (s.options.screenWidth - w) / 2;
  const int y = (s.options.screenHeight - h) / 2;

  BoxState* box = state.get();
  s.boxes.push_back(std::move(state));
  // Removes exactly this box's entry, found by pointer, wherever it sits in the list.
  const auto forget = [&] {
    auto& v = sys().boxes;
    v.erase(std::find_if(v.begin(), v.end(), [&](const auto& b) { return b.get() == box; }));
  };
  const Id window = createWindow(0, "#messagebox", title, WS_CAPTION | WS_SYSMENU, x, y, w, h, 0,
                                 nullptr, nullptr, nullptr);
  if (!window) {
    forget();
    return 0;
  }
  box->window = window;
  createWindow(0, "button", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
               (clientW - kButtonWidth) / 2, clientH - kMargin - kButtonHeight, kButtonWidth,
               kButtonHeight, window, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(IDOK)),
               nullptr, nullptr);
  showWindow(window, SW_SHOW);
  while (!box->done) {
    MSG msg{};
    // takeQuit is false, so a quit stops this loop but stays pending for the outer loop.
    if (getMessage(&msg, true, false) != Got::Message) break;  // a quit ends the box
    dispatch(msg);
  }
  forget();
  destroyWindow(window);
  // Returns IDOK however the box ended, including when a quit stopped the loop.
  return IDOK;
}

}  // namespace winsys::detail
