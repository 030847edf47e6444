/*
 * Runs an object as a state machine on mState: messages, touches, water and goop choose the state,
 * and executeState runs that state's step. Movement is separate: checkGroundCollision updates
 * mVelocity, corrects the target point against ground, walls and roof, and leaves the result in
 * mFrameMove. Flight is therefore the LIVE_AIRBORNE flag and not a state, and a thrown object is
 * already in kStateResting. Carrying is a pair of links, mHolderActor here and the holder's held
 * link, which have to be set and cleared together. mTimer serves both the limited life and the
 * wait before a respawn.
 */
#include "MapObj/MapObjGeneral.h"

#include <cmath>
#include <utility>
#include <new>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

// Player angles count 65536 units to a turn, so 16384 becomes 90 degrees or about 1.571 radians.
constexpr float kAngleToRad = 6.2831855f / 65536.0f;
constexpr float kAngleToDeg = 360.0f / 65536.0f;
// Below this squared speed an object counts as at rest for taking.
constexpr float kRestSpeed2 = 0.000003814697265625f;
constexpr std::uint32_t kThrowTakenKind = 0x10000025;

// Expects r to be zero or more; callers pass the body radius as the limit.
float clampAbs(float v, float r) { return v < -r ? -r : (v > r ? r : v); }

}  // namespace

MapObjGeneral::MapObjGeneral(const char* name) : MapObjBase(name) {}

bool MapObjGeneral::hasPhysical() const {
  return mObjData != nullptr && mObjData->physical != nullptr && mObjData->physical->params != nullptr;
}

// A missing table or an index past its end reads as 0, so callers need no test of their own but
// must accept 0 as a value.
float MapObjGeneral::physical(std::uint32_t index) const {
  if (!hasPhysical() || index >= mObjData->physical->count) return 0.0f;
  return mObjData->physical->params[index];
}

void MapObjGeneral::initMapObj() {
  MapObjBase::initMapObj();
  if (hasPhysical()) mGravity = physical(0);
}

void MapObjGeneral::placeAfterLoad() {
  MapObjBase::placeAfterLoad();
  // An object placed on goop starts out hidden in it, without going through the sinking state.
  if ((mMapObjFlags & kFlagSinkInGoop) != 0 && isOnGoop(mPosition)) hideInGoop();
}

// The tens of the remaining time decide: at 355 the quotient 35 is odd and the object is hidden,
// at 345 it is 34 and the object shows. Below 10 the quotient is 0, so it stays visible to the
// end.
bool MapObjGeneral::isBlinkedOut() const {
  return (mMapObjFlags & kFlagLimitedLife) != 0 && mTimer > 0 && mTimer < getBlinkStart() &&
         (mTimer / kBlinkPeriod) % 2 == 1;
}

void MapObjGeneral::perform(std::uint32_t passFlags, TGfxContext& context) {
  std::uint32_t passes = passFlags;
  // performState has no case for the respawn wait, so the wait is polled here, ahead of the base
  // call.
  if ((passes & kZSGPassControl) != 0 && mState == kStateRespawnWait) checkRespawn();
  // While blinked out, the object still gets its control pass; the other passes are dropped.
  if (isBlinkedOut()) passes &= kZSGPassControl;
  if (passes == 0) return;
  MapObjBase::perform(passes, context);
}

// ---- Holding ------------------------------------------------------------------------------------

void MapObjGeneral::releaseHolder() {
  HitActor* holder = mHolderActor;
  if (holder == nullptr) return;
  // Both links are cleared before the message goes out, so a holder that looks back while handling
  // it finds itself already released.
  mHolderActor = nullptr;
  mHolder = nullptr;
  TLiveActor** link = heldLinkOf(holder);
  // The holder may carry something else by now; its link is cleared just when it still names this
  // object.
  if (link != nullptr && *link == this) *link = nullptr;
  holder->receiveMessage(this, kMsgLost);
}

void MapObjGeneral::makeObjDead() {
  // Released first, so that the holder is not left carrying an object that is already dead.
  releaseHolder();
  MapObjBase::makeObjDead();
}

