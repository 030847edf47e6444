// The player's pose and drawing: the body's base matrix (standing, tilted on the ground, on a pole,
// in water, carried, surfing), the waist, chest, head and foot callbacks around the body's
// animation, the hands and head gear on the finished joints, and the view, entry, dirt, fog,
// shock-look and head-point passes, and the read of the head marker. Game thread only, but for that
// read, which the draw-sync token brings on its own thread and which shares only atomics.
#include <cmath>
#include <new>

#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/Tarbo.h"
#include "Player/RuvioAnimTable.h"
#include "Player/RuvioEffect.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/gxstate/GXConstants.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Strategic/screenfx/Silhouette.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DMatValues.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTransform.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"
#include "port/console/os/os.h"
#include "port/retrace.h"

namespace {

using ruvio::TRuvioModelSet;

// Compared with a squared length, so a vector shorter than 2^-9, about 0.002, counts as having no
// direction.
constexpr float kTinySquare = 3.8146973e-6f;  // 2^-18
constexpr std::uint32_t kStatusCartRide = TRuvio::kStatusCartRide;
constexpr std::uint32_t kStatusShock = TRuvio::kStatusShock;
constexpr std::uint32_t kStatusWade = 0x810446;
constexpr std::uint32_t kBitSurfing = 0x10000;
constexpr std::uint32_t kBitOnPole = 0x100000;
// The tilt bit makes calcBaseMatrix lay the body on the ground under it; the shock bit is set and
// cleared by checkSpecialState.
constexpr std::uint32_t kDisplayTilt = 0x8, kDisplayShock = 0x20;
// The director's frames during which no swing runs, whatever the rows say.
constexpr std::uint32_t kSwingStartFrame = 1200;
constexpr std::uint16_t kGateOutRow = 301;
constexpr float kGateOutHandFrame = 158.0f;
constexpr std::uint16_t kRunTurnRow = 146;
// The body's matrix effects: chest and both upper arms, all of the swing type.
constexpr std::uint8_t kBodyEffectTypes[3] = {0, 0, 0};
constexpr std::uint8_t kBodyEffectJoints[3] = {ruvio::kJointChest, ruvio::kJointArmR1, ruvio::kJointArmL1};
// The three ground-tilt probes: 40 from the position at facing + these, from 160 above it.
constexpr std::int16_t kTiltProbeAngles[3] = {0x2AAA, -0x8000, -0x2AAB};
// The probe angles are 60, 180 and -60 degrees, so the probes form an even triangle around the
// player. A probe that finds ground more than the drop limit below the player is taken as level
// with him.
constexpr float kTiltProbeDistance = 40.0f, kTiltProbeHeight = 160.0f, kTiltDropLimit = 120.0f;
// A foot is aimed at 10 above the ground, but moves at most 15 up or down from where the animation
// put it.
constexpr float kFootClamp = 15.0f, kFootLift = 10.0f;
constexpr float kHeadPointHeight = 80.0f, kHeadPointSize = 200.0f;
// The frame the head point is tested in, and the alpha the head marker leaves where it is seen.
constexpr float kScreenWidth = 640.0f, kScreenHeight = 448.0f;
constexpr std::uint32_t kHeadMarkerAlpha = 16;

// Read by the joint callbacks; set only while calcAnim poses the body.
TRuvio* gCallbackPlayer = nullptr;

bool isWaterGround(const TCollisionTriangle* t) { return t != nullptr && (TCollisionTriangle::isWaterKind(t->mKind) || t->mKind == 0x4104); }

// Angles come in 16-bit units and are turned into degrees here, so callers pass raw angles and
// never convert them first.
void rotation(Mtx out, float xAngle, float yAngle, float zAngle) {
  makeRotMtxDeg(out, xAngle * kAngle16ToDeg, yAngle * kAngle16ToDeg, zAngle * kAngle16ToDeg);
}

// J = J x R on the library's current matrix, the one the joint's children inherit.
void turnCurrentJoint(const Mtx r) { MTXMultiplyMatrix(gZ3DCalcState.mMatrix, r, gZ3DCalcState.mMatrix); }

// Wraps a difference of two headings into -32768..32767, so it is measured the short way round:
// 32000 - (-32000) is 64000, which becomes -1536.
std::int16_t signed16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// A vector too short to have a direction gives the zero vector instead of a division by almost
// nothing.
Vec normalised(const Vec& v) {
  const float sq = vec3Dot(v, v);
  if (sq <= kTinySquare) return {0.0f, 0.0f, 0.0f};
  const float l = std::sqrt(sq);
  return {v.x / l, v.y / l, v.z / l};
}

// Writes the rotation part only. The foot tilt relies on this to keep the joint's position, while
// calcBaseMatrix has to fill the fourth column itself.
void setColumns(Mtx m, const Vec& x, const Vec& y, const Vec& z) {
  m[0][0] = x.x, m[1][0] = x.y, m[2][0] = x.z;
  m[0][1] = y.x, m[1][1] = y.y, m[2][1] = y.z;
  m[0][2] = z.x, m[1][2] = z.y, m[2][2] = z.z;
}

// The models of the hand sets 2 and 3 (the four the dirt and the fog colour reach).
constexpr std::uint8_t kColouredHands[4] = {ruvio::kHand2R, ruvio::kHand2L, ruvio::kHand3R, ruvio::kHand3L};


// A null model, a null material list and null entries are all skipped, so callers can pass the
// resource of a hand or cap without testing it.
template <typename F>
void eachMaterial(Z3DModelResource* model, F&& f) {
  if (model == nullptr || model->mMaterials == nullptr) return;
  for (std::uint32_t i = 0; i < model->mMaterialCount; ++i) {
    if (model->mMaterials[i] != nullptr) f(*model->mMaterials[i]);
  }
}

// Changes the colour alone, leaving the fog's other settings; materials without a pixel block or a
// fog block are passed over.
void setFogColour(Z3DModelResource* model, GXColor colour) {
  eachMaterial(model, [&](Z3DMaterial& m) {
    if (m.mPixelBlock == nullptr) return;
    if (Z3DFogParams* fog = m.mPixelBlock->getFog()) fog->mColor = colour;
  });
}

// The status group 0 stands on the ground; these waits and riding keep the animated feet.
bool feetFollowGround(const TRuvio& p) {
  if (((p.mStatus >> 6) & 7) != 0 || p.isRidingTarbo()) return false;
  // These waits pass the group test above, so they must be named. For 0x0C00023D, 0x23D >> 6 is 8
  // and 8 & 7 is 0, the same as for a plain standing status.
  return p.mStatus != 0x0C00023D && p.mStatus != 0x0C000203 && p.mStatus != 0x0C400202;
}

// The ground under the joint's finished position; null where the feet keep their pose.
const TCollisionTriangle* groundUnderJoint(float* height) {
  // Takes the position from the matrix being built, so it is only meaningful inside a joint
  // callback.
  const TMap* map = TMap::current();
  if (map == nullptr) return nullptr;
  const Mtx& j = gZ3DCalcState.mMatrix;
  const TCollisionTriangle* t = nullptr;
  *height = map->checkGround(j[0][3], j[1][3], j[2][3], &t);
  // The height has been written by now even when the answer is null, so callers must test the
  // pointer before they use it.
  return t != nullptr && (t->mFlags & TCollisionTriangle::kFlagNoGround) == 0 ? t : nullptr;
}

// The cases are tried in order and the first match wins: hovering, talking, looking down a drop,
// facing a wall, then the nozzle's angle. All of them turn the head about its z axis only, on top
// of the animated pose.
void headCallback(Z3DNode*, std::int32_t phase) {
  TRuvio* p = gCallbackPlayer;
  if (phase != 0 || p == nullptr) return;
  const ruvio::TRuvioParams& rp = p->mParams.mRuvio;
  const ruvio::TUpperBodyParams& heads = p->mParams.mUpperBody;
  Mtx r;
  if (p->mStatus == 0x88B && p->mWaterGun.isEmitting()) {
    rotation(r, 0.0f, 0.0f, heads.mHoverHeadAngle.get());
  } else if (p->mStatus == TRuvio::kStatusTalk) {
    const TRuvDirector* stage = TRuvDirector::current();
    // With nobody to look at, the head keeps its animated pose.
    if (stage == nullptr || stage->mTalkPartner == nullptr) return;
    Vec focus;
    stage->mTalkPartner->getFocusPos(&focus);
    const float dx = focus.x - p->mPosition.x, dz = focus.z - p->mPosition.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // The look angle is taken from a point 112 above the feet, using the horizontal distance and
    // the height difference to the partner's focus.
    const float h = focus.y - (p->mPosition.y + 112.0f);
    rotation(r, 0.0f, 0.0f, static_cast<float>(-atan2S16(d, h)));
  } else if (p->mStatus == TRuvio::kStatusWait && p->mDropAhead > rp.mFeelDeep.get()) {
    rotation(r, 0.0f, 0.0f, heads.mFeelDeepHeadAngle.get());
  } else if (p->mWallPoly != nullptr &&
             static_cast<std::uint16_t>(p->getWallHeading() - p->mFacing + 29127) > 58254) {
    // Adding 29127 and comparing unsigned makes one test of a range: differences within
    // -29127..29127 land on 0..58254 and fail. Only a wall heading within about 20 degrees of
    // opposite to the facing gets here; a difference of 32768 gives 61895 and passes.
    rotation(r, 0.0f, 0.0f, heads.mFrontWallHeadAngle.get());
  } else {
    MTXMakeIdentity(r);
    const std::int16_t e = p->mWaterGun.getCurrentNozzle()->getAngle();
    // Negative nozzle angles bend the head by half their size, so -3000 turns it by -1500.
    // Positive ones are left to chestCallback, and 0 and -1 leave the head as animated.
    if (e < -1) {
      Mtx down;
      rotation(down, 0.0f, 0.0f, static_cast<float>(-(std::abs(static_cast<std::int32_t>(e)) / 2)));
      MTXMultiplyMatrix(r, down, r);
    }
  }
  turnCurrentJoint(r);
}

// One source at most turns the chest: the camera's pitch, else the waist angles or the nozzle,
// depending on bit 0x8000 of the status. The head and arms inherit the turn, since it goes into
// the current matrix.
void chestCallback(Z3DNode*, std::int32_t phase) {
  TRuvio* p = gCallbackPlayer;
  if (phase != 0 || p == nullptr) return;
  // The low nine bits number the status; the two ranges below keep the camera's pitch off the
  // chest.
  const std::uint32_t number = p->mStatus & 0x1FF;
  const bool aims = (number >= 0x140 && number <= 0x143) || (number >= 0x14B && number <= 0x14F);
  Mtx r;
  // Only a positive camera pitch is followed; with zero or a negative one the choice falls through
  // to the waist or nozzle cases.
  if (p->isCurrentPlayer() && p->isCameraNormal() && !aims && gpCamera != nullptr && gpCamera->mFinalPitch > 0) {
    p->mChestPitch = gpCamera->mFinalPitch;
    rotation(r, 0.0f, 0.0f, p->mChestPitch);
    turnCurrentJoint(r);
  } else if ((p->mStatus & 0x8000) == 0 || p->isRidingTarbo()) {
    const std::uint16_t row = p->currentAnimRow();
    if (row == 109 && (p->mFlags & 0x4000) != 0) {
      p->mChestPitch = 0;
    } else if (row == 72 || row == 109 || row == 114) {
      // Roll goes in about the joint's x axis and pitch about its z axis. calcAnim refreshes both
      // angles before the blend runs, so the lean belongs to this frame.
      rotation(r, signed16(static_cast<std::int32_t>(p->mWaistRollAngle)), 0.0f,
               signed16(static_cast<std::int32_t>(p->mWaistPitchAngle)));
      turnCurrentJoint(r);
    } else {
      p->mChestPitch = 0;
    }
  } else {
    const std::int16_t e = p->mWaterGun.getCurrentNozzle()->getAngle();
    // The counterpart of the head's case: here the chest takes the full positive angle, and zero
    // or negative angles do nothing.
    if (e >= 1) {
      rotation(r, 0.0f, 0.0f, e);
      turnCurrentJoint(r);
    }
  }
}

void footHeightCallback(Z3DNode*, std::int32_t phase) {
  TRuvio* p = gCallbackPlayer;
  if (phase != 0 || p == nullptr || !feetFollowGround(*p)) return;
  float ground = 0.0f;
  if (groundUnderJoint(&ground) == nullptr) return;
  // With the joint at height 100 and the ground at 97, the foot rises by 7. With the ground at 60
  // the step would be -30 and is cut to -15, so a foot over a ledge does not stretch the leg.
  float d = ground - gZ3DCalcState.mMatrix[1][3] + kFootLift;
  d = d < -kFootClamp ? -kFootClamp : (d > kFootClamp ? kFootClamp : d);
  gZ3DCalcState.mMatrix[1][3] += d;
}

void footTiltCallback(Z3DNode* node, std::int32_t phase) {
  TRuvio* p = gCallbackPlayer;
  if (phase != 0 || p == nullptr || !feetFollowGround(*p)) return;
  float ground = 0.0f;
  const TCollisionTriangle* t = groundUnderJoint(&ground);
  if (t == nullptr) return;
  Mtx& j = gZ3DCalcState.mMatrix;
  // The joint's y axis points into the ground, hence the negated normal.
  const Vec y{-t->mNormal.x, -t->mNormal.y, -t->mNormal.z};
  const Vec x{j[0][0], j[1][0], j[2][0]};
  // Crossing the animated x axis with the new y axis, then y with z, rebuilds three perpendicular
  // axes. The foot lies flat on the slope while keeping its animated direction as nearly as the
  // slope allows.
  const Vec z = normalised(vec3Cross(x, y));
  const Vec xs = normalised(vec3Cross(y, z));
  setColumns(j, xs, y, z);
  Z3DModelInstance* body = p->mModelSet != nullptr ? p->mModelSet->mBody.get() : nullptr;
  const auto* joint = static_cast<const Z3DJoint*>(node);
  // The result goes into the body's stored matrix for this joint as well as the current one. The
  // index is checked against the joint count first, so nothing is written past the array.
  if (body != nullptr && body->mJointMatrices != nullptr && joint->mIndex < body->mModel->mJointCount) {
    setColumns(body->mJointMatrices[joint->mIndex], xs, y, z);
  }
}

// The joints the callbacks of this file sit on, in the order they are cleared.
constexpr std::uint8_t kCallbackJoints[6] = {ruvio::kJointHead,  ruvio::kChainChest, ruvio::kChainFootR,
                                             ruvio::kJointFootR, ruvio::kChainFootL, ruvio::kJointFootL};

// A null callback clears the joint, and a joint this body lacks is silently ignored. The callback
// sits on the model data, not on the instance, which is why calcAnim takes it off again after the
// pose.
void setCallback(TRuvioModelSet& set, std::uint8_t named, Z3DNode::Callback callback) {
  const std::uint8_t j = set.mJoints[named];
  if (j == ruvio::kNoJoint || set.mBodyData == nullptr || set.mBodyData->mJoints == nullptr) return;
  if (Z3DJoint* joint = set.mBodyData->mJoints[j]) joint->mCallback = callback;
}

}  // namespace

