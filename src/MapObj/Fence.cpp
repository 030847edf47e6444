// The fences: collision bodies chosen by model and tilt, the punches that shake and flip them, the
// water fences' swing and the rail fence's slide, stop, fall and return.
#include "MapObj/Fence.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Enemy/Conductor.h"
#include "Map/CollisionBody.h"
#include "MapObj/AnimsByName.h"
#include "MapObj/HitForwarder.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os.h"
#include "port/route.h"

namespace fenceobj {

// 地形オブジェメッセンジャー, オブジェクトグループ
constexpr char kMessengerName[] =
    "\x92\x6E\x8C\x60\x83\x49\x83\x75\x83\x57\x83\x46\x83\x81\x83\x62\x83\x5A\x83\x93\x83\x57\x83\x83\x81\x5B";
constexpr char kObjectGroup[] = "\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4E\x83\x67\x83\x4F\x83\x8B\x81\x5B\x83\x76";
constexpr float kRadToDeg = 57.29578f;

// Text past 47 characters is cut by snprintf, so a long `kind` shortens the trace and cannot
// overrun the buffer.
void traceState(const MapObjBase& object, const char* kind) {
  char what[48];
  std::snprintf(what, sizeof what, "%s-state-%u", kind, static_cast<unsigned>(object.mState));
  traceMapObj("mapobj6", what, object);
}

// Degrees into [0, 360).
float wrap360(float degrees) {
  // fmod keeps the sign of its input, so -90 stays -90 and becomes 270 on the next line. A tiny
  // negative value can round up to exactly 360 there, which the last line turns into 0.
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  return d >= 360.0f ? 0.0f : d;
}

// Degrees into [-180, 180).
float wrap180(float degrees) {
  // The shift by 180 before the fmod and back after it moves the seam: 270 gives 450, then 90,
  // then -90. 180 itself comes out as -180.
  float d = std::fmod(degrees + 180.0f, 360.0f);
  if (d < 0.0f) d += 360.0f;
  return d - 180.0f;
}

}  // namespace fenceobj

using fenceobj::traceState;

// ---- Shared -----------------------------------------------------------------------------------------

void FenceBase::initMapObj() {
  // FenceRevolve::initCollision reads this flag to name its inner panel, so it has to be known
  // before collision is set up. The word may stand anywhere in the model name.
  mBamboo = mMapObjName != nullptr && std::strstr(mMapObjName, "bamboo") != nullptr ? 1 : 0;
  MapObjBase::initMapObj();
}

void FenceBase::makeObjAppeared() {
  MapObjBase::makeObjAppeared();
  // Only a fence whose record brings no collision data needs this. mActive is null when the named
  // file failed to load, and then there is nothing to place.
  if (mObjData != nullptr && mObjData->collision == nullptr && mCollision != nullptr && mCollision->mActive != nullptr)
    updateCollisionMtx();
}

bool FenceBase::isUprightWithin(float limit) const {
  return std::fabs(mRotation.x) < limit && std::fabs(mRotation.z) < limit;
}

// The first call decides the body. After a failed load the empty list stays in mCollision, so a
// later call returns at once instead of trying again, and users of the body must test mActive as
// well.
void FenceBase::initNamedBody(const char* file, std::uint32_t kind) {
  if (mCollision != nullptr) return;
  mCollision = new (std::nothrow) TCollisionBodyList(1, "mapObj", this);
  if (mCollision == nullptr) return;
  if (mCollision->addFromFile(file, kind, "mapObj") == 0) return;
  mCollision->setActive(0);
  updateCollisionMtx();
}

// ---- Fence ------------------------------------------------------------------------------------------

const char* Fence::bodyFileFor(const char* model, float rotX, float rotZ) {
  // The limit is exclusive: a tilt of 0.5 degrees is upright, 1.0 already takes the flat body. A
  // null model name falls through to the normal size.
  const bool upright = std::fabs(rotX) < 1.0f && std::fabs(rotZ) < 1.0f;
  if (model != nullptr && std::strcmp(model, "fence3x3") == 0) return upright ? "fence_half_v_tool" : "fence_half_h_tool";
  return upright ? "fence_normal_v_tool" : "fence_h_tool";
}

void Fence::initCollision() { initNamedBody(bodyFileFor(mMapObjName, mRotation.x, mRotation.z), kBodyFixed); }

