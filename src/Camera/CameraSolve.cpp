// The camera's frame: the kind of the frame, the working parameters, the solvers, the corrections
// against the map, the chases, quakes, pitch limits and the matrices.
#include <cmath>
#include <cstring>

#include "Camera/CameraAnimPlayer.h"
#include "Camera/CameraHero.h"
#include "Camera/CameraMap.h"
#include "Camera/CameraMath.h"
#include "Camera/CameraQuake.h"
#include "Camera/CoasterCamera.h"
#include "Camera/FreeCamera.h"
#include "Camera/PolarSubCamera.h"
#include "Camera/TitleCamera.h"
#include "Sound/SoundEffect.h"
#include "StandIn/SceneObjects.h"
#include "System/StageTables.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGActor.h"
#include "Zscene/ZSGCamera.h"
#include "Zscene/ZSGPort.h"

// Works out the view one logic step at a time. On the control pass perform runs frameUpdate, which
// refreshes the look point, chooses the kind, blends the parameters and hands over to one solver.
// polarSolve places a wanted eye, corrects it against the map, blends it and chases it with
// mPosition and mTarget. Copies of those two then go through postProcess, which shakes, limits and
// checks them before buildMatrices. The shake lands on the copies, not on the chased values, while
// mLastFrame, the flags and the timers carry state to the next step.
TCameraStage gCameraStage;

namespace {

// A point the view can stand on or look at: a number, and within a billion units of the origin
// (far past any stage; beyond it the view matrix's products run out of floats).
bool IsPlaced(const Vec& v) {
  constexpr float kWorldLimit = 1.0e9f;
  // A NaN compares false with the limit, so it is refused without a test of its own.
  return std::fabs(v.x) <= kWorldLimit && std::fabs(v.y) <= kWorldLimit && std::fabs(v.z) <= kWorldLimit;
}

// Compared with squared lengths, so it stands for a length of 1/512.
constexpr float kTiny = 1.0f / 262144.0f;  // 2^-18

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Wraps as an angle should: 32000 + 1000 gives -32536, which is the same direction as 33000.
std::int16_t AddS16(std::int32_t a, std::int32_t b) { return static_cast<std::int16_t>(a + b); }

// The camera stick: the processed C-stick, or the main stick in LNormal.
void CameraStick(const TPlayerPad* pad, std::int32_t kind, float* x, float* y) {
  *x = *y = 0.0f;
  if (pad == nullptr) return;
  const float* stick = isLNormalKind(kind) ? pad->mStick : pad->mCStick;
  *x = stickAxis(stick[0]);
  *y = stickAxis(stick[1]);
}

// Whether the raw C-stick is off centre on that axis (0 across, 1 vertical).
bool CStickOffCentre(const TPlayerPad* pad, int axis) { return pad != nullptr && stickAxis(pad->mCStick[axis]) != 0.0f; }

// Moves the yaw towards the wanted one by at most `most` (rounded half away from zero).
void TurnBy(std::int16_t* yaw, std::int16_t wanted, float most) {
  // Held just under the 16-bit limit so that the rounding below cannot leave the range.
  if (most > 32766.998f) most = 32766.998f;
  const std::int16_t step = roundToS16(most);
  // Wrapping the difference to 16 bits picks the shorter way round: from 32000 to -32000 it gives
  // 1536, not -64000.
  const std::int16_t diff = static_cast<std::int16_t>(wanted - *yaw);
  if (std::abs(diff) <= step) {
    *yaw = wanted;
  } else {
    *yaw = AddS16(*yaw, diff > 0 ? step : -step);
  }
}

// The stage objects the tower kinds turn around: 塔カメラＡ中心 to 塔カメラＥ中心.
constexpr char kTowerCentres[5][15] = {
    "\x93\x83\x83\x4A\x83\x81\x83\x89\x82\x60\x92\x86\x90\x53",
    "\x93\x83\x83\x4A\x83\x81\x83\x89\x82\x61\x92\x86\x90\x53",
    "\x93\x83\x83\x4A\x83\x81\x83\x89\x82\x62\x92\x86\x90\x53",
    "\x93\x83\x83\x4A\x83\x81\x83\x89\x82\x63\x92\x86\x90\x53",
    "\x93\x83\x83\x4A\x83\x81\x83\x89\x82\x64\x92\x86\x90\x53",
};

// The tower's centre for a tower kind; the origin when the stage has no such object.
Vec TowerCentre(std::int32_t kind) {
  // Any kind other than the four tested takes the fifth name, so the caller must make sure that it
  // has a tower kind.
  const std::int32_t index = kind == 39 ? 0 : kind == 40 ? 1 : kind == 41 ? 2 : kind == 55 ? 3 : 4;
  const char* name = kTowerCentres[index];
  Vec centre{0.0f, 0.0f, 0.0f};
  TNameRef* found = TNameRefFactory::searchRoot(TNameRef::hashName(name), name);
  // An actor is asked for its position; an object that is only placed gives its stored one.
  if (auto* actor = dynamic_cast<TStageActor*>(ZSGStageInterfaceOf(found))) {
    actor->getPosition(&centre);
  } else if (auto* placed = dynamic_cast<TPositionedObj*>(found)) {
    centre = placed->mPosition;
  }
  return centre;
}

}  // namespace

// Turns the yaw so that the eye comes to stand beyond the look point as seen from the given point.
// The aim lies 500 units past the look point on that line, and the yaw is the direction from the
// target to the eye, so the view looks across the hero towards the point.
void CPolarSubCamera::faceTowards(const Vec& point) {
  const Vec look = gpCameraLookPoint->mPoint;
  const float dx = look.x - point.x, dz = look.z - point.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  const float least = mBossParams.mRotateMinDistXZ.get();
  // Close to the point its direction changes greatly with each small move, so no turn is made
  // there. With a least distance of zero or more this also keeps d from being zero in the
  // divisions below.
  if (d <= least) return;
  const Vec aim{look.x + 500.0f * dx / d, look.y, look.z + 500.0f * dz / d};
  const Vec& from = mSolver.mDesiredTarget;
  const std::int16_t wanted = atan2S16(aim.z - from.z, aim.x - from.x);
  const float fast = mBossParams.mRotateFastMinDistXZ.get();
  // The turn grows with the squared distance between the two limits: with 500 and 1500, a distance
  // of 1000 gives 750000 / 2000000, or 0.375.
  const float s = d > fast ? 1.0f : (d * d - least * least) / (fast * fast - least * least);
  // The largest step is in proportion to the angle still to go, as a share of a half turn, so the
  // turn eases out as it nears the wanted yaw. mAutoChaseFactor at zero stops it after manual
  // input.
  const float most = static_cast<float>(std::abs(static_cast<std::int16_t>(wanted - mSolver.mYaw))) / 32768.0f *
                     mBossParams.mRotateYSpeed.get() * s *
                     (1.0f + (mBossParams.mRotateMagnifXmax.get() - 1.0f) * mSolver.mRatio) * mAutoChaseFactor;
  TurnBy(&mSolver.mYaw, wanted, most);
}

void CPolarSubCamera::updateLookPoint() {
  const TCameraHero* hero = gpCameraHero;
  TCameraLookPoint& look = *gpCameraLookPoint;
  if (hero == nullptr) return;
  Vec p = hero->mPosition;
  // Only a freeze without kFlagFrozenNoZoom uses this fixed height. With both flags set the
  // offsets of the current kind go on, as frameUpdate also goes on with the ordinary solvers then.
  if ((mFlags & (kFlagFrozen | kFlagFrozenNoZoom)) == kFlagFrozen) {
    p.y += 35.0f;
  } else {
    p.y += mSolver.mRatio * mParams.mSLXRotRatioAtOffsetY + mParams.mSLAtOffsetY;
    if (hero->mStatus == 0x200345) p.y += 260.0f;
    if (mKind == kCamDefiniteD2) p.y += mExtraHeight;
  }
  // A hero record at no real place (NaN, infinite, far past any stage) leaves the look point where it was.
  if (IsPlaced(p)) look.mPoint = p;
}

