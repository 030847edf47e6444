/*
 * Runs a mushroom that walks relative to the player or stays put, and a springboard driven by a
 * small state machine. The mushroom waits for its first landing, walks until it is touched or its
 * timer runs out, and once taken is placed by a frame count alone. For the springboard, messages
 * and finished animations only call setState, which zeroes mCounter; the next executeState sees
 * the zero and runs enterState once. While mCarrier is set, the board takes its matrix from the
 * carrier and its ground from the player.
 */
#include "MapObj/Mushroom1up.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAMath.h"
#include "Zscene/ZSGViewObj.h"
#include "port/route.h"

namespace {

// The two sender kinds the springboard answers; receiveMessage refuses any other.
constexpr std::uint32_t kJumpBaseHeroKind = 0x80000001u;
constexpr std::uint32_t kJumpBaseSprayKind = 0x1000001u;
// Below this horizontal distance the direction to the player is not computed, because dividing by
// it could blow up.
constexpr float kTinyLength = 0.001953125f;  // 2^-9
constexpr float kMushroomPi = 3.14159265f;
// Cleared together in initMapObj, so the mushroom starts visible, alive and subject to the ground
// check whatever the base setup left behind.
constexpr std::uint32_t kFlagsClearedAtInit = TLiveActor::LIVE_AIRBORNE | TLiveActor::LIVE_NO_GROUND_CHECK |
                                              TLiveActor::LIVE_HIDDEN | TLiveActor::LIVE_DEAD;

// Degrees of the horizontal direction (x, z): 0 along +z, 90 along +x.
float yawOf(float x, float z) { return std::atan2(x, z) * (180.0f / kMushroomPi); }

}  // namespace

// ---- One-up mushroom ----------------------------------------------------------------------------

Mushroom1up::Mushroom1up(const char* name, std::int32_t variant)
    : MapObjBase(name),
      mVariant(variant >= 0 && variant <= kStays ? static_cast<std::uint8_t>(variant) : std::uint8_t{kTowards}),
      mVariantFromRecord(variant < 0) {}

// Undoes the two flags after the base load, which must run first or it could set them again.
void Mushroom1up::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_NO_GROUND_CHECK | LIVE_AIRBORNE);
}

void Mushroom1up::initMapObj() {
  MapObjBase::initMapObj();
  // Made by name ("mushroom1upR", "mushroom1upX") the record says the variant.
  if (mVariantFromRecord && mMapObjName != nullptr) {
    // Only the last letter counts: "mushroom1upR" walks away, "mushroom1upX" stays, and any other
    // ending, or an empty name, walks towards the player.
    const std::size_t n = std::strlen(mMapObjName);
    const char last = n != 0 ? mMapObjName[n - 1] : '\0';
    mVariant = last == 'R' ? kAway : last == 'X' ? kStays : kTowards;
  }
  mGravity = 0.35f;
  mLiveFlag &= ~kFlagsClearedAtInit;
  // The staying variant needs no floor under it and appears as part of its setup; the walking ones
  // are not made to appear here.
  if (mVariant == kStays) {
    mLiveFlag |= LIVE_NO_GROUND_CHECK;
    makeObjAppeared();
  }
  mScale = {kScale, kScale, kScale};
}

// Restarts the whole life: full timer, not yet following, not taken. A mushroom that appears a
// second time must therefore land again before it walks.
void Mushroom1up::makeObjAppeared() {
  MapObjBase::makeObjAppeared();
  mTimer = kLife;
  mFollowing = 0;
  mTaken = 0;
  if (mVariant != kStays) startMapObjSoundAt(kAppearSound, mPosition);
  // The state above is already reset, so without a particle manager only the effects are missing.
  if (gParticleManager == nullptr) return;
  for (std::int32_t effect : kAppearEffects) {
    ZPAParticleEmitter* e = gParticleManager->emitWithRotation(effect, &mPosition, degToAngle16(mRotation.x),
                                                               degToAngle16(mRotation.y), degToAngle16(mRotation.z), 0);
    scaledEmitter(e, mScale);
  }
}

// Taken once only: mTaken blocks later touches, and a player who refuses the message leaves the
// mushroom as it was, free to be touched again.
void Mushroom1up::touchPlayer(HitActor* actor) {
  if (mTaken != 0 || actor == nullptr) return;
  if (!actor->receiveMessage(this, kMsgTouch)) return;
  // The count has been running since before the touch, so it restarts here; otherwise the circling
  // would be cut short or skipped.
  mCounter = 0;
  mTaken = 1;
  startMapObjSoundAt(kTakenSound, mPosition);
  // The floor it stood on is dropped, since from now on it moves with the player.
  mGroundPoly = getNoGroundTriangle();
  port::trace_family("mushroom", "mushroom taken at %.0f %.0f %.0f", mPosition.x, mPosition.y, mPosition.z);
}