// A punch plays the shake and leaves mState alone, so it can be repeated at will. Other messages
// keep the base's handling.
bool Fence::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kMsgHit) return MapObjBase::receiveMessage(sender, message);
  startAnimsByName(mAnmModel, "fence_normal_shake");
  traceMapObj("mapobj6", "fence-shake", *this);
  return true;
}

// ---- Revolving fence --------------------------------------------------------------------------------

void FenceRevolve::initCollision() {
  initNamedBody(isUprightWithin(1.0f) ? "fence_revolve_outer_v_tool" : "fence_revolve_outer_h_tool", kBodyFixed);
  // The panel is a by-product of setting up collision; this test keeps a second call from making
  // another one in the same place.
  if (mInner != nullptr) return;
  const char* innerName = mBamboo != 0 ? "bambooFence_revolve_inner" : "fence_revolve_inner";
  mInner = makeMapObjByName(innerName, mPosition, mRotation, {1.0f, 1.0f, 1.0f});
  if (mInner == nullptr) {
    OSPrintReport("[mapobj] %s: its inner panel %s could not be made; the frame stands alone\n",
                  mMapObjName != nullptr ? mMapObjName : "(unnamed)", innerName);
    return;
  }
  mInner->appear();
}

// The punch is not passed on to the panel, which only shakes along with the frame. It flips when
// its own receiveMessage gets the hit.
bool FenceRevolve::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kMsgHit) return MapObjBase::receiveMessage(sender, message);
  startAnimsByName(mAnmModel, "fence_revolve_outer_shake");
  if (mInner != nullptr) startAnimsByName(mInner->mAnmModel, "fence_revolve_inner_shake");
  traceMapObj("mapobj6", "revolve-shake", *this);
  return true;
}

// ---- Inner panel ------------------------------------------------------------------------------------

void FenceInner::initMapObj() {
  FenceBase::initMapObj();
  // mVertical chooses between turning by matrix (upright) and rolling by animation (flat). While
  // it is still 0, placeBody does nothing, so it must be set before the call below.
  mVertical = isUprightWithin(1.0f) ? 1 : 0;
  placeBody();
}

void FenceInner::makeObjAppeared() {
  FenceBase::makeObjAppeared();
  // Comes after the base, which may have placed the body by the general placement; the upright
  // panel needs the matrix with its current turn.
  placeBody();
}

void FenceInner::initCollision() {
  // The limit here is 80 degrees, while mVertical uses 1. A panel tilted by 45 degrees therefore
  // gets the v body but still flips by animation.
  initNamedBody(isUprightWithin(80.0f) ? "fence_revolve_inner_v_tool" : "fence_revolve_inner_h_tool", kBodyMoving);
}

std::uint16_t FenceInner::uprightHitState(std::uint16_t state, float angle, std::uint32_t* sound) {
  const float a = fenceobj::wrap180(angle);
  // The two ranges lie half a turn apart, so 45 and -135 give the same direction. The borders
  // -180, -90, 0 and 90 count as the other way.
  const bool oneWay = (a > -180.0f && a < -90.0f) || (a > 0.0f && a < 90.0f);
  *sound = oneWay ? kSoundOneWay : kSoundOtherWay;
  const std::uint16_t pick = oneWay ? kStateTurnHome : kStateTurnHomeBack;
  // Relies on the enum order: each turn from the front is numbered one below its counterpart from
  // the back. At 45 degrees, state 1 gives 4 - 1 = 3 (kStateTurnUp) and state 2 gives 4
  // (kStateTurnHome); at 135 degrees they give 5 and 6.
  return static_cast<std::uint16_t>(state == kStateRestFront ? pick - 1 : pick);
}

