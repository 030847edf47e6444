// One simulation step of the bath water: the two drop sets of 500 drops each, every drop tested
// against every later one (intersects 1), kept inside the tub's sphere and corrected. Beside it a
// plain loop takes the same 2 x 124,750 squared-distance tests over the same positions and counts
// the overlapping pairs: the work no pair push can do without. The ratio is what the step costs
// over those tests; the share is of a 30 fps frame (the water steps once every fourth logic step,
// so one step falls in each display frame).
//
// The sets settle for 200 steps first (as when the water binds the tub); the step does the same
// number of tests whatever the drops' places, so repetitions compare like with like.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "MapObj/BathWater.h"
#include "Zcore/ZCOExpHeap.h"
#include "bench/ratio_reporter.h"

namespace {

BathDropParams* gParams[2];
BathDropSet* gSets[2];
TubFrame gTub;

void BM_BathWaterStep(benchmark::State& state) {
  for (auto _ : state) {
    gSets[0]->update(gTub);
    gSets[1]->update(gTub);
    benchmark::ClobberMemory();
  }
  if (gSets[0]->mCount != 500 || gSets[1]->mCount != 500) state.SkipWithError("a set lost drops");
}

std::int32_t plainPairs(const BathDropSet& set, float reach) {
  std::int32_t n = 0;
  const float r2 = reach * reach;
  for (std::int32_t i = 0; i < set.mCount; ++i) {
    const Vec& a = set.mDrops[i].position;
    for (std::int32_t j = i + 1; j < set.mCount; ++j) {
      const Vec& b = set.mDrops[j].position;
      const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      n += dx * dx + dy * dy + dz * dz <= r2 ? 1 : 0;
    }
  }
  return n;
}

void BM_PlainPairTests(benchmark::State& state) {
  const float reach = 2.0f * gParams[0]->dropRadius.get();
  for (auto _ : state) {
    std::int32_t n = plainPairs(*gSets[0], reach) + plainPairs(*gSets[1], reach);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_BathWaterStep)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainPairTests)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZCOExpHeap::buildRootHeap(1, false);
  gTub.position = {0.0f, 1000.0f, 0.0f};
  gTub.waterDepth = 900.0f;
  for (int i = 0; i < 2; ++i) {
    gParams[i] = new BathDropParams(i == 0 ? "/MapObj/bathwater_wave.prm" : "/MapObj/bathwater_overflow.prm");
    gParams[i]->numDrops.set(500);
    gParams[i]->intersects.set(1);
    gParams[i]->dropRadius.set(i == 0 ? 300.0f : 200.0f);
    gSets[i] = new BathDropSet("<BathDropSet>", gParams[i]);
    gSets[i]->reset(gTub);
    for (int step = 0; step < 200; ++step) gSets[i]->update(gTub);
  }
  kvr::bench::RatioReporter reporter({{"one step of two 500-drop sets over the plain all-pairs distance tests",
                                       "BM_BathWaterStep", "BM_PlainPairTests"}},
                                     kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("one step of two 500-drop sets, share of a 30 fps frame",
                                reporter.seconds("BM_BathWaterStep"));
  benchmark::Shutdown();
  return 0;
}
