/*
 * Drives stationary enemies that take another manager's reusable enemy and generate it with a
 * velocity turned by their own rotation. In each frame executeState runs the handler of mState;
 * handlers and water hits only write mNextState, which becomes current once the handler has
 * returned. mLaunchTimer counts the wait between launches. The simple launchers throw in the first
 * frame of the launching state, the common one partway through its launch animation. Enemies are
 * found through gConductor, so without it, or without a manager of the wanted name, the timers
 * still run but nothing is thrown.
 */
#include "Enemy/Launcher.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/Generator.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Enemy/HamuKuri.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ParticleMgr.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/os/os.h"

namespace {

// A period times a draw, truncated (0 for a period of 0 or less).
std::int32_t randomPartOf(std::int32_t period) {
  if (period <= 0) return 0;
  return static_cast<std::int32_t>(gameRandUnit() * static_cast<float>(period));
}

// Degrees brought into [0, 360).
float wrap360(float degrees) { return wrapDegrees360(degrees); }

// The map's ground below the point (the point's own height without a map).
float groundBelow(float x, float y, float z) {
  const TMap* map = TMap::current();
  if (map == nullptr) return y;
  const TCollisionTriangle* ground = nullptr;
  return map->checkGround(x, y, z, &ground);
}

// Where a sprayed drop hit: the drop's own place, else the sender's.
Vec dropPoint(const HitActor& sender) {
  if (const Vec* at = getDropPosition(&sender)) return *at;
  return sender.mPosition;
}

}  // namespace

// load() runs in the body because mSLLaunchPeriod is constructed only after the base class; by
// then the entry exists and can take the file's value.
TLauncherParams::TLauncherParams() : TGenericEnemyParams("/enemy/launcher.prm", false) { load(); }

TLauncher::TLauncher(const char* name) : TGenericEnemy(name) {}

// TLauncherManager::load is what puts a TLauncherParams in mParams, so the type of the manager
// decides whether the block may be read as one. A CommonLauncherManager fails the cast and gives
// 0; the common launcher times its waits by mLaunchPeriod instead.
std::int32_t TLauncher::paramPeriod() const {
  // Only the launcher manager's block is a launcher block.
  const auto* manager = dynamic_cast<const TLauncherManager*>(getEnemyManager());
  const auto* params = manager != nullptr ? static_cast<const TLauncherParams*>(manager->mParams) : nullptr;
  return params != nullptr ? params->mSLLaunchPeriod.get() : 0;
}

void TLauncher::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  if (mSpine != nullptr) mSpine->initNerve(TLauncherNerveEmpty::get());
  // The first wait is a random part of the period, so launchers starting together need not throw
  // in step: a period of 180 and a draw of 0.5 give 90 frames.
  mLaunchTimer = randomPartOf(paramPeriod());
  mActorKind = kKind;
  mHitFlags |= kCategory;
  mAttackRadius = mAttackHeight = 0.0f;
  mDamageRadius = mDamageHeight = 100.0f;
  calcBoundRadius();
  mHitFlags &= ~static_cast<std::uint32_t>(kHitNoCheck);
}

bool TLauncher::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kWaterMessage || sender == nullptr || sender->mActorKind != kActorKindWaterDrop) return false;
  if ((mLiveFlag & LIVE_DEAD) != 0 || mState == kBreaking) return false;
  const Vec at = dropPoint(*sender);
  emitWithScale(this, kWaterParticle, 0, at, {1.0f, 1.0f, 1.0f});
  startMapObjSoundAt(kWaterSound, at);
  // Water landing during the damaged state still gets its particle and sound and the answer true,
  // but one stay costs one hit point however many drops land.
  if (mState != kDamaged) setNextState(kDamaged);
  return true;
}

