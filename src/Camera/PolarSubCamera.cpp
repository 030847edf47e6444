// The game camera: construction, queries, kind changes and blends, the kind choice, the talk
// camera, demos and the start camera.
#include "Camera/PolarSubCamera.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Camera/CameraAnimPlayer.h"
#include "Camera/CameraHero.h"
#include "Camera/CameraMath.h"
#include "Camera/CameraQuake.h"
#include "Camera/TitleCamera.h"
#include "Sound/RSound.h"
#include "Sound/SoundEffect.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "System/RuvDirector.h"
#include "System/StageTables.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Zcore/ZCOFileLoader.h"

// The constructor points gpCamera and gpCameraLookPoint into the newest camera, and the destructor
// clears them. gpCameraHero is only read in this file, and code here must allow for it being null.
CPolarSubCamera* gpCamera = nullptr;
TCameraLookPoint* gpCameraLookPoint = nullptr;
TCameraHero* gpCameraHero = nullptr;

namespace {

// 開始カメラ, 開始後カメラ
constexpr char kStartCamera[] = "\x8A\x4A\x8E\x6E\x83\x4A\x83\x81\x83\x89";
constexpr char kAfterStartCamera[] = "\x8A\x4A\x8E\x6E\x8C\xE3\x83\x4A\x83\x81\x83\x89";
// "%s前カメラ", "%sカメラ"
constexpr char kGateFrontCamera[] = "%s\x91\x4F\x83\x4A\x83\x81\x83\x89";
constexpr char kGateCamera[] = "%s\x83\x4A\x83\x81\x83\x89";
constexpr char kGateInAnimation[] = "/common/camera/camera_demo_gate_in";

std::uint8_t Area() { return gApplication.mCurArea; }
std::uint8_t Scenario() { return gApplication.mCurScenario; }

}  // namespace

bool isPlayerRocketStatus(std::uint32_t status) { return status == 0x88B || status == 0x88D; }
bool isClimbStatus(std::uint32_t status) {
  return (status >= 0x10100341 && status <= 0x10100343) || status == 0x18100340;
}

// A full stack drops its oldest entry instead of refusing the new one: with room for three, a, b,
// c and then d leaves b, c, d. A long run of changes therefore forgets the deepest return kinds
// first.
void TCameraKindStack::push(std::int32_t kind) {
  if (mCount == kCapacity) {
    for (std::int32_t i = 1; i < kCapacity; ++i) mEntries[i - 1] = mEntries[i];
    --mCount;
  }
  mEntries[mCount++] = kind;
}

void TCameraKindStack::pop() {
  if (mCount > 0) --mCount;
}

// The global pointers are set before the parameters load because the quake set is loaded through
// its global. The parameter blocks get their kind number before their load.
CPolarSubCamera::CPolarSubCamera(const char* name) {
  mName = name;
  mKey = hashName(name);
  mNearZ = 10.0f;
  mFarZ = 300000.0f;
  mUp = {0.0f, 1.0f, 0.0f};
  gpCamera = this;
  gpQuakeSet = &mQuakes;
  gpCameraLookPoint = &mLookPoint;
  gpTitleCamera = nullptr;
  for (std::int32_t k = 0; k < kCameraKindCount; ++k) mKindParams[k].setKind(k);
  mBossParams.load();
  mNormalParams.load();
  for (auto& block : mKindParams) block.load();
  gpQuakeSet->load();
  if (Area() == 12 && Scenario() == 0) makeMultiTargets(4);
  // This allocation may yield null, so the methods below test mAnimPlayer before use. It has to
  // come before the coaster branch, which may already select an animation.
  mAnimPlayer.reset(new (std::nothrow) TCameraAnimPlayer());
  if (Area() == 58 && Scenario() < 2) {
    mFlags |= kFlagCoaster;
    mCoaster.mParams.load();
    if (Scenario() == 0 && mAnimPlayer != nullptr) mAnimPlayer->setAnimation("redaz2_camera", nullptr);
  }
}

// A newer camera may have taken over the globals before this one is destroyed. They are cleared
// only while gpCamera still names this object, or the newer camera would lose its pointers.
CPolarSubCamera::~CPolarSubCamera() {
  if (gpCamera == this) {
    gpCamera = nullptr;
    gpQuakeSet = nullptr;
    gpCameraLookPoint = nullptr;
    gpTitleCamera = nullptr;
  }
}

void CPolarSubCamera::load(ZSPInputStream& stream) { TLookAtCamera::load(stream); }

// ---- queries ------------------------------------------------------------------------------------

bool CPolarSubCamera::isTalkBlending() const {
  // Checking the previous kind as well covers the blend out of a talk, when mKind is already the
  // kind being returned to.
  return mInbet.mLeft > 0 && (isTalkKind(mKind) || isTalkKind(mPrevKind));
}

bool CPolarSubCamera::isLNormalBlending() const {
  return mInbet.mLeft > 0 && (isLNormalKind(mKind) || isLNormalKind(mPrevKind));
}

// A demo counts as queued while it has frames left or while flag 0x1 marks it as open. The flag is
// needed because an open demo carries -1 in mLeft, which the first test does not catch.
bool CPolarSubCamera::isCameraAnimationQueued() const {
  return mKind != kKindAnimation && (mDemo.mLeft > 0 || (mDemo.mFlags & 0x1) != 0);
}

std::uint16_t CPolarSubCamera::getRoll() const {
  return static_cast<std::uint16_t>((gpQuakeSet != nullptr ? gpQuakeSet->mRoll : 0) + mRoll);
}

// A demo's point is read through the caller's pointer at each call, so a moving point is followed.
// Its three floats must stay alive until endDemoCamera or another startDemoCamera replaces the
// pointer.
Vec CPolarSubCamera::getLookPoint() const {
  if (mDemo.mPoint != nullptr) return {mDemo.mPoint[0], mDemo.mPoint[1], mDemo.mPoint[2]};
  return gpCameraLookPoint != nullptr ? gpCameraLookPoint->mPoint : Vec{0.0f, 0.0f, 0.0f};
}

