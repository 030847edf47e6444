/*
 * Runs a burrowing enemy that lies dormant until water stirs it, then wakes, wanders, leaps at the
 * player and slams down. On sand the slam ends in a spell of sinking, the state in which a hit
 * from above kills it. Behaviour lives in nerves on the spine: a nerve steps through animations as
 * they end, stacks its successor and returns true to hand over. Messages can push a nerve over the
 * running one, and flags such as mSlamming, mSinking and mFamilyFlag2 carry state between nerves
 * and message handlers. The manager gives an enemy its flower, which the defeat effect starts and
 * which the owner's perform then drives until it drops coins.
 */
#include "Enemy/TamaNoko.h"

#include <cmath>
#include <new>

#include "Camera/CameraQuake.h"
#include "Enemy/Conductor.h"
#include "Enemy/EffectObj.h"
#include "Enemy/SunflowerEvent.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/RenderMode.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "StandIn/StandIns.h"

namespace {

constexpr char kTamaParamsPath[] = "/enemy/tamanoko.prm";
constexpr char kTamaTraceFamily[] = "enemy6";
constexpr char kTamaModel[] = "tamanoko_model1.bmd";
constexpr char kTamaFlowerModel[] = "/scene/tamaNoko/tamaflower_model1.bmd";
constexpr char kTamaFlowerName[] = "\x83\x5E\x83\x7D\x83\x6D\x83\x52\x83\x74\x83\x89\x83\x8F\x81\x5B";  // タマノコフラワー
constexpr char kTamaGlitterPath[] = "/scene/tamaNoko/zpa/ms_mnt_kira.zpa";
constexpr std::int32_t kTamaGlitterId = 112;
constexpr std::uint32_t kTamaModelLoadFlags = 0x10220000;
constexpr std::uint32_t kTamaModelFlags = 3;
constexpr std::uint32_t kTamaFlowerModelFlags = 3;

constexpr std::uint32_t kTamaMsgStomp = 0;
constexpr std::uint32_t kTamaMsgFromAbove = 1;
constexpr std::uint32_t kTamaMsgRemove = 13;
constexpr std::uint32_t kTamaMsgContact = 14;
constexpr std::uint32_t kTamaMsgWater = 15;
constexpr std::uint32_t kTamaPlayerOutOfReach = 0x10000;
// State flag 0x4 (clipped) keeps the leap from starting.
constexpr std::uint32_t kTamaNoLeapFlag = 0x4;
constexpr float kTamaProbeHeight = 500.0f;
constexpr float kTamaSplashDrop = 200.0f;
constexpr float kTamaAboveSunk = 10.0f;
constexpr float kTamaEffectScale = 0.8f;
constexpr std::int32_t kTamaQuake = 7;
constexpr std::int32_t kTamaRumble = 8;
constexpr std::int32_t kTamaLandRumble = 19;
constexpr std::uint32_t kTamaLandSound = 0x28F9;
constexpr std::uint32_t kTamaWaterSound = 0x6802;
constexpr std::uint32_t kTamaDefeatSound = 0x295F;

// Indexed by the kAnm constants, so a row has to move together with its constant. The null entries
// hold the places of animations without a sound file.
const char* const kTamaSoundTable[TamaNoko::kAnmCount] = {
    "/scene/tamaNoko/bas/tamaflower_grow1.bas",
    "/scene/tamaNoko/bas/tamanoko_appear1.bas",
    "/scene/tamaNoko/bas/tamanoko_attack1.bas",
    "/scene/tamaNoko/bas/tamanoko_down1.bas",
    "/scene/tamaNoko/bas/tamanoko_land1.bas",
    "/scene/tamaNoko/bas/tamanoko_mogaki1.bas",
    "/scene/tamaNoko/bas/tamanoko_mudland1.bas",
    "/scene/tamaNoko/bas/tamanoko_return1.bas",
    nullptr,
    "/scene/tamaNoko/bas/tamanoko_run1_loop.bas",
    nullptr,
    "/scene/tamaNoko/bas/tamanoko_sleep1.bas",
    nullptr,
    nullptr,
    nullptr,
    "/scene/tamaNoko/bas/tamanoko_waterhit1.bas",
    "/scene/tamaNoko/bas/tamanoko_waterhit1_loop.bas",
};

TamaNoko& tamaOf(TSpineBase* spine) { return *static_cast<TamaNoko*>(spine->getOwner()); }

void tamaSetBckRate(TLiveActor& actor, float rate) {
  if (actor.mAnmModel != nullptr) actor.mAnmModel->setAnmRate(rate, kAnmBck);
}

// The director's demo state (1 and 2 talks, 3 and 4 demo cameras); 0 without a director.
std::uint8_t tamaDirectorMode() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr ? director->mDemoState : 0;
}

