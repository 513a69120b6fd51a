// Reading the API trace (JSON Lines) back into records, for every suite that
// looks at what a program called.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zftest {

// One JSON value of a record: a number, a string, null or an array.
struct Value {
  enum class Type { Null, Int, Real, Str, Array };
  Type type = Type::Null;
  std::int64_t i = 0;
  double real = 0;
  std::string s;  // a string's bytes, unescaped
  std::vector<Value> items;
  std::string raw;  // the value as written: 12, "a\n", [1, 2, 3, 4], null

  bool isNull() const { return type == Type::Null; }
};

struct Record {
  std::string line;  // as written, without its line feed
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
  // Every argument as written, for comparing with expected JSON tokens.
  std::vector<std::string> rawArgs() const;
};

// Parses one record (with or without its line feed); on malformed text
// returns false with the reason in `error`.
bool parseRecord(const std::string& line, Record* out, std::string* error);
// Parses a whole trace; on a malformed line returns false with the line
// number and reason in `error`.
bool parseTrace(const std::string& text, std::vector<Record>* out, std::string* error);
// Parses records collected one string each (as a trace sink receives them).
bool parseLines(const std::vector<std::string>& lines, std::vector<Record>* out,
                std::string* error);

// True if `line` is `pattern` with each '#' standing for one unsigned
// integer: for exact records whose handles belong to other layers.
bool matchesPattern(const std::string& pattern, const std::string& line);

}  // namespace zftest
