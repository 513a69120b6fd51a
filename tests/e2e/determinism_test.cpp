// Two captures with the same options write the same bytes.
#include <gtest/gtest.h>

#include "tests/e2e/capture.h"

namespace e2e {
namespace {

TEST(Determinism, SameOptionsGiveIdenticalTraceScreenshotAndSound) {
  std::string files[2][3];
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    const std::vector<std::string> names{"trace.jsonl", "shot.png", "sound.wav"};
    std::string errors;
    // Long enough for the dancer to appear.
    ASSERT_EQ(runCapture({"--seconds", "12", "--trace", dir.file(names[0]), "--screenshot",
                          "11.5:" + dir.file(names[1]), "--wav", dir.file(names[2])},
                         &errors),
              0)
        << errors;
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(readFile(dir.file(names[f]), &files[k][f]));
  }
  for (int f = 0; f < 3; ++f) {
    ASSERT_FALSE(files[0][f].empty());
    EXPECT_EQ(files[0][f].size(), files[1][f].size()) << "file " << f;
    const auto diff = std::mismatch(files[0][f].begin(), files[0][f].end(), files[1][f].begin(),
                                    files[1][f].end());
    if (diff.first != files[0][f].end()) {
      const std::size_t at = static_cast<std::size_t>(diff.first - files[0][f].begin());
      ADD_FAILURE() << "file " << f << " differs at byte " << at << ":\n"
                    << files[0][f].substr(files[0][f].rfind('\n', at) + 1, 160) << "\n"
                    << files[1][f].substr(files[1][f].rfind('\n', at) + 1, 160);
    }
  }
}

// A run that only traces draws nothing and throws the music away; the program must
// not be able to tell.
TEST(Determinism, TheTraceIsTheSameWhetherOrNotPixelsAndSoundAreKept) {
  std::string traces[2];
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    std::vector<std::string> args{"--seconds", "120", "--trace", dir.file("trace.jsonl")};
    if (k == 1) {
      // The screen drawn for the screenshot, the music mixed for the WAV.
      args.insert(args.end(),
                  {"--screenshot", "119:" + dir.file("shot.png"), "--wav", dir.file("sound.wav")});
    }
    std::string errors;
    ASSERT_EQ(runCapture(args, &errors), 0) << errors;
    ASSERT_TRUE(readFile(dir.file("trace.jsonl"), &traces[k]));
  }
  ASSERT_GT(traces[0].size(), 1000000u);
  const auto diff =
      std::mismatch(traces[0].begin(), traces[0].end(), traces[1].begin(), traces[1].end());
  if (diff.first != traces[0].end() || diff.second != traces[1].end()) {
    const std::size_t at = static_cast<std::size_t>(diff.first - traces[0].begin());
    ADD_FAILURE() << "the traces differ at byte " << at << ":\n"
                  << traces[0].substr(traces[0].rfind('\n', at) + 1, 160) << "\n"
                  << traces[1].substr(traces[1].rfind('\n', at) + 1, 160);
  }
}

}  // namespace
}  // namespace e2e