void CPolarSubCamera::perform(std::uint32_t passFlags, TGfxContext& context) {
  if ((passFlags & kZSGPassControl) != 0) {
    if (ZSGPort().widenCameraAspect != nullptr) ZSGPort().widenCameraAspect(&mAspect);
    // The display-frame interpolation runs from the view of the previous display frame: the
    // copies are taken on the first logic step of each display frame only.
    if ((context.movementPhase & 0x1) != 0) {
      // Taken before the solve below overwrites the values. probeHouse also compares against these
      // two copies to tell whether the view has moved since the previous display frame.
      mInterpEye = mFinalEye;
      mInterpTarget = mFinalTarget;
      std::memcpy(mPrevProjection, mProjection, sizeof mProjection);
      std::memcpy(mViews[1], mViews[0], sizeof mViews[0]);
    }
    // The quake and the coaster write the up vector in place, so it starts upright on each step;
    // otherwise one step's roll would be added to the next.
    mUp = {0.0f, 1.0f, 0.0f};
    mRoll = 0;
    if (mKind != kKindAnimation) {
      if (gApplication.mCurArea == 15 && mTitleCamera != nullptr) {
        mTitleCamera->update();
      } else {
        frameUpdate();
      }
      postProcess();
      // The kind is tested again because frameUpdate can change it. An animation builds its
      // matrices in demoUpdate instead.
      if (mKind != kKindAnimation) buildMatrices();
    }
    // The last logic step of a display frame: the one that is drawn.
    const bool calc = (context.movementPhase & 0x2) != 0;
    if (calc) {
      if (mKind != kKindAnimation && (mFlags & kFlagFrozen) == 0 && mAnimPlayer != nullptr) {
        if ((mFlags & kFlagGateFovy) != 0) {
          gateDemoFovy();
        } else if ((mFlags & kFlagCoaster) != 0) {
          // The solve of this step is already done, so solveJetCoaster reads these ride values on
          // the next one.
          mAnimPlayer->update(&mCoaster.mRideEye, &mCoaster.mRideTarget, &mCoaster.mRideUp, &mCoaster.mRideFovy);
        }
      }
      if (gApplication.mCurArea != 15 && mKind != kCamJetCoaster && mKind != kKindAnimation) probeHouse(false);
    }
    // Called on each control step, since the demo's frame count runs on all of them; calc only
    // decides whether the animation itself moves on.
    demoUpdate(calc);
  }
  if ((passFlags & (kZSGPassViewCalc | kZSGPassProjection)) != 0) {
    std::memcpy(context.view, mViews[0], sizeof context.view);
    context.nearZ = mNearZ;
    context.farZ = mFarZ;
    setProjection(passFlags, context, mProjection, 0);  // perspective
  }
}

void CPolarSubCamera::gateDemoFovy() {
  float fovy = mFovy;
  mAnimPlayer->update(nullptr, nullptr, nullptr, &fovy);
  // Dividing by the frames left brings the angle to the animation's value just as the blend ends:
  // from 50 towards 40 with 5 frames left it moves by 2, and with 1 left by all that remains.
  if (mMapCamera == mDemo.mSecondCamera || mInbet.mLeft <= 0) {
    mFovy = fovy;
  } else {
    mFovy += (fovy - mFovy) / static_cast<float>(mInbet.mLeft);
  }
  // buildMatrices has already run in this step with the older angle, so the projection is made
  // once more.
  MTXMakePerspectiveProjection(mProjection, mFovy, mAspect, mNearZ, mFarZ);
  // After more than 240 frames of the demo the view passes to the second camera over 120 frames.
  // Comparing mMapCamera keeps the change from being asked for again once that camera is in use.
  if (mDemo.mSecondCamera != nullptr && mMapCamera != mDemo.mSecondCamera && mDemo.mTotal - mDemo.mLeft > 240) {
    changeKindByMapCameraFrames(mDemo.mSecondCamera, 120);
  }
}

void CPolarSubCamera::demoUpdate(bool calc) {
  if (calc && mKind == kKindAnimation && mAnimPlayer != nullptr) {
    mAnimPlayer->update(&mFinalEye, &mFinalTarget, &mUp, &mFovy);
    if (mDemo.mAngle != 0.0f) {
      // The whole animation turns about the vertical line through the demo's point.
      const float a = mDemo.mAngle * (3.14159265f / 180.0f);
      const float c = std::cos(a), s = std::sin(a);
      const Vec p = mDemo.mPoint != nullptr ? Vec{mDemo.mPoint[0], mDemo.mPoint[1], mDemo.mPoint[2]}
                                            : Vec{0.0f, 0.0f, 0.0f};
      // x and z are read before either is written, so the second line does not see the turned x.
      // At 90 degrees a point 100 units along +z from the centre lands 100 units along +x.
      auto turn = [c, s](Vec& v, const Vec& about) {
        const float x = v.x - about.x, z = v.z - about.z;
        v.x = x * c + z * s + about.x;
        v.z = z * c - x * s + about.z;
      };
      turn(mFinalEye, p);
      turn(mFinalTarget, p);
      // The up vector is a direction and not a place, so it turns about the origin.
      turn(mUp, Vec{0.0f, 0.0f, 0.0f});
    }
    // The chased values take the animated view as well: postProcess measures the final angles from
    // them, and a solver that takes over later chases on from here.
    mPosition = mFinalEye;
    mTarget = mFinalTarget;
    postProcess();
    buildMatrices();
  }
  // The frames of a demo count down each frame.
  if (mDemo.mLeft >= 1 && --mDemo.mLeft == 0) {
    if (mPad != nullptr) mPad->suppressStick();
    mDemo.mTotal = 0;
    if (mKind != kKindAnimation) mDemo.mFlags |= 0x1;
  }
}

