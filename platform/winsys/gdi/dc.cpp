// Device contexts: window DCs made by the window system, memory DCs made by
// the program, and the drawing calls that go through them.
#include <cstring>
#include <vector>

#include "platform/trace/trace.h"
#include "platform/winsys/gdi/device.h"
#include "platform/winsys/gdi/gdi.h"
#include "platform/winsys/gdi/objects.h"

namespace winsys::gdi::detail {

// A handle's numeric value is its key in the object maps.
std::uintptr_t id(const void* h) {
  return reinterpret_cast<std::uintptr_t>(h);
}

// Returns null when there is no objects table or the handle is unknown. Callers rely on a non-null
// result to mean objects() is also non-null.
Dc* findDc(HDC dc) {
  Objects* o = objects();
  if (!o) return nullptr;
  auto it = o->dcs.find(id(dc));
  return it == o->dcs.end() ? nullptr : it->second.get();
}

Bitmap* findBitmap(const void* h) {
  Objects* o = objects();
  if (!o) return nullptr;
  auto it = o->bitmaps.find(id(h));
  return it == o->bitmaps.end() ? nullptr : &it->second;
}

pixman_image_t* targetOf(const Dc& dc) {
  // Window DCs draw onto the device's screen image, and memory DCs onto their selected bitmap. The
  // result is null when neither is available.
  if (dc.window) return Device::current() ? Device::current()->screen() : nullptr;
  Bitmap* b = findBitmap(reinterpret_cast<const void*>(dc.bitmap));
  return b ? b->image.get() : nullptr;
}

Damage* damageOf(const Dc& dc) {
  // Only drawing through window DCs is reported as damage; drawing into bitmaps is not.
  return dc.window && Device::current() ? &Device::current()->damage() : nullptr;
}

}  // namespace winsys::gdi::detail

using namespace winsys::gdi;
using namespace winsys::gdi::detail;

HGDIOBJ WINAPI GetStockObject(int index) {
  static const Stock kNone;
  const Objects* o = objects();
  // Without an objects table the lookup falls back to a default-constructed Stock. Indices other
  // than the four below give a null handle.
  const Stock& st = o ? o->stock : kNone;
  std::uintptr_t h = 0;
  switch (index) {
    case WHITE_BRUSH:
      h = st.whiteBrush;
      break;
    case BLACK_BRUSH:
      h = st.blackBrush;
      break;
    case SYSTEM_FONT:
      h = st.systemFont;
      break;
    case SYSTEM_FIXED_FONT:
      h = st.systemFixedFont;
      break;
    default:
      break;
  }
  HGDIOBJ out = reinterpret_cast<HGDIOBJ>(h);
  if (trace::active()) trace::call("GetStockObject", {index}, trace::Arg::handle(out));
  return out;
}

