// The process-wide cells that every part of the demo reads, and the one
// random source the effects share. The effects and the timeline need these,
// never the shell's window procedures.
#pragma once

#include <cstdint>

#include "platform/player.h"
#include "platform/win32.h"

extern HINSTANCE g_instance;
// Client size of a full-screen window, as measured at start-up.
extern int32_t g_screenWidth;
extern int32_t g_screenHeight;
// Outer size of the main window, caption and frame included.
extern int32_t g_mainWidth;
extern int32_t g_mainHeight;
extern HWND g_mainWindow;
// Null once the demo has started.
extern HWND g_startButton;
extern FMUSIC_MODULE* g_song;
extern const char g_emptyCaption[];

// State of the one pseudo-random sequence; starts at 1 and is never reseeded.
extern uint32_t g_randState;
// 0 .. 32767.
int32_t Rand15();
