// The water backpack's tank, nozzle swap, emission and the nozzles' pressure and charge.
#include "Player/WaterGun.h"

#include <algorithm>
#include <cmath>

#include "Camera/CameraKinds.h"
#include "Camera/PolarSubCamera.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "Player/RuvioModel.h"
#include "Player/Tarbo.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "Strategic/gxstate/MatPacketCallbacks.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexture.h"
#include "Zmath/ZMath.h"
#include "port/region.h"

namespace ruvio {

// The joint being calculated turned by r: the matrix its children inherit and its own.
void turnCalcJoint(Z3DNode* node, const Mtx r) {
  // The product is matrix times r, so the turn happens in the joint's own frame. It stays in the
  // calc state, which is how the joints below this one pick it up.
  MTXMultiplyMatrix(gZ3DCalcState.mMatrix, r, gZ3DCalcState.mMatrix);
  Z3DModelInstance* model = gZ3DSys.mCurrentModel;
  const auto* joint = static_cast<const Z3DJoint*>(node);
  // The joint's entry in the model's array is rewritten too, because getMuzzleMatrix() and
  // getNozzleMatrix() read that array and not the calc state. A joint index past the model's count
  // is left out.
  if (model != nullptr && model->mJointMatrices != nullptr && model->mModel != nullptr &&
      joint->mIndex < model->mModel->mJointCount) {
    MTXCopyMatrix(gZ3DCalcState.mMatrix, model->mJointMatrices[joint->mIndex]);
  }
}

// An angle of 16384 is a quarter turn and reaches the helper as 90 degrees.
void turnCalcJointZ(Z3DNode* node, float angle) {
  Mtx r;
  makeRotMtxDeg(r, 0.0f, 0.0f, angle * kAngle16ToDeg);
  turnCalcJoint(node, r);
}

}  // namespace ruvio

namespace {

// "水鉄砲in鏡"
constexpr char kMirrorName[] = "\x90\x85\x93\x53\x96\x43" "in\x8B\xBE";

using Set = ruvio::TWaterGunParamSet;

// The player's aiming status: the stick bends the muzzle.
constexpr std::uint32_t kStatusAim = 0x0C008220;
// Fire sounds are compared with this before playing; init() gives it to the nozzles that start
// firing silently.
constexpr std::int16_t kNoSound = -1;
constexpr std::int32_t kParticleMuzzle = 269;
// Rumble of a charging trigger nozzle: period and length.
constexpr std::uint32_t kChargeRumblePeriod = 128;
constexpr std::int32_t kChargeRumbleFrames = 8;

// t is not clamped here: callers keep it between 0 and 1, or the result leaves the range from..to.
float lerp(float from, float to, float t) { return from + (to - from) * t; }

// Truncated toward zero into 16 bits; out of range (a file's factor) it stops at the ends, and
// what is not a number is 0.
std::int16_t toS16(float v) {
  // This test has to come first: a NaN fails both comparisons below and would reach the cast,
  // where its conversion is undefined.
  if (std::isnan(v)) return 0;
  return static_cast<std::int16_t>(v >= 32767.0f ? 32767.0f : v <= -32768.0f ? -32768.0f : v);
}

// Without a director the tick reads 0, so a test such as tick % 8 == 0 then holds on every call.
std::uint32_t directorTick() {
  const TRuvDirector* stage = TRuvDirector::current();
  return stage != nullptr ? stage->mTick : 0;
}

// The fallback 0 lies outside the modes 1 to 4 that silence isEmitting() and is not the 3 that
// stops the deform nozzle's animation, so a missing director blocks neither.
std::int32_t directorMode() {
  const TRuvDirector* stage = TRuvDirector::current();
  return stage != nullptr ? stage->mDemoState : 0;
}

// The nozzle models by kind: file, muzzle count and each muzzle's source (0 to 2 a joint of the
// nozzle's model, 3 the ride creature's mouth, 4 none).
struct NozzleModelRow {
  const char* folder;
  const char* file;
  std::uint8_t muzzles;
  // A value of 0 to 2 only says that a joint is used. The joint's name is picked by the muzzle's
  // slot, so the two entries of 1 in a hover row give null_G_muzzle and null_G_muzzle2.
  std::uint8_t source[3];
};
// Rows are indexed by mNozzle, as mNozzles is, so both must keep the same order as the nozzle
// kinds.
constexpr NozzleModelRow kNozzleModels[kNozzleKinds] = {
    {"/ruvio/watergun2/normal_wg", "/ruvio/watergun2/normal_wg/normal_wg.bmd", 1, {1, 4, 4}},
    {"/ruvio/watergun2/rocket_wg", "/ruvio/watergun2/rocket_wg/rocket_wg.bmd", 1, {2, 4, 4}},
    {"/ruvio/watergun2/hover_wg", "/ruvio/watergun2/hover_wg/hover_wg.bmd", 2, {1, 1, 4}},
    {"/ruvio/watergun2/dummy_wg", "/ruvio/watergun2/dummy_wg/dummy_wg.bmd", 1, {3, 4, 4}},
    {"/ruvio/watergun2/hover_wg", "/ruvio/watergun2/hover_wg/hover_wg.bmd", 2, {1, 1, 4}},
    {"/ruvio/watergun2/back_wg", "/ruvio/watergun2/back_wg/back_wg.bmd", 1, {1, 4, 4}},
};
constexpr const char* kMuzzleJointNames[3] = {"null_G_muzzle", "null_G_muzzle2", "null_G_muzzle3"};
constexpr const char* kBodyModelFile = "/ruvio/watergun2/body/wg_mdl1.bmd";
constexpr const char* kBodyFolder = "/ruvio/watergun2/body";
// The nozzles' placeholder for the body's texture.
constexpr const char* kNozzleSkin = "H_watergun_main_dummy";
// The player's body animation whose frames the handle pump follows.
constexpr std::uint16_t kAnimHandPump = 51;

// Joint callbacks receive only a node and a phase, so they find their gun here. animateBody() and
// loadModels() set it before the models are calculated; it must point to a living gun or be null
// whenever a hooked model is calculated.
TWaterGun* gCallbackOwner = nullptr;

// Joint angles are 16-bit turns; the rotation helper takes degrees.

// The muzzle bends down with the elevation; it never bends up.
using ruvio::turnCalcJoint;
using ruvio::turnCalcJointZ;

// The angle comes from the current nozzle, whichever model the hook sits on. An angle of -8192
// turns the joint by -45 degrees; zero and above leave the joint as animated.
void elevationCallback(Z3DNode* node, std::int32_t phase) {
  const TWaterGun* gun = gCallbackOwner;
  if (phase != 0 || gun == nullptr) return;
  const std::int16_t e = gun->getCurrentNozzle()->getAngle();
  if (e < 0) turnCalcJointZ(node, static_cast<float>(e));
}

// Uses the smoothed tilt that movement() eases towards mTiltTarget, with its sign turned for this
// joint's axis.
void hoverLeftCallback(Z3DNode* node, std::int32_t phase) {
  const TWaterGun* gun = gCallbackOwner;
  if (phase == 0 && gun != nullptr) turnCalcJointZ(node, -gun->mHoverTilt[0]);
}

void hoverRightCallback(Z3DNode* node, std::int32_t phase) {
  const TWaterGun* gun = gCallbackOwner;
  if (phase == 0 && gun != nullptr) turnCalcJointZ(node, -gun->mHoverTilt[1]);
}

// Turns about x, unlike the other hooks, by the angle spinPropeller() accumulates.
void propellerCallback(Z3DNode* node, std::int32_t phase) {
  const TWaterGun* gun = gCallbackOwner;
  if (phase != 0 || gun == nullptr) return;
  Mtx r;
  makeRotMtxDeg(r, static_cast<float>(gun->mPropellerAngle) * kAngle16ToDeg, 0.0f, 0.0f);
  turnCalcJoint(node, r);
}

struct JointHook {
  std::uint8_t kind;
  const char* joint;
  Z3DNode::Callback callback;
};
// loadModels() puts each callback on the named joint of that kind's model; a joint that isn't
// found is passed over.
constexpr JointHook kJointHooks[] = {
    {kNozzleSpray, "chn_muzzle_1", &elevationCallback},        {kNozzleTurbo, "jnt_back_nozzle_neck", &elevationCallback},
    {kNozzleHover, "jnt_nozzle_L", &hoverLeftCallback},        {kNozzleHover, "jnt_nozzle_R", &hoverRightCallback},
    {kNozzleTurbo, "chn_back_nozzle_prop", &propellerCallback},
};

// A model's folder of animations and their player over it, once; none without the model. `lock`
// records the materials no animation drives once, to be replayed.
void loadAnimations(const char* folder, Z3DModelInstance* model, TAnmModelData** data, TAnmModel** anm, bool lock) {
  // An existing player ends the call at once, which lets loadModels() run again without a second
  // load.
  if (model == nullptr || *anm != nullptr) return;
  if (*data == nullptr) *data = new (std::nothrow) TAnmModelData();
  if (*data == nullptr) return;
  (*data)->load(folder, nullptr);
  *anm = new (std::nothrow) TAnmModel(*data);
  if (*anm != nullptr) (*anm)->setModel(model, lock ? 0 : 0x10000);
}

// Holds the joint animation the model shows at `frame`, or at that share of its end.
void freezeBck(TAnmModel* anm, float frame, bool ofEnd) {
  // An index below 0 means that no joint animation is set, so there is no frame to hold.
  Z3DFramePlayer* ctrl = anm != nullptr && anm->getCurAnmIndex(0) >= 0 ? anm->getAnmFrameCtrl(0) : nullptr;
  if (ctrl == nullptr) return;
  // With the rate at 0 the calculation does not advance the frame, and the caller's value decides
  // the pose. With an end of 40, a share of 0.25 holds frame 10.
  ctrl->mRate = 0.0f;
  ctrl->mFrame = ofEnd ? static_cast<float>(ctrl->mEnd) * frame : frame;
}

// kNoJoint stands for both a missing joint and an index too large for the byte, so readers need to
// test for one value only.
std::uint8_t jointByte(const Z3DModelInstance* model, const char* name) {
  const std::int32_t j = ruvio::jointIndex(model, name);
  return j >= 0 && j < TWaterGun::kNoJoint ? static_cast<std::uint8_t>(j) : TWaterGun::kNoJoint;
}

}  // namespace