// ---- Matrix effects ----

void TRuvio::initPoseEffects() {
  // Does its work once: with the table already made, a further call returns here. It also needs
  // the body, so the model set must be loaded first.
  if (mModelSet == nullptr || mModelSet->mBody == nullptr || mBodyEffects != nullptr) return;
  mBodyEffects.reset(new (std::nothrow) TMtxEffectTable());
  // The allocation does not throw; a failure leaves the pointer null, and setBodyEffectsActive
  // then does nothing.
  if (mBodyEffects == nullptr) return;
  for (std::uint8_t i = 0; i < 3; ++i) {
    const std::uint8_t j = mModelSet->mJoints[kBodyEffectJoints[i]];
    // A joint the body lacks gets an index past its joints, which the table skips.
    mBodyEffectJoints[i] = j != ruvio::kNoJoint ? j : 0xFFFF;
  }
  // The count, types and joints must be in place before init. The table is given pointers, not
  // copies, so the joint indices live in a member and the types in a constant that outlast this
  // call.
  mBodyEffects->mCount = 3;
  mBodyEffects->mTypes = const_cast<std::uint8_t*>(kBodyEffectTypes);
  mBodyEffects->mJoints = mBodyEffectJoints;
  mBodyEffects->init(mModelSet->mBody.get(), "Ruvio");
}

