// What the programs for the three discs do differently in map objects that are otherwise shared:
// the balloon-help message ids, which the Japanese program addresses by group and index. A
// difference of the program (port::build_region), not of the behaviour switch.
#pragma once

#include <cstdint>

#include "port/build_info.h"

enum class MapObjHint : std::uint8_t {
  kNozzleBoxFirst,  // a normal nozzle box whose area has neither other nozzle yet
  kNozzleBoxOpen,   // an open box, no hint shown yet
  kSandBird,        // the sand bird's block stood on
};

// The message id of a hint in a program of `region`.
std::int32_t mapObjHintIdFor(port::Region region, MapObjHint hint);
// The same in this program: every map object shows its hints through this one.
std::int32_t mapObjHintId(MapObjHint hint);