// The probe starts 500 above the position, so it can find a surface the body is already below,
// such as water. The actor's own ground check is told to ignore water in reset, which is why
// landing code asks the map here. The result is null without a map.
const TCollisionTriangle* tamaGroundFrom500(const TLiveActor& e) {
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = nullptr;
  if (map != nullptr) map->checkGround(e.mPosition.x, e.mPosition.y + kTamaProbeHeight, e.mPosition.z, &ground);
  return ground;
}

void tamaQuakeAndRumble() {
  if (gpQuakeSet != nullptr) gpQuakeSet->start(kTamaQuake, 1.0f);
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(kTamaRumble, 1, nullptr);
}

void tamaEffectPair(const TLiveActor& e, std::int32_t a, std::int32_t b, float scale) {
  const Vec s = {e.mScale.x * scale, e.mScale.y * scale, e.mScale.z * scale};
  emitWithScale(&e, a, 0, e.mPosition, s);
  emitWithScale(&e, b, 0, e.mPosition, s);
}

// Pass the address of something that outlives the calling function, as the callers do with
// mPosition and mSplashPoint.
void tamaBindToPos(const TLiveActor& e, std::int32_t id, const Vec* at) { emitBoundWithScale(&e, id, 1, at, e.mScale); }

}  // namespace

// ---- parameters ---------------------------------------------------------------------------------

TamaNokoParams::TamaNokoParams(const char* path) : TMarchEnemyParams(path, false) {
  // Loading waits for the constructor body because the parameter members of this class exist by
  // then, and values from the file replace their defaults. The ranges are refreshed afterwards so
  // that they follow the loaded values.
  load();
  refreshRanges();
}

// ---- the flower ---------------------------------------------------------------------------------

TamaNokoFlower::TamaNokoFlower(TamaNoko* owner, TSharedModelData* shared)
    : TMirrorActor(owner, 0, shared, kTamaFlowerModelFlags, kTamaFlowerName), mOwner(owner) {}

// Setting mBloomed is what makes the owner start forwarding perform to the flower; until then it
// is neither stepped nor drawn.
void TamaNokoFlower::bloom() {
  mBloomed = 1;
  if (mModel != nullptr) mModel->setBckByIndex(TamaNoko::kAnmBloom);
  mSoundName = kTamaSoundTable[TamaNoko::kAnmBloom];
}

void TamaNokoFlower::dropCoins() {
  // Marked before the checks below, so a flower without an item manager counts as done and does
  // not try again on later passes.
  mCoinsDropped = 1;
  if (gpItemManager == nullptr || mOwner == nullptr) return;
  for (std::int32_t i = 1; i <= kCoinCount; ++i) {
    // Steps of 72 degrees put five coins on a full circle: i = 1 gives 72 degrees, a direction of
    // about x 0.95 and z 0.31, and i = 5 gives 360, straight along +z.
    const float a = static_cast<float>(i) * 72.0f;
    const Vec dir = {sinDegTable(a), 0.0f, cosDegTable(a)};
    const Vec& at = mOwner->mPosition;
    Item* coin = gpItemManager->makeItemAppearAt(at.x + dir.x * kCoinReach, at.y, at.z + dir.z * kCoinReach,
                                                 TamaNoko::kCoinKind, true);
    if (coin == nullptr) continue;
    coin->mPosition.y = at.y;
    coin->mVelocity = {dir.x * kCoinSpeedXZ, kCoinSpeedY, dir.z * kCoinSpeedXZ};
    // With the flag cleared the thrown coin takes part in the ground check and can come to rest.
    coin->mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
    mOwner->traceDrop("coin", *coin);
  }
}

void TamaNokoFlower::perform(std::uint32_t passFlags, TGfxContext& context) {
  const std::uint8_t mode = tamaDirectorMode();
  if ((passFlags & 0x1) != 0 && mode != 1 && mode != 2) {
    if (mBloomEnded == 0) {
      // Without a model there is nothing to play: the bloom is over at once.
      if (mModel == nullptr || mModel->willAnmEnd(kAnmBck, nullptr)) {
        mBloomEnded = 1;
        if (mOwner != nullptr) mOwner->trace("bloomed");
        advanceSunflowers();
      }
    }
    // The bloom may finish during a demo camera (modes 3 and 4), but the coins wait until that is
    // over. Otherwise they drop in the same pass that ended the bloom.
    if (mBloomEnded == 1 && mode != 3 && mode != 4 && mCoinsDropped == 0) dropCoins();
  }
  if (mModel == nullptr || mOwner == nullptr) return;
  if ((passFlags & 0x2) != 0 && mModel->mModel != nullptr) {
    // A pure translation: the flower stands upright at the owner's position whatever the owner's
    // rotation or scale. It is written before the model's perform below, which then works with the
    // current place.
    MTXMakeTranslation(mModel->mModel->mBaseMatrix, mOwner->mPosition.x, mOwner->mPosition.y, mOwner->mPosition.z);
  }
  // During a talk outside a multiplayer session just two pass bits get through, so 0x207 becomes
  // 0x204 and the animation holds still.
  if ((mode == 1 || mode == 2) && !standin::mpSessionActive()) passFlags &= 0x4 | 0x200;
  mModel->perform(passFlags, &context);
}

