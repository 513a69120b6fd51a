/*
 * Writes a trace as one JSON object per line, into a file or into a sink function. Each record
 * starts with a "t" field from the caller's clock, or 0 when there is none. start or startTo
 * installs the single Writer under g_mutex and then sets g_active. call, deliverWndProc,
 * deliverRowCallback and exitCode first check active() without locking, then emit builds the
 * record in one shared Line under the same mutex. mark and resumeAt measure the file and cut it
 * back to an earlier length. stop closes and reports whether any write failed, and abandon drops
 * whatever is still unwritten.
 */
#include "platform/trace/trace.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace trace {
namespace {

struct Writer {
  std::FILE* file = nullptr;
  std::function<void(const std::string&)> sink;
  std::function<std::int64_t()> clockMs;
  // Set by any failed write or cut, and reported by stop.
  bool failed = false;
};

std::mutex g_mutex;
std::unique_ptr<Writer> g_writer;
// Read relaxed, without the lock, by every entry point. emit checks g_writer again under the lock,
// so a record that races with stop or abandon is dropped.
std::atomic<bool> g_active{false};

// One record as it is built. A trace has millions of them, so the text
// goes straight into a buffer that only ever grows, without std::string's
// checks on every piece.
class Line {
 public:
  void clear() { used_ = 0; }
  std::string_view text() const { return {buf_.data(), used_}; }
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    // N - 1 leaves out the literal's terminating NUL.
    put(literal, N - 1);
  }
  void put(const char* s, std::size_t n) {
    std::memcpy(room(n), s, n);
    used_ += n;
  }
  void put(char c) {
    *room(1) = c;
    ++used_;
  }
  void integer(long long v) {
    // 24 bytes hold any long long in decimal, sign included. used_ is set from the end that
    // to_chars returns.
    char* at = room(24);
    used_ = static_cast<std::size_t>(std::to_chars(at, at + 24, v).ptr - buf_.data());
  }

 private:
  char* room(std::size_t n) {
    if (buf_.size() - used_ < n) grow(n);
    return buf_.data() + used_;
  }
  // Doubles the buffer, or takes exactly what is needed when that is more, so appends stay cheap
  // on average.
  [[gnu::noinline]] void grow(std::size_t n) { buf_.resize(std::max(buf_.size() * 2, used_ + n)); }
  std::vector<char> buf_ = std::vector<char>(4096);
  std::size_t used_ = 0;
};

void putEscaped(Line& out, const char* s, std::size_t n) {
  static const char* const kHex = "0123456789abcdef";
  out.put('"');
  for (std::size_t i = 0; i < n; ++i) {
    // Plain runs go in whole.
    std::size_t plain = i;
    // Whatever the signedness of char, bytes from 0x7f up end a plain run and go to the escapes
    // below.
    while (plain < n && s[plain] >= 0x20 && s[plain] < 0x7f && s[plain] != '"' && s[plain] != '\\')
      ++plain;
    if (plain > i) {
      out.put(s + i, plain - i);
      i = plain;
      // Stops here, because s[n] would otherwise be read when the run reaches the end. Otherwise i
      // now points at the byte to escape, and the loop's ++i passes it afterwards.
      if (i == n) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out.put("\\\"");
        break;
      case '\\':
        out.put("\\\\");
        break;
      case '\n':
        out.put("\\n");
        break;
      case '\r':
        out.put("\\r");
        break;
      case '\t':
        out.put("\\t");
        break;
      default:
        // Bytes are 8-bit characters, not UTF-8: anything outside printable
        // ASCII is written as its Latin-1 code point.
        if (c < 0x20 || c >= 0x7f) {
          out.put("\\u00");
          out.put(kHex[c >> 4]);
          out.put(kHex[c & 15]);
        } else {
          out.put(static_cast<char>(c));
        }
    }
  }
  out.put('"');
}

// Emits one record, built by `body` after the "t" field, under the lock.
template <typename Body>
void emit(Body body) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_writer) return;
  // One buffer is reused for every record, and it is touched only while g_mutex is held.
  static Line line;
  line.clear();
  line.put("{\"t\": ");
  line.integer(g_writer->clockMs ? g_writer->clockMs() : 0);
  body(line);
  line.put("}\n");
  const std::string_view text = line.text();
  if (g_writer->sink) {
    // The sink gets a copy of the line, and nothing records whether it succeeds.
    g_writer->sink(std::string(text));
  } else if (!g_writer->file ||
             std::fwrite(text.data(), 1, text.size(), g_writer->file) != text.size()) {
    // Once a failed resumeAt has left no file, every later record marks the trace as failed.
    g_writer->failed = true;
  }
}

}  // namespace

Arg Arg::str(const char* s) {
  // A null string is written as JSON null rather than as "".
  if (!s) return null();
  Arg a(Kind::Str);
  a.str_ = s;
  return a;
}

Arg Arg::bytes(const char* s, int length) {
  if (!s) return null();
  Arg a(Kind::Str);
  if (length > 0) a.str_.assign(s, static_cast<std::size_t>(length));
  return a;
}

Arg Arg::rect(const RECT* r) {
  if (!r) return null();
  Arg a(Kind::Rect);
  a.rect_ = *r;
  return a;
}

