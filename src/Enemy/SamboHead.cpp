/*
 * Runs an enemy as a chain of nerves that share one set of fields on the head. Hide leads to
 * Appear and then Move, which repeats until water pushes HitJump on top; HitJump ends either in
 * Crash, at a wall, or in Settle and then Move again. The current animation index doubles as the
 * stage within a nerve, so changeBck calls steer the logic as well as the picture. The nerves
 * write velocity and mLean, and the joint callback later turns the model by mLean, finding its
 * head through the static sCurrent.
 */
#include "Enemy/SamboHead.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Enemy/SamboFlower.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"

// The joint callback receives only a node and a timing, so this static carries the head to it. It
// must point at a live head or be null.
SamboHead* SamboHead::sCurrent = nullptr;

namespace {

constexpr char kSamboHeadParamsPath[] = "/enemy/sambohead.prm";
constexpr char kSamboHeadTraceFamily[] = "enemy7";
constexpr float kSamboHeadKickUp = 2.0f;
constexpr float kSamboHeadBounceUp = 10.0f;
constexpr float kSamboHeadBounceSpeed = 8.0f;
constexpr float kSamboHeadSlideLift = 1.0f;

// Indexed by the kAnm values, so the order must follow the enum. Entries 9 (kAnmUnused) and 12
// (kAnmIdle) have no sound file and stay null.
const char* const kSamboHeadSoundTable[SamboHead::kAnmCount] = {
    "/scene/sambohead/bas/flower_shoot.bas",
    "/scene/sambohead/bas/samboHead_crash.bas",
    "/scene/sambohead/bas/samboHead_dance.bas",
    "/scene/sambohead/bas/samboHead_down.bas",
    "/scene/sambohead/bas/samboHead_Fhide.bas",
    "/scene/sambohead/bas/samboHead_hit.bas",
    "/scene/sambohead/bas/samboHead_hit_end.bas",
    "/scene/sambohead/bas/samboHead_jump_end.bas",
    "/scene/sambohead/bas/samboHead_jump_start.bas",
    nullptr,
    "/scene/sambohead/bas/samboHead_set.bas",
    "/scene/sambohead/bas/samboHead_turn.bas",
    nullptr,
};

// The cast is unchecked: these nerves may run only on a spine whose owner is a SamboHead.
SamboHead& samboHeadOf(TSpineBase* spine) { return *static_cast<SamboHead*>(spine->getOwner()); }

bool samboHeadAirborne(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; }

void samboHeadParticles(const SamboHead& e, std::int32_t a, std::int32_t b) {
  emitWithScale(&e, a, 0, e.mPosition, e.mScale);
  emitWithScale(&e, b, 0, e.mPosition, e.mScale);
}

// The component of `v` along an axis of the joint matrix, over that axis' squared length.
float samboHeadAlongAxis(const Mtx m, std::int32_t column, const Vec& v) {
  const float ax = m[0][column];
  const float ay = m[1][column];
  const float az = m[2][column];
  const float len2 = ax * ax + ay * ay + az * az;
  // Dividing by the squared length undoes the axis' scale. For the axis (0, 2, 0) and v = (0, 4,
  // 0) this gives 8 / 4 = 2, and 2 times the axis is v again. An axis scaled to nothing yields 0
  // instead of a division by zero.
  return len2 == 0.0f ? 0.0f : (ax * v.x + ay * v.y + az * v.z) / len2;
}

}  // namespace

// load() is called in this body because the TParamT members of this class do not exist yet while
// the base constructor runs. The ranges are refreshed afterwards, from the loaded values.
SamboHeadParams::SamboHeadParams(const char* path) : TMarchEnemyParams(path, false) {
  load();
  refreshRanges();
}

// ---- the head -----------------------------------------------------------------------------------

SamboHead::SamboHead(const char* name) : TMarchEnemy(name) { mTraceFamily = kSamboHeadTraceFamily; }

