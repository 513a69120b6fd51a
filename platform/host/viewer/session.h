// A viewer's side of a run: the engine that runs the program, its
// checkpoints and a scout that leaves more of them ahead, the recording of
// what the viewer did, the pictures waiting for their instant, pausing and
// seeking. It needs no display, so it runs headless in tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/core/timed_input.h"
#include "platform/host/run/frame.h"
#include "platform/host/viewer/engine.h"
#include "platform/host/viewer/picture_ring.h"
#include "platform/host/viewer/playback.h"
#include "platform/host/viewer/wire.h"

namespace host {

struct SessionSetup {
  EngineSetup engine;
  std::vector<InputEvent> replay;  // a recording to play back
  std::int64_t startMs = 0;        // where the run opens
  // A scout runs ahead to leave checkpoints and find the scenes (a test may
  // leave it out, to see seeking from the engine's own checkpoints).
  bool scout = true;
};

// A picture an engine sent, waiting for its instant.
struct Picture {
  std::int64_t ms = 0;
  bool whole = false;
  // Already drawn where the viewer shows it (the engine draws in the shown
  // screen): only the rectangles come.
  bool inPlace = false;
  std::vector<wire::Rect> rects;
  // The rectangles' rows, one after another: in the engine's ring at
  // `ringAt`, or in the message as it came, at `pixelsAt`.
  std::shared_ptr<const PictureRing> ring;
  std::int64_t ringAt = -1;
  std::size_t bytes = 0;
  wire::Bytes message;
  std::size_t pixelsAt = 0;

  const std::uint8_t* pixels() const { return ring ? ring->at(ringAt) : message.data() + pixelsAt; }
};

class Session {
 public:
  // Makes the first engine, a copy of this process: call before any other
  // thread starts. Null, with a reason, on failure.
  static std::unique_ptr<Session> start(const SessionSetup& setup, std::string* error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Where the sound goes and the clock comes from; sets the engine going.
  // Call once, before the first poll. False, with a reason, when the engine
  // did not start (the session has then ended).
  bool attach(Playback* playback, std::string* error = nullptr);
  // Readable when an engine has sent something.
  int socket() const { return active_.socket; }
  // Takes everything the engines sent, without waiting; keeps the engine
  // running up to the heard instant plus the lead.
  void poll();
  // Blocks until the engine has sent something or `timeoutMs` passed.
  void waitForEngine(int timeoutMs);

  // The next picture due at or before `heardMs`, or null; pop it after use.
  const Picture* due(std::int64_t heardMs) const;
  void pop();
  // The instant of the next picture waiting, or -1.
  std::int64_t nextPictureMs() const;

  // The viewer's input, for the program (stamped by the engine).
  void input(const InputEvent& event);
  // Closes the program as a user would; the run then ends.
  void close();
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  // Goes to `ms` exactly, keeping the recording up to there; the pictures
  // and sound from there on follow once the engine stands there (ready()).
  void seek(std::int64_t ms);
  bool ready() const { return ready_; }
  // How far the engine may run now; -1 until it is ready.
  std::int64_t limitMs() const { return limitSent_; }
  // Where the viewer's picture stands: the seek instant until the engine is
  // there, then the heard instant.
  std::int64_t positionMs();

  // Offers the memory the viewer shows from (a System V segment, rows
  // `stridePixels` apart) for the engine to draw in, sparing each picture's
  // copies; -1 withdraws the offer. Taken up only while nobody hears the
  // sound, so the run is never ahead of what is shown.
  void offerScreen(int segment, int stridePixels);
  // Whether the engine may be drawing in the shown screen: the viewer must
  // not touch it then.
  bool screenLent() const { return sharing_ != Sharing::Off; }
  // Whether the engine draws in it now.
  bool screenShared() const { return sharing_ == Sharing::On; }
  // Takes the shown screen back, waiting for the engine to let go; false if
  // it did not in time.
  bool takeScreenBack();

  bool ended() const { return ended_; }
  int exitCode() const { return exitCode_; }
  bool traceWritten() const { return traceWritten_; }
  // The end's instant (for the recording's close).
  std::int64_t endedMs() const { return endedMs_; }
  const std::vector<InputEvent>& recording() const { return recording_; }
  // The instants the scenes changed, as far as known; -1 where not yet.
  const std::vector<std::int64_t>& scenes() const { return scenes_; }
  std::int64_t lengthMs() const { return lengthMs_; }
  // Whether a scout is out leaving checkpoints ahead.
  bool scouting() const { return scout_.socket >= 0; }
  std::size_t checkpoints() const { return checkpoints_.size(); }
  const std::string& title() const { return title_; }

 private:
  struct Process {
    pid_t pid = -1;
    int socket = -1;
    std::int64_t ms = 0;  // a checkpoint's instant
  };
  Session(const SessionSetup& setup) : setup_(setup) {}
  void handle(Process& from, wire::Message& m, bool scout);
  void drain(Process& p, bool scout);
  bool spawn(const Process& checkpoint, std::int64_t seekMs, std::int64_t scoutUntilMs,
             Process* out);
  void stop(Process& p);
  void stopAndWait(Process& p);
  void forget(std::int64_t fromMs);
  void dropCheckpointsFrom(std::int64_t fromMs);
  void scoutIfDue();
  void noteCheckpoint(const wire::Message& m);
  void giveRing();
  void askToShare();

  SessionSetup setup_;
  Playback* playback_ = nullptr;
  Process active_;
  Process scout_;
  std::vector<Process> checkpoints_;  // by instant
  std::vector<InputEvent> recording_;
  std::vector<std::int64_t> scenes_;
  std::deque<Picture> pictures_;
  std::shared_ptr<PictureRing> ring_;  // the active engine's
  std::int64_t freed_ = 0;             // how far the viewer took from it
  enum class Sharing { Off, Asked, On };
  Sharing sharing_ = Sharing::Off;
  wire::ShareOrder offer_;     // segment -1: none
  bool shareRefused_ = false;  // an engine could not use it: not asked again
  bool takingBack_ = false;
  std::vector<InputEvent> early_;  // given before the engine was ready
  std::int64_t seekMs_ = 0;
  std::int64_t pendingSeekMs_ = -1;  // a seek waiting for the first checkpoint
  std::int64_t limitSent_ = -1;
  std::int64_t scoutAfter_ = 0;  // wall ms before which no scout starts
  std::int64_t scoutFrom_ = -1;  // the checkpoint the last scout left from
  std::int64_t lengthMs_ = 0;
  bool ready_ = false;
  bool reap_ = false;  // a process of the run was stopped or ended
  bool paused_ = false;
  bool ended_ = false;
  int exitCode_ = 0;
  bool traceWritten_ = true;
  std::int64_t endedMs_ = 0;
  std::string title_;
  int rate_ = 0;
};

}  // namespace host