// Moves world-space points by one common offset. Stored distances, pitches and yaws need no
// change, because the differences between the shifted points stay the same.
void CPolarSubCamera::translateAll(const Vec& d) {
  auto add = [&d](Vec& v) {
    v.x += d.x;
    v.y += d.y;
    v.z += d.z;
  };
  add(mPosition);
  add(mTarget);
  add(mFinalEye);
  add(mFinalTarget);
  if (gpCameraLookPoint != nullptr) add(gpCameraLookPoint->mPoint);
  add(mInbet.mEye);
  add(mInbet.mTarget);
  add(mInbet.mHero);
  add(mSolver.mDesiredEye);
  add(mSolver.mDesiredTarget);
  add(mSolver.mBaseEye);
  add(mLastFrame.mDesiredEye);
  add(mLastFrame.mDesiredTarget);
  add(mLastFrame.mBaseEye);
}

// ---- kind changes -------------------------------------------------------------------------------

std::int16_t CPolarSubCamera::getInbetFrames(std::int32_t kind) const {
  // Resolves -1 by looking at the top of the stack without popping it. The length must therefore
  // be asked for before changeKindImpl pops that entry, as the callers do by passing it as an
  // argument.
  if (kind == -1) kind = mKindStack.top();
  // A kind without a parameter block, on either side of the change, gives one frame instead of
  // indexing outside mKindParams.
  if (mKind < 0 || mKind >= kCameraKindCount || kind < 0 || kind >= kCameraKindCount) return 1;
  return mKindParams[mKind].inbetFrames(kind);
}

void CPolarSubCamera::changeKind(std::int32_t kind, std::int32_t frames) {
  // The map record has to be settled before changeKindImpl runs, because mapCameraHandover reads
  // mMapCamera to decide whether a record places the view.
  mPrevMapCamera = mMapCamera;
  mMapCamera = nullptr;
  changeKindImpl(kind, frames, false);
}

// A record the camera can follow: one naming a kind (or -1, the kind to return to).
static bool isRecordUsable(const TCameraMapTool* record) {
  return record != nullptr && record->mCameraKind >= -1 && record->mCameraKind <= kCameraKindAnimation;
}

void CPolarSubCamera::changeKindByMapCamera(const TCameraMapTool* record) {
  // Repeating the current record does nothing, so a caller may ask again without restarting the
  // blend. Another record of the same kind does pass, and needs the forced change below because
  // changeKindImpl otherwise refuses an unchanged kind.
  if (!isRecordUsable(record) || (record->mCameraKind == mKind && record == mMapCamera)) return;
  mPrevMapCamera = mMapCamera;
  mMapCamera = record;
  changeKindImpl(record->mCameraKind, getInbetFrames(record->mCameraKind), true);
}

void CPolarSubCamera::changeKindByMapCameraFrames(const TCameraMapTool* record, std::int32_t frames) {
  if (!isRecordUsable(record) || (record->mCameraKind == mKind && record == mMapCamera)) return;
  mPrevMapCamera = mMapCamera;
  mMapCamera = record;
  changeKindImpl(record->mCameraKind, frames, true);
}

void CPolarSubCamera::getMapCameraEyeAndTarget(const TCameraMapTool& record, Vec* eye, Vec* target) const {
  *eye = {record.mPosition[0], record.mPosition[1], record.mPosition[2]};
  // A fixed record has no target point of its own, so one is placed 1000 units along its angles;
  // the distance only serves to give a direction. Other kinds look from the record's position at
  // the current look point.
  if (isFixedKind(record.mCameraKind)) {
    // The record keeps its angles as 16-bit units, its pitch already turned upwards.
    polarToCartesian(*eye, target, 1000.0f, record.mRotation[0], record.mRotation[1]);
  } else {
    *target = getLookPoint();
  }
}

// Gives null when no table is loaded, when the name is not found, and when the name belongs to an
// object of another type, which the cast turns into null.
const TCameraMapTool* findMapCamera(const char* name) {
  if (gCameraMapToolTable == nullptr) return nullptr;
  return dynamic_cast<const TCameraMapTool*>(gCameraMapToolTable->search(TNameRef::hashName(name), name));
}

// Carries the solver between ordinary and fixed or definite kinds. It runs with mKind already set
// to the new kind, since the resets it calls copy that kind's parameters. Coming from the
// animation kind it changes nothing.
void CPolarSubCamera::mapCameraHandover(std::int32_t k) {
  if (mPrevKind < 0 || mPrevKind > 72) return;
  const bool f = (isFixedKind(k) || isDefiniteKind(k)) && mMapCamera != nullptr;
  const bool fromFixed = isFixedKind(mPrevKind) || isDefiniteKind(mPrevKind);
  // Only a step from an ordinary kind saves the solver and the record's flags. Going from one
  // fixed kind to another keeps that first save, so leaving the last one can still restore the
  // view from before the first.
  if (!fromFixed) {
    if (f) {
      mMapReturn = mSolver;
      mMapReturnFlags = mMapCamera->mFlags;
    }
  } else {
    // Flag 0x1 of the record first entered brings back the saved solver. Without it the solver is
    // measured from the present eye and target, so the new kind carries on from the fixed view.
    if ((mMapReturnFlags & 0x1) != 0) {
      mSolver = mLastFrame = mMapReturn;
      resetHeightState();
    } else {
      measureFromEyeAndTarget(mPosition, mTarget);
    }
    const std::int32_t p = mPrevKind;
    // Subtracting half a turn puts the camera behind the hero, because yaw runs from the target to
    // the eye. A facing of 0x2000 gives -0x6000 in 16 bits.
    const std::int16_t back = gpCameraHero != nullptr ? static_cast<std::int16_t>(gpCameraHero->mFacing - 0x8000) : mSolver.mYaw;
    if (p == 9 || p == 23 || p == 25 || p == 31 || p == 33) {
      resetToRatioAndYaw(mSolver.mRatio, mSolver.mYaw);
    } else if (p == 29 || p == 37) {
      mSolver.mYaw = back;
    } else if (p == 58 || p == 59) {
      mSolver.mYaw = back;
      resetToRatioAndYaw(mSolver.mRatio, back);
    }
  }
  if (f) {
    Vec eye, target;
    getMapCameraEyeAndTarget(*mMapCamera, &eye, &target);
    // With flag 0x2 the record supplies the target alone, and the eye stays where it is.
    const bool targetOnly = (mMapCamera->mFlags & 0x2) != 0;
    // These four kinds only receive new desired points, so the blend started by changeKindImpl
    // goes on. The other branch calls resetToEyeAndTarget, which sets the blend's remaining frames
    // to 0 and so cuts straight to the record.
    if (k == 22 || k == 23 || k == 30 || k == 31) {
      if (!targetOnly) mSolver.mDesiredEye = eye;
      mSolver.mDesiredTarget = target;
    } else {
      const Vec useEye = targetOnly ? mPosition : eye;
      mPosition = useEye;
      mTarget = target;
      resetToEyeAndTarget(useEye, target);
    }
  }
}
// Force lifts the refusal of an unchanged kind, so the blend starts again. The range check and the
// refusal of negative frame counts still apply, and mMapCamera is left as it is.
void CPolarSubCamera::changeKindForced(std::int32_t kind, std::int32_t frames) { changeKindImpl(kind, frames, true); }