// ---- Nozzles ------------------------------------------------------------------------------------

TWaterNozzle::~TWaterNozzle() {
  // The animation player was built on the data and attached to the model, so it goes before both.
  delete mAnm;
  delete mAnmData;
  ruvio::releasePart(mModel);
}

// Sets the animation only when it is not already the current one, so a state can call this every
// frame without setting it anew.
void TWaterNozzle::playAnm(std::int32_t index) {
  if (mAnm != nullptr && !mAnm->isCurBckIndex(index)) mAnm->setBckByIndex(index);
}

void TWaterNozzle::freezeAnm(std::int32_t index, float share) {
  playAnm(index);
  // Checked again after playAnm(): if the model lacks this animation, another one may still be
  // current and must not be frozen in its place.
  if (mAnm != nullptr && mAnm->isCurBckIndex(index)) freezeBck(mAnm, share, true);
}

// A nozzle without animations counts as finished, so states that wait for an end still move on.
bool TWaterNozzle::anmEnded() const { return mAnm == nullptr || mAnm->isAnmFinished(0); }

void TWaterNozzle::animate(std::int32_t kind) {
  if (kind == kNozzlePlain) animateFiring();
}

void TWaterNozzleTrigger::animate(std::int32_t) {
  animateFiring();
  emitMuzzleSmoke(mGun->muzzleCount());
}

// mEmitted is the count the last afterEmit() stored; at 0 there was no water and no smoke is bound
// to the muzzles.
void TWaterNozzle::emitMuzzleSmoke(std::int32_t muzzles) const {
  const TWaterGun& gun = *mGun;
  if (gun.mEmitted == 0) return;
  for (std::int32_t i = 0; i < muzzles; ++i) {
    const Mtx* m = gun.getMuzzleMatrix(i);
    if (m == nullptr) continue;
    // The owner key: an address inside this nozzle, one per muzzle.
    const void* owner = reinterpret_cast<const std::uint8_t*>(this) + i;
    if (RuvioParticleManager* particles = playerEffectManager(kParticleMuzzle)) {
      particles->emitAndBindToMtxPos(kParticleMuzzle, *m, 1, owner);
    }
  }
}

// States 0, 1 and 2 are the start, the spraying loop and the stop; 3 and 4 are the nozzle going
// away and coming in during a swap. The sign of the swap speed overrides the current state on
// every frame, so a swap can interrupt any of the others.
void TWaterNozzle::animateFiring() {
  const TWaterGun& gun = *mGun;
  if (gun.mSwapSpeed > 0.0f) mAnmState = 4;
  if (gun.mSwapSpeed < 0.0f) mAnmState = 3;
  const float progress = gun.mSwapProgress;
  switch (mAnmState) {
    case 0:
      playAnm(4);
      if (anmEnded()) mAnmState = 1;
      break;
    case 1:
      playAnm(2);
      if (!gun.isEmitting()) mAnmState = 2;
      break;
    case 2:
      playAnm(3);
      if (gun.isEmitting()) mAnmState = 0;
      break;
    case 3:
      // These nozzles are shown only in the upper half of the swap, so 0.5 to 1 is stretched over
      // the whole animation. At progress 0.75 this holds 2 - 1.5 = 0.5 of the way; at 0.5, the
      // end.
      freezeAnm(1, 2.0f - 2.0f * progress);
      break;
    case 4:
      freezeAnm(0, 2.0f * progress - 1.0f);
      // movement() clamps the progress to 1 and clears the speed before it calls animate(), so on
      // that frame state 4 is not set again and can be left here.
      if (progress >= 1.0f) mAnmState = 0;
      break;
    default: break;
  }
}

