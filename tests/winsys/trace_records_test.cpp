/*
 * Records a trace of one scripted session and compares it, record by record, against expected JSON
 * lines. The trace holds the calls the test makes into the window system, the calls its window
 * procedure makes, and each message delivered to that procedure, stamped with virtual time. Work
 * the system does for itself, such as the button's own painting and pumping messages, leaves no
 * record. The calls are made in the order of the expected list, so reordering any of them changes
 * the trace.
 */
#include <string>

#include "platform/trace/trace.h"
#include "tests/support/trace_reader.h"
#include "tests/winsys/fixture.h"

namespace wstest {
namespace {

using TraceRecords = Desktop;

// On WM_CREATE it makes push button id 7, so that CreateWindowExA record comes before the parent's
// own, which is written on return. WM_PAINT yields a traced BeginPaint and EndPaint pair.
LRESULT CALLBACK TracedProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_CREATE:
      CreateWindowExA(0, "button", "ok", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5, 5, 50, 20, w,
                      reinterpret_cast<HMENU>(std::uintptr_t{7}), nullptr, nullptr);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(w, m, wp, lp);
  }
}

TEST_F(TraceRecords, ProgramCallsAndDeliveriesButNotTheSystemsOwnWork) {
  std::vector<std::string> lines;
  // Records are collected as strings and stamped with the host's virtual time.
  trace::startTo([&](const std::string& l) { lines.push_back(l); }, [&] { return host.nowMs(); });
  WNDCLASSA wc{};
  wc.lpfnWndProc = TracedProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t{COLOR_BTNFACE + 1});
  wc.lpszClassName = "TracedClass";
  const WORD atom = RegisterClassA(&wc);
  GetSystemMetrics(SM_CXFULLSCREEN);
  // The style is recorded as a number: WS_CAPTION | WS_SYSMENU is 13107200, and the button's
  // WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON is 1342177280.
  HWND w = CreateWindowExA(0, "TracedClass", "traced", WS_CAPTION | WS_SYSMENU, 10, 20, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOW);
  // UpdateWindow delivers WM_PAINT synchronously, so the delivery and the paint calls come before
  // its own record.
  UpdateWindow(w);
  SetTimer(w, 1, 20, nullptr);
  host.advanceTo(20);
  winsys::pumpReady();  // the timer; the button paints untraced
  const RECT r{1, 2, 3, 4};
  InvalidateRect(w, &r, FALSE);
  // The flags show as 8196, which is SWP_NOZORDER 4 plus SWP_DEFERERASE 8192. The next pump
  // delivers a single WM_PAINT for both changes.
  SetWindowPos(w, nullptr, 1, 2, 300, 150, SWP_NOZORDER | SWP_DEFERERASE);
  winsys::pumpReady();
  const std::vector<HWND> kids = winsys::childWindows(w);
  ASSERT_EQ(kids.size(), 1u);
  RECT b{};
  GetWindowRect(kids[0], &b);
  // The click itself is not recorded. The button reports it as WM_COMMAND with its id 7 in wParam
  // and its handle 2 in lParam.
  click(b.left + 5, b.top + 5);
  // The close at 30 ends the box, so MessageBoxA returns 1 with the clock at 30.
  host.at(30, [] { winsys::requestClose(); });
  MessageBoxA(nullptr, "hi", "box", MB_OK);
  DestroyWindow(w);
  PostQuitMessage(0);
  trace::stop();

  // The atom is spliced in because its value is not fixed by the test.
  const std::string a = std::to_string(atom);
  // '#' stands for handles and pointers whose values belong to other layers.
  const std::vector<std::string> expected = {
      R"({"t": 0, "call": "RegisterClassA", "args": ["TracedClass"], "ret": )" + a + "}\n",
      R"({"t": 0, "call": "GetSystemMetrics", "args": [16], "ret": 640})"
      "\n",
      R"({"t": 0, "deliver": "WndProc", "hwnd": 1, "msg": "WM_CREATE", "wParam": 0, "lParam": #})"
      "\n",
      R"({"t": 0, "call": "CreateWindowExA", "args": [0, "button", "ok", 1342177280, 5, 5, 50, 20, 1, 7], "ret": 2})"
      "\n",
      R"({"t": 0, "call": "CreateWindowExA", "args": [0, "TracedClass", "traced", 13107200, 10, 20, 200, 100, 0, 0], "ret": 1})"
      "\n",
      R"({"t": 0, "call": "ShowWindow", "args": [1, 5], "ret": 0})"
      "\n",
      R"({"t": 0, "deliver": "WndProc", "hwnd": 1, "msg": "WM_PAINT", "wParam": 0, "lParam": 0})"
      "\n",
      R"({"t": 0, "call": "BeginPaint", "args": [1], "ret": #})"
      "\n",
      R"({"t": 0, "call": "EndPaint", "args": [1], "ret": 1})"
      "\n",
      R"({"t": 0, "call": "UpdateWindow", "args": [1], "ret": 1})"
      "\n",
      R"({"t": 0, "call": "SetTimer", "args": [1, 1, 20], "ret": 1})"
      "\n",
      R"({"t": 20, "deliver": "WndProc", "hwnd": 1, "msg": "WM_TIMER", "wParam": 1, "lParam": 0})"
      "\n",
      R"({"t": 20, "call": "InvalidateRect", "args": [1, [1, 2, 3, 4], 0], "ret": 1})"
      "\n",
      R"({"t": 20, "call": "SetWindowPos", "args": [1, 0, 1, 2, 300, 150, 8196], "ret": 1})"
      "\n",
      R"({"t": 20, "deliver": "WndProc", "hwnd": 1, "msg": "WM_PAINT", "wParam": 0, "lParam": 0})"
      "\n",
      R"({"t": 20, "call": "BeginPaint", "args": [1], "ret": #})"
      "\n",
      R"({"t": 20, "call": "EndPaint", "args": [1], "ret": 1})"
      "\n",
      R"({"t": 20, "deliver": "WndProc", "hwnd": 1, "msg": "WM_COMMAND", "wParam": 7, "lParam": 2})"
      "\n",
      R"({"t": 30, "call": "MessageBoxA", "args": [0, "hi", "box", 0], "ret": 1})"
      "\n",
      R"({"t": 30, "deliver": "WndProc", "hwnd": 1, "msg": "WM_DESTROY", "wParam": 0, "lParam": 0})"
      "\n",
      R"({"t": 30, "call": "DestroyWindow", "args": [1], "ret": 1})"
      "\n",
      R"({"t": 30, "call": "PostQuitMessage", "args": [0], "ret": null})"
      "\n",
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(zftest::matchesPattern(expected[i], lines[i]))
        << "record " << i << ": " << lines[i];
  }
}

}  // namespace
}  // namespace wstest
