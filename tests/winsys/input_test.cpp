/*
 * Drives mouse and keyboard input through the headless window system and checks the results: which
 * notifications reach the parent, how buttons look while held, how caption boxes, Alt+F4 and
 * caption drags act on frames, and how a message box blocks its owner until it is dismissed. Input
 * is injected with mouseButton, mouseMove and key, and pumpReady then delivers what was queued.
 * Results are read from the fixture's message log and from screen pixels. Tests that loop over
 * cases clear the log and destroy their windows each time, because the fixture only resets between
 * tests.
 */
#include "tests/winsys/fixture.h"

namespace wstest {
namespace {

using winsys::look::kDesktop;

using Input = Desktop;

// Centre in screen coordinates, from the window rectangle, which are the coordinates the injected
// mouse events use here.
POINT Centre(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(Input, CheckBoxClickNotifiesOnceAndNeverChangesItsLook) {
  struct Case {
    const char* name;
    POINT releaseOffset;
    std::size_t commands;
  } cases[] = {{"inside", {2, 0}, 1}, {"released outside", {200, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the second case would also count the first case's WM_COMMAND.
    log().clear();
    HWND parent = topLevel(kFaceClass, 50, 50, 300, 200);
    HWND box = child("button", parent, 20, 20, 20, 20, BS_CHECKBOX, 0);
    winsys::pumpReady();
    RECT r{};
    GetWindowRect(box, &r);
    // The look is captured after the first paint and compared while held and after release. A
    // plain BS_CHECKBOX leaves its check state to the program, so a click never toggles it.
    const std::vector<std::uint32_t> look = pixels(r);
    const POINT p = Centre(box);
    winsys::mouseButton(p.x, p.y, true);
    winsys::pumpReady();
    EXPECT_EQ(pixels(r), look);
    winsys::mouseButton(p.x + c.releaseOffset.x, p.y + c.releaseOffset.y, false);
    winsys::pumpReady();
    const std::vector<Delivered> commands = delivered(WM_COMMAND);
    ASSERT_EQ(commands.size(), c.commands);
    if (c.commands) {
      EXPECT_EQ(commands[0].window, parent);
      // The control id (0 here) goes in the low word and BN_CLICKED in the high word.
      EXPECT_EQ(commands[0].wParam, MAKEWPARAM(0, BN_CLICKED));
      EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(box));
    }
    EXPECT_EQ(pixels(r), look);
    EXPECT_FALSE(winsys::buttonChecked(box));
    DestroyWindow(parent);
  }
}

TEST_F(Input, PushButtonLooksPressedWhileHeldAndReportsItsId) {
  HWND parent = topLevel(kFaceClass, 50, 50, 300, 200);
  HWND button = child("button", parent, 20, 20, 100, 30, BS_PUSHBUTTON, 42);
  winsys::pumpReady();
  RECT r{};
  GetWindowRect(button, &r);
  const std::vector<std::uint32_t> up = pixels(r);
  const POINT p = Centre(button);
  winsys::mouseButton(p.x, p.y, true);
  winsys::pumpReady();
  EXPECT_TRUE(winsys::buttonPressed(button));
  EXPECT_NE(pixels(r), up);
  // Dragging off while held shows the released look but does not yet decide the click.
  winsys::mouseMove(p.x + 300, p.y);  // dragged off: released look
  winsys::pumpReady();
  EXPECT_FALSE(winsys::buttonPressed(button));
  // Moving back before the release makes the release land on the button, which yields exactly one
  // BN_CLICKED carrying id 42.
  winsys::mouseMove(p.x, p.y);
  winsys::mouseButton(p.x, p.y, false);
  winsys::pumpReady();
  EXPECT_FALSE(winsys::buttonPressed(button));
  EXPECT_EQ(pixels(r), up);
  ASSERT_EQ(delivered(WM_COMMAND).size(), 1u);
  EXPECT_EQ(delivered(WM_COMMAND)[0].wParam, MAKEWPARAM(42, BN_CLICKED));
}

TEST_F(Input, GroupBoxSendsNothingAndLetsClicksThroughToTheParent) {
  HWND parent = topLevel(kFaceClass, 50, 50, 300, 200);
  HWND group = child("button", parent, 20, 20, 150, 100, BS_GROUPBOX, 5);
  winsys::pumpReady();
  click(Centre(group).x, Centre(group).y);
  EXPECT_TRUE(delivered(WM_COMMAND).empty());
  // The group box passes the click through, so the button messages arrive at the parent, and no
  // WM_COMMAND is sent.
  ASSERT_EQ(delivered(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(delivered(WM_LBUTTONDOWN)[0].window, parent);
  EXPECT_EQ(delivered(WM_LBUTTONUP).size(), 1u);
}

TEST_F(Input, CloseBoxAndAltF4EndInWmCloseWhichTheDefaultProcedureDestroys) {
  struct Case {
    const char* name;
    bool keyboard;
    bool appHandlesClose;
  } cases[] = {{"close box", false, false},
               {"Alt+F4", true, false},
               {"close handled by the program", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log().clear();
    // Returning 0 for WM_CLOSE keeps the message from the default procedure, so the window
    // survives. Returning nullopt lets it destroy the window.
    handler() = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_CLOSE && c.appHandlesClose) return 0;
      return std::nullopt;
    };
    HWND w = topLevel(kFaceClass, 50, 50, 300, 200);
    winsys::pumpReady();
    if (c.keyboard) {
      winsys::key(VK_F4, true, true);
      winsys::key(VK_F4, false, true);
      winsys::pumpReady();
    } else {
      const RECT box = winsys::closeBoxRect(w);
      ASSERT_LT(box.left, box.right);
      click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }
    ASSERT_EQ(delivered(WM_SYSCOMMAND).size(), 1u);
    // The low four bits of a system command's wParam are reserved for the system, hence the 0xFFF0
    // mask before comparing with SC_CLOSE.
    EXPECT_EQ(delivered(WM_SYSCOMMAND)[0].wParam & 0xFFF0, static_cast<WPARAM>(SC_CLOSE));
    EXPECT_EQ(delivered(WM_CLOSE).size(), 1u);
    EXPECT_EQ(IsWindow(w) != FALSE, c.appHandlesClose);
    EXPECT_EQ(delivered(WM_DESTROY).size(), c.appHandlesClose ? 0u : 1u);
    // The handler is cleared before the window is destroyed, so destroying the window that the
    // program kept alive goes through the default procedure.
    handler() = nullptr;
    DestroyWindow(w);
  }
}

TEST_F(Input, CaptionDragMovesTheWindowAndRepaintsWhatItLeft) {
  HWND w = topLevel(kFaceClass, 50, 50, 200, 100);
  winsys::pumpReady();
  // Window top 50, plus the border, plus half the caption height, gives a point inside the
  // caption. x 100 lies within the window's 50..250 span.
  const int grabY = 50 + winsys::look::kBorder + winsys::look::kCaptionHeight / 2;
  winsys::mouseButton(100, grabY, true);
  winsys::mouseMove(300, grabY + 200);
  winsys::mouseButton(300, grabY + 200, false);
  winsys::pumpReady();
  RECT r{};
  GetWindowRect(w, &r);
  // Moved by the drag's (200, 200) offset, from (50, 50) to (250, 250).
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.top, 250);
  // (60, 60) lay inside the old frame; it must show the desktop again once the window leaves.
  EXPECT_EQ(pixel(60, 60), kDesktop);
  EXPECT_TRUE(delivered(WM_LBUTTONDOWN).empty());  // the caption belongs to the system
}

TEST_F(Input, MinimiseHidesToTheTaskbarAndItsEntryRestores) {
  HWND w =
      topLevel(kFaceClass, 50, 50, 200, 100, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
  winsys::pumpReady();
  const RECT box = winsys::minimizeBoxRect(w);
  ASSERT_LT(box.left, box.right);
  click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  EXPECT_TRUE(IsIconic(w));
  EXPECT_EQ(pixel(100, 100), kDesktop);
  const RECT entry = winsys::minimizedEntryRect(w);
  ASSERT_LT(entry.left, entry.right);
  // A point 10 px inside the entry's left edge must be drawn over the desktop, so the entry is
  // visible before it is clicked.
  EXPECT_NE(pixel(entry.left + 10, (entry.top + entry.bottom) / 2), kDesktop);
  click(entry.left + 10, (entry.top + entry.bottom) / 2);
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(winsys::isActive(w));
  // (100, 100) falls inside the restored window's client, which is back in its class colour.
  EXPECT_EQ(pixel(100, 100), winsys::look::kFace);
}

TEST_F(Input, MessageBoxIsModalAndDismissedByOkEnterEscapeOrCloseRequest) {
  enum class How { Ok, Enter, Escape, Request };
  for (How how : {How::Ok, How::Enter, How::Escape, How::Request}) {
    SCOPED_TRACE(static_cast<int>(how));
    HWND owner = topLevel(kFaceClass, 10, 10, 100, 100);
    // host.at schedules the lambda at virtual time t+10. MessageBoxA runs its own message loop,
    // which reaches that time and runs the lambda while the box is open.
    const std::int64_t t = host.nowMs();
    host.at(t + 10, [&] {
      HWND box = winsys::messageBoxWindow();
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(winsys::isActive(box));
      // Blocked while the box is open.
      winsys::mouseButton(Centre(owner).x, Centre(owner).y, true);
      winsys::mouseButton(Centre(owner).x, Centre(owner).y, false);
      switch (how) {
        case How::Ok: {
          // The box's only child is the OK button.
          const std::vector<HWND> kids = winsys::childWindows(box);
          ASSERT_EQ(kids.size(), 1u);
          winsys::mouseButton(Centre(kids[0]).x, Centre(kids[0]).y, true);
          winsys::mouseButton(Centre(kids[0]).x, Centre(kids[0]).y, false);
          break;
        }
        case How::Enter:
          winsys::key(VK_RETURN, true);
          break;
        case How::Escape:
          winsys::key(VK_ESCAPE, true);
          break;
        case How::Request:
          winsys::requestClose();
          break;
      }
    });
    // With MB_OK, every way of dismissing the box returns IDOK.
    EXPECT_EQ(MessageBoxA(owner, "line one\nline two", "caption", MB_OK), IDOK);
    EXPECT_EQ(winsys::messageBoxWindow(), nullptr);
    EXPECT_TRUE(delivered(WM_LBUTTONDOWN).empty());
    // Only the owner remains, so the box and its button have been destroyed.
    EXPECT_EQ(winsys::liveWindowCount(), 1);
    DestroyWindow(owner);
  }
}

TEST_F(Input, MessageBoxWorksBeforeAnyWindowExists) {
  // With no owner, the box must still open and close. A close request at virtual time 5 dismisses
  // it.
  host.at(5, [] { winsys::requestClose(); });
  EXPECT_EQ(MessageBoxA(nullptr, "no windows yet", "caption", MB_OK), IDOK);
  EXPECT_EQ(winsys::liveWindowCount(), 0);
  // The desktop colour is back near the screen's centre, where the box itself was removed.
  EXPECT_EQ(pixel(kWidth / 2, kHeight / 3), kDesktop);
}

}  // namespace
}  // namespace wstest
