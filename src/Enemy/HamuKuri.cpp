/*
 * Drives the chestnut enemy: overrides of the march enemy's hooks, four nerves for its special
 * states, and a manager for what concerns several chestnuts at once. Water, kicks and collisions
 * set a velocity or a flag on the chestnut and push a nerve; the nerve then plays the animations
 * and either bounces, crashes, jumps or hands over to another nerve. The flags mKicked, mChained,
 * mBallDone and mCarriesCap link the two sides, so a method that sets one usually relies on a
 * nerve or the manager to read it later. The manager sends idle chestnuts to nearby balls and
 * counts crashes and tramplings for the bonus items. Parameters may be absent, and the readers
 * here then use built-in defaults.
 */
#include "Enemy/HamuKuri.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/Application.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zutil/ZTLNameTable.h"
#include "Zcore/ZCOFileLoader.h"

namespace {

constexpr char kParamsPath[] = "/enemy/hamukuri.prm";
constexpr char kTraceFamily[] = "enemy2";
constexpr char kAnmFolder[] = "/scene/hamukurianm";
constexpr char kGoopTexturePath[] = "/scene/map/pollution/H_rv_rak.bti";
constexpr char kGoopTextureDummy[] = "H_rv_rak_dummy";
constexpr char kBodyTopMaterial[] = "_mat_body_top1";
constexpr char kOneUpObject[] = "mushroom1up";
constexpr std::uint32_t kModelLoadFlags = 0x10220000;

// Live-flag bits above the whole-frame bit, by their European numbers.
constexpr std::uint32_t kDyingFlag = 0x8;
constexpr std::uint32_t kNoRewardEurope = 0x40000;

constexpr std::uint32_t kMsgTrample = 0;
constexpr std::uint32_t kMsgPutDown = 6;
constexpr std::uint32_t kMsgRemove = 13;
constexpr std::uint32_t kMsgHide = 11;

// Three separate bits, together 0x30002; findRuvio takes its special branch when at least one of
// them is set.
constexpr std::uint32_t kPlayerSpecialStates = 0x10002 | 0x20000;

constexpr std::int32_t kKickRumble = 21;
constexpr std::int32_t kKickRumbleRepeats = 5;
constexpr std::uint32_t kFoundSound = 10278;
constexpr std::uint32_t kBallJumpSound = 10553;
constexpr std::uint32_t kCrashSound = 10244;
constexpr std::uint32_t kDefeatSound = 10591;
constexpr std::int32_t kEffectQuickDeath = 228;
constexpr std::int32_t kEffectCrashDefeat = 229;
constexpr std::int32_t kEffectDefeat = 228;
constexpr std::int32_t kEffectDefeatSmoke = 230;
constexpr std::int32_t kEffectCrashBody = 226;
constexpr std::int32_t kEffectCrashRing = 227;
constexpr std::int32_t kEffectCapReturn = 228;
constexpr std::uint8_t kAreaColourEntry = 6;
constexpr float kCapReturnHeight = 200.0f;
constexpr float kBounceLift = 5.0f;
constexpr float kBlownTurn = 1000.0f;
constexpr float kKnockLift = 10.0f;

// Indexed by animation number, so the rows must stay in the order of the kAnm constants. Null
// stands for an animation without a sound file.
const char* const kSoundTable[HamuKuri::kAnmCount] = {
    nullptr,
    nullptr,
    "/scene/hamukurianm/bas/hamukuri_down.bas",
    "/scene/hamukurianm/bas/hamukuri_jitabata.bas",
    nullptr,
    nullptr,
    "/scene/hamukurianm/bas/hamukuri_return.bas",
    "/scene/hamukurianm/bas/hamukuri_roll.bas",
    "/scene/hamukurianm/bas/hamukuri_run.bas",
    "/scene/hamukurianm/bas/hamukuri_set.bas",
    "/scene/hamukurianm/bas/hamukuri_turn_down.bas",
    "/scene/hamukurianm/bas/hamukuri_turn_end.bas",
    "/scene/hamukurianm/bas/hamukuri_turn_start.bas",
    nullptr,
    "/scene/hamukurianm/bas/hamukuri_walk.bas",
};

std::uint32_t flagOf(std::uint32_t europeanBit) { return TGenericEnemy::regionalLiveFlag(europeanBit); }

// The cast is unchecked: these nerves may run only on a spine whose owner is a HamuKuri.
HamuKuri& chestnutOf(TSpineBase* spine) { return *static_cast<HamuKuri*>(spine->getOwner()); }

// Gate for the chain reaction in meet; a kind missing here can neither pass a knock on nor be
// recognised as a rolling neighbour.
bool isFamilyKind(std::uint32_t kind) {
  return kind == HamuKuri::kActorKind || kind == HamuKuri::kHaneKind || kind == HamuKuri::kFireKind ||
         kind == HamuKuri::kDoroKind;
}

float distance(const Vec& a, const Vec& b) {
  const Vec d = vec3Sub(a, b);
  return std::sqrt(vec3Dot(d, d));
}

float groundBelow(float x, float y, float z, const TCollisionTriangle** out) {
  // The output gets the no-ground triangle first, so without a map the caller still holds a usable
  // pointer along with the no-ground height.
  const TMap* map = TMap::current();
  *out = getNoGroundTriangle();
  return map != nullptr ? map->checkGround(x, y, z, out) : TMapCollisionGrid::kNoGroundHeight;
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------------

HamuKuriParams::HamuKuriParams(const char* path, bool loadNow) : TMarchEnemyParams(path, false) {
  // The base constructor is told not to load, because this class's own fields do not exist yet at
  // that point. Loading waits until here, and refreshRanges follows it to work from the loaded
  // values.
  if (!loadNow) return;
  load();
  refreshRanges();
}

// ---- the chestnut -------------------------------------------------------------------------------

HamuKuri::HamuKuri(const char* name) : TMarchEnemy(name) { mTraceFamily = kTraceFamily; }

HamuKuri::~HamuKuri() = default;

// Null when the manager is missing or of another type, so callers test the result before use.
HamuKuriManager* HamuKuri::getHamuManager() const { return dynamic_cast<HamuKuriManager*>(getEnemyManager()); }

void HamuKuri::trace(const char* event, const Vec& at) const { traceEvent(event, at); }

// The state is not stored apart: each query compares the spine's current nerve with that nerve's
// shared instance. A nerve pushed on top therefore changes the answer at once; a chasing chestnut
// that gets flipped no longer counts as chasing.
bool HamuKuri::isFlipped() const { return mSpine->getCurrentNerve() == HamuKuriNerveFlipped::get(); }
bool HamuKuri::isBlown() const { return mSpine->getCurrentNerve() == HamuKuriNerveBlown::get(); }
bool HamuKuri::isCrashing() const { return mSpine->getCurrentNerve() == HamuKuriNerveCrash::get(); }
bool HamuKuri::isDying() const { return mSpine->getCurrentNerve() == TMinorEnemyNerveDie::get(); }
bool HamuKuri::isChasing() const { return mSpine->getCurrentNerve() == TMarchEnemyNerveChaseRuvio::get(); }
bool HamuKuri::isWandering() const { return mSpine->getCurrentNerve() == TMarchEnemyNerveGraphWander::get(); }

// Gives the place of the carried object: no rotation, the chestnut's x and z, and the ground
// height found by looking down from head height. Although const, it rewrites mCarryMtx and the
// held object's hit flags on each call, and the returned pointer refers to that one member.
const float (*HamuKuri::getTakeMtx() const)[4] {
  if (mHeldObj != nullptr) mHeldObj->mHitFlags |= kHitNoCheck;
  const float head = mParams != nullptr ? mParams->mSLHeadHeight.get() : mBodyHeight;
  const TCollisionTriangle* ground = nullptr;
  const float y = groundBelow(mPosition.x, mPosition.y + head, mPosition.z, &ground);
  MTXMakeIdentity(mCarryMtx);
  mCarryMtx[0][3] = mPosition.x;
  mCarryMtx[1][3] = y;
  mCarryMtx[2][3] = mPosition.z;
  return mCarryMtx;
}

// The base runs first, so the kind, behaviour flags and nerve set afterwards are the ones that
// stay. mParams remains null under a manager of another type.
void HamuKuri::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviourInit;
  const HamuKuriManager* own = getHamuManager();
  mParams = own != nullptr ? own->getHamuParams() : nullptr;
  mHitFlags |= kHitFlagInit;
  if (mSpine != nullptr) mSpine->initNerve(TMarchEnemyNerveWalkStart::get());
  if (mAnmModel != nullptr) mAnmModel->setLightSet(1);
}

void HamuKuri::createModel() {
  TMinorEnemy::createModel();
  Z3DModelInstance* model = mAnmModel != nullptr ? mAnmModel->mModel : nullptr;
  if (model == nullptr || model->mModel == nullptr) return;
  if (model->mModel->mMaterialNames != nullptr) {
    const std::int32_t m = model->mModel->mMaterialNames->indexOf(kBodyTopMaterial);
    if (m >= 0) setMatKonstColorCB(model, static_cast<std::uint32_t>(m), 0, &mBodyColour);
  }
  // Alpha is 0 unless the goop texture was found and put on the model; then it is 128.
  mBodyColour.a = 0;
  if (wearGoopTexture(model)) mBodyColour.a = 128;
}

// The texture is replaced in the model that the instance points to, so other instances sharing
// that model change too. False means there was no model or the image file was not available.
bool HamuKuri::wearGoopTexture(Z3DModelInstance* model) {
  if (model == nullptr || model->mModel == nullptr) return false;
  void* image = ZCOFileLoader::getResourceByPath(kGoopTexturePath);
  if (image == nullptr) return false;
  replaceModelTexture(model->mModel, kGoopTextureDummy, static_cast<const ZTLImageHeader*>(image), true);
  return true;
}

void HamuKuri::reset() {
  TMarchEnemy::reset();
  mLiveFlag &= ~LIVE_HIDDEN;
  // findRuvio may have left three times this length from the previous life, so the plain value is
  // restored.
  mGiveUpLength = mParams != nullptr ? mParams->mSLGiveUpLength.get() : 2000.0f;
  mFellHigh = 0;
  mChained = 0;
  mKicked = 0;
}

// Takes the base's place while mKicked is set. It works out where this frame's movement would end,
// settles that point against ground and walls, and stores the difference in mFrameMove; mPosition
// itself is left unchanged.
void HamuKuri::checkGroundCollision() {
  if (mKicked == 0) {
    TMarchEnemy::checkGroundCollision();
    return;
  }
  // Kicked: it slides along the ground until the slide is over or it reaches water.
  const std::int32_t flyTimer = mParams != nullptr ? mParams->mSLFlyTimer.get() : 500;
  // getStep counts from the start of the current nerve, and mGroundPoly is still the ground of the
  // previous check. Clearing mKicked does not stop this frame's slide; the base's check takes over
  // on the next call.
  if (mSpine->getStep() > flyTimer || (mGroundPoly != nullptr && TCollisionTriangle::isWaterKind(mGroundPoly->mKind)))
    mKicked = 0;
  // On the ground it keeps no vertical speed; lifted by the kick (or off an edge) it falls back
  // as any actor, so the slide follows the ground it meets (and dies on deadly ground) instead of
  // sailing on at the height of the kick.
  if ((mLiveFlag & LIVE_AIRBORNE) == 0) mVelocity.y = 0.0f;
  Vec p = {mPosition.x + mFrameMove.x + mVelocity.x, mPosition.y + mFrameMove.y + mVelocity.y,
           mPosition.z + mFrameMove.z + mVelocity.z};
  // Gravity is applied after the new point was computed, so it shows in the next frame.
  // kMaxFallSpeed acts as a lower limit on the signed speed, hence the maximum.
  if ((mLiveFlag & LIVE_AIRBORNE) != 0) mVelocity.y = std::fmax(kMaxFallSpeed, mVelocity.y - getGravity());
  const float head = mParams != nullptr ? mParams->mSLHeadHeight.get() : mBodyHeight;
  const TMap* map = TMap::current();
  const TCollisionTriangle* ground = getNoGroundTriangle();
  float h = TMapCollisionGrid::kNoGroundHeight;
  if (map != nullptr) {
    // Looking down from head height still finds ground that rises above the feet during this
    // frame's move.
    h = (mLiveFlag & LIVE_GROUND_IGNORE_WATER) != 0 ? map->checkGroundIgnoreWater(p.x, p.y + head, p.z, &ground)
                                                    : map->checkGround(p.x, p.y + head, p.z, &ground);
  }
  mGroundPoly = ground;
  // The actor rests one unit above the surface. With the surface at 100 the resting height is 101,
  // and a point up to 101.05 counts as landed and is set to 101.
  mGroundHeight = h + 1.0f;
  if (p.y <= mGroundHeight + 0.05f) {
    p.y = mGroundHeight;
    mLiveFlag &= ~LIVE_AIRBORNE;
    if ((ground->mFlags & TCollisionTriangle::kFlagNoGround) != 0) {
      trace("kicked-onto-deadly", p);
      kill();
    }
  } else {
    mLiveFlag |= LIVE_AIRBORNE;
  }
  // Wall correction changes p.x and p.z in place, so it has to come before the frame move is taken
  // from p.
  if (map != nullptr) map->resolveWall(&p.x, p.y + head, &p.z, mWallRadius);
  mFrameMove = vec3Sub(p, mPosition);
}

// Keeps the cap carrier's visibility and the two timers up to date before the base's control runs.
// Dead chestnuts skip this part and go straight to the base.
void HamuKuri::control() {
  if ((mLiveFlag & LIVE_DEAD) == 0) {
    if (mCarriesCap != 0) {
      // Removed on each control while it carries the cap, so that the carrier keeps being
      // processed out of view.
      mLiveFlag &= ~LIVE_CLIPPED;
      if (isOnGround()) {
        // A carrier that jumped off hidden lands: it shows itself and hides the cap it holds.
        if ((mLiveFlag & LIVE_HIDDEN) != 0) {
          // Old nerves are dropped first; otherwise they would still lie beneath the walk start.
          mSpine->clearStack();
          mSpine->setNerve(TMarchEnemyNerveWalkStart::get());
          if (mHeldObj != nullptr) mHeldObj->mLiveFlag |= LIVE_HIDDEN;
        }
        mLiveFlag &= ~LIVE_HIDDEN;
        mHitFlags &= ~kHitNoCheck;
      }
    }
    const bool wandering = isWandering();
    // Counts frames spent wandering or chasing, the two states from which searchBalls may send it
    // to a ball. Other states leave the count as it is.
    if (wandering || isChasing()) ++mSearchTimer;
    if (wandering) {
      const std::int32_t kyoro = mParams != nullptr ? mParams->mSLKyoroTimer.get() : 500;
      // With the default of 500 the look-around animation starts on the 501st counted frame;
      // control goes back to the walk animation when it ends.
      if (++mKyoroTimer > kyoro) {
        mKyoroTimer = 0;
        changeBck(kAnmKyoro);
      }
      if (isPlaying(kAnmKyoro) && isAnmEnd(kAnmBck)) changeBck(kAnmWalk);
    }
  }
  TMarchEnemy::control();
}

// Low gravity applies while hidden, and during the walk start of a chestnut launched in an arc.
// The kicked slide and the jump at a ball both ask here, so a change alters those paths as well.
float HamuKuri::getGravity() const {
  if ((mLiveFlag & LIVE_HIDDEN) != 0) return kLowGravity;
  if (mArcLaunch != 0 && mSpine->getCurrentNerve() == TMarchEnemyNerveWalkStart::get()) return kLowGravity;
  return mGravity;
}

const char* const* HamuKuri::getAnmSoundTable() const { return kSoundTable; }

// Remembers in the air that the drop exceeded kHighFall, then uses that on the first grounded
// frame. Drops during the walk start are not counted. A chestnut that lands in another state than
// wandering or chasing, such as blown, loses the mark without playing the landing.
void HamuKuri::adjustMove() {
  if ((mLiveFlag & LIVE_AIRBORNE) != 0) {
    if (mPosition.y - mGroundHeight > kHighFall && mSpine->getCurrentNerve() != TMarchEnemyNerveWalkStart::get())
      mFellHigh = 1;
    return;
  }
  if (mFellHigh != 0 && (isWandering() || isChasing())) mSpine->pushNerve(HamuKuriNerveLand::get());
  mFellHigh = 0;
}

// On the ground water flips it over; in the air it is thrown only while falling, and water on a
// rising chestnut has no effect. Those already flipped, blown or crashing ignore it, which
// prevents a stream from pushing the same nerve again and again.
void HamuKuri::hitByWater(HitActor*) {
  if (isBlown() || isCrashing() || isFlipped()) return;
  if (isOnGround()) {
    mSpine->pushNerve(HamuKuriNerveFlipped::get());
    return;
  }
  if (mVelocity.y < 0.0f) {
    // Without a player its own position serves as the source, which leaves no horizontal
    // direction: it is thrown straight up.
    const Vec* player = currentPlayerPosition();
    knockBack(player != nullptr ? *player : mPosition, true);
  }
}

// Common launch for water, kicks and chained hits. byWater chooses the upward speed and whether
// the bouncing flight or the kicked slide follows.
void HamuKuri::knockBack(const Vec& source, bool byWater) {
  // The fixed height of 10 weakens the horizontal push at close range. With the source 10 units
  // away along x, d.x is about 0.71, so a coefficient of 6 gives a speed of about 4.2; from far
  // away it approaches 6.
  const Vec d = vec3NormalisedOrZero({mPosition.x - source.x, kKnockLift, mPosition.z - source.z});
  const float waterCoeff = mParams != nullptr ? mParams->mSLWaterCoeff.get() : 6.0f;
  const float attackCoeff = mParams != nullptr ? mParams->mSLWaterAttackCoeff.get() : 12.0f;
  // Must be read before the blown nerve is pushed, since isChasing looks at the current nerve.
  const float coeff = isChasing() ? attackCoeff : waterCoeff;
  mVelocity.x = d.x * coeff;
  mVelocity.z = d.z * coeff;
  mLiveFlag |= LIVE_AIRBORNE;
  // Raises it clear of the ground, beyond the landing tolerance, so that the next ground check
  // does not end the flight at once.
  mPosition.y += kKnockLift;
  if (byWater) {
    mVelocity.y = mParams != nullptr ? mParams->mSLFirstVelocityY.get() : 5.0f;
  } else {
    mVelocity.y = mParams != nullptr ? mParams->mSLFirstKickVelocityY.get() : 2.0f;
    mKicked = 1;
  }
  // Pushed last because the nerve's first step copies mVelocity as the speed it bounces with.
  mSpine->pushNerve(HamuKuriNerveBlown::get());
}

// True means the touch was used up as a kick. It needs a flipped chestnut and a player less than
// kKickHeight above it; a player higher up is left to the ordinary touch.
bool HamuKuri::kickIfTrampledFlat() {
  if (!isFlipped()) return false;
  const Vec* player = currentPlayerPosition();
  if (player == nullptr || !(player->y - mPosition.y < kKickHeight)) return false;
  knockBack(*player, false);
  trace("kicked", mPosition);
  if (gApplication.mRumble != nullptr) gApplication.mRumble->startLoop(kKickRumble, kKickRumbleRepeats, nullptr);
  return true;
}

void HamuKuri::touchRuvio() {
  if (kickIfTrampledFlat()) return;
  TMarchEnemy::touchRuvio();
}

void HamuKuri::startWalk() { changeBck(kAnmSet); }

// Begins with the look-around animation, during which walkByKind does not move it. The timer
// starts anew, so the next one is a full period away.
void HamuKuri::startWander() {
  mKyoroTimer = 0;
  changeBck(kAnmKyoro);
}

void HamuKuri::setWaitAnm() { changeBck(kAnmWait); }

void HamuKuri::startChase() { changeBck(kAnmRun); }

void HamuKuri::playRollAnm() { changeBck(kAnmRoll); }

// Lets go of the held object but leaves mCarriesCap set: that flag tells emitDefeatEffect that
// returnCap is still due. Does nothing if no map object is held.
void HamuKuri::releaseCap() {
  auto* cap = dynamic_cast<MapObjBase*>(mHeldObj);
  if (cap == nullptr) return;
  cap->receiveMessage(this, kMsgPutDown);
  // The link is cut only if it still names this chestnut, so a newer holder is not disturbed.
  if (cap->mHolder == this) cap->mHolder = nullptr;
  mHeldObj = nullptr;
  cap->mPosition = {mPosition.x, mGroundHeight, mPosition.z};
  cap->mLiveFlag &= ~LIVE_HIDDEN;
  // Undoes the flag that getTakeMtx puts on the object. mHeldObj is already null here, so a later
  // getTakeMtx cannot set it again.
  cap->mHitFlags &= ~kHitNoCheck;
  // Out of play until the carrier's defeat effect brings the cap back.
  cap->makeObjDead();
  trace("cap-released", cap->mPosition);
}

bool HamuKuri::receiveMessage(HitActor* sender, std::uint32_t message) {
  // Without this the cap stayed with a carrier that is gone, and the manager kept that carrier, so
  // no theft could happen again.
  if (message == kMsgRemove && mCarriesCap != 0 && (mLiveFlag & LIVE_DEAD) == 0) {
    // No defeat effect is waited for on this path, so both halves run here: the held object is let
    // go, then the cap item appears and the carrier's marks are cleared.
    releaseCap();
    returnCap();
  }
  return TMarchEnemy::receiveMessage(sender, message);
}

// Makes the cap item appear 200 units above the chestnut and ends the carrying. The marks are
// cleared even when no item could be made, so the manager does not hold on to this carrier.
void HamuKuri::returnCap() {
  if (gpItemManager != nullptr) {
    Item* cap = gpItemManager->makeItemAppearAt(mPosition.x, mPosition.y + kCapReturnHeight, mPosition.z, kCapItem, true);
    if (cap != nullptr) {
      // The emitter is given a pointer to the position; a member stays valid after this method
      // returns, which a local would not.
      mEffectPos = cap->mPosition;
      if (gParticleManager != nullptr) gParticleManager->emitAndBindToPos(kEffectCapReturn, &mEffectPos, 0, this);
      trace("cap-returned", cap->mPosition);
    }
  }
  mCarriesCap = 0;
  HamuKuriManager* manager = getHamuManager();
  // Another chestnut may be the carrier by now; its entry is left alone.
  if (manager != nullptr && manager->mCapCarrier == this) manager->mCapCarrier = nullptr;
}

void HamuKuri::startDefeat() {
  releaseCap();
  if (mQuickDeath != 0) {
    // Launched and never attacked: it just goes, without a random item.
    emitWithScale(this, kEffectQuickDeath, 0, mPosition, mScale);
    mLiveFlag |= flagOf(kNoRewardEurope);
  } else {
    // A chestnut struggling on its back has a defeat animation of its own; the others use the
    // ordinary one.
    changeBck(isPlaying(kAnmJitabata) ? kAnmTurnDown : kAnmDown);
  }
  mSearchTimer = 0;
  trace("defeat", mPosition);
}

void HamuKuri::appearFromParent(TLiveActor* parent) {
  TMarchEnemy::appearFromParent(parent);
  mSpine->pushNerve(TMarchEnemyNerveAppearChase::get());
}

// More than a question: the answer can hide this chestnut or kill others. While it is not
// struggling, a hidden one refuses attacks, and the hide message makes it hidden after accepting
// that one.
bool HamuKuri::isAttackable(std::uint32_t message) {
  if (!isPlaying(kAnmJitabata)) {
    if ((mLiveFlag & LIVE_HIDDEN) != 0) return false;
    if (message == kMsgHide) mLiveFlag |= LIVE_HIDDEN;
    return true;
  }
  // Trampled while struggling: the others struggling go with it, and enough of them give a 1-up.
  HamuKuriManager* manager = getHamuManager();
  // The count includes this chestnut, so with the default bonus number of 3 two other struggling
  // ones are enough.
  const std::int32_t trampled = manager != nullptr ? manager->trampleStruggling(this) : 1;
  const std::int32_t bonus = mParams != nullptr ? mParams->mSLTrampleBonusNum.get() : 3;
  trace("trampled", mPosition);
  if (trampled >= bonus && gpItemManager != nullptr) {
    if (MapObjBase* item = gpItemManager->makeObjAppearAt(mPosition.x, mPosition.y, mPosition.z, kOneUpItem, false))
      trace("bonus-1up", item->mPosition);
  }
  return true;
}

bool HamuKuri::canBePushed(const TLiveActor* other) const {
  // The rules change this chestnut and the other (the contact step asks with both at hand).
  return const_cast<HamuKuri*>(this)->meet(const_cast<TLiveActor*>(other));
}

// Applies the effects of a contact and returns whether the two may push each other. The effects
// come before the base is asked, so they happen even when the base refuses the push.
bool HamuKuri::meet(TLiveActor* other) {
  if (other == nullptr) return false;
  if (isBlown() && other->mActorKind == kTrampledKind) other->receiveMessage(this, kMsgTrample);
  if (isFamilyKind(other->mActorKind)) {
    auto* rolling = dynamic_cast<HamuKuri*>(other);
    // The wall test stands last because it also turns the chestnut when it finds a wall; the
    // cheaper conditions keep that from happening on ordinary contacts.
    if (rolling != nullptr && rolling->isBlown() && !isDying() && !isBlown() && !isCrashing() && !checkWallAhead()) {
      // Marks it as knocked by another chestnut, which is what the crash bonus counts. The one the
      // player kicked does not get the mark from the kick. The false passed to knockBack gives
      // this one a kicked slide too, so it can knock further ones.
      mChained = 1;
      knockBack(other->mPosition, false);
      trace("chained", mPosition);
      return false;
    }
  }
  if (other->mActorKind >= kFruitKindLow && other->mActorKind <= kFruitKindHigh) {
    const Vec& v = other->mVelocity;
    // The horizontal axes are tested one by one, not as a combined speed. A fruit moving at (3,
    // -4, 0) flips it; one at (1.5, -4, 1.5) does not, although its horizontal speed is about 2.1.
    if (std::fabs(v.y) > 2.0f && (std::fabs(v.x) > 2.0f || std::fabs(v.z) > 2.0f) && isOnGround() && !isFlipped()) {
      mSpine->pushNerve(HamuKuriNerveFlipped::get());
    }
  }
  if (!TMarchEnemy::canBePushed(other)) return false;
  const HamuKuriManager* manager = getHamuManager();
  const std::uint32_t ballKind = manager != nullptr ? manager->mBallKind : HamuKuriManager::kBallKind;
  // Touching the ball ends the trip: the go-to-ball nerve sees mBallDone on its next step and
  // returns to wandering.
  if (other->mActorKind == ballKind) {
    mBallDone = 1;
    mTarget = nullptr;
    return false;
  }
  return true;
}

void HamuKuri::endSpinJump() {
  // mLost is set after the search because findRuvio clears it first. endsChase uses it up and ends
  // the chase.
  if (!findRuvio(1.3f)) mLost = 1;
}

// Last stage for a carrier's cap on defeat: startDefeat or startCrash has released the held
// object, and the mark still set brings the item back here.
void HamuKuri::emitDefeatEffect() {
  if (mCarriesCap != 0) returnCap();
  emitWithScale(this, isPlaying(kAnmCrash) ? kEffectCrashDefeat : kEffectDefeat, 0, mPosition, mScale);
  emitWithScale(this, kEffectDefeatSmoke, 0, mPosition, mScale);
  startMapObjSoundAt(kDefeatSound, mPosition);
}

// A cap carrier finds nobody. In a special player state the base searches with the given factor;
// otherwise the factor is multiplied by 5, so the 1.3 from endSpinJump becomes 6.5.
bool HamuKuri::findRuvio(float factor) {
  mLost = 0;
  if (mCarriesCap != 0) return false;
  if ((currentPlayerStateFlags() & kPlayerSpecialStates) != 0) return TMarchEnemy::findRuvio(factor);
  // By default 6000 instead of 2000, so that a player found from far away is not given up at once.
  // It is set even if the search then fails; endsChase puts the plain length back when the
  // distance ends a chase.
  mGiveUpLength = 3.0f * (mParams != nullptr ? mParams->mSLGiveUpLength.get() : 2000.0f);
  return TMarchEnemy::findRuvio(factor * 5.0f);
}

void HamuKuri::onFindRuvio() {
  TMarchEnemy::onFindRuvio();
  startMapObjSoundAt(kFoundSound, mPosition);
  trace("found", mPosition);
}

void HamuKuri::walkByKind(std::int32_t kind, float factor) {
  if (isPlaying(kAnmKyoro)) return;
  TMarchEnemy::walkByKind(kind, factor);
}

// The cast is needed because the check also resets mLost or the give-up length.
bool HamuKuri::isChaseTargetFar() const { return const_cast<HamuKuri*>(this)->endsChase(); }

// Each reason to stop is consumed when reported, so a second call may give a different answer.
// Call it once per decision.
bool HamuKuri::endsChase() {
  const Vec target = getWalkTargetPos();
  if (distance(target, mPosition) > mGiveUpLength) {
    mGiveUpLength = mParams != nullptr ? mParams->mSLGiveUpLength.get() : 2000.0f;
    return true;
  }
  if (mLost != 0) {
    mLost = 0;
    return true;
  }
  return false;
}

// Clearing mKicked gives the ground check back to the base for the rest of the crash. The bonus
// window is opened only by a chestnut that another one knocked.
void HamuKuri::startCrash() {
  releaseCap();
  mKicked = 0;
  changeBck(kAnmCrash);
  HamuKuriManager* manager = getHamuManager();
  if (mChained != 0 && manager != nullptr) manager->openCrashWindow();
}

bool HamuKuri::isOnGround() const { return (mLiveFlag & LIVE_AIRBORNE) == 0; }

// From here on findRuvio refuses to find the player and control keeps the chestnut unclipped.
void HamuKuri::takeCap() { mCarriesCap = 1; }

// Looks for a wall within the wall radius around a point one radius above the feet; the heading
// plays no part. A hit also turns the chestnut to the wall, so calling it is not free of effects.
bool HamuKuri::checkWallAhead() {
  const TMap* map = TMap::current();
  if (map == nullptr) return false;
  const TCollisionTriangle* wall = nullptr;
  TWallCheck check;
  check.mX = mPosition.x;
  check.mY = mPosition.y + mWallRadius;
  check.mZ = mPosition.z;
  check.mRadius = mWallRadius;
  // The result array is the single pointer wall, so the limit must stay 1.
  check.mMaxResults = 1;
  check.mResults = &wall;
  if (!map->checkWalls(check) || check.mResultCount < 1 || wall == nullptr) return false;
  // Facing the wall: against its normal.
  mRotation.y = headingDeg(-wall->mNormal.x, -wall->mNormal.z, true);
  return true;
}

// ---- nerves -------------------------------------------------------------------------------------

bool HamuKuriNerveGoToBall::execute(TSpineBase* spine) const {
  // Walks to the point noted for the ball, then decides: if the ball has moved away it aims anew,
  // if it is close it jumps at it. The trip ends on contact, when the ball is gone, or when the
  // way proves hopeless.
  HamuKuri& e = chestnutOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("go-to-ball");
    e.changeBck(HamuKuri::kAnmRun);
  }
  TLiveActor* ball = e.mTarget;
  // Marks the trip as done, which also skips the blocks below that read the ball.
  if (ball == nullptr) e.mBallDone = 1;
  if (e.mBallDone == 0 && e.isOnGround() && distance(e.mWalkTargetPoint, e.mPosition) < HamuKuri::kBallNear) {
    if (distance(ball->mPosition, e.mPosition) > HamuKuri::kBallNear) {
      e.setWalkTarget({ball->mPosition.x, ball->mGroundHeight, ball->mPosition.z});
    } else {
      const float target[3] = {ball->mPosition.x, ball->mPosition.y, ball->mPosition.z};
      const float start[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
      float v[3] = {};
      // Uses the same getGravity that the flight is subject to; with another value the arc would
      // miss the ball.
      calcJumpVelocity(target, start, 1.0f, e.getGravity(), TLiveActor::kMaxFallSpeed, v);
      e.mVelocity = {v[0], v[1], v[2]};
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
      startMapObjSoundAt(kBallJumpSound, e.mPosition);
    }
  }
  if (e.mBallDone == 0) {
    e.walkByKind(0, 2.5f);
    // Gives up when it is stuck, or when the ball's ground lies too far above or below its own.
    // The cleared search timer makes it wait a full period before trying again.
    if (e.mFramesWithoutProgress > HamuKuri::kBallNoProgressFrames ||
        std::fabs(ball->mGroundHeight - e.mGroundHeight) > HamuKuri::kBallHeightGap) {
      e.mBallDone = 1;
      e.mTarget = nullptr;
      e.mSearchTimer = 0;
    }
  }
  if (e.mBallDone == 0) return false;
  // Whatever state it came from is discarded, so it goes on wandering and does not resume an old
  // chase.
  spine->clearStack();
  spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
  return true;
}

bool HamuKuriNerveBlown::execute(TSpineBase* spine) const {
  HamuKuri& e = chestnutOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("blown");
    e.playRollAnm();
    // Keeps the launch speed, since gravity changes mVelocity during flight. With an upward speed
    // of 5 and a rate of 0.8 the bounces start at 4 and then 3.2.
    e.mBlownVelocity = e.mVelocity;
    e.mWalkTargetActor = getPlayerActor();
    if (const Vec* player = currentPlayerPosition()) e.mWalkTargetPoint = *player;
    // The launch counts as the first bounce. With the default of 3 it bounces on the first two
    // landings and goes back to wandering on the third.
    e.mBounceCount = 1;
  }
  // Tested before the landing, so a chestnut that reaches wall and ground together crashes and
  // does not bounce.
  if (e.checkWallAhead()) {
    spine->pushNerveAfter(HamuKuriNerveCrash::get());
    return true;
  }
  // A kicked one does not bounce while it slides; this block starts working once
  // checkGroundCollision has cleared mKicked.
  if (e.isOnGround() && e.mKicked == 0) {
    const HamuKuriParams* params = e.getHamuParams();
    if (e.mBounceCount >= (params != nullptr ? params->mSLBoundNum.get() : 3)) {
      e.mRotation.x = 0.0f;
      spine->pushNerveAfter(TMarchEnemyNerveGraphWander::get());
      return true;
    }
    ++e.mBounceCount;
    // Without this lift the next ground check could count it as landed again and use up the
    // bounces in place.
    e.mPosition.y += kBounceLift;
    const float rate = params != nullptr ? params->mSLVelocityRate.get() : 0.8f;
    e.mBlownVelocity = {e.mBlownVelocity.x * rate, e.mBlownVelocity.y * rate, e.mBlownVelocity.z * rate};
    e.mVelocity = e.mBlownVelocity;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.trace("bounce", e.mPosition);
  }
  if (!e.isPlaying(HamuKuri::kAnmKyoro)) e.walkByKind(3, kBlownTurn);
  return false;
}

