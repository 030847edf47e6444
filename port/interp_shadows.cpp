// Frame interpolation of the shadow requests (interp_shadows.h).
#include "port/interp_shadows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    size = request_size;
    return;
  }
  if (!clock.display_view_active || request_size != size) return;
  const std::uint32_t from = clock.from_state;
  if (slots[from % 2].label != static_cast<std::int64_t>(from)) return;
  const bool behind = clock.logic_draw_count == from + 1;
  const bool ahead = clock.lag && clock.logic_draw_count == from + 2;
  if (!behind && !ahead) return;
  if (ahead) {
    // The live requests are one state past the to state: the stored to state stands in for them.
    const Slot& to = slots[(from + 1) % 2];
    if (to.label != static_cast<std::int64_t>(from) + 1) return;
    const std::int32_t n = std::min(count, count_of(to, size));
    std::memcpy(live, to.bytes.data(), static_cast<std::size_t>(n) * size);
  }
  blend(clock, switches, live, count);
}

void ShadowStore::blend(const ShadowClock& clock, const ShadowSwitches& switches, std::uint8_t* live,
                        std::int32_t count) const {
  const Slot& older = slots[clock.from_state % 2];
  const Slot& other = slots[(clock.from_state + 1) % 2];
  const std::int32_t older_count = count_of(older, size);
  if (switches.log) {
    std::fprintf(stderr, "[interp] shadows frame %u alpha %.2f: %d requests (logic frame had %d, previous %d)\n",
                 clock.from_state, static_cast<double>(clock.alpha), count, older_count, count_of(other, size));
    for (std::int32_t i = 0; i < std::min(count, 4); ++i) {
      const ShadowRequestHead now = head_at(live, size, i);
      const ShadowRequestHead logic = i < older_count ? head_at(older.bytes.data(), size, i) : ShadowRequestHead{};
      const ShadowRequestHead prev = i < count_of(other, size) ? head_at(other.bytes.data(), size, i) : ShadowRequestHead{};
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
    const float a = clock.alpha;
    h.x = lerp(f.x, h.x, a);
    h.y = lerp(f.y, h.y, a);
    h.z = lerp(f.z, h.z, a);
    h.radius = lerp(f.radius, h.radius, a);
    h.second = lerp(f.second, h.second, a);
    if (std::fabs(h.third - f.third) < kThirdRange) h.third = lerp(f.third, h.third, a);
    std::memcpy(live + static_cast<std::size_t>(i) * size, &h, offsetof(ShadowRequestHead, unused));
  }
}

namespace {

bool switch_off(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '0';
}

}  // namespace

void interpolate_shadows(void* requests, std::int32_t count, std::uint32_t size) {
  static const ShadowSwitches switches{!switch_off("KVR_PORT_INTERP_SHADOWS"),
                                       std::getenv("KVR_PORT_INTERP_SHADOWLOG") != nullptr};
  static ShadowStore store;
  store.interpolate(shadow_clock(), switches, requests, count, size);
}

}  // namespace port::interp
