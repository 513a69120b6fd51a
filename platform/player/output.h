// Something that consumes the mixed stream on a thread of its own; closing
// is destruction, and stops every call into the engine before it returns.
#pragma once

namespace player {

class Output {
 public:
  virtual ~Output() = default;
  // Frames the output holds between mixing and playing: how far the row
  // callbacks lead the sound.
  virtual int bufferFrames() const = 0;
};

}  // namespace player
