/*
 * Drives a walking bomb as a spine of nerves: fall, walk, then fuse and explosion, with stopped,
 * held and thrown pushed over whatever is running. control() counts mBombTimer and, when it runs
 * out, clears mFamilyFlag1 and pushes the fuse nerve, unless the stopped nerve is current, which
 * polls that flag itself. hitByWater, onTaken, onReleased and meet go through interrupt(), which
 * keeps the running nerve to resume, whereas kill and checkFallOut use startExplode(), which
 * throws the stack away. The explode nerve grows the hit size to mBlastTarget before it marks the
 * bomb dead. The manager supplies the parameter block, the two models and the shared coin count.
 */
#include "Enemy/BombHei.h"

#include <cmath>
#include <new>

#include "Camera/CameraQuake.h"
#include "Enemy/EffectObj.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/region.h"

namespace {

constexpr char kBombParamsPath[] = "/enemy/bombhei.prm";
constexpr char kBombTraceFamily[] = "enemy6";
constexpr char kBombModel[] = "nejibomb_model1.bmd";
constexpr char kBombDownModel[] = "downnejibomb_model1.bmd";
constexpr std::uint32_t kBombModelLoadFlags = 0x10230000;
constexpr std::uint32_t kBombDownModelLoadFlags = 0x10210000;
constexpr std::uint32_t kBombDownModelFlags = 3;

// Live-flag bits above the whole-frame bit, by their European numbers.
constexpr std::uint32_t kBombDyingFlag = 0x8;
// These two go through bombFlagOf before they touch mLiveFlag, since their position depends on the
// region; kBombDyingFlag is used as it stands.
constexpr std::uint32_t kBombFatalEurope = 0x20000;
constexpr std::uint32_t kBombNoRewardEurope = 0x40000;
constexpr std::uint32_t kBombPlayerKind = 0x80000001;
constexpr std::uint16_t kBombDrowningKind = 2048;
constexpr std::uint16_t kBombSandKind = 1793;

constexpr std::uint32_t kBombMsgGhostHit = 0;
constexpr std::uint32_t kBombMsgBlast = 10;
constexpr std::uint32_t kBombMsgHide = 11;

constexpr std::int32_t kBombFuseTickEvery = 40;
constexpr std::int32_t kBombFuseJoint = 1;
constexpr std::uint8_t kBombOwnedParticle = 1;
// The stopped bomb lies still from this frame of its fall and flickers its fuse from the other.
constexpr float kBombLieStillFrame = 60.0f;
constexpr float kBombFlickerFrame = 10.0f;
// Steps a relit stopped bomb sparks at least before it blows.
constexpr std::int32_t kBombRelitSteps = 150;
constexpr std::int32_t kBombThrownHitStep = 120;
constexpr float kBombThrowLift = 2.0f;
constexpr float kBombCoinSpeed = 20.0f;
constexpr float kBombEffectFrame = 2.0f;
constexpr std::int32_t kBombQuake = 6;
constexpr std::int32_t kBombRumble = 21;
constexpr std::int32_t kBombRumbleLoops = 5;
constexpr std::uint32_t kBombWaterHitPause = 20;
constexpr float kBombWaterColumnScale = 2.0f;
constexpr float kBombSandColumnScale = 0.7f;
// Bits of the stage director's flags under which the stage is being left.
constexpr std::uint16_t kBombStageLeaving = 0xF;

// Indexed by the kAnm values, so the rows must keep the order of that enum. A null row is an
// animation without a sound file.
const char* const kBombSoundTable[BombHei::kAnmCount] = {
    "/scene/bombhei/bas/downnejibomb_down1.bas",
    nullptr,
    nullptr,
    "/scene/bombhei/bas/nejibomb_land1.bas",
    nullptr,
    nullptr,
    "/scene/bombhei/bas/nejibomb_stop_down1.bas",
};

std::uint32_t bombFlagOf(std::uint32_t europeanBit) { return TGenericEnemy::regionalLiveFlag(europeanBit); }

// The cast is unchecked: these nerves may run only on the spine of a BombHei.
BombHei& bombOf(TSpineBase* spine) { return *static_cast<BombHei*>(spine->getOwner()); }

void bombSetBckRate(TLiveActor& actor, float rate) {
  if (actor.mAnmModel != nullptr) actor.mAnmModel->setAnmRate(rate, kAnmBck);
}

// True when at least one of the four low stage bits is set; without a director the stage counts as
// staying.
bool bombStageBeingLeft() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr && (director->mStageFlags & kBombStageLeaving) != 0;
}

}  // namespace