// Checks that the holder still names this object and drops the links if not. The base's answer is
// read before that, so the call that notices the broken link still returns the earlier answer.
TLiveActor* MapObjGeneral::getHolder() {
  TLiveActor* const was = MapObjBase::getHolder();
  if (mHolderActor != nullptr) {
    TLiveActor** link = heldLinkOf(mHolderActor);
    if (link == nullptr || *link != this) {
      mHolderActor = nullptr;
      mHolder = nullptr;
    }
  }
  // A held object that has lost its holder goes back to resting with ground checks on, so it can
  // fall from where it was left.
  if (mState == kStateHeld && mHolderActor == nullptr) {
    mState = kStateResting;
    mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  }
  return was;
}

void MapObjGeneral::takeObj(HitActor* taker) {
  removeCollision();
  // A carried object takes no part in hit checks; throwObj clears this flag again.
  mHitFlags |= kHitNoCheck;
  mHolderActor = taker;
  // This is null for a taker that is not a live actor, such as the player. Code that needs the
  // carrier has to use mHolderActor.
  mHolder = dynamic_cast<TLiveActor*>(taker);
  // The taker answers message 4 by carrying the object; its held link names the object from now.
  if (TLiveActor** link = heldLinkOf(taker)) *link = this;
  mState = kStateHeld;
}

void MapObjGeneral::putDown() {
  HitActor* holder = mHolderActor;
  if (TLiveActor** link = heldLinkOf(holder); link != nullptr && *link == this) *link = nullptr;
  mHolderActor = nullptr;
  mHolder = nullptr;
  // The remaining life is carried across makeObjAppeared, so picking an object up and putting it
  // down does not renew it.
  const std::int32_t timer = mTimer;
  makeObjAppeared();
  mTimer = timer;
  if (const TRuvio* player = gPlayerCurrent) {
    // The distance leaves a gap of 10 between the two damage radii: radii of 50 and 40 put the
    // object 100 in front of the player. Facing 0 is +z.
    const float d = mDamageRadius + player->mDamageRadius + 10.0f;
    const float a = static_cast<float>(player->mFacing) * kAngleToRad;
    mPosition = {player->mPosition.x + std::sin(a) * d, player->mPosition.y, player->mPosition.z + std::cos(a) * d};
  }
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  probeGround();
}

// Releases the object at the player's position and gives it speed from parameters 11 (forward) and
// 12 (up). The throw power scales the forward part alone, and half the player's horizontal
// velocity is added. With facing 16384, parameter 11 at 20, power 1 and a player x velocity of 8,
// the x velocity is 20 + 4 = 24.
void MapObjGeneral::throwObj() {
  HitActor* holder = mHolderActor;
  if (TLiveActor** link = heldLinkOf(holder); link != nullptr && *link == this) *link = nullptr;
  mHolderActor = nullptr;
  mHolder = nullptr;
  const TRuvio* player = gPlayerCurrent;
  float a = 0.0f, s = 1.0f, vx = 0.0f, vz = 0.0f;
  if (player != nullptr) {
    mPosition = player->mPosition;
    mRotation = {static_cast<float>(player->mAngleX) * kAngleToDeg, static_cast<float>(player->mFacing) * kAngleToDeg,
                 static_cast<float>(player->mAngleZ) * kAngleToDeg};
    a = static_cast<float>(player->mFacing) * kAngleToRad;
    s = gPlayerThrowPower != nullptr ? *gPlayerThrowPower : 1.0f;
    vx = player->mVelocity.x;
    vz = player->mVelocity.z;
  }
  probeGround();
  mWallTriangle = nullptr;
  const float f11 = physical(11), f12 = physical(12);
  mVelocity = {std::sin(a) * f11 * s + kThrowSpeedShare * vx, f12, std::cos(a) * f11 * s + kThrowSpeedShare * vz};
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  // updateSpeed applies gravity just to airborne objects; without this flag the upward speed would
  // not fall off.
  mLiveFlag |= LIVE_AIRBORNE;
  // The first step of the flight is taken at once, before hit checks are turned back on below.
  mPosition.x += mVelocity.x;
  mPosition.y += mVelocity.y;
  mPosition.z += mVelocity.z;
  removeCollision();
  mHitFlags &= ~kHitNoCheck;
  startAnim(kAnimThrown);
  startMapObjSound(kSoundThrown);
  mState = kStateResting;
}

