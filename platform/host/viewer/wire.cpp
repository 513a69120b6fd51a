/*
 * Frames each message as an eight-byte Header (type, then body size) followed by the body,
 * gathered into one sendmsg that can also carry one descriptor by SCM_RIGHTS. receive() reads the
 * header and then the body through readAll(), which keeps the first descriptor to arrive and
 * closes any other; toWire() and fromWire() copy input events to and from the fixed-width Event
 * record.
 */
#include "platform/host/viewer/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::wire {
namespace {

struct Header {
  Type type;
  std::uint32_t size;
};

// A picture of a large screen is the largest message there is.
constexpr std::uint32_t kMaxBody = 256u << 20;

// Header and body in one call; `fd` goes with the first bytes.
bool writeAll(int socket, iovec* io, int count, int fd) {
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = io;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (fd >= 0) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // The descriptor rode on the first call; a retry after a partial write resends only the
    // remaining bytes.
    fd = -1;
    // Skips the pieces sent in full and trims the next one: with an 8-byte header and a 100-byte
    // body, a send of 20 bytes leaves the body at offset 12 with 88 bytes to go.
    while (count > 0 && static_cast<std::size_t>(n) >= io->iov_len) {
      n -= static_cast<ssize_t>(io->iov_len);
      ++io;
      --count;
    }
    if (count > 0) {
      io->iov_base = static_cast<std::uint8_t*>(io->iov_base) + n;
      io->iov_len -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

bool readAll(int socket, void* data, std::size_t size, int* fd) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    iovec io{p, size};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the other end closed, so the read fails.
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        int received = -1;
        std::memcpy(&received, CMSG_DATA(c), sizeof(int));
        // Only one descriptor per message is kept; any further ones, or any at all when the caller
        // wants none, are closed.
        if (fd && *fd < 0) {
          *fd = received;
        } else {
          ::close(received);
        }
      }
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Event toWire(const InputEvent& e) {
  Event out;
  out.ms = e.ms;
  out.kind = static_cast<std::int32_t>(e.kind);
  out.x = e.x;
  out.y = e.y;
  out.vk = e.vk;
  out.down = e.down ? 1 : 0;
  out.alt = e.alt ? 1 : 0;
  return out;
}

InputEvent fromWire(const Event& e) {
  InputEvent out;
  out.ms = e.ms;
  out.kind = static_cast<InputEvent::Kind>(e.kind);
  out.x = e.x;
  out.y = e.y;
  out.vk = e.vk;
  out.down = e.down != 0;
  out.alt = e.alt != 0;
  out.origin = "viewer";
  return out;
}

bool send(int socket, const Out& message, int fd) {
  Header header{message.type(), static_cast<std::uint32_t>(message.body().size())};
  iovec io[2] = {{&header, sizeof header},
                 {const_cast<std::uint8_t*>(message.body().data()), message.body().size()}};
  // A bodyless message goes as the header alone.
  return writeAll(socket, io, message.body().empty() ? 1 : 2, fd);
}

bool receive(int socket, Message* message) {
  Header header{};
  // Cleared so that readAll accepts the descriptor arriving with this message.
  message->fd = -1;
  if (!readAll(socket, &header, sizeof header, &message->fd)) return false;
  // A size this large is refused before the body is allocated.
  if (header.size > kMaxBody) return false;
  message->type = header.type;
  message->body.resize(header.size);
  return readAll(socket, message->body.data(), header.size, &message->fd);
}

bool readable(int socket, int timeoutMs) {
  pollfd p{socket, POLLIN, 0};
  int n = 0;
  do {
    n = ::poll(&p, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  // Also positive when the socket reports a hangup, so an ended peer reads as readable.
  return n > 0;
}

}  // namespace host::wire
