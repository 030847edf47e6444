/*
 * Runs a melon that grows, rolls, is pushed or lifted, and ends either by bursting or by a goal
 * sequence. touchActor decides from the state and the vertical speed whether a contact bursts,
 * lifts or pushes it, and the fatal contacts and water landings meet in kill. applyStateKind runs
 * again after initialisation, after each growing step and after each ordinary state pass the melon
 * survives, so the actor kind and hit radii follow mState and mScale. reachGoal pays out coins and
 * removes the melon, or, for one particular name, enters the vanishing state that executeState
 * handles without the base class.
 */
#include "MapObj/WaterMelon.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/EffectObj.h"
#include "Enemy/PoiHana.h"
#include "Map/events/MapEventSupport.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "Zparticle/ZPAResource.h"
#include "Zscene/ZSGNameRef.h"

namespace {

constexpr std::uint32_t kBurstSound = 14499;
constexpr std::uint32_t kMelonWaterSound = 14453;
constexpr std::int32_t kBurstEffects[] = {93, 94, 95};
constexpr std::int32_t kShrinkEffects[] = {107, 108};
constexpr Vec kUnitScale = {1.0f, 1.0f, 1.0f};
constexpr struct {
  std::int32_t id;
  const char* file;
} kParticles[] = {
    {93, "/scene/mapObj/watermelon_bomb.zpa"},      {94, "/scene/mapObj/watermelon_bomb_a.zpa"},
    {95, "/scene/mapObj/watermelon_bomb_b.zpa"},    {107, "/scene/mapObj/watermelon_shrink_a.zpa"},
    {108, "/scene/mapObj/watermelon_shrink_b.zpa"},
};
constexpr std::uint32_t kEnemyPusherKind = 0x10000015;
constexpr float kPlayerBurstShare = 0.6f;
constexpr std::int32_t kGoalCoinLife = 960;
constexpr Vec kGoalPlace = {-4660.0f, 1300.0f, 13600.0f};
constexpr Vec kShinePlace = {-4659.0f, 460.0f, 13620.0f};

// Spelled as bytes because reachGoal compares it with strcmp, so the result does not depend on how
// this source file is encoded.
constexpr char kBigMelon[] = "\x83\x58\x83\x43\x83\x4A\x81\x69\x91\xE5\x81\x6A";  // スイカ（大）
constexpr char kGoalCamera[] =
    "\x83\x58\x83\x43\x83\x4A\x83\x53\x81\x5B\x83\x8B\x83\x4A\x83\x81\x83\x89";  // スイカゴールカメラ
constexpr char kShineCamera[] =
    "\x83\x58\x83\x43\x83\x4A\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";  // スイカシャインカメラ
// シャイン（お化けスイカ用）
constexpr char kMelonShine[] =
    "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x82\xA8\x89\xBB\x82\xAF\x83\x58\x83\x43\x83\x4A\x97\x70\x81\x6A";

}  // namespace

WaterMelon::WaterMelon(const char* name) : Football(name) {}

void WaterMelon::initMapObj() {
  Football::initMapObj();
  if (gParticleBank != nullptr) {
    // Ids already in the bank are skipped, so several melons can run this without registering a
    // resource twice.
    for (const auto& p : kParticles)
      if (gParticleBank->mResources.find(p.id) == nullptr) gParticleBank->registerResource(p.file, p.id);
  }
  // A missing file leaves the defaults.
  mJuice.load();
  applyStateKind();
}

void WaterMelon::afterLoad() {
  Football::afterLoad();
  // The cast gives null both when the name is not found and when it belongs to another type; then
  // nothing is moved.
  if (auto* shine =
          dynamic_cast<TSceneActor*>(TNameRefFactory::searchRoot(TNameRef::hashName(kMelonShine), kMelonShine)))
    shine->mPosition = kShinePlace;
}

float WaterMelon::modelCentreHeight() const {
  // The radius shrinks with the growth so far: initial height scale 2, current 1 and body radius
  // 100 give 50. A zero initial scale would divide by zero, so it gets the full radius.
  return mInitialScale.y != 0.0f ? mScale.y / mInitialScale.y * mBodyRadius : mBodyRadius;
}

void WaterMelon::applyStateKind() {
  mDamageRadius = mScale.x * kSize;
  if (mState == kStateAppearing) {
    mActorKind = kMelonGrowingKind;
    mAttackRadius = 0.0f;
  } else {
    mActorKind = kMelonKind;
    mAttackRadius = mScale.x * kSize;
  }
}

void WaterMelon::stepAppearing() {
  Football::stepAppearing();
  applyStateKind();
}

void WaterMelon::executeState() {
  // This branch returns before the base step, so ordinary ball movement cannot disturb the goal
  // pose. mTimer starts at kGoalFrames, so the first shrink effects wait until it has run down to
  // 0.
  if (mState == kStateVanishing) {
    // The goal sequence: the shrink effects every 30 frames until the animation ends.
    if (mTimer == 0) {
      for (std::int32_t e : kShrinkEffects) emitWithScale(this, e, 0, mPosition, kUnitScale);
      mTimer = kShrinkPeriod;
    }
    if (isAnimEnd()) makeObjDead();
    return;
  }
  Football::executeState();
  if (!isDead()) applyStateKind();
  // TODO: the tipping platform's throw (its up-vector value) waits for that platform's class.
}

