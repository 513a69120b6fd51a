/*
 * Backs the ring with a memfd sized by ftruncate and mapped shared, so any process given the fd
 * through map sees the same bytes. Positions are a running byte count that only grows; at() folds
 * a position into the buffer, and reserve compares positions with the reader's freed count so that
 * unread bytes are never handed out again.
 */
#include "platform/host/viewer/picture_ring.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::unique_ptr<PictureRing> PictureRing::create(std::size_t size) {
  const int fd = ::memfd_create("zanfir-pictures", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    return nullptr;
  }
  return map(fd);
}

std::unique_ptr<PictureRing> PictureRing::map(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<PictureRing>(new PictureRing(fd, static_cast<std::uint8_t*>(base), size));
}

PictureRing::~PictureRing() {
  ::munmap(base_, size_);
  ::close(fd_);
}

std::int64_t PictureRing::reserve(std::size_t bytes, std::int64_t freed) {
  if (bytes == 0 || bytes > size_) return -1;
  const auto size = static_cast<std::int64_t>(size_);
  std::int64_t position = next_;
  // A picture never wraps: the rest of the ring is skipped instead.
  const std::int64_t offset = position % size;
  // With size 100, next_ at 90 and 20 bytes, position jumps to 100; with freed at 0 that needs 120
  // bytes held, more than 100, so -1 is returned and next_ stays unchanged.
  if (offset + static_cast<std::int64_t>(bytes) > size) position += size - offset;
  if (position + static_cast<std::int64_t>(bytes) - freed > size) return -1;
  next_ = position + static_cast<std::int64_t>(bytes);
  return position;
}

}  // namespace host
