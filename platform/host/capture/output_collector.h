// What a child process writes to a pipe (its error output), read on a
// thread of its own so the child never waits on it, and kept for a report.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class OutputCollector {
 public:
  // Takes the pipe's reading end. `onFirst` is called on the collector's
  // thread when the first bytes have come. At most `limit` bytes are kept;
  // the rest is read and dropped.
  OutputCollector(int fd, std::function<void()> onFirst, std::size_t limit = 16384);
  ~OutputCollector();
  OutputCollector(const OutputCollector&) = delete;
  OutputCollector& operator=(const OutputCollector&) = delete;

  // Whether anything has come yet.
  bool any();
  // Waits until the writers have closed the pipe (they have all ended) and
  // returns what they wrote.
  std::string finish();

 private:
  void run();

  const int fd_;
  const std::size_t limit_;
  std::function<void()> onFirst_;
  std::mutex mutex_;
  std::string text_;
  bool cut_ = false;
  std::thread thread_;
};

}  // namespace host
