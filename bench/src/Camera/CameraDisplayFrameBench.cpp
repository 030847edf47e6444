// One display frame of the game camera at four logic steps a frame (the first step takes the
// interpolation copies, the last also probes the house areas), as a share of a 60 Hz frame. The
// hero circles over the synthetic 50,000-triangle map of the map benchmark on a rising and falling
// ground of slope kind, through eight camera boxes whose kinds change the camera every few frames,
// so the kind choice, the blends, the slope probe and the wall, roof and ground corrections all run.
// The baseline is the display frame of 1/60 s.
#include <vector>

#include <benchmark/benchmark.h>

#include "Camera/CameraHero.h"
#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "bench/ratio_reporter.h"
#include "bench/src/Map/synthetic_map.h"

namespace {

TCameraHero gHero;
TMap* gMap = nullptr;
std::vector<TCollisionTriangle*> gTriangles;
std::vector<TMapVec> gPoints;
CPolarSubCamera* gCamera = nullptr;
TCubeVolumeSet* gBoxes = nullptr;
std::uint32_t gStep = 0;

void setUp() {
  ZMathInitSinCosTable(12);
  gApplication.mCurArea = 1;
  gApplication.mCurScenario = 1;
  gMap = new TMap("map");
  gMap->mGrid.init(32, 32, 50000, 600000, 16);
  kvr::bench::buildSyntheticMap(&gMap->mGrid, 0x8000, &gTriangles, &gPoints);
  // Eight boxes on the hero's circle, with gaps between them where the kind falls back to Follow.
  gBoxes = new TCubeVolumeSet("camera boxes", "table");
  const std::uint32_t kinds[8] = {1, 47, 14, 71, 53, 1, 72, 14};
  gBoxes->mCount = 8;
  for (int i = 0; i < 8; ++i) {
    TCubeBox& box = gBoxes->mCubes[i];
    const std::int16_t at = static_cast<std::int16_t>(i * 0x2000);
    box.mPosition = {3000.0f * ZMathSinS16(at), -2000.0f, 3000.0f * ZMathCosS16(at)};
    box.mSize = {1400.0f, 6000.0f, 1400.0f};
    box.mValue = kinds[i];
  }
  gCubeSets[kCubeCamera] = gBoxes;
  gHero.mGroundKind = 0x8000;
  gpCameraHero = &gHero;
  gCamera = new CPolarSubCamera("camera 1");
  gCamera->setPad(new TPlayerPad(0));
  gCamera->afterLoad();
  gCameraStage.mPlaying = true;
  gCameraStage.mPlayMode = 0;
}

void BM_CameraDisplayFrame(benchmark::State& state) {
  TGfxContext context;
  std::int64_t changes = 0;
  for (auto _ : state) {
    for (std::uint16_t step = 0; step < 4; ++step) {
      ++gStep;
      gHero.mPrevPosition = gHero.mPosition;
      gHero.mFacingAtFrameStart = gHero.mFacing;
      gHero.mFacing = static_cast<std::int16_t>(gStep * 60 + 0x4000);
      gHero.mPosition.x = 3000.0f * ZMathSinS16(static_cast<std::int16_t>(gStep * 60));
      gHero.mPosition.z = 3000.0f * ZMathCosS16(static_cast<std::int16_t>(gStep * 60));
      gHero.mPosition.y = gHero.mGroundHeight = kvr::bench::terrain(gHero.mPosition.x, gHero.mPosition.z);
      context.movementPhase = step == 0 ? 1 : (step == 3 ? 2 : 0);
      const std::int32_t kind = gCamera->mKind;
      gCamera->perform(step == 3 ? kZSGPassControl | kZSGPassCalc : kZSGPassControl, context);
      changes += gCamera->mKind != kind ? 1 : 0;
    }
    benchmark::DoNotOptimize(gCamera->mFinalEye);
  }
  // Kind changes per display frame: shows the boxes keep the kind choice and the blends busy.
  state.counters["kind changes"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_CameraDisplayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  setUp();
  kvr::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("one display frame of the camera (4 logic steps) as a share of a 60 Hz frame",
                                reporter.seconds("BM_CameraDisplayFrame"), 60.0);
  benchmark::Shutdown();
  return 0;
}
