/*
 * Parses the trace's JSON Lines into Records. Parser moves a cursor pos_ through one line and
 * accepts one object with string keys and values that are strings, integers, reals, null or arrays
 * of these; only spaces and tabs count as whitespace. Each value keeps the exact text it came from
 * in raw, known keys fill Record fields, and other keys are dropped. parseRecord strips one line
 * feed; parseTrace splits text on line feeds and parseLines takes strings already split, and both
 * stop at the first bad record. matchesPattern compares a line with a template in which '#' stands
 * for a run of digits.
 */
#include "tests/support/trace_reader.h"

#include <cctype>
#include <cstdlib>
#include <utility>

namespace zftest {
namespace {

// A small JSON reader for the flat records the trace holds.
class Parser {
 public:
  // s_ is a reference, so the Parser must not outlive the string it was built on.
  explicit Parser(const std::string& line) : s_(line) {}

  bool record(Record* r, std::string* error) {
    skip();
    if (!eat('{')) return fail("expected '{'", error);
    // A comma is required between pairs but not before the first one. A trailing comma fails as
    // "bad key" because '}' parses as no value.
    for (bool first = true;; first = false) {
      skip();
      if (eat('}')) break;
      if (!first && !eat(',')) return fail("expected ','", error);
      Value key, value;
      if (!parse(&key) || key.type != Value::Type::Str) return fail("bad key", error);
      skip();
      if (!eat(':') || !parse(&value)) return fail("bad value of " + key.s, error);
      // A key that appears twice is assigned twice, so the last value wins.
      assign(r, key.s, value);
    }
    skip();
    if (pos_ != s_.size()) return fail("text after the record", error);
    return true;
  }

 private:
  // Each key reads only its own member of Value; a mismatched type such as "t": "x" yields 0 or an
  // empty string, not an error.
  static void assign(Record* r, const std::string& key, Value& v) {
    if (key == "t") r->t = v.i;
    if (key == "call") r->call = v.s;
    if (key == "args") r->args = std::move(v.items);
    if (key == "ret") r->ret = std::move(v);
    if (key == "deliver") r->deliver = v.s;
    if (key == "hwnd") r->hwnd = v.i;
    if (key == "msg") r->msg = v.s;
    if (key == "wParam") r->wParam = v.i;
    if (key == "lParam") r->lParam = v.i;
    if (key == "exit") {
      r->isExit = true;
      r->exitCode = static_cast<int>(v.i);
    }
  }

  bool fail(const std::string& why, std::string* error) {
    *error = why + " at column " + std::to_string(pos_ + 1);
    return false;
  }
  void skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool parse(Value* v) {
    skip();
    const std::size_t start = pos_;
    const bool ok = parseAt(v);
    // raw runs from the first non-blank character to the end of the value, so an array keeps its
    // inner spacing: "[1, -2, 3, 4]".
    if (ok) v->raw = s_.substr(start, pos_ - start);
    return ok;
  }

  bool parseAt(Value* v) {
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '"') return string(v);
    if (c == '[') {
      ++pos_;
      v->type = Value::Type::Array;
      skip();
      if (eat(']')) return true;
      do {
        v->items.emplace_back();
        if (!parse(&v->items.back())) return false;
        skip();
      } while (eat(','));
      return eat(']');
    }
    if (s_.compare(pos_, 4, "null") == 0) {
      pos_ += 4;
      v->type = Value::Type::Null;
      return true;
    }
    const char* begin = s_.c_str() + pos_;
    char* end = nullptr;
    const long long i = std::strtoll(begin, &end, 10);
    // The value is an Int only if strtoll consumed digits and no fraction or exponent follows;
    // "12" gives Int, and "3.25" falls through to strtod.
    if (end != begin && *end != '.' && *end != 'e' && *end != 'E') {
      v->type = Value::Type::Int;
      v->i = i;
      pos_ += static_cast<std::size_t>(end - begin);
      return true;
    }
    const double d = std::strtod(begin, &end);
    // Nothing numeric here either, for example '}' or a bare word such as t, so the value fails.
    if (end == begin) return false;
    v->type = Value::Type::Real;
    v->real = d;
    pos_ += static_cast<std::size_t>(end - begin);
    return true;
  }

  bool string(Value* v) {
    v->type = Value::Type::Str;
    ++pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        v->s += c;
        continue;
      }
      // A backslash at the very end of the line leaves the string unterminated.
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      switch (e) {
        case 'n':
          v->s += '\n';
          break;
        case 'r':
          v->s += '\r';
          break;
        case 't':
          v->s += '\t';
          break;
        case 'u': {
          // The trace writes bytes as Latin-1 code points.
          if (pos_ + 4 > s_.size()) return false;
          const long code = std::strtol(s_.substr(pos_, 4).c_str(), nullptr, 16);
          if (code > 0xff) return false;
          v->s += static_cast<char>(code);
          pos_ += 4;
          break;
        }
        default:
          // Other escapes, such as \" and \\, keep the character that follows the backslash.
          v->s += e;
      }
    }
    // The line ended before the closing quote.
    return false;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
};

}  // namespace

const std::string& Record::str(std::size_t k) const {
  static const std::string kNone;
  // An index out of range returns a static empty string, so the reference stays valid.
  return k < args.size() ? args[k].s : kNone;
}

std::vector<std::string> Record::rawArgs() const {
  std::vector<std::string> out;
  for (const Value& v : args) out.push_back(v.raw);
  return out;
}

bool parseRecord(const std::string& line, Record* out, std::string* error) {
  // Only one trailing line feed is removed; the line kept in Record::line is the text without it.
  const std::string one =
      !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
  Record r;
  if (!Parser(one).record(&r, error)) return false;
  r.line = one;
  *out = std::move(r);
  return true;
}

bool parseTrace(const std::string& text, std::vector<Record>* out, std::string* error) {
  std::size_t start = 0;
  // A final line feed ends the loop with start equal to the size, so "a\n" is one record and empty
  // text gives none. An empty line inside the text fails as a record.
  for (int line = 1; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Record r;
    std::string why;
    if (!parseRecord(text.substr(start, end - start), &r, &why)) {
      *error = "line " + std::to_string(line) + ": " + why;
      return false;
    }
    // Records go into out as they parse, so on failure out keeps the ones before the bad line.
    start = end + 1;
    out->push_back(std::move(r));
  }
  return true;
}

bool parseLines(const std::vector<std::string>& lines, std::vector<Record>* out,
                std::string* error) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    Record r;
    std::string why;
    if (!parseRecord(lines[k], &r, &why)) {
      *error = "record " + std::to_string(k) + ": " + why;
      return false;
    }
    out->push_back(std::move(r));
  }
  return true;
}

bool matchesPattern(const std::string& pattern, const std::string& line) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '#') {
      const std::size_t start = j;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])) != 0) ++j;
      if (j == start) return false;
      ++i;
    } else if (j < line.size() && pattern[i] == line[j]) {
      ++i;
      ++j;
    } else {
      return false;
    }
  }
  // The whole line must be used, so a trailing space fails.
  return j == line.size();
}

}  // namespace zftest
