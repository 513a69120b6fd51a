/*
 * Builds a Script of timed input from --click values and input text. Clicks, drags and key strokes
 * become low-level events in events_, and each written screen point is kept in points_ for
 * validate. Every event carries an origin such as "moves.txt:3" for messages. Events are appended
 * in the order given; sorted returns a stably time-ordered copy, so events at one instant keep
 * their written order.
 */
#include "platform/host/core/timed_input.h"

#include <algorithm>
#include <cctype>

#include "platform/host/cli/keys.h"
#include "platform/win32.h"

namespace host {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits on runs of whitespace and drops empty words: "  1 click  5 6 " gives four words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool parseInts(const std::vector<std::string_view>& w, std::size_t from, int* out, int count,
               std::string* error) {
  for (int k = 0; k < count; ++k) {
    if (!parseInt(w[from + k], &out[k], error)) return false;
  }
  return true;
}

}  // namespace

bool keyFromName(std::string_view name, int* vk, bool* alt) {
  *alt = lower(name.substr(0, 4)) == "alt+";
  if (*alt) name.remove_prefix(4);
  *vk = virtualKeyNamed(name);
  return *vk != 0;
}

// A click is a move, a press and a release at one instant; the stable sort keeps them in this
// order.
void Script::click(std::int64_t ms, int x, int y, const std::string& origin) {
  points_.push_back({x, y, origin});
  events_.push_back({ms, InputEvent::Kind::Move, x, y, 0, false, false, origin});
  events_.push_back({ms, InputEvent::Kind::Press, x, y, 0, true, false, origin});
  events_.push_back({ms, InputEvent::Kind::Release, x, y, 0, false, false, origin});
}

void Script::drag(std::int64_t ms, int x1, int y1, int x2, int y2, const std::string& origin) {
  points_.push_back({x1, y1, origin});
  points_.push_back({x2, y2, origin});
  events_.push_back({ms, InputEvent::Kind::Move, x1, y1, 0, false, false, origin});
  events_.push_back({ms, InputEvent::Kind::Press, x1, y1, 0, true, false, origin});
  // In 64 bits: the ends are not checked yet, and any int may be given. A
  // step lies between the ends, so it fits an int again.
  const auto step = [](int from, int to, int i) {
    // From 0 to 100 the five steps give 20, 40, 60, 80 and 100. The division truncates toward
    // zero, so 0 to -7 gives -1 at step 1.
    return static_cast<int>(from + (std::int64_t{to} - from) * i / kDragSteps);
  };
  // Steps fall 10 ms apart after the press. The fifth reaches the far end exactly at ms + 50,
  // where the release follows it.
  for (int i = 1; i <= kDragSteps; ++i) {
    const int x = step(x1, x2, i);
    const int y = step(y1, y2, i);
    events_.push_back(
        {ms + i * kDragStepMs, InputEvent::Kind::Move, x, y, 0, false, false, origin});
  }
  events_.push_back(
      {ms + kDragSteps * kDragStepMs, InputEvent::Kind::Release, x2, y2, 0, false, false, origin});
}

void Script::keyStroke(std::int64_t ms, int vk, bool alt, const std::string& origin) {
  events_.push_back({ms, InputEvent::Kind::Key, 0, 0, vk, true, alt, origin});
  events_.push_back({ms, InputEvent::Kind::Key, 0, 0, vk, false, alt, origin});
}

void Script::pointer(std::int64_t ms, InputEvent::Kind kind, int x, int y,
                     const std::string& origin) {
  points_.push_back({x, y, origin});
  // Only a press has down set; moves and releases carry false.
  events_.push_back({ms, kind, x, y, 0, kind == InputEvent::Kind::Press, false, origin});
}

bool Script::addClickOption(std::string_view value, std::string* error, std::string_view option) {
  std::string_view t, rest, xs, ys;
  std::int64_t ms = 0;
  int x = 0, y = 0;
  // The value needs two commas: "2.5,100,200" splits into "2.5", "100" and "200". Any further
  // comma stays in the Y part for parseInt to judge.
  if (!splitAt(value, ',', &t, &rest) || !splitAt(rest, ',', &xs, &ys)) {
    *error = "'" + std::string(value) + "' is not T,X,Y (seconds, then a screen point)";
    return false;
  }
  if (!parseSecondsMs(t, &ms, error) || !parseInt(xs, &x, error) || !parseInt(ys, &y, error)) {
    return false;
  }
  // With the default option, the origin reads "--click 2.5,100,200".
  click(ms, x, y, std::string(option) + std::string(value));
  return true;
}