void TWaterNozzleDeform::animate(std::int32_t kind) {
  if (kind != kNozzleSpray || directorMode() == 3) return;
  TWaterGun& gun = *mGun;
  const float progress = gun.mSwapProgress;
  if (gun.mSwapSpeed > 0.0f) {
    // The pump ratio picks the variant once, on entering the swap. The test for 4 and 6 keeps that
    // choice to the end, even if the ratio crosses 0.5 on the way. The branch below does the same
    // with 5 and 7.
    if (mAnmState != 4 && mAnmState != 6) mAnmState = gun.mPumpRatio > 0.5f ? 4 : 6;
  } else if (gun.mSwapSpeed < 0.0f) {
    if (mAnmState != 5 && mAnmState != 7) mAnmState = gun.mPumpRatio > 0.5f ? 5 : 7;
  } else if (gun.mPumpRatio > 0.0f) {
    mAnmState = 0;
  } else if (mAnmState == 0) {
    mAnmState = 2;
  }
  switch (mAnmState) {
    case 0: freezeAnm(4, gun.mPumpRatio); break;
    case 2:
      playAnm(7);
      if (anmEnded()) mAnmState = 3;
      break;
    case 3:
      playAnm(5);
      if (!gun.isEmitting()) mAnmState = 8;
      break;
    // The spray nozzle has the lower half of the swap: progress 0 to 0.5 covers the whole
    // animation, so 0.25 holds its middle.
    case 4: freezeAnm(1, 2.0f * progress); break;
    case 5:
      // Runs the other way: progress falls from 0.5 to 0 while the share rises from 0 to 1.
      freezeAnm(0, 1.0f - 2.0f * progress);
      if (progress <= 0.0f) {
        mAnmState = 0;
        gun.mPumpRatio = 0.0f;
      }
      break;
    case 6: freezeAnm(3, 2.0f * progress); break;
    case 7:
      freezeAnm(2, 1.0f - 2.0f * progress);
      if (progress <= 0.0f) {
        mAnmState = 2;
        gun.mPumpRatio = 0.0f;
      }
      break;
    case 8:
      playAnm(6);
      // Spraying again during the closing animation goes back to the opening state without waiting
      // for the end.
      if (gun.isEmitting()) {
        mAnmState = 2;
      } else if (anmEnded() && gun.mPumpRatio != 0.0f) {
        mAnmState = 0;
      }
      break;
    default: break;
  }
  emitMuzzleSmoke(1);
}

// changeNozzle() calls this on each switch, so neither the pressure nor a fraction of a drop from
// earlier use carries over.
void TWaterNozzle::init() {
  mAnmState = 2;
  mElevation = 0;
  mPressure = 0;
  mSprayRatio = 0.0f;
  mDropCarry = 0.0f;
}

// Two sources set the elevation. For the current player under a normal or coaster camera it is the
// camera's pitch, taken over unchanged; otherwise it chases a target within the parameter limits.
void TWaterNozzle::calcAngle(const TRuvioInput& input) {
  const TRuvio* player = mGun->mPlayer;
  if (player != nullptr && player->isCurrentPlayer() && gpCamera != nullptr &&
      (isLNormalKind(gpCamera->mKind) || (gpCamera->mFlags & CPolarSubCamera::kFlagCoaster) != 0)) {
    mElevation = gpCamera->mSolver.mPitch;
    return;
  }
  const ruvio::TWaterNozzleParams& p = *mParams;
  // In float, clamped before it becomes an angle: the files' factors may be anything.
  float target = -static_cast<float>(p.mLAngleBase.get());
  if (player != nullptr && player->mStatus == kStatusAim) {
    // The stick as the pad gives it, -1 to 1.
    const float stick = static_cast<float>(input.mStickY) / 128.0f;
    // The stick is added to the present elevation, so holding it keeps moving the target. With
    // mStickY at 64 the stick is 0.5, and a multiplier of 300 shifts the target by 150.
    target = static_cast<float>(mElevation) + std::trunc(stick * p.mRButtonMult.get());
  }
  const auto lo = static_cast<float>(p.mLAngleMin.get()), hi = static_cast<float>(p.mLAngleMax.get());
  // Written so that a NaN target fails the comparison and becomes the lower limit.
  target = target >= lo ? std::fmin(target, hi) : lo;
  // Covers a fixed share of the gap per call: from 0 towards -2000 with a factor of 0.25 the next
  // angle is -500, then -875.
  const float next = static_cast<float>(mElevation) + (target - static_cast<float>(mElevation)) * p.mLAngleChase.get();
  // A chase factor from a file may overshoot; the angle stays between the limits.
  mElevation = static_cast<std::int16_t>(next >= lo ? std::fmin(next, hi) : lo);
}

// The spray ratio is the gap between trigger and pressure, not the trigger itself. A full trigger
// asks for 38400; from pressure 0 the ratio is 38400 / 65536, about 0.59, and it shrinks as the
// pressure climbs by mTriggerRate. Once the pressure has caught up, the ratio is 0.
void TWaterNozzle::updatePressure(const TRuvioInput& input) {
  const auto target = static_cast<std::int32_t>(input.mRightLevel * 256.0f * 150.0f);
  if (target > mPressure) {
    mSprayRatio = mLastPressureStep = static_cast<float>(target - mPressure) / 65536.0f;
    mPressure = static_cast<std::uint16_t>(std::min(mPressure + mParams->mTriggerRate.get(), target));
  } else {
    mSprayRatio = 0.0f;
    // Easing off drops the pressure to the trigger's level at once; only the rise is gradual. A
    // full trigger's 38400 still fits the 16 bits.
    mPressure = static_cast<std::uint16_t>(std::max(target, 0));
  }
}

void TWaterNozzle::movement(const TRuvioInput& input) {
  // An empty tank leaves the pressure as it was, while the angle still follows the player.
  if (mGun->mWater > 0) updatePressure(input);
  calcAngle(input);
}

// Fills the part of the shared record that all nozzles set alike. Each emit() must call this first
// and then write count, attack and power, since the record still holds the last emission's values;
// the deform nozzle also replaces the spread and size set here.
void TWaterNozzle::setupEmit(std::int32_t muzzle, TWaterEmitParams& record) const {
  const ruvio::TWaterNozzleParams& p = *mParams;
  // Without a drop manager no drop is made; its life is then the record's default.
  const TModelWaterManager* drops = TModelWaterManager::current();
  record.mAlive.set(drops != nullptr ? drops->lifeOfType(p.mType.get()) : static_cast<std::int16_t>(255));
  Vec pos, dir, velocity;
  mGun->getEmitPosDirSpeed(muzzle, &pos, &dir, &velocity);
  record.mPos.set({pos.x, pos.y, pos.z});
  record.mDir.set({dir.x, dir.y, dir.z});
  record.mV.set({velocity.x, velocity.y, velocity.z});
  record.mDirTremble.set(p.mDirTremble.get());
  record.mPowTremble.set(p.mPowTremble.get());
  record.mSize.set(p.mSize.get());
  record.mSizeTremble.set(p.mSizeTremble.get());
  record.mType.set(p.mType.get());
  record.mHitRadius.set(p.mHitRadius.get());
  record.mHitHeight.set(p.mHitHeight.get());
}

