/*
 * Turns a feeder's scene record into enemies appearing in the stage. Loading copies the graph and
 * manager names into the feed, and the conductor resolves them later, so those objects need not
 * exist while the record is read. The generator counts down in perform and the one-shot generator
 * waits for receiveMessage, but both end in TEnemyFeed::launchAt, which takes a reusable enemy,
 * gives it the rail and throws it. Both register raw pointers to themselves with the conductor, so
 * their destructors must withdraw them.
 */
#include "Enemy/Generator.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/RailGraph.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/ActorKinds.h"
#include "Strategic/MathHelpers.h"
#include "System/NameRefGen.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace {

// An owned copy of a record's name (null when the memory cannot be had).
char* copyName(const char* name) {
  const std::size_t length = std::strlen(name);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy != nullptr) std::memcpy(copy, name, length + 1);
  return copy;
}


// The graph name then the manager name, both kept; false (nothing kept) when either is cut short
// or too long.
bool readFeedNames(ZSPInputStream& stream, TEnemyFeed& feed) {
  // Both names are read into local buffers before anything is allocated, so a bad second name
  // leaves the feed untouched.
  char graph[TGenericEnemy::kMaxRecordName];
  char manager[TGenericEnemy::kMaxRecordName];
  if (stream.hasError() || !readEnemyRecordName(stream, graph, sizeof graph) ||
      !readEnemyRecordName(stream, manager, sizeof manager)) {
    return false;
  }
  feed.mGraphName = copyName(graph);
  feed.mManagerName = copyName(manager);
  return true;
}

void refuseFeedRecord(const char* kind, const TNameRef& object) {
  OSPrintReport("[enemy] %s %s: the scene record ends early or names a rail or manager of more than %u bytes; it "
                "feeds no enemies\n",
                kind, object.mName != nullptr ? object.mName : "?", static_cast<unsigned>(TGenericEnemy::kMaxRecordName - 1));
}

}  // namespace

Vec rotateByDegrees(const Vec& rotation, const Vec& local) {
  Mtx r;
  makeRotMtxDeg(r, rotation.x, rotation.y, rotation.z);
  Vec out;
  MTXTransformVector(r, &local, &out);
  return out;
}

void traceEnemyFeed(const char* what, const TNameRef& feeder, const TGenericEnemy& enemy, const Vec& velocity) {
  if (!port::trace_family_on("enemy4")) return;
  // Two hex digits for each of at most 32 name bytes, plus the terminator. Each snprintf writes a
  // null after its pair, which the next pair overwrites; a longer name is cut at 32 bytes.
  char hex[2 * 32 + 1] = {};
  for (std::size_t i = 0; feeder.mName != nullptr && feeder.mName[i] != '\0' && i < 32; ++i)
    std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned char>(feeder.mName[i]));
  port::trace_family("enemy4", "%s by %s enemy %u at %.9g %.9g %.9g vel %.9g %.9g %.9g", what, hex,
                     static_cast<unsigned>(enemy.mManagerIndex), enemy.mPosition.x, enemy.mPosition.y,
                     enemy.mPosition.z, velocity.x, velocity.y, velocity.z);
}

TEnemyFeed::~TEnemyFeed() { forgetNames(); }

// The pointers are nulled after the delete because a refused load calls this and the destructor
// calls it again. The manager and graph are not owned and are just dropped.
void TEnemyFeed::forgetNames() {
  delete[] mManagerName;
  delete[] mGraphName;
  mManagerName = mGraphName = nullptr;
  mManager = nullptr;
  mGraph = nullptr;
}

EnemyManager* TEnemyFeed::findManager() {
  // A failed lookup is not remembered: the pointer stays null and the next call searches again. An
  // object of that name that is no EnemyManager also counts as not found.
  if (mManager == nullptr && mManagerName != nullptr && gConductor != nullptr)
    mManager = dynamic_cast<EnemyManager*>(gConductor->findManagerByName(mManagerName));
  return mManager;
}

TRailGraph* TEnemyFeed::findGraph() {
  if (mGraph == nullptr && mGraphName != nullptr && gConductor != nullptr) mGraph = gConductor->getGraphByName(mGraphName);
  return mGraph;
}

TGenericEnemy* TEnemyFeed::launchAt(const Vec& point, const Vec& rotation) {
  const EnemyManager* manager = findManager();
  TGenericEnemy* enemy = manager != nullptr ? manager->getReusableEnemy() : nullptr;
  if (enemy == nullptr) return nullptr;
  // The graph must be set before generateAtWithPose, whose reset picks the enemy's first rail node
  // from it.
  enemy->mTracer->setGraph(findGraph());
  const Vec velocity = rotateByDegrees(rotation, {0.0f, TGenerator::kLaunchSpeed, 0.0f});
  enemy->generateAtWithPose(point, {0.0f, 0.0f, 0.0f}, enemy->mScale, velocity);
  return enemy;
}