// Ends the height follow in one step by putting the desired eye at the base eye's height. A caller
// that also sets a new eye must do so afterwards, as resetToEyeAndTarget does.
void CPolarSubCamera::resetHeightState() {
  mFlags &= ~(kFlagHeightFollow | kFlagHeightPan);
  mSolver.mDesiredEye.y = mSolver.mBaseEye.y;
  mJumpOffsetY = 0.0f;
}

// The limits depend on mKind, so a kind change must set mKind before the ratio is clamped for the
// new kind.
void CPolarSubCamera::clampRatio() {
  float& r = mSolver.mRatio;
  const float lo = isLNormalKind(mKind) ? 0.0f : mRatioMin;
  const float hi = isLNormalKind(mKind) ? 1.0f : mRatioMax;
  // A NaN ratio (a bad record or caller) takes the low end rather than spreading into the view.
  r = !(r >= lo) ? lo : (r > hi ? hi : r);
}

// Stores the start of the blend as two polar links, hero to target and target to eye, taken from
// the points blendStep left last. Counts of 0 and 1 both give one frame, which keeps blendStep
// from dividing by 0.
void CPolarSubCamera::startInbet(std::int32_t frames) {
  mInbet.mTotal = mInbet.mLeft = frames > 1 ? frames : 1;
  cartesianToPolar(mInbet.mTarget, mInbet.mEye, &mInbet.mEyeDist, &mInbet.mEyePitch, &mInbet.mEyeYaw);
  cartesianToPolar(mInbet.mHero, mInbet.mTarget, &mInbet.mTargetDist, &mInbet.mTargetPitch, &mInbet.mTargetYaw);
}

void CPolarSubCamera::changeKindImpl(std::int32_t kind, std::int32_t frames, bool force) {
  const std::int32_t k = kind == -1 ? mKindStack.top() : kind;
  // Only real kinds: 0..72 and the animation kind; anything else a scene or a caller names is
  // refused, as is a return to "no kind" from the bottom of the stack.
  if (k < 0 || k > kKindAnimation) return;
  // Refusal comes before any state is changed, so a rejected request leaves the stack, the
  // previous kind and the running blend alone.
  if (frames < 0 || (!force && k == mKind)) return;
  mPrevKind = mKind;
  // Going from A to B pushes A; a later -1 finds A on top and pops it, and B is not pushed. Asking
  // for A by number instead pushes B, so the stack grows.
  if (kind == -1) {
    mKindStack.pop();
  } else {
    mKindStack.push(mKind);
  }
  // The animation kind skips the blend, the ratio changes and the record handover. The solver
  // values stay as they were for the kind that follows.
  if (k > 72) {
    mKind = k;
  } else {
    if ((mPrevKind == kCamCalvetta && k == kCamCalvettaB) || (mPrevKind == kCamLookDown && k == kCamMonteHang)) {
      mSolver.mRatio = mLastFrame.mRatio = 1.0f;
    } else if (isLNormalKind(mPrevKind) && !isLNormalKind(k)) {
      // Entering the L-normal view saves the ratio in setRatioFromOffsetAngle, and leaving puts it
      // back. The test on both kinds keeps a change between two L-normal kinds from overwriting
      // the saved value.
      mSolver.mRatio = mLastFrame.mRatio = mSolver.mSavedRatio;
      if (mPad != nullptr) mPad->suppressStick();
    } else if (isLNormalKind(k) && !isLNormalKind(mPrevKind)) {
      setRatioFromOffsetAngle(kCamLNormal);
      if (mPad != nullptr) mPad->suppressStick();
    }
    // The blend must start before the handover: a reset in there may end it, and starting it
    // afterwards would undo that cut.
    startInbet(frames);
    mKind = k;
    mapCameraHandover(k);
    mEyeHold = mTargetHold = 0;
    mInbet.mExtraDist = 0.0f;
    if (mPrevKind == 28 || mPrevKind == 36) {
      const float dx = mPosition.x - mTarget.x, dy = mPosition.y - mTarget.y, dz = mPosition.z - mTarget.z;
      // Keeps the part of the present distance that exceeds the new kind's, for blendStep to wear
      // down. An eye 1500 units away and a kind distance of 1100 leave 400.
      mInbet.mExtraDist = std::sqrt(dx * dx + dy * dy + dz * dz) - getKindDistance();
    }
  }
  if (!isPlayerFollowingKind(k) && !isTowerKind(k)) mFlags &= ~(kFlagTurn | kFlagTurnToLNormal | kFlagEnterLNormal);
  // The timer is raised to at least 120 and never shortened.
  if (mPrevKind == kCamMonteHang && k == kCamLookDown && mLookDownTimer < 120) mLookDownTimer = 120;
  if (mPrevKind == kCamLookDown && k == kCamMonteHang && mMonteHangTimer < 120) mMonteHangTimer = 120;
  if (isLNormalKind(k) || isWithoutHeightFollowKind(k) || mPrevKind == kCamHang || mPrevKind == kCamMonteHang) {
    resetHeightState();
  }
  mHold = TCameraHold{};
}