// Unlike the other fences, the panel answers false to every other message without asking the base.
bool FenceInner::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != kMsgHit) return false;
  if (mVertical != 0) {
    // A panel already turning keeps the way it was sent.
    if (mState != kStateRestFront && mState != kStateRestBack) return false;
    if (sender == nullptr) return false;
    // The angle is 0 towards +z and grows towards +x: a sender 100 away on both axes is at 45
    // degrees.
    const float heading =
        std::atan2(sender->mPosition.x - mPosition.x, sender->mPosition.z - mPosition.z) * fenceobj::kRadToDeg;
    std::uint32_t sound = 0;
    mState = uprightHitState(mState, heading + mInitialRot.y, &sound);
    startMapObjSoundAt(sound, mPosition);
    traceState(*this, "inner");
    return true;
  }
  // A flat panel ignores where the sender stands, so a null sender is accepted here. The state
  // alone picks the roll: from the back it goes home, from the front it goes over.
  if (mState == kStateRestBack) {
    startMapObjSoundAt(kSoundOtherWay, mPosition);
    mState = kStateTurnHome;
    startAnimsByName(mAnmModel, "fence_revolve_inner_roll_up");
  } else if (mState == kStateRestFront) {
    startMapObjSoundAt(kSoundOneWay, mPosition);
    mState = kStateTurnUp;
    startAnimsByName(mAnmModel, "fence_revolve_inner_roll_down");
  } else {
    return false;
  }
  // stepFlat freezes the animation at the end of each roll, so it must be released here or the new
  // roll would not play.
  mMapObjFlags &= ~kFlagAnimFrozen;
  traceState(*this, "inner");
  return true;
}

void FenceInner::executeState() {
  MapObjBase::executeState();
  // Taken after the base has run, so the trace below reports only changes made by the two step
  // methods. The start of a turn is traced by receiveMessage.
  const std::uint16_t before = mState;
  if (mVertical != 0) {
    stepUpright();
  } else {
    stepFlat();
  }
  if (mState != before) traceState(*this, "inner");
}

void FenceInner::stepUpright() {
  switch (mState) {
    case kStateTurnUp:
      mFlipAngle += kFlipStep;
      // The test is strict: 45 steps of 4 reach exactly 180, and the 46th goes past it and is
      // pulled back. The other three turns also take 46 passes.
      if (mFlipAngle > 180.0f) {
        mFlipAngle = 180.0f;
        mState = kStateRestBack;
      }
      break;
    case kStateTurnHome:
      mFlipAngle += kFlipStep;
      if (mFlipAngle > 360.0f) {
        mFlipAngle = 0.0f;
        mState = kStateRestFront;
      }
      break;
    case kStateTurnDown:
      mFlipAngle -= kFlipStep;
      if (mFlipAngle < -180.0f) {
        // Stored as +180, not -180, because both ways home start from there: kStateTurnHome climbs
        // to 360 and kStateTurnHomeBack falls to 0. From -180 the latter would end on its first
        // pass.
        mFlipAngle = 180.0f;
        mState = kStateRestBack;
      }
      break;
    case kStateTurnHomeBack:
      mFlipAngle -= kFlipStep;
      if (mFlipAngle < 0.0f) {
        mFlipAngle = 0.0f;
        mState = kStateRestFront;
      }
      break;
    default:
      break;
  }
  // Built from the initial rotation each pass, so no rounding error piles up in mRotation.y, and
  // the body follows the model in the same pass.
  mRotation.y = mInitialRot.y + mFlipAngle;
  placeBody();
}

void FenceInner::stepFlat() {
  // Depends on the four turning states being numbered without a gap, 3 to 6.
  if (mState < kStateTurnUp || mState > kStateTurnHomeBack) return;
  // Without a model there is no animation to wait for: the roll is over at once.
  const bool ends = mAnmModel == nullptr || mAnmModel->willAnmEnd(kAnmBck, nullptr);
  if (!ends) return;
  // Up and down both end at the back, the two home turns at the front.
  mState = mState == kStateTurnUp || mState == kStateTurnDown ? kStateRestBack : kStateRestFront;
  if (mAnmModel != nullptr) {
    // Either roll ends with the animation rewound to frame 0 and stopped. The pose is calculated
    // before the freeze flag is set, so the resting panel shows that frame.
    mAnmModel->setAnmRate(0.0f, kAnmBck);
    if (Z3DFramePlayer* frame = mAnmModel->getAnmFrameCtrl(kAnmBck)) frame->mFrame = 0.0f;
    mAnmModel->calc();
  }
  mMapObjFlags |= kFlagAnimFrozen;
}

void FenceInner::panelMtx(Mtx out) const {
  // Only the y rotation enters, so a small x or z tilt of an upright panel is dropped. The model
  // and the body share this matrix and must stay in step.
  makeRotTransMtx(out, mPosition.x, mPosition.y - mYOffset, mPosition.z, 0, degToAngle16(mRotation.y), 0);
}