void CPolarSubCamera::probeHouse(bool forced) {
  auto same = [](const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // An unmoved view gives the same answer as before. This return also leaves the frame count below
  // standing, unless the caller forces the probe.
  if (!forced && same(mFinalEye, mInterpEye) && same(mFinalTarget, mInterpTarget)) return;
  std::int32_t code = -1;
  // A skipped probe keeps code at -1 and still reaches the counting below, so it counts like a
  // step with no house found.
  const bool skipped =
      mHold.mChasedRatio > 0.3f || ((isTalkKind(mKind) || isLNormalKind(mKind)) && mInbet.mLeft == 0);
  if (!skipped && cameraMap() != nullptr) {
    // The height of the near plane: half the view angle in radians is fovy * pi / 360. With 50
    // degrees and a near distance of 10 this gives about 9.3.
    const float height = 2.0f * std::tan(mFovy * 3.14159265f / 360.0f) * mNearZ;
    Vec points[9];
    calcNearPlanePoints(points, nullptr, mFinalEye, mFinalTarget, static_cast<std::int16_t>(getRoll()), mNearZ,
                        height * mAspect, height);
    // Nine points of the near plane are tried, each also moved ahead along the view, and each of
    // those at two depths, which makes 36 ground checks at most. The first code found ends them
    // all.
    for (int i = 0; i < 9 && code == -1; ++i) {
      const Vec ahead{points[i].x + mViewDir.x * mProbeAdvance, points[i].y + mViewDir.y * mProbeAdvance,
                      points[i].z + mViewDir.z * mProbeAdvance};
      for (const Vec& p : {points[i], ahead}) {
        for (const float drop : {78.0f, 78.0f + mProbeDrop}) {
          const TCameraTriangle* t = nullptr;
          cameraMap()->checkGroundIgnoreWater(p.x, p.y - drop, p.z, &t);
          // A triangle of kind 0x600 with attribute 0xFFFF carries no code. It ends the search by
          // depth at this spot, but the other spots are still tried.
          if (code == -1 && t != nullptr && t->kind == 0x600) code = t->attribute == 0xFFFF ? -1 : t->attribute;
          if (code != -1 || (t != nullptr && t->kind == 0x600)) break;
        }
        if (code != -1) break;
      }
    }
  }
  mProbedCode = static_cast<std::int16_t>(code);
  const std::uint8_t least = mNormalParams.mInHouseMinFrame.get();
  // A found code counts at once, while losing it is delayed so that a gap in the probes does not
  // flicker. With a least count of 10, a house seen for 3 probes and then lost is kept for 7 more
  // and dropped on the eighth.
  if (code != -1) {
    mInHouseCode = static_cast<std::int16_t>(code);
    if (mInHouseFrames < least) ++mInHouseFrames;
  } else if (mInHouseCode != -1) {
    if (mInHouseFrames < least) {
      ++mInHouseFrames;
    } else {
      mInHouseCode = -1;
      mInHouseFrames = 0;
    }
  }
}

// Reads the final eye, target and up vector, so it has to follow postProcess, which may still
// replace them.
void CPolarSubCamera::buildMatrices() {
  MTXMakePerspectiveProjection(mProjection, mFovy, mAspect, mNearZ, mFarZ);
  MTXMakeViewMatrix(mViews[0], &mFinalEye, &mUp, &mFinalTarget);
}

void CPolarSubCamera::frameUpdate() {
  const TCameraHero* hero = gpCameraHero;
  const bool frozen = (mFlags & kFlagFrozen) != 0;
  if (!frozen) {
    // State bit 0x400 starts a wait of 16 steps, except in play modes 1 to 4, and the view freezes
    // at its end. Once begun, the wait runs out even if the bit is cleared.
    if (mDeathDelay > 0) {
      if (--mDeathDelay == 0) {
        mFlags |= kFlagFrozen;
        mEyeHold = 1;
        // freezeSolve uses up this single step later in the same frameUpdate, so the zoom starts
        // with the freeze unless the hero's state bit 0x1000 holds it back.
        if ((mFlags & kFlagFrozenNoZoom) == 0) mDeathZoomDelay = 1;
      }
    } else if (hero != nullptr && (hero->mStateFlags & 0x400) != 0 &&
               !(gCameraStage.mPlayMode >= 1 && gCameraStage.mPlayMode <= 4)) {
      mDeathDelay = 16;
    }
  }
  // The count stands still while kFlagTowerStick is set. polarSolve clears that flag when the hero
  // moves, so a tower view turned by hand stays where it was put while the hero stands.
  if ((mFlags & kFlagTowerStick) == 0 && mAutoChaseCounter > 0) --mAutoChaseCounter;
  if (mMonteHangTimer > 0) --mMonteHangTimer;
  if (mLookDownTimer > 0) --mLookDownTimer;
  if (mManualLock > 0) --mManualLock;

  updateLookPoint();
  if (hero != nullptr) {
    TCameraLookPoint& look = *gpCameraLookPoint;
    const float dx = hero->mPosition.x - hero->mPrevPosition.x;
    const float dy = hero->mPosition.y - hero->mPrevPosition.y;
    const float dz = hero->mPosition.z - hero->mPrevPosition.z;
    const bool still = hero->mStatus == 0x3800034B || hero->mStatus == 0x3000054C;
    // These are squared distances, so the cap of 100 is reached at 10 units a step, and the 0.05
    // tested in polarSolve means about 0.22 units.
    look.mMoveXZ = still ? 0.0f : std::fmin(dx * dx + dz * dz, 100.0f);
    look.mMoveY = still ? 0.0f : std::fmin(dy * dy, 100.0f);
    // Compared before mStatus is replaced on the next line; the other way round the count would
    // not start again on a new status.
    look.mStatusFrames = look.mStatus != hero->mStatus ? 0 : look.mStatusFrames + 1;
    look.mStatus = hero->mStatus;
    look.mSprayRatio = Clamp01(hero->mSprayHeld);
  }
  // Kept before anything in this step changes the solver. The drag, the height follow and the map
  // checks all work from where the last step ended.
  mLastFrame = mSolver;

  if (gCameraStage.mPlaying && (mFlags & kFlagFrozen) == 0) {
    if (isTalkKind(mKind)) {
      // A talk kind belongs to the director's talk modes; the kind choice would end it at once.
      if (gCameraStage.mPlayMode != 1 && gCameraStage.mPlayMode != 2) changeKind(mStartKind, getInbetFrames(mStartKind));
    } else if (!isCameraAnimationQueued()) {
      std::int32_t request = -1;
      const TCubeVolumeSet* cubes = gCubeSets[kCubeCamera];
      const bool onPole = hero != nullptr && (hero->mStatus == 0x1320 || hero->mStatus == 0x1321);
      if (onPole) {
        // Two seconds on the pole of CalvettaB hand over to Calvetta, turned a little off the facing.
        if (mKind == kCamCalvettaB && gpCameraLookPoint->mStatusFrames == 120) {
          changeKind(kCamCalvetta, 1);
          resetToRatioAndYaw(mSolver.mRatio, static_cast<std::int16_t>(hero->mFacing + 2500));
        }
        if (mPad != nullptr) mPad->suppressStick();
      } else if (hero != nullptr && cubes != nullptr) {
        const Vec raised{hero->mPosition.x, hero->mPosition.y + 75.0f, hero->mPosition.z};
        // The count is taken as 8 bits, as the data expects: 256 boxes or more wrap around.
        const std::int32_t box = cubes->findCubeAmong(raised, cubes->mCount & 0xFF);
        const auto* info = dynamic_cast<const TCubeCameraInfo*>(cubes->record(box));
        if (info != nullptr && info->mCamera != nullptr) {
          // Changing only when the camera differs keeps a hero who stays in one box from
          // restarting the change on each step.
          if (info->mCamera != mMapCamera) changeKindByMapCamera(info->mCamera);
          request = info->mCamera->mCameraKind;
        } else if (box >= 0) {
          request = static_cast<std::int32_t>(cubes->getCubeValue(box));
        }
      }
      // On the pole CalvettaB waits for its hand-over: the choice would leave it on the first frame.
      if (!(onPole && mKind == kCamCalvettaB)) chooseKind(request);
    }
  }

  if (mKind >= 0 && mKind < kCameraKindCount) blendParams();
  // Newly blended parameters may complete the follow sooner than those the count was set from, so
  // the count is cut to fit them before polarSolve turns it into a factor.
  if (mAutoChaseCounter > mParams.mSLAutoChaseCompleteFrame) mAutoChaseCounter = mParams.mSLAutoChaseCompleteFrame;
  // The three excluded states set the angle themselves, so it must not be put back to the
  // parameter here.
  if ((mFlags & (kFlagFrozen | kFlagGateFovy | kFlagCoaster)) == 0) mFovy = mParams.mSLFovy;
  mNearZ = mParams.mSLNearClip;
  mFarZ = 300000.0f;

  // The order decides: a freeze with zoom wins over every kind. A coaster without kFlagCoaster, or
  // a multi-player view with no room for targets, falls through to the tests below.
  if ((mFlags & (kFlagFrozen | kFlagFrozenNoZoom)) == kFlagFrozen) {
    freezeSolve();
  } else if (mKind == kCamJetCoaster && (mFlags & kFlagCoaster) != 0) {
    solveJetCoaster();
  } else if (mKind == kCamMultiPlayer && mMultiTargets.mCapacity != 0) {
    solveMultiTarget();
  } else if (isFixedKind(mKind) || isDefiniteKind(mKind) || isTalkKind(mKind)) {
    if (isTalkKind(mKind) && mTargetHold == 0) mSolver.mDesiredTarget = gpCameraLookPoint->mPoint;
    polarSolve();
  } else if (isLNormalKind(mKind)) {
    // With state bit 0x8000 these kinds look at the hero's aim point instead of the usual look
    // point.
    if (mTargetHold == 0) {
      mSolver.mDesiredTarget = hero != nullptr && (hero->mStateFlags & 0x8000) != 0 ? hero->mAimPoint
                                                                                      : gpCameraLookPoint->mPoint;
    }
    if (mEyeHold == 0) {
      float x, y;
      CameraStick(mPad, mKind, &x, &y);
      stickSteps(-x, -y);
    }
    polarSolve();
  } else {
    normalSolve();
  }
  mFinalEye = mPosition;
  mFinalTarget = mTarget;
}

void CPolarSubCamera::stickSteps(float x, float y) {
  const TCameraHero* hero = gpCameraHero;
  // In these two statuses the stick turns nothing, neither sideways nor up and down.
  if (hero != nullptr && (hero->mStatus == 0x1320 || hero->mStatus == 0x1321)) return;
  const float ratio = mSolver.mRatio;
  x = stickAxis(x);
  y = stickAxis(y);
  // The sideways speed depends on how high the view stands, through the ratio. The product is cut
  // to a whole angle unit, so a very small x leaves the yaw as it is.
  mSolver.mYaw = AddS16(mSolver.mYaw, truncSaturated(x * TCameraParams::lerp(mParams.mSLYAngleManualSpeedXMin,
                                                                             mParams.mSLYAngleManualSpeedXMax, ratio)));
  mSolver.mRatio -= y * mParams.mSLXRotRatioManualSpeed;
  clampRatio();
}

void CPolarSubCamera::normalSolve() {
  const TCameraHero* hero = gpCameraHero;
  float x, y;
  CameraStick(mPad, mKind, &x, &y);
  if (freeCameraEnabled()) {
    // Hardly more than zero, so it turns nothing itself, but it sends the code below into the
    // stick branch. That keeps the drag and the auto-follow away from the yaw while the free
    // camera is enabled.
    if (x == 0.0f) x = 0.000001f;
  } else {
    float mouseYaw, mouseRatio;
    if (takeMouseCameraTurn(&mouseYaw, &mouseRatio) &&
        !(hero != nullptr && (hero->mStatus == 0x1320 || hero->mStatus == 0x1321))) {
      mSolver.mYaw = AddS16(mSolver.mYaw, static_cast<std::int32_t>(mouseYaw));
      mSolver.mRatio += mouseRatio;
      clampRatio();
      // A sideways mouse turn holds the auto-follow as the stick does.
      if (mouseYaw != 0.0f && x == 0.0f) x = 0.000001f;
    }
  }
  // Stays zero unless the follow branch below sets it. polarSolve tests it before dragging the
  // eye, so a step with the stick in use places the eye by its yaw instead.
  mFollowSpeed = 0.0f;
  if (mTargetHold == 0) mSolver.mDesiredTarget = gpCameraLookPoint->mPoint;
  if (mEyeHold == 0 && hero != nullptr) {
    const float ratio = mSolver.mRatio;
    // The yaw runs from the target to the eye, so the hero's facing plus a half turn puts the eye
    // behind the hero.
    const std::int16_t back = static_cast<std::int16_t>(hero->mFacing - 0x8000);
    const bool spraying = (hero->mStateFlags & 0x8000) != 0 && (hero->mStatus & 0x8000) != 0;
    const bool holdingR = mPad != nullptr && (mPad->mActions & 0x8000) != 0;
    // A turn in progress comes before the stick and the follow until chaseShortAngle returns
    // false. One that was begun with kFlagTurnToLNormal then leaves kFlagEnterLNormal behind.
    if ((mFlags & kFlagTurn) != 0) {
      if (!chaseShortAngle(&mSolver.mYaw, mTurnYaw, mTurnSpeed)) {
        const bool toLNormal = (mFlags & kFlagTurnToLNormal) != 0;
        mFlags &= ~kFlagTurn;
        if (toLNormal) mFlags = static_cast<std::uint16_t>((mFlags & ~(kFlagTurn | kFlagTurnToLNormal)) | kFlagEnterLNormal);
      }
    } else if (isTowerKind(mKind)) {
      if (x == 0.0f) {
        if ((mFlags & kFlagTowerStick) == 0 && !(spraying && holdingR)) faceTowards(TowerCentre(mKind));
      } else {
        stickSteps(x, 0.0f);
        // Refilling the count on each step with the stick in use means that the wait for the
        // auto-follow begins when the stick is let go.
        mAutoChaseCounter = mParams.mSLAutoChaseCompleteFrame;
        mFlags |= kFlagTowerStick;
      }
    } else if (x != 0.0f) {
      stickSteps(x, 0.0f);
      mAutoChaseCounter = mParams.mSLAutoChaseCompleteFrame;
    } else {
      mFollowSpeed = hero->mOnGround
                         ? TCameraParams::lerp(mParams.mSLFollowSpeedXmin, mParams.mSLFollowSpeedXmax, ratio)
                         : TCameraParams::lerp(mParams.mSLJumpFollowSpeedXmin, mParams.mSLJumpFollowSpeedXmax, ratio);
      const bool following = isPlayerFollowingKind(mKind) || (mInbet.mLeft > 0 && isPlayerFollowingKind(mPrevKind));
      // kFlagBeyondDistance still holds the previous step's answer here, since polarSolve clears
      // it later. Without a follow speed or a cushion there is no band to drag the eye in, and the
      // yaw is turned by the branch below.
      if ((mFlags & kFlagBeyondDistance) == 0 && following && mFollowSpeed > 0.001f &&
          mParams.cushion(ratio) > 0.001f) {
        // The eye is dragged: the yaw is where the last eye stands.
        std::int16_t yaw;
        cartesianToPolar(mSolver.mDesiredTarget, mLastFrame.mDesiredEye, nullptr, nullptr, &yaw);
        mSolver.mYaw = yaw;
      } else if ((mFlags & kFlagTowerStick) == 0 && !(spraying && holdingR)) {
        const bool aiming = spraying && mPad != nullptr && (mPad->mActions & 0x400) != 0;
        if (!aiming) {
          const bool slow = mKind == kCamHovering || mKind == kCamDiving;
          // The second form is the squared sine of the angle between facing and view: 1 for a hero
          // running across the picture, 0 for one running straight towards or away from the eye,
          // so that running at the view does not swing it round. The slow kinds use the share of a
          // half turn still to go.
          const float u = slow ? static_cast<float>(std::abs(static_cast<std::int16_t>(back - mFinalYaw))) / 32768.0f
                               : (1.0f - ZMathCosS16(static_cast<std::int16_t>(2 * (hero->mFacing - mFinalYaw)))) / 2.0f;
          // mMoveXZ is a squared move of up to 100, so a standing hero is not followed. The slow
          // kinds count as moving at the full value.
          const float w = slow ? 100.0f : gpCameraLookPoint->mMoveXZ;
          float v = (hero->mStateFlags & 0x1) != 0
                        ? TCameraParams::lerp(mParams.mSLObstructMaginfXmin, mParams.mSLObstructMaginfXmax, ratio)
                        : 1.0f;
          // Being in a house replaces the obstruction factor, while the trigger below multiplies
          // whichever is in force.
          if (mInHouseCode != -1) v = TCameraParams::lerp(mParams.mSLInHouseMaginfXmin, mParams.mSLInHouseMaginfXmax, ratio);
          if (mPad != nullptr && mPad->mTriggers[0] != 0.0f) {
            v *= TCameraParams::lerp(mParams.mSLLFollowMaginfXmin, mParams.mSLLFollowMaginfXmax, ratio);
          }
          TurnBy(&mSolver.mYaw, back, v * u * mFollowSpeed * w * mAutoChaseFactor);
        } else if (mAutoChaseFactor != 0.0f) {
          // The fourth power keeps the aiming chase near its lower speed for much of the range: a
          // ratio of 0.5 gives only 0.0625 of the way to the upper one.
          const float r4 = ratio * ratio * ratio * ratio;
          chaseShortAngle(&mSolver.mYaw, back,
                          static_cast<std::int16_t>(mNormalParams.mSLAimAngleYChaseMin.get() +
                                                    (mNormalParams.mSLAimAngleYChaseMax.get() -
                                                     mNormalParams.mSLAimAngleYChaseMin.get()) * r4));
        }
      }
    }
    // The vertical step is made once here for all branches, which is why those above pass zero for
    // it.
    stickSteps(0.0f, y);
  }
  polarSolve();
  // The free camera takes over the ordinary kinds when the option is on.
  if ((mFlags & kFlagTurnToLNormal) == 0 && hero != nullptr) {
    Vec eye = mPosition, target = mTarget;
    std::int16_t yaw = mSolver.mYaw;
    const bool turn = mPad != nullptr && (mPad->mActionsStarted & 0x8000) != 0;
    if (applyFreeCamera(&eye, &target, &yaw, mSolver.mPitch, hero->mPosition, hero->mFacing, x, y, turn,
                        !mFreeCameraActive)) {
      // The free view is written to the chased and the wanted values alike, so the next step goes
      // on from what is shown. Otherwise the chases would pull back towards the solver's own
      // answer.
      mPosition = mSolver.mDesiredEye = eye;
      mTarget = mSolver.mDesiredTarget = target;
      mSolver.mYaw = yaw;
      mFreeCameraActive = true;
    } else {
      mFreeCameraActive = false;
    }
  }
}

void CPolarSubCamera::freezeSolve() {
  mSolver.mDesiredTarget = gpCameraLookPoint->mPoint;
  // The eye is given as its own goal, so it stays in place while the target follows the hero
  // slowly.
  blendStep(mPosition, mSolver.mDesiredTarget, gpCameraHero != nullptr ? gpCameraHero->mPosition : mTarget);
  chaseFloat(&mTarget.x, mInbet.mTarget.x, 0.03f, 0.0f);
  chaseFloat(&mTarget.y, mInbet.mTarget.y, 0.03f, 0.0f);
  chaseFloat(&mTarget.z, mInbet.mTarget.z, 0.03f, 0.0f);
  // Returns before both counters, so the zoom waits while this state bit is set and then goes on
  // from the same point.
  if (gpCameraHero != nullptr && (gpCameraHero->mStateFlags & 0x1000) != 0) return;
  if (mDeathZoomDelay > 0 && --mDeathZoomDelay == 0) mDeathZoomFrames = 343;
  if (mDeathZoomFrames > 0) {
    const float dx = mPosition.x - mTarget.x, dy = mPosition.y - mTarget.y, dz = mPosition.z - mTarget.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > 0.001f) {
      // The angle shrinks with distance to keep the hero at about the same size: 300 units give 35
      // degrees. The limits take hold below about 131 units and above 2100.
      float want = 10500.0f / d;
      want = want < 5.0f ? 5.0f : (want > 80.0f ? 80.0f : want);
      // Dividing by the frames left reaches the wanted angle on the last of the 343 frames, even
      // if the distance changes on the way.
      mFovy += (want - mFovy) / static_cast<float>(mDeathZoomFrames);
    }
    --mDeathZoomFrames;
  }
}

