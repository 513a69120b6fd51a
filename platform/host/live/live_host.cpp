#include "platform/host/live/live_host.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/host/data/data_dir.h"
#include "platform/host/live/keymap.h"
#include "platform/player/control.h"
#include "platform/trace/trace.h"
#include "platform/win32.h"
#include "platform/winsys/system.h"

namespace host {

LiveHost::LiveHost(const ScreenSize& screen)
    : screen_(screen), start_(std::chrono::steady_clock::now()) {}

LiveHost::~LiveHost() = default;

std::unique_ptr<LiveHost> LiveHost::create(const ScreenSize& screen, const std::string& title,
                                           std::string* error) {
  std::unique_ptr<LiveHost> host(new LiveHost(screen));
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
  host->window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_RESIZABLE));
  if (!host->window_) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  host->renderer_.reset(SDL_CreateRenderer(host->window_.get(), -1, 0));
  if (!host->renderer_) {
    *error = std::string("cannot draw into the window: ") + SDL_GetError();
    return nullptr;
  }
  // 0x00RRGGBB words, the framebuffer's own layout.
  host->texture_.reset(SDL_CreateTexture(host->renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, screen.width, screen.height));
  if (!host->texture_) {
    *error = std::string("cannot make the screen texture: ") + SDL_GetError();
    return nullptr;
  }
  return host;
}

std::int64_t LiveHost::nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void LiveHost::present() {
  const winsys::ScreenView view = winsys::screen();
  if (!view.pixels) return;
  std::vector<RECT> damage = winsys::takeDamage();
  if (redrawAll_) damage = {RECT{0, 0, view.width, view.height}};
  if (damage.empty()) return;
  for (const RECT& r : damage) {
    const SDL_Rect area{r.left, r.top, r.right - r.left, r.bottom - r.top};
    if (area.w <= 0 || area.h <= 0) continue;
    const std::uint32_t* first =
        view.pixels + static_cast<std::size_t>(r.top) * view.stridePixels + r.left;
    SDL_UpdateTexture(texture_.get(), &area, first, view.stridePixels * 4);
  }
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &outW, &outH);
  const Viewport v = fitScreen(view.width, view.height, outW, outH);
  const SDL_Rect dest{v.x, v.y, v.width, v.height};
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dest);
  SDL_RenderPresent(renderer_.get());
  redrawAll_ = false;
}

void LiveHost::mouseAt(int windowX, int windowY, int* x, int* y) {
  int winW = 0, winH = 0, outW = 0, outH = 0;
  SDL_GetWindowSize(window_.get(), &winW, &winH);
  SDL_GetRendererOutputSize(renderer_.get(), &outW, &outH);
  // Window coordinates and output pixels differ on high-density displays.
  const int px = winW > 0 ? static_cast<int>(std::int64_t{windowX} * outW / winW) : windowX;
  const int py = winH > 0 ? static_cast<int>(std::int64_t{windowY} * outH / winH) : windowY;
  const Viewport v = fitScreen(screen_.width, screen_.height, outW, outH);
  toScreenPoint(v, screen_.width, screen_.height, px, py, x, y);
}

void LiveHost::toggleFullScreen() {
  const bool full = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redrawAll_ = true;
}

void LiveHost::handle(const SDL_Event& event) {
  int x = 0, y = 0;
  switch (event.type) {
    case SDL_QUIT:
      winsys::requestClose();
      break;
    case SDL_WINDOWEVENT:
      // Exposed, resized, restored: the old picture may be gone.
      redrawAll_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redrawAll_ = true;
      break;
    case SDL_MOUSEMOTION:
      mouseAt(event.motion.x, event.motion.y, &x, &y);
      winsys::mouseMove(x, y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) break;
      mouseAt(event.button.x, event.button.y, &x, &y);
      winsys::mouseButton(x, y, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keycode key = event.key.keysym.sym;
      const bool down = event.type == SDL_KEYDOWN;
      if (key == SDLK_F11) {
        if (down && !event.key.repeat) toggleFullScreen();
        break;
      }
      if (const int vk = virtualKeyFor(key)) {
        winsys::key(vk, down, (event.key.keysym.mod & KMOD_ALT) != 0);
      }
      break;
    }
    default:
      break;
  }
}

