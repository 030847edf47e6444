// The area-15 camera.
#include "Camera/TitleCamera.h"

#include "Camera/CameraHero.h"
#include "Camera/CameraMath.h"
#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "System/StageTables.h"

// Moves the area-15 camera towards a desired eye and target held in the main camera's solver, by
// countdown glides rather than jumps. The constructor and the look-at calls set the target, and a
// camera box holding the hero can replace both eye and target. Each update runs at most one glide,
// in a fixed priority, then publishes the result as the final eye and target.
TTitleCamera* gpTitleCamera = nullptr;
bool (*gTitlePreviewSpin)(Vec* eye, Vec* target) = nullptr;

namespace {

// 左サイドカメラ
constexpr char kLeftSideCamera[] = "\x8D\xB6\x83\x54\x83\x43\x83\x68\x83\x4A\x83\x81\x83\x89";

}  // namespace

TTitleCamera::TTitleCamera(CPolarSubCamera& camera, const Vec& eye)
    : mDesiredTarget(&camera.mSolver.mDesiredTarget), mCamera(camera) {
  // The yaw wraps in 16 bits: 52247 becomes -13289.
  polarToCartesian(eye, &mPointA, 1000.0f, 9830, static_cast<std::int16_t>(52247));
  *mDesiredTarget = mPointA;
  if (const TCameraMapTool* side = findMapCamera(kLeftSideCamera)) {
    Vec sideEye;
    camera.getMapCameraEyeAndTarget(*side, &sideEye, &mPointB);
    polarToCartesian(sideEye, &mPointC, 1000.0f, 10923, side->mRotation[1]);
  }
}

// Closes 1/n of the remaining gap, so a countdown to 1 gives even steps and lands exactly: a gap
// of 100 from n = 4 moves 25 each time. n must not be zero.
void TTitleCamera::glide(std::int32_t n) {
  const Vec& eye = mCamera.mSolver.mDesiredEye;
  const Vec& target = *mDesiredTarget;
  const float f = static_cast<float>(n);
  Vec& e = mCamera.mPosition;
  Vec& t = mCamera.mTarget;
  e = {e.x + (eye.x - e.x) / f, e.y + (eye.y - e.y) / f, e.z + (eye.z - e.z) / f};
  t = {t.x + (target.x - t.x) / f, t.y + (target.y - t.y) / f, t.z + (target.z - t.z) / f};
}

void TTitleCamera::switchBoxes() {
  const TCubeVolumeSet* boxes = gCubeSets[kCubeCamera];
  const TCameraHero* hero = gpCameraHero;
  if (boxes == nullptr || hero == nullptr) return;
  const Vec raised{hero->mPosition.x, hero->mPosition.y + 75.0f, hero->mPosition.z};
  const std::int32_t count = static_cast<std::int32_t>(boxes->mCount & 0xFF);
  for (std::int32_t i = 0; i < count; ++i) {
    if (!boxes->isInCube(raised, i)) continue;
    const auto* info = dynamic_cast<const TCubeCameraInfo*>(boxes->record(i));
    // Skipping the camera already in use keeps its glide from restarting every frame.
    if (info == nullptr || info->mCamera == nullptr || info->mCamera == mCamera.mMapCamera) continue;
    mCamera.mPrevMapCamera = mCamera.mMapCamera;
    mCamera.mMapCamera = info->mCamera;
    mFlags ^= kFlagToggle;
    mCamera.getMapCameraEyeAndTarget(*info->mCamera, &mCamera.mSolver.mDesiredEye, mDesiredTarget);
    mBoxLeft = mBoxFrames;
    return;
  }
}

void TTitleCamera::update() {
  if (mFirstLeft > 0) {
    // The post-decrement passes the count before it drops, so the last step divides by 1.
    glide(mFirstLeft--);
  } else if (mSecondLeft > 0) {
    glide(mSecondLeft--);
  } else {
    if ((mFlags & kFlagHoldBoxes) == 0) switchBoxes();
    if (gTitlePreviewSpin != nullptr && gTitlePreviewSpin(&mCamera.mSolver.mDesiredEye, mDesiredTarget)) {
      // While the hook returns true the divisor stays at mBoxFrames, so the camera trails the
      // moving goal instead of landing on it.
      mBoxLeft = mBoxFrames;
    }
    if (mBoxLeft > 0) {
      glide(mBoxLeft--);
    } else if (mPointLeft > 0) {
      glide(mPointLeft--);
    }
  }
  mCamera.mFinalEye = mCamera.mPosition;
  mCamera.mFinalTarget = mCamera.mTarget;
  mCamera.mFovy = mFovy;
}

void TTitleCamera::lookAtB() {
  *mDesiredTarget = mPointB;
  mSecondLeft = mSecondFrames;
  // Box switching can resume, but only once the second glide has run out.
  mFlags &= ~kFlagHoldBoxes;
}

void TTitleCamera::lookAtC() {
  *mDesiredTarget = mPointC;
  // This glide waits while any of the other three counts is still running.
  mPointLeft = mPointFrames;
}

void TTitleCamera::lookAtBQuick() {
  *mDesiredTarget = mPointB;
  mPointLeft = mPointFrames;
}
