/*
 * Gives enemies that walk a rail graph their movement and their nerves: wander between nodes,
 * notice the player, jump, chase and give up. A nerve chooses the target and calls walkByKind() to
 * move, while control() runs beside the nerves to follow waypoints and to leap at a water edge.
 * Nerves hand over through the spine's stack, where the last one pushed runs first, so sequences
 * are pushed in reverse. The speed drawn by drawMarchSpeed() and the path target are shared by all
 * of them.
 */
#include "Enemy/MarchEnemy.h"

#include <cmath>
#include <new>

#include "Enemy/RailGraph.h"
#include "Enemy/TypicalEnemy.h"
#include "Enemy/WalkerHook.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/script/SpcActorNatives.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "port/game_rand.h"

namespace {

TMarchEnemy& marcherOf(TSpineBase* spine) { return *static_cast<TMarchEnemy*>(spine->getOwner()); }



// The in-stage director's logic-step count (0 without a director).
std::int32_t stageFrame() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr ? director->mCalcSteps : 0;
}


// The player's state bit 0x2: the walker on its way back to the rail stops there.
constexpr std::uint32_t kPlayerStateBackToRail = 0x2;

// The give-up height test of both chases: the player's height difference exceeds the limit.
bool isPlayerTooHigh(const TMarchEnemy& e, const TMarchEnemyParams* params) {
  const Vec* player = currentPlayerPosition();
  if (player == nullptr) return false;
  const float limit = params != nullptr ? params->mSLGiveUpHeight.get() : 650.0f;
  // The absolute value makes a player far below end a chase just like one far above.
  return std::fabs(player->y - e.mPosition.y) > limit;
}

float giveUpLength(const TMarchEnemyParams* params) {
  return params != nullptr ? params->mSLGiveUpLength.get() : 2000.0f;
}

}  // namespace

TMarchEnemyParams::TMarchEnemyParams(const char* path, bool loadNow) : TMinorEnemyParams(path, false) {
  // A derived block passes false and loads in its own constructor, when its additional parameters
  // exist.
  if (loadNow) {
    load();
    refreshRanges();
  }
}

void TMarchEnemyParams::refreshRanges() {
  TMinorEnemyParams::refreshRanges();
  // The range is a copy, so a changed parameter has no effect on drawn speeds until this runs
  // again.
  mMarchSpeedRange.mLow = mSLMarchSpeedLow.get();
  mMarchSpeedRange.mHigh = mSLMarchSpeedHigh.get();
}

TMarchEnemy::TMarchEnemy(const char* name) : TMinorEnemy(name) {}

// The hook is the walker's own (whoever installed it last handed it over).
TMarchEnemy::~TMarchEnemy() {
  delete mGroundCheckHook;
  // Base destructors run after this one and must not find the deleted pointer.
  mGroundCheckHook = nullptr;
}

// A walker's manager holds a walker block (the families' managers make one).
TMarchEnemyParams* TMarchEnemy::getMarchParams() const { return static_cast<TMarchEnemyParams*>(getMinorParams()); }

// Null for no hook and for a hook of another type, so callers have to test the result.
TWalkerGroundHook* TMarchEnemy::getWalkerHook() const { return dynamic_cast<TWalkerGroundHook*>(mGroundCheckHook); }

void TMarchEnemy::drawMarchSpeed() {
  const TMarchEnemyParams* params = getMarchParams();
  const TMinorEnemyRange range = params != nullptr ? params->mMarchSpeedRange : TMinorEnemyRange{};
  // One random speed between the march limits, kept until the next reset, so walkers of a group
  // move at different paces.
  mMoveSpeed = range.pick(gameRandUnit());
}

