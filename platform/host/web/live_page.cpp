#include "platform/host/web/live_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/core/recording.h"
#include "platform/host/core/virtual_run.h"
#include "platform/host/web/canvas_pixels.h"
#include "platform/host/web/page.h"
#include "platform/win32.h"

namespace host {
namespace {

// How far a "next scene" looks ahead before it gives up where it got.
constexpr std::int64_t kSceneSearchMs = 200000;
// A seek takes up a look-ahead's checkpoint this far beyond where it
// stands, and meanwhile waits this long between looks.
constexpr std::int64_t kTakeUpMs = 1000;
constexpr double kLookAheadWaitMs = 10;

// The page's controls, as zf_js_next_control hands them over.
enum Control { kSeek = 1, kNextScene = 2 };

class PageViewer {
 public:
  explicit PageViewer(const LivePageStart& start) : start_(start), recording_(start.recording) {}

  int run() {
    VirtualRunConfig config;
    config.entry = WinMain;
    config.screenWidth = start_.screen.width;
    config.screenHeight = start_.screen.height;
    config.input = recording_;
    VirtualRunHooks hooks;
    hooks.presented = [this](const Frame& frame) { screen_ = frame.screen; };
    hooks.frame = [this](std::int64_t, std::int64_t ms, const Frame& frame) { show(ms, frame); };
    hooks.sound = [this](const std::int16_t* samples, std::size_t frames) {
      hear(samples, frames);
    };
    hooks.pace = [this](std::int64_t target) { return pace(target); };
    // Asked as the capture tool is asked, so the clock stops where the
    // tool's does and the run is the tool's.
    hooks.idle = [] { return true; };
    VirtualRun run(config, hooks);
    run_ = &run;
    replaying_ = !recording_.empty();
    for (const InputEvent& e : recording_)
      zf_js_record(static_cast<double>(e.ms), lineOf(e).c_str());
    if (start_.atMs >= 0) pendingSeek_ = start_.atMs;
    zf_js_opening(static_cast<double>(start_.atMs));
    return run.run();
  }

 private:
  static std::string lineOf(const InputEvent& e) {
    const std::string text = recordingText(std::span<const InputEvent>(&e, 1));
    return text.substr(text.find('\n') + 1);
  }
  bool seeking() const { return fastTo_ >= 0 || sceneFrom_ >= 0; }

  // Called before the clock moves from nowMs() to `target`: how far it may
  // go now (nowMs() after a change of input or a seek, to be asked again).
  std::int64_t pace(std::int64_t target) {
    const std::int64_t now = run_->nowMs();
    noteScene(now);
    if (zf_js_want_checkpoint(static_cast<double>(now)) &&
        zf_js_checkpoint(static_cast<double>(now)) == 1) {
      // Back from a restore: the memory is this checkpoint's, the page holds
      // the moment asked for and the recording.
      reloadRecording();
      resetPendingInput(now);
      fastTo_ = static_cast<std::int64_t>(zf_js_seek_target());
      sceneFrom_ = -1;
      return now;
    }
    if (pendingSeek_ >= 0) {
      const std::int64_t at = pendingSeek_;
      pendingSeek_ = -1;
      seekTo(at);
      return now;
    }
    if (fastTo_ >= 0) {
      if (target <= fastTo_) return onTo(now, target);
      arrive(fastTo_);
    } else if (sceneFrom_ >= 0) {
      if (start_.scene() == sceneFrom_ && now < sceneLimit_) return target;
      arrive(now);
    }
    for (;;) {
      double control[2];
      while (zf_js_next_control(control)) {
        const int kind = static_cast<int>(control[0]);
        if (kind == kSeek) {
          seekTo(static_cast<std::int64_t>(control[1]));
          return now;
        }
        if (kind == kNextScene && start_.scene) {
          sceneFrom_ = start_.scene();
          sceneLimit_ = now + kSceneSearchMs;
          zf_js_seeking();
          return now;
        }
      }
      if (takeInput(now)) return now;
      const double heard = zf_js_heard_ms(static_cast<double>(now));
      const double lead = zf_js_lead_ms();
      // As far as the lead allows: the sound keeps coming while the program
      // waits for a far event.
      const auto allowed = static_cast<std::int64_t>(heard + lead);
      if (allowed > now) return std::min(allowed, target);
      zf_js_wait(zf_js_paused() ? 1000.0 : static_cast<double>(now + 1) - lead - heard);
    }
  }

