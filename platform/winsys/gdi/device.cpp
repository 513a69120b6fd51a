/*
 * Keeps the one live Device in a file-wide pointer: the constructor registers it, the destructor
 * clears it, and `detail::objects()` reaches the handle tables through it, so GDI handles live
 * only as long as that device. Handles are numbers from `Objects::next`, one counter shared by
 * stock objects and DCs and cast to `HDC`. The device's width and height are read from the screen
 * image, so they follow it through `moveScreen`.
 */
#include "platform/winsys/gdi/device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/winsys/gdi/gdi.h"

namespace winsys::gdi {
namespace {

// Set only by the constructor and cleared by the destructor; a second construction while it is set
// aborts.
Device* g_current = nullptr;

}  // namespace

namespace detail {

Objects::Objects() {
  // Stock handles take the first numbers from the shared counter, so later objects never reuse
  // them.
  auto stockObject = [&](ObjectKind k) {
    const std::uintptr_t h = next++;
    stockKinds[h] = k;
    return h;
  };
  stock.whiteBrush = stockObject(ObjectKind::Brush);
  stock.blackBrush = stockObject(ObjectKind::Brush);
  stock.systemFont = stockObject(ObjectKind::Font);
  stock.systemFixedFont = stockObject(ObjectKind::Font);
  stock.defaultBitmap = stockObject(ObjectKind::Bitmap);
  // The stock bitmap gets a real 1x1 image, which is why `liveObjectCount` subtracts one from the
  // bitmap table.
  Bitmap one;
  one.image.reset(pixman_image_create_bits(PIXMAN_x8r8g8b8, 1, 1, nullptr, 0));
  bitmaps[stock.defaultBitmap] = std::move(one);
}

// Null before any device is made and after it is destroyed, so callers must check it.
Objects* objects() {
  return g_current ? &g_current->objects() : nullptr;
}

}  // namespace detail

Device::Device(int width, int height)
    : screen_(pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, nullptr, 0)),
      solid_(width, height) {
  if (g_current) {
    std::fprintf(stderr, "gdi::Device: a second device while the first still lives\n");
    std::abort();
  }
  // Checked after the member initialisers have run, since `screen_` is built in the initialiser
  // list.
  if (!screen_) {
    std::fprintf(stderr, "gdi::Device: no memory for a %dx%d screen\n", width, height);
    std::abort();
  }
  g_current = this;
}

Device::~Device() {
  g_current = nullptr;
}

Device* Device::current() {
  return g_current;
}

bool Device::moveScreen(std::uint32_t* pixels, int stridePixels) {
  const int w = width(), h = height();
  // A caller's buffer must hold at least a full row per stride; null skips this check because
  // pixman then allocates rows of its own.
  if (pixels && stridePixels < w) return false;
  // The stride is given to pixman in bytes, hence four bytes per 32-bit pixel.
  Image moved(
      pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, pixels, pixels ? stridePixels * 4 : 0));
  if (!moved) return false;
  // Row by row, unconverted: the unused top byte travels too, so the words
  // read back are the ones written.
  const std::uint32_t* from = pixman_image_get_data(screen_.get());
  // The two strides can differ, so each row is copied at its own offset rather than as one block.
  const int fromStride = pixman_image_get_stride(screen_.get()) / 4;
  std::uint32_t* to = pixman_image_get_data(moved.get());
  const int toStride = pixman_image_get_stride(moved.get()) / 4;
  for (int y = 0; y < h; ++y) {
    std::memcpy(to + static_cast<std::ptrdiff_t>(y) * toStride,
                from + static_cast<std::ptrdiff_t>(y) * fromStride,
                static_cast<std::size_t>(w) * sizeof(std::uint32_t));
  }
  // The old image is released only here, after the copy, so a failure above leaves the screen
  // untouched.
  screen_ = std::move(moved);
  return true;
}

int Device::width() const {
  return pixman_image_get_width(screen_.get());
}

int Device::height() const {
  return pixman_image_get_height(screen_.get());
}

Painter Device::painter(const Region* clip, int originX, int originY) {
  return Painter(screen_.get(), clip ? clip->get() : nullptr, originX, originY, &damage_);
}

HDC Device::createWindowDc(int originX, int originY, const Region* clip) {
  auto dc = std::make_unique<Dc>();
  dc->window = true;
  dc->originX = originX;
  dc->originY = originY;
  // No clip: like a painter, the whole screen.
  dc->clip = clip ? *clip : Region(RECT{0, 0, width(), height()});
  dc->font = objects_.stock.systemFont;
  dc->brush = objects_.stock.whiteBrush;
  // The DC's handle is its key in `dcs`, numbered from the same counter as the stock objects.
  const std::uintptr_t h = objects_.next++;
  objects_.dcs[h] = std::move(dc);
  return reinterpret_cast<HDC>(h);
}

void Device::releaseWindowDc(HDC dc) {
  // Only window DCs are erased here; a memory DC handle passed in is left in the table.
  if (windowDc(dc)) objects_.dcs.erase(detail::id(dc));
}

const Dc* Device::windowDc(HDC dc) const {
  auto it = objects_.dcs.find(detail::id(dc));
  // An entry with `window` false is a memory DC and is reported as null, like an unknown handle.
  return it != objects_.dcs.end() && it->second->window ? it->second.get() : nullptr;
}

// For example, two program bitmaps plus the stock one and one DC give 3 - 1 + 1 = 3.
int Device::liveObjectCount() const {
  // The stock 1x1 bitmap lives in the bitmap table but is not the program's.
  return static_cast<int>(objects_.bitmaps.size()) - 1 + static_cast<int>(objects_.dcs.size());
}

}  // namespace winsys::gdi