void WaterMelon::touchActor(HitActor* actor) {
  if (actor == nullptr || mState == kStateAppearing || isBursting()) return;
  // Tested before the actor's kind, so at rest or on the way down even a flower's touch bursts the
  // melon instead of lifting it.
  if (mState == kStateResting || mVelocity.y < 0.0f) {
    kill();
    return;
  }
  // A throwing flower awake and on its feet lifts the melon (when it is slow enough) and does no more.
  if (actor->mActorKind == kEnemyPusherKind) {
    const auto* flower = dynamic_cast<const PoiHana*>(actor);
    if (flower != nullptr && flower->isActive()) {
      liftBy();
      return;
    }
  }
  if (actor->mActorKind == kPlayerKind) {
    const float dx = actor->mPosition.x - mPosition.x, dy = actor->mPosition.y - mPosition.y,
                dz = actor->mPosition.z - mPosition.z;
    // The distance is between the two positions in all three axes: with a body radius of 150 the
    // player bursts the melon from closer than 90, and from farther out goes on to the push.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kPlayerBurstShare * mBodyRadius) {
      kill();
      return;
    }
  }
  if (mTouchCooldown > 0 || ignoresTouchOf(actor)) return;
  pushBy(actor);
}

void WaterMelon::liftBy() {
  // The sign is ignored, so a melon rising or falling at stopSpeed() or faster gets no further
  // lift.
  if (std::fabs(mVelocity.y) >= stopSpeed()) return;
  mVelocity.y += kLiftSpeed;
  setAirborne();
  mState = kStateMoving;
}

void WaterMelon::kill() {
  // A melon bursts once: touches while it breaks or after it is gone release nothing more.
  if (isBursting()) return;
  for (std::int32_t e : kBurstEffects) emitWithObjScale(*this, e, 0, mPosition);
  for (std::int32_t e : kShrinkEffects) emitWithScale(this, e, 0, mPosition, kUnitScale);
  if (TModelWaterManager* water = TModelWaterManager::current()) {
    // The record has to be placed first, because emitWater reads the position from it.
    mJuice.mPos.set({mPosition.x, mPosition.y, mPosition.z});
    water->emitWater(mJuice);
  }
  playSound(kBurstSound);
  // One burst gives at most one coin, and the count rises only when the item manager really
  // returns one. After ten coins later bursts give none.
  if (mCoinsReleased < kMaxCoins && gpItemManager != nullptr) {
    if (Item* coin =
            gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y, mPosition.z, ItemManager::kCoinKind, false)) {
      coin->mVelocity = {0.0f, 25.0f, 0.0f};
      coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      ++mCoinsReleased;
    }
  }
  Football::kill();
}

void WaterMelon::onLandInWater() {
  startWaterColumn(*this);
  playSound(kMelonWaterSound);
  kill();
}

void WaterMelon::reachGoal() {
  if (std::strcmp(mName != nullptr ? mName : "", kBigMelon) != 0) {
    const TRuvio* player = gPlayerCurrent;
    const Vec at = player != nullptr ? player->mPosition : mPosition;
    for (std::int32_t i = 0; i < kMaxCoins && gpItemManager != nullptr; ++i) {
      Item* coin = gpItemManager->makeItemAppearAt(at.x, at.y, at.z, ItemManager::kCoinKind, false);
      // Drawn before the null test, so a refused coin uses up as many random numbers as a released
      // one. Draws of 0.5, 0.5 and 1 give the velocity (10, 30, 0).
      const float r1 = gameRandUnit(), r2 = gameRandUnit(), r3 = gameRandUnit();
      if (coin == nullptr) continue;
      coin->mVelocity = {(r3 - 0.5f) * 20.0f, r2 * 20.0f + 20.0f, (r1 - 0.5f) * 20.0f};
      coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
      coin->mLifeTime = kGoalCoinLife;
    }
    // Removed without kill, so there is no juice, burst effect or extra coin.
    makeObjDead();
    return;
  }
  mPosition = kGoalPlace;
  mVelocity = {0.0f, 0.0f, 0.0f};
  mLiveFlag &= ~LIVE_AIRBORNE;
  startAnim(kAnimGoal);
  mapevent::requestDemoCamera(kGoalCamera, &mPosition.x);
  // The shine comes out where the melon's after-load step put it, under the goal.
  if (gpItemManager != nullptr)
    gpItemManager->makeShineAppearWithDemoOffset(kMelonShine, kShineCamera, 0.0f, 0.0f, 0.0f);
  mTimer = kGoalFrames;
  // From here isBursting() is true, so touches and kill do nothing while the sequence plays.
  mState = kStateVanishing;
}

TNameRef* makeWaterMelon(const char* defaultName) { return new (std::nothrow) WaterMelon(defaultName); }
