/*
 * Runs a fixed cannon whose gunner watches the player, hides from them up close, throws enemies at
 * middle range and fires volleys from farther off. The cannon holds the state, the gunner is a hit
 * body with a frame counter, and the nerves near the end choose the next act. Each control call
 * refreshes the distance and the gunner's frame before the base class's control, then handles what
 * touched the gunner. A hit there breaks into the running nerve and, once the hit points run out,
 * leads through destruction to the broken state, which never finishes by itself. mThrowMode tells
 * the shared shot nerve whether to throw or fire.
 */
#include "Enemy/Cannon.h"

#include <cmath>
#include <new>

#include "Enemy/BombHei.h"
#include "Enemy/Conductor.h"
#include "Enemy/EffectObj.h"
#include "Enemy/Igaiga.h"
#include "Enemy/Killer.h"
#include "Enemy/RailGraph.h"
#include "Enemy/Rode.h"
#include "MapObj/MapObjUtil.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/Rumble.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "System/RuvDirector.h"
#include "port/game_rand.h"
#include "Strategic/AnmModel.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

constexpr char kCannonParamsPath[] = "/enemy/cannon.prm";
// ボム兵マネージャー, ポポマネージャー, ハムクリマネージャー, キラーマネージャー, エフェクト爆発マネージャー
constexpr char kCannonBombManager[] = "\x83\x7B\x83\x80\x95\xBA\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
constexpr char kCannonRodeManager[] = "\x83\x7C\x83\x7C\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
constexpr char kCannonHamuManager[] = "\x83\x6E\x83\x80\x83\x4E\x83\x8A\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
// イガイガマネージャー
constexpr char kCannonBallManager[] = "\x83\x43\x83\x4B\x83\x43\x83\x4B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
constexpr char kCannonKillerManager[] = "\x83\x4C\x83\x89\x81\x5B\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
constexpr char kCannonGateName[] = "efMareGate";
constexpr char kCannonCameraMare[] = "tyorocam_mare";
constexpr char kCannonCameraRedaz[] = "tyorocam_redaz";
// In these two areas the cannon is manned. The first also has the gate effect and the snap aim,
// the second the fixed walk target and the spiked balls. Anywhere else init sets the cannon up
// already broken.
constexpr std::uint8_t kCannonWorkArea = 5;
constexpr std::uint8_t kCannonBallArea = 9;
constexpr std::uint32_t kCannonPlayerKind = 0x80000001u;
constexpr std::uint32_t kCannonMsgContact = 14;
constexpr std::uint32_t kCannonMsgTake = 4;
constexpr std::uint32_t kCannonMsgRelease = 6;
constexpr std::uint32_t kCannonMsgWater = 15;
// Throw timing on the gunner's throw animation.
constexpr float kCannonThrowFrame = 38.0f;
// Past this frame the loaded enemy gets its full size. It has to stay below the throw frame, since
// throwEnemy clears mLoaded and the enemy would then fly off with no width.
constexpr float kCannonPopFrame = 26.0f;
// The firing shot's turn and firing steps.
constexpr std::int32_t kCannonFireStep = 40;
// Where the gunner stands above the cannon until its joint is read from the model.
constexpr float kCannonGunnerRise = 200.0f;
constexpr std::int32_t kCannonDestroyWait = 120;
constexpr std::int32_t kCannonGateWait = 150;

// Position matters here: slot 2 holds the cannon's breaking sound and slots 12 to 16 the gunner's,
// and null slots have no file. Inserting an entry would shift all that follow.
const char* const kCannonSoundTable[20] = {
    nullptr, nullptr, "/scene/cannon/bas/CannonDom_break.bas", nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, "/scene/cannon/bas/tyorobe_appear1.bas",
    "/scene/cannon/bas/tyorobe_damage1.bas", "/scene/cannon/bas/tyorobe_down1.bas",
    "/scene/cannon/bas/tyorobe_hyde1.bas", "/scene/cannon/bas/tyorobe_throw1.bas", nullptr, nullptr, nullptr,
};

// The cast is unchecked, so the nerves below may be set only on the spine of a Cannon.
Cannon* cannonOf(TSpineBase* spine) { return static_cast<Cannon*>(spine->getOwner()); }

// Gives a fraction from 0 up to but not including 1, provided game_rand stays within 0 to 32767.
float cannonRand() { return static_cast<float>(port::game_rand()) / 32768.0f; }

// Without a player the world origin stands in, so aiming and throwing still get a usable point.
Vec cannonPlayerPos() { return gPlayer != nullptr ? gPlayer->mPosition : Vec{0.0f, 0.0f, 0.0f}; }

// While this holds, aim snaps to the player in the work area, and fire launches slower, larger
// bullets.
bool cannonDirectorState1() {
  const TRuvDirector* director = TRuvDirector::current();
  return director != nullptr && director->mState == 1;
}

void cannonEmit(std::int32_t id, const Vec& at) {
  if (gParticleManager != nullptr) gParticleManager->emit(id, &at, 0, nullptr);
}

}  // namespace

// ---- parameters, gunner ------------------------------------------------------------------------

CannonParams::CannonParams(const char* path) : TMinorEnemyParams(path, false) {
  load();
  refreshRanges();
}

// The pointer back to the cannon is not owned; the cannon owns the gunner and deletes it in its
// destructor.
CannonGunner::CannonGunner(Cannon* cannon, const char* name) : HitActor(name), mCannon(cannon) {}