void TLauncher::executeState() {
  switch (mState) {
    case kStart: stateStart(); break;
    case kDamaged: stateDamaged(); break;
    case kWaiting: stateWaiting(); break;
    case kLaunching: stateLaunching(); break;
    case kBreaking: stateBreaking(); break;
    default: break;
  }
  // The switch follows the handler, so a handler sees mStateFrames at 0 on its first run and can
  // use that as its entry test. Asking for the state already current does not enter it again. The
  // fields start with kWaiting current and kStart asked for, so the first call runs stateWaiting
  // once, and kStart follows unless that run asks for kLaunching.
  if (mNextState == mState) {
    // One more frame; a state held past the s32 range keeps its count at the top.
    if (mStateFrames < INT32_MAX) ++mStateFrames;
  } else {
    mState = mNextState;
    mStateFrames = 0;
  }
}

void TLauncher::stateStart() {
  // The handler runs with counts 0 to 13, and 13 is the first above kStateFrames (12), so the
  // state lasts 14 frames.
  if (mStateFrames > kStateFrames) setNextState(kWaiting);
}

void TLauncher::stateDamaged() {
  if (mStateFrames == 0 && mHitPoints > 0) --mHitPoints;
  if (mStateFrames > kStateFrames) setNextState(mHitPoints > 0 ? kWaiting : kBreaking);
}

void TLauncher::stateWaiting() {
  // The lower bound keeps the decrement from overflowing. From 180, the 180th run reaches 0 and
  // asks for the launch; a timer already at 0 or below asks on the next run.
  if (mLaunchTimer > INT32_MIN) --mLaunchTimer;
  if (mLaunchTimer <= 0) setNextState(kLaunching);
}

// Throws nothing by itself; the derived launchers put the throw in their own versions. The timer
// is refilled only on the way out, so a launch cut short by water leaves it at or below zero, and
// the wait after the damage leads straight to another launch.
void TLauncher::stateLaunching() {
  if (mStateFrames <= kStateFrames) return;
  resetLaunchTimer();
  setNextState(kWaiting);
}

void TLauncher::stateBreaking() {
  if (mStateFrames <= kStateFrames) return;
  // After kill() the machine goes back to waiting, since a launcher left in kBreaking would go on
  // refusing water if it were used again.
  kill();
  resetLaunchTimer();
  setNextState(kWaiting);
}

void TLauncher::resetLaunchTimer() { mLaunchTimer = paramPeriod(); }

// Nothing here marks the enemy as taken; that is left to the generateAtWithPose call in the
// launching states, so the common launcher can call this merely to test whether there is one.
TGenericEnemy* TLauncher::findEnemyToLaunch(const char* managerName) {
  if (gConductor == nullptr || managerName == nullptr) return nullptr;
  const auto* manager = dynamic_cast<const EnemyManager*>(gConductor->findManagerByName(managerName));
  TGenericEnemy* enemy = manager != nullptr ? manager->getReusableEnemy() : nullptr;
  // A launcher is never generated: thrown, a broken one would come back, and one that threw
  // itself would start again with one hit point.
  if (dynamic_cast<TLauncher*>(enemy) != nullptr) return nullptr;
  return enemy;
}

TGenericEnemy* TLauncher::takeEnemyFromManager(const char* managerName) const {
  TGenericEnemy* enemy = findEnemyToLaunch(managerName);
  if (enemy == nullptr) return nullptr;
  // The enemy gets the launcher's rail before it is generated, so both actors need a tracer by
  // now.
  enemy->mTracer->setGraph(mTracer->mGraph);
  return enemy;
}

// Without a model a state ends in its first frame, after its work at count 0, so a simple launcher
// still throws.
bool TLauncher::isStateAnmEnd() const { return mAnmModel == nullptr || isAnmEnd(kAnmBck); }

// ---- The simple launchers ------------------------------------------------------------------------

