#include "platform/host/web/page_options.h"

#include <algorithm>
#include <string_view>

#include "platform/host/cli/options.h"
#include "platform/host/web/recording_link.h"

namespace host {
namespace {

// The page's parameters, and the capture tool's option each one is.
struct Parameter {
  const char* name;
  const char* option;
};
constexpr Parameter kParameters[] = {
    {"capture", "--seconds"}, {"screen", "--screen"}, {"click", "--click"}};

// The recording a rec= value carries, checked against the screen.
bool readRecording(const std::string& link, const ScreenSize& screen, Script* script,
                   std::string* error) {
  std::string text, why;
  if (!decodeRecordingLink(link, &text, &why) || !script->addInputText(text, "rec", &why) ||
      !script->validate(screen, &why)) {
    *error = "rec: " + why;
    return false;
  }
  return true;
}

// t= and rec= for the live page; false with why the link is refused.
bool readLink(const std::vector<std::string>& query, const ScreenSize& screen, PageOptions* parsed,
              std::string* error) {
  for (std::size_t i = 0; i < query.size(); i += 2) {
    const std::string& value = i + 1 < query.size() ? query[i + 1] : std::string();
    if (query[i] == "t") {
      std::string why;
      if (!parseSecondsMs(value, &parsed->atMs, &why)) {
        *error = "t: " + why;
        return false;
      }
    } else if (query[i] == "rec") {
      Script script;
      if (!readRecording(value, screen, &script, error)) return false;
      parsed->recording = script.sorted();
    }
  }
  return true;
}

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
  // A link's parameters are read once the screen is known; the live page's
  // own are left out, since a bad link only costs it the link.
  table.push_back({"t", "SECONDS", [](std::string_view, std::string*) { return true; }});
  table.push_back({"rec", "LINK", [](std::string_view, std::string*) { return true; }});
  bool capture = false;
  for (std::size_t i = 0; i < query.size(); i += 2) capture = capture || query[i] == "capture";
  std::vector<std::string> checked, link;
  for (std::size_t i = 0; i < query.size(); i += 2) {
    const bool linkPart = !capture && (query[i] == "t" || query[i] == "rec");
    std::vector<std::string>& to = linkPart ? link : checked;
    to.push_back(query[i]);
    to.push_back(i + 1 < query.size() ? query[i + 1] : std::string());
  }
  if (!parseParameters(table, checked, error)) return false;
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
  if (parsed.capture) {
    for (std::size_t i = 0; i < query.size(); i += 2) {
      if (query[i] == "t") {
        *error = "t: a capture runs from the start (capture=SECONDS sets its length)";
        return false;
      }
      if (query[i] != "rec") continue;
      // As --input FILE: the viewer's input, and no start click of the tool's.
      run.userInput = true;
      if (!readRecording(query[i + 1], run.screen, &run.script, error)) return false;
      run.commandLine += (run.commandLine.empty() ? "" : " ") + std::string("--input rec");
    }
  } else if (std::string why; !readLink(link, run.screen, &parsed, &why)) {
    parsed.atMs = -1;
    parsed.recording.clear();
    parsed.linkError = why;
  }
  if (!checkCaptureOptions(&run, error)) return false;
  *out = std::move(parsed);
  return true;
}

}  // namespace host
