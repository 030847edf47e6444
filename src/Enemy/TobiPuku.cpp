/*
 * Drives a leaping fish through a chain of nerves: it rises, flies and lands. On water it sinks,
 * swims back to its launch pad, reloads and is thrown again; on ground it bounces, flops and dies.
 * Water hits and bites push nerves of their own on top of that chain. acceptFishLaunch stores the
 * launch values that the rise and the bounces later read, and LIVE_AIRBORNE tells the nerves when
 * a flight is over. One variant swims between graph nodes instead, and another burns while it
 * flies.
 */
#include "Enemy/TobiPuku.h"

#include <cmath>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/EffectObj.h"
#include "Enemy/LaunchPad.h"
#include "Enemy/NameKuri.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Blocks.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Player/WaterGun.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"

namespace {
namespace tobi_puku_local {

constexpr std::uint32_t kBehaviour = 0x31;
// Live-flag bits by their European numbers (TGenericEnemy::regionalLiveFlag).
constexpr std::uint32_t kDyingFlag = 0x8;
constexpr std::uint32_t kFatalDamageEurope = 0x20000;
constexpr std::uint32_t kNoRewardEurope = 0x40000;
// The player's state bit under which a touch does not bite.
constexpr std::uint32_t kPlayerNoBite = 0x20000;
constexpr std::uint32_t kMsgContact = 14;

constexpr std::uint32_t kWaterHitSound = 0x282B;
constexpr std::uint32_t kRiseSplashSound = 0x286C;
constexpr std::uint32_t kSplashSound = 0x286D;
constexpr std::uint32_t kFireRiseSplashSound = 0x2809;
constexpr std::uint32_t kFireSplashSound = 0x296A;
constexpr std::uint32_t kFlameOutSound = 0x28C5;
constexpr std::uint32_t kFlameSound = 0x20C3;
constexpr std::int32_t kFlameOutParticle = 139;
constexpr std::int32_t kFireSplashParticle = 468;

constexpr std::int32_t kBlockParticle = 205;
constexpr std::int32_t kFlopParticle = 375;
constexpr std::int32_t kSwimParticle = 376;
constexpr std::int32_t kFireParticles[] = {465, 466};
constexpr std::int32_t kFireScreenParticle = 504;
// Growth per call and ceiling of the block's scale; from 0 the width would need about 150 calls
// and the height about 60.
constexpr float kBlockWidthGrowth = 0.02f, kBlockWidthMax = 3.0f;
constexpr float kBlockHeightGrowth = 0.01f, kBlockHeightMax = 0.6f;
constexpr std::uint16_t kBodyJoint = 1;
constexpr std::uint16_t kTailJoint = 6;

constexpr float kTargetReach = 200.0f;
constexpr float kHighAboveGround = 50.0f;
constexpr float kKickSpeed = 5.0f;
constexpr float kBendLimit = 180.0f;
constexpr std::int32_t kReloadFrames = 60;

std::uint32_t flagOf(std::uint32_t europeanBit) { return TGenericEnemy::regionalLiveFlag(europeanBit); }

// Unchecked cast: the fish nerves may only run on the spine of a TobiPuku or a class derived from
// it.
TobiPuku& fishOf(TSpineBase* spine) { return *static_cast<TobiPuku*>(spine->getOwner()); }

float pitchOf(const Vec& v) {
  const float dir[3] = {v.x, v.y, v.z};
  float rotation[3];
  calcRotationFromDir(rotation, dir);
  return rotation[0];
}

// Unit vector from `from` to `to` in x and z; (1, 0, 0) when they coincide there.
Vec unitXZ(const Vec& from, const Vec& to) {
  const Vec d = vec3NormalisedOrZero({to.x - from.x, 0.0f, to.z - from.z});
  return d.x == 0.0f && d.z == 0.0f ? Vec{1.0f, 0.0f, 0.0f} : d;
}

// "Push": the nerve runs when this one reports finished.
bool pushNext(TSpineBase* spine, const TNerveBase* next) {
  spine->pushNerveAfter(next);
  return true;
}

const TLiveActor* launcherActor(const TobiPuku& fish) { return fish.mLauncher; }

// Joint `joint`'s matrix of the fish's model; null without one.
const float (*jointMatrix(const TobiPuku& fish, std::uint16_t joint))[4] {
  const Z3DModelInstance* model = fish.mAnmModel != nullptr ? fish.mAnmModel->mModel : nullptr;
  if (model == nullptr || model->mModel == nullptr || model->mJointMatrices == nullptr || joint >= model->mModel->mJointCount)
    return nullptr;
  return model->mJointMatrices[joint];
}

// The body bends about its z axis while the fish lands, sinks, swims back and is drawn in.
void bendBody(Z3DNode* node, std::int32_t phase) {
  // The callback is handed only the node, so the fish has to come from sCurrent, which
  // setModelBaseMtx sets for the fish it works on.
  const TobiPuku* fish = TobiPuku::sCurrent;
  if (phase != 0 || fish == nullptr) return;
  const TNerveBase* nerve = fish->getSpine()->getCurrentNerve();
  if (nerve != TobiPukuNerveLand::get() && nerve != TobiPukuNerveReload::get() && nerve != TobiPukuNerveSwimBack::get())
    return;
  // mBend is in degrees; dividing by the degrees per unit turns it into a 16-bit angle.
  ruvio::turnCalcJointZ(node, fish->mBend / kAngle16ToDeg);
}

}  // namespace tobi_puku_local
}  // namespace

