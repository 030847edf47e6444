/*
 * Runs three platforms that ride a rail and take orders from its nodes. The lift and the rail
 * block each have their own frame step, while the wood block runs the lift's step with its own
 * updateVanish. In both steps the reached node is read before the tracer moves on, the next node
 * then gives the speed, and the frame count follows because it depends on both. The lift's pause
 * spans several methods: onNodeReached stores its length, resetToStart arms it, and isPausing then
 * holds back movement, drawing and the collision body until executeState has counted it out.
 */
#include "MapObj/RailLift.h"

#include <cmath>
#include <new>

#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjUtil.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zscene/ZSGViewObj.h"

namespace {

// The next node's record after the tracer moved on; null without a usable rail.
const TRailNode* nodeRecord(const MapObjRailBase& object) {
  const TRailGraph* graph = object.usableGraph();
  return graph != nullptr ? graph->getNode(object.mRailTracer->mCurrent).mNode : nullptr;
}

// The turn per frame that reaches `target` degrees from 0 the short way in n frames: 0 moved by
// whole turns into [target - 180, target + 180).
float turnRate(float target, float n) {
  // The negated test also catches the NaN that a zero distance at zero speed gives.
  if (!(n > 0.0f)) return 0.0f;
  // For a target of 90 the start is 0 and the turn +90; for 270, ceil(90 / 360) is 1, so the start
  // is 360 and the turn -90.
  const float start = 360.0f * std::ceil((target - 180.0f) / 360.0f);
  return (target - start) / n;
}

}  // namespace

// ---- Normal lift --------------------------------------------------------------------------------

NormalLift::NormalLift(const char* name) : MapObjRailBase(name) { mSpeed = 1.0f; }

bool NormalLift::loadLiftFields(ZSPInputStream& stream) {
  MapObjRailBase::loadExtra(stream);
  // The rail part clears mFieldsRefused when it starts, so a reason found here belongs to this
  // record.
  if (mFieldsRefused != nullptr) return false;
  return readLiftCollisionValue(stream, &mCollisionValue, &mFieldsRefused);
}

void NormalLift::loadExtra(ZSPInputStream& stream) { (void)loadLiftFields(stream); }

void NormalLift::load(ZSPInputStream& stream) {
  MapObjRailBase::load(stream);
  if (mRecordRefused || !(mCollisionValue > 0.0f)) return;
  if (mCollision == nullptr || mCollision->mActive == nullptr) return;
  // The attribute is a 16-bit field: a larger value is held at its top.
  const float v = mCollisionValue < 32767.0f ? mCollisionValue : 32767.0f;
  TCollisionBody* body = mCollision->mActive;
  body->setTriangleKind(kLiftTriangleKind);
  body->setTriangleOwner(this);
  body->setTriangleAttribute(static_cast<std::int16_t>(v));
}

// On a straight rail an arrival runs this twice for the same node, from moveAlongRail and from
// executeState, so it must set values and not add to them.
void NormalLift::onNodeReached() {
  MapObjRailBase::onNodeReached();
  const TRailNode* node = nodeRecord(*this);
  if (node == nullptr) return;
  if ((node->mFlags & kNodeWait) != 0) {
    mWaitFrames = node->mValueA;
    if (mWaitFrames != 0) trace("wait");
  }
  if ((node->mFlags & kNodeVanish) != 0)
    mPauseFrames = node->mValueC == kKeep ? 0 : static_cast<std::int16_t>(node->mValueC);
}

// The base's reset calls onNodeReached for the start node, whose flags can set a new wait or pause
// before this arms it. With mPauseFrames at 0 the lift shows at once.
void NormalLift::resetToStart() {
  MapObjRailBase::resetToStart();
  mRestarting = 1;
}

void NormalLift::executeState() {
  MapObjBase::executeState();
  updateRider();
  if (isPausing()) {
    // A pause of 3 lasts three steps: the step that finds 1 disarms it and leaves 0.
    if (mPauseFrames-- == 1) {
      mRestarting = 0;
      trace("appear");
    }
    return;
  }
  // After an arrival the tracer already points at the next node. mFramesToNode is not counted down
  // while waiting, so a wait does not cut the leg short.
  if (mWaitFrames != 0) {
    --mWaitFrames;
    return;
  }
  // The halt is tested first, so a halted lift's vanish countdown stands still as well.
  if (isHalted() || updateVanish() != 0 || !moveAlongRail(mSpeed)) return;
  onNodeReached();
  if (const TRailGraph* graph = usableGraph())
    mRailTracer->moveTo(graph->getNearestNextNode(mRailTracer->mCurrent, mRailTracer->mPrevious, kRailAnyNode));
  // Node speeds are in hundredths: 150 gives 1.5 for the leg towards this node.
  if (const TRailNode* next = nodeRecord(*this); next != nullptr && next->mValueB != kKeep)
    mSpeed = static_cast<float>(next->mValueB) * 0.01f;
  calcFramesToNode(mSpeed);
}