bool Script::addInputText(std::string_view text, const std::string& name, std::string* error) {
  int lineNo = 0;
  std::size_t pos = 0;
  // Testing pos <= size reads a final line that has no newline. An empty text is read as one empty
  // line, which is skipped.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // Everything from '#' on is dropped before splitting, so a comment may follow an event on its
    // line.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    // Line numbers count from 1 and include blank and comment lines, so messages point at the line
    // as the file shows it.
    const std::string origin = name + ":" + std::to_string(lineNo);
    const auto fail = [&](const std::string& why) {
      *error = origin + ": " + why;
      return false;
    };
    std::string why;
    std::int64_t ms = 0;
    if (!parseSecondsMs(w[0], &ms, &why)) return fail(why);
    if (w.size() < 2) return fail("an event needs a kind: click, drag or key");
    const std::string kind = lower(w[1]);
    int v[4] = {};
    const auto key = [&](int* vk, bool* alt) {
      if (w.size() != 3) return fail("'" + kind + "' takes one key name");
      if (!keyFromName(w[2], vk, alt)) {
        return fail("unknown key '" + std::string(w[2]) +
                    "' (Enter, Escape, Tab, Space, Left, Right, Up, Down, F4, Alt+F4 or a letter)");
      }
      return true;
    };
    const auto point = [&] {
      if (w.size() != 4) return fail("'" + kind + "' takes X Y");
      // Returns true when both coordinates parse; otherwise fail sets *error with the file and
      // line and returns false.
      return parseInts(w, 2, v, 2, &why) || fail(why);
    };
    const auto bare = [&] { return w.size() == 2 || fail("'" + kind + "' takes nothing more"); };
    int vk = 0;
    bool alt = false;
    if (kind == "click") {
      if (!point()) return false;
      click(ms, v[0], v[1], origin);
    } else if (kind == "drag") {
      if (w.size() != 6) return fail("'drag' takes X1 Y1 X2 Y2");
      if (!parseInts(w, 2, v, 4, &why)) return fail(why);
      drag(ms, v[0], v[1], v[2], v[3], origin);
    } else if (kind == "key") {
      if (!key(&vk, &alt)) return false;
      keyStroke(ms, vk, alt, origin);
    } else if (kind == "move" || kind == "press" || kind == "release") {
      if (!point()) return false;
      pointer(ms,
              kind == "move"    ? InputEvent::Kind::Move
              : kind == "press" ? InputEvent::Kind::Press
                                : InputEvent::Kind::Release,
              v[0], v[1], origin);
    } else if (kind == "keydown" || kind == "keyup") {
      if (!key(&vk, &alt)) return false;
      // keydown and keyup each push a single Key event, unlike key, which pushes both at one
      // instant.
      events_.push_back({ms, InputEvent::Kind::Key, 0, 0, vk, kind == "keydown", alt, origin});
    } else if (kind == "start" || kind == "close") {
      if (!bare()) return false;
      events_.push_back(
          {ms, kind == "start" ? InputEvent::Kind::ClickStartButton : InputEvent::Kind::Close, 0, 0,
           0, false, false, origin});
    } else {
      return fail("unknown event '" + std::string(w[1]) + "' (click, drag, key, move, press, " +
                  "release, keydown, keyup, start or close)");
    }
    if (end == text.size()) break;
  }
  return true;
}

InputEvent startButtonClick(std::int64_t ms) {
  return {ms, InputEvent::Kind::ClickStartButton, 0, 0, 0, false, false, "start"};
}

void Script::addStartButtonClick(std::int64_t ms) {
  events_.push_back(startButtonClick(ms));
}

// Only the ends of a drag are checked, since its steps lie between them. On a 1024x768 screen x
// must be 0..1023, so x 1024 fails.
bool Script::validate(const ScreenSize& screen, std::string* error) const {
  for (const Point& e : points_) {
    if (e.x < 0 || e.y < 0 || e.x >= screen.width || e.y >= screen.height) {
      *error = e.origin + ": the point " + std::to_string(e.x) + "," + std::to_string(e.y) +
               " lies outside the " + std::to_string(screen.width) + "x" +
               std::to_string(screen.height) + " screen";
      return false;
    }
  }
  return true;
}

std::vector<InputEvent> Script::sorted() const {
  // Sorting a copy leaves events_ as it was, so more events can still be added after this call.
  std::vector<InputEvent> out = events_;
  std::stable_sort(out.begin(), out.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.ms < b.ms; });
  return out;
}

}  // namespace host
