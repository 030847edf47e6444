// The clocks the array and particle stores see in a logic frame and in a display frame.
#pragma once

#include <cstdint>

#include "port/interp_arrays.h"

namespace interp_test {

inline port::interp::ArrayClock arrayLogicFrame(std::uint32_t n) {
  port::interp::ArrayClock c;
  c.rate_is_logic_rate = false;
  c.logic_draw_count = n;
  return c;
}

// A display frame blending from state `from`; `distance` 1: the live arrays are a state ahead.
inline port::interp::ArrayClock arrayDisplayFrame(std::uint32_t from, float alpha, int distance = 0) {
  port::interp::ArrayClock c;
  c.rate_is_logic_rate = false;
  c.in_display_frame = true;
  c.display_view_active = true;
  c.alpha = alpha;
  c.from_state = from;
  c.logic_draw_count = from + 1 + static_cast<std::uint32_t>(distance);
  c.distance = distance;
  return c;
}

}  // namespace interp_test