// Moves the look point to where the hero is heading, to show more of what lies there. phi is zero
// with the eye straight behind, and then both parts vanish. Seen from the side the X distance
// counts in full, and the Z distance joins in only when the hero comes towards the eye. The lead
// is negative and is laid along the hero's back, so the result points forwards.
Vec CPolarSubCamera::leadAhead(std::int16_t yaw, std::int16_t facing) const {
  const float ratio = mSolver.mRatio;
  const std::int16_t phi = static_cast<std::int16_t>(yaw - facing + 0x8000);
  const float sp = ZMathSinS16(phi), cp = ZMathCosS16(phi);
  const float lx = TCameraParams::lerp(mParams.mSLSecureViewDistXMin, mParams.mSLSecureViewDistXMax, ratio);
  const float lz = TCameraParams::lerp(mParams.mSLSecureViewDistZMin, mParams.mSLSecureViewDistZMax, ratio);
  const float lead = -std::fabs(sp * lx + (cp < 0.0f ? cp * lz : 0.0f));
  const std::int16_t ahead = static_cast<std::int16_t>(facing + 0x8000);
  return {lead * ZMathSinS16(ahead), 0.0f, lead * ZMathCosS16(ahead)};
}

void CPolarSubCamera::updateSlopePitch(bool spraying) {
  const TCameraHero* hero = gpCameraHero;
  const TCameraNormalBlock& normal = mNormalParams;
  // Stays zero if any condition below fails, so the tilt eases back to level instead of staying at
  // its last value.
  std::int16_t wanted = 0;
  if (hero != nullptr && isSlopeFollowingKind(mKind) && !spraying && (hero->mGroundKind & (0x8000 | 0x2000)) != 0 &&
      cameraMap() != nullptr) {
    // The ground a little ahead of the hero, away from the eye: rising ground tilts the view up it.
    const float dx = hero->mPosition.x - mPosition.x, dz = hero->mPosition.z - mPosition.z;
    const float len2 = dx * dx + dz * dz;
    const std::int16_t most = normal.mSLSlopeMaxAngleX.get();
    const float f = normal.mSLSlopeForwardDistXZ.get();
    if (len2 > kTiny) {
      const float scale = f / std::sqrt(len2);
      // The check starts 10 units above the height that ground at the steepest allowed angle would
      // reach: 20 degrees at 200 units gives about 73 + 10 above the hero.
      const float from = std::tan(static_cast<float>(most) * kS16ToDeg * (3.14159265f / 180.0f)) * f + 10.0f;
      const TCameraTriangle* ground = nullptr;
      const float height = cameraMap()->checkGround(hero->mPosition.x + dx * scale, hero->mPosition.y + from,
                                                    hero->mPosition.z + dz * scale, &ground);
      const float rise = height - hero->mGroundHeight;
      if (rise > 0.0f) {
        const std::int16_t angle = atan2S16(f, rise);
        // Ground steeper than the limit is ignored and not cut to the limit, so a wall-like rise
        // does not tilt the view.
        if (angle <= most) wanted = angle;
      }
    }
  }
  const std::int32_t speed = std::abs(static_cast<std::int32_t>(normal.mSLSlopeSpeedAngleX.get()));
  const std::int32_t diff = static_cast<std::int16_t>(wanted - mSlopePitch);
  mSlopePitch = std::abs(diff) <= speed ? wanted : AddS16(mSlopePitch, diff > 0 ? speed : -speed);
}

