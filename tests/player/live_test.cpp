// The player on its own thread: SDL's dummy audio device, and the silent
// real-time output used when no device opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/player.h"
#include "platform/player/control.h"
#include "platform/player/engine.h"
#include "tests/player/modules.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_calls{0};
std::atomic<bool> g_offThread{false};
std::thread::id g_testThread;

void count(FMUSIC_MODULE*, unsigned char) {
  if (std::this_thread::get_id() != g_testThread) g_offThread = true;
  g_calls.fetch_add(1);
}

std::vector<player_test::RowStart> g_rows;
std::int64_t g_rowFrame = 0;
void recordRow(FMUSIC_MODULE* song, unsigned char row) {
  g_rows.push_back({g_rowFrame, row});
  count(song, row);
}

bool waitForCalls(int n) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (g_calls.load() < n && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return g_calls.load() >= n;
}

class LiveTest : public testing::Test {
 protected:
  void SetUp() override {
    player::setOutputMode(player::OutputMode::Device);
    player::useSoundDevice();
    g_calls = 0;
    g_offThread = false;
    g_testThread = std::this_thread::get_id();
  }
  void TearDown() override { FSOUND_Close(); }

  // Plays a song with a callback on every row, checks that callbacks come
  // from the output's thread, then frees the song and checks they stop.
  void playAndFree() {
    FMUSIC_MODULE* song =
        FMUSIC_LoadSong(player_test::writeModule(player_test::steadySong(), "live.s3m").c_str());
    ASSERT_NE(song, nullptr);
    FMUSIC_PlaySong(song);
    FMUSIC_SetRowCallback(song, count, 1);
    EXPECT_TRUE(waitForCalls(3));
    EXPECT_TRUE(g_offThread.load());
    ASSERT_EQ(FMUSIC_FreeSong(song), 1);
    const int afterFree = g_calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(g_calls.load(), afterFree);
  }
};

TEST_F(LiveTest, DeviceDeliversCallbacksUntilTheSongIsFreed) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);  // the first output is closed, not leaked
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const int buffer = player::Engine::instance().outputBufferFrames();
  RecordProperty("device_buffer_frames", buffer);
  EXPECT_GT(buffer, 0);
  playAndFree();
}

// SDL finds no device, or the program never linked one in.
TEST_F(LiveTest, WithoutADeviceItPlaysSilentlyInRealTime) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "SDL without a driver" : "no device linked in");
    g_calls = 0;
    g_offThread = false;
    setenv("SDL_AUDIODRIVER", linked ? "no-such-driver" : "dummy", 1);
    if (!linked) player::Engine::instance().setDeviceOpener(nullptr);
    testing::internal::CaptureStderr();
    const std::int64_t frames0 = player::framesMixed();
    const auto t0 = Clock::now();
    // How early each callback came, measured against its row's first frame.
    double earliest = 1;
    player::Engine::instance().setRowObserver([&](std::int64_t frame) {
      const double due = static_cast<double>(frame - frames0) / 44100;
      earliest = std::min(earliest, std::chrono::duration<double>(Clock::now() - t0).count() - due);
    });
    ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no audio device"), std::string::npos) << err;
    playAndFree();
    FSOUND_Close();
    player::Engine::instance().setRowObserver(nullptr);
    // Paced by the clock: never more than a quarter second ahead of the time
    // that has passed, and no callback before its row is due.
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_LE(player::framesMixed() - frames0,
              static_cast<std::int64_t>(elapsed * 44100) + 44100 / 4 + 1);
    EXPECT_GE(earliest, 0.0) << "a callback came before its row was due";
  }
}

// Nobody hears the silent output, and its song must take the course the
// heard song takes: rows looped over themselves included.
TEST_F(LiveTest, WithoutADeviceRowsComeWhereTheHeardSongHasThem) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const zf::s3m::Module module = player_test::loopSong();
  const std::vector<player_test::RowStart> reference = player_test::referenceRows(
      zf::s3m::Write(module), 44100, 44100 * 2, player_test::restartingRows(player_test::loopSong));
  std::vector<player_test::RowStart>& seen = g_rows;  // the output's until it closes
  seen.clear();
  player::Engine::instance().setRowObserver([](std::int64_t f) { g_rowFrame = f; });
  testing::internal::CaptureStderr();
  ASSERT_EQ(FSOUND_Init(44100, 32, 0), 1);
  testing::internal::GetCapturedStderr();
  FMUSIC_MODULE* song = FMUSIC_LoadSong(player_test::writeModule(module, "silent.s3m").c_str());
  ASSERT_NE(song, nullptr);
  FMUSIC_PlaySong(song);
  FMUSIC_SetRowCallback(song, recordRow, 1);
  const int rows = 24;
  EXPECT_TRUE(waitForCalls(rows));
  FMUSIC_FreeSong(song);
  FSOUND_Close();
  player::Engine::instance().setRowObserver(nullptr);
  ASSERT_GE(seen.size(), static_cast<std::size_t>(rows));
  ASSERT_GE(reference.size(), static_cast<std::size_t>(rows));
  seen.resize(rows);
  const std::int64_t origin = seen.front().frame;
  for (player_test::RowStart& r : seen) r.frame -= origin;
  EXPECT_EQ(seen, std::vector<player_test::RowStart>(reference.begin(), reference.begin() + rows));
}

}  // namespace
