/*
 * Starts a program in a forked child whose stdout and stderr go to fresh temporary files and whose
 * stdin is /dev/null, then lets a test poll it, signal it, wait for text in its output, or collect
 * the whole outcome. Process holds the child's pid and the two file paths. running() is the one
 * place that reaps the child, and it caches the wait status in status_ so finish() and the
 * destructor see the same result. The destructor kills a child that is still running and deletes
 * both files, so output must be read before the Process goes. run() is Process followed by
 * finish().
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace zftest {
namespace {

// A new empty file in the process's temporary folder; its descriptor, or -1.
int scratchFile(const char* stem, std::string* path) {
  std::string pattern = ::testing::TempDir() + stem + "XXXXXX";
  // mkstemp rewrites the trailing XXXXXX in place, so pattern names the real file only on success;
  // on failure *path is left untouched.
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) *path = pattern;
  return fd;
}

}  // namespace

bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string readFile(const std::string& path) {
  std::string text;
  readFile(path, &text);
  return text;
}

std::string freshDir(const std::string& tag) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // With no test running (called from main, say) the name falls back to "run"; for example, suite
  // Seek, test Back and tag "-a" give "Seek.Back-a".
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "run";
  name += tag;
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised tests
  }
  std::string pattern = ::testing::TempDir() + name + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder in " << ::testing::TempDir();
    // The test is already marked failed, and the caller still gets an existing folder to write
    // into.
    return ::testing::TempDir();
  }
  return pattern;
}

Process::Process(const Invocation& invocation) : invocation_(invocation) {
  const int outFd = scratchFile("stdout-", &outPath_);
  const int errFd = scratchFile("stderr-", &errPath_);
  // Gives up without forking; pid_ stays -1, so started() is false and finish() returns a default
  // Outcome.
  if (outFd < 0 || errFd < 0 || invocation.args.empty()) {
    ADD_FAILURE() << "cannot start the program: no output files or no program";
    if (outFd >= 0) ::close(outFd);
    if (errFd >= 0) ::close(errFd);
    return;
  }
  std::vector<char*> argv;
  // execv needs a null-terminated array of char*; the pointers refer to invocation's strings,
  // which the child has in its own copy of memory after fork.
  for (const std::string& a : invocation.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  // A failed fork leaves pid_ at -1, so the parent just closes the descriptors and the Process
  // counts as not started.
  if (pid_ == 0) {
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    // Stdin from nowhere: nothing may wait on a terminal.
    const int nullFd = ::open("/dev/null", O_RDONLY);
    if (nullFd >= 0) ::dup2(nullFd, STDIN_FILENO);
    // 126 and 127 are the shell's codes for a command that could not run and one not found, and
    // finish() reports them as the exit code.
    if (!invocation.cwd.empty() && ::chdir(invocation.cwd.c_str()) != 0) ::_exit(126);
    // These changes happen only in the child after fork, so the test process's environment is
    // unchanged.
    for (const auto& [name, value] : invocation.env) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(outFd);
  ::close(errFd);
}

Process::~Process() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // A path is empty only if scratchFile failed, in which case there is nothing to delete.
  if (!outPath_.empty()) std::remove(outPath_.c_str());
  if (!errPath_.empty()) std::remove(errPath_.c_str());
}

bool Process::running() {
  // Once a status is stored the child has been reaped, so waitpid is never called on that pid
  // again.
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = status;
    return false;
  }
  // EINTR counts as still running, and the next poll retries. Any other error sets pid_ to -1, so
  // started() turns false and the exit code stays -1.
  if (r < 0 && errno != EINTR) {
    pid_ = -1;  // not ours to wait for any more: the outcome stays unknown
    return false;
  }
  return true;
}

void Process::signal(int number) {
  if (running()) ::kill(pid_, number);
}

std::string Process::outSoFar() const {
  return readFile(outPath_);
}

bool Process::waitForOutput(const std::string& text, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (outSoFar().find(text) != std::string::npos) return true;
    // The output is read again after the end, because text written just before exit may not have
    // been seen by the check above.
    if (!running()) return outSoFar().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

Outcome Process::finish() {
  Outcome o;
  if (pid_ <= 0) return o;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(invocation_.timeoutSeconds);
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      // After SIGKILL a blocking wait, repeated over EINTR, reaps the child before its files are
      // read.
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      status_ = status;
      o.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child killed by a signal or by the timeout leaves exitCode at -1; for example, exit(3) gives
  // 3.
  if (!o.timedOut && status_ && WIFEXITED(*status_)) o.exitCode = WEXITSTATUS(*status_);
  o.out = readFile(outPath_);
  o.err = readFile(errPath_);
  return o;
}

Outcome run(const Invocation& invocation) {
  Process process(invocation);
  return process.finish();
}

}  // namespace zftest