  // A seek running on from `now`: the look-ahead, when it runs with this
  // recording, gets there sooner alone, and its checkpoints are taken up as
  // they come.
  std::int64_t onTo(std::int64_t now, std::int64_t target) {
    if (zf_js_look_ahead_ms() < 0) return target;
    if (zf_js_checkpoint_before(static_cast<double>(fastTo_)) >
        static_cast<double>(now + kTakeUpMs))
      zf_js_restore(static_cast<double>(fastTo_));
    zf_js_wait(kLookAheadWaitMs);
    return now;
  }

  // The screen now stands for the moment `at`: the page shows it and plays
  // on from its sample.
  void arrive(std::int64_t at) {
    fastTo_ = -1;
    sceneFrom_ = -1;
    showFromMs_ = at;
    soundFromMs_ = at;
    zf_js_seeked(static_cast<double>(at));
    if (!screen_.pixels) return;
    const PixelRect whole{0, 0, screen_.width, screen_.height};
    put(at, std::span<const PixelRect>(&whole, 1));
  }

  void seekTo(std::int64_t at) {
    at = std::max<std::int64_t>(at, 0);
    const std::int64_t now = run_->nowMs();
    zf_js_seeking();
    // A viewer who only watched gets the tool's start click; one who clicked
    // or typed, even later, started the demo when the recording says.
    const bool acted = std::any_of(recording_.begin(), recording_.end(), [](const InputEvent& e) {
      return e.kind != InputEvent::Kind::Move;
    });
    std::int64_t changedAt = kNoEnd;
    if (!acted && addDefaultStart(recording_, at)) {
      changedAt = kStartClickMs;
      zf_js_record_cut(-1.0);
      for (const InputEvent& e : recording_)
        zf_js_record(static_cast<double>(e.ms), lineOf(e).c_str());
      zf_js_forget_after(static_cast<double>(kStartClickMs - 1));
    }
    // Onward from here, unless a checkpoint on the way is nearer.
    const bool nearer = zf_js_checkpoint_before(static_cast<double>(at)) > static_cast<double>(now);
    if (at >= now && (changedAt == kNoEnd || changedAt > now) && !nearer) {
      resetPendingInput(now);
      fastTo_ = at;
      return;
    }
    // Resumes in pace(), at the checkpoint's zf_js_checkpoint.
    zf_js_restore(static_cast<double>(at));
  }

  // The input still to come is the recording's.
  void resetPendingInput(std::int64_t now) {
    run_->dropPendingInput();
    for (const InputEvent& e : recording_) {
      if (e.ms > now) run_->addInput(e);
    }
    replaying_ = run_->inputPending();
  }

  void reloadRecording() {
    std::string text(static_cast<std::size_t>(zf_js_recording_size()), '\0');
    zf_js_recording_copy(text.data(), static_cast<int>(text.size()));
    Script script;
    std::string error;
    if (!script.addInputText(text, "the recording", &error)) {
      zf_js_notice(("zanfir: " + error).c_str());
    }
    recording_ = script.sorted();
  }

  // The viewer's input, received at the instant after the run's.
  bool takeInput(std::int64_t now) {
    std::int32_t e[4];
    char key[32];
    bool any = false;
    while (zf_js_next_input(e, key, sizeof key)) {
      InputEvent event;
      event.ms = now + 1;
      switch (e[0]) {
        case 1:
          event.kind = InputEvent::Kind::Move;
          break;
        case 2:
          event.kind = e[3] ? InputEvent::Kind::Press : InputEvent::Kind::Release;
          break;
        case 3:
          event.kind = InputEvent::Kind::Key;
          event.down = e[3] != 0;
          if (!keyFromName(key, &event.vk, &event.alt)) continue;
          break;
        default:
          continue;
      }
      event.x = e[1];
      event.y = e[2];
      if (event.kind == InputEvent::Kind::Key) event.x = event.y = 0;
      if (event.kind == InputEvent::Kind::Press) held_ = true;
      if (event.kind == InputEvent::Kind::Release) held_ = false;
      // A pointer passing over the screen leaves a replay be; a press or a
      // key takes over from it.
      if (replaying_ && !run_->inputPending()) replaying_ = false;
      if (event.kind == InputEvent::Kind::Move && !held_ && replaying_) continue;
      if (replaying_) takeOver(now);
      any = true;
      run_->addInput(event);
      recording_.push_back(event);
      zf_js_record(static_cast<double>(event.ms), lineOf(event).c_str());
    }
    return any;
  }

