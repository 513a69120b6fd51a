#include "platform/host/live/presenter.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host/live/viewport.h"
#include "platform/host/live/x11_image.h"

namespace host {
namespace {

struct Deleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

SDL_Rect sdlRect(const PixelRect& r) {
  return {r.x, r.y, r.width, r.height};
}

// The window's pixels, written directly where they are 32-bit 0x??RRGGBB
// words; elsewhere through a copy of that layout, converted by SDL. Where
// the surface is exactly the screen, the window system is lent the
// surface's memory and draws there itself, so nothing is copied at all; on
// X11 it is lent an image shared with the server instead, which is put
// without waiting (x11_image.h).
class SurfacePresenter : public Presenter {
 public:
  // With `direct`, the screen shown 1:1 is drawn and put from there instead.
  SurfacePresenter(SDL_Window* window, std::unique_ptr<X11Image> direct)
      : window_(window), direct_(std::move(direct)) {}
  void show(const ConstPixels& screen, std::span<const PixelRect> changed, bool all,
            RunInput& run) override {
    // SDL frees the old surface when a new size asks for a new one: the
    // picture has to be out of it first.
    int outW = 0, outH = 0;
    SDL_GetWindowSizeInPixels(window_, &outW, &outH);
    if (lent_ && (outW != lentWidth_ || outH != lentHeight_)) reclaim(run);
    if (direct_ && outW == direct_->width() && outH == direct_->height() && screen.width == outW &&
        screen.height == outH) {
      showDirect(screen, changed, all, run);
      return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    // A new surface (the window was resized) holds nothing yet.
    if (surface != last_) all = true;
    last_ = surface;
    if (lent_ && screen.pixels == lent_ && surface->pixels == lent_) {
      updateDrawnInPlace(screen, changed, all);
      return;
    }
    lent_ = nullptr;  // a new run draws into memory of its own again
    copyIn(surface, screen, changed, all);
    lend(surface, screen, run);
  }

  void outputSize(int* width, int* height) override {
    SDL_GetWindowSizeInPixels(window_, width, height);
  }

  void reclaim(RunInput& run) override {
    if (!lent_) return;
    run.lendScreen(nullptr, 0);
    lent_ = nullptr;
  }

  SharedImage sharedImage() const override {
    if (!direct_ || !lent_ || lent_ != direct_->pixels()) return {};
    return {direct_->segment(), direct_->pixels(), direct_->stridePixels()};
  }

 private:
  void showDirect(const ConstPixels& screen, std::span<const PixelRect> changed, bool all,
                  RunInput& run) {
    if (lent_ != direct_->pixels() || screen.pixels != lent_) {
      reclaim(run);
      if (!run.lendScreen(direct_->pixels(), direct_->stridePixels())) return;
      lent_ = direct_->pixels();
      lentWidth_ = direct_->width();
      lentHeight_ = direct_->height();
      all = true;
    }
    changedRects(screen, changed, all);
    direct_->put(rects_);
  }

  void updateDrawnInPlace(const ConstPixels& screen, std::span<const PixelRect> changed, bool all) {
    changedRects(screen, changed, all);
    if (!rects_.empty())
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }

  // The changed areas of a screen shown 1:1, as window rectangles.
  void changedRects(const ConstPixels& screen, std::span<const PixelRect> changed, bool all) {
    rects_.clear();
    if (all) {
      rects_.push_back({0, 0, screen.width, screen.height});
    } else {
      const Viewport oneToOne{0, 0, screen.width, screen.height};
      for (const PixelRect& area : changed) {
        const PixelRect r = outputArea(oneToOne, screen.width, screen.height, area);
        if (!r.empty()) rects_.push_back(sdlRect(r));
      }
    }
  }

  void copyIn(SDL_Surface* surface, const ConstPixels& screen, std::span<const PixelRect> changed,
              bool all) {
    const Viewport view = fitScreen(screen.width, screen.height, surface->w, surface->h);
    std::uint32_t orBits = 0;
    SDL_Surface* target = surface;
    if (surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
      orBits = 0xff000000u;
    } else if (surface->format->format != SDL_PIXELFORMAT_RGB888) {
      if (!shadow_ || shadow_->w != surface->w || shadow_->h != surface->h) {
        shadow_.reset(
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888));
        if (!shadow_) return;
      }
      target = shadow_.get();
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    const Pixels out{static_cast<std::uint32_t*>(target->pixels), target->w, target->h,
                     target->pitch / 4};
    rects_.clear();
    if (all) {
      for (int y = 0; y < out.height; ++y) {
        std::memset(out.pixels + static_cast<std::size_t>(y) * out.stridePixels, 0,
                    static_cast<std::size_t>(out.width) * 4);
      }
      copyScaled(screen, {0, 0, screen.width, screen.height}, view, out, orBits);
      rects_.push_back({0, 0, out.width, out.height});
    } else {
      for (const PixelRect& area : changed) {
        const PixelRect o = copyScaled(screen, area, view, out, orBits);
        if (!o.empty()) rects_.push_back(sdlRect(o));
      }
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (rects_.empty()) return;
    if (target != surface) {
      for (SDL_Rect r : rects_) SDL_BlitSurface(target, &r, surface, &r);
    }
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }

  // Lends the surface to the window system when it holds the screen's own
  // words at the screen's size, and needs no locking.
  void lend(SDL_Surface* surface, const ConstPixels& screen, RunInput& run) {
    if (surface->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(surface) ||
        surface->w != screen.width || surface->h != screen.height || surface->pitch % 4 != 0) {
      return;
    }
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    if (!run.lendScreen(pixels, surface->pitch / 4)) return;
    lent_ = pixels;
    SDL_GetWindowSizeInPixels(window_, &lentWidth_, &lentHeight_);
  }

  SDL_Window* window_;
  std::unique_ptr<X11Image> direct_;
  SDL_Surface* last_ = nullptr;
  std::unique_ptr<SDL_Surface, Deleter> shadow_;
  std::vector<SDL_Rect> rects_;
  // The surface memory the window system draws into, and the window size
  // it belongs to; null while the screen is in memory of its own.
  std::uint32_t* lent_ = nullptr;
  int lentWidth_ = 0;
  int lentHeight_ = 0;
};

// A streaming texture of the screen, updated where it changed and drawn
// scaled onto the cleared window.
class RendererPresenter : public Presenter {
 public:
  RendererPresenter(std::unique_ptr<SDL_Renderer, Deleter> renderer,
                    std::unique_ptr<SDL_Texture, Deleter> texture)
      : renderer_(std::move(renderer)), texture_(std::move(texture)) {}

  void show(const ConstPixels& screen, std::span<const PixelRect> changed, bool all,
            RunInput&) override {
    const PixelRect whole[] = {{0, 0, screen.width, screen.height}};
    bool any = false;
    for (const PixelRect& area : all ? std::span<const PixelRect>(whole) : changed) {
      if (area.empty()) continue;
      const SDL_Rect r = sdlRect(area);
      const std::uint32_t* first =
          screen.pixels + static_cast<std::size_t>(area.y) * screen.stridePixels + area.x;
      SDL_UpdateTexture(texture_.get(), &r, first, screen.stridePixels * 4);
      any = true;
    }
    if (!any) return;
    int outW = 0, outH = 0;
    outputSize(&outW, &outH);
    const Viewport v = fitScreen(screen.width, screen.height, outW, outH);
    const SDL_Rect dest{v.x, v.y, v.width, v.height};
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &dest);
    SDL_RenderPresent(renderer_.get());
  }

  void outputSize(int* width, int* height) override {
    SDL_GetRendererOutputSize(renderer_.get(), width, height);
  }

 private:
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> texture_;
};

// The OpenGL driver's own name for itself, or "" when the renderer is not
// OpenGL (its context is current right after the renderer is made).
std::string glRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return "";
  if (std::strncmp(info.name, "opengl", 6) != 0) return "";
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// Mesa's rasterisers that run on the CPU.
bool drawsInSoftware(const std::string& glRenderer) {
  for (const char* word : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (glRenderer.find(word) != std::string::npos) return true;
  }
  return false;
}

// Whether the machine shows any graphics device a driver could draw with.
// Without one, OpenGL could only rasterise on the CPU, and finding that out
// by trying would load the whole driver for nothing.
bool hasGraphicsDevice() {
#ifdef __linux__
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("render", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidia0", ec);
#else
  return true;
#endif
}

PresenterChoice surface(SDL_Window* window, int screenWidth, int screenHeight,
                        const std::string& why) {
  // Left to itself, SDL would back the window surface with an OpenGL
  // texture, loading the very driver this way avoids.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!SDL_GetWindowSurface(window)) {
    return {nullptr, std::string("cannot draw into the window: ") + SDL_GetError()};
  }
  std::string whyNot;
  std::unique_ptr<X11Image> direct = X11Image::create(window, screenWidth, screenHeight, &whyNot);
  const std::string how = direct ? "window surface, drawn in memory shared with the X server"
                                 : "window surface (no shared image: " + whyNot + ")";
  return {std::make_unique<SurfacePresenter>(window, std::move(direct)), how + ": " + why};
}

}  // namespace

bool parsePresentWay(const std::string& text, PresentWay* out) {
  if (text == "auto") {
    *out = PresentWay::Automatic;
  } else if (text == "surface") {
    *out = PresentWay::Surface;
  } else if (text == "renderer") {
    *out = PresentWay::Renderer;
  } else {
    return false;
  }
  return true;
}

PresenterChoice choosePresenter(SDL_Window* window, int screenWidth, int screenHeight,
                                PresentWay way) {
  if (way == PresentWay::Surface)
    return surface(window, screenWidth, screenHeight, "asked for with --present surface");
  int outW = 0, outH = 0;
  SDL_GetWindowSizeInPixels(window, &outW, &outH);
  if (way == PresentWay::Automatic && outW == screenWidth && outH == screenHeight) {
    return surface(window, screenWidth, screenHeight,
                   "the screen is shown 1:1, so only changed rectangles are copied");
  }
  if (way == PresentWay::Automatic && !hasGraphicsDevice()) {
    return surface(window, screenWidth, screenHeight,
                   "no graphics device (/dev/dri/render*) to scale the screen with");
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  std::unique_ptr<SDL_Renderer, Deleter> renderer(
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
  if (!renderer) {
    if (way == PresentWay::Renderer) {
      return {nullptr, std::string("no accelerated renderer: ") + SDL_GetError()};
    }
    return surface(window, screenWidth, screenHeight,
                   std::string("no accelerated renderer (") + SDL_GetError() + ")");
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer.get(), &info);
  const std::string name = info.name ? info.name : "?";
  const std::string gl = glRendererName(renderer.get());
  const std::string drawer = name + (gl.empty() ? "" : ", " + gl);
  if (way == PresentWay::Automatic && drawsInSoftware(gl)) {
    renderer.reset();
    return surface(window, screenWidth, screenHeight,
                   "the renderer would scale on the CPU (" + drawer + ")");
  }
  // 0x00RRGGBB words, the framebuffer's own layout.
  std::unique_ptr<SDL_Texture, Deleter> texture(
      SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                        screenWidth, screenHeight));
  if (!texture) {
    return {nullptr, std::string("cannot make the screen texture: ") + SDL_GetError()};
  }
  const std::string why = way == PresentWay::Renderer ? "asked for with --present renderer"
                                                      : "the screen is scaled, by the GPU";
  return {std::make_unique<RendererPresenter>(std::move(renderer), std::move(texture)),
          "renderer (" + drawer + "): " + why};
}

}  // namespace host