// Only the head's own pointer is cleared; another head may have become current since.
SamboHead::~SamboHead() {
  if (sCurrent == this) sCurrent = nullptr;
}

// A refused record leaves before the reset, so such a head neither becomes sCurrent nor picks a
// target here.
void SamboHead::load(ZSPInputStream& stream) {
  TMarchEnemy::load(stream);
  if (mRecordRefused) return;
  reset();
  targetRuvio();
}

// The kind and behaviour flags are set after the base init so that these values are the ones that
// stand. With a manager of another type mParams stays null, and the nerves then use built-in
// numbers equal to the parameter defaults.
void SamboHead::init(TActorManagerBase* manager) {
  TMarchEnemy::init(manager);
  mActorKind = kActorKind;
  mBehaviourFlags = kBehaviour;
  const auto* own = dynamic_cast<const SamboHeadManager*>(getEnemyManager());
  mParams = own != nullptr ? own->getHeadParams() : nullptr;
  if (mSpine != nullptr) mSpine->initNerve(SamboHeadNerveHide::get());
  targetRuvio();
  if (mAnmModel != nullptr) mAnmModel->setJointCallback(0, &SamboHead::leanJointCallback);
}

void SamboHead::createModel() { TMinorEnemy::createModel(); }

// sCurrent is set before the base call, so the model work that follows finds this head and not the
// one handled before it.
void SamboHead::setModelBaseMtx() {
  sCurrent = this;
  TMarchEnemy::setModelBaseMtx();
}

void SamboHead::reset() {
  sCurrent = this;
  TMarchEnemy::reset();
  mHopCounter = 0;
  mLean = 0.0f;
  mLiveFlag &= ~LIVE_NO_SHADOW;
}

// Clearing the stack first leaves no earlier nerve to return to. A head already in the die nerve
// keeps its progress there, since the nerve is not set a second time.
void SamboHead::kill() {
  mHitPoints = 1;
  if (!inNerve(TMinorEnemyNerveDie::get())) {
    mSpine->clearStack();
    mSpine->setNerve(TMinorEnemyNerveDie::get());
  }
  mLiveFlag |= LIVE_KILLED;
  trace("killed");
}

// The spine is tested first because inNerve dereferences it. Move also feeds this value to its
// jump calculation, so a hop is computed with the same gravity that this method reports during the
// flight.
float SamboHead::getGravity() const {
  if (mParams != nullptr && mSpine != nullptr) {
    if (inNerve(SamboHeadNerveMove::get())) return mParams->mSLMoveGravity.get();
    if (inNerve(SamboHeadNerveHitJump::get())) return mParams->mSLHitJumpGravity.get();
  }
  return mGravity;
}

const char* const* SamboHead::getAnmSoundTable() const { return kSamboHeadSoundTable; }

bool SamboHead::leaning() const {
  return inNerve(SamboHeadNerveMove::get()) || inNerve(SamboHeadNerveHitJump::get()) ||
         inNerve(SamboHeadNerveSettle::get());
}

Vec SamboHead::leanAxis() const {
  Vec v = mVelocity;
  // Purely vertical motion would give the zero vector as axis, about which no rotation is defined.
  if (v.x == 0.0f && v.z == 0.0f) v.x = 0.001f;
  // (0, 1, 0) x v.
  return {v.z, 0.0f, -v.x};
}

