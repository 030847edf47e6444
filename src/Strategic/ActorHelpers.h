// Small queries game objects share: the area-8 zone code, the owner of a ground triangle, a
// model's up tilt, and riding on a moving ground owner.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class TLiveActor;
class TCollisionTriangle;

// 4 outside area 8; in it 1 under camera kind 51, else from the current fast-C box: 0 gives 2,
// 1 gives 0, any other 3.
std::int32_t getArea8Zone();
// The live actor owning the triangle when its kind is `kind`, else null.
TLiveActor* getGroundOwnerOfKind(const TCollisionTriangle* triangle, std::uint32_t kind);
// The y of the first joint's up axis, clamped to 0..1; 0 without a model.
float getRootJointUpY(const TLiveActor* actor);

// Keeps a position (and a heading) on a ground owner that moves and turns under it.
class TGroundRider {
public:
  // Ground below the position: within 50 above an owned triangle the position rides its owner.
  // An owner whose matrix has no finite inverse is let go, the position and angle left as they are.
  void follow(Vec* position, float* angleDegrees);
  // The position becomes the new place on the current owner.
  void reanchor(const Vec& position);

  TLiveActor* mOwner = nullptr;
  Vec mLocal = {0.0f, 0.0f, 0.0f};
  float mReferenceAngle = 0.0f;
};