void TMarchEnemy::init(TActorManagerBase* manager) {
  TMinorEnemy::init(manager);
  TWalkerGroundHook* hook = getWalkerHook();
  if (hook == nullptr) {
    // Reached with no hook or with one of another type; that one is owned here and has to go
    // before it is replaced.
    delete mGroundCheckHook;
    // A full stage heap gives none: the walker then takes the live actor's own ground step.
    hook = new (std::nothrow) TWalkerGroundHook();
    mGroundCheckHook = hook;
  }
  if (hook != nullptr) {
    hook->reset();
    hook->mWaterEdgeHeight = kWaterEdgeHeight;
  }
  drawMarchSpeed();
  // Sets the default nerve that reset() returns to. A derived class can replace it after this
  // call, as the squid does.
  if (mSpine != nullptr) mSpine->initNerve(TMarchEnemyNerveWalkStart::get());
}

void TMarchEnemy::reset() {
  // -1 means on no node; walkByKind() tests for it before it uses the swaying walk.
  mTracer->mCurrent = -1;
  mTracer->mPrevious = -1;
  TMinorEnemy::reset();
  drawMarchSpeed();
  if (TWalkerGroundHook* hook = getWalkerHook()) hook->reset();
  // Nerves still waiting from the last life would otherwise run once the default nerve ends.
  mSpine->clearStack();
  mSpine->setNerve(mSpine->getDefaultNerve());
  targetRuvio();
}

void TMarchEnemy::control() {
  // Waypoints are followed only on every kResumeSpread-th step, at an offset given by the manager
  // index. The mask needs a power of two: if the spread were 4, walker 5 would take steps 1, 5, 9
  // and so on.
  if ((mLiveFlag & LIVE_DEAD) == 0 && !isDeadlyTriangle(mGroundPoly) &&
      (static_cast<std::uint32_t>(stageFrame()) & (kResumeSpread - 1)) == (mManagerIndex & (kResumeSpread - 1))) {
    followWaypoints();
  }
  TMinorEnemy::control();
  const TWalkerGroundHook* hook = getWalkerHook();
  // The jump nerve is excluded, or each step in the air near the edge would push another jump.
  if (hook != nullptr && hook->mWaterEdgeAhead != 0 && mSpine->getCurrentNerve() != TMinorEnemyNerveJump::get()) {
    const TMarchEnemyParams* params = getMarchParams();
    const float speed = params != nullptr ? params->mMarchSpeedRange.mHigh : TMinorEnemyRange{}.mHigh;
    // Leaps straight ahead at the upper march speed, not at the speed drawn for this walker.
    mVelocity.x = speed * sinDegTable(mRotation.y);
    mVelocity.z = speed * cosDegTable(mRotation.y);
    // Pushed on top, so the interrupted nerve resumes after the jump.
    mSpine->pushNerve(TMinorEnemyNerveJump::get());
    mLiveFlag |= LIVE_AIRBORNE;
    mPosition.y += 5.0f;
  }
}

void TMarchEnemy::touchRuvio() {
  attackRuvio();
  const TNerveBase* current = mSpine->getCurrentNerve();
  // The attack above is dealt in any case, but a walker in one of these nerves is not interrupted.
  if (current == TMinorEnemyNerveJump::get() || current == TMinorEnemyNerveDie::get() ||
      current == TMarchEnemyNerveWalkStart::get()) {
    return;
  }
  // Pushed in reverse: the jump runs first, then the wait, then the interrupted nerve.
  mSpine->pushNerve(TMarchEnemyNerveAttackWait::get());
  mSpine->pushNerve(TMinorEnemyNerveJump::get());
}

void TMarchEnemy::appearFromParent(TLiveActor* parent) {
  if (parent != nullptr) mRotation = parent->mRotation;
  // Read by the squid's kill(), which then defeats a hopping squid outright instead of knocking it
  // over.
  mQuickDeath = 1;
}

void TMarchEnemy::onFindRuvio() {
  if ((mBehaviourFlags & kBehaveBackToRail) != 0) {
    // The caller ends after this, and the stack unwinds as jump, return to the rail, wander. The
    // player is not made the target on this branch.
    mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
    mSpine->pushNerveAfter(TMarchEnemyNerveGoToRail::get());
    mSpine->pushNerveAfter(TMinorEnemyNerveJump::get());
    return;
  }
  targetRuvio();
  // Same scheme with the chase in the middle: when the chase gives up, wandering is already
  // waiting beneath it.
  mSpine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  mSpine->pushNerveAfter(TMarchEnemyNerveChaseRuvio::get());
  mSpine->pushNerveAfter(TMinorEnemyNerveJump::get());
}