struct ArgWriter {
  static void put(Line& out, const Arg& a) {
    switch (a.kind_) {
      case Arg::Kind::Int:
        out.integer(a.int_);
        break;
      case Arg::Kind::Real: {
        char buf[64];
        // Nine significant digits are enough to read a float back exactly.
        const int n = std::snprintf(buf, sizeof buf, "%.9g", a.real_);
        out.put(buf, static_cast<std::size_t>(n));
        break;
      }
      case Arg::Kind::Null:
        out.put("null");
        break;
      case Arg::Kind::Str:
        putEscaped(out, a.str_.data(), a.str_.size());
        break;
      case Arg::Kind::Rect:
        out.put('[');
        out.integer(a.rect_.left);
        out.put(", ");
        out.integer(a.rect_.top);
        out.put(", ");
        out.integer(a.rect_.right);
        out.put(", ");
        out.integer(a.rect_.bottom);
        out.put(']');
        break;
    }
  }
};

bool active() {
  return g_active.load(std::memory_order_relaxed);
}

bool start(const std::string& path, std::function<std::int64_t()> clockMs, std::string* error) {
  // The file is opened before the lock is taken, so a failure leaves the current writer as it was.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write the trace file " + path;
    return false;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_writer = std::make_unique<Writer>();
  g_writer->file = f;
  g_writer->clockMs = std::move(clockMs);
  // Set only once the writer is in place, so emit never finds the flag on without a writer.
  g_active = true;
  return true;
}

void startTo(std::function<void(const std::string&)> sink, std::function<std::int64_t()> clockMs) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_writer = std::make_unique<Writer>();
  g_writer->sink = std::move(sink);
  g_writer->clockMs = std::move(clockMs);
  g_active = true;
}

bool stop() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_active = false;
  // Returns true when no trace was started.
  if (!g_writer) return true;
  bool ok = !g_writer->failed;
  // fclose writes out what is still buffered, so a failure there also makes stop report false.
  if (g_writer->file && std::fclose(g_writer->file) != 0) ok = false;
  g_writer.reset();
  return ok;
}

std::int64_t mark() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // -1 when the trace goes to a sink, or when there is no trace.
  if (!g_writer || !g_writer->file) return -1;
  // Flushing first makes the offset include every record emitted so far.
  if (std::fflush(g_writer->file) != 0) g_writer->failed = true;
  // The descriptor's own offset: the stream's idea of it is kept per copy.
  return ::lseek(::fileno(g_writer->file), 0, SEEK_CUR);
}

bool resumeAt(std::int64_t length) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_writer || !g_writer->file || length < 0) return false;
  // Whatever the copy held unwritten belongs to the moment it was made, and
  // its stream remembers an offset that others have moved since: a new
  // stream on the same file starts where the file was cut.
  __fpurge(g_writer->file);
  // dup keeps the descriptor open past fclose. The file is then cut to length, the offset is moved
  // there, and a new stream is wrapped around it. On any failure the writer is left with no file
  // and marked failed.
  const int fd = ::dup(::fileno(g_writer->file));
  std::fclose(g_writer->file);
  g_writer->file = nullptr;
  if (fd < 0 || ::ftruncate(fd, length) != 0 || ::lseek(fd, length, SEEK_SET) != length ||
      !(g_writer->file = ::fdopen(fd, "wb"))) {
    if (fd >= 0) ::close(fd);
    g_writer->failed = true;
    return false;
  }
  return true;
}

void abandon() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_active = false;
  if (!g_writer) return;
  if (g_writer->file) {
    // Discards buffered records so that fclose does not write them.
    __fpurge(g_writer->file);
    std::fclose(g_writer->file);
  }
  g_writer.reset();
}

void call(const char* name, std::initializer_list<Arg> args, const Arg& ret) {
  if (!active()) return;
  emit([&](Line& line) {
    line.put(", \"call\": ");
    putEscaped(line, name, std::char_traits<char>::length(name));
    line.put(", \"args\": [");
    bool first = true;
    for (const Arg& a : args) {
      if (!first) line.put(", ");
      first = false;
      ArgWriter::put(line, a);
    }
    line.put("], \"ret\": ");
    ArgWriter::put(line, ret);
  });
}

const char* tracedMessageName(UINT message) {
  // Only these six messages are traced. Any other gives null, and deliverWndProc then writes
  // nothing.
  switch (message) {
    case WM_CREATE:
      return "WM_CREATE";
    case WM_COMMAND:
      return "WM_COMMAND";
    case WM_TIMER:
      return "WM_TIMER";
    case WM_PAINT:
      return "WM_PAINT";
    case WM_CLOSE:
      return "WM_CLOSE";
    case WM_DESTROY:
      return "WM_DESTROY";
    default:
      return nullptr;
  }
}

void deliverWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!active()) return;
  const char* name = tracedMessageName(message);
  if (!name) return;
  emit([&](Line& line) {
    line.put(", \"deliver\": \"WndProc\", \"hwnd\": ");
    ArgWriter::put(line, Arg::handle(window));
    line.put(", \"msg\": \"");
    line.put(name, std::char_traits<char>::length(name));
    line.put("\", \"wParam\": ");
    // wParam is written unsigned and lParam signed.
    ArgWriter::put(line, Arg(static_cast<unsigned long long>(wParam)));
    line.put(", \"lParam\": ");
    // WM_CREATE carries the address of its creation record, which would make
    // two runs' traces differ; it is written as 0.
    ArgWriter::put(line, Arg(message == WM_CREATE ? 0LL : static_cast<long long>(lParam)));
  });
}

void deliverRowCallback() {
  if (!active()) return;
  // A row callback record carries nothing but its "t" field.
  emit([](Line& line) { line.put(", \"deliver\": \"RowCallback\""); });
}

void exitCode(int code) {
  if (!active()) return;
  emit([&](Line& line) {
    line.put(", \"exit\": ");
    line.integer(code);
  });
}

}  // namespace trace
