/*
 * Runs a fruit as a loop of states: resting at home, moving or held, vanishing, waiting dead, then
 * growing back to rest. The states share mTimer, which holds in turn the limited life, the length
 * of the vanishing and the delay before regrowth; kFlagLimitedLife tells whether a timer at zero
 * means expiry. Being eaten, landing in water or goop and running out of life all end in
 * respawnNow, which sends the fruit home and starts the wait. The random fruit only settles its
 * name before it joins this loop. The covered pineapple stands outside it and remembers being
 * eaten in the flag store.
 */
#include "MapObj/Fruit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Camera/CubeVolume.h"
#include "Enemy/EffectObj.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Sound/RSound.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ViewClip.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTevBlock.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

constexpr std::uint32_t kVanishSound = 14461;
constexpr std::uint32_t kGrowSound = 14338;
constexpr std::uint32_t kFruitWaterSound = 14453;
constexpr std::uint32_t kGoopSound = 14465;
constexpr std::uint32_t kFruitBounceOffSound = 6479;
constexpr std::int32_t kVanishEffect = 229;
constexpr std::int32_t kGoopEffect = 139;
constexpr std::uint16_t kRespawnGround = 0x800;
constexpr std::uint32_t kMsgPutDown = 6;
constexpr std::uint8_t kLauncherArea = 3;
constexpr std::uint8_t kHighProbeArea = 4;
constexpr std::uint8_t kLayeredArea = 7;
// Serves twice: as the lift above the fruit in area 4, and as the drop below the first surface
// found in area 7.
constexpr float kHighProbe = 200.0f;
constexpr std::uint8_t kTintRegister = 1;

// Ground kinds of area 7 that hide a floor further below.
bool isLayeredGround(std::uint16_t kind) { return kind == 2049 || kind == 515; }

}  // namespace

ResetFruit::ResetFruit(const char* name) : Football(name) {}

float ResetFruit::modelCentreHeight() const {
  // The centre sinks with the squash or growth: radius 50 at a fifth of the initial height gives
  // 10. An initial height of zero cannot be divided by, so the plain radius stands in.
  return mInitialScale.y != 0.0f ? mBodyRadius * mScale.y / mInitialScale.y : mBodyRadius;
}

void ResetFruit::drawExtra() {
  // Material 0 is shared by every fruit of the model: each sets its own tint before it is drawn.
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr || mAnmModel->mModel->mModel == nullptr) return;
  const Z3DModelResource* resource = mAnmModel->mModel->mModel;
  if (resource->mMaterialCount == 0 || resource->mMaterials[0] == nullptr) return;
  Z3DMaterial* material = resource->mMaterials[0];
  if (material->mTevBlock != nullptr)
    material->mTevBlock->setTevColor(kTintRegister, GXColorS10{mTint[0], mTint[1], mTint[2], mTint[3]});
}

// ---- Life -----------------------------------------------------------------------------------------

void ResetFruit::startLifetime() {
  // A timer already running is kept, so touching or taking a fruit again does not lengthen its
  // life.
  if (isPersistent() || mTimer >= 1) return;
  mMapObjFlags |= kFlagLimitedLife;
  mTimer = getLifetime();
}

void ResetFruit::startMoving(std::int32_t frames) {
  // Unlike startLifetime, this replaces whatever time was left.
  mTimer = frames;
  mMapObjFlags |= kFlagLimitedLife;
  mState = kStateMoving;
}

void ResetFruit::release() {
  if (mTimer < 1) {
    mMapObjFlags |= kFlagLimitedLife;
    mTimer = getLifetime();
  }
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  mState = kStateMoving;
}

void ResetFruit::checkLifetime() {
  // A timer at zero is not enough: without the limited-life flag the life was never started, and
  // the fruit stays. Only the moving and held states ask, so a resting fruit does not expire.
  if (isPersistent() || (mMapObjFlags & kFlagLimitedLife) == 0 || mTimer > 0) return;
  releaseHolder();
  mVelocity = {0.0f, 0.0f, 0.0f};
  mState = kStateVanish;
}

void ResetFruit::startVanishing() {
  mPosition.y += mBodyRadius / 2.0f;
  // A fruit that comes from stepBreaking is squashed below 0.2 of height; its full scale is put
  // back before the effect takes the object's scale.
  mScale = mInitialScale;
  emitWithObjScale(*this, kVanishEffect, 0, mPosition);
  playSound(kVanishSound);
  mTimer = kVanishFrames;
  hideObj();
  mState = kStateVanishing;
}

