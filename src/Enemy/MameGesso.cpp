/*
 * Runs a small squid enemy as a set of nerves, the states its spine executes one step at a time.
 * The usual cycle is hop and rest; water or a hit leads through the knocked nerve to the stunned
 * one on land or the platform one on water, and a stunned squid can pass into held and thrown. The
 * nerves keep no data of their own and work on fields of the squid, above all mFamilyFlag1
 * (stunned), mFollowRail (rail or straight return) and mFloatOffset, which control() and
 * setModelBaseMtx() read as well. The manager owns the tuning block and counts dead, scene-placed
 * squids toward their respawn.
 */
#include "Enemy/MameGesso.h"

#include <cmath>
#include <new>

#include "Enemy/NameKuri.h"
#include "Enemy/RailGraph.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/console/os/os.h"

namespace {

constexpr std::uint32_t kSquidNoRewardEurope = 0x40000;
std::uint32_t squidFlag(std::uint32_t europeanBit) { return TGenericEnemy::regionalLiveFlag(europeanBit); }

constexpr std::uint32_t kSquidBehaviour = 0x11;
constexpr std::uint32_t kSquidMsgHipDrop = 1;
constexpr std::uint32_t kSquidMsgContact = 14;
constexpr float kSquidHopFrame = 26.0f;
constexpr float kSquidFallFloor = -40.0f;
constexpr float kSquidFarFromTarget = 300.0f;
constexpr float kSquidWaitHeight = 150.0f;
constexpr float kSquidFloatHeight = 50.0f;
// Extra rest steps per manager index, so that squids of one group do not all leap on the same
// step.
constexpr std::int32_t kSquidRestPerIndex = 10;
constexpr std::int32_t kSquidPlatformJoint = 1;

MameGesso& mameGessoOf(TSpineBase* spine) { return *static_cast<MameGesso*>(spine->getOwner()); }

bool squidAirborne(const MameGesso& e) { return (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; }

// An actor target wins over the fixed point, so a moving target is followed at its present
// position.
const Vec& squidChaseTarget(const MameGesso& e) {
  return e.mPathNodeTargetActor != nullptr ? e.mPathNodeTargetActor->mPosition : e.mPathNodeTargetPoint;
}

// The velocity of a jump to `target` that starts upward at `upSpeed` under the current gravity.
Vec squidJumpVelocityTo(const MameGesso& e, const Vec& target, float upSpeed) {
  const float to[3] = {target.x, target.y, target.z};
  const float from[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
  float v[3];
  calcJumpVelocity(to, from, upSpeed, e.getGravity(), kSquidFallFloor, v);
  return {v[0], v[1], v[2]};
}

}  // namespace

MameGessoParams::MameGessoParams(const char* path) : TMarchEnemyParams(path, false) {
  // The base is told not to load, because the parameters declared in this class do not exist yet
  // while the base constructor runs. The ranges are copies of loaded values and so have to be
  // refreshed after load().
  load();
  refreshRanges();
}

// ---- manager ------------------------------------------------------------------------------------

MameGessoManager::MameGessoManager(const char* name) : TMinorEnemyManager(name) {}

MameGessoManager::~MameGessoManager() = default;

void MameGessoManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  // A failed allocation leaves mParams null; the squid's code therefore carries a fallback beside
  // its parameter reads.
  if (mParams == nullptr) mParams = new (std::nothrow) MameGessoParams();
}

void MameGessoManager::afterLoad() { EnemyManager::afterLoad(); }

void MameGessoManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  const MameGessoParams* params = getMameGessoParams();
  if ((passFlags & 0x1u) != 0 && params != nullptr) {
    const std::int32_t interval = params->mSLGenerateInterval.get();
    for (std::uint32_t i = 0; i < mCount; ++i) {
      auto* squid = dynamic_cast<MameGesso*>(mActors[i]);
      // Only a squid that is dead and was placed by the scene counts; one spawned in play keeps
      // mScenePlaced at 0 and is not revived here.
      if (squid == nullptr || (squid->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 || squid->mScenePlaced == 0) continue;
      // The count runs on from the random start drawn in reset(). With an interval of 300 and a
      // start of 120, the squid returns on the 181st counted pass, when the counter reaches 301.
      // reset() then draws a new start for the next death.
      if (++squid->mRespawnCounter > interval) {
        squid->reset();
        traceEnemy5Event(*squid, "respawn");
      }
    }
  }
  EnemyManager::perform(passFlags, context);
}

TGenericEnemy* MameGessoManager::createEnemy() {
  return makeWhole<MameGesso>();
}

// ---- the squid ----------------------------------------------------------------------------------

MameGesso::MameGesso(const char* name) : TMarchEnemy(name) {}

MameGesso::~MameGesso() = default;

void MameGesso::load(ZSPInputStream& stream) {
  TGenericEnemy::load(stream);
  // A refused record leaves mScenePlaced at 0, so the manager's respawn count passes this squid
  // by.
  if (mRecordRefused) return;
  mScenePlaced = 1;
  // reset() moves the squid to mHome, so init() must have recorded that position by now.
  reset();
}

void MameGesso::createModel() {
  // Each part is made only if it is still missing, so a repeated call keeps the existing keeper
  // and model.
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create("default.bmd", 3);
}

void MameGesso::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kSquidBehaviour;
  // This has to follow the base init, which installs the walk-start nerve as the default. reset()
  // returns to the default nerve, so this line also makes a respawned squid begin with a hop.
  mSpine->initNerve(MameGessoNerveHop::get());
  const auto* own = dynamic_cast<const MameGessoManager*>(getMinorManager());
  // Stays null when the manager is of another kind or has no block; the nerves then use their
  // built-in numbers.
  mParamsCache = own != nullptr ? own->getMameGessoParams() : nullptr;
  // Two triangles make the square platform. The count test keeps a second init from allocating
  // again.
  if (mPlatform.triangleCount() == 0) mPlatform.allocTriangles(2, 0, 0, nullptr);
  mHitFlags |= kHitNoCheck;
  mHome = mPosition;
}

