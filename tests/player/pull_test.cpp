// The player in Pull mode: the host decides when samples are mixed, so every
// row callback can be checked against the frame where its row starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/player.h"
#include "platform/player/control.h"
#include "platform/player/engine.h"
#include "platform/player/row_stream.h"
#include "platform/trace/trace.h"
#include "tests/player/modules.h"
#include "tests/support/trace_reader.h"

namespace {

using player_test::RowStart;

// Records one row callback. The frame is the one the row observer last reported, and `who` tells
// recordA from recordB. The defaulted == compares all four fields, so a delivery for the wrong
// song or from the wrong callback fails.
struct Delivery {
  std::int64_t frame;
  int row;
  FMUSIC_MODULE* song;
  char who;
  bool operator==(const Delivery&) const = default;
};
// gtest uses this to print failures; it leaves out the song pointer.
void PrintTo(const Delivery& d, std::ostream* os) {
  *os << d.who << " row " << d.row << " at " << d.frame;
}

// Row callbacks are plain function pointers with no context, so what they record has to live in
// globals.
std::vector<Delivery> g_deliveries;
// SetUp's row observer sets this, and recordA copies it. A delivery therefore carries the right
// frame only if the observer is told before the callback runs.
std::int64_t g_observed = -1;
// An optional hook that recordA runs after recording, so a test can act from inside a callback.
// SetUp and TearDown reset it.
std::function<void(FMUSIC_MODULE*)> g_onRow;

void recordA(FMUSIC_MODULE* song, unsigned char row) {
  g_deliveries.push_back({g_observed, row, song, 'A'});
  if (g_onRow) g_onRow(song);
}
// recordB has no hook; it only lets a test tell a replacement callback from the first one.
void recordB(FMUSIC_MODULE* song, unsigned char row) {
  g_deliveries.push_back({g_observed, row, song, 'B'});
}

// Every test starts in Pull mode at 44100 Hz with 32 channels. Songs loaded through load are freed
// in TearDown, so a test that frees one itself clears songs_ to keep it from being freed twice.
class PullTest : public testing::Test {
 protected:
  void SetUp() override {
    player::setOutputMode(player::OutputMode::Pull);
    player::setRowObserver([](std::int64_t frame) { g_observed = frame; });
    g_deliveries.clear();
    g_onRow = nullptr;
    ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
  }
  void TearDown() override {
    for (FMUSIC_MODULE* song : songs_) FMUSIC_FreeSong(song);
    FSOUND_Close();
    player::setRowObserver(nullptr);
    g_onRow = nullptr;
  }

  // A failed load only fails the expectation and still returns null into songs_; FreeSong refuses
  // null and returns 0.
  FMUSIC_MODULE* load(const zf::s3m::Module& module, const std::string& name = "song.s3m") {
    FMUSIC_MODULE* song = FMUSIC_LoadSong(player_test::writeModule(module, name).c_str());
    EXPECT_NE(song, nullptr);
    songs_.push_back(song);
    return song;
  }

  // Pulls `frames` frames in pieces of the sizes `next` gives.
  std::vector<std::int16_t> pullFrames(
      std::int64_t frames,
      const std::function<std::size_t()>& next = [] { return std::size_t{512}; }) {
    // Filling with 0x5555 keeps a part that pull left unwritten from passing as silence. `next`
    // must not return 0, or the loop never ends. For example, 1000 frames in 512-frame pieces are
    // pulled as 512 then 488.
    std::vector<std::int16_t> out(2 * frames, 0x5555);
    std::int64_t done = 0;
    while (done < frames) {
      std::size_t n = std::min<std::int64_t>(next(), frames - done);
      player::pull(out.data() + 2 * done, n);
      done += static_cast<std::int64_t>(n);
    }
    return out;
  }

  // Deliveries so far, with frames counted from `origin`.
  std::vector<Delivery> deliveriesSince(std::int64_t origin) {
    // The copy leaves g_deliveries with its absolute frames.
    std::vector<Delivery> out = g_deliveries;
    for (Delivery& d : out) d.frame -= origin;
    return out;
  }

