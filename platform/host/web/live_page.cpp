#include "platform/host/web/live_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/core/timed_input.h"
#include "platform/host/web/canvas_pixels.h"
#include "platform/host/web/heard_rows.h"
#include "platform/host/web/held_player.h"
#include "platform/host/web/page.h"
#include "platform/player/control.h"
#include "platform/win32.h"
#include "platform/winsys/clock_host.h"
#include "platform/winsys/system.h"

namespace host {
namespace {

// How far the sound is mixed ahead of what is heard, in pieces of kChunk
// frames: enough to ride out a busy moment of the page, and while the page is
// hidden, a few of the browser's once-a-second wake-ups.
constexpr double kLeadSec = 0.25;
constexpr double kHiddenLeadSec = 3.0;
constexpr int kChunk = 2048;
// A program that never waits still lets the page draw and take input.
constexpr double kMaxBusyMs = 15;

class WebLiveHost : public winsys::Host {
 public:
  WebLiveHost() : start_(emscripten_get_now()), mix_(2 * kChunk) {}

  const HeardRows& rows() const { return rows_; }

  std::int64_t nowMs() override { return static_cast<std::int64_t>(wallMs()); }

  void waitUntil(std::int64_t deadlineMs) override {
    present();
    pumpSound();
    if (takeInput()) return;
    double wake =
        deadlineMs == winsys::kNoDeadline ? wallMs() + 1000.0 : static_cast<double>(deadlineMs);
    if (soundOpen_) {
      double out[2];
      zf_js_audio_time(out);
      const OutputTime now{out[0], out[1] - start_};
      if (const auto due = rows_.nextDueMs(now)) wake = std::min(wake, *due);
      // Top the sound up before what is scheduled runs short.
      const double ahead = zf_js_audio_ahead();
      wake = std::min(wake, wallMs() + std::max(1.0, (ahead - lead()) * 1000.0));
    }
    const double ms = wake - wallMs();
    if (ms > 0 || wallMs() - lastYield_ > kMaxBusyMs) {
      zf_js_wait(std::max(0.0, ms));
      lastYield_ = wallMs();
    }
    takeInput();
    pumpSound();
  }

 private:
  double wallMs() const { return emscripten_get_now() - start_; }
  static double lead() { return zf_js_page_hidden() ? kHiddenLeadSec : kLeadSec; }

  // Hands the page what changed, already in the canvas's byte order; the page
  // puts it at the next display frame.
  void present() {
    const winsys::ScreenView view = winsys::screen();
    if (!view.pixels) return;
    const std::vector<RECT> damage = winsys::takeDamage();
    if (damage.empty()) return;
    damage_.clear();
    for (const RECT& r : damage) damage_.push_back(DamageRect{r.left, r.top, r.right, r.bottom});
    const std::vector<DamageRect> shown =
        canvas_.update(view.pixels, view.stridePixels, view.width, view.height, damage_);
    if (shown.empty()) return;
    rects_.clear();
    for (const DamageRect& r : shown)
      rects_.insert(rects_.end(), {r.left, r.top, r.right, r.bottom});
    zf_js_present(canvas_.data(), canvas_.width(), canvas_.height(), rects_.data(),
                  static_cast<int>(shown.size()));
  }

  bool takeInput() {
    bool any = false;
    std::int32_t e[4];
    char key[32];
    while (zf_js_next_input(e, key, sizeof key)) {
      any = true;
      switch (e[0]) {
        case 1:
          winsys::mouseMove(e[1], e[2]);
          break;
        case 2:
          winsys::mouseButton(e[1], e[2], e[3] != 0);
          break;
        case 3: {
          int vk = 0;
          bool alt = false;
          if (keyFromName(key, &vk, &alt)) winsys::key(vk, e[3] != 0, alt);
          break;
        }
        default:
          break;
      }
    }
    return any;
  }

  // Mixes ahead into the output and delivers the rows heard by now.
  void pumpSound() {
    const int rate = player::mixRate();
    soundOpen_ = rate > 0 && zf_js_audio_open(rate);
    if (!soundOpen_) return;
    const double want = lead();
    while (zf_js_audio_ahead() < want) {
      const std::int64_t first = player::framesMixed();
      player::pull(mix_.data(), kChunk);
      const double start = zf_js_audio_play(mix_.data(), kChunk, rate);
      rows_.scheduled(first, kChunk, start, start + static_cast<double>(kChunk) / rate);
    }
    double out[2];
    zf_js_audio_time(out);
    rows_.deliverHeard(OutputTime{out[0], out[1] - start_});
  }

  const double start_;
  double lastYield_ = 0;
  CanvasPixels canvas_;
  std::vector<DamageRect> damage_;
  std::vector<std::int32_t> rects_;
  std::vector<std::int16_t> mix_;
  bool soundOpen_ = false;
  HeardRows rows_;
  // Installed for the whole run: the program sets its row callback before
  // any sound can play.
  HeldPlayer player_{rows_};
};

}  // namespace

int runLivePage(const ScreenSize& screen) {
  WebLiveHost host;
  winsys::start(winsys::Options{screen.width, screen.height, &host});
  player::setOutputMode(player::OutputMode::Pull);
  std::string commandLine;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000});
  const int code = WinMain(instance, nullptr, commandLine.data(), SW_SHOWNORMAL);
  winsys::stop();
  zf_js_ended(code, static_cast<double>(host.rows().delivered()), host.rows().latestMs());
  return code;
}

}  // namespace host
