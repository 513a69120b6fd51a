// The demo on other people's music: whatever the module does with its rows,
// a run that keeps no sound must see the row callbacks a heard run sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/capture.h"
#include "tests/player/modules.h"

namespace e2e {
namespace {

struct Song {
  const char* name;
  zf::s3m::Module (*module)();
};

void PrintTo(const Song& s, std::ostream* os) {
  *os << s.name;
}

class OtherMusic : public testing::TestWithParam<Song> {};

TEST_P(OtherMusic, TheTraceIsTheSameWhetherOrNotTheSoundIsKept) {
  // The demo opens its song by name: a folder of its own holds this module
  // under that name, beside a copy of the picture.
  const std::string dir = zftest::freshDir(GetParam().name);
  zf::s3m::WriteFile(GetParam().module(), dir + "/sondrel4.s3m");
  std::filesystem::copy_file(std::string(ZF_DATA_DIR) + "/quimbel2.bmp", dir + "/quimbel2.bmp");
  std::string traces[2];
  for (int k = 0; k < 2; ++k) {
    std::vector<std::string> argv{ZF_CAPTURE, "--seconds", "20", "--trace", dir + "/trace.jsonl"};
    if (k == 1) argv.insert(argv.end(), {"--wav", dir + "/sound.wav"});
    const zftest::Outcome o = zftest::run(zftest::Invocation{argv, dir, {}, 300});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err.find("player:"), std::string::npos) << o.err;
    ASSERT_TRUE(readFile(dir + "/trace.jsonl", &traces[k]));
  }
  EXPECT_NE(traces[0].find("\"deliver\": \"RowCallback\""), std::string::npos);
  EXPECT_TRUE(traces[0] == traces[1]) << "the traces of a run with and without sound differ";
}

INSTANTIATE_TEST_SUITE_P(Modules, OtherMusic,
                         testing::Values(Song{"tempoAndSpeed", player_test::tempoSong},
                                         Song{"breakToMiddleRow", player_test::breakSong},
                                         Song{"jumpBack", player_test::jumpSong},
                                         Song{"loops", player_test::loopSong},
                                         Song{"nestedLoops", player_test::nestedLoopSong},
                                         Song{"delays", player_test::delaySong},
                                         Song{"ordersMarkerAndSongLoop", player_test::orderSong},
                                         Song{"jumpToItself", player_test::selfJumpSong}),
                         [](const testing::TestParamInfo<Song>& test) { return test.param.name; });

}  // namespace
}  // namespace e2e