void FenceInner::setModelBaseMtx() {
  if (mVertical == 0) return MapObjBase::setModelBaseMtx();
  Mtx m;
  panelMtx(m);
  setModelMtx(m);
}

void FenceInner::placeBody() {
  if (mVertical == 0) return;
  setModelBaseMtx();
  // The model matrix above is set even without a body; this test guards the use of
  // mCollision->mActive below.
  if (!activeBodyRegistered()) return;
  Mtx m;
  panelMtx(m);
  mCollision->mActive->setMatrix(m);
}

void FenceInner::updateBinder() {
  // The upright panel's body turns with it (placeBody); the base would only carry it along.
  // TODO: with the hero on the ride creature near the panel the body is placed from the model matrix
  // before the base's update; the ride creature does not exist yet (the player never rides).
  if (mVertical != 0) return;
  MapObjBase::updateBinder();
}

// ---- Water fences -----------------------------------------------------------------------------------

void FenceWater::initMapObj() {
  FenceBase::initMapObj();
  // Without an actor kind in the data no messenger is made, and a repeated call keeps the first
  // one.
  if (mObjData == nullptr || mObjData->actorKind == 0 || mMessenger != nullptr) return;
  mMessenger = new (std::nothrow) HitForwarder(fenceobj::kMessengerName);
  if (mMessenger == nullptr) return;
  mMessenger->mOwner = this;
  mMessenger->mActorKind = mActorKind;
  mMessenger->setupHit(mActorKind, 1, 0, 0.0f, 0.0f, kMessengerRadius, kMessengerHeight);
  mMessenger->mHitFlags |= kHitNoAttack;
  // FenceWaterH keeps this place, 150 below its origin; FenceWaterV moves the messenger to its
  // swinging end in placePose.
  mMessenger->mPosition = {mPosition.x, mPosition.y - 150.0f, mPosition.z};
  if (auto* group = dynamic_cast<TViewObjPtrListT*>(
          TNameRefFactory::searchRoot(TNameRef::hashName(fenceobj::kObjectGroup), fenceobj::kObjectGroup)))
    group->append(mMessenger);
}

bool FenceWater::hitByWater(HitActor*) {
  // Swung out it waits for its time; water does not hold it out longer.
  if (mState == kStateOut) return true;
  // The angle is left as it is, so water on a closing fence turns it round where it stands: from
  // -45 the next pass gives -47.1.
  mSpinSpeed = kOpenSpeed;
  if (mSpinSpeed > 0.0f) startSpin();
  return true;
}

void FenceWater::startSpin() {
  startMapObjSoundAt(kOpenSound, mPosition);
  mState = kStateOpening;
  traceState(*this, "water-fence");
}

void FenceWater::stopSpin() {
  mSpinSpeed = 0.0f;
  mSpinAngle = 0.0f;
  mState = kStateRest;
}

void FenceWater::executeState() {
  MapObjBase::executeState();
  switch (mState) {
    case kStateOpening:
      // Opening takes 43 passes, since 42 steps of 2.1 reach only -88.2. The overshoot is cut to
      // -90, from where closing takes 30 passes at 3 degrees.
      mSpinAngle -= mSpinSpeed;
      if (mSpinAngle <= kOutAngle) {
        mSpinAngle = kOutAngle;
        mSpinSpeed = 0.0f;
        mState = kStateOut;
        mTimer = kOutFrames;
        traceState(*this, "water-fence");
      }
      break;
    case kStateOut:
      // This method only sets and tests mTimer; it does not count it down.
      if (mTimer <= 0) {
        startMapObjSoundAt(kCloseSound, mPosition);
        mSpinSpeed = kCloseSpeed;
        mState = kStateClosing;
        traceState(*this, "water-fence");
      }
      break;
    case kStateClosing:
      mSpinAngle += mSpinSpeed;
      if (mSpinAngle >= 0.0f) {
        // The virtual call lets FenceWaterH put its resting body back as well.
        stopSpin();
        traceState(*this, "water-fence");
      }
      break;
    default:
      break;
  }
  // Runs in every state, also at rest, so rotation and messenger always follow from mSpinAngle.
  placePose();
}

