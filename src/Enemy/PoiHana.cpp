/*
 * Drives a walking flower enemy that sleeps, wanders, chases the player, grabs and throws him, and
 * can be toppled or flung off a trap. Contacts come in through a separate collision object:
 * control() moves it along with the flower, reads its hit list and pushes the nerve that answers
 * the contact. The nerves then step through animations and choose what follows, sharing state
 * through the flower's fields: mWakeRequest and mFamilyFlag2 end a sleep, mSleepTimer counts both
 * walking and sleeping time, and mTrapHigher, chosen in control(), picks the branch of the trap
 * jump. init() takes the parameter block from the manager; without one, each read falls back to a
 * built-in number. The red and sleeping kinds change only a few starting values and the reaction
 * to touch.
 */
#include "Enemy/PoiHana.h"

#include <cmath>
#include <new>

#include "Enemy/EnemyManager.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/ActorHelpers.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/Application.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLNameTable.h"

namespace {

constexpr char kPoiParamsPath[] = "/enemy/poihana.prm";
constexpr char kPoiTraceFamily[] = "enemy6";
constexpr char kPoiBodyMaterial[] = "_body";
constexpr std::uint32_t kPoiModelFlags = 3;
constexpr std::uint32_t kPoiMsgContact = 14;
constexpr std::uint32_t kPoiMsgLetGo = 7;
constexpr std::uint32_t kPoiMsgHide = 11;
constexpr std::uint32_t kPoiCollisionFlags = 0x80000000u;
constexpr std::uint16_t kPoiSandKind = 1793;
constexpr std::uint32_t kPoiWakeSound = 0x2955;
constexpr std::uint32_t kPoiPlainCoin = 0x2000000E;
constexpr std::uint32_t kPoiIgnoredKindA = 0x400000d0;
constexpr std::uint32_t kPoiIgnoredKindB = 0x4000019a;
constexpr float kPoiWakeFrame = 148.0f;
constexpr float kPoiTrapProbe = 350.0f;
constexpr std::int32_t kPoiTrapSettle = 60;
// The components are signed and may lie outside 0 to 255, which a GXColorS10 allows; an 8-bit
// colour could not hold -191 or 303.
constexpr GXColorS10 kPoiBlue = {-191, 8, 303, 0};
constexpr GXColorS10 kPoiRed = {283, -53, -122, 0};

// The entries stand in the order of the animation numbers, so a new animation needs its entry at
// the same place. Null marks an animation without a sound file.
const char* const kPoiSoundTable[PoiHana::kAnmCount] = {
    "/scene/poihana/bas/poihana_dash.bas",
    "/scene/poihana/bas/poihana_death.bas",
    "/scene/poihana/bas/poihana_getup.bas",
    "/scene/poihana/bas/poihana_humi.bas",
    nullptr,
    nullptr,
    "/scene/poihana/bas/poihana_sleep_start.bas",
    nullptr,
    "/scene/poihana/bas/poihana_throw.bas",
    nullptr,
    "/scene/poihana/bas/poihana_waken.bas",
    "/scene/poihana/bas/poihana_walk.bas",
    "/scene/poihana/bas/poihana_waterhit.bas",
    "/scene/poihana/bas/poihana_waterhit2.bas",
};

// The cast is unchecked, so the nerves that use this may run only on the spine of a PoiHana.
PoiHana& poiOf(TSpineBase* spine) { return *static_cast<PoiHana*>(spine->getOwner()); }

bool poiAirborne(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; }

float poiRandBetween(float low, float high) { return TMinorEnemyRange{low, high}.pick(gameRandUnit()); }

// The upright trap owning the ground triangle; null for other ground.
TLiveActor* poiUprightTrap(const TLiveActor& a) {
  // A trap whose root joint has an up axis with y below 0.1 is on its side or upside down and
  // counts as ordinary ground.
  TLiveActor* trap = getGroundOwnerOfKind(a.mGroundPoly, PoiHana::kTrapKind);
  return trap != nullptr && getRootJointUpY(trap) >= 0.1f ? trap : nullptr;
}

void poiParticles(const PoiHana& e, std::int32_t a, std::int32_t b) {
  emitWithScale(&e, a, 0, e.mPosition, e.mScale);
  emitWithScale(&e, b, 0, e.mPosition, e.mScale);
}

}  // namespace

