#include "platform/host/web/live_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/core/timed_input.h"
#include "platform/host/run/run.h"
#include "platform/host/web/canvas_pixels.h"
#include "platform/host/web/heard_rows.h"
#include "platform/host/web/held_player.h"
#include "platform/host/web/page.h"
#include "platform/player/control.h"
#include "platform/win32.h"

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

class WebLiveHost : public Backend {
 public:
  WebLiveHost() : start_(emscripten_get_now()), mix_(2 * kChunk) {}

  const HeardRows& rows() const { return rows_; }
  // The held player watches where the rows start.
  std::function<void(std::int64_t)> rowObserver() { return player_.rowObserver(); }

  std::int64_t nowMs() override { return static_cast<std::int64_t>(wallMs()); }

  void waitUntil(std::int64_t deadlineMs, RunInput& input) override {
    pumpSound();
    if (takeInput(input)) return;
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
    takeInput(input);
    pumpSound();
  }

  // Hands the page what changed, already in the canvas's byte order; the page
  // puts it at the next display frame.
  void present(const Frame& frame, RunInput&) override {
    if (frame.damage.empty()) return;
    const ConstPixels& screen = frame.screen;
    const std::vector<PixelRect> shown = canvas_.update(screen.pixels, screen.stridePixels,
                                                        screen.width, screen.height, frame.damage);
    if (shown.empty()) return;
    rects_.clear();
    for (const PixelRect& r : shown)
      rects_.insert(rects_.end(), {r.x, r.y, r.x + r.width, r.y + r.height});
    zf_js_present(canvas_.data(), canvas_.width(), canvas_.height(), rects_.data(),
                  static_cast<int>(shown.size()));
  }

 private:
  double wallMs() const { return emscripten_get_now() - start_; }
  static double lead() { return zf_js_page_hidden() ? kHiddenLeadSec : kLeadSec; }

  bool takeInput(RunInput& input) {
    bool any = false;
    std::int32_t e[4];
    char key[32];
    while (zf_js_next_input(e, key, sizeof key)) {
      any = true;
      switch (e[0]) {
        case 1:
          input.mouseMove(e[1], e[2]);
          break;
        case 2:
          input.mouseButton(e[1], e[2], e[3] != 0);
          break;
        case 3: {
          int vk = 0;
          bool alt = false;
          if (keyFromName(key, &vk, &alt)) input.key(vk, e[3] != 0, alt);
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
  RunSetup setup;
  setup.entry = WinMain;
  setup.screen = screen;
  setup.sound = player::OutputMode::Pull;
  setup.rowObserver = host.rowObserver();
  const int code = Run(setup, host).run();
  zf_js_ended(code, static_cast<double>(host.rows().delivered()), host.rows().latestMs());
  return code;
}

}  // namespace host
