// What the player asks of the layers the fuzz tree leaves out: no stage director, a camera that
// does not move, and a map with no roof and no walls (its ground is the app stubs' none).
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "System/RuvDirector.h"

TRuvDirector* TRuvDirector::sCurrent = nullptr;
void CPolarSubCamera::translateAll(const Vec&) {}
float TMap::checkRoof(float, float, float, const TCollisionTriangle** out) const {
  *out = nullptr;
  return TMapCollisionGrid::kNoRoofHeight;
}
bool TMap::checkWalls(TWallCheck& record) const {
  record.mResultCount = 0;
  return false;
}
bool TMap::isTouchingWall(float, float, float, float) const { return false; }
// With no director no inhabitant joins its talk targets.
void TRuvDirector::pushActor(TLiveActor*) {}
std::uint32_t TRuvDirector::readableLiveBit() { return 0; }
bool TRuvDirector::pushReadableActor(TLiveActor*) { return false; }
