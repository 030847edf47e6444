// The player object: construction, loading, the status machine and the per-frame order.
#include "Player/Ruvio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "Camera/CameraHero.h"
#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Map/MapCollision.h"
#include "Player/RuvioAccess.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "Player/Tarbo.h"
#include "System/PlayerPad.h"
#include "Strategic/MathHelpers.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGActor.h"
#include "Zstream/ZSPStream.h"

// Sets the player up from its parameter sets and the scene stream, then advances it once per
// frame. Work arrives through perform in passes: the 0x1 pass runs control, which gathers input
// and contacts, lets the status handlers act and then runs the area, water, timer and goop checks,
// while the 0x2 pass feeds the posed body to the water gun. The status code is the shared state
// between them, since its bits 6 to 8 choose the handler group. changeStatus enters a status with
// checks and setStatusDirect without them.
TRuvio* gPlayerCurrent = nullptr;
TRuvio* gPlayer = nullptr;

namespace {

// Reads a word high byte first, whatever the host's byte order. A short read gives 0, which load
// then takes as no water and, bit 0 being clear, as a player with the backpack.
std::uint32_t readU32(ZSPInputStream& stream) {
  std::uint8_t b[4] = {};
  if (stream.read(b, 4) != 4) return 0;
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

// The parameters must be loaded first: health, air and the heat limit are derived from them. The
// ground pointer starts at the no-ground triangle rather than null.
TRuvio::TRuvio() : HitActor("HitActor"), mGroundPoly(getNoGroundTriangle()) {
  mParams.loadAll();
  mWaterGun.mParams.loadAll();
  mWaterGun.init();
  mHealth = mParams.mRuvio.mHPMax.get();
  mPrevPosition = mSafePosition = mPosition;
  // Just under one more than the health, so that cutting off the fraction gives the health itself:
  // a maximum of 8 gives 8.99999, which truncates to 8.
  mAir = mAirMax = static_cast<float>(mHealth) + 1.0f - 0.00001f;
  mHotLimit = mParams.mRuvio.mHotTimer.get();
  MTXMakeIdentity(mModelBaseMtx);
  MTXMakeIdentity(mGroundPlaneMtx);
  MTXMakeIdentity(mWaterSurfaceMtx);
  watchGoneActors(true);
}

TRuvio::~TRuvio() {
  if (TDrawSyncManager* sync = TDrawSyncManager::instance()) sync->clearHandler(this);
  watchGoneActors(false);
  // Each global is cleared only when it points at this object, so destroying one player leaves
  // another's registration alone.
  if (gPlayerCurrent == this) gPlayerCurrent = nullptr;
  if (gPlayer == this) gPlayer = nullptr;
  if (gpCameraHero == &playerCameraHero()) gpCameraHero = nullptr;
}

// The stream order is fixed: the base actor's data, the water word, then the flag word. The base
// load comes before the facing is taken from the rotation, which is in degrees.
void TRuvio::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  mAngleX = 0;
  mFacing = degToAngle16(mRotation.y);
  mAngleZ = 0;
  mModelYaw = mPrevFacing = mMoveDirection = mFacing;
  mInitialWater = readU32(stream);
  // A clear bit 0 means the backpack is worn. The assignment replaces the whole flag word, so
  // flags set earlier do not survive a load.
  mFlags = (readU32(stream) & 1) == 0 ? static_cast<std::uint32_t>(kFlagBackpack) : 0u;
  refreshPlayerGlobals();
  initValues();
}

void TRuvio::resetBodyState() {
  mHealth = mParams.mRuvio.mHPMax.get();
  mDirtiness = 0.0f;
  mMirrorSuppress = 0;
  mSlipBrake = 1.0f;
  mDirtTimer = 0;
  mInput = {};
  mInputFlags = 0;
  mJumpFlags = 0;
  clearStickHistory();
  // Previous and safe positions collapse onto the present one, so no movement from before the
  // reset is left between them.
  mPrevPosition = mSafePosition = mPosition;
}

// The model comes first because the head gear and the gun's models are made only when a body
// exists. A creature that already exists is kept on a repeated call, while the head gear is made
// anew.
void TRuvio::initValues() {
  resetBodyState();
  const ruvio::TRuvioParams& p = mParams.mRuvio;
  initModel();
  if (mModelSet != nullptr && mModelSet->mBody != nullptr) mHeadGear.reset(new (std::nothrow) TRuvioHeadGear(this, *mModelSet));
  // The scene gives the water in hundredths; the tank holds no more than its size.
  mWaterGun.init();
  // The division drops the remainder: 1250 in the scene gives 12 units, or the tank's size if that
  // is smaller.
  mWaterGun.mWater = std::min(static_cast<std::int32_t>(mInitialWater / 100), mWaterGun.tankSize());
  if (mModelSet != nullptr && mModelSet->mBody != nullptr) mWaterGun.loadModels();
  if (mTarbo == nullptr) {
    mTarbo.reset(new (std::nothrow) TTarbo(this));
    if (mTarbo != nullptr) mTarbo->init(this);
  }
  initEffects();
  setupHit(0x80000001, 5, 0xFC000000, p.mTrampleRadius.get(), p.mAttackHeight.get(), p.mDamageRadius.get(),
           p.mDamageHeight.get());
}

bool TRuvio::isCurrentPlayer() const { return gPlayerCurrent == this; }

bool TRuvio::isRidingTarbo() const { return mTarbo != nullptr && mTarbo->mState == TTarbo::kStateRidden; }

bool TRuvio::rideCreatureSpot(TRideSpot* spot) const {
  if (mTarbo == nullptr) return false;
  spot->position = mTarbo->mPosition;
  spot->angle = mTarbo->mFacing;
  spot->state = mTarbo->mState;
  return true;
}

void TRuvio::mountCreature() {
  if (mTarbo != nullptr) mTarbo->mount();
}

bool TRuvio::isLockedArea() const { return TRuvDirector::isMovementLockedArea(); }

std::int32_t TRuvio::eventMode() const {
  const TRuvDirector* stage = TRuvDirector::current();
  return stage != nullptr ? stage->mDemoState : 0;
}

bool TRuvio::cannotBeInterrupted() const {
  if (mDamageFlash > 0 || (mFlags & 0x8) != 0 || mStatus == 0x89C) return true;
  const std::int32_t mode = eventMode();
  if (mode >= 1 && mode <= 4) return true;
  return (mStatus & kStatusBusy) != 0;
}

// Forcing skips only the busy and same-status tests; a dying player and a locked area still
// refuse. All refusals come before startJump, the voice and the walk speed change, so a refused
// request has no side effects. Both startJump and the slip request may replace the code, so the
// status stored can differ from the one asked for.
bool TRuvio::changeStatus(std::uint32_t code, std::uint32_t argument, bool force) {
  if (!force && ((mStatus & kStatusBusy) != 0 || mStatus == code)) return false;
  if (mStatus == kStatusDying) return false;
  if (isLockedArea() && code != kStatusDive && code != kStatusShine && code != kStatusCarried) return false;
  const std::uint32_t group = code & 0x1C0;
  if (group == 0x80) {
    code = startJump(code, argument);
  } else if (group == 0x40) {
    if (code == kStatusSlipRequest) {
      startVoice(0x78CF);
      code = slipStatusBySlope();
    } else if (code == kStatusWalk) {
      raiseWalkSpeed();
    }
  }
  mPrevStatus = mStatus;
  mStatus = code;
  mStatusArg = argument;
  mStatusPhase = 0;
  mStatusTimer = 0;
  return true;
}

std::int32_t TRuvio::runGroup(std::uint32_t group) {
  switch (group) {
    case 0: return runWaitGroup();
    case 1: return runGroundMoveGroup();
    case 2: return runAirGroup();
    case 3: return runSwimGroup();
    case 4: return runEventGroup();
    case 5: return runSpecialGroup();
    case 6: return runHoldGroup();
    default: return 0;
  }
}

// Unlike changeStatus it tests nothing and runs no entry step such as startJump, so it can leave
// even a busy or dying status.
void TRuvio::setStatusDirect(std::uint32_t code) {
  mPrevStatus = mStatus;
  mStatus = code;
  mStatusPhase = 0;
  mStatusTimer = 0;
  mStatusArg = 0;
}

// The loop ends when a handler returns 0, after the eleventh handler call of the frame (so two
// handlers that keep handing over cannot hang the game), or on a status of group 7, which has no
// handler.
void TRuvio::runStatusLoop() {
  mLoopPasses = 0;
  for (;;) {
    // Read again on every pass, because a handler may have changed the status. For example 0x89C
    // shifted right by 6 is 0x22, whose low three bits are 2, the air group.
    const std::uint32_t group = (mStatus >> 6) & 7;
    if (group == 7) {
      std::fprintf(stderr, "[player] status 0x%X has no handler, loop ended\n", mStatus);
      return;
    }
    const std::int32_t result = runGroup(group);
    ++mLoopPasses;
    if (result == 0 || mLoopPasses >= kMaxLoopPasses) return;
  }
}

void TRuvio::updateInput() {
  mInputFlags = 0;
  readController();
  updateStickHistory();
  probeMap();
  updateRiddenActor();
  // Must come last: the idle bit is derived from the stick and jump bits gathered by the calls
  // above.
  if ((mInputFlags & (kInStick | kInJump)) == 0) mInputFlags |= kInIdle;
}

void TRuvio::control() {
  // Facing and position are saved before anything below can turn or move the player, so they hold
  // the frame's starting values.
  mPrevFacing = mFacing;
  mPrevPosition = mPosition;
  mDisplayFlags &= ~0x8u;
  // Event mode 1 puts the player into the talk status before the handlers run, unless it is
  // already talking, dying, busy or in a locked area.
  if (eventMode() == 1 && mStatus != kStatusTalk && mStatus != kStatusDying && (mStatus & kStatusBusy) == 0 &&
      !isLockedArea()) {
    mPrevStatus = mStatus;
    mStatus = kStatusTalk;
    mStatusPhase = mStatusTimer = 0;
    mStatusArg = 0;
  }
  updateInput();
  checkActorContacts();
  validateHoldLinks();
  // The get-off press is the pad's own action bit: the player's input flags never carry it.
  constexpr std::uint32_t kPadGetOff = 0x200000;
  if (isRidingTarbo() && mPad != nullptr && (mPad->mActionsStarted & kPadGetOff) != 0) getOffTarbo(false);
  pushTarboFromWalls();
  // The turn is cut to a whole number, so a product below 1 turns nothing. The sum is made in 32
  // bits and then narrowed, which wraps the angle: 32760 plus 16 becomes -32760.
  mCartYaw = static_cast<std::int16_t>(
      static_cast<std::int32_t>(mCartYaw) +
      static_cast<std::int32_t>(static_cast<float>(mInput.mStickX) * mParams.mRuvio.mDaduvedRotSp.get()));
  runStatusLoop();
  updateSprayWhileMoving();
  checkArea();
  checkWaterSurface();
  checkSpecialGround();
  updateFallHeight();
  updateTimers();
  updateLocalPosition();
  shedWetDrops();
  checkGoop();
  updateDirtiness();
  checkGoopSinking();
  updateWaterGun();
}

void TRuvio::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mFlags & 0x200000) != 0) return;
  if ((passFlags & 0x1) != 0) {
    // The head point's last read, before the frame's readers (the camera, the silhouette).
    takeScreenVisibility();
    // The frame that brings the timer to 0 already runs control, so a freeze of 3 skips two
    // frames. The no-freeze time set here loses its first count on the next line in that same
    // frame.
    if (mFreezeTimer > 0 && --mFreezeTimer == 0) mNoFreezeTimer = mParams.mRuvio.mNoFreezeTime.get();
    if (mNoFreezeTimer > 0) --mNoFreezeTimer;
    if (mFreezeTimer <= 0) {
      control();
      updateJointPositions();
      mWaterGun.perform(0x1, context);
      if (mTarbo != nullptr) mTarbo->movement();
    }
    if (isCurrentPlayer()) {
      // Even while frozen, the cube sets follow the point 75 above the feet.
      const Vec point{mPosition.x, mPosition.y + 75.0f, mPosition.z};
      for (const std::uint32_t kind : {kCubeArea, kCubeFastA, kCubeFastB, kCubeFastC}) {
        // The cast gives null for an absent set or one of another type, and that kind is then
        // skipped.
        if (auto* set = dynamic_cast<TCubeIndexedSet*>(gCubeSets[kind])) set->mCurrent = set->findCube(point);
      }
      fillCameraHero();
    }
    updateSounds();
  }
  performModel(passFlags, context);
  performEffects(passFlags);
  if ((passFlags & 0x2) != 0 && mFreezeTimer <= 0) {
    updateGroundSound();
    // On the backpack joint the body has just been posed with.
    if (mModelSet != nullptr) {
      if (const Mtx* back = mModelSet->jointMatrix(ruvio::kJointChest)) mWaterGun.setBodyMatrix(*back);
    }
    mWaterGun.perform(0x2, context);
    if (mTarbo != nullptr) mTarbo->calc();
  }
}