void MameGesso::reset() {
  TMarchEnemy::reset();
  const std::int32_t interval = mParamsCache != nullptr ? mParamsCache->mSLGenerateInterval.get() : 300;
  // A random share of the interval spreads out the respawns of squids that die together: a draw of
  // 0.4 with an interval of 300 starts the count at 120.
  mRespawnCounter = static_cast<std::int32_t>(gameRandUnit() * static_cast<float>(interval));
  mFloatOffset = 0.0f;
  mFollowRail = 1;
  // Overrides whatever position the last life ended at. The squid starts 20 units above home and
  // drops onto it.
  mPosition = mHome;
  mPosition.y += 20.0f;
}

void MameGesso::control() {
  TMarchEnemy::control();
  // Pins the floating squid after the base step has moved it, so gravity and ground checks cannot
  // shift it. The actor sits mFloatOffset below the water line; with a base height of 100 and an
  // offset of 80 its own height is 20, while the model is drawn higher.
  if (inNerve(MameGessoNervePlatform::get())) mPosition.y = mBaseHeight - mFloatOffset;
}

void MameGesso::setModelBaseMtx() {
  if (!inNerve(MameGessoNervePlatform::get())) {
    TMinorEnemy::setModelBaseMtx();
    return;
  }
  // While a holder supplies the matrix, the floating placement below must not overwrite it.
  if (calcHeldMatrix()) return;
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  model->mScale = mScale;
  // Adding mFloatOffset cancels the subtraction in control(), so the model is drawn at mBaseHeight
  // + mSink. With a base height of 100 and a sink of -20 it appears at 80, although the actor
  // itself is at 20.
  makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y + mSink + mFloatOffset, mPosition.z,
                  degToAngle16(mRotation.x), degToAngle16(mRotation.y), degToAngle16(mRotation.z));
}

