// An owned pixman image.
#pragma once

#include <pixman.h>

#include <memory>

namespace winsys::gdi {

struct ImageDeleter {
  void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using Image = std::unique_ptr<pixman_image_t, ImageDeleter>;

}  // namespace winsys::gdi
