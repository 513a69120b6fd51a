/*
 * Reads command-line arguments or name/value pairs against a table of OptionSpec entries, finding
 * each by exact name. Each value goes to the spec's take function through give, which prefixes the
 * reason with the option's name unless the spec names itself. Both parsers stop at the first
 * fault, leaving one line in *error.
 */
#include "platform/host/cli/options.h"

#include <algorithm>

namespace host {
namespace {

const OptionSpec* find(std::span<const OptionSpec> options, std::string_view name) {
  const auto spec = std::find_if(options.begin(), options.end(),
                                 [name](const OptionSpec& o) { return o.name == name; });
  return spec == options.end() ? nullptr : &*spec;
}

// Hands `value` to the option; its reason is prefixed with `name` unless it
// names itself.
bool give(const OptionSpec& spec, std::string_view name, std::string_view value,
          std::string* error) {
  // A valued option refuses an empty value before take is called, while a flag always gets the
  // empty value.
  if (!spec.value.empty() && value.empty()) {
    *error = std::string(name) + ": an empty value";
    return false;
  }
  std::string why;
  if (spec.take(value, &why)) return true;
  *error = spec.namesItself ? why : std::string(name) + ": " + why;
  return false;
}

}  // namespace

bool parseOptions(std::span<const OptionSpec> options, int argc, const char* const* argv,
                  bool* help, std::string* error) {
  *help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      *help = true;
      return true;
    }
    std::string_view name = arg;
    std::string_view value;
    bool inline_ = false;
    // Only an argument starting with "--" splits at '=': "--screen=800x600" gives the name
    // "--screen" and the value "800x600". "-s=1" is looked up whole.
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inline_ = true;
    }
    const OptionSpec* spec = find(options, name);
    if (!spec) {
      *error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
    const std::string prefix(name);
    if (spec->value.empty()) {
      if (inline_) {
        *error = prefix + " takes no value";
        return false;
      }
    } else if (!inline_) {
      if (i + 1 >= argc) {
        *error = prefix + " needs a value";
        return false;
      }
      // The value is the next argument, taken whatever it looks like, even "--help".
      value = argv[++i];
    }
    if (!give(*spec, name, value, error)) return false;
  }
  return true;
}

bool parseParameters(std::span<const OptionSpec> options, std::span<const std::string> pairs,
                     std::string* error) {
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const std::string& name = pairs[i];
    // An odd count leaves the last name without a value, which then fails as empty.
    const std::string value = i + 1 < pairs.size() ? pairs[i + 1] : std::string();
    const OptionSpec* spec = find(options, name);
    if (!spec) {
      std::string known;
      for (std::size_t k = 0; k < options.size(); ++k) {
        // Builds "a, b or c": " or " goes before the last name and ", " before the others.
        if (k > 0) known += k + 1 == options.size() ? " or " : ", ";
        known += options[k].name;
      }
      *error = "unknown parameter '" + name + "' (" + known + ")";
      return false;
    }
    // Every parameter of an address comes with a value, flags too.
    if (value.empty()) {
      *error = name + ": an empty value";
      return false;
    }
    if (!give(*spec, name, value, error)) return false;
  }
  return true;
}

}  // namespace host
