/*
 * Runs a walking enemy that throws a charged shell at the player and waits to catch it, with the
 * shell as a second actor driven through the walker's manager. A round goes from the walker's
 * throw nerve, by way of hold and launch, to the shell's slide nerve, which travels out, turns for
 * home and hands over to the return nerve, until the walker's catch kills the shell. mShellOut
 * splits the walker's behaviour: at 0 it shocks whoever stomps it, at 1 it can be stomped and
 * struggles when watered. Each side reaches into the other: the shell sets its owner's nerve and
 * animation, and the walker kills the shell. One shell object serves throw after throw, so hold
 * has to undo what the last kill left behind.
 */
#include "Enemy/ElecNokonoko.h"

#include <cmath>
#include <new>

#include "Enemy/Conductor.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjManager.h"
#include "Zcore/ZCOHeap.h"
#include "Z3D/Z3DModelLoader.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorKinds.h"
#include "System/RenderMode.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/gxstate/ViewFrustum.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"
#include "port/game_rand.h"
#include "port/route.h"

namespace {

constexpr const char* kElecTrace = "enemy5";
// Stomp, take, release, hide, remove and water arrive through receiveMessage; shock and contact
// are what the walker and shell send to the player.
constexpr std::uint32_t kElecMsgStomp = 0;
constexpr std::uint32_t kElecMsgTake = 4;
constexpr std::uint32_t kElecMsgReleaseA = 6;
constexpr std::uint32_t kElecMsgReleaseB = 7;
constexpr std::uint32_t kElecMsgShock = 9;
constexpr std::uint32_t kElecMsgHide = 11;
constexpr std::uint32_t kElecMsgRemove = 13;
constexpr std::uint32_t kElecMsgContact = 14;
constexpr std::uint32_t kElecMsgWater = 15;
constexpr std::uint32_t kElecDyingFlag = 0x8;
// Passed through regionalLiveFlag both where the shell sets it and where dropRewards tests it;
// using the raw value at one of the two places could make them disagree.
constexpr std::uint32_t kElecFatalDamageEurope = 0x20000;
constexpr std::uint32_t kElecBuzzSound = 0x20BB;
constexpr std::uint32_t kElecShellSound = 0x20BC;
constexpr std::int32_t kElecVanishParticle = 205;
constexpr std::int32_t kElecStunParticle = 202;
constexpr float kElecElectrocuteRange = 200.0f;

// The cast is unchecked, so the walker nerves may run only on the spine of an ElecNokonoko, and
// the shell nerves only on that of a NokonokoShell.
ElecNokonoko& elecWalkerOf(TSpineBase* spine) { return *static_cast<ElecNokonoko*>(spine->getOwner()); }
NokonokoShell& elecShellOf(TSpineBase* spine) { return *static_cast<NokonokoShell*>(spine->getOwner()); }

float elecDist(const Vec& a, const Vec& b) {
  const Vec d = vec3Sub(a, b);
  return std::sqrt(vec3Dot(d, d));
}

// Walk and chase target := the point (no actor), saved targets dropped.
void elecTargetPoint(TGenericEnemy& e, const Vec& point) {
  e.setWalkTarget(point);
  e.mPathNodeTargetActor = nullptr;
  e.mPathNodeTargetPoint = point;
  // Waypoints left from an earlier path are dropped along with the old target actor, so that just
  // the given point remains as the goal.
  e.mWaypoints.mCount = 0;
}

bool isElecDead(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_DEAD) != 0; }

// The matrix of the actor's model joint; null without a model or such a joint.
const float (*elecJointMtx(const TLiveActor& a, std::uint16_t joint))[4] {
  const Z3DModelInstance* model = a.mAnmModel != nullptr ? a.mAnmModel->mModel : nullptr;
  // Each link of the chain is tested, and the joint index against the model's count, because
  // callers ask for fixed joints (0, 2, 7 and 8) whatever model is loaded.
  if (model == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr || joint >= model->mModel->mJointCount)
    return nullptr;
  return model->mJointMatrices[joint];
}

// The sparks that play round a charged shell (one emitter each per owner, on the joint).
void elecEmitCharge(const void* owner, const TLiveActor& a, std::uint16_t joint, const Vec& scale) {
  for (std::int32_t id : {378, 379, 380}) emitMtxBoundWithScale(owner, id, 1, elecJointMtx(a, joint), scale);
}

// The spark point: joint 8's translation (kept as it was without the joint).
void elecUpdateSparkPos(ElecNokonoko& e) {
  const float (*m)[4] = elecJointMtx(e, 8);
  if (m != nullptr) e.mSparkPos = mtxTranslation(m);
}

}  // namespace

ElecNokonokoParams::ElecNokonokoParams(const char* path) : TMarchEnemyParams(path, false) {
  // Loading waits for this constructor's body, when the members this class adds to the base block
  // exist; the ranges are refreshed afterwards so that they follow the loaded values.
  load();
  refreshRanges();
}

// ---- shell --------------------------------------------------------------------------------------

NokonokoShell::NokonokoShell(const char* name) : TThrownObjBase(name) {}

NokonokoShell::~NokonokoShell() = default;

const ElecNokonokoParams* NokonokoShell::params() const {
  // Null when the owner is no ElecNokonoko or has no block of its own, so each reader carries a
  // fallback number.
  return mOwnerWalker != nullptr ? mOwnerWalker->mElecParams : nullptr;
}

void NokonokoShell::traceNerve(const char* nerve) const {
  if (!port::trace_family_on(kElecTrace)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kElecTrace, "nerve %s %s at %.3f %.3f %.3f", hex, nerve, mPosition.x, mPosition.y, mPosition.z);
}