void TRuvio::setBodyEffectsActive(bool on) {
  if (mBodyEffects != nullptr) mBodyEffects->setActive(on);
}

TRuvio::TMatrixEffectSwitch TRuvio::matrixEffectSwitch(std::uint32_t directorFrame, std::int32_t sprayState,
                                                       std::uint8_t rowFlags) {
  // At frame 1500 in spray state 5 with row flags 0x2, the body and head gear swing and the gun
  // does not. In spray state 3 only the head gear swings. The gun depends on the spray state and
  // row bit 0x4 alone.
  const bool still = directorFrame < kSwingStartFrame || sprayState == 0 || sprayState == 1;
  TMatrixEffectSwitch on;
  on.body = !still && sprayState == 5 && (rowFlags & 0x2) != 0;
  on.headGear = !still;
  on.gun = sprayState == 5 && (rowFlags & 0x4) != 0;
  return on;
}

void TRuvio::switchMatrixEffects(std::uint8_t rowFlags) {
  const TMatrixEffectSwitch on = matrixEffectSwitch(directorFrame(), mSprayState, rowFlags);
  setBodyEffectsActive(on.body);
  // The gun's handle is switched only while the backpack is worn; otherwise its effect keeps its
  // last setting.
  if ((mFlags & kFlagBackpack) != 0) mWaterGun.setHandleEffectActive(on.gun);
  if (mHeadGear != nullptr) {
    if (on.headGear) {
      mHeadGear->enableEffects();
    } else {
      mHeadGear->disableEffects();
    }
  }
}