void ResetFruit::respawnNow() {
  mState = kStateMoving;
  resetToInitial();
  makeObjDead();
  rebuildModelMtx();
  // From here mTimer means the wait before regrowth. Clearing the limited-life flag with it keeps
  // checkLifetime from taking this count for the fruit's life. The waiting state is written last,
  // over the moving state set at the top.
  mTimer = kRespawnFrames;
  mMapObjFlags &= ~kFlagLimitedLife;
  mState = kStateRespawnWait;
  if (currentArea() == kLauncherArea && mTankFruit != 0) makeObjDead();
}

void ResetFruit::checkRespawn() {
  if (currentArea() == kLauncherArea && mTankFruit != 0) {
    makeObjDead();
    return;
  }
  // Regrowth waits for the timer and for mHitCount to be zero, so it can come later than the 360
  // frames.
  if (isPersistent() || mTimer > 0 || mHitCount != 0) return;
  mMapObjFlags |= kFlagLimitedLife;
  makeObjAppeared();
  mScale = {kSmallestScale * mInitialScale.x, kSmallestScale, kSmallestScale * mInitialScale.z};
  // Out of the hit checks while it grows; stepAppearing clears this once the full size is reached.
  mHitFlags |= kHitNoCheck;
  mState = kStateAppearing;
  playSound(kGrowSound);
}

void ResetFruit::makeObjAppeared() {
  Football::makeObjAppeared();
  // A persistent fruit skips the rest at home: it starts moving at once with its ground checks on.
  if (isPersistent()) {
    resetToInitial();
    mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    mState = kStateMoving;
  }
}

void ResetFruit::stepAppearing() {
  mScale.x *= kGrowFactor;
  mScale.y *= kGrowFactor;
  mScale.z *= kGrowFactor;
  // Height alone decides the end. From 0.2 to an initial height of 1 takes 33 steps of 1.05,
  // reaching about 1.0006, and the copy below removes that overshoot.
  if (mScale.y < mInitialScale.y) return;
  mScale = mInitialScale;
  mHitFlags &= ~kHitNoCheck;
  makeObjAppeared();
  // makeObjAppeared has already set a persistent fruit moving, and that state must not be
  // overwritten here.
  if (!isPersistent()) mState = kStateResting;
}

void ResetFruit::stepBreaking() {
  // From a height of 1 this falls below 0.2 at the 40th step, and the fruit then vanishes like an
  // expired one.
  mScale.y *= kSquashFactor;
  if (mScale.y < kSmallestScale) startVanishing();
}

// ---- States -------------------------------------------------------------------------------------

void ResetFruit::perform(std::uint32_t passFlags, TGfxContext& context) {
  // In the layered area a fruit left lying where the current area volume cannot see it goes home.
  if ((passFlags & kZSGPassControl) != 0 && currentArea() == kLayeredArea && mState == kStateMoving &&
      mVelocity.x == 0.0f && mVelocity.y == 0.0f && mVelocity.z == 0.0f &&
      (mPosition.x != mInitialPos.x || mPosition.z != mInitialPos.z) &&
      !isVisibleFromCurrent(gCubeSets[kCubeArea], mPosition))
    respawnNow();
  // Comes after the check above, so a fruit just sent home goes through this pass in its waiting
  // state. Home is judged by x and z only; a different height does not count as having left.
  Football::perform(passFlags, context);
}

void ResetFruit::executeState() {
  switch (mState) {
    case kStateResting:
      mHitFlags &= ~kHitNoCheck;
      Football::executeState();
      break;
    case kStateMoving:
      mHitFlags &= ~kHitNoCheck;
      if (currentArea() == kHighProbeArea || mRideActor != nullptr) mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      Football::executeState();
      // The state is read again because the step may have ended in water or goop. respawnNow has
      // then set the waiting state, and its timer must not be judged as a lifetime.
      if (mState == kStateMoving) checkLifetime();
      break;
    case kStateHeld:
      Football::executeState();
      if (mState == kStateHeld) checkLifetime();
      break;
    case kStateVanish: startVanishing(); break;
    case kStateVanishing:
      if (mTimer == 0) {
        mTint[0] = mTint[1] = mTint[2] = 255;
        showObj();
        respawnNow();
      }
      break;
    default: Football::executeState(); break;
  }
}

// ---- Touches and messages -----------------------------------------------------------------------

void ResetFruit::touchActor(HitActor* actor) {
  if (mState == kStateAppearing || mState == kStateBreaking || mState == kStateRespawnWait || mState == kStateVanish ||
      mState == kStateVanishing)
    return;
  // Remembered before the base class handles the touch, which may change the state. A fruit that
  // still rests afterwards but has its ground checks on was set loose by the touch, so its life
  // starts now.
  const bool resting = mState == kStateResting;
  Football::touchActor(actor);
  if (resting && mState == kStateResting && (mLiveFlag & LIVE_NO_GROUND_CHECK) == 0) {
    startLifetime();
    mState = kStateMoving;
  }
}