// With a range of 300, a body scale of 1 and an attack radius of 60 the target is 5: a body five
// times its size has a radius of 300.
float blastTargetScale(float range, float bodyScale, float attackRadius) {
  const float radius = attackRadius > 0.0f ? attackRadius : 1.0f;
  return range * bodyScale / radius;
}

// May be called again for the same actor: a keeper with room for two is kept, and a slot that
// already holds a model is not made anew. init and createModel both rely on this.
void createPairOfModels(TLiveActor& actor, std::uint32_t firstFlags, std::uint32_t secondFlags, TAnmModel* models[2],
                        TActorManagerBase* manager) {
  if (manager == nullptr) manager = actor.mManager;
  if (manager == nullptr) return;
  if (actor.mModelKeeper == nullptr || actor.mModelKeeper->mCapacity < 2) {
    auto* keeper = new (std::nothrow) TAnmModelKeeper(manager, 2);
    // The old keeper is not touched until the new one exists, so a failed allocation leaves the
    // actor with the model it had.
    if (keeper == nullptr) return;
    delete actor.mModelKeeper;
    // The pointers into the old keeper are cleared with it. The null slots also make both
    // createByIndex calls below run against the new keeper.
    actor.mAnmModel = nullptr;
    models[0] = models[1] = nullptr;
    actor.mModelKeeper = keeper;
  }
  if (models[0] == nullptr) models[0] = actor.mModelKeeper->createByIndex(0, firstFlags);
  if (models[1] == nullptr) models[1] = actor.mModelKeeper->createByIndex(1, secondFlags);
  if (models[0] != nullptr) actor.mAnmModel = models[0];
}

// ---- parameters ---------------------------------------------------------------------------------

BombHeiParams::BombHeiParams(const char* path) : TMarchEnemyParams(path, false) {
  // Loading waits for this body because the member parameters are constructed, with their
  // defaults, after the base constructor. Values read any earlier would be overwritten by those
  // defaults.
  load();
  refreshRanges();
}

// ---- the bomb -----------------------------------------------------------------------------------

BombHei::BombHei(const char* name) : TMarchEnemy(name) { mTraceFamily = kBombTraceFamily; }

BombHei::~BombHei() = default;

BombHeiManager* BombHei::getBombManager() const { return dynamic_cast<BombHeiManager*>(getEnemyManager()); }

bool BombHei::isExploding() const { return mSpine->getCurrentNerve() == BombHeiNerveExplode::get(); }
bool BombHei::isFalling() const { return mSpine->getCurrentNerve() == BombHeiNerveFall::get(); }
bool BombHei::isThrown() const { return mSpine->getCurrentNerve() == BombHeiNerveThrown::get(); }
bool BombHei::isHeld() const { return mSpine->getCurrentNerve() == BombHeiNerveHeld::get(); }
bool BombHei::isBurning() const { return mSpine->getCurrentNerve() == BombHeiNerveFuse::get(); }

void BombHei::trace(const char* event) const { traceEvent(event, mPosition); }

void BombHei::interrupt(const TNerveBase* nerve) { mSpine->pushNerve(nerve); }

// Unlike interrupt, this forgets the nerves waiting on the stack, so no interrupted walk or fuse
// comes back after the blast. The default nerve goes behind the explosion to give the spine
// something to continue with.
void BombHei::startExplode() {
  mSpine->clearStack();
  mSpine->setNerve(BombHeiNerveExplode::get());
  if (const TNerveBase* def = mSpine->getDefaultNerve()) mSpine->pushNerveAfter(def);
}

void BombHei::init(TActorManagerBase* manager) {
  createPairOfModels(*this, 0, kBombDownModelFlags, mModels, manager);
  TMarchEnemy::init(manager);
  // Set after the base init, so these values stand whatever the base wrote there.
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviourInit;
  const BombHeiManager* own = getBombManager();
  mParams = own != nullptr ? own->getBombParams() : nullptr;
  if (mSpine != nullptr) mSpine->initNerve(BombHeiNerveFall::get());
}

