// Frame interpolation of point and value arrays (interp_arrays.h).
#include "port/interp_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/malloc_scope.h"
#include "port/interp.h"

namespace port::interp {

namespace {

constexpr float kPointJump2 = 90000.0f;  // without velocities a point may move less than 300 units
constexpr float kVelocityReach = 2.5f;   // with them, 2.5 frames of its velocity plus a margin
constexpr float kVelocityMargin = 20.0f;

// The display frame may blend arrays: its view is the blended one and the clock's distance is 0 or 1.
bool blending(const ArrayClock& c) {
  return c.display_view_active && (c.distance == 0 || c.distance == 1);
}

float blend(float from, float to, float alpha) { return finite_or_live(from + alpha * (to - from), to); }

// Labels are 64 bits wide so that the -1 of a slot not yet written equals no draw count, not even
// 4294967295.
std::int64_t label_of(std::uint32_t n) { return static_cast<std::int64_t>(n); }

}  // namespace

// Reuses the current slot when it already carries `n`, so a second capture in the same logic frame
// overwrites the first. Otherwise it flips to the other slot, which holds the older frame. With
// frames 10 and 11 stored, a call for 12 replaces 10 and leaves 11 as the other end of the blend.
// The label is set here, so the caller has to fill the data at once.
ArraySlots::Slot& ArraySlots::slot_for(std::uint32_t n) {
  if (slots[current].label != label_of(n)) current ^= 1;
  slots[current].label = label_of(n);
  return slots[current];
}

const ArraySlots::Slot* ArraySlots::labelled(std::uint32_t n) const {
  for (const Slot& s : slots)
    if (s.label == label_of(n)) return &s;
  return nullptr;
}

bool PointStore::capture(const ArrayClock& clock, const void* key, float* points, std::int32_t count,
                         std::int32_t stride, const float* velocities, float scale) {
  // Three floats are copied for each point, so a stride below 3 would make neighbouring points
  // overlap.
  if (stride <= 2 || count <= 0 || points == nullptr || !enabled || clock.rate_is_logic_rate) return false;
  Entry& e = mEntries[key];
  // restore() gets no stride from its caller and walks the live array with this one.
  e.stride = stride;
  const auto at = [&](std::int32_t i) { return points + static_cast<std::size_t>(i) * static_cast<std::size_t>(stride); };
  if (!clock.in_display_frame) {
    ArraySlots::Slot& s = e.slots.slot_for(clock.logic_draw_count);
    s.data.resize(static_cast<std::size_t>(count) * 3);
    for (std::int32_t i = 0; i < count; ++i) std::copy_n(at(i), 3, s.data.data() + static_cast<std::size_t>(i) * 3);
    return false;
  }
  if (!blending(clock)) return false;
  const ArraySlots::Slot* from = e.slots.labelled(clock.from_state);
  if (from == nullptr) return false;
  const ArraySlots::Slot* to = nullptr;
  // At distance 1 both ends come from the store, so a missing F + 1 ends the call here, before
  // anything in the live array or in `saved` has changed.
  if (clock.distance == 1 && (to = e.slots.labelled(clock.from_state + 1)) == nullptr) return false;

  // All `count` points are saved, including those that will not be blended, because restore()
  // writes the whole array back. A second capture of the key in a display frame before its restore
  // would save blended points as the live ones.
  e.saved.resize(static_cast<std::size_t>(count) * 3);
  for (std::int32_t i = 0; i < count; ++i) std::copy_n(at(i), 3, e.saved.data() + static_cast<std::size_t>(i) * 3);
  // The number of points may differ between frames. Only points present at both ends are blended;
  // with 12 live and 10 stored points, the last two keep their live position.
  std::int32_t n = std::min(count, static_cast<std::int32_t>(from->data.size() / 3));
  if (to != nullptr) n = std::min(n, static_cast<std::int32_t>(to->data.size() / 3));
  std::uint32_t blended = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    float* live = at(i);
    // From here on `live` holds the newer end of the blend whichever distance applies. A point
    // rejected below therefore shows the stored F + 1 at distance 1 and its live position at
    // distance 0.
    if (to != nullptr) std::copy_n(to->data.data() + static_cast<std::size_t>(i) * 3, 3, live);
    const float* f = from->data.data() + static_cast<std::size_t>(i) * 3;
    const float d[3] = {live[0] - f[0], live[1] - f[1], live[2] - f[2]};
    const float dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    bool accept;
    if (velocities == nullptr) {
      accept = dist2 < kPointJump2;
    } else {
      // A fast point may jump further, but only along its velocity (a slow one either way).
      const float* v = velocities + static_cast<std::size_t>(i) * 3;
      const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const float dist = std::sqrt(dist2);
      // With a speed of 100 units and a scale of 1 the limit is 100 * 2.5 + 20 = 270 units. Beyond
      // 20 units the movement must also not point against the velocity, which the sign of the dot
      // product tells.
      accept = dist <= speed * scale * kVelocityReach + kVelocityMargin &&
               (dist < kVelocityMargin || d[0] * v[0] + d[1] * v[1] + d[2] * v[2] >= 0.0f);
    }
    if (!accept) continue;
    for (int k = 0; k < 3; ++k) live[k] = blend(f[k], live[k], clock.alpha);
    ++blended;
  }
  // The result is true even when no point was accepted, since the array may already hold the
  // stored points and needs its restore.
  points_offered += blended;
  return true;
}