  std::vector<FMUSIC_MODULE*> songs_;
};

// rowstep goes to FMUSIC_SetRowCallback; only rows divisible by it are expected.
struct RowCase {
  const char* name;
  zf::s3m::Module (*module)();
  int rate;
  int rowstep;
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.name;
}

class RowCallbackTest : public PullTest, public testing::WithParamInterface<RowCase> {};

// Whoever hears it, the song takes the same course: every row played, a row
// started again at once included, gets its callback at its first frame.
TEST_P(RowCallbackTest, FiresAtTheFirstFrameOfEveryRowOfTheStep) {
  const RowCase& c = GetParam();
  // The test pulls 30 seconds of frames at the case's rate.
  const std::int64_t frames = std::int64_t{c.rate} * 30;
  const std::vector<RowStart> reference = player_test::referenceRows(
      zf::s3m::Write(c.module()), c.rate, frames, player_test::restartingRows(c.module));
  for (const player::OutputMode mode :
       {player::OutputMode::Pull, player::OutputMode::PullUnheard}) {
    SCOPED_TRACE(mode == player::OutputMode::Pull ? "heard" : "unheard");
    player::setOutputMode(mode);
    ASSERT_EQ(FSOUND_Init(c.rate, 32, 0), 1);
    g_deliveries.clear();
    FMUSIC_MODULE* song = load(c.module());
    std::vector<Delivery> expected;
    for (const RowStart& r : reference)
      if (r.row % c.rowstep == 0) expected.push_back({r.frame, r.row, song, 'A'});
    // At least 21 expected rows keep a short or empty reference from passing trivially.
    ASSERT_GT(expected.size(), 20u);

    // The origin is taken before PlaySong, so expected frames count from the song's start.
    const std::int64_t origin = player::framesMixed();
    ASSERT_EQ(FMUSIC_PlaySong(song), 1);
    ASSERT_EQ(FMUSIC_SetRowCallback(song, recordA, c.rowstep), 1);
    const std::vector<std::int16_t> samples = pullFrames(frames);
    EXPECT_EQ(deliveriesSince(origin), expected);
    EXPECT_EQ(player::Engine::instance().inexactRows(), 0);
    EXPECT_EQ(player::framesMixed() - origin, frames);
    const bool silent = std::all_of(samples.begin(), samples.end(), [](auto v) { return v == 0; });
    // The heard mode must make sound, and the unheard mode must make none while keeping the same
    // rows.
    EXPECT_EQ(silent, mode == player::OutputMode::PullUnheard);
    // This song is freed here and songs_ is cleared, so TearDown does not free it again.
    FMUSIC_FreeSong(song);
    songs_.clear();
  }
}

// The cases cover rates from 8000 to 96000 Hz and steps 1 to 4. Each case's name becomes its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Songs, RowCallbackTest,
    testing::Values(RowCase{"steady", player_test::steadySong, 44100, 4},
                    RowCase{"steadyEveryRow8k", player_test::steadySong, 8000, 1},
                    RowCase{"tempoAndSpeed", player_test::tempoSong, 44100, 1},
                    RowCase{"tempoAndSpeed48k", player_test::tempoSong, 48000, 4},
                    RowCase{"breakToMiddleRow", player_test::breakSong, 44100, 1},
                    RowCase{"jumpBack", player_test::jumpSong, 22050, 2},
                    RowCase{"jumpBack96k", player_test::jumpSong, 96000, 4},
                    RowCase{"loops", player_test::loopSong, 44100, 1},
                    RowCase{"loopsEveryFourth", player_test::loopSong, 48000, 4},
                    RowCase{"nestedLoops", player_test::nestedLoopSong, 44100, 1},
                    RowCase{"delays", player_test::delaySong, 44100, 1},
                    RowCase{"delays22k", player_test::delaySong, 22050, 2},
                    RowCase{"ordersMarkerAndSongLoop", player_test::orderSong, 44100, 1},
                    RowCase{"jumpToItself", player_test::selfJumpSong, 44100, 1}),
    [](const testing::TestParamInfo<RowCase>& test) { return test.param.name; });

