#include "platform/host/live/live_host.h"

#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/host/cli/options.h"
#include "platform/host/data/data_dir.h"
#include "platform/host/live/display_watch.h"
#include "platform/host/live/keymap.h"
#include "platform/host/run/run.h"
#include "platform/player/control.h"

namespace host {
namespace {

// With nothing armed, still wake now and then: SDL keeps a little
// housekeeping of its own in its event pump.
constexpr int kIdleWakeMs = 1000;
// Where the display cannot be waited on directly, SDL waits in slices this
// long, so a signal is not left waiting.
constexpr int kSignalSliceMs = 50;
// Where it can, SDL's pump is skipped while the display sends nothing, but
// runs at least this often for its own housekeeping.
constexpr std::int64_t kPumpAtLeastMs = 250;

// The window system's captions are single bytes in Latin-1; SDL takes UTF-8.
std::string utf8FromLatin1(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xc0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// Big enough for a title bar or a task switcher; desktops scale it.
constexpr int kIconSize = 64;

void setIcon(SDL_Window* window, std::vector<std::uint8_t> (*draw)(int)) {
  if (!draw) return;
  std::vector<std::uint8_t> rgba = draw(kIconSize);
  if (rgba.size() != std::size_t{kIconSize} * kIconSize * 4) return;
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
      SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kIconSize, kIconSize, 32, kIconSize * 4,
                                         SDL_PIXELFORMAT_RGBA32),
      SDL_FreeSurface);
  if (surface) SDL_SetWindowIcon(window, surface.get());
}

}  // namespace

LiveHost::LiveHost(const LiveOptions& options)
    : options_(options), start_(std::chrono::steady_clock::now()) {}

LiveHost::~LiveHost() = default;

std::unique_ptr<LiveHost> LiveHost::create(const LiveOptions& options, std::string* error) {
  std::unique_ptr<LiveHost> host(new LiveHost(options));
  const ScreenSize& screen = options.screen;
  int width = screen.width;
  int height = screen.height;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Whole multiples when the display has room; otherwise shrink to fit.
    if (usable.w >= screen.width && usable.h >= screen.height) {
      const int scale = wholeScaleFor(screen.width, screen.height, usable.w, usable.h);
      width = screen.width * scale;
      height = screen.height * scale;
    } else {
      const Viewport v = fitScreen(screen.width, screen.height, usable.w, usable.h);
      width = v.width;
      height = v.height;
    }
  }
  // No OpenGL flag: the window surface needs no graphics driver, and the
  // renderer asks for one itself if it is chosen.
  host->window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_RESIZABLE));
  if (!host->window_) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  setIcon(host->window_.get(), options.drawIcon);
  PresenterChoice choice =
      choosePresenter(host->window_.get(), screen.width, screen.height, options.present);
  if (!choice.presenter) {
    *error = choice.why;
    return nullptr;
  }
  host->presenter_ = std::move(choice.presenter);
  if (options.verbose) {
    std::printf("%s: %dx%d screen in a %dx%d window, through the %s\n", options.program.c_str(),
                screen.width, screen.height, width, height, choice.why.c_str());
  }
  host->displayFd_ = watchDisplay(host->window_.get(), options.program.c_str());
  if (options.verbose && host->displayFd_ < 0) {
    std::printf("%s: not on X11; the loss of the display is left to SDL\n",
                options.program.c_str());
  }
  std::fflush(stdout);
  host->signals_ = CloseSignals::install(error);
  if (!host->signals_) return nullptr;
  return host;
}

std::int64_t LiveHost::nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void LiveHost::present(const Frame& frame, RunInput& input) {
  if (frame.damage.empty() && !redrawAll_) return;
  followTitle(input);
  presenter_->show(frame.screen, frame.damage, redrawAll_, input);
  redrawAll_ = false;
}

void LiveHost::followTitle(RunInput& input) {
  const std::string title = utf8FromLatin1(input.mainWindowTitle());
  if (title.empty() || title == shownTitle_) return;
  shownTitle_ = title;
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void LiveHost::mouseAt(int windowX, int windowY, int* x, int* y) {
  int winW = 0, winH = 0, outW = 0, outH = 0;
  SDL_GetWindowSize(window_.get(), &winW, &winH);
  presenter_->outputSize(&outW, &outH);
  // Window coordinates and output pixels differ on high-density displays.
  const int px = winW > 0 ? static_cast<int>(std::int64_t{windowX} * outW / winW) : windowX;
  const int py = winH > 0 ? static_cast<int>(std::int64_t{windowY} * outH / winH) : windowY;
  const Viewport v = fitScreen(options_.screen.width, options_.screen.height, outW, outH);
  toScreenPoint(v, options_.screen.width, options_.screen.height, px, py, x, y);
}

void LiveHost::toggleFullScreen(RunInput& input) {
  presenter_->reclaim(input);
  const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redrawAll_ = true;
}

void LiveHost::handle(const SDL_Event& event, RunInput& input) {
  int x = 0, y = 0;
  switch (event.type) {
    case SDL_QUIT:
      input.requestClose();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        // The old picture may be gone.
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          // The surface the screen may be drawn into is about to go.
          presenter_->reclaim(input);
          redrawAll_ = true;
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
          redrawAll_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redrawAll_ = true;
      break;
    case SDL_MOUSEMOTION:
      mouseAt(event.motion.x, event.motion.y, &x, &y);
      input.mouseMove(x, y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) break;
      mouseAt(event.button.x, event.button.y, &x, &y);
      input.mouseButton(x, y, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keycode key = event.key.keysym.sym;
      const bool down = event.type == SDL_KEYDOWN;
      if (key == SDLK_F11) {
        if (down && !event.key.repeat) toggleFullScreen(input);
        break;
      }
      // Keys the window system has no use for are the viewer's.
      if (viewerKeys_ && !virtualKeyFor(key)) {
        if (down) viewerKeys_(key);
        break;
      }
      if (const int vk = virtualKeyFor(key)) {
        input.key(vk, down, (event.key.keysym.mod & KMOD_ALT) != 0);
      }
      break;
    }
    default:
      break;
  }
}

bool LiveHost::pumpEvents(RunInput& input) {
  lastPumpMs_ = nowMs();
  bool any = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    handle(event, input);
    any = true;
  }
  if (signals_->take()) {
    // As closing the window would.
    input.requestClose();
    any = true;
  }
  return any;
}

void LiveHost::waitUntil(std::int64_t deadlineMs, RunInput& input) {
  // The run presented just before: presenting may read input from the
  // display, so it comes before looking.
  const bool quiet = displayFd_ >= 0 && nowMs() - lastPumpMs_ < kPumpAtLeastMs &&
                     !displayHasInput() && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  if (!quiet && pumpEvents(input)) return;
  int wait = kIdleWakeMs;
  if (deadlineMs != winsys::kNoDeadline) {
    wait = static_cast<int>(std::clamp<std::int64_t>(deadlineMs - nowMs(), 0, INT_MAX));
  }
  if (wait == 0) return;
  if (displayFd_ >= 0) {
    // Everything queued was handled above, so the connection and the signal
    // pipe are all there is to wait on; a lost server makes the connection
    // readable too, and the pump below then meets it.
    pollfd fds[3] = {{displayFd_, POLLIN, 0}, {signals_->fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // Nothing came: nothing to pump.
    if (::poll(fds, 3, wait) == 0) return;
    if (fds[2].revents && !fds[0].revents && !fds[1].revents) return;
  } else {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, std::min(wait, kSignalSliceMs)) == 1) handle(event, input);
  }
  pumpEvents(input);
}

}  // namespace host
