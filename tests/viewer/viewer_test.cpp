// The viewer's run headless: engines in processes of their own, seeking
// through checkpoints, compared with the capture tool's pictures and sound
// for the same recording.
#include <gtest/gtest.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/host/core/recording.h"
#include "platform/host/viewer/session.h"
#include "platform/host/viewer/shown_screen.h"
#include "platform/win32.h"
#include "shell/data_files.h"
#include "tests/e2e/capture.h"
#include "timeline/timeline.h"

namespace {

int sceneInForce() {
  return g_sceneIndex;
}

// A clock the test moves, keeping every sample it is handed.
class TestPlayback : public host::Playback {
 public:
  void setRate(int rate) override { rate_ = rate; }
  void restart(std::int64_t ms) override {
    heard_ = ms;
    samples_.clear();
    first_ = -1;
  }
  void queue(std::int64_t first, const std::int16_t* samples, std::size_t frames) override {
    if (first_ < 0) first_ = first;
    const std::int64_t end = first_ + static_cast<std::int64_t>(samples_.size() / 2);
    ASSERT_EQ(first, end) << "sound handed over with a gap or twice";
    samples_.insert(samples_.end(), samples, samples + frames * 2);
  }
  void pause(bool) override {}
  std::int64_t heardMs() override { return heard_; }
  std::int64_t leadMs() const override { return 60; }
  bool heard() const override { return audible_; }

  void setHeard(std::int64_t ms) { heard_ = ms; }
  // Unheard, the run may draw in the shown screen (its engine still sends
  // the sound it mixed from the start).
  void setAudible(bool audible) { audible_ = audible; }
  int rate() const { return rate_; }
  std::int64_t first() const { return first_; }
  const std::vector<std::int16_t>& samples() const { return samples_; }

 private:
  std::int64_t heard_ = 0;
  int rate_ = 0;
  std::int64_t first_ = -1;
  std::vector<std::int16_t> samples_;
  bool audible_ = true;
};

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Bounds hangs, not speed: sanitizer builds on a busy machine are slow.
constexpr auto kPatience = std::chrono::seconds(180);

class Viewer {
 public:
  explicit Viewer(const std::string& recording, bool scout = true) {
    host::SessionSetup setup;
    setup.engine.program = host::Program{WinMain, DataFileNames, sceneInForce};
    setup.engine.screen = {kWidth, kHeight};
    setup.engine.checkpointEveryMs = 5000;
    setup.scout = scout;
    host::Script script;
    std::string error;
    EXPECT_TRUE(script.addInputText(recording, "rec", &error)) << error;
    setup.replay = script.sorted();
    session_ = host::Session::start(setup, &error);
    EXPECT_TRUE(session_) << error;
    session_->attach(&playback_);
  }

  host::Session& session() { return *session_; }
  TestPlayback& playback() { return playback_; }
  const host::ShownScreen& shown() const { return shown_; }
  host::ShownScreen& shown() { return shown_; }
  int picturesInPlace() const { return inPlace_; }

  // Takes what the engines send until `done`.
  template <typename Done>
  bool until(Done done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end || session_->ended()) return false;
      session_->waitForEngine(20);
      session_->poll();
      showDue();
    }
    return true;
  }

  bool seek(std::int64_t ms) {
    session_->seek(ms);
    return until([&] { return session_->ready(); });
  }

  // Plays on, as a listener would hear it, to `ms`.
  bool playTo(std::int64_t ms) {
    for (std::int64_t t = playback_.heardMs(); t < ms; t = std::min(t + 20, ms)) {
      playback_.setHeard(std::min(t + 20, ms));
      // Until the engine stands where it may go.
      if (!until([&] {
            return session_->limitMs() >= playback_.heardMs() &&
                   soundUpTo() >= session_->limitMs() * playback_.rate() / 1000;
          }))
        return false;
    }
    return true;
  }

  std::int64_t soundUpTo() const {
    if (playback_.first() < 0) return -1;
    return playback_.first() + static_cast<std::int64_t>(playback_.samples().size() / 2);
  }

  void showDue() {
    std::vector<host::PixelRect> changed;
    while (const host::Picture* p = session_->due(session_->positionMs())) {
      inPlace_ += p->inPlace;
      shown_.apply(*p, &changed);
      session_->pop();
    }
  }

 private:
  std::unique_ptr<host::Session> session_;
  TestPlayback playback_;
  host::ShownScreen shown_{kWidth, kHeight};
  int inPlace_ = 0;
};

