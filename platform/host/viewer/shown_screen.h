// The screen as the viewer shows it: the engine's pictures put together in
// memory of the viewer's (or memory the display lends it), with the
// viewer's overlay over the bottom while it is up. The program's own
// screen, in its engine, never sees the overlay.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/run/frame.h"
#include "platform/host/viewer/session.h"

namespace host {

class ShownScreen {
 public:
  ShownScreen(int width, int height);

  // Puts a picture in (one drawn in place is there already); the areas it
  // changed go into `changed`.
  void apply(const Picture& picture, std::vector<PixelRect>* changed);
  // What is shown.
  ConstPixels view() const { return {out_, width_, height_, stride_}; }
  // Shows in `pixels` from now on (null: in memory of its own), taking the
  // picture along; as a run's lendScreen.
  bool lend(std::uint32_t* pixels, int stridePixels);

  // Draws the overlay over the band at the bottom `height` rows high (0:
  // none); `draw` paints it over the program's pixels there. The band goes
  // into `changed`.
  using OverlayPainter =
      std::function<void(std::uint32_t* band, int stride, int width, int height)>;
  void overlay(int height, const OverlayPainter& draw, std::vector<PixelRect>* changed);

 private:
  std::uint32_t* row(int y) const { return out_ + static_cast<std::size_t>(y) * stride_; }
  void restoreBand();
  void drawOverlay();

  int width_;
  int height_;
  std::vector<std::uint32_t> shown_;  // what is shown, while nothing is lent
  std::uint32_t* out_;
  int stride_;
  // Under the overlay, the program's pixels it covers, kept up to date.
  int overlayHeight_ = 0;
  std::vector<std::uint32_t> under_;
  OverlayPainter painter_;
};

}  // namespace host
