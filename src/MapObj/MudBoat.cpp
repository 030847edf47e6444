/*
 * Gives five map objects their behaviour: a boat driven by its rider's water gun, a one-shot
 * puncher, a waterfall, a cork held by a cannon and a point that water can trigger. For the boat,
 * executeState turns spray into speed and yaw through steer, checkGroundCollision turns speed into
 * the frame's move or calls kill, and calcExtra places the model; kill leads through kBreaking and
 * kGone back to kAfloat. The cork waits for its cannon to be destroyed, then plays an animation
 * whose frame decides when the shine and the gush appear.
 */
#include "MapObj/MudBoat.h"

#include "Enemy/Cannon.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Camera/CubeVolume.h"
#include "Enemy/Cannon.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/events/WallBlocks.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "MapObj/MapObjWave.h"
#include "Player/ModelWater.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "StandIn/CategoryStandIn.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"
#include "port/route.h"

namespace {

constexpr std::int32_t kWakeA = 488, kWakeB = 263, kBreakEffect = 57, kRespawnA = 228, kRespawnB = 230;
// Effect 230 and sound 14461 also serve the boat's respawn above, so replacing either asset
// changes both objects.
constexpr std::int32_t kPunchA = 229, kPunchB = 230;
constexpr std::uint32_t kEngineSound = 12416, kBreakSound = 14460, kRespawnSound = 14461;
constexpr std::uint32_t kPunchSound = 14461, kPunchCreak = 14431;
constexpr std::uint32_t kFallSound = 12295, kFarFallSound = 12450;
// Fixed world positions, tied to the stage's layout: moving the waterfall or the cork in the scene
// does not move them.
constexpr Vec kFarFallPoint = {2827.0f, 8604.0f, 7202.0f};
constexpr Vec kCorkShinePoint = {2773.0f, 8618.0f, 7006.0f};
constexpr std::uint32_t kGushSound = 12465;
constexpr std::int32_t kShineEffect = 68;
constexpr std::uint32_t kEventSound = 26626;
constexpr std::int32_t kEventEffect = 231;
// 砲台, シャイン（ボス用）, ボスシャインカメラ.
constexpr char kCannonName[] = "\x96\x43\x91\xE4";
constexpr char kBossShine[] = "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x83\x7B\x83\x58\x97\x70\x81\x6A";
constexpr char kBossShineCamera[] = "\x83\x7B\x83\x58\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";

void mapObj5(const char* what, const TNameRef& object, const Vec& at) { traceMapObj("mapobj5", what, object, at); }

// Drops the height and scales to length 1: (3, 4) becomes (0.6, 0, 0.8). A zero or NaN length
// gives the zero vector, so callers never divide by it.
Vec flatUnit(float x, float z) {
  const float length = std::sqrt(x * x + z * z);
  if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
  return {x / length, 0.0f, z / length};
}

}  // namespace

// ---- Mud boat -----------------------------------------------------------------------------------

MuddyBoat::MuddyBoat(const char* name) : MapObjBase(name) {}

void MuddyBoat::trace(const char* what) const { mapObj5(what, *this, mPosition); }

void MuddyBoat::initMapObj() {
  MapObjBase::initMapObj();
  // Replaces the sizes of the wall probes used in checkGroundCollision; the stern's radius keeps
  // its default.
  if (currentArea() == kWideArea) {
    mCentreRadius = 185.0f;
    mFrontRadius = 126.0f;
    mFrontDistance = 170.0f;
    mBackDistance = 185.0f;
  }
  mState = kAfloat;
}

Vec MuddyBoat::heading() const {
  const Vec f = forwardAxisOf(*this);
  return flatUnit(f.x, f.z);
}