// The load is done in this body because the parameters declared by this class exist only once its
// member initialisers have run. The ranges are refreshed after it so that they follow the loaded
// values.
PoiHanaParams::PoiHanaParams(const char* path) : TMarchEnemyParams(path, false) {
  load();
  refreshRanges();
}

PoiHanaCollision::PoiHanaCollision(PoiHana* owner, const char* name) : HitActor(name), mOwner(owner) {}

// A message sent to the collision object is answered by the flower itself, so both bodies react
// alike. Without an owner it is refused.
bool PoiHanaCollision::receiveMessage(HitActor* sender, std::uint32_t message) {
  return mOwner != nullptr && mOwner->receiveMessage(sender, message);
}

// ---- the flower ---------------------------------------------------------------------------------

PoiHana::PoiHana(const char* name) : TMarchEnemy(name) { mTraceFamily = kPoiTraceFamily; }

PoiHana::~PoiHana() { delete mCollision; }

// The leading :: picks the free function; without it the method would call itself without end.
bool PoiHana::isPlayerOnGround() { return ::isPlayerOnGround(); }

// Only the low 14 bits of the ground kind are compared, so the two top bits do not matter: 0x0701
// and 0x4701 both give 1793.
bool PoiHana::onSand() const { return mGroundPoly != nullptr && (mGroundPoly->mKind & 0x3FFF) == kPoiSandKind; }

bool PoiHana::isActive() const {
  return !inNerve(PoiHanaNerveSleep::get()) && !inNerve(PoiHanaNerveKnockedOver::get());
}

void PoiHana::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  reset();
}

// The flag and the nerve are set before the base load. With mWakesAlone at 0 the sleep has no time
// limit; it lasts until a touch or water ends it.
void SleepPoiHana::load(ZSPInputStream& stream) {
  mWakesAlone = 0;
  if (mSpine != nullptr) mSpine->initNerve(PoiHanaNerveSleep::get());
  PoiHana::load(stream);
}

void PoiHana::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviourInit;
  mHitFlags |= kHitFlagInit;
  // Staggers the flowers of one manager: index 3 starts at -750 and index 0 at 0. The cast comes
  // before the product so that the result can be negative. reset() sets the timer back to 0.
  mSleepTimer = static_cast<std::int32_t>(mManagerIndex) * -250;
  if (mSpine != nullptr)
    mSpine->initNerve(mWakesAlone == 0 ? static_cast<const TNerveBase*>(PoiHanaNerveSleep::get())
                                       : TMarchEnemyNerveGraphWander::get());
  // With a manager of another class mParams becomes null, which is why each reader of it carries a
  // fallback value.
  const auto* own = dynamic_cast<const PoiHanaManager*>(getEnemyManager());
  mParams = own != nullptr ? own->getPoiParams() : nullptr;
  if (mCollision == nullptr) mCollision = new (std::nothrow) PoiHanaCollision(this);
  if (mCollision != nullptr) {
    // The four sizes are scaled by the body: an attack radius of 80 at scale 1.5 becomes 120. The
    // bound radius is computed after setupHit because it depends on these sizes.
    const float s = mBodyScale;
    const TMinorEnemyParams* p = getMinorParams();
    const float ar = p != nullptr ? static_cast<float>(p->mSLAttackRadius.get()) : 80.0f;
    const float ah = p != nullptr ? static_cast<float>(p->mSLAttackHeight.get()) : 60.0f;
    const float dr = p != nullptr ? static_cast<float>(p->mSLDamageRadius.get()) : 80.0f;
    const float dh = p != nullptr ? static_cast<float>(p->mSLDamageHeight.get()) : 60.0f;
    mCollision->setupHit(0, 2, kPoiCollisionFlags, ar * s, ah * s, dr * s, dh * s);
    mCollision->calcBoundRadius();
    mCollision->mPosition = mPosition;
    if (TViewObjPtrListT* group = findSceneEnemyGroup()) group->append(mCollision);
  }
  mBodyColour = kPoiBlue;
}