// Another format, with other letters for the same loops, delays, breaks and
// jumps, and a quirk of its own.
TEST_F(PullTest, AModModuleLoopsDelaysAndJumpsAsLibopenmptPlaysIt) {
  const std::vector<std::uint8_t> bytes = player_test::modSong();
  // The file is written by hand because load only takes S3M modules.
  const std::string path = std::string(testing::TempDir()) + "/loops.mod";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const std::int64_t frames = 44100 * 20;
  // Row 7 of pattern 1 also has EE1, so each play lasts two rows' worth of ticks. At speed 4 and
  // the MOD default tempo of 125 that is 2 · 3528 = 7056 frames.
  const std::vector<RowStart> reference =
      player_test::referenceRows(bytes, 44100, frames, {{1, 2}, {1, 7, 2}});
  std::vector<int> firstRows;
  for (const RowStart& r : reference) firstRows.push_back(r.row);
  // Row 12's delay makes it longer but is no restart, so it appears only once.
  firstRows.resize(40);
  // Row 2 three times, then row 7 for ever.
  ASSERT_EQ(firstRows, (std::vector<int>{0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 8, 9, 10, 11,
                                         12, 13, 14, 15, 16, 17, 18, 19, 20, 0, 1, 2, 2,  2,
                                         3,  4,  5,  6,  7,  7,  7,  7,  7,  7, 7, 7}));
  for (const player::OutputMode mode :
       {player::OutputMode::Pull, player::OutputMode::PullUnheard}) {
    SCOPED_TRACE(mode == player::OutputMode::Pull ? "heard" : "unheard");
    player::setOutputMode(mode);
    ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
    g_deliveries.clear();
    FMUSIC_MODULE* song = FMUSIC_LoadSong(path.c_str());
    ASSERT_NE(song, nullptr);
    std::vector<Delivery> expected;
    // Every row is expected, since the step is 1.
    for (const RowStart& r : reference) expected.push_back({r.frame, r.row, song, 'A'});
    const std::int64_t origin = player::framesMixed();
    ASSERT_EQ(FMUSIC_PlaySong(song), 1);
    ASSERT_EQ(FMUSIC_SetRowCallback(song, recordA, 1), 1);
    pullFrames(frames);
    EXPECT_EQ(deliveriesSince(origin), expected);
    FMUSIC_FreeSong(song);
  }
}

// The reference above finds repeated rows by their length; this one is
// counted by hand.
TEST_F(PullTest, ARowLoopedOverItselfIsCalledBackOnEveryPlay) {
  FMUSIC_MODULE* song = load(player_test::loopSong());
  ASSERT_EQ(FMUSIC_PlaySong(song), 1);
  ASSERT_EQ(FMUSIC_SetRowCallback(song, recordA, 1), 1);
  // 2 seconds is 40 rows of 2205 frames.
  pullFrames(44100 * 2);  // rows of 0.05 s: the first pattern's loops
  std::vector<int> rows;
  for (const Delivery& d : g_deliveries) rows.push_back(d.row);
  // Cutting only when longer keeps a short list short, so it fails the comparison instead of being
  // padded.
  rows.resize(std::min<std::size_t>(rows.size(), 22));
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2,  3,  4, 4, 4,  4,  5, 6, 7,
                                    8, 9, 10, 11, 8, 9, 10, 11, 8, 9, 10}));
}

// The demo's own music, through its loop point.
TEST_F(PullTest, DemoModuleRowsComeAtTheirFirstFrame) {
  const std::string path = std::string(ZF_DATA_DIR) + "/sondrel4.s3m";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no " << path;
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  // 146 seconds at 44100 Hz.
  const std::int64_t frames = 44100 * 146;
  FMUSIC_MODULE* song = FMUSIC_LoadSong(path.c_str());
  songs_.push_back(song);
  std::vector<Delivery> expected;
  for (const RowStart& r : player_test::referenceRows(file, 44100, frames))
    if (r.row % 4 == 0) expected.push_back({r.frame, r.row, song, 'A'});
  // More than 200 rows at step 4 means the pull runs well past the first pattern.
  ASSERT_GT(expected.size(), 200u);

  const std::int64_t origin = player::framesMixed();
  FMUSIC_PlaySong(song);
  FMUSIC_SetRowCallback(song, recordA, 4);
  pullFrames(frames);
  EXPECT_EQ(deliveriesSince(origin), expected);
  EXPECT_EQ(player::Engine::instance().inexactRows(), 0);
}

