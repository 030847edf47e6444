/*
 * Runs rockets that wait in the stage, lock onto the player's nozzle when he touches or sprays
 * them, and fly off when he fires. Control passes through three nerves, wait, held and fly, and a
 * flight ends at a wall, the ground, an enemy that accepts the hit, or the time limit. The
 * manager's mGrabFree is shared by its rockets and lets one of them at a time sit on the nozzle;
 * attach takes it and detach gives it back. On its next movement pass the manager resets dead
 * rockets, which puts them back into the wait nerve.
 */
#include "Enemy/Rocket.h"

#include <cmath>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/boss_bots.h"
#include "port/console/os/os.h"
#include "port/retrace.h"
#include "port/route.h"

namespace {

constexpr char kRocketParamsPath[] = "/enemy/rocket.prm";
constexpr char kRocketWaterPath[] = "/enemy/rocketexpwater.prm";
constexpr char kRocketModel[] = "rocket.bmd";
constexpr char kRocketRail[] = "main";
constexpr std::uint32_t kRocketModelLoaderFlags = 0x10040000;
constexpr std::uint32_t kRocketModelFlags = 3;
constexpr std::uint32_t kRocketBehaviour = 0x11;
constexpr std::uint32_t kRocketHitFlag = 0x08000000;
constexpr std::uint32_t kRocketReusableFlag = 0x800;
constexpr std::uint32_t kRocketNoRewardEurope = 0x40000;
// A flying rocket strikes actors of exactly this kind, or of a kind that has the bit below.
constexpr std::uint32_t kRocketKillerKind = 0x1000001F;
constexpr std::uint32_t kRocketPartnerKindBit = 0x08000000;
constexpr std::uint32_t kRocketMsgSmash = 0;
constexpr std::uint32_t kRocketMsgOnNozzle = 5;
constexpr std::uint32_t kRocketMsgContact = 14;
constexpr std::int32_t kRocketRumble = 21;
// The two values below are loop counts for the same rumble: 10 when a rocket locks on, 5 when it
// is fired.
constexpr std::int32_t kRocketRumbleLockOn = 10;
constexpr std::int32_t kRocketRumbleFire = 5;
constexpr std::int32_t kRocketBlastEffects[] = {193, 194};
constexpr std::int32_t kRocketTrailEffect = 377;
// Where the rocket sits on the muzzle, and how far its place lies below that.
constexpr float kRocketMuzzleOffset = 25.0f;
constexpr float kRocketSeatDrop = 20.0f;
constexpr float kRocketFireHitScale = 2.0f;
// A manager's rocket hovers this far above its rail node.
constexpr float kRocketNodeRise = 5.0f;
// How far beyond its body radius a flying rocket feels a wall.
constexpr float kRocketWallReach = 1.0f;

const char* const kRocketSoundTable[4] = {nullptr, nullptr, nullptr, nullptr};

Rocket& rocketOf(TSpineBase* spine) { return *static_cast<Rocket*>(spine->getOwner()); }

// Null when there is no director, no pad array or no first pad; callers must test it.
const TPlayerPad* rocketPad() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr && director->mPads != nullptr ? director->mPads[0] : nullptr;
}

void rocketRumble(std::int32_t loops) {
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(kRocketRumble, loops, nullptr);
}

// Each of the three axes normalised; an axis of length 0 stays.
void rocketNormaliseAxes(Mtx m) {
  // The axes are the matrix columns 0 to 2. Column 3, the translation, is left as it is.
  for (int c = 0; c < 3; ++c) {
    const float len = std::sqrt(m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]);
    // Written as a negated comparison so that a length that is not a number is skipped as well as
    // 0.
    if (!(len > 0.0f)) continue;
    for (int r = 0; r < 3; ++r) m[r][c] /= len;
  }
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------------

RocketParams::RocketParams(const char* path) : TMinorEnemyParams(path, false) {
  // The ranges are refreshed after the load, so that they follow the values read from the file and
  // not the defaults.
  load();
  refreshRanges();
}

