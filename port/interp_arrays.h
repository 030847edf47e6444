// Frame interpolation of the arrays that game code draws: point arrays (cloth rows, wires) and
// arrays of floats (wave phases, amplitudes, opacity). Each key keeps the arrays of its two latest
// logic frames; a display frame between two logic frames writes the blend into the live array,
// and a restore call puts the live values back after drawing.
//
// Threads: the game thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace port::interp {

// What the array interpolation reads of the frame clock (the display-rate pacing owns the clock).
struct ArrayClock {
  bool rate_is_logic_rate = true;  // display rate 30: nothing is stored or blended
  bool in_display_frame = false;
  bool display_view_active = false;
  float alpha = 0.0f;
  std::uint32_t from_state = 0;        // F
  std::uint32_t logic_draw_count = 0;  // N
  int distance = 99;                   // 0: F to the live values; 1: F to the stored F + 1; else none
};
class Clock;
// What a clock tells the arrays; array_clock() is the running program's.
ArrayClock array_clock(Clock& clock);
ArrayClock array_clock();

// The two stored logic frames of one array.
struct ArraySlots {
  struct Slot {
    std::int64_t label = -1;  // the logic draw count it was stored at
    std::vector<float> data;
  };
  Slot slots[2];
  int current = 0;
  // Outside display frames: the slot that the logic draw count `n` writes into.
  Slot& slot_for(std::uint32_t n);
  // The slot labelled `n`, slot 0 first; null when neither is.
  const Slot* labelled(std::uint32_t n) const;
};

class PointStore {
public:
  // Outside a display frame stores `count` points (x, y, z at every `stride` floats) under `key`;
  // in one writes blended points into the live array and answers true. `velocities` (3 floats a
  // point, or null) with `scale` widens the jump a point may make and still be blended.
  bool capture(const ArrayClock& clock, const void* key, float* points, std::int32_t count, std::int32_t stride,
               const float* velocities, float scale);
  void restore(const void* key, float* points);
  bool enabled = true;             // KVR_PORT_INTERP_POINTS
  std::uint32_t points_offered = 0;  // points blended, over the program's life

private:
  struct Entry {
    ArraySlots slots;
    std::int32_t stride = 3;
    std::vector<float> saved;  // the live points, 3 floats each
  };
  std::unordered_map<const void*, Entry> mEntries;
};

class ValueStore {
public:
  // The same for `count` floats; a positive wrap period of a value (`periods`, or null) blends it
  // the shorter way round.
  bool capture(const ArrayClock& clock, const void* key, float* values, std::int32_t count, const float* periods);
  void restore(const void* key, float* values);
  bool enabled = true;  // KVR_PORT_INTERP_VALUES

private:
  struct Entry {
    ArraySlots slots;
    std::vector<float> saved;
  };
  std::unordered_map<const void*, Entry> mEntries;
};

// The game's calls, on the program clock.
bool capture_points(const void* key, float* points, std::uint32_t count, std::uint32_t stride,
                    const float* velocities, float velocity_scale);
bool capture_values(const void* key, float* values, std::int32_t count, const float* periods);
void restore_values(const void* key, float* values);

}  // namespace port::interp
