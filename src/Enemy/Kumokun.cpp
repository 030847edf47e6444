/*
 * Runs a crawling enemy that clings to floors, walls and ceilings and turns its own up axis to the
 * normal of the surface it holds. Its nerves cycle through turn, run start, run loop, run end and
 * wait, and write the wanted step into mFrameMove. checkGroundCollision then replaces that step
 * with one that stays on the surface, and setModelBaseMtx draws the result. Water, stomps and
 * attack messages clear the spine's stack or restart it to break into the cycle. A dislodged
 * spider passes through fall and fly and ends in the shared dying nerve. mSurface, mAttackMode,
 * mBlockedFrames and mFallMode carry state between these steps.
 */
#include "Enemy/Kumokun.h"

#include <cmath>
#include <new>

#include "Enemy/RailGraph.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/Application.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/game_rand.h"

namespace {
namespace kumokun_local {

// 2^-18: a vector or quaternion whose squared length is at most this has no direction.
constexpr float kNoLengthSq = 0.000003814697265625f;
// cos of a quarter turn in single precision: the w of a half-turn quaternion.
constexpr float kHalfTurnW = -4.371139e-8f;
constexpr float kPi = 3.1415927f;
// How far ahead of the spider the second probe starts (floors and ceilings).
constexpr float kProbeAhead = 50.0f;
// How far into the surface each probe reaches for it.
constexpr float kProbeReach = 10.0f;
// The highest step a floor probe climbs.
constexpr float kStepUp = 30.0f;
// Slack for rounding when a height is compared with the ground or roof: a point 0.05 beyond the
// resting height still counts as touching.
constexpr float kGroundSnap = 0.05f;
// Wall mode probes from a point this far off the wall.
constexpr float kWallStandOff = 100.0f;
// The model sits this far toward a wall or ceiling.
constexpr float kModelInset = 30.0f;
// Limit on the y of a unit normal, about 45 degrees of tilt: above 0.7 is floor, below -0.7 is
// ceiling, and the range between, both ends included, is wall.
constexpr float kFloorLimit = 0.7f;
// Cosine of about 8 degrees, the widest angle between two normals that still count as one surface.
constexpr float kSameSurfaceDot = 0.99f;
// A ceiling spider lower than the player's y plus this no longer counts as crawling.
constexpr float kCeilingContactSlack = 5.0f;

constexpr std::uint32_t kMsgStomp = 0;
constexpr std::uint32_t kMsgFromAbove = 1;
constexpr std::uint32_t kMsgAttack12 = 12;
constexpr std::uint32_t kMsgContact = 14;
constexpr std::uint32_t kHitFlags = 0x90000000;
// init passes this capacity in both of its setupHit calls, so the list made first already has the
// final size.
constexpr std::uint16_t kHitCapacity = 2;
// The surface kind whose plain sound table is used (outside area 8).
constexpr std::uint16_t kPlainSoundKind = 266;
constexpr std::uint8_t kCaveSoundArea = 8;
constexpr std::uint32_t kModelLoadFlags = 0x10210000;
constexpr char kModel[] = "kumo_model1.bmd";

constexpr char kAnmDown[] = "kumo_down1";
constexpr char kAnmFlyingLoop[] = "kumo_flying1_loop";
constexpr char kAnmFlyingDown[] = "kumo_flyingdown1";
constexpr char kAnmHitEnd[] = "kumo_hit_end";
constexpr char kAnmHitLoop[] = "kumo_hit_loop";
constexpr char kAnmHitStart[] = "kumo_hit_start";
constexpr char kAnmRunEnd[] = "kumo_run1_end";
constexpr char kAnmRunLoop[] = "kumo_run1_loop";
constexpr char kAnmRunStart[] = "kumo_run1_start";
constexpr char kAnmTurnEnd[] = "kumo_turn1_end";
constexpr char kAnmTurnLoop[] = "kumo_turn1_loop";
constexpr char kAnmTurnStart[] = "kumo_turn1_start";
constexpr char kAnmWait[] = "kumo_wait1";

// By the index of the animation list (alphabetical); run start, turn start and index 13 have none.
const char* const kPlainSounds[] = {
    "/scene/kumokun/bas/kumo_down1.bas",     "/scene/kumokun/bas/kumo_flying1_loop.bas",
    "/scene/kumokun/bas/kumo_flyingdown1.bas", "/scene/kumokun/bas/kumo_hit_end.bas",
    "/scene/kumokun/bas/kumo_hit_loop.bas",  "/scene/kumokun/bas/kumo_hit_start.bas",
    "/scene/kumokun/bas/kumo_run1_end.bas",  "/scene/kumokun/bas/kumo_run1_loop.bas",
    nullptr,                                 "/scene/kumokun/bas/kumo_turn1_end.bas",
    "/scene/kumokun/bas/kumo_turn1_loop.bas", nullptr,
    "/scene/kumokun/bas/kumo_wait1.bas",     nullptr,
};
const char* const kCaveSounds[] = {
    "/scene/kumokun/bas/kumo_down1_c.bas",     "/scene/kumokun/bas/kumo_flying1_loop_c.bas",
    "/scene/kumokun/bas/kumo_flyingdown1_c.bas", "/scene/kumokun/bas/kumo_hit_end_c.bas",
    "/scene/kumokun/bas/kumo_hit_loop_c.bas",  "/scene/kumokun/bas/kumo_hit_start_c.bas",
    "/scene/kumokun/bas/kumo_run1_end_c.bas",  "/scene/kumokun/bas/kumo_run1_loop_c.bas",
    nullptr,                                   "/scene/kumokun/bas/kumo_turn1_end_c.bas",
    "/scene/kumokun/bas/kumo_turn1_loop_c.bas", nullptr,
    "/scene/kumokun/bas/kumo_wait1_c.bas",     nullptr,
};

// The cast is unchecked, so these nerves may run only on a spine whose owner is a Kumokun.
Kumokun& spiderOf(TSpineBase* spine) { return *static_cast<Kumokun*>(spine->getOwner()); }

// Lets a nerve queue its successor and return true in a single statement.
bool pushNext(TSpineBase* spine, const TNerveBase* next) {
  spine->pushNerveAfter(next);
  return true;
}

Vec toVec(const TMapVec& v) { return {v.x, v.y, v.z}; }
Vec scaled(const Vec& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
// Yields the zero vector for anything not longer than about 0.002. The negated test also catches
// NaN, so no caller divides by a useless length.
Vec normalisedOrZero(const Vec& v) {
  const float lengthSq = vec3Dot(v, v);
  if (!(lengthSq > kNoLengthSq)) return {0.0f, 0.0f, 0.0f};
  const float length = std::sqrt(lengthSq);
  return {v.x / length, v.y / length, v.z / length};
}
// For a unit quaternion this is the inverse; it takes a world offset into the spider's own axes,
// where y points off the surface and z along the nose.
Quaternion conjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
Quaternion normalisedOrZero(const Quaternion& q) {
  const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (!(lengthSq > kNoLengthSq)) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float inverse = 1.0f / std::sqrt(lengthSq);
  return {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

// The shortest rotation turning (0, 1, 0) onto the unit normal n; none for n along y.
Quaternion rotationFromUp(const Vec& n) {
  // This is (0, 1, 0) cross n, and its length is the sine of the angle between them. For n = (1,
  // 0, 0) the axis is (0, 0, -1), the length 1 and the half angle 45 degrees, a quarter turn that
  // carries up onto +x.
  const Vec axis = {n.z, 0.0f, -n.x};
  const float lengthSq = vec3Dot(axis, axis);
  if (lengthSq <= kNoLengthSq) return {0.0f, 0.0f, 0.0f, 1.0f};
  const float length = std::sqrt(lengthSq);
  const float half = std::atan2(length, n.y) / 2.0f;
  const float s = std::sin(half);
  return {axis.x / length * s, 0.0f, axis.z / length * s, std::cos(half)};
}

// Queries may answer with null or with the map's no-ground marker; both mean that nothing was hit.
bool found(const TCollisionTriangle* t) { return t != nullptr && t != getNoGroundTriangle(); }

// Two triangles facing the same way count as one surface; the map's no-ground triangle is none.
bool sameSurface(const TCollisionTriangle* a, const TCollisionTriangle* b) {
  // Two missing surfaces do not match each other, so a spider without a surface is never on the
  // player's.
  if (!found(a) || !found(b)) return false;
  return vec3Dot(toVec(a->mNormal), toVec(b->mNormal)) >= kSameSurfaceDot;
}

// Pushes the point's x and z out of the walls round it at `lift` above it; the wall met, or null.
const TCollisionTriangle* pushOutOfWalls(Vec* point, float lift, float radius) {
  // With no map, or no wall in reach, the point is left as it came and null is returned.
  const TMap* map = TMap::current();
  if (map == nullptr) return nullptr;
  const TCollisionTriangle* wall = nullptr;
  TWallCheck check;
  check.mX = point->x;
  check.mY = point->y + lift;
  check.mZ = point->z;
  check.mRadius = radius;
  check.mMaxResults = 1;
  check.mResults = &wall;
  if (!map->checkWalls(check) || check.mResultCount < 1) return nullptr;
  // Only x and z are taken back. y was raised by `lift` for the query, so the caller's height must
  // stay untouched.
  point->x = check.mX;
  point->z = check.mZ;
  return wall;
}

// Without a map the result is the no-ground height and its marker triangle, which found() rejects,
// so callers need no map test of their own.
float groundAt(float x, float y, float z, const TCollisionTriangle** out) {
  const TMap* map = TMap::current();
  if (map == nullptr) {
    *out = getNoGroundTriangle();
    return TMapCollisionGrid::kNoGroundHeight;
  }
  return map->checkGround(x, y, z, out);
}

float roofAt(float x, float y, float z, const TCollisionTriangle** out) {
  const TMap* map = TMap::current();
  if (map == nullptr) {
    *out = getNoGroundTriangle();
    return TMapCollisionGrid::kNoRoofHeight;
  }
  return map->checkRoof(x, y, z, out);
}

}  // namespace kumokun_local
}  // namespace

namespace kumol = kumokun_local;

// Loading from the body means this class's own fields already exist: C++ constructs them only
// after the base constructor has returned. The ranges are refreshed from the values just loaded.
KumokunParams::KumokunParams(const char* path) : TMinorEnemyParams(path, false) {
  load();
  refreshRanges();
}

// ---- the spider ---------------------------------------------------------------------------------

Kumokun::Kumokun(const char* name) : TMinorEnemy(name) { mTraceFamily = "enemy8"; }

Kumokun::~Kumokun() = default;

// Null when the manager is of another kind or holds no parameters. Each caller in this class
// therefore carries a fallback value, such as 1000 for the search range or 30 for the flying
// speed.
KumokunParams* Kumokun::getKumoParams() const {
  const auto* spiders = dynamic_cast<const KumokunManager*>(getEnemyManager());
  return spiders != nullptr ? static_cast<KumokunParams*>(spiders->mParams) : nullptr;
}

void Kumokun::init(TActorManagerBase* manager) {
  // The list of its hits first, so that the base's one-hit list is not made and then given back
  // on a stage's solid heap, which cannot take it.
  if (mHitList == nullptr) setupHit(0, kumol::kHitCapacity, 0, 0.0f, 0.0f, 0.0f, 0.0f);
  TGenericEnemy::init(manager);
  createModel();
  mSpine->initNerve(KumokunNerveTurn::get());
  setupHit(kActorKind, kumol::kHitCapacity, kumol::kHitFlags, static_cast<float>(KumokunManager::kAttackRadius),
           static_cast<float>(KumokunManager::kAttackHeight), static_cast<float>(KumokunManager::kDamageRadius),
           static_cast<float>(KumokunManager::kDamageHeight));
  mHitFlags &= ~kHitNoCheck;
  calcBoundRadius();
  mShadowRadius = kShadowRadius;
  mBodyRadius = kBodyRadius;
  mBodyHeight = kHeadHeight;
  mWallRadius = kWallRadius;
  mGroundPoly = getNoGroundTriangle();
  // Must come before buildAreaPlanes, which uses the normal of the surface found here as its up
  // direction.
  attachToSurface();
  if (mAnmSound == nullptr) createAnmSound();
  mAttackMode = 0;
  mArea.reset();
  mAreaCount = 0;
  if (mTracer->mGraph != nullptr) {
    mTracer->mPrevious = -1;
    goToNextGraphNode();
    // On failure the half-made state is dropped. With mArea null the clamp in checkGroundCollision
    // is skipped, and the spider roams without bounds.
    if (!buildAreaPlanes()) {
      mArea.reset();
      mAreaCount = 0;
    }
  }
}

void Kumokun::generateAt(const Vec& point) {
  // The generic appearance's upward speed would stay in every crawl move (only a landing clears
  // it), and the surface would be the one under wherever the spider was made; a spider taken out
  // by its defeat would also resume its dying nerve.
  mPosition = point;
  // attachToSurface changes nothing when it finds no surface, so the surface and orientation of
  // the spider's earlier life have to be cleared first.
  mSurface = nullptr;
  mOrientation = {0.0f, 0.0f, 0.0f, 1.0f};
  attachToSurface();
  mBlockedFrames = 0;
  mHitLock = 0;
  mAttackMode = 0;
  mAnmQueueCount = 0;
  // startDefeat reads this mode, so a value left by an earlier stomp or flight would choose the
  // wrong defeat animation.
  mFallMode = kFallFrozen;
  mSpine->initNerve(KumokunNerveTurn::get());
  TGenericEnemy::generateAt(point);
  // Has to follow the base call, because it undoes the speed and the airborne flag of the generic
  // appearance.
  mVelocity = {0.0f, 0.0f, 0.0f};
  mLiveFlag &= ~LIVE_AIRBORNE;
  trace("generated");
}

// Sorts by the normal's y alone. No surface counts as wall, and there surfaceNormal gives zero, so
// the offsets built from it vanish.
Kumokun::Mode Kumokun::mode() const {
  if (mSurface == nullptr) return Mode::kWall;
  if (mSurface->mNormal.y > kumol::kFloorLimit) return Mode::kFloor;
  if (mSurface->mNormal.y < -kumol::kFloorLimit) return Mode::kCeiling;
  return Mode::kWall;
}

Vec Kumokun::surfaceNormal() const { return mSurface != nullptr ? kumol::toVec(mSurface->mNormal) : Vec{0.0f, 0.0f, 0.0f}; }

// Derives the orientation from the normal alone, so the heading the spider had is lost. A zero
// normal gives the identity.
void Kumokun::alignToSurface() { mOrientation = kumol::rotationFromUp(surfaceNormal()); }

// Tries wall, then roof, then ground, and the first hit wins, so a spider placed in a corner takes
// the wall. mPosition itself is not moved here; the probes settle it during later moves.
void Kumokun::attachToSurface() {
  const Vec p = mPosition;
  Vec at = p;
  if (const TCollisionTriangle* wall = kumol::pushOutOfWalls(&at, kHeadHeight, kWallRadius)) {
    mSurface = wall;
    alignToSurface();
    return;
  }
  const TCollisionTriangle* roof = nullptr;
  // The distance up to the resting height, one unit under the roof. Only a roof from 0 to less
  // than kHeadHeight above the spider is taken.
  const float r = kumol::roofAt(p.x, p.y, p.z, &roof) - 1.0f - p.y;
  if (r >= 0.0f && r < kHeadHeight && kumol::found(roof)) {
    mSurface = roof;
    // A half turn about z, which carries up onto straight down. It is written out because
    // rotationFromUp has no axis to turn about when the normal lies along y.
    mOrientation = {0.0f, 0.0f, 1.0f, kumol::kHalfTurnW};
    return;
  }
  const TCollisionTriangle* ground = nullptr;
  // The search starts kHeadHeight above the point, so ground slightly over it is found too. With
  // ground at 100 the resting height is 101: a spider at 101 attaches, one at 102 does not.
  const float g = kumol::groundAt(p.x, p.y + kHeadHeight, p.z, &ground) + 1.0f;
  if (g + kumol::kGroundSnap >= p.y && kumol::found(ground)) {
    mSurface = ground;
    alignToSurface();
  }
}

// Turns a closed rail into one plane per edge, each holding the edge and the surface's up
// direction. The region kept is where all the planes agree, which makes it convex. Open or null
// rails and a failed allocation return false.
bool Kumokun::buildAreaPlanes() {
  const TRailGraph* rail = mTracer->mGraph;
  if (rail == nullptr || rail->isNullRail() || !rail->isClosed()) return false;
  const std::int32_t n = rail->getNodeCount();
  if (n < 1) return false;
  mArea.reset(new (std::nothrow) AreaPlane[static_cast<std::size_t>(n)]);
  if (mArea == nullptr) return false;
  const Vec up = surfaceNormal();
  for (std::int32_t i = 0; i < n; ++i) {
    Vec a;
    Vec b;
    rail->getNodePosition(i, &a);
    // The last edge runs from the last node back to node 0 and closes the outline.
    rail->getNodePosition(i + 1 < n ? i + 1 : 0, &b);
    Vec normal = kumol::normalisedOrZero(vec3Cross(vec3Sub(b, a), up));
    // Each plane faces the start, so the nodes in order outline the area whichever way they run.
    if (vec3Dot(normal, vec3Sub(mPosition, a)) < 0.0f) normal = kumol::scaled(normal, -1.0f);
    // dot(normal, p) minus this distance is how far p lies inside the edge. For an edge from
    // (0,0,0) to (100,0,0) with up = y, the cross product gives +z; a spider at z = -50 flips it
    // to -z, and its distance comes out as 50.
    mArea[static_cast<std::size_t>(i)] = {normal, vec3Dot(normal, a)};
  }
  mAreaCount = n;
  return true;
}

// ---- hero --------------------------------------------------------------------------------------

bool Kumokun::isCrawling() const {
  const Vec* player = currentPlayerPosition();
  // A ceiling spider down at the player's height, within the slack, is not crawling whatever its
  // nerve, so touchRuvio sends nothing for it.
  if (mode() == Mode::kCeiling && player != nullptr && mPosition.y < player->y + kumol::kCeilingContactSlack) return false;
  const TNerveBase* n = mSpine->getLatestNerve();
  return n == KumokunNerveRunStart::get() || n == KumokunNerveRunLoop::get() || n == KumokunNerveRunEnd::get() ||
         n == KumokunNerveWait::get() || n == KumokunNerveTurn::get();
}

bool Kumokun::isOnPlayerSurface() const {
  // For walls and ceilings the player must also be in a matching status, whereas on a floor the
  // polygons alone decide. The comparison is by normal, so separate surfaces facing the same way
  // pass as well.
  switch (mode()) {
    case Mode::kWall:
      return isPlayerStatusLow168To16C() && kumol::sameSurface(getPlayerWallPolygon(), mSurface);
    case Mode::kCeiling:
      return isPlayerStatusLow147To14A() && kumol::sameSurface(getPlayerRoofPolygon(), mSurface);
    case Mode::kFloor:
      return kumol::sameSurface(getPlayerGroundPolygon(), mSurface);
  }
  return false;
}

bool Kumokun::canSeePlayer() const {
  const Vec* player = currentPlayerPosition();
  if (player == nullptr || !isOnPlayerSurface()) return false;
  // In local axes y is the player's height off the surface, and x and z give the distance along
  // it. One test of band and range therefore serves floor, wall and ceiling alike.
  const Vec local = quatRotate(kumol::conjugate(mOrientation), vec3Sub(*player, mPosition));
  // The band is three times as high on a ceiling.
  const float band = mode() == Mode::kCeiling ? 3.0f * kHeadHeight : kHeadHeight;
  const KumokunParams* params = getKumoParams();
  const float range = params != nullptr ? params->mSearchRange.get() : 1000.0f;
  return std::fabs(local.y) < band && std::sqrt(local.x * local.x + local.z * local.z) < range;
}

void Kumokun::touchRuvio() {
  // A spider that flinches, falls, flies or dies sends no contact message.
  if (isCrawling()) sendPlayerMessage(this, kumol::kMsgContact);
}

// Asks for the reverse of touchRuvio's crawling condition, so a spider that sends contact messages
// never reports itself here.
bool Kumokun::isCarriedLoad(const TNerveBase*) const { return isOnPlayerSurface() && !isCrawling(); }

// ---- animation ---------------------------------------------------------------------------------

bool Kumokun::isCurAnm(const char* name) const {
  return mAnmModel != nullptr && mAnmModel->checkCurAnm(name, kAnmBck);
}

// The queue is a stack: names go in last to play first, and the one playing must lie on top. Names
// beyond the capacity are dropped.
void Kumokun::queueAnm(const char* name) {
  if (mAnmQueueCount < kAnmQueueCapacity) mAnmQueue[mAnmQueueCount++] = name;
}

void Kumokun::playAnm(const char* name) {
  if (mAnmModel == nullptr) return;
  mAnmModel->setBck(name);
  if (mAnmSound != nullptr) setAnmSoundFromBck();
  const TNerveBase* n = mSpine->getCurrentNerve();
  float k = 1.0f;
  // Double speed while attacking or in the fall nerve, but not while dying, even if mAttackMode is
  // still set. With two sixtieths per frame the rate is 1, or 2 when doubled.
  if (n != TMinorEnemyNerveDie::get() && (mAttackMode != 0 || n == KumokunNerveFall::get())) k = 2.0f;
  mAnmModel->setAnmRate(getSixtiethsPerFrame() * 0.5f * k, kAnmBck);
}

const char* const* Kumokun::getAnmSoundTable() const {
  // The plain sounds need both the matching surface kind and an area other than 8. A spider
  // without a surface gets the cave table.
  const bool plain = mSurface != nullptr && mSurface->mKind == kumol::kPlainSoundKind && gApplication.mCurArea != kumol::kCaveSoundArea;
  return plain ? kumol::kPlainSounds : kumol::kCaveSounds;
}

void Kumokun::startDefeat() {
  switch (mFallMode) {
    case kFallDown:
      playAnm(kumol::kAnmDown);
      break;
    case kFallFlying:
      playAnm(kumol::kAnmFlyingDown);
      break;
    default:
      // With no stomp or flight behind the defeat, no new animation is started. The current one is
      // put back to frame 0 and its end set to 1, which all but holds it on its first pose.
      if (Z3DFramePlayer* frames = mAnmModel != nullptr ? mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr) {
        frames->mStart = 0;
        frames->mEnd = 1;
        frames->mLoopStart = 0;
        frames->mFrame = 0.0f;
      }
      break;
  }
}

void Kumokun::control() {
  // The lock counts control calls. hitByWater refuses new hits while it runs, and the hit nerve
  // waits for it to reach zero.
  if (mHitLock > 0) --mHitLock;
  // Advances the queue when an animation ends. For a turn it holds loop and start, with start
  // playing: at its end start is popped and loop plays; when loop ends it is popped and the queue
  // is empty. If the animation playing is not the one on top, something else was started
  // meanwhile, and the rest is discarded.
  if (mAnmQueueCount > 0 && isAnmEnd(kAnmBck)) {
    const char* top = mAnmQueue[--mAnmQueueCount];
    if (isCurAnm(top)) {
      if (mAnmQueueCount > 0) playAnm(mAnmQueue[mAnmQueueCount - 1]);
    } else {
      mAnmQueueCount = 0;
    }
  }
  TMinorEnemy::control();
}

// ---- turning -----------------------------------------------------------------------------------

void Kumokun::startTurn() {
  // Chooses the turn's target and the attack mode together. Seeing the player sets the mode, which
  // triples the turn, changes the run speed and doubles the animation rate; otherwise the turn is
  // random and the mode is cleared.
  const Vec* player = currentPlayerPosition();
  if (player != nullptr && canSeePlayer()) {
    turnTowardLocal(quatRotate(kumol::conjugate(mOrientation), vec3Sub(*player, mPosition)));
    mAttackMode = 1;
    trace("sees-player");
    return;
  }
  // A half angle of 45 to 135 degrees: a turn of 90 to 270 about the local up axis.
  const float h = (gameRandUnit() + 0.5f) * kumol::kPi / 2.0f;
  // Multiplying on the right applies the turn in the spider's own axes, so it stays in the plane
  // of whatever surface it holds.
  mTurnTo = quatMul(mOrientation, {0.0f, std::sin(h), 0.0f, std::cos(h)});
  mTurnFrom = mOrientation;
  mTurnProgress = 0.0f;
  mAttackMode = 0;
}

void Kumokun::turnTowardLocal(const Vec& local) {
  // The height off the surface is dropped, since the spider can only turn within it. A target
  // right at its position gives zero here and ends as no turn.
  const Vec d = kumol::normalisedOrZero(Vec{local.x, 0.0f, local.z});
  // From +z to d about local y: the cross product (0, d.x, 0), the dot product d.z.
  Quaternion turn;
  // Straight behind, d.z is -1 and either way round is equally short, so a fixed half turn is
  // used.
  if (std::fabs(1.0f + d.z) <= kumol::kNoLengthSq) {
    turn = {0.0f, 1.0f, 0.0f, kumol::kHalfTurnW};
  } else {
    // For a target to the local right of the nose, d = (1, 0, 0), atan2 gives 90 degrees and the
    // half angle 45, which turns +z onto +x.
    const float half = std::atan2(d.x, d.z) / 2.0f;
    turn = {0.0f, std::sin(half), 0.0f, std::cos(half)};
  }
  mTurnTo = quatMul(mOrientation, turn);
  mTurnFrom = mOrientation;
  mTurnProgress = 0.0f;
}

bool Kumokun::updateTurn() {
  const KumokunParams* params = getKumoParams();
  const float torque = params != nullptr ? params->mTorqueY.get() : 0.01f;
  // Single precision on purpose: the frame the turn ends on depends on this sum's rounding. A
  // step that is no positive number would never bring it to one: the turn ends at once.
  const float sum = torque > 0.0f ? mTurnProgress + torque * (mAttackMode != 0 ? 3.0f : 1.0f) : 1.0f;
  mTurnProgress = sum < 1.0f ? sum : 1.0f;
  Quaternion q = mTurnFrom;
  quatSlerp(&q, mTurnTo, mTurnProgress);
  // Brought back to unit length, because this orientation is used directly as a rotation and as
  // the start of the next turn.
  mOrientation = kumol::normalisedOrZero(q);
  return sum >= 1.0f;
}

// ---- movement ----------------------------------------------------------------------------------

void Kumokun::executeState() {
  TLiveActor::executeState();
  const TCollisionTriangle* ground = nullptr;
  // Read after the base step, from whatever position it leaves. This is the ground straight below,
  // which for a wall or ceiling spider is not the surface it holds.
  mGroundHeight = kumol::groundAt(mPosition.x, mPosition.y, mPosition.z, &ground);
  mGroundPoly = ground;
}

// The probes return the displacement from `from`, not a point, and set *blocked when the surface
// ends or a wall is in the way.
Vec Kumokun::probeFloor(const Vec& from, const Vec& move, const Vec& n, bool* blocked) const {
  const Vec q = vec3Sub(vec3Add(from, move), kumol::scaled(n, kumol::kProbeReach));
  const TCollisionTriangle* ground = nullptr;
  const float g = kumol::groundAt(q.x, q.y + kHeadHeight, q.z, &ground) + 1.0f;
  // The window is measured from q, 10 under the spider. On flat ground at 100 the spider stands at
  // 101 and q is at 91, so resting heights from about 91 to 121 are accepted: it climbs 20 or
  // sinks 10 in one probe.
  const bool reachable = q.y - kumol::kGroundSnap <= g && g <= q.y + kumol::kStepUp;
  // Out of reach the probe stays where it began, so the spider stops at an edge instead of
  // crawling over it. The wall push below still applies.
  Vec point = reachable ? Vec{q.x, g, q.z} : from;
  const bool wall = kumol::pushOutOfWalls(&point, kHeadHeight, kWallRadius) != nullptr;
  *blocked = !reachable || wall;
  return vec3Sub(point, from);
}

Vec Kumokun::probeCeiling(const Vec& from, const Vec& move, const Vec& n, bool* blocked) const {
  // The normal points down, so this lies half a head height above the spider. The same amount is
  // taken off again below: under a roof at 500 the spider rests half a head height below 499.
  const Vec base = vec3Sub(from, kumol::scaled(n, 0.5f * kHeadHeight));
  const Vec q = vec3Sub(vec3Add(base, move), kumol::scaled(n, kumol::kProbeReach));
  const TCollisionTriangle* roof = nullptr;
  const float r = kumol::roofAt(q.x, q.y - kHeadHeight, q.z, &roof) - 1.0f;
  const bool hold = r - q.y < kHeadHeight || q.y > r - kumol::kGroundSnap;
  Vec point = hold ? Vec{q.x, r, q.z} : base;
  const bool wall = kumol::pushOutOfWalls(&point, kHeadHeight, kWallRadius) != nullptr;
  point = vec3Add(point, kumol::scaled(n, 0.5f * kHeadHeight));
  *blocked = !hold || wall;
  return vec3Sub(point, from);
}

Vec Kumokun::probeWall(const Vec& from, const Vec& move, const Vec& n, bool* blocked) const {
  // Starts 100 off the wall, moves there, reaches 10 back toward the wall, and finally removes the
  // 100, so a step on an uneven wall is not begun inside it.
  const Vec c = vec3Add(from, kumol::scaled(n, kumol::kWallStandOff));
  Vec w = vec3Add(c, move);
  const TCollisionTriangle* ground = nullptr;
  const float g = kumol::groundAt(w.x, w.y + kHeadHeight, w.z, &ground) + 1.0f + kHeadHeight;
  const bool floorTooClose = w.y <= g + kumol::kGroundSnap;
  // Near the floor the probe is held one head height plus 1 above the ground and reported as
  // blocked, which keeps a wall spider from crawling into the floor.
  if (floorTooClose) w.y = g;
  Vec point = vec3Sub(w, kumol::scaled(n, kumol::kProbeReach));
  const bool wall = kumol::pushOutOfWalls(&point, kHeadHeight, kWallRadius) != nullptr;
  // No wall within reach means the wall ends there. The move is cancelled by going back to the
  // starting point.
  if (!wall) point = c;
  point = vec3Sub(point, kumol::scaled(n, kumol::kWallStandOff));
  *blocked = !wall || floorTooClose;
  return vec3Sub(point, from);
}

void Kumokun::checkGroundCollision() {
  // A flying spider holds no surface, so the crawling probes below would have nothing to follow.
  if (mSpine->getLatestNerve() == KumokunNerveFly::get()) {
    checkFallCollision();
    return;
  }
  const Vec n = surfaceNormal();
  const Vec move = vec3Add(mFrameMove, mVelocity);
  const Vec u = kumol::normalisedOrZero(move);
  const Vec p = mPosition;
  bool blockedAhead = false;
  bool blockedHere = false;
  Vec ahead;
  Vec here;
  // Every mode probes twice, once ahead along the move and once at the spider, and both must
  // succeed for a free step.
  switch (mode()) {
    case Mode::kFloor:
      ahead = probeFloor(vec3Add(p, kumol::scaled(u, kumol::kProbeAhead)), move, n, &blockedAhead);
      here = probeFloor(p, move, n, &blockedHere);
      break;
    case Mode::kCeiling:
      ahead = probeCeiling(vec3Add(p, kumol::scaled(u, kumol::kProbeAhead)), move, n, &blockedAhead);
      here = probeCeiling(p, move, n, &blockedHere);
      break;
    case Mode::kWall:
      ahead = probeWall(vec3Add(p, kumol::scaled(u, 0.5f * kHeadHeight)), move, n, &blockedAhead);
      here = probeWall(p, move, n, &blockedHere);
      break;
  }
  // The probe ahead adds only its move along the surface: its step onto the surface is the one
  // the probe here makes, and taking both would put the spider as far beyond the surface as it
  // was short of it, back and forth every frame.
  ahead = vec3Sub(ahead, kumol::scaled(n, vec3Dot(ahead, n)));
  bool blocked = blockedAhead || blockedHere;
  if (mArea != nullptr) {
    // c is where the step would end. It is carried through the loop, so each plane sees the pushes
    // of those before it.
    Vec c = vec3Add(p, vec3Add(ahead, here));
    for (std::int32_t i = 0; i < mAreaCount; ++i) {
      const AreaPlane& plane = mArea[static_cast<std::size_t>(i)];
      // Positive when c is less than kWallRadius inside the edge; the missing distance is added
      // along the inward normal. At 10 short, the step gains 10 and counts as blocked.
      const float push = kWallRadius - (vec3Dot(plane.mNormal, c) - plane.mDistance);
      if (push <= 0.0f) continue;
      c = vec3Add(c, kumol::scaled(plane.mNormal, push));
      here = vec3Add(here, kumol::scaled(plane.mNormal, push));
      blocked = true;
    }
  }
  // Counts blocked frames in a row, and one free frame starts it over. The run loop gives up past
  // kBlockedLimit, so a brief bump does not end a run.
  mBlockedFrames = blocked ? mBlockedFrames + 1 : 0;
  // Both displacements add up, so on open flat floor a wanted move of 3 becomes a step of 6. When
  // only the probe ahead is blocked by an edge, the spider still moves by the 3 of the other.
  mFrameMove = vec3Add(ahead, here);
}

// ---- the fall ----------------------------------------------------------------------------------

void Kumokun::startFly() {
  // Launches along the normal, so a ceiling spider goes down and a wall spider outward.
  const KumokunParams* params = getKumoParams();
  const float speed = params != nullptr ? params->mFlySpeed.get() : 30.0f;
  const Vec n = kumol::normalisedOrZero(surfaceNormal());
  mVelocity = kumol::scaled(n, speed);
  // The crawl uses the same counter, and its blocked frames would otherwise pass for a landing.
  mBlockedFrames = 0;
  // Lifts the spider a head height off the surface it leaves, to put distance between it and the
  // contact tests of the next check. Without a surface the normal is zero, and it neither moves
  // nor gains speed.
  mPosition = vec3Add(mPosition, kumol::scaled(surfaceNormal(), kHeadHeight));
}

void Kumokun::checkFallCollision() {
  const Vec t = vec3Add(mPosition, vec3Add(mFrameMove, mVelocity));
  float height = t.y;
  const TCollisionTriangle* roof = nullptr;
  const float r = kumol::roofAt(t.x, t.y, t.z, &roof) - 1.0f;
  // Contact means the roof's resting height lies less than a head height above the target; the
  // height is then set to it before the ground is looked for.
  const bool roofContact = r - t.y >= 0.0f && r - t.y < kHeadHeight && kumol::found(roof);
  if (roofContact) {
    mVelocity = {0.0f, 0.0f, 0.0f};
    mLiveFlag &= ~LIVE_AIRBORNE;
    height = r;
  }
  const TCollisionTriangle* ground = nullptr;
  const float g = kumol::groundAt(t.x, height + kHeadHeight, t.z, &ground) + 1.0f;
  const bool groundContact = height <= g + kumol::kGroundSnap && kumol::found(ground);
  if (groundContact) {
    mVelocity = {0.0f, 0.0f, 0.0f};
    mLiveFlag &= ~LIVE_AIRBORNE;
    height = g;
  } else {
    // Also reached after a roof contact without ground, so the flag cleared above is set again and
    // the spider stays airborne.
    mLiveFlag |= LIVE_AIRBORNE;
  }
  Vec at = {t.x, height, t.z};
  const TCollisionTriangle* wall = kumol::pushOutOfWalls(&at, kHeadHeight, mBodyRadius);
  if (roofContact || groundContact || wall != nullptr) {
    ++mBlockedFrames;
    // The surface changes only once contact has lasted more than kBlockedLimit frames. Roof goes
    // before ground and ground before wall.
    if (mBlockedFrames > kBlockedLimit) mSurface = roofContact ? roof : (!groundContact ? wall : ground);
  } else {
    mBlockedFrames = 0;
  }
  mFrameMove = vec3Sub(at, mPosition);
}

bool Kumokun::checkLanded() {
  // Two ways to land: more than kBlockedLimit contact frames in a row, or any contact once the
  // flight itself is older than that many steps. Early on, a single touch near the surface just
  // left does not end the flight.
  if (mBlockedFrames <= kBlockedLimit && (mBlockedFrames <= 0 || mSpine->getStep() <= kBlockedLimit)) return false;
  alignToSurface();
  return true;
}

void Kumokun::setModelBaseMtx() {
  // While something holds the spider, the base class places the model.
  if (holderActor() != nullptr) {
    TGenericEnemy::setModelBaseMtx();
    return;
  }
  if (mAnmModel == nullptr || mAnmModel->mModel == nullptr) return;
  Z3DModelInstance* model = mAnmModel->mModel;
  // Against a wall or ceiling the model alone is sunk 30 toward the surface; the position used for
  // collision is unchanged.
  const Vec d = mode() == Mode::kFloor ? Vec{0.0f, 0.0f, 0.0f} : kumol::scaled(surfaceNormal(), -kumol::kModelInset);
  MTXMakeFromQuaternion(model->mBaseMatrix, &mOrientation);
  // The translation has to be written after the rotation has filled the matrix.
  model->mBaseMatrix[0][3] = mPosition.x + d.x;
  model->mBaseMatrix[1][3] = mPosition.y + d.y;
  model->mBaseMatrix[2][3] = mPosition.z + d.z;
  model->mScale = mScale;
  // The trail is bound only during flight, to the model's own matrix, and so follows the spider. A
  // failed emit is simply skipped.
  if (mSpine->getCurrentNerve() != KumokunNerveFly::get() || gParticleManager == nullptr) return;
  ZPAParticleEmitter* trail = gParticleManager->emitAndBindToMtxPos(kFlyParticle, model->mBaseMatrix, 1, this);
  if (trail == nullptr) return;
  trail->mGlobalScale = {1.5f, 1.5f, 1.5f};
  trail->mEmitterScale = {1.5f, 1.5f, 1.5f};
  trail->mGlobalPrmColour.a = 128;
}

// ---- messages ----------------------------------------------------------------------------------

void Kumokun::startFall() {
  // The stack is cleared first so that no nerve queued by the crawl is left waiting behind the
  // fall.
  mSpine->clearStack();
  mSpine->setNerve(KumokunNerveFall::get());
  trace("drop-off");
}

// The outcome depends on the surface: a floor spider is defeated on the spot, a ceiling spider
// drops, and a wall spider ignores the message and returns false.
bool Kumokun::onMessage1() {
  switch (mode()) {
    case Mode::kFloor:
      // Set before the dying nerve is started, because startDefeat picks the flattened animation
      // by it.
      mFallMode = kFallDown;
      restartDie(mSpine->getDefaultNerve());
      trace("stomped");
      return true;
    case Mode::kCeiling:
      startFall();
      return true;
    case Mode::kWall:
      break;
  }
  return false;
}

bool Kumokun::onMessage12() {
  // Knocks the spider loose only when the player is on a wall or ceiling other than the spider's.
  // A ceiling spider falls if the player is on a wall, since the normals differ, but not if both
  // are on the same ceiling.
  if (isPlayerStatusLow168To16C() && !kumol::sameSurface(getPlayerWallPolygon(), mSurface)) {
    startFall();
    return true;
  }
  if (isPlayerStatusLow147To14A() && !kumol::sameSurface(getPlayerRoofPolygon(), mSurface)) {
    startFall();
    return true;
  }
  return false;
}

bool Kumokun::receiveMessage(HitActor* sender, std::uint32_t message) {
  // A dead spider, which includes a spare not yet brought into play, answers no message at all.
  if ((mLiveFlag & LIVE_DEAD) != 0) return false;
  switch (message) {
    case kumol::kMsgStomp:
      // Only a floor spider can be stomped; message 1 does the same to it.
      return mode() == Mode::kFloor && onMessage1();
    case kumol::kMsgFromAbove:
      return onMessage1();
    case kumol::kMsgAttack12:
      return onMessage12();
    default:
      return TMinorEnemy::receiveMessage(sender, message);
  }
}

void Kumokun::hitByWater(HitActor*) {
  if (mHitLock > 0) return;
  // A spider on its way down or out keeps going: a flinch would leave it hanging in the air or
  // bring a defeated one back.
  const TNerveBase* n = mSpine->getCurrentNerve();
  if (n == TMinorEnemyNerveDie::get() || n == KumokunNerveFall::get() || n == KumokunNerveFly::get()) return;
  // Sets how long the flinch lasts as well as how long further water is ignored.
  mHitLock = kHitLockFrames;
  mSpine->clearStack();
  mSpine->setNerve(KumokunNerveHit::get());
  trace("water-hit");
}

// ---- manager ------------------------------------------------------------------------------------

KumokunManager::KumokunManager(const char* name) : TMinorEnemyManager(name) {}

KumokunManager::~KumokunManager() { resetParams(); }

// Overwrites whatever the parameter file gave, so the sizes agree with those init hands to
// setupHit.
void KumokunManager::fixHitSizes(KumokunParams& params) {
  params.mSLAttackRadius.set(kAttackRadius);
  params.mSLAttackHeight.set(kAttackHeight);
  params.mSLDamageRadius.set(kDamageRadius);
  params.mSLDamageHeight.set(kDamageHeight);
}

void KumokunManager::load(ZSPInputStream& stream) {
  // Made before the base load, which then finds the parameters in place; an object already present
  // is kept. If the allocation fails mParams stays null, and the spiders use their fallbacks.
  if (mParams == nullptr) {
    auto* params = new (std::nothrow) KumokunParams(kParamsPath);
    if (params != nullptr) fixHitSizes(*params);
    mParams = params;
  }
  TMinorEnemyManager::load(stream);
}

void KumokunManager::makeModelDataList() {
  // The row with the null name ends the table.
  static const ModelRow kModels[] = {{kumol::kModel, kumol::kModelLoadFlags, 0}, {nullptr, 0, 0}};
  initModelDataList(kModels);
}

TGenericEnemy* KumokunManager::createEnemy() {
  // A spare waits dead until something brings it into play (generateAt); placed spiders start alive.
  Kumokun* spider = makeWhole<Kumokun>();
  // Creation may fail; the null is passed on to the caller.
  if (spider != nullptr) spider->mLiveFlag |= TLiveActor::LIVE_DEAD;
  return spider;
}

// ---- nerves -------------------------------------------------------------------------------------

bool KumokunNerveRunStart::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("run-start");
    e.playAnm(kumol::kAnmRunStart);
  }
  // The queue must be empty too, since an animation that ends with names still queued is about to
  // be followed by another.
  if (e.mAnmQueueCount == 0 && e.isAnmEnd(kAnmBck)) return kumol::pushNext(spine, KumokunNerveRunLoop::get());
  return false;
}

bool KumokunNerveRunLoop::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("run-loop");
    // Frames blocked before this run would otherwise count toward ending it.
    e.mBlockedFrames = 0;
    e.playAnm(kumol::kAnmRunLoop);
  }
  const KumokunParams* params = e.getKumoParams();
  const float speed = params == nullptr ? 1.0f : (e.mAttackMode != 0 ? params->mAttackSpeed.get() : params->mMarchSpeed.get());
  // Local +z is the nose, so the rotated vector points along whatever surface the spider holds.
  // This is only the wanted step; checkGroundCollision adjusts it.
  e.mFrameMove = kumol::scaled(quatRotate(e.mOrientation, {0.0f, 0.0f, 1.0f}), speed);
  const std::int32_t march = params != nullptr ? params->mMarchTimer.get() : 600;
  // Even when blocked or out of time, the run goes on until the animation reports its end, so the
  // legs do not snap. With a timer of 600 the earliest end by time is step 601.
  if ((e.mBlockedFrames > Kumokun::kBlockedLimit || spine->getStep() > march) && e.isAnmEnd(kAnmBck)) {
    e.trace(e.mBlockedFrames > Kumokun::kBlockedLimit ? "run-blocked" : "run-over");
    return kumol::pushNext(spine, KumokunNerveRunEnd::get());
  }
  return false;
}