Vec HamukuriLauncher::localVelocity(float gravity, bool* tilted) const {
  // The integer part of the tilt, tested without converting it (any float has one).
  *tilted = std::fmod(std::trunc(mRotation.x), 180.0f) != 0.0f;
  // A tilt of 0.9 truncates to 0 and one of -180.5 to -180, both untilted, while 45.9 gives 45 and
  // an arc.
  if (!*tilted) return {0.0f, 0.0f, 0.0f};
  // The search starts 10 units up, so a floor at the launcher's own height still lies below the
  // starting point.
  const float ground = groundBelow(mPosition.x, mPosition.y + 10.0f, mPosition.z);
  const float t = kArcFrames;
  // Solves v*t - g*t*t/2 = ground - y for the upward speed. With a gravity of 0.1 and level
  // ground, 0.1 * 8100 * 0.5 / 90 gives 4.5 upward per frame, and 200 / 90 about 2.2 forward.
  return {0.0f, (gravity * t * t * 0.5f + (ground - mPosition.y)) / t, kArcDistance / t};
}

void HamukuriLauncher::stateLaunching() {
  if (mStateFrames == 0) {
    if (TGenericEnemy* enemy = takeEnemyFromManager(kHamuKuriManagerName)) {
      auto* walker = dynamic_cast<HamuKuri*>(enemy);
      // Cleared first because a reused walker may still carry the mark of an earlier tilted
      // launch.
      if (walker != nullptr) walker->mArcLaunch = 0;
      bool tilted = false;
      const Vec local = localVelocity(enemy->getGravity(), &tilted);
      if (walker != nullptr && tilted) walker->mArcLaunch = 1;
      const Vec velocity = rotateByDegrees(mRotation, local);
      // The velocity follows the launcher's full rotation but the walker takes only the heading,
      // so it stays upright when thrown from a tilted launcher.
      enemy->generateAtWithPose(mPosition, {0.0f, mRotation.y, 0.0f}, enemy->mScale, velocity);
      traceEnemyFeed("launch", *this, *enemy, velocity);
    }
  }
  // The timer is refilled whether or not an enemy was found, so a launch with none to throw is
  // skipped until another period has passed.
  if (isStateAnmEnd()) {
    resetLaunchTimer();
    setNextState(kWaiting);
  }
}

void NamekuriLauncher::stateLaunching() {
  if (mStateFrames == 0) {
    if (TGenericEnemy* enemy = takeEnemyFromManager(kNameKuriManagerName)) {
      // A speed of 4 along the launcher's own y axis, straight up when it is unrotated; the enemy
      // itself starts with no rotation.
      const Vec velocity = rotateByDegrees(mRotation, {0.0f, 4.0f, 0.0f});
      enemy->generateAtWithPose(mPosition, {0.0f, 0.0f, 0.0f}, enemy->mScale, velocity);
      traceEnemyFeed("launch", *this, *enemy, velocity);
    }
  }
  if (isStateAnmEnd()) {
    resetLaunchTimer();
    setNextState(kWaiting);
  }
}

// ---- The common launcher -------------------------------------------------------------------------

CommonLauncher::~CommonLauncher() { delete[] mTargetManagerName; }

// Name and period are taken over only once both have been read. A refused first load leaves the
// name null, as does a failed allocation, and findEnemyToLaunch answers null to that.
void CommonLauncher::load(ZSPInputStream& stream) {
  TGenericEnemy::load(stream);
  char target[kMaxRecordName];
  const bool named = !mRecordRefused && !stream.hasError() && readEnemyRecordName(stream, target, sizeof target);
  const std::int32_t period = ZSGReadS32(stream);
  if (!named || stream.hasError()) {
    OSPrintReport("[enemy] common launcher %s: the scene record ends early or names a target manager of more than %u "
                  "bytes; it launches none\n",
                  mName != nullptr ? mName : "?", static_cast<unsigned>(kMaxRecordName - 1));
    return;
  }
  const std::size_t length = std::strlen(target);
  delete[] mTargetManagerName;
  mTargetManagerName = new (std::nothrow) char[length + 1];
  if (mTargetManagerName != nullptr) std::memcpy(mTargetManagerName, target, length + 1);
  mLaunchPeriod = period;
}

