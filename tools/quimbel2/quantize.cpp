// Median cut over a 5-bit-per-channel histogram, then ordered dithering so
// the long gradients do not band.
#include <algorithm>
#include <array>

#include "picture/art/canvas.h"

namespace quimbel2 {
namespace {

// Histogram cell for one 15-bit colour key. It holds the pixel count and the sums of the pixels'
// 8-bit channels, from which the mean colour is taken.
struct Bin {
  std::uint32_t count = 0;
  double r = 0, g = 0, b = 0;
};

// A set of histogram keys with their total pixel count and the smallest and largest 5-bit value
// per channel. lo starts at 31 and hi at 0 so that measure can widen them.
struct Box {
  std::vector<int> bins;  // histogram keys
  std::uint64_t count = 0;
  int lo[3] = {31, 31, 31};
  int hi[3] = {0, 0, 0};
};

// Red sits in bits 10-14, green in 5-9 and blue in 0-4. c is 0, 1, 2 for red, green, blue. Key
// 0x7C00 gives red 31 and green 0.
int channel(int key, int c) {
  return (key >> (10 - 5 * c)) & 31;
}

// Recomputes the count and bounds from scratch. It is called again after a box's keys change.
void measure(Box& box, const std::vector<Bin>& hist) {
  box.count = 0;
  for (int c = 0; c < 3; ++c) box.lo[c] = 31, box.hi[c] = 0;
  for (int key : box.bins) {
    box.count += hist[key].count;
    for (int c = 0; c < 3; ++c) {
      box.lo[c] = std::min(box.lo[c], channel(key, c));
      box.hi[c] = std::max(box.hi[c], channel(key, c));
    }
  }
}

// On ties the lower channel wins, red before green before blue.
int longest(const Box& box) {
  int axis = 0;
  for (int c = 1; c < 3; ++c) {
    if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis]) axis = c;
  }
  return axis;
}

// Rounds to nearest and clamps: -3 gives 0 and 300 gives 255.
std::uint8_t toByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

}  // namespace

void quantize(const Canvas& canvas, std::uint32_t palette[256],
              std::vector<std::uint8_t>* indexes) {
  // 32768 bins, one per 5-bit-per-channel colour.
  std::vector<Bin> hist(1 << 15);
  auto keyOf = [](const Rgb& p) {
    return (toByte(p.r) >> 3) << 10 | (toByte(p.g) >> 3) << 5 | (toByte(p.b) >> 3);
  };
  for (const Rgb& p : canvas.pixels) {
    Bin& bin = hist[keyOf(p)];
    ++bin.count;
    bin.r += toByte(p.r);
    bin.g += toByte(p.g);
    bin.b += toByte(p.b);
  }
  std::vector<Box> boxes(1);
  for (int key = 0; key < (1 << 15); ++key) {
    if (hist[key].count) boxes[0].bins.push_back(key);
  }
  measure(boxes[0], hist);
  while (boxes.size() < 256) {
    // Split the box that weighs most: its pixels times its spread, so small
    // bright details (stars, the sun's rim) still get colours of their own.
    int pick = -1;
    double best = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      const int spread = b.hi[longest(b)] - b.lo[longest(b)];
      // A box with one key or zero spread cannot be split.
      if (b.bins.size() < 2 || spread == 0) continue;
      // 100 pixels across a spread of 20 weigh 200. That outweighs 10000 pixels across a spread of
      // 1, which weigh 100.
      const double weight = std::sqrt(double(b.count)) * spread;
      if (weight > best) best = weight, pick = static_cast<int>(i);
    }
    // Stops early when no box can split. The remaining palette entries stay black.
    if (pick < 0) break;
    Box& box = boxes[pick];
    const int axis = longest(box);
    // The sort is stable, so keys with equal values keep histogram order and the result repeats on
    // each run.
    std::stable_sort(box.bins.begin(), box.bins.end(),
                     [&](int a, int b) { return channel(a, axis) < channel(b, axis); });
    // The median by pixel count, leaving at least one bin on each side.
    std::uint64_t half = box.count / 2, seen = 0;
    std::size_t cut = 1;
    for (; cut < box.bins.size() - 1; ++cut) {
      seen += hist[box.bins[cut - 1]].count;
      if (seen >= half) break;
    }
    Box upper;
    upper.bins.assign(box.bins.begin() + cut, box.bins.end());
    box.bins.resize(cut);
    measure(box, hist);
    measure(upper, hist);
    boxes.push_back(std::move(upper));
  }

  std::vector<std::array<double, 3>> colours;
  // Each entry is its box's pixel-weighted mean colour. Slots past the last box stay 0,0,0.
  for (int i = 0; i < 256; ++i) {
    double r = 0, g = 0, b = 0;
    std::uint64_t n = 0;
    if (i < static_cast<int>(boxes.size())) {
      for (int key : boxes[i].bins) {
        r += hist[key].r, g += hist[key].g, b += hist[key].b;
        n += hist[key].count;
      }
    }
    if (n) {
      const double count = static_cast<double>(n);
      r /= count, g /= count, b /= count;
    }
    colours.push_back({r, g, b});
  }
  // Darkest first: entry 0 is the near-black of the night sky.
  std::stable_sort(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
    // Brightness uses the weights 0.3, 0.59 and 0.11. Equal brightness keeps the earlier order.
    return a[0] * 0.3 + a[1] * 0.59 + a[2] * 0.11 < b[0] * 0.3 + b[1] * 0.59 + b[2] * 0.11;
  });
  for (int i = 0; i < 256; ++i) {
    palette[i] = std::uint32_t{toByte(colours[i][0])} << 16 |
                 std::uint32_t{toByte(colours[i][1])} << 8 | toByte(colours[i][2]);
  }

  // 4x4 ordered-dither thresholds 0..15.
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  indexes->assign(canvas.pixels.size(), 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb& p = canvas.pixels[static_cast<std::size_t>(y) * kWidth + x];
      // Maps a threshold to (-0.5, 0.5): 0 gives -15/32 and 15 gives +15/32. Times 7, a pixel
      // moves at most about 3.3 levels.
      const double jitter = (bayer[y & 3][x & 3] + 0.5) / 16 - 0.5;
      // The same offset on all three channels shifts brightness but not hue.
      const double r = p.r + jitter * 7, g = p.g + jitter * 7, b = p.b + jitter * 7;
      int best = 0;
      double bestDistance = 1e30;
      for (int i = 0; i < 256; ++i) {
        const double dr = r - ((palette[i] >> 16) & 255);
        const double dg = g - ((palette[i] >> 8) & 255);
        const double db = b - (palette[i] & 255);
        // Squared distance weighted 3:4:2 for red, green and blue. On a tie the lower, darker
        // index is kept.
        const double distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) bestDistance = distance, best = i;
      }
      (*indexes)[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(best);
    }
  }
}

}  // namespace quimbel2
