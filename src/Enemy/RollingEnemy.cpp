/*
 * Drives an enemy that follows the nodes of a rail, hops between them, bounces after falls and
 * leaves a trail of goop. Resetting puts it above node 0, and the walk step then measures falls,
 * turns them into bounces and kills an enemy that makes no progress. Water hits enlarge the body,
 * and the body scale in turn widens the goop trail. The joint callback receives only a node and a
 * phase, so it finds its enemy through the shared static sCurrent, which reset sets and the
 * destructor clears.
 */
#include "Enemy/RollingEnemy.h"

#include <cmath>

#include "Enemy/RailGraph.h"
#include "Enemy/WalkerHook.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/console/os/os.h"

namespace {

constexpr float kRollingPi = 3.14159265f;
constexpr std::uint16_t kRollingSpinJoint = 1;

std::uint32_t rollingFlagOf(std::uint32_t europeanBit) { return TGenericEnemy::regionalLiveFlag(europeanBit); }

}  // namespace

// ---- parameters ---------------------------------------------------------------------------------

TRollingEnemyParams::TRollingEnemyParams(const char* path, bool loadNow) : TMarchEnemyParams(path, false) {
  // The base gets false because its constructor runs before this class's own members exist.
  // Loading waits for this body, and the ranges are refreshed from the loaded values.
  if (!loadNow) return;
  load();
  refreshRanges();
}

// ---- the stamp ring -----------------------------------------------------------------------------

TPollutionStampRing::TPollutionStampRing(const char* name, std::int32_t count, std::int32_t animation)
    : mName(name), mCount(count < 1 ? 1 : (count > kMaxStamps ? kMaxStamps : count)), mAnimation(animation) {}

// Once mCount stamps are placed, the next one overwrites the oldest. The constructor holds mCount
// between 1 and kMaxStamps, so the modulo never divides by zero and the index stays inside the
// array.
void TPollutionStampRing::place(const Vec& position, const Vec& scale) {
  Stamp& s = mStamps[mNext];
  s.mPosition = position;
  s.mScale = scale;
  s.mFrame = 0;
  mNext = (mNext + 1) % mCount;
  ++mPlaced;
}

// A slot with a negative frame does not age. The count stops at the largest 32-bit value instead
// of overflowing.
void TPollutionStampRing::perform() {
  for (std::int32_t i = 0; i < mCount; ++i)
    if (mStamps[i].mFrame >= 0 && mStamps[i].mFrame < 0x7FFFFFFF) ++mStamps[i].mFrame;
}

// ---- the rolling enemy --------------------------------------------------------------------------

TRollingEnemy* TRollingEnemy::sCurrent = nullptr;

TRollingEnemy::TRollingEnemy(const char* name) : TMarchEnemy(name) { mTraceFamily = kTraceFamily; }

TRollingEnemy::~TRollingEnemy() {
  // Another enemy may have become current since, and its pointer must survive this destructor.
  if (sCurrent == this) sCurrent = nullptr;
}

// Divides the height by kFallHeightPerSpeed and wraps the quotient, so a higher fall can give a
// smaller result: with wrap 15, a quotient of 14 gives 14 but 16 gives 1. A wrap that is zero,
// negative or NaN gives 0.
float TRollingEnemy::measureFall(float height, float wrap) {
  if (!(wrap > 0.0f)) return 0.0f;
  float v = std::fmod(height / kFallHeightPerSpeed, wrap);
  if (v < 0.0f) v += wrap;
  // fmod of a value just under a multiple can round up to wrap itself.
  if (v >= wrap) v = 0.0f;
  return v;
}

// Degrees measured from +z towards +x, ignoring height: an offset of (1, 1) in x and z gives 45,
// and (-1, 0) gives 270. Coinciding points give 90.
float TRollingEnemy::yawFromTo(const Vec& a, const Vec& b) {
  const float dx = b.x - a.x;
  const float dz = b.z - a.z;
  if (dz == 0.0f) return dx >= 0.0f ? 90.0f : 270.0f;
  float yaw = std::atan2(dx, dz) * (180.0f / kRollingPi);
  if (yaw < 0.0f) yaw += 360.0f;
  return yaw;
}

// lastNode is an index, so 1 demands at least two nodes. A refusal is reported once per enemy
// through mRailRefused, though every failing call returns false.
bool TRollingEnemy::checkRail(const TRailGraph* rail, std::int32_t lastNode, const char* railName) {
  if (rail != nullptr && !rail->isNullRail() && rail->getNodeCount() > lastNode) return true;
  if (mRailRefused == 0) {
    mRailRefused = 1;
    const std::int32_t count = rail != nullptr && !rail->isNullRail() ? rail->getNodeCount() : 0;
    char hex[96];
    enemyNameHex(mName, hex, sizeof hex);
    OSPrintReport("[enemy] %s: rail \"%s\" has %d nodes, node %d is needed; the enemy stays where it is\n", hex,
                  railName != nullptr ? railName : "", static_cast<int>(count), static_cast<int>(lastNode));
    traceEvent("rail-refused", mPosition);
  }
  return false;
}