void ResetFruit::onJumpedOn(HitActor* actor) {
  const auto* player = dynamic_cast<const TRuvio*>(actor);
  if ((mMapObjFlags & kFlagNoPlayerPush) != 0 || mState == kStateHeld || player == nullptr) return;
  if (player->mVelocity.y < 0.0f || mVelocity.y > 0.0f) return;
  if ((mLiveFlag & LIVE_AIRBORNE) != 0) {
    // Dot product of the fruit's horizontal speed with the direction to the player. With the
    // player 30 units away in x and a speed of 5 in x it is 150: the fruit is flying at the player
    // and is not bounced.
    const float towards =
        (player->mPosition.x - mPosition.x) * mVelocity.x + (player->mPosition.z - mPosition.z) * mVelocity.z;
    if (towards > 0.0f) return;
  }
  bounceUnder(player->mVelocity);
  actor->receiveMessage(this, kMsgTouch);
  playSound(kFruitBounceOffSound);
}

bool ResetFruit::hitByWater(HitActor* sender) {
  if (mState != kStateAppearing && mState != kStateHeld) Football::hitByWater(sender);
  if (mTimer < 1 && !isPersistent()) {
    mMapObjFlags |= kFlagLimitedLife;
    mTimer = getLifetime();
  }
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  mState = kStateMoving;
  return true;
}

bool ResetFruit::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kMsgKill) {
    kill();
    return true;
  }
  const bool live = mState == kStateResting || mState == kStateHeld || mState == kStateMoving;
  if (message == kMsgEaten) {
    // False tells the eater that nothing was swallowed, as when the fruit is still growing or
    // already vanishing.
    if (!live) return false;
    respawnNow();
    return true;
  }
  if (!live) return false;
  if (message == kMsgPutDown && mState != kStateHeld) {
    mState = kStateMoving;
    return false;
  }
  // Any other message also counts as a touch, so it can start the life of a resting fruit.
  touchActor(sender);
  return Football::receiveMessage(sender, message);
}

void ResetFruit::takeObj(HitActor* taker) {
  Football::takeObj(taker);
  // The base class may decline the taker; then neither the lifetime nor the trace applies.
  if (mState != kStateHeld) return;
  startLifetime();
  traceFruit("taken");
}

void ResetFruit::throwObj() {
  Football::throwObj();
  mState = kStateMoving;
  traceFruit("thrown");
}

