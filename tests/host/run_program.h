// Runs a program as a user would from a shell, with its own directory and
// environment, and collects what it said.
#pragma once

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

}  // namespace hosttest