// ---- the burrower -------------------------------------------------------------------------------

TamaNoko::TamaNoko(const char* name) : TMarchEnemy(name) { mTraceFamily = kTamaTraceFamily; }

// The flower belongs to the enemy, although the manager creates it.
TamaNoko::~TamaNoko() { delete mFlower; }

bool TamaNoko::isDormant() const { return mSpine->getCurrentNerve() == TamaNokoNerveDormant::get(); }

// The mask drops the high bits of the ground kind, so a sand triangle carrying extra flags there
// still counts as sand.
bool TamaNoko::isOnSand() const { return mGroundPoly != nullptr && (mGroundPoly->mKind & 0x3FFF) == kSandKind; }

// Pushes over the running nerve at once, unlike pushNerveAfter, which leaves the running nerve in
// place until it ends.
void TamaNoko::interrupt(const TNerveBase* nerve) { mSpine->pushNerve(nerve); }

void TamaNoko::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  if (!mRecordRefused) reset();
}

void TamaNoko::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviourInit;
  if (mSpine != nullptr) mSpine->initNerve(TamaNokoNerveDormant::get());
  const auto* own = dynamic_cast<TamaNokoManager*>(getEnemyManager());
  // Stays null when the manager is of another class or has no parameters; that is why the code
  // reading mParams carries fallback numbers.
  mParams = own != nullptr ? own->getTamaParams() : nullptr;
}

void TamaNoko::reset() {
  TMarchEnemy::reset();
  mSlamming = 0;
  mSinking = 0;
  mLostPlayer = 0;
  // Makes the first waking need a sustained soaking; TamaNokoNerveStir clears it, and later
  // wakings are quicker.
  mFirstWake = 1;
  mShadowRadius = kShadowRadius;
  mLiveFlag |= LIVE_GROUND_IGNORE_WATER;
}

