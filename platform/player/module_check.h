// A look at a module's own layout, for files cut short or with pointers past
// their end: libopenmpt plays what it can of them and says nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

// Empty for a file whose parts all lie within it (and for formats not
// looked at: S3M and MOD are); else what is missing, in a few words.
std::string moduleDamage(const std::vector<std::uint8_t>& bytes);

}  // namespace player
