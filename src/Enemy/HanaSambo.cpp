/*
 * Drives a rooted enemy through nerves on a spine: it lies hidden under a flower, breaks out when
 * the player comes near, watches, lunges and hides again. The nerves keep their progress in the
 * spine's step count and in the enemy's current animation and flags. A separate hit body follows
 * the head joint and turns what hits it into a defeat or into the wet flag, which stuns a watching
 * enemy or prolongs a lunge. Distances and times come from the manager's parameter block, with
 * fixed fallbacks when an enemy has none.
 */
#include "Enemy/HanaSambo.h"

#include <cmath>
#include <new>

#include "Enemy/BombHei.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/SamboFlower.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/shadow/BindShadow.h"
#include "Zscene/ZSGViewObj.h"

namespace {

constexpr char kHanaParamsPath[] = "/enemy/hanasambo.prm";
constexpr char kHanaTraceFamily[] = "enemy7";
constexpr std::uint32_t kHanaMsgStomp = 0;
constexpr std::uint32_t kHanaMsgFromAbove = 1;
constexpr std::uint32_t kHanaMsgHide = 11;
constexpr std::uint32_t kHanaMsgContact = 14;
constexpr std::uint32_t kHanaMsgWater = 15;
constexpr float kHanaShadowSize = 1.5f;
constexpr float kHanaAppearTurnFactor = 3.0f;
constexpr std::int32_t kHanaDieParticles[] = {228, 230};
constexpr std::int32_t kHanaDieJoints[] = {1, 3, 4, 5};

// Indexed by the kAnm values, so the rows must stay in the enum's order; nullptr marks an
// animation without a sound file. Row 10, for example, belongs to kAnmDownAttacking.
const char* const kHanaSoundTable[HanaSambo::kAnmCount] = {
    "/scene/sambo/bas/sambo_down.bas",
    nullptr,
    nullptr,
    nullptr,
    "/scene/sambo/bas/sambo_Fhide.bas",
    nullptr,
    "/scene/sambo/bas/sambo_Fset.bas",
    "/scene/sambo/bas/sambo_Fwait.bas",
    "/scene/sambo/bas/sambo_hit.bas",
    nullptr,
    "/scene/sambo/bas/sambo_Ydown.bas",
};

// Unchecked cast: these nerves may run only on a spine whose owner is a HanaSambo.
HanaSambo& hanaSamboOf(TSpineBase* spine) { return *static_cast<HanaSambo*>(spine->getOwner()); }

void hanaSamboParticles(const HanaSambo& e, std::int32_t a, std::int32_t b) {
  emitWithScale(&e, a, 0, e.mPosition, e.mScale);
  emitWithScale(&e, b, 0, e.mPosition, e.mScale);
}

}  // namespace

// The base is told not to load, because the parameters of this class are constructed after it.
// Loading in the body lets the file reach them as well.
HanaSamboParams::HanaSamboParams(const char* path) : TMinorEnemyParams(path, false) {
  load();
  refreshRanges();
}

// ---- the head -----------------------------------------------------------------------------------

HanaSamboHead::HanaSamboHead(HanaSambo* owner, const char* name) : HitActor(name), mOwner(owner) {}

void HanaSamboHead::perform(std::uint32_t passFlags, TGfxContext& context) {
  // The owner pointer is null once the enemy has been destroyed while the head still sits in the
  // enemy group.
  if (mOwner == nullptr || (mOwner->mLiveFlag & (TLiveActor::LIVE_DEAD | TLiveActor::LIVE_HIDDEN)) != 0) return;
  HitActor::perform(passFlags, context);
}

bool HanaSamboHead::receiveMessage(HitActor*, std::uint32_t message) {
  if (mOwner == nullptr) return false;
  if (message == kHanaMsgStomp || message == kHanaMsgFromAbove) {
    mOwner->kill();
    return true;
  }
  if (message != kHanaMsgWater) return false;
  // The flag is set before the nerve is looked at, so water that lands outside the watch is
  // remembered: an attack under way reads it at the end of a lunge pass. Only a watching enemy
  // that did not become a block is stunned at once.
  mOwner->headWet() = 1;
  if (!mOwner->becomeBlock() && mOwner->inNerve(HanaSamboNerveWatch::get())) {
    mOwner->trace("head-wet");
    mOwner->getSpine()->pushNerve(HanaSamboNerveHeadWet::get());
  }
  return true;
}

// ---- the enemy ----------------------------------------------------------------------------------

HanaSambo::HanaSambo(const char* name) : TMinorEnemy(name) { mTraceFamily = kHanaTraceFamily; }