void NokonokoShell::traceEvent(const char* event) const {
  if (!port::trace_family_on(kElecTrace)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(kElecTrace, "%s %s at %.3f %.3f %.3f", event, hex, mPosition.x, mPosition.y, mPosition.z);
}

void NokonokoShell::addSpin() {
  const ElecNokonokoParams* p = params();
  // One subtraction is enough for speeds up to 360 a step: at the fallback of 2, a spin of 359
  // becomes 361 and then 1. Exactly 360 is left as it is.
  mSpin += p != nullptr ? p->mSLCarapaceSpinSpeed.get() : 2.0f;
  if (mSpin > 360.0f) mSpin -= 360.0f;
}

float NokonokoShell::getGravity() const {
  const ElecNokonokoParams* p = params();
  return p != nullptr ? p->mSLCarapaceGravity.get() : mGravity;
}

void NokonokoShell::attachTo(TGenericEnemy* owner, const char* modelName) {
  TThrownObjBase::attachTo(owner, modelName);
  // Stays null for any other kind of enemy; the shell's nerves and params() test for that.
  mOwnerWalker = dynamic_cast<ElecNokonoko*>(owner);
  if (TViewObjPtrListT* group = findSceneEnemyGroup()) {
    group->append(this);
    // Records that the scene's group now lists this shell, which stops the walker's destructor
    // from deleting it.
    mInSceneGroup = true;
  }
  setupHit(kActorKind, 3, 0x98000000u, 80.0f, 80.0f, 60.0f, 60.0f);
  calcBoundRadius();
  mHitFlags &= ~kHitNoCheck;
  mState = kIdle;
  if (mSpine != nullptr) mSpine->initNerve(NokonokoShellNerveSlide::get());
  // Varies the starting side of the weave between shells: a draw of 0.49 gives 147 and sets phase
  // 0, while 0.5 gives 150 and leaves the phase alone.
  if (static_cast<std::int32_t>(gameRandUnit() * 300.0f) <= 149) mWeavePhase = 0;
  mBodyHeight = 80.0f;
  mGroundPoly = getNoGroundTriangle();
}

void NokonokoShell::performByOwner(std::uint32_t passFlags, TGfxContext& context) {
  // Opens the gate that perform checks, for the length of this one call.
  mInOwnerPerform = true;
  perform(passFlags, context);
  mInOwnerPerform = false;
}

void NokonokoShell::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The shell may also sit in the scene's enemy group, so a perform from there is ignored;
  // otherwise it could be run twice in a frame, once by the group and once by the manager.
  if (!mInOwnerPerform) return;
  TThrownObjBase::perform(passFlags, context);
  // The wall guard counts up from the 1 that onWallHit sets and drops back to 0 past its limit; at
  // 0 it stays put, and the next wall counts again.
  if ((passFlags & 0x1) != 0 && mWallGuard > 0 && ++mWallGuard > kWallGuardFrames) mWallGuard = 0;
  // The shell's circle shadow, of the owner's size, in the live actors' shadow pass.
  if ((passFlags & 0x4) == 0 || mState == kIdle || mOwner == nullptr || (mOwner->mLiveFlag & LIVE_DEAD) != 0) return;
  mShadowRadius = mOwner->mShadowRadius;
  requestShadow();
}

void NokonokoShell::hold() {
  // Works from idle alone, so a shell already held or in flight is not pulled back to the walker.
  if (mState != kIdle) return;
  mState = kHeld;
  // Back in play after the catch or a loss.
  mLiveFlag &= ~LIVE_DEAD;
  if (mOwner != nullptr) {
    // Starts the shell at the walker's own place and scale; without this a launch would leave from
    // wherever the last round ended.
    mPosition = mOwner->mPosition;
    const float s = mOwner->mScale.x;
    mScale = {s, s, s};
    mGrowToScale = s;
  }
  mBodyRadius = 50.0f;
  // Forgets the last actor bounced off, so the same one can turn the shell away again in the next
  // round.
  mLastBounced = nullptr;
  // Hit checks stay off while the shell is held, and launch turns them back on.
  mHitFlags |= kHitNoCheck;
}

void NokonokoShell::launch() {
  mWallGuard = 0;
  if (mState == kThrown) return;
  const Vec* player = currentPlayerPosition();
  // With no player the shell flies along +Z, which keeps the direction below from being zero.
  const Vec to = player != nullptr ? *player : vec3Add(mPosition, {0.0f, 0.0f, 1.0f});
  const Vec d = vec3NormalisedOrZero(vec3Sub(to, mPosition));
  const ElecNokonokoParams* p = params();
  const float fly = p != nullptr ? p->mSLCarapaceFlyDist.get() : 100.0f;
  // The aim point lies a fixed distance along the line to the player, not at the player: at the
  // fallback of 100, a player 400 away still gives a point 100 away, and a nearer one is overshot.
  const Vec target = {mPosition.x + d.x * fly, mPosition.y + d.y * fly, mPosition.z + d.z * fly};
  // Alternate throws weave to opposite sides.
  mWeavePhase = mWeavePhase != 0 ? 0 : 1;
  mSpin = 0.0f;
  mState = kThrown;
  mGroundFrozen = false;
  mReturning = 0;
  mStraight = 0;
  mBouncing = 0;
  mHitFlags &= ~kHitNoCheck;
  // Restarts the spine at the slide nerve, which also gets it out of the return nerve, since that
  // one does not finish by itself.
  mSpine->initNerve(NokonokoShellNerveSlide::get());
  elecTargetPoint(*this, target);
  // Weave length follows the throw distance, by a factor from 3 up to 5, and the width runs from
  // 20 up to 30. A draw of 0.5 over 100 units gives a cycle of 400, and the same draw a width of
  // 25.
  mWeaveCycle = (2.0f * gameRandUnit() + 3.0f) * elecDist(target, mPosition);
  mWeaveAmplitude = 10.0f * gameRandUnit() + 20.0f;
  traceEvent("throw");
}