void ResetFruit::traceFruit(const char* event) const {
  port::trace_object("mapobj-fruit", event, reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
}

// ---- Ground -------------------------------------------------------------------------------------

void ResetFruit::checkGround(Vec* point) {
  const std::uint8_t area = currentArea();
  if (area != kHighProbeArea && area != kLayeredArea) {
    Football::checkGround(point);
    return;
  }
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  if (map != nullptr) {
    const float lift = area == kHighProbeArea ? kHighProbe : mBodyHeight;
    h = map->checkGround(point->x, point->y + lift, point->z, &ground);
    // The first hit may be a cover over the real floor. If it lies at 1000, the second probe
    // starts at 800 and looks for the floor underneath.
    if (area == kLayeredArea && ground != nullptr && isLayeredGround(ground->mKind))
      h = map->checkGround(point->x, h - kHighProbe, point->z, &ground);
  }
  mGroundPoly = ground;
  // The ground counts as one unit higher than the surface: with the surface at 99, a point at 100
  // lands and one at 100.5 is airborne.
  mGroundHeight = h + 1.0f;
  if (point->y <= mGroundHeight) {
    landOn(point);
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
}

void ResetFruit::landOn(Vec* point) {
  if (mGroundPoly != nullptr && mGroundPoly->mKind == kRespawnGround) {
    // This moves mPosition home. The caller's point must follow, or it would still hold the place
    // of landing.
    respawnNow();
    *point = mPosition;
    return;
  }
  Football::landOn(point);
}

void ResetFruit::onLandInWater() {
  // Splash, sound and trace come before respawnNow, since afterwards mPosition is the home and no
  // longer the place of landing.
  startWaterColumn(*this);
  playSound(kFruitWaterSound);
  traceFruit("water");
  respawnNow();
}

void ResetFruit::onLandInGoop() {
  emitWithObjScale(*this, kGoopEffect, 0, mPosition);
  playSound(kGoopSound);
  respawnNow();
}

// ---- The random fruit ---------------------------------------------------------------------------

RandomFruit::RandomFruit(const char* name) : ResetFruit(name) {}

void RandomFruit::initMapObj() {
  // The whole part picks the kind: 0.3 gives 1, a durian, while 0.65 gives 3. Both 3 and 4 fall
  // through to the pineapple, which so has two of the five shares.
  const int r = static_cast<int>(gameRandUnit() * 5.0f);
  const char* kind = r == 0 ? "FruitCoconut" : r == 1 ? "FruitDurian" : r == 2 ? "FruitPapaya" : "FruitPine";
  std::snprintf(mFruitName, sizeof mFruitName, "%s", kind);
  const std::size_t n = std::strlen(mFruitName);
  char* name = new (std::nothrow) char[n + 1];
  if (name != nullptr) {
    std::memcpy(name, mFruitName, n + 1);
    // mName may point at the very buffer freed on the next line, so it is moved to the new one
    // first. If the allocation failed, both names stay as they were.
    if (mName == mMapObjName) mName = name;
    delete[] mMapObjName;
    mMapObjName = name;
  }
  ResetFruit::initMapObj();
}

// ---- The covered pineapple ----------------------------------------------------------------------

CoverFruit::CoverFruit(const char* name) : MapObjBase(name) {}

void CoverFruit::afterLoad() {
  MapObjBase::afterLoad();
  const TFlagStore* flags = TFlagStore::instance();
  const bool eaten = flags != nullptr && flags->getBit(kEatenFlag);
  OSPrintReport("[zezoze] pineapple loaded at %.0f %.0f %.0f, eaten flag %d\n", mPosition.x, mPosition.y, mPosition.z,
                eaten ? 1 : 0);
  if (eaten) makeObjDead();
}

bool CoverFruit::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kMsgTake && message != kMsgEaten) return false;
  OSPrintReport("[zezoze] pineapple msg %s from actor type 0x%08x\n", message == kMsgTake ? "TAKE" : "SWALLOW",
                sender != nullptr ? sender->mActorKind : 0u);
  if (message == kMsgTake) {
    auto* taker = dynamic_cast<TLiveActor*>(sender);
    // A null sender casts to null and is refused before its kind is read.
    if (taker == nullptr || sender->mActorKind != kTakerKind) return false;
    mHolderActor = sender;
    mHolder = taker;
    taker->mHeldObj = this;
    return true;
  }
  // Swallowed, it is no longer carried by anyone.
  if (mHolder != nullptr && mHolder->mHeldObj == this) mHolder->mHeldObj = nullptr;
  // Cleared only after the holder's own link was cut, because that link is reached through
  // mHolder. A holder that already carries something else keeps it.
  mHolder = nullptr;
  mHolderActor = nullptr;
  makeObjDead();
  if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, kEatenFlag);
  return true;
}

TLiveActor* CoverFruit::getHolder() {
  TLiveActor* const was = MapObjBase::getHolder();
  // The base call may drop mHolder; the second pointer to the same actor must go with it, since
  // setModelBaseMtx tests both.
  if (mHolder == nullptr) mHolderActor = nullptr;
  return was;
}

namespace {
// Degrees to a 16-bit angle as the console's conversion does it: out of the 32-bit range the
// integer is 0x80000000, then cut to 16 bits.
std::int16_t coverAngle(float degrees) {
  // 65536 steps make a full turn: 90 degrees gives 16384, and 270 gives 49152, which reads as
  // -16384 in 16 bits. An out-of-range or NaN value ends as angle 0, the low half of 0x80000000.
  const float v = degrees * 182.04445f;
  const std::int32_t i = (v >= 2147483648.0f || v < -2147483648.0f || v != v) ? std::int32_t{-2147483647 - 1}
                                                                              : static_cast<std::int32_t>(v);
  return static_cast<std::int16_t>(i);
}
}  // namespace

void CoverFruit::setModelBaseMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  const float(*carry)[4] = mHolder != nullptr ? mHolder->getTakeMtx() : nullptr;
  if (mHolderActor != nullptr && carry != nullptr) {
    MTXCopyMatrix(carry, model->mBaseMatrix);
    // The position follows the hand through the matrix's translation column, so the pineapple
    // stays where it was last carried when the holder is gone.
    mPosition = {carry[0][3], carry[1][3], carry[2][3]};
  } else {
    makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y - mYOffset, mPosition.z, coverAngle(mRotation.x),
                    coverAngle(mRotation.y), coverAngle(mRotation.z));
  }
  model->mScale = mScale;
}

TNameRef* makeResetFruit(const char* defaultName) { return new (std::nothrow) ResetFruit(defaultName); }
TNameRef* makeRandomFruit(const char* defaultName) { return new (std::nothrow) RandomFruit(defaultName); }
TNameRef* makeCoverFruit(const char* defaultName) { return new (std::nothrow) CoverFruit(defaultName); }
