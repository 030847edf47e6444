#include "Map/events/BumpyWall.h"

#include "Map/JointModel.h"
#include "Map/events/MapEventData.h"
#include "Map/events/MapEventSupport.h"
#include "Z3D/Z3DModel.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"

std::uint16_t TMareEventBumpyWall::moveStateFor(std::uint32_t building) {
  if ((building >= 34 && building <= 38) || building == 42) return kMoveMinusX;
  if (building >= 39 && building <= 41) return kMovePlusZ;
  if (building >= 59 && building <= 62) return kMoveMinusZ;
  return kMovePlusX;
}

void TMareEventBumpyWall::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;  // reported by the map object's load
  std::uint32_t building = 0;
  const char* why = nullptr;
  if (!mapevent::readBuildingNumber(stream, &building, &why)) {
    if (building > mapevent::kMaxBuildingNumber) {
      OSPrintReport("[map] %s: building %u: %s; the wall stays\n", mName, building, why);
    } else {
      OSPrintReport("[map] %s: %s; the wall stays\n", mName, why);
    }
    return;
  }
  mBuilding = building;
  mBuildingRead = true;
}

void TMareEventBumpyWall::afterLoad() {
  MapObjBase::afterLoad();
  if (!mBuildingRead || mJoint != nullptr) return;
  TJointModelNode* joint = mapevent::terrainJoint(static_cast<std::int32_t>(mBuilding));
  if (joint == nullptr) {
    OSPrintReport("[map] %s: the terrain has no joint %u; the wall stays\n", mName, mBuilding);
    return;
  }
  mapevent::loadBuildingBodies(mMovingBody, mStaticBody, static_cast<std::int32_t>(mBuilding), this);
  mMoveState = moveStateFor(mBuilding);
  mJoint = joint;
}

bool TMareEventBumpyWall::hitByWater(HitActor*) {
  // A wall that could not be set up, or that already stands at its limit, takes no more water.
  if (mJoint == nullptr || mState == kStateDead) return false;
  mState = mMoveState;
  mStaticBody.leave();
  mMovingBody.enter();
  return true;
}

TMapVec TMareEventBumpyWall::offset() const {
  const bool alongX = mMoveState == kMovePlusX || mMoveState == kMoveMinusX;
  const float* t = mapevent::jointData(mJoint).mTranslation;
  return alongX ? TMapVec{t[0], 0.0f, 0.0f} : TMapVec{0.0f, 0.0f, t[2]};
}

void TMareEventBumpyWall::updateBinder() {
  MapObjBase::updateBinder();
  // A block held still mid-slide is entered again where it stands: the map empties its per-frame
  // lists every frame, and the block would lose its collision until the demo or talk ends.
  if (mJoint != nullptr && moving() && mapevent::demoRunning()) mMovingBody.moveTo(offset());
}

void TMareEventBumpyWall::control() {
  MapObjBase::control();
  if (mJoint == nullptr) return;
  move();
  if (mState != kStateAppeared) mapevent::recalcTerrain();
}

void TMareEventBumpyWall::move() {
  if (!moving()) return;
  if (mapevent::demoRunning()) {
    if (mState == kMoveMinusZ) {
      mapevent::rumbleClearAll();
    } else {
      mapevent::rumbleStop(19);
    }
    return;
  }
  const bool alongX = mState == kMovePlusX || mState == kMoveMinusX;
  const float sign = mState == kMovePlusX || mState == kMovePlusZ ? 1.0f : -1.0f;
  const float limit = sign * kLimit;
  float& t = mapevent::jointData(mJoint).mTranslation[alongX ? 0 : 2];
  const float before = t;
  t += sign * kStep;
  mapevent::rumbleLoop(19);
  mapevent::quake(0.5f);
  mapevent::soundAt(0x3008, &mPosition);
  // A translation the step cannot move (not finite or huge) ends at the limit too.
  const bool reached = (sign > 0.0f ? t >= limit : t <= limit) || !mapevent::stepped(before, t);
  if (reached) t = limit;
  if (!reached) {
    mMovingBody.moveTo(offset());
    return;
  }
  mMovingBody.leave();
  mStaticBody.enterAt(offset());
  mapevent::rumbleStop(19);
  makeObjDead();
}
