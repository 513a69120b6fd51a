// The step clock fed by the player and the scene table that switches the
// effects.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/player.h"

struct SceneEntry {
  int32_t startStep;
  bool ripplesOn;
  bool scrollerOn;
  bool scrollerWave;
  const char* text;
  int32_t scrollerSpeedDivisor;
  bool dancerOn;
  bool showPicture;
};

constexpr int32_t SceneCount = 12;
extern const SceneEntry SceneTable[SceneCount];

// Written only by RowCallback, possibly on the player's own thread.
extern std::atomic<int32_t> g_stepCount;
// Index of the next entry to apply; at most SceneCount - 1.
extern int32_t g_sceneIndex;

void RowCallback(FMUSIC_MODULE* mod, unsigned char param);
void AdvanceScene();