void CannonGunner::setup(const CannonParams* params) {
  const float ar = params != nullptr ? params->mSLChorobeiAttackRadius.get() : 100.0f;
  const float ah = params != nullptr ? params->mSLChorobeiAttackHeight.get() : 100.0f;
  const float dr = params != nullptr ? params->mSLChorobeiDamageRadius.get() : 100.0f;
  const float dh = params != nullptr ? params->mSLChorobeiDamageHeight.get() : 100.0f;
  setupHit(kActorKind, 3, 0x90000000u, ar, ah, dr, dh);
  calcBoundRadius();
}

// Fixed lengths in frames, by which stepAnm stops and the nerves time themselves. The throw must
// stay longer than kCannonThrowFrame, or its frame would never be reached and the enemy never let
// go. kAnmLook has no case of its own and takes the default of 30.
float CannonGunner::anmLength(std::int32_t index) {
  switch (index) {
    case kAnmAppear: return 30.0f;
    case kAnmDamage: return 40.0f;
    case kAnmDown: return 40.0f;
    case kAnmHide: return 20.0f;
    case kAnmThrow: return 60.0f;
    case kAnmLift: return 20.0f;
    case kAnmIdle: return 60.0f;
    default: return 30.0f;
  }
}

void CannonGunner::changeAnm(std::int32_t index) {
  mAnm = index;
  mFrame = 0.0f;
  // A previous frame of -1 lies before frame 0, so the first frame of the new animation also
  // counts as newly reached.
  mPrevFrame = -1.0f;
}

// Holds on the last whole frame: with a length of 20 the counter stops at 19. The previous frame
// then catches up with it, so the pair no longer spans any frame.
void CannonGunner::stepAnm() {
  mPrevFrame = mFrame;
  if (mFrame + 1.0f < anmLength(mAnm)) mFrame += 1.0f;
}

// ---- the cannon ---------------------------------------------------------------------------------

Cannon::Cannon(const char* name) : TMinorEnemy(name) {
  mTraceFamily = "enemy6";
  // Random starting phases keep the barrels from swinging in step.
  for (CannonBarrel& b : mBarrels) b.mBobPhase = cannonRand() * 360.0f;
}

Cannon::~Cannon() { delete mGunner; }

void Cannon::load(ZSPInputStream& stream) {
  TMinorEnemy::load(stream);
  if (mRecordRefused) return;
  reset();
  mArea = currentArea();
  // The placed height serves as the floor. Ground checks are switched off in reset, so control
  // drops the cannon back to this height after a hit makes it hop.
  mFloorHeight = mPosition.y;
}

// Looks up the gate by name, so the scene's objects must already be registered. The gate is killed
// here and waits until CannonNerveBroken revives it. A missing object and one that is not a live
// actor both end as null, which the broken nerve accepts.
void Cannon::afterLoad() {
  TMinorEnemy::afterLoad();
  if (mArea != kCannonWorkArea) return;
  TNameRef* gate = TNameRefFactory::searchRoot(TNameRef::hashName(kCannonGateName), kCannonGateName);
  mGateEffect = dynamic_cast<TLiveActor*>(gate);
  if (mGateEffect != nullptr) {
    mGateEffect->kill();
  } else {
    // Its end is shown all the same, only without the gate growing where it stood.
    OSPrintReport("[enemy] cannon: area 5 has no scene object \"%s\"; the cannon is destroyed without the gate effect\n",
             kCannonGateName);
    trace("nogate");
  }
}

void Cannon::init(TActorManagerBase* manager) {
  TMinorEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = 0x11;
  // The parameters are cast only after the manager proves to be a CannonManager. Otherwise mParams
  // stays null, and each reader falls back on its own built-in number.
  mParams = dynamic_cast<CannonManager*>(mManager) != nullptr ? static_cast<CannonParams*>(getParams()) : nullptr;
  changeBck(kAnmNormal);
  mStartYaw = mRotation.y;
  mArea = currentArea();
  mFull = (mArea == kCannonWorkArea || mArea == kCannonBallArea) ? 1 : 0;
  if (mFull != 0) {
    mSpine->setNerve(CannonNerveWatch::get());
    // The default nerve is set to match the first one, so a manned cannon rests in watching and an
    // unmanned one in being broken.
    mSpine->setDefaultNerve(CannonNerveWatch::get());
    if (mArea == kCannonBallArea) {
      mKillerMode = 0;
      setWalkTarget(kArea9Target);
    } else {
      targetRuvio();
    }
    // A second init keeps the existing gunner and just sets up its hit sizes and place again.
    // Allocation may fail, which is why the nerves test mGunner before use.
    if (mGunner == nullptr) {
      mGunner = new (std::nothrow) CannonGunner(this);
      // In the enemy group the stage's hit check fills the gunner's contacts.
      if (mGunner != nullptr) {
        if (TViewObjPtrListT* group = findSceneEnemyGroup()) group->append(mGunner);
      }
    }
    if (mGunner != nullptr) {
      mGunner->setup(mParams);
      mGunner->mPosition = mPosition;
    }
  } else {
    mSpine->setNerve(CannonNerveBroken::get());
    mSpine->setDefaultNerve(CannonNerveBroken::get());
    // Inactive barrels are skipped by perform, so a cannon that starts broken does not swing them.
    mBarrels[0].mInactive = 1;
    mBarrels[1].mInactive = 1;
    mBarrels[2].mInactive = 1;
  }
}

