/*
 * Shrinks a rectangle of 0xAARRGGBB pixels by area averaging, one axis after the other. coverage
 * lists, for each output pixel along an axis, the source indices it overlaps and their fractional
 * weights. shrink applies the column weights to each source row into a double-precision buffer,
 * then the row weights down each column, and rounds back to bytes. Each channel, alpha included,
 * is averaged on its own.
 */
#include "platform/host/live/icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace host {
namespace {

struct Weight {
  int index;
  double share;
};

// For each of `outSize` pixels, the source pixels it covers along one axis
// and by how much, the shares summing to one.
std::vector<std::vector<Weight>> coverage(int from, int inSize, int outSize) {
  std::vector<std::vector<Weight>> out(static_cast<std::size_t>(outSize));
  // For example, 96 in and 64 out give step 1.5. Output 0 spans [0, 1.5) and so takes source 0 at
  // weight 2/3 and source 1 at weight 1/3.
  const double step = static_cast<double>(inSize) / outSize;
  for (int i = 0; i < outSize; ++i) {
    const double begin = i * step, end = (i + 1) * step;
    for (int j = static_cast<int>(begin); j < inSize && j < end; ++j) {
      const double covered = std::min<double>(end, j + 1) - std::max<double>(begin, j);
      // Indices are offset by `from`, so they address the source image directly. Slivers of zero
      // width are dropped.
      if (covered > 0) out[static_cast<std::size_t>(i)].push_back({from + j, covered / step});
    }
  }
  return out;
}

using Channels = std::array<double, 4>;

Channels channels(std::uint32_t word) {
  return {static_cast<double>(word >> 24 & 0xff), static_cast<double>(word >> 16 & 0xff),
          static_cast<double>(word >> 8 & 0xff), static_cast<double>(word & 0xff)};
}

std::uint32_t word(const Channels& c) {
  std::uint32_t w = 0;
  // Rounds to the nearest integer and clamps to 0..255, rebuilding the word in the same
  // high-byte-first order that channels reads.
  for (double v : c) w = w << 8 | static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
  return w;
}

}  // namespace

std::vector<std::uint32_t> shrink(const ConstPixels& from, PixelRect area, int width, int height) {
  // Any area that does not fit wholly inside `from` gives an empty result rather than reading out
  // of bounds.
  if (!from.pixels || width <= 0 || height <= 0 || area.empty() || area.x < 0 || area.y < 0 ||
      area.x + area.width > from.width || area.y + area.height > from.height) {
    return {};
  }
  const auto columns = coverage(area.x, area.width, width);
  const auto rows = coverage(area.y, area.height, height);
  // Across first, row by row of the source, then down.
  std::vector<Channels> across(static_cast<std::size_t>(width) * area.height);
  for (int y = 0; y < area.height; ++y) {
    const std::uint32_t* row =
        from.pixels + static_cast<std::size_t>(area.y + y) * from.stridePixels;
    for (int x = 0; x < width; ++x) {
      Channels sum{};
      for (const Weight& w : columns[static_cast<std::size_t>(x)]) {
        const Channels c = channels(row[w.index]);
        for (std::size_t k = 0; k < 4; ++k) sum[k] += c[k] * w.share;
      }
      across[static_cast<std::size_t>(y) * width + x] = sum;
    }
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Channels sum{};
      for (const Weight& w : rows[static_cast<std::size_t>(y)]) {
        // Weights carry absolute row numbers, so subtracting area.y indexes the intermediate
        // buffer.
        const Channels& c = across[static_cast<std::size_t>(w.index - area.y) * width + x];
        for (std::size_t k = 0; k < 4; ++k) sum[k] += c[k] * w.share;
      }
      out[static_cast<std::size_t>(y) * width + x] = word(sum);
    }
  }
  return out;
}

}  // namespace host
