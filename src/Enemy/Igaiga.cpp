/*
 * Runs a ball that rolls along the nodes of a rail graph, swells under water hits until it bursts,
 * and can also be shot through the air. The nerves at the end choose the behaviour of each step
 * and move the ball through rollStep or walkByKind, while control turns the size and growth
 * factors into model scale, hit sizes and shadow, and removes the ball at the end of the rail. The
 * manager owns the parameters, the water emitter settings and the ring of ground stamps that its
 * balls share, so it has to be loaded before a ball's init picks up the parameters.
 */
#include "Enemy/Igaiga.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/ModelWater.h"
#include "Player/RuvioAccess.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zsound/ZSISoundHandle.h"

namespace {

constexpr char kIgaigaParamsPath[] = "/enemy/igaiga.prm";
constexpr char kIgaigaWaterPath[] = "/enemy/igaigawater.prm";
constexpr char kIgaigaRailName[] = "igaiga";
constexpr char kIgaigaModel[] = "igaiga_model1.bmd";
constexpr std::uint32_t kIgaigaModelFlags = 0x11240000;
// イガイガモデル汚染
constexpr char kIgaigaRingName[] = "\x83\x43\x83\x4B\x83\x43\x83\x4B\x83\x82\x83\x66\x83\x8B\x89\x98\x90\xF5";
constexpr std::int32_t kIgaigaRumbleWeak = 20;
constexpr std::int32_t kIgaigaRumbleHard = 21;
constexpr std::int32_t kIgaigaRumbleRepeats = 10;
constexpr std::uint32_t kIgaigaRollSound = 0x212F;
constexpr std::uint32_t kIgaigaBounceSound = 0x28AD;
constexpr std::int32_t kIgaigaDefeatParticle = 203;
constexpr std::int32_t kIgaigaBurstParticleA = 161;
constexpr std::int32_t kIgaigaBurstParticleB = 162;
constexpr float kIgaigaStampScaleMin = 0.8f;
constexpr float kIgaigaStampScaleMax = 1.5f;
constexpr float kIgaigaResetLift = 20.0f;
constexpr float kIgaigaShotLift = 10.0f;
constexpr float kIgaigaItemLift = 20.0f;
constexpr float kIgaigaReach = 300.0f;
constexpr float kIgaigaSpinRate = 4.0f;
constexpr float kIgaigaShadowFactor = 8.0f;
constexpr float kIgaigaMaxGrowthRatio = 3.0f;

// One slot per body animation, in index order; a null slot has no sound file. The array takes its
// size from kAnmCount, so a new animation in the middle of the enum needs its row here too.
const char* const kIgaigaSoundTable[Igaiga::kAnmCount] = {
    "/scene/igaiga/bas/igaiga_down1.bas",
    "/scene/igaiga/bas/igaiga_down2.bas",
    nullptr,
    nullptr,
    "/scene/igaiga/bas/igaiga_shoot1.bas",
    "/scene/igaiga/bas/igaiga_waterdown1.bas",
    "/scene/igaiga/bas/igaiga_waterhit1.bas",
};

// The cast is unchecked: these nerves may only run on a spine whose owner is an Igaiga.
Igaiga& igaigaOf(TSpineBase* spine) { return *static_cast<Igaiga*>(spine->getOwner()); }

// The ball goes on with `next` on the following frame, from its first step.
void igaigaFollowWith(TSpineBase* spine, const TNerveBase* next) {
  // The default nerve goes in first and `next` on top of it, so the ball has something to fall
  // back on when `next` finishes. When `next` is the default itself it is pushed only once.
  // Callers return true right afterwards to end the running nerve.
  spine->clearStack();
  if (const TNerveBase* def = spine->getDefaultNerve()) spine->pushNerveAfter(def);
  if (next != spine->getDefaultNerve()) spine->pushNerveAfter(next);
}

void igaigaRumble(const Igaiga& e) {
  if ((e.mLiveFlag & TLiveActor::LIVE_HIDDEN) != 0 || !isPlayerOnGround() || gApplication.mRumble == nullptr) return;
  const std::int32_t type = e.mScale.x > e.mBodyScale ? kIgaigaRumbleHard : kIgaigaRumbleWeak;
  gApplication.mRumble->startLoopAtPos(type, kIgaigaRumbleRepeats, &e.mPosition);
}

}  // namespace

