/*
 * Puts the process-wide camera state back to defaults, points the hero and map globals at members
 * of the stage, then builds and loads a camera on them. The destructor drops the camera before it
 * clears those globals. Each frame runs a control and calc pass, then stores the hero's present
 * position, facing and status as the previous ones.
 */
#include "camera_env.h"

#include "Camera/FreeCamera.h"
#include "System/Application.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"

namespace camtest {

void initSinTable() {
  if (gZMathSinCos.mSin == nullptr || gZMathSinCos.mSteps != 4096) ZMathInitSinCosTable(12);
}

Stage::Stage(std::uint8_t area, std::uint8_t scenario) {
  initSinTable();
  gApplication.mCurArea = area;
  gApplication.mCurScenario = scenario;
  gCameraStage = TCameraStage{};
  gFreeCameraSettings = TFreeCameraSettings{};
  gFreeCamera = TFreeCameraState{};
  gpCameraHero = &hero;
  gpCameraMap = &map;
  camera = std::make_unique<CPolarSubCamera>("camera 1");
  camera->setPad(&pad);
  camera->afterLoad();
}

Stage::~Stage() {
  camera.reset();
  gpCameraHero = nullptr;
  gpCameraMap = nullptr;
  gCameraStage = TCameraStage{};
  gFreeCameraSettings = TFreeCameraSettings{};
  gFreeCamera = TFreeCameraState{};
}

void Stage::frame() {
  TGfxContext context;
  context.movementPhase = 3;  // one logic step a display frame: the first and the last
  camera->perform(kZSGPassControl | kZSGPassCalc, context);
  hero.mPrevPosition = hero.mPosition;
  hero.mFacingAtFrameStart = hero.mFacing;
  hero.mPrevStatus = hero.mStatus;
}

}  // namespace camtest