// The capture tool's screenshot at `ms` and its sound, for `recording`.
struct Reference {
  e2e::Image picture;
  e2e::Image later;                 // at `laterMs`, when asked for
  std::vector<std::int16_t> sound;  // from the start
};

Reference capture(const std::string& recording, std::int64_t ms, std::int64_t seconds,
                  std::int64_t laterMs = -1) {
  Reference ref;
  e2e::TempDir dir;
  std::vector<std::string> args = {
      "--seconds",    std::to_string(seconds),
      "--screenshot", host::formatSeconds(ms) + ":" + dir.file("at.png"),
      "--wav",        dir.file("all.wav")};
  if (laterMs >= 0) {
    args.insert(args.end(),
                {"--screenshot", host::formatSeconds(laterMs) + ":" + dir.file("later.png")});
  }
  if (!recording.empty()) {
    std::ofstream(dir.file("rec.txt")) << recording;
    args.insert(args.end(), {"--input", dir.file("rec.txt")});
  }
  std::string errors;
  EXPECT_EQ(e2e::runCapture(args, &errors), 0) << errors;
  EXPECT_TRUE(e2e::readPng(dir.file("at.png"), &ref.picture, &errors)) << errors;
  if (laterMs >= 0) {
    EXPECT_TRUE(e2e::readPng(dir.file("later.png"), &ref.later, &errors)) << errors;
  }
  const std::string wav = zftest::readFile(dir.file("all.wav"));
  if (wav.size() > 44) {
    ref.sound.resize((wav.size() - 44) / 2);
    std::memcpy(ref.sound.data(), wav.data() + 44, ref.sound.size() * 2);
  }
  return ref;
}

long differingPixels(const host::ConstPixels& shown, const e2e::Image& expected) {
  if (shown.width != expected.width || shown.height != expected.height) return -1;
  long differing = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x)
      differing += (shown.pixels[y * shown.stridePixels + x] & 0xffffff) != expected.at(x, y);
  }
  return differing;
}

// Some input: the start button by hand, clicks, a key and a drag.
const char* const kRecording =
    "# zanfir recording 1\n"
    "2.5 start\n"
    "9.7 click 300 200\n"
    "12.04 keydown Space\n"
    "12.1 keyup Space\n"
    "14 drag 200 300 500 500\n"
    "21.33 move 40 40\n";

struct SeekCase {
  const char* name;
  const char* recording;
  std::vector<std::int64_t> path;  // seeks in order, each played on 300 ms
  std::int64_t lastSeek;           // the one compared with the capture
};

TEST(ViewerSeek, LandsExactlyWhereAnUninterruptedRunIs) {
  const SeekCase cases[] = {
      {"forward from the start", "", {}, 33010},
      {"back", "", {41000}, 5000},
      {"to 0 from far on", "", {26000}, 0},
      {"one tick on, then one back", "", {18000, 18020}, 18000},
      {"before the start click", kRecording, {}, 600},
      {"forward, with a recording", kRecording, {}, 24680},
      {"back into the recording", kRecording, {30000}, 13000},
      {"to just before an input", kRecording, {20000}, 9699},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    Viewer viewer(c.recording);
    for (std::int64_t ms : c.path) {
      ASSERT_TRUE(viewer.seek(ms));
      ASSERT_TRUE(viewer.playTo(ms + 300));
    }
    ASSERT_TRUE(viewer.seek(c.lastSeek));
    viewer.showDue();
    const Reference ref =
        capture(c.recording, c.lastSeek, std::max<std::int64_t>(c.lastSeek / 1000 + 3, 25),
                c.lastSeek + 1500);
    EXPECT_EQ(differingPixels(viewer.shown().view(), ref.picture), 0);
    // The sound from there on, as handed to the output, and the pictures
    // that came while it played.
    ASSERT_TRUE(viewer.playTo(c.lastSeek + 1500));
    viewer.showDue();
    EXPECT_EQ(differingPixels(viewer.shown().view(), ref.later), 0) << "played on";
    const TestPlayback& p = viewer.playback();
    ASSERT_EQ(p.first(), c.lastSeek * p.rate() / 1000);
    const std::size_t n = std::min<std::size_t>(p.samples().size(), 44100 * 2);
    ASSERT_GE(ref.sound.size(), static_cast<std::size_t>(p.first() * 2) + n);
    EXPECT_TRUE(
        std::equal(p.samples().begin(), p.samples().begin() + n, ref.sound.begin() + p.first() * 2))
        << "the sound from the seek on differs";
  }
}

