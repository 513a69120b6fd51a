// A program that will not be closed: its window ignores WM_CLOSE and a 20 ms
// timer keeps it busy. The capture host must give up on it, not hang.
#include "platform/win32.h"

namespace {

LRESULT CALLBACK StubbornProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE || message == WM_TIMER) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCmd) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = StubbornProc;
  wc.hInstance = instance;
  wc.lpszClassName = "StubbornClass";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "StubbornClass", "stubborn", WS_CAPTION | WS_SYSMENU, 10, 10,
                                200, 100, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, showCmd);
  SetTimer(window, 1, 20, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