// Needs node i + 1 as well, for the facing and the walk target, so the last node is refused. A
// refusal leaves position and tracer untouched. At node 0 the previous node becomes -1.
bool TRollingEnemy::placeAtNode(std::int32_t i) {
  TRailGraph* rail = mTracer->mGraph;
  if (i < 0 || !checkRail(rail, i + 1, rail != nullptr ? rail->getName() : nullptr)) return false;
  Vec at;
  Vec next;
  rail->getNodePosition(i, &at);
  rail->getNodePosition(i + 1, &next);
  mPosition = at;
  mTracer->mCurrent = i;
  mTracer->mPrevious = i - 1;
  mRotation.y = yawFromTo(at, next);
  setWalkTarget(next);
  return true;
}

TLiveActor* TRollingEnemy::lastWallOwner() const {
  const TWalkerGroundHook* hook = getWalkerHook();
  if (hook == nullptr || hook->mWallsMetCount <= 0 || hook->mWallsMetCount > TWalkerGroundHook::kMaxWalls) return nullptr;
  const TCollisionTriangle* wall = hook->mWallsMet[hook->mWallsMetCount - 1];
  return wall != nullptr ? static_cast<TLiveActor*>(wall->mOwner) : nullptr;
}

void TRollingEnemy::reset() {
  sCurrent = this;
  TMarchEnemy::reset();
  mRollAngle = gameRandUnit() * 360.0f;
  mSpeedFactor = 1.0f;
  mBounceSpeed = 0.0f;
  TRailGraph* rail = mTracer->mGraph;
  // Without nodes 0 and 1 the enemy keeps its place (the stage lacks its rail).
  if (!checkRail(rail, 1, rail != nullptr ? rail->getName() : nullptr)) return;
  Vec n0;
  Vec n1;
  rail->getNodePosition(0, &n0);
  rail->getNodePosition(1, &n1);
  mPosition = {n0.x, n0.y + 10.0f, n0.z};
  mRotation.y = yawFromTo(n0, n1);
  mTracer->mCurrent = 0;
}

void TRollingEnemy::walkByKind(std::int32_t kind, float factor) {
  if (mInJump == 0) TMarchEnemy::walkByKind(kind, factor);
  const float above = mPosition.y - mGroundHeight;
  if ((mLiveFlag & LIVE_AIRBORNE) != 0 && above > kFallMeasureHeight) {
    // The largest value of the fall is kept, since the measure shrinks near the ground and may
    // wrap on the way down.
    const float v = measureFall(above, mParams != nullptr ? mParams->mSLBoundVYMax.get() : 15.0f);
    if (v > mBounceSpeed) mBounceSpeed = v;
  } else if (!isOnWater()) {
    mInJump = 0;
    if (mBounceSpeed > mBounceThreshold) {
      onLand();
      mVelocity = {0.0f, mBounceSpeed, 0.0f};
      mLiveFlag |= LIVE_AIRBORNE;
      mPosition.y += kBounceLift;
      traceEvent("bounce", mPosition);
      // Cleared so that the next bounce must be earned by a newly measured fall.
      mBounceSpeed = 0.0f;
      onBounce();
    }
  }
  if (mPosition.y < mGroundHeight + kNearGroundHeight) onNearGround();
  if (mFramesWithoutProgress >= kStuckFrames && (mLiveFlag & LIVE_DEAD) == 0) {
    mLiveFlag |= rollingFlagOf(kFatalDamageFlag);
    traceEvent("stuck", mPosition);
    kill();
  }
}

void TRollingEnemy::jumpToNode() {
  const TRailGraph* rail = mTracer->mGraph;
  if (rail == nullptr || mTracer->mCurrent < 0 || mTracer->mCurrent >= rail->getNodeCount()) return;
  Vec target;
  rail->getNodePosition(mTracer->mCurrent, &target);
  // Lifted before the start point is read, so the arc is computed from the raised position.
  mPosition.y += kJumpLift;
  const float to[3] = {target.x, target.y, target.z};
  const float from[3] = {mPosition.x, mPosition.y, mPosition.z};
  float v[3];
  calcJumpVelocity(to, from, mTracer->mLeftValue, getGravity(), kMaxFallSpeed, v);
  mVelocity = {v[0], v[1], v[2]};
  mInJump = 1;
  mLiveFlag |= LIVE_AIRBORNE;
  traceEvent("jump", target);
}