// Shifts the previous and safe positions and the last ground height by the same delta, so the jump
// is not seen as movement. Going from x 100 to 500 with a previous x of 98 makes that 498, and the
// frame's difference stays 2.
bool TRuvio::moveRequest(const Vec& point) {
  const Vec delta{point.x - mPosition.x, point.y - mPosition.y, point.z - mPosition.z};
  mPosition = point;
  mPrevPosition = {mPrevPosition.x + delta.x, mPrevPosition.y + delta.y, mPrevPosition.z + delta.z};
  mSafePosition = {mSafePosition.x + delta.x, mSafePosition.y + delta.y, mSafePosition.z + delta.z};
  mLastGroundY += delta.y;
  return true;
}

// The facing is turned half a circle from the direction and the forward speed is negative, so the
// player travels along the direction with its back to it. Direction (3, 4, 0) with factor 10 gives
// a forward speed of -6 and an upward speed of 8.
std::int16_t TRuvio::setVelocityFromDirection(const Vec& direction, float factor) {
  constexpr float kTiny = 3.8146973e-6f;  // 2^-18
  Vec d = direction;
  // A direction of almost no length becomes straight up, which also keeps the division below from
  // dividing by zero.
  if (d.x * d.x + d.y * d.y + d.z * d.z <= kTiny) d.y = 1.0f;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d = {d.x / length, d.y / length, d.z / length};
  if (d.x * d.x + d.y * d.y + d.z * d.z <= kTiny) d = {0.0f, 0.0f, 0.0f};
  mFacing = mModelYaw = static_cast<std::int16_t>(atan2S16(d.z, d.x) - 0x8000);
  mForwardSpeed = -std::sqrt(d.x * d.x + d.z * d.z) * factor;
  mVelocity.y = d.y * factor;
  return mFacing;
}

