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

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Outcome run(const RunSpec& spec) {
  Outcome o;
  char outTemplate[] = "/tmp/zf_host_outXXXXXX";
  char errTemplate[] = "/tmp/zf_host_errXXXXXX";
  const int outFd = ::mkstemp(outTemplate);
  const int errFd = ::mkstemp(errTemplate);
  if (outFd < 0 || errFd < 0) return o;
  std::vector<char*> argv;
  for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    // Stdin from nowhere: nothing may wait on a terminal.
    const int nullFd = ::open("/dev/null", O_RDONLY);
    if (nullFd >= 0) ::dup2(nullFd, STDIN_FILENO);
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
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(spec.timeoutSeconds);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      o.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!o.timedOut && WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  o.out = slurp(outTemplate);
  o.err = slurp(errTemplate);
  std::remove(outTemplate);
  std::remove(errTemplate);
  return o;
}

}  // namespace hosttest
