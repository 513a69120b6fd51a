// Running the real capture tool from the data directory and reading back
// what it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/trace_reader.h"

namespace e2e {

using zftest::readFile;
using zftest::Record;
using zftest::Value;

// A fresh folder of the test's own (see zftest::freshDir).
class TempDir {
 public:
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_ = zftest::freshDir();
};

// Runs zanfir-capture with `args` in the directory holding the demo's data
// files; returns its exit status (or -1 if it did not exit normally or ran
// out of time) and what it wrote on stderr.
int runCapture(const std::vector<std::string>& args, std::string* errors);

// A capture with a trace: `args` come after "--trace FILE".
struct Session {
  TempDir dir;
  int status = -1;
  std::string errors;
  std::vector<Record> trace;
};
// Fails the current test (returns false) if the tool fails or its trace
// cannot be read.
bool capture(const std::vector<std::string>& args, Session* run);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t at(int x, int y) const;  // 0x00RRGGBB
};
bool readPng(const std::string& path, Image* out, std::string* error);

// The screen point of a window's client origin, given its outer rectangle.
struct Point {
  int x = 0;
  int y = 0;
};
Point clientOrigin(int windowLeft, int windowTop);

}  // namespace e2e
