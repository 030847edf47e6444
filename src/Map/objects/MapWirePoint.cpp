/*
 * Turns a place in the stage into a place on a wire and keeps an actor on that wire. setToWireAt
 * stores a wire index, and the instance methods look the wire up again through getWire, so no wire
 * pointer is held between calls. The wire itself projects a position to a parameter and turns a
 * parameter back into a point. Without a wire the queries give neutral results, so setToWireAt has
 * to succeed before their answers mean anything.
 */
#include "Map/objects/MapWirePoint.h"

#include <cmath>

#include "Map/objects/MapWire.h"
#include "Strategic/liveactor/LiveActor.h"

namespace {

// Squared lengths at most this are no direction.
constexpr float kWirePointTinySq = 3.8146973e-6f;
constexpr float kWirePointAirGap = 0.05f;

}  // namespace

TMapWirePoint::~TMapWirePoint() = default;

bool TMapWirePoint::setToWireAt(const Vec& point) {
  mWireIndex = findWireCube(point);
  const TMapWire* wire = getWire();
  if (wire == nullptr) {
    // A volume without a built wire (the manager ran out of room) serves nothing either.
    mWireIndex = -1;
    return false;
  }
  const Vec d = {wire->mEnd.x - wire->mStart.x, wire->mEnd.y - wire->mStart.y, wire->mEnd.z - wire->mStart.z};
  const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
  // The limit compares squares, so it stands for a length of about 0.00195. Without it a wire of
  // no length would divide by zero.
  if (lengthSq <= kWirePointTinySq) {
    mWireDir = {0.0f, 0.0f, 0.0f};
  } else {
    const float inv = 1.0f / std::sqrt(lengthSq);
    mWireDir = {d.x * inv, d.y * inv, d.z * inv};
  }
  return true;
}

void TMapWirePoint::check(TLiveActor* actor) { checkGround(actor); }

void TMapWirePoint::checkGround(TLiveActor* actor) const {
  const TMapWire* wire = getWire();
  if (wire == nullptr || actor == nullptr) return;
  const Vec p = {actor->mPosition.x + actor->mFrameMove.x + actor->mVelocity.x,
                 actor->mPosition.y + actor->mFrameMove.y + actor->mVelocity.y,
                 actor->mPosition.z + actor->mFrameMove.z + actor->mVelocity.z};
  Vec w;
  wire->getPositionAt(wire->projectPoint(p), &w);
  // With w at the current position the displacement below becomes zero, so a NaN from the
  // projection never reaches the actor.
  if (std::isnan(w.x) || std::isnan(w.y) || std::isnan(w.z)) w = actor->mPosition;
  if (p.y > w.y + kWirePointAirGap) {
    actor->mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  } else {
    actor->mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
  }
  // This replaces the frame's displacement and is measured from the unmoved position, so position
  // plus mFrameMove gives exactly w.
  actor->mFrameMove = {w.x - actor->mPosition.x, w.y - actor->mPosition.y, w.z - actor->mPosition.z};
}

void TMapWirePoint::getPointOnWire(Vec* out, const Vec& point) const {
  const TMapWire* wire = getWire();
  if (wire == nullptr) {
    *out = point;
    return;
  }
  wire->getPositionAt(wire->projectPoint(point), out);
}

void TMapWirePoint::stepAlongWire(Vec* out, const Vec& point, float step) const {
  const TMapWire* wire = getWire();
  if (wire == nullptr) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  const float t = wire->projectPoint(point);
  float t0 = t;
  float t1 = t + kStepParam * step;
  // At the end the step leads to, the wire's clamp would shorten the step to nothing: measure it on
  // the piece behind the point instead.
  if ((step < 0.0f && t <= kStepParam) || (step > 0.0f && t >= 1.0f - kStepParam)) {
    // For step 1 at t = 0.995 the samples are 0.985 and 0.995 instead of 0.995 and a clamped 1.
    // The difference still points the way of the step.
    t0 = t - kStepParam * step;
    t1 = t;
  }
  Vec a, b;
  wire->getPositionAt(t0, &a);
  wire->getPositionAt(t1, &b);
  *out = {b.x - a.x, b.y - a.y, b.z - a.z};
}

float TMapWirePoint::getParamOf(const Vec& point) const {
  const TMapWire* wire = getWire();
  return wire != nullptr ? wire->projectPoint(point) : 0.0f;
}

void TMapWirePoint::getPositionAt(Vec* out, float param) const {
  const TMapWire* wire = getWire();
  if (wire != nullptr) wire->getPositionAt(param, out);
}

TMapWire* TMapWirePoint::getWire() const {
  const MapWireManager* manager = MapWireManager::instance();
  return manager != nullptr ? manager->wireAt(mWireIndex) : nullptr;
}

bool TMapWirePoint::isAtWireEnd(const Vec& point, float direction) const {
  if (getWire() == nullptr) return false;
  // With a positive direction 0.99 counts, being 0.01 from the end, and 0.98 does not. A direction
  // of zero asks about the start.
  return std::fabs(getParamOf(point) - endParamFor(direction)) < kEndTolerance;
}

bool TMapWirePoint::hasWireAt(const Vec& point) { return findWireCube(point) != -1; }