void TamaNoko::createModel() {
  if (mModelKeeper == nullptr && mManager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(mManager, 1);
  if (mModelKeeper != nullptr && mAnmModel == nullptr) mAnmModel = mModelKeeper->createByIndex(0, kTamaModelFlags);
}

const char* const* TamaNoko::getAnmSoundTable() const { return kTamaSoundTable; }

bool TamaNoko::isCarriedLoad(const TNerveBase*) const { return isDormant(); }

// The attack has its own gravity. The leap velocity is computed from this same method, so the
// planned arc and the actual fall agree.
float TamaNoko::getGravity() const {
  if (mSpine->getCurrentNerve() == TamaNokoNerveAttack::get()) return mParams != nullptr ? mParams->mSLAttackGravityY.get() : 0.2f;
  return mGravity;
}

// Measures in the horizontal plane, so a path node far above or below still counts as reached.
bool TamaNoko::isNearCurPathNode() const {
  const Vec t = getWalkTargetPos();
  const float dx = t.x - mPosition.x, dz = t.z - mPosition.z;
  return std::sqrt(dx * dx + dz * dz) < kNearNode;
}

void TamaNoko::onFindRuvio() {
  trace("found");
  mSpine->pushNerveAfter(TamaNokoNerveAttack::get());
}

// Turns toward the walk target by at most mTurnSpeed * factor degrees, then adds a step forward to
// mFrameMove. Kinds 3 and 5 turn on the spot. The speeds are set from the parameters on each call,
// so values written elsewhere last only until the next walk.
void TamaNoko::walkByKind(std::int32_t kind, float factor) {
  if (mParams != nullptr) {
    mTurnSpeed = mParams->mSLTurnSpeedLow.get();
    mMoveSpeed = mParams->mSLMarchSpeedLow.get();
  }
  const Vec t = getWalkTargetPos();
  const float dx = t.x - mPosition.x, dz = t.z - mPosition.z;
  float h;
  if (dz == 0.0f) {
    h = dx >= 0.0f ? 90.0f : 270.0f;
  } else {
    // Heading 0 is +z and 90 is +x. Standing exactly on the target takes the branch above and
    // gives 90.
    h = std::atan2(dx, dz) * 57.29578f;
    if (h < 0.0f) h += 360.0f;
  }
  // Into one turn first: a scene yaw of any size is then a turn or two from the heading.
  float yaw = wrapDegrees360(mRotation.y);
  while (yaw < h - 180.0f) yaw += 360.0f;
  while (yaw >= h + 180.0f) yaw -= 360.0f;
  // With yaw 350 and heading 10, the loops bring yaw to -10, so delta is 20 and the turn goes the
  // short way through 0. A limit of 3 leaves yaw at -7, which the wrap below turns into 353.
  const float limit = mTurnSpeed * factor;
  float delta = h - yaw;
  if (delta > limit) delta = limit;
  if (delta < -limit) delta = -limit;
  yaw += delta;
  yaw = std::fmod(yaw, 360.0f);
  if (yaw < 0.0f) yaw += 360.0f;
  mRotation.y = yaw;
  if (kind != 3 && kind != 5) {
    const float v = mMoveSpeed * factor;
    mFrameMove.x += sinDegTable(yaw) * v;
    mFrameMove.z += cosDegTable(yaw) * v;
  }
  // While wandering, the distance is looked up at steps 1, 201, 401 and so on, so the enemy may
  // run on for up to 200 steps after the player has left its range.
  if (mSpine->getCurrentNerve() == TMarchEnemyNerveGraphWander::get() && mSpine->getStep() % 200 == 1) {
    updateDistToRuvio();
    const float giveUp = mParams != nullptr ? mParams->mSLGiveUpLength.get() : 2000.0f;
    if (mDistToRuvio > giveUp) {
      trace("sleep");
      // The sleep animation is started before the nerve changes because the dormant nerve lets the
      // current animation play out before it takes its resting pose.
      changeBck(kAnmSleep);
      mSpine->clearStack();
      mSpine->setNerve(mSpine->getDefaultNerve());
    }
  }
}

void TamaNoko::control() {
  TMarchEnemy::control();
  if (mSpine->getCurrentNerve() == TMarchEnemyNerveGraphWander::get() && isPlaying(kAnmRunStart) && isAnmEnd(kAnmBck))
    changeBck(kAnmRun);
}

void TamaNoko::hitByWater(HitActor*) {
  // Undoes the mark receiveMessage has just set, so the next water message is accepted as a new
  // hit.
  mWaterHitTimer = 0;
  // Records fresh water for the stir nerve, which uses it up at the end of a loop to decide
  // whether to keep going.
  mFamilyFlag2 = 1;
  const TNerveBase* current = mSpine->getCurrentNerve();
  if (current == TamaNokoNerveDormant::get()) {
    trace("stirred");
    interrupt(TamaNokoNerveStir::get());
  } else if (current == TMarchEnemyNerveGraphWander::get()) {
    trace("water-attack");
    interrupt(TamaNokoNerveAttack::get());
  }
}

// Hits from above and water are answered with true even when they have no effect. The remove
// message marks the enemy dead directly, without kill(), and returns false.
bool TamaNoko::receiveMessage(HitActor* sender, std::uint32_t message) {
  switch (message) {
    case kTamaMsgStomp:
    case kTamaMsgFromAbove:
      if (isAttackable(message)) {
        mQuickDeath = 0;
        trace("stomped");
        kill();
      }
      return true;
    case kTamaMsgWater:
      if (sender != nullptr) emitWithScale(this, 231, 0, sender->mPosition, mScale);
      startMapObjSoundAt(kTamaWaterSound, mPosition);
      if (mWaterHitTimer == 0) {
        mWaterHitTimer = 1;
        takeWaterDamage(sender);
        hitByWater(sender);
      }
      return true;
    case kTamaMsgRemove:
      mHitPoints = 0;
      mLiveFlag |= LIVE_DEAD;
      mHitFlags |= kHitNoCheck;
      return false;
    default:
      return false;
  }
}

// Message 0 is refused even though it shares a branch with message 1 in receiveMessage. Message 1
// counts while sinking, up to frame 80 of the return animation; past that the enemy is already
// climbing out and is immune.
bool TamaNoko::isAttackable(std::uint32_t message) {
  if (message != kTamaMsgFromAbove || mSinking == 0) return false;
  return !(isPlaying(kAnmReturn) && bckFrameOrEnd() > 80.0f);
}

void TamaNoko::touchRuvio() {
  // mFamilyFlag1 is set while the enemy recovers from a landing on firm ground, which makes it
  // harmless to touch in that time.
  if (mFamilyFlag1 != 0 || isDormant()) return;
  if (mSinking != 0) {
    const Vec* player = currentPlayerPosition();
    // A player more than 10 above a sunken enemy is spared the contact, which leaves room for the
    // hit from above. With the enemy at y 100, a player at 111 is left alone and one at 110 is
    // not.
    if (player != nullptr && player->y > mPosition.y + kTamaAboveSunk) return;
  }
  sendPlayerMessage(this, kTamaMsgContact);
}

// The query has a side effect: a dormant enemy sends message 0 to an actor of another kind that
// touches it, hence the casts. Two of its own kind push each other without that.
bool TamaNoko::canBePushed(const TLiveActor* other) const {
  if (other == nullptr) return false;
  if (other->mActorKind == kActorKind) return true;
  if (!isDormant()) return false;
  const_cast<TLiveActor*>(other)->receiveMessage(const_cast<TamaNoko*>(this), kTamaMsgStomp);
  return true;
}

void TamaNoko::emitDefeatEffect() {
  TMinorEnemy::emitDefeatEffect();
  if (mFlower != nullptr) mFlower->bloom();
  trace("flower");
  tamaBindToPos(*this, 204, &mPosition);
  startMapObjSoundAt(kTamaDefeatSound, mPosition);
}

void TamaNoko::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMarchEnemy::perform(passFlags, context);
  // The flower is performed from here, so it depends on the owner's perform still being called
  // after the defeat.
  if (mFlower != nullptr && mFlower->mBloomed != 0) mFlower->perform(passFlags, context);
}