TobiPuku* TobiPuku::sCurrent = nullptr;

// Only stores the launch; the rise nerve uses it. The velocity's y is the climbing speed, and
// height is the level at which the fish leaps with the whole velocity. An enemy that is not a
// TobiPuku is left untouched and gives false.
bool acceptFishLaunch(TGenericEnemy& fish, const Vec& velocity, float height, TobiPukuLaunchPad* pad, float pitch) {
  auto* jumper = dynamic_cast<TobiPuku*>(&fish);
  if (jumper == nullptr) return false;
  jumper->mLaunchVelocity = velocity;
  jumper->mLaunchHeight = height;
  jumper->mLauncher = pad;
  jumper->mPitch = pitch;
  return true;
}

TobiPukuParams::TobiPukuParams() : TMarchEnemyParams("/enemy/tobipuku.prm", false) {
  load();
  refreshRanges();
}

TobiPuku::TobiPuku(const char* name) : TMarchEnemy(name) { sCurrent = nullptr; }

// sCurrent must not outlive the fish it points to, as bendBody reads through it.
TobiPuku::~TobiPuku() {
  if (sCurrent == this) sCurrent = nullptr;
}

void TobiPuku::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kKind;
  mBehaviourFlags = tobi_puku_local::kBehaviour;
  // Only a fish manager's block is a fish block.
  const auto* fishes = dynamic_cast<const TobiPukuManager*>(getEnemyManager());
  // Null under another kind of manager; the nerves and getGravity then fall back on built-in
  // values.
  mParams = fishes != nullptr ? static_cast<TobiPukuParams*>(fishes->mParams) : nullptr;
  if (mAnmModel != nullptr && tobi_puku_local::jointMatrix(*this, tobi_puku_local::kBodyJoint) != nullptr) mAnmModel->setJointCallback(tobi_puku_local::kBodyJoint, &tobi_puku_local::bendBody);
}

void TobiPuku::reset() {
  sCurrent = this;
  TMarchEnemy::reset();
  // Comes after the base reset, so the rise is the starting nerve whatever the base chose.
  // mDownFlag stays 1 until a flop runs its course.
  mSpine->initNerve(TobiPukuNerveRise::get());
  mDownFlag = 1;
  mFlying = 0;
  mHome = mPosition;
  mSlide = {0.0f, 0.0f, 0.0f};
  mSwimHeight = mPosition.y;
}

void TobiPuku::setModelBaseMtx() {
  sCurrent = this;
  TGenericEnemy::setModelBaseMtx();
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  // A pitched fish that nobody holds is lifted as it turns, by 70 units at 90 degrees and 140 at
  // 180, so its matrix is rebuilt with the raised y.
  if (mRotation.x != 0.0f && mHolder == nullptr) {
    makeRotTransMtx(mAnmModel->mModel->mBaseMatrix, mPosition.x, mPosition.y + 70.0f * mRotation.x / 90.0f,
                    mPosition.z, degToAngle16(mRotation.x), degToAngle16(mRotation.y), degToAngle16(mRotation.z));
  }
  if (isFlopAnm()) {
    // The emitter gets the address of mSparkPos, so the position is kept in a member refreshed
    // here and not in a local.
    getJointPos(tobi_puku_local::kBodyJoint, &mSparkPos);
    if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(tobi_puku_local::kFlopParticle, &mSparkPos, 1, this);
  }
}

void TobiPuku::growBlock() {
  if (mBlock == nullptr) return;
  LinkedBlock& b = *mBlock;
  b.mScaleX = std::fmin(b.mScaleX + tobi_puku_local::kBlockWidthGrowth, tobi_puku_local::kBlockWidthMax);
  b.mScaleZ = std::fmin(b.mScaleZ + tobi_puku_local::kBlockWidthGrowth, tobi_puku_local::kBlockWidthMax);
  b.mScale.x = b.mScaleX;
  b.mScale.z = b.mScaleZ;
  b.mScaleY = std::fmin(b.mScaleY + tobi_puku_local::kBlockHeightGrowth, tobi_puku_local::kBlockHeightMax);
  b.mScale.y = b.mScaleY;
}

