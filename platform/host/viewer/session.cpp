#include "platform/host/viewer/session.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/host/core/recording.h"

namespace host {
namespace {

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A scout waits this long after the viewer last changed the recording, so
// it does not chase every move of a drag.
constexpr std::int64_t kScoutDelayMs = 1000;
constexpr std::int64_t kTickMs = 20;
// Each costs a few MB; a whole pass of the song needs ten.
constexpr std::size_t kMostCheckpoints = 12;
// An engine lets go of the shown screen at its next step, well within this.
constexpr std::int64_t kTakeBackMs = 1000;

}  // namespace

std::unique_ptr<Session> Session::start(const SessionSetup& setup, std::string* error) {
  std::unique_ptr<Session> session(new Session(setup));
  // Checkpoints outlive the engines that left them; they come back to us.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    *error = "cannot start the program's process";
    return nullptr;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    *error = "cannot start the program's process";
    return nullptr;
  }
  if (pid == 0) {
    ::close(pair[0]);
    runEngine(pair[1], setup.engine);
  }
  ::close(pair[1]);
  session->active_.pid = pid;
  session->active_.socket = pair[0];
  session->recording_ = setup.replay;
  addDefaultStart(session->recording_, setup.startMs);
  session->seekMs_ = setup.startMs;
  return session;
}

bool Session::attach(Playback* playback, std::string* error) {
  playback_ = playback;
  // The engine starts only now: how its player mixes depends on whether
  // anyone hears it.
  wire::Spawn spawn;
  spawn.seekMs = setup_.startMs;
  spawn.eventCount = static_cast<std::uint32_t>(recording_.size());
  spawn.soundHeard = !playback || playback->heard() ? 1 : 0;
  wire::Out out(wire::Type::Spawn);
  out.put(spawn);
  for (const InputEvent& e : recording_) out.put(wire::toWire(e));
  wire::Message started;
  if (!wire::send(active_.socket, out) || !wire::receive(active_.socket, &started) ||
      started.type != wire::Type::Started) {
    if (error) *error = "the program's process did not start";
    stop(active_);
    ended_ = true;
    exitCode_ = 1;
    return false;
  }
  giveRing();
  return true;
}

Session::~Session() {
  stop(active_);
  stop(scout_);
  for (Process& c : checkpoints_) stop(c);
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

void Session::stopAndWait(Process& p) {
  // A killed engine may still be writing the trace for a moment; the next
  // one cuts the file back only once it is gone.
  const int pidfd = p.pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, p.pid, 0)) : -1;
  stop(p);
  if (pidfd < 0) return;
  pollfd gone{pidfd, POLLIN, 0};
  ::poll(&gone, 1, 1000);
  ::close(pidfd);
}

void Session::stop(Process& p) {
  reap_ = true;
  if (p.pid > 0) ::kill(p.pid, SIGKILL);
  if (p.socket >= 0) ::close(p.socket);
  p = Process{};
}

