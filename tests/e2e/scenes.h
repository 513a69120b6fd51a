// What each scene entry shows and switches, as the demo's user sees it.
#pragma once

#include <string>

#include "timeline/timeline.h"

namespace e2e {

// Every table below has one slot per scene entry, indexed 0 to 11.
inline constexpr int kSceneCount = 12;
// Entry 7 shows the passage of the demo's own scene table.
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
// Read across: the picture shows in entries 0 to 2, ripples run in 5 to 9, the scroller in 7 to 11
// and the wave in 8 to 11.
inline constexpr bool kScenePicture[kSceneCount] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr bool kSceneRipples[kSceneCount] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0};
inline constexpr bool kSceneScroller[kSceneCount] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
inline constexpr bool kSceneWave[kSceneCount] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
// The screen width divided by this gives a flying window's least speed: at 1024 wide, entries 0 to
// 7 give 25 pixels a tick, entry 8 gives 12 and entries 9 to 11 give 2.
inline constexpr int kSceneDivisor[kSceneCount] = {40, 40, 40, 40,  40,  40,
                                                   40, 40, 80, 400, 400, 400};
// The dancer's boxes appear on the first music step taken while this entry or a later one is in
// force.
inline constexpr int kDancerEntry = 3;

inline bool textOfEntry(int entry, const std::string& text) {
  // A null slot defers to SceneTable's text; entry is not range-checked, so it must lie in 0 to
  // 11.
  return text == (kSceneTexts[entry] ? kSceneTexts[entry] : SceneTable[entry].text);
}

}  // namespace e2e