// The base init must come first, since it ends by writing the blue colour. With mCanSleep at 0 the
// sleep nerve finishes on its first step and hands over to wandering.
void PoiHanaRed::init(TActorManagerBase* manager) {
  PoiHana::init(manager);
  mBodyColour = kPoiRed;
  mCanSleep = 0;
}

PoiHanaRed::PoiHanaRed(const char* name) : PoiHana(name) {}
SleepPoiHana::SleepPoiHana(const char* name) : PoiHana(name) { mWakesAlone = 0; }

void PoiHana::createModel() { TMinorEnemy::createModel(); }

// The current ground height becomes the reference for the next trap, and mTrapUsed at 0 lets a
// trap catch the flower again.
void PoiHana::reset() {
  TMarchEnemy::reset();
  mWakeRequest = 0;
  mSleepTimer = 0;
  mLastGroundHeight = mGroundHeight;
  mTrapHigher = 1;
  mTrapUsed = 0;
}

void PoiHana::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMarchEnemy::perform(passFlags, context);
  if (mCollision != nullptr) mCollision->perform(passFlags, context);
}

void PoiHana::control() {
  if (mCollision != nullptr) {
    Vec at = mPosition;
    // The collision object follows joint 0, so it moves with the animation. A clipped flower uses
    // its plain position instead.
    if ((mLiveFlag & LIVE_CLIPPED) == 0) getJointPos(0, &at);
    mCollision->mPosition = at;
    for (std::uint16_t i = 0; i < mCollision->mHitCount; ++i) {
      HitActor* other = mCollision->mHitList[i];
      if (other == nullptr) continue;
      // The player is told apart by kind before the cast, so he triggers touchRuvio() and is not
      // pushed away like other live actors.
      if (other->mActorKind == kPlayerKind) {
        touchRuvio();
      } else if (auto* live = dynamic_cast<TLiveActor*>(other)) {
        pushAwayFrom(live);
      }
    }
  }
  TMarchEnemy::control();
  // mTrapUsed keeps one trap from starting the jump again and again. It stays set until reset() or
  // until the knocked-over nerve reaches its lying animation.
  if ((mLiveFlag & LIVE_DEAD) != 0 || poiAirborne(*this) || mTrapUsed != 0) return;
  if (inNerve(PoiHanaNerveTrapJump::get()) || inNerve(TMinorEnemyNerveDie::get())) return;
  // Only ground without an owner updates the reference height, so it still holds the last plain
  // ground when the flower steps on a trap.
  if (mGroundPoly == nullptr || mGroundPoly->mOwner == nullptr) {
    mLastGroundHeight = mGroundHeight;
    return;
  }
  if (poiUprightTrap(*this) == nullptr) return;
  // With the last plain ground at 100, a trap surface at 130 gives 1 and the flower is flung off;
  // a surface at 100 or lower gives 0 and it freezes in place instead. PoiHanaNerveTrapJump reads
  // this choice.
  mTrapHigher = mGroundHeight > mLastGroundHeight ? 1 : 0;
  if (mTrapHigher != 0) mBodyHeight = kPoiTrapProbe;
  traceEvent("trap", mPosition);
  mSpine->pushNerve(PoiHanaNerveTrapJump::get());
}

void PoiHana::walkByKind(std::int32_t kind, float factor) {
  TMarchEnemy::walkByKind(kind, factor);
  // Sleeping is enabled by wakesAlone: a red one enters the sleep nerve too and leaves it at once.
  if (kind != 0 || mWakesAlone == 0) return;
  // Counts only calls with kind 0 on a flower that wakes alone. With a wake value of 2000, index 3
  // must pass 2300, so neighbours do not all doze off together. It also waits for the running
  // animation to end, so the walk is not cut short.
  ++mSleepTimer;
  const std::int32_t wake = mParams != nullptr ? mParams->mSLWakeFrame.get() : 2000;
  if (isAnmEnd(kAnmBck) && mSleepTimer > static_cast<std::int32_t>(mManagerIndex) * 100 + wake) {
    // The random start varies the length of the coming sleep, because the sleep nerve goes on
    // counting from this value.
    mSleepTimer = static_cast<std::int32_t>(poiRandBetween(-500.0f, 500.0f));
    traceEvent("fall-asleep", mPosition);
    mSpine->setNerve(PoiHanaNerveSleep::get());
  }
}

