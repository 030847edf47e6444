/*
 * Moves a platform along a rail and handles its halts, riders and vanishing. Loading finds the
 * rail by name and sets a tracer on it; each frame then refreshes the rider, advances any vanish,
 * moves towards the tracer's current node and, on arrival, picks the next one. Straight legs add a
 * step to mFrameMove and snap mPosition on arrival, while a curve adds the difference to its next
 * point. Rail access goes through usableGraph, so a platform without a usable rail stays where it
 * is. Resets return to the placement saved before the rail could move the platform.
 */
#include "MapObj/RailObj.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "System/RuvDirector.h"
#include "Zscene/ZSGViewObj.h"
#include "port/route.h"

namespace {

// Frames from a distance at a speed, truncated; a count that does not fit (a speed of 0, or no
// number) is the largest one, so the safety stop never fires early.
std::int32_t framesFor(float distance, float speed) {
  const float n = distance / speed;
  // The negated test sends NaN to 0 along with negative results. Otherwise the fraction is
  // dropped: 101 units at speed 2 give 50 frames.
  if (!(n >= 0.0f)) return 0;
  // This bound is the largest float below 2^31; converting a float past the int range would be
  // undefined.
  if (!(n < 2147483520.0f)) return 0x7FFFFFFF;
  return static_cast<std::int32_t>(n);
}

}  // namespace

MapObjRailBase::MapObjRailBase(const char* name) : MapObjBase(name) {}

// The platform owns its tracer but not the graph the tracer walks.
MapObjRailBase::~MapObjRailBase() { delete mRailTracer; }

void MapObjRailBase::trace(const char* what) const {
  port::trace_object("mapobj6", what, reinterpret_cast<const std::uint8_t*>(mName),
                     mName != nullptr ? std::strlen(mName) : 0, {mPosition.x, mPosition.y, mPosition.z});
}

void MapObjRailBase::loadExtra(ZSPInputStream& stream) {
  mFieldsRefused = nullptr;
  if (!readRailName(stream, mRailName, sizeof mRailName, &mFieldsRefused)) return;
  // Saved before attachToRail, which can overwrite mPosition with a node of a curved rail.
  mPlacedPos = mPosition;
  mPlacedRot = mRotation;
  mPlacedScale = mScale;
  mPlaced = true;
  attachToRail(gConductor != nullptr ? gConductor->getGraphByName(mRailName) : nullptr);
}

void MapObjRailBase::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  if (mRecordRefused) return;
  // loadExtra returns nothing, so a refusal reaches this point through mFieldsRefused.
  if (mFieldsRefused != nullptr) {
    refuseMapObjRecord(*this, mFieldsRefused);
    return;
  }
  trace(usableGraph() != nullptr ? (isHalted() ? "attach-halted" : "attach") : "no-rail");
}

void MapObjRailBase::initMapObj() {
  MapObjBase::initMapObj();
  // A curved rail moves the platform onto its node; its resets go back to the scene's placement.
  if (mPlaced) {
    mInitialPos = mPlacedPos;
    mInitialRot = mPlacedRot;
    mInitialScale = mPlacedScale;
  }
  mHitFlags &= ~kHitNoCheck;
  if (mAnmModel != nullptr) mAnmModel->setLightSet(2);
}

// A non-null result also means that mRailTracer exists and mCurrent is in range, which callers
// rely on when they use both without further checks.
TRailGraph* MapObjRailBase::usableGraph() const {
  TRailGraph* graph = mRailTracer != nullptr ? mRailTracer->mGraph : nullptr;
  if (graph == nullptr || graph->isNullRail()) return nullptr;
  const std::int32_t node = mRailTracer->mCurrent;
  return node >= 0 && node < graph->getNodeCount() ? graph : nullptr;
}

std::uint32_t MapObjRailBase::currentNodeFlags() const {
  const TRailGraph* graph = usableGraph();
  return graph != nullptr ? graph->getNodeFlags(mRailTracer->mCurrent) : 0;
}