// ---- the ball -----------------------------------------------------------------------------------

Igaiga::Igaiga(const char* name) : TRollingEnemy(name) {}

Igaiga::~Igaiga() = default;

// Gives null when the manager is of another class, so callers test the result before using it.
IgaigaManager* Igaiga::getIgaigaManager() const { return dynamic_cast<IgaigaManager*>(getEnemyManager()); }

void Igaiga::init(TActorManagerBase* manager) {
  TRollingEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviourInit;
  // Bits are cleared before they are set, so a bit present in both masks ends up set.
  mHitFlags &= ~kHitFlagsCleared;
  mHitFlags |= kHitFlagsSet;
  if (mSpine != nullptr) mSpine->initNerve(IgaigaNerveRoll::get());
  const IgaigaManager* own = getIgaigaManager();
  // mParams stays null without an Igaiga manager; the methods below then use fixed values, such as
  // a body radius of 30.
  mParams = own != nullptr ? own->getRollingParams() : nullptr;
  installSpin();
  TRailGraph* rail = gConductor != nullptr ? gConductor->getGraphByName(kIgaigaRailName) : nullptr;
  if (checkRail(rail, 1, kIgaigaRailName)) mTracer->setGraph(rail);
}

void Igaiga::setModelBaseMtx() {
  sCurrent = this;
  TGenericEnemy::setModelBaseMtx();
}

// False without a graph or when the current index lies outside the node range, so the flags are
// read only for a real node. The tracer itself must exist.
bool Igaiga::isAtRailEnd() const {
  const TRailGraph* rail = mTracer->mGraph;
  return rail != nullptr && mTracer->mCurrent >= 0 && mTracer->mCurrent < rail->getNodeCount() &&
         (rail->getNodeFlags(mTracer->mCurrent) & kEndNodeFlag) != 0;
}

void Igaiga::control() {
  TRollingEnemy::control();
  // The base step may have killed the ball; a dead one must not be resized or killed again below.
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  mSizeFactor = std::clamp(mSizeFactor - kSizeStep, kSizeMin, 1.0f);
  const float h = mBaseBodyScale * mSizeFactor;
  const float g = h * mGrowth;
  // The cap is three times mBodyScale as the previous frame left it, so it limits the growth of
  // one frame, not the final size. With 1.0 from the last frame, a wanted 3.5 becomes 3.0 now and
  // can reach 3.5 on the next frame.
  const float most = kIgaigaMaxGrowthRatio * mBodyScale;
  // Taking the larger of the two means a growth factor below 1 cannot shrink the ball under its
  // plain size.
  const float scale = g > most ? most : std::max(h, g);
  mBodyScale = scale;
  const float radius = mParams != nullptr ? mParams->mSLBodyRadius.get() : 30.0f;
  // The last factor widens the shadow by at most a fifth: radius 30, scale 1 and a size-growth
  // product of 1.5 give 30 * 8 * 1.2 = 288.
  mShadowRadius = radius * scale * kIgaigaShadowFactor * std::clamp(mSizeFactor * mGrowth, 1.0f, 1.2f);
  mScale = {scale, scale, scale};
  setHitSizes(mBaseBodyScale != 0.0f ? scale / mBaseBodyScale : 1.0f);
  if (mParams != nullptr) {
    mMoveSpeed = mParams->mSLMarchSpeedLow.get();
    mTurnSpeed = mParams->mSLTurnSpeedLow.get();
  }
  if (isAtRailEnd()) {
    Vec end;
    mTracer->mGraph->getNodePosition(mTracer->mCurrent, &end);
    // Reaching the end node is not enough: the ball is removed once it is also lower than
    // kEndNodeHeight above that node.
    if (mPosition.y < end.y + kEndNodeHeight) {
      traceEvent("rail-end", mPosition);
      kill();
      mDefeatAnmSelect = 1;
    }
  }
}

void Igaiga::kill() {
  mRollAngle = 0.0f;
  // Calls TMinorEnemy directly, so a kill defined by TRollingEnemy would not run.
  TMinorEnemy::kill();
}

const char* const* Igaiga::getAnmSoundTable() const { return kIgaigaSoundTable; }

