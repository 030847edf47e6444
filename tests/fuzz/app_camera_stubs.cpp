// The game camera as the stage-list fuzzer needs it: the factory makes one, loads its name and eye,
// and nothing more runs; its solve, sounds and stage queries stay out of the fuzz tree.
#include "Camera/CameraAnimPlayer.h"
#include "Camera/CameraHero.h"
#include "Camera/PolarSubCamera.h"
#include "Camera/TitleCamera.h"  // the camera owns its area-15 camera
#include "System/ParamBlock.h"

CPolarSubCamera* gpCamera = nullptr;
TCameraLookPoint* gpCameraLookPoint = nullptr;
TCameraHero* gpCameraHero = nullptr;
TCameraStage gCameraStage;

CPolarSubCamera::CPolarSubCamera(const char* name) {
  mName = name;
  mKey = hashName(name);
  gpCamera = this;
}
CPolarSubCamera::~CPolarSubCamera() {
  if (gpCamera == this) gpCamera = nullptr;
}
// The fuzzer's camera never makes its animation player.
TCameraAnimPlayer::~TCameraAnimPlayer() = default;
void CPolarSubCamera::load(ZSPInputStream& stream) { TLookAtCamera::load(stream); }
void CPolarSubCamera::afterLoad() {}
void CPolarSubCamera::perform(std::uint32_t, TGfxContext&) {}

// Weak: a target that feeds parameter files keeps its own.
__attribute__((weak)) bool TParamBlock::load(const char*) { return false; }