void TobiPuku::leaveBlock() {
  mLiveFlag &= ~LIVE_HIDDEN;
  // A block another enemy has taken since is neither followed nor broken.
  if (mBlock != nullptr && mBlock->mLink != nullptr && mBlock->mLink != this) mBlock = nullptr;
  // Read before the block is killed and let go: the fish comes out where the block is.
  if (mBlock != nullptr) mPosition = mBlock->mPosition;
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(tobi_puku_local::kBlockParticle, &mPosition, 0, this);
  if (mAnmModel != nullptr) mAnmModel->setAnmRate(getSixtiethsPerFrame(), kAnmBck);
  if (mBlock != nullptr) {
    mBlock->kill();
    mBlock = nullptr;
  }
  traceEnemy5Event(*this, "out-of-block");
}

void TobiPuku::control() {
  if (mParams != nullptr) mTurnSpeed = mParams->mSLTurnSpeedLow.get();
  // Only an airborne fish bounces, and it does so before the base control, which then starts from
  // the reflected velocity.
  if ((mLiveFlag & LIVE_AIRBORNE) != 0) bounceOffWalls();
  TMarchEnemy::control();
}

void TobiPuku::bounceOffWalls() {
  const TMap* map = TMap::current();
  if (map == nullptr) return;
  const TCollisionTriangle* wall = nullptr;
  TWallCheck check;
  check.mX = mPosition.x;
  check.mY = mPosition.y + mBodyHeight;
  check.mZ = mPosition.z;
  check.mRadius = mBodyScale * mWallRadius * 1.1f;
  check.mMaxResults = 1;
  check.mResults = &wall;
  if (map->checkWalls(check) && check.mResultCount >= 1 && wall != nullptr) {
    const Vec n = {wall->mNormal.x, wall->mNormal.y, wall->mNormal.z};
    // Mirrors x and z about the wall normal but halves y instead. With velocity (10, 4, 0) and
    // normal (-1, 0, 0), k is 20 and the result is (-10, 2, 0).
    const float k = -2.0f * vec3Dot(mVelocity, n);
    mVelocity.x += n.x * k;
    mVelocity.z += n.z * k;
    mVelocity.y *= 0.5f;
    // The bounce nerve derives its next hop from these two, so they must follow the new direction.
    mLaunchVelocity = mVelocity;
    mLaunchHeight = mPosition.y;
    traceEnemy5Event(*this, "wall-bounce");
    return;
  }
  const TCollisionTriangle* roof = nullptr;
  map->checkRoof(mPosition.x, mPosition.y + mBodyHeight, mPosition.z, &roof);
  // Reached only without a wall hit. A roof just stops the climb, and only if its triangle has an
  // owner.
  if (roof != nullptr && roof->mOwner != nullptr && mVelocity.y > 0.0f) mVelocity.y = 0.0f;
}

// Replaces the whole nerve stack with the die nerve and queues the default nerve behind it. A fish
// already dying with mDownFlag set is left alone, but one dying after its flop has the flag at 0
// and starts over with a down animation. A dead fish, or one on a deadly triangle, is not
// affected.
void TobiPuku::kill() {
  if ((mLiveFlag & LIVE_DEAD) != 0 || isDeadlyTriangle(mGroundPoly)) return;
  mHitPoints = 1;
  if (mSpine->getCurrentNerve() == TobiPukuNerveDie::get() && mDownFlag != 0) return;
  mDownFlag = 1;
  mSpine->clearStack();
  mSpine->setNerve(TobiPukuNerveDie::get());
  if (const TNerveBase* def = mSpine->getDefaultNerve()) mSpine->pushNerveAfter(def);
  traceEnemy5Event(*this, "killed");
}

// mFlying is set at the leap and cleared by a bite or a reset, so the special gravity lasts
// through the bounces too.
float TobiPuku::getGravity() const {
  if (mFlying != 0 && mParams != nullptr) return mParams->mSLFlyGravityY.get();
  return mGravity;
}

const char* const* TobiPuku::getAnmSoundTable() const {
  static const char* const kTable[] = {nullptr,
                                       "/scene/pukupuku/bas/pukupuku_death.bas",
                                       "/scene/pukupuku/bas/pukupuku_down_air.bas",
                                       "/scene/pukupuku/bas/pukupuku_down_land.bas",
                                       nullptr,
                                       "/scene/pukupuku/bas/pukupuku_fall_end_land.bas",
                                       nullptr,
                                       nullptr,
                                       "/scene/pukupuku/bas/pukupuku_pitipiti.bas",
                                       "/scene/pukupuku/bas/pukupuku_swim.bas"};
  return kTable;
}

void TobiPuku::hitByWater(HitActor*) {
  if (mSpine->getCurrentNerve() == TobiPukuNerveBlown::get()) return;
  startMapObjSoundAt(tobi_puku_local::kWaterHitSound, mPosition);
  mSpine->pushNerve(TobiPukuNerveBlown::get());
}

