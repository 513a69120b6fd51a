// Runs a program as a user would from a shell, with its own directory and
// environment, and collects what it said.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

struct Outcome {
  int exitCode = -1;  // -1 if it did not exit normally
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct RunSpec {
  std::vector<std::string> args;  // args[0] is the program's path
  std::string cwd;                // empty: the test's own
  // Variables to set; a value of nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> env;
  int timeoutSeconds = 120;
};

Outcome run(const RunSpec& spec);

// A program left running while the test acts on it. Killed, if still
// running, when dropped.
class Process {
 public:
  explicit Process(const RunSpec& spec);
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
  // Waits for it to end (killing it after the spec's timeout) and collects
  // what it said.
  Outcome finish();

 private:
  RunSpec spec_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string outPath_, errPath_;
};

}  // namespace hosttest
