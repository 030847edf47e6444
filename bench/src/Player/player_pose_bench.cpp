// The player's pose pass (joint callbacks, the ground tilt's three probes, both feet's height and
// tilt probes, the waist, the body's blender, the hands and head gear placed on the finished
// joints) beside the body's plain calc through the same blender from the same base matrix, on the
// synthetic hero archive standing on a slope. The ratio is what the pose adds to the body's own
// calculation (CPU time, interleaved repetitions, after a warm-up).
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Player/RuvioModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

TRuvio* gPosed = nullptr;
TGfxContext gContext;

void BM_PosePass(benchmark::State& state) {
  for (auto _ : state) {
    // Each control clears the tilt mark; the sliding statuses set it again every frame.
    gPosed->mDisplayFlags |= 0x8;
    gPosed->calcAnim(0x2, gContext);
    benchmark::DoNotOptimize(gPosed->mModelSet->mBody->mJointMatrices[0][1][3]);
  }
}

void BM_PlainBodyCalc(benchmark::State& state) {
  ruvio::TRuvioModelSet& set = *gPosed->mModelSet;
  Mtx base;
  MTXCopyMatrix(set.mBody->mBaseMatrix, base);
  for (auto _ : state) {
    set.calc(base);
    benchmark::DoNotOptimize(set.mBody->mJointMatrices[0][1][3]);
  }
}

BENCHMARK(BM_PosePass)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainBodyCalc)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  ZMathInitSinCosTable(12);
  const std::vector<std::uint8_t> image = kvr::fixtures::hero_archive(kvr::fixtures::hero_files());
  auto* buffer = static_cast<std::uint8_t*>(std::aligned_alloc(32, (image.size() + 31) / 32 * 32));
  std::memcpy(buffer, image.data(), image.size());
  ZCOMemArchive archive;
  if (!archive.mountImage(buffer, static_cast<std::uint32_t>(image.size()), 0)) return 1;
  {
    TMap map{"map"};
    map.mGrid.init(8, 8, 4096, 65536, 256);
    // A slope y = x / 4 under the whole stage.
    kvr::fixtures::ColFile file;
    file.vertices = {{-3000, -750, -3000}, {-3000, -750, 3000}, {3000, 750, 3000}, {3000, 750, -3000}};
    file.groups.push_back({0, {{0, 1, 2}, {0, 2, 3}}, {}, 0, 0});
    std::vector<std::uint8_t> col = kvr::fixtures::col_file(file);
    TFixedCollisionBody body;
    body.initFromData(col.data(), static_cast<std::uint32_t>(col.size()), "bench.col", 0, nullptr);
    TRuvio player;
    player.mPosition = {100.0f, 25.0f, 100.0f};
    player.initValues();
    if (player.mModelSet == nullptr || player.mModelSet->mBody == nullptr) return 1;
    player.mStatus = TRuvio::kStatusWait;
    gPlayerCurrent = &player;
    gContext.movementPhase = 0x2;
    gPosed = &player;
    kvr::bench::RatioReporter reporter(
        {{"the pose pass (callbacks, tilt and foot probes) over the body's plain calc", "BM_PosePass",
          "BM_PlainBodyCalc"}},
        kvr::bench::RatioReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gPosed = nullptr;
    gPlayerCurrent = nullptr;
  }
  archive.unmountImage();
  std::free(buffer);
  return 0;
}