// d is the flat push, opposite to the nozzle's side axis, and f is its share along the heading F.
// s is the side the push points to, times whether the player stands fore or aft, so the same push
// turns the boat the other way from the stern. With F = (0, 1), d = (1, 0) in x and z and the
// player at the bow, f is 0 and s is 1: no thrust and a full mTurnRate. With d equal to F there is
// thrust and no turn. An s of exactly 0 takes the negative rate.
void MuddyBoat::steer(const Vec& nozzleSide, const Vec& player) {
  const Vec d = flatUnit(-nozzleSide.x, -nozzleSide.z);
  const Vec F = heading();
  const float f = d.x * F.x + d.z * F.z;
  const Vec r = flatUnit(player.x - mPosition.x, player.z - mPosition.z);
  const float s = ((d.x - F.x) * F.z - (d.z - F.z) * F.x) * (r.x * F.x + r.z * F.z);
  const float speed = mSpeed, yawSpeed = mYawSpeed;
  mYawSpeed += (s > 0.0f ? mTurnRate : -mTurnRate) * (1.0f - std::fabs(f));
  mSpeed += f * (f > 0.0f ? mForwardThrust : mReverseThrust);
  port::trace_family("mapobj5", "boat %s steer spray %.9g %.9g heading %.9g %.9g along %.9g speed %.9g to %.9g yaw-speed %.9g to %.9g",
                     mName, d.x, d.z, F.x, F.z, f, speed, mSpeed, yawSpeed, mYawSpeed);
  // While this flag is set checkGroundCollision returns at once, and the speed just gained would
  // never become movement.
  mLiveFlag &= ~static_cast<std::uint32_t>(LIVE_NO_GROUND_CHECK);
}

void MuddyBoat::executeState() {
  MapObjBase::executeState();
  // Steering needs a rider and a gun that is emitting; without them the boat only coasts and slows
  // down.
  if (mState == kAfloat && isPlayerOnObj(*this)) {
    const TWaterGun* gun = getPlayerWaterGun();
    const Mtx* nozzle = gun != nullptr && gun->isEmitting() ? gun->getNozzleMatrix() : nullptr;
    const Vec* player = currentPlayerPosition();
    if (nozzle != nullptr && player != nullptr) steer({(*nozzle)[0][0], (*nozzle)[1][0], (*nozzle)[2][0]}, *player);
  }
  switch (mState) {
  case kAfloat:
    mSpeed *= mSpeedDamping;
    if (mSpeed != 0.0f || mYawSpeed != 0.0f)
      port::trace_family("mapobj5", "boat %s afloat at %.9g %.9g speed %.9g yaw %.9g yaw-speed %.9g", mName, mPosition.x,
                         mPosition.z, mSpeed, mRotation.y, mYawSpeed);
    startMapObjSoundAt(kEngineSound, mPosition);
    if (mYawSpeed != 0.0f) {
      mRotation.y = wrapDegrees360(mRotation.y + mYawSpeed);
      mYawSpeed *= mYawDamping;
      // Damping by a factor only approaches zero, so a small remainder is cut off here to end the
      // turn.
      if (std::fabs(mYawSpeed) < kYawStop) mYawSpeed = 0.0f;
    }
    break;
  case kBreaking:
    if (isAnimEnd()) {
      mTimer = mRespawnFrames;
      mMapObjFlags |= kFlagAnimFrozen;
      hideObj();
      mState = kGone;
      trace("boat-gone");
    }
    break;
  case kGone:
    if (mTimer <= 0) {
      showObj();
      makeObjDead();
      resetToInitial();
      makeObjAppeared();
      // Taken after resetToInitial, so the effects appear where the boat returns and not where it
      // broke. Subtracting mYOffset gives the base height used by the collision checks.
      mEffectPoint = {mPosition.x, mPosition.y - mYOffset, mPosition.z};
      if (gParticleManager != nullptr) {
        const Vec scale = {2.0f * mScale.x, 2.0f * mScale.y, 3.0f * mScale.z};
        for (std::int32_t effect : {kRespawnA, kRespawnB}) {
          ZPAParticleEmitter* e = gParticleManager->emitWithRotation(effect, &mEffectPoint, degToAngle16(mRotation.x),
                                                                     degToAngle16(mRotation.y),
                                                                     degToAngle16(mRotation.z), 0);
          if (e != nullptr) {
            e->mGlobalScale = scale;
            e->mGlobalParticleScale[0] = scale.x;
            e->mGlobalParticleScale[1] = scale.y;
          }
        }
      }
      startMapObjSoundAt(kRespawnSound, mPosition);
      mState = kAfloat;
      trace("boat-afloat");
    }
    break;
  default:
    break;
  }
}