TEST(ViewerSeek, AFarSeekLeavesAFewCheckpointsAndLandsExactly) {
  Viewer viewer("", false);
  ASSERT_TRUE(viewer.seek(91230));
  // One every 5 s would be eighteen.
  EXPECT_LE(viewer.session().checkpoints(), 12u);
  EXPECT_GE(viewer.session().checkpoints(), 8u);
  viewer.showDue();
  const Reference ref = capture("", 91230, 92);
  EXPECT_EQ(differingPixels(viewer.shown().view(), ref.picture), 0);
  // Back through the thinned ones, still exact.
  ASSERT_TRUE(viewer.seek(45670));
  viewer.showDue();
  EXPECT_EQ(differingPixels(viewer.shown().view(), capture("", 45670, 46).picture), 0);
}

TEST(ViewerSeek, ATracedRunWithSeeksWritesTheCapturesTraceOfItsRecording) {
  e2e::TempDir dir;
  host::SessionSetup setup;
  setup.engine.program = host::Program{WinMain, DataFileNames, sceneInForce};
  setup.engine.screen = {kWidth, kHeight};
  setup.engine.checkpointEveryMs = 5000;
  setup.engine.tracePath = dir.file("live.trace");
  std::string error;
  host::Script script;
  ASSERT_TRUE(script.addInputText(kRecording, "rec", &error)) << error;
  setup.replay = script.sorted();
  std::unique_ptr<host::Session> session = host::Session::start(setup, &error);
  ASSERT_TRUE(session) << error;
  TestPlayback playback;
  session->attach(&playback);
  const auto await = [&](auto done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done() && std::chrono::steady_clock::now() < end) {
      session->waitForEngine(20);
      session->poll();
      while (session->due(session->positionMs())) session->pop();
    }
    return done();
  };
  // Far on, back, on again, and closed there.
  for (std::int64_t ms : {40000, 11000, 26500}) {
    session->seek(ms);
    ASSERT_TRUE(await([&] { return session->ready(); })) << ms;
  }
  playback.setHeard(26700);
  ASSERT_TRUE(await([&] { return session->recording().empty() ? false : true; }));
  session->close();
  ASSERT_TRUE(await([&] { return session->ended(); }));
  EXPECT_TRUE(session->traceWritten());
  std::vector<host::InputEvent> events = session->recording();
  std::ofstream(dir.file("rec.txt")) << host::recordingText(events);
  std::string errors;
  ASSERT_EQ(
      e2e::runCapture({"--input", dir.file("rec.txt"), "--trace", dir.file("cap.trace")}, &errors),
      0)
      << errors;
  const std::string live = zftest::readFile(dir.file("live.trace"));
  EXPECT_NE(live.find("\"exit\""), std::string::npos);
  const std::string captured = zftest::readFile(dir.file("cap.trace"));
  std::size_t at = 0;
  while (at < live.size() && at < captured.size() && live[at] == captured[at]) ++at;
  const std::size_t line = live.rfind('\n', at) == std::string::npos ? 0 : live.rfind('\n', at) + 1;
  EXPECT_TRUE(live == captured) << "the traced run is not the capture of its recording from\n"
                                << live.substr(line, 200) << "\nwhere the capture has\n"
                                << captured.substr(line, 200) << "\n"
                                << host::recordingText(events);
}

TEST(ViewerSeek, SceneMarksAreWhereTheScenesChange) {
  Viewer viewer("");
  // Past the start click the song plays, and the scout finds the scenes
  // ahead of the run.
  ASSERT_TRUE(viewer.seek(2000));
  ASSERT_TRUE(viewer.until([&] {
    const auto& s = viewer.session().scenes();
    return s.size() > 6 && s[6] >= 0;
  }));
  const std::int64_t scene = viewer.session().scenes()[6];
  ASSERT_TRUE(viewer.seek(scene));
  EXPECT_EQ(g_sceneIndex, 0) << "the viewer's process never runs the program itself";
  const Reference ref = capture("", scene, scene / 1000 + 2);
  EXPECT_EQ(differingPixels(viewer.shown().view(), ref.picture), 0);
  // One tick before, the scene had not changed yet.
  const Reference before = capture("", scene - 1, scene / 1000 + 2);
  EXPECT_GT(differingPixels(viewer.shown().view(), before.picture), 0);
}