// Goes past TLauncher::init to the generic one, because hit sizes, hit points and timer are set
// here from this class and the scene record.
void CommonLauncher::init(TActorManagerBase* manager) {
  TGenericEnemy::init(manager);
  if (mSpine != nullptr) mSpine->initNerve(TLauncherNerveEmpty::get());
  mLaunchTimer = randomPartOf(mLaunchPeriod);
  setupHit(kKind, 1, 0x81000000u, 150.0f, 100.0f, 150.0f, 100.0f);
  mHitFlags &= ~static_cast<std::uint32_t>(kHitNoCheck);
  if (TViewObjPtrListT* group = findSceneEnemyGroup()) group->append(this);
  mLiveFlag |= LIVE_NO_SHADOW | LIVE_NO_GROUND_CHECK;
  // TODO: the goop texture in place of the model's "Q_gene_dummy_I4" needs the model's texture
  // swap, which the enemy models do not offer yet; the model keeps its own texture (as when the
  // goop texture is missing).
  if (mAnmModel != nullptr) createAnmSound();
  mHitPoints = kHitPoints;
  // stateLaunching takes this turn off again to aim. A rotation of 100 becomes 370, wrapped to 10;
  // there 10 - 270 = -260 wraps back to 100.
  mRotation.x = wrap360(mRotation.x + 270.0f);
}

// Indexed by Anm, so the order must follow that enum: sounds for damage and break, null for launch
// and wait.
const char* const* CommonLauncher::getAnmSoundTable() const {
  static const char* const kTable[] = {nullptr, "/scene/clauncher/bas/generator_damage1.bas",
                                       "/scene/clauncher/bas/generator_dead1.bas", nullptr};
  return kTable;
}

void CommonLauncher::playAnm(std::int32_t index) {
  // Recorded before the model test: stateBreaking ends only with kAnmBreak here, and without a
  // model it would otherwise never finish.
  mCurAnm = index;
  if (mAnmModel == nullptr) return;
  mAnmModel->setBckByIndex(index);
  if (mAnmSound != nullptr) setAnmSound(getAnmSoundTable()[index]);
}

void CommonLauncher::stateStart() { setNextState(kWaiting); }

void CommonLauncher::stateDamaged() {
  if (mStateFrames == 0) {
    playAnm(kAnmDamage);
    if (mHitPoints > 0) --mHitPoints;
  }
  // Lasts as long as the damage animation, not a fixed count. Five stays use up the 5 hit points
  // unless some grow back in between.
  if (isStateAnmEnd()) setNextState(mHitPoints > 0 ? kWaiting : kBreaking);
}

void CommonLauncher::stateWaiting() {
  if (mStateFrames == 0) playAnm(kAnmWait);
  if (mLaunchTimer > 0) {
    --mLaunchTimer;
    if (mLaunchTimer > 0) return;
  }
  // Refilled before the search, so when the manager has no enemy to give, the launcher waits a
  // whole period before looking again. From 120, the 120th run gets here.
  mLaunchTimer = mLaunchPeriod;
  if (findEnemyToLaunch(mTargetManagerName) != nullptr) setNextState(kLaunching);
}

void CommonLauncher::stateLaunching() {
  if (mStateFrames == 0) playAnm(kAnmLaunch);
  // Reached once, on the state's 63rd frame. The enemy seen by stateWaiting may be in use by now,
  // so it is looked up again. A missing model or a shorter animation ends the state before the
  // throw.
  if (mStateFrames == kLaunchFrame) {
    if (TGenericEnemy* enemy = takeEnemyFromManager(mTargetManagerName)) {
      const Vec velocity = rotateByDegrees({wrap360(mRotation.x - 270.0f), mRotation.y, mRotation.z}, {0.0f, 4.0f, 0.0f});
      enemy->generateAtWithPose(mPosition, {0.0f, 0.0f, 0.0f}, enemy->mScale, velocity);
      traceEnemyFeed("launch", *this, *enemy, velocity);
    }
  }
  if (isStateAnmEnd()) {
    mLaunchTimer = mLaunchPeriod;
    setNextState(kWaiting);
  }
}

