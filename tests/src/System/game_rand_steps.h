// The game's random generator as the run tests retrace it from a logged state: x * 1103515245 +
// 12345 mod 2^32, each number bits 16 to 30 of the new state; a state stepped back with the
// multiplier's inverse.
#pragma once

#include <cstdint>

namespace game_rand_steps {

inline std::uint32_t rand_step(std::uint32_t s) { return s * 1103515245u + 12345u; }
inline std::uint32_t rand_back(std::uint32_t s) {
  std::uint32_t inverse = 1103515245u;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1103515245u * inverse;
  return (s - 12345u) * inverse;
}
// The number a step to `state` gives, 0 to 32767.
inline int rand_value(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFF); }

}  // namespace game_rand_steps
