// A program's command line, read against a table of its options, so every
// host says the same things the same way: "--name value" and
// "--name=value", flags, --help, and one line naming what was wrong.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct OptionSpec {
  std::string_view name;  // "--screen"
  // What the value is called ("WxH"); empty for a flag, which takes none.
  std::string_view value;
  // Takes the value (empty for a flag); false with the reason, which the
  // parser prefixes with the option's name.
  std::function<bool(std::string_view value, std::string* why)> take;
  // The reasons already name where the fault is (a file and line, or the
  // option with its value): they are said as they stand.
  bool namesItself = false;
};

// Reads argv[1] on. --help and -h set *help and stop there. False, with one
// line in *error, on an unknown option, a missing or empty value, a value
// given to a flag, or a value the option refused.
bool parseOptions(std::span<const OptionSpec> options, int argc, const char* const* argv,
                  bool* help, std::string* error);
// The same table read from name, value, name, value... (a page's address):
// every parameter has a value, and an unknown one is named with those the
// table knows.
bool parseParameters(std::span<const OptionSpec> options, std::span<const std::string> pairs,
                     std::string* error);

}  // namespace host
