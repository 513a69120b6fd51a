#include "platform/host/capture/yuv_picture.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// BT.709's weights in ten-thousandths, so that every sum below is an exact
// integer and each value is rounded once, half up:
//   Y' = 16 + 219 (Kr R + Kg G + Kb B) / 255
//   Cb = 128 + 224 (B - Y'') / (2 (1 - Kb)) / 255, Y'' the unscaled luma
//   Cr = 128 + 224 (R - Y'') / (2 (1 - Kr)) / 255
constexpr std::int64_t kR = 2126, kG = 7152, kB = 722, kOne = 10000;
constexpr std::int64_t kLumaDen = 255 * kOne;
constexpr std::int64_t kCbDen = 255 * 2 * (kOne - kB);
constexpr std::int64_t kCrDen = 255 * 2 * (kOne - kR);
constexpr unsigned char kBlackLuma = 16;
constexpr std::uint32_t kBlack = 0;

// Sums of the components of one or more pixels.
struct Rgb {
  std::int64_t r = 0, g = 0, b = 0;
  void add(std::uint32_t p) {
    r += (p >> 16) & 0xff;
    g += (p >> 8) & 0xff;
    b += p & 0xff;
  }
};

unsigned char luma(std::uint32_t p) {
  // At most 600 million: 32 bits suffice, and divide quickly.
  constexpr std::uint32_t r = kR, g = kG, b = kB, den = kLumaDen;
  const std::uint32_t sum =
      219 * (r * ((p >> 16) & 0xff) + g * ((p >> 8) & 0xff) + b * (p & 0xff)) + 16 * den + den / 2;
  return static_cast<unsigned char>(sum / den);
}

// The chroma of the average of `n` pixels whose components sum to `s`; both
// results lie in 16..240, so the numerators are never negative.
template <std::int64_t n>
void chroma(const Rgb& s, unsigned char* cb, unsigned char* cr) {
  const std::int64_t cbSum = 224 * (-kR * s.r - kG * s.g + (kOne - kB) * s.b);
  const std::int64_t crSum = 224 * ((kOne - kR) * s.r - kG * s.g - kB * s.b);
  *cb = static_cast<unsigned char>((cbSum + n * (128 * kCbDen + kCbDen / 2)) / (n * kCbDen));
  *cr = static_cast<unsigned char>((crSum + n * (128 * kCrDen + kCrDen / 2)) / (n * kCrDen));
}

// One pixel's three values, remembered for the next: screens are mostly
// runs of one colour.
class PixelConverter {
 public:
  void convert(std::uint32_t p) {
    p &= 0xffffff;
    if (p == last_) return;
    last_ = p;
    y = luma(p);
    Rgb s;
    s.add(p);
    chroma<1>(s, &cb, &cr);
  }
  unsigned char y = 0, cb = 0, cr = 0;

 private:
  std::uint32_t last_ = 0xffffffff;
};

// The screen row shown on output row `y`, or null below the screen.
const std::uint32_t* sourceRow(const std::uint32_t* pixels, int height, int stride, int scale,
                               int y) {
  const int sy = y / scale;
  return sy < height ? pixels + static_cast<std::ptrdiff_t>(sy) * stride : nullptr;
}

// Copies row `from` over the `count` rows after it.
void repeatRow(unsigned char* from, int rowBytes, int count) {
  for (int i = 1; i <= count; ++i) {
    std::memcpy(from + static_cast<std::ptrdiff_t>(i) * rowBytes, from,
                static_cast<std::size_t>(rowBytes));
  }
}

struct RowSpan {
  int first, end;
};

struct Planes {
  unsigned char* y;
  unsigned char* cb;
  unsigned char* cr;
  int width;  // of the luma plane; the chroma planes have half
};

// At even scales each 2x2 block lies within one screen pixel: every value
// comes from a single pixel, converted once.
void evenScale(const std::uint32_t* pixels, int width, int stride, int scale, RowSpan rows,
               const Planes& out) {
  const int half = scale / 2, cw = out.width / 2;
  PixelConverter c;
  for (int sy = rows.first; sy < rows.end; ++sy) {
    const std::uint32_t* src = pixels + static_cast<std::ptrdiff_t>(sy) * stride;
    unsigned char* yRow = out.y + static_cast<std::ptrdiff_t>(sy) * scale * out.width;
    unsigned char* cbRow = out.cb + static_cast<std::ptrdiff_t>(sy) * half * cw;
    unsigned char* crRow = out.cr + static_cast<std::ptrdiff_t>(sy) * half * cw;
    if (scale == 2) {
      for (int x = 0; x < width; ++x) {
        c.convert(src[x]);
        yRow[2 * x] = yRow[2 * x + 1] = c.y;
        cbRow[x] = c.cb;
        crRow[x] = c.cr;
      }
    } else {
      for (int x = 0; x < width; ++x) {
        c.convert(src[x]);
        for (int i = 0; i < scale; ++i) yRow[x * scale + i] = c.y;
        for (int i = 0; i < half; ++i) {
          cbRow[x * half + i] = c.cb;
          crRow[x * half + i] = c.cr;
        }
      }
    }
    repeatRow(yRow, out.width, scale - 1);
    repeatRow(cbRow, cw, half - 1);
    repeatRow(crRow, cw, half - 1);
  }
}

