/*
 * Exercises window management on the fixture's virtual desktop: screen metrics, creation and
 * refusal, class registration, stale handles, destruction order, frame geometry, stacking and
 * activation, and repainting when a covered window is raised. Most checks read state through
 * winsys helpers or compare screen pixels taken before and after. A test therefore often pumps
 * ready messages first so that pending paints land. The two table-driven tests reset the fixture
 * with TearDown and SetUp for each case.
 */
#include <climits>
#include <functional>

#include "tests/winsys/fixture.h"

namespace wstest {
namespace {

using Windows = Desktop;

TEST_F(Windows, MetricsDescribeTheScreenAndAFullScreenClientArea) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kHeight);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), kWidth);
  // The full-screen client height leaves out a caption and the taskbar; the width is the whole
  // screen.
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN),
            kHeight - winsys::look::kCaptionHeight - winsys::look::kTaskbarHeight);
}

TEST_F(Windows, CreationSendsWmCreateWithTheInstanceBeforeReturning) {
  // An arbitrary instance handle, checked for arriving unchanged in CREATESTRUCTA during
  // WM_CREATE.
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});
  HINSTANCE seen = nullptr;
  handler() = [&](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_CREATE) seen = reinterpret_cast<const CREATESTRUCTA*>(lp)->hInstance;
    return std::nullopt;
  };
  HWND w = CreateWindowExA(0, "faceclass", "t", WS_CAPTION, 0, 0, 50, 50, nullptr, nullptr,
                           instance, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(seen, instance);  // class names match regardless of case
  // className gives the registered spelling, not the one passed in.
  EXPECT_EQ(winsys::className(w), kFaceClass);
}

TEST_F(Windows, CreationRefusedByWmCreateOrWithBadArgumentsGivesNull) {
  handler() = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Returning -1 from WM_CREATE makes creation fail and leaves no window behind.
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(topLevel(kFaceClass, 0, 0, 50, 50), nullptr);
  EXPECT_EQ(winsys::liveWindowCount(), 0);
  handler() = nullptr;
  EXPECT_EQ(topLevel("NoSuchClass", 0, 0, 50, 50), nullptr);
  EXPECT_EQ(child(kFaceClass, nullptr, 0, 0, 10, 10), nullptr);  // a child needs a parent
  EXPECT_EQ(winsys::liveWindowCount(), 0);
}

TEST_F(Windows, RegisteringAClassTwiceFails) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "WHITECLASS";
  // Both names are already registered in some case, so a second registration returns 0; so does a
  // null class.
  EXPECT_EQ(RegisterClassA(&wc), 0);
  wc.lpszClassName = "Button";
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(nullptr), 0);
}

TEST_F(Windows, StaleAndNullHandlesFailWithoutTouchingNewerWindows) {
  HWND old = topLevel(kFaceClass, 10, 10, 100, 100);
  ASSERT_TRUE(DestroyWindow(old));
  HWND fresh = topLevel(kFaceClass, 200, 200, 100, 100);
  // The fresh window must not reuse the destroyed handle, or the stale calls below would reach it.
  ASSERT_NE(fresh, old);
  winsys::pumpReady();
  RECT before{};
  GetWindowRect(fresh, &before);
  // Taken after pumping, so pending paints are already on the screen.
  const std::vector<std::uint32_t> screenBefore = pixels(RECT{0, 0, kWidth, kHeight});
  // Every call on a destroyed or null handle fails without effect: no queued message, no moved,
  // hidden or repainted window, and no armed timer.
  for (HWND h : {old, static_cast<HWND>(nullptr)}) {
    SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(h));
    PAINTSTRUCT ps{};
    EXPECT_FALSE(SetWindowPos(h, nullptr, 0, 0, 5, 5, SWP_NOZORDER | SWP_DEFERERASE));
    EXPECT_FALSE(ShowWindow(h, SW_HIDE));
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_FALSE(UpdateWindow(h));
    EXPECT_FALSE(InvalidateRect(h, nullptr, TRUE));
    EXPECT_EQ(SetTimer(h, 1, 20, nullptr), 0u);
    EXPECT_EQ(BeginPaint(h, &ps), nullptr);
    EXPECT_FALSE(IsWindow(h));
  }
  EXPECT_FALSE(winsys::hasReadyMessage());
  RECT after{};
  GetWindowRect(fresh, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right, before.right);
  EXPECT_TRUE(IsWindowVisible(fresh));
  EXPECT_EQ(pixels(RECT{0, 0, kWidth, kHeight}), screenBefore);
  EXPECT_EQ(winsys::nextTimerDue(), winsys::kNoDeadline);
}