namespace {

template <typename T>
T* handle(std::uintptr_t v) {
  return reinterpret_cast<T*>(v);
}

// Each new DC starts with the system font and the white brush selected, and takes a handle from
// the shared counter.
HDC newDc(Objects& o, std::unique_ptr<Dc> dc) {
  const std::uintptr_t h = o.next++;
  dc->font = o.stock.systemFont;
  dc->brush = o.stock.whiteBrush;
  o.dcs[h] = std::move(dc);
  return handle<HDC__>(h);
}

HGDIOBJ selectObject(HDC dc, HGDIOBJ object) {
  Dc* d = findDc(dc);
  if (!d) return nullptr;
  Objects& s = *objects();
  const std::uintptr_t h = id(object);
  auto stock = s.stockKinds.find(h);
  // Stock fonts and brushes only swap the DC's slot and return the previous handle. The stock
  // bitmap is left to the bitmap path below.
  if (stock != s.stockKinds.end() && stock->second != ObjectKind::Bitmap) {
    std::uintptr_t& slot = stock->second == ObjectKind::Font ? d->font : d->brush;
    const std::uintptr_t previous = slot;
    slot = h;
    return reinterpret_cast<HGDIOBJ>(previous);
  }
  Bitmap* b = findBitmap(object);
  // Window DCs cannot take bitmaps, and objects that are neither stock nor bitmaps are refused.
  if (!b || d->window) return nullptr;
  const std::uintptr_t previous = d->bitmap;
  // Selecting the bitmap already in this DC returns it and changes nothing.
  if (previous == h) return object;
  const bool isStock = h == s.stock.defaultBitmap;
  // A bitmap may sit in only one DC at a time. With B in DC 1, selecting B into DC 2 returns null.
  // The stock default bitmap is never marked, so any number of DCs can hold it.
  if (!isStock && b->selectedInto != 0) return nullptr;
  // The outgoing bitmap is released so it can be selected elsewhere or deleted.
  if (Bitmap* old = findBitmap(reinterpret_cast<const void*>(previous))) old->selectedInto = 0;
  if (!isStock) b->selectedInto = id(dc);
  d->bitmap = h;
  return reinterpret_cast<HGDIOBJ>(previous);
}

BOOL deleteObject(HGDIOBJ object) {
  Objects* o = objects();
  if (!o) return FALSE;
  Objects& s = *o;
  const std::uintptr_t h = id(object);
  // Deleting a stock object is harmless and does nothing.
  if (s.stockKinds.count(h)) return TRUE;
  Bitmap* b = findBitmap(object);
  // A bitmap still selected into a DC cannot be deleted. Non-stock handles that are not bitmaps
  // also give FALSE.
  if (!b || b->selectedInto != 0) return FALSE;
  s.bitmaps.erase(h);
  return TRUE;
}

BOOL textOut(HDC dc, int x, int y, LPCSTR text, int length) {
  Dc* d = findDc(dc);
  // A zero length with null text is accepted; a negative length is refused.
  if (!d || length < 0 || (length > 0 && !text)) return FALSE;
  pixman_image_t* target = targetOf(*d);
  if (!target) return FALSE;
  // Only window DCs are clipped. The DC origin shifts every coordinate.
  Painter p(target, d->window ? d->clip.get() : nullptr, d->originX, d->originY, damageOf(*d));
  p.text(x, y, text, length, toPixel(d->textColor), toPixel(d->bkColor), true);
  return TRUE;
}

// Returned as the previous colour when the DC is unknown.
constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

COLORREF setColor(HDC dc, COLORREF color, bool text) {
  Dc* d = findDc(dc);
  if (!d) return kInvalidColor;
  COLORREF& slot = text ? d->textColor : d->bkColor;
  const COLORREF previous = slot;
  // The high byte is dropped. Setting 0x12FF0000 stores 0x00FF0000, and the next call returns that
  // stripped value.
  slot = color & 0x00FFFFFF;
  return previous;
}

HDC createCompatibleDc(HDC dc) {
  Objects* o = objects();
  if (!o || (dc && !findDc(dc))) return nullptr;
  auto d = std::make_unique<Dc>();
  // A new memory DC starts with the stock default bitmap.
  d->bitmap = o->stock.defaultBitmap;
  return newDc(*o, std::move(d));
}

BOOL deleteDc(HDC dc) {
  Dc* d = findDc(dc);
  // Window DCs belong to the window system and cannot be deleted here.
  if (!d || d->window) return FALSE;
  Objects& o = *objects();
  if (d->bitmap != o.stock.defaultBitmap) {
    // The selected bitmap is released so the program can delete it or select it again.
    if (Bitmap* b = findBitmap(reinterpret_cast<const void*>(d->bitmap))) b->selectedInto = 0;
  }
  o.dcs.erase(id(dc));
  return TRUE;
}

int getObject(HGDIOBJ object, int size, LPVOID out) {
  Bitmap* b = findBitmap(object);
  if (!b) return 0;
  constexpr int kSize = static_cast<int>(sizeof(BITMAP));
  // A null buffer asks for the size needed. A buffer smaller than BITMAP gives 0 and is left
  // untouched.
  if (!out) return kSize;
  if (size < kSize) return 0;
  BITMAP bm{};
  bm.bmWidth = pixman_image_get_width(b->image.get());
  bm.bmHeight = pixman_image_get_height(b->image.get());
  // Bitmaps are always 32 bits per pixel in one plane, so the row width in bytes is the image
  // stride. bmBits is left null.
  bm.bmWidthBytes = pixman_image_get_stride(b->image.get());
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 32;
  std::memcpy(out, &bm, sizeof bm);
  return kSize;
}

BOOL bitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  Dc* dd = findDc(dest);
  Dc* sd = findDc(src);
  // The source must be a memory DC, and only SRCCOPY is done. Negative sizes are refused, while a
  // zero size succeeds.
  if (!dd || !sd || sd->window || rop != SRCCOPY || w < 0 || h < 0) return FALSE;
  pixman_image_t* to = targetOf(*dd);
  pixman_image_t* from = targetOf(*sd);
  if (!to || !from) return FALSE;
  Painter p(to, dd->window ? dd->clip.get() : nullptr, dd->originX, dd->originY, damageOf(*dd));
  if (to != from) {
    p.blit(from, sx, sy, x, y, w, h);
    return TRUE;
  }
  // Within one bitmap the areas may overlap: copy the source out first.
  Image copy(pixman_image_create_bits(PIXMAN_x8r8g8b8, pixman_image_get_width(from),
                                      pixman_image_get_height(from), nullptr, 0));
  if (!copy) return FALSE;
  pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, copy.get(), 0, 0, 0, 0, 0, 0,
                           pixman_image_get_width(from), pixman_image_get_height(from));
  p.blit(copy.get(), sx, sy, x, y, w, h);
  return TRUE;
}

}  // namespace

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  HGDIOBJ out = selectObject(dc, object);
  if (trace::active()) {
    trace::call("SelectObject", {trace::Arg::handle(dc), trace::Arg::handle(object)},
                trace::Arg::handle(out));
  }
  return out;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  const BOOL out = deleteObject(object);
  if (trace::active()) trace::call("DeleteObject", {trace::Arg::handle(object)}, out);
  return out;
}

BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  const BOOL out = textOut(dc, x, y, text, length);
  if (trace::active()) {
    trace::call(
        "TextOutA",
        {trace::Arg::handle(dc), x, y, trace::Arg::bytes(text, length < 0 ? 0 : length), length},
        out);
  }
  return out;
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
  const COLORREF out = setColor(dc, color, true);
  if (trace::active()) trace::call("SetTextColor", {trace::Arg::handle(dc), color}, out);
  return out;
}

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
  const COLORREF out = setColor(dc, color, false);
  if (trace::active()) trace::call("SetBkColor", {trace::Arg::handle(dc), color}, out);
  return out;
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
  HDC out = createCompatibleDc(dc);
  if (trace::active()) {
    trace::call("CreateCompatibleDC", {trace::Arg::handle(dc)}, trace::Arg::handle(out));
  }
  return out;
}

BOOL WINAPI DeleteDC(HDC dc) {
  const BOOL out = deleteDc(dc);
  if (trace::active()) trace::call("DeleteDC", {trace::Arg::handle(dc)}, out);
  return out;
}

int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  const int n = getObject(object, size, out);
  // Only the object and the size are traced; the filled buffer is not.
  if (trace::active()) trace::call("GetObjectA", {trace::Arg::handle(object), size}, n);
  return n;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                   DWORD rop) {
  const BOOL out = bitBlt(dest, x, y, width, height, src, srcX, srcY, rop);
  if (trace::active()) {
    trace::call(
        "BitBlt",
        {trace::Arg::handle(dest), x, y, width, height, trace::Arg::handle(src), srcX, srcY, rop},
        out);
  }
  return out;
}