void FenceWaterH::startSpin() {
  FenceWater::startSpin();
  // Body 1 stays in use while the fence opens, waits and closes; stopSpin returns to body 0.
  setCollision(1);
}

void FenceWaterH::stopSpin() {
  FenceWater::stopSpin();
  setCollision(0);
}

void FenceWaterH::placePose() {
  // The swing goes negative, so a fence with initial z of 0 stands at 270 when fully out.
  mRotation.z = fenceobj::wrap360(mInitialRot.z + mSpinAngle);
  setModelBaseMtx();
  if (mMessenger != nullptr) mMessenger->mPosition = {mPosition.x, mPosition.y - 150.0f, mPosition.z};
}

void FenceWaterH::setModelBaseMtx() {
  // About y, then the spin about z: the fence swings in its own plane whatever way it faces.
  Mtx y, z, m;
  makeRotTransMtx(y, 0.0f, 0.0f, 0.0f, 0, degToAngle16(mRotation.y), 0);
  makeRotTransMtx(z, 0.0f, 0.0f, 0.0f, 0, 0, degToAngle16(mRotation.z));
  MTXMultiplyMatrix(y, z, m);
  // Both factors were built without translation, so the position can simply be written in
  // afterwards. The x rotation is not used.
  m[0][3] = mPosition.x;
  m[1][3] = mPosition.y;
  m[2][3] = mPosition.z;
  setModelMtx(m);
}

// The messenger sits 500 out along the fence's turned x axis. At yaw 0 that is x + 500; at 270,
// fully out from there, cosine is 0 and sine -1, giving z + 500.
void FenceWaterV::placePose() {
  mRotation.y = fenceobj::wrap360(mInitialRot.y + mSpinAngle);
  const std::int16_t yaw = degToAngle16(mRotation.y);
  if (mMessenger != nullptr)
    mMessenger->mPosition = {mPosition.x + kMessengerReach * ZMathCosS16(yaw), mPosition.y,
                             mPosition.z - kMessengerReach * ZMathSinS16(yaw)};
}

// ---- Rail fence -------------------------------------------------------------------------------------

RailFence::RailFence(const char* name) : MapObjBase(name) {}

void RailFence::load(ZSPInputStream& stream) {
  MapObjBase::load(stream);
  // A refused record ends the load here, before the rail name is read. The name follows the base's
  // data in the stream, so the order of the two reads is fixed.
  if (mRecordRefused) return;
  char rail[kRailNameBytes + 1];
  const char* why = nullptr;
  if (!readRailName(stream, rail, sizeof rail, &why)) {
    refuseMapObjRecord(*this, why);
    return;
  }
  TRailGraph* graph = gConductor != nullptr ? gConductor->getGraphByName(rail) : nullptr;
  // Only a graph passing all three tests reaches the tracer, so the later code need not check for
  // empty rails. mPosition is not changed here; the first slide leads to the chosen node.
  if (graph != nullptr && !graph->isNullRail() && graph->getNodeCount() > 0) {
    mRailTracer.setGraph(graph);
    mRailTracer.setTo(graph->findNearestNode(mPosition, 0xFFFFFFFFu));
  } else {
    OSPrintReport("[mapobj] %s: no rail \"%s\" in the stage; the fence stays where it stands\n",
                  mMapObjName != nullptr ? mMapObjName : "(unnamed)", rail);
  }
  mSpeed = kSpeed;
  mGravity = kGravity;
}

bool RailFence::receiveMessage(HitActor* sender, std::uint32_t message) {
  if (message != FenceBase::kMsgHit) return MapObjBase::receiveMessage(sender, message);
  startMapObjSoundAt(kHitSound, mPosition);
  // The fence uses body 1 from the punch on; comeBack restores body 0.
  setCollision(1);
  mMapObjFlags &= ~kFlagAnimFrozen;
  mState = kStateSliding;
  traceState(*this, "rail-fence");
  return true;
}

void RailFence::executeState() {
  MapObjBase::executeState();
  switch (mState) {
    case kStateSliding:
      stepSliding();
      break;
    case kStateStopped:
      if (mTimer <= 0) {
        removeCollision();
        startMapObjSoundAt(kFallSound, mPosition);
        // stepFalling adds to this velocity, so each fall has to start from zero.
        mVelocity = {0.0f, 0.0f, 0.0f};
        mState = kStateFalling;
        traceState(*this, "rail-fence");
      }
      break;
    case kStateFalling:
      stepFalling();
      break;
    default:
      break;
  }
}