void PoiHana::touchRuvio() {
  // Touching a sleeper only asks it to wake; the sleep nerve does the rest. mWakesAlone becomes 1
  // for good here, so a kind that slept without limit can from now on fall asleep and wake by the
  // timer.
  if (inNerve(PoiHanaNerveSleep::get())) {
    mWakesAlone = 1;
    mWakeRequest = 1;
    mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    return;
  }
  // A touch during the chase is the grab. The throw nerve is pushed on top, so the chase lies
  // beneath it.
  if (inNerve(TMarchEnemyNerveChaseRuvio::get())) {
    traceEvent("grab", mPosition);
    mSpine->pushNerve(PoiHanaNerveThrow::get());
    return;
  }
  // A flower that is throwing or lying down does no contact harm. In the remaining nerves the
  // player gets the contact message.
  if (inNerve(PoiHanaNerveThrow::get()) || inNerve(PoiHanaNerveKnockedOver::get())) return;
  sendPlayerMessage(this, kPoiMsgContact);
}

void PoiHanaRed::touchRuvio() {
  // Sent before the base call, because that call pushes the throw nerve and the chase test would
  // then fail. The base sends no contact message on a grab, so this adds one for the red kind.
  if (inNerve(TMarchEnemyNerveChaseRuvio::get())) sendPlayerMessage(this, kPoiMsgContact);
  PoiHana::touchRuvio();
}

void PoiHana::hitByWater(HitActor*) {
  // Set in every nerve, even where the water topples nothing: the sleep nerve reads it as a
  // request to wake.
  mFamilyFlag2 = 1;
  if (inNerve(TMarchEnemyNerveGraphWander::get()) || inNerve(TMarchEnemyNerveChaseRuvio::get()) ||
      inNerve(TMinorEnemyNerveJump::get())) {
    mSpine->pushNerve(PoiHanaNerveKnockedOver::get());
  }
}

bool PoiHana::isAttackable(std::uint32_t message) {
  // The hide message is the one that is accepted. Other messages return false, yet on a toppled
  // flower they still play the trampled animation and drop the rewards.
  if (message == kPoiMsgHide) {
    mLiveFlag |= LIVE_HIDDEN;
    return true;
  }
  if (inNerve(PoiHanaNerveKnockedOver::get())) {
    changeBck(kAnmHumi);
    dropRewards();
  }
  return false;
}

bool PoiHana::canBePushed(const TLiveActor* other) const {
  if (other == nullptr) return false;
  if ((other->mActorKind >> 16) == 0x4000) {
    if (isFruitIgnoredKind(*other) || other->mActorKind == kPoiIgnoredKindA || other->mActorKind == kPoiIgnoredKindB)
      return false;
    // This query has a side effect: an object of the 0x4000 family that meets a chasing flower
    // topples it. The const_cast is needed because the method is const.
    if (inNerve(TMarchEnemyNerveChaseRuvio::get())) {
      auto& self = const_cast<PoiHana&>(*this);
      self.mSpine->pushNerve(PoiHanaNerveKnockedOver::get());
      // Throws it back against its own motion at twice the speed: a frame move of (3, 0, 1) gives
      // (-6, 0, -2). The lift of 10 and the airborne flag take it off the ground so that this
      // velocity can act.
      self.mVelocity = {-2.0f * mFrameMove.x, 5.0f * mFrameMove.y, -2.0f * mFrameMove.z};
      self.mPosition.y += 10.0f;
      self.mLiveFlag |= LIVE_AIRBORNE;
    }
    return true;
  }
  // Two actors push each other only while both stand on the ground; one airborne flag on either
  // side is enough to refuse.
  return ((mLiveFlag | other->mLiveFlag) & LIVE_AIRBORNE) == 0;
}

