/*
 * Holds what enemies share: loading and binding to a manager, appearing, steering, following a
 * rail graph and posing the model. To appear, an enemy takes its place, then reset chooses a rail
 * node and restarts the nerve stack, and executeState runs the first state at once. The goTo
 * methods move mTracer to a node and make it the walk target; the walk methods read that target,
 * turn mRotation.y and add to mFrameMove without touching mPosition. Manager and parameters may be
 * missing, so they are fetched through getters that can return null.
 */
#include "Enemy/GenericEnemy.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/script/SpineBase.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/region.h"
#include "port/route.h"

namespace {

constexpr float kRadToDeg = 57.29577951308232f;
// Vectors this short count as having no direction.
constexpr float kMinSquaredLength = 1.0f / 262144.0f;  // 2^-18


// a brought into [low, low + 360) by whole turns; a value with no place (not finite) stays.
float wrapFrom(float a, float low) {
  // Infinity must leave here, since taking 360 from it changes nothing and the loop below would
  // not end.
  if (!std::isfinite(a) || !std::isfinite(low)) return a;
  // Far values are reduced in one step, because a large enough float no longer changes when 360 is
  // taken from it. With low 0, 7290 gives remainder(7110, 360) = -90, so a becomes 90.
  if (std::fabs(a - low) > 3600.0f) a = low + 180.0f + std::remainder(a - low - 180.0f, 360.0f);
  while (a < low) a += 360.0f;
  while (a >= low + 360.0f) a -= 360.0f;
  return a;
}

float clampTurn(float delta, float limit) {
  if (delta > limit) return limit;
  if (delta < -limit) return -limit;
  return delta;
}

// The turn per frame of a circle through a target d away at speed v: acos(1 - 2 v^2 / d^2).
float turnForDistance(float v, float d) {
  if (d == 0.0f) return 0.0f;
  // With v 5 and d 10 this is 1 - 50/100 = 0.5, a turn of 60 degrees. Once v reaches d it is -1 or
  // less, outside what acos accepts, and the turn is taken as 180.
  const float arg = 1.0f - (2.0f * v * v) / (d * d);
  if (arg >= 1.0f) return 0.0f;
  if (arg <= -1.0f) return 180.0f;
  return std::acos(arg) * kRadToDeg;
}

// The turn-circle diameter of walkToTarget: 0 from a limit of 90 on.
float turnDiameter(float v, float b) {
  // The inverse of turnForDistance: speed 5 and a limit of 60 give 2 * 5 * sin 60 / sin 60 = 10. A
  // limit with zero sine would divide by zero and gets a very large circle instead.
  if (b >= 90.0f) return 0.0f;
  const float s = sinDegTable(b);
  if (s == 0.0f) return 200000.0f;
  return 2.0f * v * sinDegTable(90.0f - b * 0.5f) / s;
}

Vec normaliseOrZero(const Vec& v) {
  // Written as a negated comparison so that a NaN length also gives the zero vector.
  const float sq = vec3Dot(v, v);
  if (!(sq > kMinSquaredLength)) return {0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(sq);
  return {v.x * inv, v.y * inv, v.z * inv};
}

}  // namespace

void skipEnemyRecordString(ZSPInputStream& stream) {
  char scratch[1];
  stream.readString(scratch, sizeof scratch);
}

// The name is stored as a two-byte big-endian length and then its bytes, without a terminator. The
// capacity includes the terminator added here, so a 256-byte buffer takes 255 bytes and refuses
// 256. After a refusal the stream stands inside the record and `out` may be partly filled.
bool readEnemyRecordName(ZSPInputStream& stream, char* out, std::uint32_t capacity) {
  std::uint8_t be[2];
  if (stream.read(be, 2) != 2) return false;
  const std::uint32_t length = (static_cast<std::uint32_t>(be[0]) << 8) | be[1];
  if (length >= capacity) return false;
  if (stream.read(out, static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length)) return false;
  out[length] = '\0';
  return true;
}

bool isDeadlyTriangle(const TCollisionTriangle* t) {
  return t != nullptr && (t->mFlags & TCollisionTriangle::kFlagNoGround) != 0;
}

// Half of turnDiameter: speed 5 and a turn of 60 degrees give 5 * cos 30 / sin 60 = 5.
float calcTurnRadius(float v, float a) {
  if (a >= 90.0f) return 0.0f;
  const float s = sinDegTable(a);
  if (s == 0.0f) return 100000.0f;
  return v * cosDegTable(a * 0.5f) / s;
}

// Undoes calcTurnRadius: speed 5 on radius 5 gives acos(1 - 25/50), 60 degrees. From a speed of
// twice the radius on, the result is 180.
float calcTurnAngleForRadius(float v, float r) {
  if (r == 0.0f) return 0.0f;
  const float arg = 1.0f - (v * v) / (2.0f * r * r);
  if (arg >= 1.0f) return 0.0f;
  if (arg <= -1.0f) return 180.0f;
  return std::acos(arg) * kRadToDeg;
}

// A load here runs before a derived block's own members are constructed; such a block can pass
// false and load once they exist.
TGenericEnemyParams::TGenericEnemyParams(const char* path, bool loadNow) : TParamBlock(path) {
  if (loadNow) load();
}

TGenericEnemy::TGenericEnemy(const char* name) : TLiveActor(name), mTracer(new (std::nothrow) TRailGraphTracer()) {
  mSpine = new (std::nothrow) TSpineBase(this);
  if (mSpine != nullptr) mSpine->setTracedHitPoints(&mHitPoints);
}

// The spine goes with the live actor; the tracer is the enemy's own.
TGenericEnemy::~TGenericEnemy() { delete mTracer; }

void TGenericEnemy::load(ZSPInputStream& stream) {
  TSceneActor::load(stream);
  port::trace_object("enemy", "-", reinterpret_cast<const std::uint8_t*>(mName), mName != nullptr ? std::strlen(mName) : 0,
                     {mPosition.x, mPosition.y, mPosition.z});
  char railName[kMaxRecordName];
  loadManagerAndRail(stream, railName, "the scene record", "the enemy");
}

// `railName` must have room for kMaxRecordName bytes, as that constant and not a passed size
// bounds the read. The buffer is the caller's so that the rail name is still at hand after
// binding. On false neither init nor the tracer has been touched.
bool TGenericEnemy::loadManagerAndRail(ZSPInputStream& stream, char* railName, const char* record,
                                       const char* subject) {
  char managerName[kMaxRecordName];
  if (stream.hasError() || !readEnemyRecordName(stream, managerName, sizeof managerName) ||
      !readEnemyRecordName(stream, railName, kMaxRecordName)) {
    OSPrintReport("[enemy] %s: %s has no usable manager or rail name (at most %u bytes); %s stays dead\n",
                  mName != nullptr ? mName : "?", record, static_cast<unsigned>(kMaxRecordName - 1), subject);
    mRecordRefused = true;
    mLiveFlag |= LIVE_DEAD;
    return false;
  }
  TNameRef* manager = TNameRefFactory::searchRoot(TNameRef::hashName(managerName), managerName);
  mTracer->setGraph(gConductor != nullptr ? gConductor->getGraphByName(railName) : nullptr);
  mGroundPoly = getNoGroundTriangle();
  // A name that matches nothing, or an object that is no actor manager, reaches init as null.
  init(dynamic_cast<TActorManagerBase*>(manager));
  return true;
}

void TGenericEnemy::init(TActorManagerBase* manager) {
  TLiveActor::init(manager);
  mEnemyManager = dynamic_cast<EnemyManager*>(mManager);
  // Without parameters the sizes keep their present values. The body radius and height are stored
  // unscaled, and users multiply by mBodyScale themselves; the shadow radius already includes it.
  if (const TGenericEnemyParams* params = getParams()) {
    mBodyRadius = params->mSLBodyRadius.get();
    mWallRadius = params->mSLWallRadius.get();
    mBodyHeight = params->mSLHeadHeight.get();
    mShadowRadius = params->mSLBodyRadius.get() * mBodyScale;
  }
}

EnemyManager* TGenericEnemy::getEnemyManager() const {
  // The manager may have let the enemy go (or taken it back) since init.
  if (mManager == nullptr) return nullptr;
  // The cached cast holds only while it still names the current mManager; otherwise the cast is
  // made afresh.
  if (mEnemyManager != nullptr && static_cast<TActorManagerBase*>(mEnemyManager) == mManager) return mEnemyManager;
  return dynamic_cast<EnemyManager*>(mManager);
}

TGenericEnemyParams* TGenericEnemy::getParams() const {
  const EnemyManager* manager = getEnemyManager();
  return manager != nullptr ? manager->mParams : nullptr;
}

void TGenericEnemy::reset() {
  // Forgetting the previous node first lets the rail search consider all neighbours, including the
  // one the enemy last came from.
  mTracer->mPrevious = -1;
  goToNextGraphNode();
  // Clears bits 0x1, 0x4, 0x8 and 0x10; 0x800 is in the mask too but is set again at once.
  mLiveFlag = (mLiveFlag & ~0x81Du) | 0x800u;
  mSpine->clearStack();
  if (const TNerveBase* def = mSpine->getDefaultNerve()) mSpine->pushNerveAfter(def);
}

void TGenericEnemy::generateAt(const Vec& point) {
  // The position must be set before reset, because a tracer not yet on a node enters the graph at
  // the one nearest to mPosition.
  mPosition = point;
  mLiveFlag &= ~0x9u;
  reset();
  const TGenericEnemyParams* params = getParams();
  mHitPoints = params != nullptr ? params->mSLHitPointMax.get() : 1;
  mHitFlags &= ~0x1u;
  mVelocity = {0.0f, 5.0f, 0.0f};
  mLiveFlag |= LIVE_AIRBORNE | regionalLiveFlag(kAppearedFlagEurope);
  // Runs last so that the first state sees the final hit points, velocity and flags.
  executeState();
}

void TGenericEnemy::generateAtWithPose(const Vec& point, const Vec& rotation, const Vec& scale, const Vec& velocity) {
  mPosition = point;
  mLiveFlag &= ~0x9u;
  reset();
  mRotation = rotation;
  // `scale` may refer to the enemy's own mScale, as launchAt passes it, so nothing before this
  // line may change that field.
  mScale = scale;
  const TGenericEnemyParams* params = getParams();
  mHitPoints = params != nullptr ? params->mSLHitPointMax.get() : 1;
  mHitFlags &= ~0x1u;
  mVelocity = velocity;
  mLiveFlag |= LIVE_AIRBORNE | regionalLiveFlag(kAppearedFlagEurope);
  executeState();
}

// Takes one bit at a time, since a mask mixing low and high bits would be shifted as a whole. Bits
// up to 0x4000 are the same everywhere; 0x10000 becomes 0x8000 outside the European behaviour.
std::uint32_t TGenericEnemy::regionalLiveFlag(std::uint32_t europeanBit) {
  // The other builds have no whole-frame bit: everything above it sits one lower.
  if (europeanBit <= 0x4000u || port::game_behaviour() == port::kBehaviourEurope) return europeanBit;
  return europeanBit >> 1;
}

void TGenericEnemy::perform(std::uint32_t passFlags, TGfxContext& context) {
  EnemyManager* manager = getEnemyManager();
  if (manager != nullptr && (passFlags & 0x2u) != 0 && (mLiveFlag & 0x6u) == 0 && manager->mCachedAnimIndex >= 0) {
    // These flags end the call with nothing done at all, not even the other passes in passFlags.
    // When the cache cannot serve the enemy, the ordinary perform below does the work.
    if ((mLiveFlag & 0x201u) != 0) return;
    if (manager->calcFromAnimCache(this, passFlags, context)) return;
  }
  TLiveActor::perform(passFlags, context);
}

bool TGenericEnemy::receiveMessage(HitActor* sender, std::uint32_t message) {
  switch (message) {
    case 4: {
      // A second holder is refused while one is set, so a grab cannot take the enemy from another
      // actor.
      if (mHolder != nullptr) return false;
      auto* holder = dynamic_cast<TLiveActor*>(sender);
      // Only a live actor can hold.
      if (holder == nullptr) return false;
      mHolder = holder;
      return true;
    }
    case 0:
    case 1:
    case 2:
      kill();
      return true;
    default:
      return false;
  }
}

void TGenericEnemy::setModelBaseMtx() {
  // Both sides of the hold must agree. If the holder no longer names this enemy, or has no root
  // matrix, the enemy falls back to its own pose.
  if (mHolder != nullptr && mHolder->mHeldObj == this && mAnmModel != nullptr && mAnmModel->mModel != nullptr) {
    const float(*root)[4] = mHolder->getRootMtx();
    if (root != nullptr) {
      Z3DModelInstance* model = mAnmModel->mModel;
      MTXCopyMatrix(root, model->mBaseMatrix);
      // The place is taken from the matrix's translation column, so distances and searches based
      // on mPosition follow the carried enemy.
      mPosition = Vec{root[0][3], root[1][3], root[2][3]};
      return;
    }
  }
  calcDefaultModelMtx();
}

void TGenericEnemy::calcDefaultModelMtx() {
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  // The scale goes to the model separately; the matrix built below holds rotation and place alone.
  model->mScale = mScale;
  Mtx& m = model->mBaseMatrix;
  const bool groundless = mGroundPoly == nullptr || (mGroundPoly->mFlags & TCollisionTriangle::kFlagNoGround) != 0;
  if (mModelMtxMode == 0 || groundless) {
    makeRotMtxDeg(m, mRotation.x, mRotation.y, mRotation.z);
  } else {
    Vec n;
    Vec xAxis;
    if (mModelMtxMode == 2 && mAlignPolygon != nullptr && (mLiveFlag & LIVE_AIRBORNE) == 0) {
      n = {mAlignPolygon->mNormal.x, mAlignPolygon->mNormal.y, mAlignPolygon->mNormal.z};
      // A horizontal x axis at right angles to the polygon's normal. For a wall facing (0, 0, 1)
      // it is (-1, 0, 0), and the z axis becomes (0, 1, 0): the model's front points up the wall.
      xAxis = normaliseOrZero({-n.z, 0.0f, n.x});
    } else {
      n = {mGroundPoly->mNormal.x, mGroundPoly->mNormal.y, mGroundPoly->mNormal.z};
      const Vec forward = {sinDegTable(mRotation.y), 0.0f, cosDegTable(mRotation.y)};
      // Keeps the heading while the y axis leans with the ground. On flat ground at yaw 0, (0, 1,
      // 0) x (0, 0, 1) gives (1, 0, 0) and the z axis comes out as (0, 0, 1), the same as no
      // rotation.
      xAxis = normaliseOrZero(vec3Cross(n, forward));
    }
    const Vec zAxis = normaliseOrZero(vec3Cross(xAxis, n));
    m[0][0] = xAxis.x, m[1][0] = xAxis.y, m[2][0] = xAxis.z;
    m[0][1] = n.x, m[1][1] = n.y, m[2][1] = n.z;
    m[0][2] = zAxis.x, m[1][2] = zAxis.y, m[2][2] = zAxis.z;
  }
  m[0][3] = mPosition.x;
  m[1][3] = mPosition.y;
  m[2][3] = mPosition.z;
}

void TGenericEnemy::updateDistToRuvio() {
  const Vec* player = currentPlayerPosition();
  // Without a player the last known distance stays in place.
  if (player == nullptr) return;
  mDistToRuvio = vec3Distance(*player, mPosition);
}

Vec TGenericEnemy::getWalkTargetPos() const {
  return mWalkTargetActor != nullptr ? mWalkTargetActor->mPosition : mWalkTargetPoint;
}

void TGenericEnemy::applyWalkStep(float speed, float turn, float dist) {
  // The turn comes before the move, so the step follows the new heading. Yaw 0 faces +z: at yaw
  // 90, a speed of 4 adds 4 to x.
  mRotation.y = wrapFrom(mRotation.y + turn, 0.0f);
  mFrameMove.x += speed * sinDegTable(mRotation.y);
  mFrameMove.z += speed * cosDegTable(mRotation.y);
  // The reference distance moves only on a change of 100 or more, so slow progress adds up. From
  // 1000, a distance of 950 counts as no progress, but 900 clears the counter and becomes the new
  // reference.
  if (std::fabs(dist - mLastTargetDist) < 100.0f) {
    ++mFramesWithoutProgress;
  } else {
    mFramesWithoutProgress = 0;
    mLastTargetDist = dist;
  }
}

void TGenericEnemy::walkToTarget(float speed, float turnLimit, float headingOffset) {
  const Vec target = getWalkTargetPos();
  const Vec d = vec3Sub(target, mPosition);
  const float dist = std::sqrt(vec3Dot(d, d));
  const float desired = wrapFrom(headingDeg(d.x, d.z, true) + headingOffset, 0.0f);
  // Brings the yaw within half a turn of the goal so that the difference is the shorter way round.
  // For a desired 10 and a yaw of 350 it becomes -10, a turn of +20 and not -340.
  const float yaw = wrapFrom(mRotation.y, desired - 180.0f);
  float limit = turnLimit;
  // A target inside the turning circle could be orbited for ever, so the limit is raised to what
  // its distance needs. At speed 5 and limit 30 the circle is about 19.3 across; at distance 10
  // the limit becomes 60.
  if (dist <= turnDiameter(speed, turnLimit)) limit = turnForDistance(speed, dist);
  applyWalkStep(speed, clampTurn(desired - yaw, limit), dist);
}

void TGenericEnemy::walkToTargetSway(float speed, float turnLimit, float swayLength, float swayAmplitude) {
  const float ratio = mTracer->mRatio;
  if (ratio == 0.0f) {
    walkToTarget(speed, turnLimit, 0.0f);
    return;
  }
  const Vec target = getWalkTargetPos();
  const Vec d = vec3Sub(target, mPosition);
  const float dist = std::sqrt(vec3Dot(d, d));
  float phase = 0.0f;
  if (swayLength > 0.0f) {
    // The phase depends on the distance left, not on time, so an enemy that is held up keeps its
    // place in the swing. With a sway length of 400, distance 500 leaves 100, a phase of 90
    // degrees.
    float s = std::fmod(dist, swayLength);
    if (s < 0.0f) s += swayLength;
    if (s >= swayLength) s = 0.0f;
    phase = 360.0f * s / swayLength;
  }
  const float desired = headingDeg(d.x, d.z, true) + swayAmplitude * ratio * sinDegTable(getHeadingOffset() + phase);
  const float yaw = wrapFrom(mRotation.y, desired - 180.0f);
  float turn = desired - yaw;
  // Inside the turn circle the turn is free.
  if (dist > turnDiameter(speed, turnLimit)) turn = clampTurn(turn, turnLimit);
  applyWalkStep(speed, turn, dist);
}

bool TGenericEnemy::turnToTarget(float turnLimit) {
  const Vec target = getWalkTargetPos();
  const float desired = headingDeg(target.x - mPosition.x, target.z - mPosition.z, true);
  const float yaw = wrapFrom(mRotation.y, desired - 180.0f);
  const float delta = desired - yaw;
  mRotation.y = wrapFrom(mRotation.y + clampTurn(delta, turnLimit), 0.0f);
  // Judged on the difference before this turn: true means the turn was completed within the limit.
  // A difference exactly equal to the limit gives false, and so does every call with a limit of 0.
  return -turnLimit < delta && delta < turnLimit;
}

void TGenericEnemy::followWaypoints() {
  if (mWaypoints.mCount <= 0) return;
  const float dist = vec3Distance(getWalkTargetPos(), mPosition);
  const TEnemyWaypoint& top = mWaypoints.mEntries[mWaypoints.mCount - 1];
  // Within its scaled body radius of the present target the enemy takes the top waypoint without a
  // wall test. Farther off, it first probes one step toward that waypoint and keeps its target if
  // a wall is in the way, so corners are not cut.
  if (!(mBodyRadius * mBodyScale > dist)) {
    const Vec w = top.mActor != nullptr ? top.mActor->mPosition : top.mPoint;
    Vec dir = vec3Sub(w, mPosition);
    // A waypoint at the enemy's own place gives no direction, so an arbitrary one is probed.
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f) dir = {1.0f, 0.0f, 0.0f};
    dir = normaliseOrZero(dir);
    Vec probe = {mPosition.x + dir.x * mMoveSpeed, mPosition.y + dir.y * mMoveSpeed, mPosition.z + dir.z * mMoveSpeed};
    if (const TMap* map = TMap::current()) {
      if (map->resolveWall(&probe.x, probe.y + mBodyScale * mBodyHeight, &probe.z, 2.0f * mBodyRadius * mBodyScale)) {
        return;
      }
    }
  }
  --mWaypoints.mCount;
  // After the decrement mCount is the index of the entry just popped, the same one as `top`. The
  // path node target is left alone, so isNearCurPathNode still measures to the rail node during a
  // detour.
  const TEnemyWaypoint& next = mWaypoints.mEntries[mWaypoints.mCount];
  mWalkTargetActor = next.mActor;
  mWalkTargetPoint = next.mPoint;
}

