/*
 * Defines the shared process-wide cells with their start values, and Rand15, which advances the
 * one shared generator state on each call.
 */
#include "shell/cells.h"

HINSTANCE g_instance = nullptr;
int32_t g_screenWidth = 0;
int32_t g_screenHeight = 0;
int32_t g_mainWidth = 0;
int32_t g_mainHeight = 0;
HWND g_mainWindow = nullptr;
HWND g_startButton = nullptr;
FMUSIC_MODULE* g_song = nullptr;
const char g_emptyCaption[] = "";

uint32_t g_randState = 1;

int32_t Rand15() {
  // Unsigned arithmetic wraps modulo 2^32 as the generator requires.
  g_randState = g_randState * 214013u + 2531011u;
  // Keeps bits 16..30 of the new state, so every result falls in 0..32767.
  return static_cast<int32_t>((g_randState >> 16) & 0x7FFFu);
}