// Memory shared the way a display shares it: a System V segment, removed
// at once so that it goes with the last process to let go of it.
class SharedSegment {
 public:
  explicit SharedSegment(std::size_t bytes) {
    id_ = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id_ < 0) return;
    void* at = ::shmat(id_, nullptr, 0);
    ::shmctl(id_, IPC_RMID, nullptr);
    if (at != reinterpret_cast<void*>(-1)) pixels_ = static_cast<std::uint32_t*>(at);
  }
  ~SharedSegment() {
    if (pixels_) ::shmdt(pixels_);
  }
  int id() const { return id_; }
  std::uint32_t* pixels() const { return pixels_; }

 private:
  int id_ = -1;
  std::uint32_t* pixels_ = nullptr;
};

// Rows further apart than the screen is wide, as a display may lay them out.
constexpr int kSharedStride = kWidth + 16;

TEST(ViewerSharedScreen, DrawnWhereItIsShownTheRunIsTheCapturesAndGoesOnExactlyWithout) {
  // No scout: the checkpoints are the engine's own, left as it drew there.
  Viewer viewer(kRecording, false);
  SharedSegment segment(std::size_t{kSharedStride} * kHeight * 4);
  ASSERT_NE(segment.pixels(), nullptr) << "no shared memory";
  ASSERT_TRUE(viewer.shown().lend(segment.pixels(), kSharedStride));
  host::Session& session = viewer.session();
  ASSERT_TRUE(viewer.until([&] { return session.ready(); }));
  viewer.playback().setAudible(false);
  session.offerScreen(segment.id(), kSharedStride);
  // Stands still and lets go, there.
  const auto takeBack = [&] {
    session.setPaused(true);
    session.offerScreen(-1, 0);
    EXPECT_TRUE(session.takeScreenBack());
    viewer.showDue();
  };
  const auto resume = [&] {
    session.setPaused(false);
    viewer.showDue();
  };
  // Across the start click, a checkpoint (every 5 s) and the drag.
  ASSERT_TRUE(viewer.playTo(14200));
  EXPECT_GT(viewer.picturesInPlace(), 100) << "the engine did not draw in the shown screen";
  takeBack();
  const Reference ref = capture(kRecording, 14200, 25, 16000);
  EXPECT_EQ(differingPixels(viewer.shown().view(), ref.picture), 0) << "drawn in place";
  // On without it, from the screen it gave back.
  resume();
  const int inPlace = viewer.picturesInPlace();
  ASSERT_TRUE(viewer.playTo(16000));
  EXPECT_EQ(viewer.picturesInPlace(), inPlace);
  viewer.showDue();
  EXPECT_EQ(differingPixels(viewer.shown().view(), ref.later), 0) << "given back";
  // Offered again, after pictures that came the usual way.
  session.offerScreen(segment.id(), kSharedStride);
  ASSERT_TRUE(viewer.playTo(18000));
  EXPECT_GT(viewer.picturesInPlace(), inPlace);
  takeBack();
  const Reference again = capture(kRecording, 18000, 25, 12000);
  EXPECT_EQ(differingPixels(viewer.shown().view(), again.picture), 0) << "drawn in place again";
  // A checkpoint left while the engine drew in the shown screen kept a
  // screen of its own: what the viewer draws there now (an overlay, say)
  // reaches no engine.
  for (int y = 0; y < kHeight; ++y)
    std::fill_n(segment.pixels() + std::size_t{kSharedStride} * y, kWidth, 0x123456u);
  resume();
  ASSERT_TRUE(viewer.seek(12000));
  viewer.showDue();
  EXPECT_EQ(differingPixels(viewer.shown().view(), again.later), 0) << "from a checkpoint";
}

TEST(ViewerSharedScreen, MemoryTooSmallForTheScreenIsNotUsed) {
  Viewer viewer(kRecording);
  SharedSegment segment(4096);
  ASSERT_NE(segment.pixels(), nullptr) << "no shared memory";
  host::Session& session = viewer.session();
  ASSERT_TRUE(viewer.until([&] { return session.ready(); }));
  viewer.playback().setAudible(false);
  session.offerScreen(segment.id(), kSharedStride);
  ASSERT_TRUE(viewer.playTo(3000));
  EXPECT_FALSE(session.screenLent());
  EXPECT_EQ(viewer.picturesInPlace(), 0);
  viewer.showDue();
  EXPECT_EQ(differingPixels(viewer.shown().view(), capture(kRecording, 3000, 25).picture), 0);
}

}  // namespace