TGenerator::~TGenerator() {
  if (gConductor != nullptr) gConductor->forget(this);
}

void TGenerator::load(ZSPInputStream& stream) {
  TViewObj::load(stream);
  // Braced initialisers are evaluated left to right, so x, y and z are read in stream order; a
  // call with function arguments would not promise that.
  mPosition = {ZSGReadF32(stream), ZSGReadF32(stream), ZSGReadF32(stream)};
  mRotation = {ZSGReadF32(stream), ZSGReadF32(stream), ZSGReadF32(stream)};
  // The scale has no use here but must be read to keep the stream in step with the fields after
  // it.
  for (int i = 0; i < 3; ++i) ZSGReadF32(stream);  // scale
  skipEnemyRecordString(stream);                                // character
  // Each pair takes at least six bytes, so a count past the record's end stops at its end.
  const std::uint32_t pairs = ZSGReadU32(stream);
  for (std::uint32_t i = 0; i < pairs && !stream.hasError(); ++i) {
    ZSGReadU32(stream);
    skipEnemyRecordString(stream);
  }
  if (!readFeedNames(stream, mFeed)) {
    refuseFeedRecord("generator", *this);
    return;
  }
  mInterval = ZSGReadS32(stream);
  if (stream.hasError()) {
    refuseFeedRecord("generator", *this);
    // The names were already stored, so they are let go: perform may still count down, but
    // launchAt then finds no manager.
    mFeed.forgetNames();
    mInterval = 1;
    return;
  }
  // The random start spreads generators of equal interval over time. With interval 100 and a draw
  // of 0.5 the countdown is 50, and the first launch comes on the 50th movement pass.
  mCountdown = static_cast<std::int32_t>(gameRandUnit() * static_cast<float>(mInterval));
  if (gConductor != nullptr) gConductor->registerGenerator(this);
}

void TGenerator::perform(std::uint32_t passFlags, TGfxContext&) {
  if ((passFlags & 0x1) == 0) return;
  // In 64 bits: a countdown at the lowest s32 steps below it without wrapping.
  const std::int64_t next = static_cast<std::int64_t>(mCountdown) - 1;
  // Reloading takes a pass of its own. With interval 2 the countdown goes 0 (launch), 2, 1, 0
  // (launch), three passes a cycle. Interval 0 falls through and tries a launch on every pass; a
  // negative interval reloads and returns each time, so it never launches.
  if (next < 0) {
    mCountdown = mInterval;
    if (mInterval != 0) return;
  } else {
    mCountdown = static_cast<std::int32_t>(next);
    if (mCountdown != 0) return;
  }
  if (TGenericEnemy* enemy = mFeed.launchAt(mPosition, mRotation)) traceEnemyFeed("generate", *this, *enemy, enemy->mVelocity);
}

TOneShotGenerator::~TOneShotGenerator() {
  if (gConductor != nullptr) gConductor->forget(this);
}

void TOneShotGenerator::load(ZSPInputStream& stream) {
  HitActor::load(stream);
  if (!readFeedNames(stream, mFeed)) {
    refuseFeedRecord("one-shot generator", *this);
    mArmed = 0;
  }
}

void TOneShotGenerator::afterLoad() {
  HitActor::afterLoad();
  // An actor that already has its hit list is left alone, so a repeated call does not join the
  // enemy group or register twice.
  if (mHitList != nullptr) return;
  mFeed.findManager();
  mFeed.findGraph();
  setupHit(kKind, 1, 0x80000000u, kRadius, kHeight, kRadius, kHeight);
  mHitFlags &= ~static_cast<std::uint32_t>(kHitNoCheck);
  if (TViewObjPtrListT* group = findSceneEnemyGroup()) group->append(this);
  if (gConductor != nullptr) gConductor->registerOtherObj(this);
}

bool TOneShotGenerator::receiveMessage(HitActor* sender, std::uint32_t) {
  if (sender == nullptr || sender->mActorKind != kActorKindWaterDrop) return false;
  if (mArmed != 0) {
    if (TGenericEnemy* enemy = mFeed.launchAt(mPosition, mRotation)) traceEnemyFeed("release", *this, *enemy, enemy->mVelocity);
    mArmed = 0;
  }
  return true;
}

TNameRef* makeGenerator(const char* defaultName) { return new (std::nothrow) TGenerator(defaultName); }
TNameRef* makeOneShotGenerator(const char* defaultName) { return new (std::nothrow) TOneShotGenerator(defaultName); }