// A mix nobody hears is made cheaply and thrown away: the song must run its
// course the same, and be heard again once wanted.
TEST(RowStreamTest, UnheardSongKeepsItsCourseAndIsHeardAgainWhenWanted) {
  const std::string path = player_test::writeModule(player_test::nestedLoopSong(), "unheard.s3m");
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  // The two streams read the same bytes: `heard` with true, `unheard` with false.
  std::unique_ptr<player::RowStream> heard = player::RowStream::open(file, true, nullptr);
  std::unique_ptr<player::RowStream> unheard = player::RowStream::open(file, false, nullptr);
  ASSERT_TRUE(heard && unheard);
  std::vector<std::int16_t> a(2 * 512), b(2 * 512);
  // Loud samples in `out`, and whether both streams cut the same pieces.
  auto play = [&](std::int64_t frames, long* loudUnheard, long* loudHeard) {
    // Both streams render 512-frame pieces in step. The lambda stops at the first piece where
    // their lengths or starting rows differ, and returns false.
    for (std::int64_t done = 0; done < frames;) {
      const player::RowStream::Piece p = heard->render(44100, a.data(), 512);
      const player::RowStream::Piece q = unheard->render(44100, b.data(), 512);
      if (p.frames != q.frames || p.rowAtStart != q.rowAtStart) return false;
      for (std::size_t i = 0; i < 2 * p.frames; ++i) {
        *loudHeard += a[i] != 0;
        *loudUnheard += b[i] != 0;
      }
      done += static_cast<std::int64_t>(p.frames);
    }
    return true;
  };
  long loudUnheard = 0, loudHeard = 0;
  ASSERT_TRUE(play(44100, &loudUnheard, &loudHeard)) << "the unheard song went its own way";
  EXPECT_GT(loudHeard, 0);
  EXPECT_EQ(loudUnheard, 0);
  unheard->setHeard(true);
  loudUnheard = loudHeard = 0;
  ASSERT_TRUE(play(44100, &loudUnheard, &loudHeard)) << "the song heard again went its own way";
  // Once heard, the second stream must be loud for more than half as many samples as the first,
  // and stand at the same position.
  EXPECT_GT(loudUnheard, loudHeard / 2);
  EXPECT_EQ(unheard->position(), heard->position());
}

TEST_F(PullTest, PieceSizesChangeNeitherSamplesNorCallbacks) {
  const std::int64_t frames = 44100 * 12;
  struct Run {
    std::vector<std::int16_t> samples;
    std::vector<Delivery> deliveries;
  };
  // Each run loads a fresh copy of tempoSong, so every piece size starts from the same state.
  auto run = [&](std::function<std::size_t()> next) {
    g_deliveries.clear();
    FMUSIC_MODULE* song = load(player_test::tempoSong());
    const std::int64_t origin = player::framesMixed();
    FMUSIC_PlaySong(song);
    FMUSIC_SetRowCallback(song, recordA, 1);
    Run r{pullFrames(frames, next), deliveriesSince(origin)};
    // Each run loads its own song, which may get another pointer, so the pointer is cleared before
    // comparing.
    for (Delivery& d : r.deliveries) d.song = nullptr;
    FMUSIC_FreeSong(song);
    songs_.clear();
    return r;
  };
  const Run reference = run([] { return std::size_t{512}; });
  ASSERT_GT(reference.deliveries.size(), 100u);
  // A fixed seed keeps the random piece sizes the same on every run.
  std::mt19937 random(7);
  const std::vector<std::pair<const char*, std::function<std::size_t()>>> sizes = {
      {"1", [] { return std::size_t{1}; }},
      {"7", [] { return std::size_t{7}; }},
      {"4096", [] { return std::size_t{4096}; }},
      {"random", [&] { return std::size_t{1 + random() % 3000}; }},
  };
  for (const auto& [name, next] : sizes) {
    SCOPED_TRACE(name);
    const Run r = run(next);
    // EXPECT_TRUE keeps a failure from printing both vectors of about a million samples.
    EXPECT_TRUE(r.samples == reference.samples);
    EXPECT_EQ(r.deliveries, reference.deliveries);
  }
}

