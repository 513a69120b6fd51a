/*
 * Starts a program in a forked child, with its standard output and error sent to two temporary
 * files and its standard input taken from /dev/null, then lets a test poll it, signal it or wait
 * for it. The constructor creates the files and forks. running() reaps the child with a
 * non-blocking waitpid and keeps its status, and signal, waitForOutput, finish and the destructor
 * all go through it, so a reaped child is not waited on again. Output is read back by rereading
 * the whole file each time.
 */
#include "tests/host/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace hosttest {
namespace {

// Reads the file as raw bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// If either temporary file cannot be made, pid_ stays -1, so started() is false and finish()
// returns the default Outcome with exit code -1.
Process::Process(const RunSpec& spec) : spec_(spec) {
  char outTemplate[] = "/tmp/zf_host_outXXXXXX";
  char errTemplate[] = "/tmp/zf_host_errXXXXXX";
  const int outFd = ::mkstemp(outTemplate);
  const int errFd = ::mkstemp(errTemplate);
  if (outFd < 0 || errFd < 0) return;
  outPath_ = outTemplate;
  errPath_ = errTemplate;
  std::vector<char*> argv;
  // argv is built before fork so the child only has to redirect, change directory, set variables
  // and exec; its pointers lead into spec.args, which the child's copy of memory still holds.
  for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    // Stdin from nowhere: nothing may wait on a terminal.
    const int nullFd = ::open("/dev/null", O_RDONLY);
    if (nullFd >= 0) ::dup2(nullFd, STDIN_FILENO);
    // Exit code 126 means the working directory could not be entered and 127 means execv failed;
    // finish() reports both as ordinary exit codes.
    if (!spec.cwd.empty() && ::chdir(spec.cwd.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : spec.env) {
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
  if (!outPath_.empty()) std::remove(outPath_.c_str());
  if (!errPath_.empty()) std::remove(errPath_.c_str());
}

// Once reaped, the wait status stays in status_ and later calls return false without calling
// waitpid again.
bool Process::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

void Process::signal(int number) {
  if (running()) ::kill(pid_, number);
}

std::string Process::outSoFar() const {
  return slurp(outPath_);
}

bool Process::waitForOutput(const std::string& text, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (outSoFar().find(text) != std::string::npos) return true;
    // The output is read once more after the end, since the program may have written the text
    // after the previous read.
    if (!running()) return outSoFar().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

Outcome Process::finish() {
  Outcome o;
  if (pid_ <= 0) return o;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(spec_.timeoutSeconds);
  while (running()) {
    // On timeout the child is killed and reaped with a blocking wait, so status_ holds a signal
    // status and exitCode stays -1.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = status;
      o.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A program ended by a signal leaves exitCode at -1.
  if (!o.timedOut && status_ && WIFEXITED(*status_)) o.exitCode = WEXITSTATUS(*status_);
  o.out = slurp(outPath_);
  o.err = slurp(errPath_);
  return o;
}

Outcome run(const RunSpec& spec) {
  Process process(spec);
  return process.finish();
}

}  // namespace hosttest
