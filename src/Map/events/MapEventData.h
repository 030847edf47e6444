// The scene data of the map events, read and checked before anything of the stage is touched.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class ZSPInputStream;

namespace mapevent {

bool readU32(ZSPInputStream& stream, std::uint32_t* out);
bool readF32(ZSPInputStream& stream, float* out);
// Where an event puts the hero: an unused string, x, y, z, an unused word, the angle.
bool readHeroPlace(ZSPInputStream& stream, Vec* position, float* angle);

// The bumpy wall's building number; false, with the reason, when the record ends before it or no
// building file (two-digit numbers) has it.
inline constexpr std::uint32_t kMaxBuildingNumber = 99;
bool readBuildingNumber(ZSPInputStream& stream, std::uint32_t* out, const char** why);

// No stage has more buildings than this; a larger count is refused.
inline constexpr std::int32_t kMaxSinkSteps = 64;

struct TSinkStep {
  std::uint16_t mLayer = 0;
  std::uint16_t mJoint = 0;
  char mObject[64] = "";  // the object lifted with the building (one variant only)
};

// What a sink event's block holds after the object's header: step count, first building, per step
// a goop layer and layer joint (and an object name with kStepObjects), then the hero's place with
// kHeroPlace.
struct TSinkData {
  enum : std::uint32_t { kStepObjects = 1, kHeroPlace = 2 };
  std::int32_t mStepCount = 0;
  std::int32_t mFirstBuilding = 0;
  TSinkStep mSteps[kMaxSinkSteps];
  Vec mHeroPosition = {};
  float mHeroAngle = 0.0f;
};

// False when the data is refused: `why` and `value` say what (for a report naming the event).
bool readSinkData(ZSPInputStream& stream, std::uint32_t form, TSinkData* out, const char** why, std::int32_t* value);

}  // namespace mapevent
