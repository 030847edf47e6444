// One logic frame of the game camera (with its wall, roof and ground queries through the stage's
// map) following a hero that circles over the synthetic 50,000-triangle map of the map benchmark,
// as a share of a 30 fps frame. Every triangle stops the camera, so the corrections apply. The
// baseline is a frame of 1/30 s.
#include <memory>

#include <benchmark/benchmark.h>

#include "Camera/CameraHero.h"
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "bench/src/Map/synthetic_map.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "bench/ratio_reporter.h"

namespace {

TCameraHero gHero;
TPlayerPad* gPad = nullptr;  // made after start-up: the engine pad reads process state
TMap* gMap = nullptr;
std::vector<TCollisionTriangle*> gTriangles;
std::vector<TMapVec> gPoints;
CPolarSubCamera* gCamera = nullptr;
std::uint32_t gFrame = 0;

void setUp() {
  ZMathInitSinCosTable(12);
  gApplication.mCurArea = 1;
  gApplication.mCurScenario = 1;
  gMap = new TMap("map");
  gMap->mGrid.init(32, 32, 50000, 600000, 16);
  kvr::bench::buildSyntheticMap(&gMap->mGrid, 0x8000, &gTriangles, &gPoints);
  gpCameraHero = &gHero;
  gCamera = new CPolarSubCamera("camera 1");
  gPad = new TPlayerPad(0);
  gCamera->setPad(gPad);
  gCamera->afterLoad();
}

void BM_CameraFrame(benchmark::State& state) {
  TGfxContext context;
  for (auto _ : state) {
    ++gFrame;
    gHero.mPrevPosition = gHero.mPosition;
    gHero.mFacingAtFrameStart = gHero.mFacing;
    gHero.mFacing = static_cast<std::int16_t>(gFrame * 200);
    gHero.mPosition.x = 3000.0f * ZMathSinS16(static_cast<std::int16_t>(gFrame * 15));
    gHero.mPosition.z = 3000.0f * ZMathCosS16(static_cast<std::int16_t>(gFrame * 15));
    gHero.mPosition.y = kvr::bench::terrain(gHero.mPosition.x, gHero.mPosition.z);
    gCamera->perform(kZSGPassControl, context);
    benchmark::DoNotOptimize(gCamera->mFinalEye);
  }
}

BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return kvr::bench::frame_share_main(argc, argv, setUp,
                                       "one camera frame on the 50,000-triangle map as a share of a 30 fps frame",
                                       "BM_CameraFrame");
}