// ---- The calc pass ----

void TRuvio::setJointCallbacks(const TGfxContext& context) {
  // Must precede the blend, since the callbacks return at once while this pointer is null. The
  // model set is dereferenced untested here; calcAnim has already checked it.
  gCallbackPlayer = this;
  TRuvioModelSet& set = *mModelSet;
  if (isCurrentPlayer()) setCallback(set, ruvio::kJointHead, &headCallback);
  setCallback(set, ruvio::kChainChest, &chestCallback);
  const ruvio::TRuvioAnimRow* row = ruvio::animRow(currentAnimRow());
  // An animation with no table row counts as having no flags, which turns the body and gun effects
  // off.
  const std::uint8_t rowFlags = row != nullptr ? row->mFlags : 0;
  switchMatrixEffects(rowFlags);
  // Without this phase bit the foot joints are given null, so the feet keep their animated height
  // and tilt.
  const bool feet = (context.movementPhase & 0x2) != 0;
  setCallback(set, ruvio::kChainFootR, feet ? &footHeightCallback : nullptr);
  setCallback(set, ruvio::kJointFootR, feet ? &footTiltCallback : nullptr);
  setCallback(set, ruvio::kChainFootL, feet ? &footHeightCallback : nullptr);
  setCallback(set, ruvio::kJointFootL, feet ? &footTiltCallback : nullptr);
}

// Works out target angles from the speed and turn, clamps them, and moves the stored angles a
// fraction of the way each call. With a factor of 100, a speed of 20 and a limit of 1500, the
// target is 1500; at rate 0.1 a stored 500 becomes 600.
void TRuvio::updateWaistAngles() {
  const float speed = mForwardSpeed;
  const bool surfing = (mStatus & kBitSurfing) != 0;
  const bool gunSet = (mFlags & kFlagBackpack) != 0 && (mSprayState == 0 || mSprayState == 1);
  const bool water = isWaterGround(mGroundPoly);
  float pitchRate, pitchFactor, rollFactor, rollRate;
  float pitchMax, rollMax;
  if (surfing) {
    const ruvio::TSurfingParams& s = surfParams(water);
    pitchFactor = s.mWaistPitch.get(), pitchMax = s.mWaistPitchMax.get(), pitchRate = s.mWaistAngleChangeRate.get();
    // Surfing has a single change rate, used for both angles.
    rollFactor = s.mWaistRoll.get(), rollMax = s.mWaistRollMax.get(), rollRate = pitchRate;
  } else {
    // Pitch and roll pick their parameters separately: carrying an object selects the water-gun
    // set for the pitch but leaves the roll on the free set.
    const ruvio::TBodyAngleParams& pp = gunSet || mHeldObj != nullptr ? mParams.mBodyAngleWaterGun : mParams.mBodyAngleFree;
    const ruvio::TBodyAngleParams& rp = gunSet ? mParams.mBodyAngleWaterGun : mParams.mBodyAngleFree;
    pitchFactor = pp.mWaistPitch.get(), pitchMax = pp.mWaistPitchMax.get(), pitchRate = pp.mWaistAngleChangeRate.get();
    rollFactor = rp.mWaistRoll.get(), rollMax = rp.mWaistRollMax.get(), rollRate = rp.mWaistAngleChangeRate.get();
  }
  float pitch = pitchFactor * speed;
  pitch = pitch < -pitchMax ? -pitchMax : (pitch > pitchMax ? pitchMax : pitch);
  mWaistPitchAngle += (pitch - mWaistPitchAngle) * pitchRate;
  // Roll grows with both speed and the angle between facing and movement, so running straight
  // ahead gives none. The difference is wrapped first, or crossing the half turn would throw the
  // lean to the wrong side.
  float roll = static_cast<float>(signed16(mFacing - mMoveDirection)) * rollFactor * speed;
  roll = roll < -rollMax ? -rollMax : (roll > rollMax ? rollMax : roll);
  mWaistRollAngle += (roll - mWaistRollAngle) * rollRate;
}

float TRuvio::waveSurfaceHeight(float x, float y, float z) const {
  const TMap* map = TMap::current();
  // Without a map the height passed in comes back, so callers that subtract it get an offset of
  // zero.
  if (map == nullptr) return y;
  const TCollisionTriangle* t = nullptr;
  // The probe starts 50 above the given height, so a surface slightly above that height is still
  // found.
  const float h = map->checkGround(x, y + 50.0f, z, &t);
  return TMap::waterSurfaceOf(h, t, x, y, z);
}