void NokonokoShell::checkGroundCollision() {
  // The nerves run at this point, ahead of the base's ground test, so steering and the flight home
  // are worked out before the ground is looked up.
  executeState();
  TThrownObjBase::checkGroundCollision();
}

void NokonokoShell::land(float) {
  // The first landing after a bounce sends the shell home; the bounce itself has already made the
  // owner's position its target.
  if (mBouncing != 0) mReturning = 1;
  if (mGroundPoly != nullptr && TCollisionTriangle::isWaterKind(mGroundPoly->mKind)) {
    traceEvent("drown");
    kill();
  }
  mBouncing = 0;
  // Asks postMove to set the height to the ground's, once; postMove clears the request, so each
  // landing makes its own.
  mGroundFrozen = true;
  mLiveFlag &= ~LIVE_AIRBORNE;
  mVelocity = {0.0f, 0.0f, 0.0f};
}

void NokonokoShell::postMove() {
  // A shell does not outlive its walker: once the owner is dead, this ends it wherever it is.
  if (mOwner != nullptr && isElecDead(*mOwner)) kill();
  if (mGroundFrozen) mPosition.y = mGroundHeight;
  mGroundFrozen = false;
}

void NokonokoShell::onWallHit(const TCollisionTriangle* wall) {
  // While the guard counts, further contacts are ignored, so a shell still touching the wall is
  // not thrown back again at once.
  if (mWallGuard > 0 || wall == nullptr) return;
  mWallGuard = 1;
  mReturning = 0;
  // Drops the weave, so the shell heads home in a line; a later bounce off an actor brings the
  // weave back.
  mStraight = 1;
  mBouncing = 1;
  // Pushes the shell out along the wall's normal at 1.5 times the speed it came in with. For a
  // normal of (1, 0, 0) and a move of (-4, 0, 0) the product is -4, b is 6 and the velocity
  // becomes (6, 3, 0).
  const float b = -1.5f * (wall->mNormal.x * mFrameMove.x + wall->mNormal.y * mFrameMove.y + wall->mNormal.z * mFrameMove.z);
  mVelocity = {wall->mNormal.x * b, 3.0f, wall->mNormal.z * b};
  // Lifted clear of the ground so that the hop ends in a real landing; land is what clears
  // mBouncing and lets the shell return.
  mPosition.y = mGroundHeight + 2.0f;
  if (mOwner != nullptr) elecTargetPoint(*this, mOwner->mPosition);
  traceEvent("wall-bounce");
}

void NokonokoShell::checkTouch() {
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* other = mHitList[i];
    if (other == nullptr) continue;
    if (other->mActorKind == kActorKindPlayer) {
      // Nothing more happens unless the player accepts the shock. If so, hit checks go off to keep
      // it from striking again, and the pause nerve goes on top of the current one, which resumes
      // afterwards.
      if (sendPlayerMessage(this, kElecMsgShock)) {
        mHitFlags |= kHitNoCheck;
        traceEvent("shock");
        if (mSpine->getCurrentNerve() != NokonokoShellNervePause::get()) mSpine->pushNerve(NokonokoShellNervePause::get());
      }
      continue;
    }
    if (other == mOwner) {
      mHitFlags &= ~kHitNoCheck;
      continue;
    }
    if (other->mActorKind == kActorKindWaterDrop) {
      // The drop only costs draws of the game's random numbers.
      for (int k = 0; k < kDropDraws; ++k) (void)port::game_rand();
      continue;
    }
    // An actor turns the shell away once; staying in contact has no further effect until another
    // actor is hit or the shell is held again.
    if (other == mLastBounced) continue;
    mLastBounced = other;
    mReturning = 0;
    mStraight = 0;
    mBouncing = 1;
    Vec d = {other->mPosition.x - mPosition.x, 0.0f, other->mPosition.z - mPosition.z};
    // An actor at the very same x and z gives no direction, so +X is taken.
    if (d.x == 0.0f && d.z == 0.0f) d.x += 1.0f;
    d = vec3NormalisedOrZero(d);
    float e = 0.0f;
    float f = 0.0f;
    // Picks the longer of the two axes and gives it the sign of the offset, so that the sum below
    // is that component's size. When both are equally long the x axis is used.
    if (d.x != 0.0f && std::fabs(d.z / d.x) > 1.0f) {
      e = other->mPosition.z > mPosition.z ? 1.0f : -1.0f;
    } else if (d.x == 0.0f) {
      e = other->mPosition.z > mPosition.z ? 1.0f : -1.0f;
    } else {
      f = other->mPosition.x > mPosition.x ? 1.0f : -1.0f;
    }
    // Throws the shell directly away from the actor. With the actor 3 off in x and 4 in z, d is
    // (0.6, 0, 0.8), z is the longer axis, g is -5.6 and the velocity is (-3.36, 2, -4.48).
    const float g = -7.0f * (e * d.z + f * d.x);
    mVelocity = {d.x * g, 2.0f, d.z * g};
    mPosition.y = mGroundHeight + 2.0f;
    // Sets the weave side from the quarter the shell leaves in: 1 when x and z have the same sign,
    // 0 when they differ or either is zero.
    mWeavePhase = (mVelocity.x > 0.0f && mVelocity.z > 0.0f) || (mVelocity.x < 0.0f && mVelocity.z < 0.0f) ? 1 : 0;
    if (mOwner != nullptr) elecTargetPoint(*this, mOwner->mPosition);
    traceEvent("actor-bounce");
  }
}

