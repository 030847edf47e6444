// One logic frame of the game camera following a hero that circles inside a ring of box walls, so
// that the eye's wall check finds walls most frames, as a share of a 30 fps frame. The map is the
// flat stand-in with 64 boxes until the stage map's collision grid is available here. The baseline
// is a frame of 1/30 s.
#include <memory>

#include <benchmark/benchmark.h>

#include "Camera/CameraHero.h"
#include "Camera/PolarSubCamera.h"
#include "StandIn/CameraMapStandIn.h"
#include "System/Application.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "bench/ratio_reporter.h"

namespace {

TCameraHero gHero;
TPlayerPad* gPad = nullptr;  // made after start-up: the engine pad reads process state
standin::TFlatBoxMap gMap;
CPolarSubCamera* gCamera = nullptr;
std::uint32_t gFrame = 0;

void setUp() {
  ZMathInitSinCosTable(12);
  gApplication.mCurArea = 1;
  gApplication.mCurScenario = 1;
  // 64 boxes on a ring of radius 900 around the origin.
  for (int i = 0; i < 64; ++i) {
    const std::int16_t a = static_cast<std::int16_t>(i * 1024);
    const float x = 900.0f * ZMathSinS16(a), z = 900.0f * ZMathCosS16(a);
    gMap.mBoxes.push_back({x - 40.0f, z - 40.0f, x + 40.0f, z + 40.0f, -1000.0f, 5000.0f});
  }
  gpCameraHero = &gHero;
  gpCameraMap = &gMap;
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
    gHero.mPosition.x = 300.0f * ZMathSinS16(static_cast<std::int16_t>(gFrame * 150));
    gHero.mPosition.z = 300.0f * ZMathCosS16(static_cast<std::int16_t>(gFrame * 150));
    gCamera->perform(kZSGPassControl, context);
    benchmark::DoNotOptimize(gCamera->mFinalEye);
  }
}

void BM_ThirtiethOfASecond(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(1.0 / 30.0);
}

BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThirtiethOfASecond)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  setUp();
  kvr::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<double> shares =
      kvr::bench::ratios(reporter.times("BM_CameraFrame"), reporter.times("BM_ThirtiethOfASecond"));
  for (double& share : shares) share *= 100.0;
  kvr::bench::print_spread("one camera frame with wall checks as a share of a 30 fps frame", shares, " %", 4);
  benchmark::Shutdown();
  return 0;
}
