/*
 * Moves a cloud platform along a rail and gives it its soft feel. executeState advances the ride
 * blend, the stretch, the node wait and the rail step in that order; onNodeReached supplies the
 * wait and hitByWater the widening time. placementMatrix and setModelBaseMtx each build a pose
 * from the same sink and stretch values, so a change to one must be made in both.
 */
#include "MapObj/RideCloud.h"

#include <algorithm>
#include <new>

#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Player/RuvioAccess.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "port/route.h"

namespace {

void traceCloud(const char* what, const RideCloud& cloud) { traceMapObj("mapobj5", what, cloud); }

}  // namespace

RideCloud::RideCloud(const char* name) : MapObjRailBase(name) {}

void RideCloud::loadExtra(ZSPInputStream& stream) {
  MapObjRailBase::loadExtra(stream);
  if (mFieldsRefused != nullptr) return;
  std::uint8_t a[3] = {}, b[3] = {};
  if (!readCloudColours(stream, a, b, &mFieldsRefused)) return;
  // Both colours are stored only after a full read, so a refused record keeps the zero defaults.
  mColourA = {a[0], a[1], a[2], 255};
  mColourB = {b[0], b[1], b[2], 255};
}

void RideCloud::load(ZSPInputStream& stream) {
  MapObjRailBase::load(stream);
  if (mRecordRefused) return;
  Z3DModelInstance* model = mapObjModel(*this);
  if (model != nullptr && model->mModel != nullptr && model->mModel->mMaterialCount > 0)
    setMatTevColor2CB(model, 0, 1, &mColourA, 2, &mColourB);
  mLiveFlag = (mLiveFlag | LIVE_NO_SHADOW) & ~static_cast<std::uint32_t>(LIVE_SHADOW_ALWAYS);
}

void RideCloud::initMapObj() {
  MapObjRailBase::initMapObj();
  // Kept unscaled because perform rewrites mShadowRadius from it; scaling mShadowRadius in place
  // would compound on each pass.
  mShadowRadius0 = mShadowRadius;
}

bool RideCloud::hitByWater(HitActor*) {
  if (mStretchFrames == 0) traceCloud("cloud-widen", *this);
  mStretchFrames = std::min(mStretchFrames + kWaterFrames, kMaxStretchFrames);
  return true;
}

void RideCloud::onNodeReached() {
  MapObjRailBase::onNodeReached();
  if ((currentNodeFlags() & kNodeWait) == 0) return;
  const TRailGraph* graph = usableGraph();
  // executeState uses up one unit per call before the cloud moves again, so 30 holds it for 30
  // calls; calls cut short by vanishing or halting do not count.
  mWait = graph->getNode(mRailTracer->mCurrent).mNode->mValueA;
  if (mWait != 0) traceCloud("cloud-wait", *this);
}

void RideCloud::executeState() {
  MapObjBase::executeState();
  if (mCollision != nullptr && mCollision->mActive != nullptr) {
    const bool rising = gPlayerVelocityY != nullptr && *gPlayerVelocityY > 0.0f;
    mCollision->mActive->setTriangleKind(rising ? kPassKind : 0);
  }
  // Sampled before updateRider so the trace fires only when the answer changes.
  const bool wasRidden = (mRailFlags & kRailRidden) != 0;
  const bool ridden = updateRider() != 0;
  if (ridden != wasRidden) traceCloud(ridden ? "cloud-ridden" : "cloud-left", *this);
  const float blend = mRideBlend;
  // Going from 0 to 1 takes 67 calls at 0.015 each, and the same back.
  mRideBlend = std::clamp(mRideBlend + (ridden ? kRideStep : -kRideStep), 0.0f, 1.0f);
  if (mRideBlend != blend)
    port::trace_family("mapobj5", "cloud %s blend %.9g sink %.9g y %.9g ridden %d", mName, mRideBlend, sinkOffset(),
                       mPosition.y, ridden ? 1 : 0);
  float step = -kStretchStep;
  // Growing from 1 to 3 at 0.005 a call takes 400 calls, so a full counter of 600 holds the widest
  // size for about 200 before the cloud shrinks.
  if (mStretchFrames >= 1) {
    --mStretchFrames;
    step = kStretchStep;
  }
  mStretch.x = std::clamp(mStretch.x + step, 1.0f, kMaxStretch);
  mStretch.z = std::clamp(mStretch.z + step, 1.0f, kMaxStretch);
  mDamageRadius = mStretch.x * mScale.x * kDamageRadius;
  mDamageHeight = kDamageHeight;
  calcBoundRadius();
  // The sinking and stretching above go on during a vanish or halt; only the wait and the travel
  // stop.
  if (updateVanish() != 0 || isHalted()) return;
  if (mWait > 0) {
    --mWait;
    return;
  }
  if (!moveAlongRail(mRailSpeed)) return;
  if (const TRailGraph* graph = usableGraph())
    mRailTracer->moveTo(graph->getNearestNextNode(mRailTracer->mCurrent, mRailTracer->mPrevious, kRailAnyNode));
  // The speed of the link ahead is the node's it heads for.
  if (const TRailGraph* graph = usableGraph()) {
    const TRailNode* next = graph->getNode(mRailTracer->mCurrent).mNode;
    // Node values are hundredths: 350 gives a speed of 3.5, and 0xFFFF leaves the speed as it was.
    if (next->mValueB != kKeep) mRailSpeed = static_cast<float>(next->mValueB) * 0.01f;
  }
  calcFramesToNode(mRailSpeed);
}

// The slopes at both ends are zero, so the cloud eases in and out; blend 0.5 gives -40.
float RideCloud::sinkOffset() const { return ZMathHermite(mRideBlend, 0.0f, 0.0f, 0.0f, 1.0f, -kSinkDepth, 0.0f); }

void RideCloud::placementMatrix(Mtx out) const {
  makeSRTMtx(out, mPosition.x, mPosition.y + sinkOffset(), mPosition.z, mRotation.x, mRotation.y, mRotation.z,
             mScale.x * mStretch.x, mScale.y * mStretch.y, mScale.z * mStretch.z);
}

void RideCloud::setModelBaseMtx() {
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr) return;
  makeRotMtxDeg(model->mBaseMatrix, mRotation.x, mRotation.y, mRotation.z);
  model->mBaseMatrix[0][3] = mPosition.x;
  model->mBaseMatrix[1][3] = mPosition.y + sinkOffset();
  model->mBaseMatrix[2][3] = mPosition.z;
  model->mScale = {mScale.x * mStretch.x, mScale.y * mStretch.y, mScale.z * mStretch.z};
}

void RideCloud::updateBinder() {
  if (!activeBodyRegistered()) return;
  placeBodyAtModel();
}

void RideCloud::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassViewCalc) != 0) mShadowRadius = mShadowRadius0 * mScale.x;
  MapObjRailBase::perform(passFlags, context);
}

TNameRef* makeRideCloud(const char* name) { return new (std::nothrow) RideCloud(name); }