HanaSambo::~HanaSambo() {
  delete mShadow;
  if (mHead != nullptr) {
    // A listed head belongs to its group from then on: it is only cut loose.
    mHead->mOwner = nullptr;
    // A head that never reached a group has no other owner and is freed here. With mOwner cleared,
    // a listed one ignores messages and skips its perform.
    if (mHeadListed == 0) delete mHead;
  }
}

void HanaSambo::load(ZSPInputStream& stream) {
  TMinorEnemy::load(stream);
  // A refused record leaves the enemy without the reset, so mHome is not taken from its position.
  if (mRecordRefused) return;
  reset();
  targetRuvio();
}

void HanaSambo::init(TActorManagerBase* manager) {
  // The keeper of its two models first: the base's keeper of one would be given back on a stage's
  // solid heap, which cannot take it.
  if (mModelKeeper == nullptr && manager != nullptr) mModelKeeper = new (std::nothrow) TAnmModelKeeper(manager, 2);
  TMinorEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviour;
  // A manager of another type leaves mParams null, and the code then uses fallbacks equal to the
  // defaults in HanaSamboParams.
  const auto* own = dynamic_cast<const HanaSamboManager*>(getEnemyManager());
  mParams = own != nullptr ? own->getHanaParams() : nullptr;
  if (mSpine != nullptr) mSpine->initNerve(HanaSamboNerveHide::get());
  // The shadow is built on the model, so it waits until the base's init has made one; the null
  // check keeps a second init from making another.
  if (mShadow == nullptr && mAnmModel != nullptr && mAnmModel->mModel != nullptr)
    mShadow = new (std::nothrow) TBindShadow(this, mAnmModel->mModel, kHanaShadowSize);
  targetRuvio();
  if (mHead == nullptr) mHead = new (std::nothrow) HanaSamboHead(this);
  if (mHead != nullptr) {
    const float s = mBodyScale;
    const HanaSamboParams* p = mParams;
    // The four sizes grow with the body: at a body scale of 1.5 the default damage radius of 80
    // becomes 120.
    mHead->setupHit(HanaSamboHead::kHitKind, 2, HanaSamboHead::kHitFlags,
                    (p != nullptr ? p->mSLHeadAttackRadius.get() : 60.0f) * s,
                    (p != nullptr ? p->mSLHeadAttackHeight.get() : 20.0f) * s,
                    (p != nullptr ? p->mSLHeadDamageRadius.get() : 80.0f) * s,
                    (p != nullptr ? p->mSLHeadDamageHeight.get() : 40.0f) * s);
    mHead->calcBoundRadius();
    mHead->mPosition = mPosition;
    if (mHeadListed == 0) {
      // Joining happens at most once, since a second entry would put the same head in the group
      // twice. Without a group the head stays unlisted and the destructor frees it.
      if (TViewObjPtrListT* group = findSceneEnemyGroup()) {
        group->append(mHead);
        mHeadListed = 1;
      }
    }
  }
}

void HanaSambo::createModel() {
  // In the keeper of two its init made first, the base's init has already made model 0.
  if (mModels[0] == nullptr && mAnmModel != nullptr && mModelKeeper != nullptr && mModelKeeper->mCapacity >= 2)
    mModels[0] = mAnmModel;
  // Slot 0 may already hold the base's model; the pair is completed from there, and the live model
  // is shown first.
  createPairOfModels(*this, 0, 0, mModels);
  showModel(0);
}

void HanaSambo::showModel(std::int32_t which) {
  // An index out of range or a model that could not be made leaves the current model on display,
  // so mAnmModel is not replaced by null.
  if (which >= 0 && which < 2 && mModels[which] != nullptr) mAnmModel = mModels[which];
}

void HanaSambo::reset() {
  TMinorEnemy::reset();
  showModel(0);
  headWet() = 0;
  mAttacking = 0;
  // Home is taken after the base's reset, so control pins the enemy to the place where that reset
  // left it.
  mHome = mPosition;
  // Back in play its head can be hit again (a defeat took it out of the hit checks).
  if (mHead != nullptr) mHead->mHitFlags &= ~kHitNoCheck;
}

void HanaSambo::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemy::perform(passFlags, context);
  if (mHead != nullptr && (mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN | LIVE_CLIPPED)) == 0) mHead->perform(passFlags, context);
}