TEST_F(PullTest, ANewCallbackReplacesTheOldOneAndStepZeroRemovesIt) {
  FMUSIC_MODULE* song = load(player_test::steadySong());
  FMUSIC_PlaySong(song);
  FMUSIC_SetRowCallback(song, recordA, 4);
  pullFrames(44100 * 2);
  const std::size_t before = g_deliveries.size();
  ASSERT_GT(before, 2u);
  // The new callback must replace recordA: every later delivery must come from recordB, on even
  // rows only.
  ASSERT_EQ(FMUSIC_SetRowCallback(song, recordB, 2), 1);
  pullFrames(44100 * 2);
  ASSERT_GT(g_deliveries.size(), before + 2);
  for (std::size_t i = before; i < g_deliveries.size(); ++i) {
    EXPECT_EQ(g_deliveries[i].who, 'B');
    EXPECT_EQ(g_deliveries[i].row % 2, 0);
  }
  for (int step : {0, -4}) {
    // Each round first reinstalls a live callback, so step 0 or a negative step has something to
    // remove. The call still returns 1.
    FMUSIC_SetRowCallback(song, recordA, 4);
    ASSERT_EQ(FMUSIC_SetRowCallback(song, recordA, step), 1);
    const std::size_t removed = g_deliveries.size();
    pullFrames(44100 * 2);
    EXPECT_EQ(g_deliveries.size(), removed) << "rowstep " << step;
  }
}

// The output may mix between PlaySong and SetRowCallback; the first row's
// callback then comes late rather than never.
TEST_F(PullTest, ACallbackInstalledDuringTheFirstRowStillGetsIt) {
  // The steady song's row is 6 ticks of 882 frames.
  const std::int64_t row = 5292;  // frames per row of the steady song
  struct Case {
    std::int64_t before;
    std::vector<std::pair<std::int64_t, int>> expected;  // frame, row
  };
  // Installed at frame 0, the callback gets row 0 at once. Installed 100 frames in, it gets row 0
  // late, at frame 100. Installed after row 1 has begun, it gets only row 4, at 4 · 5292.
  for (const Case& c : {Case{0, {{0, 0}, {4 * row, 4}}}, Case{100, {{100, 0}, {4 * row, 4}}},
                        Case{row + 100, {{4 * row, 4}}}}) {
    SCOPED_TRACE(c.before);
    g_deliveries.clear();
    FMUSIC_MODULE* song = load(player_test::steadySong());
    const std::int64_t origin = player::framesMixed();
    FMUSIC_PlaySong(song);
    pullFrames(c.before);
    FMUSIC_SetRowCallback(song, recordA, 4);
    // 5 · 5292 frames in total reaches just past row 4's start.
    pullFrames(5 * row - c.before);
    std::vector<std::pair<std::int64_t, int>> got;
    for (const Delivery& d : deliveriesSince(origin)) got.emplace_back(d.frame, d.row);
    EXPECT_EQ(got, c.expected);
    FMUSIC_FreeSong(song);
    songs_.clear();
  }
}

TEST_F(PullTest, PlayingAPlayingSongKeepsItsPlace) {
  FMUSIC_MODULE* song = load(player_test::tempoSong());
  FMUSIC_PlaySong(song);
  std::vector<std::int16_t> once = pullFrames(44100 * 6);

  // Only one song plays at a time, so playing `again` stops `song`, and `twice` holds only the
  // second copy.
  FMUSIC_MODULE* again = load(player_test::tempoSong(), "again.s3m");
  FMUSIC_PlaySong(again);
  std::vector<std::int16_t> twice = pullFrames(44100 * 3);
  // Calling PlaySong on a song that is already playing must not restart it. The 3 + 3 seconds must
  // therefore equal 6 seconds of a single play.
  ASSERT_EQ(FMUSIC_PlaySong(again), 1);
  std::vector<std::int16_t> rest = pullFrames(44100 * 3);
  twice.insert(twice.end(), rest.begin(), rest.end());
  EXPECT_TRUE(twice == once);
}