void BombHei::createModel() {
  createPairOfModels(*this, 0, kBombDownModelFlags, mModels);
  drawModel(0);
}

void BombHei::drawModel(std::uint8_t which) {
  mDrawnModel = which;
  // An index without a model leaves the body drawn before in place, although mDrawnModel still
  // records the request.
  if (which < 2 && mModels[which] != nullptr) mAnmModel = mModels[which];
}

void BombHei::reset() {
  TMarchEnemy::reset();
  mBombTimer = 0;
  mTakenByRuvio = 0;
  mFamilyFlag1 = 0;
  mCarriable = 1;
  drawModel(0);
}

void BombHei::setFusePattern(std::int32_t pattern, float rate) {
  mFusePattern = pattern;
  mFuseFrame = 0.0f;
  mFuseRate = rate;
  // Pattern, frame and rate are recorded before this test, so the nerves that read them work the
  // same for a bomb without its normal model.
  if (mModels[0] == nullptr) return;
  mModels[0]->setBtpByIndex(pattern);
  mModels[0]->setAnmRate(rate, kAnmBtp);
}

void BombHei::setUnlitLook() {
  drawModel(0);
  changeBck(kAnmFall);
  setFusePattern(kFuseUnlit, 0.0f);
}

void BombHei::tickFuse() {
  // The frame is cut to a whole number first: at rate 1 the tick sounds at frames 0, 40, 80 and so
  // on, which means at once when setFusePattern has just put the frame back to 0.
  if (static_cast<std::int32_t>(mFuseFrame) % kBombFuseTickEvery == 0) startMapObjSoundAt(kSoundTick, mPosition);
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  // The spark is bound to the matrix of joint 1, so the model, its matrices and that joint must
  // all exist. The tick sound above does not depend on them.
  if (gParticleManager == nullptr || model == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr ||
      kBombFuseJoint >= model->mModel->mJointCount) {
    return;
  }
  gParticleManager->emitAndBindToMtx(kFuseParticle, model->mJointMatrices[kBombFuseJoint], kBombOwnedParticle, this);
}

void BombHei::control() {
  TMarchEnemy::control();
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  // Advances the counter that tickFuse and the stopped nerve read. A rate of 0 holds it still.
  mFuseFrame += mFuseRate;
  const TNerveBase* current = mSpine->getCurrentNerve();
  // Time spent falling, thrown, exploding or in a block does not count towards the fuse. Walking,
  // lying stopped and being held do count.
  if (current == BombHeiNerveFall::get() || current == BombHeiNerveThrown::get() ||
      current == BombHeiNerveExplode::get() || current == TMinorEnemyNerveBlock::get()) {
    return;
  }
  const std::int32_t bombTime = mParams != nullptr ? mParams->mSLBombTime.get() : 1000;
  // The increment comes before the comparison: with a time of 1000 the first 1000 counted steps
  // return here and the 1001st lights the fuse.
  if (++mBombTimer <= bombTime) return;
  mFamilyFlag1 = 0;
  mBombTimer = 0;
  // A stopped bomb gets no new nerve. Clearing mFamilyFlag1 above is the signal: the stopped nerve
  // finds isStopped() false on its next run and starts sparking by itself.
  if (current == BombHeiNerveStopped::get()) {
    trace("relit");
    return;
  }
  trace("fuse-lit");
  interrupt(BombHeiNerveFuse::get());
}

void BombHei::kill() {
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  mHitPoints = 1;
  // A kill during the blast must not restart it, because step 0 of the explode nerve would replay
  // the defeat, the quake and the rumble.
  if (!isExploding()) startExplode();
  mLiveFlag |= LIVE_KILLED;
}

float BombHei::getGravity() const {
  // Only a thrown bomb uses the gravity from the parameters, so the arc of a throw can be tuned
  // without changing how a bomb drops in.
  if (isThrown()) return mParams != nullptr ? mParams->mSLThrownGravityY.get() : 1.5f;
  return mGravity;
}

const char* const* BombHei::getAnmSoundTable() const { return kBombSoundTable; }

