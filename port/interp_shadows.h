// Frame interpolation of the shadow manager's requests: each logic frame's requests are kept in
// two slots, and a display frame drawn between two logic frames moves every live request part of
// the way from its partner in the older frame.
//
// Threads: the game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace port::interp {

// What the shadow interpolation reads of the frame clock (the display-rate pacing owns the clock).
struct ShadowClock {
  bool rate_is_logic_rate = true;  // display rate 30: nothing is stored or blended
  bool in_display_frame = false;
  bool display_view_active = false;
  bool lag = true;                 // the live scene may be one state ahead of the to state
  float alpha = 0.0f;
  std::uint32_t state_frame = 0;       // newest finished logic state
  std::uint32_t from_state = 0;        // F: display frames blend from F to F + 1
  std::uint32_t logic_draw_count = 0;  // N
};
// The clock of the running program.
ShadowClock shadow_clock();

// The leading part of a request as the game lays it out; further bytes are carried unchanged.
struct ShadowRequestHead {
  float x, y, z;
  float radius;
  float second;   // blended like the radius
  float third;    // blended only when its two values are less than 45 apart
  float unused;
  std::uint8_t subtype;
  std::uint8_t carried[3];
  std::int32_t type;
};
static_assert(sizeof(ShadowRequestHead) == 36 && offsetof(ShadowRequestHead, subtype) == 28 &&
              offsetof(ShadowRequestHead, type) == 32);

struct ShadowSwitches {
  bool enabled = true;  // KVR_PORT_INTERP_SHADOWS
  bool log = false;     // KVR_PORT_INTERP_SHADOWLOG
};

// The two stored logic frames of requests and the blending between them.
class ShadowStore {
public:
  // Outside a display frame: stores the live requests as the clock's state frame. In one: blends
  // the live requests in place (nothing restores them). Requests are `size` bytes each.
  void interpolate(const ShadowClock& clock, const ShadowSwitches& switches, void* requests, std::int32_t count,
                   std::uint32_t size);

  struct Slot {
    std::vector<std::uint8_t> bytes;
    std::int64_t label = -1;
  };
  Slot slots[2];
  std::uint32_t size = 0;  // of the last capture

private:
  void blend(const ShadowClock& clock, const ShadowSwitches& switches, std::uint8_t* live, std::int32_t count) const;
};

// The game's call when its shadow manager prepares its requests (`size` bytes each, at least 36).
void interpolate_shadows(void* requests, std::int32_t count, std::uint32_t size);

}  // namespace port::interp
