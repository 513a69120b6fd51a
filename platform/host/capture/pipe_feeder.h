// Writes byte blocks into a pipe from a thread of its own, so the caller
// never waits on the reader. A block may be repeated without a copy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class PipeFeeder {
 public:
  using Block = std::shared_ptr<const std::vector<unsigned char>>;

  // Takes the descriptor; with `maxBlocks` 0 the queue has no bound,
  // otherwise push() waits while that many distinct blocks are queued.
  PipeFeeder(int fd, std::size_t maxBlocks);
  ~PipeFeeder();
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

  void push(Block block);
  // The last block pushed, once more; false if there was none.
  bool repeat();
  // Takes no more blocks: the pipe closes once the queue is written.
  void end();
  // end(), then waits for the pipe to close; whether every write succeeded.
  // After a failed write the rest is dropped.
  bool finish();

 private:
  struct Item {
    Block block;
    std::size_t times = 1;
  };
  void run();

  int fd_;
  const std::size_t maxBlocks_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Item> queue_;
  Block last_;
  bool ending_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace host