// Does nothing outside the leaning nerves, so an mLean left over from one of them does not show in
// the others. The joint index is checked against the model's count before the matrix is touched.
void SamboHead::leanJointCallback(Z3DNode* node, std::int32_t timing) {
  const SamboHead* e = sCurrent;
  if (timing != 0 || e == nullptr || node == nullptr || e->mSpine == nullptr || !e->leaning()) return;
  Z3DModelInstance* model = e->mAnmModel != nullptr ? e->mAnmModel->mModel : nullptr;
  const std::uint16_t joint = static_cast<Z3DJoint*>(node)->mIndex;
  if (model == nullptr || model->mJointMatrices == nullptr || model->mModel == nullptr ||
      joint >= model->mModel->mJointCount)
    return;
  Mtx& m = model->mJointMatrices[joint];
  const Vec world = e->leanAxis();
  // The axis in the joint's own frame.
  Vec local = {samboHeadAlongAxis(m, 0, world), samboHeadAlongAxis(m, 1, world), samboHeadAlongAxis(m, 2, world)};
  Mtx turn;
  // The factor is pi / 180: a lean of 30 degrees becomes about 0.524 radians.
  MTXMakeRotationAboutAxis(turn, &local, e->mLean * 0.017453292f);
  MTXMultiplyMatrix(m, turn, m);
  // The calculation's running matrix takes the same turn as the stored joint matrix, so that the
  // two stay in agreement.
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, turn, gZ3DCalcState.mMatrix);
}

// Passing the stored flower back in keeps the same one across repeated hides. The result may be
// null, so the users of mFlower test it.
void SamboHead::placeFlower() { mFlower = placeSamboFlower(mFlower, mPosition, true); }

void SamboHead::hitByWater(HitActor*) {
  // Water has no effect while the head is hiding, coming up, crashing or dying.
  if (inNerve(SamboHeadNerveHide::get()) || inNerve(SamboHeadNerveAppear::get()) ||
      inNerve(SamboHeadNerveCrash::get()) || inNerve(TMinorEnemyNerveDie::get()))
    return;
  const Vec* player = currentPlayerPosition();
  const Vec from = player != nullptr ? *player : mPosition;
  // Flat direction from the player to the head. Without a player, or with him exactly above or
  // below, it is zero and the push goes straight up.
  const Vec d = vec3NormalisedOrZero({mPosition.x - from.x, 0.0f, mPosition.z - from.z});
  const float sxz = mParams != nullptr ? mParams->mSLHitJumpSpXZ.get() : 12.0f;
  Vec v = {d.x * sxz, mParams != nullptr ? mParams->mSLHitJumpSpY.get() : 10.0f, d.z * sxz};
  // Only the horizontal parts add up: two pushes of 12 in one direction give 24, while the upward
  // speed starts afresh at its launch value. The nerve is not pushed again, so its step count runs
  // on.
  if (inNerve(SamboHeadNerveHitJump::get())) {
    // Watered again in flight: the pushes add up.
    v.x += mVelocity.x;
    v.z += mVelocity.z;
  } else {
    mSpine->pushNerve(SamboHeadNerveHitJump::get());
  }
  mVelocity = v;
  // Lifts the head off the ground together with the airborne flag, so the flight does not begin in
  // ground contact.
  mPosition.y += kSamboHeadKickUp;
  mLiveFlag |= LIVE_AIRBORNE;
  traceEvent("knocked", mPosition, mVelocity);
}

void SamboHead::touchRuvio() {
  attackRuvio();
  if (samboHeadAirborne(*this)) {
    const Vec* player = currentPlayerPosition();
    const Vec from = player != nullptr ? *player : mPosition;
    // The fixed 10 upwards keeps the vector from being zero and makes the bounce steeper the
    // closer the two are. At 10 units apart it is about 5.7 out and 5.7 up; straight above the
    // player it is 8 up.
    const Vec d = vec3NormalisedOrZero({mPosition.x - from.x, kSamboHeadBounceUp, mPosition.z - from.z});
    mVelocity = {d.x * kSamboHeadBounceSpeed, d.y * kSamboHeadBounceSpeed, d.z * kSamboHeadBounceSpeed};
  } else if (inNerve(SamboHeadNerveMove::get())) {
    mSpine->pushNerve(TMinorEnemyNerveFreeze::get());
  }
}

