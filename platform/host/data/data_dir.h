// The program reads its data files by bare name from the current directory;
// a host started elsewhere changes into the folder that holds them first.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace host {

struct DataPlaces {
  std::filesystem::path current;     // where the program was started
  std::string option;                // --data DIR; when given, the only place
  std::string environment;           // ZANFIR_DATA; empty when unset
  std::filesystem::path executable;  // the running program's file; empty if unknown
  std::filesystem::path installed;   // share/zanfir under the configured prefix
};

struct DataLookup {
  std::filesystem::path dir;                  // where to run
  std::vector<std::string> missing;           // the files `dir` lacks
  std::vector<std::filesystem::path> looked;  // every place tried, in order
};

// The first place holding every file: --data alone when given; otherwise
// the current directory, ZANFIR_DATA, share/zanfir beside the executable's
// folder (an unpacked or moved tree), the configured prefix's share/zanfir,
// and the build tree's data folder beside the executable. When none holds
// them all, the first of those holding the most.
DataLookup findDataDir(const DataPlaces& places, std::span<const char* const> files);

// The places this process would use: its current directory, ZANFIR_DATA,
// its own executable and the configured prefix.
DataPlaces dataPlaces(const std::string& option);

// A paragraph for --help saying where the files are looked for; empty when
// there are none.
std::string dataFilesHelp(std::span<const char* const> files);

// Finds the folder, changes into it and warns on stderr of each missing
// file, naming where it looked. False, after one line saying why, when the
// folder cannot be entered.
bool enterDataDir(const char* program, const std::string& option,
                  std::span<const char* const> files);

}  // namespace host