void Mushroom1up::executeState() {
  MapObjBase::executeState();
  ++mCounter;
  if (mTaken != 0) {
    // Counts 1 to 180 circle and count 181 kills, so the circling lasts exactly kCircleFrames
    // frames.
    if (mCounter > kCircleFrames) {
      kill();
      port::trace_family("mushroom", "mushroom gone at %.0f %.0f %.0f", mPosition.x, mPosition.y, mPosition.z);
      return;
    }
    if (const Vec* hero = currentPlayerPosition()) {
      // Five degrees a frame, counted down to zero: count 1 gives 895 degrees, count 180 gives 0,
      // about two and a half turns. Without a player position the mushroom keeps its place but the
      // count still runs out.
      const float a = static_cast<float>(kCircleFrames - mCounter) * 5.0f * (kMushroomPi / 180.0f);
      mPosition = {hero->x + std::cos(a) * kCircleRadius, hero->y + kCircleHeight, hero->z + std::sin(a) * kCircleRadius};
    }
    mScale = {kScale, kScale, kScale};
    // Cleared each frame so that leftover walking or falling speed cannot pull the mushroom off
    // the circle.
    mFrameMove = {0.0f, 0.0f, 0.0f};
    mVelocity = {0.0f, 0.0f, 0.0f};
    port::trace_family("mushroom", "mushroom circling %d at %.0f %.0f %.0f", mCounter, mPosition.x, mPosition.y,
                       mPosition.z);
    return;
  }
  if (mVariant == kStays) {
    mFrameMove = {0.0f, 0.0f, 0.0f};
    mVelocity = {0.0f, 0.0f, 0.0f};
    return;
  }
  // A latch: the first frame on the ground starts the walk, and going airborne later, off a ledge
  // for instance, does not stop it.
  if (mFollowing == 0) {
    if ((mLiveFlag & LIVE_AIRBORNE) != 0) return;
    mFollowing = 1;
  }
  const Vec* hero = currentPlayerPosition();
  if (hero == nullptr) return;
  float dx = hero->x - mPosition.x, dz = hero->z - mPosition.z;
  float length = std::sqrt(dx * dx + dz * dz);
  // Directly above or below the player there is no direction to normalise, so +x stands in with
  // length 1.
  if (length < kTinyLength) {
    dx = 1.0f;
    dz = 0.0f;
    length = 1.0f;
  }
  if (mVariant == kAway) {
    dx = -dx;
    dz = -dz;
  }
  // Turns toward the direction the short way, at most a degree a frame.
  float turn = yawOf(dx, dz) - mRotation.y;
  while (turn > 180.0f) turn -= 360.0f;
  while (turn < -180.0f) turn += 360.0f;
  // With the yaw at 350 and the target at 10, the difference of -340 becomes 20 and is cut to 1,
  // giving 351. Only the facing is limited this way; the walk below takes the full direction at
  // once.
  turn = turn > 1.0f ? 1.0f : turn < -1.0f ? -1.0f : turn;
  mRotation.y = wrapDegrees360(mRotation.y + turn);
  // Dividing by the length keeps the speed at kWalk in any direction: an offset of 30 and 40 has
  // length 50 and adds 2.28 and 3.04.
  mFrameMove.x += dx / length * kWalk;
  mFrameMove.z += dz / length * kWalk;
}

// Blinking begins when mTimer falls to kBlinkFrom; frame 8 leaves remainder 2 and is shown, frame
// 10 leaves 4 and is not. Negative frames count as 0, because % would give a negative remainder.
bool Mushroom1up::shownOnFrame(std::int32_t frame) const {
  if (mVariant == kStays || mTimer > kBlinkFrom) return true;
  return (frame < 0 ? 0 : frame) % 6 < 3;
}

void Mushroom1up::perform(std::uint32_t passFlags, TGfxContext& context) {
  std::uint32_t passes = passFlags;
  // A hidden frame drops the drawing passes but keeps control and calculation, so movement and
  // timing go on through the blink.
  if (!shownOnFrame(directorCalcStep())) passes &= kZSGPassControl | kZSGPassCalc;
  if (passes != 0) MapObjBase::perform(passes, context);
  // Tested on the caller's flags and in the control pass only. A taken mushroom is exempt because
  // its circling ends itself, and the dead check stops a second kill.
  if ((passFlags & kZSGPassControl) != 0 && mTaken == 0 && mTimer <= 0 && (mLiveFlag & LIVE_DEAD) == 0) kill();
}