void Cannon::reset() {
  TMinorEnemy::reset();
  const TGenericEnemyParams* params = getParams();
  // Without parameters there is one hit point, so the first hit destroys the cannon.
  mHitPoints = params != nullptr ? params->mSLHitPointMax.get() : 1;
  mHitFlags |= kHitNoCheck;
  // A volley starts at barrel 1 and goes on to 2 and 0, since CannonNerveShot steps the index
  // modulo the barrel count.
  mActiveBarrel = 1;
  mBodyHeight = 40.0f;
  mLiveFlag |= LIVE_NO_GROUND_CHECK;
  mLastYaw = mRotation.y;
  if (mArea == kCannonBallArea) {
    mKillerMode = 0;
    setWalkTarget(kArea9Target);
  }
}

const char* const* Cannon::getAnmSoundTable() const { return kCannonSoundTable; }

const float (*Cannon::getRootMtx() const)[4] { return mCarryMtx; }

// Counts as done slightly before the end: with an end frame of 60 it holds from about frame 58.9.
bool Cannon::isDestroyAnmDone() const { return mCurBckIndex == kAnmCollapse && bckFrameOrEnd() + 1.1f >= bckEndFrame(); }

void Cannon::trace(const char* event) const { traceEvent(event, mPosition); }

void Cannon::traceShot(const char* kind, const Vec& at) const {
  if (!port::trace_family_on(mTraceFamily)) return;
  char hex[96];
  enemyNameHex(mName, hex, sizeof hex);
  port::trace_family(mTraceFamily, "%s %s %s at %.3f %.3f %.3f", mThrowMode != 0 ? "throw" : "fire", hex, kind, at.x,
                     at.y, at.z);
}

void Cannon::control() {
  updateDistToRuvio();
  // The nerves compare this with squared ranges, so it must be refreshed before they run.
  mDist2 = mDistToRuvio * mDistToRuvio;
  if (mGunner != nullptr && mFull != 0) mGunner->stepAnm();
  TMinorEnemy::control();
  if (mFull != 0 && mGunner != nullptr) {
    // The gunner's hit body sits 200 - 100 = 100 above the cannon's origin. It is moved before its
    // contacts are handled, and the carry matrix below adds another 100, for 200 in all.
    mGunner->mPosition = {mPosition.x, mPosition.y + kCannonGunnerRise - 100.0f, mPosition.z};
    handleGunnerContacts();
  }
  // The carry matrix: no rotation, at the gunner's carrying height.
  const Vec g = mGunner != nullptr ? mGunner->mPosition : mPosition;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) mCarryMtx[r][c] = r == c ? 1.0f : 0.0f;
  mCarryMtx[0][3] = g.x;
  mCarryMtx[1][3] = g.y + 100.0f;
  mCarryMtx[2][3] = g.z;
  // Only height is moved here. After a hit the cannon rises, gravity pulls it back, and a position
  // under the stored floor is corrected in the same call, with the fall speed cleared.
  mPosition.y += mVelocity.y;
  mVelocity.y -= getGravity();
  if (mPosition.y < mFloorHeight) {
    mVelocity.y = 0.0f;
    mPosition.y = mFloorHeight;
  }
}

void Cannon::perform(std::uint32_t passFlags, TGfxContext& context) {
  TMinorEnemy::perform(passFlags, context);
  if (mFull == 0 || (passFlags & 0x1u) == 0) return;
  const float bomb = mParams != nullptr ? mParams->mSLBombDist.get() : 2000.0f;
  const bool broken = mSpine->getCurrentNerve() == CannonNerveBroken::get();
  for (std::int32_t i = 0; i < kBarrelCount; ++i) {
    CannonBarrel& b = mBarrels[i];
    if (b.mInactive != 0) continue;
    // Far from the player in the work area the idle barrels bob; in any other case the swing fades
    // out instead.
    if (mDist2 > bomb * bomb && mArea == kCannonWorkArea) {
      b.mYaw = 0.0f;
      if (i != mActiveBarrel && !broken) {
        b.mBobPhase += 1.0f;
        if (b.mBobPhase >= 360.0f) b.mBobPhase -= 360.0f;
        // Halving the phase makes the sine run over half a turn, so the barrel dips one way and
        // returns without crossing zero. At phase 180 the sine is 1 and the pitch is -20, or -10
        // for barrel 2. A full dip takes 360 passes.
        b.mPitch = std::sin(b.mBobPhase * 0.5f * 3.14159265f / 180.0f) * (i == 2 ? -10.0f : -20.0f);
      }
    } else {
      b.mBobPhase = 0.0f;
      // Loses one hundredth per pass, so the pitch is halved after about 69 passes rather than
      // jumping to zero.
      b.mPitch *= 0.99f;
    }
  }
}

// A take message is accepted only from a cork, and only while nothing holds the cannon. A sender
// that is not a live actor leaves mHolder null and is refused. Water is answered with true but
// changes nothing.
bool Cannon::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message == kCannonMsgTake && sender != nullptr && sender->mActorKind == kCorkKind && mHolder == nullptr) {
    mHolder = dynamic_cast<TLiveActor*>(sender);
    return mHolder != nullptr;
  }
  return message == kCannonMsgWater;
}

