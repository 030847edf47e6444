/*
 * Places short animated marks on the ground and plays each of them once into the goop. The group
 * hands a point to the part at its ring index, and the part takes it only if the ground there
 * accepts marks. On passes with bit 0x2 the group first decides which parts are in view, then each
 * active part in view moves its animation on; on passes with bit 0x200 the model is entered into
 * the pollution. The group's array must be allocated and filled before anything shows.
 */
#include "Enemy/SharedParts.h"

#include <cstring>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Enemy/Conductor.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Strategic/AnmModel.h"
#include "Strategic/gxstate/ViewFrustum.h"
#include "Strategic/screenfx/Mirror.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

// Ground a mark never lands on: water and the killing kinds.
bool refusesMarks(const TCollisionTriangle& ground) {
  if ((ground.mFlags & TCollisionTriangle::kFlagNoGround) != 0) return true;
  return (ground.mKind >= 0x100 && ground.mKind <= 0x105) || ground.mKind == 0x4104;
}

Z3DModelInstance* instanceOf(const TMirrorActor* follower) {
  return follower != nullptr && follower->mModel != nullptr ? follower->mModel->mModel : nullptr;
}

}  // namespace

TSharedParts::TSharedParts(TLiveActor* owner, std::int32_t joint, TSharedModelData* shared, const char* name)
    : TViewObj(name), mFollower(new (std::nothrow) TMirrorActor(owner, joint, shared, 3, "<TSharedParts>")) {}

TSharedParts::~TSharedParts() { delete mFollower; }

void TSharedParts::place(const Vec& point, const Vec& scale) {
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  if (map != nullptr) map->checkGroundAt({point.x, point.y, point.z}, &ground);
  // A refusal returns before any member changes, so a part that is still playing goes on at its
  // old point.
  if (ground == nullptr || refusesMarks(*ground)) return;
  mPosition = point;
  mScale = scale;
  MTXMakeIdentity(mPlacement);
  mPlacement[0][3] = point.x;
  mPlacement[1][3] = point.y;
  mPlacement[2][3] = point.z;
  if (Z3DModelInstance* model = instanceOf(mFollower)) MTXCopyMatrix(mPlacement, model->mBaseMatrix);
  mActive = true;
  mOutsideView = false;
  onPlaced(mPlacement);
}

void TSharedParts::perform(std::uint32_t passFlags, TGfxContext&) {
  // A part outside the view does not move its animation on: it stays active and resumes where it
  // stopped.
  if (!mActive || mOutsideView) return;
  TAnmModel* model = mFollower != nullptr ? mFollower->mModel : nullptr;
  if (model == nullptr || model->mModel == nullptr) return;
  if ((passFlags & 0x2) != 0) {
    // Tested before the update, so the ending pass returns without a 0x200 entry even when both
    // bits are set.
    if (model->willAnmEnd(kAnmBck, nullptr)) {
      mActive = false;
      return;
    }
    MTXCopyMatrix(mPlacement, model->mModel->mBaseMatrix);
    model->mModel->mScale = mScale;
    model->updateAndCalc();
  }
  if ((passFlags & 0x200) != 0) {
    if (TPollution* goop = TPollution::current()) goop->entryModel(model->mModel);
  }
}

TSharedPartsGroup::TSharedPartsGroup(std::int32_t capacity, const char* name)
    : TViewObj(name), mCapacity(capacity > 0 ? capacity : 0) {}

TSharedPartsGroup::~TSharedPartsGroup() { delete[] mParts; }

bool TSharedPartsGroup::allocate() {
  delete[] mParts;
  // The trailing () sets each pointer to null, which placeNext and perform rely on to skip entries
  // not yet filled.
  mParts = new (std::nothrow) TSharedParts*[static_cast<std::size_t>(mCapacity)]();
  if (mParts == nullptr) mCapacity = 0;
  return mParts != nullptr;
}

void TSharedPartsGroup::placeNext(const Vec& point, const Vec& scale) {
  if (mParts == nullptr || mCapacity <= 0) return;
  if (TSharedParts* part = mParts[mRingIndex]) part->place(point, scale);
  // With a capacity of 3 the index runs 0, 1, 2, 0.
  mRingIndex = mRingIndex + 1 >= mCapacity ? 0 : mRingIndex + 1;
}

void TSharedPartsGroup::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mParts == nullptr) return;
  if ((passFlags & 0x2) != 0) {
    // Without a game camera there is no view to test against: every placed part is in view.
    const CPolarSubCamera* camera = gpCamera;
    if (camera != nullptr) {
      const float far = gConductor != nullptr ? gConductor->mParams.mEnemyFarClip.get() : 5000.0f;
      calcViewFrustumPlanes(camera->mFovy, camera->mAspect, context.nearZ, far);
    }
    for (std::int32_t i = 0; i < mCapacity; ++i) {
      TSharedParts* part = mParts[i];
      if (part == nullptr || !part->mActive) continue;
      // The result is kept in the part, so a later pass without bit 0x2 still follows this test.
      part->mOutsideView = camera != nullptr && !isSphereInViewFrustum(context, part->mPosition, TSharedParts::kViewRadius);
    }
  }
  for (std::int32_t i = 0; i < mCapacity; ++i) {
    if (mParts[i] != nullptr) mParts[i]->perform(passFlags, context);
  }
}