void TWaterNozzle::emit(std::int32_t muzzle) {
  const float ratio = mSprayRatio;
  if (mGun->mWater <= 0 || ratio == 0.0f) return;
  const ruvio::TWaterNozzleParams& p = *mParams;
  TWaterEmitParams& record = mGun->mEmitParams;
  setupEmit(muzzle, record);
  // mNum may be a fraction, so the rest is carried over. With 1.5 the calls emit 1, 2, 1, 2 drops;
  // with 0.25 three calls emit nothing and the fourth one drop.
  mDropCarry += p.mNum.get();
  const auto n = static_cast<std::int32_t>(mDropCarry);
  if (n == 0) return;
  mDropCarry -= static_cast<float>(n);
  record.mNum.set(n);
  record.mAttack.set(p.mAttack.get());
  // mEmitCtrl says how much the ratio matters: at 0 the power is mEmitPow whatever the ratio, at 1
  // it is proportional. With 0.4 and a ratio of 0.5 the factor is 0.2 + 0.6 = 0.8.
  const float power = p.mEmitPow.get() * (ratio * p.mEmitCtrl.get() + 1.0f - p.mEmitCtrl.get());
  record.mPow.set(power);
  mGun->afterEmit(mGun->emitDrops(), power, p.mReactionPow.get(), true, false);
}

// Does not call the base version, so elevation and pressure stay as they are. The first animation
// state is 0 here, not 2.
void TWaterNozzleTrigger::init() {
  mAnmState = 0;
  mFireState = kIdle;
  mFireTimer = 0;
  mCharge = 0.0f;
}

// Runs the cycle idle, firing, spent, idle. Without mBurst, firing starts when the charge passes
// its maximum; with mBurst, it starts on a button press. It ends by timer or by the player's spray
// state, and the trigger must then be released before the next round.
void TWaterNozzleTrigger::movement(const TRuvioInput& input) {
  const ruvio::TWaterNozzleParams& p = *mParams;
  TWaterGun& gun = *mGun;
  const TRuvio* player = gun.mPlayer;
  // Running dry ends a shot and forgets the charge, so a refill starts from idle.
  if (gun.mWater <= 0) {
    mFireState = kIdle;
    mFireTimer = 0;
    mCharge = 0.0f;
    return;
  }
  const std::int32_t spray = player != nullptr ? player->mSprayState : 0;
  // The timer counts down only while firing, since the state is tested first. A time of 3 set in
  // one call ends the shot in the third call after it.
  if (mFireState == kFiring && (--mFireTimer <= 0 || spray != 0)) {
    mFireState = kSpent;
    mCharge = 0.0f;
    mFireTimer = 0;
  }
  if (mBurst != 0 && mFireState == kIdle && (input.mPressed & 0x100) != 0 && (input.mHeld & 0x20) != 0) {
    mFireState = kFiring;
    mFireTimer = p.mTriggerTime.get();
    if (mFireSound != kNoSound) gun.playSound(2054);
  }
  const float r = input.mRightLevel;
  const bool inWater = player != nullptr && player->isInWater();
  const float before = mCharge;
  // In water the charge builds only while the tank is full; elsewhere any water will do. A nonzero
  // spray state stops the build-up in both cases.
  if (spray == 0 && (!inWater || gun.mWater >= p.mAmountMax.get())) {
    mCharge += r * 150.0f;
    if (mBurst == 0 && mFireState == kIdle && directorTick() % kChargeRumblePeriod == 0) {
      startPlayerRumble(player, 20, kChargeRumbleFrames);
    }
  }
  // The charge leaks on every call, also while firing, so it sinks when the trigger is eased and
  // emit() weakens with it. A full trigger with a decrease of 30 gains 150 - 30 = 120 per call.
  mCharge = std::max(0.0f, mCharge - p.mInsidePressureDec.get());
  if (mBurst == 0 && mFireState == kIdle && mCharge > before && r > 0.0f) gun.playSound(16418);
  // The charge must exceed the maximum, not just reach it. It is then cut back to it, so emit()
  // divides to a share of at most 1 and a charged shot begins at full strength.
  if (mCharge > p.mInsidePressureMax.get()) {
    mCharge = p.mInsidePressureMax.get();
    if (mBurst == 0 && mFireState == kIdle) {
      mFireState = kFiring;
      mFireTimer = p.mTriggerTime.get();
      if (mFireSound != kNoSound) gun.playSound(static_cast<std::uint32_t>(mFireSound));
      startPlayerRumble(player, 21, gun.mNozzle == kNozzleHover ? 8 : 20);
    }
  }
  // The charge added above is thrown away while spent, and only a trigger at exactly 0 leads back
  // to idle. Without this, a held trigger would recharge and fire again by itself.
  if (mFireState == kSpent) {
    mCharge = 0.0f;
    if (r == 0.0f) mFireState = kIdle;
  }
  calcAngle(input);
}

void TWaterNozzleTrigger::emit(std::int32_t muzzle) {
  if (mFireState != kFiring || mGun->mWater <= 0) return;
  const ruvio::TWaterNozzleParams& p = *mParams;
  TWaterEmitParams& record = mGun->mEmitParams;
  setupEmit(muzzle, record);
  // The share of a full charge blends each value between its minimum and its full setting: at 0.5,
  // counts of 2 and 10 give 6 drops. Fractions of a drop are cut off, not carried over.
  const float c = mCharge / p.mInsidePressureMax.get();
  record.mNum.set(static_cast<std::int32_t>(lerp(p.mNumMin.get(), p.mNum.get(), c)));
  record.mAttack.set(static_cast<std::int16_t>(lerp(p.mAttackMin.get(), p.mAttack.get(), c)));
  const float power = lerp(p.mEmitPowMin.get(), p.mEmitPow.get(), c);
  record.mPow.set(power);
  mGun->afterEmit(mGun->emitDrops(), power, lerp(p.mReactionPowMin.get(), p.mReactionPow.get(), c), false,
                  mGun->mNozzle == kNozzleHover);
}

void TWaterNozzleDeform::movement(const TRuvioInput& input) {
  if (mGun->mWater > 0) updatePressure(input);
  calcAngle(input);
  // Scaled only after updatePressure() has set the ratio, and capped at 1 because emit() uses it
  // directly as a blend factor. A ratio of 0.59 with a scale of 2 becomes 1.
  mSprayRatio = std::min(1.0f, mSprayRatio * mParams->mEmitPowScale.get());
  // The burst part gets the same input and keeps its own charge, timer and angle.
  mBurstPart.movement(input);
}