bool NokonokoShell::receiveMessage(HitActor*, std::uint32_t message) {
  switch (message) {
    case kElecMsgStomp:
      // Stomping the shell shocks the player and is refused, so it does not count as a hit.
      sendPlayerMessage(this, kElecMsgShock);
      return false;
    case kElecMsgWater:
      return true;
    case kElecMsgRemove:
      emitWithScale(this, kElecVanishParticle, 0, mPosition, {1.0f, 1.0f, 1.0f});
      kill();
      return false;
    default:
      return false;
  }
}

void NokonokoShell::setModelBaseMtx() {
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    // The spin is added to the drawn yaw alone; mRotation.y keeps the heading that walking steers
    // by. The matrix is built at scale 1 because the scale is handed to the model separately.
    makeSRTMtx(mAnmModel->mModel->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, mRotation.x,
               mRotation.y + mSpin, mRotation.z, 1.0f, 1.0f, 1.0f);
    mAnmModel->mModel->mScale = mScale;
  }
  startMapObjSoundAt(kElecShellSound, mPosition);
  elecEmitCharge(this, *this, 2, mOwner != nullptr ? mOwner->mScale : mScale);
}

// ---- walker -------------------------------------------------------------------------------------

ElecNokonoko::ElecNokonoko(const char* name) : TMarchEnemy(name) { mTraceFamily = kElecTrace; }

ElecNokonoko::~ElecNokonoko() {
  // A shell listed in the scene's group is left alone, since deleting it here would leave the
  // group with a dangling pointer.
  if (mShell != nullptr && !mShell->mInSceneGroup) delete mShell;
}

void ElecNokonoko::load(ZSPInputStream& stream) {
  TMinorEnemy::load(stream);
  // A refused record leaves nothing to reset from, so the walker keeps its state as it was.
  if (mRecordRefused) return;
  reset();
}

void ElecNokonoko::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = 0x11;
  // The manager's type is checked before the block is cast, because another manager's block would
  // lack the shell's fields. Null makes the readers use their fallback numbers.
  mElecParams = dynamic_cast<ElecNokonokoManager*>(getEnemyManager()) != nullptr
                    ? static_cast<ElecNokonokoParams*>(getParams())
                    : nullptr;
  if (mShell == nullptr) {
    mShell = makeWhole<NokonokoShell>();
  }
  mSpine->initNerve(TMarchEnemyNerveGraphWander::get());
  if (mShell != nullptr) {
    // Attaching comes before the material table is applied, as the shell's model is taken from it
    // after this call.
    mShell->attachTo(this, "koura_model1.bmd");
    if (const auto* manager = dynamic_cast<const ElecNokonokoManager*>(getEnemyManager()))
      applyTable(mShell->mAnmModel, manager->mMaterialTable, 3, false);
  }
  mHitFlags &= ~kHitNoCheck;
}

void ElecNokonoko::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create("dennoko_model1.bmd", 3);
  if (const auto* manager = dynamic_cast<const ElecNokonokoManager*>(getEnemyManager()))
    applyTable(mAnmModel, manager->mMaterialTable, 3, false);
}

void ElecNokonoko::control() {
  TMarchEnemy::control();
  // The start of the run plays once and then gives way to the run animation.
  if (mCurBckIndex == kAnmRunStart && isAnmEnd(kAnmBck)) changeBck(kAnmRun);
}

const char* const* ElecNokonoko::getAnmSoundTable() const {
  // The nulls hold places: taking one out would shift each later sound to another index.
  static const char* const kTable[] = {
      "/scene/dennoko/bas/dennoko_catch1.bas",         "/scene/dennoko/bas/dennoko_down1.bas",
      "/scene/dennoko/bas/dennoko_elec_down1.bas",     "/scene/dennoko/bas/dennoko_hit1.bas",
      nullptr,                                         nullptr,
      "/scene/dennoko/bas/dennoko_mogaki1_loop.bas",   "/scene/dennoko/bas/dennoko_mogaki1_start.bas",
      nullptr,                                         nullptr,
      "/scene/dennoko/bas/dennoko_run1_loop.bas",      nullptr,
      "/scene/dennoko/bas/dennoko_shoot1.bas",         "/scene/dennoko/bas/dennoko_supply1.bas",
      nullptr,                                         "/scene/dennoko/bas/dennoko_turn1_loop.bas",
      nullptr,                                         nullptr,
  };
  return kTable;
}

void ElecNokonoko::startWander() {
  // Left alone when the run is already playing, so passing between wandering and chasing does not
  // play its start again.
  if (mCurBckIndex != kAnmRun) changeBck(kAnmRunStart);
}
void ElecNokonoko::startChase() {
  if (mCurBckIndex != kAnmRun) changeBck(kAnmRunStart);
}
void ElecNokonoko::startDefeat() {
  changeBck(kAnmDown);
  traceEvent("death-stomped", mPosition);
}
void ElecNokonoko::setWaitAnm() { changeBck(kAnmWait); }

void ElecNokonoko::startFatalDamage() {
  changeBck(kAnmElecDown);
  mLiveFlag |= kElecDyingFlag;
  mCoinsToDrop = 3;
  if (mShell != nullptr) {
    // Halts the shell's sideways motion and leaves any fall to go on.
    mShell->mVelocity.x = 0.0f;
    mShell->mVelocity.z = 0.0f;
  }
  const float (*root)[4] = elecJointMtx(*this, 0);
  emitWithScale(this, kElecStunParticle, 0, root != nullptr ? mtxTranslation(root) : mPosition, mScale);
  traceEvent("death-electrocuted", mPosition);
}

// Bare contact hurts differently: the walker shocks while it has the shell and sends the plain
// contact message while the shell is out.
void ElecNokonoko::attackRuvio() { sendPlayerMessage(this, mShellOut == 1 ? kElecMsgContact : kElecMsgShock); }