// The first matching case decides. The pole, water and carried cases return early and so get
// neither the surfing lean nor the vertical offsets below; standing and tilting go on to both.
void TRuvio::calcBaseMatrix(Mtx out) {
  const float x = mPosition.x, y = mPosition.y, z = mPosition.z;
  const auto yaw = static_cast<std::uint16_t>(mModelYaw);
  // TODO: the rail cart's matrix (status 0x800447) once the cart and its rails are built; until
  // then the cart ride stands like any other status.
  if ((mStatus & kBitOnPole) != 0 && mHolder != nullptr) {
    // The body is set back from the player's position by the holder's radius, against its own yaw:
    // at yaw 0 it moves by the radius towards negative z.
    const float radius = mHolder->getDamageRadius();
    Z3DMakeRotTransMatrix(0, yaw, 0, x - ZMathSinS16(mModelYaw) * radius, y, z - ZMathCosS16(mModelYaw) * radius, out);
    return;
  }
  if ((mStatus & kStatusInWater) != 0) {
    // Adds only the wave's departure from the still water level, so the body bobs while keeping
    // its depth. With the water at 100, the wave at 108 and the player at 60, the body is drawn at
    // 68.
    Z3DMakeRotTransMatrix(0, yaw, 0, x, waveSurfaceHeight(x, mWaterHeight, z) - mWaterHeight + y, z, out);
    return;
  }
  if (mHolder != nullptr) {
    const float(*m)[4] = mHolder->getRootMtx();
    // A holder without a matrix falls through, and the body stands at its own position.
    if (m != nullptr) {
      MTXCopyMatrix(m, out);
      return;
    }
  }
  std::int16_t angleX = mAngleX;
  // The x angle counts in these two statuses alone; elsewhere a leftover value must not tip the
  // body over.
  if (mStatus != 0x80088A && mStatus != 0x10000358) angleX = 0;
  if ((mDisplayFlags & kDisplayTilt) != 0) {
    Vec p[3];
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const auto a = static_cast<std::int16_t>(mFacing + kTiltProbeAngles[i]);
      p[i] = {x + ZMathSinS16(a) * kTiltProbeDistance, 0.0f, z + ZMathCosS16(a) * kTiltProbeDistance};
      const TCollisionTriangle* t = nullptr;
      float h = 0.0f;
      checkGroundAt(p[i].x, y + kTiltProbeHeight, p[i].z, &h, &t);
      // For a player at 500, ground at 370 is replaced by 500 while ground at 390 is kept. This
      // stops one probe over a cliff edge from tipping the body steeply.
      if (h < y - kTiltDropLimit) h = y;
      p[i].y = h;
      sum += h;
    }
    // The order of the probes makes this product point up on level ground. Swapping two of them
    // would turn the body upside down.
    const Vec n = normalised(vec3Cross(vec3Sub(p[1], p[0]), vec3Sub(p[2], p[0])));
    const Vec f{ZMathSinS16(mFacing), 0.0f, ZMathCosS16(mFacing)};
    // Crossing the normal with the facing gives the body's side, and side with up gives its front,
    // so the front is the facing laid along the slope.
    const Vec xa = normalised(vec3Cross(n, f));
    const Vec ya = normalised(n);
    const Vec za = vec3Cross(xa, ya);
    setColumns(out, xa, ya, za);
    const float average = sum / 3.0f;
    // The higher of the player's own height and the probes' average wins: for 100 against 94 it is
    // 100, against 106 it is 106.
    out[0][3] = x, out[1][3] = y > average ? y : average, out[2][3] = z;
  } else {
    Z3DMakeRotTransMatrix(static_cast<std::uint16_t>(angleX), yaw, static_cast<std::uint16_t>(mAngleZ), x, y, z, out);
  }
  if ((mStatus & kBitSurfing) != 0) {
    const ruvio::TSurfingParams& s = surfParams(isWaterGround(mGroundPoly));
    // Drops the fraction, then clamps to the 16-bit range and to the limit on either side of zero.
    const auto pack = [](float v, std::int16_t limit) {
      const auto i = static_cast<std::int32_t>(v);
      std::int32_t packed = i < -32768 ? -32768 : (i > 32767 ? 32767 : i);
      return packed < -limit ? -limit : (packed > limit ? limit : packed);
    };
    const std::int32_t roll =
        pack(static_cast<float>(signed16(mFacing - mMoveDirection)) * mForwardSpeed * s.mRoll.get(), s.mRollMax.get());
    const std::int32_t pitch = pack(mForwardSpeed * s.mPitch.get(), s.mPitchMax.get());
    // The lean is eased in floats kept between calls, so small steps are not lost to rounding;
    // whole angles are taken only for the matrix.
    mSurfLeanRoll += s.mAngleChangeRate.get() * (static_cast<float>(roll) - mSurfLeanRoll);
    mSurfLeanPitch += s.mAngleChangeRate.get() * (static_cast<float>(pitch) - mSurfLeanPitch);
    Mtx lean;
    rotation(lean, signed16(static_cast<std::int32_t>(mSurfLeanPitch)), 0.0f, signed16(static_cast<std::int32_t>(mSurfLeanRoll)));
    // Multiplying on the right leans the body about its own origin and leaves its position
    // unchanged.
    MTXMultiplyMatrix(out, lean, out);
  }
  float offset = 0.0f;
  bool moved = false;
  if (mSinkAmount > 0.0f) {
    // Sinking is proportional to the amount: 30 of a sink time of 60 with a sink height of 50
    // lowers the body by 25.
    offset = -(mSinkAmount / static_cast<float>(mParams.mGraffito.mSinkTime.get())) * mParams.mGraffito.mSinkHeight.get();
    moved = true;
  }
  // Offsets replace one another and are not added: a sunk depth overrides the sinking above, and
  // wading in water overrides both.
  if (mSunkDepth < 0.0f) offset = mSunkDepth, moved = true;
  if (mStatus == kStatusWade) {
    const TCollisionTriangle* t = nullptr;
    float h = 0.0f;
    checkGroundAt(x, y + kTiltProbeHeight, z, &h, &t);
    // The wave's height relative to the feet: the surface answer is a height, not an offset.
    if (isWaterGround(t)) offset = waveSurfaceHeight(x, y, z) - y, moved = true;
  }
  if (moved) {
    Mtx m;
    // The shift is applied in the body's own space, so a tilted body moves along its own up axis
    // and not the world's.
    MTXMakeTranslation(m, 0.0f, offset, 0.0f);
    MTXMultiplyMatrix(out, m, out);
  }
}