void NormalLift::perform(std::uint32_t passFlags, TGfxContext& context) {
  if (isPausing()) passFlags &= ~static_cast<std::uint32_t>(kZSGPassEntry);
  MapObjRailBase::perform(passFlags, context);
}

void NormalLift::updateBinder() {
  if (isPausing()) return;
  MapObjRailBase::updateBinder();
}

// ---- Rail block ---------------------------------------------------------------------------------

RailBlock::RailBlock(const char* name) : MapObjRailBase(name) { mSpeed = 2.0f; }

const float (*RailBlock::getTakeMtx() const)[4] { return TLiveActor::getRootMtx(); }

void RailBlock::initMapObj() {
  MapObjRailBase::initMapObj();
  // The placement's rotation counts as the first turn: mTurnAngle shows it now, and the first
  // takeNodeTurn folds mTargetAngle into mTurnMatrix.
  mTargetAngle = mInitialRot;
  mTurnAngle = mInitialRot;
}

void RailBlock::turnMatrix(Mtx out) const {
  Mtx turn;
  makeRotMtxDeg(turn, mTurnAngle.x, mTurnAngle.y, mTurnAngle.z);
  MTXMultiplyMatrix(turn, mTurnMatrix, out);
}

void RailBlock::placementMatrix(Mtx out) const {
  turnMatrix(out);
  // Scaling the columns applies the scale along the block's own axes, before the rotation. The
  // model gets its scale separately in setModelBaseMtx.
  const float scale[3] = {mScale.x, mScale.y, mScale.z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] *= scale[c];
  const Vec o = collisionOrigin();
  out[0][3] = o.x;
  out[1][3] = o.y;
  out[2][3] = o.z;
}

void RailBlock::setModelBaseMtx() {
  Z3DModelInstance* model = mapObjModel(*this);
  if (model == nullptr) return;
  turnMatrix(model->mBaseMatrix);
  model->mBaseMatrix[0][3] = mPosition.x;
  model->mBaseMatrix[1][3] = mPosition.y;
  model->mBaseMatrix[2][3] = mPosition.z;
  model->mScale = mScale;
}

void RailBlock::takeNodeTurn() {
  if (isHalted()) {
    // Standing on a halted node it forgets the turns it made: back to its placement's rotation.
    makeRotMtxDeg(mTurnMatrix, mInitialRot.x, mInitialRot.y, mInitialRot.z);
    mTurnAngle = {0.0f, 0.0f, 0.0f};
  } else {
    // The full target is folded in, not the sum of the frame steps, so their rounding does not
    // build up. This must come before mTargetAngle takes the next node's angles.
    Mtx turn, turned;
    makeRotMtxDeg(turn, mTargetAngle.x, mTargetAngle.y, mTargetAngle.z);
    MTXMultiplyMatrix(turn, mTurnMatrix, turned);
    MTXCopyMatrix(turned, mTurnMatrix);
    mTurnAngle = {0.0f, 0.0f, 0.0f};
    bool nearIdentity = true;
    for (int c = 0; c < 3; ++c) {
      // Repeated products drift from unit length, so each column is brought back to it.
      const float length = std::sqrt(mTurnMatrix[0][c] * mTurnMatrix[0][c] + mTurnMatrix[1][c] * mTurnMatrix[1][c] +
                                     mTurnMatrix[2][c] * mTurnMatrix[2][c]);
      if (length > 0.0f)
        for (int r = 0; r < 3; ++r) mTurnMatrix[r][c] /= length;
      for (int r = 0; r < 3; ++r)
        if (std::fabs(mTurnMatrix[r][c] - (r == c ? 1.0f : 0.0f)) > kIdentitySnap) nearIdentity = false;
    }
    if (nearIdentity) MTXMakeIdentity(mTurnMatrix);
  }
  const TRailNode* node = nodeRecord(*this);
  if (node == nullptr) {
    mTurnRate = {0.0f, 0.0f, 0.0f};
    return;
  }
  mTargetAngle = {static_cast<float>(node->mValueA), static_cast<float>(node->mValueB),
                  static_cast<float>(node->mValueC)};
  Vec at;
  usableGraph()->getNodePosition(mRailTracer->mCurrent, &at);
  const float dx = at.x - mPosition.x, dy = at.y - mPosition.y, dz = at.z - mPosition.z;
  // With 400 units to go at speed 2, n is 200, so a target of 90 turns 0.45 degrees a frame and
  // 270 turns -0.45.
  const float n = std::sqrt(dx * dx + dy * dy + dz * dz) / mSpeed;
  mTurnRate = {turnRate(mTargetAngle.x, n), turnRate(mTargetAngle.y, n), turnRate(mTargetAngle.z, n)};
}