void TMarchEnemy::walkByKind(std::int32_t kind, float factor) {
  // Scales walking and turning alike, so a faster walker also turns faster: a factor of 3 with a
  // speed factor of 1 turns a move speed of 2 into 6.
  const float a = factor * mSpeedFactor;
  switch (kind) {
    case 0: {
      // Off the rail there is no node value: the plain walk.
      if (mTracer->mCurrent < 0) {
        walkToTarget(a * mMoveSpeed, a * mTurnSpeed, 0.0f);
        return;
      }
      const TMarchEnemyParams* params = getMarchParams();
      walkToTargetSway(a * mMoveSpeed, a * mTurnSpeed, params != nullptr ? params->mSLZigzagCycle.get() : 1000.0f,
                       params != nullptr ? params->mSLZigzagAngle.get() : 30.0f);
      return;
    }
    case 1:
    case 2:
      walkToTarget(a * mMoveSpeed, a * mTurnSpeed, 0.0f);
      return;
    case 3:
      // Turns on the spot toward the target; kind 4 is the opposite and goes ahead without
      // turning.
      walkToTarget(0.0f, a * mTurnSpeed, 0.0f);
      return;
    case 4:
      walkToTarget(a * mMoveSpeed, 0.0f, 0.0f);
      return;
    default:
      return;
  }
}

bool TMarchEnemy::isChaseTargetFar() const {
  const Vec target = mPathNodeTargetActor != nullptr ? mPathNodeTargetActor->mPosition : mPathNodeTargetPoint;
  const Vec d = vec3Sub(target, mPosition);
  // Measured in three dimensions, whereas isNearChaseTarget() ignores height.
  return std::sqrt(vec3Dot(d, d)) > giveUpLength(getMarchParams());
}

void TMarchEnemy::restartGraph() {
  // Forgets the node the walker came from before the next one is chosen, since after a chase that
  // history no longer fits.
  mTracer->mPrevious = -1;
  goToNextGraphNode();
}

bool TMarchEnemy::isNearChaseTarget() const {
  const Vec target = mPathNodeTargetActor != nullptr ? mPathNodeTargetActor->mPosition : mPathNodeTargetPoint;
  const float dx = target.x - mPosition.x;
  const float dz = target.z - mPosition.z;
  return std::sqrt(dx * dx + dz * dz) < kNearChaseTarget;
}

// ---- Nerves ------------------------------------------------------------------------------------

bool TMarchEnemyNerveWalkStart::execute(TSpineBase* spine) const {
  TMarchEnemy& e = marcherOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("walk-start");
    e.startWalk();
    // The end of the animation is not tested on the step that starts it.
    return false;
  }
  if (!e.isAnmEnd(0)) return false;
  spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  return true;
}

bool TMarchEnemyNerveGraphWander::execute(TSpineBase* spine) const {
  TMarchEnemy& e = marcherOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("graph-wander");
    e.startWander();
    e.restartGraph();
  }
  // A new node is chosen before the search for the player, so a walker that finds nobody still has
  // somewhere to go on this step.
  if (e.isNearCurPathNode()) e.goToRandomNextGraphNode();
  if (e.findRuvio(1.0f)) {
    // Must queue the follow-up nerves itself, because returning true ends this one.
    e.onFindRuvio();
    return true;
  }
  e.walkByKind(0, 1.0f);
  return false;
}