// ---- the rocket ---------------------------------------------------------------------------------

Rocket::Rocket(const char* name) : TMinorEnemy(name) { mTraceFamily = "enemy7"; }

Rocket::~Rocket() = default;

RocketManager* Rocket::getRocketManager() const { return dynamic_cast<RocketManager*>(getEnemyManager()); }

void Rocket::load(ZSPInputStream& stream) {
  TMinorEnemy::load(stream);
  if (mRecordRefused) return;
  // Every explosion brings the rocket back home: a home that is no number would make it die
  // there, and explode, over and over.
  if (!vec3IsFinite(mPosition)) {
    OSPrintReport("[enemy] %s: the scene record places the rocket at no number; it stays dead\n",
                  mName != nullptr ? mName : "?");
    mRecordRefused = true;
    mLiveFlag |= LIVE_DEAD;
    return;
  }
  // The home must be stored before reset, which copies it back into mPosition.
  mHome = mPosition;
  mHasHome = 1;
  reset();
}

void Rocket::init(TActorManagerBase* manager) {
  TMinorEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kRocketBehaviour;
  // The parameters are downcast without a check, so they are taken only from a RocketManager. With
  // another manager mParams stays null and the fallbacks apply: launch speed 10, flight gravity 0,
  // time limit 300.
  mParams = getRocketManager() != nullptr ? static_cast<RocketParams*>(getParams()) : nullptr;
  mSpine->initNerve(RocketNerveWait::get());
  mHitFlags |= kRocketHitFlag;
}

void Rocket::reset() {
  // One taken out without its explosion gives the nozzle back.
  if (mAttached != 0) detach();
  TMinorEnemy::reset();
  // Done after the base reset, so the home decides the final place. A rocket without a home gets
  // no position here.
  if (mHasHome != 0) mPosition = mHome;
  mLiveFlag = (mLiveFlag & ~kRocketReusableFlag) | LIVE_NO_SHADOW | LIVE_NO_GROUND_CHECK;
  mSpine->initNerve(RocketNerveWait::get());
  traceEvent("reset", mPosition);
}

bool Rocket::isFlying() const { return mSpine->getCurrentNerve() == RocketNerveFly::get(); }
bool Rocket::isWaiting() const { return mSpine->getCurrentNerve() == RocketNerveWait::get(); }
bool Rocket::isHeld() const { return mSpine->getCurrentNerve() == RocketNerveHeld::get(); }

// Flight has its own gravity, which shapes the arc; the other states use the base value.
float Rocket::getGravity() const {
  if (isFlying()) return mParams != nullptr ? mParams->mSLFlyGravity.get() : 0.0f;
  return TMinorEnemy::getGravity();
}

const char* const* Rocket::getAnmSoundTable() const { return kRocketSoundTable; }

// Shared by touch and water. The rocket must be waiting, so one that is held or flying ignores
// both. If two rockets are touched in one frame, the first sets mGrabFree to 0 and the second
// returns here and goes on waiting.
void Rocket::tryAttach() {
  const RocketManager* manager = getRocketManager();
  if (!isWaiting() || manager == nullptr || manager->mGrabFree != 1) return;
  // The nozzle is taken at once: another rocket touched in the same frame, before the held nerve
  // has run, must find it taken.
  attach();
  mSpine->pushNerve(RocketNerveHeld::get());
  traceEvent("lock-on", mPosition);
}

void Rocket::touchRuvio() { tryAttach(); }
void Rocket::hitByWater(HitActor*) { tryAttach(); }

// May run twice for one lock-on, from tryAttach and again from the held nerve's first step; it
// sets the same values both times. Ground checks are switched on so that a held rocket can hit
// walls.
void Rocket::attach() {
  if (RocketManager* manager = getRocketManager()) manager->mGrabFree = 0;
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  mAttached = 1;
}

