/*
 * Makes an image in System V shared memory that the X server reads from, for an SDL window's X11
 * window, and puts rectangles of it onto that window. create checks the window, its visual and the
 * server's image layout, then makes, maps and attaches the segment. Each finished step is recorded
 * in Parts, whose destructor undoes the recorded steps in reverse, so an early return at any point
 * releases what was set up. put copies clipped rectangles and flushes without waiting for the
 * server.
 */
#include "platform/host/live/x11_image.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

struct X11Image::Parts {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool mapped = false;
  bool attached = false;

  // Only flagged steps are undone, because create may have stopped partway.
  ~Parts() {
    if (attached) {
      XShmDetach(display, &segment);
      // The server lets go of the memory before it is unmapped.
      XSync(display, False);
    }
    if (mapped) shmdt(segment.shmaddr);
    if (image) {
      image->data = nullptr;  // not Xlib's to free
      XDestroyImage(image);
    }
    if (gc) XFreeGC(display, gc);
  }
};

namespace {

// Set by noteAttachFailure while the attach is checked. It is global because an Xlib error handler
// receives no pointer of the caller's.
bool g_attachFailed = false;

// Rows an odd number of cache lines apart. At 1024 pixels a row is 4096
// bytes, and the pixels of one column all fall into the same few cache sets:
// drawing the three lines of a frame's side one after another then found each
// row evicted again. The extra pixels on the right are never shown.
int paddedWidth(int width) {
  constexpr int kLinePixels = 16;
  const int lines = (width + kLinePixels - 1) / kLinePixels;
  // Example: width 1024 is 64 lines, which becomes 65, so rows are 1040 pixels; width 100 is 7
  // lines, already odd, so rows are 112 pixels.
  return (lines | 1) * kLinePixels;
}

// Stands in for Xlib's default handler, which would end the process, and only records that an
// error arrived.
int noteAttachFailure(Display*, XErrorEvent*) {
  g_attachFailed = true;
  return 0;
}

bool littleEndian() {
  // The first byte of the word 1 is 1 only on a little-endian host.
  const std::uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

}  // namespace

X11Image::X11Image(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

X11Image::~X11Image() = default;

std::unique_ptr<X11Image> X11Image::create(SDL_Window* window, int width, int height,
                                           std::string* why) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    *why = "not an X11 window";
    return nullptr;
  }
  if (width <= 0 || height <= 0) {
    *why = "an empty image";
    return nullptr;
  }
  auto parts = std::make_unique<Parts>();
  Parts& p = *parts;
  p.display = info.info.x11.display;
  p.window = info.info.x11.window;
  if (!XShmQueryExtension(p.display)) {
    *why = "the X server shares no memory (no MIT-SHM)";
    return nullptr;
  }
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(p.display, p.window, &attributes) || !attributes.visual) {
    *why = "the window's visual is unknown";
    return nullptr;
  }
  const Visual* v = attributes.visual;
  // Only this layout lets the screen's 0x00RRGGBB words be copied in unchanged.
  if (v->red_mask != 0xff0000 || v->green_mask != 0x00ff00 || v->blue_mask != 0x0000ff) {
    *why = "the window's pixels are not 0xRRGGBB";
    return nullptr;
  }
  // The image is made without data and with the padded width. Its data pointer is set to the
  // segment once the segment is mapped.
  p.image = XShmCreateImage(p.display, attributes.visual, static_cast<unsigned>(attributes.depth),
                            ZPixmap, nullptr, &p.segment, static_cast<unsigned>(paddedWidth(width)),
                            static_cast<unsigned>(height));
  if (!p.image) {
    *why = "the server cannot make a shared image";
    return nullptr;
  }
  // The server's byte order must match the host's, so words written natively are read as the same
  // colours.
  if (p.image->bits_per_pixel != 32 || p.image->bytes_per_line % 4 != 0 ||
      (p.image->byte_order == LSBFirst) != littleEndian()) {
    *why = "the server's image is not one 32-bit word per pixel";
    return nullptr;
  }
  // The size comes from bytes_per_line, so it includes the padding and any row alignment the
  // server adds.
  const std::size_t bytes = static_cast<std::size_t>(p.image->bytes_per_line) * height;
  p.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (p.segment.shmid < 0) {
    *why = std::string("no shared memory: ") + std::strerror(errno);
    return nullptr;
  }
  void* address = shmat(p.segment.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    *why = std::string("cannot map shared memory: ") + std::strerror(errno);
    // Nothing is attached to the segment yet, so it must be marked for removal here, or it would
    // outlive the process.
    shmctl(p.segment.shmid, IPC_RMID, nullptr);
    return nullptr;
  }
  p.mapped = true;
  p.segment.shmaddr = p.image->data = static_cast<char*>(address);
  p.segment.readOnly = False;
  // A server on another machine refuses the memory only with an error event.
  g_attachFailed = false;
  // The first sync clears errors from earlier requests, so the flag reflects only the attach. The
  // second sync waits for the server's answer before the old handler returns.
  XSync(p.display, False);
  const auto previous = XSetErrorHandler(noteAttachFailure);
  const bool sent = XShmAttach(p.display, &p.segment);
  XSync(p.display, False);
  XSetErrorHandler(previous);
  // Gone once both sides let go, however the process ends.
  shmctl(p.segment.shmid, IPC_RMID, nullptr);
  // When this fails, Parts still has the segment mapped but not attached, so only shmdt runs.
  if (!sent || g_attachFailed) {
    *why = "the X server cannot reach this process's memory";
    return nullptr;
  }
  p.attached = true;
  p.gc = XCreateGC(p.display, p.window, 0, nullptr);
  if (!p.gc) {
    *why = "no graphics context for the window";
    return nullptr;
  }
  std::unique_ptr<X11Image> image(new X11Image(std::move(parts)));
  // The stride is taken from the server's bytes_per_line, which is at least the padded width.
  image->pixels_ = reinterpret_cast<std::uint32_t*>(image->parts_->image->data);
  image->stridePixels_ = image->parts_->image->bytes_per_line / 4;
  image->width_ = width;
  image->height_ = height;
  return image;
}

int X11Image::segment() const {
  return parts_->segment.shmid;
}

void X11Image::put(const std::vector<SDL_Rect>& rects) {
  Parts& p = *parts_;
  bool any = false;
  for (const SDL_Rect& r : rects) {
    // Each rectangle is cut to the image's true size, not its padded rows; a rectangle that ends
    // up empty is skipped.
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, width_), y1 = std::min(r.y + r.h, height_);
    if (x0 >= x1 || y0 >= y1) continue;
    // The final False asks for no completion event, so nothing ever waits on these puts.
    XShmPutImage(p.display, p.window, p.gc, p.image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                 static_cast<unsigned>(y1 - y0), False);
    any = true;
  }
  // XFlush sends the requests without waiting for a reply.
  if (any) XFlush(p.display);
}

}  // namespace host