void PoiHana::dropCarriedItem() {
  if (mCarriedItem == nullptr) return;
  MapObjBase* item = mCarriedItem;
  // A plain coin is not released itself: the item manager supplies one of the same kind. If it has
  // none to give, the carried item is forgotten and nothing drops.
  if (item->mActorKind == kPoiPlainCoin) {
    item = gpItemManager != nullptr ? gpItemManager->appearItemOfKind(kPoiPlainCoin) : nullptr;
    if (item == nullptr) {
      mCarriedItem = nullptr;
      return;
    }
  } else {
    item->appear();
  }
  const Vec* player = currentPlayerPosition();
  // The item flies away from the player. The direction includes the height difference, so the
  // sideways speed is below 10 when the two stand at different heights. Without a player the
  // vector is zero and the item goes straight up at 18.
  const Vec d = vec3NormalisedOrZero(vec3Sub(mPosition, player != nullptr ? *player : mPosition));
  item->mPosition = mPosition;
  item->mVelocity = {10.0f * d.x, 18.0f, 10.0f * d.z};
  item->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
  traceDrop("carried", *item);
  mCarriedItem = nullptr;
}

bool PoiHana::becomeBlock() {
  if (!TMarchEnemy::becomeBlock()) return false;
  // Encased: nothing touches it through its collision object.
  if (mCollision != nullptr) mCollision->mHitFlags |= kHitNoCheck;
  return true;
}

// Both bodies stop taking part in hit checks, so a dying flower neither hurts nor gets hit again.
// The three coins are left out on a quick death.
void PoiHana::startDefeat() {
  if (mCollision != nullptr) mCollision->mHitFlags |= kHitNoCheck;
  mHitFlags |= kHitNoCheck;
  mHitPoints = 1;
  if (mQuickDeath == 0) mCoinsToDrop = 3;
  changeBck(kAnmDeath);
  emitWithScale(this, 192, 0, mPosition, mScale);
  if (onSand()) {
    poiParticles(*this, 83, 16);
  } else {
    poiParticles(*this, 16, 17);
  }
  traceEvent("defeat", mPosition);
}

void PoiHana::setModelBaseMtx() {
  TMarchEnemy::setModelBaseMtx();
  if (gParticleManager == nullptr) return;
  if (isPlaying(kAnmHumi) || isPlaying(kAnmDown)) {
    // The effect is bound to the address of mPosition, not to a copy, so it can follow the flower
    // while the animation runs. The dust further down is tied to one frame of its animation
    // instead.
    gParticleManager->emitAndBindToPos(303, &mPosition, 1, this);
  } else if (isPlaying(kAnmSleep)) {
    gParticleManager->emitAndBindToPos(292, &mPosition, 1, this);
  } else if ((isPlaying(kAnmWaterHitSand) || isPlaying(kAnmWaterHit)) && bckPasses(18.0f)) {
    if (onSand()) {
      poiParticles(*this, 83, 16);
    } else {
      poiParticles(*this, 16, 17);
    }
  } else if (isPlaying(kAnmGetUp) && onSand() && bckPasses(34.0f)) {
    emitWithScale(this, 83, 0, mPosition, mScale);
  }
}

void PoiHana::checkGroundCollision() {
  // While the trap jump still rises, the base ground check is skipped, since it could put the
  // flower back on the trap it is leaving. With a velocity of 10 and gravity 1 it moves up 10,
  // then 9, and so on; once the velocity is no longer above 0 the base takes over and can land it.
  if (inNerve(PoiHanaNerveTrapJump::get()) && poiAirborne(*this) && mVelocity.y > 0.0f) {
    mPosition = vec3Add(mPosition, mVelocity);
    mVelocity.y = std::fmax(kMaxFallSpeed, mVelocity.y - getGravity());
    // The step has already been added to the position, so the frame move is cleared to keep it
    // from counting twice.
    mFrameMove = {0.0f, 0.0f, 0.0f};
    return;
  }
  TMarchEnemy::checkGroundCollision();
}