void TobiPuku::touchRuvio() {
  // Sent on every touch, even when no bite follows: a fish that is bouncing or already biting goes
  // no further than this message.
  sendPlayerMessage(this, tobi_puku_local::kMsgContact);
  if (mSpine->getCurrentNerve() == TobiPukuNerveHitRuvio::get() || mBouncing != 0 ||
      (currentPlayerStateFlags() & tobi_puku_local::kPlayerNoBite) != 0) {
    return;
  }
  mLaunchVelocity.x = 0.0f;
  mLaunchVelocity.z = 0.0f;
  mSpine->pushNerve(TobiPukuNerveHitRuvio::get());
  traceEnemy5Event(*this, "bite");
}

// Starts in mid-flight, without the rise. mFlying is not set here, so getGravity gives mGravity
// unless the flag was already on.
void TobiPuku::appearFromParent(TLiveActor* parent) {
  if (parent != nullptr) mRotation = parent->mRotation;
  mSpine->pushNerve(TobiPukuNerveFly::get());
  mQuickDeath = 1;
}

void TobiPuku::splashIntoWater() {
  if ((mLiveFlag & LIVE_CLIPPED) != 0) return;
  startWaterColumn(*this);
  // The current nerve picks the sound, so the rise has to splash before it hands over to the fly
  // nerve.
  startMapObjSoundAt(mSpine->getCurrentNerve() == TobiPukuNerveRise::get() ? tobi_puku_local::kRiseSplashSound : tobi_puku_local::kSplashSound,
                     mPosition);
  traceEnemy5Event(*this, "splash");
}

void TobiPuku::walkByKind(std::int32_t kind, float factor) {
  const float oldY = mPosition.y;
  TMarchEnemy::walkByKind(kind, factor);
  // Bobs 10 units around the swim height; at 2 degrees a step one wave takes 180 steps, with its
  // top at step 45.
  mPosition.y = mSwimHeight + 10.0f * sinDegTable(2.0f * static_cast<float>(mSpine->getStep()));
  mRotation.x = tobi_puku_local::pitchOf({mFrameMove.x, oldY - mPosition.y, mFrameMove.z});
}

void TobiPuku::emitSwimEffect() {
  if ((mLiveFlag & LIVE_CLIPPED) != 0 || gParticleManager == nullptr) return;
  const float (*tail)[4] = tobi_puku_local::jointMatrix(*this, tobi_puku_local::kTailJoint);
  if (tail == nullptr) return;
  ZPAParticleEmitter* emitter = gParticleManager->emitAndBindToMtx(tobi_puku_local::kSwimParticle, tail, 1, this);
  if (emitter == nullptr) return;
  // Deeper water, more bubbles.
  const auto b = static_cast<std::int32_t>(0.16f * (mGroundHeight - mPosition.y));
  // b is 0.16 of the depth below mGroundHeight: 510 units give 81 and a rate of 101. From about
  // 1125 units on, the rate stays at 200.
  emitter->mRate = b < 180 ? static_cast<float>(b + 20) : 200.0f;
}

bool TobiPuku::isTargetReached() const {
  const Vec target = mPathNodeTargetActor != nullptr ? mPathNodeTargetActor->mPosition : mPathNodeTargetPoint;
  const float dx = target.x - mPosition.x;
  const float dz = target.z - mPosition.z;
  // Height is ignored, and comparing squares saves the root: offsets of 120 and 150 give 36900,
  // below 40000, so the target counts as reached.
  return dx * dx + dz * dz < tobi_puku_local::kTargetReach * tobi_puku_local::kTargetReach;
}

void TobiPuku::knockAway() {
  const Vec* player = currentPlayerPosition();
  const Vec from = player != nullptr ? *player : mPosition;
  Vec d = vec3NormalisedOrZero(vec3Sub(mPosition, from));
  // Without a player, or exactly at his position, there is no direction to take, so the fish goes
  // along x.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = {1.0f, 0.0f, 0.0f};
  const float p = mParams != nullptr ? mParams->mSLPowerFromWater.get() : 1.0f;
  // The vertical part counts double: direction (0.6, 0.8, 0) at power 10 gives (6, 16, 0).
  mVelocity = {d.x * p, 2.0f * d.y * p, d.z * p};
  mLaunchVelocity = mVelocity;
  mLaunchHeight = mPosition.y;
  const float facing = gPlayerFacing != nullptr ? angle16ToDeg(*gPlayerFacing) : 0.0f;
  mRotation.y = 180.0f - facing;
  traceEnemy5Event(*this, "knocked-away");
}

// ---- nerves -------------------------------------------------------------------------------------