void Session::poll() {
  // Engines and checkpoints that were stopped, or ended.
  if (reap_) {
    reap_ = false;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  drain(active_, false);
  drain(scout_, true);
  const bool share = offer_.segment >= 0 && !shareRefused_ && playback_ && !playback_->heard();
  if (ready_ && !paused_ && playback_ && active_.socket >= 0) {
    // A tick at a time: the engine then wakes once a tick, not at every
    // move of the clock. Drawing in the shown screen, it must not run ahead.
    const std::int64_t lead = share ? 0 : playback_->leadMs();
    const std::int64_t limit = (playback_->heardMs() + lead) / kTickMs * kTickMs;
    if (limit > limitSent_ &&
        wire::send(active_.socket, wire::Out(wire::Type::Limit).put(limit).put(freed_)))
      limitSent_ = limit;
    // Once everything it made is due.
    if (share && sharing_ == Sharing::Off && !ended_ && playback_->heardMs() >= limitSent_)
      askToShare();
  }
  scoutIfDue();
}

void Session::drain(Process& p, bool scout) {
  while (p.socket >= 0 && wire::readable(p.socket)) {
    wire::Message m;
    if (!wire::receive(p.socket, &m)) {
      // A scout that reached its end; an engine that ended or failed.
      if (!scout && !ended_) {
        ended_ = true;
        exitCode_ = exitCode_ ? exitCode_ : 1;
      }
      // Gone, it draws nowhere.
      if (!scout) sharing_ = Sharing::Off;
      if (p.socket >= 0) ::close(p.socket);
      p = Process{};
      reap_ = true;
      return;
    }
    handle(p, m, scout);
  }
}

void Session::waitForEngine(int timeoutMs) {
  pollfd fds[2] = {{active_.socket, POLLIN, 0}, {scout_.socket, POLLIN, 0}};
  ::poll(fds, 2, timeoutMs);
}

void Session::handle(Process& from, wire::Message& m, bool scout) {
  switch (m.type) {
    case wire::Type::Checkpoint:
      noteCheckpoint(m);
      return;
    case wire::Type::Scene: {
      const auto mark = m.as<wire::SceneMark>();
      if (mark.scene <= 0) return;
      const auto k = static_cast<std::size_t>(mark.scene);
      if (scenes_.size() <= k) scenes_.resize(k + 1, -1);
      scenes_[k] = mark.ms;
      return;
    }
    case wire::Type::Length:
      lengthMs_ = m.as<std::int64_t>() + m.as<std::int64_t>(sizeof(std::int64_t));
      return;
    default:
      break;
  }
  if (scout) return;
  switch (m.type) {
    case wire::Type::Started:
      from.pid = m.as<std::int32_t>();
      break;
    case wire::Type::Rate:
      rate_ = m.as<std::int32_t>();
      if (playback_) playback_->setRate(rate_);
      break;
    case wire::Type::Picture: {
      const auto h = m.as<wire::PictureHeader>();
      Picture p;
      p.ms = h.ms;
      p.whole = h.whole != 0;
      std::size_t at = sizeof(wire::PictureHeader);
      std::size_t count = 0;
      for (std::uint32_t i = 0; i < h.rectCount; ++i, at += sizeof(wire::Rect)) {
        p.rects.push_back(m.as<wire::Rect>(at));
        count += static_cast<std::size_t>(p.rects.back().width) * p.rects.back().height;
      }
      p.bytes = count * 4;
      if (h.inPlace) {
        p.inPlace = true;
      } else if (sharing_ == Sharing::Asked) {
        // Made before the engine took the shown screen, which has it all.
        if (h.ringAt >= 0) freed_ = h.ringAt + static_cast<std::int64_t>(p.bytes);
        break;
      } else if (h.ringAt >= 0) {
        if (!ring_ || static_cast<std::size_t>(h.ringAt) % ring_->size() + p.bytes > ring_->size())
          break;
        p.ring = ring_;
        p.ringAt = h.ringAt;
      } else {
        if (at + p.bytes > m.body.size()) break;
        p.pixelsAt = at;
        p.message = std::move(m.body);
      }
      pictures_.push_back(std::move(p));
      break;
    }
    case wire::Type::Sound: {
      const auto first = m.as<std::int64_t>();
      const std::size_t frames = (m.body.size() - sizeof first) / 4;
      if (playback_) {
        playback_->queue(first, reinterpret_cast<const std::int16_t*>(m.body.data() + sizeof first),
                         frames);
      }
      break;
    }
    case wire::Type::Accepted: {
      const InputEvent e = wire::fromWire(m.as<wire::Event>());
      recording_.push_back(e);
      forget(e.ms);
      break;
    }
    case wire::Type::Dropped: {
      const auto after = m.as<std::int64_t>();
      std::erase_if(recording_, [after](const InputEvent& e) { return e.ms > after; });
      forget(after + 1);
      break;
    }
    case wire::Type::Ready:
      ready_ = true;
      for (const InputEvent& e : early_) input(e);
      early_.clear();
      break;
    case wire::Type::Title:
      title_.assign(m.body.begin(), m.body.end());
      break;
    case wire::Type::Shared: {
      const bool on = m.as<std::uint8_t>() != 0;
      if (!on && sharing_ == Sharing::Asked && !takingBack_) shareRefused_ = true;
      sharing_ = on ? Sharing::On : Sharing::Off;
      break;
    }
    case wire::Type::Ended: {
      const auto e = m.as<wire::Ending>();
      ended_ = true;
      exitCode_ = e.code;
      traceWritten_ = e.traceWritten != 0;
      endedMs_ = e.ms;
      break;
    }
    default:
      break;
  }
}

void Session::noteCheckpoint(const wire::Message& m) {
  const auto note = m.as<wire::CheckpointNote>();
  Process c{note.pid, m.fd, note.ms};
  if (c.socket < 0) {
    stop(c);
    return;
  }
  // One checkpoint for each stretch is enough: a second only costs memory.
  const std::int64_t every = setup_.engine.checkpointEveryMs;
  for (const Process& old : checkpoints_) {
    if (std::abs(old.ms - c.ms) < every / 2) {
      stop(c);
      return;
    }
  }
  const auto at = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), c.ms,
                                   [](std::int64_t ms, const Process& p) { return ms < p.ms; });
  checkpoints_.insert(at, c);
  // Far seeks would leave checkpoints without end: beyond a number, the one
  // with the closest neighbours goes, so they thin out evenly.
  if (checkpoints_.size() > kMostCheckpoints) {
    std::size_t drop = 1;
    for (std::size_t i = 1; i + 1 < checkpoints_.size(); ++i) {
      if (checkpoints_[i + 1].ms - checkpoints_[i - 1].ms <
          checkpoints_[drop + 1].ms - checkpoints_[drop - 1].ms)
        drop = i;
    }
    stop(checkpoints_[drop]);
    checkpoints_.erase(checkpoints_.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  if (pendingSeekMs_ >= 0) seek(pendingSeekMs_);
}

void Session::forget(std::int64_t fromMs) {
  // What was made before the recording changed no longer follows from it.
  dropCheckpointsFrom(fromMs);
  for (std::int64_t& s : scenes_) {
    if (s >= fromMs) s = -1;
  }
  stop(scout_);
  scoutFrom_ = -1;
  scoutAfter_ = wallMs() + kScoutDelayMs;
}

void Session::dropCheckpointsFrom(std::int64_t fromMs) {
  std::erase_if(checkpoints_, [&](Process& c) {
    if (c.ms < fromMs) return false;
    stop(c);
    return true;
  });
}

void Session::scoutIfDue() {
  // A scout writes no trace, so a checkpoint it left could not go on with
  // one: a traced run seeks from its own checkpoints only.
  if (!setup_.scout || !setup_.engine.tracePath.empty() || scout_.socket >= 0 || ended_ ||
      checkpoints_.empty() || lengthMs_ <= 0 || wallMs() < scoutAfter_) {
    return;
  }
  const Process& from = checkpoints_.back();
  // Up to the song's end, where the scenes are; no further than that.
  const std::int64_t until = lengthMs_ + kScoutDelayMs;
  if (from.ms == scoutFrom_ || from.ms + setup_.engine.checkpointEveryMs > until) return;
  scoutFrom_ = from.ms;
  spawn(from, from.ms, until, &scout_);
}

bool Session::spawn(const Process& checkpoint, std::int64_t seekMs, std::int64_t scoutUntilMs,
                    Process* out) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  wire::Spawn spawn;
  spawn.seekMs = seekMs;
  spawn.scoutUntilMs = scoutUntilMs;
  std::vector<wire::Event> events;
  for (const InputEvent& e : recording_) {
    if (e.ms > checkpoint.ms) events.push_back(wire::toWire(e));
  }
  spawn.eventCount = static_cast<std::uint32_t>(events.size());
  wire::Out message(wire::Type::Spawn);
  message.put(spawn);
  for (const wire::Event& e : events) message.put(e);
  const bool sent = wire::send(checkpoint.socket, message, pair[1]);
  ::close(pair[1]);
  wire::Message started;
  if (!sent || !wire::receive(pair[0], &started) || started.type != wire::Type::Started) {
    ::close(pair[0]);
    return false;
  }
  out->socket = pair[0];
  out->pid = started.as<std::int32_t>();
  out->ms = seekMs;
  return true;
}

