/*
 * Makes chestnut enemies fly by splitting their height into a base that follows the ground or a
 * rail, a flight height above it and a sine wave, and adding the three up at each walking step.
 * The nerves change the flight height and then call the walking step, which also starts dives near
 * a path node and ends them on landing. One variant flies along a rail graph without ground
 * checks; another steals the player's cap, climbs away with it and spins down when watered.
 * Because position is rebuilt from the three parts, a lasting change of height has to go into
 * them.
 */
#include "Enemy/HaneHamuKuri.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Enemy/DoroHamuKuri.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "Strategic/screenfx/Mirror.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DModelInstance.h"

namespace {

// Unchecked cast: the nerves defined here must run only on a HaneHamuKuri or a class derived from
// it.
HaneHamuKuri& haneOf(TSpineBase* spine) { return *static_cast<HaneHamuKuri*>(spine->getOwner()); }

constexpr std::uint32_t kMsgContact = 14;
constexpr std::uint32_t kCarryCategory = 0x4000;
// The flight's base follows the ground at (ground - base) / 120 a frame, at most 10 either way.
constexpr float kBaseFollowFrames = 120.0f;
constexpr float kBaseRateMax = 10.0f;
// Height differences of up to 5 are ignored, so small bumps do not start a base movement.
constexpr float kBaseSlack = 5.0f;
// The rise.
constexpr float kRiseUp = 4.0f;
constexpr float kRiseDown = 15.0f;
// The dive's drop, and the squash of the model on the way down.
constexpr float kDiveDrop = 15.0f;
constexpr float kStretchHeight = 200.0f;
// The fly-away climbs to this above the ground.
constexpr float kFlyAwayHeight = 800.0f;
constexpr std::int32_t kWaterSpinSteps = 300;
constexpr float kWaterSpinFloor = 50.0f;

// The rows follow the order of the winged animation indices, which pick the sound.
const char* const kHaneSounds[HaneHamuKuri::kAnmHaneCount] = {
    "/scene/hanekuri/bas/hanekuri_crash.bas",
    "/scene/hanekuri/bas/hanekuri_down.bas",
    "/scene/hanekuri/bas/hanekuri_roll.bas",
    "/scene/hanekuri/bas/hanekuri_wait.bas",
};

void startLandRumble() {
  if (gApplication.mRumble != nullptr)
    gApplication.mRumble->startLoop(HaneHamuKuri::kLandRumble, HaneHamuKuri::kLandRumbleRepeats, nullptr);
}

bool inWanderOrChase(const HaneHamuKuri& e) { return e.isWandering() || e.isChasing(); }

// The flight step runs inside the current nerve's step, after which the machine advances the step
// count: a nerve pushed there would begin at step 1 and lose its first frame.
void interruptFromStep(TSpineBase& spine, const TNerveBase* nerve) {
  spine.pushNerve(nerve);
  // The machine's advance turns -1 into 0, so the step 0 setup of the pushed nerve still runs.
  spine.mStep = -1;
}

}  // namespace

// The base is never asked to load, since the parameters added here do not exist while it is being
// constructed. With loadNow false, a derived block can load after its own are made.
HaneHamuKuriParams::HaneHamuKuriParams(const char* path, bool loadNow) : HamuKuriParams(path, false) {
  if (!loadNow) return;
  load();
  refreshRanges();
}

// ---- HaneHamuKuri ---------------------------------------------------------------------------------

HaneHamuKuri::HaneHamuKuri(const char* name) : HamuKuri(name) {}

// These three getters give fixed values when mHaneParams is null, so flight works without a winged
// parameter block. flyFrequency is a period: the number of steps in one wave.
float HaneHamuKuri::flyBaseHeight() const { return mHaneParams != nullptr ? mHaneParams->mSLFlyBaseHeight.get() : 100.0f; }
float HaneHamuKuri::flyAmplitude() const { return mHaneParams != nullptr ? mHaneParams->mSLFlyBaseAmplitude.get() : 50.0f; }
float HaneHamuKuri::flyFrequency() const { return mHaneParams != nullptr ? mHaneParams->mSLFlyBaseFrequency.get() : 100.0f; }

