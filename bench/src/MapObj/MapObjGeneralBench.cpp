// 500 general map objects of a synthetic record (physical parameters, wall checks, no model and no
// map: they fall and keep their speed bound) through the four passes a frame gives them, beside a
// plain loop over the same objects that builds each one's model matrix from its placement. The
// ratio is the general object's overhead over the matrix work every drawn object needs; the share
// is of a 30 fps frame.
#include <memory>
#include <random>
#include <vector>

#include "MapObj/MapObjData.h"
#include "MapObj/MapObjGeneral.h"
#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"
#include "bench/ratio_reporter.h"

namespace {

constexpr int kObjects = 500;
constexpr MapObjHitSize kSize[] = {{40.0f, 80.0f, 40.0f, 80.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr float kParams[kMapObjPhysicalCount] = {0.35f, 0.5f, 0.0f, 1.0f, 0.95f, 0.95f, 0.99f};
constexpr MapObjPhysicalInfo kPhysical = {kMapObjPhysicalCount, kParams, 0};
constexpr MapObjData kCrate = {.name = "bench_crate", .actorKind = 0x40000601, .hit = &kHit,
                               .physical = &kPhysical, .shadowSize = 40.0f, .flags = 0x110000};
constexpr const MapObjData* kTable[] = {&kCrate, nullptr};

std::vector<std::unique_ptr<MapObjGeneral>>* gObjects = nullptr;

void BM_GeneralObjectPasses(benchmark::State& state) {
  TGfxContext* none = nullptr;
  for (auto _ : state) {
    for (auto& o : *gObjects) {
      o->perform(kZSGPassControl, *none);
      o->perform(kZSGPassCalc, *none);
      o->perform(kZSGPassViewCalc, *none);
      o->perform(kZSGPassEntry, *none);
      // Back up when they have fallen far, so that every repetition moves them alike.
      if (o->mPosition.y < -5000.0f) o->mPosition.y = 500.0f;
    }
  }
}

void BM_PlainMatrices(benchmark::State& state) {
  Mtx m;
  for (auto _ : state) {
    for (auto& o : *gObjects) {
      makeRotTransMtx(m, o->mPosition.x, o->mPosition.y, o->mPosition.z, degToAngle16(o->mRotation.x),
                      degToAngle16(o->mRotation.y), degToAngle16(o->mRotation.z));
      benchmark::DoNotOptimize(m);
    }
  }
}

BENCHMARK(BM_GeneralObjectPasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  setMapObjDataTable(kTable);
  std::vector<std::unique_ptr<MapObjGeneral>> objects;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> spread(-3000.0f, 3000.0f), speed(-6.0f, 6.0f);
  for (int i = 0; i < kObjects; ++i) {
    auto& o = objects.emplace_back(std::make_unique<MapObjGeneral>("bench"));
    o->mPosition = {spread(random), 500.0f, spread(random)};
    o->mRotation = {0.0f, static_cast<float>(i % 360), 0.0f};
    o->initMapObjWithName("bench_crate");
    o->appear();
    o->mVelocity = {speed(random), 0.0f, speed(random)};
    o->mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
  }
  gObjects = &objects;
  kvr::bench::RatioReporter reporter(
      {{"500 general objects' passes over the plain matrix loop (the object's overhead)", "BM_GeneralObjectPasses",
        "BM_PlainMatrices"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("500 general objects, one 30 fps frame, share of the frame",
                                 reporter.seconds("BM_GeneralObjectPasses"));
  benchmark::Shutdown();
  gObjects = nullptr;
  setMapObjDataTable(nullptr);
  return 0;
}
