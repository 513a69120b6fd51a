/*
 * Finds the folder that holds the program's data files and makes it the working directory.
 * dataPlaces collects the candidate places from the process: its start directory, ZANFIR_DATA, the
 * path read from /proc/self/exe and the configured prefix. findDataDir makes each candidate
 * absolute, skips repeats, and keeps the first folder that lacks the fewest files. enterDataDir
 * runs both steps, changes directory and reports problems on stderr. dataFilesHelp describes the
 * same search order for --help.
 */
#include "platform/host/data/data_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace host {
namespace {

namespace fs = std::filesystem;

// Relative paths resolve against `base`, the start directory, not against whatever is current now.
// Normalizing makes one folder reached two ways compare equal in findDataDir's repeat check; for
// example, base /home/u and "data/" give /home/u/data.
fs::path absoluteFrom(const fs::path& base, const fs::path& p) {
  fs::path full = p.is_absolute() ? p : base / p;
  full = full.lexically_normal();
  // "dir/" reads better as "dir" in messages.
  if (!full.has_filename() && full.has_parent_path() && full != full.root_path()) {
    full = full.parent_path();
  }
  return full;
}

// The error_code overload means an absent or unreadable folder does not throw; instead, every file
// counts as missing there. Names keep the order of `files`.
std::vector<std::string> missingIn(const fs::path& dir, std::span<const char* const> files) {
  std::vector<std::string> missing;
  for (const char* name : files) {
    std::error_code ec;
    if (!fs::is_regular_file(dir / name, ec)) missing.emplace_back(name);
  }
  return missing;
}

std::string placeList(const std::vector<fs::path>& places) {
  std::string text;
  for (std::size_t i = 0; i < places.size(); ++i) {
    // Three places give "a, b or c"; one place has no separator at all.
    if (i > 0) text += i + 1 == places.size() ? " or " : ", ";
    text += places[i].string();
  }
  return text;
}

// Greedy word wrap, for help text.
std::string wrap(const std::string& text, std::size_t width) {
  std::string out, line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    // A line is only flushed when it is non-empty, so a word longer than `width` still gets a line
    // to itself and is never split.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // This skips the one space after a word. Runs of spaces yield empty words, which each add a
    // space.
    pos = end + 1;
  }
  return out + line + "\n";
}

}  // namespace

DataLookup findDataDir(const DataPlaces& places, std::span<const char* const> files) {
  DataLookup lookup;
  // With --data, that folder is the only one tried, and it is returned even when it lacks files.
  if (!places.option.empty()) {
    lookup.dir = absoluteFrom(places.current, places.option);
    lookup.looked.push_back(lookup.dir);
    lookup.missing = missingIn(lookup.dir, files);
    return lookup;
  }
  std::vector<fs::path> candidates{places.current};
  if (!places.environment.empty()) candidates.push_back(places.environment);
  if (!places.executable.empty()) {
    candidates.push_back(places.executable.parent_path() / ".." / "share" / "zanfir");
  }
  if (!places.installed.empty()) candidates.push_back(places.installed);
  if (!places.executable.empty()) candidates.push_back(places.executable.parent_path() / "data");
  for (const fs::path& candidate : candidates) {
    const fs::path dir = absoluteFrom(places.current, candidate);
    // A place already tried, such as a start directory that is also the installed folder, is
    // checked and listed only once.
    if (std::find(lookup.looked.begin(), lookup.looked.end(), dir) != lookup.looked.end()) {
      continue;
    }
    lookup.looked.push_back(dir);
    std::vector<std::string> missing = missingIn(dir, files);
    // The strict "<" keeps the earlier candidate on ties, so the search order decides between
    // equally incomplete folders.
    if (lookup.dir.empty() || missing.size() < lookup.missing.size()) {
      lookup.dir = dir;
      lookup.missing = std::move(missing);
    }
    if (lookup.missing.empty()) break;
  }
  return lookup;
}

DataPlaces dataPlaces(const std::string& option) {
  DataPlaces places;
  std::error_code ec;
  places.current = fs::current_path(ec);
  places.option = option;
  if (const char* env = std::getenv("ZANFIR_DATA")) places.environment = env;
  // On failure the path is cleared, which drops both executable-relative candidates in
  // findDataDir.
  places.executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) places.executable.clear();
  // The macro must be a string literal, because dataFilesHelp pastes it into adjacent literals.
  places.installed = ZF_INSTALLED_DATA_DIR;
  return places;
}

std::string dataFilesHelp(std::span<const char* const> files) {
  if (files.empty()) return {};
  std::string names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Gives "a, b and c", matching placeList but with "and".
    if (i > 0) names += i + 1 == files.size() ? " and " : ", ";
    names += files[i];
  }
  return "\n" + wrap("Data files: " + names +
                         " are read from the folder --data names; without it, from the first "
                         "of these that holds them all: the current directory, $ZANFIR_DATA, "
                         "../share/zanfir beside the program's folder, " ZF_INSTALLED_DATA_DIR
                         ", and the data folder beside the program (a build tree).",
                     78);
}

bool enterDataDir(const char* program, const std::string& option,
                  std::span<const char* const> files) {
  const DataPlaces places = dataPlaces(option);
  const DataLookup lookup = findDataDir(places, files);
  std::error_code ec;
  // If the process is already in the folder, no change is made, so ec stays clear.
  if (lookup.dir != places.current) fs::current_path(lookup.dir, ec);
  if (ec) {
    if (!option.empty()) {
      std::fprintf(stderr, "%s: --data: cannot change to %s: %s\n", program, option.c_str(),
                   ec.message().c_str());
    } else {
      std::fprintf(stderr, "%s: cannot change to %s: %s\n", program, lookup.dir.c_str(),
                   ec.message().c_str());
    }
    return false;
  }
  // The search is only described when a search took place. With --data, only the per-file lines
  // below appear.
  if (!lookup.missing.empty() && option.empty()) {
    std::fprintf(stderr,
                 "%s: warning: no folder holds every data file; looked in %s (--data DIR or "
                 "ZANFIR_DATA=DIR names another)\n",
                 program, placeList(lookup.looked).c_str());
  }
  for (const std::string& name : lookup.missing) {
    std::fprintf(stderr, "%s: warning: %s is not in %s; the demo runs without it\n", program,
                 name.c_str(), lookup.dir.c_str());
  }
  // Missing files only warn; only a failed change of directory returns false.
  return true;
}

}  // namespace host