// Frees the nozzle without asking who holds it, so it may be called only for the rocket that is
// attached. Otherwise a second rocket could lock on beside the first.
void Rocket::detach() {
  if (RocketManager* manager = getRocketManager()) manager->mGrabFree = 1;
  mAttached = 0;
}

// Called on each step of the held nerve; true means the rocket was fired. Without a pad it never
// fires.
bool Rocket::checkLaunch() {
  sendPlayerMessage(this, kRocketMsgOnNozzle);
  const TPlayerPad* pad = rocketPad();
  const float trigger = pad != nullptr ? pad->mTriggers[1] : 0.0f;
  // The pad's analog value, cut to an integer, compared by its low byte.
  const auto level = static_cast<std::uint8_t>(static_cast<std::int32_t>(trigger));
  // Holding the trigger wears the hit points down one per call but stops at 1, so charging alone
  // never brings them to 0.
  if (level > kTriggerCharge && mHitPoints > 1) --mHitPoints;
  // The sound starts together with the change of animation, so it is not started again while the
  // charge animation stays current.
  if (mCurBckIndex != kAnmCharge) {
    startSoundNoPosGated(kSoundCharge);
    changeBck(kAnmCharge);
  }
  if (pad == nullptr || (pad->mActions & kFireAction) == 0) return false;
  mCurBodyScale = kRocketFireHitScale;
  scaleHitSize();
  startMapObjSoundAt(kSoundFly, mPosition);
  rocketRumble(kRocketRumbleFire);
  return true;
}

// The x axis of the result is the direction of fire. False is returned only when there is no
// player. The axes are normalised on request, and only for the gun's own matrix.
bool Rocket::muzzleFrame(Mtx out, bool normalise) const {
  const TRuvio* player = getPlayerActor();
  if (player == nullptr) return false;
  if (const Mtx* muzzle = player->mWaterGun.getMuzzleMatrix(0)) {
    MTXCopyMatrix(*muzzle, out);
    if (normalise) rocketNormaliseAxes(out);
    return true;
  }
  // No gun model: the player's placement, its x axis turned onto his facing.
  Mtx place, turn;
  placementMatrixOf(*player, place);
  // A turn of -90 degrees about y sends the x axis (1, 0, 0) to (0, 0, 1), the z axis of the
  // player's placement.
  makeRotMtxDeg(turn, 0.0f, -90.0f, 0.0f);
  MTXMultiplyMatrix(place, turn, out);
  return true;
}

// For an attached rocket this also moves the actor itself: mPosition is derived from the muzzle
// here, and the wall check then works from it.
void Rocket::setModelBaseMtx() {
  Mtx m;
  if (mAttached != 0 && muzzleFrame(m, true)) {
    Mtx offset, turn;
    MTXMakeTranslation(offset, kRocketMuzzleOffset, 0.0f, 0.0f);
    // The axes were normalised, so the offset is 25 units whatever the gun's scale. With the
    // muzzle at (0, 100, 0) firing along z, the matrix origin becomes (0, 100, 25) and mPosition
    // (0, 80, 25).
    MTXMultiplyMatrix(m, offset, m);
    mPosition = {m[0][3], m[1][3] - kRocketSeatDrop, m[2][3]};
    // The muzzle fires along x, and this turn puts the model's z axis onto that direction. It
    // leaves the origin alone.
    makeRotMtxDeg(turn, 0.0f, 90.0f, 0.0f);
    MTXMultiplyMatrix(m, turn, m);
    if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
      MTXCopyMatrix(m, mAnmModel->mModel->mBaseMatrix);
      mAnmModel->mModel->mScale = {mBodyScale, mBodyScale, mBodyScale};
    }
  } else {
    TGenericEnemy::setModelBaseMtx();
  }
  if (mCurBckIndex == kAnmFly) startMapObjSoundAt(kSoundFly, mPosition);
}