bool TMarchEnemyNerveGoToRail::execute(TSpineBase* spine) const {
  TMarchEnemy& e = marcherOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("go-to-rail");
    e.goToGraphNodeAwayFromRuvio();
    e.startWander();
  }
  if (e.isNearCurPathNode()) e.goToGraphNodeAwayFromRuvio();
  if ((currentPlayerStateFlags() & kPlayerStateBackToRail) == 0) {
    const Vec* player = currentPlayerPosition();
    if (player != nullptr) {
      const Vec d = vec3Sub(*player, e.mPosition);
      const float limit = giveUpLength(e.getMarchParams());
      // Compares squares to avoid a root: with a limit of 2000 the nerve ends beyond 4000000.
      if (vec3Dot(d, d) > limit * limit) return true;
    }
    e.walkByKind(1, 2.0f);
    return false;
  }
  TEnemyWaypointStack& saved = e.mWaypoints;
  if (saved.mCount > 0) {
    // Takes the newest saved target: a count of 3 drops to 2, and entry 2 is restored. With
    // nothing saved the current target stays.
    --saved.mCount;
    e.mWalkTargetActor = saved.mEntries[saved.mCount].mActor;
    e.mWalkTargetPoint = saved.mEntries[saved.mCount].mPoint;
  }
  return true;
}

bool TMarchEnemyNerveChaseRuvio::execute(TSpineBase* spine) const {
  TMarchEnemy& e = marcherOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("chase");
    e.startChase();
  }
  const HitActor* player = getPlayerActor();
  // Reach and height matter only while the player is the walking target; a chase after something
  // else ends by distance alone.
  if (player != nullptr && e.mWalkTargetActor == player &&
      (e.isRuvioOutOfReach() || isPlayerTooHigh(e, e.getMarchParams()))) {
    return true;
  }
  e.walkByKind(2, 3.0f);
  return e.isChaseTargetFar();
}

bool TMarchEnemyNerveAttackWait::execute(TSpineBase* spine) const {
  TMarchEnemy& e = marcherOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("attack-wait");
    e.setWaitAnm();
  }
  const TMinorEnemyParams* params = e.getMinorParams();
  const std::int32_t wait = params != nullptr ? params->mSLAttackWait.get() : 120;
  // Both conditions must hold, so a long animation extends the wait.
  return spine->getStep() >= wait && e.isAnmEnd(0);
}

bool TMarchEnemyNerveAppearChase::execute(TSpineBase* spine) const {
  TMarchEnemy& e = marcherOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("appear-chase");
    e.startChase();
    e.targetRuvio();
  }
  // The walker starts moving while still hidden and becomes visible on step 10.
  if (spine->getStep() == 10) e.mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
  if (!e.isRuvioOutOfReach()) {
    // Too great a height ends the nerve for good, while a player out of reach leads to the retry
    // below.
    if (isPlayerTooHigh(e, e.getMarchParams())) return true;
    e.walkByKind(2, 3.0f);
    return e.isChaseTargetFar();
  }
  // Out of reach: wait, then try again.
  spine->pushNerveAfter(TMarchEnemyNerveAppearChase::get());
  spine->pushNerveAfter(TMinorEnemyNerveWait::get());
  return true;
}

// ---- Script nerve ids --------------------------------------------------------------------------

void registerSmallEnemyNerves() {
  struct Row {
    std::int32_t id;
    const TNerveBase* nerve;
  };
  // The ids are the numbers by which scripts name a nerve, so existing rows must keep theirs; new
  // nerves need an unused id.
  const Row rows[] = {
      {0, TMinorEnemyNerveFreeze::get()},
      {1, TMinorEnemyNerveDie::get()},
      {2, TMinorEnemyNerveJump::get()},
      {3, TMinorEnemyNerveSpinJump::get()},
      {4, TMarchEnemyNerveWalkStart::get()},
      {5, TMarchEnemyNerveGraphWander::get()},
      {6, TMarchEnemyNerveGoToRail::get()},
      {7, TMarchEnemyNerveChaseRuvio::get()},
      {8, TMarchEnemyNerveAttackWait::get()},
      {9, TMarchEnemyNerveAppearChase::get()},
      {89, TypicalEnemyNerveWalk::get()},
  };
  for (const Row& row : rows) SpcRegisterScriptNerve(row.id, row.nerve);
}