// The shadow is asked for with x and z borrowed from joint 1, so it follows the animated body
// rather than the actor's origin. The true position has to be restored before returning, since
// movement and collision use it.
void TamaNoko::requestShadow() {
  if ((mLiveFlag & LIVE_CLIPPED) != 0) {
    TMarchEnemy::requestShadow();
    return;
  }
  Vec joint = mPosition;
  getJointPos(1, &joint);
  const Vec keep = mPosition;
  mPosition.x = joint.x;
  mPosition.z = joint.z;
  TMarchEnemy::requestShadow();
  mPosition = keep;
}

// Sand is tested first, then water, then plain ground. The water branch returns after its own
// quake, so a landing shakes once.
void TamaNoko::landingImpact() {
  if (isOnSand()) {
    tamaEffectPair(*this, 20, 83, kTamaEffectScale);
  } else {
    const TCollisionTriangle* ground = tamaGroundFrom500(*this);
    if (ground != nullptr && TCollisionTriangle::isWaterKind(ground->mKind)) {
      splashIntoWater();
      tamaQuakeAndRumble();
      return;
    }
    tamaEffectPair(*this, 20, 19, kTamaEffectScale);
  }
  tamaQuakeAndRumble();
}

void TamaNoko::setModelBaseMtx() {
  if (isPlaying(kAnmWaterHitLoop) || (isPlaying(kAnmSleep) && bckFrameOrEnd() > 90.0f)) tamaBindToPos(*this, 389, &mPosition);
  if (isPlaying(kAnmAppear)) {
    if (bckPasses(0.0f) || bckPasses(46.0f)) emitWithScale(this, 17, 0, mPosition, mScale);
    if (bckPasses(25.0f)) {
      if (isOnSand()) {
        // On sand landingImpact brings the quake and rumble itself; the other branch has to start
        // them separately.
        landingImpact();
      } else {
        tamaQuakeAndRumble();
        emitWithScale(this, 182, 0, mPosition, {2.0f, 2.0f, 2.0f});
        emitWithScale(this, 183, 0, mPosition, {2.0f, 2.0f, 2.0f});
      }
    }
  } else if (isPlaying(kAnmReturn)) {
    if (bckPasses(110.0f)) landingImpact();
    if (bckPasses(152.0f)) {
      const TCollisionTriangle* ground = tamaGroundFrom500(*this);
      if (ground == nullptr || !TCollisionTriangle::isWaterKind(ground->mKind)) emitWithScale(this, 17, 0, mPosition, mScale);
    }
  }
  if (isDormant()) tamaBindToPos(*this, 292, &mPosition);
  TMarchEnemy::setModelBaseMtx();
}

// Shortens the sinking time as the group dies out, by the share of actors still alive. With 500
// steps and 5 of 10 alive the result is 250; with one left it is 50. The fraction is cut off, and
// an empty group keeps the full time, which also avoids dividing by zero.
std::int32_t TamaNoko::sinkSteps() const {
  const std::int32_t sink = mParams != nullptr ? mParams->mSLSinkTime.get() : 500;
  const EnemyManager* manager = getEnemyManager();
  const std::int32_t n = manager != nullptr ? static_cast<std::int32_t>(manager->mCount) : 0;
  if (n <= 0) return sink;
  std::int32_t a = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const TLiveActor* other = manager->mActors[i];
    if (other != nullptr && (other->mLiveFlag & LIVE_DEAD) == 0) ++a;
  }
  return static_cast<std::int32_t>(static_cast<float>(sink) * static_cast<float>(a) / static_cast<float>(n));
}

// ---- nerves -------------------------------------------------------------------------------------