bool TobiPukuNerveRise::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "rise");
    // Ground checks stay off while the fish climbs from 300 units below its start; the leap turns
    // them back on.
    f.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    f.mPosition.y -= 300.0f;
    f.mRotation.x = tobi_puku_local::pitchOf(f.mVelocity);
    f.setFlyAnm();
  }
  // At a speed of 15, with the launch height equal to the start, the climb takes 21 calls: the
  // height has to be passed, not just met.
  f.mPosition.y += f.mLaunchVelocity.y;
  if (!(f.mPosition.y > f.mLaunchHeight)) return false;
  f.mBounceCount = 0;
  f.mFlying = 1;
  f.mVelocity = f.mLaunchVelocity;
  f.mPitch = tobi_puku_local::pitchOf(f.mLaunchVelocity);
  f.splashIntoWater();
  // LIVE_AIRBORNE has to be on before the fly nerve runs, which otherwise goes straight to
  // landing.
  f.mLiveFlag = (f.mLiveFlag & ~TLiveActor::LIVE_NO_GROUND_CHECK) | TLiveActor::LIVE_AIRBORNE;
  traceEnemy5Event(f, "leap");
  return tobi_puku_local::pushNext(spine, TobiPukuNerveFly::get());
}

bool TobiPukuNerveFly::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "fly");
    f.restartReloadAnm();
    f.mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
  }
  if (f.isAnmEnd(kAnmBck) && f.isReloadAnm()) f.setFlyAnm();
  if ((f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) {
    // Keeps the last speed in the air, which the landing nerve uses as the speed of the sink.
    f.mSinkSpeed = f.mVelocity.y;
    f.mRotation.x = tobi_puku_local::pitchOf(f.mVelocity);
    return false;
  }
  return tobi_puku_local::pushNext(spine, TobiPukuNerveLand::get());
}

// The first two steps choose the course: water starts a sink, ground starts a bounce or, with no
// bounces left, the land animation. Later steps tell sinking and lying apart by that animation.
bool TobiPukuNerveLand::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  const std::int32_t step = spine->getStep();
  const TobiPukuParams* params = f.getTobiParams();
  const std::int32_t bounces = params != nullptr ? params->mSLBoundNum.get() : 3;
  if (step == 0) traceEnemy5Nerve(f, "land");
  if (step <= 1) {
    if (f.isOnWater()) {
      f.mPosition.y -= 10.0f;
      f.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
      f.splashIntoWater();
      f.mSinkSpeed *= 0.8f;
      // Spreads the rest of the turn to 180 degrees over the frames the sink will take: from 60
      // degrees with 40 frames to go, that is 3 a frame. A result that is not finite becomes no
      // turn.
      f.mPitchStep = (180.0f - f.mRotation.x) / std::fabs(TobiPuku::kSinkDepth / f.mSinkSpeed);
      if (!std::isfinite(f.mPitchStep)) f.mPitchStep = 0.0f;
      return false;
    }
    if (f.mBounceCount < bounces) return tobi_puku_local::pushNext(spine, TobiPukuNerveBounce::get());
    f.mBouncing = 0;
    f.mHome = f.mPosition;
    f.setLandAnm();
    f.mRotation.x = 0.0f;
    return false;
  }
  if (f.isLandAnm()) {
    if (step <= 19) {
      // Slides from mHome by 5 percent of mSlide a step, up to 95 percent at step 19. reset zeroes
      // mSlide, so the fish stays put unless it is set afterwards.
      const float t = static_cast<float>(step) * 0.05f;
      f.mPosition = {f.mHome.x + t * f.mSlide.x, f.mHome.y + t * f.mSlide.y, f.mHome.z + t * f.mSlide.z};
    }
    if (f.isAnmEnd(kAnmBck)) return tobi_puku_local::pushNext(spine, TobiPukuNerveFlop::get());
    return false;
  }
  f.mLaunchVelocity.y *= 0.5f;
  f.mLaunchVelocity.z *= 0.5f;
  f.mRotation.x = std::fmax(0.0f, std::fmin(180.0f, f.mRotation.x + f.mPitchStep));
  const float c = cosDegTable(f.mRotation.x);
  f.mPosition.x += f.mLaunchVelocity.y * c;
  f.mPosition.y += f.mSinkSpeed;
  f.mPosition.z += f.mLaunchVelocity.z * c;
  const float depth = std::fabs(f.mSwimHeight - f.mPosition.y);
  // The body begins to bend past 120 units of depth, 3 degrees a step, so a full 180 takes 60
  // steps.
  if (depth > 120.0f) f.mBend = std::fmin(tobi_puku_local::kBendLimit, f.mBend + 3.0f);
  if (depth > TobiPuku::kSinkDepth) return tobi_puku_local::pushNext(spine, TobiPukuNerveSwimBack::get());
  return false;
}