void MapObjGeneral::setModelBaseMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  if (mState == kStateHeld && mHolderActor != nullptr) {
    // Carried at the holder's root: a live actor's model matrix, else its placement.
    Mtx m;
    const auto* live = dynamic_cast<const TLiveActor*>(mHolderActor);
    const float(*root)[4] = live != nullptr ? live->getRootMtx() : nullptr;
    if (root != nullptr) {
      MTXCopyMatrix(root, m);
    } else {
      placementMatrixOf(*mHolderActor, m);
    }
    const MapObjJointModelInfo* carrier = mObjData != nullptr ? mObjData->jointModel : nullptr;
    if (carrier != nullptr && carrier->instance != nullptr && carrier->jointMtx != nullptr) {
      // Carried by the carrier model's joint: the holder poses the carrier, its joint the object.
      MTXCopyMatrix(m, carrier->instance->mBaseMatrix);
      // The joints have to be computed after the carrier's base matrix is written and before
      // jointMtx is read, or the object would follow an older pose.
      carrier->instance->calcJointsAlt();
      MTXCopyMatrix(carrier->jointMtx, m);
    }
    MTXCopyMatrix(m, model->mBaseMatrix);
    // The position follows the matrix used for drawing, so other code sees the object where it is
    // carried.
    mPosition = {m[0][3], m[1][3], m[2][3]};
  } else {
    // Here the matrix comes from the position instead, lowered by mYOffset.
    makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y - mYOffset, mPosition.z, degToAngle16(mRotation.x),
                    degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  }
  model->mScale = mScale;
}

// ---- Life cycle ---------------------------------------------------------------------------------

void MapObjGeneral::appear() {
  makeObjAppeared();
  startAnim(kAnimAppear);
  if ((mMapObjFlags & kFlagGrow) != 0) mScale = {kGrowStep, kGrowStep, kGrowStep};
  // A blue coin that was already taken appears without the sound.
  if (mActorKind != kActorKindBlueCoin || !isBlueCoinTaken(mObjIndex)) startMapObjSound(kSoundAppear);
  stepAppearing();
  if ((mMapObjFlags & kFlagLimitedLife) != 0) mTimer = getLifetime();
  // Set last, so it replaces any state the calls above have left.
  mState = kStateAppearing;
}

void MapObjGeneral::kill() {
  mHitFlags |= kHitNoCheck;
  removeCollision();
  mLiveFlag |= LIVE_NO_SHADOW | LIVE_NO_GROUND_CHECK;
  mTimer = -1;
  startAnim(kAnimBreak);
  // The state is set before stepBreaking, because that call may already move on to the respawn
  // wait; setting it afterwards would undo that.
  mState = kStateBreaking;
  startMapObjSound(kSoundBreak);
  stepBreaking();
}

void MapObjGeneral::startRespawnWait(std::int32_t frames) {
  // Zero asks for the default wait of 360.
  mTimer = frames != 0 ? frames : kRespawnWait;
  mState = kStateRespawnWait;
}

void MapObjGeneral::respawnHere() {
  resetToInitial();
  makeObjAppeared();
}

// Brings the object back once the timer has run out and the player is clear of the initial
// placement. With radii 50 and 40, a distance of 90 still blocks it and the next call tries again.
// Without a player it appears at once.
void MapObjGeneral::checkRespawn() {
  if (mTimer > 0) return;
  const TRuvio* player = gPlayerCurrent;
  float reach = mDamageRadius + (player != nullptr ? player->mDamageRadius : 0.0f);
  if (mObjData != nullptr && mObjData->actorKind == 0x4000005Au) reach += 100.0f;
  if (player != nullptr) {
    const float dx = player->mPosition.x - mInitialPos.x, dy = player->mPosition.y - mInitialPos.y,
                dz = player->mPosition.z - mInitialPos.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= reach) return;
  }
  appear();
}