// The order matters: callbacks and base matrix have to be ready before the blend poses the joints,
// and the hands and head gear need the finished joints after it.
void TRuvio::calcAnim(std::uint32_t passFlags, TGfxContext& context) {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  TRuvioModelSet& set = *mModelSet;
  setJointCallbacks(context);
  updateUpperBody();
  Mtx base;
  calcBaseMatrix(base);
  updateWaistAngles();
  MTXCopyMatrix(base, set.mBody->mBaseMatrix);
  set.mBlend.perform(passFlags);
  // The multiplayer emote pose would be applied here; without the social features nothing is.
  gCallbackPlayer = nullptr;
  // Taken off every pass, so a later calculation of the same model data does not run them.
  for (const std::uint8_t j : kCallbackJoints) setCallback(set, j, nullptr);
  // The head's finished matrix, which the joint copies and the effects read.
  if (const Mtx* head = set.jointMatrix(ruvio::kJointHead)) MTXCopyMatrix(*head, mHeadMtx);
  set.placeHands();
  if (mHeadGear != nullptr) {
    mHeadGear->placeOnHead();
    mHeadGear->perform(0x2);
  }
  // The surfboard and the cart follow here once they are built; then the creature's blend.
  if (mTarbo != nullptr) {
    // Only the run animation follows the player's walk-run blend and the rate of his first frame
    // control; other animations get fixed values.
    if (mTarbo->currentAnimation() == TTarbo::kAnmRun) mTarbo->setBlend(mWalkRunBlend, set.mFrameCtrls[0].mRate);
    else mTarbo->setBlend(0.0f, 0.5f);
  }
  if (set.mHandsMade) {
    if (mStatus == kStatusWalk && set.mCurrentRow != kRunTurnRow) {
      // The three tests cover the blend without overlap: 0.2 picks set 2, 0.5 set 1 and 0.8 set 0,
      // with 0.3 and 0.7 themselves in the middle band.
      if (mWalkRunBlend < 0.3f) set.setHandSet(2);
      if (mWalkRunBlend >= 0.3f && mWalkRunBlend <= 0.7f) set.setHandSet(1);
      if (mWalkRunBlend > 0.7f) set.setHandSet(0);
    }
    // Comes after the walk's choice so that it has the last word on this row. The left hand stays
    // fixed, while the right changes from kHand4R to kHand3R at frame 158.
    if (set.mCurrentRow == kGateOutRow) {
      set.showBodyShape(ruvio::kBodyHandShapes[0], false);
      set.showBodyShape(ruvio::kBodyHandShapes[1], false);
      TRuvioModelSet::showModel(set.mHands[ruvio::kHand2R].get(), false);
      TRuvioModelSet::showModel(set.mHands[ruvio::kHand2L].get(), false);
      TRuvioModelSet::showModel(set.mHands[ruvio::kHand3L].get(), true);
      const bool late = set.mFrameCtrls[0].mFrame >= kGateOutHandFrame;
      TRuvioModelSet::showModel(set.mHands[ruvio::kHand3R].get(), late);
      TRuvioModelSet::showModel(set.mHands[ruvio::kHand4R].get(), !late);
    }
  }
}

// ---- View, entry and materials ----

void TRuvio::viewCalcModels(const TGfxContext& context) {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  // Neither call below is handed a view, so the library's shared matrix has to be set to this
  // pass's view beforehand.
  MTXCopyMatrix(context.view, gZ3DSys.mViewMatrix);
  mModelSet->viewCalc();
  if (mHeadGear != nullptr) mHeadGear->perform(0x4);
}

void TRuvio::entryModels(const TGfxContext&) {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr) return;
  mModelSet->entry();
  if (mHeadGear != nullptr) mHeadGear->perform(0x200);
}

void TRuvio::applyDirtiness() {
  if (mModelSet == nullptr) return;
  const std::uint8_t alpha = ruvio::dirtAlpha(mDirtiness);
  ruvio::setDirtAlpha(mModelSet->mBodyData, alpha);
  // Until the hands are made, only the body takes the dirt.
  if (!mModelSet->mHandsMade) return;
  for (const std::uint8_t h : kColouredHands) ruvio::setDirtAlpha(Z3DResourceOf(mModelSet->mHands[h].get()), alpha);
}

void TRuvio::applyFog(const TGfxContext& context) {
  if (mModelSet == nullptr) return;
  TRuvioModelSet& set = *mModelSet;
  const bool poison = (mFlags & kFlagOnGoop) != 0 && mGoopKind == 2;
  GXColor colour{255, 0, 128, 255};
  // The fog starts pink and turns yellow only in goop of kind 2, once the counter has passed its
  // limit; a damage flash alone stays pink.
  if (poison && mFogCounter > mParams.mDirty.mFogTimeYellow.get()) colour = {130, 150, 0, 255};
  Z3DModelResource* cap = mHeadGear != nullptr ? Z3DResourceOf(mHeadGear->mCurrentCap) : nullptr;
  // A busy event suppresses the fog even during a damage flash, and control then reaches the
  // clearing below.
  if ((mDamageFlash != 0 || poison) && (mFlags & kFlagEventBusy) == 0) {
    setFogColour(set.mBodyData, colour);
    setFogColour(cap, colour);
    setModelFogAroundPos(set.mBodyData, mPosition, context);
    setModelFogAroundPos(cap, mPosition, context);
    if (set.mHandsMade) {
      for (const std::uint8_t h : kColouredHands) setFogColour(Z3DResourceOf(set.mHands[h].get()), colour);
      // The fog is set up on every hand, though only the four coloured ones had their colour
      // changed above.
      for (auto& hand : set.mHands) setModelFogAroundPos(Z3DResourceOf(hand.get()), mPosition, context);
    }
    return;
  }
  // Cleared on each pass without a cause, so the fog never outlives the flash or the goop.
  clearModelFog(set.mBodyData);
  clearModelFog(cap);
  if (set.mHandsMade) {
    for (auto& hand : set.mHands) clearModelFog(Z3DResourceOf(hand.get()));
  }
}

// ---- The shock look and the head point ----

namespace {

// KVR_PORT_TRACE contains "look": a line per shock-look pass and per head-marker pass drawn.
bool lookTraceOn() {
  // Read once, on the first call; a later change to the setting has no effect.
  static const bool on = playerTraceHas("look");
  return on;
}

}  // namespace

void TRuvio::checkSpecialState(const TGfxContext&) {
  if (lookTraceOn()) OSPrintReport("[trace] shock look %u status %x\n", mStatus == kStatusShock ? 1u : 0u, mStatus);
  // Leaving the status is enough to end the look, since the next pass clears both marks here.
  if (mStatus != kStatusShock) {
    mShockFlag = 0;
    mDisplayFlags &= ~kDisplayShock;
    return;
  }
  mShockFlag = 1;
  mDisplayFlags |= kDisplayShock;
  drawShockLook();
}