bool HamuKuriNerveCrash::execute(TSpineBase* spine) const {
  HamuKuri& e = chestnutOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("crash");
    e.startCrash();
    Vec body = e.mPosition;
    // The joint position is used only when it is not clipped; otherwise the effect stays at the
    // actor's position.
    if ((e.mLiveFlag & TLiveActor::LIVE_CLIPPED) == 0) e.getJointPos(0, &body);
    emitWithScale(&e, kEffectCrashBody, 0, body, e.mScale);
    if (gParticleManager != nullptr) {
      ZPAParticleEmitter* ring =
          gParticleManager->emitWithRotation(kEffectCrashRing, &e.mPosition, 0, degToAngle16(e.mRotation.y), 0, 0);
      if (ring != nullptr) setEmitterColorByArea(ring, kAreaColourEntry);
    }
    startMapObjSoundAt(kCrashSound, e.mPosition);
    e.mHitFlags |= HitActor::kHitNoCheck;
    e.mHitPoints = 0;
    return false;
  }
  const TMinorEnemyManager* manager = e.getMinorManager();
  const std::int32_t linger = manager != nullptr ? manager->mLingerTime : TMinorEnemyManager::kLingerTime;
  // Both conditions must hold. With an end frame of 30 and a linger time of 100, for instance, it
  // is removed from step 131 on.
  if (!e.isAnmEnd(kAnmBck) || spine->getStep() <= linger + e.bckEndFrame()) return false;
  // Coins only: out of play first, which keeps the random item back; the drop itself still runs.
  e.mLiveFlag |= TLiveActor::LIVE_DEAD | kDyingFlag;
  e.mHolder = nullptr;
  if (e.mAnmSound != nullptr) e.stopAnmSound();
  e.dropRewards();
  // Set after dropRewards, so that the drop has already run without this flag.
  e.mLiveFlag |= flagOf(kNoRewardEurope);
  e.trace("crash-removed", e.mPosition);
  return true;
}

