/*
 * Checks the simulated message queue against a virtual clock. It covers the order in which
 * GetMessageA hands out posted, quit, paint and timer messages, and how a late or re-armed timer
 * is rescheduled. It also checks that GetMessageA waits by moving the host to its next scheduled
 * event, and that SendMessageA calls the procedure at once. Each test opens a window and drains
 * its startup messages with pumpReady before arming anything.
 */
#include "tests/winsys/fixture.h"

namespace wstest {
namespace {

using Queue = Desktop;

TEST_F(Queue, RetrievalOrderIsPostedThenQuitThenPaintThenTimer) {
  HWND w = topLevel(kFaceClass, 10, 10, 100, 100);
  winsys::pumpReady();
  SetTimer(w, 1, 20, nullptr);
  // The 20 ms timer was armed at 0, so at 25 one expiry is due alongside the paint and the posts.
  host.advanceTo(25);
  InvalidateRect(w, nullptr, FALSE);
  PostMessageA(w, WM_USER, 1, 0);
  PostQuitMessage(3);
  PostMessageA(w, WM_USER, 2, 0);  // posted after the quit, still before it
  struct Step {
    BOOL result;
    UINT message;
    WPARAM wParam;
  };
  // Posts come out in posting order. Then comes WM_QUIT, with GetMessageA returning FALSE and the
  // exit code as wParam, then the paint, then the timer twice.
  const Step expected[] = {{TRUE, WM_USER, 1},  {TRUE, WM_USER, 2},  {FALSE, WM_QUIT, 3},
                           {TRUE, WM_PAINT, 0}, {TRUE, WM_TIMER, 1}, {TRUE, WM_TIMER, 1}};
  for (const Step& s : expected) {
    MSG msg{};
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), s.result);
    EXPECT_EQ(msg.message, s.message);
    EXPECT_EQ(msg.wParam, s.wParam);
    DispatchMessageA(&msg);
  }
  // The last one had to wait: the clock moved to the next due time.
  EXPECT_EQ(host.nowMs(), 40);
  int code = -1;
  EXPECT_TRUE(winsys::quitPosted(&code));
  EXPECT_EQ(code, 3);
}

TEST_F(Queue, LateTimerGivesOneMessageAndKeepsItsCadence) {
  HWND w = topLevel(kFaceClass, 10, 10, 100, 100);
  winsys::pumpReady();
  SetTimer(w, 1, 20, nullptr);
  EXPECT_EQ(winsys::nextTimerDue(), 20);
  // Due times stay on the 20 ms grid counted from arming. The due times 20, 40, 60, 80 and 100
  // have all passed, yet only one WM_TIMER comes and the next is due at 120, not 125.
  host.advanceTo(105);  // five periods have passed
  EXPECT_EQ(winsys::pumpReady(), 1);
  EXPECT_EQ(delivered(WM_TIMER).size(), 1u);
  EXPECT_FALSE(winsys::hasReadyMessage());
  EXPECT_EQ(winsys::nextTimerDue(), 120);
}

TEST_F(Queue, SetTimerWithAnArmedIdReplacesIt) {
  HWND w = topLevel(kFaceClass, 10, 10, 100, 100);
  winsys::pumpReady();
  SetTimer(w, 1, 20, nullptr);
  host.advanceTo(15);
  // Re-arming at 15 returns the same id and restarts the period from now, so the deadline becomes
  // 35.
  EXPECT_EQ(SetTimer(w, 1, 20, nullptr), 1u);
  EXPECT_EQ(winsys::nextTimerDue(), 35);
  host.advanceTo(34);
  EXPECT_EQ(winsys::pumpReady(), 0);
  host.advanceTo(35);
  EXPECT_EQ(winsys::pumpReady(), 1);
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  EXPECT_EQ(winsys::nextTimerDue(), winsys::kNoDeadline);
}

TEST_F(Queue, GetMessageBlocksThroughTheHostUntilScheduledInput) {
  HWND w = topLevel(kFaceClass, 100, 100, 100, 100);
  winsys::pumpReady();
  // Nothing is ready, so GetMessageA must advance the host to 500 to run this click.
  host.at(500, [] { winsys::mouseButton(150, 150, true); });
  MSG msg{};
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
  EXPECT_EQ(msg.hwnd, w);
  RECT client{};
  GetWindowRect(w, &client);
  // Client x is the screen x less the window's left edge and its border.
  EXPECT_EQ(LOWORD(msg.lParam), 150 - 100 - winsys::look::kBorder);
  EXPECT_EQ(host.nowMs(), 500);
}

TEST_F(Queue, SendMessageCallsTheProcedureAtOnce) {
  HWND w = topLevel(kFaceClass, 10, 10, 100, 100);
  handler() = [](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_USER) return static_cast<LRESULT>(wp * 2);
    return std::nullopt;
  };
  // The handler doubles wParam, so 21 gives 42; a null window returns 0 without reaching it.
  EXPECT_EQ(SendMessageA(w, WM_USER, 21, 0), 42);
  EXPECT_EQ(SendMessageA(nullptr, WM_USER, 21, 0), 0);
}

}  // namespace
}  // namespace wstest
