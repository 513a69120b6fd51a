// The shell's timer and its two window procedures.
#pragma once

#include "platform/win32.h"
#include "shell/cells.h"

constexpr UINT TimerPeriodMs = 20;
constexpr UINT TimerId = 1;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ScrollWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