void HanaSambo::control() {
  TMinorEnemy::control();
  if (mHead != nullptr) {
    Vec at = mPosition;
    // While clipped the head's hit body sits at the feet instead of being placed from the joint.
    if ((mLiveFlag & LIVE_CLIPPED) == 0) getJointPos(kHeadJoint, &at);
    mHead->mPosition = at;
    for (std::uint16_t i = 0; i < mHead->mHitCount; ++i) {
      const HitActor* other = mHead->mHitList[i];
      // The head's own hit list is read here, but the contact is sent in the enemy's name.
      if (other != nullptr && other->mActorKind == kPlayerKind) sendPlayerMessage(this, kHanaMsgContact);
    }
  }
  // Rooted: only the hiding enemy's place moves with what carries it.
  if ((mLiveFlag & LIVE_HIDDEN) != 0 && !inNerve(HanaSamboNerveHide::get())) return;
  // Undoes sideways movement made by the base's control in this frame. The height is left alone,
  // so mHome.y is not used.
  mPosition.x = mHome.x;
  mPosition.z = mHome.z;
}

void HanaSambo::entryModel(TGfxContext& context) {
  TMinorEnemy::entryModel(context);
  if (mShadow != nullptr && (mLiveFlag & (LIVE_DEAD | LIVE_HIDDEN | LIVE_NO_SHADOW)) == 0) mShadow->updateGround();
}

void HanaSambo::kill() {
  // Makes repeated hits harmless to a dead enemy. One that is still playing its defeat gets past
  // this check, but the nerve test below keeps the defeat from starting over.
  if ((mLiveFlag & LIVE_DEAD) != 0) return;
  mHitPoints = 1;
  // Caught waiting, it gives more.
  if (mCurBckIndex == kAnmWait) mCoinsToDrop = kWatchCoins;
  if (!inNerve(HanaSamboNerveDie::get())) {
    // Nerves stacked underneath must not resume after the defeat, so the stack is emptied before
    // the die nerve is set. The coin count above has to be settled first, because the defeat
    // replaces the wait animation it tests.
    mSpine->clearStack();
    mSpine->setNerve(HanaSamboNerveDie::get());
  }
  if (mHead != nullptr) mHead->mHitFlags |= kHitNoCheck;
  mLiveFlag |= LIVE_KILLED;
  trace("killed");
}

const char* const* HanaSambo::getAnmSoundTable() const { return kHanaSoundTable; }

void HanaSambo::startDefeat() {
  // The model is switched before the animation is chosen, so that mAnmModel is already the
  // defeated one. mAttacking picks the animation and is therefore cleared only afterwards.
  showModel(1);
  changeBck(mAttacking != 0 ? kAnmDownAttacking : kAnmDown);
  if (mHead != nullptr) mHead->mHitFlags |= kHitNoCheck;
  mAttacking = 0;
  mLiveFlag |= LIVE_NO_SHADOW;
}

void HanaSambo::setWaitAnm() {
  changeBck(kAnmWait);
  mAttacking = 0;
}

bool HanaSambo::isAttackable(std::uint32_t message) {
  if (message != kHanaMsgHide) return false;
  // Message 11 is the one accepted here, and accepting it hides the body; other hits go through
  // the head.
  mLiveFlag |= LIVE_HIDDEN;
  return true;
}

// The flower held so far is passed in and the result kept, so the hide nerve can call this twice
// in one burial.
void HanaSambo::placeFlower() { mFlower = placeSamboFlower(mFlower, mPosition, false); }

float HanaSambo::playerDist2() const {
  const Vec* player = currentPlayerPosition();
  // With no player the distance counts as 0: the hide nerve takes that as near and the watch nerve
  // as not far away. playerInReach tests for the player itself, so no attack follows.
  if (player == nullptr) return 0.0f;
  const Vec d = vec3Sub(*player, mPosition);
  return vec3Dot(d, d);
}

bool HanaSambo::playerInReach() const {
  const Vec* player = currentPlayerPosition();
  if (player == nullptr) return false;
  const float reach = mParams != nullptr ? mParams->mSLAttackDist.get() : 200.0f;
  // The distance is three-dimensional, and the height test comes on top. A player 150 to the side
  // and 120 above is about 192 away, inside the default 200, yet out of reach because 120 is not
  // below 100.
  return player->y - mPosition.y < kLevelHeight && playerDist2() < reach * reach;
}

void HanaSambo::facePlayer(float limit) { walkToTarget(0.0f, limit, 0.0f); }

