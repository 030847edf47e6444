// The drop manager's movement pass with 512 drops (256 local, 256 remote) over a synthetic map of
// 20,000 floor triangles and a row of walls, beside a plain loop that moves 512 points under gravity.
// Each iteration tops the manager up to 512 drops (spray falling from high up, so most are in
// flight, some landing, sliding or on the walls) and runs one movement pass. The ratio is the pass
// over the plain loop (CPU time, median of interleaved repetitions, after a warm-up); the share is
// of one 30 fps frame, which runs four logic steps.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/ModelWater.h"
#include "Player/Ruvio.h"
#include "Zmath/ZMath.h"
#include "bench/ratio_reporter.h"
#include "port/game_rand.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

constexpr int kColumns = 100, kRows = 100, kFiles = 4;
constexpr float kHalf = 4000.0f, kSquare = 80.0f;

struct Stage {
  TMap map{"map"};
  std::array<std::vector<uint8_t>, kFiles> files;
  std::array<TFixedCollisionBody, kFiles> bodies;
  std::unique_ptr<TModelWaterManager> drops = std::make_unique<TModelWaterManager>();
  TWaterEmitParams spray;
  TWaterRemoteSpray remote{{300, 2000, 0}, {0.2f, -1, 0.1f}, {0, 0, 0}, 0.3f, 12, 3, 17, 4, 255, 0, 0};
  std::vector<Vec> points = std::vector<Vec>(512), speeds = std::vector<Vec>(512);

  Stage() {
    map.mGrid.init(16, 16, 65536, 262144, 256);
    // A file's triangles are counted in 16 bits: the floor comes in four files, the walls in the last.
    for (int f = 0; f < kFiles; ++f) {
      kvr::fixtures::ColFile c;
      for (int row = f * kRows / kFiles; row < (f + 1) * kRows / kFiles; ++row)
        for (int column = 0; column < kColumns; ++column) {
          const float x = -kHalf + column * kSquare, z = -kHalf + row * kSquare;
          kvr::fixtures::col_add_floor(c, (row + column) % 7 == 0 ? 0x500 : 0, x, z, x + kSquare, z + kSquare, 0.0f);
        }
      if (f == kFiles - 1)
        for (int w = 0; w < 20; ++w)
          kvr::fixtures::col_add_wall_z(c, 0, -2000.0f + w * 200.0f, -1900.0f + w * 200.0f, 400.0f, 0.0f, 3000.0f, false);
      files[f] = kvr::fixtures::col_file(c);
      bodies[f].initFromData(files[f].data(), static_cast<uint32_t>(files[f].size()), "bench.col", 0, nullptr);
    }
    spray.mPos.set({0.0f, 2000.0f, 0.0f});
    spray.mDir.set({0.1f, -0.3f, 0.4f});
    spray.mDirTremble.set(0.4f);
    spray.mPow.set(20.0f);
    spray.mPowTremble.set(5.0f);
    spray.mSize.set(20.0f);
    spray.mSizeTremble.set(8.0f);
    for (int i = 0; i < 512; ++i) {
      points[i] = {static_cast<float>(i), 2000.0f, 0.0f};
      speeds[i] = {1.0f, 0.0f, 0.5f};
    }
  }
  void topUp() {
    spray.mNum.set(256);
    drops->emitWater(spray);
    drops->addRemoteDrops(remote, 256, 0);
  }
};
Stage* gStage = nullptr;

void BM_DropPass(benchmark::State& state) {
  std::int64_t drops = 0;
  for (auto _ : state) {
    gStage->topUp();
    drops += gStage->drops->count();
    gStage->drops->update();
  }
  state.counters["drops"] = benchmark::Counter(static_cast<double>(drops), benchmark::Counter::kAvgIterations);
}

// The same number of points, moved by their speed and a gravity step, nothing asked of the map.
void BM_PlainPoints(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 512; ++i) {
      Vec& v = gStage->speeds[i];
      Vec& p = gStage->points[i];
      v.y += -0.4f;
      p.x += v.x;
      p.y += v.y;
      p.z += v.z;
      if (p.y < 0.0f) p.y = 2000.0f, v.y = 0.0f;
    }
    benchmark::DoNotOptimize(gStage->points.data());
  }
}

BENCHMARK(BM_DropPass)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainPoints)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  port::game_srand(1);
  gPlayerCurrent = nullptr;
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"512 drops' movement pass over 512 points moved under gravity", "BM_DropPass", "BM_PlainPoints"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("512 drops, share of one 30 fps frame (four logic steps)",
                                 kvr::bench::per_display_frame(reporter.seconds("BM_DropPass")));
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
