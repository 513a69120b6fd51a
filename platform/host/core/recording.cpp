/*
 * Writes input events as recording text, one line per event after the header. It also adds the
 * default start click to a run that holds only pointer moves and reaches 1 s.
 */
#include "platform/host/core/recording.h"

#include <algorithm>

#include "platform/host/cli/args.h"
#include "platform/host/cli/keys.h"

namespace host {

std::string recordingText(std::span<const InputEvent> events) {
  std::string out = std::string(kRecordingHeader) + "\n";
  for (const InputEvent& e : events) {
    // Each line starts with the time in seconds, so 1500 ms is written "1.5", followed by the kind
    // and its arguments.
    out += formatSeconds(e.ms);
    const auto point = [&](const char* kind) {
      out += std::string(" ") + kind + " " + std::to_string(e.x) + " " + std::to_string(e.y);
    };
    switch (e.kind) {
      case InputEvent::Kind::Move:
        point("move");
        break;
      case InputEvent::Kind::Press:
        point("press");
        break;
      case InputEvent::Kind::Release:
        point("release");
        break;
      case InputEvent::Kind::Key:
        out += e.down ? " keydown " : " keyup ";
        if (e.alt) out += "Alt+";
        out += keyName(e.vk);
        break;
      case InputEvent::Kind::ClickStartButton:
        out += " start";
        break;
      case InputEvent::Kind::Close:
        out += " close";
        break;
    }
    out += "\n";
  }
  return out;
}

bool addDefaultStart(std::vector<InputEvent>& events, std::int64_t untilMs) {
  // A run that stops before 1000 ms never reaches the click, so none is added.
  if (untilMs < kStartClickMs) return false;
  // A click or key anywhere, even after the target, may be the viewer's own
  // start: one at 1 s would rewrite what followed.
  for (const InputEvent& e : events) {
    if (e.kind != InputEvent::Kind::Move) return false;
  }
  // upper_bound places the click after every event at exactly 1000 ms, so moves at that instant
  // stay ahead of it.
  const auto at = std::upper_bound(events.begin(), events.end(), kStartClickMs,
                                   [](std::int64_t ms, const InputEvent& e) { return ms < e.ms; });
  events.insert(at, startButtonClick(kStartClickMs));
  return true;
}

}  // namespace host