void CPolarSubCamera::polarSolve() {
  const TCameraHero* hero = gpCameraHero;
  const TCameraLookPoint& look = *gpCameraLookPoint;
  const TCameraNormalBlock& normal = mNormalParams;
  const Vec heroPos = hero != nullptr ? hero->mPosition : look.mPoint;
  const std::int16_t facing = hero != nullptr ? hero->mFacing : 0;
  const float ratio = mSolver.mRatio;

  // 1. The auto-follow factor after manual input.
  if (look.mMoveXZ >= 0.05f) mFlags &= ~kFlagTowerStick;
  // The factor is 0 up to the start frame and then climbs evenly. With start 60 and complete 120,
  // a count of 120 gives 0, a count of 60 gives 1/60 and a count of 1 gives 1. A hero standing
  // with kFlagTowerStick set keeps the factor of the last step.
  if (!(look.mMoveXZ < 0.05f && (mFlags & kFlagTowerStick) != 0)) {
    const std::int32_t c = mAutoChaseCounter, s = mParams.mSLAutoChaseStartFrame, e = mParams.mSLAutoChaseCompleteFrame;
    if (c <= 0) {
      mAutoChaseFactor = 1.0f;
    } else if (s == e || e - c + 1 - s <= 0) {
      mAutoChaseFactor = 0.0f;
    } else {
      mAutoChaseFactor = static_cast<float>(e - c + 1 - s) / static_cast<float>(e - s);
    }
  }
  // 2. The spray hold.
  const bool spraying = hero != nullptr && (hero->mStateFlags & 0x8000) != 0 && (hero->mStatus & 0x8000) != 0;
  // Targets of zero let the hold's pitch and distance ease out when the spray stops or the kind
  // does not follow the player.
  std::int16_t holdPitchTarget = 0;
  float holdDistTarget = 0.0f;
  const std::int16_t ratioHoldPitch = TCameraParams::lerpAngle(mParams.mSLHoldOffsetAngleXMin, mParams.mSLHoldOffsetAngleXMax, ratio);
  const float ratioHoldDist = TCameraParams::lerp(mParams.mSLHoldAddDistXZMin, mParams.mSLHoldAddDistXZMax, ratio);
  if (isPlayerFollowingKind(mKind) && spraying) {
    holdPitchTarget = static_cast<std::int16_t>(ratioHoldPitch * look.mSprayRatio);
    holdDistTarget = ratioHoldDist * look.mSprayRatio;
  }
  chaseShortAngle(&mHold.mPitch, holdPitchTarget, normal.mSLHoldAngleXChase.get());
  chaseFloat(&mHold.mDist, holdDistTarget, normal.mSLHoldDistChase.get(), 0.0f);
  // The strength of the hold is measured by its distance, or by its pitch when the distance is too
  // small to divide by. With neither in use the ratio stays as it was.
  if (ratioHoldDist >= 0.001f) {
    mHold.mRatio = Clamp01(holdDistTarget / ratioHoldDist);
  } else if (ratioHoldPitch != 0) {
    mHold.mRatio = Clamp01(static_cast<float>(std::abs(holdPitchTarget)) / static_cast<float>(std::abs(ratioHoldPitch)));
  }
  // This smoothed value is the one probeHouse and groundCorrection read, so they do not switch at
  // the moment the spray starts.
  chaseFloat(&mHold.mChasedRatio, mHold.mRatio, normal.mSLHoldDistChase.get(), 0.0f);

  // 3-4. Holds.
  mFlags &= ~kFlagBeyondDistance;
  // A hold is used up before it is tested. A hold of 1 set below covers the rest of this step and
  // is set again on the next for as long as its cause lasts.
  if (mEyeHold > 0) --mEyeHold;
  if (mTargetHold > 0) --mTargetHold;
  const bool moving = look.mMoveXZ >= 0.05f || look.mMoveY >= 0.05f;
  float sx, sy;
  CameraStick(mPad, mKind, &sx, &sy);
  const bool manual = (mFlags & kFlagTurn) != 0 || spraying || sx != 0.0f || sy != 0.0f;
  const bool frozen = (mFlags & kFlagFrozen) != 0;
  // Nothing after this point runs while the view is held, so eye, target and blend all stand
  // still.
  if ((mFlags & kFlagHeld) != 0) {
    if (mEyeHold < 1) mEyeHold = 1;
    if (mTargetHold < 1) mTargetHold = 1;
    return;
  }
  // Input or a moving hero ends both holds. In a frozen view only the target is let go and the eye
  // stays held.
  if (manual || moving) {
    mEyeHold = mTargetHold = 0;
    if (!frozen) {
      mFlags &= ~(kFlagHeld | kFlagBeyondDistance);
    } else {
      mEyeHold = 1;
    }
  } else if (frozen && mEyeHold < 1) {
    mEyeHold = 1;
  }

  // 5-14. The eye.
  Vec T = mSolver.mDesiredTarget;
  // The eye is left out only when it is held, the hero is still, there is no input and a blend
  // carries extra distance.
  if (mEyeHold == 0 || manual || moving || mInbet.mExtraDist == 0.0f) {
    const float D = mParams.distance(ratio);
    std::int16_t G = mSolver.mYaw;
    if (isDefiniteKind(mKind)) {
      mSolver.mDesiredTarget = getLookPoint();
      T = mSolver.mDesiredTarget;
    }
    const bool fixedOrDefinite = isFixedKind(mKind) || isDefiniteKind(mKind);
    if (!fixedOrDefinite) {
      mSolver.mPitch = mParams.pitch(ratio);
      std::int32_t pitch = mSolver.mPitch + mParams.mSLOffsetAngleX + mHold.mPitch;
      if (look.mMoveXZ > 0.0f) {
        // As in the auto-follow, the squared sine is largest when the hero runs across the
        // picture. The sign below gives the side, and mAimYaw nears it by a fixed step. It changes
        // only while the hero moves, so stopping does not swing the view.
        float h = (1.0f - ZMathCosS16(static_cast<std::int16_t>(2 * (facing - mFinalYaw)))) / 2.0f * mParams.mSLMaxAddAngleY;
        h = h > 32766.998f ? 32766.998f : (h < -32766.998f ? -32766.998f : h);
        if (static_cast<std::int16_t>(facing - mSolver.mYaw - mParams.mSLOffsetAngleY) >= 0) h = -h;
        const std::int16_t lead = roundToS16(h);
        const std::int16_t speed = normal.mSLAddAngleYSpeed.get();
        const std::int16_t diff = static_cast<std::int16_t>(lead - mAimYaw);
        mAimYaw = std::abs(diff) <= speed ? lead : AddS16(mAimYaw, diff > 0 ? speed : -speed);
      }
      updateSlopePitch(spraying);
      // A lower pitch puts the eye lower, which tilts the view up the slope. It goes in before the
      // limits so that the sum still respects them.
      pitch -= mSlopePitch;
      const std::int16_t lo = normal.mSLLimitMinAngleX.get(), hi = normal.mSLLimitMaxAngleX.get();
      pitch = pitch < lo ? lo : (pitch > hi ? hi : pitch);
      // These values replace the pitch after the limits have been applied.
      if (mKind == kCamTowerE && hero != nullptr) {
        if (isPlayerRocketStatus(hero->mStatus)) pitch = hi - 6000;
        if (hero->mStatus == 0x8008A9) pitch = 1000;
      }
      G = static_cast<std::int16_t>(mSolver.mYaw + mParams.mSLOffsetAngleY + mAimYaw);
      // 8. The look target with its sideways shift and the lead.
      const std::int16_t side = static_cast<std::int16_t>(G - 0x4000);
      T.x -= mParams.mSLOffsetLookatXZ * ZMathSinS16(side);
      T.z -= mParams.mSLOffsetLookatXZ * ZMathCosS16(side);
      const bool multi = mKind == kCamMultiPlayer;
      if (!multi) {
        const Vec lead = leadAhead(G, facing);
        float rate = mParams.mSLSecureViewChase;
        if (hero != nullptr) {
          // A fast turn slows the lead in proportion: 10 degrees in a frame leaves a tenth of the
          // rate, so the target does not whip from side to side with the hero.
          const float turned = std::fabs(static_cast<float>(static_cast<std::int16_t>(hero->mFacing - hero->mFacingAtFrameStart))) * kS16ToDeg;
          if (turned > 1.0f) rate *= 1.0f / turned;
        }
        rate = Clamp01(rate);
        chaseFloat(&mLeadX, lead.x, rate, 0.0f);
        chaseFloat(&mLeadZ, lead.z, rate, 0.0f);
        T.x += mLeadX;
        T.z += mLeadZ;
      }
      // 9. The polar eye; the multi-target kind keeps the base eye its own solver placed.
      Vec polar = mSolver.mBaseEye;
      if (!multi) polarToCartesian(T, &polar, mInbet.mExtraDist + D, static_cast<std::int16_t>(pitch), G);
      // 10. Dragging.
      const bool following =
          !multi && (isPlayerFollowingKind(mKind) || (mInbet.mLeft > 0 && isPlayerFollowingKind(mPrevKind)));
      const bool cushioned = !multi && mKind != kCamUnderGround &&
                             !(mPrevKind == kCamUnderGround && (mKind == kCamJumpCode || mInbet.mLeft > 0));
      Vec base = polar;
      if (following) {
        // The height comes from the last base eye because the wanted eye's height may be lagging
        // in heightFollow, and that lag would distort the distance measured here.
        const Vec P0{mLastFrame.mDesiredEye.x, mLastFrame.mBaseEye.y, mLastFrame.mDesiredEye.z};
        float r;
        std::int16_t pp, py;
        cartesianToPolar(T, P0, &r, &pp, &py);
        const float K = ZMathCosS16(mParams.pitch(ratio));
        Vec P = P0;
        // Beyond its full distance the eye takes its plain polar place. The flag tells the next
        // normalSolve to turn the yaw by the follow speed and not to read it from the dragged eye.
        if (r * K > D * K) {
          mFlags |= kFlagBeyondDistance;
          base = polar;
        } else {
          if (cushioned) {
            // The nearest horizontal distance allowed: 1000 with a cushion of 300 and K of 0.9
            // gives 630, so an eye at 600 is pushed out by 30. Between this and the full distance
            // the hero can move nearer or farther without moving the eye.
            const float N = std::fmax(normal.mSLMinCushionXZ.get(), (D - mParams.cushion(ratio)) * K);
            if (r * K < N) {
              const float push = N - r * K;
              P.x += push * ZMathSinS16(py);
              P.z += push * ZMathCosS16(py);
              cartesianToPolar(T, P, &r, &pp, &py);
            }
          }
          // A dragged eye keeps its old place on the ground. Otherwise it keeps only its distance
          // and is set on the yaw G.
          if ((mFlags & kFlagBeyondDistance) == 0 && mFollowSpeed > 0.001f && mParams.cushion(ratio) > 0.001f) {
            base.x = P.x;
            base.z = P.z;
          } else {
            polarToCartesian(T, &base, r, pp, G);
          }
          base.y = polar.y;
        }
      }
      // 11. The least horizontal distance from the hero, and the spray hold's distance.
      if (cushioned) {
        const float K = ZMathCosS16(mParams.pitch(ratio));
        const float hx = base.x - heroPos.x, hz = base.z - heroPos.z;
        const float L = std::sqrt(hx * hx + hz * hz);
        // The smaller of the two, so that the push never asks for more room than the view's own
        // distance gives. It is measured from the hero and not from T, which may be shifted or
        // leading.
        const float least = std::fmin(normal.mSLMinCushionXZ.get(), D * K);
        if (L < least) {
          base.x += (least - L) * ZMathSinS16(G);
          base.z += (least - L) * ZMathCosS16(G);
        }
      }
      if (!multi && mKind != kCamMareUnderGround && mKind != kCamUnderGround) {
        base.x += mHold.mDist * ZMathSinS16(G);
        base.z += mHold.mDist * ZMathCosS16(G);
      }
      // 12. With input, a blend's extra distance re-places the blended eye.
      if (!multi && (manual || moving) && mInbet.mExtraDist != 0.0f) {
        polarToCartesian(mInbet.mTarget, &mInbet.mEye, mInbet.mExtraDist + D, static_cast<std::int16_t>(pitch), G);
      }
      // Tells heightFollow that the height changed through the ratio, so that this part is not
      // delayed like a jump.
      const bool ratioChanged = mSolver.mRatio != mLastFrame.mRatio;
      mSolver.mBaseEye = base;
      mSolver.mDesiredEye.x = base.x;
      mSolver.mDesiredEye.z = base.z;
      heightFollow(base, ratioChanged);
    } else {
      T = mSolver.mDesiredTarget;
      // Clears the tilt so that a following kind entered later does not begin with an old slope.
      mSlopePitch = 0;
    }
    // 13. Corrections against the map.
    Vec E = mSolver.mDesiredEye;
    // After a push by a wall the angles are read back from the corrected eye, so the next step
    // starts from there. The ratio returns to its last value, or the stick would go on building it
    // up against the wall.
    if (wallCorrection(&E)) {
      cartesianToPolar(mSolver.mDesiredTarget, E, nullptr, &mSolver.mPitch, &mSolver.mYaw);
      mSolver.mRatio = mLastFrame.mRatio;
    }
    roofCorrection(&E);
    // The ground comes after the roof, so where the gap is too low for both, the height above the
    // ground wins.
    groundCorrection(&E);
    mSolver.mDesiredEye = E;
    // 14. The blend.
    blendStep(mSolver.mDesiredEye, fixedOrDefinite ? mSolver.mDesiredTarget : T, heroPos);
  }

  // 15-16. The chases.
  if (mEyeHold == 0) {
    float rateXZ = (mFlags & kFlagTurn) != 0 ? 1.0f : mParams.mSLPosChaseRateXZ;
    float rateY = mParams.mSLPosChaseRateY;
    if (mKind == kCamTowerE && hero != nullptr && hero->mStatus == 0x8008A9 && look.mStatusFrames < 120) {
      // The vertical chase fades in from nothing: 30 steps after the status began it has a quarter
      // of its rate.
      rateY = mParams.mSLPosChaseRateY * static_cast<float>(look.mStatusFrames) / 120.0f;
    }
    if (CStickOffCentre(mPad, 0) || CStickOffCentre(mPad, 1)) {
      // With the stick off centre the rates move towards the _C set, most of all when the hero
      // stands. A squared move of 10 gives g of 0.5 and a quarter of the difference; from 20
      // upwards the ordinary rates hold.
      const float g = (20.0f - std::fmin(look.mMoveXZ, 20.0f)) / 20.0f;
      rateXZ = mParams.mSLPosChaseRateXZ + g * g * (mParams.mSLPosChaseRateXZ_C - mParams.mSLPosChaseRateXZ);
      if (CStickOffCentre(mPad, 1)) {
        const float gy = (20.0f - std::fmin(look.mMoveY, 20.0f)) / 20.0f;
        rateY = mParams.mSLPosChaseRateY + gy * gy * (mParams.mSLPosChaseRateY_C - mParams.mSLPosChaseRateY);
      }
    }
    chaseFloat(&mPosition.x, mInbet.mEye.x, rateXZ, 0.0f);
    chaseFloat(&mPosition.z, mInbet.mEye.z, rateXZ, 0.0f);
    chaseFloat(&mPosition.y, mInbet.mEye.y, rateY, 0.0f);
  }
  if (mTargetHold == 0) {
    chaseFloat(&mTarget.x, mInbet.mTarget.x, mParams.mSLAtChaseRateXZ, 0.0f);
    chaseFloat(&mTarget.z, mInbet.mTarget.z, mParams.mSLAtChaseRateXZ, 0.0f);
    chaseFloat(&mTarget.y, mInbet.mTarget.y, mParams.mSLAtChaseRateY, 0.0f);
  }
}