void Igaiga::reset() {
  TRollingEnemy::reset();
  restartGraph();
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  mDefeatAnmSelect = 1;
  mPosition.y += kIgaigaResetLift;
  if (const TMap* map = TMap::current()) {
    // Starts as the no-ground triangle, so mGroundPoly gets a defined value even if the check
    // leaves the pointer untouched. The check begins above the already lifted ball, by another 20
    // units plus its body height.
    const TCollisionTriangle* ground = getNoGroundTriangle();
    mGroundHeight = map->checkGround(mPosition.x, mPosition.y + kIgaigaResetLift + mBodyHeight, mPosition.z, &ground);
    mGroundPoly = ground;
  }
  mLiveFlag |= LIVE_AIRBORNE;
  mGrowth = 1.0f;
  mSizeFactor = 1.0f;
  mTrailOffset = kTrailOffset;
  mBounceThreshold = kBounceThreshold;
}

void Igaiga::hitByWater(HitActor*) {
  mWaterHitTimer = 0;
  const float rate = mParams != nullptr ? mParams->mSLExpandRate.get() : 1.0f;
  const float most = mParams != nullptr ? mParams->mSLExpandMax.get() : 1.5f;
  // The limit is tested before multiplying, so the last hit may overshoot it. With a rate of 1.2
  // and a limit of 1.5, growth goes 1.2, 1.44, 1.728 and then stays.
  if (mGrowth < most) mGrowth *= rate;
  // Tells the water-hit nerve that a new hit came in while it was running; that nerve clears it.
  // The nerve is pushed only when it is not current, so steady water does not restart it.
  mFamilyFlag2 = 1;
  if (mSpine->getCurrentNerve() != IgaigaNerveWaterHit::get()) mSpine->pushNerve(IgaigaNerveWaterHit::get());
}

void Igaiga::startWander() { changeBck(kAnmRoll); }

bool Igaiga::isAttackable(std::uint32_t message) {
  // Records the kind of hit for startDefeat, which flips the value: message 1 stores 0 and plays
  // animation 1, any other message stores 1 and plays animation 0.
  mDefeatAnmSelect = message != 1 ? 1 : 0;
  return true;
}

void Igaiga::createModel() { TMinorEnemy::createModel(); }

// Position of the model's first joint, or the actor's own position when the ball is hidden or has
// no joint matrices to read.
static Vec igaigaEffectPos(const Igaiga& e) {
  if ((e.mLiveFlag & TLiveActor::LIVE_HIDDEN) != 0) return e.mPosition;
  const Z3DModelInstance* model = e.mAnmModel != nullptr ? e.mAnmModel->mModel : nullptr;
  if (model == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr || model->mModel->mJointCount < 1)
    return e.mPosition;
  return mtxTranslation(model->mJointMatrices[0]);
}

void Igaiga::startDefeat() {
  mEffectPos = igaigaEffectPos(*this);
  emitWithScale(this, kIgaigaDefeatParticle, 0, mEffectPos, {1.0f, 1.0f, 1.0f});
  changeBck(mDefeatAnmSelect ^ 1);
  // Dropped to the ground after the effect position is taken and before the stamp is placed, so
  // the stamp lies at ground height.
  mPosition.y = mGroundHeight;
  if (IgaigaManager* own = getIgaigaManager(); own != nullptr && own->mStampRing != nullptr) {
    // After control, mScale.x already contains size and growth, so they count twice here: base 1,
    // size 1 and growth 1.2 give 1.44, while growth 1.3 gives 1.69, cut to 1.5.
    const float s = std::clamp(mSizeFactor * mGrowth * mScale.x, kIgaigaStampScaleMin, kIgaigaStampScaleMax);
    own->mStampRing->place(mPosition, {s, s, s});
  }
  traceEvent("defeat", mPosition);
}