bool HamuKuriNerveLand::execute(TSpineBase* spine) const {
  HamuKuri& e = chestnutOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("land");
    e.changeBck(HamuKuri::kAnmLand);
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  // Collisions are switched back on when the landing is over. No successor is queued: adjustMove
  // pushed this nerve over wandering or chasing.
  e.mHitFlags &= ~HitActor::kHitNoCheck;
  e.mFellHigh = 0;
  return true;
}

// Runs through three animations: turning over, struggling, turning back. The one now playing tells
// which stage it is in, so changing the animation from outside would upset the sequence. Only the
// struggling stage can be trampled for the bonus.
bool HamuKuriNerveFlipped::execute(TSpineBase* spine) const {
  HamuKuri& e = chestnutOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("flipped");
    e.changeBck(HamuKuri::kAnmTurnStart);
    return false;
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  if (e.isPlaying(HamuKuri::kAnmTurnStart)) {
    e.changeBck(HamuKuri::kAnmJitabata);
  } else if (e.isPlaying(HamuKuri::kAnmJitabata)) {
    const HamuKuriParams* params = e.getHamuParams();
    // The step counts from the start of the nerve, so the time for turning over is included. It is
    // looked at only when the animation reports its end, so the struggle can last somewhat longer
    // than the timer.
    if (spine->getStep() > (params != nullptr ? params->mSLJitabataTimer.get() : 200)) e.changeBck(HamuKuri::kAnmTurnEnd);
  } else if (e.isPlaying(HamuKuri::kAnmTurnEnd)) {
    e.trace("turned-back", e.mPosition);
    spine->pushNerveAfter(TMinorEnemyNerveWait::get());
    return true;
  }
  return false;
}

