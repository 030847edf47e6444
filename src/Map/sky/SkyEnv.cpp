/*
 * Fills a fresh TSkyEnv from the running game's globals and works out where the camera stands. A
 * camera, hero or flag store that is absent leaves its fields at the struct's defaults, with
 * hasCamera or hasHero false, so readers of the snapshot need not test the globals themselves.
 */
#include "Map/sky/SkyEnv.h"

#include <cmath>

#include "Camera/PolarSubCamera.h"
#include "StandIn/SceneObjects.h"
#include "System/Application.h"
#include "System/FlagStore.h"

Vec cameraWorldPosition(const TSkyEnv& env) {
  Mtx inverse;
  // A view without an inverse falls back to the final eye.
  if (MTXInvertMatrix(env.view, inverse) == 0) return env.eye;
  return {inverse[0][3], inverse[1][3], inverse[2][3]};
}

TSkyEnv gatherSkyEnv() {
  TSkyEnv env;
  env.area = gApplication.mCurArea;
  if (const CPolarSubCamera* camera = gpCamera) {
    env.hasCamera = true;
    MTXCopyMatrix(camera->mViews[0], env.view);
    env.eye = camera->mFinalEye;
    env.target = camera->mFinalTarget;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) env.projection[r][c] = camera->mProjection[r][c];
    env.fovy = camera->mFovy;
    env.aspect = camera->mAspect;
    env.nearZ = camera->mNearZ;
    env.roll = static_cast<std::int16_t>(camera->getRoll());
    env.kind = camera->mKind;
    env.kindBlending = camera->isInbetweenActive();
    env.polarX = camera->mFinalPitch;
    const float dx = env.target.x - env.eye.x, dy = env.target.y - env.eye.y, dz = env.target.z - env.eye.z;
    // Angle above the horizontal in degrees: 0 when level, 90 straight up, and 0 as well when eye
    // and target coincide.
    env.lookElevationDeg = std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * 57.29578f;
    env.pitchRatio = camera->mFinalRatio;
  }
  if (const TRuvio* hero = gPlayerCurrent) {
    env.hasHero = true;
    env.heroPosition = hero->mPosition;
    env.heroStatus = hero->mStatus;
    env.heroStatusFlags = hero->mFlags;
  }
  if (const TFlagStore* flags = TFlagStore::instance()) {
    env.sunWarpOpen = flags->getBit(0x50004);
    env.shines = flags->getValue(TFlagStore::kShineCount);
  }
  return env;
}