float PoiHana::getGravity() const {
  if (mSpine != nullptr && inNerve(PoiHanaNerveTrapJump::get()))
    return mParams != nullptr ? mParams->mSLTrapJumpGravity.get() : 1.0f;
  return TMarchEnemy::getGravity();
}

const char* const* PoiHana::getAnmSoundTable() const { return kPoiSoundTable; }

// ---- nerves -------------------------------------------------------------------------------------

bool PoiHanaNerveSleep::execute(TSpineBase* spine) const {
  PoiHana& e = poiOf(spine);
  bool done = false;
  if (spine->getStep() == 0) {
    e.traceNerve("sleep");
    if (e.mCanSleep == 0) {
      done = true;
    } else {
      e.changeBck(PoiHana::kAnmSleepStart);
      // Marked airborne so that it first settles on the ground. A sleeper that does not wake alone
      // then has its ground check switched off after landing, until it wakes.
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    }
  }
  if (!done && e.mCanSleep == 0) {
    // Entered from the wander step: no sleep animation, it wanders on when the current one ends.
    done = e.isAnmEnd(kAnmBck);
  }
  if (!done) {
    if (e.mWakesAlone == 0 && !poiAirborne(e)) e.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    ++e.mSleepTimer;
    // A touch and water have the same effect here. mFamilyFlag2 is used up at once, while
    // mWakeRequest stays set until the nerve ends, so the animation test below keeps the waking
    // from restarting at each step.
    if (e.mWakeRequest != 0 || e.mFamilyFlag2 != 0) {
      e.mFamilyFlag2 = 0;
      if (!e.isPlaying(PoiHana::kAnmWaken)) {
        startMapObjSoundAt(kPoiWakeSound, e.mPosition);
        e.changeBck(PoiHana::kAnmWaken);
        if (e.mAnmModel != nullptr) {
          // A disturbed sleeper jumps to frame 148 of the waking animation and is up quickly; one
          // woken by the timer plays it from the start.
          if (Z3DFramePlayer* f = e.mAnmModel->getAnmFrameCtrl(kAnmBck)) f->mFrame = kPoiWakeFrame;
        }
        e.traceEvent("wake", e.mPosition);
      }
    }
    if (e.isAnmEnd(kAnmBck)) {
      const std::int32_t sleepFrame = e.mParams != nullptr ? e.mParams->mSLSleepFrame.get() : 1000;
      // The animation that has just ended decides the next one: falling asleep, sleeping, waking,
      // done. An animation from outside this chain leads to falling asleep.
      switch (e.mCurBckIndex) {
        case PoiHana::kAnmSleep:
          // walkByKind() starts the timer between -500 and 500, so with a limit of 1000 the sleep
          // lasts about 500 to 1500 steps, plus the rest of the sleep animation.
          if (e.mWakesAlone == 1 && e.mSleepTimer > sleepFrame) {
            e.changeBck(PoiHana::kAnmWaken);
            e.traceEvent("wake", e.mPosition);
          }
          break;
        case PoiHana::kAnmSleepStart:
          e.changeBck(PoiHana::kAnmSleep);
          break;
        case PoiHana::kAnmWaken:
          done = true;
          break;
        default:
          e.changeBck(PoiHana::kAnmSleepStart);
          break;
      }
    }
  }
  if (!done) return false;
  e.mSleepTimer = 0;
  e.mWakeRequest = 0;
  e.mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
  // Returning true ends this nerve, and the wander nerve queued here takes its place.
  spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  return true;
}