TEST_F(Windows, DestroyingSendsWmDestroyToChildrenAndParentAndFreesAll) {
  HWND parent = topLevel(kFaceClass, 10, 10, 200, 200);
  HWND kid = child(kWhiteClass, parent, 5, 5, 50, 50);
  HWND grandKid = child(kGreyClass, kid, 1, 1, 10, 10);
  ASSERT_NE(grandKid, nullptr);
  SetTimer(kid, 7, 20, nullptr);
  // Destroying the top window takes its whole subtree with it, along with the kid's timer.
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<HWND> order;
  for (const Delivered& d : delivered(WM_DESTROY)) order.push_back(d.window);
  // WM_DESTROY reaches the deepest window first and the parent last.
  EXPECT_EQ(order, (std::vector<HWND>{grandKid, kid, parent}));
  EXPECT_EQ(winsys::liveWindowCount(), 0);
  EXPECT_FALSE(IsWindow(kid));
  EXPECT_EQ(winsys::nextTimerDue(), winsys::kNoDeadline);
}

TEST_F(Windows, GeometryOfFramedTopLevelAndChild) {
  using winsys::look::kBorder;
  using winsys::look::kCaptionHeight;
  HWND top = topLevel(kFaceClass, 30, 40, 200, 150);
  HWND kid = child(kWhiteClass, top, 10, 20, 40, 30);
  RECT r{};
  GetClientRect(top, &r);
  // The client area drops a border on each side, and the caption from the height.
  EXPECT_EQ(r.right, 200 - 2 * kBorder);
  EXPECT_EQ(r.bottom, 150 - 2 * kBorder - kCaptionHeight);
  GetWindowRect(kid, &r);
  // A child's position is relative to its parent's client origin, so its screen left is 30 +
  // kBorder + 10.
  EXPECT_EQ(r.left, 30 + kBorder + 10);
  EXPECT_EQ(r.top, 40 + kBorder + kCaptionHeight + 20);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(GetParent(kid), top);
  // Moving and sizing separately.
  SetWindowPos(top, nullptr, 0, 0, 300, 100, SWP_NOZORDER | SWP_NOMOVE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 30);
  // SWP_NOMOVE keeps the left at 30 while the width becomes 300, giving a right edge of 330.
  EXPECT_EQ(r.right, 330);
  SetWindowPos(top, nullptr, 5, 6, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 5);
  // SWP_NOSIZE keeps the height of 100 from the previous call, so a top of 6 gives a bottom of
  // 106.
  EXPECT_EQ(r.bottom, 106);
  // Extreme values are held far off screen rather than overflowing.
  EXPECT_TRUE(SetWindowPos(top, nullptr, INT_MAX, INT_MIN, INT_MAX, INT_MAX, SWP_NOZORDER));
  winsys::pumpReady();
  GetWindowRect(top, &r);
  EXPECT_GT(r.left, kWidth);
  EXPECT_LE(r.bottom, 0);
  // With the window moved off screen, the point it once covered shows the desktop again after the
  // pump.
  EXPECT_EQ(pixel(100, 100), winsys::look::kDesktop);
}

TEST_F(Windows, StackingNewWindowsOnTopAndActivationRaises) {
  HWND a = topLevel(kFaceClass, 10, 10, 100, 100);
  HWND b = topLevel(kFaceClass, 50, 50, 100, 100);
  // topLevelWindows lists windows bottom to top; the newest window goes on top and becomes active.
  EXPECT_EQ(winsys::topLevelWindows(), (std::vector<HWND>{a, b}));
  EXPECT_TRUE(winsys::isActive(b));
  winsys::pumpReady();
  // The title bars, away from their icons, text and buttons.
  const RECT titleA{80, 14, 90, 16};
  const RECT titleB{120, 54, 130, 56};
  // Captured after pumping, while a is inactive and b is active. The two looks must differ for the
  // swap below to mean anything.
  const std::vector<std::uint32_t> inactiveLook = pixels(titleA);
  const std::vector<std::uint32_t> activeLook = pixels(titleB);
  EXPECT_NE(inactiveLook, activeLook);
  click(20, 60);  // a's client area, not under b
  // The click raises a to the top and activates it, so the two title bars trade looks.
  EXPECT_EQ(winsys::topLevelWindows(), (std::vector<HWND>{b, a}));
  EXPECT_TRUE(winsys::isActive(a));
  EXPECT_FALSE(winsys::isActive(b));
  EXPECT_EQ(pixels(titleA), activeLook);
  EXPECT_EQ(pixels(titleB), inactiveLook);
  // SWP_NOZORDER keeps the order.
  SetWindowPos(b, nullptr, 0, 0, 10, 10, SWP_NOZORDER | SWP_DEFERERASE);
  EXPECT_EQ(winsys::topLevelWindows(), (std::vector<HWND>{b, a}));
}