bool TGenericEnemy::isInSight(const Vec& point, float range, float viewAngle, float nearRadius) const {
  const float from[3] = {mPosition.x, mPosition.y, mPosition.z};
  const float to[3] = {point.x, point.y, point.z};
  return isInSightFan(from, mRotation.y, to, range, viewAngle, nearRadius);
}

bool TGenericEnemy::isNearCurPathNode() const {
  const Vec node = mPathNodeTargetActor != nullptr ? mPathNodeTargetActor->mPosition : mPathNodeTargetPoint;
  return vec3Distance(node, mPosition) < kNearPathNodeDistance;
}

// Starts a fresh walk: pending waypoints belong to the old target and are dropped, and the
// progress record is cleared so that the old distance is not compared with the new one.
void TGenericEnemy::setWalkTarget(const Vec& point) {
  mWalkTargetActor = nullptr;
  mWalkTargetPoint = point;
  mPathNodeTargetActor = nullptr;
  mPathNodeTargetPoint = point;
  mWaypoints.mCount = 0;
  mFramesWithoutProgress = 0;
  mLastTargetDist = 0.0f;
}

// True means the enemy was already on a node and the caller should advance. On first entry the
// nearest node becomes current and false is returned, so the caller heads for that node and does
// not skip it.
bool TGenericEnemy::enterGraph() {
  const TRailGraph* graph = mTracer->mGraph;
  if (graph == nullptr) return false;
  if (mTracer->mCurrent >= 0) return true;
  mTracer->setTo(graph->findNearestNode(mPosition, 0xFFFFFFFFu));
  return false;
}

