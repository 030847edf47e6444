// Fuzz target: a stage's scene with box tables, camera records and box sets loaded through the
// game's factory as the stage loads it; then every set is asked about points around its boxes.
#include <cstdint>
#include <vector>

#include "Camera/CubeVolume.h"
#include "StandIn/SceneObjects.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "System/StageTables.h"
#include "Zmath/ZMath.h"
#include "tests/fuzz/fuzz_stage_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TRuvNameRefGen factory;
  static const bool sines = (ZMathInitSinCosTable(12), true);
  (void)sines;
  TNameRefFactory::setInstance(&factory);
  // An exact-size copy, so that a read past the end is caught.
  std::vector<std::uint8_t> bytes(data, data + size);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(size));
  fuzz_stage::gStaging = true;
  // Area 7 reads the floor names of the boxes.
  gApplication.mCurArea = 7;
  {
    const TCubeLoadSource source("fuzz.bin");
    if (TNameRef* root = factory.loadRoot(stream)) root->afterLoad();
  }
  for (const TCubeVolumeSet* set : gCubeSets) {
    if (set == nullptr) continue;
    for (std::int32_t i = -1; i <= static_cast<std::int32_t>(set->mCount) && i < 300; ++i) {
      Vec p{0.0f, 50.0f, 0.0f};
      if (const TCubeBox* box = set->cube(i)) p = {box->mPosition.x, box->mPosition.y + 1.0f, box->mPosition.z};
      float x = 0.0f, y = 0.0f, z = 0.0f;
      set->locateInCube(p, i, &x, &y, &z);
      // A point inside a box lies across it: every fraction within 0 and 1.
      if (set->isInCube(p, i) && !(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f && z >= 0.0f && z <= 1.0f)) {
        __builtin_trap();
      }
      (void)set->getCubeValue(i);
      (void)set->findCube(p);
      (void)set->findCubeAmong(p, set->mCount & 0xFF);
      if (const auto* indexed = dynamic_cast<const TCubeIndexedSet*>(set)) {
        const_cast<TCubeIndexedSet*>(indexed)->mCurrent = i;
        (void)indexed->isVisibleFromCurrent(p);
        (void)indexed->isInOtherCube(p);
        (void)isInOtherFastCube(p);
      }
      (void)isInHeroCameraCube(p);
      if (const auto* camera = dynamic_cast<const TCubeCameraInfo*>(set->record(i))) {
        if (camera->mCamera != nullptr) (void)camera->mCamera->mCameraKind;
      }
    }
  }
  fuzz_stage::gStaging = false;
  factory.mRoot = nullptr;
  for (TCubeVolumeSet*& set : gCubeSets) set = nullptr;
  gCameraMapToolTable = nullptr;
  TNameRefFactory::setInstance(nullptr);
  fuzz_stage::releaseStage();
  // The objects went with their heap, destructors unrun: the next input must not find them.
  standin::clearStageObjectPointers();
  return 0;
}
