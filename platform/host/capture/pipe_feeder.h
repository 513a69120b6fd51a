// Writes byte blocks into a pipe from a thread of its own, so the caller
// never waits on the reader.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

// Writes all of `size` bytes, resuming after interruptions; false on error.
bool writeAll(int fd, const unsigned char* p, std::size_t size);

class PipeFeeder {
 public:
  // Takes the descriptor.
  explicit PipeFeeder(int fd);
  ~PipeFeeder();
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

  // Queued without limit.
  void push(std::vector<unsigned char> block);
  // Takes no more blocks: the pipe closes once the queue is written.
  void end();
  // end(), then waits for the pipe to close; whether every write succeeded.
  // After a failed write the rest is dropped.
  bool finish();

 private:
  void run();

  int fd_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::vector<unsigned char>> queue_;
  bool ending_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace host
