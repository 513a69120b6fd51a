// Runs a program as a user would from a shell, with its own directory and
// environment, and collects what it said. A program that outlives its time is
// killed, so a hang fails one test instead of stalling the run. Stdin is
// /dev/null; stdout and stderr are kept in the test process's own temporary
// folder.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zftest {

struct Outcome {
  int exitCode = -1;  // -1 if it did not exit normally
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct Invocation {
  std::vector<std::string> args;  // args[0] is the program's path
  std::string cwd;                // empty: the test's own
  // Variables to set; a value of nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> env;
  int timeoutSeconds = 120;
};

Outcome run(const Invocation& invocation);

// A program left running while the test acts on it. Killed, if still
// running, when dropped.
class Process {
 public:
  explicit Process(const Invocation& invocation);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  bool running();
  void signal(int number);
  // What it has written to standard output so far.
  std::string outSoFar() const;
  // Waits until `text` appears in its standard output, it ends, or
  // `seconds` pass; true if the text appeared.
  bool waitForOutput(const std::string& text, int seconds);
  // Waits for it to end (killing it after the Invocation's timeoutSeconds) and collects
  // what it said.
  Outcome finish();

 private:
  Invocation invocation_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string outPath_, errPath_;
};

// Reads a whole file; false if it cannot be read.
bool readFile(const std::string& path, std::string* out);
// The same, empty if it cannot be read.
std::string readFile(const std::string& path);

// A new empty folder in the test process's own temporary folder, named after
// the running test and `tag`; it goes with the process's folder.
std::string freshDir(const std::string& tag = "");

}  // namespace zftest