bool TamaNokoNerveDormant::execute(TSpineBase* spine) const {
  TamaNoko& e = tamaOf(spine);
  if (spine->getStep() == 0) e.traceNerve("dormant");
  // Whatever animation was running, such as the sleep one, is allowed to finish. The water-hit
  // animation is then set at rate 0 and serves as a still pose until the stir nerve gives it speed
  // again.
  if (!e.isPlaying(TamaNoko::kAnmWaterHit) && e.isAnmEnd(kAnmBck)) {
    e.changeBck(TamaNoko::kAnmWaterHit);
    tamaSetBckRate(e, 0.0f);
  }
  // A factor of 0 allows neither turn nor step; the call merely refreshes the speeds and brings
  // the yaw into 0 to 360.
  e.walkByKind(5, 0.0f);
  return false;
}

bool TamaNokoNerveStir::execute(TSpineBase* spine) const {
  TamaNoko& e = tamaOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) e.traceNerve("stir");
  if (step <= 1) {
    e.changeBck(TamaNoko::kAnmWaterHit);
    // Restores the speed, which the dormant nerve had set to 0; without this the animation would
    // not end and the enemy would stay stuck here.
    tamaSetBckRate(e, getSixtiethsPerFrame());
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  if (e.isPlaying(TamaNoko::kAnmWaterHit)) {
    e.changeBck(TamaNoko::kAnmWaterHitLoop);
  } else if (e.isPlaying(TamaNoko::kAnmWaterHitLoop)) {
    const std::int32_t wake = e.mParams != nullptr ? e.mParams->mSLWakeUpTimer.get() : 100;
    // Decided when a loop ends. With a wake time of 100, a loop ending at step 100 does not wake
    // it yet, but one ending at 130 does. Until then fresh water must have arrived during the
    // loop, or it goes back to sleep. Once woken before, it appears at the first loop end.
    if (step > wake || e.mFirstWake == 0) {
      e.mFirstWake = 0;
      e.trace("appear");
      e.changeBck(TamaNoko::kAnmAppear);
    } else if (e.mFamilyFlag2 == 1) {
      e.mFamilyFlag2 = 0;
      e.changeBck(TamaNoko::kAnmWaterHitLoop);
    } else {
      e.trace("back-to-sleep");
      // The stack is emptied first because the interrupted nerve still lies on it.
      spine->clearStack();
      spine->pushNerveAfter(TamaNokoNerveDormant::get());
      return true;
    }
  } else if (e.isPlaying(TamaNoko::kAnmAppear)) {
    spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
    // Stacked last and so on top: the wake-up runs before the wandering beneath it.
    spine->pushNerveAfter(TamaNokoNerveWakeUp::get());
    return true;
  }
  return false;
}

bool TamaNokoNerveWakeUp::execute(TSpineBase* spine) const {
  TamaNoko& e = tamaOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) e.traceNerve("wake-up");
  if (step <= 1) {
    e.changeBck(TamaNoko::kAnmWake1);
    tamaSetBckRate(e, getSixtiethsPerFrame());
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  if (e.isPlaying(TamaNoko::kAnmWake1)) {
    e.changeBck(TamaNoko::kAnmWake2);
  } else if (e.isPlaying(TamaNoko::kAnmWake2)) {
    // The wait is counted from the start of the nerve, so it includes the first wake animation.
    const std::int32_t wait = e.mParams != nullptr ? e.mParams->mSLWaitTime.get() : 100;
    if (step > wait) e.changeBck(TamaNoko::kAnmWake3);
  } else if (e.isPlaying(TamaNoko::kAnmWake3)) {
    spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
    return true;
  }
  return false;
}

