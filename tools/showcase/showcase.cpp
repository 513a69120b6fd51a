// A small program that exercises what the window system offers: a captioned
// window with controls and painted text, a message box and an orderly exit.
#include <cstring>

#include "platform/win32.h"

namespace {

constexpr char kClassName[] = "ZanfirShowcaseClass";
constexpr char kTitle[] = "zanfir showcase";
constexpr int kWidth = 440;
constexpr int kHeight = 260;
// Each control's ID comes back in the low word of WM_COMMAND's wParam; only kButtonId gets a
// handler.
constexpr int kButtonId = 1;
constexpr int kGroupId = 2;
constexpr int kCheckId = 3;

const char* const kLines[] = {
    "Windows, buttons and text.",
    "Press the button for a message.",
    "Close the window to quit.",
};

// A child window takes its control ID through the HMENU argument, so the int is widened through
// uintptr_t to a pointer.
HMENU ControlId(int id) {
  return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id));
}

// Called from WM_CREATE, so the controls exist before the window is first shown; the check box at
// y 96 sits inside the group box spanning y 64 to 144.
void CreateControls(HWND window, HINSTANCE instance) {
  CreateWindowExA(0, "button", "Press me", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 16, 16, 120, 28,
                  window, ControlId(kButtonId), instance, nullptr);
  CreateWindowExA(0, "button", "Options", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 16, 64, 180, 80,
                  window, ControlId(kGroupId), instance, nullptr);
  CreateWindowExA(0, "button", "Check me", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, 32, 96, 140, 20,
                  window, ControlId(kCheckId), instance, nullptr);
}

// BeginPaint and EndPaint must pair, and together they validate the update region so WM_PAINT
// stops repeating.
void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  // The text starts below the group box: lines at y 160, 180 and 200.
  int y = 160;
  for (const char* line : kLines) {
    // TextOutA takes a length rather than a terminator, so strlen supplies it.
    TextOutA(dc, 16, y, line, static_cast<int>(std::strlen(line)));
    y += 20;
  }
  EndPaint(window, &ps);
}

LRESULT CALLBACK ShowcaseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // For WM_CREATE, lParam points to the CREATESTRUCTA built from CreateWindowExA's arguments,
      // which carries the instance from WinMain.
      CreateControls(window, reinterpret_cast<const CREATESTRUCTA*>(lParam)->hInstance);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
        // The message box is modal and runs its own message loop, so the window still repaints
        // while it is open.
        MessageBoxA(window, "The button was pressed.\nPress OK to go on.", kTitle, MB_OK);
      }
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_DESTROY:
      // WM_QUIT makes GetMessageA return 0, which ends the loop in WinMain.
      PostQuitMessage(0);
      return 0;
    default:
      // Default handling of WM_CLOSE destroys the window, which leads to WM_DESTROY above.
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCmd) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ShowcaseProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // The system-color brush convention: the color index plus one, cast to HBRUSH.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) {
    MessageBoxA(nullptr, "The window class could not be registered.", kTitle, MB_OK);
    return 1;
  }
  // This centers the window, e.g. a width of 1024 gives x = (1024 - 440) / 2 = 292.
  const int x = (GetSystemMetrics(SM_CXFULLSCREEN) - kWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYFULLSCREEN) - kHeight) / 2;
  // With no sizing frame or maximize box the window keeps its outer size of 440 by 260, caption
  // included.
  HWND window = CreateWindowExA(0, kClassName, kTitle, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x,
                                y, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
  if (!window) {
    MessageBoxA(nullptr, "The window could not be created.", kTitle, MB_OK);
    return 1;
  }
  ShowWindow(window, showCmd);
  UpdateWindow(window);
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 on error, and the > 0 test stops the loop in both
  // cases.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