void Cannon::handleGunnerContacts() {
  for (std::uint16_t i = 0; i < mGunner->mHitCount; ++i) {
    HitActor* other = mGunner->mHitList[i];
    if (other == nullptr) continue;
    if (other->mActorKind == kCannonPlayerKind) {
      sendPlayerMessage(mGunner, kCannonMsgContact);
    } else if (other->mActorKind == BombHei::kActorKind) {
      auto* bomb = dynamic_cast<BombHei*>(other);
      // A bomb counts only when thrown or exploding, so one that merely touches the gunner does no
      // harm.
      if (bomb == nullptr || !(bomb->isThrown() || bomb->isExploding())) continue;
      bomb->mHitFlags |= kHitNoCheck;
      // A bomb that arrives while the hit nerve runs is used up without costing a second hit
      // point.
      if (mSpine->getCurrentNerve() != CannonNerveHit::get()) interruptHit();
      bomb->kill();
    } else if (other->mActorKind == Killer::kActorKind) {
      auto* killer = dynamic_cast<Killer*>(other);
      if (killer == nullptr || !killer->isChaseHit()) continue;
      interruptHit();
      killer->kill();
    }
  }
}

// Pushes the hit nerve on top of whatever is running. CannonNerveHit later clears the stack, so
// the interrupted nerve does not resume.
void Cannon::interruptHit() {
  trace("hit");
  mSpine->pushNerve(CannonNerveHit::get());
}

// Passes just the turn speed and zeros otherwise, so the cannon turns towards its walk target on
// the spot.
void Cannon::turnToTarget0() { walkToTarget(0.0f, mTurnSpeed, 0.0f); }

void Cannon::aim() {
  // Compares with the yaw seen at the last call, so the turning sound follows a turn by one call
  // and stays silent while the cannon is still.
  if (mRotation.y != mLastYaw) {
    mLastYaw = mRotation.y;
    startMapObjSoundAt(kSoundTurn, mPosition);
  }
  if (mArea == kCannonWorkArea && cannonDirectorState1()) {
    const Vec p = cannonPlayerPos();
    // With x given first to atan2, yaw 0 faces +z and 90 faces +x. This sets the yaw at once,
    // without the turn speed limit used below.
    mRotation.y = wrapDegrees360(std::atan2(p.x - mPosition.x, p.z - mPosition.z) * 180.0f / 3.14159265f);
  } else {
    turnToTarget0();
  }
}

// Puts an enemy in the gunner's hands, frozen and without width until throwStep and throwEnemy
// release it. At the fallback rate of 0.7 about 70 in 100 are bombs; the rest are split evenly by
// the parity of a second draw from 0 to 99. If none can be had, mLoaded is null and the throw
// plays out empty.
void Cannon::loadEnemy() {
  const float rate = mParams != nullptr ? mParams->mSLBombHeiGenerateRate.get() : 0.7f;
  TGenericEnemy* e = nullptr;
  const char* kind = "bombhei";
  if (gConductor != nullptr) {
    if (rate > cannonRand()) {
      e = gConductor->makeOneEnemyAppear(mPosition, kCannonBombManager, 1);
    } else if ((static_cast<std::int32_t>(cannonRand() * 100.0f) & 1) != 0) {
      kind = "rode";
      e = gConductor->makeOneEnemyAppear(mPosition, kCannonRodeManager, 1);
    } else {
      kind = "hamukuri";
      e = gConductor->makeOneEnemyAppear(mPosition, kCannonHamuManager, 1);
    }
  }
  mLoaded = e;
  if (e == nullptr) return;
  // Comes before the settings below so that the reset cannot undo them.
  e->reset();
  if (auto* rode = dynamic_cast<Rode*>(e)) rode->setThrown();
  if (e->mAnmModel != nullptr) e->mAnmModel->setAnmRate(0.0f, kAnmBck);
  e->mPosition = mGunner != nullptr ? mGunner->mPosition : mPosition;
  mLoadedScale = e->mScale.x;
  e->mScale.x = 0.0f;
  e->mScale.z = 0.0f;
  e->mRotation = mRotation;
  // The cannon becomes the holder only if the enemy accepts being taken.
  if (e->receiveMessage(this, kCannonMsgTake)) e->mHolder = this;
  traceShot(kind, e->mPosition);
}

void Cannon::throwEnemy() {
  TLiveActor* e = mLoaded;
  if (e == nullptr) return;
  const Vec p = cannonPlayerPos();
  float dx = p.x - mPosition.x, dz = p.z - mPosition.z;
  const float len = std::sqrt(dx * dx + dz * dz);
  if (len > 0.0f) {
    dx /= len;
    dz /= len;
  } else {
    // With the player exactly above or below there is no direction to normalise, so +x is used
    // instead of dividing by zero.
    dx = 1.0f;
    dz = 0.0f;
  }
  const float s = mParams != nullptr ? mParams->mSLThrowXZSpeed.get() : 12.0f;
  // The upward speed equals the horizontal one, which gives a 45 degree launch. At 12, with the
  // player straight along +z, the velocity is (0, 12, 12).
  e->mVelocity = {dx * s, s, dz * s};
  e->mLiveFlag |= LIVE_AIRBORNE;
  if (e->mAnmModel != nullptr) e->mAnmModel->setAnmRate(1.0f, kAnmBck);
  e->mPosition.y += 2.0f;
  e->receiveMessage(this, kCannonMsgRelease);
  // Cleared only if the cannon is still the holder, so another actor's hold is left alone.
  if (e->mHolder == this) e->mHolder = nullptr;
  ++mThrows;
  // Forgetting the enemy here keeps a later fatal hit from killing one that has already been
  // thrown.
  mLoaded = nullptr;
}

