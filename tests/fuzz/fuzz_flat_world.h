// What harnesses without a stage stand in for: the stub map's flat floor (app_fuzz_stubs.cpp) and
// the engine's sine table, made without the engine heap.
#pragma once

#include <cmath>

#include "Map/Map.h"
#include "Zmath/ZMath.h"

extern bool gFuzzFlatFloor;

namespace fuzz_world {
namespace {
// The map's current-map slot is its own; an explicit instantiation may name it, and the friend it
// defines hands the slot to the harness, which has no map constructor to set it.
TMap** currentMapSlot();
template <TMap** Slot>
struct CurrentMapSlot {
  friend TMap** currentMapSlot() { return Slot; }
};
template struct CurrentMapSlot<&TMap::sCurrent>;
}  // namespace

// The stub map's queries never read the object: storage stands in for the stage's map.
inline void installFlatMap() {
  alignas(TMap) static unsigned char map[sizeof(TMap)];
  *currentMapSlot() = reinterpret_cast<TMap*>(map);
  gFuzzFlatFloor = true;
}

// 4096 steps a turn, as the engine's.
inline void installSineTable() {
  static float table[4096 + 1024];
  for (int i = 0; i < 4096 + 1024; ++i) table[i] = static_cast<float>(std::sin(i * 6.283185307179586 / 4096.0));
  gZMathSinCos = {4096, 4, table, table + 1024};
}
}  // namespace fuzz_world
