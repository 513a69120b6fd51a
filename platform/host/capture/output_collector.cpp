/*
 * Gathers what a pipe delivers on a thread of its own, keeping up to `limit` bytes. run() reads
 * until end of file or an error and then closes the descriptor. The mutex lets any() look at the
 * text while reading goes on. finish() joins the thread and returns the text, marked with "[...]"
 * when bytes were dropped.
 */
#include "platform/host/capture/output_collector.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace host {

OutputCollector::OutputCollector(int fd, std::function<void()> onFirst, std::size_t limit)
    : fd_(fd), limit_(limit), onFirst_(std::move(onFirst)) {
  thread_ = std::thread([this] { run(); });
}

OutputCollector::~OutputCollector() {
  finish();
}

void OutputCollector::run() {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    {
      std::lock_guard lock(mutex_);
      // Never negative, because text_ never grows past limit_. With limit 16384 and 16000 bytes
      // kept, a 4096-byte read keeps only 384 bytes and sets cut_.
      const std::size_t room = limit_ - text_.size();
      const auto got = static_cast<std::size_t>(n);
      text_.append(buffer, got < room ? got : room);
      cut_ = cut_ || got > room;
    }
    // Called at most once: std::exchange clears it before the call, and the call is made outside
    // the lock.
    if (onFirst_) std::exchange(onFirst_, nullptr)();
  }
  ::close(fd_);
}

bool OutputCollector::any() {
  std::lock_guard lock(mutex_);
  return !text_.empty();
}

std::string OutputCollector::finish() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return cut_ ? text_ + "\n[...]\n" : text_;
}

}  // namespace host