// ---- Messages -----------------------------------------------------------------------------------

bool MapObjGeneral::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (MapObjBase::receiveMessage(sender, message)) return true;
  if (message == 1 && (mMapObjFlags & kFlagBreakOnHit) != 0) {
    kill();
    return true;
  }
  if ((message == 0 || message == 1) && mActorKind == 0x80000001u) {
    touchedByItself();
    return true;
  }
  if (message == kMsgTake) {
    const float v2 = mVelocity.x * mVelocity.x + mVelocity.y * mVelocity.y + mVelocity.z * mVelocity.z;
    const bool still = v2 <= kRestSpeed2;
    const bool takeableState = mState == kStateResting || mState == kStateAppearing || mState == kStateTouched ||
                               mState == kStateWaterHit;
    // A takeable object must be practically still. The kind tested in the other branch may be
    // taken while moving, but in two states instead of four.
    if ((mMapObjFlags & kFlagTakeable) != 0) {
      if (still && takeableState) {
        takeObj(sender);
        return true;
      }
    } else if (mActorKind == kThrowTakenKind && (mState == kStateResting || mState == kStateAppearing)) {
      takeObj(sender);
      return true;
    }
    return false;
  }
  if (message == kMsgPutDown && mState == kStateHeld) {
    putDown();
    return true;
  }
  // The throw speeds come from the physical parameters, so an object without them refuses the
  // message and stays held.
  if (message == kMsgThrow && mState == kStateHeld && hasPhysical()) {
    throwObj();
    return true;
  }
  // The object breaks, yet the sender is told false, as if the message had not been handled.
  if (message == kMsgBreak && (mMapObjFlags & kFlagBreakOnHit) != 0) kill();
  return false;
}

void MapObjGeneral::touchPlayer(HitActor* actor) {
  MapObjBase::touchPlayer(actor);
  if (hasAnimEntry(kAnimTouched)) {
    startAnim(kAnimTouched);
    mState = kStateTouched;
  }
}

bool MapObjGeneral::hitByWater(HitActor* sender) {
  // Breaking wins over the water animation when an object has both. The hit is reported as handled
  // even if neither applies.
  if ((mMapObjFlags & kFlagBreakOnWater) != 0) {
    kill();
  } else if (hasAnimEntry(kAnimWaterHit)) {
    startAnim(kAnimWaterHit);
    mState = kStateWaterHit;
  }
  return true;
}

// ---- States -------------------------------------------------------------------------------------

void MapObjGeneral::executeState() {
  MapObjBase::executeState();
  // An object flying over goop does not sink; it has to have landed. startSink changes mState, so
  // performState below already takes the first sinking step in this same call.
  if ((mMapObjFlags & kFlagSinkInGoop) != 0 && mState == kStateResting && (mLiveFlag & LIVE_AIRBORNE) == 0 &&
      isOnGoop(mPosition))
    startSink();
  performState();
}

void MapObjGeneral::performState() {
  switch (mState) {
    case kStateResting: stepResting(); break;
    case kStateAppearing: stepAppearing(); break;
    case kStateBreaking: stepBreaking(); break;
    case kStateTouched: stepTouched(); break;
    case kStateWaterHit: stepWaterHit(); break;
    case kStateHeld: stepHeld(); break;
    case kStateSinking: stepSinking(); break;
    case kStateHidden: stepHiddenInGoop(); break;
    case kStateRising: stepRising(); break;
    default: break;
  }
}

void MapObjGeneral::stepResting() {
  if ((mMapObjFlags & kFlagLimitedLife) != 0 && mTimer <= 0) makeObjDead();
}

void MapObjGeneral::stepAppearing() {
  if (hasAnimName(kAnimAppear)) {
    if (isAnimEnd() && (mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) makeObjAppeared();
    return;
  }
  mScale.x += kGrowStep;
  mScale.y += kGrowStep;
  mScale.z += kGrowStep;
  // x alone decides when growth ends, then all three axes snap to the initial scale. With an
  // initial scale of (1, 2, 1), y jumps from about 1 to 2 at that moment.
  if (mInitialScale.x <= mScale.x) {
    mScale = mInitialScale;
    if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) {
      // Appeared again, but the limited life already counting keeps counting.
      const std::int32_t timer = mTimer;
      makeObjAppeared();
      if ((mMapObjFlags & kFlagLimitedLife) != 0) mTimer = timer;
    }
  }
}