void MuddyBoat::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) return;
  const Vec F = heading();
  Vec next = {mPosition.x + F.x * mSpeed, mPosition.y, mPosition.z + F.z * mSpeed};
  // The stream is looked up at the player's position, not the boat's. Its push is the box's Z axis
  // projected on the heading: full when aligned, 0 at right angles, negative against it. next is
  // already computed, so the change first moves the boat in the following frame.
  if (const TCubeVolumeSet* streams = gCubeSets[kCubeStream]) {
    const Vec* player = currentPlayerPosition();
    const std::int32_t index = player != nullptr ? streams->findCube(*player) : -1;
    if (const TCubeBox* box = index >= 0 ? streams->cube(index) : nullptr) {
      Mtx m;
      makeRotMtxDeg(m, box->mRotation.x, box->mRotation.y, box->mRotation.z);
      mSpeed += (F.x * m[0][2] + F.z * m[2][2]) * static_cast<float>(box->mValue) * kStreamScale;
    }
  }
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  const float base = mPosition.y - mYOffset;
  const TCollisionTriangle* floor = nullptr;
  const float floorY = map->checkGroundIgnoreWaterAt({next.x, mPosition.y, next.z}, &floor);
  // Aground means a floor less than kKeelDepth below the base, or one with the aground attribute
  // at whatever depth.
  if (floorY > base - kKeelDepth || (floor != nullptr && (floor->mByte1 & kAgroundAttribute) != 0)) {
    trace("boat-aground");
    kill();
    mFrameMove = {0.0f, 0.0f, 0.0f};
    return;
  }
  // Bow, stern and centre circles, placed where the boat would be after the move. In the wide area
  // the bow circle lies 170 ahead with radius 126, so it reaches 296. The first one to find a wall
  // breaks the boat.
  struct Probe {
    Vec at;
    float radius;
  } probes[3] = {{{next.x + F.x * mFrontDistance, base, next.z + F.z * mFrontDistance}, mFrontRadius},
                 {{next.x - F.x * mBackDistance, base, next.z - F.z * mBackDistance}, mBackRadius},
                 {next, mCentreRadius}};
  for (const Probe& p : probes) {
    const TCollisionTriangle* walls[4] = {};
    TWallCheck check;
    check.mX = p.at.x;
    check.mY = base;
    check.mZ = p.at.z;
    check.mRadius = p.radius;
    check.mMaxResults = 4;
    check.mFlags = TWallCheck::kNoPush;
    check.mResults = walls;
    map->checkWalls(check);
    if (check.mResultCount <= 0 || walls[0] == nullptr) continue;
    const TMapVec& n = walls[0]->mNormal;
    const float reach = p.radius + 50.0f;
    // Moves the effect from the probe's centre against the wall's normal, to 50 units past the
    // circle's edge. It must be set before kill, which emits the break effect there.
    mEffectPoint = {p.at.x - n.x * reach, base + 100.0f, p.at.z - n.z * reach};
    trace("boat-wall");
    kill();
    mFrameMove = {0.0f, 0.0f, 0.0f};
    return;
  }
  // Set only after the floor and the three probes have passed, so a blocked step is never taken.
  mFrameMove = {next.x - mPosition.x, 0.0f, next.z - mPosition.z};
}

