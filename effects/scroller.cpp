/*
 * Launches captioned top-level windows at the right edge of the screen and moves them left on each
 * step, keeping one heap record per window in a doubly linked list. Step spawns at most one window
 * when g_stepCount enters a new slot of stepsPerSpawn steps, then shifts every live record by its
 * speed, optionally bending it on a sine wave. A window is destroyed on the step after its right
 * edge passes 0, but its record stays in the list until the destructor frees it.
 */
#include "effects/scroller.h"

#include <cmath>
#include <new>

#include "shell/cells.h"
#include "timeline/timeline.h"

Scroller g_scroller;

namespace {

constexpr UINT kMoveFlags = SWP_NOZORDER | SWP_DEFERERASE;

}  // namespace

Scroller::~Scroller() {
  ScrollWindowNode* node = head;
  while (node != nullptr) {
    ScrollWindowNode* next = node->next;
    delete node;
    node = next;
  }
  head = nullptr;
  tail = nullptr;
}

void Scroller::Spawn() {
  const int32_t w = g_screenWidth;
  const int32_t h = g_screenHeight;
  // A screen too small for the divisors in force would divide by zero; such a
  // slot spawns nothing.
  if (speedDivisor < 1 || w / 3 < 1 || h / 3 < 1 || w / speedDivisor < 1) return;
  const int32_t r1 = Rand15();
  const int32_t r2 = Rand15();
  const int32_t r3 = Rand15();
  const int32_t r4 = Rand15();
  SpawnWith(r1, r2, r3, r4);
}

void Scroller::SpawnWith(int32_t r1, int32_t r2, int32_t r3, int32_t r4) {
  const int32_t w = g_screenWidth;
  const int32_t h = g_screenHeight;
  ScrollWindow rec;
  rec.left = w;
  rec.top = r1 % h;
  rec.right = w + r2 % (w / 3);
  rec.bottom = rec.top + r3 % (h / 3);
  // For example, with w = 1024, h = 768 and speedDivisor 64: top is 0 to 767, width is 0 to 340,
  // height is 0 to 255, and speed is 16 plus 0 to 15 pixels per step.
  rec.speed = w / speedDivisor + r4 % (w / speedDivisor);
  rec.window = CreateWindowExA(
      0, "TVKWindowScrollClass", "con", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, rec.left, rec.top,
      rec.right - rec.left, rec.bottom - rec.top, nullptr, nullptr, g_instance, nullptr);
  ShowWindow(rec.window, SW_SHOW);
  UpdateWindow(rec.window);
  ScrollWindowNode* node = new (std::nothrow) ScrollWindowNode{rec, tail, nullptr};
  if (node == nullptr) {
    // Without a record nothing would ever move or destroy the window.
    DestroyWindow(rec.window);
    return;
  }
  if (tail != nullptr) {
    tail->next = node;
  } else {
    head = node;
  }
  tail = node;
}

void Scroller::Step() {
  const int32_t slot = g_stepCount.load() / stepsPerSpawn;
  // lastSlot starts at -1, so the first step spawns. If the step count skips several slots at
  // once, only one window is spawned.
  if (slot > lastSlot) {
    lastSlot = slot;
    if (enabled) Spawn();
  }
  const int32_t w = g_screenWidth;
  const int32_t h = g_screenHeight;
  for (ScrollWindowNode* node = head; node != nullptr; node = node->next) {
    ScrollWindow& rec = node->record;
    if (rec.window == nullptr) continue;
    if (rec.right < 0) {
      DestroyWindow(rec.window);
      rec.window = nullptr;
      continue;
    }
    rec.left -= rec.speed;
    rec.right -= rec.speed;
    if (!wave) {
      SetWindowPos(rec.window, nullptr, rec.left, rec.top, rec.right - rec.left,
                   rec.bottom - rec.top, kMoveFlags);
      continue;
    }
    // Phase reaches pi after w/4 pixels of travel, and dy swings by up to h/20. The same dy is
    // added to the height, so the window stretches as well as shifts.
    const double phase = static_cast<double>(rec.left) / static_cast<double>(w / 4) * 3.14;
    const int32_t dy = static_cast<int32_t>(std::sin(phase) * static_cast<double>(h / 20));
    SetWindowPos(rec.window, nullptr, rec.left, rec.top + dy, rec.right - rec.left,
                 (rec.bottom - rec.top) + dy, kMoveFlags);
  }
}
