// Group-box rings that grow from a point, kept in a fixed rotation of slots,
// and the cadence that feeds the ripple set.
#pragma once

#include <cstdint>

#include "platform/win32.h"

constexpr int32_t RingSlotCount = 32;

struct Ring {
  HWND window;
  RECT rect;
};

struct RingSet {
  Ring slots[RingSlotCount];
  int32_t cursor;
  bool enabled;

  constexpr RingSet() : slots{}, cursor(RingSlotCount - 1), enabled(false) {}
  void Grow(int32_t delta);
  void ClearNext();
  void SpawnAt(int32_t x, int32_t y);
};

constexpr int32_t RippleSpawnPeriod = 5;
constexpr int32_t RippleCentrePeriod = 5;

extern RingSet g_ripples;
extern int32_t g_tickCount;
extern int32_t g_rippleSpawnCount;
extern int32_t g_rippleX;
extern int32_t g_rippleY;

void RippleCadence();
