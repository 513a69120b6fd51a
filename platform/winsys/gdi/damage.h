// What has been drawn onto the screen since the owner last looked. Painters
// report boxes as they end; merging each into one region there and then
// cost more than the pixels, so the boxes are merged only when asked for.
#pragma once

#include <pixman.h>

#include <cstddef>
#include <vector>

#include "platform/winsys/gdi/region.h"

namespace winsys::gdi {

class Damage {
 public:
  void add(const pixman_box32_t& box) {
    if (box.x1 >= box.x2 || box.y1 >= box.y2) return;
    pending_.push_back(box);
    // Bounded for owners that seldom look.
    if (pending_.size() >= kMostPending) merge();
  }
  // All of it, as one region.
  Region& region() {
    merge();
    return merged_;
  }
  void clear() {
    pending_.clear();
    merged_.clear();
  }

 private:
  static constexpr std::size_t kMostPending = 4096;

  void merge() {
    if (pending_.empty()) return;
    Region boxes;
    pixman_region32_init_rects(boxes.get(), pending_.data(), static_cast<int>(pending_.size()));
    merged_.unite(boxes);
    pending_.clear();
  }

  std::vector<pixman_box32_t> pending_;
  Region merged_;
};

}  // namespace winsys::gdi