bool KumokunNerveRunEnd::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("run-end");
    e.playAnm(kumol::kAnmRunEnd);
  }
  return e.isAnmEnd(kAnmBck) ? kumol::pushNext(spine, KumokunNerveWait::get()) : false;
}

bool KumokunNerveWait::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("wait");
    // Cleared before playAnm, which would otherwise play the wait at the attack's double rate.
    e.mAttackMode = 0;
    e.playAnm(kumol::kAnmWait);
  }
  // Seeing the player cuts the wait short at any step, while the timer also needs the animation to
  // be over.
  if (e.canSeePlayer()) return kumol::pushNext(spine, KumokunNerveTurn::get());
  const KumokunParams* params = e.getKumoParams();
  const std::int32_t wait = params != nullptr ? params->mWaitTimer.get() : 180;
  if (e.isAnmEnd(kAnmBck) && spine->getStep() > wait) return kumol::pushNext(spine, KumokunNerveTurn::get());
  return false;
}

bool KumokunNerveTurn::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("turn");
    // Must run before the animations are chosen, because it decides mAttackMode: an attacking turn
    // skips the start animation and goes straight to the loop.
    e.startTurn();
    if (e.mAttackMode != 0) {
      e.queueAnm(kumol::kAnmTurnLoop);
      e.playAnm(kumol::kAnmTurnLoop);
    } else {
      e.queueAnm(kumol::kAnmTurnLoop);
      e.queueAnm(kumol::kAnmTurnStart);
      e.playAnm(kumol::kAnmTurnStart);
    }
  }
  // updateTurn keeps returning true after the turn is complete, so the earlier state is kept to
  // log the end just once.
  const bool wasDone = e.mTurnProgress >= 1.0f;
  const bool done = e.updateTurn();
  if (done && !wasDone) e.trace("turn-done");
  if (!done || !e.isAnmEnd(kAnmBck)) return false;
  // The end animation is put in after the loop, and this nerve stays until that is over as well;
  // only then does the run begin.
  if (e.isCurAnm(kumol::kAnmTurnLoop)) {
    e.playAnm(kumol::kAnmTurnEnd);
    return false;
  }
  return kumol::pushNext(spine, KumokunNerveRunStart::get());
}

