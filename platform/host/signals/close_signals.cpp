/*
 * Turns SIGINT and SIGTERM into something a poll loop can wait on: install makes a non-blocking
 * self-pipe and points both signals at onSignal, which records the signal number, sets the pending
 * flag and writes one byte. The caller polls fd(), then take() empties the pipe and clears the
 * flag, while last() gives the number. The destructor puts back the handlers saved in g_previous
 * and closes the pipe, after which install works again.
 */
#include "platform/host/signals/close_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
std::atomic<bool> g_pending{false};
std::atomic<int> g_last{0};
// Lock-free atomics are what allow onSignal to touch these from inside a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];

void onSignal(int signal) {
  const int savedErrno = errno;
  g_last = signal;
  if (g_pending.exchange(true)) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

std::unique_ptr<CloseSignals> CloseSignals::install(std::string* error) {
  // g_pipe[0] doubles as the installed flag: it is -1 before install and again after the
  // destructor.
  if (g_pipe[0] >= 0) {
    *error = "signal handlers are already installed";
    return nullptr;
  }
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  g_pending = false;
  g_last = 0;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
  return std::unique_ptr<CloseSignals>(new CloseSignals());
}

CloseSignals::~CloseSignals() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int CloseSignals::fd() const {
  return g_pipe[0];
}

int CloseSignals::last() const {
  return g_last;
}

bool CloseSignals::take() {
  char buffer[64];
  while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
  }
  return g_pending.exchange(false);
}

}  // namespace host