void ElecNokonoko::touchRuvio() {
  if (mSpine->getCurrentNerve() == TMinorEnemyNerveDie::get()) return;
  TMinorEnemy::touchRuvio();
  // Read after the base's handling, which may itself have changed the nerve.
  const TNerveBase* current = mSpine->getCurrentNerve();
  // The hit animation is for a walker with its shell in hand; throwing and waiting are left
  // uninterrupted, and a hit already playing is not stacked on itself.
  if (mShellOut == 0 && current != ElecNokonokoNerveHit::get() && current != ElecNokonokoNerveWaitShell::get() &&
      current != ElecNokonokoNerveThrow::get()) {
    mSpine->pushNerve(ElecNokonokoNerveHit::get());
  }
}

bool ElecNokonoko::receiveMessage(HitActor* sender, std::uint32_t message) {
  switch (message) {
    case kElecMsgTake: {
      auto* holder = dynamic_cast<TLiveActor*>(sender);
      // One holder at a time, and it must be a live actor; a second taker is refused until the
      // first lets go.
      if (mHolder != nullptr || holder == nullptr) return false;
      mHitFlags |= kHitNoCheck;
      mHolder = holder;
      return true;
    }
    case kElecMsgReleaseA:
    case kElecMsgReleaseB:
      // A release counts when it comes from the holder itself, so another actor cannot free the
      // walker.
      if (sender == nullptr || sender != mHolder) return false;
      mHolder = nullptr;
      return true;
    case kElecMsgHide:
    case kElecMsgRemove:
      mLiveFlag |= LIVE_DEAD;
      if (mShell != nullptr) mShell->kill();
      traceEvent("vanish", mPosition);
      return false;
    case kElecMsgWater:
      // If the walker turns into a block, its shell goes as well; otherwise the water stuns it.
      if (!becomeBlock()) {
        hitByWater(sender);
      } else if (mShell != nullptr) {
        mShell->kill();
      }
      return true;
    case kElecMsgStomp:
      if (mShellOut == 0) {
        // The shell in its hands shocks whoever stomps it.
        sendPlayerMessage(this, kElecMsgShock);
        traceEvent("shock-stomp", mPosition);
        return false;
      }
      // Hit points are put at 1 before the kill, whatever was left of them, so a stomp without the
      // shell is final.
      mHitPoints = 1;
      kill();
      return true;
    default:
      return false;
  }
}

void ElecNokonoko::hitByWater(HitActor*) {
  const TNerveBase* current = mSpine->getCurrentNerve();
  // The end of the throw cannot be broken off: the shell is taken up at frame 60 and launched at
  // 62, and water between those frames would leave it held.
  if (mCurBckIndex == kAnmThrow && bckFrameOrEnd() > 58.0f) return;
  if (current == TMinorEnemyNerveDie::get()) return;
  // From frame 32 of the catch the shell is back in hand, and the rest of the animation plays out
  // undisturbed.
  if (mCurBckIndex == kAnmCatch && mShellOut == 0) return;
  // Tells the struggle that more water has come, which earns it another loop.
  mFamilyFlag2 = 1;
  mWaterHitTimer = 0;
  if (current != ElecNokonokoNerveWaterHit::get()) mSpine->pushNerve(ElecNokonokoNerveWaterHit::get());
}

void ElecNokonoko::onFindRuvio() {
  mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  mSpine->pushNerveAfter(TMarchEnemyNerveChaseRuvio::get());
  mSpine->pushNerveAfter(ElecNokonokoNerveTurn::get());
  targetRuvio();
}

bool ElecNokonoko::isChaseTargetFar() const {
  if ((mLiveFlag & LIVE_CLIPPED) != 0) return false;
  const Vec target = mPathNodeTargetActor != nullptr ? mPathNodeTargetActor->mPosition : mPathNodeTargetPoint;
  const float range = mElecParams != nullptr ? mElecParams->mSLCarapaceShootRange.get() : 500.0f;
  // True here means the target is nearer than the shooting range, and the throw has been queued as
  // a side effect, so the caller should end its nerve. At the fallback of 500, a target at 499 is
  // shot at and one at 500 is not. A clipped walker does not throw.
  if (elecDist(target, mPosition) < range) {
    mSpine->pushNerveAfter(ElecNokonokoNerveThrow::get());
    return true;
  }
  return false;
}

void ElecNokonoko::setModelBaseMtx() {
  TGenericEnemy::setModelBaseMtx();
  const TNerveBase* current = mSpine->getCurrentNerve();
  // Buzz and sparks show that a touch will shock, so they stop while the shell is out, and during
  // the water hit, death and the wait.
  if (mShellOut == 0 && current != ElecNokonokoNerveWaterHit::get() && current != TMinorEnemyNerveDie::get() &&
      current != ElecNokonokoNerveWaitShell::get()) {
    startMapObjSoundAt(kElecBuzzSound, mPosition);
    elecEmitCharge(this, *this, 7, mScale);
  }
  if (mCurBckIndex == kAnmElecDown) {
    emitMtxBoundWithScale(this, 381, 1, elecJointMtx(*this, 0), mScale);
    // Refreshed before the emitters below, which are given the address of mSparkPos and not a
    // copy; it has to be a member for that reason.
    elecUpdateSparkPos(*this);
    emitBoundWithScale(this, 382, 1, &mSparkPos, mScale);
    if (bckPasses(72.0f)) emitBoundWithScale(this, 383, 1, &mSparkPos, mScale);
  }
}