std::int32_t TGenericEnemy::targetCurrentNode() {
  if (mTracer->mGraph == nullptr || mTracer->mCurrent < 0) return -1;
  Vec p;
  mTracer->mGraph->getNodePosition(mTracer->mCurrent, &p);
  setWalkTarget(p);
  return 0;
}

std::int32_t TGenericEnemy::goToNextGraphNode() {
  if (mTracer->mGraph == nullptr) return -1;
  if (enterGraph()) {
    mTracer->moveTo(mTracer->mGraph->getNearestNextNode(mTracer->mCurrent, mTracer->mPrevious, 0xFFFFFFFFu));
  }
  return targetCurrentNode();
}

void TGenericEnemy::goToRandomNextGraphNode() {
  if (mTracer->mGraph == nullptr) return;
  if (enterGraph()) {
    mTracer->moveTo(mTracer->mGraph->getRandomNextNode(mTracer->mCurrent, mTracer->mPrevious, 0xFFFFFFFFu));
  }
  targetCurrentNode();
}

void TGenericEnemy::goToGraphNodeAwayFromRuvio() {
  if (mTracer->mGraph == nullptr) return;
  if (enterGraph()) {
    // Unlike the other searches this passes -1 for the previous node, so the way the enemy came is
    // not ruled out.
    mTracer->moveTo(mTracer->mGraph->getNextNodeAwayFrom(mTracer->mCurrent, -1, mPosition, 0xFFFFFFFFu));
  }
  targetCurrentNode();
}

