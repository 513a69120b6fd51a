/*
 * Handles the main window's messages. Creation puts up a start button, and the first WM_COMMAND
 * starts the demo: it removes the button, starts the timer and the song, and hooks the row
 * callback with a step of 4. Each timer tick then advances the scene, dancer, joint rings, ripples
 * and scroller in a fixed order. Painting draws nothing while the button exists; after that it
 * shows the current scene's picture and its text at a jittered spot.
 */
#include <cstring>

#include "effects/dancer.h"
#include "effects/rings.h"
#include "effects/scroller.h"
#include "picture/bitmap_file.h"
#include "platform/player.h"
#include "platform/win32.h"
#include "shell/data_files.h"
#include "shell/shell.h"
#include "timeline/timeline.h"

namespace {

void CreateStartButton(HWND window, LPARAM lParam) {
  const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
  // Falls back to the stored instance when WM_CREATE carries no creation data.
  const HINSTANCE instance = cs != nullptr ? cs->hInstance : g_instance;
  // Covers the middle half of the window in each direction: on 640x480 it sits at 160,120 and is
  // 320x240.
  g_startButton = CreateWindowExA(0, "button", "zanfir", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                  g_mainWidth / 4, g_mainHeight / 4, g_mainWidth / 2,
                                  g_mainHeight / 2, window, nullptr, instance, nullptr);
}

void Start(HWND window) {
  DestroyWindow(g_startButton);
  g_startButton = nullptr;
  SetTimer(window, TimerId, TimerPeriodMs, nullptr);
  FMUSIC_PlaySong(g_song);
  FMUSIC_SetRowCallback(g_song, RowCallback, 4);
}

void Tick() {
  AdvanceScene();
  // The beat flag is atomic and is cleared only after Beat ran, so several raises between ticks
  // give one Beat.
  if (g_dancer.beat.load()) {
    g_dancer.Beat();
    g_dancer.beat.store(false);
  }
  g_dancer.Move();
  g_dancer.jointRings.Grow(1);
  // The cadence runs before the tick count advances, the order the ring tests replay.
  RippleCadence();
  ++g_tickCount;
  g_ripples.Grow(1);
  g_scroller.Step();
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(window, &ps);
  if (g_startButton == nullptr) {
    const SceneEntry& entry = SceneTable[g_sceneIndex];
    if (entry.showPicture) {
      // Centres a 480x360 picture: on a 640x480 window it goes to 80,60.
      DrawBitmapFile(window, dc, PictureFileName, (g_mainWidth - 480) / 2,
                     (g_mainHeight - 360) / 2);
    }
    SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
    // Two draws per paint put the text at x 50..99 and y 30..39; they advance the shared sequence,
    // so each repaint changes what the effects draw next.
    const int32_t r1 = Rand15();
    const int32_t r2 = Rand15();
    TextOutA(dc, 50 + r2 % 50, 30 + r1 % 10, entry.text, static_cast<int>(std::strlen(entry.text)));
  }
  EndPaint(window, &ps);
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateStartButton(window, lParam);
      return 0;
    case WM_COMMAND:
      Start(window);
      return 0;
    case WM_TIMER:
      Tick();
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_CLOSE:
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