void ElecNokonoko::dropRewards() {
  if (mShell != nullptr) mShell->kill();
  emitWithScale(this, kElecVanishParticle, 0, mPosition, {1.0f, 1.0f, 1.0f});
  TMinorEnemy::dropRewards();
  // The extra coin is for a walker killed by its own returning shell. It rises from where the
  // shell was, whose object still exists after the kill above.
  if ((mLiveFlag & regionalLiveFlag(kElecFatalDamageEurope)) == 0 || gpItemManager == nullptr || mShell == nullptr) return;
  const Vec& at = mShell->mPosition;
  if (Item* coin = gpItemManager->makeItemAppearAt(at.x, at.y, at.z, kActorKindCoin, true)) {
    coin->mVelocity = {0.0f, 20.0f, 0.0f};
    // Ground checks are turned on so that the coin, thrown upwards, comes down on the ground.
    coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    traceDrop("coin", *coin);
    traceEvent("coin-from-shell", coin->mPosition);
  }
}

// ---- manager ------------------------------------------------------------------------------------

ElecNokonokoManager::ElecNokonokoManager(const char* name) : TMinorEnemyManager(name) {}

ElecNokonokoManager::~ElecNokonokoManager() {
  // Memory from a solid heap is released with the heap and cannot be deleted piece by piece.
  if (mMaterialTable != nullptr && !ZCOHeap::inSolidHeap(mMaterialTable)) delete mMaterialTable;
  delete mParams;
  mParams = nullptr;
}

void ElecNokonokoManager::loadBlock() {
  // Makes the block once, so a repeated call keeps the values already loaded.
  if (mParams == nullptr) mParams = new (std::nothrow) ElecNokonokoParams();
}

void ElecNokonokoManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  loadBlock();
  if (mMaterialTable == nullptr) mMaterialTable = loadMaterialTable(kMaterialTablePath);
}

void ElecNokonokoManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemyManager::perform(passFlags, context);
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* walker = dynamic_cast<ElecNokonoko*>(mActors[i]);
    // Shells run after the manager's own pass, through the one entry that gets past their gate.
    if (walker != nullptr && walker->mShell != nullptr) walker->mShell->performByOwner(passFlags, context);
  }
}

void ElecNokonokoManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"dennoko_model1.bmd", 0x10220000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* ElecNokonokoManager::createEnemy() {
  return makeWhole<ElecNokonoko>(ElecNokonoko::kDefaultName);
}

void ElecNokonokoManager::clipEnemies(const TGfxContext& context) {
  const float radius = mParams != nullptr ? mParams->mSLClipRadius.get() : 300.0f;
  auto clip = [&](TLiveActor& a) {
    if (isSphereInViewFrustum(context, a.mPosition, radius)) {
      a.mLiveFlag &= ~TLiveActor::LIVE_CLIPPED;
    } else {
      a.mLiveFlag |= TLiveActor::LIVE_CLIPPED;
    }
  };
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* walker = dynamic_cast<ElecNokonoko*>(mActors[i]);
    if (walker == nullptr) continue;
    clip(*walker);
    // A shell in play is clipped by its own position, since it can be on screen while its walker
    // is not. An idle one is skipped.
    if (walker->mShell != nullptr && walker->mShell->mState != TThrownObjBase::kIdle) clip(*walker->mShell);
  }
}

// ---- walker nerves ------------------------------------------------------------------------------

bool ElecNokonokoNerveTurn::execute(TSpineBase* spine) const {
  ElecNokonoko& e = elecWalkerOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("turn");
    e.changeBck(ElecNokonoko::kAnmTurnStart);
    e.targetRuvio();
  }
  const Vec* player = currentPlayerPosition();
  const TMinorEnemyParams* p = e.getMinorParams();
  // The turning loop goes on until the player is inside a 60 degree fan within the search length.
  // With no player it runs to the 500 step limit.
  if (e.mCurBckIndex == ElecNokonoko::kAnmTurn && player != nullptr) {
    const float at[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
    const float to[3] = {player->x, player->y, player->z};
    if (isInSightFan(at, e.mRotation.y, to, p != nullptr ? p->mSLSearchLength.get() : 800.0f, 60.0f, 0.0f))
      e.changeBck(ElecNokonoko::kAnmTurnEnd);
  }
  if (e.isAnmEnd(kAnmBck)) {
    if (e.mCurBckIndex == ElecNokonoko::kAnmTurnEnd) return true;
    if (e.mCurBckIndex == ElecNokonoko::kAnmTurnStart) e.changeBck(ElecNokonoko::kAnmTurn);
  }
  // Moves the walker one unit aside when the shell has exactly its x and z, so that the two do not
  // share a spot.
  if (e.mShell != nullptr && e.mShell->mPosition.x == e.mPosition.x && e.mShell->mPosition.z == e.mPosition.z)
    e.mPosition.x += 1.0f;
  // Zero speed makes this a turn on the spot.
  e.walkToTarget(0.0f, e.mTurnSpeed, 0.0f);
  return spine->getStep() > 500;
}

bool ElecNokonokoNerveThrow::execute(TSpineBase* spine) const {
  ElecNokonoko& e = elecWalkerOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("throw");
    e.changeBck(ElecNokonoko::kAnmReady);
  }
  if (e.mCurBckIndex == ElecNokonoko::kAnmReady && e.isAnmEnd(kAnmBck)) e.changeBck(ElecNokonoko::kAnmThrow);
  if (e.mCurBckIndex != ElecNokonoko::kAnmThrow) return false;
  // Hold must come before launch: it brings the shell to the walker and back to life, and the two
  // frames are kept apart so that it shows in hand first.
  if (e.bckPasses(60.0f) && e.mShell != nullptr) e.mShell->hold();
  // Aim follows the target up to the moment of release.
  if (e.bckFrameOrEnd() < 62.0f) e.walkToTarget(0.0f, e.mTurnSpeed, 0.0f);
  if (e.bckPasses(62.0f)) {
    if (e.mShell != nullptr) e.mShell->launch();
    e.mShellOut = 1;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  spine->pushNerveAfter(ElecNokonokoNerveWaitShell::get());
  return true;
}