// ---- the manager --------------------------------------------------------------------------------

bool HamuKuriManager::sBallSearchOn = true;

HamuKuriManager::HamuKuriManager(const char* name) : TMinorEnemyManager(name) {}

HamuKuriManager::~HamuKuriManager() = default;

// Null when memory runs out; the code here then works with its defaults.
HamuKuriParams* HamuKuriManager::makeParams() { return new (std::nothrow) HamuKuriParams(kParamsPath); }

// A chestnut manager's block is always one it made through makeParams (or null).
HamuKuriParams* HamuKuriManager::getHamuParams() const { return static_cast<HamuKuriParams*>(mParams); }

void HamuKuriManager::load(ZSPInputStream& stream) {
  // A block that is already there is kept. It has to exist before the base's load runs.
  if (mParams == nullptr) mParams = makeParams();
  TMinorEnemyManager::load(stream);
}

void HamuKuriManager::afterLoad() {
  TMinorEnemyManager::afterLoad();
  makeMapObjByName(kOneUpObject, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  mBallCount = 0;
  const MapObjManager* objects = MapObjManager::current();
  // The ball count stays 0 here, which makes searchBalls return at once.
  if (objects == nullptr || objects->countObjOfKind(mBallKind) == 0) return;
  // The balls are gathered once; those made later are not noticed, and those beyond kMaxBalls are
  // left out. The pointers are borrowed from the object manager.
  for (std::uint32_t i = 0; i < objects->mCount && mBallCount < kMaxBalls; ++i) {
    auto* ball = dynamic_cast<MapObjBase*>(objects->mActors[i]);
    if (ball != nullptr && ball->mActorKind == mBallKind) mBalls[mBallCount++] = ball;
  }
}

void HamuKuriManager::makeChestnutModelList(const char* model, std::uint32_t loadFlags) {
  // The null row ends the list.
  const ModelRow rows[] = {{model, loadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(rows);
  // Animation data is made once and kept, so a repeated call does not load the folder again.
  if (mAnmData != nullptr) return;
  auto* data = new (std::nothrow) TAnmModelData();
  if (data == nullptr) return;
  data->load(kAnmFolder, nullptr);
  mAnmData = data;
}

void HamuKuriManager::makeModelDataList() { makeChestnutModelList("default.bmd", kModelLoadFlags); }

TGenericEnemy* HamuKuriManager::createEnemy() {
  return makeWhole<HamuKuri>();
}

// Null past the end or for an enemy of another type; the loops over the manager's list rely on
// this and skip such entries.
HamuKuri* HamuKuriManager::chestnutAt(std::uint32_t i) const {
  return i < mCount ? dynamic_cast<HamuKuri*>(mActors[i]) : nullptr;
}

void HamuKuriManager::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x2u) != 0) searchBalls();
  if ((passFlags & 0x1u) != 0) updateCrashChain();
  TMinorEnemyManager::perform(passFlags, context);
}