void TRuvio::pushIfInWater(const Vec& delta) {
  if ((mStatus & kStatusInWater) != 0) addPosition(delta);
}

// Moves the present position only, so unlike moveRequest the step does show as movement against
// the previous position.
void TRuvio::addPosition(const Vec& delta) {
  mPosition = {mPosition.x + delta.x, mPosition.y + delta.y, mPosition.z + delta.z};
}

void TRuvio::warpTo(const Vec& point, float yawDegrees) {
  // Taken before moveRequest overwrites the position; the camera needs the same delta to keep its
  // place relative to the player.
  const Vec delta{point.x - mPosition.x, point.y - mPosition.y, point.z - mPosition.z};
  moveRequest(point);
  mFacing = mModelYaw = degToAngle16(yawDegrees);
  if (gpCamera != nullptr && isCurrentPlayer()) gpCamera->translateAll(delta);
  const TRuvDirector* stage = TRuvDirector::current();
  if (mPad != nullptr && (stage == nullptr || stage->mArea != 7)) mPad->suppressStick();
  // Writes the wait status directly, so a busy status is ended too; a dying player or one in a
  // locked area keeps its status.
  if (mStatus != kStatusDying && !isLockedArea()) {
    mPrevStatus = mStatus;
    mStatus = kStatusWait;
    mStatusPhase = mStatusTimer = 0;
    mStatusArg = 0;
  }
}

void TRuvio::fillCameraHero() const {
  if (!isCurrentPlayer()) return;
  TCameraHero& hero = playerCameraHero();
  hero.mPosition = mPosition;
  hero.mPrevPosition = mPrevPosition;
  hero.mFacing = mFacing;
  hero.mFacingAtFrameStart = mPrevFacing;
  hero.mStatus = mStatus;
  hero.mPrevStatus = mPrevStatus;
  hero.mStateFlags = mFlags;
  hero.mGroundHeight = mGroundHeight;
  // Judged from the status alone: any status without the airborne bit counts as on the ground,
  // whatever the height above it.
  hero.mOnGround = (mStatus & kStatusAirborne) == 0;
  hero.mHasWaterGun = (mFlags & kFlagBackpack) != 0;
  hero.mNozzle = mWaterGun.mNozzle;
  hero.mRideYaw = mCartYaw;
  gpCameraHero = &hero;
}