float MameGesso::getGravity() const {
  if (mParamsCache != nullptr) {
    // The nerve decides the gravity, so a jump velocity must be worked out in the nerve that will
    // fly it: squidJumpVelocityTo() asks this method.
    if (inNerve(MameGessoNervePlatform::get())) return mParamsCache->mSLJumpWanderGravityY.get();
    if (inNerve(MameGessoNerveThrown::get())) return mParamsCache->mSLThrownGravityY.get();
  }
  return TLiveActor::getGravity();
}

const char* const* MameGesso::getAnmSoundTable() const {
  // Indexed by the kAnm values: entry 2 belongs to kAnmFloatStart, 9 to kAnmLandWater, 12 to
  // kAnmHopWater, 13 to kAnmKnocked and 18 to kAnmFloatEnd. A changed animation number needs its
  // entry moved too.
  static const char* const kTable[19] = {
      nullptr, nullptr, "/scene/mameGesso/bas/mamegeso_land2.bas", nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, "/scene/mameGesso/bas/mamegeso_run_end2.bas", nullptr, nullptr,
      "/scene/mameGesso/bas/mamegeso_run_start2.bas", "/scene/mameGesso/bas/mamegeso_turn1.bas", nullptr, nullptr,
      nullptr, nullptr, "/scene/mameGesso/bas/mamegeso_water_return1.bas",
  };
  return kTable;
}

void MameGesso::kill() {
  // Being killed does not remove the squid directly: the current nerve decides which reaction is
  // pushed. A squid that is neither hopping, resting nor stunned ignores the call.
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  const bool hopping = inNerve(MameGessoNerveHop::get());
  if (mQuickDeath != 0 && hopping) {
    mSpine->pushNerve(TMinorEnemyNerveDie::get());
    return;
  }
  if (hopping || inNerve(MameGessoNerveRest::get())) {
    // The hit reaction plays first, then the tumble.
    mSpine->pushNerve(MameGessoNerveKnocked::get());
    mSpine->pushNerve(MameGessoNerveHit::get());
    return;
  }
  // Stunned, the stun starts over after the hit.
  if (isStunned()) mSpine->pushNerve(MameGessoNerveHit::get());
}

// A stunned squid can be picked up: the player's take is the only way into the held nerve.
bool MameGesso::canBeTaken(HitActor*, std::uint32_t) { return isStunned(); }

void MameGesso::hitByWater(HitActor*) {
  // Other nerves ignore water, so a steady spray cannot restart the tumble or disturb a squid that
  // is already stunned or floating.
  if (inNerve(MameGessoNerveHop::get()) || inNerve(MameGessoNerveRest::get()))
    mSpine->pushNerve(MameGessoNerveKnocked::get());
}

void MameGesso::onTaken(HitActor*) {
  if (!inNerve(MameGessoNerveHeld::get())) mSpine->pushNerve(MameGessoNerveHeld::get());
}

void MameGesso::onReleased() {
  // The held nerve clears the stun when the squid wakes in the player's hands, so a release after
  // that is not turned into a throw.
  if (isStunned() && !inNerve(MameGessoNerveThrown::get())) mSpine->pushNerve(MameGessoNerveThrown::get());
}

void MameGesso::startFreeze() {
  mFamilyFlag1 = 1;
  changeBck(kAnmStunned);
}

void MameGesso::setWaitAnm() {
  changeBck(isOnWater() ? kAnmWaitWater : kAnmWait);
  // Also undoes the lower body height that the platform nerve sets, since that nerve leads back to
  // rest.
  mBodyHeight = kSquidWaitHeight;
}

void MameGesso::touchRuvio() {
  // A stunned or floating squid is harmless to touch; in the other nerves contact is reported to
  // the player.
  if (isStunned()) return;
  if (!inNerve(MameGessoNervePlatform::get())) sendPlayerMessage(this, kSquidMsgContact);
}

bool MameGesso::isAttackable(std::uint32_t message) {
  // Remembered for the hit nerve, which picks its animation from it. It must be set before the
  // early return and before kill() pushes that nerve.
  mNotAStomp = message != kSquidMsgHipDrop ? 1 : 0;
  if (message == kSquidMsgHipDrop && inNerve(MameGessoNerveHop::get())) {
    mSpine->pushNerve(TMinorEnemyNerveDie::get());
    traceEnemy5Event(*this, "stomped");
    return false;
  }
  return true;
}