// Works out the ratio by inverting the pitch range: with limits 1000 and 5000, a pitch of 3000
// gives 0.5. The pitch is then recomputed from the clamped ratio, so it can differ from that of
// the eye passed in. mParams must already hold the right kind's limits.
void CPolarSubCamera::measureFromEyeAndTarget(const Vec& eye, const Vec& target) {
  float dist;
  std::int16_t pitch, yaw;
  cartesianToPolar(target, eye, &dist, &pitch, &yaw);
  const std::int32_t range = mParams.mSLXAngleMax - mParams.mSLXAngleMin;
  mSolver.mRatio = range == 0 ? 0.0f : static_cast<float>(pitch - mParams.mSLXAngleMin) / static_cast<float>(range);
  clampRatio();
  mSolver.mPitch = mParams.pitch(mSolver.mRatio);
  mSolver.mYaw = yaw;
  mSolver.mDesiredEye = mSolver.mBaseEye = eye;
  mSolver.mDesiredTarget = target;
}

// Cuts to a view with no blend. The parameters are copied first because the measuring reads their
// pitch limits, and mLastFrame is copied last so that it matches the finished solver.
void CPolarSubCamera::resetToEyeAndTarget(const Vec& eye, const Vec& target) {
  if (mKind == kKindAnimation) return;
  if (mKind >= 0 && mKind < kCameraKindCount) mKindParams[mKind].copyTo(&mParams);
  resetHeightState();
  mPosition = mFinalEye = eye;
  mTarget = mFinalTarget = target;
  mInbet.mEye = eye;
  mInbet.mTarget = target;
  mInbet.mLeft = 0;
  measureFromEyeAndTarget(eye, target);
  mLastFrame = mSolver;
}

void CPolarSubCamera::resetToRatioAndYaw(float ratio, std::int16_t yaw) {
  if (mKind == kKindAnimation) return;
  if (mKind >= 0 && mKind < kCameraKindCount) mKindParams[mKind].copyTo(&mParams);
  mSolver.mRatio = ratio;
  // The ratio is clamped before the pitch is derived from it, so the eye is placed within the
  // kind's limits.
  clampRatio();
  mSolver.mPitch = getKindPitch();
  mSolver.mYaw = yaw;
  const Vec look = getLookPoint();
  Vec eye;
  polarToCartesian(look, &eye, getKindDistance(), mSolver.mPitch, yaw);
  resetToEyeAndTarget(eye, gpCameraLookPoint != nullptr ? gpCameraLookPoint->mPoint : look);
}

void CPolarSubCamera::setRatioFromOffsetAngle(std::int32_t kind) {
  // This overwrites the saved ratio, so a second call without a restore in between would save the
  // view's own ratio and lose the player's.
  mSolver.mSavedRatio = mSolver.mRatio;
  const TCameraKindBlock& b = mKindParams[kind];
  const std::int32_t range = b.mSLXAngleMax.get() - b.mSLXAngleMin.get();
  // The kind's tilt is stored with the opposite sign, hence the negation. An offset of -2000 with
  // limits 0 and 8000 gives 2000 / 8000 = 0.25, and a result outside 0..1 is clamped.
  float r = range == 0 ? 0.0f
                       : static_cast<float>(-b.mSLOffsetAngleX.get() - b.mSLXAngleMin.get()) / static_cast<float>(range);
  r = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
  mSolver.mRatio = mLastFrame.mRatio = r;
}

void CPolarSubCamera::restoreSavedRatio() { mSolver.mRatio = mLastFrame.mRatio = mSolver.mSavedRatio; }

// Moves each eased value by its remaining gap divided by the frames left, which lands exactly on
// the last frame: from 100 to 400 in three frames it goes 200, 300, 400. mKind must have a
// parameter block, as the index is not checked here.
void CPolarSubCamera::blendParams() {
  TCameraParams t;
  mKindParams[mKind].copyTo(&t);
  const float f = static_cast<float>(mInbet.mLeft);
  if (f < 0.001f) {
    mParams = t;
    return;
  }
  // These four values are not eased. The offset angles are moved along with the others and then
  // overwritten, so the new kind's values apply from the first frame.
  const std::int16_t keepX = t.mSLOffsetAngleX, keepY = t.mSLOffsetAngleY;
  const std::int32_t keepStart = t.mSLAutoChaseStartFrame, keepEnd = t.mSLAutoChaseCompleteFrame;
  auto move = [f](auto& value, auto target) {
    using T = std::remove_reference_t<decltype(value)>;
    if constexpr (std::is_same_v<T, float>) {
      value += (target - value) / f;
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
      // Narrowing the difference to 16 bits takes the shorter way round: from 0x7000 to 0x9000 the
      // step is +0x2000, not most of a turn backwards.
      const std::int16_t diff = static_cast<std::int16_t>(target - value);
      value = static_cast<std::int16_t>(value + roundToS16(static_cast<float>(diff) / f));
    }
  };
#define KVR_CAMERA_BLEND(type, name, value) move(mParams.name, t.name);
  KVR_CAMERA_KIND_ENTRIES(KVR_CAMERA_BLEND)
#undef KVR_CAMERA_BLEND
  mParams.mSLOffsetAngleX = keepX;
  mParams.mSLOffsetAngleY = keepY;
  mParams.mSLAutoChaseStartFrame = keepStart;
  mParams.mSLAutoChaseCompleteFrame = keepEnd;
}