void HaneHamuKuri::init(TActorManagerBase* manager) {
  HamuKuri::init(manager);
  // Comes after the base's init so that the graph wander replaces the initial nerve set there.
  if (mSpine != nullptr) mSpine->initNerve(TMarchEnemyNerveGraphWander::get());
  mActorKind = kActorKind;
  // Only the winged managers make the winged block (the parameter blocks have no type of their own).
  const bool winged = dynamic_cast<HaneHamuKuriManager*>(mManager) != nullptr || dynamic_cast<DoroHaneKuriManager*>(mManager) != nullptr;
  // The cast is valid only because both winged managers build a HaneHamuKuriParams in makeParams.
  // Under another manager the pointer stays null.
  mHaneParams = winged ? static_cast<HaneHamuKuriParams*>(getHamuParams()) : nullptr;
  // A juice block made from it stays where it is.
  mBlockLiftScale = 0.0f;
}

float HaneHamuKuri::probeGround(float above) const {
  const TMap* map = TMap::current();
  if (map == nullptr) return TMapCollisionGrid::kNoGroundHeight;
  const TCollisionTriangle* ground = nullptr;
  // The probe starts `above` over the body, so ground that is slightly higher than the body can
  // still be found.
  return map->checkGround(mPosition.x, mPosition.y + above, mPosition.z, &ground);
}

void HaneHamuKuri::resetFlight() {
  // Goes to TMarchEnemy directly and so passes over HamuKuri's reset. mFlyBase is left to the
  // callers: one starts at the ground, the other at its placed height.
  TMarchEnemy::reset();
  mBodyHeight = kHeadHeight;
  mGroundHeight = probeGround(kHeadHeight);
  mBaseRate = 0.0f;
  mFlyHeight = 0.0f;
  mFlyPhase = 0.0f;
  mDiving = 0.0f;
}

void HaneHamuKuri::reset() {
  resetFlight();
  // It starts at the ground and climbs to its hover height.
  mFlyBase = mGroundHeight;
}

void HaneHamuKuri::control() { TMarchEnemy::control(); }

const char* const* HaneHamuKuri::getAnmSoundTable() const { return kHaneSounds; }

bool HaneHamuKuri::isNearCurPathNode() const {
  const Vec target = getWalkTargetPos();
  const float dx = target.x - mPosition.x;
  const float dz = target.z - mPosition.z;
  // Horizontal distance only, because the body hovers well above the node it is heading for.
  return std::sqrt(dx * dx + dz * dz) < kNearNode;
}