// Refuses only during the grounded part of a hop, the wind-up and the landing; in the air or in
// another nerve the squid can be pushed.
bool MameGesso::canBePushed(const TLiveActor*) const { return !(inNerve(MameGessoNerveHop::get()) && !squidAirborne(*this)); }

// Tied to the animation and not to the nerve, so the squid does not count while it is still
// settling (kAnmFloatStart) or already getting up (kAnmFloatEnd).
bool MameGesso::isCarriedLoad(const TNerveBase*) const { return mCurBckIndex == kAnmFloat; }

bool MameGesso::hasTalkData() const {
  return isStunned() && holderActor() == nullptr && (mLiveFlag & LIVE_DEAD) == 0;
}

void MameGesso::placePlatform() {
  // The centre comes from the best source at hand: the joint matrix, else the model's base matrix,
  // else the actor's position.
  Vec at = mPosition;
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    const Z3DModelInstance* model = mAnmModel->mModel;
    if (model->mJointMatrices != nullptr && model->mModel != nullptr && model->mModel->mJointCount > kSquidPlatformJoint) {
      at = mtxTranslation(model->mJointMatrices[kSquidPlatformJoint]);
    } else {
      at = mtxTranslation(model->mBaseMatrix);
    }
  }
  const float top = at.y + kPlatformTop;
  const float scale = mParamsCache != nullptr ? mParamsCache->mSLCollisionScale.get() : 1.0f;
  // Half the side of the square. A collision scale of 1, an attack radius of 50 and a body scale
  // of 1 give a platform 100 units wide.
  const float a = scale * mAttackRadius * mBodyScale;
  mCorners[0] = {at.x + a, top, at.z - a};
  mCorners[1] = {at.x + a, top, at.z + a};
  mCorners[2] = {at.x - a, top, at.z + a};
  mCorners[3] = {at.x - a, top, at.z - a};
  // The corners are already stored at this point, so platformCorners() is current even when no
  // triangles can be entered.
  if (TMapCollisionGrid::current() == nullptr || mPlatform.triangleCount() < 2) return;
  auto v = [](const Vec& p) { return TMapVec{p.x, p.y, p.z}; };
  // Both triangles are wound so that their normals point up (right-hand rule) and share the
  // diagonal between corners 0 and 2. Another vertex order would turn the surface to face down.
  mPlatform.setTriangle(0, v(mCorners[2]), v(mCorners[1]), v(mCorners[0]));
  mPlatform.setTriangle(1, v(mCorners[0]), v(mCorners[3]), v(mCorners[2]));
}

// ---- nerves -------------------------------------------------------------------------------------