void Igaiga::startFatalDamage() {
  mEffectPos = igaigaEffectPos(*this);
  igaigaRumble(*this);
  const IgaigaManager* own = getIgaigaManager();
  if (own != nullptr && own->mWaterParams != nullptr && TModelWaterManager::current() != nullptr) {
    // The emitter settings are shared by all balls of the manager, so the position has to be
    // written just before each emission.
    own->mWaterParams->mPos.set(TParamVec{mPosition.x, mPosition.y, mPosition.z});
    TModelWaterManager::current()->emitWater(*own->mWaterParams);
  }
  const Vec half = {mScale.x * 0.5f, mScale.y * 0.5f, mScale.z * 0.5f};
  emitWithScale(this, kIgaigaBurstParticleA, 0, mEffectPos, half);
  emitWithScale(this, kIgaigaBurstParticleB, 0, mEffectPos, half);
  changeBck(kAnmBurst);
  traceEvent("burst", mPosition);
  // The random number is drawn first, so it is used up even when there is no item manager.
  if (gameRandUnit() < kItemRate && gpItemManager != nullptr) {
    if (Item* item = gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y + kIgaigaItemLift, mPosition.z, kItemKind, true))
      traceDrop("item", *item);
  }
}

void Igaiga::walkByKind(std::int32_t kind, float factor) {
  TRollingEnemy::walkByKind(kind, factor);
  // During a jump the roll follows the velocity, otherwise the move of this frame; only the
  // horizontal part counts.
  const Vec v = mInJump != 0 ? mVelocity : mFrameMove;
  const float speed = std::sqrt(v.x * v.x + v.z * v.z);
  const float radius = (mParams != nullptr ? mParams->mSLBodyRadius.get() : 30.0f) * mSizeFactor * mGrowth;
  // A larger ball turns more slowly for the same speed: speed 6 adds 6 / 30 * 4 = 0.8 at radius
  // 30, but about 0.53 at radius 45. A zero radius is skipped to avoid the division.
  if (radius > 0.0f) mRollAngle += speed / radius * kIgaigaSpinRate;
  if ((mLiveFlag & LIVE_AIRBORNE) == 0 && mGroundPoly != nullptr && mGroundPoly->mOwner != nullptr) {
    // The cast assumes that whatever owns a collision triangle is a TLiveActor.
    if (auto* owner = static_cast<TLiveActor*>(mGroundPoly->mOwner); owner != this) owner->receiveMessage(this, kMsgContact);
  }
  if (TLiveActor* wallOwner = lastWallOwner(); wallOwner != nullptr && wallOwner != this)
    wallOwner->receiveMessage(this, kMsgContact);
}

// Height is ignored and the limit itself does not count: an offset of (180, 240) is exactly 300
// away and not yet reached.
bool Igaiga::hasReachedTarget() const {
  const Vec d = vec3Sub(getWalkTargetPos(), mPosition);
  return d.x * d.x + d.z * d.z < kIgaigaReach * kIgaigaReach;
}

void Igaiga::onLand() {
  if (mBounceSpeed <= kHardLandingSpeed) return;
  changeBck(kAnmLand);
  igaigaRumble(*this);
}

bool Igaiga::isRolling() const {
  const TNerveBase* n = mSpine->getCurrentNerve();
  return n == IgaigaNerveRoll::get() || n == IgaigaNerveWaterHit::get() || n == IgaigaNerveShot::get();
}

void Igaiga::onNearGround() {
  startSoundIfParamsPass(kIgaigaRollSound, &mPosition, mScale.x, mMoveSpeed, 0, nullptr, 0, kAllListeners);
}

void Igaiga::onBounce() {
  // Only the low 15 bits of the ground flags go to the sound, so 0x8005 is passed as 5; no ground
  // gives 0.
  const std::uint32_t value = mGroundPoly != nullptr ? (mGroundPoly->mFlags & 0x7FFFu) : 0u;
  startSoundWithParam(kIgaigaBounceSound, &mPosition, nullptr, static_cast<float>(value), 0, 0, nullptr, 0, kAllListeners);
}

void Igaiga::shoot(const Vec& velocity) {
  mSpine->setNerve(IgaigaNerveShot::get());
  // Only stored here; the shot nerve copies it into mVelocity on its first step.
  mShotVelocity = velocity;
  mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  mInJump = 1;
  traceEvent("shot", mPosition);
}

void Igaiga::rollStep() {
  if (mCurBckIndex == kAnmLand && isAnmEnd(kAnmBck)) changeBck(kAnmRoll);
  if (hasReachedTarget()) {
    // A branch takes precedence: the ball jumps to it, and a random next node is chosen only when
    // there is no branch.
    const bool branch = goToBranchGraphNode() >= 0;
    if (branch) jumpToNode();
    // At the rail's end the ball waits for control to remove it.
    if (isAtRailEnd()) return;
    if (!branch) goToRandomNextGraphNode();
  }
  walkByKind(2, 1.0f);
}

