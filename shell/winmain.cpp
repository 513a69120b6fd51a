/*
 * Starts the process. It measures the screen, registers both window classes, checks and starts the
 * module player and loads the song. It then creates a main window half the screen's size, centred,
 * and pumps messages until the quit message arrives. The song is freed and the player closed on
 * the normal exit and when the window can't be made; the two player checks return before anything
 * is open.
 */
#include "platform/player.h"
#include "platform/win32.h"
#include "shell/data_files.h"
#include "shell/shell.h"

namespace {

constexpr const char* kTitle = "zanfir by pelvan";

void RegisterDemoClass(const char* name, WNDPROC proc) {
  WNDCLASSA wc;
  wc.style = 0;
  wc.lpfnWndProc = proc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = g_instance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour index plus one, not a brush object.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

}  // namespace

// The scrolling windows need no handling of their own, so every message takes the default path.
LRESULT CALLBACK ScrollWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCmd) {
  g_instance = instance;
  g_screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
  g_screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
  // Half the full-screen client area: 1280x960 gives a 640x480 main window.
  g_mainWidth = g_screenWidth / 2;
  g_mainHeight = g_screenHeight / 2;

  RegisterDemoClass("TVKWindowScrollClass", ScrollWindowProc);
  RegisterDemoClass("TVKControlClass", MainWindowProc);

  // An exact float comparison; any other reported version ends the process with code 1.
  if (FSOUND_GetVersion() != 3.2f) {
    MessageBoxA(nullptr, "Incorrect FMOD version.", kTitle, MB_OK);
    return 1;
  }
  if (FSOUND_Init(44100, 32, 0) == 0) {
    MessageBoxA(nullptr, "FMOD initialization failed.", kTitle, MB_OK);
    return 1;
  }
  g_song = FMUSIC_LoadSong(SongFileName);

  const HWND window =
      CreateWindowExA(0, "TVKControlClass", kTitle, WS_CAPTION | WS_SYSMENU,
                      g_screenWidth / 2 - g_mainWidth / 2, g_screenHeight / 2 - g_mainHeight / 2,
                      g_mainWidth, g_mainHeight, nullptr, nullptr, g_instance, nullptr);
  if (window == nullptr) {
    // Nothing could ever post the quit message without a main window.
    FMUSIC_FreeSong(g_song);
    FSOUND_Close();
    return 1;
  }
  g_mainWindow = window;
  ShowWindow(g_mainWindow, showCmd);
  UpdateWindow(g_mainWindow);

  MSG msg;
  // GetMessageA returns 0 for WM_QUIT, which MainWindowProc posts on close or destroy.
  while (GetMessageA(&msg, nullptr, 0, 0) != 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }

  FMUSIC_FreeSong(g_song);
  FSOUND_Close();
  return 0;
}