// Passes the solved eye and target through when no blend is running; otherwise it eases the stored
// polar links towards them. Easing angles and distances swings the eye around the target instead
// of drawing it along a straight line.
void CPolarSubCamera::blendStep(const Vec& eye, const Vec& target, const Vec& hero) {
  mInbet.mEye = eye;
  mInbet.mTarget = target;
  if (mInbet.mLeft > 0) {
    const float f = static_cast<float>(mInbet.mLeft);
    // The surplus shrinks evenly to 0: 400 with four frames left becomes 300, 200, 100, 0.
    mInbet.mExtraDist -= mInbet.mExtraDist / f;
    auto toward = [f](float& dist, std::int16_t& pitch, std::int16_t& yaw, float d, std::int16_t p, std::int16_t y) {
      dist += (d - dist) / f;
      pitch = static_cast<std::int16_t>(pitch + roundToS16(static_cast<std::int16_t>(p - pitch) / f));
      yaw = static_cast<std::int16_t>(yaw + roundToS16(static_cast<std::int16_t>(y - yaw) / f));
    };
    float d;
    std::int16_t p, y;
    cartesianToPolar(hero, target, &d, &p, &y);
    toward(mInbet.mTargetDist, mInbet.mTargetPitch, mInbet.mTargetYaw, d, p, y);
    // Straight above or below the hero the target has no usable yaw, so it is then taken as
    // solved. Otherwise only x and z are eased, and the height is the new target's at once.
    if (std::fabs(hero.x - target.x) > 0.1f || std::fabs(hero.z - target.z) > 0.1f) {
      Vec placed;
      polarToCartesian(hero, &placed, mInbet.mTargetDist, mInbet.mTargetPitch, mInbet.mTargetYaw);
      mInbet.mTarget.x = placed.x;
      mInbet.mTarget.z = placed.z;
    }
    // The eye is measured from the eased target, not the solved one, so both links stay joined
    // during the blend.
    cartesianToPolar(mInbet.mTarget, eye, &d, &p, &y);
    toward(mInbet.mEyeDist, mInbet.mEyePitch, mInbet.mEyeYaw, d, p, y);
    polarToCartesian(mInbet.mTarget, &mInbet.mEye, mInbet.mEyeDist, mInbet.mEyePitch, mInbet.mEyeYaw);
    --mInbet.mLeft;
  }
  // Kept even with no blend running, since startInbet needs the hero's last position to measure
  // the first link.
  mInbet.mHero = hero;
}

// ---- kind choice ----------------------------------------------------------------------------------

bool CPolarSubCamera::startButtonTurn(bool yButton) {
  // Only sets up the turn: its goal, speed and flags. The goal is taken from the hero's facing at
  // the moment of the press. A Y turn makes no sound here, because enterLNormal plays its own.
  const TCameraHero* hero = gpCameraHero;
  if (isLNormalKind(mKind) || hero == nullptr || hero->mStatus == 0x8008A9) return false;
  mFlags = static_cast<std::uint16_t>((mFlags | kFlagTurn) & ~kFlagEnterLNormal);
  mTurnYaw = static_cast<std::int16_t>(hero->mFacing - 0x8000);
  if (yButton) {
    mTurnSpeed = mNormalParams.mYButtonRotateChase.get();
    mFlags |= kFlagTurnToLNormal;
  } else {
    mTurnSpeed = mNormalParams.mLButtonRotateChase.get();
    mFlags &= ~kFlagTurnToLNormal;
    startSoundNoPosGated(18470);
  }
  return true;
}

void CPolarSubCamera::enterLNormal() {
  // The second test also refuses re-entry while the blend out of the L-normal view is still
  // running.
  if (isLNormalKind(mKind) || isLNormalBlending()) return;
  mManualLock = 60;
  startSoundNoPosGated(18468);
  changeKind(kCamLNormal, getInbetFrames(kCamLNormal));
}

// Returns to the kind on top of the stack, and waits for a running blend to finish before it will
// act. At once means a single frame without the sound, for states that do not allow this view.
void CPolarSubCamera::leaveLNormal(bool atOnce) {
  if (!isLNormalKind(mKind) || mInbet.mLeft > 0) return;
  mManualLock = 60;
  if (!atOnce) startSoundNoPosGated(18469);
  changeKind(-1, atOnce ? 1 : getInbetFrames(-1));
  mFlags &= ~kFlagLocked;
}