void SamboHead::dropCarriedItem() {
  // The animation tells a crash from any other defeat, so it must still be current when the item
  // is dropped.
  if (mCurBckIndex != kAnmCrash) {
    TMinorEnemy::dropCarriedItem();
    return;
  }
  ItemManager* items = gpItemManager;
  if (items == nullptr) return;
  for (std::int32_t i = 0; i < kFanCoins; ++i) {
    // Steps of 60 degrees centred on the heading: a head facing 90 throws at 30, 90 and 150.
    const float yaw = mRotation.y - kFanStep + kFanStep * static_cast<float>(i);
    // (0, 0, 100) turned about y.
    const Vec offset = {kFanReach * std::sin(degToRad(yaw)), 0.0f, kFanReach * std::cos(degToRad(yaw))};
    MapObjBase* coin = nullptr;
    // The carried item takes the middle place. A carried coin is replaced by one from the item
    // manager, while any other item appears itself; both start at the head's own position instead
    // of 100 units out.
    if (i == 1 && mCarriedItem != nullptr) {
      if (mCarriedItem->mActorKind == ItemManager::kCoinKind) {
        coin = items->appearItemOfKind(ItemManager::kCoinKind);
      } else {
        coin = mCarriedItem;
        coin->appear();
      }
      if (coin != nullptr) coin->mPosition = mPosition;
    } else {
      coin = items->makeItemAppearAt(mPosition.x + offset.x, mPosition.y, mPosition.z + offset.z,
                                     ItemManager::kCoinKind, true);
    }
    // A coin that could not be had is skipped and the rest of the fan still flies.
    if (coin == nullptr) continue;
    coin->mPosition.y = mPosition.y;
    const Vec d = vec3NormalisedOrZero(offset);
    // The direction has length one, so each item leaves at a horizontal speed of 4; the random
    // part changes only the height of the throw.
    coin->mVelocity = {d.x * kFanSpeedXZ, kFanSpeedY + kFanSpeedY * gameRandUnit(), d.z * kFanSpeedXZ};
    coin->mLiveFlag &= ~LIVE_NO_GROUND_CHECK;
    traceDrop("fan", *coin);
  }
}

void SamboHead::emitDefeatEffect() {
  emitWithScale(this, mCurBckIndex == kAnmCrash ? 229 : 228, 0, mPosition, mScale);
  emitWithScale(this, 230, 0, mPosition, mScale);
  startMapObjSoundAt(kCrashSound, mPosition);
}

// ---- nerves -------------------------------------------------------------------------------------

bool SamboHeadNerveHide::execute(TSpineBase* spine) const {
  SamboHead& e = samboHeadOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("hide");
    e.changeBck(SamboHead::kAnmHide);
    // Stays set for the whole time in hiding; Appear takes it off again.
    e.mHitFlags |= HitActor::kHitNoCheck;
    samboHeadParticles(e, 184, 185);
  }
  // Two stages, told apart by the animation: the hide animation plays out, then the idle one marks
  // the head as hidden under its flower. The player is looked for only in the second stage.
  if (e.mCurBckIndex == SamboHead::kAnmHide && e.isAnmEnd(kAnmBck)) {
    e.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
    e.changeBck(SamboHead::kAnmIdle);
    e.placeFlower();
  } else if (e.mCurBckIndex != SamboHead::kAnmHide) {
    const float appear = e.mParams != nullptr ? e.mParams->mSLAppearDist.get() : 800.0f;
    const Vec* player = currentPlayerPosition();
    const Vec d = player != nullptr ? vec3Sub(*player, e.mPosition) : Vec{0.0f, 0.0f, 0.0f};
    // Compares squares to spare a root, and height counts too. With 800 the limit is 640000, so a
    // player 600 off in x and 500 in z (610000) brings the head up. Without a player the distance
    // is 0, leaving findRuvio to decide.
    if (e.findRuvio(1.0f) && vec3Dot(d, d) < appear * appear) {
      spine->pushNerveAfter(SamboHeadNerveAppear::get());
      return true;
    }
  }
  e.walkToTarget(0.0f, e.mTurnSpeed, 0.0f);
  return false;
}