void TGenericEnemy::goToFreeRandomNextGraphNode() {
  const EnemyManager* manager = getEnemyManager();
  if (manager == nullptr) {
    goToRandomNextGraphNode();
    return;
  }
  if (mTracer->mGraph == nullptr) return;
  if (enterGraph()) {
    const TRailGraph& graph = *mTracer->mGraph;
    const std::int32_t current = mTracer->mCurrent;
    std::int32_t drawn = graph.getRandomNextNode(current, mTracer->mPrevious, 0xFFFFFFFFu);
    // One pass: a redraw is not compared with the enemies already passed.
    for (std::uint32_t i = 0; i < manager->mCount; ++i) {
      const auto* other = dynamic_cast<const TGenericEnemy*>(manager->mActors[i]);
      if (other == nullptr || other == this) continue;
      // The redraw passes the taken node in place of the previous one, so the enemy may now turn
      // back the way it came.
      if (other->mTracer->mCurrent == drawn) drawn = graph.getRandomNextNode(current, drawn, 0xFFFFFFFFu);
    }
    mTracer->moveTo(drawn);
  }
  targetCurrentNode();
}

void TGenericEnemy::goToGraphNodeToward(const Vec& direction) {
  if (mTracer->mGraph == nullptr) return;
  if (enterGraph()) {
    mTracer->moveTo(
        mTracer->mGraph->getNextNodeToward(mTracer->mCurrent, mTracer->mPrevious, direction, mPosition, 0xFFFFFFFFu));
  }
  targetCurrentNode();
}

