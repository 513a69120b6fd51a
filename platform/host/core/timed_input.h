// Timed input for a run in virtual time: clicks, drags and keys at virtual
// instants, from --click options, --input text and viewers' recordings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/cli/args.h"

namespace host {

struct InputEvent {
  // Close: the viewer closed the program (its window, Ctrl+C), as a user
  // closing its main window would.
  enum class Kind { Move, Press, Release, Key, ClickStartButton, Close };
  std::int64_t ms = 0;
  Kind kind = Kind::Move;
  int x = 0;
  int y = 0;
  int vk = 0;
  bool down = false;
  bool alt = false;
  std::string origin;  // where it came from, for messages
};

// When a viewer clicks the start button if nothing else is scripted.
inline constexpr std::int64_t kStartClickMs = 1000;
InputEvent startButtonClick(std::int64_t ms);

// A drag moves the pointer in this many steps, this far apart, so the
// window system sees it travel rather than jump.
inline constexpr int kDragSteps = 5;
inline constexpr int kDragStepMs = 10;

// "Enter", "Escape", "Alt+F4", "Tab", "Space", "Left"... or one letter;
// case does not matter.
bool keyFromName(std::string_view name, int* vk, bool* alt);

class Script {
 public:
  // --click T,X,Y
  // Messages about the click name it as `option` followed by the value.
  bool addClickOption(std::string_view value, std::string* error,
                      std::string_view option = "--click ");
  // One event a line: "T click X Y", "T drag X1 Y1 X2 Y2", "T key NAME",
  // and what recordings hold: "T move X Y", "T press X Y", "T release X Y",
  // "T keydown NAME", "T keyup NAME", "T start" (the start button, wherever
  // it is), "T close". '#' starts a comment. Errors name the file and line.
  bool addInputText(std::string_view text, const std::string& name, std::string* error);
  void addStartButtonClick(std::int64_t ms);
  // Points, as written, must lie on the screen.
  bool validate(const ScreenSize& screen, std::string* error) const;
  // Events ordered by time; those at the same instant keep their order.
  std::vector<InputEvent> sorted() const;

 private:
  void click(std::int64_t ms, int x, int y, const std::string& origin);
  void drag(std::int64_t ms, int x1, int y1, int x2, int y2, const std::string& origin);
  void keyStroke(std::int64_t ms, int vk, bool alt, const std::string& origin);
  void pointer(std::int64_t ms, InputEvent::Kind kind, int x, int y, const std::string& origin);
  struct Point {
    int x = 0;
    int y = 0;
    std::string origin;
  };
  std::vector<InputEvent> events_;
  // The points as written: a drag's steps lie between its two ends.
  std::vector<Point> points_;
};

}  // namespace host
