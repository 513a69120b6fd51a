// The one key table: the names of input files, SDL's and the browser's.
#include "platform/host/cli/keys.h"

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

// Matching ignores case ("return", "arrowright", "f4"). A single space names the space bar and
// letters give their upper-case code. Unknown, padded or empty names give 0.
TEST(Keys, EverySpellingOfAKeyGivesItsVirtualKey) {
  const struct {
    const char* name;
    int vk;
  } cases[] = {
      {"Enter", VK_RETURN},
      {"return", VK_RETURN},
      {"Keypad Enter", VK_RETURN},
      {"ESC", VK_ESCAPE},
      {"Escape", VK_ESCAPE},
      {"Tab", VK_TAB},
      {"space", VK_SPACE},
      {" ", VK_SPACE},
      {"Left", VK_LEFT},
      {"ArrowLeft", VK_LEFT},
      {"Right", VK_RIGHT},
      {"arrowright", VK_RIGHT},
      {"Up", VK_UP},
      {"ArrowUp", VK_UP},
      {"Down", VK_DOWN},
      {"ArrowDown", VK_DOWN},
      {"F4", VK_F4},
      {"f4", VK_F4},
      {"a", 'A'},
      {"Z", 'Z'},
      {"F11", 0},
      {"1", 0},
      {"", 0},
      {"Alt", 0},
      {"Enter ", 0},
      {"é", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(host::virtualKeyNamed(c.name), c.vk) << c.name;
}

// Each listed key has a non-empty name that maps back to the same code, so a name written out can
// be read in again.
TEST(Keys, EachKeyHasOneNameThatReadsBackAsIt) {
  for (int vk : {VK_RETURN, VK_ESCAPE, VK_TAB, VK_SPACE, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_F4,
                 int{'A'}, int{'Q'}, int{'Z'}}) {
    const std::string_view name = host::keyName(vk);
    ASSERT_FALSE(name.empty()) << vk;
    EXPECT_EQ(host::virtualKeyNamed(name), vk) << name;
  }
  // VK_F4 + 7 is F11, which, like the digit 1, has no name here and maps to 0 above.
  EXPECT_TRUE(host::keyName(VK_F4 + 7).empty());
  EXPECT_TRUE(host::keyName('1').empty());
}

}  // namespace
