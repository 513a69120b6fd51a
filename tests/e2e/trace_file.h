// Reading the capture tool's API trace (JSON Lines) back into records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// One JSON value of a record: a number, a string, null or an array.
struct Value {
  enum class Kind { Null, Int, Real, Str, Array };
  Kind kind = Kind::Null;
  std::int64_t i = 0;
  double real = 0;
  std::string s;
  std::vector<Value> items;

  bool isNull() const { return kind == Kind::Null; }
};

struct Record {
  std::string line;  // as written
  std::int64_t t = 0;
  std::string call;  // a call, logged on return
  std::vector<Value> args;
  Value ret;
  std::string deliver;  // "WndProc" or "RowCallback", logged on entry
  std::int64_t hwnd = 0;
  std::string msg;
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
  bool isExit = false;
  int exitCode = 0;

  bool is(const char* name) const { return call == name; }
  bool delivers(const char* message) const { return deliver == "WndProc" && msg == message; }
  std::int64_t arg(std::size_t k) const { return k < args.size() ? args[k].i : 0; }
  const std::string& str(std::size_t k) const;
};

// Parses a whole trace; on a malformed line returns false with the line
// number and reason in `error`.
bool parseTrace(const std::string& text, std::vector<Record>* out, std::string* error);

}  // namespace e2e