namespace {

// One unlit white colour channel, no textures, one stage passing the colour on.
void useUnlitWhite() {
  // Lighting is off and the material comes from the register, so a caller can recolour the result
  // by setting that one colour afterwards, as drawSilhouette does.
  GXSetColorChannelCount(1);
  GXConfigureColorChannel(gxc::kChannelColor0Alpha0, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXConfigureColorChannel(gxc::kChannelColor1Alpha1, false, gxc::kSourceRegister, gxc::kSourceRegister, 0,
                          gxc::kDiffuseNone, gxc::kAttenuationNone);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0, GXColor{255, 255, 255, 255});
  GXSetTexGenCount(0);
  GXSetTevStageCount(1);
  GXSetTevStageSources(0, gxc::kNone, gxc::kNone, gxc::kChannelColor0Alpha0);
  GXSetTevStagePreset(0, gxc::kTevPresetPassColor);
}

}  // namespace

// Depth first with the colour off, then the colour again through the inverting logic operation.
void TRuvio::drawShockLook() {
  // This flag keeps the models' own materials from replacing the state set up here. It is shared
  // by the whole library, so it must be cleared again at the end.
  gZ3DSys.mFlags |= 0x2;
  gZ3DSys.mDrawMode = 7;
  resetModelGXState();
  useUnlitWhite();
  GXSetBlendState(gxc::kBlendLogic, gxc::kBlendOne, gxc::kBlendZero, mShockLogicOp);
  GXSetZCompareBeforeTex(true);
  // The first pass leaves the nearest depth, and less-or-equal then lets just that front surface
  // through in the second. Drawn in one pass, overlapping parts could be inverted twice and cancel
  // out.
  GXSetDepthTest(true, gxc::kCompareLessEqual, true);
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpOr, gxc::kCompareAlways, 0);
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(false);
  if (mModelSet != nullptr) {
    mModelSet->mOpaque.drawAll();
    mModelSet->mTranslucent.drawAll();
  }
  // Only the colour comes back on; alpha writing stays off when this returns.
  GXEnableColorWrite(true);
  if (mModelSet != nullptr) {
    mModelSet->mOpaque.drawAll();
    mModelSet->mTranslucent.drawAll();
  }
  gZ3DSys.mFlags &= ~0x2u;
}

void TRuvio::setupHeadPointDraw(const Mtx view) {
  const Vec point{mPosition.x, mPosition.y + kHeadPointHeight, mPosition.z};
  float projection[7], viewport[6];
  // Projection and viewport are read back from the graphics state, so the scene's camera must be
  // loaded before this is called.
  GXQueryProjection(projection);
  GXQueryViewport(viewport);
  GXProjectPoint(point.x, point.y, point.z, view, projection, viewport, &mScreenPoint.x, &mScreenPoint.y, &mScreenPoint.z);
  // The token's thread reads the pixel, never the point (NaN counts as outside).
  const float sx = mScreenPoint.x, sy = mScreenPoint.y;
  // Both coordinates go into one word, so the reader can never see x from one frame and y from
  // another. A point at 320.7, 100.2 is stored as 0x01400064.
  const bool inside = sx >= 0.0f && sx < kScreenWidth && sy >= 0.0f && sy < kScreenHeight;
  mHeadPixel.store(inside ? static_cast<std::uint32_t>(sx) << 16 | static_cast<std::uint32_t>(sy) : kHeadOffScreen,
                   std::memory_order_relaxed);
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  Mtx to, scale, m;
  MTXMakeTranslation(to, point.x, point.y, point.z);
  MTXMakeScale(scale, kHeadPointSize, kHeadPointSize, kHeadPointSize);
  // Scale applies first, then the move, then the view, so the cube of side 1 becomes 200 wide and
  // stays centred on the head point.
  MTXMultiplyMatrix(view, to, m);
  MTXMultiplyMatrix(m, scale, m);
  GXUploadPosMatrix(m, 0);
  GXSetFaceCulling(gxc::kCullBack);
  useUnlitWhite();
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendOne, gxc::kBlendZero, gxc::kLogicCopy);
  GXSetZCompareBeforeTex(true);
  // Tested against depth without writing it, so the cube hides nothing drawn later.
  GXSetDepthTest(true, gxc::kCompareLessEqual, false);
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpOr, gxc::kCompareAlways, 0);
}

// The shape is a cube of side 1 about the head point, positions only as the set-up describes.
void TRuvio::drawHeadMarker(const TGfxContext& context, std::uint8_t alpha) {
  setupHeadPointDraw(context.view);
  if (lookTraceOn()) {
    OSPrintReport("[trace] head marker %u at %.9g %.9g %.9g\n", alpha, mScreenPoint.x, mScreenPoint.y, mScreenPoint.z);
  }
  // Only alpha is written, so the marker is invisible in the picture and shows up just in the
  // value read back.
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(true, alpha);
  drawBox(Vec{-0.5f, -0.5f, -0.5f}, Vec{0.5f, 0.5f, 0.5f});
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(false);
  GXSetDestAlphaConst(false, 0);
}

