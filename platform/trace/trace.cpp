#include "platform/trace/trace.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>

namespace trace {
namespace {

struct Writer {
  std::FILE* file = nullptr;
  std::function<void(const std::string&)> sink;
  std::function<std::int64_t()> clockMs;
  bool failed = false;
};

std::mutex g_mutex;
std::unique_ptr<Writer> g_writer;
std::atomic<bool> g_active{false};

void appendInt(std::string& out, long long v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

void appendEscaped(std::string& out, const char* s, std::size_t n) {
  static const char* const kHex = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Bytes are 8-bit characters, not UTF-8: anything outside printable
        // ASCII is written as its Latin-1 code point.
        if (c < 0x20 || c >= 0x7f) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Emits one record, built by `body` after the "t" field, under the lock.
template <typename Body>
void emit(Body body) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_writer) return;
  // One buffer for every record: a trace has millions of them.
  static std::string line;
  line.assign("{\"t\": ");
  appendInt(line, g_writer->clockMs ? g_writer->clockMs() : 0);
  body(line);
  line += "}\n";
  if (g_writer->sink) {
    g_writer->sink(line);
  } else if (std::fwrite(line.data(), 1, line.size(), g_writer->file) != line.size()) {
    g_writer->failed = true;
  }
}

}  // namespace

Arg Arg::str(const char* s) {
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

void Arg::appendJson(std::string& out) const {
  switch (kind_) {
    case Kind::Int:
      appendInt(out, int_);
      break;
    case Kind::Real: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.9g", real_);
      out += buf;
      break;
    }
    case Kind::Null:
      out += "null";
      break;
    case Kind::Str:
      appendEscaped(out, str_.data(), str_.size());
      break;
    case Kind::Rect:
      out += '[';
      appendInt(out, rect_.left);
      out += ", ";
      appendInt(out, rect_.top);
      out += ", ";
      appendInt(out, rect_.right);
      out += ", ";
      appendInt(out, rect_.bottom);
      out += ']';
      break;
  }
}

bool active() {
  return g_active.load(std::memory_order_relaxed);
}

bool start(const std::string& path, std::function<std::int64_t()> clockMs, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write the trace file " + path;
    return false;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_writer = std::make_unique<Writer>();
  g_writer->file = f;
  g_writer->clockMs = std::move(clockMs);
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
  if (!g_writer) return true;
  bool ok = !g_writer->failed;
  if (g_writer->file && std::fclose(g_writer->file) != 0) ok = false;
  g_writer.reset();
  return ok;
}

void call(const char* name, std::initializer_list<Arg> args, const Arg& ret) {
  if (!active()) return;
  emit([&](std::string& line) {
    line += ", \"call\": ";
    appendEscaped(line, name, std::char_traits<char>::length(name));
    line += ", \"args\": [";
    bool first = true;
    for (const Arg& a : args) {
      if (!first) line += ", ";
      first = false;
      a.appendJson(line);
    }
    line += "], \"ret\": ";
    ret.appendJson(line);
  });
}

const char* tracedMessageName(UINT message) {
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
  emit([&](std::string& line) {
    line += ", \"deliver\": \"WndProc\", \"hwnd\": ";
    Arg::handle(window).appendJson(line);
    line += ", \"msg\": \"";
    line += name;
    line += "\", \"wParam\": ";
    Arg(static_cast<unsigned long long>(wParam)).appendJson(line);
    line += ", \"lParam\": ";
    // WM_CREATE carries the address of its creation record, which would make
    // two runs' traces differ; it is written as 0.
    Arg(message == WM_CREATE ? 0LL : static_cast<long long>(lParam)).appendJson(line);
  });
}

void deliverRowCallback() {
  if (!active()) return;
  emit([](std::string& line) { line += ", \"deliver\": \"RowCallback\""; });
}

void exitCode(int code) {
  if (!active()) return;
  emit([&](std::string& line) {
    line += ", \"exit\": ";
    appendInt(line, code);
  });
}

}  // namespace trace
