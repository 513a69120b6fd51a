#include <climits>

#include "tests/winsys/fixture.h"

namespace wstest {
namespace {

using Windows = Desktop;

TEST_F(Windows, MetricsDescribeTheScreenAndAFullScreenClientArea) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kHeight);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), kWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN),
            kHeight - winsys::look::kCaptionHeight - winsys::look::kTaskbarHeight);
}

TEST_F(Windows, CreationSendsWmCreateWithTheInstanceBeforeReturning) {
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
  EXPECT_EQ(winsys::className(w), kFaceClass);
}

TEST_F(Windows, CreationRefusedByWmCreateOrWithBadArgumentsGivesNull) {
  handler() = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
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
  EXPECT_EQ(RegisterClassA(&wc), 0);
  wc.lpszClassName = "Button";
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(nullptr), 0);
}

TEST_F(Windows, StaleAndNullHandlesFailWithoutTouchingNewerWindows) {
  HWND old = topLevel(kFaceClass, 10, 10, 100, 100);
  ASSERT_TRUE(DestroyWindow(old));
  HWND fresh = topLevel(kFaceClass, 200, 200, 100, 100);
  ASSERT_NE(fresh, old);
  winsys::pumpReady();
  RECT before{};
  GetWindowRect(fresh, &before);
  const std::vector<std::uint32_t> screenBefore = pixels(RECT{0, 0, kWidth, kHeight});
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
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<HWND> order;
  for (const Delivered& d : delivered(WM_DESTROY)) order.push_back(d.window);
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
  EXPECT_EQ(r.right, 200 - 2 * kBorder);
  EXPECT_EQ(r.bottom, 150 - 2 * kBorder - kCaptionHeight);
  GetWindowRect(kid, &r);
  EXPECT_EQ(r.left, 30 + kBorder + 10);
  EXPECT_EQ(r.top, 40 + kBorder + kCaptionHeight + 20);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(GetParent(kid), top);
  // Moving and sizing separately.
  SetWindowPos(top, nullptr, 0, 0, 300, 100, SWP_NOZORDER | SWP_NOMOVE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.right, 330);
  SetWindowPos(top, nullptr, 5, 6, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 106);
  // Extreme values are held far off screen rather than overflowing.
  EXPECT_TRUE(SetWindowPos(top, nullptr, INT_MAX, INT_MIN, INT_MAX, INT_MAX, SWP_NOZORDER));
  winsys::pumpReady();
  GetWindowRect(top, &r);
  EXPECT_GT(r.left, kWidth);
  EXPECT_LE(r.bottom, 0);
  EXPECT_EQ(pixel(100, 100), winsys::look::kDesktop);
}

TEST_F(Windows, StackingNewWindowsOnTopAndActivationRaises) {
  HWND a = topLevel(kFaceClass, 10, 10, 100, 100);
  HWND b = topLevel(kFaceClass, 50, 50, 100, 100);
  EXPECT_EQ(winsys::topLevelWindows(), (std::vector<HWND>{a, b}));
  EXPECT_TRUE(winsys::isActive(b));
  winsys::pumpReady();
  // The title bars, away from their icons, text and buttons.
  const RECT titleA{80, 14, 90, 16};
  const RECT titleB{120, 54, 130, 56};
  const std::vector<std::uint32_t> inactiveLook = pixels(titleA);
  const std::vector<std::uint32_t> activeLook = pixels(titleB);
  EXPECT_NE(inactiveLook, activeLook);
  click(20, 60);  // a's client area, not under b
  EXPECT_EQ(winsys::topLevelWindows(), (std::vector<HWND>{b, a}));
  EXPECT_TRUE(winsys::isActive(a));
  EXPECT_FALSE(winsys::isActive(b));
  EXPECT_EQ(pixels(titleA), activeLook);
  EXPECT_EQ(pixels(titleB), inactiveLook);
  // SWP_NOZORDER keeps the order.
  SetWindowPos(b, nullptr, 0, 0, 10, 10, SWP_NOZORDER | SWP_DEFERERASE);
  EXPECT_EQ(winsys::topLevelWindows(), (std::vector<HWND>{b, a}));
}

}  // namespace
}  // namespace wstest