  // What the viewer does replaces what a replay would have done next.
  void takeOver(std::int64_t now) {
    replaying_ = false;
    run_->dropPendingInput();
    std::erase_if(recording_, [now](const InputEvent& e) { return e.ms > now; });
    zf_js_record_cut(static_cast<double>(now));
    zf_js_forget_after(static_cast<double>(now));
  }

  void noteScene(std::int64_t now) {
    if (!start_.scene) return;
    const int scene = start_.scene();
    if (scene == lastScene_) return;
    lastScene_ = scene;
    zf_js_scene(scene, static_cast<double>(now));
  }

  void show(std::int64_t ms, const Frame& frame) {
    if (seeking() || ms < showFromMs_ || frame.damage.empty()) return;
    put(ms, frame.damage);
  }

  void put(std::int64_t ms, std::span<const PixelRect> damage) {
    const std::vector<PixelRect> shown =
        canvas_.update(screen_.pixels, screen_.stridePixels, screen_.width, screen_.height, damage);
    if (shown.empty()) return;
    rects_.clear();
    const std::uint32_t* rgba = canvas_.data();
    const auto width = static_cast<std::size_t>(canvas_.width());
    // One buffer of a screen's size (more if the damage overlaps), kept zero
    // between pictures: checkpoints copy only what differs from the first.
    std::size_t total = 0;
    for (const PixelRect& r : shown)
      total += static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    packed_.resize(
        std::max({packed_.size(), width * static_cast<std::size_t>(canvas_.height()), total}));
    std::size_t used = 0;
    for (const PixelRect& r : shown) {
      rects_.insert(rects_.end(), {r.x, r.y, r.x + r.width, r.y + r.height});
      for (int y = r.y; y < r.y + r.height; ++y, used += static_cast<std::size_t>(r.width)) {
        const std::uint32_t* row = rgba + static_cast<std::size_t>(y) * width + r.x;
        std::copy(row, row + r.width, packed_.data() + used);
      }
    }
    zf_js_present(rgba, canvas_.width(), canvas_.height(), rects_.data(),
                  static_cast<int>(shown.size()), static_cast<double>(ms), packed_.data());
    std::fill_n(packed_.data(), used, 0u);
  }

  void hear(const std::int16_t* samples, std::size_t frames) {
    const std::int64_t first = framesHanded_;
    framesHanded_ += static_cast<std::int64_t>(frames);
    if (seeking()) return;
    const int rate = run_->sampleRate();
    const std::int64_t from = soundFromMs_ * rate / 1000;
    if (framesHanded_ <= from) return;
    const std::int64_t skip = std::max<std::int64_t>(0, from - first);
    zf_js_sound(samples + 2 * skip, static_cast<int>(static_cast<std::int64_t>(frames) - skip),
                static_cast<double>(first + skip), rate);
  }

  const LivePageStart& start_;
  VirtualRun* run_ = nullptr;
  std::vector<InputEvent> recording_;
  ConstPixels screen_{};
  CanvasPixels canvas_;
  std::vector<std::int32_t> rects_;
  std::vector<std::uint32_t> packed_;
  std::int64_t framesHanded_ = 0;
  std::int64_t pendingSeek_ = -1;
  std::int64_t fastTo_ = -1;
  int sceneFrom_ = -1;
  std::int64_t sceneLimit_ = 0;
  std::int64_t showFromMs_ = 0;
  std::int64_t soundFromMs_ = 0;
  int lastScene_ = -1;
  bool held_ = false;
  // Input still to come is a recording's, not the viewer's own.
  bool replaying_ = false;
};

}  // namespace

int runLivePage(const LivePageStart& start) {
  PageViewer viewer(start);
  const int code = viewer.run();
  zf_js_ended(code);
  return code;
}

}  // namespace host
