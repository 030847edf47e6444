// Small steps and checks the map objects' tests share: a movement pass with a given toucher, passes
// until a state ends, the object's collision body in the grid, its hidden flag, the player's
// ground probe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MapObj/MapObjBase.h"
#include "Player/Ruvio.h"
#include "Strategic/HitActor.h"
#include "tests/src/MapObj/mapobj_stage.h"

namespace mapobj_test {

// The player's ground as its own probe finds it from 30 above its feet.
inline void probePlayerGround(TRuvio& player) {
  float h = 0.0f;
  const TCollisionTriangle* t = nullptr;
  player.checkGroundAt(player.mPosition.x, player.mPosition.y + 30.0f, player.mPosition.z, &h, &t);
  player.mGroundHeight = h;
  player.mGroundPoly = t;
}

// One movement pass with `actor` in the object's hit list (null: nobody touches it).
inline void touchPass(MapObjBase& object, HitActor* actor) {
  ASSERT_NE(object.mHitList, nullptr);
  object.mHitCount = 0;
  if (actor != nullptr) {
    object.mHitList[0] = actor;
    object.mHitCount = 1;
  }
  Stage::moves(object, 1);
  object.mHitCount = 0;
}

// Passes until the state leaves `state`; -1 past `limit`.
inline int passesIn(MapObjBase& object, std::uint16_t state, int limit) {
  for (int n = 1; n <= limit; ++n) {
    Stage::moves(object, 1);
    if (object.mState != state) return n;
  }
  return -1;
}

// The active collision body is in the map's grid.
inline bool bodyIn(const MapObjBase& object) {
  return object.mCollision != nullptr && object.mCollision->mActive != nullptr &&
         !object.mCollision->mActive->isInactive();
}
// ... and it is body `index` of the object's.
inline bool bodyIn(const MapObjBase& object, std::size_t index) {
  return bodyIn(object) && object.mCollision->mActive == object.mCollision->mBodies[index];
}

inline bool hidden(const MapObjBase& object) { return (object.mLiveFlag & MapObjBase::hiddenLiveFlag()) != 0; }

}  // namespace mapobj_test
