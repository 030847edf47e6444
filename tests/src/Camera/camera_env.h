// Shared set-up of the camera tests: the sine table, a stage's area and a camera with its hero.
#pragma once

#include <memory>

#include "Camera/CameraHero.h"
#include "Camera/PolarSubCamera.h"
#include "StandIn/CameraMapStandIn.h"
#include "System/PlayerPad.h"

namespace camtest {

// Builds the engine's sine table once (4096 steps a turn).
void initSinTable();

// A camera of a stage in the given area, with a hero standing at the origin facing +Z, a pad and a
// flat map at height 0. Undoes every process-wide pointer it set when it goes.
struct Stage {
  explicit Stage(std::uint8_t area = 1, std::uint8_t scenario = 1);
  ~Stage();
  // One logic frame: the hero's movement starts from where it was.
  void frame();

  TCameraHero hero;
  TPlayerPad pad{0};
  standin::TFlatBoxMap map;
  std::unique_ptr<CPolarSubCamera> camera;
};

}  // namespace camtest