void CommonLauncher::stateBreaking() {
  if (mStateFrames == 0) playAnm(kAnmBreak);
  if (!isStateAnmEnd() || mCurAnm != kAnmBreak) return;
  const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model != nullptr && model->mJointMatrices != nullptr && gParticleManager != nullptr) {
    for (const std::int32_t id : kBreakParticles) {
      ZPAParticleEmitter* burst = gParticleManager->emitWithMtx(id, model->mJointMatrices[0], 0);
      if (burst == nullptr) continue;
      if (id == kBreakParticles[0]) setEmitterColorByArea(burst, 6);
      burst->mGlobalScale = mScale;
      burst->mGlobalParticleScale[0] = mScale.x;
      burst->mGlobalParticleScale[1] = mScale.y;
    }
  }
  kill();
  // Sets the bit that init cleared; no other method of this class clears it again.
  mHitFlags |= kHitNoCheck;
  mLaunchTimer = paramPeriod();
  setNextState(kWaiting);
}

void CommonLauncher::perform(std::uint32_t passFlags, TGfxContext& context) {
  TGenericEnemy::perform(passFlags, context);
  if ((passFlags & 0x2) != 0 && mCurAnm == kAnmDamage && gParticleManager != nullptr) {
    const Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
    if (model != nullptr && model->mJointMatrices != nullptr) {
      if (ZPAParticleEmitter* smoke = gParticleManager->emitAndBindToMtx(kDamageParticle, model->mJointMatrices[0], 1, this)) {
        setEmitterColorByArea(smoke, 6);
        smoke->mGlobalScale = mScale;
        smoke->mGlobalParticleScale[0] = mScale.x;
        smoke->mGlobalParticleScale[1] = mScale.y;
      }
    }
  }
  if ((passFlags & 0x1) == 0) return;
  // One point returns per 1201 passes spent waiting, up to 5. The counter is kept when the state
  // changes, so ten waits of 121 passes also earn one.
  if (mState == kWaiting && mHitPoints <= kHitPoints - 1) {
    if (++mRegrowCounter >= kRegrowFrames) {
      mRegrowCounter = 0;
      ++mHitPoints;
    }
  }
  for (std::uint16_t i = 0; i < mHitCount; ++i) {
    if (mHitList[i] != nullptr && mHitList[i]->mActorKind == kActorKindPlayer) sendPlayerMessage(this, kContactMessage);
  }
}

// ---- Managers ------------------------------------------------------------------------------------

TLauncherManager::~TLauncherManager() { delete mParams; }

// The new block is in place before the base load runs. If its allocation fails, mParams is null
// and paramPeriod gives 0.
void TLauncherManager::load(ZSPInputStream& stream) {
  delete mParams;
  mParams = new (std::nothrow) TLauncherParams();
  EnemyManager::load(stream);
}

void TLauncherManager::makeModelDataList() {
  static constexpr ModelRow kModels[] = {{"default.bmd", 0x10210000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

void CommonLauncherManager::makeModelDataList() {
  static constexpr ModelRow kModels[] = {{CommonLauncher::kModel, 0x11240000, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TNameRef* makeHamukuriLauncher(const char* defaultName) { return makeWhole<HamukuriLauncher>(defaultName); }
TNameRef* makeNamekuriLauncher(const char* defaultName) { return makeWhole<NamekuriLauncher>(defaultName); }
TNameRef* makeCommonLauncher(const char* defaultName) { return makeWhole<CommonLauncher>(defaultName); }
TNameRef* makeLauncherManager(const char* defaultName) { return new (std::nothrow) TLauncherManager(defaultName); }
TNameRef* makeCommonLauncherManager(const char* defaultName) {
  return new (std::nothrow) CommonLauncherManager(defaultName);
}
