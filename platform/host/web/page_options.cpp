#include "platform/host/web/page_options.h"

#include <algorithm>
#include <string_view>

#include "platform/host/cli/options.h"

namespace host {
namespace {

// The page's parameters, and the capture tool's option each one is.
struct Parameter {
  const char* name;
  const char* option;
};
constexpr Parameter kParameters[] = {
    {"capture", "--seconds"}, {"screen", "--screen"}, {"click", "--click"}};

}  // namespace

bool parsePageOptions(const std::vector<std::string>& query, PageOptions* out, std::string* error) {
  PageOptions parsed;
  CaptureOptions& run = parsed.run;
  // The tool's own table, its options named as the address names them.
  const std::vector<OptionSpec> tool = captureOptionTable(run);
  std::vector<OptionSpec> table;
  for (const Parameter& p : kParameters) {
    const auto spec = std::find_if(tool.begin(), tool.end(),
                                   [&p](const OptionSpec& o) { return o.name == p.option; });
    table.push_back(*spec);
    table.back().name = p.name;
  }
  // A click's faults name it as the address gives it.
  table.back().take = [&run](std::string_view v, std::string* why) {
    run.userInput = true;
    return run.script.addClickOption(v, why, "click=");
  };
  if (!parseParameters(table, query, error)) return false;
  bool clicks = false;
  for (std::size_t i = 0; i < query.size(); i += 2) {
    parsed.capture = parsed.capture || query[i] == "capture";
    clicks = clicks || query[i] == "click";
    // As the tool's command line would be, without the program's name.
    for (const Parameter& p : kParameters) {
      if (query[i] != p.name) continue;
      run.commandLine += (run.commandLine.empty() ? "" : " ") + std::string(p.option) + " " +
                         (i + 1 < query.size() ? query[i + 1] : std::string());
    }
  }
  if (clicks && !parsed.capture) {
    *error = "click: only a capture (capture=SECONDS) takes clicks";
    return false;
  }
  if (!checkCaptureOptions(&run, error)) return false;
  *out = std::move(parsed);
  return true;
}

}  // namespace host
