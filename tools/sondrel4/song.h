// The demo's music: an 18-pattern piece in A minor at 125 ms a row, so that a step of four
// rows lasts half a second. Its sections change where the demo's scenes do (every 16 steps).
#pragma once

#include "tools/s3m/s3m_writer.h"

namespace zf::sondrel4 {

s3m::Module ComposeSondrel4();

struct Length {
  int rows = 0;          // rows played before the song returns to a place it has played
  double seconds = 0.0;  // their duration, following speed and tempo changes
};

// Walks the order list as a player does (speed A, tempo T, jump B, break C) until the song
// loops; throws s3m::Error for an invalid module.
Length MeasureLength(const s3m::Module& module);

}  // namespace zf::sondrel4
