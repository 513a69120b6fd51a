// Captioned top-level windows that cross the whole screen from right to left.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct ScrollWindow {
  HWND window;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  int32_t speed;
};

// A record of the list; records stay until the process ends.
struct ScrollWindowNode {
  ScrollWindow record;
  ScrollWindowNode* prev;
  ScrollWindowNode* next;
};

struct Scroller {
  int32_t lastSlot;
  int32_t stepsPerSpawn;
  int32_t speedDivisor;
  bool wave;
  bool enabled;
  ScrollWindowNode* head;
  ScrollWindowNode* tail;

  constexpr Scroller()
      : lastSlot(-1),
        stepsPerSpawn(2),
        speedDivisor(0),
        wave(false),
        enabled(false),
        head(nullptr),
        tail(nullptr) {}
  // Releases the records only; the windows end with the process.
  ~Scroller();
  Scroller(const Scroller&) = delete;
  Scroller& operator=(const Scroller&) = delete;

  void Step();
  // Draws the four numbers of a new window and launches it.
  void Spawn();
  // Launches a window from four draws; the divisors must be at least 1.
  void SpawnWith(int32_t r1, int32_t r2, int32_t r3, int32_t r4);
};

extern Scroller g_scroller;
