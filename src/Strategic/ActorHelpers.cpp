#include "Strategic/ActorHelpers.h"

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
  return y < 0.0f ? 0.0f : y > 1.0f ? 1.0f : y;
}

namespace {

// The owner's hold matrix, or its matrix from position, rotation and scale.
void ownerMatrix(const TLiveActor& owner, Mtx out) {
  using Row = const float (*)[4];
  if (Row m = owner.getRootMtx()) {
    MTXCopyMatrix(m, out);
  } else {
    makeActorSRTMtx(owner, out);
  }
}

Vec intoLocal(const TLiveActor& owner, const Vec& p) {
  Mtx m, inverse;
  ownerMatrix(owner, m);
  Vec local = p;
  if (MTXInvertMatrix(m, inverse) != 0) MTXTransformPoint(inverse, &p, &local);
  return local;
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
  if (owner == nullptr || !(p->y - h < 50.0f)) {
    mOwner = nullptr;
    return;
  }
  if (owner != mOwner) {
    // The heading turns with the owner from here on, not by the owner's whole rotation at once.
    mOwner = owner;
    mLocal = intoLocal(*owner, *p);
    mReferenceAngle = owner->mRotation.y;
    return;
  }
  Mtx m;
  ownerMatrix(*owner, m);
  MTXTransformPoint(m, &mLocal, p);
  *angle += owner->mRotation.y - mReferenceAngle;
  mReferenceAngle = owner->mRotation.y;
}

void TGroundRider::reanchor(const Vec& p) {
  if (mOwner != nullptr) mLocal = intoLocal(*mOwner, p);
}
