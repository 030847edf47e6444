// Frame interpolation of particle positions: each particle's position and age of its two latest
// logic frames, keyed by the particle; a display frame moves the live position part of the way
// and the restore after the emitter's draw puts it back.
//
// Threads: the game thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "port/interp_arrays.h"

namespace port::interp {

class ParticleStore {
public:
  // Outside a display frame stores the live position and age; in one replaces the position by the
  // blend when the particle's stored frames fit (a recycled particle, whose age went back, does not).
  void interpolate(const ArrayClock& clock, const void* key, float* position, float age);
  // Writes the replaced positions back, newest first.
  void restore();
  std::size_t entries() const { return mEntries.size(); }
  std::uint32_t blended = 0;  // over the program's life
  bool enabled = true;        // KVR_PORT_INTERP_PARTICLES

  struct State {
    float position[3] = {};
    float age = 0.0f;
    std::int64_t label = -1;
  };
  struct Entry {
    State current, previous;
  };

private:
  struct Saved {
    float* position;
    float value[3];
  };
  std::unordered_map<const void*, Entry> mEntries;
  std::vector<Saved> mRestore;
};

// The particle library's calls, on the program clock.
void interpolate_particles(const void* key, float* position, float age);
void restore_particles();

}  // namespace port::interp