// At odd scales a 2x2 block may straddle screen pixels (or the padding,
// which counts as black): its chroma is their average.
void oddScale(const std::uint32_t* pixels, int width, int height, int stride, int scale,
              RowSpan rows, const Planes& out, int outHeight) {
  const int shown = width * scale;  // the rest of a row is padding
  const int cw = out.width / 2;
  // The output rows shown from those screen rows, with the padding below
  // the last.
  const int yBegin = rows.first * scale;
  const int yEnd = rows.end == height ? outHeight : rows.end * scale;
  PixelConverter c;
  for (int y = yBegin; y < yEnd; ++y) {
    unsigned char* row = out.y + static_cast<std::ptrdiff_t>(y) * out.width;
    const std::uint32_t* src = sourceRow(pixels, height, stride, scale, y);
    if (y > 0 && src == sourceRow(pixels, height, stride, scale, y - 1)) {
      std::memcpy(row, row - out.width, static_cast<std::size_t>(out.width));
      continue;
    }
    if (!src) {
      std::memset(row, kBlackLuma, static_cast<std::size_t>(out.width));
      continue;
    }
    for (int x = 0; x < width; ++x) {
      c.convert(src[x]);
      for (int i = 0; i < scale; ++i) row[x * scale + i] = c.y;
    }
    if (shown < out.width) row[shown] = kBlackLuma;
  }
  // The screen column under each output column; -1 in the padding.
  std::vector<int> column(static_cast<std::size_t>(out.width), -1);
  for (int x = 0; x < shown; ++x) column[static_cast<std::size_t>(x)] = x / scale;
  for (int y = yBegin / 2; y < (yEnd + 1) / 2; ++y) {
    unsigned char* cbRow = out.cb + static_cast<std::ptrdiff_t>(y) * cw;
    unsigned char* crRow = out.cr + static_cast<std::ptrdiff_t>(y) * cw;
    const std::uint32_t* top = sourceRow(pixels, height, stride, scale, 2 * y);
    const std::uint32_t* bottom = sourceRow(pixels, height, stride, scale, 2 * y + 1);
    if (y > 0 && top == sourceRow(pixels, height, stride, scale, 2 * y - 2) &&
        bottom == sourceRow(pixels, height, stride, scale, 2 * y - 1)) {
      std::memcpy(cbRow, cbRow - cw, static_cast<std::size_t>(cw));
      std::memcpy(crRow, crRow - cw, static_cast<std::size_t>(cw));
      continue;
    }
    for (int x = 0; x < cw; ++x) {
      std::uint32_t block[4];
      int i = 0;
      for (const std::uint32_t* row : {top, bottom}) {
        for (int ox = 2 * x; ox < 2 * x + 2; ++ox) {
          const int sx = column[static_cast<std::size_t>(ox)];
          block[i++] = row && sx >= 0 ? row[sx] & 0xffffff : kBlack;
        }
      }
      if (block[0] == block[1] && block[0] == block[2] && block[0] == block[3]) {
        c.convert(block[0]);
        cbRow[x] = c.cb;
        crRow[x] = c.cr;
        continue;
      }
      Rgb s;
      for (std::uint32_t p : block) s.add(p);
      chroma<4>(s, cbRow + x, crRow + x);
    }
  }
}

}  // namespace

int yuvSide(int screenSide, int scale) {
  const int side = screenSide * scale;
  return side + (side & 1);
}

void toYuv420(const std::uint32_t* pixels, int width, int height, int stride, int scale,
              std::vector<unsigned char>* out, int firstRow, int endRow) {
  const int w = yuvSide(width, scale), h = yuvSide(height, scale);
  const auto lumaSize = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const auto chromaSize = lumaSize / 4;
  RowSpan rows{std::clamp(firstRow, 0, height), std::clamp(endRow, 0, height)};
  if (out->size() != lumaSize + 2 * chromaSize) {
    out->resize(lumaSize + 2 * chromaSize);
    rows = {0, height};
  }
  if (rows.first >= rows.end) return;
  const Planes planes{out->data(), out->data() + lumaSize, out->data() + lumaSize + chromaSize, w};
  if (scale % 2 == 0) {
    evenScale(pixels, width, stride, scale, rows, planes);
  } else {
    oddScale(pixels, width, height, stride, scale, rows, planes, h);
  }
}

}  // namespace host
