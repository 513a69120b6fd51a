// The GDI objects of a run, shared by the facade and the drawing code.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/win32.h"
#include "platform/winsys/gdi/damage.h"
#include "platform/winsys/gdi/image.h"
#include "platform/winsys/gdi/region.h"

namespace winsys::gdi {

struct Dc {
  bool window = false;
  int originX = 0;
  int originY = 0;
  Region clip;  // window DCs only, screen coordinates
  std::uintptr_t font = 0;
  std::uintptr_t brush = 0;
  std::uintptr_t bitmap = 0;  // memory DCs only
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
};

namespace detail {

enum class ObjectKind { Brush, Font, Bitmap, Dc };

struct Bitmap {
  Image image;  // x8r8g8b8
  std::uintptr_t selectedInto = 0;
};

struct Stock {
  std::uintptr_t whiteBrush = 0;
  std::uintptr_t blackBrush = 0;
  std::uintptr_t systemFont = 0;
  std::uintptr_t systemFixedFont = 0;
  std::uintptr_t defaultBitmap = 0;  // 1x1, what a new memory DC holds
};

// Handles are numbers from `next`, never reused within a run.
struct Objects {
  Objects();
  std::uintptr_t next = 1;
  Stock stock;
  std::map<std::uintptr_t, ObjectKind> stockKinds;
  std::map<std::uintptr_t, Bitmap> bitmaps;  // includes the stock 1x1 bitmap
  std::map<std::uintptr_t, std::unique_ptr<Dc>> dcs;
};

// The objects of the current device; null when no run is going.
Objects* objects();

std::uintptr_t id(const void* h);
Dc* findDc(HDC dc);
Bitmap* findBitmap(const void* h);
// What a DC draws into: the screen or its selected bitmap.
pixman_image_t* targetOf(const Dc& dc);
// Where drawing through the DC is reported: the screen's damage, or nowhere.
Damage* damageOf(const Dc& dc);

// COLORREF (0x00BBGGRR) to a pixel (0x00RRGGBB).
inline std::uint32_t toPixel(COLORREF c) {
  return ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff);
}

}  // namespace detail
}  // namespace winsys::gdi
