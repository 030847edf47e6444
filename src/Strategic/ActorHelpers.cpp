#include "Strategic/ActorHelpers.h"

#include <cmath>

#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"

std::int32_t getArea8Zone() {
  const TRuvDirector* director = TRuvDirector::current();
  if (director == nullptr || director->mArea != 8) return 4;
  if (gpCamera != nullptr && gpCamera->mKind == 51) return 1;
  const auto* set = dynamic_cast<const TCubeIndexedSet*>(gCubeSets[kCubeFastC]);
  const std::int32_t cube = set != nullptr ? set->mCurrent : -1;
  return cube == 0 ? 2 : cube == 1 ? 0 : 3;
}

TLiveActor* getGroundOwnerOfKind(const TCollisionTriangle* triangle, std::uint32_t kind) {
  if (triangle == nullptr || triangle->mOwner == nullptr) return nullptr;
  auto* owner = static_cast<TLiveActor*>(triangle->mOwner);
  return owner->mActorKind == kind ? owner : nullptr;
}

float getRootJointUpY(const TLiveActor* actor) {
  const Z3DModelInstance* model = actor != nullptr && actor->mAnmModel != nullptr ? actor->getModel() : nullptr;
  if (model == nullptr || model->mJointMatrices == nullptr) return 0.0f;
  const float y = model->mJointMatrices[0][1][1];
  // NaN from a broken pose counts as no tilt up.
  return y > 0.0f ? (y < 1.0f ? y : 1.0f) : 0.0f;
}

namespace {

// The owner's hold matrix, or its matrix from position, rotation and scale, and its inverse; false
// when it has no finite inverse (flattened, NaN or infinite): such an owner has no local frame to
// ride in.
bool ownerFrame(const TLiveActor& owner, Mtx m, Mtx inverse) {
  using Row = const float (*)[4];
  if (Row root = owner.getRootMtx()) {
    MTXCopyMatrix(root, m);
  } else {
    makeActorSRTMtx(owner, m);
  }
  if (MTXInvertMatrix(m, inverse) == 0) return false;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(m[r][c]) || !std::isfinite(inverse[r][c])) return false;
    }
  }
  return true;
}

}  // namespace

void TGroundRider::follow(Vec* p, float* angle) {
  const TMap* map = TMap::current();
  if (map == nullptr || p == nullptr || angle == nullptr) {
    mOwner = nullptr;
    return;
  }
  const TCollisionTriangle* t = nullptr;
  const float h = map->checkGround(p->x, p->y + 100.0f, p->z, &t);
  auto* owner = t != nullptr ? static_cast<TLiveActor*>(t->mOwner) : nullptr;
  Mtx m, inverse;
  if (owner == nullptr || !(p->y - h < 50.0f) || !ownerFrame(*owner, m, inverse)) {
    mOwner = nullptr;
    return;
  }
  if (owner != mOwner) {
    // The heading turns with the owner from here on, not by the owner's whole rotation at once.
    mOwner = owner;
    MTXTransformPoint(inverse, p, &mLocal);
    mReferenceAngle = owner->mRotation.y;
    return;
  }
  MTXTransformPoint(m, &mLocal, p);
  *angle += owner->mRotation.y - mReferenceAngle;
  mReferenceAngle = owner->mRotation.y;
}

void TGroundRider::reanchor(const Vec& p) {
  if (mOwner == nullptr) return;
  Mtx m, inverse;
  if (ownerFrame(*mOwner, m, inverse)) {
    MTXTransformPoint(inverse, &p, &mLocal);
  } else {
    mOwner = nullptr;
  }
}
