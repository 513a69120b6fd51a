/*
 * Holds the scene table the timeline walks in order. Each entry gives the step count that must be
 * passed before it applies, the effect switches, the caption text, the scroller speed divisor and
 * whether the picture shows. Compile-time checks pin the welcome passage's shape, so an edit that
 * changes it fails the build.
 */
#include <cstddef>

#include "shell/cells.h"
#include "timeline/timeline.h"

namespace {

constexpr char kWelcome[] =
    "Welcome to the MSDN Library\n"
    "Here you will find articles, samples and reference pages for all the interfaces \n"
    "and tools of the platform, from the first window you open to the services behind them. \n"
    "Pick a topic in the contents pane on the left or search for any word you need.\n";

// The passage's shape is part of the scene: four lines, the middle two ending
// in a blank.
constexpr std::size_t LineLength(const char* text, int line) {
  std::size_t start = 0;
  for (int i = 0; i < line; ++i) {
    while (text[start] != '\n') ++start;
    ++start;
  }
  std::size_t end = start;
  while (text[end] != '\n') ++end;
  return end - start;
}
// Lines of 27, 80, 87 and 78 characters plus four newlines make 276.
static_assert(sizeof(kWelcome) - 1 == 276);
static_assert(LineLength(kWelcome, 0) == 27);
static_assert(LineLength(kWelcome, 1) == 80);
static_assert(LineLength(kWelcome, 2) == 87);
static_assert(LineLength(kWelcome, 3) == 78);
static_assert(kWelcome[27 + 1 + 79] == ' ' && kWelcome[27 + 1 + 80 + 1 + 86] == ' ');
static_assert(kWelcome[275] == '\n');

}  // namespace

// AdvanceScene stops before the last entry, so its switches never apply; they match the entry
// before it.
const SceneEntry SceneTable[SceneCount] = {
    {0, false, false, false, g_emptyCaption, 40, false, true},
    {5, false, false, false, "tVk presents", 40, false, true},
    {9, false, false, false, "the world's first GDI dem0", 40, false, true},
    {16, false, false, false, "the world's first GDI dem0", 40, true, false},
    {32, false, false, false, "napster sucks0", 40, true, false},
    {48, true, false, false, "linux sucks", 40, true, false},
    {64, true, false, false, "metro ostravel sucks", 40, true, false},
    {112, true, true, false, kWelcome, 40, true, false},
    {144, true, true, true, "catch the flying windoz with your mouz", 80, true, false},
    {180, true, true, true, "vote tvk", 400, true, false},
    {196, false, true, true, "vote win32", 400, true, false},
    {8192, false, true, true, "tvk: poetic democoding.", 400, true, false},
};