// Sends each free chestnut to the nearest ball in range. It must be wandering or chasing and have
// spent at least the search time in those states since its last trip.
void HamuKuriManager::searchBalls() {
  if (mBallCount <= 0 || !sBallSearchOn) return;
  const HamuKuriParams* params = getHamuParams();
  const std::int32_t after = params != nullptr ? params->mSLSearchActorTimer.get() : 500;
  const float range = params != nullptr ? params->mSLCanSearchDist.get() : 800.0f;
  constexpr std::uint32_t kBusy = TLiveActor::LIVE_DEAD | TLiveActor::LIVE_HIDDEN | TLiveActor::LIVE_CLIPPED;
  constexpr std::uint32_t kBallGone = TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED | TLiveActor::LIVE_AIRBORNE;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    HamuKuri* e = chestnutAt(i);
    if (e == nullptr || (e->mLiveFlag & kBusy) != 0 || e->mSearchTimer < after) continue;
    if (!e->isWandering() && !e->isChasing()) continue;
    MapObjBase* nearest = nullptr;
    float best = range;
    for (std::int32_t b = 0; b < mBallCount; ++b) {
      MapObjBase* ball = mBalls[b];
      if (ball == nullptr || (ball->mLiveFlag & kBallGone) != 0) continue;
      const float d = distance(ball->mPosition, e->mPosition);
      // The comparison is strict: a ball exactly at the search distance is not taken, and of two
      // equally near the earlier in the list wins.
      if (d < best) {
        best = d;
        nearest = ball;
      }
    }
    if (nearest == nullptr) continue;
    e->mSearchTimer = 0;
    // Still 1 from an earlier trip, it would end the new one on its first step. The target below
    // must likewise be set before the nerve runs, since a null target also ends it.
    e->mBallDone = 0;
    e->getSpine()->pushNerve(HamuKuriNerveGoToBall::get());
    e->mTarget = nearest;
    e->setWalkTarget(nearest->mPosition);
  }
}