// Makes one hop, with an upward speed taken from how far the last peak lay above the ground and a
// horizontal speed cut by the factor. The count goes up here and back to 0 at the leap, so the
// landing nerve knows when to stop.
bool TobiPukuNerveBounce::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "bounce");
    // Blocks bites; the landing nerve clears it on the ground once the bounces are used up.
    f.mBouncing = 1;
    const TobiPukuParams* params = f.getTobiParams();
    const std::int32_t bounces = params != nullptr ? params->mSLBoundNum.get() : 3;
    const float factor = params != nullptr ? params->mSLBoundVal.get() : 0.8f;
    if (f.mBounceCount < bounces) {
      ++f.mBounceCount;
      f.mLaunchVelocity.x *= factor;
      f.mLaunchVelocity.z *= factor;
      // A peak 300 above the ground with a factor of 0.8 gives 300 * 0.8 * 0.8 / 30 = 6.4.
      f.mLaunchVelocity.y = (f.mLaunchHeight - f.mGroundHeight) * factor * 0.8f / 30.0f;
      f.mVelocity = f.mLaunchVelocity;
      f.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    }
  }
  // Follows the fish while it climbs, so it ends up holding this hop's peak for the next one.
  if (f.mVelocity.y > 0.0f) f.mLaunchHeight = f.mPosition.y;
  if ((f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) return false;
  return tobi_puku_local::pushNext(spine, TobiPukuNerveLand::get());
}

bool TobiPukuNerveFlop::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "flop");
    f.setFlopAnm();
  }
  const TobiPukuParams* params = f.getTobiParams();
  const std::int32_t life = params != nullptr ? params->mSLLifeTimer.get() : 200;
  // Both must hold, so the fish can outlast its life timer until the animation is over.
  if (!(f.isAnmEnd(kAnmBck) && spine->getStep() > life)) return false;
  // Tells the die nerve that the fish was not knocked down: on the ground it then plays the death
  // animation and sets the no-reward flag.
  f.mDownFlag = 0;
  return tobi_puku_local::pushNext(spine, TobiPukuNerveDie::get());
}

// Heads straight for the pad at the depth the sink reached, with the waypoints emptied, and goes
// on to the reload within 200 units of it. Without a pad the former path target stays in use.
bool TobiPukuNerveSwimBack::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  const TLiveActor* pad = tobi_puku_local::launcherActor(f);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "swim-back");
    if (pad != nullptr) {
      f.mWalkTargetActor = nullptr;
      f.mWalkTargetPoint = pad->mPosition;
      f.mPathNodeTargetActor = nullptr;
      f.mPathNodeTargetPoint = pad->mPosition;
    }
    f.mWaypoints.mCount = 0;
    f.setSwimAnm();
    f.mSwimHeight = f.mPosition.y;
  }
  f.emitSwimEffect();
  const Vec d = tobi_puku_local::unitXZ(f.mPosition, f.mPathNodeTargetPoint);
  f.mLaunchVelocity.x *= 0.99f;
  f.mLaunchVelocity.z *= 0.99f;
  f.mPosition.x += d.x * f.mMoveSpeed - f.mLaunchVelocity.x;
  f.mPosition.z += d.z * f.mMoveSpeed - f.mLaunchVelocity.z;
  f.mBend = std::fmin(tobi_puku_local::kBendLimit, f.mBend + 1.0f);
  if (!f.isTargetReached()) return false;
  return tobi_puku_local::pushNext(spine, TobiPukuNerveReload::get());
}

bool TobiPukuNerveReload::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    traceEnemy5Nerve(f, "reload");
    // Brought into 0 to 360, so that a negative pitch is reached by turning forward: -60 becomes
    // 300, and from 180 that is 120 degrees over 60 frames, or 2 a frame.
    float pitch = std::fmod(f.mPitch, 360.0f);
    if (pitch < 0.0f) pitch += 360.0f;
    f.mReloadStep = (pitch - f.mRotation.x) / static_cast<float>(tobi_puku_local::kReloadFrames);
  }
  const Vec target = tobi_puku_local::launcherActor(f) != nullptr ? tobi_puku_local::launcherActor(f)->mPosition : f.mPathNodeTargetPoint;
  // Closes a sixtieth of the gap each call, so the fish slows as it nears; about 36 percent of the
  // gap is left after 60 calls.
  f.mPosition.x += (target.x - f.mPosition.x) / 60.0f;
  f.mPosition.y += (target.y - f.mPosition.y) / 60.0f;
  f.mPosition.z += (target.z - f.mPosition.z) / 60.0f;
  // Unbends 3 degrees a call, enough to undo a full 180 within the 60 frames.
  f.mBend = std::fmax(0.0f, f.mBend - 3.0f);
  f.mRotation.x += f.mReloadStep;
  if (step == 50) f.restartReloadAnm();
  if (step <= tobi_puku_local::kReloadFrames) return false;
  // The pad resets the fish and gives it its launch; the rise then runs on (from step 1).
  if (f.mLauncher != nullptr) f.mLauncher->launchFish(&f);
  f.reset();
  traceEnemy5Event(f, "thrown-again");
  // reset has already installed the rise, so no follower is queued here.
  return false;
}