void RailFence::stepSliding() {
  // Without a usable rail a punched fence stays in the sliding state but does not move.
  if (!onRail()) return;
  const TRailGraph& graph = *mRailTracer.mGraph;
  Vec node;
  graph.getNodePosition(mRailTracer.mCurrent, &node);
  Vec d = {node.x - mPosition.x, node.y - mPosition.y, node.z - mPosition.z};
  // The squared limit of 50 means about 7.07 units, a little less than a step of 8. From 7.5 away
  // the next step overshoots by 0.5, which is within reach, so a straight run does not miss its
  // node.
  if (d.x * d.x + d.y * d.y + d.z * d.z < kReachedSq) {
    // Both conditions are needed: a flagged node that still has links is passed like any other.
    if (graph.getLinkCount(mRailTracer.mCurrent) == 0 && (graph.getNodeFlags(mRailTracer.mCurrent) & kDeadEndFlag) != 0) {
      startMapObjSoundAt(kStopSound, mPosition);
      mTimer = kStopFrames;
      startAnim(1);
      mState = kStateStopped;
      traceState(*this, "rail-fence");
      return;
    }
    mRailTracer.moveTo(graph.getNearestNextNode(mRailTracer.mCurrent, mRailTracer.mPrevious, 0xFFFFFFFFu));
    // moveTo has changed mCurrent, so the target and the distance are read again; otherwise this
    // pass would still head for the node just reached.
    graph.getNodePosition(mRailTracer.mCurrent, &node);
    d = {node.x - mPosition.x, node.y - mPosition.y, node.z - mPosition.z};
  }
  startMapObjSoundAt(kSlideSound, mPosition);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Standing exactly on the new target would otherwise divide by zero below.
  if (length <= 0.0f) return;
  // The slide is this pass's step: the base applies no velocity to an object without ground checks.
  const float k = mSpeed / length;
  // Scales the offset to one step: (30, 0, 40) is 50 long, k is 0.16 and the move (4.8, 0, 6.4), 8
  // long. It is added, so other movement of this pass is kept.
  mFrameMove.x += d.x * k;
  mFrameMove.y += d.y * k;
  mFrameMove.z += d.z * k;
}

void RailFence::stepFalling() {
  // The position moves before gravity acts, so the first pass stands still. The speed reaches its
  // limit of -100 after about 334 passes.
  mPosition.y += mVelocity.y;
  mVelocity.y -= mGravity;
  if (mVelocity.y < kMaxFallSpeed) mVelocity.y = kMaxFallSpeed;
  // The depth is measured from the starting height, not from where the rail ended.
  if (mPosition.y < mInitialPos.y - kFallDepth) comeBack();
}

void RailFence::comeBack() {
  // The position must be back first, because the nearest node is looked up from it.
  mPosition = mInitialPos;
  mRotation = mInitialRot;
  setCollision(0);
  if (mRailTracer.mGraph != nullptr)
    mRailTracer.setTo(mRailTracer.mGraph->findNearestNode(mPosition, 0xFFFFFFFFu));
  makeObjAppeared();
  // Set after makeObjAppeared, so this is the state that stands.
  mState = kStateRest;
  setModelBaseMtx();
  // The pose is calculated once more before the freeze flag stops the animation.
  if (mAnmModel != nullptr) mAnmModel->calc();
  mMapObjFlags |= kFlagAnimFrozen;
  traceState(*this, "rail-fence");
}

// The factory functions return null when memory runs out, since they use the nothrow form of new.
TNameRef* makeFence(const char* defaultName) { return new (std::nothrow) Fence(defaultName); }
TNameRef* makeFenceRevolve(const char* defaultName) { return new (std::nothrow) FenceRevolve(defaultName); }
TNameRef* makeFenceInner(const char* defaultName) { return new (std::nothrow) FenceInner(defaultName); }
TNameRef* makeFenceWaterH(const char* defaultName) { return new (std::nothrow) FenceWaterH(defaultName); }
TNameRef* makeFenceWaterV(const char* defaultName) { return new (std::nothrow) FenceWaterV(defaultName); }
TNameRef* makeRailFence(const char* defaultName) { return new (std::nothrow) RailFence(defaultName); }
