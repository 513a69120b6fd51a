#include "platform/host/viewer/engine.h"

#include <pixman.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/core/virtual_run.h"
#include "platform/host/viewer/picture_ring.h"
#include "platform/host/viewer/wire.h"
#include "platform/player/control.h"
#include "platform/trace/trace.h"
#include "platform/winsys/system.h"

namespace host {
namespace {

class Engine {
 public:
  Engine(int socket, const EngineSetup& setup) : socket_(socket), setup_(setup) {}

  [[noreturn]] void run() {
    // Checkpoints left here are stopped by the viewer; nobody here waits for
    // them, and none is left a zombie.
    ::signal(SIGCHLD, SIG_IGN);
    wire::Message first;
    if (!wire::receive(socket_, &first) || first.type != wire::Type::Spawn) ::_exit(0);
    // The player mixes the way it is told when the program starts it.
    heard_ = first.as<wire::Spawn>().soundHeard != 0;
    run_.emplace(config(setup_, heard_), hooks());
    if (!setup_.tracePath.empty()) {
      std::string why;
      if (!run_->startTrace(setup_.tracePath, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        ::_exit(2);
      }
    }
    begin(first);
    run_->run();
    ::_exit(0);
  }

 private:
  static VirtualRunConfig config(const EngineSetup& setup, bool heard) {
    VirtualRunConfig c;
    c.soundHeard = heard;
    c.entry = setup.program.entry;
    c.screenWidth = setup.screen.width;
    c.screenHeight = setup.screen.height;
    c.commandLine = setup.commandLine;
    return c;
  }

  VirtualRunHooks hooks() {
    VirtualRunHooks h;
    h.pace = [this](std::int64_t target) { return pace(target); };
    // Drawn in the shown screen, a picture is shown as soon as it is drawn,
    // as the pixels are there already; otherwise at its frame's instant.
    h.presented = [this](const Frame& frame) {
      screen_ = frame.screen;
      if (sharing_ && !frame.damage.empty()) picture(run_->nowMs(), frame);
    };
    h.frame = [this](std::int64_t, std::int64_t ms, const Frame& frame) {
      if (!sharing_) picture(ms, frame);
    };
    h.sound = [this](const std::int16_t* samples, std::size_t frames) { sound(samples, frames); };
    h.advanced = [this] { noteScene(); };
    h.programEnded = [this](int code) {
      wire::Ending e;
      e.ms = run_->nowMs();
      e.code = code;
      e.traceWritten = run_->traceWritten() ? 1 : 0;
      send(wire::Out(wire::Type::Ended).put(e));
    };
    h.closeIgnored = [] { ::_exit(2); };
    return h;
  }

  void send(const wire::Out& message, int fd = -1) {
    // The viewer is gone: nobody watches any more.
    if (!wire::send(socket_, message, fd)) ::_exit(0);
  }

  // The orders a new engine starts with.
  void begin(const wire::Message& m) {
    const auto spawn = m.as<wire::Spawn>();
    seekMs_ = spawn.seekMs;
    seeking_ = true;
    scoutUntilMs_ = spawn.scoutUntilMs;
    limit_ = seekMs_;
    replaying_ = true;
    closing_ = false;
    run_->dropPendingInput();
    for (std::uint32_t i = 0; i < spawn.eventCount; ++i) {
      run_->addInput(
          wire::fromWire(m.as<wire::Event>(sizeof(wire::Spawn) + i * sizeof(wire::Event))));
    }
    if (scoutUntilMs_ > 0) {
      trace::abandon();
    } else if (traceLength_ >= 0) {
      trace::resumeAt(traceLength_);
    }
    nextCheckpointMs_ = copied_ ? run_->nowMs() + setup_.checkpointEveryMs : 0;
    rateSent_ = false;
    lengthSent_ = false;
    title_.clear();
    std::int32_t pid = ::getpid();
    send(wire::Out(wire::Type::Started).put(pid));
  }

  std::int64_t pace(std::int64_t target) {
    const std::int64_t now = run_->nowMs();
    if (now >= nextCheckpointMs_ && !closing_) {
      nextCheckpointMs_ = now + setup_.checkpointEveryMs;
      checkpoint();
    }
    if (scoutUntilMs_ > 0) {
      if (now < scoutUntilMs_) return scoutUntilMs_;
      ::_exit(0);
    }
    // Straight to the seek's instant, and there the whole picture.
    if (seeking_) {
      if (now < seekMs_) return seekMs_;
      seeking_ = false;
      wholePicture();
      send(wire::Out(wire::Type::Ready).put(seekMs_));
    }
    if (closing_) return target;
    while (true) {
      if (limit_ > now && !wire::readable(socket_)) return limit_;
      wire::Message m;
      if (!wire::receive(socket_, &m)) ::_exit(0);
      if (m.type == wire::Type::Ring && m.fd >= 0) {
        ring_ = PictureRing::map(m.fd);
        freed_ = 0;
        continue;
      }
      if (m.fd >= 0) ::close(m.fd);
      if (m.type == wire::Type::Share) {
        share(m.as<wire::ShareOrder>());
        continue;
      }
      if (m.type == wire::Type::Limit) {
        limit_ = std::max(limit_, m.as<std::int64_t>());
        freed_ = std::max(freed_, m.as<std::int64_t>(sizeof(std::int64_t)));
      } else if (m.type == wire::Type::Input) {
        take(m.as<wire::Event>());
        return now;
      }
    }
  }

  // The viewer's input reaches the program at the next millisecond: a
  // capture with it in its script at that instant runs the same way.
  void take(wire::Event e) {
    const std::int64_t now = run_->nowMs();
    if (replaying_ && run_->inputPending()) {
      // A pointer that merely passes over the window leaves a replay be; a
      // press or a key takes over.
      if (static_cast<InputEvent::Kind>(e.kind) == InputEvent::Kind::Move) return;
      run_->dropPendingInput();
      send(wire::Out(wire::Type::Dropped).put(now));
    }
    // From the viewer's first input on, what is pending is the viewer's own.
    replaying_ = false;
    e.ms = now + 1;
    run_->addInput(wire::fromWire(e));
    if (static_cast<InputEvent::Kind>(e.kind) == InputEvent::Kind::Close) closing_ = true;
    send(wire::Out(wire::Type::Accepted).put(e));
  }

  void checkpoint() {
    const std::int64_t length = trace::mark();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    // A checkpoint keeps its screen as it stands: in memory of its own, not
    // in what the viewer shows and this engine goes on drawing in.
    const bool wasSharing = sharing_;
    if (sharing_) moveScreen(nullptr, 0);
    const pid_t pid = ::fork();
    if (pid != 0 && wasSharing && !moveScreen(shared_, sharedStride_)) {
      sharing_ = false;
      send(wire::Out(wire::Type::Shared).put(std::uint8_t{0}));
    }
    if (pid < 0) {
      ::close(pair[0]);
      ::close(pair[1]);
      return;
    }
    if (pid == 0) {
      ::close(socket_);
      ::close(pair[1]);
      // The viewer's ring and screen are for the engine it watches, not for
      // copies.
      ring_.reset();
      sharing_ = false;
      socket_ = pair[0];
      traceLength_ = length;
      copied_ = true;
      waitAsCheckpoint();
      return;
    }
    ::close(pair[0]);
    wire::CheckpointNote note;
    note.ms = run_->nowMs();
    note.pid = pid;
    send(wire::Out(wire::Type::Checkpoint).put(note), pair[1]);
    ::close(pair[1]);
  }

  // Returns only in a new engine started from here.
  void waitAsCheckpoint() {
    while (true) {
      wire::Message m;
      if (!wire::receive(socket_, &m)) ::_exit(0);
      if (m.type != wire::Type::Spawn || m.fd < 0) {
        if (m.fd >= 0) ::close(m.fd);
        continue;
      }
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(socket_);
        socket_ = m.fd;
        begin(m);
        return;
      }
      ::close(m.fd);
    }
  }