void Session::seek(std::int64_t ms) {
  ms = std::max<std::int64_t>(ms, 0);
  drain(active_, false);
  if (addDefaultStart(recording_, ms)) forget(kStartClickMs);
  const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), ms,
                                      [](std::int64_t t, const Process& p) { return t < p.ms; });
  if (after == checkpoints_.begin()) {
    // The engine has not left its first checkpoint yet: on it, go there.
    pendingSeekMs_ = ms;
    seekMs_ = ms;
    ready_ = false;
    return;
  }
  pendingSeekMs_ = -1;
  stopAndWait(active_);
  ended_ = false;
  const Process from = *std::prev(after);
  // The trace is cut back to where the checkpoint left it, so those after
  // it would go on from a trace that is no longer there.
  if (!setup_.engine.tracePath.empty()) {
    dropCheckpointsFrom(from.ms + 1);
  }
  // The engine that drew in the shown screen is gone; a new one starts in
  // memory of its own.
  sharing_ = Sharing::Off;
  if (!spawn(from, ms, 0, &active_)) {
    ended_ = true;
    exitCode_ = 1;
    return;
  }
  pictures_.clear();
  giveRing();
  early_.clear();
  seekMs_ = ms;
  ready_ = false;
  limitSent_ = -1;
  if (playback_) playback_->restart(ms);
}