bool PoiHanaNerveKnockedOver::execute(TSpineBase* spine) const {
  PoiHana& e = poiOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("knocked-over");
    e.changeBck(e.onSand() ? PoiHana::kAnmWaterHitSand : PoiHana::kAnmWaterHit);
    // The collision object is switched off while the flower is down, and the exit below must
    // switch it on again.
    if (e.mCollision != nullptr) e.mCollision->mHitFlags |= HitActor::kHitNoCheck;
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  const TMinorEnemyParams* p = e.getMinorParams();
  const std::int32_t wait = p != nullptr ? p->mSLFreezeWait.get() : 300;
  // Off sand the hit animation ends the nerve directly. On sand, or after being trampled, the
  // flower goes on to the lying animation.
  switch (e.mCurBckIndex) {
    case PoiHana::kAnmGetUp:
    case PoiHana::kAnmWaterHit:
      if (e.mCollision != nullptr) e.mCollision->mHitFlags &= ~HitActor::kHitNoCheck;
      return true;
    case PoiHana::kAnmHumi:
    case PoiHana::kAnmWaterHitSand:
      e.changeBck(PoiHana::kAnmDown);
      e.mTrapUsed = 0;
      break;
    case PoiHana::kAnmDown:
      // The wait counts from the start of the nerve, hit animation included, and is tested only
      // when the lying animation ends. With a wait of 300, an end at step 290 plays it once more.
      e.changeBck(spine->getStep() > wait ? PoiHana::kAnmGetUp : PoiHana::kAnmDown);
      break;
    default:
      break;
  }
  return false;
}

bool PoiHanaNerveThrow::execute(TSpineBase* spine) const {
  PoiHana& e = poiOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("throw");
    e.changeBck(PoiHana::kAnmThrow);
    e.mThrowCounter = 1;
  }
  // The animation freezes at frame 4 with the player held, while mThrowCounter goes on counting up
  // to the launch. A counter of 0 means he has been thrown.
  if (e.mThrowCounter > 0 && e.bckPasses(4.0f) && e.mAnmModel != nullptr) e.mAnmModel->setAnmRate(0.0f, kAnmBck);
  if (e.mThrowCounter > 0) {
    if (e.mThrowCounter == PoiHana::kThrowRumbleFrame) {
      if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(PoiHana::kThrowRumble, PoiHana::kThrowRumbleRepeats, nullptr);
      Vec joint = e.mPosition;
      e.getJointPos(6, &joint);
      emitWithScale(&e, 11, 0, joint, {1.0f, 1.0f, 1.0f});
      emitWithScale(&e, 57, 0, joint, {1.0f, 1.0f, 1.0f});
      e.traceEvent("rumble", e.mPosition);
    }
    if (++e.mThrowCounter > PoiHana::kThrowLaunchAfter) {
      // The player is told he is let go before he gets his launch velocity. At yaw 0 and a back
      // value of 0.5 the direction is (0, 1, -0.5), up and over the flower's back.
      sendPlayerMessage(&e, kPoiMsgLetGo);
      const float back = e.mParams != nullptr ? e.mParams->mSLBackThrowVal.get() : 0.5f;
      const float speed = e.mParams != nullptr ? e.mParams->mSLThrowSpeed.get() : 100.0f;
      // (0, 1, -back) turned about y by the yaw.
      const Vec dir = {-back * sinDegTable(e.mRotation.y), 1.0f, -back * cosDegTable(e.mRotation.y)};
      launchPlayer(dir, speed);
      e.mThrowCounter = 0;
      // Restores the rate set to 0 at frame 4; without this the animation would never end and the
      // nerve would not finish.
      if (e.mAnmModel != nullptr) e.mAnmModel->setAnmRate(getSixtiethsPerFrame(), kAnmBck);
      e.traceEvent("launch", e.mPosition);
    }
  }
  return e.isAnmEnd(kAnmBck);
}