bool SamboHeadNerveAppear::execute(TSpineBase* spine) const {
  SamboHead& e = samboHeadOf(spine);
  const std::int32_t t = spine->getStep();
  if (t == 0) {
    e.traceNerve("appear");
    e.mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
    e.mHitFlags &= ~HitActor::kHitNoCheck;
    if (e.mFlower != nullptr && e.mFlower->mOpen != 0) {
      // An open flower shows its opening once more.
      e.mFlower->mOpen = 0;
      // open() ignores a flower that already stands open, hence the flag cleared just before.
      e.mFlower->open();
    }
    e.changeBck(SamboHead::kAnmSet);
    samboHeadParticles(e, 182, 183);
    // Hidden last, after the opening has been started, because hide() leaves the flower in its
    // open, waiting state.
    if (e.mFlower != nullptr) e.mFlower->hide();
    return false;
  }
  // Tested for one exact step, so the leaves come only if the set animation lasts at least that
  // long.
  if (t == SamboHead::kLeavesAt && e.mFlower != nullptr) {
    if (SamboFlowerManager* flowers = e.mFlower->getFlowerManager()) flowers->spawnLeaves(e.mPosition, e.mScale);
  }
  if (!e.isAnmEnd(kAnmBck)) return false;
  e.changeBck(SamboHead::kAnmIdle);
  spine->pushNerveAfter(SamboHeadNerveMove::get());
  return true;
}

bool SamboHeadNerveMove::execute(TSpineBase* spine) const {
  SamboHead& e = samboHeadOf(spine);
  const SamboHeadParams* p = e.mParams;
  if (spine->getStep() == 0) e.traceNerve("move");
  if (!samboHeadAirborne(e)) {
    const std::int32_t prepare = p != nullptr ? p->mSLJumpPrepareTime.get() : 20;
    if (e.mHopCounter <= prepare) ++e.mHopCounter;
    // The counter stops one past the limit: with 20 the hop is allowed from the 21st grounded
    // frame, and then still waits for the current animation to end.
    if (e.mHopCounter > prepare && e.isAnmEnd(kAnmBck)) {
      e.mHopCounter = 0;
      const Vec* player = currentPlayerPosition();
      const Vec to = player != nullptr ? *player : e.mPosition;
      Vec d = {to.x - e.mPosition.x, 0.0f, to.z - e.mPosition.z};
      // Straight below the player the hop still has a way to go.
      if (d.x == 0.0f && d.z == 0.0f) d.x += 1.0f;
      d = vec3NormalisedOrZero(d);
      const float reach = p != nullptr ? p->mSLMoveDist.get() : 100.0f;
      // The target lies a fixed distance towards the player at the head's own height, however near
      // he is, so a hop can carry past him.
      const float target[3] = {e.mPosition.x + reach * d.x, e.mPosition.y, e.mPosition.z + reach * d.z};
      const float start[3] = {e.mPosition.x, e.mPosition.y, e.mPosition.z};
      float v[3];
      calcJumpVelocity(target, start, p != nullptr ? p->mSLJumpSp.get() : 10.0f, e.getGravity(),
                       TLiveActor::kMaxFallSpeed, v);
      e.mVelocity = {v[0], v[1], v[2]};
      e.mPosition.y += kSamboHeadKickUp;
      e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
      e.changeBck(SamboHead::kAnmJumpStart);
      e.traceEvent("hop", e.mPosition, e.mVelocity);
    } else if (e.mCurBckIndex == SamboHead::kAnmJumpEnd && e.isAnmEnd(kAnmBck)) {
      e.changeBck(SamboHead::kAnmIdle);
    }
    // Undoes the zero rate set during the fall, so the landing animation plays once the head is
    // down. The jump start is left alone, as a hop may have begun in this very frame.
    if (e.mAnmModel != nullptr && e.mCurBckIndex != SamboHead::kAnmJumpStart)
      e.mAnmModel->setAnmRate(getSixtiethsPerFrame(), kAnmBck);
  } else if (e.mVelocity.y < 0.0f && e.mCurBckIndex == SamboHead::kAnmJumpStart) {
    e.changeBck(SamboHead::kAnmJumpEnd);
    // Rate 0 holds the first pose of the landing animation until the ground is reached.
    if (e.mAnmModel != nullptr) e.mAnmModel->setAnmRate(0.0f, kAnmBck);
  }
  const float most = p != nullptr ? p->mSLJumpAngY.get() : 30.0f;
  if (e.mPosition.y - e.mGroundHeight > SamboHead::kLeanHeight) {
    const float horizontal = std::sqrt(e.mVelocity.x * e.mVelocity.x + e.mVelocity.z * e.mVelocity.z);
    // The lean is the climb angle of the flight, within the limit on both sides. Rising 1 for 4
    // forward gives about 14 degrees; rising 4 for 3 forward would be 53 and is held at 30.
    e.mLean = std::clamp(radToDeg(std::atan2(e.mVelocity.y, horizontal)), -most, most);
  } else {
    // Near or on the ground the lean fades by a fifth per frame: 30, 24, 19.2.
    e.mLean *= SamboHead::kLeanDecay;
  }
  e.walkToTarget(0.0f, samboHeadAirborne(e) ? SamboHead::kAirTurnLimit : e.mTurnSpeed, 0.0f);
  return false;
}