void HanaSambo::emitHeadEffect() {
  Vec at = mPosition;
  getJointPos(kEffectJoint, &at);
  // The nerve decides the effect: raised by 200 above the joint in the watch, otherwise 200 ahead
  // along the yaw. At a yaw of 90 degrees the sine is 1 and the cosine 0, so it moves by 200 in x
  // alone.
  if (inNerve(HanaSamboNerveWatch::get())) {
    at.y += kEffectOffset;
    emitWithScale(this, 178, 0, at, mScale);
  } else {
    at.x += kEffectOffset * sinDegTable(mRotation.y);
    at.z += kEffectOffset * cosDegTable(mRotation.y);
    emitWithScale(this, 179, 0, at, mScale);
  }
}

// ---- nerves -------------------------------------------------------------------------------------

bool HanaSamboNerveHide::execute(TSpineBase* spine) const {
  HanaSambo& e = hanaSamboOf(spine);
  const std::int32_t t = spine->getStep();
  if (t == 0) {
    e.traceNerve("hide");
    e.changeBck(HanaSambo::kAnmHide);
    hanaSamboParticles(e, 184, 185);
  }
  if (t == HanaSambo::kPlaceFlowerAt) e.placeFlower();
  // The step test keeps this from judging an animation that was started in the same step. Changing
  // to kAnmSet makes the condition false, so the burial is finished once, with the model frozen at
  // rate 0, hidden and out of the hit checks.
  if (t > 0 && e.mCurBckIndex == HanaSambo::kAnmHide && e.isAnmEnd(kAnmBck)) {
    e.placeFlower();
    e.mHitFlags |= HitActor::kHitNoCheck;
    e.changeBck(HanaSambo::kAnmSet);
    if (e.mAnmModel != nullptr) e.mAnmModel->setAnmRate(0.0f, kAnmBck);
    e.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
  }
  const float appear = e.mParams != nullptr ? e.mParams->mSLAppearDist.get() : 800.0f;
  // Tested at every step, even before the burial is over, so a player who comes back can interrupt
  // it. Both sides are squared to spare a root.
  if (e.playerDist2() >= appear * appear) return false;
  spine->pushNerveAfter(HanaSamboNerveAppear::get());
  return true;
}

bool HanaSamboNerveAppear::execute(TSpineBase* spine) const {
  HanaSambo& e = hanaSamboOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("appear");
    // Reverses what the hide nerve set: visible again, open to hits, flower put away.
    e.mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
    e.mHitFlags &= ~HitActor::kHitNoCheck;
    e.changeBck(HanaSambo::kAnmSet);
    hanaSamboParticles(e, 182, 183);
    if (e.mFlower != nullptr) e.mFlower->hide();
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) {
    // It turns three times as fast while emerging as it does in the watch.
    e.facePlayer(kHanaAppearTurnFactor * e.mTurnSpeed);
    return false;
  }
  spine->pushNerveAfter(HanaSamboNerveWatch::get());
  e.changeBck(HanaSambo::kAnmWait);
  // A player already in reach is attacked straight out of the ground, without waiting for the
  // attack interval that the watch imposes.
  if (e.playerInReach()) spine->pushNerveAfter(HanaSamboNerveAttack::get());
  return true;
}

bool HanaSamboNerveWatch::execute(TSpineBase* spine) const {
  HanaSambo& e = hanaSamboOf(spine);
  const std::int32_t t = spine->getStep();
  if (t == 0) {
    e.traceNerve("watch");
    e.changeBck(HanaSambo::kAnmWait);
  }
  if (e.bckPasses(HanaSambo::kWatchEffectFrame) && (e.mLiveFlag & TLiveActor::LIVE_CLIPPED) == 0) e.emitHeadEffect();
  e.facePlayer(e.mTurnSpeed);
  const std::int32_t interval = e.mParams != nullptr ? e.mParams->mSLAttackInterval.get() : 200;
  // With the default of 200 the first attack can start at step 201 of the watch. This test
  // precedes the hide test, so reach wins over distance.
  if (t > interval && e.playerInReach()) {
    spine->pushNerveAfter(HanaSamboNerveAttack::get());
    return true;
  }
  const float hide = e.mParams != nullptr ? e.mParams->mSLHideDist.get() : 1000.0f;
  // Hiding starts beyond 1000 by default but appearing below 800. The gap between them keeps a
  // player who lingers at one distance from making it pop up and down.
  if (e.playerDist2() > hide * hide) {
    spine->pushNerveAfter(HanaSamboNerveHide::get());
    return true;
  }
  return false;
}