bool ElecNokonokoNerveWaitShell::execute(TSpineBase* spine) const {
  ElecNokonoko& e = elecWalkerOf(spine);
  NokonokoShell* shell = e.mShell;
  if (spine->getStep() == 0) {
    e.traceNerve("wait-shell");
    // The returning shell may already have started the catch, which must not be replaced by the
    // waiting pose.
    if (e.mCurBckIndex != ElecNokonoko::kAnmCatch) e.changeBck(ElecNokonoko::kAnmWaitShell);
    if (shell != nullptr) {
      e.setWalkTarget(shell->mPosition);
      // The shell itself is the target, not its position of the moment, so the walker keeps
      // turning towards it as it moves.
      e.mWalkTargetActor = shell;
      e.mPathNodeTargetActor = shell;
      e.mWaypoints.mCount = 0;
    }
  }
  if (Z3DFramePlayer* frames = e.mAnmModel != nullptr ? e.mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr) {
    const bool paused = shell != nullptr && shell->getSpine()->getCurrentNerve() == NokonokoShellNervePause::get();
    // The walker's animation freezes while the shell pauses after a shock, so the two stay in
    // step; the rate is set on each step to undo that.
    frames->mRate = paused ? 0.0f : getSixtiethsPerFrame();
  }
  if (e.mCurBckIndex == ElecNokonoko::kAnmCatch) {
    const float frame = e.bckFrameOrEnd();
    // Hit checks go off shortly before the catch, so the shell no longer strikes anything as it
    // reaches the walker.
    if (frame > 20.0f && shell != nullptr) shell->mHitFlags |= HitActor::kHitNoCheck;
    // Testing mShellOut makes the hand-over happen once, though each frame after 32 passes the
    // first test.
    if (frame > 32.0f && e.mShellOut != 0) {
      e.mShellOut = 0;
      if (shell != nullptr) shell->kill();
      e.traceEvent("catch", e.mPosition);
    }
    return e.isAnmEnd(kAnmBck);
  }
  // The shell is given up when it is gone or has been away for more than 800 steps, and the walker
  // gets itself a new one.
  if (spine->getStep() > 800 || shell == nullptr || isElecDead(*shell)) {
    spine->pushNerveAfter(ElecNokonokoNerveSupply::get());
    return true;
  }
  e.walkToTarget(0.0f, e.mTurnSpeed, 0.0f);
  return false;
}

bool ElecNokonokoNerveWaterHit::execute(TSpineBase* spine) const {
  ElecNokonoko& e = elecWalkerOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("water-hit");
    // Without its shell the walker struggles; with it, it is stunned and sparks for the first 25
    // frames.
    if (e.mShellOut != 0) {
      e.changeBck(ElecNokonoko::kAnmStruggleStart);
    } else {
      e.changeBck(ElecNokonoko::kAnmHit);
      const float (*root)[4] = elecJointMtx(e, 0);
      emitWithScale(&e, kElecStunParticle, 0, root != nullptr ? mtxTranslation(root) : e.mPosition, e.mScale);
    }
    return false;
  }
  if (e.mCurBckIndex == ElecNokonoko::kAnmHit && e.bckFrameOrEnd() < 25.0f) {
    elecUpdateSparkPos(e);
    emitBoundWithScale(&e, 382, 1, &e.mSparkPos, e.mScale);
  }
  if (spine->getStep() > 400) {
    // This nerve was pushed on top of others, perhaps the wait for a shell that supply is about to
    // remove, so those are thrown away first.
    spine->clearStack();
    spine->pushNerveAfter(ElecNokonokoNerveSupply::get());
    return true;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  switch (e.mCurBckIndex) {
    case ElecNokonoko::kAnmStruggleStart:
      e.changeBck(ElecNokonoko::kAnmStruggle);
      return false;
    case ElecNokonoko::kAnmStruggle:
      // Each loop uses up the water flag, so steady water or an absent shell keeps the struggle
      // going, within the 400 step limit.
      if (e.mFamilyFlag2 != 0) {
        e.mFamilyFlag2 = 0;
        e.changeBck(ElecNokonoko::kAnmStruggle);
      } else if (e.mShellOut != 0) {
        e.changeBck(ElecNokonoko::kAnmStruggle);
      } else {
        e.changeBck(ElecNokonoko::kAnmStruggleEnd);
      }
      return false;
    default:
      return true;
  }
}

bool ElecNokonokoNerveSupply::execute(TSpineBase* spine) const {
  ElecNokonoko& e = elecWalkerOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("supply");
    e.changeBck(ElecNokonoko::kAnmSupply);
    // Having a shell again is just this flag: the old one is killed where it is, and the same
    // object comes back at the next hold.
    e.mShellOut = 0;
    if (e.mShell != nullptr) {
      emitWithScale(&e, kElecVanishParticle, 0, e.mShell->mPosition, {1.0f, 1.0f, 1.0f});
      e.mShell->kill();
    }
  }
  if (e.bckPasses(88.0f)) emitWithScale(&e, kElecVanishParticle, 0, e.mPosition, {1.0f, 1.0f, 1.0f});
  if (!e.isAnmEnd(kAnmBck)) return false;
  spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  return true;
}

bool ElecNokonokoNerveHit::execute(TSpineBase* spine) const {
  ElecNokonoko& e = elecWalkerOf(spine);
  if (spine->getStep() == 0) e.traceNerve("hit");
  // Starts the animation again if something else replaced it, and returns at once so that the end
  // test below is not asked about an animation just begun.
  if (spine->getStep() == 0 || e.mCurBckIndex != ElecNokonoko::kAnmHit) {
    e.changeBck(ElecNokonoko::kAnmHit);
    return false;
  }
  return e.isAnmEnd(kAnmBck);
}