// Runs after the player, pauses in the prepare animation, leaps, hovers at the top and slams
// straight down. Decisions fall at animation ends, so the enemy reacts to distance once per run
// cycle. From the leap on, mSlamming takes over and the running part below is skipped.
bool TamaNokoNerveAttack::execute(TSpineBase* spine) const {
  TamaNoko& e = tamaOf(spine);
  const TamaNokoParams* params = e.mParams;
  if (spine->getStep() == 0) {
    e.traceNerve("attack");
    if (!e.isPlaying(TamaNoko::kAnmRun)) e.changeBck(TamaNoko::kAnmRunStart);
    e.targetRuvio();
  }
  const Z3DModelInstance* model = e.mAnmModel != nullptr ? e.mAnmModel->mModel : nullptr;
  const bool hasJoint1 = model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr &&
                         model->mModel->mJointCount > 1;
  if (e.mVelocity.y < -1.0f && hasJoint1 && gParticleManager != nullptr) {
    gParticleManager->emitAndBindToMtx(390, model->mJointMatrices[1], 1, &e);
  }
  if (e.mSlamming != 0) {
    // The airborne flag going out is the sign of touchdown; the nerve then ends in the landing
    // nerve.
    if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
      e.trace("slam");
      e.landingImpact();
      e.mSlamming = 0;
      spine->pushNerveAfter(TamaNokoNerveLand::get());
      return true;
    }
    if (e.mVelocity.y < 0.0f) {
      Vec joint = e.mPosition;
      e.getJointPos(1, &joint);
      e.mSplashPoint = {joint.x, joint.y - kTamaSplashDrop, joint.z};
      tamaBindToPos(e, 261, &e.mSplashPoint);
      // Counts from the first frame of falling. Ground checks are off during the hover and are
      // turned on again for the drop.
      if (e.mHoverCount < TamaNoko::kHoverFrames) {
        if (e.mHoverCount == 0) e.trace("hover");
        e.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
        if (e.mHoverCount < TamaNoko::kSpinFrames) e.mRotation.y += TamaNoko::kSpinStep;
        ++e.mHoverCount;
      } else {
        if (e.mHoverCount == TamaNoko::kHoverFrames) {
          e.trace("down");
          // Steps the counter one past kHoverFrames, so the trace is written once while the drop
          // itself repeats.
          ++e.mHoverCount;
        }
        e.mVelocity = {0.0f, TamaNoko::kSlamSpeed, 0.0f};
        e.mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
        // A step of 30 from just above the ground would pass below it before the ground step
        // probes (the probe starts only a small body's height above the feet): the last step
        // ends on the ground instead.
        if (const TMap* map = TMap::current()) {
          const TCollisionTriangle* below = nullptr;
          const float g = map->checkGround(e.mPosition.x, e.mPosition.y, e.mPosition.z, &below) + 1.0f;
          // For example, at y 20 over ground at 0, g is 1 and a step of -30 would reach -10, so
          // the enemy is set to 1 and stopped. Over a deadly triangle or no ground it keeps
          // falling.
          if (below != nullptr && !isDeadlyTriangle(below) && e.mPosition.y + TamaNoko::kSlamSpeed < g) {
            e.mPosition.y = g;
            e.mVelocity.y = 0.0f;
          }
        }
      }
    }
    return false;
  }
  if (e.isAnmEnd(kAnmBck)) {
    if (e.isPlaying(TamaNoko::kAnmRunStart)) {
      e.changeBck(TamaNoko::kAnmRun);
    } else if (e.isPlaying(TamaNoko::kAnmRun)) {
      e.updateDistToRuvio();
      const float search = params != nullptr ? params->mSLSearchLength.get() : 800.0f;
      const float reach = params != nullptr ? params->mSLJumpAttackDist.get() : 200.0f;
      // Past the search length it gives up, within the jump distance it prepares a leap, and in
      // between it runs on: with the fallbacks 800 and 200, a distance of 500 changes nothing.
      // Both outcomes play the prepare animation, and mLostPlayer tells them apart when it ends.
      if (e.mDistToRuvio > search) {
        e.mLostPlayer = 1;
        e.changeBck(TamaNoko::kAnmPrepare);
      } else if ((e.mLiveFlag & kTamaNoLeapFlag) == 0 && e.mDistToRuvio < reach) {
        e.changeBck(TamaNoko::kAnmPrepare);
      }
    } else if (e.isPlaying(TamaNoko::kAnmPrepare)) {
      const TCollisionTriangle* playerGround = getPlayerGroundPolygon();
      const bool outOfReach = (getPlayerStatus() & kTamaPlayerOutOfReach) != 0 || isPlayerInWater() ||
                              (playerGround != nullptr && TCollisionTriangle::isWaterKind(playerGround->mKind));
      if (e.mLostPlayer == 1 || outOfReach) {
        e.mLostPlayer = 0;
        e.trace("gave-up");
        spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
        return true;
      }
      if (const TRuvio* player = getPlayerActor(); player != nullptr && player->cannotBeInterrupted()) {
        spine->pushNerveAfter(TamaNokoNerveAttack::get());
        spine->setNerve(TamaNokoNerveWakeUp::get());
      }
      e.changeBck(TamaNoko::kAnmAttack);
    }
  }
  if (e.isPlaying(TamaNoko::kAnmAttack)) {
    if (e.bckPasses(TamaNoko::kLeapFrame)) {
      const Vec* player = currentPlayerPosition();
      const Vec to = player != nullptr ? *player : e.mPosition;
      const float target[3] = {to.x, to.y, to.z};
      const float start[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
      float v[3] = {};
      calcJumpVelocity(target, start, params != nullptr ? params->mSLJumpAttackSp.get() : 10.0f, e.getGravity(),
                       TLiveActor::kMaxFallSpeed, v);
      // On level ground an arc aimed at the target is half way there at its top. Doubling x and z
      // brings the top over the target, so for a player 200 away it covers 200 instead of 100, and
      // the slam can drop vertically.
      e.mLeapVelocity = {v[0] * 2.0f, v[1], v[2] * 2.0f};
      // The lift and the airborne flag go together: with the flag clear, the slam branch would
      // take the next step for a landing.
      e.mPosition.y += TamaNoko::kLeapLift;
      e.mVelocity = e.mLeapVelocity;
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
      e.mSlamming = 1;
      e.mHoverCount = 0;
      e.trace("leap");
    }
    // In the attack animation the enemy turns at half rate without running.
    e.walkByKind(3, 0.5f);
  } else {
    e.walkByKind(2, 1.0f);
  }
  return false;
}