bool MameGessoNerveHop::execute(TSpineBase* spine) const {
  // The animation index serves as the phase of the hop: wind-up (kAnmHop or kAnmHopWater),
  // kAnmFall in flight, then a landing animation whose end hands over to rest.
  MameGesso& e = mameGessoOf(spine);
  const MameGessoParams* params = e.mParamsCache;
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(e, "hop");
    e.changeBck(e.isOnWater() ? MameGesso::kAnmHopWater : MameGesso::kAnmHop);
  }
  const std::int32_t anm = e.mCurBckIndex;
  if (anm == MameGesso::kAnmHop || anm == MameGesso::kAnmHopWater) {
    if (e.isAnmEnd(kAnmBck)) e.changeBck(MameGesso::kAnmFall);
    // Leaves the ground only once the wind-up is past frame 26. Setting the airborne flag below
    // keeps the leap from being launched again on the next step.
    if (!squidAirborne(e) && e.getAnmFrameValue(kAnmBck) > kSquidHopFrame) {
      if (e.isOnWater()) e.splashIntoWater();
      Vec velocity;
      if (e.mFollowRail != 0) {
        // The next node has to be chosen first, because the velocity below is aimed at
        // squidChaseTarget().
        e.goToNextGraphNode();
        velocity = squidJumpVelocityTo(e, squidChaseTarget(e), params != nullptr ? params->mSLJumpWanderSpeed.get() : 15.0f);
        e.mPosition.y += 10.0f;
      } else {
        Vec d = vec3Sub(squidChaseTarget(e), e.mPosition);
        d.y = 0.0f;
        // Exactly above or below the target there is no horizontal direction; the nudge picks +x,
        // so the normalised vector is not zero.
        if (d.x == 0.0f && d.z == 0.0f) d.x += 1.0f;
        d = vec3NormalisedOrZero(d);
        const float dist = params != nullptr ? params->mSLReturnJumpDist.get() : 200.0f;
        // The way back is made of hops of fixed length at the same height: with a distance of 200
        // a target 1000 units off takes about five.
        const Vec point = {e.mPosition.x + d.x * dist, e.mPosition.y, e.mPosition.z + d.z * dist};
        velocity = squidJumpVelocityTo(e, point, params != nullptr ? params->mSLReturnJumpSp.get() : 10.0f);
        e.mPosition.y += 2.0f;
      }
      e.mVelocity = velocity;
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
      traceEnemy5Event(e, "leap");
    }
  }
  if (e.mFollowRail != 0) {
    // On the ground the squid walks to its node and stands still once there; in the air kind 3
    // only turns it, leaving the flight to the leap's velocity.
    if (!(e.isNearCurPathNode() && !squidAirborne(e))) e.walkByKind(squidAirborne(e) ? 3 : 2, 1.0f);
  } else {
    // Reaching the node ends the straight return, and the next leap follows the rail again.
    if (e.isNearCurPathNode()) e.mFollowRail = 1;
    if ((e.mLiveFlag & TLiveActor::LIVE_CLIPPED) != 0) {
      // Out of view on its way back: gone without a reward.
      e.mLiveFlag |= squidFlag(kSquidNoRewardEurope);
      e.mSpine->setNerve(TMinorEnemyNerveDie::get());
      return false;
    }
    e.walkByKind(3, 1.0f);
  }
  if (squidAirborne(e)) return false;
  if (e.mCurBckIndex == MameGesso::kAnmFall) {
    if (e.isOnWater()) {
      e.changeBck(MameGesso::kAnmLandWater);
      e.splashIntoWater();
    } else {
      e.changeBck(MameGesso::kAnmLand);
    }
    // The landing animation has just begun, so its end is tested from the next step on.
    return false;
  }
  if (e.mCurBckIndex != MameGesso::kAnmHop && e.mCurBckIndex != MameGesso::kAnmHopWater && e.isAnmEnd(kAnmBck)) {
    spine->pushNerveAfter(MameGessoNerveRest::get());
    return true;
  }
  return false;
}

bool MameGessoNerveRest::execute(TSpineBase* spine) const {
  MameGesso& e = mameGessoOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(e, "rest");
    e.setWaitAnm();
  }
  const MameGessoParams* params = e.mParamsCache;
  const std::int32_t wait = params == nullptr ? 0
                            : e.isOnWater()   ? params->mSLWaitTimeInWater.get()
                                              : params->mSLWaitTimeOnGround.get();
  // Both the animation and the wait must be over. Index 3 on the ground with a wait of 50 gives 3
  // * 10 + 50 = 80, so step 81 is the earliest exit.
  if (!e.isAnmEnd(kAnmBck) || spine->getStep() <= static_cast<std::int32_t>(e.mManagerIndex) * kSquidRestPerIndex + wait)
    return false;
  spine->pushNerveAfter(MameGessoNerveHop::get());
  return true;
}