// Ends a flight, or a rocket still on the nozzle, by killing it at the first surface found. Walls
// are tested before the ground, and a wall hit skips the ground step.
void Rocket::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) return;
  const bool flying = isFlying();
  if (!flying && !isHeld()) {
    TMinorEnemy::checkGroundCollision();
    return;
  }
  const TCollisionTriangle* surface = nullptr;
  const TCollisionTriangle* wall = nullptr;
  if (const TMap* map = TMap::current()) {
    TWallCheck check;
    check.mX = mPosition.x;
    check.mY = mPosition.y;
    check.mZ = mPosition.z;
    // In flight the ground step holds the rocket its body radius off a wall: a smaller sphere
    // would never reach the wall, and the rocket would hover before it until its time ran out.
    const float wallSphere = mBodyScale * mWallRadius;
    // With a scaled wall sphere of 30 and a body radius of 40, a flying rocket tests with 41 and a
    // held one with 30.
    check.mRadius = flying ? std::fmax(wallSphere, mBodyRadius + kRocketWallReach) : wallSphere;
    check.mMaxResults = 1;
    check.mResults = &wall;
    if (map->checkWalls(check) && check.mResultCount >= 1 && wall != nullptr) surface = wall;
  }
  if (surface != nullptr) {
    traceEvent("wall", mPosition);
  } else {
    // A held rocket only explodes on walls.
    if (!flying) return;
    TMinorEnemy::checkGroundCollision();
    // Still airborne after the base step means that no ground was reached. This is why launch sets
    // the flag: without it the first check of a flight could pass for a landing.
    if ((mLiveFlag & LIVE_AIRBORNE) != 0) return;
    surface = mGroundPoly;
    traceEvent("landed", mPosition);
  }
  if (surface != nullptr && surface->mOwner != nullptr) {
    // The surface's owner hears of the contact before kill changes the rocket's state.
    if (auto* owner = static_cast<HitActor*>(surface->mOwner)) owner->receiveMessage(this, kRocketMsgContact);
  }
  kill();
}

// The answer is always false, so the rocket is never pushed. The query serves as the contact test
// of the flight: a matching actor is struck from here.
bool Rocket::canBePushed(const TLiveActor* other) const {
  if (other != nullptr && isFlying() &&
      (other->mActorKind == kRocketKillerKind || (other->mActorKind & kRocketPartnerKindBit) != 0)) {
    // The flight hit changes the rocket; the query itself is const.
    const_cast<Rocket*>(this)->hitInFlight(*other);
  }
  return false;
}

void Rocket::hitInFlight(const TLiveActor& other) {
  auto& partner = const_cast<TLiveActor&>(other);
  // A partner that refuses the message is not hit, and the rocket flies on.
  if (!partner.receiveMessage(this, kRocketMsgSmash)) return;
  traceEvent("hit-enemy", mPosition);
  kill();
}

void Rocket::startDefeat() {
  RocketManager* manager = getRocketManager();
  if (manager != nullptr && manager->mExplosionWater != nullptr && TModelWaterManager::current() != nullptr) {
    // One set of emission parameters serves all of the manager's rockets, so the place is written
    // right before each emission.
    manager->mExplosionWater->mPos.set(TParamVec{mPosition.x, mPosition.y, mPosition.z});
    TModelWaterManager::current()->emitWater(*manager->mExplosionWater);
  }
  // A rocket that explodes on the nozzle must free it here, or no other could lock on until this
  // one is reset.
  if (mAttached != 0) detach();
  mLiveFlag |= regionalLiveFlag(kRocketNoRewardEurope);
  const float(*root)[4] = getRootMtx();
  if (gParticleManager != nullptr && root != nullptr) {
    for (const std::int32_t id : kRocketBlastEffects) gParticleManager->emitAndBindToMtxPos(id, root, 0, nullptr);
  }
  traceEvent("explode", mPosition);
}

// Keeper and model are each made once. If the keeper cannot be allocated mAnmModel stays null,
// which setModelBaseMtx allows for.
void Rocket::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create(kRocketModel, kRocketModelFlags);
}