void TGenericEnemy::goToGraphNodeAhead(float coneAngle) {
  if (mTracer->mGraph == nullptr) return;
  if (enterGraph()) {
    const Vec facing = {sinDegTable(mRotation.y), 0.0f, cosDegTable(mRotation.y)};
    mTracer->moveTo(mTracer->mGraph->getNextNodeInCone(mTracer->mCurrent, mTracer->mPrevious, facing, mPosition,
                                                       coneAngle, 0xFFFFFFFFu));
  }
  targetCurrentNode();
}

// Returns the node taken, or -1 with tracer and target unchanged when the current node is no
// junction or has no matching neighbour. Callers can then choose another way to move on.
std::int32_t TGenericEnemy::goToBranchGraphNode() {
  const TRailGraph* graph = mTracer->mGraph;
  if (graph == nullptr || mTracer->mCurrent < 0) return -1;
  if ((graph->getNodeFlags(mTracer->mCurrent) & kRailNodeJunction) == 0) return -1;
  const std::int32_t next = graph->getRandomFlaggedNeighbour(mTracer->mCurrent, mTracer->mPrevious, kRailNodeBranchTarget);
  if (next < 0) return -1;
  mTracer->moveTo(next);
  targetCurrentNode();
  return next;
}

// Aims at the current node again like targetCurrentNode, but keeps the progress counters, so a
// stuck enemy's count is not lost.
void TGenericEnemy::setCurGraphNodeTarget() {
  if (mTracer->mGraph == nullptr || mTracer->mCurrent < 0) return;
  Vec p;
  mTracer->mGraph->getNodePosition(mTracer->mCurrent, &p);
  mWalkTargetActor = nullptr;
  mWalkTargetPoint = p;
  mPathNodeTargetActor = nullptr;
  mPathNodeTargetPoint = p;
  mWaypoints.mCount = 0;
}