  void picture(std::int64_t ms, const Frame& frame) {
    if (seeking_ || scoutUntilMs_ > 0) return;
    const ConstPixels& s = frame.screen;
    // The frame's damage comes from every picture since the last one and
    // overlaps itself: each pixel goes once.
    boxes_.clear();
    for (const PixelRect& d : frame.damage) {
      const int x0 = std::max(d.x, 0), y0 = std::max(d.y, 0);
      const int x1 = std::min(d.x + d.width, s.width), y1 = std::min(d.y + d.height, s.height);
      if (x1 > x0 && y1 > y0) boxes_.push_back({x0, y0, x1, y1});
    }
    pixman_region32_t region;
    pixman_region32_init_rects(&region, boxes_.data(), static_cast<int>(boxes_.size()));
    int count = 0;
    const pixman_box32_t* merged = pixman_region32_rectangles(&region, &count);
    rects_.clear();
    for (int i = 0; i < count; ++i) {
      const pixman_box32_t& b = merged[i];
      rects_.push_back({b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1});
    }
    pixman_region32_fini(&region);
    sendPicture(ms, false);
    noteTitle();
  }

  void wholePicture() {
    rects_.assign(1, {0, 0, screen_.width, screen_.height});
    if (!screen_.pixels) rects_.clear();
    sendPicture(seekMs_, true);
    noteTitle();
  }

