#include "timeline/timeline.h"

#include "effects/dancer.h"
#include "effects/rings.h"
#include "effects/scroller.h"
#include "shell/cells.h"

std::atomic<int32_t> g_stepCount{0};
int32_t g_sceneIndex = 0;

void RowCallback(FMUSIC_MODULE*, unsigned char) {
  g_dancer.beat.store(true);
  // The only writer, so no step can be lost between the read and the store.
  g_stepCount.store(g_stepCount.load() + 1);
}

void AdvanceScene() {
  // The terminal entry is only ever shown: its switches equal the entry before
  // it, and applying it would move the index past the table.
  if (g_sceneIndex >= SceneCount - 1) return;
  const SceneEntry& e = SceneTable[g_sceneIndex];
  if (g_stepCount.load() <= e.startStep) return;
  g_ripples.enabled = e.ripplesOn;
  g_scroller.enabled = e.scrollerOn;
  g_scroller.wave = e.scrollerWave;
  g_scroller.speedDivisor = e.scrollerSpeedDivisor;
  g_dancer.enabled = e.dancerOn;
  ++g_sceneIndex;
  InvalidateRect(g_mainWindow, nullptr, FALSE);
}
