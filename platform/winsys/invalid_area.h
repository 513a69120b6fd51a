// What of a window's client area waits to be repainted, and what of that to
// erase first. Windows that move every tick invalidate their parent and one
// another a hundred thousand times a minute; mostly everything to update is
// also to erase, and the erase region is then not kept, compared or copied a
// second time.
#pragma once

#include "platform/winsys/gdi/region.h"

namespace winsys::detail {

class InvalidArea {
 public:
  const gdi::Region& update() const { return update_; }
  const gdi::Region& erase() const { return eraseIsUpdate_ ? update_ : erase_; }
  // What is to be erased of `part`, a part of the update region.
  gdi::Region eraseWithin(const gdi::Region& part) const {
    gdi::Region r = part;
    if (!eraseIsUpdate_) r.intersect(erase_);
    return r;
  }

  void add(const gdi::Region& r, bool erase) {
    if (!erase) separateErase();
    update_.unite(r);
    if (erase && !eraseIsUpdate_) erase_.unite(r);
  }
  // Forgets the update region; whatever was to be erased stays so.
  void dropUpdate() {
    separateErase();
    update_.clear();
  }
  void clear() {
    update_.clear();
    erase_.clear();
    eraseIsUpdate_ = true;
  }

 private:
  void separateErase() {
    if (!eraseIsUpdate_) return;
    erase_ = update_;
    eraseIsUpdate_ = false;
  }

  gdi::Region update_;
  gdi::Region erase_;  // meaningful only while !eraseIsUpdate_
  bool eraseIsUpdate_ = true;
};

}  // namespace winsys::detail