void HaneHamuKuri::checkGroundCollision() {
  if ((mLiveFlag & LIVE_NO_GROUND_CHECK) != 0) return;
  const float speedBefore = mVelocity.y;
  mVelocity.y = std::fmax(kMaxFallSpeed, mVelocity.y - getGravity());
  // Takes the flight offset out of the height so that the ground test works on a walker's feet. At
  // a height of 260 with flight height 100 and wave 10, the feet are at 150. The step uses the
  // speed from before this frame's gravity.
  const float feet = mPosition.y - (mFlyHeight + mWave) + mFrameMove.y + speedBefore;
  const float nx = mPosition.x + mFrameMove.x + mVelocity.x;
  const float nz = mPosition.z + mFrameMove.z + mVelocity.z;
  // The ground is looked up only while the base is at rest. During a base movement mGroundHeight
  // stays fixed, so walkByKind has a steady height to arrive at.
  if (mBaseRate == 0.0f) {
    const TMap* map = TMap::current();
    const TCollisionTriangle* ground = getNoGroundTriangle();
    const float h = map != nullptr ? map->checkGround(nx, feet + mBodyHeight + 200.0f, nz, &ground)
                                   : TMapCollisionGrid::kNoGroundHeight;
    mGroundPoly = ground;
    mGroundHeight = h + 1.0f;
  }
  if (feet <= mGroundHeight + 0.05f) {
    mVelocity = {0.0f, 0.0f, 0.0f};
    mLiveFlag &= ~LIVE_AIRBORNE;
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  // The flight offset taken out above goes back in. In the example, feet at 150 plus 110 minus 260
  // gives no vertical move.
  mFrameMove = {nx - mPosition.x, feet + mFlyHeight + mWave - mPosition.y, nz - mPosition.z};
}

void HaneHamuKuri::stepHover() {
  const float frequency = flyFrequency();
  mFlyPhase += 1.0f;
  // The phase runs from 0 up to the period and starts over; at the default of 100 a wave lasts 100
  // steps.
  if (mFlyPhase >= frequency) mFlyPhase = 0.0f;
  const float target = flyBaseHeight();
  if (mFlyHeight < target) {
    // One unit a step, clamped so that it stops exactly on the target and does not swing around
    // it.
    mFlyHeight = std::fmin(target, mFlyHeight + 1.0f);
  } else if (mFlyHeight > target) {
    mFlyHeight = std::fmax(target, mFlyHeight - 1.0f);
  }
}

// Reached from inside walkByKind when the ground is no longer below the body. Clearing mDiving
// lets the base, hover and steering run again, and the wings-lost nerve then lifts the body back
// up from height 0.
void HaneHamuKuri::landFromDive() {
  mDiving = 0.0f;
  mBaseRate = 0.0f;
  mFlyHeight = 0.0f;
  mFlyPhase = 0.0f;
  emitWithScale(this, kLandEffect, 0, mPosition, {1.0f, 1.0f, 1.0f});
  startLandRumble();
  startMapObjSoundAt(kLandSound, mPosition);
  targetRuvio();
  trace("dive-landed", mPosition);
  interruptFromStep(*mSpine, HamuKuriNerveWingsLost::get());
}

void HaneHamuKuri::walkByKind(std::int32_t kind, float factor) {
  // 1. The base follows the ground.
  if (mDiving == 0.0f) {
    if (mBaseRate == 0.0f && std::fabs(mFlyBase - mGroundHeight) > kBaseSlack) {
      // The rate is fixed when the movement starts. A ground 600 higher gives 600 / 120 = 5 a
      // step; one 2400 higher would give 20 and is held to 10.
      mBaseRate = std::fmax(-kBaseRateMax, std::fmin(kBaseRateMax, (mGroundHeight - mFlyBase) / kBaseFollowFrames));
    }
    mFlyBase += mBaseRate;
    // The sign of the rate tells which side counts as past the goal. Setting it to 0 lets
    // checkGroundCollision look up the ground again.
    if ((mBaseRate > 0.0f && mFlyBase > mGroundHeight) || (mBaseRate < 0.0f && mFlyBase < mGroundHeight)) {
      mBaseRate = 0.0f;
      mFlyBase = mGroundHeight + 1.0f;
    }
  }
  const TNerveBase* current = mSpine->getCurrentNerve();
  // The rise counts as hovering so that the sinking below does not eat into its climb. Its dive
  // part is still held back, because that asks for wander or chase.
  const bool hovering = inWanderOrChase(*this) || current == HamuKuriNerveRise::get();
  if (!hovering) {
    // 2. Out of the flying nerves it sinks.
    if (mFlyHeight > 0.0f) mFlyHeight -= 1.0f;
  } else {
    // 3. The hover.
    if (mDiving == 0.0f) stepHover();
    // 4. The dive.
    if (inWanderOrChase(*this)) {
      if (mDiving != 0.0f) {
        const float ground = probeGround(2.0f * mBodyHeight);
        // Compares the ground with the height last shown; mWave stays frozen during a dive. While
        // the body is higher it drops 15 a step, and the base is set to the ground so that
        // mFlyHeight measures the remaining fall.
        if (ground < mFlyBase + mFlyHeight + mWave) {
          mFlyHeight -= kDiveDrop;
          mFlyBase = ground;
          mBaseRate = 0.0f;
          mFlyPhase = 0.0f;
          // High up the model is stretched in y, near the ground narrowed in x. With a body scale
          // of 1, y goes 1, 1.1, 1.21 and stops at 1.3, while x goes 1, 0.8, 0.64, 0.512 and stops
          // at 0.5.
          const float most = 1.3f * mBodyScale;
          if (mFlyHeight > kStretchHeight) {
            mScale.y = std::fmin(most, std::fmax(0.0f, mScale.y * 1.1f));
          } else {
            mScale.x = std::fmin(most, std::fmax(0.5f * mBodyScale, mScale.x * 0.8f));
          }
          kind = 3;
        } else {
          landFromDive();
        }
      } else if (isNearCurPathNode() && mFlyHeight > flyBaseHeight() - 10.0f) {
        // A dive needs a node close by and a flight height within 10 of the hover height, above 90
        // by default. mDiving is set before the rise is pushed, so the hover does not pull against
        // the climb; the drop begins when the wander or chase is back.
        mDiving = 1.0f;
        trace("dive", mPosition);
        interruptFromStep(*mSpine, HamuKuriNerveRise::get());
      }
    }
  }
  // 5. The shown height.
  if (mDiving == 0.0f) {
    const float frequency = flyFrequency();
    // Phase 25 of 100 is 90 degrees, which gives the full default amplitude of 50. A period of 0
    // gives a flat wave instead of a division by zero.
    mWave = flyAmplitude() * sinDegTable(frequency != 0.0f ? mFlyPhase * 360.0f / frequency : 0.0f);
  }
  mPosition.y = mFlyBase + mFlyHeight + mWave;
  // Asked of the spine again, since a landing in this very call may just have pushed the
  // wings-lost nerve.
  const bool wingsLost = mSpine->getCurrentNerve() == HamuKuriNerveWingsLost::get();
  // Balances the sinking above. Together with the unit the nerve adds before calling, a height of
  // 40 goes to 41, 40 and 41: one up a step until the hover height, where the gain stops.
  if (wingsLost && mFlyHeight < flyBaseHeight()) mFlyHeight += 1.0f;
  // 6. Steering.
  mRotation.z = 0.0f;
  if (wingsLost) mRotation.x *= 0.8f;
  // A dive falls straight down without steering, and the body also stands still in the air while
  // kAnmKyoro plays.
  if (mDiving == 0.0f && !isPlaying(kAnmKyoro)) TMarchEnemy::walkByKind(kind, factor);
  mPrevPos = mPosition;
  mPrevYaw = mRotation.y;
  if (mDiving != 0.0f) {
    const float ground = probeGround(2.0f * mBodyHeight);
    // A drop of 15 can overshoot the ground within one step, so the shown height is caught there;
    // the landing itself follows at a later step.
    if (mPosition.y < ground) mPosition.y = ground;
  }
}

void HaneHamuKuri::hitByWater(HitActor* sender) {
  (void)sender;
  const Vec* player = currentPlayerPosition();
  // The player's position serves as the origin of the push, not that of the water; without a
  // player it is the body's own.
  knockBack(player != nullptr ? *player : mPosition, true);
}

void HaneHamuKuri::startWander() { changeBck(kAnmHaneWait); }
void HaneHamuKuri::setWaitAnm() { changeBck(kAnmHaneWait); }
void HaneHamuKuri::startChase() { changeBck(kAnmHaneWait); }
void HaneHamuKuri::playRollAnm() { changeBck(kAnmHaneRoll); }

void HaneHamuKuri::startDefeat() {
  releaseCap();
  changeBck(kAnmHaneDown);
}

void HaneHamuKuri::startCrash() {
  HamuKuri::startCrash();
  // Set after the base's crash so that the winged animation is the one left playing.
  changeBck(kAnmHaneCrash);
}

void HaneHamuKuri::touchRuvio() {
  startMapObjSoundAt(kTouchSound, mPosition);
  attackRuvio();
}

void HaneHamuKuri::createModel() { TMinorEnemy::createModel(); }

bool HaneHamuKuri::isAttackable(std::uint32_t message) {
  // An enemy already hidden refuses further hits. Message 11 is accepted like the others but also
  // hides it, so the next hit is turned away.
  if ((mLiveFlag & LIVE_HIDDEN) != 0) return false;
  if (message == 11) mLiveFlag |= LIVE_HIDDEN;
  return true;
}

bool HaneHamuKuri::canBePushed(const TLiveActor* other) const { return TMinorEnemy::canBePushed(other); }

void HaneHamuKuri::restoreScale() {
  const float body = mBodyScale;
  // Brings the dive's deformation back step by step. With a body scale of 1, an x of 0.5 is raised
  // to 1 at once by the lower clamp, whereas a y of 0.5 needs three calls: 0.65, 0.845, then 1.
  mScale.x = std::clamp(mScale.x * 0.9f, body, 2.0f * body);
  mScale.z = std::clamp(mScale.z * 0.9f, body, 2.0f * body);
  mScale.y = std::fmax(0.0f, std::fmin(body, mScale.y * 1.3f));
}

// ---- HaneHamuKuri2 --------------------------------------------------------------------------------

HaneHamuKuri2::HaneHamuKuri2(const char* name) : HaneHamuKuri(name) {}

void HaneHamuKuri2::reset() {
  resetFlight();
  // The rail supplies the height, so checkGroundCollision returns early and the base starts at the
  // placed height, not at the ground.
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  mFlyBase = mPosition.y;
  // The rail flight is both the default and the current nerve, on an emptied stack, so the base's
  // wander is not what it falls back to.
  mSpine->setDefaultNerve(HamuKuriNerveRailFly::get());
  mSpine->clearStack();
  mSpine->setNerve(HamuKuriNerveRailFly::get());
}

bool HaneHamuKuri2::isNearCurPathNode() const {
  const Vec target = getWalkTargetPos();
  const float dx = target.x - mPosition.x;
  const float dz = target.z - mPosition.z;
  return std::sqrt(dx * dx + dz * dz) < kNearNode;
}

void HaneHamuKuri2::attackRuvio() { sendPlayerMessage(this, kMsgContact); }

void HaneHamuKuri2::walkByKind(std::int32_t kind, float factor) {
  // No ground following and no dive here: mFlyBase comes from the rail-fly nerve, which sets it
  // before this call when it has a usable graph.
  stepHover();
  const float frequency = flyFrequency();
  mWave = flyAmplitude() * sinDegTable(frequency != 0.0f ? mFlyPhase * 360.0f / frequency : 0.0f);
  mPosition.y = mFlyBase + mFlyHeight + mWave;
  if (const HamuKuriParams* params = getHamuParams()) {
    // Written again at each call, so the low turn and march speeds hold whatever else changed
    // them.
    mTurnSpeed = params->mSLTurnSpeedLow.get();
    mMoveSpeed = params->mSLMarchSpeedLow.get();
  }
  if (!isPlaying(kAnmKyoro)) TMarchEnemy::walkByKind(kind, factor);
}

// ---- DoroHaneKuri ---------------------------------------------------------------------------------

DoroHaneKuri::DoroHaneKuri(const char* name) : HaneHamuKuri(name) { mCarryJoint = kCarryJointHane; }

void DoroHaneKuri::init(TActorManagerBase* manager) {
  HaneHamuKuri::init(manager);
  mActorKind = kActorKind;
  mDoroParams = mHaneParams;
  if (mManagerIndex == 0) {
    if (auto* own = dynamic_cast<DoroHaneKuriManager*>(mManager)) {
      // One moustache serves the whole manager, so only the enemy with index 0 makes it, and only
      // if there is none yet. The manager owns and deletes it.
      if (own->mMoustache == nullptr) own->mMoustache = makeMoustache(this, kHaneMoustache);
    }
  }
}

void DoroHaneKuri::reset() {
  mCoinsToDrop = kCoins;
  HaneHamuKuri::reset();
  mCarriesCap = 0;
  mLiveFlag |= LIVE_SHADOW_ALWAYS;
}

void DoroHaneKuri::adjustMove() {
  // Acts only for a dying enemy that still holds something, and clearing mHeldObj makes it happen
  // once.
  if (!isDying() || mHeldObj == nullptr) return;
  TLiveActor* held = mHeldObj;
  held->receiveMessage(this, kMsgRelease);
  mHeldObj = nullptr;
  // Put down on the ground under the body, since the carrier dies in mid-air.
  held->mPosition = {mPosition.x, mGroundHeight, mPosition.z};
  if (auto* object = dynamic_cast<MapObjBase*>(held)) object->makeObjDead();
}

void DoroHaneKuri::hitByWater(HitActor* sender) {
  (void)sender;
  // mDiving suspends base following, hover and steering in walkByKind during the spin. It stays
  // set afterwards, so a return to the wander or chase continues as a dive until it lands.
  mDiving = 1.0f;
  if (mSpine->getCurrentNerve() != HamuKuriNerveWaterSpin::get()) mSpine->pushNerve(HamuKuriNerveWaterSpin::get());
}

void DoroHaneKuri::touchRuvio() {
  const TRuvio* player = getPlayerActor();
  // Read before the contact is sent, because the hit may change what the player wears. Nothing is
  // stolen when the player does not accept the contact.
  const bool capOn = player != nullptr && player->hasCapOn();
  if (!sendPlayerMessage(this, kMsgContact)) return;
  startMapObjSoundAt(kTouchSound, mPosition);
  if (!capOn) return;
  mSpine->pushNerve(HamuKuriNerveFlyAway::get());
  takeCap();
  getJointPos(mCarryJoint, &mEffectPos);
  // The particle is bound to the address of mEffectPos, so that has to be a member; a local would
  // be gone after this call.
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kStealEffect, &mEffectPos, 0, this);
  trace("cap-stolen", mPosition);
}