void MapObjRailBase::attachToRail(TRailGraph* graph) {
  delete mRailTracer;
  mRailTracer = new (std::nothrow) TRailGraphTracer;
  if (mRailTracer == nullptr) return;
  mRailTracer->setGraph(graph);
  if (graph == nullptr || graph->isNullRail()) return;
  // On a straight rail this nearest node is the first target, and the platform travels to it from
  // its placement. A curve instead starts on the node and aims for the one after.
  mRailTracer->setTo(graph->findNearestNode(mPosition, kRailAnyNode));
  if (usableGraph() == nullptr) return;
  if (const TRailSpline* spline = graph->getSpline()) {
    const std::int32_t start = mRailTracer->mCurrent;
    graph->getNodePosition(start, &mPosition);
    // The curve's parameter at the start node: a closed curve has one point before node 0.
    mRailTracer->mSplineParam = spline->getKnot(spline->mClosed ? start + 1 : start);
    mRailTracer->moveTo(graph->getNearestNextNode(start, mRailTracer->mPrevious, kRailAnyNode));
  }
  if ((currentNodeFlags() & kNodeStartHalted) != 0) mRailFlags |= kRailHalted;
  calcFramesToNode(mSpeed);
}

std::int32_t MapObjRailBase::calcFramesToNode(float speed) {
  const TRailGraph* graph = usableGraph();
  if (graph == nullptr) return mFramesToNode;
  Vec node;
  graph->getNodePosition(mRailTracer->mCurrent, &node);
  const float dx = node.x - mPosition.x, dy = node.y - mPosition.y, dz = node.z - mPosition.z;
  mFramesToNode = framesFor(std::sqrt(dx * dx + dy * dy + dz * dz), speed);
  return mFramesToNode;
}

void MapObjRailBase::addMove(const Vec& d) {
  mFrameMove.x += d.x;
  mFrameMove.y += d.y;
  mFrameMove.z += d.z;
}

bool MapObjRailBase::moveAlongRail(float speed) {
  const TRailGraph* graph = usableGraph();
  if (graph == nullptr) return false;
  if (const TRailSpline* spline = graph->getSpline()) {
    const bool passed = mRailTracer->traceSpline(mRailTracer->calcSplineSpeed(speed));
    Vec point, dir;
    spline->getPointAndDir(mRailTracer->mSplineParam, &point, &dir);
    // The curve gives a position, not a step, so the move is the difference from where the
    // platform stands.
    addMove({point.x - mPosition.x, point.y - mPosition.y, point.z - mPosition.z});
    mRotation = dir;
    if (passed) onNodeReached();
    if (mFramesToNode > 0) --mFramesToNode;
    return passed;
  }
  Vec node;
  graph->getNodePosition(mRailTracer->mCurrent, &node);
  Vec d = {node.x - mPosition.x, node.y - mPosition.y, node.z - mPosition.z};
  const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
  // At speed 2 arrival counts from under about 2.83 units away, so a full step does not carry the
  // platform past the node. A frame count of 0 forces the arrival even from farther off.
  if (d2 < 2.0f * speed * speed || mFramesToNode == 0) {
    onNodeReached();
    mPosition = node;
    return true;
  }
  const float length = std::sqrt(d2);
  addMove({d.x / length * speed, d.y / length * speed, d.z / length * speed});
  if (mFramesToNode > 0) --mFramesToNode;
  return false;
}

void MapObjRailBase::advanceToNextNode(float speed) {
  const TRailGraph* graph = usableGraph();
  if (graph == nullptr) return;
  // The tracer moves first, because the frame count measures the distance to its current node.
  mRailTracer->moveTo(graph->getNearestNextNode(mRailTracer->mCurrent, mRailTracer->mPrevious, kRailAnyNode));
  calcFramesToNode(speed);
}

void MapObjRailBase::onNodeReached() {
  const std::uint32_t flags = currentNodeFlags();
  // The halt stops movement from the next step on. The tracer still advances after this arrival,
  // so a later start heads for the next node.
  if ((flags & kNodeHalt) != 0 && !isHalted()) {
    mRailFlags |= kRailHalted;
    trace("halt");
  }
  if ((flags & kNodeVanish) != 0) {
    if (mVanishState != kVanishOut) trace("vanish");
    mVanishTimer = kVanishFrames;
    mVanishState = kVanishOut;
  }
}

