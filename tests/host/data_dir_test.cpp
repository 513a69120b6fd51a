// Where the hosts look for the program's data files, against real folders.
#include "platform/host/data/data_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The files every candidate folder is checked for.
constexpr const char* kFiles[] = {"song.s3m", "card.bmp"};

TEST(DataDir, TakesTheFirstPlaceThatHoldsEveryFile) {
  const fs::path root = zftest::freshDir();
  // Folders holding both files, one of them, or none.
  const auto fill = [&](const std::string& dir, bool song, bool card) {
    fs::create_directories(root / dir);
    if (song) std::ofstream(root / dir / "song.s3m") << "s";
    if (card) std::ofstream(root / dir / "card.bmp") << "c";
  };
  fill("full", true, true);
  fill("env", true, true);
  fill("half", true, false);
  fill("empty", false, false);
  fill("inst/share/zanfir", true, true);  // an unpacked package: inst/bin/zanfir
  fill("bare/share/zanfir", false, false);
  fill("prefix", true, true);
  fill("build/data", true, true);  // a build tree: build/zanfir

  // Paths are below `root`; `looked` lists the places tried, in order.
  struct Case {
    // Paths are relative to root, and an empty string leaves that place unset. The option is
    // passed as typed, so "../env" resolves against current.
    const char *current, *option, *environment, *executable, *installed;
    const char* dir;
    std::vector<std::string> missing, looked;
    const char* what;
  } cases[] = {
      // clang-format off
      {"full", "", "env", "inst/bin/zanfir", "prefix", "full", {}, {"full"},
       "started where the files are"},
      {"full", "../env", "", "", "", "env", {}, {"env"},
       "--data wins over a complete current directory"},
      {"empty", "../half", "env", "inst/bin/zanfir", "prefix", "half", {"card.bmp"}, {"half"},
       "--data lacking a file is still used, and no other place is tried"},
      {"empty", "", "env", "inst/bin/zanfir", "prefix", "env", {}, {"empty", "env"},
       "ZANFIR_DATA when the current directory lacks them"},
      {"half", "", "env", "", "", "env", {}, {"half", "env"},
       "a folder with one file does not count while another has both"},
      {"empty", "", "half", "inst/bin/zanfir", "prefix", "inst/share/zanfir", {},
       {"empty", "half", "inst/share/zanfir"},
       "share/zanfir beside the program's folder"},
      {"empty", "", "", "bare/bin/zanfir", "prefix", "prefix", {},
       {"empty", "bare/share/zanfir", "prefix"},
       "the configured prefix"},
      {"empty", "", "", "build/zanfir", "", "build/data", {},
       {"empty", "share/zanfir", "build/data"},
       "the build tree's data folder last"},
      {"empty", "", "half", "bare/bin/zanfir", "bare/share/zanfir", "half", {"card.bmp"},
       {"empty", "half", "bare/share/zanfir", "bare/bin/data"},
       "none complete: the first with the most, each place looked at once"},
      {"empty", "", "", "bare/bin/zanfir", "", "empty", {"song.s3m", "card.bmp"},
       {"empty", "bare/share/zanfir", "bare/bin/data"},
       "nothing anywhere: where it started"},
      // clang-format on
  };
  for (const Case& c : cases) {
    DataPlaces places;
    places.current = root / c.current;
    places.option = c.option;
    // An empty string leaves the field unset, so findDataDir must skip that place.
    if (*c.environment) places.environment = (root / c.environment).string();
    if (*c.executable) places.executable = root / c.executable;
    if (*c.installed) places.installed = root / c.installed;
    // findDataDir returns the chosen folder, the files missing from it, and the places it tried,
    // in order.
    const DataLookup found = findDataDir(places, kFiles);
    EXPECT_EQ(found.dir, root / c.dir) << c.what;
    EXPECT_EQ(found.missing, c.missing) << c.what;
    std::vector<fs::path> looked;
    for (const std::string& l : c.looked) looked.push_back(root / l);
    // In the build-tree case, the executable build/zanfir gives root/share/zanfir, then
    // build/data. In the "none complete" case, installed equals the executable's share folder, and
    // that folder appears only once.
    EXPECT_EQ(found.looked, looked) << c.what;
  }
  // Removes the folders after all the cases.
  fs::remove_all(root);
}

}  // namespace
}  // namespace host
