/*
 * Poses a stick figure of child check boxes on each beat and lets it drift between beats. Beat
 * steps to the next pose in PoseTable, maps each joint onto the main window, creates that joint's
 * box on first use or moves it, and may start a ring there. Move puts each box at its current
 * position, then advances the position by a speed that shrinks every call. Move does nothing until
 * an enabled Beat has chosen a pose.
 */
#include "effects/dancer.h"

#include "shell/cells.h"

Dancer g_dancer;

namespace {

constexpr UINT kMoveFlags = SWP_NOZORDER | SWP_DEFERERASE;
constexpr int32_t kBoxSize = 20;

}  // namespace

void Dancer::Beat() {
  if (!enabled) return;
  poseIndex = (poseIndex + 1) % PoseTable.count;
  pose = &PoseTable.poses[poseIndex];
  const int32_t w = g_mainWidth;
  const int32_t h = g_mainHeight;
  for (int32_t j = 0; j < pose->count; ++j) {
    const Joint& joint = pose->joints[j];
    // The integer product is formed first. For example, with w = 800 and joint.x = 260: 60 * 100 =
    // 6000, times 1/60 is 100, plus 400 gives 500.
    x[j] = static_cast<double>((joint.x - 200) * (w / 8)) * 0.016666666666666666 + (w / 2);
    y[j] = static_cast<double>((joint.y - 130) * (h / 3)) * 0.008333333333333333 + (h / 2);
    vx[j] = joint.vx;
    vy[j] = joint.vy;
    const int left = static_cast<int>(x[j]);
    const int top = static_cast<int>(y[j]);
    if (boxes[j] == nullptr) {
      boxes[j] =
          CreateWindowExA(0, "button", g_emptyCaption, WS_CHILD | WS_VISIBLE | BS_CHECKBOX, left,
                          top, kBoxSize, kBoxSize, g_mainWindow, nullptr, g_instance, nullptr);
    } else {
      SetWindowPos(boxes[j], nullptr, left, top, kBoxSize, kBoxSize, kMoveFlags);
    }
    if (joint.spawnsRing != 0) jointRings.SpawnAt(left, top);
  }
}

void Dancer::Move() {
  if (pose == nullptr) return;
  for (int32_t i = 0; i < pose->count; ++i) {
    SetWindowPos(boxes[i], nullptr, static_cast<int>(x[i]), static_cast<int>(y[i]), kBoxSize,
                 kBoxSize, kMoveFlags);
    x[i] += vx[i];
    y[i] += vy[i];
    // After n moves a speed is 0.8 to the n of the joint's own, for example 10, 8, 6.4.
    vx[i] *= 0.8;
    vy[i] *= 0.8;
  }
}