bool MameGessoNerveKnocked::execute(TSpineBase* spine) const {
  MameGesso& e = mameGessoOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(e, "knocked");
    // Only the horizontal speed is dropped; a squid hit in flight falls straight down.
    e.mVelocity.x = 0.0f;
    e.mVelocity.z = 0.0f;
    e.changeBck(MameGesso::kAnmKnocked);
  }
  // Touching down on water cuts the tumble short, whereas on land the animation has to finish
  // first.
  if (!squidAirborne(e) && e.isOnWater()) {
    spine->pushNerveAfter(MameGessoNervePlatform::get());
    return true;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  if (e.mCurBckIndex == MameGesso::kAnmKnocked && squidAirborne(e)) e.changeBck(0);
  if (squidAirborne(e)) return false;
  // The cast gives both branches a common pointer type, as the two nerve classes do not convert to
  // each other.
  spine->pushNerveAfter(e.isOnWater() ? static_cast<const TNerveBase*>(MameGessoNervePlatform::get())
                                      : MameGessoNerveStunned::get());
  return true;
}

bool MameGessoNerveStunned::execute(TSpineBase* spine) const {
  MameGesso& e = mameGessoOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) traceEnemy5Nerve(e, "stunned");
  // The stun is applied on steps 0 to 2, and the timing below starts only after that.
  if (step < 3) {
    e.startFreeze();
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  const TMinorEnemyParams* params = e.getMinorParams();
  const std::int32_t wait = params != nullptr ? params->mSLFreezeWait.get() : 300;
  if (e.mCurBckIndex == MameGesso::kAnmStunned) {
    // Getting up is a separate phase in which mFamilyFlag1 is still set, so the squid can be taken
    // until the animation ends.
    if (step > wait) e.changeBck(MameGesso::kAnmGetUp);
    return false;
  }
  if (e.mCurBckIndex != MameGesso::kAnmGetUp) return false;
  const Vec d = vec3Sub(squidChaseTarget(e), e.mPosition);
  // Carried or thrown more than 300 units from its target, the squid returns by straight hops
  // before it uses the rail again.
  if (std::sqrt(vec3Dot(d, d)) > kSquidFarFromTarget) e.mFollowRail = 0;
  spine->pushNerveAfter(MameGessoNerveRest::get());
  e.mFamilyFlag1 = 0;
  return true;
}

bool MameGessoNerveHit::execute(TSpineBase* spine) const {
  MameGesso& e = mameGessoOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(e, "hit");
    // A stunned squid has its own reaction. Otherwise mNotAStomp, stored by isAttackable(),
    // chooses between the tumble and the squashed look.
    const std::int32_t anm = e.mCurBckIndex == MameGesso::kAnmStunned ? MameGesso::kAnmRecoverHit
                             : e.mNotAStomp != 0                       ? MameGesso::kAnmKnocked
                                                                       : MameGesso::kAnmStompHit;
    e.changeBck(anm);
  }
  // Names no successor: kill() has already put the knocked nerve beneath this one, or the
  // interrupted stun resumes.
  return e.isAnmEnd(kAnmBck);
}

bool MameGessoNerveHeld::execute(TSpineBase* spine) const {
  MameGesso& e = mameGessoOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(e, "held");
    if (!e.isStunned()) return true;
  }
  const std::int32_t pickUp = e.mParamsCache != nullptr ? e.mParamsCache->mSLPickUpTime.get() : 100;
  if (!e.isAnmEnd(kAnmBck) || spine->getStep() <= pickUp) return false;
  // Must come before touchRuvio(), which returns at once for a stunned squid. Once awake, it hurts
  // the player who holds it.
  e.mFamilyFlag1 = 0;
  e.touchRuvio();
  return true;
}