// Step 0 starts the lift, the end of the lift loads the enemy and starts the throw, and the result
// is true when the throw ends. It is also true if something else changed the gunner's animation.
// Callers must have checked that mGunner is not null.
bool Cannon::throwStep(std::int32_t step) {
  if (step == 0) {
    mGunner->changeAnm(CannonGunner::kAnmLift);
    return false;
  }
  if (mGunner->mAnm == CannonGunner::kAnmLift) {
    turnToTarget0();
    if (mGunner->isAnmEnd()) {
      mGunner->changeAnm(CannonGunner::kAnmThrow);
      loadEnemy();
    }
    return false;
  }
  if (mGunner->mAnm != CannonGunner::kAnmThrow) return true;
  // Runs before the throw in the same call, while mLoaded still points to the enemy.
  if (mLoaded != nullptr && mGunner->mFrame > kCannonPopFrame) mLoaded->mScale = {mScale.x, mScale.y, mScale.z};
  if (mGunner->passes(kCannonThrowFrame)) throwEnemy();
  return mGunner->isAnmEnd();
}

void Cannon::aimBarrel() {
  if (mKillerMode != 0) {
    const Vec p = cannonPlayerPos();
    const std::int32_t a = static_cast<std::int32_t>(cannonRand() * 360000.0f);
    // The cut to 16 bits wraps the draw into one turn of 65536 units. A draw of 100000 becomes
    // 34464, which is about 189 degrees. The cannon thus turns to a point 500 away from the player
    // on a random side.
    const float rad = static_cast<float>(static_cast<std::uint16_t>(a)) * (3.14159265f / 32768.0f);
    setWalkTarget({p.x + 500.0f * std::cos(rad), p.y, p.z + 500.0f * std::sin(rad)});
  } else {
    // This point is written by fireBall, so the turn before a shot uses the point left by the shot
    // before it.
    setWalkTarget(mRailAimPoint);
  }
  mBarrels[mActiveBarrel].mAnm = 1;
}

// The same point serves all three barrels. At yaw 90 it lies 150 along +x and 200 - 60 = 140 above
// the cannon's origin.
Vec Cannon::muzzlePoint() const {
  // (0, -60, 150) from the barrel's joint, the barrel standing on the cannon's top.
  const float yawRad = mRotation.y * 3.14159265f / 180.0f;
  return {mPosition.x + 150.0f * std::sin(yawRad), mPosition.y + kCannonGunnerRise - 60.0f,
          mPosition.z + 150.0f * std::cos(yawRad)};
}

// Expects gConductor to be set, which fire has checked. The ball is launched at the first node of
// its own rail; if no ball comes back, the shot is dropped without being counted.
void Cannon::fireBall() {
  auto* ball = dynamic_cast<Igaiga*>(gConductor->makeOneEnemyAppear(mPosition, kCannonBallManager, 1));
  if (ball == nullptr) return;
  ball->reset();
  ball->mPosition = muzzlePoint();
  cannonEmit(203, ball->mPosition);
  const TRailGraph* rail = ball->mTracer != nullptr ? ball->mTracer->mGraph : nullptr;
  if (rail != nullptr && rail->getNodeCount() > 0) {
    rail->getNodePosition(0, &mRailAimPoint);
  } else {
    // A ball without its rail flies at the last aim point (the cannon's own place at first).
    if (mRailAimPoint.x == 0.0f && mRailAimPoint.y == 0.0f && mRailAimPoint.z == 0.0f) mRailAimPoint = mPosition;
    OSPrintReport("[enemy] cannon: the spiked ball has no rail nodes; it is shot at %.1f %.1f %.1f\n", mRailAimPoint.x,
                  mRailAimPoint.y, mRailAimPoint.z);
  }
  const float start[3] = {ball->mPosition.x, ball->mPosition.y, ball->mPosition.z};
  const float to[3] = {mRailAimPoint.x, mRailAimPoint.y, mRailAimPoint.z};
  float v[3];
  calcJumpVelocity(to, start, 10.0f, ball->getGravity(), TLiveActor::kMaxFallSpeed, v);
  ball->mRotation = mRotation;
  ball->shoot({v[0], v[1], v[2]});
  ++mShots;
  traceShot("igaiga", ball->mPosition);
}