void MuddyBoat::calcExtra() {
  Z3DModelInstance* model = mapObjModel(*this);
  if (model != nullptr) {
    // The wave goes into the drawn matrix alone. mPosition stays level, so the floor and wall
    // checks do not change with the swell.
    const float wave = gpMapObjWave != nullptr ? gpMapObjWave->getHeight(mPosition.x, mPosition.z) : 0.0f;
    makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y - mYOffset + wave, mPosition.z, 0,
                    degToAngle16Saturated(mRotation.y), 0);
    // Scales the three axis columns and leaves column 3, the translation, as it is.
    for (int r = 0; r < 3; ++r) {
      model->mBaseMatrix[r][0] *= mInitialScale.x;
      model->mBaseMatrix[r][1] *= mInitialScale.y;
      model->mBaseMatrix[r][2] *= mInitialScale.z;
    }
  }
  if (mSpeed != 0.0f) {
    mEffectPoint = {mPosition.x, mPosition.y - mYOffset, mPosition.z};
    const Vec scale = {3.0f * mScale.x, 2.0f * mScale.y, 3.0f * mScale.z};
    emitBoundWithScale(this, kWakeA, 3, &mEffectPoint, scale);
    emitBoundWithScale(this, kWakeB, 1, &mEffectPoint, scale);
  }
}

// Starts the break; executeState waits for its animation to end, then hides the boat for
// mRespawnFrames. The speeds are cleared so that the boat does not come back still moving.
void MuddyBoat::kill() {
  mSpeed = 0.0f;
  mYawSpeed = 0.0f;
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kBreakEffect, &mEffectPoint, 0, this);
  startMapObjSoundAt(kBreakSound, mPosition);
  mMapObjFlags &= ~kFlagAnimFrozen;
  // Without this the ground check would find the same wall or shallow floor next frame and start
  // the break again. The first spray after the respawn clears it.
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  if (hasAnimEntry(1)) startAnim(1);
  if (hasAnimEntry(2)) startAnim(2);
  mState = kBreaking;
  trace("boat-break");
}

// ---- Puncher ------------------------------------------------------------------------------------

Puncher::Puncher(const char* name) : MapObjBase(name) {}

// Only records why the fields were refused; load turns that into a refused record. The reset keeps
// a reason from an earlier read from being reported again.
void Puncher::loadExtra(ZSPInputStream& stream) {
  mFieldsRefused = nullptr;
  (void)readPuncherSpeed(stream, &mLaunchSpeed, &mFieldsRefused);
}

void Puncher::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;
  if (mFieldsRefused != nullptr) {
    refuseMapObjRecord(*this, mFieldsRefused);
    return;
  }
  hideObj();
  // Hidden, it still waits on the hit grid for the player's touch.
  mHitFlags &= ~kHitNoCheck;
  mState = kWaiting;
}

// Works once: the state leaves kWaiting and the hit check is switched off. The player is first
// shifted along the puncher's forward axis, height included, and then launched the same way.
void Puncher::touchPlayer(HitActor* actor) {
  if (mState != kWaiting) return;
  showObj();
  if (hasAnimEntry(1)) startAnim(1);
  const Vec d = forwardAxisOf(*this);
  if (const Vec* at = currentPlayerPosition())
    setPlayerPosition({at->x + d.x * kPushDistance, at->y + d.y * kPushDistance, at->z + d.z * kPushDistance});
  sendPlayerMessage(this, kMsgThrow);
  launchPlayer(d, mLaunchSpeed);
  mHitFlags |= kHitNoCheck;
  emitWithScale(this, kPunchA, 0, mPosition, {2.0f, 2.0f, 2.0f});
  emitWithScale(this, kPunchB, 0, mPosition, {2.0f, 2.0f, 2.0f});
  startMapObjSoundAt(kPunchSound, mPosition);
  mState = kPunching;
  mapObj5("puncher-punch", *this, mPosition);
  (void)actor;
}

