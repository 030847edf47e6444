// Stand-ins of what the sound glue asks of the cube volume sets (the box test itself is the
// camera's), the current player and the area-8 zone: boxes and values that the stage (or a test)
// gives them.
#include <cmath>

#include "Camera/CubeVolume.h"
#include "StandIn/SceneObjects.h"

namespace {

// Game thread only.
const Vec* gPlayer = nullptr;
bool gAirborne = false;
std::int32_t gArea8Zone = 4;


}  // namespace

const TCubeVolumeSet::Box* TCubeVolumeSet::cube(std::int32_t index) const {
  return index >= 0 && static_cast<std::uint32_t>(index) < mCount && index < static_cast<std::int32_t>(kMost)
             ? &mCubes[index]
             : nullptr;
}

bool TCubeVolumeSet::isInCube(const Vec& point, std::int32_t index) const {
  const Box* box = cube(index);
  if (box == nullptr) return false;
  return isPointInCube(box->mPosition, box->mRotation, box->mSize, point);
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
  locatePointInCube(box->mPosition, box->mRotation, box->mSize, point, x, y, z);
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