// Handles the buttons first and then picks a kind from the hero's state, with r as the requested
// kind. The multi-player scene and the coaster ride come before both and ignore the request.
void CPolarSubCamera::chooseKind(std::int32_t r) {
  const TCameraHero* hero = gpCameraHero;
  if (hero == nullptr) return;
  const std::uint8_t area = Area();
  if (area == 12 && Scenario() == 0) {
    changeKind(kCamMultiPlayer, getInbetFrames(kCamMultiPlayer));
    return;
  }
  if (hero->mStatus == 0x800447) {
    changeKind(kCamJetCoaster, getInbetFrames(kCamJetCoaster));
    return;
  }
  const std::uint32_t pressed = mPad != nullptr ? mPad->mActionsStarted : 0;
  // A fixed or definite request is not entered here; the current kind stays, and the press of
  // 0x4000 only gets the sound.
  if (isFixedKind(r) || isDefiniteKind(r)) {
    if ((pressed & 0x4000) != 0) startSoundNoPosGated(18493);
    return;
  }
  const std::uint32_t s = hero->mStatus, p = hero->mPrevStatus, flags = hero->mStateFlags;
  const std::int32_t before = mKind;
  // States in which the L-normal view may not be entered. If it is already on and not blending, it
  // is left at once.
  const bool refused = s == 0xC000203 || s == 0xC400202 || (flags & 0x2) != 0 || (flags & 0x4000) != 0 ||
                       (s & 0x10000) != 0 || isPlayerRocketStatus(s) || isClimbStatus(s);
  if (refused) {
    if (isLNormalKind(mKind) && mInbet.mLeft == 0) {
      leaveLNormal(true);
    } else if ((pressed & 0x8000) != 0) {
      startButtonTurn(false);
    } else if ((pressed & 0x4000) != 0) {
      startSoundNoPosGated(18493);
    }
  } else if (isLNormalKind(mKind)) {
    if ((s & 0x20000) != 0) {
      leaveLNormal(true);
    } else if (!isLNormalBlending() && (pressed & (0x4000 | 0x10000)) != 0 && mManualLock == 0) {
      leaveLNormal(false);
    }
  } else if (isPlayerFollowingKind(mKind) || isTowerKind(mKind)) {
    if ((mFlags & kFlagEnterLNormal) != 0) {
      mFlags &= ~kFlagEnterLNormal;
      enterLNormal();
    } else if ((pressed & 0x8000) != 0 && (pressed & 0x4000) == 0) {
      startButtonTurn(false);
    } else if ((pressed & 0x4000) != 0 && mManualLock == 0) {
      // When both buttons are pressed in one frame, the test above fails and only this turn can
      // start. While mManualLock runs, that double press does nothing.
      startButtonTurn(true);
    }
  }
  // A change made by the buttons stands for this frame. Without this return the choice below could
  // replace it straight away.
  if (mKind != before || isLNormalKind(mKind)) return;

  // The range takes in 21 to 52 except 29 and 30.
  const bool inExMapAreas = area >= 21 && area <= 52 && area != 29 && area != 30;
  const bool validRequest = r >= 0 && r <= 72;
  const std::uint16_t ground = hero->mGroundKind;
  std::int32_t kind;
  // The first match wins, so the order is the priority: a hero with flags 0x1000 and 0x2 both set
  // gets the diving kind. Moving a branch changes which kind overlapping states receive.
  if (r == 69) {
    kind = 69;
  } else if ((flags & 0x1000) != 0) {
    kind = kCamDiving;
  } else if ((flags & 0x2) != 0) {
    kind = area == 9 ? kCamMareUnderGround : kCamUnderGround;
  } else if ((flags & 0x4000) != 0) {
    // Outside area 7 the aquatic kind also holds when the previous status had bit 0x2000 and the
    // present one has 0x800, so leaving the water that way does not switch kinds.
    kind = area == 7 ? kCamTurbo
                     : (((s & 0x2000) != 0 || ((p & 0x2000) != 0 && (s & 0x800) != 0)) ? kCamAquaticTurbo : kCamTurbo);
  } else if (area != 7 && (s & 0x2000) != 0) {
    kind = kCamSwimming;
  } else if (hero->mOnWire && (s == 0x10000357 || s == 0x10000358 || s == 0x10000554)) {
    kind = kCamWireHang;
  } else if (s == 0x892 || hero->mOnWire || (p == 0x892 && s == 0x8008A9)) {
    kind = kCamWire;
  } else if ((s & 0x10000) != 0) {
    kind = kCamSurfing;
  } else if ((s & 0x20000000) != 0 && hero->mRideActorKind == 0x4000006C) {
    kind = kCamRailFence;
  } else if (s == 0x3000036A || s == 0x3000036B || s == 0x3000036C || s == 0x30000569 || s == 0x38000368) {
    kind = area == 8 ? kCamMonteFence : kCamFence;
  } else if (ground == 12 || ground == 0x800C || ground == 0xA00C) {
    kind = kCamSlider;
  } else if (hero->mGroundOwnerKind == 0x400000CF) {
    kind = kCamLeanMirror;
  } else if (ground == 261 || ground == 262 || ground == 264 || ground == 265) {
    kind = validRequest ? r : (area == 7 ? kCamCalvetta : kCamIndoor);
  } else if (r != 65 && isPlayerRocketStatus(s)) {
    // A request for kind 65 skips this branch, so the rocket states do not take the camera away
    // from it.
    kind = hero->mNozzle == 4 ? kCamHovering : kCamRocketJump;
  } else if ((s & 0x200000) != 0 && s != 0x200345) {
    kind = area == 8 ? kCamMonteHang : kCamHang;
  } else if (hero->mHeldActorKind == 0x10000028) {
    kind = kCamCancan;
  } else if (hero->mGroundOwnerKind == 0x400002C9) {
    kind = kCamSandBird;
  } else if (area != 7 && s == 0x884) {
    kind = kCamJumpCode;
  } else if (hero->mHangActorKind == 0x40000049 || hero->mHangActorKind == 0x400000BB ||
             hero->mGroundOwnerKind == 0x4000012E ||
             (hero->mOnGround && (hero->mGroundOwnerKind == 0x4000009C || hero->mGroundOwnerKind == 0x400000A5 ||
                                  hero->mGroundOwnerKind == 0x4000022E || hero->mGroundOwnerKind == 0x40000249))) {
    kind = kCamParallel;
  } else if (hero->mGroundOwnerKind == 0x4000012F) {
    kind = kCamParallelC;
  } else if (s != 0x8008A9) {
    if (validRequest && !isFollowKind(r)) {
      // A valid request other than a follow kind outranks the climbing and wall jump choices
      // below.
      kind = r;
    } else if (isClimbStatus(s)) {
      kind = kCamClimb;
    } else if (s == 0x2000886 || s == 0x8A7) {
      // The climb jump kind needs both a climb just before and a camera that is in the climb kind
      // or came from it. Other jumps of these statuses get the wall jump kind.
      kind = isClimbStatus(p) && (mKind == kCamClimb || mPrevKind == kCamClimb) ? kCamClimbJump : kCamWallJump;
    } else if (inExMapAreas) {
      kind = kCamExMap0;
    } else if (!isFollowKind(r)) {
      // Valid requests outside the follow kinds were taken above, so this is reached with a number
      // outside 0..72, such as -1.
      kind = kCamFollow;
    } else {
      kind = r;
    }
  } else {
    kind = validRequest && isKeptInHipDropKind(r) ? r : kCamHipAttack;
  }
  if ((kind == kCamWallJump || kind == kCamHipAttack) && inExMapAreas) kind = kCamExMap0;
  // Choosing the kind already in use is harmless to the blend and the stack, because the unforced
  // change is refused.
  changeKind(kind, getInbetFrames(kind));
}

// ---- talk camera ----------------------------------------------------------------------------------

void CPolarSubCamera::startTalkCamera(std::uint32_t speakerKind, bool smallSpeaker) {
  resetHeightState();
  // The yaw is saved before it is turned behind the hero. endTalkCamera puts it back together with
  // the kind remembered here.
  mSolver.mSavedYaw = mSolver.mYaw;
  if (gpCameraHero != nullptr) mSolver.mYaw = static_cast<std::int16_t>(gpCameraHero->mFacing - 0x8000);
  mKindBeforeTalk = mKind;
  std::int32_t kind = kCamTalkA;
  if (speakerKind == 0x4000007) {
    kind = kCamTalkE;
  } else if (speakerKind == 0x400001B) {
    kind = kCamTalkC;
  } else if (speakerKind == 0x400001A) {
    kind = 64;
  } else if (smallSpeaker || (speakerKind >= 0x400000E && speakerKind <= 0x4000017)) {
    kind = kCamTalkB;
  }
  changeKind(kind, getInbetFrames(kind));
}

