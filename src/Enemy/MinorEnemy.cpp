/*
 * Runs a small enemy through its life: reset puts it in play, control thinks and moves it once a
 * frame, and a death nerve ends in remove, which drops the rewards. Messages from outside mostly
 * change hit points, flags or the nerve stack, and the nerves at the end carry the result out over
 * later steps. The bits of mLiveFlag are the shared state: dying, fatal damage and no reward
 * decide whether the enemy can still be taken, how it dies and what it drops. Order matters at
 * both ends: scales are drawn before the sizes made from them, and rewards fall before the dead
 * bit is set. A missing parameter block, model or player is handled by a fallback or an early
 * return.
 */
#include "Enemy/MinorEnemy.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/EffectObj.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "port/route.h"

namespace {

// Live-flag bits above the whole-frame bit, by their European numbers (TGenericEnemy::regionalLiveFlag).
constexpr std::uint32_t kDyingFlag = 0x8;
constexpr std::uint32_t kReusableFlag = 0x800;
// These three must pass through flagOf before they touch mLiveFlag, because their place depends on
// the region; the two bits above are used as they stand.
constexpr std::uint32_t kFatalDamageEurope = 0x20000;
constexpr std::uint32_t kNoRewardEurope = 0x40000;
constexpr std::uint32_t kJumpBlockedEurope = 0x80000;
// Player state bits under which he is neither seen nor reached.
constexpr std::uint32_t kPlayerUnseenFlags = 0x10002 | 0x20000;
// Compared with the upper sixteen bits of an actor kind, so it matches a whole group, 0x40000000
// to 0x4000FFFF.
constexpr std::uint32_t kCarryKindCategory = 0x4000;
constexpr std::uint32_t kRandomDropKind = 0x20000008;
constexpr std::uint32_t kGhostKind = 0x10000021;
constexpr std::uint32_t kHitFlags = 0x98000000;
constexpr std::uint16_t kHitCapacity = 5;
constexpr float kShadowFactor = 15.0f;
// A ground kind that drowns a small enemy besides the water surfaces.
constexpr std::uint16_t kDrowningKind = 2048;

constexpr std::int32_t kDefeatParticles[] = {228, 230};
constexpr std::int32_t kWaterHitParticle = 231;
constexpr std::uint32_t kDefeatSound = 0x295F;
constexpr std::uint32_t kWaterHitSound = 0x6802;
constexpr std::uint32_t kSplashSound = 0x286D;

// Messages.
constexpr std::uint32_t kMsgTake = 4;
// Both release messages are handled alike, and both count only when the current holder sends them.
constexpr std::uint32_t kMsgReleaseA = 6;
constexpr std::uint32_t kMsgReleaseB = 7;
constexpr std::uint32_t kMsgRemove = 13;
constexpr std::uint32_t kMsgContact = 14;
constexpr std::uint32_t kMsgWater = 15;
constexpr std::uint32_t kMsgHide = 11;




// No ground polygon counts as not on water.
bool isPlayerOnWater() {
  const TCollisionTriangle* ground = getPlayerGroundPolygon();
  return ground != nullptr && TCollisionTriangle::isWaterKind(ground->mKind);
}


std::uint32_t flagOf(std::uint32_t europeanBit) { return TGenericEnemy::regionalLiveFlag(europeanBit); }

// The cast is unchecked, so the nerves in this file may only run on the spine of a small enemy.
TMinorEnemy& enemyOf(TSpineBase* spine) { return *static_cast<TMinorEnemy*>(spine->getOwner()); }

}  // namespace

// Writes two hex digits for each byte, so names in any encoding stay printable in a trace. The
// capacity must be at least 1, since the terminator is written before anything is checked. The
// bound n + 3 keeps room for two digits and the terminator: a 96-byte buffer takes 47 bytes of
// name, and the rest is cut off. The unsigned char cast keeps bytes above 0x7F from being
// sign-extended to more than two digits.
void enemyNameHex(const char* name, char* out, std::size_t capacity) {
  std::size_t n = 0;
  out[0] = '\0';
  if (name == nullptr) return;
  for (const char* p = name; *p != '\0' && n + 3 <= capacity; ++p, n += 2)
    std::snprintf(out + n, capacity - n, "%02x", static_cast<unsigned>(static_cast<unsigned char>(*p)));
}

// ---- parameters ---------------------------------------------------------------------------------

TMinorEnemyParams::TMinorEnemyParams(const char* path, bool loadNow) : TGenericEnemyParams(path, false) {
  // The base got false for the same reason a derived block passes it here: a load made before the
  // later entries are constructed could not fill them.
  if (!loadNow) return;
  load();
  refreshRanges();
}

// The random draws read only these copies, so this has to run again whenever the bounds change.
void TMinorEnemyParams::refreshRanges() {
  mTurnSpeedRange = {mSLTurnSpeedLow.get(), mSLTurnSpeedHigh.get()};
  mBodyScaleRange = {mSLBodyScaleLow.get(), mSLBodyScaleHigh.get()};
}

// ---- manager ------------------------------------------------------------------------------------

TMinorEnemyManager::TMinorEnemyManager(const char* name) : EnemyManager(name) {}

TMinorEnemyManager::~TMinorEnemyManager() = default;

void TMinorEnemyManager::load(ZSPInputStream& stream) { EnemyManager::load(stream); }

void TMinorEnemyManager::afterLoad() {
  EnemyManager::afterLoad();
  if (TPollution* goop = TPollution::current()) {
    // One slot for each enemy the manager can hold, limited to what sixteen bits carry: a capacity
    // of 70000 asks for 65535 slots.
    const std::uint16_t slots = mCapacity < 0xFFFFu ? static_cast<std::uint16_t>(mCapacity) : 0xFFFFu;
    mStampIndex = goop->addStampTexture(kStampTexture, 1, slots);
  }
}