void BombHei::dropCarriedItem() {
  // The flag is set in onTaken and stays until reset, so a bomb the player has put down again
  // still owes its coin.
  if (mTakenByRuvio != 1) return;
  BombHeiManager* manager = getBombManager();
  if (manager == nullptr || !manager->takeCoin()) return;
  if (gpItemManager == nullptr) return;
  Item* coin = gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y, mPosition.z, kCoinKind, true);
  if (coin == nullptr) return;
  coin->mPosition.y = mPosition.y;
  const Vec* player = currentPlayerPosition();
  // The direction is normalised in three dimensions, then its height is dropped in favour of a
  // fixed upward speed. For (0.6, 0, 0.8) the coin leaves with (12, 20, 16); without a player it
  // goes straight up at 20.
  const Vec d = vec3NormalisedOrZero(player != nullptr ? vec3Sub(*player, mPosition) : Vec{0.0f, 0.0f, 0.0f});
  coin->mVelocity = {d.x * kBombCoinSpeed, kBombCoinSpeed, d.z * kBombCoinSpeed};
  coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  traceDrop("coin", *coin);
}

void BombHei::hitByWater(HitActor*) {
  // Only a landing or walking bomb is knocked over; a burning fuse is not put out.
  if (mCurBckIndex != kAnmLand && mCurBckIndex != kAnmWalk) return;
  // Once pushed, the stopped nerve changes the animation to kAnmStopDown, which fails the test
  // above, so further water neither pushes it again nor restarts the pause.
  if (mHitPoints == 0) {
    trace("knocked-over");
    interrupt(BombHeiNerveStopped::get());
  }
  mWaterHitTimer = kBombWaterHitPause;
}

void BombHei::leaveBlock() {
  // It vanishes with the block: the base's kill then finds it dead and leaves the blast out.
  mLiveFlag |= LIVE_DEAD;
  mHitFlags |= kHitNoCheck;
  dropCarriedItem();
  trace("out-of-block");
  TMinorEnemy::leaveBlock();
}

void BombHei::onTaken(HitActor* holder) {
  // A second call while the held nerve is current would stack another copy of it.
  if (isHeld()) return;
  // The cannon holds bombs too; only the player as holder earns the coin.
  if (holder != nullptr && holder->mActorKind == kBombPlayerKind) mTakenByRuvio = 1;
  trace("taken");
  interrupt(BombHeiNerveHeld::get());
}

void BombHei::onReleased() {
  // A stopped bomb is recognised by its flag, as the held nerve is still on top of it. A burning
  // one is recognised by its nerve, because the held nerve ends at once and gives the fuse back. A
  // bomb that was just walking fails both tests and is not thrown.
  if (!isStopped() && !isBurning()) return;
  if (isThrown()) return;
  trace("thrown");
  interrupt(BombHeiNerveThrown::get());
}

void BombHei::startWander() { changeBck(kAnmWalk); }

void BombHei::startFreeze() { changeBck(kAnmFreeze); }

void BombHei::startDefeat() {
  drawModel(1);
  mRotation.y = gameRandUnit() * 360.0f;
  // From here isCarriedLoad answers false, until reset makes the bomb carriable again.
  mCarriable = 0;
  changeBck(kAnmDown);
  if (gpQuakeSet != nullptr) gpQuakeSet->start(kBombQuake, 1.0f);
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(kBombRumble, kBombRumbleLoops, nullptr);
}

void BombHei::touchRuvio() {
  // Called on contact with the player: walking into him does nothing, and the message goes out
  // only while the explode nerve is current.
  if (isExploding()) sendPlayerMessage(this, kBombMsgBlast);
}

void BombHei::checkFallOut() {
  if (isDeadlyTriangle(mGroundPoly)) return;
  // No ground counts as kind 0.
  const std::uint16_t kind = mGroundPoly != nullptr ? mGroundPoly->mKind : 0;
  if (!TCollisionTriangle::isWaterKind(kind) && kind != kBombDrowningKind) return;
  // The bomb must rest on the water: one still in the air, or without ground checks, is left
  // alone, and a blast under way is not started a second time.
  if ((mLiveFlag & (LIVE_NO_GROUND_CHECK | LIVE_AIRBORNE)) != 0 || isExploding()) return;
  trace("drowned");
  startExplode();
  mLiveFlag |= bombFlagOf(kBombNoRewardEurope);
  mHitPoints = 1;
}