void CPolarSubCamera::endTalkCamera() {
  // If another kind has already replaced the talk, neither the saved yaw nor the old kind is
  // forced back.
  if (!isTalkKind(mKind)) return;
  mSolver.mYaw = mSolver.mSavedYaw;
  changeKind(mKindBeforeTalk, getInbetFrames(mKindBeforeTalk));
  if (mPad != nullptr) mPad->suppressStick();
}

// ---- demos ----------------------------------------------------------------------------------------

void CPolarSubCamera::startDemoCamera(const char* name, const float* point, std::int32_t frames, float angle,
                                      bool useFrames) {
  // The point is stored before the lookup because a record that is not fixed aims at getLookPoint,
  // which reads it during the handover.
  mDemo.mPoint = point;
  mDemo.mAngle = angle;
  mDemoName = name;
  if (name == nullptr) return;
  if (startCameraAnimation(name, point)) return;
  // An animation in progress is not interrupted by a name that is only a record.
  if (mKind == kKindAnimation) return;
  const TCameraMapTool* record = findMapCamera(name);
  if (record == nullptr) return;
  if (useFrames) {
    // A count of -1 stands for the record's own blend length. Without useFrames the demo is open:
    // -1 frames and flag 0x1, until endDemoCamera.
    mDemo.mTotal = mDemo.mLeft = frames == -1 ? record->mBlendFrames : frames;
  } else {
    mDemo.mTotal = mDemo.mLeft = -1;
    mDemo.mFlags |= 0x1;
  }
  changeKindByMapCamera(record);
}

bool CPolarSubCamera::startCameraAnimation(const char* name, const float* point) {
  // Tested before anything is changed, so on false startDemoCamera can go on to look for a record.
  if (mAnimPlayer == nullptr || !mAnimPlayer->hasAnimation(name)) return false;
  mAnimPlayer->setAnimation(name, point);
  mDemo.mTotal = mDemo.mLeft = mAnimPlayer->getFrames();
  // When an animation is already playing this change is refused, so the kind to return to is
  // pushed once and not buried under the animation kind.
  changeKind(kKindAnimation, 1);
  mNearZ = mNormalParams.mSLReproduceDemoNearClip.get();
  return true;
}

const TCameraMapTool* CPolarSubCamera::startGateDemoCamera(const TLiveActor* actor) {
  if (actor == nullptr || actor->mName == nullptr) return nullptr;
  char name[288];
  // A name cut to fit would find the record named by its prefix: such a gate has no cameras.
  const int length = std::snprintf(name, sizeof name, kGateFrontCamera, actor->mName);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) return nullptr;
  if (const TCameraMapTool* front = findMapCamera(name)) {
    // The camera keeps the record's kind here. The gate animation is selected for the field of
    // view and for the length of the demo, not to place the eye.
    mDemo.mFlags |= 0x1;
    changeKindByMapCameraFrames(front, 60);
    mFlags |= kFlagGateFovy;
    if (mAnimPlayer != nullptr) {
      mAnimPlayer->setAnimation(kGateInAnimation, nullptr);
      mDemo.mTotal = mDemo.mLeft = mAnimPlayer->getFrames();
    }
  }
  // This format is two bytes shorter than the one tested above, so the result fits without a
  // second check. The lookup also runs when there is no front camera.
  std::snprintf(name, sizeof name, kGateCamera, actor->mName);
  const TCameraMapTool* second = findMapCamera(name);
  if (second != nullptr) mDemo.mSecondCamera = second;
  return second;
}

void CPolarSubCamera::rideDemoCallback(void* camera, std::int32_t phase) {
  // The demo may end after the camera that asked for it is gone: only the current one is touched.
  CPolarSubCamera* self = gpCamera;
  if (phase != 1 || self == nullptr || camera != self || self->mAnimPlayer == nullptr) return;
  self->mAnimPlayer->setAnimation("tingrask_camera", nullptr);
  const TRuvDirector* d = TRuvDirector::current();
  // Starts the animation in step with the director at half a frame per tick: tick 90 gives frame
  // 45.
  self->mAnimPlayer->setFrame(d != nullptr ? static_cast<float>(d->mTick) * 0.5f : 0.0f);
}

void CPolarSubCamera::endCameraAnimation() {
  if (mKind != kKindAnimation) return;
  if (mAnimPlayer != nullptr) mAnimPlayer->stop();
  mDemo.mTotal = mDemo.mLeft = 0;
  // The -1 returns to the kind pushed when the animation began, within one frame.
  changeKind(-1, 1);
  if (mPad != nullptr) mPad->suppressStick();
}

void CPolarSubCamera::endDemoCamera() {
  if (mKind == kKindAnimation) {
    endCameraAnimation();
    // An animation started over a record demo ends that one too: left queued, it would hold its
    // waiters with no demo to end it.
    mDemo.mFlags &= ~0x1;
  } else if (mDemo.mLeft > 0 || (mDemo.mFlags & 0x1) != 0) {
    mDemo.mTotal = mDemo.mLeft = 0;
    mDemo.mFlags &= ~0x1;
    if (mPad != nullptr) mPad->suppressStick();
  }
  // A gate demo's field of view ends with its demo; left on, it would keep driving fovy from an
  // animation no longer selected.
  if ((mFlags & kFlagGateFovy) != 0) {
    mFlags &= ~kFlagGateFovy;
    if (mAnimPlayer != nullptr) mAnimPlayer->stop();
    mDemo.mSecondCamera = nullptr;
  }
  // The caller's point is no longer read after this, so its storage may go. Both pointers are
  // cleared even when no demo was running.
  mDemo.mPoint = nullptr;
  mDemoName = nullptr;
}

bool CPolarSubCamera::skipAnimation() {
  // Open demos hold -1 here and so cannot be skipped, nor can one already on its last frame.
  if (mDemo.mLeft <= 1) return false;
  if (mKind == kKindAnimation && mAnimPlayer != nullptr && mAnimPlayer->isPlaying()) {
    mAnimPlayer->setFrame(mAnimPlayer->lastFrame());
  }
  // One frame is left instead of none, so the demo still counts as queued or running until that
  // frame has been used up.
  mDemo.mLeft = 1;
  return true;
}

// ---- multi-target list ------------------------------------------------------------------------------

