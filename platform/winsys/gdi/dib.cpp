/*
 * Checks a palettised DIB header, works out how many pixel bytes it needs, and decodes it to
 * 0x00RRGGBB pixels, top row first. `decodeDib` reads the colour table after the header, fills the
 * bitmap with colour 0, then hands uncompressed data to `decodeRaw` and run-length data to
 * `decodeRle`. Every run and delta is checked against the bitmap's bounds before any pixel is
 * written. The result is built in a local and moved into `out` only on success, so on failure
 * `out` keeps its old contents.
 */
#include "platform/winsys/gdi/dib.h"

namespace winsys::gdi {
namespace {

// Caps each side so products such as width times height, at most 2^28, stay small.
constexpr long kMaxSide = 16384;

// Always false, so a caller can `return refuse(...)`; the reason is written only when `why` is
// non-null.
bool refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

// Null when the header is fine, else why it is refused.
const char* headerFault(const BITMAPINFOHEADER& h) {
  if (h.biSize != sizeof(BITMAPINFOHEADER)) return "info header size is not 40";
  if (h.biPlanes != 1) return "planes is not 1";
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8) {
    return "bits per pixel is not 1, 4 or 8";
  }
  if (h.biWidth <= 0 || h.biWidth > kMaxSide) return "width out of range";
  // A negative height marks a top-down bitmap, so both signs are bounded; zero rows are refused.
  if (h.biHeight == 0 || h.biHeight > kMaxSide || h.biHeight < -kMaxSide) {
    return "height out of range";
  }
  switch (h.biCompression) {
    case BI_RGB:
      return nullptr;
    case BI_RLE8:
    case BI_RLE4:
      if (h.biBitCount != (h.biCompression == BI_RLE8 ? 8 : 4)) {
        return "run-length coding does not match the bit depth";
      }
      if (h.biHeight < 0) return "run-length data cannot be top-down";
      if (h.biSizeImage == 0) return "run-length data without a size";
      // Every pixel its own two-byte run, an end of line per row and an end
      // of bitmap: a larger size is forged and would only cost memory.
      {
        const std::size_t cells =
            static_cast<std::size_t>(h.biWidth) * static_cast<std::size_t>(h.biHeight);
        // For a 10x4 bitmap: 40 cells give 80 bytes, plus 8 for the ends of line and 2 for the end
        // of bitmap, 90 in all.
        const std::size_t most = 2 * cells + 2 * static_cast<std::size_t>(h.biHeight) + 2;
        if (h.biSizeImage > most) return "run-length size beyond any encoding of the bitmap";
      }
      return nullptr;
    default:
      return "compression not supported";
  }
}

// Row count whatever the row order.
int rows(const BITMAPINFOHEADER& h) {
  return h.biHeight < 0 ? -h.biHeight : h.biHeight;
}

std::size_t stride(const BITMAPINFOHEADER& h) {
  // Rows are padded to whole 32-bit words: 10 pixels at 4 bits is 40 bits, (40 + 31) / 32 = 2
  // words, 8 bytes.
  return (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
}

void decodeRaw(const BITMAPINFOHEADER& h, const std::uint8_t* bits, const std::uint32_t* palette,
               DecodedDib* out) {
  const int height = rows(h);
  const std::size_t rowBytes = stride(h);
  const int bpp = h.biBitCount;
  const int perByte = 8 / bpp;
  const unsigned mask = (1u << bpp) - 1;
  for (int r = 0; r < height; ++r) {
    const std::uint8_t* src = bits + rowBytes * static_cast<std::size_t>(r);
    // A positive height stores the bottom row first: with 3 rows, stored row 0 becomes output row
    // 2.
    const int y = h.biHeight > 0 ? height - 1 - r : r;
    std::uint32_t* dst = out->pixels.data() + static_cast<std::size_t>(y) * out->width;
    for (int x = 0; x < out->width; ++x) {
      // The leftmost pixel sits in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0; at
      // 1 bit, x = 0 shifts by 7.
      const int shift = 8 - bpp * (x % perByte + 1);
      // The mask keeps the index below 1 << bpp, the number of palette entries `decodeDib` fills.
      dst[x] = palette[(src[x / perByte] >> shift) & mask];
    }
  }
}

// Bottom-up run-length data; `y` counts rows from the bottom. Data that ends
// without an end-of-bitmap code keeps what was decoded: zero padding after a
// cut file reads as ends of lines, which write nothing.
bool decodeRle(const BITMAPINFOHEADER& h, const std::uint8_t* bits, std::size_t size,
               const std::uint32_t* palette, DecodedDib* out, std::string* why) {
  const bool four = h.biCompression == BI_RLE4;
  const long width = out->width;
  const long height = out->height;
  long x = 0;
  long y = 0;
  std::size_t at = 0;
  // `y` counts from the bottom, so it is flipped to the output's top-first rows.
  auto put = [&](long px, unsigned index) {
    out->pixels[static_cast<std::size_t>(height - 1 - y) * width + px] = palette[index];
  };
  // Codes come in byte pairs; a lone trailing byte is ignored.
  while (at + 2 <= size) {
    const unsigned count = bits[at];
    const unsigned value = bits[at + 1];
    at += 2;
    if (count > 0) {
      if (y >= height || x + static_cast<long>(count) > width) {
        return refuse(why, "run leaves the bitmap");
      }
      for (unsigned i = 0; i < count; ++i) {
        // At 4 bits, an encoded run alternates the value's high and low nibbles, starting with the
        // high one.
        put(x + i, four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      }
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        // `y` stops at `height`, so any run after the last row fails the `y >= height` checks.
        if (y < height) ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta
        if (at + 2 > size) return refuse(why, "delta cut short");
        x += bits[at];
        y += bits[at + 1];
        at += 2;
        // `x` may land exactly on `width`, since nothing is written until the next run, which
        // checks its own end.
        if (x > width || y >= height) return refuse(why, "delta leaves the bitmap");
        break;
      }
      default: {  // absolute run, padded to a whole word
        // At 4 bits two pixels share a byte, so 5 pixels take 3 bytes; with the padding to an even
        // count, `at` then moves on by 4.
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        if (y >= height || x + static_cast<long>(value) > width) {
          return refuse(why, "absolute run leaves the bitmap");
        }
        // `at` never exceeds `size` here, so the subtraction cannot wrap.
        if (bytes > size - at) return refuse(why, "absolute run cut short");
        for (unsigned i = 0; i < value; ++i) {
          const unsigned b = bits[at + (four ? i / 2 : i)];
          put(x + i, four ? (i % 2 == 0 ? b >> 4 : b & 15) : b);
        }
        x += value;
        at += bytes + (bytes & 1);
        break;
      }
    }
  }
  return true;
}

}  // namespace

std::size_t dibBitsSize(const BITMAPINFOHEADER& header) {
  if (headerFault(header)) return 0;
  // For run-length data, biSizeImage has already been bounded by `headerFault`.
  if (header.biCompression != BI_RGB) return header.biSizeImage;
  return stride(header) * static_cast<std::size_t>(rows(header));
}

bool decodeDib(const BITMAPINFO& info, const void* bits, std::size_t bitsSize, DecodedDib* out,
               std::string* why) {
  const BITMAPINFOHEADER& h = info.bmiHeader;
  if (!out) return refuse(why, "no output");
  if (const char* fault = headerFault(h)) return refuse(why, fault);
  const std::size_t need = dibBitsSize(h);
  // Run-length decoding is given `need`, not `bitsSize`, so bytes past biSizeImage are never read.
  if (!bits || bitsSize < need) return refuse(why, "pixel data shorter than the header needs");

  // The table follows the header in memory, as many entries as the depth gives.
  std::uint32_t palette[256];
  const auto* table = reinterpret_cast<const std::uint8_t*>(&info) + sizeof(BITMAPINFOHEADER);
  const int entries = 1 << h.biBitCount;
  for (int i = 0; i < entries; ++i) {
    // Each entry is four bytes, blue, green, red, then an unused byte, packed here into
    // 0x00RRGGBB.
    const std::uint8_t* q = table + 4 * i;
    palette[i] = std::uint32_t{q[2]} << 16 | std::uint32_t{q[1]} << 8 | q[0];
  }

  DecodedDib dib;
  dib.width = h.biWidth;
  dib.height = rows(h);
  // Pixels that run-length data never writes, skipped by deltas, ends of line or data that stops
  // early, keep colour 0.
  dib.pixels.assign(static_cast<std::size_t>(dib.width) * static_cast<std::size_t>(dib.height),
                    palette[0]);
  const auto* data = static_cast<const std::uint8_t*>(bits);
  if (h.biCompression == BI_RGB) {
    decodeRaw(h, data, palette, &dib);
  } else if (!decodeRle(h, data, need, palette, &dib, why)) {
    return false;
  }
  *out = std::move(dib);
  return true;
}

}  // namespace winsys::gdi