// In killer mode the bullet's speed is worked out twice: a trial towards the scattered target
// gives a flight time, and the final launch aims ahead of the moving player by that time.
void Cannon::fire() {
  if (gConductor == nullptr) return;
  if (mKillerMode == 0) {
    fireBall();
    return;
  }
  TGenericEnemy* found = gConductor->makeOneEnemyAppear(mPosition, kCannonKillerManager, 0);
  auto* k = dynamic_cast<Killer*>(found);
  if (k == nullptr) return;
  k->reset();
  k->mPosition = muzzlePoint();
  const Vec player = cannonPlayerPos();
  Vec target = player;
  // Scatters x by up to 300 either way. Barrel 2 also shifts z forward by up to 600 and barrel 0
  // back by as much, so the three shots of a volley spread out around the player.
  target.x += cannonRand() * 600.0f - 300.0f;
  if (mActiveBarrel == 2) target.z += std::fabs(cannonRand() * 600.0f - 300.0f) * 2.0f;
  if (mActiveBarrel == 0) target.z -= std::fabs(cannonRand() * 600.0f - 300.0f) * 2.0f;
  const float start[3] = {k->mPosition.x, k->mPosition.y, k->mPosition.z};
  const float to[3] = {target.x, target.y, target.z};
  float w[3];
  calcJumpVelocity(to, start, 5.0f, k->getGravity(), TLiveActor::kMaxFallSpeed, w);
  const float dist = std::sqrt((target.x - mPosition.x) * (target.x - mPosition.x) +
                               (target.y - mPosition.y) * (target.y - mPosition.y) +
                               (target.z - mPosition.z) * (target.z - mPosition.z));
  const float wx = w[0] * 0.62f;
  // A distance of 3000 with a trial x speed of 50 gives 3000 / 31, a time of about 97. A player
  // moving at 10 is then led by 10 * 97 * 0.02, about 19 units. No x speed means no lead.
  const float t = wx != 0.0f ? std::fabs(dist / wx) : 0.0f;
  k->mHoming = 0;
  const Vec pv = gPlayer != nullptr ? gPlayer->mVelocity : Vec{0.0f, 0.0f, 0.0f};
  float factor = 0.62f;
  // Twenty of the hundred possible values divide by 5, so about one bullet in five homes. Such a
  // bullet keeps the 0.62 factor whatever the player's speed.
  if (static_cast<std::int32_t>(cannonRand() * 100.0f) % 5 == 0) {
    k->mHoming = 1;
  } else if (pv.x < -2.0f) {
    factor = 0.68f;
  } else if (pv.x > 2.0f) {
    factor = 0.55f;
  }
  const float lead[3] = {target.x + pv.x * t * 0.02f, target.y, target.z + pv.z * t * 0.02f};
  float v[3];
  calcJumpVelocity(lead, start, 5.0f, k->getGravity(), TLiveActor::kMaxFallSpeed, v);
  Vec vel = {v[0] * factor, v[1] * factor, v[2] * factor};
  k->mRotation = {0.0f, wrapDegrees360(std::atan2(vel.x, vel.z) * 180.0f / 3.14159265f), 0.0f};
  k->mScale = {0.1f, 0.1f, 0.1f};
  if (cannonDirectorState1()) {
    // x and z shrink by the same factor, so the yaw set above still matches the flight. This has
    // to precede the two velocity copies below.
    vel = {vel.x * 0.2f, vel.y * 0.4f, vel.z * 0.2f};
    k->mScale = {0.6f, 0.6f, 0.6f};
  }
  k->applyLaunchColour();
  k->mLaunchVelocity = vel;
  k->mVelocity = vel;
  k->mLiveFlag |= LIVE_AIRBORNE;
  // Sets the goal beyond the player by the cannon's own distance to them: a player 1000 away along
  // x puts it 1000 past the target.
  k->setWalkTarget({target.x + (player.x - mPosition.x), target.y, target.z + (player.z - mPosition.z)});
  startMapObjSoundAt(kSoundShot, k->mPosition);
  startMapObjSoundAt(kSoundShotFlight, k->mPosition);
  ++mShots;
  traceShot("killer", k->mPosition);
}

void Cannon::startDemoCamera() {
  TRuvDirector* director = TRuvDirector::current();
  if (mArea == kCannonWorkArea) {
    mDemoCamera = kCannonCameraRedaz;
    // Static so that the pointer handed to the director stays valid after this returns. All
    // cannons share the one array.
    static float at[3];
    at[0] = mPosition.x;
    at[1] = 0.0f;
    at[2] = mPosition.z;
    if (director != nullptr) director->requestDemoCamera(kCannonCameraRedaz, at, -1, mRotation.y, false, nullptr, nullptr, nullptr, nullptr);
  } else {
    mDemoCamera = kCannonCameraMare;
    if (director != nullptr) director->requestDemoCamera(kCannonCameraMare, nullptr, -1, 0.0f, false, nullptr, nullptr, nullptr, nullptr);
  }
}

// ---- nerves -------------------------------------------------------------------------------------

bool CannonNerveWatch::execute(TSpineBase* spine) const {
  Cannon* c = cannonOf(spine);
  const CannonParams* p = c->mParams;
  const float hide = p != nullptr ? p->mSLHideDist.get() : 300.0f;
  const float bomb = p != nullptr ? p->mSLBombDist.get() : 2000.0f;
  const float far = p != nullptr ? p->mSLKillerDist.get() : 10000.0f;
  const std::int32_t step = spine->getStep();
  const float d2 = c->mDist2;
  if (step == 0) {
    c->traceNerve("watch");
    // The ball area is left out so that its fixed walk target is kept.
    if (d2 < bomb * bomb && c->mArea != kCannonBallArea) c->targetRuvio();
    if (c->mGunner != nullptr) c->mGunner->changeAnm(CannonGunner::kAnmLook);
  } else if (c->mGunner != nullptr && c->mGunner->mAnm == CannonGunner::kAnmLook && c->mGunner->isAnmEnd()) {
    c->mGunner->changeAnm(CannonGunner::kAnmIdle);
  }
  if (d2 < hide * hide) {
    spine->pushNerveAfter(CannonNerveHide::get());
    return true;
  }
  if (d2 < bomb * bomb) {
    if (step <= (p != nullptr ? p->mSLBombInterval.get() : 100)) {
      c->aim();
      return false;
    }
    c->mThrowMode = 1;
    spine->pushNerveAfter(CannonNerveShot::get());
    return true;
  }
  if (c->isFull() && d2 < far * far && step > (p != nullptr ? p->mSLShootInterval.get() : 100)) {
    c->mThrowMode = 0;
    // Stacked in reverse: the three shots run first, then the follow-up throw, and watching
    // resumes last.
    spine->pushNerveAfter(CannonNerveWatch::get());
    spine->pushNerveAfter(CannonNerveFollowUpThrow::get());
    spine->pushNerveAfter(CannonNerveShot::get());
    spine->pushNerveAfter(CannonNerveShot::get());
    spine->pushNerveAfter(CannonNerveShot::get());
    return true;
  }
  c->aim();
  return false;
}

