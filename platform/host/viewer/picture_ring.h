// Memory the viewer and its engine both map, for the pixels of pictures:
// the engine writes each picture's rows once, and the viewer copies them
// straight to the window, instead of both copying them through the socket.
// The viewer takes them in the order they were written and says how far it
// is done; what does not fit goes through the socket as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

class PictureRing {
 public:
  // A new ring of `size` bytes; null if the system gives none.
  static std::unique_ptr<PictureRing> create(std::size_t size);
  // Maps the ring behind `fd`, which it takes; null if that fails.
  static std::unique_ptr<PictureRing> map(int fd);
  ~PictureRing();
  PictureRing(const PictureRing&) = delete;
  PictureRing& operator=(const PictureRing&) = delete;

  int fd() const { return fd_; }
  std::size_t size() const { return size_; }
  // Where a position in the ring's running count of bytes lies.
  std::uint8_t* at(std::int64_t position) const {
    return base_ + static_cast<std::size_t>(position) % size_;
  }
  // The writer's side: the position `bytes` may be written at in one piece,
  // with everything before `freed` taken by the reader; -1 when they do not
  // fit now.
  std::int64_t reserve(std::size_t bytes, std::int64_t freed);

 private:
  PictureRing(int fd, std::uint8_t* base, std::size_t size) : fd_(fd), base_(base), size_(size) {}

  int fd_;
  std::uint8_t* base_;
  std::size_t size_;
  std::int64_t next_ = 0;  // the writer's next position
};

}  // namespace host
