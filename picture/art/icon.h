// The program's icon, drawn from the title card: the logo's first letter in
// chrome before the striped sun, on a square with rounded corners.
#pragma once

#include <cstdint>
#include <vector>

namespace quimbel2 {

// `size` x `size` pixels of RGBA, straight alpha, top row first.
std::vector<std::uint8_t> drawIcon(int size);

}  // namespace quimbel2