// ---- Springboard --------------------------------------------------------------------------------

void JumpBase::initMapObj() {
  MapObjBase::initMapObj();
  if (mCollision == nullptr) return;
  // Every triangle of every body is stamped with the board as its owner, so a body added to the
  // collision later would need the same three calls.
  for (std::uint16_t i = 0; i < mCollision->mCount; ++i) {
    TCollisionBody* body = mCollision->mBodies[i];
    if (body == nullptr) continue;
    body->setTriangleKind(kTriangleKind);
    body->setTriangleOwner(this);
    body->setTriangleAttribute(kTriangleAttribute);
  }
}

// The zero count marks the state as not yet entered, so setting the current state again restarts
// it, animation included.
void JumpBase::setState(std::uint8_t state) {
  mJumpState = state;
  mCounter = 0;
}

bool JumpBase::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (sender == nullptr) return false;
  if (sender->mActorKind == kJumpBaseSprayKind) {
    // Spray folds only a board that is fully set up; in any other state the message is refused.
    if (mJumpState != kSet) return false;
    setState(kFolding);
    return true;
  }
  if (sender->mActorKind != kJumpBaseHeroKind) return false;
  switch (message) {
    case 0:
      setState(kJumping);
      return true;
    case 4:
      if (mJumpState != kFolded) return false;
      // Both are kept because the sender may be no TLiveActor: mHolder is then null, and mCarrier
      // alone tells that the board is carried.
      mCarrier = sender;
      mHolder = dynamic_cast<TLiveActor*>(sender);
      if (TLiveActor** link = heldLinkOf(sender)) *link = this;
      // Off until the kSet entry clears it, which covers carrying, throwing and setting up again.
      mHitFlags |= kHitNoCheck;
      removeCollision();
      return true;
    case 6:
    case 8:
      mCarrier = nullptr;
      mHolder = nullptr;
      setState(kSettingUp);
      return true;
    case 7:
      mCarrier = nullptr;
      mHolder = nullptr;
      setState(kThrown);
      return true;
    default:
      return false;
  }
}

// The carrier's held link decides: if it no longer points at this board, for example because
// something else was picked up, both pointers are dropped before the base answers.
TLiveActor* JumpBase::getHolder() {
  if (mCarrier != nullptr) {
    TLiveActor** link = heldLinkOf(mCarrier);
    if (link == nullptr || *link != this) {
      mCarrier = nullptr;
      mHolder = nullptr;
    }
  }
  return MapObjBase::getHolder();
}

auto JumpBase::getTakeMtx() const -> const float (*)[4] {
  // Null when there is no model or it has no joint matrices, so callers must check.
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  return model != nullptr && model->mJointMatrices != nullptr ? model->mJointMatrices[0] : nullptr;
}

void JumpBase::setModelBaseMtx() {
  if (mCarrier == nullptr || mAnmModel == nullptr || mAnmModel->mModel == nullptr) {
    MapObjBase::setModelBaseMtx();
    return;
  }
  Mtx m;
  const auto* live = dynamic_cast<const TLiveActor*>(mCarrier);
  const float(*root)[4] = live != nullptr ? live->getRootMtx() : nullptr;
  if (root != nullptr) {
    MTXCopyMatrix(root, m);
  } else {
    // A carrier without a root matrix still has a placement, which serves instead.
    placementMatrixOf(*mCarrier, m);
  }
  Mtx scale;
  MTXMakeScale(scale, mScale.x, mScale.y, mScale.z);
  // The scale is multiplied on the right, so it resizes the board without scaling its offset from
  // the origin. The position then follows the carrier, ready for when the board is let go.
  MTXMultiplyMatrix(m, scale, mAnmModel->mModel->mBaseMatrix);
  mPosition = {m[0][3], m[1][3], m[2][3]};
}

void JumpBase::startBck(const char* name) {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  mAnmModel->setBck(name);
  if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) {
    frames->mFrame = 0.0f;
    frames->mRate = 1.0f;
  }
}

// Holds the last frame with rate 0, so a resting state shows the finished pose without playing the
// animation again.
void JumpBase::poseAtEnd(const char* name) {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  mAnmModel->setBck(name);
  if (Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck)) {
    frames->mFrame = static_cast<float>(frames->mEnd);
    frames->mRate = 0.0f;
  }
}