bool BombHei::isAttackable(std::uint32_t message) {
  if (message == kBombMsgHide) {
    // The dead flag is set directly instead of through kill, so the bomb goes without a blast, but
    // its coin is still paid out.
    mLiveFlag |= LIVE_DEAD;
    mHitFlags |= kHitNoCheck;
    dropCarriedItem();
    trace("vanish");
  }
  return false;
}

bool BombHei::canBePushed(const TLiveActor* other) const {
  // The rules change this bomb (the contact step asks with the other at hand).
  const_cast<BombHei*>(this)->meet(const_cast<TLiveActor*>(other));
  return true;
}

void BombHei::meet(TLiveActor* other) {
  if (other == nullptr) return;
  if (other->mActorKind == kActorKind) {
    const auto* bomb = dynamic_cast<const BombHei*>(other);
    // This bomb reacts to the other one's blast, and the test on itself keeps two exploding bombs
    // from setting each other off again and again.
    if (bomb != nullptr && bomb->isExploding() && !isExploding()) {
      trace("chained");
      interrupt(BombHeiNerveExplode::get());
    }
    return;
  }
  if (other->mActorKind == kBossGhostKind) {
    // A thrown bomb that touches the boss first turns into a blast; the hit message follows on a
    // later contact, when this test is true.
    if (isExploding()) {
      other->receiveMessage(this, kBombMsgGhostHit);
    } else if (isThrown()) {
      interrupt(BombHeiNerveExplode::get());
    }
  }
}

bool BombHei::isCarriedLoad(const TNerveBase*) const { return mCarriable != 0; }

void BombHei::walkByKind(std::int32_t kind, float factor) {
  startMapObjSoundAt(kSoundWalk, mPosition);
  TMarchEnemy::walkByKind(kind, factor);
}

void BombHei::setModelBaseMtx() {
  TGenericEnemy::setModelBaseMtx();
  if (bombStageBeingLeft()) {
    mLiveFlag |= LIVE_DEAD;
    mHitFlags |= kHitNoCheck;
  }
  // The effect belongs to the defeat animation and starts when that animation passes frame 2, not
  // when the explode nerve begins.
  if (mCurBckIndex != kAnmDown || mAnmModel == nullptr) return;
  const Z3DFramePlayer* frames = mAnmModel->getAnmFrameCtrl(kAnmBck);
  if (frames != nullptr && frames->passed(kBombEffectFrame))
    startEffectAt(kEffectExplosionManagerName, mPosition, mScale, 1);
}

// ---- nerves -------------------------------------------------------------------------------------

bool BombHeiNerveFall::execute(TSpineBase* spine) const {
  BombHei& e = bombOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("fall");
    e.setUnlitLook();
  }
  // While something holds the bomb its animation is frozen and the landing branch is skipped, even
  // if the airborne flag is clear.
  const bool held = e.mHolder != nullptr;
  if (held) bombSetBckRate(e, 0.0f);
  if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0 && !held) {
    // Landing takes two stages: the first step on the ground swaps the fall animation for the
    // landing one, and the walk begins only when that has ended. Returning true ends this nerve
    // and lets the one pushed behind it take over.
    if (e.mCurBckIndex == BombHei::kAnmFall) {
      e.changeBck(BombHei::kAnmLand);
    } else if (e.isAnmEnd(kAnmBck)) {
      spine->pushNerveAfter(BombHeiNerveWalk::get());
      return true;
    }
    return false;
  }
  // A bomb sent upwards again during its landing goes back to the falling look, so the landing
  // plays anew when it comes down.
  if (e.mVelocity.y > 0.0f && e.mCurBckIndex != BombHei::kAnmFall) e.setUnlitLook();
  return false;
}

bool BombHeiNerveWalk::execute(TSpineBase* spine) const {
  BombHei& e = bombOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("walk");
    e.startWander();
    e.mFamilyFlag1 = 0;
    e.targetRuvio();
  }
  // This nerve never ends by itself; a bomb stops walking when another nerve is pushed over it.
  e.walkByKind(2, 1.0f);
  return false;
}

