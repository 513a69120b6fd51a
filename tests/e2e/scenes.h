// What each scene entry shows and switches, as the demo's user sees it.
#pragma once

#include <string>

namespace e2e {

inline constexpr int kSceneCount = 12;
// Entry 7's passage is checked by its shape instead (isPassage).
inline const char* const kSceneTexts[kSceneCount] = {"",
                                                     "tVk presents",
                                                     "the world's first GDI dem0",
                                                     "the world's first GDI dem0",
                                                     "napster sucks0",
                                                     "linux sucks",
                                                     "metro ostravel sucks",
                                                     nullptr,
                                                     "catch the flying windoz with your mouz",
                                                     "vote tvk",
                                                     "vote win32",
                                                     "tvk: poetic democoding."};
inline constexpr bool kScenePicture[kSceneCount] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr bool kSceneRipples[kSceneCount] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0};
inline constexpr bool kSceneScroller[kSceneCount] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
inline constexpr bool kSceneWave[kSceneCount] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
inline constexpr int kSceneDivisor[kSceneCount] = {40, 40, 40, 40,  40,  40,
                                                   40, 40, 80, 400, 400, 400};
inline constexpr int kDancerEntry = 3;

// Four lines of 27, 80, 87 and 78 characters, each ended by a line feed,
// opening with the library's welcome; the middle two end in a blank.
inline bool isPassage(const std::string& text) {
  static constexpr std::size_t kLengths[] = {27, 80, 87, 78};
  if (text.rfind("Welcome to the MSDN Library\n", 0) != 0) return false;
  std::size_t start = 0;
  for (int line = 0; line < 4; ++line) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos || end - start != kLengths[line]) return false;
    if ((line == 1 || line == 2) && text[end - 1] != ' ') return false;
    start = end + 1;
  }
  return start == text.size();
}

inline bool textOfEntry(int entry, const std::string& text) {
  return kSceneTexts[entry] ? text == kSceneTexts[entry] : isPassage(text);
}

}  // namespace e2e