// Without a stage silhouette nothing is hidden-part coloured (its fade would be 0 anyway).
void TRuvio::drawSilhouette(const TGfxContext& context) {
  if (gSilhouette == nullptr) return;
  const TSilhouette& silhouette = *gSilhouette;
  // The fraction is dropped, so a fade of 127.9 marks the pixels with 127.
  const auto fade = static_cast<std::uint8_t>(static_cast<std::int32_t>(silhouette.mFade));
  if (lookTraceOn()) {
    OSPrintReport("[trace] silhouette fade %.9g alpha %u colour %u %u %u frame %u\n", silhouette.mFade, fade,
                  silhouette.mColor[0], silhouette.mColor[1], silhouette.mColor[2], port::frame_count());
  }
  gZ3DSys.mFlags |= 0x2;
  // The body's own materials are skipped (draw flag 0x2): only its depth decides, behind what
  // the frame already holds.
  useUnlitWhite();
  GXSetAlphaTest(gxc::kCompareAlways, 0, gxc::kAlphaOpOr, gxc::kCompareAlways, 0);
  GXSetZCompareBeforeTex(true);
  // Greater-or-equal passes where the body lies at or behind the stored depth, so the fade goes
  // into alpha only where something covers it.
  GXSetDepthTest(true, gxc::kCompareGreaterEqual, false);
  GXEnableColorWrite(false);
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(true, fade);
  if (mModelSet != nullptr) {
    mModelSet->drawBuffer(true);
    mModelSet->drawBuffer(false);
  }
  // Resets depth, blending and colour for the marker, so the silhouette's own settings must follow
  // it. It also refreshes the stored head pixel.
  setupHeadPointDraw(context.view);
  GXSetChannelMaterial(gxc::kChannelColor0Alpha0,
                       GXColor{silhouette.mColor[0], silhouette.mColor[1], silhouette.mColor[2], silhouette.mColor[3]});
  GXSetDepthTest(true, gxc::kCompareGreaterEqual, false);
  // The frame's alpha weighs the mix: a pixel marked 128 takes about half the silhouette colour,
  // and one with alpha 0 keeps its picture.
  GXSetBlendState(gxc::kBlendBlend, gxc::kBlendDstAlpha, gxc::kBlendInvDstAlpha, gxc::kLogicCopy);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(true);
  // The same draw writes zero alpha over the cube's pixels, so the marks are used up as they are
  // read.
  GXSetDestAlphaConst(true, 0);
  drawBox(Vec{-0.5f, -0.5f, -0.5f}, Vec{0.5f, 0.5f, 0.5f});
  // Later passes draw with the writes the head marker leaves.
  GXEnableAlphaWrite(false);
  GXSetDestAlphaConst(false, 0);
  gZ3DSys.mFlags &= ~0x2u;
}

// ---- Screen visibility of the head point ----

std::atomic<TRuvio::TColorPeek> TRuvio::sColorPeek{nullptr};

void installHeadMarkerPeek(TRuvio::TColorPeek peek) { TRuvio::sColorPeek.store(peek); }

void TRuvio::onToken(std::uint16_t) { checkScreenVisibility(); }

// Only atomics are shared with the game thread: the pixel in, the answer out.
void TRuvio::checkScreenVisibility() {
  // Relaxed order is enough because the pixel is a single self-contained value and no other data
  // depends on it.
  const std::uint32_t pixel = mHeadPixel.load(std::memory_order_relaxed);
  std::uint32_t answer = kHeadAnswerOffScreen;
  if (pixel != kHeadOffScreen) {
    std::uint32_t argb = 0;
    // With no peek installed the colour stays 0, and its alpha of 0 then counts as covered.
    if (const TColorPeek peek = sColorPeek.load(std::memory_order_relaxed)) {
      peek(static_cast<std::uint16_t>(pixel >> 16), static_cast<std::uint16_t>(pixel & 0xFFFF), &argb);
    }
    const std::uint32_t alpha = argb >> 24;
    answer = kHeadAnswered | alpha;
    // Alpha 16 at the pixel means the marker is still visible there; any other value means it was
    // hidden or drawn over.
    if (alpha != kHeadMarkerAlpha) answer |= kHeadAnswerCovered;
  }
  mHeadAnswer.store(answer, std::memory_order_relaxed);
}

void TRuvio::takeScreenVisibility() {
  // Taking the answer also empties the slot, so each one is used once. Without a new one the
  // covered flag keeps its last value.
  const std::uint32_t answer = mHeadAnswer.exchange(kHeadNoAnswer, std::memory_order_relaxed);
  if (answer == kHeadNoAnswer || (mDisplayFlags & 0x400) == 0) return;
  const bool covered = (answer & kHeadAnswerCovered) != 0;
  if (covered) {
    mFlags |= kFlagHeadCovered;
  } else {
    // An off-screen answer carries no covered bit, so it clears the flag too.
    mFlags &= ~kFlagHeadCovered;
  }
  if (lookTraceOn()) {
    if ((answer & kHeadAnswerOffScreen) != 0) {
      OSPrintReport("[trace] head covered 0 off screen\n");
    } else {
      OSPrintReport("[trace] head covered %u alpha %u\n", covered ? 1u : 0u, answer & 0xFF);
    }
  }
}

// ---- Joint copies and accessors ----

namespace {
void copyTranslation(const Mtx* m, Vec* out) {
  // A missing joint leaves the old position in place instead of zeroing it.
  if (m != nullptr) *out = {(*m)[0][3], (*m)[1][3], (*m)[2][3]};
}
}  // namespace

void TRuvio::updateJointPositions() {
  if (mModelSet == nullptr || mModelSet->mBody == nullptr || mModelSet->mBody->mJointMatrices == nullptr) return;
  if (mModelSet->mBodyData->mJointCount > 1) copyTranslation(&mModelSet->mBody->mJointMatrices[1], &mJoint1Pos);
  // Comes from the copy calcAnim saved, so this must run after the pose to give the current
  // frame's head.
  mHeadPos = {mHeadMtx[0][3], mHeadMtx[1][3], mHeadMtx[2][3]};
  copyTranslation(mModelSet->jointMatrix(ruvio::kJointCenter), &mCenterPos);
  copyTranslation(mModelSet->jointMatrix(ruvio::kJointHandR), &mHandRPos);
}

// Answers with the right hand's matrix, not the base matrix. It is null without a model or that
// joint, so the result has to be tested before use.
const float (*TRuvio::getRootMtx() const)[4] {
  const Mtx* m = mModelSet != nullptr ? mModelSet->jointMatrix(ruvio::kJointHandR) : nullptr;
  return m != nullptr ? *m : nullptr;
}

const float (*TRuvio::getModelBaseMatrix() const)[4] {
  return mModelSet != nullptr && mModelSet->mBody != nullptr ? mModelSet->mBody->mBaseMatrix : nullptr;
}

const float (*TRuvio::getJointMatrices() const)[4] {
  // Points at the first row of the first joint. Each matrix has three rows, so joint 2 starts at
  // row 6.
  return mModelSet != nullptr && mModelSet->mBody != nullptr ? mModelSet->mBody->mJointMatrices[0] : nullptr;
}

const float (*TRuvio::getCenterMatrix() const)[4] {
  const Mtx* m = mModelSet != nullptr ? mModelSet->jointMatrix(ruvio::kJointCenter) : nullptr;
  return m != nullptr ? *m : nullptr;
}