// Chooses how the eye's height follows the base eye. During a rise off the ground it lags by a
// slow chase under kFlagHeightFollow. When that ends kFlagHeightPan catches up, and the flag is
// dropped once the heights match and the hero is on the ground. With neither flag the height is
// taken directly. The wanted target also gains an offset that grows and shrinks by a fixed speed.
void CPolarSubCamera::heightFollow(const Vec& base, bool ratioChanged) {
  const TCameraHero* hero = gpCameraHero;
  const bool onGround = hero == nullptr || hero->mOnGround;
  const float jumpTarget = onGround ? 0.0f : mParams.mSLTargetAtJumpOffsetY;
  const float speed = std::fabs(mParams.mSLAtJumpOffsetSpeed);
  const float diff = jumpTarget - mJumpOffsetY;
  mJumpOffsetY = std::fabs(diff) <= speed ? jumpTarget : mJumpOffsetY + (diff > 0 ? speed : -speed);
  mSolver.mDesiredTarget.y += mJumpOffsetY;
  const bool falling = hero != nullptr && gpCameraLookPoint->mMoveY != 0.0f && hero->mPrevPosition.y > hero->mPosition.y;
  const bool applies = !isLNormalKind(mKind) && !isWithoutHeightFollowKind(mKind) && !onGround && !falling &&
                       !(hero != nullptr && (hero->mOnWire || hero->mStatus == 0x200345));
  // A change of ratio moves the height at once by this amount, so the lag applies to jumps and not
  // to the player's own tilt of the view.
  const float ratioStep = ratioChanged ? base.y - mLastFrame.mBaseEye.y : 0.0f;
  if (applies) {
    mFlags = static_cast<std::uint16_t>((mFlags | kFlagHeightFollow) & ~kFlagHeightPan);
    float y = mLastFrame.mDesiredEye.y + ratioStep;
    chaseFloat(&y, base.y, mParams.mSLHeightPanChaseRateY, 0.0f);
    mSolver.mDesiredEye.y = y;
  } else if ((mFlags & (kFlagHeightFollow | kFlagHeightPan)) != 0) {
    float y = mLastFrame.mDesiredEye.y + ratioStep;
    if ((mFlags & kFlagHeightFollow) != 0) {
      mFlags &= ~kFlagHeightFollow;
      // Here the catching up is skipped. mPosition.y is set as well, since the chase in polarSolve
      // would otherwise still smooth the jump.
      if ((mKind == kCamRocketJump || mKind == kCamJumpCode) && mFinalPitch < mNormalParams.mPanWarpAngleX.get()) {
        y = base.y;
        mPosition.y = base.y;
      } else {
        mFlags |= kFlagHeightPan;
      }
    }
    if (y != base.y) {
      chaseFloatLimited(&y, base.y, mNormalParams.mPanAfterMagnif.get(), mNormalParams.mPanAfterMinHeight.get());
      if (y == base.y && onGround) mFlags &= ~kFlagHeightPan;
    } else if (onGround) {
      mFlags &= ~kFlagHeightPan;
    }
    mSolver.mDesiredEye.y = y;
  } else {
    mSolver.mDesiredEye.y = base.y;
  }
}