bool KumokunNerveHit::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("hit");
    // The nerve broken off may have left names queued, which would get mixed up with the flinch.
    e.clearAnmQueue();
    // A spider already flinching joins the loop directly, and one in the loop carries on
    // undisturbed. From any other animation the start plays first, then the loop.
    if (e.isCurAnm(kumol::kAnmHitEnd) || e.isCurAnm(kumol::kAnmHitStart)) {
      e.playAnm(kumol::kAnmHitLoop);
    } else if (!e.isCurAnm(kumol::kAnmHitLoop)) {
      e.queueAnm(kumol::kAnmHitLoop);
      e.queueAnm(kumol::kAnmHitStart);
      e.playAnm(kumol::kAnmHitStart);
    }
  }
  // The length of the flinch comes from the lock set in hitByWater, not from the animation.
  return e.mHitLock == 0 ? kumol::pushNext(spine, KumokunNerveHitEnd::get()) : false;
}

bool KumokunNerveHitEnd::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("hit-end");
    e.playAnm(kumol::kAnmHitEnd);
  }
  return e.isAnmEnd(kAnmBck) ? kumol::pushNext(spine, KumokunNerveTurn::get()) : false;
}

bool KumokunNerveFall::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("fall");
    e.queueAnm(kumol::kAnmHitStart);
    e.playAnm(kumol::kAnmHitStart);
  }
  // The queued name is the one playing; control pops it at its end, and the spider lets go only
  // after this struggle.
  if (e.mAnmQueueCount == 0 && e.isAnmEnd(kAnmBck)) return kumol::pushNext(spine, KumokunNerveFly::get());
  return false;
}

bool KumokunNerveFly::execute(TSpineBase* spine) const {
  Kumokun& e = kumol::spiderOf(spine);
  if (spine->getStep() == 0) {
    e.traceNerve("fly");
    e.playAnm(kumol::kAnmFlyingLoop);
    e.startFly();
  }
  const bool landed = e.checkLanded();
  // The step limit ends a flight that meets nothing, so a spider over a gap does not fall for
  // ever.
  if (!landed && spine->getStep() < Kumokun::kLongestFlight) return false;
  e.trace(landed ? "landed" : "flight-over");
  // Landed or timed out, the spider is defeated. The mode is set first so that startDefeat plays
  // the flying-down animation.
  e.mFallMode = Kumokun::kFallFlying;
  return kumol::pushNext(spine, TMinorEnemyNerveDie::get());
}