void DoroHaneKuri::createModel() { TMinorEnemy::createModel(); }

bool DoroHaneKuri::canBePushed(const TLiveActor* other) const {
  if (other == nullptr) return false;
  // The upper 16 bits of the kind are its category: 0x40000012 gives 0x4000. Actors outside that
  // category may always push.
  if ((other->mActorKind >> 16) != kCarryCategory) return true;
  if (isFruitIgnoredKind(*other)) return false;
  if (isChasing()) {
    // More than a query: during a chase it also moves this enemy back by five times its last
    // frame's movement, hence the const_cast.
    auto* self = const_cast<DoroHaneKuri*>(this);
    self->mPosition.x -= 5.0f * mFrameMove.x;
    self->mPosition.y -= 5.0f * mFrameMove.y;
    self->mPosition.z -= 5.0f * mFrameMove.z;
  }
  return true;
}

void DoroHaneKuri::takeCap() {
  // The fly-away nerve reads this flag and ends as soon as it is 0.
  mCarriesCap = 1;
  if (auto* own = dynamic_cast<DoroHaneKuriManager*>(mManager)) bindMoustache(own->mMoustache, this);
}

// ---- managers -------------------------------------------------------------------------------------

HaneHamuKuriManager::HaneHamuKuriManager(const char* name) : HamuKuriManager(name) {}

void HaneHamuKuriManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"hanekuri.bmd", 0x10250000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

HamuKuriParams* HaneHamuKuriManager::makeParams() {
  // Has to be a HaneHamuKuriParams although the return type is the base: HaneHamuKuri::init casts
  // it back unchecked. The same holds for the other winged manager.
  return new (std::nothrow) HaneHamuKuriParams("/enemy/hanehamukuri.prm");
}


TGenericEnemy* HaneHamuKuriManager::createEnemy() {
  return makeWhole<HaneHamuKuri>("\x82\xCD\x82\xCB\x83\x6E\x83\x80\x83\x4E\x83\x8A");  // はねハムクリ
}

DoroHaneKuriManager::DoroHaneKuriManager(const char* name) : HamuKuriManager(name) {}

DoroHaneKuriManager::~DoroHaneKuriManager() {
  delete mMoustache;
  mMoustache = nullptr;
}

void DoroHaneKuriManager::afterLoad() {
  HamuKuriManager::afterLoad();
  makeStageCap();
}

void DoroHaneKuriManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"dorohane.bmd", 0x10250000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

HamuKuriParams* DoroHaneKuriManager::makeParams() {
  return new (std::nothrow) HaneHamuKuriParams("/enemy/dorohanekuri.prm");
}

