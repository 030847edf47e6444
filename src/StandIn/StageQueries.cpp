// Stand-ins of what the sound glue asks of the camera's cube volumes, the current player and the
// area-8 zone: boxes and values that the stage (or a test) gives them.
#include <cmath>

#include "StandIn/SceneObjects.h"

namespace {

// Game thread only.
const Vec* gPlayer = nullptr;
bool gAirborne = false;
std::int32_t gArea8Zone = 4;

// The point relative to the box's base centre; no rotation.
Vec Local(const TCubeVolumeSet::Box& box, const Vec& point) {
  return {point.x - box.mPosition.x, point.y - box.mPosition.y, point.z - box.mPosition.z};
}

}  // namespace

const TCubeVolumeSet::Box* TCubeVolumeSet::cube(std::int32_t index) const {
  return index >= 0 && static_cast<std::uint32_t>(index) < mCount && index < static_cast<std::int32_t>(kMost)
             ? &mCubes[index]
             : nullptr;
}

bool TCubeVolumeSet::isInCube(const Vec& point, std::int32_t index) const {
  const Box* box = cube(index);
  if (box == nullptr) return false;
  const Vec l = Local(*box, point);
  const Vec& s = box->mSize;
  return -s.x / 2 < l.x && l.x < s.x / 2 && 0.0f < l.y && l.y < s.y && -s.z / 2 < l.z && l.z < s.z / 2;
}

std::int32_t TCubeVolumeSet::findCube(const Vec& point) const {
  for (std::int32_t i = 0; cube(i) != nullptr; ++i) {
    if (isInCube(point, i)) return i;
  }
  return -1;
}

void TCubeVolumeSet::locateInCube(const Vec& point, std::int32_t index, float* x, float* y, float* z) const {
  const Box* box = cube(index);
  if (box == nullptr) return;
  const Vec l = Local(*box, point);
  const Vec& s = box->mSize;
  if (x != nullptr) *x = s.x != 0.0f ? (l.x + s.x / 2) / s.x : 0.0f;
  if (y != nullptr) *y = s.y != 0.0f ? l.y / s.y : 0.0f;
  if (z != nullptr) *z = s.z != 0.0f ? (l.z + s.z / 2) / s.z : 0.0f;
}

const Vec* currentPlayerPosition() { return gPlayer; }
bool isPlayerAirborne() { return gAirborne; }
std::int32_t getArea8Zone() { return gArea8Zone; }

namespace standin {

void setCurrentPlayer(const Vec* position, bool airborne) {
  gPlayer = position;
  gAirborne = airborne;
}

void setArea8Zone(std::int32_t zone) { gArea8Zone = zone; }

}  // namespace standin
