/*
 * Reads an --input file whole into a string. It opens the file, rejects directories and anything
 * but regular files and pipes, and rejects oversized regular files before reading. Then it reads
 * in 64 KiB chunks, checking the limit again as the text grows. Fd closes the descriptor on every
 * return.
 */
#include "platform/host/capture/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool readInputFile(const std::string& path, std::string* text, std::string* error) {
  const auto fail = [&](const std::string& why) {
    *error = path + ": " + why;
    return false;
  };
  // O_CLOEXEC keeps the descriptor from being inherited across exec.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(std::string("cannot be read: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return fail(std::string("cannot be read: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("is a directory, not a file of input events");
  // Devices are refused: /dev/zero or a disk would never end, or end late.
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    return fail("is not a regular file or a pipe");
  }
  // kMaxInputBytes >> 20 turns 16u << 20 bytes into the 16 shown in the message.
  const std::string tooLarge =
      "is larger than " + std::to_string(kMaxInputBytes >> 20) + " MB, the most --input reads";
  if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > kMaxInputBytes) {
    return fail(tooLarge);
  }
  text->clear();
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    // A file that grows while read, or a pipe, is held to the same limit.
    if (text->size() + static_cast<std::size_t>(n) > kMaxInputBytes) return fail(tooLarge);
    text->append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace host