bool SamboHeadNerveHitJump::execute(TSpineBase* spine) const {
  SamboHead& e = samboHeadOf(spine);
  const SamboHeadParams* p = e.mParams;
  const std::int32_t t = spine->getStep();
  if (t == 0) {
    e.traceNerve("hit-jump");
    e.changeBck(SamboHead::kAnmHit);
    // Kept from the launch, because the slide after landing and the final slowing both start from
    // this speed.
    e.mRememberedVelocity = e.mVelocity;
  }
  // Tested on each step, so the slide along the ground can end in a crash just as the flight can.
  if (e.stickToWall()) {
    e.mLean = 0.0f;
    e.trace("wall");
    // Next frame from its first step: the crash animation is what scatters the coins.
    spine->clearStack();
    spine->pushNerveAfter(SamboHeadNerveCrash::get());
    return true;
  }
  const float most = p != nullptr ? p->mSLJumpAngY.get() : 30.0f;
  if (e.mCurBckIndex == SamboHead::kAnmHitEnd) {
    // The steps count from the start of the knock-back, flight included, not from the landing.
    // Until step 100 the head tips back by 3 degrees a frame down to -30; from then on it rights
    // itself, which takes 10 frames from there.
    if (t < SamboHead::kLeanBackFrames) {
      e.mLean = std::max(e.mLean - SamboHead::kLeanStep, -most);
    } else {
      e.mLean = std::min(e.mLean + SamboHead::kLeanStep, 0.0f);
    }
    // Sliding on along the ground.
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.mPosition.y = e.mGroundHeight + kSamboHeadSlideLift;
    // Restored each frame so that the slide keeps its speed until the animation ends.
    e.mVelocity = e.mRememberedVelocity;
  } else {
    e.mLean = std::min(e.mLean + SamboHead::kLeanStep, most);
    // The airborne flag going off during the hit animation marks the landing and starts the slide
    // stage.
    if (!samboHeadAirborne(e) && e.mCurBckIndex == SamboHead::kAnmHit) {
      e.changeBck(SamboHead::kAnmJumpEnd);
      e.changeBck(SamboHead::kAnmHitEnd);
    }
  }
  if (t == 0 || e.mCurBckIndex != SamboHead::kAnmHitEnd || !e.isAnmEnd(kAnmBck)) return false;
  const float keep = p != nullptr ? p->mSLHitJumpSpRateXZ.get() : 0.3f;
  // Leaves the slide with a fraction of its speed: 12 becomes 3.6 at a rate of 0.3.
  e.mVelocity = {e.mRememberedVelocity.x * keep, 0.0f, e.mRememberedVelocity.z * keep};
  e.mPosition.y = e.mGroundHeight;
  e.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
  e.changeBck(SamboHead::kAnmIdle);
  spine->clearStack();
  // The order matters: Settle is pushed last and runs first. It names no successor of its own, so
  // Move has to be waiting beneath it.
  spine->pushNerveAfter(SamboHeadNerveMove::get());
  spine->pushNerveAfter(SamboHeadNerveSettle::get());
  return true;
}