bool MameGessoNerveThrown::execute(TSpineBase* spine) const {
  MameGesso& e = mameGessoOf(spine);
  if (spine->getStep() == 0) {
    traceEnemy5Nerve(e, "thrown");
    const MameGessoParams* params = e.mParamsCache;
    const float rate = params != nullptr ? params->mSLThrownRateXZ.get() : 0.5f;
    const TRuvio* player = getPlayerActor();
    const float speed = player != nullptr ? player->mForwardSpeed : 0.0f;
    const float yaw = gPlayerFacing != nullptr ? angle16ToDeg(*gPlayerFacing) : 0.0f;
    // The throw follows the player's facing and running speed. A speed of 20 at a yaw of 90
    // degrees with a rate of 0.5 gives x = 10 and z = 0; the upward part does not depend on the
    // run.
    e.mVelocity = {sinDegTable(yaw) * speed * rate, params != nullptr ? params->mSLThrownVY.get() : 50.0f,
                   cosDegTable(yaw) * speed * rate};
    e.mPosition.y += 2.0f;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    return false;
  }
  if (squidAirborne(e)) return false;
  if (e.isOnWater()) {
    spine->pushNerveAfter(MameGessoNervePlatform::get());
    return true;
  }
  // The test keeps the landing animation from being restarted on each step, which would never let
  // it end.
  if (e.mCurBckIndex != MameGesso::kAnmThrownLand) e.changeBck(MameGesso::kAnmThrownLand);
  if (!e.isAnmEnd(kAnmBck)) return false;
  e.mFamilyFlag1 = 0;
  return true;
}

bool MameGessoNervePlatform::execute(TSpineBase* spine) const {
  MameGesso& e = mameGessoOf(spine);
  const std::int32_t step = spine->getStep();
  const bool swimmer = isPlayerInWater();
  // To a swimming player the squid is a body with a larger hit size; to others it is a surface to
  // stand on, with its hit checks off.
  if (swimmer) {
    e.mCurBodyScale = MameGesso::kSwimmerHitScale * e.mBaseBodyScale;
    e.scaleHitSize();
    e.mHitFlags &= ~HitActor::kHitNoCheck;
  } else {
    e.mHitFlags |= HitActor::kHitNoCheck;
  }
  if (step == 0) {
    traceEnemy5Nerve(e, "platform");
    e.changeBck(MameGesso::kAnmFloatStart);
    e.mHitFlags |= HitActor::kHitNoCheck;
    e.mBodyHeight = kSquidFloatHeight;
    e.placePlatform();
    e.splashIntoWater();
    e.mSink = 0.0f;
    // The ground height at entry is kept as the water line, since control() overwrites the actor's
    // own height from now on.
    e.mBaseHeight = e.mGroundHeight;
    e.mFloatOffset = MameGesso::kFloatOffset;
  }
  if (e.mCurBckIndex == MameGesso::kAnmFloatStart && e.isAnmEnd(kAnmBck)) e.changeBck(MameGesso::kAnmFloat);
  const std::int32_t recover = e.mParamsCache != nullptr ? e.mParamsCache->mSLObjectRecoverTime.get() : 1000;
  if (step <= recover) {
    // Sinks one unit per step and stops at -20, so the model is fully down after 20 steps. After
    // the recover time it rises at the same rate to 0.
    e.mSink = std::fmax(e.mSink - 1.0f, MameGesso::kMaxSink);
  } else {
    e.mSink = std::fmin(e.mSink + 1.0f, 0.0f);
    if (e.isAnmEnd(kAnmBck)) {
      if (e.mCurBckIndex == MameGesso::kAnmFloat) {
        e.changeBck(MameGesso::kAnmFloatEnd);
      } else if (e.mCurBckIndex == MameGesso::kAnmFloatEnd) {
        e.placePlatform();
        e.mHitFlags &= ~HitActor::kHitNoCheck;
        // Height and offset change together: the actor moves from mBaseHeight - 80 up to
        // mBaseHeight as the offset drops to 0, so the model does not jump when the normal
        // placement takes over.
        e.mPosition.y = e.mBaseHeight;
        e.mFloatOffset = 0.0f;
        spine->pushNerveAfter(MameGessoNerveRest::get());
        traceEnemy5Event(e, "recover");
        return true;
      }
    }
  }
  // The triangles count for one frame only and are entered again on each step. Step 0 has already
  // placed them, and a swimmer gets none.
  if (!swimmer && step != 0) e.placePlatform();
  return false;
}

// ---- factory makers -----------------------------------------------------------------------------

TNameRef* makeMameGessoManager(const char* defaultName) { return new (std::nothrow) MameGessoManager(defaultName); }

TNameRef* makeMameGesso(const char* defaultName) {
  return makeWhole<MameGesso>(defaultName);
}
