// Frame interpolation of the shadow requests (interp_shadows.h).
#include "port/interp_shadows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/malloc_scope.h"
#include "port/interp.h"

namespace port::interp {

namespace {

constexpr std::uint32_t kHeadSize = sizeof(ShadowRequestHead);
constexpr float kPartnerRange2 = 40000.0f;  // partners lie less than 200 units apart
constexpr std::int32_t kSearchReach = 16;   // the partner of request i is looked for at i - 16 .. i + 16
constexpr float kThirdRange = 45.0f;

ShadowRequestHead head_at(const std::uint8_t* requests, std::uint32_t size, std::int32_t i) {
  ShadowRequestHead h;
  std::memcpy(&h, requests + static_cast<std::size_t>(i) * size, kHeadSize);
  return h;
}

float distance2(const ShadowRequestHead& a, const ShadowRequestHead& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

bool same_kind(const ShadowRequestHead& a, const ShadowRequestHead& b) {
  return a.type == b.type && a.subtype == b.subtype;
}

float lerp(float from, float to, float alpha) { return from + alpha * (to - from); }

// A value that is not finite on either side keeps its live value.
void blendInto(float& live, float from, float alpha) {
  const float v = lerp(from, live, alpha);
  if (std::isfinite(v)) live = v;
}

bool holds(const ShadowStore::Slot& slot, std::uint32_t state, std::uint32_t size) {
  return slot.label == static_cast<std::int64_t>(state) && slot.size == size;
}

std::int32_t count_of(const ShadowStore::Slot& slot, std::uint32_t size) {
  return static_cast<std::int32_t>(slot.bytes.size() / size);
}

}  // namespace

void ShadowStore::interpolate(const ShadowClock& clock, const ShadowSwitches& switches, void* requests,
                              std::int32_t count, std::uint32_t request_size) {
  if (request_size < kHeadSize || count < 0 || requests == nullptr || !switches.enabled || clock.rate_is_logic_rate)
    return;
  auto* live = static_cast<std::uint8_t*>(requests);
  const std::size_t bytes = static_cast<std::size_t>(count) * request_size;
  if (!clock.in_display_frame) {
    Slot& slot = slots[clock.state_frame % 2];
    slot.bytes.assign(live, live + bytes);
    slot.label = clock.state_frame;
    slot.size = request_size;
    size = request_size;
    return;
  }
  // A blend factor outside the two states is held to them; one that is not a number blends nothing.
  if (!clock.display_view_active || request_size != size || std::isnan(clock.alpha)) return;
  const std::uint32_t from = clock.from_state;
  if (!holds(slots[from % 2], from, size)) return;
  // The state counters wrap: F + 1 and F + 2 are taken modulo 2^32, as the clock counts.
  const bool behind = clock.logic_draw_count == from + 1;
  const bool ahead = clock.lag && clock.logic_draw_count == from + 2;
  if (!behind && !ahead) return;
  if (ahead) {
    // The live requests are one state past the to state: the stored to state stands in for them.
    const Slot& to = slots[(from + 1) % 2];
    if (!holds(to, from + 1, size)) return;
    const std::int32_t n = std::min(count, count_of(to, size));
    if (n > 0) std::memcpy(live, to.bytes.data(), static_cast<std::size_t>(n) * size);
  }
  blend(clock, switches, live, count);
}

void ShadowStore::blend(const ShadowClock& clock, const ShadowSwitches& switches, std::uint8_t* live,
                        std::int32_t count) const {
  const Slot& older = slots[clock.from_state % 2];
  const Slot& other = slots[(clock.from_state + 1) % 2];
  const std::int32_t older_count = count_of(older, size);
  const std::int32_t other_count = other.size == size ? count_of(other, size) : 0;
  if (switches.log) {
    std::fprintf(stderr, "[interp] shadows frame %u alpha %.2f: %d requests (logic frame had %d, previous %d)\n",
                 clock.from_state, static_cast<double>(clock.alpha), count, older_count, other_count);
    for (std::int32_t i = 0; i < std::min(count, 4); ++i) {
      const ShadowRequestHead now = head_at(live, size, i);
      const ShadowRequestHead logic = i < older_count ? head_at(older.bytes.data(), size, i) : ShadowRequestHead{};
      const ShadowRequestHead prev = i < other_count ? head_at(other.bytes.data(), size, i) : ShadowRequestHead{};
      std::fprintf(stderr,
                   "[interp]   #%d type %u/%u now %.0f %.0f %.0f r %.0f | logic %.0f %.0f %.0f | prev %.0f %.0f %.0f\n",
                   i, static_cast<unsigned>(now.type), static_cast<unsigned>(now.subtype), now.x, now.y, now.z,
                   now.radius, logic.x, logic.y, logic.z, prev.x, prev.y, prev.z);
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    ShadowRequestHead h = head_at(live, size, i);
    // The same index first; otherwise the nearest of the same kind close by (the first of equals).
    std::int32_t partner = -1;
    if (i < older_count) {
      const ShadowRequestHead f = head_at(older.bytes.data(), size, i);
      if (same_kind(f, h) && distance2(f, h) < kPartnerRange2) partner = i;
    }
    if (partner < 0) {
      float best = kPartnerRange2;
      const std::int32_t last = std::min(older_count - 1, i + kSearchReach);
      for (std::int32_t j = std::max(0, i - kSearchReach); j <= last; ++j) {
        const ShadowRequestHead f = head_at(older.bytes.data(), size, j);
        const float d2 = distance2(f, h);
        if (same_kind(f, h) && d2 < best) best = d2, partner = j;
      }
    }
    if (partner < 0) continue;
    const ShadowRequestHead f = head_at(older.bytes.data(), size, partner);
    const float a = std::clamp(clock.alpha, 0.0f, 1.0f);
    blendInto(h.x, f.x, a);
    blendInto(h.y, f.y, a);
    blendInto(h.z, f.z, a);
    blendInto(h.radius, f.radius, a);
    blendInto(h.second, f.second, a);
    if (std::fabs(h.third - f.third) < kThirdRange) blendInto(h.third, f.third, a);
    std::memcpy(live + static_cast<std::size_t>(i) * size, &h, offsetof(ShadowRequestHead, unused));
  }
}

void interpolate_shadows(void* requests, std::int32_t count, std::uint32_t size) {
  static const ShadowSwitches switches{!env_switch_off("KVR_PORT_INTERP_SHADOWS"),
                                       std::getenv("KVR_PORT_INTERP_SHADOWLOG") != nullptr};
  // The stored requests outlive the stage heap that may be current here.
  const platform::MallocScope host_memory;
  static ShadowStore store;
  store.interpolate(shadow_clock(), switches, requests, count, size);
}

}  // namespace port::interp
