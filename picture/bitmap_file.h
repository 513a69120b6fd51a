// Reading a palettised BMP file and drawing it into a paint context.
#pragma once

#include "platform/win32.h"

// Draws the picture in `path` with its top-left corner at (x, y) of `dc`, at
// its own size. Returns 1 when drawn, 0 when nothing was drawn. Nothing is
// held after the call.
int DrawBitmapFile(HWND window, HDC dc, const char* path, int x, int y);