bool TobiPukuNerveHitRuvio::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "hit-player");
    f.setBiteAnm();
    if ((f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) return true;
  }
  // From frame 6 of the bite the fish stops going forward and is raised 2 units a call while kept
  // airborne; with mFlying off, mGravity applies again.
  if (f.getAnmFrameValue(kAnmBck) >= 6.0f) {
    f.mFlying = 0;
    f.mVelocity.x = 0.0f;
    f.mVelocity.z = 0.0f;
    f.mPosition.y += 2.0f;
    f.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  }
  if (!f.isAnmEnd(kAnmBck)) return false;
  return tobi_puku_local::pushNext(spine, TobiPukuNerveFallDie::get());
}

// More than 50 units above the ground, a fish hit by water is knocked away and falls to its death
// once the animation ends. Lower down it is kicked away from the player each time it is found on
// the ground, and the nerve then finishes without a follower unless the bite animation is playing.
bool TobiPukuNerveBlown::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  const bool airborne = (f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0;
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "blown");
    if (airborne && f.mPosition.y - f.mGroundHeight > tobi_puku_local::kHighAboveGround) {
      f.setBiteAnm();
      f.knockAway();
    } else if (!airborne && f.mBouncing != 0) {
      f.setFlopAnm();
    }
  }
  if ((f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
    const Vec* player = currentPlayerPosition();
    const Vec d = tobi_puku_local::unitXZ(player != nullptr ? *player : f.mPosition, f.mPosition);
    f.mVelocity = {tobi_puku_local::kKickSpeed * d.x, tobi_puku_local::kKickSpeed, tobi_puku_local::kKickSpeed * d.z};
    f.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    f.mPosition.y += tobi_puku_local::kKickSpeed;
    traceEnemy5Event(f, "kicked");
  }
  if (!f.isAnmEnd(kAnmBck)) return false;
  if (f.isBiteAnm()) return tobi_puku_local::pushNext(spine, TobiPukuNerveFallDie::get());
  return true;
}

bool TobiPukuNerveFallDie::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "fall-die");
    f.mRotation.x = 0.0f;
    f.setFallAnm();
  }
  if ((f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) return false;
  if (f.isOnWater()) f.splashIntoWater();
  // mDownFlag is normally still 1 here, so the die nerve would not set this flag itself.
  f.mLiveFlag |= tobi_puku_local::flagOf(tobi_puku_local::kNoRewardEurope);
  return tobi_puku_local::pushNext(spine, TobiPukuNerveDie::get());
}

// Picks the ending once, at step 0: in the air, knocked down, or worn out after a flop. The first
// two switch hit checks off, the last sets the no-reward flag. The fish is marked dead and removed
// only when the animation is over.
bool TobiPukuNerveDie::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "die");
    if ((f.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) {
      f.mHitFlags |= HitActor::kHitNoCheck;
      f.mVelocity.x = 0.0f;
      f.mVelocity.z = 0.0f;
      f.setDownAirAnm();
    } else if (f.mDownFlag != 0) {
      f.mHitFlags |= HitActor::kHitNoCheck;
      f.setDownLandAnm();
    } else {
      f.mLiveFlag |= tobi_puku_local::flagOf(tobi_puku_local::kNoRewardEurope);
      f.changeBck(TobiPuku::kAnmDeath);
    }
  }
  if (!f.isAnmEnd(kAnmBck)) return false;
  // Marked dead before the rewards, so only the defeat effect plays (no random item).
  f.mLiveFlag = (f.mLiveFlag & ~(TLiveActor::LIVE_HIDDEN | tobi_puku_local::flagOf(tobi_puku_local::kFatalDamageEurope))) | TLiveActor::LIVE_DEAD |
                tobi_puku_local::kDyingFlag;
  f.remove();
  traceEnemy5Event(f, "death");
  // The small enemy's die nerve is current now; it must stay so.
  return false;
}

// Does not finish by itself: the fish swims from node to node until another nerve takes over. The
// height found at step 0 is the one walkByKind bobs around.
bool PukuPukuNerveSwim::execute(TSpineBase* spine) const {
  TobiPuku& f = tobi_puku_local::fishOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(f, "swim");
    f.mSwimHeight = f.mPosition.y;
    f.setSwimAnm();
    f.restartGraph();
    f.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
  }
  if (f.isTargetReached()) f.goToRandomNextGraphNode();
  f.walkByKind(0, 1.5f);
  return false;
}

// ---- the placed and the burning fish ------------------------------------------------------------

PukuPuku::PukuPuku(const char* name) : TobiPuku(name) {}