// ---- the manager --------------------------------------------------------------------------------

IgaigaManager::IgaigaManager(const char* name) : TMinorEnemyManager(name) {}

IgaigaManager::~IgaigaManager() {
  delete mStampRing;
  delete mWaterParams;
  delete mParams;
  // The base destructor runs after this body and must not find a pointer to the deleted
  // parameters.
  mParams = nullptr;
}

void IgaigaManager::load(ZSPInputStream& stream) {
  TMinorEnemyManager::load(stream);
  // The null tests keep a repeated load from replacing, and leaking, objects that already exist.
  if (mParams == nullptr) mParams = new (std::nothrow) TRollingEnemyParams(kIgaigaParamsPath);
  if (mWaterParams == nullptr) mWaterParams = new (std::nothrow) TWaterEmitParams(kIgaigaWaterPath);
}

// The cast is unchecked, so mParams must hold a TRollingEnemyParams, as load creates it.
TRollingEnemyParams* IgaigaManager::getRollingParams() const { return static_cast<TRollingEnemyParams*>(mParams); }

void IgaigaManager::makeModelDataList() {
  static const ModelRow kModels[] = {{kIgaigaModel, kIgaigaModelFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* IgaigaManager::createEnemy() {
  return makeWhole<Igaiga>();
}

void IgaigaManager::initEnemyGroup() {
  if (mStampRing == nullptr) mStampRing = new (std::nothrow) TPollutionStampRing(kIgaigaRingName, kStampCount, kStampAnimation);
}

void IgaigaManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemyManager::perform(passFlags, context);
  // The ring is stepped only in passes with bit 0 set, not in every pass of a frame.
  if ((passFlags & 1) != 0 && mStampRing != nullptr) mStampRing->perform();
}

// ---- nerves -------------------------------------------------------------------------------------

bool IgaigaNerveRoll::execute(TSpineBase* spine) const {
  Igaiga& e = igaigaOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("roll");
    e.startWander();
  }
  e.rollStep();
  return false;
}

bool IgaigaNerveWaterHit::execute(TSpineBase* spine) const {
  Igaiga& e = igaigaOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("water-hit");
    e.changeBck(Igaiga::kAnmWaterHit);
  }
  const float most = e.mParams != nullptr ? e.mParams->mSLExpandMax.get() : 1.5f;
  if (e.mGrowth >= most) {
    // The counter rises only while growth is at the limit, and the burst comes on the step after
    // kBurstFrames such steps. The fatal-damage flag is set before the die nerve is queued.
    if (++e.mFullGrowthFrames > Igaiga::kBurstFrames) {
      e.mLiveFlag |= TGenericEnemy::regionalLiveFlag(TRollingEnemy::kFatalDamageFlag);
      igaigaFollowWith(spine, TMinorEnemyNerveDie::get());
      return true;
    }
  } else if (e.isAnmEnd(kAnmBck)) {
    if (e.mFamilyFlag2 == 0) {
      e.changeBck(Igaiga::kAnmRoll);
      igaigaFollowWith(spine, IgaigaNerveRoll::get());
      return true;
    }
    // A hit arrived during the animation, so the nerve stays; it returns to rolling at a later
    // step that finds the animation over and no newer hit.
    e.mFamilyFlag2 = 0;
  }
  e.rollStep();
  return false;
}

bool IgaigaNerveShot::execute(TSpineBase* spine) const {
  Igaiga& e = igaigaOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("shot");
    e.changeBck(Igaiga::kAnmShoot);
    e.mPosition.y += kIgaigaShotLift;
    e.mVelocity = e.mShotVelocity;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  }
  e.walkByKind(2, 1.0f);
  // Both must hold: a ball that lands early finishes its animation first, and one still in the air
  // keeps flying after the animation ends.
  if (e.isAnmEnd(kAnmBck) && (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) {
    e.onLand();
    igaigaFollowWith(spine, IgaigaNerveRoll::get());
    return true;
  }
  return false;
}