void PointStore::restore(const void* key, float* points) {
  const auto it = mEntries.find(key);
  // An empty `saved` means that no blend is outstanding for this key, so a restore without a
  // successful capture, or a second restore, changes nothing.
  if (it == mEntries.end() || points == nullptr || it->second.saved.empty()) return;
  Entry& e = it->second;
  const std::size_t n = e.saved.size() / 3;
  for (std::size_t i = 0; i < n; ++i)
    std::copy_n(e.saved.data() + i * 3, 3, points + i * static_cast<std::size_t>(e.stride));
  e.saved.clear();
}

// Follows the same path as PointStore::capture, but has no jump limit: every value is blended once
// both ends are found. The periods are read only in display frames.
bool ValueStore::capture(const ArrayClock& clock, const void* key, float* values, std::int32_t count,
                         const float* periods) {
  if (count <= 0 || values == nullptr || !enabled || clock.rate_is_logic_rate) return false;
  Entry& e = mEntries[key];
  const auto size = static_cast<std::size_t>(count);
  if (!clock.in_display_frame) {
    e.slots.slot_for(clock.logic_draw_count).data.assign(values, values + size);
    return false;
  }
  if (!blending(clock)) return false;
  const ArraySlots::Slot* from = e.slots.labelled(clock.from_state);
  // Values have no partial blend. A stored array of another length rejects the whole call, so the
  // loop below can index both ends up to `size`.
  if (from == nullptr || from->data.size() != size) return false;
  const ArraySlots::Slot* to = nullptr;
  if (clock.distance == 1) {
    to = e.slots.labelled(clock.from_state + 1);
    if (to == nullptr || to->data.size() != size) return false;
  }
  e.saved.assign(values, values + size);
  for (std::size_t i = 0; i < size; ++i) {
    const float f = from->data[i];
    const float t = to != nullptr ? to->data[i] : values[i];
    float diff = t - f;
    if (periods != nullptr && periods[i] > 0.0f) {
      const float p = periods[i];
      // Takes the shorter way round the period. From 350 to 10 with a period of 360, diff is -340,
      // which is below -180 and becomes 20; at alpha 0.5 the result is 360. The result is not
      // wrapped back into the period. One correction is enough only while the two ends lie less
      // than one and a half periods apart.
      if (diff > p * 0.5f) diff -= p;
      else if (diff < -p * 0.5f) diff += p;
    }
    values[i] = finite_or_live(f + clock.alpha * diff, t);
  }
  return true;
}

void ValueStore::restore(const void* key, float* values) {
  const auto it = mEntries.find(key);
  if (it == mEntries.end() || values == nullptr || it->second.saved.empty()) return;
  // Writes as many floats as the capture saved, so `values` must still have room for that count.
  std::copy(it->second.saved.begin(), it->second.saved.end(), values);
  it->second.saved.clear();
}

namespace {

PointStore& point_store() {
  // Built on first use, so the environment switch is read once and later changes to it have no
  // effect.
  static PointStore store = [] {
    PointStore s;
    s.enabled = !env_switch_off("KVR_PORT_INTERP_POINTS");
    return s;
  }();
  return store;
}

ValueStore& value_store() {
  static ValueStore store = [] {
    ValueStore s;
    s.enabled = !env_switch_off("KVR_PORT_INTERP_VALUES");
    return s;
  }();
  return store;
}

}  // namespace

ArrayClock array_clock() { return array_clock(clock()); }

ArrayClock array_clock(Clock& c) {
  ArrayClock a;
  // When the display runs at the logic rate there is no frame in between, and both stores return
  // before touching their entries.
  a.rate_is_logic_rate = c.target_fps() == kLogicRate;
  a.in_display_frame = c.in_display_frame();
  a.display_view_active = c.display_view_active();
  a.alpha = c.display_alpha();
  a.from_state = c.from_state();
  a.logic_draw_count = c.logic_draw_count();
  a.distance = c.state_distance();
  return a;
}

bool capture_points(const void* key, float* points, std::uint32_t count, std::uint32_t stride,
                    const float* velocities, float velocity_scale) {
  // The stored arrays outlive the stage heap that may be current here.
  const platform::MallocScope host_memory;
  PointStore& store = point_store();
  const std::uint32_t before = store.points_offered;
  // The counts are clamped before the conversion, because an unsigned value above 0x7FFFFFFF would
  // otherwise turn negative.
  const bool replaced = store.capture(array_clock(), key, points, static_cast<std::int32_t>(std::min<std::uint32_t>(count, 0x7FFFFFFF)),
                                      static_cast<std::int32_t>(std::min<std::uint32_t>(stride, 0x7FFFFFFF)), velocities,
                                      velocity_scale);
  // The store keeps a running total, so the frame statistics get only the difference made by this
  // call.
  if (replaced) clock().stats().points_offered += store.points_offered - before;
  return replaced;
}

// The callers without velocities.
bool capture_points(const void* key, float* points, std::uint32_t count, std::uint32_t stride, std::uint32_t) {
  return capture_points(key, points, count, stride, nullptr, 0.0f);
}

// Needs no MallocScope: the lookup and the clearing of a float vector neither allocate nor free
// memory.
void restore_points(const void* key, float* points) { point_store().restore(key, points); }

bool capture_values(const void* key, float* values, std::int32_t count, const float* periods) {
  const platform::MallocScope host_memory;
  return value_store().capture(array_clock(), key, values, count, periods);
}

void restore_values(const void* key, float* values) { value_store().restore(key, values); }

}  // namespace port::interp
