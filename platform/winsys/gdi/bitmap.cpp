// Device bitmaps made from DIBs.
#include <cstring>
#include <string>

#include "platform/trace/trace.h"
#include "platform/winsys/gdi/dib.h"
#include "platform/winsys/gdi/objects.h"

namespace {

using namespace winsys::gdi;
using namespace winsys::gdi::detail;

HBITMAP createDiBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  Objects* o = objects();
  // A null DC is accepted; a non-null one must be a known DC.
  if (!o || (dc && !findDc(dc))) return nullptr;
  // Only CBM_INIT with DIB_RGB_COLORS is handled; every other combination gives a null bitmap.
  if (!header || !info || !bits || init != CBM_INIT || usage != DIB_RGB_COLORS) return nullptr;
  // The header sets the size read from `bits`; a header that disagrees with
  // the one the decoder follows could make it read past the data.
  if (std::memcmp(header, &info->bmiHeader, sizeof *header) != 0) return nullptr;
  const std::size_t size = dibBitsSize(*header);
  // A header from which no data size can be worked out is refused.
  if (size == 0) return nullptr;
  DecodedDib dib;
  std::string why;
  if (!decodeDib(*info, bits, size, &dib, &why)) return nullptr;
  // The row copy below takes width × 4 bytes per row, so the decoded pixels must be exactly one
  // 32-bit value per pixel.
  if (dib.width <= 0 || dib.height <= 0 ||
      dib.pixels.size() != static_cast<std::size_t>(dib.width) * dib.height) {
    return nullptr;
  }
  Image image(pixman_image_create_bits(PIXMAN_x8r8g8b8, dib.width, dib.height, nullptr, 0));
  if (!image) return nullptr;
  std::uint32_t* data = pixman_image_get_data(image.get());
  // The stride is in bytes and may include padding, so it is turned into pixels and rows are
  // copied one at a time.
  const int stride = pixman_image_get_stride(image.get()) / 4;
  for (int y = 0; y < dib.height; ++y) {
    std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                dib.pixels.data() + static_cast<std::ptrdiff_t>(y) * dib.width,
                static_cast<std::size_t>(dib.width) * 4);
  }
  // Handles come from the same counter as DC handles, so a bitmap and a DC never share a number. A
  // selectedInto of 0 means the bitmap is in no DC.
  const std::uintptr_t h = o->next++;
  o->bitmaps[h] = Bitmap{std::move(image), 0};
  return reinterpret_cast<HBITMAP>(h);
}

}  // namespace

HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage) {
  HBITMAP out = createDiBitmap(dc, header, init, bits, info, usage);
  // The trace shows only the DC and the result, not the header or the bits.
  if (trace::active())
    trace::call("CreateDIBitmap", {trace::Arg::handle(dc)}, trace::Arg::handle(out));
  return out;
}
