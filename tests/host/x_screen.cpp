/*
 * Reads the whole root window of an X display into an XScreen: it opens a connection, asks for the
 * root's size, takes one ZPixmap image of it and copies the pixels row by row. The smart pointers
 * release the image and the connection on every return, and `out` is written only after the image
 * is obtained.
 */
#include "tests/host/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace hosttest {

bool readRootWindow(const std::string& display, XScreen* out) {
  std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(display.c_str()), XCloseDisplay);
  if (!x) return false;
  XWindowAttributes root{};
  if (!XGetWindowAttributes(x.get(), DefaultRootWindow(x.get()), &root)) return false;
  // Declared after the display, so it is destroyed first and the image is freed while the
  // connection is still open.
  std::unique_ptr<XImage, int (*)(XImage*)> image(
      XGetImage(x.get(), DefaultRootWindow(x.get()), 0, 0, static_cast<unsigned>(root.width),
                static_cast<unsigned>(root.height), AllPlanes, ZPixmap),
      [](XImage* i) { return XDestroyImage(i); });
  if (!image) return false;
  out->width = root.width;
  out->height = root.height;
  out->pixels.resize(static_cast<std::size_t>(root.width) * static_cast<std::size_t>(root.height));
  std::size_t i = 0;
  for (int y = 0; y < root.height; ++y) {
    for (int x0 = 0; x0 < root.width; ++x0) {
      // Keeps only the low 24 bits of each pixel value, leaving the top byte zero as XScreen's
      // 0x00RRGGBB form has it.
      out->pixels[i++] = static_cast<std::uint32_t>(XGetPixel(image.get(), x0, y) & 0xffffff);
    }
  }
  return true;
}

}  // namespace hosttest