// Yaw in degrees from 0 up to but not including 360, measured from +z towards +x. The table angle
// has 65536 units to the turn: (1, 1) gives 8192 units, so 45 degrees, and vx 1 with vz -1 gives
// 180 - 45 = 135. A result of -45 is lifted to 315.
float Rocket::launchYaw(float vx, float vz) {
  float yaw;
  if (vz != 0.0f) {
    yaw = vz >= 0.0f ? static_cast<float>(atan2S16(vz, vx)) * (360.0f / 65536.0f)
                     : 180.0f - static_cast<float>(atan2S16(-vz, vx)) * (360.0f / 65536.0f);
    while (yaw < 0.0f) yaw += 360.0f;
    while (yaw >= 360.0f) yaw -= 360.0f;
  } else {
    // Straight along x, the yaw is 90 or 270. A zero velocity also ends here and gives 90.
    yaw = vx >= 0.0f ? 90.0f : 270.0f;
  }
  return yaw;
}

void Rocket::launch() {
  Mtx m;
  const float speed = mParams != nullptr ? mParams->mSLReleaseSpeed.get() : 10.0f;
  // The axes are left unnormalised, so the muzzle's scale carries into the speed: an x axis of
  // length 1.5 at release speed 10 launches at 15.
  if (muzzleFrame(m, false)) {
    mVelocity = {m[0][0] * speed, m[1][0] * speed, m[2][0] * speed};
  } else {
    mVelocity = {0.0f, 0.0f, 0.0f};
  }
  mLiveFlag |= LIVE_AIRBORNE;
  // The nozzle is free from the moment of launch, so another rocket can lock on while this one
  // flies.
  detach();
  // The yaw is fixed here for the whole flight and needs the velocity set above; the pitch follows
  // in the fly nerve.
  mRotation = {0.0f, launchYaw(mVelocity.x, mVelocity.z), 0.0f};
  mHitFlags &= ~kHitNoCheck;
  traceEvent("launch", mPosition, mVelocity);
}

// ---- nerves -------------------------------------------------------------------------------------

bool RocketNerveWait::execute(TSpineBase* spine) const {
  Rocket& r = rocketOf(spine);
  if (spine->getStep() == 0) {
    r.traceNerve("wait");
    r.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    r.changeBck(Rocket::kAnmWait);
  }
  return false;
}

bool RocketNerveHeld::execute(TSpineBase* spine) const {
  Rocket& r = rocketOf(spine);
  if (spine->getStep() == 0) {
    r.traceNerve("held");
    rocketRumble(kRocketRumbleLockOn);
    startMapObjSoundAt(Rocket::kSoundLockA, r.mPosition);
    startMapObjSoundAt(Rocket::kSoundLockB, r.mPosition);
    r.attach();
    r.changeBck(Rocket::kAnmHeld);
  }
  // Also runs on step 0, so a rocket can be fired in the very step in which it locks on.
  if (!r.checkLaunch()) return false;
  spine->pushNerveAfter(RocketNerveFly::get());
  return true;
}

// Starts the flight on step 0 and then keeps its looks up to date. It always returns false,
// because the flight ends through kill.
bool RocketNerveFly::execute(TSpineBase* spine) const {
  Rocket& r = rocketOf(spine);
  if (spine->getStep() == 0) {
    r.traceNerve("fly");
    r.changeBck(Rocket::kAnmFly);
    r.launch();
  }
  // Restored if something else changed it, since setModelBaseMtx keeps the flight sound going only
  // while this animation is current.
  if (r.mCurBckIndex != Rocket::kAnmFly) r.changeBck(Rocket::kAnmFly);
  const float dir[3] = {r.mVelocity.x, r.mVelocity.y, r.mVelocity.z};
  float angles[3];
  calcRotationFromDir(angles, dir);
  // Taken from the current velocity on each step, so the nose follows the arc as gravity bends it.
  r.mRotation.x = angles[0];
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kRocketTrailEffect, &r.mPosition, 1, &r);
  const std::int32_t limit = r.mParams != nullptr ? r.mParams->mSLFlyLimitTime.get() : 300;
  // With a limit of 300 the rocket is killed at step 301.
  if (spine->getStep() > limit) {
    r.traceEvent("time-out", r.mPosition);
    r.kill();
  }
  return false;
}

