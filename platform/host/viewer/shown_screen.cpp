/*
 * Composes the viewer's screen from engine pictures in one buffer, its own or one lent through
 * lend(), reached via out_ and stride_. While an overlay band is up, under_ mirrors the program's
 * pixels beneath it: apply() writes band rows there and then redraws the overlay over a copy of
 * them.
 */
#include "platform/host/viewer/shown_screen.h"

#include <algorithm>
#include <cstring>

namespace host {

ShownScreen::ShownScreen(int width, int height)
    : width_(width),
      height_(height),
      shown_(static_cast<std::size_t>(width) * height),
      out_(shown_.data()),
      stride_(width) {}

void ShownScreen::apply(const Picture& picture, std::vector<PixelRect>* changed) {
  const std::uint8_t* from = picture.inPlace ? nullptr : picture.pixels();
  const int bandTop = height_ - overlayHeight_;
  bool underOverlay = false;
  for (const wire::Rect& w : picture.rects) {
    const PixelRect r{w.x, w.y, w.width, w.height};
    // A rectangle reaching outside the screen ends the picture there; the rectangles before it
    // stay applied and reported.
    if (r.x < 0 || r.y < 0 || r.x + r.width > width_ || r.y + r.height > height_) return;
    // Source rows lie packed, so `from` steps by the width times four bytes per row, on through
    // all rectangles in turn.
    const std::size_t bytes = static_cast<std::size_t>(r.width) * 4;
    // Straight to where it is shown; what the overlay covers, beneath it.
    for (int y = r.y; y < r.y + r.height && !picture.inPlace; ++y, from += bytes) {
      std::uint32_t* to = y >= bandTop && overlayHeight_ > 0
                              ? under_.data() + static_cast<std::size_t>(y - bandTop) * width_ + r.x
                              : row(y) + r.x;
      std::memcpy(to, from, bytes);
    }
    changed->push_back(r);
    // Any rectangle ending below bandTop touches the band, so the overlay is redrawn once, after
    // all of them.
    underOverlay |= overlayHeight_ > 0 && r.y + r.height > bandTop;
  }
  if (underOverlay) {
    drawOverlay();
    changed->push_back({0, bandTop, width_, overlayHeight_});
  }
}

bool ShownScreen::lend(std::uint32_t* pixels, int stridePixels) {
  if (pixels && stridePixels < width_) return false;
  if (pixels == out_) return true;
  // Returning to its own memory fills a fresh buffer; lending leaves `own` empty, so the swap
  // frees the old buffer only after its rows were copied out.
  std::vector<std::uint32_t> own;
  if (!pixels) own.resize(static_cast<std::size_t>(width_) * height_);
  std::uint32_t* to = pixels ? pixels : own.data();
  const int stride = pixels ? stridePixels : width_;
  for (int y = 0; y < height_; ++y) {
    std::memcpy(to + static_cast<std::size_t>(y) * stride, row(y),
                static_cast<std::size_t>(width_) * 4);
  }
  // Memory of its own only while none is lent.
  shown_.swap(own);
  out_ = to;
  stride_ = stride;
  return true;
}

void ShownScreen::restoreBand() {
  const int bandTop = height_ - overlayHeight_;
  for (int y = 0; y < overlayHeight_; ++y) {
    std::memcpy(row(bandTop + y), under_.data() + static_cast<std::size_t>(y) * width_,
                static_cast<std::size_t>(width_) * 4);
  }
}

void ShownScreen::overlay(int height, const OverlayPainter& draw, std::vector<PixelRect>* changed) {
  height = std::clamp(height, 0, height_);
  // The changed area covers the larger of the old and new bands: shrinking from 40 rows to 0
  // restores 40 rows of program pixels, and those 40 rows must be reported.
  const int band = std::max(height, overlayHeight_);
  if (height != overlayHeight_) {
    restoreBand();
    overlayHeight_ = height;
    under_.resize(static_cast<std::size_t>(width_) * height);
    for (int y = 0; y < height; ++y) {
      std::memcpy(under_.data() + static_cast<std::size_t>(y) * width_, row(height_ - height + y),
                  static_cast<std::size_t>(width_) * 4);
    }
  }
  painter_ = draw;
  if (band == 0) return;
  drawOverlay();
  changed->push_back({0, height_ - band, width_, band});
}

void ShownScreen::drawOverlay() {
  if (overlayHeight_ == 0 || !painter_) return;
  // The painter works over the program's pixels, never over its own.
  restoreBand();
  painter_(row(height_ - overlayHeight_), stride_, width_, overlayHeight_);
}

}  // namespace host