bool HanaSamboNerveAttack::execute(TSpineBase* spine) const {
  HanaSambo& e = hanaSamboOf(spine);
  const std::int32_t t = spine->getStep();
  if (t == 0) {
    e.traceNerve("attack");
    e.changeBck(HanaSambo::kAnmLungeStart);
    e.mAttacking = 1;
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  const std::int32_t time = e.mParams != nullptr ? e.mParams->mSLAttackingTime.get() : 30;
  // The current animation is the state here. Each time one ends, the next is chosen: start, lunge
  // repeated until the time is up, end, then back to the watch.
  switch (e.mCurBckIndex) {
    case HanaSambo::kAnmLungeStart:
      e.emitHeadEffect();
      startMapObjSoundAt(HanaSambo::kLungeSound, e.mPosition);
      e.changeBck(HanaSambo::kAnmLunge);
      e.trace("lunge");
      return false;
    case HanaSambo::kAnmLunge:
      // The time counts from the start of the attack, wind-up included. With the default of 30, a
      // lunge pass ending at step 28 repeats and one ending at step 45 goes on to kAnmLungeEnd if
      // the head is dry.
      if (t > time && e.headWet() == 0) {
        e.changeBck(HanaSambo::kAnmLungeEnd);
      } else {
        // A wet head lunges once more.
        if (t > time) e.headWet() = 0;
        e.changeBck(HanaSambo::kAnmLunge);
        e.trace("lunge");
      }
      return false;
    default:
      spine->pushNerveAfter(HanaSamboNerveWatch::get());
      return true;
  }
}

bool HanaSamboNerveHeadWet::execute(TSpineBase* spine) const {
  HanaSambo& e = hanaSamboOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("head-wet");
    e.changeBck(HanaSambo::kAnmStun);
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  // The flag has to be set when the stun ends, for it is what leads on to kAnmHit; the return
  // below does not let the nerve finish while kAnmStun is current. receiveMessage sets it before
  // pushing this nerve.
  if (e.headWet() != 0) {
    e.headWet() = 0;
    e.changeBck(HanaSambo::kAnmHit);
  }
  return e.isAnmEnd(kAnmBck) && e.mCurBckIndex != HanaSambo::kAnmStun;
}

bool HanaSamboNerveDie::execute(TSpineBase* spine) const {
  HanaSambo& e = hanaSamboOf(spine);
  const std::int32_t t = spine->getStep();
  if (t == 0) {
    e.traceNerve("die");
    e.mHitFlags |= HitActor::kHitNoCheck;
    e.startDefeat();
    return false;
  }
  // The step limit ends the defeat at step 301 even if the animation never reports its end.
  if (!e.isAnmEnd(kAnmBck) && t <= HanaSambo::kLongestDefeat) return false;
  for (std::int32_t joint : kHanaDieJoints) {
    Vec at = e.mPosition;
    e.getJointPos(joint, &at);
    // Two particles at each of four joints, eight in all.
    for (std::int32_t id : kHanaDieParticles) emitWithScale(&e, id, 0, at, e.mScale);
  }
  // From here the enemy counts as dead, so a later kill returns at once.
  e.mLiveFlag = (e.mLiveFlag | TLiveActor::LIVE_DEAD | TLiveActor::LIVE_NO_SHADOW) &
                ~(TLiveActor::LIVE_HIDDEN | TGenericEnemy::regionalLiveFlag(0x20000));
  e.forgetHolder();
  if (e.mAnmSound != nullptr) e.stopAnmSound();
  e.mHitFlags |= HitActor::kHitNoCheck;
  spine->clearStack();
  // The base's die nerve takes over on an emptied stack, so none of this enemy's nerves can run
  // again until something sets one.
  spine->setNerve(TMinorEnemyNerveDie::get());
  e.dropRewards();
  e.trace("defeated");
  return false;
}

// ---- the manager --------------------------------------------------------------------------------

HanaSamboManager::HanaSamboManager(const char* name) : TMinorEnemyManager(name) {}

HanaSamboManager::~HanaSamboManager() {
  resetParams();
}

void HanaSamboManager::load(ZSPInputStream& stream) {
  // Made here as a HanaSamboParams because getHanaParams casts the base's mParams to that type
  // without a check. A repeated load keeps the existing block.
  if (mParams == nullptr) mParams = new (std::nothrow) HanaSamboParams(kHanaParamsPath);
  TMinorEnemyManager::load(stream);
}

void HanaSamboManager::makeModelDataList() {
  // The order matters: row 0 is the live model and row 1 the defeated one, as showModel numbers
  // them. The null row ends the list.
  static const ModelRow kModels[] = {{"sambo.bmd", kModelFlags, 0}, {"samboD.bmd", kModelFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* HanaSamboManager::createEnemy() { return makeWhole<HanaSambo>(); }