void LiveHost::waitUntil(std::int64_t deadlineMs) {
  present();
  SDL_Event event;
  bool got = false;
  if (deadlineMs == winsys::kNoDeadline) {
    got = SDL_WaitEvent(&event) == 1;
  } else {
    const std::int64_t wait = deadlineMs - nowMs();
    if (wait <= 0) {
      got = SDL_PollEvent(&event) == 1;
    } else {
      got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::int64_t>(wait, INT_MAX))) ==
            1;
    }
  }
  if (!got) return;
  handle(event);
  while (SDL_PollEvent(&event)) handle(event);
}

namespace {

const char* usage() {
  return R"(
  --screen WxH   emulated screen size (default 1024x768, at least 640x480)
  --data DIR     the folder that holds the data files
  --help         this text

Keys: F11 toggles full screen. Closing the window ends the program.
)";
}

// SDL falls back to drivers that show nothing when there is no display;
// those count only when asked for by name.
bool openDisplay(std::string* why) {
  // Without a runtime directory there is no Wayland to find, and trying
  // anyway prints a complaint of its own.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("XDG_RUNTIME_DIR")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *why = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool invisible =
      driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  if (invisible && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
    *why = "no window system to show a window on";
    SDL_Quit();
    return false;
  }
  return true;
}

}  // namespace

int liveMain(int argc, const char* const* argv, const LiveProgram& live) {
  const char* program = live.name;
  const char* noDisplayHint = live.noDisplayHint;
  ScreenSize screen;
  std::string dataDir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("Usage: %s [OPTION]...\n%s\n%s%s", program, live.about, usage(),
                  dataFilesHelp(live.dataFiles).c_str());
      return 0;
    }
    std::string name(arg), value;
    bool hasValue = false;
    if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != arg.npos) {
      name = std::string(arg.substr(0, eq));
      value = std::string(arg.substr(eq + 1));
      hasValue = true;
    }
    if (name != "--screen" && name != "--data") {
      std::fprintf(stderr, "%s: unknown option '%s'\nTry '%s --help'.\n", program, argv[i],
                   program);
      return 2;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs a value\n", program, name.c_str());
        return 2;
      }
      value = argv[++i];
    }
    std::string error;
    if (name == "--screen" && !parseScreen(value, &screen, &error)) {
      std::fprintf(stderr, "%s: --screen: %s\n", program, error.c_str());
      return 2;
    }
    if (name == "--data") dataDir = value;
  }
  if (!enterDataDir(program, dataDir, live.dataFiles)) return 2;
  std::string why;
  if (!openDisplay(&why)) {
    std::fprintf(stderr, "%s: no display available (%s).%s%s\n", program, why.c_str(),
                 noDisplayHint ? " " : "", noDisplayHint ? noDisplayHint : "");
    return 1;
  }
  int code = 1;
  {
    std::string error;
    std::unique_ptr<LiveHost> host = LiveHost::create(screen, program, &error);
    if (!host) {
      std::fprintf(stderr, "%s: %s.%s%s\n", program, error.c_str(), noDisplayHint ? " " : "",
                   noDisplayHint ? noDisplayHint : "");
      SDL_Quit();
      return 1;
    }
    winsys::start(winsys::Options{screen.width, screen.height, host.get()});
    player::setOutputMode(player::OutputMode::Device);
    // As a C runtime would: the instance of the program's image and the
    // command line without the program's name.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});
    code = WinMain(instance, nullptr, commandLine.data(), SW_SHOWNORMAL);
    trace::exitCode(code);
    winsys::stop();
  }
  SDL_Quit();
  return code;
}

}  // namespace host