bool PoiHanaNerveTrapJump::execute(TSpineBase* spine) const {
  PoiHana& e = poiOf(spine);
  const std::int32_t step = spine->getStep();
  const bool grounded = !poiAirborne(e);
  // The launch runs on steps 0 and 1, and again on any step below 60 that finds the flower
  // grounded, so one that comes down too early is flung once more.
  if (step <= 1 || (step < kPoiTrapSettle && grounded)) {
    if (step == 0) e.traceNerve("trap-jump");
    e.mTrapUsed = 1;
    e.mPosition.y += 150.0f;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    if (e.mTrapHigher != 0) {
      const TLiveActor* trap = e.mGroundPoly != nullptr ? static_cast<const TLiveActor*>(e.mGroundPoly->mOwner) : nullptr;
      const Vec* player = currentPlayerPosition();
      const Vec from = trap != nullptr ? trap->mPosition : (player != nullptr ? *player : e.mPosition);
      Vec d = vec3NormalisedOrZero(vec3Sub(e.mPosition, from));
      // With the flower exactly at the reference point there is no direction away from it, so +x
      // is used to keep the jump from going straight up.
      if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = {1.0f, 0.0f, 0.0f};
      const PoiHanaParams* p = e.mParams;
      const float sxz = poiRandBetween(p != nullptr ? p->mSLTrapJumpMinSpXZ.get() : 8.0f, p != nullptr ? p->mSLTrapJumpMaxSpXZ.get() : 8.0f);
      const float sy = poiRandBetween(p != nullptr ? p->mSLTrapJumpMinSpY.get() : 10.0f, p != nullptr ? p->mSLTrapJumpMaxSpY.get() : 10.0f);
      // Only x and z of the direction are used, and the lift above shortens them: 200 sideways and
      // 150 up give 0.8, so a speed of 8 becomes 6.4. The velocity is kept for the bounces.
      e.mTrapVelocity = {d.x * sxz, sy, d.z * sxz};
      e.mVelocity = e.mTrapVelocity;
      e.changeBck(PoiHana::kAnmFly);
    } else {
      e.startFreeze();
    }
    return false;
  }
  if (step < kPoiTrapSettle || !grounded) return false;
  if (e.mTrapHigher != 0) {
    // Landing on an upright trap again bounces it at 0.7 of the launch velocity. The stored
    // velocity is not reduced, so later bounces are as strong as the first.
    if (poiUprightTrap(e) != nullptr) {
      e.mVelocity = {e.mTrapVelocity.x * 0.7f, e.mTrapVelocity.y * 0.7f, e.mTrapVelocity.z * 0.7f};
      e.mPosition.y += 50.0f;
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
      e.traceEvent("trap-bounce", e.mPosition);
      return false;
    }
    e.traceEvent("trap-missed", e.mPosition);
    // Once it has come down clear of a trap, the flung flower dies.
    e.restartDie(spine->getDefaultNerve());
    return false;
  }
  const TMinorEnemyParams* mp = e.getMinorParams();
  e.mBodyHeight = mp != nullptr ? mp->mSLHeadHeight.get() : 120.0f;
  spine->pushNerveAfter(PoiHanaNerveKnockedOver::get());
  return true;
}

// ---- the manager --------------------------------------------------------------------------------

PoiHanaManager::PoiHanaManager(const char* name) : TMinorEnemyManager(name) {}
PoiHanaManager::~PoiHanaManager() {
  // The block is always its own (the parameter blocks have no virtual destructor).
  delete getPoiParams();
  mParams = nullptr;
}

void PoiHanaManager::load(ZSPInputStream& stream) {
  if (mParams == nullptr) mParams = new (std::nothrow) PoiHanaParams(kPoiParamsPath);
  TMinorEnemyManager::load(stream);
}

void PoiHanaManager::makeModelDataList() {
  // The row with a null name ends the table and must stay last.
  static const ModelRow kModels[] = {{"default.bmd", kPoiModelFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* PoiHanaManager::createEnemy() {
  // Flowers are made only in the one area; elsewhere the caller gets null.
  if (gApplication.mCurArea != kMakingArea) return nullptr;
  return makeWhole<PoiHana>();
}

void PoiHanaManager::initEnemyGroup() {
  for (std::uint32_t i = 0; i < mCount; ++i) {
    auto* e = dynamic_cast<PoiHana*>(mActors[i]);
    if (e == nullptr || e->mAnmModel == nullptr) continue;
    Z3DModelInstance* model = e->mAnmModel->mModel;
    if (model == nullptr || model->mModel == nullptr || model->mModel->mMaterialNames == nullptr) continue;
    const std::int32_t m = model->mModel->mMaterialNames->indexOf(kPoiBodyMaterial);
    // The address of each flower's own colour is passed, so flowers can be tinted differently, and
    // the field must stay in place as long as the model uses it. Models without the body material
    // are left as they are.
    if (m >= 0) setMatTevColorCB(model, static_cast<std::uint32_t>(m), 1, &e->mBodyColour);
  }
}