void RailBlock::executeState() {
  MapObjBase::executeState();
  mAttackRadius = kAttackRadius;
  mAttackHeight = kAttackHeight;
  calcBoundRadius();
  updateRider();
  if (updateVanish() != 0 || isHalted()) return;
  if (!moveAlongRail(mSpeed)) {
    mTurnAngle = {mTurnAngle.x + mTurnRate.x, mTurnAngle.y + mTurnRate.y, mTurnAngle.z + mTurnRate.z};
    mRotation = {wrapDegrees360(mRotation.x + mTurnRate.x), wrapDegrees360(mRotation.y + mTurnRate.y),
                 wrapDegrees360(mRotation.z + mTurnRate.z)};
    return;
  }
  if ((currentNodeFlags() & kNodeVanish) != 0) {
    mVanishTimer = kVanishFrames;
    mVanishState = kVanishOut;
  }
  if (const TRailGraph* graph = usableGraph())
    mRailTracer->moveTo(graph->getNearestNextNode(mRailTracer->mCurrent, mRailTracer->mPrevious, kRailAnyNode));
  // Values A to C are angles for this block, so its speed comes from D. It is set before
  // takeNodeTurn, which divides by it.
  if (const TRailNode* next = nodeRecord(*this); next != nullptr && next->mValueD != kKeep)
    mSpeed = static_cast<float>(next->mValueD) * 0.01f;
  calcFramesToNode(mSpeed);
  takeNodeTurn();
}

// ---- Wood block ---------------------------------------------------------------------------------

WoodBlock::WoodBlock(const char* name) : NormalLift(name) {}

void WoodBlock::loadExtra(ZSPInputStream& stream) {
  if (!loadLiftFields(stream)) return;
  std::uint8_t rgb[3] = {};
  if (!readWoodBlockColour(stream, rgb, &mFieldsRefused)) return;
  mBaseColor = {rgb[0], rgb[1], rgb[2], 255};
  mShownColor = mBaseColor;
}

void WoodBlock::load(ZSPInputStream& stream) {
  NormalLift::load(stream);
  if (mRecordRefused) return;
  Z3DModelInstance* model = mapObjModel(*this);
  if (model != nullptr && model->mModel != nullptr && model->mModel->mMaterialCount > 0)
    setMatTevColorCB(model, 0, 1, &mShownColor);
}

std::int32_t WoodBlock::updateVanish() {
  if (mVanishState == kVanishOut) {
    if (mVanishTimer > 0) {
      --mVanishTimer;
      // The product is an int and is narrowed only after the division: 255 with 90 frames left is
      // 22950 / 180, shown as 127.
      auto fade = [this](std::int16_t c) { return static_cast<std::int16_t>(c * mVanishTimer / kVanishFrames); };
      mShownColor = {fade(mBaseColor.r), fade(mBaseColor.g), fade(mBaseColor.b), fade(mBaseColor.a)};
      mVisible = 1;
      return 1;
    }
    const float mean = (mScale.x + mScale.y + mScale.z) / 3.0f;
    // The burst comes before the reset, which moves mPosition back to the start.
    emitWithScale(this, kBurstEffect, 0, mPosition, {mean, mean, mean});
    trace("burst");
    resetToStart();
    return 0;
  }
  if (mVanishState == kVanishReappear) return MapObjRailBase::updateVanish();
  mVisible = 1;
  mShownColor = mBaseColor;
  return 0;
}

TNameRef* makeNormalLift(const char* name) { return new (std::nothrow) NormalLift(name); }
TNameRef* makeRailBlock(const char* name) { return new (std::nothrow) RailBlock(name); }
TNameRef* makeWoodBlock(const char* name) { return new (std::nothrow) WoodBlock(name); }