// When the punch animation ends, the effects and sound of the punch are repeated as the puncher
// disappears.
void Puncher::executeState() {
  MapObjBase::executeState();
  if (mState != kPunching) return;
  startSoundInWindow(kPunchCreak, 101.0f, 1.0f);
  if (!isAnimEnd()) return;
  emitWithScale(this, kPunchA, 0, mPosition, {2.0f, 2.0f, 2.0f});
  emitWithScale(this, kPunchB, 0, mPosition, {2.0f, 2.0f, 2.0f});
  startMapObjSoundAt(kPunchSound, mPosition);
  mapObj5("puncher-gone", *this, mPosition);
  kill();
}

// ---- Waterfall ----------------------------------------------------------------------------------

MareFall::MareFall(const char* name) : MapObjBase(name) {}

void MareFall::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // calcExtra emits these two ids on each call, so they are registered at load.
  registerParticleOnce("/scene/mapObj/mareFallSplash.zpa", kSplash);
  registerParticleOnce("/scene/mapObj/mareFallSmoke.zpa", kSmoke);
}

void MareFall::calcExtra() {
  startMapObjSoundAt(kFallSound, mPosition);
  startMapObjSoundAt(kFarFallSound, kFarFallPoint);
  if (gParticleManager == nullptr) return;
  gParticleManager->emitAndBindToPos(kSplash, &mPosition, 1, this);
  gParticleManager->emitAndBindToPos(kSmoke, &mPosition, 1, this);
}

// ---- Cork ---------------------------------------------------------------------------------------

MareCork::MareCork(const char* name) : MapObjBase(name) {}

void MareCork::afterLoad() {
  MapObjBase::afterLoad();
  // mCannon is whatever object has the name; mCannonCalls is set only if it really is a Cannon.
  // With none, control never sees a destroyed cannon and the cork stays shut.
  mCannon = TNameRefFactory::searchRoot(TNameRef::hashName(kCannonName), kCannonName);
  if (mCannon != nullptr) {
    // The cannon takes the cork (message 4) and holds it from then on.
    mCannonCalls = dynamic_cast<Cannon*>(mCannon);
    if (mCannonCalls != nullptr && mCannonCalls->receiveMessage(this, 4)) mHeldObj = mCannonCalls;
  }
  registerParticleOnce("/scene/map/map/ms_mare_gunwat_a.zpa", 332);
  registerParticleOnce("/scene/map/map/ms_mare_gunwat_b.zpa", 333);
  registerParticleOnce("/scene/map/map/ms_mare_gunwat_c.zpa", 334);
  // Intended: the gush effects stay bound to the world's origin (the stage's particle data places
  // them); only the gush sound plays at the shine point.
  mGushPoint = {0.0f, 0.0f, 0.0f};
  // Made once, ahead of time, because control needs it to attach the opening sounds.
  if (mAnmSound == nullptr) createAnmSound();
  mapObj5(mCannon != nullptr ? "cork-plugged" : "cork-no-cannon", *this, mPosition);
}

// Returns -1 when there is no model or no bck player, which can't be mistaken for a real frame 0.
float MareCork::animFrame() const {
  const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  return frames != nullptr ? frames->mFrame : -1.0f;
}

void MareCork::control() {
  // mOpened lets this run a single time; otherwise the animation would restart on every call.
  // Removing the collision stops the cork from blocking once it is out.
  if (mOpened == 0 && mCannonCalls != nullptr && mCannonCalls->isDestroyAnmDone()) {
    if (mAnmModel != nullptr) mAnmModel->setBck("marecork");
    if (mAnmSound != nullptr) setAnmSound("/scene/mapObj/marecork.bas");
    removeCollision();
    mOpened = 1;
    mapObj5("cork-open", *this, mPosition);
  }
  MapObjBase::control();
}

