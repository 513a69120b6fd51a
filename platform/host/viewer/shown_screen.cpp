#include "platform/host/viewer/shown_screen.h"

#include <algorithm>
#include <cstring>

namespace host {

ShownScreen::ShownScreen(int width, int height)
    : width_(width),
      height_(height),
      own_(static_cast<std::size_t>(width) * height),
      shown_(own_.size()),
      out_(shown_.data()),
      stride_(width) {}

void ShownScreen::copyOut(const PixelRect& r) {
  for (int y = r.y; y < r.y + r.height; ++y) {
    std::memcpy(out_ + static_cast<std::size_t>(y) * stride_ + r.x,
                own_.data() + static_cast<std::size_t>(y) * width_ + r.x,
                static_cast<std::size_t>(r.width) * 4);
  }
}

void ShownScreen::apply(const Picture& picture, std::vector<PixelRect>* changed) {
  const std::uint8_t* from = picture.message.data() + picture.pixelsAt;
  bool underOverlay = false;
  for (const wire::Rect& w : picture.rects) {
    const PixelRect r{w.x, w.y, w.width, w.height};
    if (r.x < 0 || r.y < 0 || r.x + r.width > width_ || r.y + r.height > height_) return;
    for (int y = r.y; y < r.y + r.height; ++y) {
      std::memcpy(own_.data() + static_cast<std::size_t>(y) * width_ + r.x, from,
                  static_cast<std::size_t>(r.width) * 4);
      from += static_cast<std::size_t>(r.width) * 4;
    }
    copyOut(r);
    changed->push_back(r);
    underOverlay |= overlayHeight_ > 0 && r.y + r.height > height_ - overlayHeight_;
  }
  if (underOverlay) {
    drawOverlay();
    changed->push_back({0, height_ - overlayHeight_, width_, overlayHeight_});
  }
}

bool ShownScreen::lend(std::uint32_t* pixels, int stridePixels) {
  if (pixels && stridePixels < width_) return false;
  // Memory of its own only while none is lent.
  if (pixels) {
    std::vector<std::uint32_t>().swap(shown_);
  } else {
    shown_.resize(own_.size());
  }
  out_ = pixels ? pixels : shown_.data();
  stride_ = pixels ? stridePixels : width_;
  copyOut({0, 0, width_, height_});
  drawOverlay();
  return true;
}

void ShownScreen::overlay(int height, const OverlayPainter& draw, std::vector<PixelRect>* changed) {
  height = std::clamp(height, 0, height_);
  const int band = std::max(height, overlayHeight_);
  overlayHeight_ = height;
  painter_ = draw;
  if (band == 0) return;
  copyOut({0, height_ - band, width_, band});
  drawOverlay();
  changed->push_back({0, height_ - band, width_, band});
}

void ShownScreen::drawOverlay() {
  if (overlayHeight_ == 0 || !painter_) return;
  // The painter works over the program's pixels, never over its own.
  copyOut({0, height_ - overlayHeight_, width_, overlayHeight_});
  painter_(out_ + static_cast<std::size_t>(height_ - overlayHeight_) * stride_, stride_, width_,
           overlayHeight_);
}

}  // namespace host