void PukuPuku::init(TActorManagerBase* manager) {
  TobiPuku::init(manager);
  mSpine->initNerve(PukuPukuNerveSwim::get());
  sCurrent = nullptr;
}

void PukuPuku::reset() {
  TobiPuku::reset();
  // The base reset installs the rise, so this must come after it.
  mSpine->initNerve(PukuPukuNerveSwim::get());
}

MoePuku::MoePuku(const char* name) : TobiPuku(name) {}

// Only the fly nerve burns, so a bounce or a knock ends the fire requests in setModelBaseMtx.
bool MoePuku::isBurning() const { return mSpine->getCurrentNerve() == TobiPukuNerveFly::get(); }

void MoePuku::setModelBaseMtx() {
  TobiPuku::setModelBaseMtx();
  if (!isBurning()) return;
  startMapObjSoundAt(tobi_puku_local::kFlameSound, mPosition);
  const float (*body)[4] = tobi_puku_local::jointMatrix(*this, tobi_puku_local::kBodyJoint);
  if (gParticleManager == nullptr || body == nullptr) return;
  for (std::int32_t id : tobi_puku_local::kFireParticles) gParticleManager->emitAndBindToMtx(id, body, 1, this);
  gParticleManager->emitAndBindToMtx(tobi_puku_local::kFireScreenParticle, body, 3, this);
}

const char* const* MoePuku::getAnmSoundTable() const {
  static const char* const kTable[] = {nullptr,
                                       nullptr,
                                       "/scene/moepuku/bas/moepuku_down_air.bas",
                                       "/scene/moepuku/bas/moepuku_down_land.bas",
                                       nullptr,
                                       "/scene/moepuku/bas/moepuku_fall_end_land.bas",
                                       nullptr,
                                       nullptr,
                                       "/scene/moepuku/bas/moepuku_pitipiti.bas",
                                       nullptr};
  return kTable;
}

void MoePuku::splashIntoWater() {
  if ((mLiveFlag & LIVE_CLIPPED) != 0) return;
  startWaterColumn(*this);
  startMapObjSoundAt(mSpine->getCurrentNerve() == TobiPukuNerveRise::get() ? tobi_puku_local::kFireRiseSplashSound : tobi_puku_local::kFireSplashSound,
                     mPosition);
  emitWithScale(this, tobi_puku_local::kFireSplashParticle, 2, mPosition, mScale);
  traceEnemy5Event(*this, "splash");
}

// The blown nerve calls this for a high knock; a low kick does not come here and shows no
// flame-out.
void MoePuku::knockAway() {
  TobiPuku::knockAway();
  getJointPos(1, &mSparkPos);
  emitWithScale(this, tobi_puku_local::kFlameOutParticle, 0, mPosition, {2.0f, 2.0f, 2.0f});
  startMapObjSoundAt(tobi_puku_local::kFlameOutSound, mPosition);
  traceEnemy5Event(*this, "flame-out");
}

// ---- managers -----------------------------------------------------------------------------------

TobiPukuManager::TobiPukuManager(const char* name) : TMinorEnemyManager(name) {}

TobiPukuManager::~TobiPukuManager() { delete mParams; }

// The block is replaced before the base load, so whatever that does finds the new one. A failed
// allocation leaves null, which the fish meet with built-in values.
void TobiPukuManager::load(ZSPInputStream& stream) {
  delete mParams;
  mParams = new (std::nothrow) TobiPukuParams();
  TMinorEnemyManager::load(stream);
}

namespace {
namespace tobi_puku_local {

template <class TFish>
TFish* makeFish(const char* name) {
  // A null name leaves the choice to the default argument instead of being passed on.
  return name != nullptr ? makeWhole<TFish>(name) : makeWhole<TFish>();
}

}  // namespace tobi_puku_local
}  // namespace

TGenericEnemy* TobiPukuManager::createEnemy() { return tobi_puku_local::makeFish<TobiPuku>(nullptr); }
// Being a TobiPukuManager, it passes the type check in init, so burning fish read their values
// from the same kind of parameter block.
MoePukuManager::MoePukuManager(const char* name) : TobiPukuManager(name) {}
TGenericEnemy* MoePukuManager::createEnemy() { return tobi_puku_local::makeFish<MoePuku>(nullptr); }

TNameRef* makeTobiPukuManager(const char* defaultName) { return new (std::nothrow) TobiPukuManager(defaultName); }
TNameRef* makeMoePukuManager(const char* defaultName) { return new (std::nothrow) MoePukuManager(defaultName); }
TNameRef* makePukuPuku(const char* defaultName) { return tobi_puku_local::makeFish<PukuPuku>(defaultName); }
TNameRef* makeMoePuku(const char* defaultName) { return tobi_puku_local::makeFish<MoePuku>(defaultName); }
