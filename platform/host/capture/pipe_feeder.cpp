#include "platform/host/capture/pipe_feeder.h"

#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

bool writeAll(int fd, const unsigned char* p, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

PipeFeeder::PipeFeeder(int fd, std::size_t maxBlocks) : fd_(fd), maxBlocks_(maxBlocks) {
  thread_ = std::thread([this] { run(); });
}

PipeFeeder::~PipeFeeder() {
  finish();
}

void PipeFeeder::push(Block block) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return maxBlocks_ == 0 || failed_ || queue_.size() < maxBlocks_; });
  last_ = block;
  if (failed_ || ending_) return;
  queue_.push_back(Item{std::move(block)});
  ready_.notify_one();
}

bool PipeFeeder::repeat() {
  std::lock_guard lock(mutex_);
  if (!last_) return false;
  if (failed_ || ending_) return true;
  if (!queue_.empty() && queue_.back().block == last_) {
    ++queue_.back().times;
  } else {
    queue_.push_back(Item{last_});
    ready_.notify_one();
  }
  return true;
}

void PipeFeeder::run() {
  while (true) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) break;
    // Taken off one at a time, so repeat() can still add to the last item.
    Block block = queue_.front().block;
    const bool last = --queue_.front().times == 0;
    if (last) {
      queue_.pop_front();
      room_.notify_one();
    }
    const bool failed = failed_;
    lock.unlock();
    if (!failed && !writeAll(fd_, block->data(), block->size())) {
      lock.lock();
      failed_ = true;
      queue_.clear();
      room_.notify_all();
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
