// A stick figure of check boxes that jumps to its other pose on every beat
// and then drifts with damped speed.
#pragma once

#include <atomic>
#include <cstdint>

#include "effects/rings.h"
#include "platform/win32.h"

// Holds a joint's place in pose coordinates, which Beat centres on about (200, 130), its starting
// speed in pixels per Move, and a nonzero spawnsRing to start a ring where its box lands.
struct Joint {
  int32_t spawnsRing;
  int32_t x;
  int32_t y;
  int32_t vx;
  int32_t vy;
};

// Sets the size of every per-joint array in Dancer. A pose may use fewer joints, as its count
// says.
constexpr int32_t DancerCapacity = 16;

struct Pose {
  Joint joints[DancerCapacity];
  int32_t count;
};

struct PoseList {
  Pose poses[2];
  int32_t count;
};

// Beat cycles through count poses in order. No joint here sets spawnsRing, so this table starts no
// joint rings.
inline constexpr PoseList PoseTable = {
    {
        {{
             {0, 180, 10, 10, 0},
             {0, 190, 60, 5, 0},
             {0, 200, 120, -1, 0},
             {0, 140, 60, 4, 4},
             {0, 260, 60, 0, 0},
             {0, 150, 160, 0, -1},
             {0, 250, 160, 0, 1},
             {0, 110, 250, 0, -2},
             {0, 290, 250, 0, 1},
         },
         9},
        {{
             {0, 220, 10, -10, 0},
             {0, 210, 60, -5, 0},
             {0, 200, 120, 1, 0},
             {0, 140, 60, 0, 0},
             {0, 260, 60, -4, 4},
             {0, 150, 160, 0, 1},
             {0, 250, 160, 0, -1},
             {0, 110, 250, 0, 1},
             {0, 290, 250, 0, -2},
         },
         9},
    },
    2,
};
// Keeps Beat's loop over pose->count inside Dancer's fixed-size arrays.
static_assert(PoseTable.poses[0].count <= DancerCapacity &&
              PoseTable.poses[1].count <= DancerCapacity);

struct Dancer {
  // Raised by RowCallback on the player's thread, cleared by the tick.
  std::atomic<bool> beat;
  bool enabled;
  int32_t poseIndex;
  // Stays null until the first enabled Beat, and Move returns early while it is null.
  const Pose* pose;
  // A null entry means that joint has no box yet. Beat creates the box then, and later beats only
  // move it.
  HWND boxes[DancerCapacity];
  // Positions are kept as doubles so the damped speeds can carry fractions. Boxes are placed at
  // the truncated value.
  double x[DancerCapacity];
  double y[DancerCapacity];
  double vx[DancerCapacity];
  double vy[DancerCapacity];
  RingSet jointRings;

  constexpr Dancer()
      : beat(true),
        enabled(false),
        poseIndex(0),
        pose(nullptr),
        boxes{},
        x{},
        y{},
        vx{},
        vy{},
        jointRings() {}
  void Beat();
  void Move();
};

extern Dancer g_dancer;