void TWaterNozzleDeform::emit(std::int32_t muzzle) {
  const float ratio = mSprayRatio;
  // The steady spray waits until the burst part is idle, so it pauses during a burst and until the
  // trigger is released afterwards; the two don't emit in the same call.
  if (mBurstPart.mFireState == TWaterNozzleTrigger::kIdle && mGun->mWater >= 1 && ratio > 0.0f) {
    const ruvio::TWaterNozzleParams& p = *mParams;
    TWaterEmitParams& record = mGun->mEmitParams;
    setupEmit(muzzle, record);
    record.mNum.set(static_cast<std::int32_t>(lerp(p.mNumMin.get(), p.mNum.get(), ratio)));
    record.mAttack.set(static_cast<std::int16_t>(lerp(p.mAttackMin.get(), p.mAttack.get(), ratio)));
    record.mDirTremble.set(lerp(p.mDirTrembleMin.get(), p.mDirTremble.get(), ratio));
    const float power = lerp(p.mEmitPowMin.get(), p.mEmitPow.get(), ratio);
    record.mPow.set(power);
    const float lo = p.mSizeMinPressure.get(), hi = p.mSizeMaxPressure.get();
    // The drop size has its own ramp: with limits of 0.2 and 0.6 a ratio of 0.4 gives 0.5. Equal
    // limits never reach the division, as the ratio is then either below the lower or not below
    // the upper.
    const float t = ratio < lo ? 0.0f : ratio < hi ? (ratio - lo) / (hi - lo) : 1.0f;
    record.mSize.set(lerp(p.mSizeMin.get(), p.mSize.get(), t));
    mGun->afterEmit(mGun->emitDrops(), power, lerp(p.mReactionPowMin.get(), p.mReactionPow.get(), ratio), false,
                    true);
  }
  mBurstPart.emit(muzzle);
}

// ---- The gun ------------------------------------------------------------------------------------

TWaterGun::TWaterGun(TRuvio* player)
    : mPlayer(player),
      mNozzleSpray(*this, mParams.mNozzle[Set::kSpray], mParams.mNozzle[Set::kSprayBurst]),
      mNozzleRocket(*this, mParams.mNozzle[Set::kRocket]),
      mNozzlePlain(*this, mParams.mNozzle[Set::kPlain]),
      mNozzleTarboMouth(*this, mParams.mNozzle[Set::kTarboMouth], mParams.mNozzle[Set::kTarboBurst]),
      mNozzleHover(*this, mParams.mNozzle[Set::kHover]),
      mNozzleTurbo(*this, mParams.mNozzle[Set::kTurbo]),
      mNozzles{&mNozzleSpray, &mNozzleRocket, &mNozzlePlain, &mNozzleTarboMouth, &mNozzleHover, &mNozzleTurbo} {
  // Only the two nozzles with a burst part are set up here; the others get their init() when
  // changeNozzle() selects them.
  mNozzleSpray.init();
  mNozzleTarboMouth.init();
  // Until loadModels() finds the joints, getMuzzleMatrix() returns null for them.
  for (auto& row : mMuzzleJoints) row[0] = row[1] = row[2] = kNoJoint;
}

TWaterGun::~TWaterGun() {
  // Another gun may have become the owner meanwhile, so only this gun's own entry is cleared.
  if (gCallbackOwner == this) gCallbackOwner = nullptr;
  delete mBodyAnm;
  delete mBodyAnmData;
  // The handle effect and the mirror were both made from the body, so they go before it is
  // released.
  mHandleEffect.reset();
  ruvio::dropMirror(mMirror);
  ruvio::releasePart(mBody);
}

TWaterGun* TWaterGun::callbackOwner() { return gCallbackOwner; }
void TWaterGun::setCallbackOwner(TWaterGun* gun) { gCallbackOwner = gun; }

void TWaterGun::init() {
  mNozzle = kNozzleSpray;
  mSecondNozzle = kNozzleHover;
  mWater = mParams.mNozzle[Set::kSpray].mAmountMax.get();
  mPumpRatio = 1.0f;
  // The housing comes back slowly: 360 calls of delay, then steps of 0.005, about 200 more from 0
  // to 1.
  mPumpReturnRate = 0.005f;
  mPumpDelay = 360;
  mSwapProgress = mSwapSpeed = 0.0f;
  mBodyTilt[0] = 0;
  mBodyTilt[1] = -6144;
  mNozzleRocket.mFireSound = 2075;
  mNozzleTurbo.mFireSound = 2068;
  mNozzleHover.mFireSound = -1;
  mNozzleTarboMouth.mBurstPart.mFireSound = -1;
  mNozzleSpray.mBurstPart.mFireSound = 2067;
  // With mBurst set, these parts fire on the button combination in movement() and not on a full
  // charge.
  mNozzleSpray.mBurstPart.mBurst = 1;
  mNozzleTarboMouth.mBurstPart.mBurst = 1;
  // init() may run again, but the emission parameters are loaded once.
  if (!mEmitParamsLoaded) {
    mEmitParams.load();
    mEmitParamsLoaded = true;
  }
}

// Several pass bits may come in one call, so the order counts: the movement picks the nozzle, the
// poses follow from it, and the view matrices come after the poses. The nozzle's model is fetched
// after movement(), which may just have swapped it.
void TWaterGun::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & 0x1) != 0) movement();
  if ((passFlags & 0x2) != 0) {
    animateBody();
    calcModels();
  }
  // The view pass and the entry into the player's buffers, for the body and the current nozzle.
  Z3DModelInstance* nozzle = getCurrentNozzle()->mModel;
  for (Z3DModelInstance* model : {mBody, nozzle}) {
    if (model == nullptr) continue;
    if ((passFlags & 0x4) != 0) model->calcView();
    if ((passFlags & 0x200) != 0) model->submit();
  }
}

void TWaterGun::animateBody() {
  gCallbackOwner = this;
  const std::int32_t spray = mPlayer != nullptr ? mPlayer->mSprayState : 0;
  if (spray == 0 || spray == 1) {
    // Pumping: the housing closes by a tenth per frame; closed, the pump follows the player's
    // arm frame by frame and holds the housing's return back.
    if (mPumpRatio == 0.0f) {
      const char* pump = "wg_pump";
      float frame = 0.0f;
      if (mPlayer != nullptr) {
        const std::uint32_t number = mPlayer->mStatus & 0x1FF;
        if (number >= 0x168 && number <= 0x16C) {
          pump = "wg_fepmp";
        } else if ((mPlayer->mFlags & (TRuvio::kFlagInPool | TRuvio::kFlagInWater)) != 0) {
          pump = "wg_swpmp";
        } else if (mPlayer->currentAnimRow() == kAnimHandPump) {
          pump = "wg_hgpmp";
        }
        frame = mPlayer->getAnimFrame(0);
      }
      // Here the player's frame number is passed as it is; the calls for the housing pass a share
      // of the end.
      showBody(pump, frame, false);
      // Set again on every closed call, so the delay counts from the last one.
      mPumpDelayTimer = mPumpDelay;
      return;
    }
    if (mPumpRatio > 0.0f) mPumpRatio = std::max(0.0f, mPumpRatio - 0.1f);
    showBody("wg_house", mPumpRatio, true);
    return;
  }
  // During the delay the body keeps its last pose, as no new frame is set.
  if (mPumpDelayTimer > 0) {
    --mPumpDelayTimer;
    return;
  }
  if (mPumpRatio < 1.0f) {
    mPumpRatio += mPumpReturnRate;
  } else {
    mPumpRatio = 1.0f;
  }
  showBody("wg_house", mPumpRatio, true);
}

void TWaterGun::showBody(const char* name, float frame, bool ofEnd) {
  if (mBodyAnm == nullptr) return;
  if (!mBodyAnm->checkCurAnm(name, 0)) mBodyAnm->setBck(name);
  // Checked again after setBck(): if the named animation did not become current, the one that is
  // stays unfrozen.
  if (mBodyAnm->checkCurAnm(name, 0)) freezeBck(mBodyAnm, frame, ofEnd);
}