void MapObjGeneral::stepBreaking() {
  if (!isAnimEnd()) return;
  makeObjDead();
  if ((mMapObjFlags & kFlagRespawn) != 0) {
    // The object is moved back before the wait starts, so it spends the wait at its initial
    // placement.
    resetToInitial();
    startRespawnWait(0);
  }
}

void MapObjGeneral::stepTouched() {
  // The animation returns to normal but mState does not change here; receiveMessage accepts the
  // touched state for taking.
  if (isAnimEnd() && hasAnimEntry(kAnimTouched)) startAnim(kAnimNormal);
}

void MapObjGeneral::stepWaterHit() { stepTouched(); }

void MapObjGeneral::stepHeld() {
  if (mHolderActor != nullptr) mPosition = mHolderActor->mPosition;
  probeGround();
}

// ---- Goop ---------------------------------------------------------------------------------------

bool MapObjGeneral::isOnGoop(const Vec& point) const {
  const TPollution* goop = TPollution::current();
  // Without pollution the answer is false: no sinking starts, and a hidden object rises at its
  // next step.
  if (goop == nullptr) return false;
  return goop->isPolluted(point.x, mInitialPos.y, mInitialPos.z) ||
         goop->isPolluted(point.x - 32.0f, point.y, point.z - 32.0f) ||
         goop->isPolluted(point.x + 32.0f, point.y, point.z - 32.0f) ||
         goop->isPolluted(point.x - 32.0f, point.y, point.z + 32.0f) ||
         goop->isPolluted(point.x + 32.0f, point.y, point.z + 32.0f);
}

namespace {
const MapObjHitSize* hitSize(const MapObjData* data, std::uint32_t index) {
  return data != nullptr && data->hit != nullptr && index < data->hit->count ? &data->hit->sizes[index] : nullptr;
}
}  // namespace

void MapObjGeneral::startSink() {
  mVelocity = {0.0f, 0.0f, 0.0f};
  // With ground checks on, the landing code would lift the object back to the surface.
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  mState = kStateSinking;
  // Remembers the surface height; stepSinking measures the depth reached from it.
  mSavedY = mPosition.y;
  setCollision(1);
  startMapObjSound(kSoundSink);
}

void MapObjGeneral::stepSinking() {
  const MapObjFloatInfo* f = mObjData != nullptr ? mObjData->floatInfo : nullptr;
  mPosition.y -= f != nullptr ? f->sinkStep : 0.0f;
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    if ((mHitList[i]->mActorKind & 0x01000000u) != 0) {
      riseFromGoop();
      return;
    }
  }
  const MapObjHitSize* deep = hitSize(mObjData, 2);
  // The object is under once it has sunk by more than the attack height of size 2: from a surface
  // at 100 with height 60, that is below y 40.
  if (mSavedY > mPosition.y + (deep != nullptr ? deep->attackHeight : 0.0f)) {
    // An object that was moved away returns to its initial placement; one still at its initial x
    // and z hides in the goop there.
    if (mPosition.x != mInitialPos.x || mPosition.z != mInitialPos.z) {
      resetToInitial();
      makeObjAppeared();
    } else {
      hideInGoop();
    }
  }
}

void MapObjGeneral::hideInGoop() {
  // Saved before the object is lowered, because riseFromGoop cleans and rises at this height.
  mSavedY = mPosition.y;
  const MapObjHitSize* deep = hitSize(mObjData, 2);
  mPosition.y -= deep != nullptr ? deep->damageHeight : 0.0f;
  mHitFlags |= kHitNoCheck;
  removeCollision();
  mAnmModel = nullptr;  // nothing drawn; startAnim takes the first model back
  mState = kStateHidden;
}

void MapObjGeneral::stepHiddenInGoop() {
  // The initial placement is tested, not the lowered position the object hides at.
  if (!isOnGoop(mInitialPos)) riseFromGoop();
}