bool TRollingEnemy::hasReachedTarget() const {
  const Vec d = vec3Sub(getWalkTargetPos(), mPosition);
  // In a jump the height counts too; on the ground only the horizontal distance does, so a node
  // hanging above the floor can still be reached.
  const float sq = mInJump != 0 ? vec3Dot(d, d) : d.x * d.x + d.z * d.z;
  return sq < kReachDistance * kReachDistance;
}

void TRollingEnemy::hitByWater(HitActor*) {
  mWaterHitTimer = 0;
  const float rate = mParams != nullptr ? mParams->mSLExpandRate.get() : 1.0f;
  const float most = mParams != nullptr ? mParams->mSLExpandMax.get() : 1.5f;
  // The limit is tested before growing, so the last hit may pass it: with rate 1.2 and limit 1.5
  // the factor goes 1.2, 1.44, 1.728 and then stays.
  if (mSpeedFactor >= most) return;
  mSpeedFactor *= rate;
  mBodyScale *= rate;
  mShadowRadius *= rate;
  mScale.z *= rate;
  mScale.x = mScale.z;
  mScale.y = mScale.z;
  setHitSizes(mBaseBodyScale != 0.0f ? mBodyScale / mBaseBodyScale : 1.0f);
}

void TRollingEnemy::adjustMove() {
  if (mPosition.y > mGroundHeight + kTrailHeight) return;
  if ((mLiveFlag & LIVE_DEAD) != 0 || mSpine->getCurrentNerve() == TMinorEnemyNerveDie::get()) return;
  const TMinorEnemyParams* params = getMinorParams();
  if (params == nullptr) return;
  const std::int32_t step = mSpine->getStep();
  const std::int32_t interval = params->mSLPolluteInterval.get() > 0 ? params->mSLPolluteInterval.get() : 1;
  if (step % interval != 0) return;
  float r = 2.0f;
  if ((mLiveFlag & LIVE_HIDDEN) == 0) {
    const std::int32_t cycle = params->mSLPolluteCycle.get() > 0 ? params->mSLPolluteCycle.get() : 1;
    const float lo = static_cast<float>(params->mSLPolluteRMin.get());
    const float hi = static_cast<float>(params->mSLPolluteRMax.get());
    const float phase = static_cast<float>(step % cycle) / static_cast<float>(cycle);
    // The radius swells and shrinks as half a sine over each cycle. With a range of 2 to 6, cycle
    // 60 and body scale 1, step 0 gives 2 and step 30 gives 6. The body scale multiplies only the
    // swing, not the minimum.
    r = lo + (hi - lo) * std::sin(kRollingPi * phase) * mBodyScale;
  }
  TPollution* goop = TPollution::current();
  if (goop == nullptr) return;
  goop->stamp(kTrailGoopKind, mPosition.x + mFrameMove.x * mTrailOffset, mPosition.y,
              mPosition.z + mFrameMove.z * mTrailOffset, r * 32.0f);
}

void TRollingEnemy::touchRuvio() { attackRuvio(); }

// Despite being a const query this has effects: meeting the kPushKillerKind actor kills this enemy
// and answers true, while any other actor is sent the contact message and the answer is false.
bool TRollingEnemy::canBePushed(const TLiveActor* other) const {
  if (other == nullptr) return false;
  auto* self = const_cast<TRollingEnemy*>(this);
  if (other->mActorKind == kPushKillerKind) {
    self->kill();
    return true;
  }
  const_cast<TLiveActor*>(other)->receiveMessage(self, kMsgContact);
  return false;
}

void TRollingEnemy::installSpin() {
  if (mAnmModel != nullptr) mAnmModel->setJointCallback(kRollingSpinJoint, &TRollingEnemy::spinJoint);
}

void TRollingEnemy::spinJoint(Z3DNode* node, std::int32_t phase) {
  TRollingEnemy* self = sCurrent;
  if (phase != 0 || self == nullptr || node == nullptr || !self->isRolling()) return;
  Mtx turn;
  makeRotMtxDeg(turn, self->mRollAngle, 0.0f, 0.0f);
  const std::int32_t joint = static_cast<Z3DJoint*>(node)->mIndex;
  Z3DModelInstance* model = self->mAnmModel != nullptr ? self->mAnmModel->mModel : nullptr;
  if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr &&
      joint < model->mModel->mJointCount) {
    MTXMultiplyMatrix(model->mJointMatrices[joint], turn, model->mJointMatrices[joint]);
  }
  // The roll goes into the calculation state as well as the stored joint matrix, and this happens
  // even when the model has no joint matrices to turn.
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, turn, gZ3DCalcState.mMatrix);
}