TEST_F(PullTest, PlayingAStoppedSongStartsItFromTheTop) {
  FMUSIC_MODULE* first = load(player_test::steadySong());
  FMUSIC_MODULE* second = load(player_test::jumpSong(), "second.s3m");
  // The callback is set before PlaySong, and it must still fire.
  FMUSIC_SetRowCallback(first, recordA, 1);
  FMUSIC_PlaySong(first);
  const std::int64_t origin1 = player::framesMixed();
  std::vector<std::int16_t> opening = pullFrames(44100 * 2);
  std::vector<Delivery> rows1 = deliveriesSince(origin1);

  FMUSIC_PlaySong(second);  // only one song plays: the first stops
  std::vector<std::int16_t> other = pullFrames(44100);
  // `second` has no callback and `first` is stopped, so no deliveries may be added.
  EXPECT_EQ(g_deliveries.size(), rows1.size());
  EXPECT_FALSE(other == std::vector<std::int16_t>(opening.begin(), opening.begin() + other.size()));

  g_deliveries.clear();
  FMUSIC_PlaySong(first);
  const std::int64_t origin2 = player::framesMixed();
  // Replaying `first` starts it from its first row, with the callback it kept. The sound and the
  // rows must match its first two seconds.
  EXPECT_TRUE(pullFrames(44100 * 2) == opening);
  EXPECT_EQ(deliveriesSince(origin2), rows1);
}

TEST_F(PullTest, NullAndFreedSongsAreRefusedByEveryCall) {
  FMUSIC_MODULE* freed = load(player_test::steadySong());
  ASSERT_EQ(FMUSIC_FreeSong(freed), 1);
  songs_.clear();
  // The freed pointer is passed as a plain value; every call must refuse it and return 0.
  for (FMUSIC_MODULE* song : {static_cast<FMUSIC_MODULE*>(nullptr), freed}) {
    EXPECT_EQ(FMUSIC_PlaySong(song), 0);
    EXPECT_EQ(FMUSIC_SetRowCallback(song, recordA, 4), 0);
    EXPECT_EQ(FMUSIC_FreeSong(song), 0);
  }
  std::vector<std::int16_t> out = pullFrames(4410);
  // With no valid song playing, the pull must be silent and produce no callbacks.
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_TRUE(g_deliveries.empty());
}

TEST_F(PullTest, UnloadableFilesGiveNullAndOneLineSayingWhy) {
  const std::string dir = testing::TempDir();
  const std::string corrupt = dir + "/corrupt.s3m";
  // 3000 bytes of 0x7f make the corrupt file.
  std::ofstream(corrupt, std::ios::binary) << std::string(3000, '\x7f');
  const std::string empty = dir + "/empty.s3m";
  std::ofstream(empty, std::ios::binary).flush();
  struct Case {
    std::string path;
    const char* reason;
  };
  // "No such file" and "Is a directory" are the system's texts for those errors.
  for (const Case& c : {Case{dir + "/absent.s3m", "No such file"}, Case{corrupt, "not a module"},
                        Case{empty, "not a module"}, Case{dir, "Is a directory"}}) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FMUSIC_LoadSong(c.path.c_str()), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // Each failure prints exactly one line, naming both the path and the reason.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_NE(err.find(c.path), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(FMUSIC_LoadSong(nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), false);
}