bool CPolarSubCamera::wallCorrection(Vec* E) {
  if (mKind == kKindAnimation || isLNormalKind(mKind) || isLNormalBlending() || isTalkBlending() ||
      isTalkKind(mKind) || mKind == kCamMultiPlayer || mKind == kCamUnderGround || (mFlags & kFlagTurn) != 0) {
    return false;
  }
  const float radius = mNormalParams.mSLWallCheckRadius.get();
  if (radius <= 0.0f || cameraMap() == nullptr) return false;
  const TCameraTriangle* walls[4];
  // Probes near the height of the last eye and takes up to four walls.
  const std::int32_t n =
      cameraMap()->checkWalls(E->x, mLastFrame.mDesiredEye.y + 10.0f, E->z, radius, 4, walls);
  bool hit = false;
  const float share = mNormalParams.mSLWallRevisionRatio.get();
  for (std::int32_t i = 0; i < n && i < 4; ++i) {
    const TCameraTriangle& w = *walls[i];
    if (!w.stopsCamera()) continue;
    // The signed distance from the wall's plane, negative behind it. It uses E as already moved by
    // earlier walls, so a corner is not corrected twice for the same gap.
    const float h = w.normal.x * E->x + w.normal.y * E->y + w.normal.z * E->z + w.d;
    if (h >= radius) continue;
    // With radius 100, distance 40 and a share of 1 the eye moves 60 along the normal's horizontal
    // part. The height is left to the roof and ground corrections.
    E->x += w.normal.x * share * (radius - h);
    E->z += w.normal.z * share * (radius - h);
    hit = true;
  }
  return hit;
}

void CPolarSubCamera::roofCorrection(Vec* E) {
  if (mKind == kKindAnimation || (isLNormalKind(mKind) && mInbet.mLeft == 0) || mKind == kCamMultiPlayer ||
      mLookDownTimer > 0 || cameraMap() == nullptr) {
    return;
  }
  const TCameraTriangle* roof = nullptr;
  const float height =
      cameraMap()->checkRoof(E->x, mLastFrame.mDesiredEye.y - mNormalParams.mSLRoofChangeY.get(), E->z, &roof);
  if (roof == nullptr || !roof->stopsCamera()) return;
  const float most = height - mNormalParams.mSLRoofHeight.get();
  if (E->y > most) E->y = most;
}

void CPolarSubCamera::groundCorrection(Vec* E) {
  if (mKind == kKindAnimation || (isLNormalKind(mKind) && mInbet.mLeft == 0) || mKind == kCamMultiPlayer ||
      mMonteHangTimer > 0 || cameraMap() == nullptr) {
    return;
  }
  const bool slider = mKind == kCamSlider;
  if (!slider && (isPlayerFollowingKind(mKind) || isTowerKind(mKind))) {
    // A quarter above the greater of the eye heights at the two ends of the parameters: 1000 units
    // at a sine of 0.5 give 625. An eye higher than that over its target has been lifted by ground
    // far above the hero, so the correction rests for 120 steps and lets it come down.
    const float above = 1.25f * std::fmax(ZMathSinS16(mParams.mSLXAngleMin) * mParams.mSLDistMin,
                                          ZMathSinS16(mParams.mSLXAngleMax) * mParams.mSLDistMax);
    if (E->y - mSolver.mDesiredTarget.y > above) {
      mMonteHangTimer = 120;
      return;
    }
  }
  float probe = mNormalParams.mGroundChangeY.get();
  // The clearance follows the smoothed spray hold: from 50 to 150 with a ratio of 0.3 it is 80.
  float least = mNormalParams.mSLGroundHeightNormal.get() +
                (mNormalParams.mSLGroundHeightReadyGun.get() - mNormalParams.mSLGroundHeightNormal.get()) *
                    mHold.mChasedRatio;
  if (slider) {
    probe = std::fmax(probe, 200.0f);
    least = std::fmax(least, 400.0f);
  }
  const TCameraTriangle* ground = nullptr;
  const float height = cameraMap()->checkGroundIgnoreWater(E->x, mLastFrame.mDesiredEye.y + probe, E->z, &ground);
  if (ground == nullptr || !ground->stopsCamera()) return;
  if (E->y < height + least) E->y = height + least;
}

