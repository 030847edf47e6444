// Small helpers the player's status handlers share: the row of a status in a table of rows, the
// facing turned toward a direction by a limited step, the map's wall test at a point, and the
// display flag and message numbers more than one handler names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Map/Map.h"

namespace ruvio {

// Display flag: the body is drawn.
inline constexpr std::uint32_t kDisplayBody = 0x2;
// Messages between the player and what it holds: caught, let go by the player, let go by the
// other side.
inline constexpr std::uint32_t kMsgCatch = 5, kMsgReleased = 7, kMsgLetGo = 8;

// The row whose `status` is the code; null when the table has none.
template <class Row, std::size_t N>
const Row* findStatusRow(const Row (&rows)[N], std::uint32_t status) {
  for (const Row& r : rows) {
    if (r.status == status) return &r;
  }
  return nullptr;
}

// The 16-bit angle turned toward the target by at most `step` (the short way round).
inline std::int16_t turnToward(std::int16_t current, std::int16_t target, std::int32_t step) {
  std::int32_t d = static_cast<std::int16_t>(target - current);
  if (d > step) d = step;
  if (d < -step) d = -step;
  return static_cast<std::int16_t>(current + d);
}

// Whether a wall of the stage's map lies within the radius of the point; false without a map.
inline bool touchesWall(float x, float y, float z, float radius) {
  const TMap* map = TMap::current();
  return map != nullptr && map->isTouchingWall(x, y, z, radius);
}

}  // namespace ruvio