bool TCameraMultiTargets::add(const Vec* position, float a, float b) {
  // The solver reads every entry's position each frame: an entry without one is refused.
  if (position == nullptr || mCount >= mCapacity) return false;
  // The entry keeps the pointer and solveMultiTarget reads through it, so the owner must call
  // removeLookTarget before the position goes away.
  mEntries[mCount++] = {position, a, b};
  return true;
}

void CPolarSubCamera::makeMultiTargets(std::uint8_t capacity) {
  // The capacity is set once and later calls are ignored. Until then it is 0, and add refuses
  // every target.
  if (mMultiTargets.mCapacity == 0) {
    mMultiTargets.mCapacity = capacity < TCameraMultiTargets::kMost ? capacity : TCameraMultiTargets::kMost;
  }
}

bool CPolarSubCamera::addLookTarget(const Vec* position, float a, float b) {
  return mMultiTargets.add(position, a, b);
}

// Removes the first match and closes the gap, keeping the order of the rest. A position added
// twice needs two removals.
bool CPolarSubCamera::removeLookTarget(const Vec* position) {
  TCameraMultiTargets& list = mMultiTargets;
  for (std::uint8_t i = 0; i < list.mCount; ++i) {
    if (list.mEntries[i].position != position) continue;
    for (std::uint8_t j = i + 1; j < list.mCount; ++j) list.mEntries[j - 1] = list.mEntries[j];
    --list.mCount;
    list.mEntries[list.mCount] = {};
    return true;
  }
  return false;
}

// ---- start camera -------------------------------------------------------------------------------

void CPolarSubCamera::afterLoad() {
  // Chooses the start view and then fills in last frame's values as well as this one's. It needs
  // the scene's records for the lookups, and the hero for the facing, though it copes with either
  // being absent.
  const std::uint8_t area = Area();
  if (area == 7) {
    mStartKind = kCamCalvetta;
  } else if (area >= 21 && area <= 52) {
    mStartKind = kCamExMap0;
  } else if (area == 12 && Scenario() == 0) {
    mStartKind = kCamMultiPlayer;
  } else if ((mFlags & kFlagCoaster) != 0) {
    mStartKind = kCamJetCoaster;
  } else {
    mStartKind = kCamFollow;
  }
  if (const TCameraMapTool* start = findMapCamera(kStartCamera)) {
    changeKindByMapCameraFrames(start, 1);
  } else {
    changeKind(mStartKind, 1);
  }
  // Copied whole instead of blended, because there are no earlier parameters to ease from.
  if (mKind >= 0 && mKind < kCameraKindCount) mKindParams[mKind].copyTo(&mParams);
  mFovy = mParams.mSLFovy;
  mNearZ = mParams.mSLNearClip;
  const TCameraHero* hero = gpCameraHero;
  char afterName[32];
  const TRuvDirector* director = TRuvDirector::current();
  // The start marker is added in decimal, so marker 3 looks for the name ending in 3. The 12 name
  // bytes and at most 11 for the number fit the buffer.
  std::snprintf(afterName, sizeof afterName, "%s%d", kAfterStartCamera, director != nullptr ? director->mStartMarker : 0);
  const TCameraMapTool* after = findMapCamera(afterName);
  std::int16_t direction = hero != nullptr ? hero->mFacing : 0;
  if (after != nullptr) {
    // In this record the second position value is used as a ratio, not as a height, so it goes
    // through clampRatio below.
    mSolver.mRatio = after->mPosition[1];
    direction = after->mRotation[1];
  } else {
    mSolver.mRatio = mNormalParams.mXRotStart.get();
  }
  clampRatio();
  mSolver.mYaw = static_cast<std::int16_t>(direction - 0x8000);
  mFinalRatio = mSolver.mRatio;
  mSolver.mPitch = getKindPitch();
  updateLookPoint();
  Vec target = gpCameraLookPoint->mPoint;
  Vec eye;
  if (mMapCamera != nullptr) {
    getMapCameraEyeAndTarget(*mMapCamera, &eye, &target);
  } else {
    polarToCartesian(target, &eye, getKindDistance(), mSolver.mPitch, mSolver.mYaw);
  }
  const Vec lead = leadAhead(mSolver.mYaw, hero != nullptr ? hero->mFacing : 0);
  // Eye and target move by the same lead, which shifts the view sideways without turning it.
  eye = {eye.x + lead.x, eye.y, eye.z + lead.z};
  target = {target.x + lead.x, target.y, target.z + lead.z};
  mSolver.mDesiredEye = mSolver.mBaseEye = eye;
  mSolver.mDesiredTarget = target;
  if (area == 15) {
    mTitleCamera.reset(new (std::nothrow) TTitleCamera(*this, eye));
    gpTitleCamera = mTitleCamera.get();
  }
  mFinalPitch = mSolver.mPitch;
  mFinalYaw = mSolver.mYaw;
  // The saved states start equal to the solver, so the first frame and the first return from a
  // record have valid values to use.
  mLastFrame = mMapReturn = mSolver;
  mPosition = mFinalEye = mPrevFinalEye = mInterpEye = eye;
  mTarget = mFinalTarget = mPrevFinalTarget = mInterpTarget = target;
  mInbet.mEye = eye;
  mInbet.mTarget = target;
  mInbet.mHero = hero != nullptr ? hero->mPosition : target;
  buildMatrices();
  // The previous projection and view are copied after buildMatrices, so both start equal to the
  // current ones.
  std::memcpy(mPrevProjection, mProjection, sizeof mProjection);
  std::memcpy(mViews[1], mViews[0], sizeof mViews[0]);
  if ((mFlags & kFlagCoaster) != 0 && Scenario() == 1) {
    if (TRuvDirector* d = TRuvDirector::current()) {
      // The callback receives this camera as a plain pointer and compares it with gpCamera before
      // using anything. This scenario returns without probing the house, even when there is no
      // director to ask.
      d->requestDemoCamera("tingrask_killer_camera", nullptr, -1, 0.0f, true, &CPolarSubCamera::rideDemoCallback,
                           this, nullptr, nullptr);
    }
    return;
  }
  if (ZCOFileLoader::getResourceByPath("/scene/map/camera/StartCamera.bck") == nullptr) probeHouse(true);
}