// libopenmpt plays what it can of a file cut short, without a word; the
// player says the file is damaged, once, and plays on.
TEST_F(PullTest, ADamagedModuleLoadsWithAWarning) {
  const std::vector<std::uint8_t> s3m = zf::s3m::Write(player_test::nestedLoopSong());
  const std::vector<std::uint8_t> mod = player_test::modSong();
  std::ifstream demoIn(std::string(ZF_DATA_DIR) + "/sondrel4.s3m", std::ios::binary);
  const std::vector<std::uint8_t> demo((std::istreambuf_iterator<char>(demoIn)), {});
  ASSERT_GT(demo.size(), 100000u);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* damage;  // null: none
  };
  const auto cut = [](const std::vector<std::uint8_t>& b, std::size_t n) {
    return std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
  };
  // A full 1084-byte header plus one 1024-byte pattern, plus 10 bytes, stops inside the second
  // pattern, which the message calls pattern 1. The MOD's sample data comes last, so dropping one
  // byte cuts sample 1's sound.
  const Case cases[] = {
      {"whole.s3m", s3m, nullptr},
      {"demo.s3m", demo, nullptr},
      {"whole.mod", mod, nullptr},
      {"demo-first-1000.s3m", cut(demo, 1000), "instrument 1"},
      {"sound-cut.s3m", cut(s3m, s3m.size() - 100), "instrument 1's sound"},
      {"short-of-a-byte.mod", cut(mod, mod.size() - 1), "sample 1's sound"},
      {"patterns-cut.mod", cut(mod, 1084 + 1024 + 10), "pattern 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(testing::TempDir()) + "/" + c.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    testing::internal::CaptureStderr();
    FMUSIC_MODULE* song = FMUSIC_LoadSong(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(song, nullptr) << err;
    songs_.push_back(song);
    // A whole file must load with nothing written to stderr.
    if (!c.damage) {
      EXPECT_EQ(err, "");
      continue;
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(path + " is damaged"), std::string::npos) << err;
    EXPECT_NE(err.find(c.damage), std::string::npos) << err;
  }
}

bool silent(const std::vector<std::int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

TEST_F(PullTest, FreeingThePlayingSongStopsCallbacksAndSound) {
  FMUSIC_MODULE* song = load(player_test::steadySong());
  FMUSIC_PlaySong(song);
  FMUSIC_SetRowCallback(song, recordA, 1);
  // The song is loud for its first second and has delivered some rows.
  EXPECT_FALSE(silent(pullFrames(44100)));
  const std::size_t before = g_deliveries.size();
  ASSERT_GT(before, 0u);
  ASSERT_EQ(FMUSIC_FreeSong(song), 1);
  songs_.clear();
  // After the free, sound and callbacks both stop at once.
  EXPECT_TRUE(silent(pullFrames(44100)));
  EXPECT_EQ(g_deliveries.size(), before);
}

TEST_F(PullTest, ACallbackMayFreeItsOwnSong) {
  FMUSIC_MODULE* song = load(player_test::steadySong());
  int calls = 0;
  g_onRow = [&](FMUSIC_MODULE* s) {
    if (++calls == 3) {
      // FreeSong is called from inside the third callback, and it must succeed.
      EXPECT_EQ(FMUSIC_FreeSong(s), 1);
    }
  };
  FMUSIC_PlaySong(song);
  FMUSIC_SetRowCallback(song, recordA, 1);
  std::vector<std::int16_t> out = pullFrames(44100 * 2);
  songs_.clear();
  // No callback follows the one that freed the song.
  EXPECT_EQ(calls, 3);
  // Silence from the third row on.
  const std::int64_t third = g_deliveries.at(2).frame - (player::framesMixed() - 44100 * 2);
  EXPECT_FALSE(silent({out.begin(), out.begin() + 2 * third}));
  EXPECT_TRUE(silent({out.begin() + 2 * third, out.end()}));
}

TEST_F(PullTest, InitRefusesUnusableArguments) {
  struct Case {
    int rate, channels, ok;
  };
  for (const Case& c : {Case{7999, 32, 0}, Case{192001, 32, 0}, Case{44100, 0, 0},
                        Case{-44100, 32, 0}, Case{8000, 1, 1}, Case{192000, 64, 1}}) {
    EXPECT_EQ(FSOUND_Init(c.rate, c.channels, 0), c.ok) << c.rate << " " << c.channels;
  }
}

TEST_F(PullTest, NothingPlayingPullsSilenceAndCountsIt) {
  const std::int64_t origin = player::framesMixed();
  EXPECT_TRUE(silent(pullFrames(1000)));
  // Silent frames still count toward framesMixed.
  EXPECT_EQ(player::framesMixed() - origin, 1000);
}

class FixedVersion : public player::Api {
 public:
  float getVersion() override { return 3.1f; }
  int init(int, int, unsigned) override { return 0; }
  FMUSIC_MODULE* loadSong(const char*) override { return nullptr; }
  int playSong(FMUSIC_MODULE*) override { return 0; }
  int setRowCallback(FMUSIC_MODULE*, FMUSIC_CALLBACK, int) override { return 0; }
  int freeSong(FMUSIC_MODULE*) override { return 0; }
  void close() override {}
};

TEST_F(PullTest, AnInstalledApiTakesTheCallsUntilRemoved) {
  FixedVersion fixed;
  // While it is installed, FSOUND_* calls go to it; nullptr gives them back to the player, whose
  // version is 3.2.
  player::setApi(&fixed);
  EXPECT_EQ(FSOUND_GetVersion(), 3.1f);
  EXPECT_EQ(FSOUND_Init(44100, 32, 0), 0);
  player::setApi(nullptr);
  EXPECT_EQ(FSOUND_GetVersion(), 3.2f);
}

TEST_F(PullTest, TraceShowsEveryCallAndEachDeliveryBeforeItRuns) {
  std::vector<std::string> lines;
  // A clock that always returns 0 makes every "t" 0, so the lines can be compared exactly.
  trace::startTo([&](const std::string& line) { lines.push_back(line); }, [] { return 0; });
  std::size_t linesAtCallback = 0;
  // Records how many lines were written when the first callback ran.
  g_onRow = [&](FMUSIC_MODULE*) {
    if (!linesAtCallback) linesAtCallback = lines.size();
  };
  const std::string path = player_test::writeModule(player_test::steadySong(), "traced.s3m");
  FSOUND_GetVersion();
  FSOUND_Init(44100, 32, 0);
  FMUSIC_MODULE* song = FMUSIC_LoadSong(path.c_str());
  FMUSIC_PlaySong(song);
  FMUSIC_SetRowCallback(song, recordA, 4);
  std::int16_t frame[2];
  // One frame is enough to deliver row 0.
  player::pull(frame, 1);
  FMUSIC_FreeSong(song);
  FSOUND_Close();
  // A call on a null song is traced too, with argument 0.
  FMUSIC_PlaySong(nullptr);
  trace::stop();

  // Songs are written as serial numbers, never as addresses, so that traces
  // repeat from run to run.
  ASSERT_GE(lines.size(), 3u);
  zftest::Record load;
  std::string error;
  ASSERT_TRUE(zftest::parseRecord(lines[2], &load, &error)) << error;
  ASSERT_TRUE(load.is("FMUSIC_LoadSong")) << lines[2];
  const std::string h = load.ret.raw;
  // The handle must differ from the pointer value and lie between 1 and 999.
  EXPECT_NE(h, std::to_string(reinterpret_cast<std::uintptr_t>(song)));
  EXPECT_LT(std::stoll(h), 1000);
  EXPECT_GT(std::stoll(h), 0);
  // 3.2f printed to nine significant digits is 3.20000005.
  const std::vector<std::string> expected = {
      R"({"t": 0, "call": "FSOUND_GetVersion", "args": [], "ret": 3.20000005})",
      R"({"t": 0, "call": "FSOUND_Init", "args": [44100, 32, 0], "ret": 1})",
      R"({"t": 0, "call": "FMUSIC_LoadSong", "args": [")" + path + R"("], "ret": )" + h + "}",
      R"({"t": 0, "call": "FMUSIC_PlaySong", "args": [)" + h + R"(], "ret": 1})",
      R"({"t": 0, "call": "FMUSIC_SetRowCallback", "args": [)" + h + R"(, 4], "ret": 1})",
      R"({"t": 0, "deliver": "RowCallback"})",
      R"({"t": 0, "call": "FMUSIC_FreeSong", "args": [)" + h + R"(], "ret": 1})",
      R"({"t": 0, "call": "FSOUND_Close", "args": [], "ret": null})",
      R"({"t": 0, "call": "FMUSIC_PlaySong", "args": [0], "ret": 0})",
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i] + "\n");
  // Six lines before the first callback means its "deliver" line was written before it ran.
  EXPECT_EQ(linesAtCallback, 6u);
}

}  // namespace