// When the active window goes away (destroyed, hidden or minimised), the
// highest window still shown takes over, title bar and all; when none is
// left, none is active.
TEST_F(Windows, ActivationPassesToTheHighestShownWindowWhenTheActiveOneGoes) {
  enum class Act { Destroy, Hide, Minimize };
  struct Step {
    Act act;
    int window;  // 0, 1, 2: bottom to top
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int active;  // -1: none
  } cases[] = {
      {"destroying the active window", {{Act::Destroy, 2}}, 1},
      {"hiding the active window", {{Act::Hide, 2}}, 1},
      {"minimising the active window", {{Act::Minimize, 2}}, 1},
      {"hiding a window beneath it", {{Act::Hide, 0}}, 2},
      {"destroying two in turn", {{Act::Destroy, 2}, {Act::Destroy, 1}}, 0},
      {"hiding the next in line first", {{Act::Hide, 1}, {Act::Minimize, 2}}, 0},
      {"minimising every window", {{Act::Minimize, 2}, {Act::Minimize, 1}, {Act::Minimize, 0}}, -1},
  };
  // Each case starts on a fresh desktop, since TearDown then SetUp resets the fixture's windows
  // and state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Overlapping windows whose title bars all stay in sight.
    HWND w[3];
    // Each window is placed 50 pixels down and right of the last, so w[2] is on top and active.
    for (int i = 0; i < 3; ++i) w[i] = topLevel(kFaceClass, 10 + 50 * i, 10 + 50 * i, 200, 150);
    winsys::pumpReady();
    // A stretch of each title bar past its text and short of its buttons.
    auto title = [&](int i) {
      // For window 2, a left of 110 and a top of 110 give x 210 and y 110 + kBorder + 4.
      const int x = 10 + 50 * i + 100, y = 10 + 50 * i + winsys::look::kBorder + 4;
      return pixels(RECT{x, y, x + 10, y + 3});
    };
    const std::vector<std::uint32_t> activeLook = title(2), inactiveLook = title(0);
    ASSERT_NE(activeLook, inactiveLook);
    bool gone[3] = {false, false, false};
    for (const Step& s : c.steps) {
      switch (s.act) {
        case Act::Destroy:
          EXPECT_TRUE(DestroyWindow(w[s.window]));
          break;
        case Act::Hide:
          ShowWindow(w[s.window], SW_HIDE);
          break;
        case Act::Minimize:
          ShowWindow(w[s.window], SW_MINIMIZE);
          break;
      }
      // A window gone from view has no title bar to check, only its activation state.
      gone[s.window] = true;
    }
    winsys::pumpReady();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(winsys::isActive(w[i]), i == c.active);
      if (!gone[i]) {
        EXPECT_EQ(title(i), i == c.active ? activeLook : inactiveLook);
      }
    }
  }
}

// Whatever raises a covered window, it then shows all of itself, exactly as
// it looked before it was covered (active or not, as it is now).
TEST_F(Windows, RaisingACoveredWindowRepaintsWhatItUncovers) {
  struct Case {
    const char* name;
    bool children;  // siblings inside one top-level window
    std::function<void(HWND)> raise;
  } cases[] = {
      {"SetWindowPos to the top", false,
       [](HWND w) { SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
      {"a click on its uncovered part", false, [this](HWND) { click(60, 120); }},
      {"ShowWindow on a shown window", false, [](HWND w) { ShowWindow(w, SW_SHOW); }},
      {"SetWindowPos to the top among siblings", true,
       [](HWND w) { SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // In the child case both windows sit inside this parent, with positions relative to its client
    // area. WS_CLIPSIBLINGS keeps each from drawing over the other.
    HWND parent = c.children ? topLevel(kFaceClass, 20, 20, 500, 400) : nullptr;
    auto make = [&](const char* cls, int x, int y) {
      return c.children ? child(cls, parent, x, y, 200, 150, WS_CLIPSIBLINGS)
                        : topLevel(cls, x, y, 200, 150);
    };
    HWND lower = make(kWhiteClass, 40, 40);
    winsys::pumpReady();
    RECT r{};
    GetWindowRect(lower, &r);
    // The lower window's look alone and active is kept here, and its look alone but inactive
    // below. The raise is judged against whichever matches its activation afterwards.
    const std::vector<std::uint32_t> aloneActive = pixels(r);
    topLevel(kFaceClass, 400, 300, 200, 150);  // takes the activation, covers nothing
    winsys::pumpReady();
    const std::vector<std::uint32_t> aloneInactive = pixels(r);
    HWND upper = make(kGreyClass, 120, 100);
    winsys::pumpReady();
    ASSERT_NE(pixels(r), aloneInactive) << "the upper window covers part of the lower";
    c.raise(lower);
    winsys::pumpReady();
    EXPECT_EQ(pixels(r), winsys::isActive(lower) ? aloneActive : aloneInactive);
    RECT u{};
    GetWindowRect(upper, &u);
    // The part of the upper window that the lower one does not reach still shows kShadow after the
    // raise.
    EXPECT_EQ(pixel(u.right - 10, u.bottom - 10), winsys::look::kShadow) << "the rest of it";
  }
}

}  // namespace
}  // namespace wstest
