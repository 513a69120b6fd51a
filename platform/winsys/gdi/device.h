// The drawing side of a run: the screen, the damage drawn onto it, and the
// GDI objects and device contexts made during the run. The window system
// owns one for as long as it runs; win32.h's drawing calls reach it as the
// current device, so their handles die with it.
#pragma once

#include <pixman.h>

#include <cstdint>

#include "platform/win32.h"
#include "platform/winsys/gdi/damage.h"
#include "platform/winsys/gdi/image.h"
#include "platform/winsys/gdi/objects.h"
#include "platform/winsys/gdi/region.h"
#include "platform/winsys/gdi/solid_tiles.h"

namespace winsys::gdi {

class Painter;

class Device {
 public:
  // A black x8r8g8b8 screen of the given size, with fresh handle numbers.
  // There is one device at a time: making a second one while the first lives
  // aborts. Aborts too when the screen cannot be allocated.
  Device(int width, int height);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The device win32.h's drawing calls use; null when there is none.
  static Device* current();

  pixman_image_t* screen() const { return screen_.get(); }
  // Moves the screen, picture and all, into `pixels` (the screen's size,
  // 0x00RRGGBB words, `stridePixels` apart), which the caller keeps alive
  // until it moves the screen elsewhere; null moves it back into memory of
  // the device's own. Lets a host draw straight into a display's memory.
  // False, leaving the screen where it was, when memory cannot be had.
  bool moveScreen(std::uint32_t* pixels, int stridePixels);
  int width() const;
  int height() const;
  // Everything drawn onto the screen since the owner last cleared it.
  Damage& damage() { return damage_; }
  // Whether drawing onto the screen happens at all: a run nobody looks at
  // (one that only traces) skips the pixels and reports no damage.
  bool drawsScreen() const { return drawsScreen_; }
  void setDrawsScreen(bool draws) { drawsScreen_ = draws; }
  // Where the screen holds one colour; painters on the screen keep it true.
  SolidTiles& solidTiles() { return solid_; }

  // A painter on the screen that reports what it touches as damage; `clip`
  // in screen coordinates, null for the whole screen.
  Painter painter(const Region* clip, int originX, int originY);

  // A DC drawing into the screen with its origin at (originX, originY) and
  // clipped to `clip` (screen coordinates; null: the whole screen). Default
  // state: the system font, black text on an opaque white background.
  HDC createWindowDc(int originX, int originY, const Region* clip);
  void releaseWindowDc(HDC dc);
  // A live window DC, or null (memory DCs and unknown handles).
  const Dc* windowDc(HDC dc) const;

  // Live objects made by the program: bitmaps, memory DCs and window DCs not
  // yet released. Stock objects do not count.
  int liveObjectCount() const;

  detail::Objects& objects() { return objects_; }

 private:
  Image screen_;
  Damage damage_;
  SolidTiles solid_;
  bool drawsScreen_ = true;
  detail::Objects objects_;
};

}  // namespace winsys::gdi