void Session::input(const InputEvent& event) {
  if (paused_ || ended_ || active_.socket < 0) return;
  // Until the engine stands where it was sent, it reads nothing.
  if (!ready_) {
    early_.push_back(event);
    return;
  }
  wire::send(active_.socket, wire::Out(wire::Type::Input).put(wire::toWire(event)));
}

void Session::close() {
  if (active_.socket < 0) return;
  InputEvent e;
  e.kind = InputEvent::Kind::Close;
  wire::send(active_.socket, wire::Out(wire::Type::Input).put(wire::toWire(e)));
}

void Session::setPaused(bool paused) {
  paused_ = paused;
  if (playback_) playback_->pause(paused);
}

std::int64_t Session::positionMs() {
  if (!ready_ || !playback_) return seekMs_;
  return std::max(seekMs_, playback_->heardMs());
}

const Picture* Session::due(std::int64_t heardMs) const {
  if (pictures_.empty() || pictures_.front().ms > heardMs) return nullptr;
  return &pictures_.front();
}

void Session::pop() {
  if (pictures_.empty()) return;
  const Picture& p = pictures_.front();
  if (p.ring && p.ring == ring_) freed_ = p.ringAt + static_cast<std::int64_t>(p.bytes);
  pictures_.pop_front();
}

void Session::giveRing() {
  // Room for the pictures of the lead and a few more; a larger one that
  // comes meanwhile goes through the socket. Every byte of it is touched
  // in time, so a huge screen does not get twice its size.
  const std::size_t screen =
      static_cast<std::size_t>(setup_.engine.screen.width) * setup_.engine.screen.height * 4;
  ring_ = PictureRing::create(std::clamp<std::size_t>(2 * screen, 4u << 20, 32u << 20));
  freed_ = 0;
  if (ring_ && !wire::send(active_.socket, wire::Out(wire::Type::Ring), ring_->fd())) ring_.reset();
}

void Session::offerScreen(int segment, int stridePixels) {
  offer_.segment = segment;
  offer_.stridePixels = stridePixels;
}

void Session::askToShare() {
  if (!wire::send(active_.socket, wire::Out(wire::Type::Share).put(offer_))) return;
  sharing_ = Sharing::Asked;
  // The shown screen will hold all of these.
  while (!pictures_.empty()) pop();
}

bool Session::takeScreenBack() {
  if (sharing_ == Sharing::Off) return true;
  wire::ShareOrder back;
  if (!wire::send(active_.socket, wire::Out(wire::Type::Share).put(back))) {
    sharing_ = Sharing::Off;  // the engine is gone
    return true;
  }
  takingBack_ = true;
  const std::int64_t until = wallMs() + kTakeBackMs;
  while (sharing_ != Sharing::Off && active_.socket >= 0 && wallMs() < until) {
    pollfd fd{active_.socket, POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(until - wallMs()));
    drain(active_, false);
  }
  takingBack_ = false;
  return sharing_ == Sharing::Off;
}

std::int64_t Session::nextPictureMs() const {
  return pictures_.empty() ? -1 : pictures_.front().ms;
}

}  // namespace host
