/*
 * Turns big-endian scene bytes into checked numbers and step lists. Every number comes through
 * readU32, so a short stream shows up there and travels outward as false. readBuildingNumber and
 * readSinkData add range checks and a reason for the caller's report. Fields are consumed strictly
 * in record order, so a skipped read would shift whatever follows.
 */
#include "Map/events/MapEventData.h"

#include <cstring>

#include "Zstream/ZSPStream.h"
#include "port/disc/endian.h"

namespace mapevent {

bool readU32(ZSPInputStream& stream, std::uint32_t* out) {
  std::uint8_t b[4];
  if (stream.read(b, 4) != 4) return false;
  *out = port::disc::load_be32(b);
  return true;
}

// The bytes are put in order as an integer first and then copied as bits, so 3F 80 00 00 gives
// 1.0.
bool readF32(ZSPInputStream& stream, float* out) {
  std::uint32_t bits;
  if (!readU32(stream, &bits)) return false;
  std::memcpy(out, &bits, 4);
  return true;
}

bool readBuildingNumber(ZSPInputStream& stream, std::uint32_t* out, const char** why) {
  std::uint32_t n = 0;
  if (!readU32(stream, &n)) {
    *why = "the scene record ends before the building number";
    return false;
  }
  // 0 to 99 pass. A larger number is still stored in *out so the caller can report it, while a
  // short record leaves *out untouched.
  if (n > kMaxBuildingNumber) {
    *why = "no building file has that number";
    *out = n;
    return false;
  }
  *out = n;
  return true;
}

bool readHeroPlace(ZSPInputStream& stream, Vec* position, float* angle) {
  char unused[64];
  std::uint32_t word;
  return stream.readString(unused, sizeof unused) != nullptr && !stream.hasError() && readF32(stream, &position->x) &&
         readF32(stream, &position->y) && readF32(stream, &position->z) && readU32(stream, &word) &&
         readF32(stream, angle);
}

bool readSinkData(ZSPInputStream& stream, std::uint32_t form, TSinkData* out, const char** why, std::int32_t* value) {
  auto refuse = [&](const char* what, std::int32_t v) {
    *why = what;
    *value = v;
    return false;
  };
  std::uint32_t count, first;
  if (!readU32(stream, &count)) return refuse("the data ends before the step count", 0);
  // Compared unsigned, so FFFFFFFF is refused as too large and reported as -1; a count that passes
  // fits mSteps.
  if (count == 0 || count > static_cast<std::uint32_t>(kMaxSinkSteps))
    return refuse("step count", static_cast<std::int32_t>(count));
  if (!readU32(stream, &first)) return refuse("the data ends before the first building", 0);
  if (first > 0xFFFF) return refuse("first building", static_cast<std::int32_t>(first));
  // Stored before the steps are read: after a later refusal *out is only partly filled, so go by
  // the result.
  out->mStepCount = static_cast<std::int32_t>(count);
  out->mFirstBuilding = static_cast<std::int32_t>(first);
  for (std::int32_t i = 0; i < out->mStepCount; ++i) {
    std::uint32_t layer, joint;
    if (!readU32(stream, &layer) || !readU32(stream, &joint)) return refuse("the data ends in step", i);
    if (layer > 0xFFFF || joint > 0xFFFE) return refuse("a goop joint that the goop does not have, in step", i);
    out->mSteps[i].mLayer = static_cast<std::uint16_t>(layer);
    out->mSteps[i].mJoint = static_cast<std::uint16_t>(joint);
    // The name sits between this step's joint and the next step's layer, so a wrong form misreads
    // the steps after it.
    if ((form & TSinkData::kStepObjects) != 0 &&
        (stream.readString(out->mSteps[i].mObject, sizeof out->mSteps[i].mObject) == nullptr || stream.hasError()))
      return refuse("the data ends in the object name of step", i);
  }
  if ((form & TSinkData::kHeroPlace) != 0 && !readHeroPlace(stream, &out->mHeroPosition, &out->mHeroAngle))
    return refuse("the data ends before the hero's place", 0);
  return true;
}

}  // namespace mapevent