bool BombHeiNerveFuse::execute(TSpineBase* spine) const {
  BombHei& e = bombOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("fuse");
    e.changeBck(BombHei::kAnmFuse);
    e.setFusePattern(BombHei::kFuseBurning, 1.0f);
  } else if (e.isAnmEnd(kAnmBck)) {
    spine->pushNerveAfter(BombHeiNerveExplode::get());
    return true;
  }
  // Runs on step 0 as well, so the first tick and spark come with the lighting of the fuse.
  e.tickFuse();
  e.walkByKind(2, 0.6f);
  return false;
}

bool BombHeiNerveStopped::execute(TSpineBase* spine) const {
  BombHei& e = bombOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("stopped");
    e.changeBck(BombHei::kAnmStopDown);
    // Marks the bomb as put out. isStopped() reads this flag, and control clears it when the timer
    // runs out.
    e.mFamilyFlag1 = 1;
  }
  if (e.isStopped()) {
    if (e.bckPasses(kBombLieStillFrame)) bombSetBckRate(e, 0.0f);
    // The flicker is short: the rate goes to 1 here, control moves the fuse frame on, and the next
    // line sets the rate back to 0 once the frame has reached 1.
    if (e.bckPasses(kBombFlickerFrame)) e.mFuseRate = 1.0f;
    if (e.mFuseRate > 0.0f && e.mFuseFrame >= 1.0f) e.mFuseRate = 0.0f;
    return false;
  }
  // The bomb timer relit it.
  bombSetBckRate(e, 1.0f);
  // Done once, guarded by the pattern: repeating it would put the fuse frame back to 0 on every
  // step, and tickFuse would then sound its tick each time.
  if (e.mFusePattern != BombHei::kFuseBurning) e.setFusePattern(BombHei::kFuseBurning, 1.0f);
  // Both conditions must be met: the animation, set going again above after its halt at frame 60,
  // has to end, and the nerve must be past step 150.
  if (!e.isAnmEnd(kAnmBck) || spine->getStep() <= kBombRelitSteps) {
    e.tickFuse();
    return false;
  }
  spine->pushNerveAfter(BombHeiNerveExplode::get());
  return true;
}

bool BombHeiNerveHeld::execute(TSpineBase* spine) const {
  // For a stopped bomb this nerve stays current until the timer clears the flag or the throw is
  // pushed over it.
  BombHei& e = bombOf(spine);
  if (spine->getStep() == 0) e.traceNerve("held");
  // A walking or burning bomb goes on with what it was doing while carried.
  return !e.isStopped();
}

bool BombHeiNerveThrown::execute(TSpineBase* spine) const {
  BombHei& e = bombOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("thrown");
    const TRuvio* player = getPlayerActor();
    const float a = player != nullptr ? angle16ToDeg(player->mFacing) : 0.0f;
    const float s = player != nullptr ? player->mForwardSpeed : 0.0f;
    const BombHeiParams* params = e.getBombParams();
    const float rate = params != nullptr ? params->mSLThrownRateXZ.get() : 0.5f;
    // The bomb takes its direction and part of its speed from the player. With a facing of 90
    // degrees, a speed of 30 and a rate of 0.5 it leaves with (15, 50, 0); a player standing still
    // throws it straight up.
    e.mVelocity = {sinDegTable(a) * s * rate, params != nullptr ? params->mSLThrownVY.get() : 50.0f,
                   cosDegTable(a) * s * rate};
    // The lift and the airborne flag go together: without the flag the landing test below would
    // pass on this same step and blow the bomb up in his hands.
    e.mPosition.y += kBombThrowLift;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  }
  if (spine->getStep() == kBombThrownHitStep) e.mHitFlags &= ~HitActor::kHitNoCheck;
  if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0) return false;
  e.trace("thrown-landed");
  // The coin is paid at the landing, before the blast; the explode nerve itself gives none.
  e.dropCarriedItem();
  spine->pushNerveAfter(BombHeiNerveExplode::get());
  return true;
}

