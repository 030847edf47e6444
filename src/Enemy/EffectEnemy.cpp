/*
 * Runs an enemy seen only as bound fire effects, and funnels each way it can go out through
 * kill(). hitByWater(), checkFallOut() and attackRuvio() first store a cause in mOutCause, then
 * call kill(), which starts the puff and sound and takes the actor out of play. perform() runs
 * control() on pass bit 0x1 and feeds the effects on bit 0x2. The manager supplies the parameters
 * and makes the actors.
 */
#include "Enemy/EffectEnemy.h"

#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"

namespace {

constexpr char kFlameParamsPath[] = "/enemy/moveFireEffect.prm";
constexpr char kFlameTrace[] = "enemy8";
constexpr std::uint32_t kFlameMsgBlast = 10;
// A ground kind that puts a flame out besides the water surfaces.
constexpr std::uint16_t kFlameDrowningKind = 2048;

}  // namespace

EffectEnemy::EffectEnemy(const char* name) : TMarchEnemy(name) { mTraceFamily = kFlameTrace; }

EffectEnemy::~EffectEnemy() = default;

void EffectEnemy::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  // Written after the base init, so this value stands whatever the base stored.
  mActorKind = kActorKind;
}

void EffectEnemy::reset() {
  TMarchEnemy::reset();
  mOutCause = nullptr;
}

void EffectEnemy::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->create("default.bmd", 3);
}

void EffectEnemy::kill() {
  // Out once: a second cause in the same frame makes no second puff.
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  // Keeps a cause stored by the caller; "killed" marks a direct call from elsewhere.
  if (mOutCause == nullptr) mOutCause = "killed";
  startDefeat();
  mLiveFlag |= LIVE_DEAD;
  mHitFlags |= kHitNoCheck;
  traceEvent(mOutCause, mPosition);
}

void EffectEnemy::startDefeat() {
  if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kEffectPuff, &mPosition, 0, this);
  startMapObjSoundAt(kSoundOut, mPosition);
  mLiveFlag |= regionalLiveFlag(kNoRewardEurope);
}

void EffectEnemy::hitByWater(HitActor* sender) {
  // With 0 or 1 hit points left the flame goes out here; from 2 up the TMinorEnemy handling takes
  // the hit.
  if (mHitPoints < 2) {
    mOutCause = "water";
    kill();
    return;
  }
  TMinorEnemy::hitByWater(sender);
}

void EffectEnemy::checkFallOut() {
  const TCollisionTriangle* ground = mGroundPoly;
  // A missing ground polygon, or one flagged as no ground, does not count as water.
  const bool onWater = ground != nullptr && (ground->mFlags & TCollisionTriangle::kFlagNoGround) == 0 &&
                       (TCollisionTriangle::isWaterKind(ground->mKind) || ground->mKind == kFlameDrowningKind);
  if (onWater && (mLiveFlag & (LIVE_AIRBORNE | LIVE_NO_GROUND_CHECK)) == 0) {
    mOutCause = "water-ground";
    kill();
    return;
  }
  const TMap* map = TMap::current();
  if (map != nullptr && !map->isInsideBounds(mPosition.x, mPosition.z)) {
    mOutCause = "outside";
    kill();
  }
}

void EffectEnemy::attackRuvio() {
  sendPlayerMessage(this, kFlameMsgBlast);
  mOutCause = "touch";
  kill();
}

void EffectEnemy::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  if ((passFlags & 0x1u) != 0) control();
  // LIVE_DEAD is tested again because control() may have put the flame out earlier in this same
  // call, and new fire must not follow the puff.
  if ((passFlags & 0x2u) != 0 && (mLiveFlag & (LIVE_CLIPPED | LIVE_DEAD)) == 0 && gParticleManager != nullptr) {
    gParticleManager->emitAndBindToPos(kEffectFireCore, &mPosition, 3, this);
    for (std::int32_t id : kEffectFires) gParticleManager->emitAndBindToPos(id, &mPosition, 1, this);
  }
  HitActor::perform(passFlags, context);
}

EffectEnemyManager::EffectEnemyManager(const char* name) : TMinorEnemyManager(name) {}

EffectEnemyManager::~EffectEnemyManager() {
  resetParams();
}

void EffectEnemyManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  resetParams(new (std::nothrow) TMarchEnemyParams(kFlameParamsPath));
}

TGenericEnemy* EffectEnemyManager::createEnemy() { return makeWhole<EffectEnemy>(); }
