#include "platform/host/web/page_options.h"

#include <string_view>

namespace host {
namespace {

struct Parameter {
  const char* name;
  const char* option;  // the capture tool's
};
constexpr Parameter kParameters[] = {
    {"capture", "--seconds"}, {"screen", "--screen"}, {"click", "--click"}};

// The tool's messages start with its option (and a click's with the option
// and its value); the page names its parameter instead.
std::string asParameter(const std::string& message) {
  for (const Parameter& p : kParameters) {
    const std::string_view option = p.option;
    if (message.compare(0, option.size(), option) != 0) continue;
    const std::string rest = message.substr(option.size());
    if (rest.rfind(' ', 0) == 0) return std::string(p.name) + "=" + rest.substr(1);
    return p.name + rest;
  }
  return message;
}

}  // namespace

bool parsePageOptions(const std::vector<std::string>& query, PageOptions* out, std::string* error) {
  std::vector<std::string> args{"zanfir-capture"};
  bool capture = false;
  bool clicks = false;
  for (std::size_t i = 0; i < query.size(); i += 2) {
    const std::string& name = query[i];
    const std::string value = i + 1 < query.size() ? query[i + 1] : std::string();
    const Parameter* known = nullptr;
    for (const Parameter& p : kParameters) {
      if (name == p.name) known = &p;
    }
    if (!known) {
      *error = "unknown parameter '" + name + "' (the page takes screen, capture and click)";
      return false;
    }
    capture = capture || name == "capture";
    clicks = clicks || name == "click";
    args.push_back(known->option);
    args.push_back(value);
  }
  if (clicks && !capture) {
    *error = "click: only a capture (capture=SECONDS) takes clicks";
    return false;
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  PageOptions parsed;
  std::string why;
  if (!parseCaptureOptions(static_cast<int>(argv.size()), argv.data(), &parsed.run, &why)) {
    *error = asParameter(why);
    return false;
  }
  parsed.capture = capture;
  // As the tool's command line would be, without the program's name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    parsed.run.commandLine += (i > 1 ? " " : "") + args[i];
  }
  *out = std::move(parsed);
  return true;
}

}  // namespace host
