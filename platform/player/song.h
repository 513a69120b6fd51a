// A loaded song: the file's bytes (to start again from the top) and the
// stream that plays it. Guarded by the engine's mixing lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/player.h"
#include "platform/player/row_stream.h"

struct FMUSIC_MODULE {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<player::RowStream> stream;
  FMUSIC_CALLBACK callback = nullptr;
  int rowstep = 0;
};