void CPolarSubCamera::postProcess() {
  if (mKind != kKindAnimation) {
    // The shake comes before the pitch limits, so a strong one cannot tip the view beyond them
    // where they apply.
    if (gpQuakeSet != nullptr) gpQuakeSet->apply(mFinalEye, &mFinalTarget, &mUp);
    if (mKind != kCamJetCoaster && !(isFixedKind(mKind) && mInbet.mLeft == 0)) {
      if ((mFlags & (kFlagFrozen | kFlagFrozenNoZoom)) != (kFlagFrozen | kFlagFrozenNoZoom)) {
        clampLineOfSightPitch(mNormalParams.mSLLimitMinAngleX.get(), mNormalParams.mSLLimitMaxAngleX.get(),
                              mFinalEye, &mFinalTarget);
      } else if (mFinalPitch > mNormalParams.mSLLimitMaxAngleX.get()) {
        mTargetHold = 1;
        mFlags |= kFlagHeld;
      }
    }
  }
  if (!IsPlaced(mFinalEye) || !IsPlaced(mFinalTarget) || !IsPlaced(mUp)) {
    // Something the solve read was no number or out of the world (a hero at no real place, a bad
    // file value): the view holds, and the solver starts again from it so that the bad value does
    // not linger.
    resetToEyeAndTarget(mPrevFinalEye, mPrevFinalTarget);
    mUp = {0.0f, 1.0f, 0.0f};
    mRoll = 0;
    if (gpQuakeSet != nullptr) gpQuakeSet->mRoll = 0;
  } else if (mFinalEye.x == mFinalTarget.x && mFinalEye.y == mFinalTarget.y && mFinalEye.z == mFinalTarget.z) {
    mFinalEye = mPrevFinalEye;
    mFinalTarget = mPrevFinalTarget;
  } else {
    mPrevFinalEye = mFinalEye;
    mPrevFinalTarget = mFinalTarget;
  }
  // The final angles are those of the line of sight before the quake.
  cartesianToPolar(mTarget, mPosition, nullptr, &mFinalPitch, &mFinalYaw);
  const Vec d{mFinalTarget.x - mFinalEye.x, mFinalTarget.y - mFinalEye.y, mFinalTarget.z - mFinalEye.z};
  const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
  // Too short to normalise. With a zero direction the forward points in probeHouse fall on the
  // near-plane points themselves.
  if (len2 < kTiny) {
    mViewDir = {0.0f, 0.0f, 0.0f};
  } else {
    const float len = std::sqrt(len2);
    mViewDir = {d.x / len, d.y / len, d.z / len};
  }
  const std::int32_t range = mParams.mSLXAngleMax - mParams.mSLXAngleMin;
  // The place of the pitch between the two angle parameters: 3000 within 1000 to 9000 gives 0.25.
  // Equal angles would divide by zero and give 0 instead.
  mFinalRatio = range == 0 ? 0.0f : Clamp01(static_cast<float>(mFinalPitch - mParams.mSLXAngleMin) / range);
}

// Works one of two views, switched by action 0x4000. The aiming view is built from the axes of the
// cart's matrix and the stick's ratio; the ride view comes from the values the animation player
// left, swung about the hero. Both write the up vector themselves, so the view can lean with the
// track.
void CPolarSubCamera::solveJetCoaster() {
  const TCameraHero* hero = gpCameraHero;
  TCoasterCameraState& st = mCoaster;
  bool snap = false;
  if (mPad != nullptr && (mPad->mActionsStarted & 0x4000) != 0) {
    st.mFlags ^= 0x1;
    const bool aim = (st.mFlags & 0x1) != 0;
    startSoundNoPosGated(aim ? 18468 : 18469);
    if (aim) {
      setRatioFromOffsetAngle(kCamJetCoaster);
    } else {
      restoreSavedRatio();
    }
    // The two views stand far from each other in kind, so on the step of the switch the eye and
    // target are set directly instead of chasing across.
    snap = true;
  }
  const auto unit = [](const Vec& v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (l2 <= 1.0f / 262144.0f) return Vec{0.0f, 0.0f, 0.0f};
    const float l = std::sqrt(l2);
    return Vec{v.x / l, v.y / l, v.z / l};
  };
  Vec T = mSolver.mDesiredTarget;
  Vec base, up;
  const Vec heroPos = hero != nullptr ? hero->mPosition : gpCameraLookPoint->mPoint;
  if ((st.mFlags & 0x1) != 0) {
    if (mTargetHold == 0) T = hero != nullptr && hero->mHasWaterGun ? hero->mAimPoint : gpCameraLookPoint->mPoint;
    if (mEyeHold == 0) {
      if (mPad != nullptr && hero != nullptr && hero->mStatus != 0x1320 && hero->mStatus != 0x1321) {
        mSolver.mRatio += stickAxis(mPad->mStick[1]) * mParams.mSLXRotRatioManualSpeed;  // the negated stick's ratio step
        clampRatio();
      }
      mSolver.mPitch = getKindPitch();
      if (hero != nullptr) mSolver.mYaw = hero->mRideYaw;
    }
    static const float kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float (*m)[4] = hero != nullptr ? hero->mCartMatrix : kIdentity;
    // The axes are the columns of the matrix. Without a hero the identity stands in and the view
    // lines up with the world.
    const Vec carX{m[0][0], m[1][0], m[2][0]}, carY{m[0][1], m[1][1], m[2][1]}, carZ{m[0][2], m[1][2], m[2][2]};
    up = carY;
    const float dist = getKindDistance();
    base = {T.x - dist * carZ.x, T.y - dist * carZ.y, T.z - dist * carZ.z};
    rotateAboutAxes(static_cast<std::int16_t>(mSolver.mPitch + mParams.mSLOffsetAngleX),
                    static_cast<std::int16_t>(mSolver.mYaw + mParams.mSLOffsetAngleY), carX, &carY, T, &base, &up);
    // Taken before the rise and the sideways shift. Both of those move eye and target together, so
    // the direction still holds after them.
    const Vec d = unit({T.x - base.x, T.y - base.y, T.z - base.z});
    const Vec u = unit(up);
    const float rise = mSolver.mRatio * mParams.mSLXRotRatioAtOffsetY + mParams.mSLAtOffsetY;
    base = {base.x + u.x * rise, base.y + u.y * rise, base.z + u.z * rise};
    T = {T.x + u.x * rise, T.y + u.y * rise, T.z + u.z * rise};
    // The up vector a quarter turn about the line of sight points to the picture's right.
    Vec side = up, ignored{0.0f, 0.0f, 0.0f};
    rotateAboutAxes(0x4000, 0, d, &ignored, {0.0f, 0.0f, 0.0f}, &side, &ignored);
    const float shift = mParams.mSLOffsetLookatXZ;
    base = {base.x + side.x * shift, base.y + side.y * shift, base.z + side.z * shift};
    T = {T.x + side.x * shift, T.y + side.y * shift, T.z + side.z * shift};
    mRoll = coasterRollOf(up);
    mFovy = mParams.mSLFovy;
  } else {
    float x = 0.0f, y = 0.0f;
    if (mPad != nullptr) {
      x = mPad->mCStick[0];
      y = mPad->mCStick[1];
    }
    st.stepSwing(x, y);
    base = st.mRideEye;
    T = st.mRideTarget;
    up = st.mRideUp;
    mFovy = st.mRideFovy;
    const Vec n = unit({heroPos.x - base.x, heroPos.y - base.y, heroPos.z - base.z});
    // The cross product of up and the direction to the hero is the sideways axis for the vertical
    // swing. If the two are parallel it comes out as zero through unit.
    const Vec axis = unit({up.y * n.z - up.z * n.y, up.z * n.x - up.x * n.z, up.x * n.y - up.y * n.x});
    // Only the eye and the up vector swing about the hero; the target stays on the ride's own.
    rotateAboutAxes(st.mLookPitch, st.mLookYaw, axis, &up, heroPos, &base, &up);
  }
  mUp = up;
  // The solver takes the result too, so the next step's mLastFrame and any change of kind start
  // from the coaster's view.
  mSolver.mBaseEye = mSolver.mDesiredEye = base;
  mSolver.mDesiredTarget = T;
  if (snap) {
    if (mEyeHold == 0) mPosition = base;
    if (mTargetHold == 0) mTarget = T;
    return;
  }
  if (mEyeHold == 0) {
    chaseFloat(&mPosition.x, base.x, mParams.mSLPosChaseRateXZ, 0.0f);
    chaseFloat(&mPosition.z, base.z, mParams.mSLPosChaseRateXZ, 0.0f);
    chaseFloat(&mPosition.y, base.y, mParams.mSLPosChaseRateY, 0.0f);
  }
  if (mTargetHold == 0) {
    chaseFloat(&mTarget.x, T.x, mParams.mSLAtChaseRateXZ, 0.0f);
    chaseFloat(&mTarget.z, T.z, mParams.mSLAtChaseRateXZ, 0.0f);
    chaseFloat(&mTarget.y, T.y, mParams.mSLAtChaseRateY, 0.0f);
  }
}