bool CannonNerveShot::execute(TSpineBase* spine) const {
  Cannon* c = cannonOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) c->traceNerve("shot");
  if (c->mThrowMode != 0) {
    if (c->mGunner == nullptr) return true;
    if (!c->throwStep(step)) return false;
    // A throw has to queue the watch itself, whereas the shots of a volley already have it waiting
    // beneath them on the stack.
    spine->pushNerveAfter(CannonNerveWatch::get());
    return true;
  }
  if (step == 0) c->aimBarrel();
  if (step < kCannonFireStep) c->turnToTarget0();
  if (step == kCannonFireStep) c->fire();
  // At the fallback of 50 the shot turns through step 39, fires at step 40 and ends at step 51,
  // when the next barrel takes over.
  if (step > (c->mParams != nullptr ? c->mParams->mSLKillerInterval.get() : 50)) {
    c->mActiveBarrel = (c->mActiveBarrel + 1) % Cannon::kBarrelCount;
    return true;
  }
  return false;
}

bool CannonNerveFollowUpThrow::execute(TSpineBase* spine) const {
  Cannon* c = cannonOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    c->traceNerve("follow-up-throw");
    const float bomb = c->mParams != nullptr ? c->mParams->mSLBombDist.get() : 2000.0f;
    // The factor 2 applies to the square, so the reach is about 1.41 times the bomb distance: 2828
    // for 2000. Leaving here keeps mThrowMode at 0, as the volley set it.
    if (c->mDist2 >= 2.0f * bomb * bomb || c->mGunner == nullptr) return true;
    c->mThrowMode = 1;
  }
  const bool done = c->throwStep(step);
  if (done) c->mThrowMode = 0;
  return done;
}

// While hidden, both the cannon and the gunner are taken out of hit checking; both flags must be
// cleared again on the way out.
bool CannonNerveHide::execute(TSpineBase* spine) const {
  Cannon* c = cannonOf(spine);
  CannonGunner* g = c->mGunner;
  const std::int32_t step = spine->getStep();
  if (step == 0) c->traceNerve("hide");
  if (g == nullptr) return true;
  if (step <= 1) {
    c->mHitFlags |= HitActor::kHitNoCheck;
    g->mHitFlags |= HitActor::kHitNoCheck;
    g->changeAnm(CannonGunner::kAnmHide);
    c->mEffectPoint = {c->mPosition.x, c->mPosition.y + 300.0f, c->mPosition.z};
    cannonEmit(201, c->mEffectPoint);
  } else if (g->mAnm == CannonGunner::kAnmHide && g->isAnmEnd() && g->mHidden == 0.0f) {
    g->mHidden = 1.0f;
    c->changeBck(Cannon::kAnmHidden);
  }
  const float hide = c->mParams != nullptr ? c->mParams->mSLHideDist.get() : 300.0f;
  // Nine times the square means three times the distance: the gunner hides within 300 but returns
  // only from 900 on, so a player at the edge cannot make it flicker.
  if (c->mDist2 < 9.0f * hide * hide) return false;
  c->mHitFlags &= ~HitActor::kHitNoCheck;
  g->mHitFlags &= ~HitActor::kHitNoCheck;
  spine->pushNerveAfter(CannonNerveUnhide::get());
  return true;
}

bool CannonNerveUnhide::execute(TSpineBase* spine) const {
  Cannon* c = cannonOf(spine);
  CannonGunner* g = c->mGunner;
  if (spine->getStep() == 0) {
    c->traceNerve("unhide");
    if (g != nullptr) g->changeAnm(CannonGunner::kAnmAppear);
    c->changeBck(Cannon::kAnmNormal);
  }
  if (g != nullptr && !g->isAnmEnd()) {
    g->mHidden = 0.0f;
    return false;
  }
  // Watching resumes only when the gunner's rise and the body's own animation have both ended.
  if (c->bckFrameOrEnd() + 1.1f < c->bckEndFrame()) return false;
  spine->pushNerveAfter(CannonNerveWatch::get());
  return true;
}