  void sendPicture(std::int64_t ms, bool whole) {
    if (rects_.empty() && !whole) return;
    wire::PictureHeader h;
    h.ms = ms;
    h.rectCount = static_cast<std::uint32_t>(rects_.size());
    h.whole = whole ? 1 : 0;
    // Drawn where the viewer shows it, a picture only says where it changed.
    h.inPlace = sharing_ ? 1 : 0;
    std::size_t pixels = 0;
    if (!sharing_) {
      for (const wire::Rect& r : rects_) pixels += static_cast<std::size_t>(r.width) * r.height * 4;
    }
    h.ringAt = ring_ ? ring_->reserve(pixels, freed_) : -1;
    const std::size_t rectBytes = rects_.size() * sizeof(wire::Rect);
    wire::Out out(wire::Type::Picture, sizeof h + rectBytes + (h.ringAt < 0 ? pixels : 0));
    out.put(h);
    for (const wire::Rect& r : rects_) out.put(r);
    if (sharing_) {
      send(out);
      return;
    }
    std::uint8_t* to = h.ringAt >= 0 ? ring_->at(h.ringAt) : nullptr;
    for (const wire::Rect& r : rects_) {
      const std::size_t bytes = static_cast<std::size_t>(r.width) * 4;
      for (int y = r.y; y < r.y + r.height; ++y) {
        const std::uint32_t* row =
            screen_.pixels + static_cast<std::size_t>(y) * screen_.stridePixels + r.x;
        if (to) {
          std::memcpy(to, row, bytes);
          to += bytes;
        } else {
          out.bytes(row, bytes);
        }
      }
    }
    send(out);
  }

  // The viewer's shown screen, where it shares it with the display: drawn
  // there, a picture is neither copied out of the engine nor into the
  // window. The viewer asks only while the run is not ahead of the picture
  // (no sound to stay ahead for) and takes it back before it draws there
  // itself. Whichever way it goes, the screen as it stands follows.
  void share(const wire::ShareOrder& order) {
    if (order.segment < 0) {
      if (sharing_) moveScreen(nullptr, 0);
      sharing_ = false;
    } else if (!sharing_ && attach(order.segment, order.stridePixels) &&
               moveScreen(shared_, order.stridePixels)) {
      sharing_ = true;
      sharedStride_ = order.stridePixels;
    }
    send(wire::Out(wire::Type::Shared).put(static_cast<std::uint8_t>(sharing_)));
    if (order.segment < 0) return;
    rects_.assign(1, {0, 0, screen_.width, screen_.height});
    if (screen_.pixels) sendPicture(run_->nowMs(), true);
  }