// A further crash does not restart a window that is already open, so the time runs from the first
// one.
void HamuKuriManager::openCrashWindow() {
  if (mChainTimer == 0) mChainTimer = 1;
}

// mChainTimer is 0 while no window is open and otherwise counts its frames from 1.
void HamuKuriManager::updateCrashChain() {
  if (mChainTimer == 0) return;
  const HamuKuriParams* params = getHamuParams();
  const std::int32_t window = params != nullptr ? params->mSLSerialCrashFrame.get() : 15;
  const std::int32_t needed = params != nullptr ? params->mSLCrashBonusNum.get() : 3;
  // With the default of 15 it runs from 1 to 15 and then falls to 0. The count below still takes
  // place on that last frame, so a window gives 15 checks.
  mChainTimer = mChainTimer + 1 > window ? 0 : mChainTimer + 1;
  std::int32_t crashed = 0;
  HamuKuri* last = nullptr;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    HamuKuri* e = chestnutAt(i);
    // Counts the knocked chestnuts that are in their crash at this moment; one whose crash nerve
    // has ended drops out, even inside the window.
    if (e == nullptr || e->mChained == 0 || !e->isCrashing()) continue;
    ++crashed;
    last = e;
  }
  if (crashed < needed || last == nullptr) return;
  // One bonus per chain: the chestnuts stay in their crash for longer than the window, which
  // would otherwise give an item on each of its frames (and again for each later crash that
  // opens a new one). The chain is spent: its chestnuts count no more.
  mChainTimer = 0;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    HamuKuri* e = chestnutAt(i);
    if (e != nullptr && e->isCrashing()) e->mChained = 0;
  }
  if (gpItemManager == nullptr) return;
  if (MapObjBase* item =
          gpItemManager->makeObjAppearAt(last->mPosition.x, last->mPosition.y, last->mPosition.z, HamuKuri::kCrashBonusItem, true))
    last->trace("bonus-crash", item->mPosition);
}

// Kills the other struggling chestnuts and returns how many went in total. The count starts at 1
// for the trampled one, which is left for the caller's attack to deal with.
std::int32_t HamuKuriManager::trampleStruggling(HamuKuri* trampled) {
  std::int32_t count = 1;
  for (std::uint32_t i = 0; i < mCount; ++i) {
    HamuKuri* e = chestnutAt(i);
    if (e == nullptr || e == trampled || (e->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) continue;
    // One that is already dying may still show the struggling animation; this test keeps it from
    // being killed and counted twice.
    if (!e->isPlaying(HamuKuri::kAnmJitabata) || e->isDying()) continue;
    e->kill();
    ++count;
  }
  return count;
}