std::uint32_t MapObjRailBase::updateRider() {
  const bool riding = isPlayerOnObj(*this);
  const std::uint32_t before = mRailFlags;
  if ((mRailFlags & kRailRidden) != 0) {
    // Only a new landing clears a halt. If the platform halts while already ridden, the player
    // must leave it and land again to start it.
    if (!riding) mRailFlags &= ~kRailRidden;
  } else if (riding) {
    const std::uint32_t status = getPlayerStatus();
    if ((status & kLandingStatus) != 0 && (status & kNoStartStatus) == 0) {
      if (isHalted()) trace("start");
      mRailFlags = (mRailFlags | kRailRidden) & ~kRailHalted;
    }
  }
  // Frame by frame while ridden (and on the frame the rider leaves): where the platform stands
  // before this frame's move, beside the player's own trace.
  if (((before | mRailFlags) & kRailRidden) != 0 && port::trace_family_on("mapobj6")) {
    char hex[2 * 24 + 1] = {};
    for (std::size_t i = 0; mName != nullptr && mName[i] != '\0' && i < 24; ++i)
      std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned char>(mName[i]));
    // The name is written as hex, at most 24 bytes of it, so any byte in it stays printable.
    port::trace_family("mapobj6", "step %d rail %s ridden %u halted %u at %.9g %.9g %.9g", directorCalcStep(), hex, (mRailFlags & kRailRidden) != 0 ? 1u : 0u,
                        isHalted() ? 1u : 0u, mPosition.x, mPosition.y, mPosition.z);
  }
  return mRailFlags & kRailRidden;
}

std::int32_t MapObjRailBase::updateVanish() {
  const TRuvDirector* director = TRuvDirector::current();
  // Blinking follows the director's tick in groups of four. Ticks 16 to 19 give q = 4, hidden at
  // both rates; 20 to 31 are visible at the slow rate, but at the fast rate 24 to 27 are hidden
  // too. Without a director q is 0 and the platform is hidden.
  const std::int32_t q = (director != nullptr ? static_cast<std::int32_t>(director->mTick) : 0) / 4;
  switch (mVanishState) {
  case kVanishOut:
    if (mVanishTimer > 0) {
      --mVanishTimer;
      if (mVanishTimer >= kFastBlinkFrames) mVisible = q > 0 && q % 4 != 0 ? 1 : 0;
      else mVisible = q > 0 && q % 2 != 0 ? 1 : 0;
      return 1;
    }
    resetToStart();
    return 0;
  case kVanishReappear:
    if (mVanishTimer <= kVanishFrames - 1) {
      ++mVanishTimer;
      return 1;
    }
    mVanishState = kVanishNone;
    mVanishTimer = kVanishFrames;
    mVisible = 1;
    trace("appear");
    return 0;
  default:
    return 0;
  }
}

void MapObjRailBase::resetToStart() {
  mPosition = mInitialPos;
  mRotation = mInitialRot;
  mScale = mInitialScale;
  mVanishState = kVanishNone;
  mVanishTimer = kVanishFrames;
  mVisible = 1;
  // The search starts from mPosition, so the position must be restored first.
  if (const TRailGraph* graph = usableGraph()) mRailTracer->setTo(graph->findNearestNode(mPosition, kRailAnyNode));
  trace("reset");
  // The vanish state is cleared before this call, so a halt or vanish flag on the start node takes
  // effect afresh.
  onNodeReached();
}

// NormalLift and RailBlock call MapObjBase::executeState instead of this one, so a step added here
// does not reach them.
void MapObjRailBase::executeState() {
  MapObjBase::executeState();
  updateRider();
  if (updateVanish() != 0 || isHalted()) return;
  if (!moveAlongRail(mSpeed)) return;
  onNodeReached();
  advanceToNextNode(mSpeed);
}

void MapObjRailBase::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassEntry) != 0 && mVisible == 0) passFlags &= ~static_cast<std::uint32_t>(kZSGPassEntry);
  MapObjBase::perform(passFlags, context);
}

void MapObjRailBase::placementMatrix(Mtx out) const {
  const Vec o = collisionOrigin();
  makeSRTMtx(out, o.x, o.y, o.z, mRotation.x, mRotation.y, mRotation.z, mScale.x, mScale.y, mScale.z);
}

void MapObjRailBase::placeBodyAtModel() {
  if (mCollision == nullptr || mCollision->mActive == nullptr) return;
  TCollisionBody* body = mCollision->mActive;
  body->mFlags &= static_cast<std::uint16_t>(~(0x8000u | 0x4000u));
  Mtx m;
  // This call is virtual, so a rail block's body takes its turned matrix.
  placementMatrix(m);
  body->setMatrix(m);
}

void MapObjRailBase::updateBinder() {
  // Returning early leaves the body at the matrix it last took.
  if (!activeBodyRegistered() || mVanishTimer == 0) return;
  if ((mMapObjFlags & kFlagCollisionWhileTouched) != 0 && mHitCount == 0) return;
  placeBodyAtModel();
}