bool BombHeiNerveExplode::execute(TSpineBase* spine) const {
  BombHei& e = bombOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("explode");
    const BombHeiParams* params = e.getBombParams();
    // Fixed at the first step from the attack radius of that moment, so later growth of the hit
    // size does not move the target.
    e.mBlastTarget =
        blastTargetScale(params != nullptr ? params->mSLBombRange.get() : 300.0f, e.mBodyScale, e.mAttackRadius);
    e.startDefeat();
    e.mLiveFlag |= kBombDyingFlag;
    // A bomb that goes off in the player's hands attacks him directly instead of waiting for a
    // contact.
    if (e.mHolder != nullptr && e.mHolder->mActorKind == kBombPlayerKind) e.attackRuvio();
    e.mFamilyFlag1 = 0;
    // The ground decides on an extra column. For sand the two top bits of the kind are masked off,
    // so 0x8701 matches 1793 (0x701) as well.
    const std::uint16_t kind = e.mGroundPoly != nullptr ? e.mGroundPoly->mKind : 0;
    if (TCollisionTriangle::isWaterKind(kind)) {
      startEffectAt(kEffectBombColumWaterManagerName, e.mPosition,
                    {kBombWaterColumnScale, kBombWaterColumnScale, kBombWaterColumnScale}, 1);
    } else if ((kind & 0x3FFF) == kBombSandKind) {
      startEffectAt(kEffectColumSandManagerName, e.mPosition,
                    {kBombSandColumnScale, kBombSandColumnScale, kBombSandColumnScale}, 1);
    }
    e.trace("blast");
  }
  // A body of no size cannot grow: its blast counts as full.
  const bool growing = e.mCurBodyScale < e.mBlastTarget && e.mCurBodyScale > 0.0f;
  // The test is made before the growth, so the last step overshoots. From 1 towards a target of 5
  // the scale is 4.30 after eight steps and 5.16 after nine, and the tenth no longer grows.
  if (growing) e.mCurBodyScale *= BombHei::kBlastGrowth;
  e.scaleHitSize();
  // The bomb stays active until the growth and the defeat animation are both over, whichever takes
  // longer.
  if (growing || !e.isAnmEnd(kAnmBck)) return false;
  e.mHitFlags |= HitActor::kHitNoCheck;
  e.mLiveFlag = (e.mLiveFlag & ~bombFlagOf(kBombFatalEurope)) | TLiveActor::LIVE_DEAD | kBombDyingFlag;
  e.mHolder = nullptr;
  if (e.mAnmSound != nullptr) e.stopAnmSound();
  e.trace("blast-end");
  // A blast set off through interrupt still has the interrupted nerve beneath it. The stack is
  // cleared so that a bomb used again starts from its default nerve.
  spine->clearStack();
  if (const TNerveBase* def = spine->getDefaultNerve()) spine->pushNerveAfter(def);
  return true;
}

// ---- the manager --------------------------------------------------------------------------------

BombHeiManager::BombHeiManager(const char* name) : TMinorEnemyManager(name) {}

BombHeiManager::~BombHeiManager() = default;

// A bomb manager's block is always one it made (or null).
BombHeiParams* BombHeiManager::getBombParams() const { return static_cast<BombHeiParams*>(mParams); }

void BombHeiManager::load(ZSPInputStream& stream) {
  // The block is made before the base load runs and only when there is none yet. The bombs also
  // cope with a null block, through fallback values equal to the defaults of the parameters.
  if (mParams == nullptr) mParams = new (std::nothrow) BombHeiParams(kBombParamsPath);
  TMinorEnemyManager::load(stream);
}

void BombHeiManager::makeModelDataList() {
  // The row order is fixed: createPairOfModels takes entry 0 as the normal body and entry 1 as the
  // blown-up one. The null row ends the list.
  static const ModelRow kModels[] = {
      {kBombModel, kBombModelLoadFlags, 0}, {kBombDownModel, kBombDownModelLoadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* BombHeiManager::createEnemy() {
  return makeWhole<BombHei>();
}

void BombHeiManager::clipEnemies(const TGfxContext& context) {
  if (port::game_behaviour() == port::kBehaviourJapan) EnemyManager::clipEnemies(context);
}

bool BombHeiManager::takeCoin() {
  // Checked before counting: the 20th request succeeds and brings the count to 20, and the 21st is
  // refused.
  if (mCoinCount >= BombHei::kMaxCoins) return false;
  ++mCoinCount;
  return true;
}