TGenericEnemy* DoroHaneKuriManager::createEnemy() {
  return makeWhole<DoroHaneKuri>("\x83\x68\x83\x8D\x83\x6E\x83\x6C\x83\x4E\x83\x8A");  // ドロハネクリ
}

void DoroHaneKuriManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  HamuKuriManager::perform(passFlags, context);
  // Run once here and not by the enemies, which share the single moustache.
  performMoustache(mMoustache, passFlags, context);
}

// ---- nerves ---------------------------------------------------------------------------------------

bool HamuKuriNerveRise::execute(TSpineBase* spine) const {
  HaneHamuKuri& e = haneOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) e.traceNerve("rise");
  // Climbs 4 a step up to kRiseSteps, then falls 15 a step. The change is made before walkByKind,
  // which turns it into a position in the same step.
  e.mFlyHeight += step < HaneHamuKuri::kRiseSteps ? kRiseUp : -kRiseDown;
  e.walkByKind(0, 0.5f);
  // Steps count from 0, so the nerve runs kRiseEnd times.
  return step >= HaneHamuKuri::kRiseEnd - 1;
}

bool HamuKuriNerveWingsLost::execute(TSpineBase* spine) const {
  HaneHamuKuri& e = haneOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("wings-lost");
    e.setWaitAnm();
    e.targetRuvio();
  }
  e.restoreScale();
  e.mFlyHeight += 1.0f;
  // walkByKind recognises this nerve and corrects the height, so the unit added above is not the
  // whole change.
  e.walkByKind(3, 0.5f);
  return spine->getStep() >= HaneHamuKuri::kWingsLostSteps - 1;
}