void MareCork::setModelBaseMtx() {
  // Tested with >= because the frame is a float and may step past kShineFrame without equalling
  // it; mShineOut then keeps the shine from being made twice.
  if (mOpened != 0 && !mShineOut && animFrame() >= kShineFrame) {
    mShineOut = true;
    if (gpItemManager != nullptr)
      gpItemManager->makeShineAppearWithDemo(kBossShine, kBossShineCamera, mPosition.x, mPosition.y, mPosition.z);
    mShinePoint = kCorkShinePoint;
    if (gParticleManager != nullptr) {
      // In 16-bit angles 0x4000 is 90 degrees and 0x0D82, or 3458, is about 19. The emitter may be
      // null, so it is tested before scaling.
      if (ZPAParticleEmitter* e = gParticleManager->emitWithRotation(kShineEffect, &mShinePoint, 0x4000, 0x0D82, 0, 0)) {
        e->mGlobalScale = {2.5f, 2.5f, 2.5f};
        e->mGlobalParticleScale[0] = e->mGlobalParticleScale[1] = 2.5f;
      }
    }
    mapObj5("cork-shine", *this, mShinePoint);
  }
  MapObjBase::setModelBaseMtx();
}

void MareCork::entryModel(TGfxContext& context) {
  MapObjBase::entryModel(context);
  if (mOpened == 0 || !(animFrame() > kShineFrame)) return;
  mShinePoint = kCorkShinePoint;
  startMapObjSoundAt(kGushSound, mShinePoint);
  if (gParticleManager == nullptr) return;
  for (std::int32_t effect : {332, 333, 334}) gParticleManager->emitAndBindToPos(effect, &mGushPoint, 1, this);
}

// Joint 2 exists only if the model has at least three joints, so anything smaller, or a model
// without matrices, uses the base class's root.
const float (*MareCork::getRootMtx() const)[4] {
  const Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr ||
      model->mModel->mJointCount <= 2)
    return MapObjBase::getRootMtx();
  return model->mJointMatrices[2];
}

// ---- Event point --------------------------------------------------------------------------------

MareEventPoint::MareEventPoint(const char* name) : HitActor(name) {}

void MareEventPoint::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  setupHit(kEventPointKind, 0, 0, 0.0f, 0.0f, 300.0f, 600.0f);
}

// A hit counts only from a drop whose type is not 1 and whose emitter has a direction spread below
// 0.1, so a wide spray does nothing. The negative index is ruled out before it reaches mType.
bool MareEventPoint::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != MapObjBase::kMsgWaterHit) return false;
  const std::int32_t drop = getDropIndex(sender);
  const TModelWaterManager* water = TModelWaterManager::current();
  if (drop < 0 || water == nullptr || water->mType[drop] == 1) return false;
  const TWaterEmitParams* emitter = getDropEmitter(sender);
  if (emitter == nullptr || !(emitter->mDirTremble.get() < 0.1f)) return false;
  // Sound and effect depend on start() agreeing, but a suitable drop returns true even when there
  // is no event or it declines.
  if (mEvent != nullptr && mEvent->start()) {
    ++mStarts;
    if (gParticleManager != nullptr) gParticleManager->emit(kEventEffect, &sender->mPosition, 0, this);
    startMapObjSoundAt(kEventSound, mPosition);
    mapObj5("event-point-start", *this, mPosition);
  }
  return true;
}

// These makers use the non-throwing new, so a failed allocation returns null to the caller.
TNameRef* makeMuddyBoat(const char* name) { return new (std::nothrow) MuddyBoat(name); }
TNameRef* makePuncher(const char* name) { return new (std::nothrow) Puncher(name); }
TNameRef* makeMareFall(const char* name) { return new (std::nothrow) MareFall(name); }
TNameRef* makeMareCork(const char* name) { return new (std::nothrow) MareCork(name); }
TNameRef* makeMareEventPoint(const char* name) { return new (std::nothrow) MareEventPoint(name); }
