// The quality-of-life options that apply to one game frame, as the replay records them.
#pragma once

#include <cstdint>

namespace port {

struct QolRecord {
  // Bit 0 skip intro, 1 skip cutscenes, 2 auto save, 3 continue after a Shine, 4 invert camera x,
  // 5 invert camera y, 6 infinite lives, 7 infinite water.
  std::uint8_t flags;
  std::uint8_t text_speed;          // 0 normal, 1 fast, 2 instant
  std::uint8_t camera_speed_half;   // camera speed in percent / 2
  std::uint8_t game_speed;          // 1, 2 or 4
  std::uint8_t free_camera_zoom;    // 0: the free camera is off; else its zoom in percent
  std::uint8_t reserved[11];
};
static_assert(sizeof(QolRecord) == 16);

}  // namespace port