bool TWaterGun::isEmitting() const {
  if (mWater == 0) return false;
  // With this behaviour setting on, director modes 1 to 4 count as not spraying, whatever the
  // nozzle reports.
  if (port::game_behaviour() != 0) {
    const std::int32_t mode = directorMode();
    if (mode >= 1 && mode <= 4) return false;
  }
  return getCurrentNozzle()->spraying();
}

// Goes by the charge, not the fire state, so it is already true while the nozzle is still building
// up.
bool TWaterGun::isTriggerNozzleFiring() const { return isTriggerNozzle() && getTriggerCharge() > 0.0f; }

float TWaterGun::getTriggerCharge() const {
  // The cast is valid only for trigger nozzles, so the kind has to be tested first.
  return isTriggerNozzle() ? static_cast<const TWaterNozzleTrigger*>(getCurrentNozzle())->mCharge : 0.0f;
}

// Gives the charge at which the nozzle is full, not the present one; other nozzles give 0.
float TWaterGun::getTriggerValue() const {
  return isTriggerNozzle() ? currentNozzleParams().mInsidePressureMax.get() : 0.0f;
}

std::int32_t TWaterGun::muzzleCount() const { return mNozzle < kNozzleKinds ? kNozzleModels[mNozzle].muzzles : 0; }

// Each part is loaded only if it is still absent, so a second call fills gaps. The order matters:
// the body supplies the nozzle's joint, the mirror and the skin, so it comes first, and the
// nozzles are dressed after their animations exist.
void TWaterGun::loadModels() {
  if (mBody == nullptr) mBody = ruvio::loadPart(kBodyModelFile);
  loadAnimations(kBodyFolder, mBody, &mBodyAnmData, &mBodyAnm, false);
  initHandleEffect();
  mNozzleCenter = jointByte(mBody, "nozzle_center");
  if (mMirror == nullptr) mMirror = ruvio::makeMirror(mBody, kMirrorName, ruvio::kMirrorByPlayer);
  for (std::uint8_t kind = 0; kind < kNozzleKinds; ++kind) {
    TWaterNozzle& nozzle = *mNozzles[kind];
    if (nozzle.mModel == nullptr) nozzle.mModel = ruvio::loadPart(kNozzleModels[kind].file);
    loadAnimations(kNozzleModels[kind].folder, nozzle.mModel, &nozzle.mAnmData, &nozzle.mAnm, true);
    for (std::int32_t i = 0; i < 3; ++i) {
      const bool joint = kNozzleModels[kind].source[i] <= 2;
      mMuzzleJoints[kind][i] = joint ? jointByte(nozzle.mModel, kMuzzleJointNames[i]) : kNoJoint;
    }
  }
  for (TWaterNozzle* nozzle : mNozzles) dressNozzle(*nozzle);
  for (const JointHook& hook : kJointHooks) {
    Z3DModelInstance* model = mNozzles[hook.kind]->mModel;
    const std::int32_t j = ruvio::jointIndex(model, hook.joint);
    if (j < 0 || model->mModel == nullptr || model->mModel->mJoints == nullptr) continue;
    if (Z3DJoint* joint = model->mModel->mJoints[j]) joint->mCallback = hook.callback;
  }
  // The base matrix must be set before calcModels() below, which derives the first muzzle
  // positions from it.
  placeOnBack();
  // The owner may be a gun of the stage before, gone with its heap without its destructor: the
  // first calculation already reads this one.
  gCallbackOwner = this;
  calcModels();
}

void TWaterGun::initHandleEffect() {
  if (mBody == nullptr || mHandleEffect != nullptr) return;
  mHandleEffect.reset(new (std::nothrow) TMtxEffectTable());
  if (mHandleEffect == nullptr) return;
  // A handle the body lacks gets an index past its joints, which the table skips.
  const std::int32_t handle = ruvio::jointIndex(mBody, "jnt_G_handle");
  mHandleEffectJoints[1] = handle >= 0 ? static_cast<std::uint16_t>(handle) : 0xFFFF;
  mHandleEffect->mCount = 2;
  // The table points into this gun's own members, so it must not outlive the gun.
  mHandleEffect->mTypes = mHandleEffectTypes;
  mHandleEffect->mJoints = mHandleEffectJoints;
  mHandleEffect->init(mBody, "Ruvio/WaterGun");
}

void TWaterGun::placeOnBack() {
  if (mBody == nullptr || mPlayer == nullptr || mPlayer->mModelSet == nullptr) return;
  if (const Mtx* back = mPlayer->mModelSet->jointMatrix(ruvio::kJointChest)) MTXCopyMatrix(*back, mBody->mBaseMatrix);
}

void TWaterGun::setHandleEffectActive(bool on) {
  if (mHandleEffect != nullptr) mHandleEffect->setActive(0, on);
}

bool TWaterGun::dressNozzle(TWaterNozzle& nozzle) const {
  const Z3DTextureTable* skin = mBody != nullptr && mBody->mModel != nullptr ? mBody->mModel->mTextures : nullptr;
  Z3DModelResource* model = nozzle.mModel != nullptr ? nozzle.mModel->mModel : nullptr;
  if (skin == nullptr || skin->header(0) == nullptr || model == nullptr) return false;
  // The hero archive stays mounted from stage to stage: its files' headers are left as they are.
  if (replaceModelTexture(model, kNozzleSkin, skin->header(0), skin->image(0), skin->palette(0), true) == 0) {
    return false;
  }
  // The nozzle's unanimated materials were recorded before the texture changed, so they are
  // recorded again.
  if (nozzle.mAnm != nullptr) nozzle.mAnm->rebuildStaticMaterials();
  return true;
}

void TWaterGun::setBodyMatrix(const Mtx m) {
  if (mBody == nullptr) return;
  // This entry is the height of the body's x axis: 0 when level, 1 when upright. It blends from
  // mBodyTilt[1] to mBodyTilt[0]; with init()'s -6144 and 0, a lean of 0.5 gives -3072.
  const float lean = std::fabs(m[1][0]);
  const auto angle = static_cast<std::int16_t>(static_cast<float>(mBodyTilt[1]) +
                                               static_cast<float>(mBodyTilt[0] - mBodyTilt[1]) * lean);
  Mtx tilt;
  MTXMakeRotationSinCos(tilt, 'z', ZMathSinS16(angle), ZMathCosS16(angle));
  // Multiplied on the right, so the tilt is about the body's own z axis.
  MTXMultiplyMatrix(m, tilt, mBody->mBaseMatrix);
}

const Mtx* TWaterGun::getNozzleMatrix() const {
  if (mBody == nullptr || mBody->mJointMatrices == nullptr || mNozzleCenter == kNoJoint) return nullptr;
  return &mBody->mJointMatrices[mNozzleCenter];
}

