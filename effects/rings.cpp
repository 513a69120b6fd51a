/*
 * Keeps rings as group-box children in a fixed rotation of slots and grows them outward. SpawnAt
 * first clears the next slot, so a set never holds more than RingSlotCount windows, and the slot
 * reused is the one cleared longest ago. Grow inflates each live ring and destroys it once it lies
 * past the main window on every side. RippleCadence spawns a ripple every RippleSpawnPeriod ticks
 * and picks a new random centre on every RippleCentrePeriod-th spawn.
 */
#include "effects/rings.h"

#include "shell/cells.h"

RingSet g_ripples;
int32_t g_tickCount = 0;
int32_t g_rippleSpawnCount = 0;
int32_t g_rippleX = 0;
int32_t g_rippleY = 0;

namespace {

constexpr UINT kMoveFlags = SWP_NOZORDER | SWP_DEFERERASE;

// A main window too small to have an extent puts every centre at its origin
// instead of dividing by zero.
int32_t RemainderOrZero(int32_t value, int32_t divisor) {
  return divisor != 0 ? value % divisor : 0;
}

}  // namespace

void RingSet::Grow(int32_t delta) {
  for (Ring& ring : slots) {
    if (ring.window == nullptr) continue;
    InflateRect(&ring.rect, delta, delta);
    const RECT& r = ring.rect;
    // A ring is destroyed only when all four edges are outside the window. A ring that is still
    // partly inside keeps growing.
    if (r.left < 0 && r.top < 0 && r.right > g_mainWidth && r.bottom > g_mainHeight) {
      DestroyWindow(ring.window);
      ring.window = nullptr;
      continue;
    }
    SetWindowPos(ring.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 kMoveFlags);
  }
}

void RingSet::ClearNext() {
  // Since cursor starts at RingSlotCount - 1, the first clear lands on slot 0.
  cursor = (cursor + 1) % RingSlotCount;
  Ring& ring = slots[cursor];
  if (ring.window != nullptr) {
    DestroyWindow(ring.window);
    ring.window = nullptr;
  }
}

void RingSet::SpawnAt(int32_t x, int32_t y) {
  ClearNext();
  Ring& ring = slots[cursor];
  ring.rect = RECT{x, y, x, y};
  ring.window = CreateWindowExA(0, "button", g_emptyCaption, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, x,
                                y, 0, 0, g_mainWindow, nullptr, g_instance, nullptr);
}

void RippleCadence() {
  // With both periods 5, ticks 0, 5 and 10 spawn, and the centre changes at spawns 0, 5 and 10, so
  // every 25 ticks. The clear runs even when the set is disabled, so older ripples still retire at
  // that pace.
  if (g_tickCount % RippleSpawnPeriod != 0) return;
  g_ripples.ClearNext();
  if (g_rippleSpawnCount % RippleCentrePeriod == 0) {
    g_rippleX = RemainderOrZero(Rand15(), g_mainWidth);
    g_rippleY = RemainderOrZero(Rand15(), g_mainHeight);
  }
  ++g_rippleSpawnCount;
  if (g_ripples.enabled) g_ripples.SpawnAt(g_rippleX, g_rippleY);
}