bool HamuKuriNerveRailFly::execute(TSpineBase* spine) const {
  HaneHamuKuri& e = haneOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("rail-fly");
    e.startWander();
    e.restartGraph();
  }
  const TRailGraphTracer* tracer = e.mTracer;
  const TRailGraph* graph = tracer != nullptr ? tracer->mGraph : nullptr;
  // With no graph, a single node or a null rail there is nothing to fly along, so it heads for the
  // player at half the factor.
  if (graph == nullptr || graph->getNodeCount() <= 1 || graph->isNullRail()) {
    e.targetRuvio();
    e.walkByKind(3, 0.5f);
    return false;
  }
  // Moves on before the nodes are read below, so the height is worked out for the new pair.
  if (e.isNearCurPathNode()) e.goToRandomNextGraphNode();
  if (tracer->mPrevious < 0 || tracer->mCurrent < 0) return false;
  Vec previous, current;
  graph->getNodePosition(tracer->mPrevious, &previous);
  graph->getNodePosition(tracer->mCurrent, &current);
  const Vec toPrevious = vec3Sub(previous, e.mPosition);
  const Vec toCurrent = vec3Sub(current, e.mPosition);
  const float dPrevious = std::sqrt(vec3Dot(toPrevious, toPrevious));
  const float dCurrent = std::sqrt(vec3Dot(toCurrent, toCurrent));
  const float sum = dCurrent + dPrevious;
  // Blends the node heights by distance. From height 100 to 300, with 100 behind and 300 ahead, it
  // is 100 + 200 * 100 / 400 = 150. A sum of 0 would divide by zero and leaves the previous node's
  // height.
  e.mFlyBase = previous.y + (sum > 0.0f ? (current.y - previous.y) * dPrevious / sum : 0.0f);
  e.walkByKind(2, 1.0f);
  return false;
}