bool CannonNerveHit::execute(TSpineBase* spine) const {
  Cannon* c = cannonOf(spine);
  CannonGunner* g = c->mGunner;
  if (spine->getStep() == 0) {
    c->traceNerve("hit");
    cannonEmit(196, c->mPosition);
    cannonEmit(197, c->mPosition);
    cannonEmit(198, c->mPosition);
    // With 3 hit points, two hits count down to 1 and the third takes the fatal branch.
    if (c->mHitPoints > 1) {
      --c->mHitPoints;
      if (g != nullptr) {
        g->changeAnm(CannonGunner::kAnmDamage);
        c->mEffectPoint = g->mPosition;
      }
      cannonEmit(199, c->mEffectPoint);
    } else {
      c->mHitPoints = 0;
      if (c->mLoaded != nullptr) {
        // No throw will follow, so an enemy still in the gunner's hands is killed with the cannon.
        c->mLoaded->kill();
        c->mLoaded = nullptr;
      }
      if (g != nullptr) g->changeAnm(CannonGunner::kAnmDamage);
      if (gApplication.mRumble != nullptr) gApplication.mRumble->start(c->mArea == kCannonWorkArea ? 24 : 23, nullptr);
      cannonEmit(200, c->mEffectPoint);
      cannonEmit(199, c->mEffectPoint);
      c->startDemoCamera();
      c->trace("lasthit");
      // Further contacts are shut off so that nothing can interrupt the destruction.
      c->mHitFlags |= HitActor::kHitNoCheck;
      if (g != nullptr) g->mHitFlags |= HitActor::kHitNoCheck;
    }
    // Gives the cannon a small hop, which control brings back down to the stored floor.
    c->mVelocity = {0.0f, 4.0f, 0.0f};
    c->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    c->mPosition.y += 10.0f;
    return false;
  }
  if (g != nullptr && !g->isAnmEnd()) return false;
  // What the hit broke into is dropped: a resumed volley or throw would skip the watch, and a stack
  // filled by interrupted nerves would lose the destruction.
  spine->clearStack();
  // The cast gives both branches a common type, since the two nerves are different classes.
  spine->pushNerveAfter(c->mHitPoints > 0 ? static_cast<const TNerveBase*>(CannonNerveWatch::get()) : CannonNerveDestroyed::get());
  return true;
}

bool CannonNerveDestroyed::execute(TSpineBase* spine) const {
  Cannon* c = cannonOf(spine);
  CannonGunner* g = c->mGunner;
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    c->traceNerve("destroyed");
    if (g != nullptr) g->changeAnm(CannonGunner::kAnmDown);
  }
  // Frame 2 of the fall is crossed once, so the barrels burst and the effects appear a single
  // time.
  if (g != nullptr && g->mAnm == CannonGunner::kAnmDown && g->passes(2.0f)) {
    for (CannonBarrel& b : c->mBarrels) b.mAnm = 2;
    cannonEmit(20, c->mPosition);
    cannonEmit(19, c->mPosition);
    cannonEmit(18, c->mPosition);
  }
  // The fall lasts 40 frames, so the wait decides: the collapse comes at step 121 at the earliest.
  if (step <= kCannonDestroyWait || (g != nullptr && !g->isAnmEnd()) || c->mCurBckIndex == Cannon::kAnmCollapse) return false;
  c->changeBck(Cannon::kAnmCollapse);
  startMapObjSoundAt(Cannon::kSoundCollapse, c->mPosition);
  startEffectAt(kEffectExplosionManagerName, c->mPosition, {2.5f, 2.5f, 2.5f}, 1);
  if (TFlagStore* flags = TFlagStore::instance()) flags->setBit(1, Cannon::kDestroyedFlag);
  c->trace("collapse");
  spine->pushNerveAfter(CannonNerveBroken::get());
  return true;
}

// Reached from the destruction or straight from init. It never returns true, so the cannon stays
// here, and the collapse animation is not restarted if it is already the current one.
bool CannonNerveBroken::execute(TSpineBase* spine) const {
  Cannon* c = cannonOf(spine);
  const std::int32_t step = spine->getStep();
  if (step == 0) {
    c->traceNerve("broken");
    if (c->mCurBckIndex != Cannon::kAnmCollapse) c->changeBck(Cannon::kAnmCollapse);
    if (c->mGunner != nullptr) c->mGunner->mHidden = 1.0f;
  }
  if (step == 60) startMapObjSoundAt(Cannon::kSoundBroken, c->mPosition);
  TLiveActor* gate = c->mGateEffect;
  if (step > kCannonGateWait && gate != nullptr) {
    // The dead flag marks the first pass: the gate is revived, moved to the cannon and flattened
    // once, and later steps only let it grow.
    if ((gate->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) {
      gate->mLiveFlag &= ~TLiveActor::LIVE_DEAD;
      gate->mPosition = c->mPosition;
      gate->mScale = {0.27f, 0.02f, 0.27f};
    }
    // Grows by one hundredth per step from 0.02 and stops at 0.22, which takes about 240 steps.
    gate->mScale.y = std::fmin(std::fmax(gate->mScale.y * 1.01f, 0.0f), 0.22f);
  }
  return false;
}

// ---- manager ------------------------------------------------------------------------------------

CannonManager::CannonManager(const char* name) : TMinorEnemyManager(name) {}

void CannonManager::load(ZSPInputStream& stream) {
  // A repeated load keeps the first parameter set. If the allocation fails, the pointer stays null
  // and the cannons use their fallback numbers.
  if (mParams == nullptr) mParams = new (std::nothrow) CannonParams(kCannonParamsPath);
  TMinorEnemyManager::load(stream);
}

TGenericEnemy* CannonManager::createEnemy() { return new (std::nothrow) Cannon(); }