// Cleans the goop at the saved surface height, with the radius cut to a whole number: an attack
// radius of 100 gives 16. The damage height restarts at 0 because stepRising grows it along with a
// rising animation.
void MapObjGeneral::riseFromGoop() {
  const MapObjHitSize* deep = hitSize(mObjData, 2);
  if (TPollution* goop = TPollution::current())
    goop->clean(mPosition.x, mSavedY, mPosition.z,
                static_cast<float>(static_cast<std::int32_t>((deep != nullptr ? deep->attackRadius : 0.0f) / 6.0f)));
  setCollision(1);
  startAnim(kAnimRise);
  mState = kStateRising;
  setHitSize(0);
  startMapObjSound(kSoundRise);
  mDamageHeight = 0.0f;
  mHitFlags &= ~kHitNoCheck;
  // With a rise animation, the position goes straight to the surface and mSavedY takes the lowered
  // height, from which stepRising measures the model's movement. Without one, mSavedY stays the
  // height to climb to.
  if (hasAnimEntry(kAnimRise)) std::swap(mPosition.y, mSavedY);
}

void MapObjGeneral::stepRising() {
  startMapObjSound(kSoundRising);
  if (hasAnimEntry(kAnimRise) && mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    const float y = mAnmModel->mModel->mBaseMatrix[1][3];
    // The damage height and an object riding on top follow the model by its change since the last
    // step: from 40 to 46, both gain 6.
    const float d = y - mSavedY;
    mDamageHeight += d;
    if (mHeldObj != nullptr) mHeldObj->mPosition.y += d;
    mSavedY = y;
    if (isAnimEnd()) respawnHere();
    return;
  }
  const MapObjFloatInfo* f = mObjData != nullptr ? mObjData->floatInfo : nullptr;
  // Without a positive step the climb would not end, so such an object goes straight to
  // respawnHere. From 40 to 100 in steps of 5 takes 12 calls, and the 13th respawns it.
  if (mSavedY > mPosition.y && f != nullptr && f->riseStep > 0.0f) {
    mPosition.y += f->riseStep;
    if (mHeldObj != nullptr) mHeldObj->mPosition.y += f->riseStep;
    return;
  }
  respawnHere();
}

// ---- Moving -------------------------------------------------------------------------------------

void MapObjGeneral::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) return;
  if (mGroundCheckHook != nullptr) {
    mGroundCheckHook->check(this);
    return;
  }
  updateSpeed();
  // The checks work on the point the object would reach and may move it; mPosition itself is not
  // written here.
  Vec point = {mPosition.x + mFrameMove.x + mVelocity.x, mPosition.y + mFrameMove.y + mVelocity.y,
               mPosition.z + mFrameMove.z + mVelocity.z};
  checkGround(&point);
  if ((mMapObjFlags & kFlagWalls) != 0) checkWalls(&point);
  if ((mMapObjFlags & kFlagRoof) != 0 && mVelocity.y > 0.0f) checkRoof(&point);
  // checkGround starts from the no-ground triangle, which is why mGroundPoly is read without a
  // null test.
  if ((mGroundPoly->mByte1 & 0x10u) != 0) {
    kill();
    return;
  }
  if ((mLiveFlag & LIVE_AIRBORNE) == 0 && mVelocity.x == 0.0f && mVelocity.y == 0.0f && mVelocity.z == 0.0f)
    mLiveFlag |= LIVE_NO_GROUND_CHECK;
  // The corrected point is turned back into a move, so what the checks changed is kept in
  // mFrameMove.
  mFrameMove = {point.x - mPosition.x, point.y - mPosition.y, point.z - mPosition.z};
}