bool SamboHeadNerveSettle::execute(TSpineBase* spine) const {
  SamboHead& e = samboHeadOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("settle");
    e.changeBck(SamboHead::kAnmIdle);
  }
  e.mLean *= SamboHead::kSettleDecay;
  // The test is on the signed lean, so a backward one passes at once. A forward lean of 30 degrees
  // needs about 340 frames at 0.99 each to fall below 1.
  return e.isAnmEnd(kAnmBck) && e.mLean < 1.0f;
}

bool SamboHeadNerveCrash::execute(TSpineBase* spine) const {
  SamboHead& e = samboHeadOf(spine);
  const std::int32_t t = spine->getStep();
  if (t == 0) {
    e.traceNerve("crash");
    e.changeBck(SamboHead::kAnmCrash);
    // Turned with the head only about y; the second one takes the area's colour.
    if (gParticleManager != nullptr) {
      const std::int16_t yaw = degToAngle16(e.mRotation.y);
      gParticleManager->emitWithRotation(226, &e.mPosition, 0, yaw, 0, 0);
      if (ZPAParticleEmitter* dust = gParticleManager->emitWithRotation(227, &e.mPosition, 0, yaw, 0, 0))
        setEmitterColorByArea(dust, SamboHead::kCrashColourEntry);
    }
    return false;
  }
  const TMinorEnemyManager* m = e.getMinorManager();
  const std::int32_t linger = m != nullptr ? m->mLingerTime : TMinorEnemyManager::kLingerTime;
  // The wreck stays for the linger time beyond the animation's last frame before it is taken away.
  if (!e.isAnmEnd(kAnmBck) || t <= linger + e.bckEndFrame()) return false;
  e.mLiveFlag = (e.mLiveFlag | TLiveActor::LIVE_DEAD | TLiveActor::LIVE_NO_SHADOW |
                 TGenericEnemy::regionalLiveFlag(0x40000)) &
                ~TGenericEnemy::regionalLiveFlag(0x20000);
  e.forgetHolder();
  if (e.mAnmSound != nullptr) e.stopAnmSound();
  spine->clearStack();
  // The die nerve is put in place directly, with the stack emptied, so the method returns false
  // instead of ending a nerve that has already been replaced.
  spine->setNerve(TMinorEnemyNerveDie::get());
  e.dropRewards();
  e.trace("crashed");
  return false;
}

// ---- the manager --------------------------------------------------------------------------------

SamboHeadManager::SamboHeadManager(const char* name) : TMinorEnemyManager(name) { SamboHead::sCurrent = nullptr; }

SamboHeadManager::~SamboHeadManager() {
  resetParams();
}

void SamboHeadManager::load(ZSPInputStream& stream) {
  // getHeadParams casts mParams without a check, so the object stored here must be a
  // SamboHeadParams. It is created once, ahead of the base load; a failed allocation leaves null
  // instead of throwing.
  if (mParams == nullptr) mParams = new (std::nothrow) SamboHeadParams(kSamboHeadParamsPath);
  TMinorEnemyManager::load(stream);
}

void SamboHeadManager::makeModelDataList() {
  // The row with the null name ends the list.
  static const ModelRow kModels[] = {{"samboHead.bmd", kModelFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* SamboHeadManager::createEnemy() { return makeWhole<SamboHead>(); }