bool JumpBase::bckEnded() const {
  // A board without a model counts as finished; otherwise it could never leave the folding,
  // setting-up or jumping state.
  return mAnmModel == nullptr || mAnmModel->mModel == nullptr || mAnmModel->isAnmFinished(kAnmBck);
}

bool JumpBase::isLostGround(const TCollisionTriangle* ground) {
  // No ground at all is not lost ground: a null triangle gives false.
  return ground != nullptr &&
         ((ground->mFlags & TCollisionTriangle::kFlagNoGround) != 0 || TCollisionTriangle::isWaterKind(ground->mKind));
}

void JumpBase::enterState() {
  switch (mJumpState) {
    case kFolded:
      poseAtEnd("jumpbase_shrink");
      mShadowRadius = 50.0f;
      break;
    case kFolding:
      removeCollision();
      startBck("jumpbase_shrink");
      break;
    case kSettingUp:
      startBck("jumpbase_set");
      // Lifts the flag executeState set just before this entry, so the ground check is open on
      // this frame; later frames set it again unless the board is airborne.
      mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_NO_GROUND_CHECK);
      mShadowRadius = 100.0f;
      break;
    case kSet:
      mHitFlags &= ~kHitNoCheck;
      // The collision went away on folding or pick-up, so it is put back where the board now
      // stands.
      updateCollisionMtx();
      poseAtEnd("jumpbase_set");
      break;
    case kJumping:
      startBck("jumpbase_jump");
      break;
    case kThrown: {
      // The facing is a 16-bit angle with 32768 as half a turn: 16384 gives pi/2 and a velocity
      // along +x. Without a facing the throw goes along +z.
      const float h = gPlayerFacing != nullptr ? static_cast<float>(*gPlayerFacing) * (kMushroomPi / 32768.0f) : 0.0f;
      mVelocity = {std::sin(h), 0.0f, std::cos(h)};
      mPosition.x += mVelocity.x;
      mPosition.z += mVelocity.z;
      mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_NO_GROUND_CHECK | LIVE_AIRBORNE);
      mLiveFlag |= LIVE_AIRBORNE;
      break;
    }
    default:
      break;
  }
}

void JumpBase::executeState() {
  // Must come before enterState, whose setting-up and throwing entries clear the flag again.
  if ((mLiveFlag & LIVE_AIRBORNE) == 0) mLiveFlag |= LIVE_NO_GROUND_CHECK;
  const std::uint8_t state = mJumpState;
  const bool entry = mCounter == 0;
  if (entry) enterState();
  switch (mJumpState) {
    case kFolding:
      if (bckEnded()) setState(kFolded);
      break;
    case kSettingUp:
    case kJumping:
      if (bckEnded()) setState(kSet);
      break;
    case kThrown:
      // Landing clears the airborne flag, and the board then unfolds where it came down.
      if (!entry && (mLiveFlag & LIVE_AIRBORNE) == 0) setState(kSettingUp);
      break;
    default:
      break;
  }
  // Frames in the state; a new state starts at 0 for its entry next frame. The count never shows -1.
  if (mJumpState == state) {
    // Added as unsigned because signed overflow is undefined in C++.
    const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(mCounter) + 1u);
    mCounter = next == -1 ? 0 : next;
  }
  MapObjBase::executeState();
  if (isLostGround(mGroundPoly)) {
    // The board goes back to its initial placement, and the setting-up state is set last so that
    // its entry runs on the next frame.
    makeObjDead();
    resetToInitial();
    makeObjAppeared();
    mCarrier = nullptr;
    mHolder = nullptr;
    setState(kSettingUp);
  }
  // A carried board does not stand on anything itself, so it borrows the player's floor and
  // height.
  if (mCarrier != nullptr) {
    mGroundPoly = getPlayerGroundPolygon();
    mGroundHeight = getPlayerGroundHeight();
  }
}

// ---- Factory ------------------------------------------------------------------------------------

TNameRef* makeMushroom1up(const char* name) { return new (std::nothrow) Mushroom1up(name); }
// Returns null when memory runs out, as the other two makers do.
TNameRef* makeMushroom1upVariant(const char* name, std::int32_t variant) {
  return new (std::nothrow) Mushroom1up(name, variant);
}
TNameRef* makeJumpBase(const char* name) { return new (std::nothrow) JumpBase(name); }