const Mtx* TWaterGun::getMuzzleMatrix(std::int32_t muzzle) const {
  if (mNozzle >= kNozzleKinds || muzzle < 0 || muzzle >= 3) return nullptr;
  // While riding, every muzzle of every nozzle is the creature's mouth. A row with source 3 uses
  // it without riding too; if there is no creature, its kNoJoint entry leads to null below.
  if (mPlayer != nullptr && mPlayer->mTarbo != nullptr && (mPlayer->isRidingTarbo() || kNozzleModels[mNozzle].source[muzzle] == 3))
    return mPlayer->mTarbo->getMouthMatrix();
  const Z3DModelInstance* model = mNozzles[mNozzle]->mModel;
  const std::uint8_t joint = mMuzzleJoints[mNozzle][muzzle];
  if (model == nullptr || model->mJointMatrices == nullptr || joint == kNoJoint) return nullptr;
  return &model->mJointMatrices[joint];
}

// Each step feeds the next: the body's pose gives the centre joint, that places the nozzle, and
// the nozzle's pose gives the muzzles. A muzzle without a matrix keeps its last position.
void TWaterGun::calcModels() {
  if (mBody == nullptr) return;
  if (mBodyAnm != nullptr) {
    mBodyAnm->calc();
  } else {
    mBody->calcJointsAlt();
  }
  Z3DModelInstance* nozzle = getCurrentNozzle()->mModel;
  if (nozzle == nullptr) return;
  if (const Mtx* centre = getNozzleMatrix()) MTXCopyMatrix(*centre, nozzle->mBaseMatrix);
  if (TAnmModel* anm = getCurrentNozzle()->mAnm) {
    anm->updateAndCalc();
  } else {
    nozzle->calcJointsAlt();
  }
  for (std::int32_t i = 0; i < muzzleCount(); ++i) {
    const Mtx* m = getMuzzleMatrix(i);
    if (m == nullptr) continue;
    mMuzzlePos[i] = Vec{(*m)[0][3], (*m)[1][3], (*m)[2][3]};
    // emit() compares the first muzzle's height with the water only after a real position has been
    // stored.
    if (i == 0) mHasMuzzle = true;
  }
}

void TWaterGun::getEmitPosDirSpeed(std::int32_t muzzle, Vec* pos, Vec* dir, Vec* velocity) const {
  *pos = mMuzzlePos[muzzle >= 0 && muzzle < 3 ? muzzle : 0];
  *dir = Vec{0.0f, 0.0f, 1.0f};
  // The muzzle's x axis is the spray direction; without a matrix it stays along z.
  if (const Mtx* m = getMuzzleMatrix(muzzle)) *dir = Vec{(*m)[0][0], (*m)[1][0], (*m)[2][0]};
  *velocity = Vec{0.0f, 0.0f, 0.0f};
  // Drops inherit an eighth of the player's horizontal speed, so 16 along x adds 2; the vertical
  // part is left out.
  if (mPlayer != nullptr) *velocity = Vec{mPlayer->mVelocity.x * 0.125f, 0.0f, mPlayer->mVelocity.z * 0.125f};
}

void TWaterGun::readPad(const TRuvioInput& input) {
  const float suck = input.mRightLevel * 150.0f;
  // A level outside the range counts as 0 and is not clamped to the nearest end; NaN fails the
  // test as well. A level of 0.5 stores 75.
  mSuckInput = static_cast<std::uint8_t>(suck >= 0.0f && suck <= 150.0f ? suck : 0.0f);
  getCurrentNozzle()->movement(input);
}

// The order decides who wins: flag 0x10 empties the tank first, the locked area refills it later,
// and the swap comes before animate(), so a newly selected nozzle is posed in the same call.
void TWaterGun::movement() {
  if ((mFlags & 0x10) != 0) mWater = 0;
  if (!isEmitting()) mTiltTarget[0] = mTiltTarget[1] = 0;
  const float smooth = mParams.mGun.mHoverSmooth.get();
  // Closes a fixed share of the gap: towards 1000 with a factor of 0.1 the tilt goes 0, 100, 190.
  for (std::int32_t i = 0; i < 2; ++i) mHoverTilt[i] += (static_cast<float>(mTiltTarget[i]) - mHoverTilt[i]) * smooth;
  if (mNozzle == kNozzleTurbo) {
    // Two steps per call, each with its own push and brake.
    spinPropeller(mNozzleTurbo.mSprayRatio);
    spinPropeller(mNozzleTurbo.mSprayRatio);
  } else {
    mPropellerAngle = mPropellerSpeed = 0;
    // The creature's mouth is refilled on every call, so spraying does not run it down.
    if (mNozzle == kNozzleTarboMouth) mWater = mParams.mNozzle[Set::kTarboMouth].mAmountMax.get();
  }
  if (TRuvDirector::isMovementLockedArea()) mWater = tankSize();
  if (mNozzle == kNozzleTarboMouth) mPumpRatio = 0.0f;
  if (mSwapSpeed != 0.0f) {
    const float before = mSwapProgress;
    mSwapProgress += mSwapSpeed;
    // The nozzles change places at the halfway point, in either direction. The false keeps
    // changeNozzle() from jumping the progress to an end while the swap is still running.
    if (before < 0.5f && mSwapProgress >= 0.5f) {
      changeNozzle(mSecondNozzle, false);
    } else if (before >= 0.5f && mSwapProgress < 0.5f) {
      changeNozzle(kNozzleSpray, false);
    }
    if (mSwapProgress < 0.0f || mSwapProgress > 1.0f) {
      // The clamp leaves exactly 0 or 1, which startNozzleSwap() compares against.
      mSwapProgress = std::clamp(mSwapProgress, 0.0f, 1.0f);
      mSwapSpeed = 0.0f;
    }
  }
  getCurrentNozzle()->animate(mNozzle);
}

void TWaterGun::spinPropeller(float x) {
  if (mNozzle != kNozzleTurbo) {
    mPropellerAngle = mPropellerSpeed = 0;
    return;
  }
  const ruvio::TWaterGunParams& g = mParams.mGun;
  // The push is added before the brake scales the sum: speed 1000, a push of 500 and a brake of
  // 0.9 give 1350. The maximum limits only the positive side.
  const std::int16_t pushed = toS16(x * g.mNozzleAngleYSpeed.get() + static_cast<float>(mPropellerSpeed));
  const std::int16_t braked = toS16(static_cast<float>(pushed) * g.mNozzleAngleYBrake.get());
  mPropellerSpeed = std::min(g.mNozzleAngleYSpeedMax.get(), braked);
  // Added as unsigned values so that the angle wraps round a full turn: 32000 + 1000 becomes
  // -32536.
  mPropellerAngle = static_cast<std::int16_t>(static_cast<std::uint16_t>(mPropellerAngle) +
                                              static_cast<std::uint16_t>(mPropellerSpeed));
}