bool TamaNokoNerveLand::execute(TSpineBase* spine) const {
  TamaNoko& e = tamaOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    e.traceNerve("land");
    if (e.isOnSand()) {
      // On sand this nerve ends in its first step, so the enemy skips the recovery and goes
      // straight to sinking.
      spine->pushNerveAfter(TamaNokoNerveSink::get());
      startEffectAt(kEffectColumSandManagerName, e.mPosition, {1.2f, 0.5f, 1.2f}, 1);
      return true;
    }
    startMapObjSoundAt(kTamaLandSound, e.mPosition);
    e.mFamilyFlag1 = 1;
    if (gpQuakeSet != nullptr) gpQuakeSet->start(kTamaQuake, 1.0f);
    e.changeBck(TamaNoko::kAnmLand);
  }
  if (step == 10 && gApplication.mRumble != nullptr) gApplication.mRumble->startAtPos(kTamaLandRumble, &e.mPosition);
  const std::int32_t pickUp = e.mParams != nullptr ? e.mParams->mSLPickUpTime.get() : 60;
  // Both conditions must hold: with a pick-up time of 60, it gets up at step 61 at the earliest,
  // or later if the animation is longer.
  if (!e.isAnmEnd(kAnmBck) || step <= pickUp) return false;
  e.mFamilyFlag1 = 0;
  spine->pushNerveAfter(TamaNokoNerveWakeUp::get());
  return true;
}

bool TamaNokoNerveSink::execute(TSpineBase* spine) const {
  TamaNoko& e = tamaOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    e.traceNerve("sink");
    // Opens the time in which isAttackable accepts a hit from above; it closes when the return
    // animation has ended.
    e.mSinking = 1;
    e.changeBck(TamaNoko::kAnmMudLand);
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  if (e.isPlaying(TamaNoko::kAnmMudLand)) {
    e.changeBck(TamaNoko::kAnmStruggle);
    return false;
  }
  // Asked afresh at animation ends, so the death of others shortens a sinking already under way.
  // The first pass beyond the limit starts the return animation, and its end leaves the nerve.
  if (step <= e.sinkSteps()) return false;
  if (!e.isPlaying(TamaNoko::kAnmReturn)) {
    e.trace("resurface");
    e.changeBck(TamaNoko::kAnmReturn);
    return false;
  }
  e.mSinking = 0;
  spine->pushNerveAfter(TamaNokoNerveWakeUp::get());
  return true;
}

// ---- the manager --------------------------------------------------------------------------------

TamaNokoManager::TamaNokoManager(const char* name) : TMinorEnemyManager(name) {}

TamaNokoManager::~TamaNokoManager() = default;

TamaNokoParams* TamaNokoManager::getTamaParams() const { return static_cast<TamaNokoParams*>(mParams); }

void TamaNokoManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  // Parameters already present are kept, so a repeated load neither leaks nor replaces them.
  if (mParams == nullptr) mParams = new (std::nothrow) TamaNokoParams(kTamaParamsPath);
}

void TamaNokoManager::afterLoad() {
  TMinorEnemyManager::afterLoad();
  registerParticleOnce(kTamaGlitterPath, kTamaGlitterId);
}

void TamaNokoManager::makeModelDataList() {
  // The row with the null name ends the list.
  static const ModelRow kModels[] = {{kTamaModel, kTamaModelLoadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* TamaNokoManager::createEnemy() {
  return makeWhole<TamaNoko>();
}

void TamaNokoManager::initEnemyGroup() {
  // The flower model is loaded once and shared by the group. Enemies that already have a flower
  // are passed over, so running this again creates no duplicates. A failed allocation leaves
  // mFlower null, which its users check for.
  TSharedModelData* shared = createSharedModelData(kTamaFlowerModel, kTamaModelLoadFlags);
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* e = dynamic_cast<TamaNoko*>(mActors[i]);
    if (e == nullptr || e->mFlower != nullptr) continue;
    e->mFlower = new (std::nothrow) TamaNokoFlower(e, shared);
  }
}