// ---- shell nerves -------------------------------------------------------------------------------

bool NokonokoShellNerveSlide::execute(TSpineBase* spine) const {
  NokonokoShell& s = elecShellOf(spine);
  ElecNokonoko* owner = s.mOwnerWalker;
  const ElecNokonokoParams* p = s.params();
  const float speed = p != nullptr ? p->mSLCarapaceSpeed.get() : 5.0f;
  const float turn = p != nullptr ? p->mSLCarapaceTurnSpeed.get() : 2.0f;
  if (spine->getStep() == 0) s.traceNerve("slide");
  if (s.mStraight != 0) {
    s.walkToTarget(speed, turn, 0.0f);
  } else {
    s.walkToTargetSway(speed, turn, s.mWeaveCycle, s.mWeaveAmplitude);
  }
  s.addSpin();
  const Vec chase = s.mPathNodeTargetActor != nullptr ? s.mPathNodeTargetActor->mPosition : s.mPathNodeTargetPoint;
  // Close enough on the way home, the walker is put into its wait so that it is ready to catch. At
  // the fallback speed of 5 this happens within 320 units.
  if (s.mReturning != 0 && elecDist(chase, s.mPosition) < speed * 64.0f) {
    if (owner != nullptr) {
      const TNerveBase* current = owner->getSpine()->getCurrentNerve();
      // A dying or struggling walker is not made to catch, and a wait already running is not
      // restarted.
      if (current != TMinorEnemyNerveDie::get() && current != ElecNokonokoNerveWaterHit::get() &&
          current != ElecNokonokoNerveWaitShell::get()) {
        owner->getSpine()->setNerve(ElecNokonokoNerveWaitShell::get());
      }
    }
    spine->pushNerveAfter(NokonokoShellNerveReturn::get());
    return true;
  }
  const Vec walk = s.getWalkTargetPos();
  const float dx = walk.x - s.mPosition.x;
  const float dz = walk.z - s.mPosition.z;
  // Arrival is measured flat, ignoring height, and is not tested in mid-bounce, where the target
  // is already the owner.
  if (s.mBouncing != 0 || !(std::sqrt(dx * dx + dz * dz) < 100.0f)) return false;
  // The first arrival is at the aim point and turns the shell round. A second one is at the owner;
  // it matters when 64 times the speed is under 100, or when the height difference keeps the
  // earlier test from passing.
  if (s.mReturning == 0) {
    s.mReturning = 1;
    if (owner != nullptr) elecTargetPoint(s, owner->mPosition);
    s.traceEvent("return");
    return false;
  }
  spine->pushNerveAfter(NokonokoShellNerveReturn::get());
  return true;
}

bool NokonokoShellNervePause::execute(TSpineBase* spine) const {
  if (spine->getStep() == 0) elecShellOf(spine).traceNerve("pause");
  return spine->getStep() >= 60;
}

bool NokonokoShellNerveReturn::execute(TSpineBase* spine) const {
  NokonokoShell& s = elecShellOf(spine);
  ElecNokonoko* owner = s.mOwnerWalker;
  if (owner == nullptr) return false;
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    s.traceNerve("fly-home");
    const float n = static_cast<float>(NokonokoShell::kHomeFrames);
    // The step is fixed from the distance at the start, while the goal below is the owner's
    // present position.
    s.mHomeStep = {(owner->mPosition.x - s.mPosition.x) / n, (owner->mPosition.y - s.mPosition.y) / n,
                   (owner->mPosition.z - s.mPosition.z) / n};
  }
  // Starts the catch early in the flight, and only from the waiting pose, so the catch is not
  // restarted once it plays.
  if (step < 20 && owner->mCurBckIndex == ElecNokonoko::kAnmWaitShell) owner->changeBck(ElecNokonoko::kAnmCatch);
  if (owner->getSpine()->getCurrentNerve() == ElecNokonokoNerveWaterHit::get() &&
      elecDist(owner->mPosition, s.mPosition) < kElecElectrocuteRange && !isElecDead(*owner)) {
    // The flag goes on before the kill so that dropRewards finds it and gives the extra coin.
    owner->mLiveFlag |= TGenericEnemy::regionalLiveFlag(kElecFatalDamageEurope);
    owner->kill();
    emitWithScale(&s, kElecVanishParticle, 0, s.mPosition, {1.0f, 1.0f, 1.0f});
    s.traceEvent("electrocute");
  }
  s.addSpin();
  auto approach = [](float at, float step, float goal) {
    const float next = at + step;
    // Stops each axis at the goal instead of passing it: from 10 with a step of 4 and a goal of
    // 12, 14 is too far and 12 is returned. An axis with a step of zero stays where it is.
    if ((step > 0.0f && next > goal) || (step < 0.0f && next < goal)) return goal;
    return next;
  };
  s.mPosition = {approach(s.mPosition.x, s.mHomeStep.x, owner->mPosition.x),
                 approach(s.mPosition.y, s.mHomeStep.y, owner->mPosition.y),
                 approach(s.mPosition.z, s.mHomeStep.z, owner->mPosition.z)};
  if (isElecDead(*owner)) {
    s.mScale.y *= 0.8f;
    if (s.mScale.y < 0.01f) s.kill();
  }
  // The nerve does not end by itself; the flight is over when the shell is killed, in the usual
  // case by the walker's catch.
  return false;
}

TNameRef* makeElecNokonokoManager(const char* defaultName) { return new (std::nothrow) ElecNokonokoManager(defaultName); }

TNameRef* makeElecNokonoko(const char* defaultName) {
  return makeWhole<ElecNokonoko>(defaultName);
}
