// Frame interpolation of particle positions (interp_particles.h).
#include "port/interp_particles.h"

#include <cstdlib>
#include <iterator>

#include "platform/malloc_scope.h"
#include "port/interp.h"

namespace port::interp {

namespace {

constexpr float kAgeStep = 8.0f;              // a particle ages at most this much between two states
constexpr std::size_t kPruneAbove = 4096;     // entries kept before stale ones are dropped
constexpr std::uint32_t kPruneEvery = 64;     // logic draws
constexpr std::int64_t kStaleAfter = 2;       // logic draws without a capture

// The later age belongs to the same particle: it grew, and not by more than a few frames.
bool same_particle(float older, float newer) { return older < newer && newer <= older + kAgeStep; }

}  // namespace

void ParticleStore::interpolate(const ArrayClock& clock, const void* key, float* position, float age) {
  if (position == nullptr || !enabled || clock.rate_is_logic_rate) return;
  const auto n = static_cast<std::int64_t>(clock.logic_draw_count);
  if (!clock.in_display_frame) {
    Entry& e = mEntries[key];
    if (e.current.label == static_cast<std::int64_t>(clock.logic_draw_count - 1)) e.previous = e.current;
    e.current.position[0] = position[0], e.current.position[1] = position[1], e.current.position[2] = position[2];
    e.current.age = age;
    e.current.label = n;
    if (clock.logic_draw_count % kPruneEvery == 0 && mEntries.size() > kPruneAbove) {
      for (auto it = mEntries.begin(); it != mEntries.end();) {
        const std::int64_t label = it->second.current.label;
        const bool stale = label < 0 || static_cast<std::uint32_t>(clock.logic_draw_count - static_cast<std::uint32_t>(label)) > kStaleAfter;
        it = stale ? mEntries.erase(it) : std::next(it);
      }
    }
    return;
  }
  if (!clock.display_view_active || (clock.distance != 0 && clock.distance != 1)) return;
  const auto it = mEntries.find(key);
  if (it == mEntries.end()) return;
  const Entry& e = it->second;
  const auto f = static_cast<std::int64_t>(clock.from_state);
  const auto f1 = static_cast<std::int64_t>(clock.from_state + 1);
  const float* from;
  const float* to;
  if (clock.distance == 0) {
    // A particle drawn in the newest logic frame has that frame's record as current, labelled
    // F + 1 like the live scene: the from state is then its previous record.
    const State* stored = e.current.label == f ? &e.current
                          : e.current.label == f1 && e.previous.label == f ? &e.previous
                                                                            : nullptr;
    if (stored == nullptr || !same_particle(stored->age, age)) return;
    from = stored->position;
    to = position;
  } else {
    if (e.current.label != f1 || e.previous.label != f || !same_particle(e.previous.age, e.current.age)) return;
    from = e.previous.position;
    to = e.current.position;
  }
  Saved saved{position, {position[0], position[1], position[2]}};
  float out[3];
  for (int k = 0; k < 3; ++k) out[k] = finite_or_live(from[k] + clock.alpha * (to[k] - from[k]), to[k]);
  mRestore.push_back(saved);
  position[0] = out[0], position[1] = out[1], position[2] = out[2];
  ++blended;
}

void ParticleStore::restore() {
  for (auto it = mRestore.rbegin(); it != mRestore.rend(); ++it)
    it->position[0] = it->value[0], it->position[1] = it->value[1], it->position[2] = it->value[2];
  mRestore.clear();
}

namespace {

ParticleStore& particle_store() {
  static ParticleStore store = [] {
    ParticleStore s;
    s.enabled = !env_switch_off("KVR_PORT_INTERP_PARTICLES");
    return s;
  }();
  return store;
}

}  // namespace

void interpolate_particles(const void* key, float* position, float age) {
  // The stored states outlive the stage heap that may be current here.
  const platform::MallocScope host_memory;
  particle_store().interpolate(array_clock(), key, position, age);
}

void restore_particles() { particle_store().restore(); }

}  // namespace port::interp