TAnmModel* TGenericEnemy::anmModelFor(std::int32_t kind) const {
  if (mAnmModel == nullptr) return nullptr;
  if (const EnemyManager* manager = getEnemyManager()) {
    if (const TSharedAnimSet* set = manager->findSharedAnimSet(mAnmModel->getCurAnmIndex(kind))) {
      if (set->mCount > 0 && set->mMembers != nullptr) {
        // Enemies playing a shared animation are spread over the set's models by index: enemy 7
        // with 3 members uses member 1. The count test above keeps the modulo from dividing by
        // zero.
        TAnmModel* member = set->mMembers[mManagerIndex % static_cast<std::uint32_t>(set->mCount)];
        if (member != nullptr) return member;
      }
    }
  }
  return mAnmModel;
}

float TGenericEnemy::getAnmFrameValue(std::int32_t kind) const {
  const TAnmModel* model = anmModelFor(kind);
  const Z3DFramePlayer* frames = model != nullptr ? model->getAnmFrameCtrl(kind) : nullptr;
  return frames != nullptr ? frames->mFrame : 0.0f;
}

bool TGenericEnemy::isAnmEnd(std::int32_t kind) const {
  const TAnmModel* model = anmModelFor(kind);
  // A missing model counts as ended, so a state that waits for its animation does not wait for
  // ever.
  return model == nullptr || model->willAnmEnd(kind, nullptr);
}
