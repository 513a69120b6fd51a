/*
 * writeAll repeats ::write until every byte has gone. PipeFeeder queues blocks under a mutex, and
 * its thread writes them in order with the lock released, so push() never waits on the reader. The
 * thread closes the descriptor once the queue is empty after end(), or at the first failed write,
 * when the rest is discarded.
 */
#include "platform/host/capture/pipe_feeder.h"

#include <unistd.h>

#include <cerrno>

namespace host {

bool writeAll(int fd, const unsigned char* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as a failure, so the loop cannot spin without making progress.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

PipeFeeder::PipeFeeder(int fd) : fd_(fd) {
  thread_ = std::thread([this] { run(); });
}

PipeFeeder::~PipeFeeder() {
  finish();
}

void PipeFeeder::push(std::vector<unsigned char> block) {
  std::lock_guard lock(mutex_);
  if (failed_ || ending_) return;
  queue_.push_back(std::move(block));
  ready_.notify_one();
}

void PipeFeeder::run() {
  while (true) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    // The queue is empty here only once end() has been called, so every queued block is written
    // before the pipe closes.
    if (queue_.empty()) break;
    std::vector<unsigned char> block = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    if (!writeAll(fd_, block.data(), block.size())) {
      lock.lock();
      failed_ = true;
      queue_.clear();
      break;
    }
  }
  ::close(fd_);
}

void PipeFeeder::end() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  ready_.notify_one();
}

bool PipeFeeder::finish() {
  end();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return !failed_;
}

}  // namespace host