bool HamuKuriNerveFlyAway::execute(TSpineBase* spine) const {
  HaneHamuKuri& e = haneOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) e.traceNerve("fly-away");
  // Climbs slowly at first: 0.01 at step 0, 2.5 at step 250 and 5 from step 500 on, until it is
  // 800 above the ground.
  if (e.mPosition.y - e.mGroundHeight < kFlyAwayHeight)
    e.mFlyHeight += std::fmin(5.0f, std::fmax(0.01f, static_cast<float>(step) * 0.01f));
  e.restoreScale();
  // Without the cap there is nothing to carry off, and it goes back to the graph wander.
  if (e.mCarriesCap == 0) {
    spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
    return true;
  }
  e.mRotation.x *= 0.9f;
  // Sets the height itself and does not call walkByKind, so neither wave nor hover disturbs the
  // climb. The walk below has speed 0 and only turns, by up to 2 degrees.
  e.mPosition.y = e.mFlyBase + e.mFlyHeight;
  e.walkToTarget(0.0f, 2.0f, 0.0f);
  return false;
}

bool HamuKuriNerveWaterSpin::execute(TSpineBase* spine) const {
  HaneHamuKuri& e = haneOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    e.traceNerve("water-spin");
    const Vec* player = currentPlayerPosition();
    e.setWalkTarget(player != nullptr ? *player : e.mPosition);
    // The animation runs at one and a half times its normal rate; the last step of this nerve sets
    // the normal rate again.
    if (e.mAnmModel != nullptr) e.mAnmModel->setAnmRate(1.5f * getSixtiethsPerFrame(), kAnmBck);
  }
  if (e.mPosition.y - e.mGroundHeight > kWaterSpinFloor) {
    // The shown height is base + height + wave: it sinks through the height.
    e.mFlyHeight -= 4.0f;
    // Lowered along with mFlyHeight so that the body sinks even in steps that skip walkByKind.
    e.mPosition.y -= 4.0f;
    e.mBaseRate = 0.0f;
    e.mFlyPhase = 0.0f;
    e.mFlyBase = e.mGroundHeight;
  }
  // Steps 0 to 299 turn 10 degrees each, 3000 in all or a little over eight turns; step 300 ends
  // the nerve.
  if (step < kWaterSpinSteps) {
    e.mRotation.y += 10.0f;
    if (!e.isPlaying(HamuKuri::kAnmKyoro)) e.walkByKind(0, 0.5f);
    return false;
  }
  if (e.mAnmModel != nullptr) e.mAnmModel->setAnmRate(getSixtiethsPerFrame(), kAnmBck);
  return true;
}

// ---- factory --------------------------------------------------------------------------------------

TNameRef* makeHaneHamuKuri(const char* defaultName) { return makeWhole<HaneHamuKuri>(defaultName); }
TNameRef* makeHaneHamuKuri2(const char* defaultName) { return makeWhole<HaneHamuKuri2>(defaultName); }
TNameRef* makeDoroHaneKuri(const char* defaultName) { return makeWhole<DoroHaneKuri>(defaultName); }
TNameRef* makeHaneHamuKuriManager(const char* defaultName) { return new (std::nothrow) HaneHamuKuriManager(defaultName); }
TNameRef* makeDoroHaneKuriManager(const char* defaultName) { return new (std::nothrow) DoroHaneKuriManager(defaultName); }
