/*
 * Moves an object that an enemy first holds and then throws, with mState deciding what a frame
 * does. An idle object only gets performIdle; a held one copies its owner's position and rotation;
 * in any other state control runs the touch, growth, gravity, ground and wall steps. Landing, a
 * wall hit and kill all lead back to idle, which ends movement and drawing. attachTo supplies both
 * the owner and the model, without which nothing is followed or drawn.
 */
#include "Enemy/ThrownObjBase.h"

#include <algorithm>
#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ModelKeeper.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/region.h"

namespace {

// Ground kinds that end whatever falls on them.
constexpr std::uint16_t kKillingGround[] = {0x104, 0x105, 0x4104};
constexpr float kLandedFallSpeed = -0.3f;
// "Drop no random item" (European numbering).
constexpr std::uint32_t kNoRandomItemEurope = 0x40000;

}  // namespace

TThrownObjBase::TThrownObjBase(const char* name) : TGenericEnemy(name) {}

TThrownObjBase::~TThrownObjBase() = default;

void TThrownObjBase::attachTo(TGenericEnemy* owner, const char* modelName) {
  mOwner = owner;
  delete mModelKeeper;
  // Cleared before the new keeper is made, so a failed allocation leaves null, which perform
  // checks, and not a model of the deleted keeper.
  mAnmModel = nullptr;
  mModelKeeper = new (std::nothrow) TAnmModelKeeper(owner != nullptr ? owner->mManager : nullptr, 1);
  if (mModelKeeper != nullptr) mAnmModel = mModelKeeper->create(modelName, 3);
}

void TThrownObjBase::hold() {
  mState = kHeld;
  mScale = {kHeldScale, kHeldScale, kHeldScale};
}

void TThrownObjBase::onLanded() {
  mState = kIdle;
  mCounter = 0;
  mHitFlags |= kHitNoCheck;
  mVelocity.y = 0.0f;
}

void TThrownObjBase::followOwner() {
  if (mOwner == nullptr) return;
  mPosition = mOwner->mPosition;
  mRotation = mOwner->mRotation;
}

void TThrownObjBase::land(float) {
  mGroundFrozen = true;
  mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_AIRBORNE);
  // The y speed set here lasts only if an overriding onLanded keeps it: the base one sets it to 0.
  mVelocity = {0.0f, kLandedFallSpeed, 0.0f};
  onLanded();
}

void TThrownObjBase::onWallHit(const TCollisionTriangle*) { onLanded(); }

// Does not call the base kill; with the idle state set, the next perform runs performIdle at most.
void TThrownObjBase::kill() {
  mState = kIdle;
  mCounter = 0;
  mLiveFlag |= LIVE_DEAD;
}

// From 0.01 towards 1 the scale runs 0.02, 0.04 and so on to 0.64, then 1.28; the eighth call sets
// 1, so it overshoots for one call.
void TThrownObjBase::grow() {
  if (mGrowToScale > mScale.x) {
    mScale = {mScale.x * 2.0f, mScale.y * 2.0f, mScale.z * 2.0f};
  } else {
    mScale = {mGrowToScale, mGrowToScale, mGrowToScale};
  }
}

void TThrownObjBase::setModelBaseMtx() { TLiveActor::setModelBaseMtx(); }

void TThrownObjBase::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (mState == kIdle) {
    if ((passFlags & 0x2) != 0) performIdle();
    return;
  }
  if (isWorldHeldForTalk()) {
    performView(passFlags, context);
    return;
  }
  if ((passFlags & 0x1) != 0) control();
  if (mAnmModel == nullptr) return;
  if ((passFlags & 0x2) != 0) {
    setModelBaseMtx();
    mAnmModel->updateAndCalc();
  }
  if ((passFlags & 0x4) != 0) mAnmModel->viewCalc();
  if ((passFlags & 0x200) != 0) mAnmModel->entry();
}

void TThrownObjBase::control() {
  if (mState == kHeld) {
    followOwner();
    if (port::game_behaviour() != port::kBehaviourJapan) postMove();
    return;
  }
  updateRide();
  checkTouch();
  checkGroundCollision();
  calcRideLocalPos();
}

void TThrownObjBase::checkTouch() {
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* touched = mHitList[i];
    if (touched->mActorKind == kActorKindPlayer) {
      sendPlayerMessage(this, kMsgTouch);
    } else if (touched != mOwner) {
      kill();
    }
  }
}

void TThrownObjBase::checkGroundCollision() {
  grow();
  mVelocity.y = std::max(mVelocity.y - getGravity(), kMaxFallSpeed);
  // Worked out before the ground and wall tests, so a landing that changes mVelocity still lets
  // this frame's move finish.
  const Vec next = {mPosition.x + mFrameMove.x + mVelocity.x, mPosition.y + mFrameMove.y + mVelocity.y,
                    mPosition.z + mFrameMove.z + mVelocity.z};
  const TMap* map = TMap::current();
  float ground = mGroundHeight;
  // Once land has frozen the ground, the stored height is reused without another probe.
  if (!mGroundFrozen) {
    const TCollisionTriangle* triangle = getNoGroundTriangle();
    const float below = map != nullptr ? map->checkGround(next.x, next.y + mBodyHeight, next.z, &triangle)
                                       : TMapCollisionGrid::kNoGroundHeight;
    ground = mGroundHeight = below + 1.0f;
    mGroundPoly = triangle;
  }
  // Looks one more fall step ahead: at next.y 10 with a speed of -5, ground at 5 or higher counts
  // as landed.
  if (ground >= next.y + mVelocity.y) {
    land(next.y + mVelocity.y);
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  if (map != nullptr) {
    const TCollisionTriangle* wall = nullptr;
    TWallCheck check;
    check.mX = next.x;
    check.mY = next.y + mBodyHeight;
    check.mZ = next.z;
    check.mRadius = 2.0f * mBodyRadius;
    check.mMaxResults = 1;
    check.mResults = &wall;
    if (map->checkWalls(check) && check.mResultCount > 0) onWallHit(wall);
  }
  mPosition = next;
  // Emptied so that the shift added at the end is only what postMove and checkFallOut put there.
  mFrameMove = {0.0f, 0.0f, 0.0f};
  postMove();
  checkFallOut();
  mPosition.x += mFrameMove.x;
  mPosition.y += mFrameMove.y;
  mPosition.z += mFrameMove.z;
}

void TThrownObjBase::checkFallOut() {
  const TMap* map = TMap::current();
  const std::uint16_t kind = mGroundPoly != nullptr ? mGroundPoly->mKind : 0;
  const bool killing = std::find(std::begin(kKillingGround), std::end(kKillingGround), kind) != std::end(kKillingGround);
  if (!killing && (map == nullptr || map->isInsideBounds(mPosition.x, mPosition.z))) return;
  kill();
  if (mOwner != nullptr && (mOwner->mLiveFlag & LIVE_HIDDEN) != 0) {
    mOwner->kill();
    mOwner->mLiveFlag |= regionalLiveFlag(kNoRandomItemEurope);
  }
}