// ---- manager ------------------------------------------------------------------------------------

RocketManager::RocketManager(const char* name) : TMinorEnemyManager(name) {}

RocketManager::~RocketManager() {
  resetParams();
  delete mExplosionWater;
}

void RocketManager::load(ZSPInputStream& stream) {
  if (mParams == nullptr) mParams = new (std::nothrow) RocketParams(kRocketParamsPath);
  // Owned by this manager and deleted in its destructor. If the allocation fails, rockets explode
  // without water.
  if (mExplosionWater == nullptr) mExplosionWater = new (std::nothrow) TWaterEmitParams(kRocketWaterPath);
  TMinorEnemyManager::load(stream);
}

void RocketManager::afterLoad() { EnemyManager::afterLoad(); }

void RocketManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kRocketModel, kRocketModelLoaderFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* RocketManager::createEnemy() { return makeWhole<Rocket>(); }

// Places the group's dead rockets on random nodes of the rail and wakes them; rockets already
// alive are left alone. Each draw is independent, so two rockets may share a node.
void RocketManager::initEnemyGroup() {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* rocket = dynamic_cast<Rocket*>(mActors[i]);
    if (rocket == nullptr || (rocket->mLiveFlag & TLiveActor::LIVE_DEAD) == 0) continue;
    const TRailGraph* graph = gConductor != nullptr ? gConductor->getGraphByName(kRocketRail) : nullptr;
    // Without the graph, on the null rail or on one without nodes the rocket stays where it is.
    if (graph != nullptr && graph->hasNodes()) {
      Vec at;
      graph->getNodePosition(graph->getRandomNode(), &at);
      rocket->mPosition = {at.x, at.y + kRocketNodeRise, at.z};
    }
    rocket->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    // Called after the node position is set: a rocket that has a home is moved back to it, and one
    // without is not.
    rocket->reset();
  }
}

// Samples the living rockets that wait, up to the fixed capacity of the trace. Their slots are
// packed, so a slot number is not an actor index.
void RocketManager::publishTrace() const {
  port::BossRocketTrace& sample = port::boss_rocket_trace;
  std::int32_t count = 0;
  for (std::uint32_t i = 0; i < mCount && count < port::BossRocketTrace::kMaxRockets; ++i) {
    const auto* rocket = dynamic_cast<const Rocket*>(mActors[i]);
    if (rocket == nullptr || (rocket->mLiveFlag & TLiveActor::LIVE_DEAD) != 0 || !rocket->isWaiting()) continue;
    sample.positions[count][0] = rocket->mPosition.x;
    sample.positions[count][1] = rocket->mPosition.y;
    sample.positions[count][2] = rocket->mPosition.z;
    ++count;
  }
  sample.count = count;
  sample.rocketOnNozzle = mGrabFree == 0;
  sample.sampleFrame = port::frame_count();
}

// Death lasts until the next movement pass. Rockets whose scene record was refused are passed
// over.
void RocketManager::resetDead() {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    TLiveActor* rocket = mActors[i];
    if (rocket != nullptr && (rocket->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) {
      if (auto* r = dynamic_cast<Rocket*>(rocket); r != nullptr && !r->mRecordRefused) r->reset();
    }
  }
}

void RocketManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x1u) != 0) {
    // The sample is taken before the reset, so a rocket that died is missing from it until the
    // next movement pass. The reset comes before the base perform, so a revived rocket takes part
    // in this same pass.
    if (port::boss::trace_enabled()) publishTrace();
    resetDead();
  }
  EnemyManager::perform(passFlags, context);
}
