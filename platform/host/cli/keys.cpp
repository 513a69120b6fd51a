/*
 * Maps key names to virtual-key codes and back through one table. A single letter maps to its
 * uppercase code, and any other name is matched, ignoring case, against each entry's names.
 * keyName returns an entry's first name, or the letter itself.
 */
#include "platform/host/cli/keys.h"

#include <array>
#include <cctype>

#include "platform/win32.h"

namespace host {
namespace {

struct NamedKey {
  int vk;
  // The first is the name input files use.
  std::array<std::string_view, 3> names;
};

// Empty strings only pad an entry to three names. Lookups skip them, so an empty name never
// matches a key.
constexpr NamedKey kKeys[] = {
    {VK_RETURN, {"Enter", "Return", "Keypad Enter"}},
    {VK_ESCAPE, {"Escape", "Esc", ""}},
    {VK_TAB, {"Tab", "", ""}},
    {VK_SPACE, {"Space", " ", ""}},
    {VK_LEFT, {"Left", "ArrowLeft", ""}},
    {VK_RIGHT, {"Right", "ArrowRight", ""}},
    {VK_UP, {"Up", "ArrowUp", ""}},
    {VK_DOWN, {"Down", "ArrowDown", ""}},
    {VK_F4, {"F4", "", ""}},
};

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

int virtualKeyNamed(std::string_view name) {
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0]));
  for (const NamedKey& key : kKeys) {
    for (std::string_view n : key.names) {
      if (!n.empty() && sameName(n, name)) return key.vk;
    }
  }
  return 0;
}

std::string_view keyName(int vk) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // A letter's code is its uppercase ASCII code, so 75 yields the one-character view "K" into
  // kLetters, which outlives the call.
  if (vk >= 'A' && vk <= 'Z') return kLetters.substr(static_cast<std::size_t>(vk - 'A'), 1);
  for (const NamedKey& key : kKeys) {
    if (key.vk == vk) return key.names[0];
  }
  return {};
}

}  // namespace host