void TWaterGun::changeNozzle(std::int32_t kind, bool setProgress) {
  // Kinds outside the six leave the gun as it is.
  if (kind < 0 || kind >= kNozzleKinds) return;
  // Both are read before mNozzle changes, because tankSize() depends on the current nozzle.
  const std::int32_t oldTank = tankSize();
  const std::int32_t oldWater = mWater;
  // Remembered so that the next swap from the spray nozzle returns to this kind.
  if (kind != kNozzleSpray) mSecondNozzle = static_cast<std::uint8_t>(kind);
  if (setProgress) mSwapProgress = kind != kNozzleSpray ? 1.0f : 0.0f;
  mNozzle = static_cast<std::uint8_t>(kind);
  getCurrentNozzle()->init();
  if (kind == kNozzleTarboMouth) {
    // The creature's juice (its mouth's tank without a creature).
    mWater = mPlayer != nullptr && mPlayer->mTarbo != nullptr ? mPlayer->mTarbo->mJuice : tankSize();
    return;
  }
  // A tank of 0 (a file that says so) has no fill ratio: the new tank starts empty.
  const float fill = oldTank > 0 ? static_cast<float>(oldWater) / static_cast<float>(oldTank) : 0.0f;
  // The fill ratio carries over, not the amount: 500 of 1000 becomes 1000 in a tank of 2000.
  mWater = toWater(static_cast<float>(tankSize()) * fill, tankSize());
}

// Gives a whole amount from 0 to the tank, cutting fractions: 10.9 becomes 10. The comparison is
// in double because a large tank size is not exact in float, and the cast must not see a value
// beyond the integer's range.
std::int32_t TWaterGun::toWater(float amount, std::int32_t tank) {
  if (!std::isfinite(amount) || amount <= 0.0f || tank <= 0) return 0;
  return static_cast<double>(amount) >= static_cast<double>(tank) ? tank : static_cast<std::int32_t>(amount);
}

// Starts only from either end, so a call in the middle of a swap does nothing.
void TWaterGun::startNozzleSwap() {
  if (mSwapProgress == 0.0f) {
    playSound(2066, false);
    mSwapSpeed = mParams.mGun.mChangeSpeed.get();
  } else if (mSwapProgress == 1.0f) {
    playSound(2065, false);
    mSwapSpeed = -mParams.mGun.mChangeSpeed.get();
  }
}

void TWaterGun::setWaterRatio(float ratio) {
  if (mNozzle == kNozzleTarboMouth) {
    mWater = mParams.mNozzle[Set::kTarboMouth].mAmountMax.get();
    return;
  }
  mWater = toWater(ratio * static_cast<float>(tankSize()), tankSize());
}

// Tells whether there was water to lose, so it is true also when this loss empties the tank.
bool TWaterGun::loseWater() {
  if (mWater <= 0) return false;
  mWater = std::max(0, mWater - currentNozzleParams().mDamageLoss.get());
  return true;
}

bool TWaterGun::suck() {
  if (mNozzle == kNozzleTarboMouth) return false;
  const float add = static_cast<float>(mSuckInput) * currentNozzleParams().mSuckRate.get();
  // Less than a unit adds nothing; more than a tank fills it.
  if (!(add >= 1.0f)) return false;
  mWater = std::min(mWater + toWater(add, tankSize()), tankSize());
  // Silent once the tank is full, though the result is still true.
  if (mWater < tankSize()) playSound(15);
  return true;
}

void TWaterGun::emit() {
  const TRuvio* player = mPlayer;
  // Without the helmet flag, a player in water cannot spray while the first muzzle is less than 20
  // above the surface.
  if (player != nullptr && player->isInWater() && (player->mFlags & TRuvio::kFlagHelmet) == 0 && mHasMuzzle &&
      mMuzzlePos[0].y - player->mWaterHeight < 20.0f) {
    return;
  }
  const bool riding = player != nullptr && player->isRidingTarbo();
  // On foot the housing must have closed to 0 before any water comes out; riding skips this.
  if (!riding && mPumpRatio > 0.0f) return;
  // Flag 0x4 swallows one emission and clears itself. The returns above leave it set for a later
  // call.
  if ((mFlags & 0x4) != 0) {
    mFlags &= static_cast<std::uint16_t>(~0x4u);
    return;
  }
  TWaterNozzle& nozzle = *getCurrentNozzle();
  for (std::int32_t i = 0; i < muzzleCount(); ++i) nozzle.emit(i);
  // Tested again because the emission may have used the last water, and then no spray sound plays.
  if (mWater <= 0) return;
  switch (mNozzle) {
    case kNozzleSpray:
      playSoundValue(36, nozzle.mLastPressureStep);
      playSoundValue(0, nozzle.mSprayRatio);
      break;
    case kNozzleTarboMouth:
    case kNozzleTurbo:
      playSoundValue(0, nozzle.mSprayRatio);
      break;
    case kNozzlePlain:
      playSound(24);
      break;
    case kNozzleHover:
      if (mEmitted > 0) playSound(24);
      break;
    default:
      break;
  }
}

// Settles an emission after the drop manager has answered: only accepted drops cost water and push
// the player. Three drops at a rate of 5 take 15 units, and the tank stops at 0.
void TWaterGun::afterEmit(std::int32_t accepted, float power, float reactionPow, bool plain, bool rumble) {
  mEmitted = static_cast<std::uint8_t>(std::clamp(accepted, 0, 255));
  if (accepted <= 0) return;
  const ruvio::TWaterNozzleParams& p = currentNozzleParams();
  mWater = std::max(0, mWater - accepted * p.mDecRate.get());
  if (rumble && directorTick() % 8 == 0) startPlayerRumble(mPlayer, 20, 2);
  if (mPlayer == nullptr) return;
  const TParamVec d = mEmitParams.mDir.get();
  const float a = power * reactionPow;
  const std::int16_t facing = mPlayer->mFacing;
  // The spray direction is projected on the facing and its sign turned, so spraying ahead pushes
  // back. With a power of 10 and a reaction of 0.5, spraying straight ahead changes the forward
  // speed by -5.
  mPlayer->addForwardSpeed(-(d.x * ZMathSinS16(facing) + d.z * ZMathCosS16(facing)) * a);
  if (plain) {
    mPlayer->mVelocity.x -= d.x * a;
    mPlayer->mVelocity.z -= d.z * a;
  }
  // The vertical push has its own factor and leaves out reactionPow. Spraying straight down with a
  // power of 10 and a factor of 0.1 adds 1 upward.
  mPlayer->mVelocity.y -= power * d.y * p.mReactionY.get();
}

std::int32_t TWaterGun::emitDrops() {
  TWaterEmitParams& record = mEmitParams;
  // Bit 0x40 is set on each record, and the mask lets only the gun's lowest two flag bits through;
  // flag 0x2 arrives as 0x80, giving 0xC0.
  record.mFlag.set(0x40 | ((mFlags << 6) & 0xFF));
  TModelWaterManager* drops = TModelWaterManager::current();
  // Without a drop manager the count is 0, so afterEmit() takes no water and gives no recoil.
  return drops != nullptr ? drops->emitWater(record) : 0;
}

void TWaterGun::playSound(std::uint32_t id, bool placed) {
  if (mPlayer == nullptr) return;
  if (placed) mPlayer->startSoundAt(id, &mMuzzlePos[0]);
  else mPlayer->startSoundUnplaced(id);
}

void TWaterGun::playSoundValue(std::uint32_t id, float value) {
  if (mPlayer != nullptr) mPlayer->startSoundWithValue(id, &mMuzzlePos[0], value);
}