  bool attach(int segment, int stridePixels) {
    if (segment == sharedSegment_) return true;
    if (shared_) ::shmdt(shared_);
    shared_ = nullptr;
    sharedSegment_ = -1;
    // Big enough for the whole screen at that stride, or not used at all.
    shmid_ds info{};
    const std::size_t needed = static_cast<std::size_t>(std::max(stridePixels, 0)) *
                               static_cast<std::size_t>(setup_.screen.height) * 4;
    if (::shmctl(segment, IPC_STAT, &info) != 0 || info.shm_segsz < needed) return false;
    void* at = ::shmat(segment, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return false;
    shared_ = static_cast<std::uint32_t*>(at);
    sharedSegment_ = segment;
    return true;
  }

  bool moveScreen(std::uint32_t* pixels, int stridePixels) {
    const bool moved = run_->moveScreen(pixels, stridePixels);
    screen_ = winsys::screen();
    return moved;
  }

  void sound(const std::int16_t* samples, std::size_t frames) {
    const std::int64_t first = soundPos_;
    soundPos_ += static_cast<std::int64_t>(frames);
    if (scoutUntilMs_ > 0) return;
    const std::int64_t rate = run_->sampleRate();
    if (!rateSent_) {
      rateSent_ = true;
      send(wire::Out(wire::Type::Rate).put(static_cast<std::int32_t>(rate)));
    }
    if (!heard_) return;
    const std::int64_t from = std::max(first, seekMs_ * rate / 1000);
    if (from >= soundPos_) return;
    wire::Out out(wire::Type::Sound, sizeof from + static_cast<std::size_t>(soundPos_ - from) * 4);
    out.put(from);
    out.bytes(samples + (from - first) * 2, static_cast<std::size_t>(soundPos_ - from) * 4);
    send(out);
  }

  void noteScene() {
    if (songLengthMs_ == 0) {
      songLengthMs_ = player::playingLengthMs();
      songFromMs_ = run_->nowMs();
    }
    if (!lengthSent_ && songLengthMs_ > 0) {
      lengthSent_ = true;
      send(wire::Out(wire::Type::Length).put(songFromMs_).put(songLengthMs_));
    }
    if (!setup_.program.scene) return;
    const int scene = setup_.program.scene();
    if (scene == lastScene_) return;
    lastScene_ = scene;
    wire::SceneMark mark;
    mark.ms = run_->nowMs();
    mark.scene = scene;
    send(wire::Out(wire::Type::Scene).put(mark));
  }

  void noteTitle() {
    HWND main = firstTopLevelWindow();
    std::string title = main ? winsys::windowText(main) : std::string();
    if (title == title_) return;
    title_ = title;
    send(wire::Out(wire::Type::Title).bytes(title.data(), title.size()));
  }

  int socket_;
  EngineSetup setup_;
  // Made once the first orders say whether the sound is heard.
  std::optional<VirtualRun> run_;
  bool heard_ = true;
  ConstPixels screen_{};
  std::vector<wire::Rect> rects_;
  std::unique_ptr<PictureRing> ring_;  // the viewer's, once it sent one
  std::int64_t freed_ = 0;             // what the viewer took from the ring
  // The viewer's shown screen, once mapped; drawn in while sharing.
  std::uint32_t* shared_ = nullptr;
  int sharedSegment_ = -1;
  int sharedStride_ = 0;
  bool sharing_ = false;
  std::vector<pixman_box32_t> boxes_;
  std::int64_t limit_ = 0;
  std::int64_t seekMs_ = 0;
  bool seeking_ = true;
  std::int64_t scoutUntilMs_ = 0;
  std::int64_t nextCheckpointMs_ = 0;
  std::int64_t traceLength_ = -1;  // in a checkpoint: the trace's length at its instant
  bool copied_ = false;            // this process started from a checkpoint
  std::int64_t soundPos_ = 0;      // the sample the next sound starts at
  bool rateSent_ = false;
  bool lengthSent_ = false;
  std::int64_t songLengthMs_ = 0;  // once the song plays
  std::int64_t songFromMs_ = 0;
  bool replaying_ = true;
  bool closing_ = false;
  int lastScene_ = 0;
  std::string title_;
};

}  // namespace

void runEngine(int socket, const EngineSetup& setup) {
  // Static: a checkpoint's copies live on in it, and no destructor may run
  // in a process that ends with _exit anyway.
  static Engine engine(socket, setup);
  engine.run();
}

}  // namespace host