void TMinorEnemyManager::makeModelDataList() {
  static const ModelRow kModels[] = {{"default.bmd", 0x10220000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

void TMinorEnemyManager::createEnemies(std::int32_t n) {
  EnemyManager::createEnemies(n);
  initEnemyGroup();
}

// Returns the first clipped enemy in index order, or null when there is none. A negative
// exceptIndex leaves nobody out.
TGenericEnemy* TMinorEnemyManager::findClippedEnemy(std::int32_t exceptIndex) const {
  const std::uint32_t n = activeCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (static_cast<std::int32_t>(i) == exceptIndex) continue;
    TGenericEnemy* enemy = enemyAt(i);
    if (enemy != nullptr && (enemy->mLiveFlag & TLiveActor::LIVE_CLIPPED) != 0) return enemy;
  }
  return nullptr;
}

TMinorEnemyParams* TMinorEnemyManager::getMinorParams() const { return static_cast<TMinorEnemyParams*>(mParams); }

// ---- the enemy ----------------------------------------------------------------------------------

TMinorEnemy::TMinorEnemy(const char* name) : TGenericEnemy(name) {}

TMinorEnemy::~TMinorEnemy() = default;

TMinorEnemyParams* TMinorEnemy::getMinorParams() const {
  // Through getParams, so that a family with a block of its own (the stay plant) reads that one;
  // under a small-enemy manager every block is a small-enemy block.
  return getMinorManager() != nullptr ? static_cast<TMinorEnemyParams*>(getParams()) : nullptr;
}

// Null without a manager or under a manager of another family; getMinorParams passes that null on,
// which is why its callers check the block before reading it.
TMinorEnemyManager* TMinorEnemy::getMinorManager() const { return dynamic_cast<TMinorEnemyManager*>(getEnemyManager()); }

bool TMinorEnemy::isOnWater() const { return mGroundPoly != nullptr && TCollisionTriangle::isWaterKind(mGroundPoly->mKind); }

void TMinorEnemy::traceNerve(const char* nerve) const {
  // Tested first so that no name is converted while the trace family is off.
  if (!port::trace_family_on(mTraceFamily)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(mTraceFamily, "nerve %s %s at %.3f %.3f %.3f", hex, nerve, mPosition.x, mPosition.y, mPosition.z);
}

void TMinorEnemy::traceEvent(const char* event, const Vec& at) const {
  if (!port::trace_family_on(mTraceFamily)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(mTraceFamily, "%s %s at %.3f %.3f %.3f", event, hex, at.x, at.y, at.z);
}

void TMinorEnemy::traceEvent(const char* event, const Vec& at, const Vec& velocity) const {
  if (!port::trace_family_on(mTraceFamily)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(mTraceFamily, "%s %s at %.3f %.3f %.3f vel %.3f %.3f %.3f", event, hex, at.x, at.y, at.z, velocity.x,
                     velocity.y, velocity.z);
}

// The base record comes first in the stream and the four-byte item id follows it, so this order is
// fixed by the data. False means the record was refused, by the base or here, and the caller must
// not put the enemy in play.
bool TMinorEnemy::readCarriedItem(ZSPInputStream& stream) {
  TGenericEnemy::load(stream);
  if (mRecordRefused) return false;
  const std::int32_t id = ZSGReadS32(stream);
  if (stream.hasError()) {
    OSPrintReport("[enemy] %s: the scene record ends before its carried item id (4 bytes); the enemy stays dead\n",
                  mName != nullptr ? mName : "?");
    mRecordRefused = true;
    mLiveFlag |= LIVE_DEAD;
    return false;
  }
  mCarriedItemId = id;
  return true;
}

void TMinorEnemy::load(ZSPInputStream& stream) {
  if (!readCarriedItem(stream)) return;
  // The carried item counts as one coin to drop. dropCarriedItem takes it off again once the item
  // has appeared, so an enemy with an item does not give an extra coin.
  if (mCarriedItemId != kItemNone) mCoinsToDrop = 1;
  // A placed enemy is in play from the start; only the manager's spare ones wait dead.
  reset();
}

void TMinorEnemy::afterLoad() {
  TGenericEnemy::afterLoad();
  mCarriedItem = nullptr;
  if (gpItemManager == nullptr) return;
  // An id that is neither known nor kItemNone makes no item, but the count of 1 set in load
  // remains, so the enemy then drops one plain coin instead.
  const bool known = (mCarriedItemId >= 0 && mCarriedItemId <= kBlueCoinIdMax) || mCarriedItemId == kItemPlainCoin ||
                     mCarriedItemId == kItemRedCoin;
  if (known) mCarriedItem = gpItemManager->makeCoinOfCode(static_cast<std::uint32_t>(mCarriedItemId));
}

// Uses two random numbers, turn speed first and body scale second. Without parameters no number is
// used and both values stay as they were.
void TMinorEnemy::drawBodyAndTurn() {
  const TMinorEnemyParams* params = getMinorParams();
  if (params == nullptr) return;
  mTurnSpeed = params->mTurnSpeedRange.pick(gameRandUnit());
  mBodyScale = params->mBodyScaleRange.pick(gameRandUnit());
}

// Must follow drawBodyAndTurn, because the shadow depends on the drawn scale: scale 1.2 and radius
// 10 give a shadow radius of 1.2 * 10 * 15 = 180. The body and wall radii themselves are not
// scaled.
void TMinorEnemy::applyBodyParams() {
  const TGenericEnemyParams* params = getParams();
  if (params == nullptr) return;
  mBodyRadius = params->mSLBodyRadius.get();
  mWallRadius = params->mSLWallRadius.get();
  mBodyHeight = params->mSLHeadHeight.get();
  mShadowRadius = mBodyScale * mBodyRadius * kShadowFactor;
}

// Works from the parameters and not from the present sizes, so repeated calls do not add up.
// control calls it each frame with mBodyScale, which means sizes set with another scale hold only
// until the next control. Without parameters the old sizes remain, but the bounding radius is
// still recomputed.
void TMinorEnemy::setHitSizes(float scale) {
  if (const TMinorEnemyParams* params = getMinorParams()) {
    mAttackRadius = static_cast<float>(params->mSLAttackRadius.get()) * scale;
    mAttackHeight = static_cast<float>(params->mSLAttackHeight.get()) * scale;
    mDamageRadius = static_cast<float>(params->mSLDamageRadius.get()) * scale;
    mDamageHeight = static_cast<float>(params->mSLDamageHeight.get()) * scale;
  }
  calcBoundRadius();
}

void TMinorEnemy::init(TActorManagerBase* manager) {
  // The list of five hits first: the base's init then sets up its one hit in it, so nothing is
  // made twice on a stage's solid heap, which cannot take the smaller list back.
  if (mHitList == nullptr) setupHit(0, kHitCapacity, 0, 0.0f, 0.0f, 0.0f, 0.0f);
  TGenericEnemy::init(manager);
  createModel();
  mLiveFlag |= LIVE_DEAD;
  if (gApplication.mCurArea == 2 && gApplication.mCurScenario == 0) mLiveFlag |= LIVE_CUBE_CULL;
  mHitFlags |= kHitNoCheck;
  mSpeedFactor = 1.0f;
  drawBodyAndTurn();
  // Kept as the reference for scaleHitSize, which compares the current scale with the one drawn at
  // the start.
  mBaseBodyScale = mBodyScale;
  mCurBodyScale = mBodyScale;
  applyBodyParams();
  // This call brings the real hit flags; the sizes are passed as zero because setHitSizes fills
  // them in from the parameters straight after.
  setupHit(0, kHitCapacity, kHitFlags, 0.0f, 0.0f, 0.0f, 0.0f);
  setHitSizes(mBodyScale);
  mGroundPoly = getNoGroundTriangle();
  // A graph the tracer already has is kept; only an enemy with none, or with the null rail, falls
  // back to the graph named main.
  if ((mTracer->mGraph == nullptr || mTracer->mGraph->isNullRail()) && gConductor != nullptr)
    mTracer->setGraph(gConductor->getGraphByName("main"));
  targetRuvio();
  if (mAnmSound == nullptr) createAnmSound();
}

// Points both the walk target and the path-node target at the player and drops the waypoints of
// any earlier route. Without a player position the point is the origin.
void TMinorEnemy::targetRuvio() {
  HitActor* player = getPlayerActor();
  const Vec* at = currentPlayerPosition();
  const Vec point = at != nullptr ? *at : Vec{0.0f, 0.0f, 0.0f};
  mWalkTargetActor = player;
  mWalkTargetPoint = point;
  mPathNodeTargetActor = player;
  mPathNodeTargetPoint = point;
  mWaypoints.mCount = 0;
}

// Puts the enemy into play, at load or for another life, so whatever a former life may have left
// is set again here: scale, hit points, flags, nerves, timers and hit sizes.
void TMinorEnemy::reset() {
  forgetBlock();
  TGenericEnemy::reset();
  mSpeedFactor = 1.0f;
  drawBodyAndTurn();
  mBaseBodyScale = mBodyScale;
  mCurBodyScale = mBodyScale;
  applyBodyParams();
  const TMinorEnemyParams* params = getMinorParams();
  // Without parameters a single hit point is given, so the first blow defeats the enemy.
  mHitPoints = params != nullptr ? params->mSLHitPointMax.get() : 1;
  mLiveFlag &= ~(LIVE_DEAD | LIVE_HIDDEN | flagOf(kFatalDamageEurope) | flagOf(kNoRewardEurope));
  // The bit is cleared as well as set, because a former life may have left it either way.
  if (params == nullptr || params->mSLGenerateOnlyDead.get() == 0) {
    mLiveFlag |= kReusableFlag;
  } else {
    mLiveFlag &= ~kReusableFlag;
  }
  // The previous node belongs to the former life and has to be forgotten before the next one is
  // chosen.
  mTracer->mPrevious = -1;
  goToNextGraphNode();
  mHitFlags &= ~kHitNoCheck;
  // Clearing first drops nerves still waiting from a former life, such as a jump or a freeze, so
  // that the default nerve is the one left to run.
  mSpine->clearStack();
  if (const TNerveBase* def = mSpine->getDefaultNerve()) mSpine->pushNerveAfter(def);
  mScale = {mBodyScale, mBodyScale, mBodyScale};
  mWaterHitTimer = 0;
  mFamilyFlag2 = 0;
  mQuickDeath = 0;
  setHitSizes(mBodyScale);
  mFamilyFlag1 = 0;
  // The model is moved to the new place at once, so it does not keep the matrix of the former
  // place until the next update.
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    Z3DModelInstance* model = mAnmModel->mModel;
    makeRotTransMtx(model->mBaseMatrix, mPosition.x, mPosition.y, mPosition.z, degToAngle16(mRotation.x),
                    degToAngle16(mRotation.y), degToAngle16(mRotation.z));
    model->mScale = mScale;
    mAnmModel->calc();
  }
}

void TMinorEnemy::perform(std::uint32_t passFlags, TGfxContext& context) {
  // Talks hold the world still, except in a multiplayer session.
  if (isWorldHeldForTalk()) {
    performView(passFlags, context);
    return;
  }
  TGenericEnemy::perform(passFlags, context);
}

// One frame in a fixed order: the nerve proposes a move in mFrameMove, contacts may replace it,
// the ground, fall-out and wall steps follow, and only then is it added to the position.
// touchRuvio and pushAwayFrom assign the move and do not add to it, so among several contacts the
// last one that pushes decides.
void TMinorEnemy::control() {
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  setHitSizes(mBodyScale);
  // A holder that let go without the release message (it went, or dropped the enemy by a rule of
  // its own) releases it all the same.
  const bool wasHeld = holderActor() != nullptr;
  getHolder();
  if (wasHeld && holderActor() == nullptr) {
    onReleased();
    if ((mLiveFlag & kDyingFlag) == 0) mHitFlags &= ~kHitNoCheck;
  }
  // Cleared before the nerve runs, so a move or turn it writes counts for this frame only.
  mFrameMove = {0.0f, 0.0f, 0.0f};
  mFrameTurn = {0.0f, 0.0f, 0.0f};
  executeState();
  if (!ignoresRide()) updateRide();
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    HitActor* other = mHitList[i];
    if (other == nullptr) continue;
    if (other->mActorKind == kActorKindPlayer) {
      touchRuvio();
    } else if (auto* live = dynamic_cast<TLiveActor*>(other)) {
      pushAwayFrom(live);
    }
  }
  checkGroundCollision();
  checkFallOut();
  adjustMove();
  const Vec before = mPosition;
  mPosition.x += mFrameMove.x;
  mPosition.y += mFrameMove.y;
  mPosition.z += mFrameMove.z;
  // A place that is no number stays so for good where the kind never falls out: a move that would
  // make one (a speed run off the numbers) is dropped with the speed, and an enemy that never had
  // a place goes out of play.
  if (!vec3IsFinite(mPosition)) {
    if (vec3IsFinite(before)) {
      mPosition = before;
      mVelocity = {0.0f, 0.0f, 0.0f};
    } else if ((mLiveFlag & LIVE_KILLED) == 0) {
      kill();
    }
  }
  mRotation.x += mFrameTurn.x;
  mRotation.y += mFrameTurn.y;
  mRotation.z += mFrameTurn.z;
  // Zero means ready. A water hit sets 1, each frame adds one, and after kWaterHitPause frames the
  // count passes the limit and returns to zero. Until then further water is seen and heard but
  // does no damage.
  if (mWaterHitTimer > 0 && ++mWaterHitTimer > kWaterHitPause) mWaterHitTimer = 0;
  updateBinder();
  if (!ignoresRide()) calcRideLocalPos();
}

// One hit point is left on purpose: the death nerve takes it away in its first step and so finds
// the enemy defeated, however many points it had. An enemy already in that nerve is not restarted,
// so its animation and step count go on.
void TMinorEnemy::kill() {
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  mHitPoints = 1;
  if (mSpine->getCurrentNerve() != TMinorEnemyNerveDie::get()) restartDie(TMinorEnemyNerveDie::get());
  mLiveFlag |= LIVE_KILLED;
}

// Clears the stack first, so that an interrupted nerve does not come back after the death nerve.
// The given nerve waits behind it; with null nothing waits.
void TMinorEnemy::restartDie(const TNerveBase* resume) {
  mSpine->clearStack();
  mSpine->setNerve(TMinorEnemyNerveDie::get());
  if (resume != nullptr) mSpine->pushNerveAfter(resume);
}

void TMinorEnemy::updateAnmSound() { TLiveActor::updateAnmSound(); }

// True tells the sender that the message was accepted. The attack messages return true even when
// isAttackable refuses them, and the remove message does its work but returns false.
bool TMinorEnemy::receiveMessage(HitActor* sender, std::uint32_t message) {
  switch (message) {
    case kMsgTake: {
      // A defeated enemy on its way out is not taken: a release would put it back in the hit test.
      if ((mLiveFlag & (LIVE_DEAD | kDyingFlag)) != 0) return false;
      if (!canBeTaken(sender, message)) return false;
      if (holderActor() != nullptr) return false;
      // Only an actor with a held link (a live actor or the player) can hold.
      if (heldLinkOf(sender) == nullptr) return false;
      mHitFlags |= kHitNoCheck;
      // Exactly one of the two links is set: mHolder for a live actor, mOtherHolder for a holder
      // that is not one. holderActor covers both, so code that asks whether the enemy is held
      // should use that.
      mHolder = dynamic_cast<TLiveActor*>(sender);
      mOtherHolder = mHolder == nullptr ? sender : nullptr;
      onTaken(sender);
      return true;
    }
    case kMsgReleaseA:
    case kMsgReleaseB:
      if (sender == nullptr || sender != holderActor()) return false;
      forgetHolder();
      onReleased();
      // Defeated while held, it stays out of the hit test until it is removed.
      if ((mLiveFlag & kDyingFlag) == 0) mHitFlags &= ~kHitNoCheck;
      return true;
    // This message harms only the ghost kind; for that kind it goes on as an ordinary attack.
    case 12:
      if (mActorKind != kGhostKind) return false;
      [[fallthrough]];
    case 0:
    case 1:
    case 3:
    case kMsgHide:
      if (isAttackable(message)) {
        // An enemy from a parent has the quick death set; clearing it before kill lets a real
        // attack play the full death animation.
        mQuickDeath = 0;
        kill();
      }
      return true;
    case kMsgWater: {
      const Vec* dropAt = getDropPosition(sender);
      // The effect goes to the water drop if the sender is one, else to the sender, else to the
      // enemy itself when there is no sender.
      const Vec at = dropAt != nullptr ? *dropAt : (sender != nullptr ? sender->mPosition : mPosition);
      emitWithScale(sender, kWaterHitParticle, 0, at, {1.0f, 1.0f, 1.0f});
      startMapObjSoundAt(kWaterHitSound, mPosition);
      if (mWaterHitTimer == 0) {
        mWaterHitTimer = 1;
        // An enemy that turns into a block takes neither the damage nor the freeze. Otherwise the
        // damage comes first, so hitByWater already sees the reduced hit points.
        if (!becomeBlock()) {
          takeWaterDamage(sender);
          hitByWater(sender);
        }
      }
      return true;
    }
    // Takes the enemy out at once, without the death nerve and so without rewards.
    case kMsgRemove:
      mHitPoints = 0;
      mLiveFlag |= LIVE_DEAD;
      mHitFlags |= kHitNoCheck;
      return false;
    default:
      return false;
  }
}

// More than a question: outside the Japanese behaviour the hide message also sets the hidden bit
// here, and a hidden enemy refuses each further attack. Call it once for each message.
bool TMinorEnemy::isAttackable(std::uint32_t message) {
  if ((mLiveFlag & LIVE_HIDDEN) != 0) return false;
  if (port::game_behaviour() != port::kBehaviourJapan && message == kMsgHide) mLiveFlag |= LIVE_HIDDEN;
  return true;
}

bool TMinorEnemy::canBeTaken(HitActor*, std::uint32_t) { return true; }

// A freeze under way is not stacked a second time and a death is not interrupted. The nerve is
// pushed, so the one it interrupts stays on the stack beneath it.
void TMinorEnemy::hitByWater(HitActor*) {
  const TNerveBase* current = mSpine->getCurrentNerve();
  if (current == TMinorEnemyNerveFreeze::get() || current == TMinorEnemyNerveDie::get()) return;
  mSpine->pushNerve(TMinorEnemyNerveFreeze::get());
}

// A sender that is no water drop, or a drop with an attack value below 1, still takes one point.
// The sum is done in signed 32 bits and stopped at zero: 2 points minus a power of 3 leaves 0,
// where an unsigned byte would wrap to 255.
void TMinorEnemy::takeWaterDamage(HitActor* sender) {
  std::int32_t power = 1;
  const std::int32_t drop = getDropIndex(sender);
  if (drop >= 0) power = TModelWaterManager::current()->mAttack[drop];
  if (power < 1) power = 1;
  const std::int32_t left = static_cast<std::int32_t>(mHitPoints) - power;
  mHitPoints = static_cast<std::uint8_t>(left > 0 ? left : 0);
}

void TMinorEnemy::touchRuvio() {
  attackRuvio();
  const Vec* player = currentPlayerPosition();
  if (player == nullptr) return;
  // Points from the player to the enemy, so both the speed and the move lead away from him. The
  // move is one scaled body radius long: scale 1.5 and radius 40 give 60 units. On exactly the
  // same spot the direction is zero and nothing moves.
  const Vec d = vec3NormalisedOrZero(vec3Sub(mPosition, *player));
  mVelocity = d;
  const float push = mBodyScale * mBodyRadius;
  mFrameMove = {d.x * push, d.y * push, d.z * push};
}

void TMinorEnemy::attackRuvio() { sendPlayerMessage(this, kMsgContact); }

void TMinorEnemy::checkFallOut() {
  const TMap* map = TMap::current();
  const bool inside = map == nullptr || map->isInsideBounds(mPosition.x, mPosition.z);
  if (isDeadlyTriangle(mGroundPoly) && inside) return;
  const std::uint16_t kind = mGroundPoly != nullptr ? mGroundPoly->mKind : 0;
  // Outside the map's bounds the enemy is lost even in the air. Over water or the drowning ground
  // it is lost only once it stands there, so a jump across stays possible.
  bool gone = !inside;
  if (TCollisionTriangle::isWaterKind(kind) || kind == kDrowningKind) {
    const bool grounded = (mLiveFlag & (LIVE_NO_GROUND_CHECK | LIVE_AIRBORNE)) == 0;
    gone = gone || grounded;
  }
  if (!gone) return;
  if (mSpine->getCurrentNerve() != TMinorEnemyNerveDie::get()) restartDie(mSpine->getDefaultNerve());
  // The bit keeps back the carried item, the coins and the random item, while the defeat effect
  // still plays. The single hit point makes the death nerve count the fall as a defeat.
  mLiveFlag |= flagOf(kNoRewardEurope);
  mHitPoints = 1;
}

// Makes only what is missing, so a second call does no harm. The model can still be null
// afterwards, and the code that uses it checks for that.
void TMinorEnemy::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->createByIndex(0, 0);
}

// Makes the death nerve remove the enemy without waiting for its animation. reset clears the
// value, so this has to be called after it.
void TMinorEnemy::appearFromParent(TLiveActor*) { mQuickDeath = 1; }

bool TMinorEnemy::canBePushed(const TLiveActor* other) const {
  if (other == nullptr) return false;
  if ((other->mActorKind >> 16) == kCarryKindCategory) return false;
  // One airborne party is enough to stop the push, whichever of the two it is.
  return ((mLiveFlag | other->mLiveFlag) & LIVE_AIRBORNE) == 0;
}

void TMinorEnemy::pushAwayFrom(const TLiveActor* other) {
  if (!canBePushed(other)) return;
  Vec d = vec3Sub(mPosition, other->mPosition);
  // Two actors on the same spot give no direction, so the x axis is taken; otherwise they would
  // stay inside each other.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d.x += 1.0f;
  d = vec3NormalisedOrZero(d);
  // Three times the walking speed: a move speed of 2 with a speed factor of 1 pushes 6 units in
  // the frame.
  const float speed = mMoveSpeed * 3.0f * mSpeedFactor;
  mFrameMove = {d.x * speed, d.y * speed, d.z * speed};
}

// The animation index also selects the sound, so a family's sound table needs an entry for each
// index it plays. A negative index, or no table, sets no sound.
void TMinorEnemy::changeBck(std::int32_t index) {
  mCurBckIndex = index;
  if (mAnmModel != nullptr) mAnmModel->setBckByIndex(index);
  if (mAnmSound == nullptr) return;
  const char* const* table = getAnmSoundTable();
  setAnmSound(table != nullptr && index >= 0 ? table[index] : nullptr);
}

void TMinorEnemy::emitDefeatEffect() {
  for (std::int32_t id : kDefeatParticles) emitWithScale(this, id, 0, mPosition, mScale);
  startMapObjSoundAt(kDefeatSound, mPosition);
}

void TMinorEnemy::splashIntoWater() {
  if ((mLiveFlag & LIVE_CLIPPED) != 0) return;
  if (startWaterColumn(*this) != nullptr) startMapObjSoundAt(kSplashSound, mPosition);
}

bool TMinorEnemy::findRuvio(float factor) {
  if (const TRuvDirector* director = TRuvDirector::current()) {
    if (director->mDemoState == TRuvDirector::kDemoCamera || director->mDemoState == TRuvDirector::kDemoCameraInTalk)
      return false;
  }
  if ((mLiveFlag & LIVE_AIRBORNE) != 0) return false;
  if (isRuvioOutOfReach()) return false;
  return canSeeRuvio(factor);
}

// The factor widens the length, angle and awareness of the sight but not the height: at 2 the
// enemy sees twice as far, yet a player beyond mSLSearchHeight above or below stays unseen.
bool TMinorEnemy::canSeeRuvio(float factor) const {
  const TMinorEnemyParams* params = getMinorParams();
  const Vec* player = currentPlayerPosition();
  if (params == nullptr || player == nullptr) return false;
  // Written as a negated less-than so that a height that is no number also counts as unseen.
  if (!(std::fabs(player->y - mPosition.y) < params->mSLSearchHeight.get())) return false;
  return isInSight(*player, params->mSLSearchLength.get() * factor, params->mSLSearchAngle.get() * factor,
                   params->mSLSearchAware.get() * factor);
}

bool TMinorEnemy::isRuvioOutOfReach() const {
  return (currentPlayerStateFlags() & kPlayerUnseenFlags) != 0 || isPlayerOnWater();
}

// Scales by the change since the start: a base of 0.8 and a current scale of 1.2 give a factor of
// 1.5. A base of zero gives 1 and avoids the division.
void TMinorEnemy::scaleHitSize() {
  setHitSizes(mBaseBodyScale != 0.0f ? mCurBodyScale / mBaseBodyScale : 1.0f);
}

// Places a held enemy by its holder's matrix. The holder's link must point back at this enemy; if
// it does not, he has let go or holds something else, and false leaves setModelBaseMtx to place
// the model the usual way. A live holder gives his root matrix, the player his carrying matrix,
// and failing that the holder's plain placement is used.
bool TMinorEnemy::calcHeldMatrix() {
  HitActor* holder = holderActor();
  TLiveActor** link = heldLinkOf(holder);
  if (link == nullptr || *link != this) return false;
  Mtx carry;
  if (mHolder != nullptr) {
    const float(*root)[4] = mHolder->getRootMtx();
    if (root == nullptr) return false;
    MTXCopyMatrix(root, carry);
  } else if (const auto hand = playerCarryMatrix(*holder); hand != nullptr) {
    MTXCopyMatrix(hand, carry);
  } else {
    placementMatrixOf(*holder, carry);
  }
  if (mAnmModel != nullptr && mAnmModel->mModel != nullptr) MTXCopyMatrix(carry, mAnmModel->mModel->mBaseMatrix);
  // The fourth column of the matrix is its translation. The position follows even without a model,
  // so the enemy is where its holder is when he lets go.
  mPosition = {carry[0][3], carry[1][3], carry[2][3]};
  return true;
}

// The base looks after mHolder; this adds the same care for a holder that is no live actor. Such a
// holder is not in the return value, which is why control compares holderActor before and after
// the call.
TLiveActor* TMinorEnemy::getHolder() {
  TLiveActor* const was = TGenericEnemy::getHolder();
  if (mOtherHolder != nullptr) {
    TLiveActor** link = heldLinkOf(mOtherHolder);
    if (link == nullptr || *link != this) mOtherHolder = nullptr;
  }
  return was;
}

void TMinorEnemy::setModelBaseMtx() {
  if (calcHeldMatrix()) return;
  TGenericEnemy::setModelBaseMtx();
}

// Reads the hold in either direction: what this enemy holds, or who holds it.
const HitActor* TMinorEnemy::playerLink(bool holdsPlayer) const {
  return holdsPlayer ? static_cast<const HitActor*>(mHeldObj) : holderActor();
}

// Looks for a wall at head height and, when one is found, moves the enemy to it and turns it by
// the wall's normal. The probe grows with the body: scale 2 gives 2 * 25 * 1.1 = 55 units. After
// success the ground check and the hit test are off, and the caller has to turn them on again when
// the enemy leaves the wall.
bool TMinorEnemy::stickToWall() {
  mWallRadius = 25.0f;
  const TMap* map = TMap::current();
  if (map == nullptr) return false;
  const TGenericEnemyParams* params = getParams();
  const float height = params != nullptr ? params->mSLHeadHeight.get() : mBodyHeight;
  const TCollisionTriangle* wall = nullptr;
  TWallCheck check;
  check.mX = mPosition.x;
  check.mY = mPosition.y + height;
  check.mZ = mPosition.z;
  check.mRadius = mBodyScale * 25.0f * 1.1f;
  check.mMaxResults = 1;
  check.mResults = &wall;
  if (!map->checkWalls(check) || check.mResultCount < 1 || wall == nullptr) return false;
  // A positive product means the enemy is moving away from the wall: with the normal along +x, a
  // speed of 3 in x is refused and -3 is accepted.
  if (wall->mNormal.x * mVelocity.x + wall->mNormal.z * mVelocity.z > 0.0f) return false;
  mPosition.x = check.mX;
  mPosition.z = check.mZ;
  mRotation.y = headingDeg(wall->mNormal.x, wall->mNormal.z, true);
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  mHitFlags |= kHitNoCheck;
  return true;
}

// ---- rewards ------------------------------------------------------------------------------------

void TMinorEnemy::dropRewards() {
  if (getParams() == nullptr) return;
  emitDefeatEffect();
  dropCarriedItem();
  // The dead bit is tested here, so remove must call this before it sets that bit.
  if ((mLiveFlag & (LIVE_DEAD | flagOf(kNoRewardEurope))) == 0) dropRandomItem();
}

void TMinorEnemy::traceDrop(const char* what, const TLiveActor& item) const {
  port::trace_family(mTraceFamily, "drop %s kind %08x at %.3f %.3f %.3f vel %.3f %.3f %.3f", what,
                     static_cast<unsigned>(item.mActorKind), item.mPosition.x, item.mPosition.y, item.mPosition.z,
                     item.mVelocity.x, item.mVelocity.y, item.mVelocity.z);
}

void TMinorEnemy::dropCarriedItem() {
  if ((mLiveFlag & flagOf(kNoRewardEurope)) != 0) return;
  ItemManager* items = gpItemManager;
  if (mCarriedItem != nullptr) {
    MapObjBase* item = mCarriedItem;
    if (item->mActorKind == ItemManager::kCoinKind) {
      item = items != nullptr ? items->appearItemOfKind(ItemManager::kCoinKind) : nullptr;
    } else {
      item->appear();
    }
    // If no coin could be had, the count is left alone and the ring below tries to drop one in its
    // place.
    if (item != nullptr) {
      item->mPosition = mPosition;
      item->mVelocity = {0.0f, 20.0f, 0.0f};
      // Turns the item's ground check on, so that it can come to rest on the ground after its hop.
      item->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      --mCoinsToDrop;
      traceDrop("carried", *item);
      // A blue or red coin is one object of the stage, given once: the enemy back in play and
      // defeated again would bring back a coin already taken (the plain coin is a new one each time).
      if (item == mCarriedItem) mCarriedItem = nullptr;
    }
  }
  const std::int32_t count = mCoinsToDrop;
  if (count <= 0 || items == nullptr) return;
  // Spreads the coins evenly round the enemy, starting from its heading: four coins stand 90
  // degrees apart at 100 units. A single coin uses a radius of 1, which leaves it practically on
  // the spot but still gives the offset a direction to fly in.
  const float step = 360.0f / static_cast<float>(count);
  const float radius = count == 1 ? 1.0f : 100.0f;
  for (std::int32_t i = 0; i < count; ++i) {
    const float angle = static_cast<float>(i) * step + mRotation.y;
    const Vec offset = {radius * sinDegTable(angle), 0.0f, radius * cosDegTable(angle)};
    Item* coin = items->makeItemAppearAt(mPosition.x + offset.x, mPosition.y, mPosition.z + offset.z,
                                         ItemManager::kCoinKind, false);
    // A coin that could not be made leaves its gap in the ring; the others keep their angles.
    if (coin == nullptr) continue;
    const Vec out = vec3NormalisedOrZero(offset);
    coin->mVelocity = {out.x * 4.0f, 8.0f + 8.0f * gameRandUnit(), out.z * 4.0f};
    coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    traceDrop("coin", *coin);
  }
}

void TMinorEnemy::dropRandomItem() {
  const TMinorEnemyParams* params = getMinorParams();
  // Drawn before the checks, so the random sequence moves on by one even when nothing can drop.
  // The two rates are percentages and add up: 5 and 10 drop an item when the draw is below 15.
  const float r = gameRandUnit() * 100.0f;
  if (params == nullptr || gpItemManager == nullptr) return;
  if (!(r < params->mSLGenEggRate.get() + params->mSLGenItemRate.get()) || isDeadlyTriangle(mGroundPoly)) return;
  if (Item* item = gpItemManager->makeItemAppearAt(mPosition.x, mGroundHeight, mPosition.z, kRandomDropKind, true))
    traceDrop("random", *item);
}

// ---- nerves -------------------------------------------------------------------------------------

bool TMinorEnemyNerveFreeze::execute(TSpineBase* spine) const {
  TMinorEnemy& e = enemyOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("freeze");
    e.startFreeze();
  }
  const TMinorEnemyParams* params = e.getMinorParams();
  const std::int32_t wait = params != nullptr ? params->mSLFreezeWait.get() : 0;
  // Both conditions must hold: with a 30-frame animation and a wait of 60 the enemy stays frozen
  // until step 60, and a wait shorter than the animation does not cut it off.
  return e.isAnmEnd(kAnmBck) && spine->getStep() >= wait;
}

bool TMinorEnemyNerveDie::execute(TSpineBase* spine) const {
  TMinorEnemy& e = enemyOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    e.traceNerve("die");
    bool defeated = e.mHitPoints == 0;
    // Reached only with points left, so the unsigned count cannot wrap below zero. With 3 points
    // one goes, the nerve ends further down and the enemy lives on with 2; with 1 it is defeated.
    if (!defeated) defeated = --e.mHitPoints == 0;
    if (defeated) {
      e.mHitFlags |= HitActor::kHitNoCheck;
      if (e.isOnWater() && (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) e.splashIntoWater();
    }
    if ((e.mLiveFlag & flagOf(kFatalDamageEurope)) != 0) {
      // Fatal damage takes its own course: no stamp, no defeat hooks, and the enemy goes on to its
      // removal whatever points are left.
      e.startFatalDamage();
    } else {
      if ((e.mBehaviourFlags & TMinorEnemy::kBehaveStampOnDamage) != 0) e.stampGoop();
      if (!defeated) return true;
      e.mLiveFlag |= kDyingFlag;
      e.startDefeat();
      e.onDefeated();
    }
  }
  const TMinorEnemyManager* manager = e.getMinorManager();
  const std::int32_t linger = e.isOnWater() ? 0 : (manager != nullptr ? manager->mLingerTime : TMinorEnemyManager::kLingerTime);
  // The body lies for the linger time after the animation: a linger of 60 and an end frame of 40
  // let it go from step 101. On water there is no linger. kLongestDeath ends the wait if the
  // animation never does, and a quick death skips it.
  const bool animationOver = e.isAnmEnd(kAnmBck) && linger + e.bckEndFrame() < step;
  if (!animationOver && step <= TMinorEnemy::kLongestDeath && e.mQuickDeath == 0) return false;
  e.remove();
  return true;
}

void TMinorEnemy::stampGoop() const {
  const TMinorEnemyManager* manager = getMinorManager();
  const TMinorEnemyParams* params = getMinorParams();
  TPollution* goop = TPollution::current();
  // Kind 0 is the cleaning stamp: without a registered stamp there is nothing to leave.
  if (manager == nullptr || params == nullptr || goop == nullptr || manager->mStampIndex == 0) return;
  // The range parameter counts in steps of 32 units: a range of 4 with a speed factor of 1.5 gives
  // a size of 192.
  const float size = static_cast<float>(params->mSLStampRange.get()) * 32.0f * mSpeedFactor;
  goop->stamp(static_cast<std::uint16_t>(manager->mStampIndex), mPosition.x, mPosition.y, mPosition.z, size);
}

std::int32_t TMinorEnemy::bckEndFrame() const {
  const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  return frames != nullptr ? frames->mEnd : 0;
}

// Without a model or frame control the answer is the largest float, so code waiting for a frame to
// be reached goes on and does not hang. bckPasses answers true for the same case.
float TMinorEnemy::bckFrameOrEnd() const {
  const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  return frames != nullptr ? frames->mFrame : std::numeric_limits<float>::max();
}

bool TMinorEnemy::bckPasses(float frame) const {
  const Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  return frames == nullptr || frames->passed(frame);
}

void TMinorEnemy::remove() {
  // The rewards come first: they need the dead bit still clear and the no-reward bit as it was
  // during the death.
  dropRewards();
  mHitFlags |= kHitNoCheck;
  mLiveFlag = (mLiveFlag & ~(LIVE_DEAD | LIVE_HIDDEN | kDyingFlag | flagOf(kFatalDamageEurope))) | LIVE_DEAD | kDyingFlag;
  forgetHolder();
  if (mAnmSound != nullptr) stopAnmSound();
  restartDie(mSpine->getDefaultNerve());
  traceNerve("removed");
}

// Ends in its first step if the enemy has the appeared bit or jumping is blocked. Otherwise it
// sets the speed and the airborne bit itself, so the next step does not take the enemy for landed,
// and it ends once that bit is cleared.
bool TMinorEnemyNerveJump::execute(TSpineBase* spine) const {
  TMinorEnemy& e = enemyOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("jump");
    if ((e.mLiveFlag & (flagOf(TGenericEnemy::kAppearedFlagEurope) | flagOf(kJumpBlockedEurope))) != 0) return true;
    e.startJump();
    const TMinorEnemyParams* params = e.getMinorParams();
    // Larger bodies jump harder: a force of 20 at scale 1.5 gives 30.
    e.mVelocity.y = (params != nullptr ? params->mSLJumpForce.get() : 0.0f) * e.mBodyScale;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE | flagOf(TGenericEnemy::kAppearedFlagEurope);
    return false;
  }
  return (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0;
}

bool TMinorEnemyNerveSpinJump::execute(TSpineBase* spine) const {
  TMinorEnemy& e = enemyOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("spin-jump");
    if ((e.mLiveFlag & (flagOf(TGenericEnemy::kAppearedFlagEurope) | flagOf(kJumpBlockedEurope))) != 0) return true;
    e.setWaitAnm();
    e.startJump();
    const TMinorEnemyParams* params = e.getMinorParams();
    e.mVelocity.y = params != nullptr ? params->mSLJumpForce.get() : 0.0f;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE | flagOf(TGenericEnemy::kAppearedFlagEurope);
    // A first turn of 30 to 100 degrees, followed by 4 to 10 more in each step, this one included.
    // The step limit below ends the spin even if the enemy never lands.
    e.mRotation.y += 30.0f + 70.0f * gameRandUnit();
  }
  e.mRotation.y += 4.0f + 6.0f * gameRandUnit();
  if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0 && spine->getStep() < TMinorEnemy::kLongestSpinJump) return false;
  e.endSpinJump();
  return true;
}

bool TMinorEnemyNerveWait::execute(TSpineBase* spine) const {
  TMinorEnemy& e = enemyOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("wait");
    e.setWaitAnm();
  }
  const TMinorEnemyParams* params = e.getMinorParams();
  const std::int32_t wait = params != nullptr ? params->mSLWaitTime.get() : 0;
  // Strictly more than the wait, unlike the freeze: a wait of 30 ends at step 31 at the earliest.
  return e.isAnmEnd(kAnmBck) && spine->getStep() > wait;
}

// Without a player no state bit is set, so tests against these flags simply fail.
std::uint32_t currentPlayerStateFlags() { return gPlayerStateFlags != nullptr ? *gPlayerStateFlags : 0u; }