void MapObjGeneral::updateSpeed() {
  const float r = mBodyRadius;
  // No more than one body radius per pass: at a fall speed of 38, gravity 4 and radius 40, the
  // result is -40 and not -42.
  if ((mLiveFlag & LIVE_AIRBORNE) != 0) mVelocity.y = clampAbs(mVelocity.y - getGravity(), r);
  if (hasPhysical()) {
    mVelocity.x = clampAbs(mVelocity.x * physical(6), r);
    mVelocity.z = clampAbs(mVelocity.z * physical(6), r);
  }
  // Slow sliding is cut to zero on exactly level ground; on a slope it goes on. The triangle is
  // the one found by the previous check.
  if (mGroundPoly->mNormal.y == 1.0f) {
    const float rest = physical(3);
    if (std::fabs(mVelocity.x) < rest) mVelocity.x = 0.0f;
    if (std::fabs(mVelocity.z) < rest) mVelocity.z = 0.0f;
  }
}

void MapObjGeneral::checkGround(Vec* point) {
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  // The search starts one body height up, so ground is still found when the point has dipped a
  // little below it.
  if (map != nullptr) h = map->checkGround(point->x, point->y + mBodyHeight, point->z, &ground);
  mGroundPoly = ground;
  mGroundHeight = h + 1.0f;
  if (mGroundHeight >= point->y) {
    landOn(point);
  } else if (mRideActor == nullptr) {
    // An object riding an actor is not set falling when the ground lies below it.
    mLiveFlag |= LIVE_AIRBORNE;
  }
}

void MapObjGeneral::landOn(Vec* point) {
  if (hasPhysical()) {
    mVelocity.x *= physical(4);
    mVelocity.z *= physical(4);
    if (std::fabs(mVelocity.y) > physical(3)) {
      // A fast landing undoes the fall and turns the speed round. At -20 with bounce 0.5 the point
      // goes back up by 20, the speed becomes +10 and the object stays airborne.
      point->y -= mVelocity.y;
      mVelocity.y = -physical(1) * mVelocity.y;
      if (isCoinKind(*this)) {
        constexpr std::uint32_t kCoinBounce = 18498;
        RSound* sound = RSound::instance();
        if (sound != nullptr && sound->passesGate(kCoinBounce))
          startSoundWithParam(kCoinBounce, &mPosition, nullptr, std::fabs(mVelocity.y), 0, 4, nullptr, 0, 4);
      } else {
        startMapObjSound(kSoundBounce);
      }
      return;
    }
  }
  // Slow landings, and those of objects without physical parameters, settle here: all speed is
  // dropped and ground checks stop until something clears the flag.
  mLiveFlag &= ~LIVE_AIRBORNE;
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  mVelocity = {0.0f, 0.0f, 0.0f};
  point->y = mGroundHeight;
}

void MapObjGeneral::checkWalls(Vec* point) { checkWallsAt(point, physical(7)); }

void MapObjGeneral::checkWallsAt(Vec* point, float lift) {
  const TMap* map = TMap::current();
  // Cleared first, so that after the check a non-null triangle means a wall was hit in this pass.
  mWallTriangle = nullptr;
  if (map == nullptr) return;
  const TCollisionTriangle* walls[4] = {};
  TWallCheck check;
  check.mX = point->x;
  check.mY = point->y + lift;
  check.mZ = point->z;
  check.mRadius = mBodyRadius;
  check.mMaxResults = 4;
  check.mFlags = mObjData != nullptr && mObjData->physical != nullptr ? mObjData->physical->wallCheckFlags : 0;
  check.mResults = walls;
  if (map->checkWalls(check) && check.mResultCount > 0) {
    mWallTriangle = walls[0];
    hitWall(point, check);
  }
}

void MapObjGeneral::hitWall(Vec* point, const TWallCheck& check) {
  // y is left alone because check.mY carries the lift added for the search.
  point->x = check.mX;
  point->z = check.mZ;
  if (mWallTriangle != nullptr) reflectOnPlane(*mWallTriangle, physical(2), &mVelocity);
}

void MapObjGeneral::checkRoof(Vec* point) {
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  mRoofHeight = map->checkRoof(point->x, point->y + mBodyHeight, point->z, &mRoofTriangle);
  // It is the top of the body, not the point itself, that is compared with the roof.
  if (point->y + mBodyHeight >= mRoofHeight) hitRoof(point);
}

TNameRef* makeMapObjGeneral(const char* defaultName) { return new (std::nothrow) MapObjGeneral(defaultName); }
