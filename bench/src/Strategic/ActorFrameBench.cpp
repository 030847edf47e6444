// One 30 fps frame of 500 live actors (four logic steps: ground probe, wall push-out and a hit
// check each), reported as a share of the frame's 33.3 ms; and the hit-check grid beside testing
// every pair with the same rule.
#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Strategic/HitCheckGrid.h"
#include "Strategic/Strategy.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/SmallObjects.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

// Places 500 actors on one stepped floor and times three loops over them, which reach the shared
// stage through gStage: a whole frame, the grid check alone and an all-pairs check. main fills the
// sine table before it builds the stage, sets gStage before the benchmarks run and clears it
// before the stage goes out of scope. The reporter's times then give the speed-up and the share of
// the frame.
constexpr int kActors = 500;
constexpr int kStepsPerFrame = 4;

struct Stage {
  TMap map{"map"};
  std::vector<uint8_t> floors;
  TFixedCollisionBody body;
  TStrategy strategy{"<TStrategy>"};
  THitCheckGrid grid;
  IdxGroupObj group;
  // A deque keeps its elements in place as it grows, so the pointers the group takes during the
  // loop stay valid; a growing vector would move the actors.
  std::deque<TLiveActor> actors;

  Stage() {
    kvr::bench::stepped_floor(map, body, floors);
    // The fixed seed gives the same actor positions on every run, so timings compare like with
    // like.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-3800.0f, 3800.0f);
    for (int i = 0; i < kActors; ++i) {
      TLiveActor& a = actors.emplace_back("<bench>");
      a.mPosition = {spread(random), 100.0f, spread(random)};
      a.init(nullptr);
      a.mHitFlags = 0x00030000;  // attacks both categories, takes part in hit checks
      a.mActorKind = i % 2 == 0 ? 0x00010000u : 0x00020000u;
      a.setupHit(a.mActorKind, 8, 0, 40, 80, 40, 80);
      group.append(&a);
    }
    strategy.mGroups[7] = &group;
    gpStrategy = &strategy;
  }
  ~Stage() {
    strategy.mGroups[7] = nullptr;
    // Runs before the members are destroyed, so the group drops its pointers while the actors
    // still exist.
    group.mChildren.clear();
    gpStrategy = nullptr;
  }
};

Stage* gStage = nullptr;

void BM_ActorFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (int step = 0; step < kStepsPerFrame; ++step) {
      // Only step 0 runs the grid; steps 1 to 3 just clear the hit counts. A frame is thus one
      // grid pass and 4 * 500 = 2000 control calls.
      if (step == 0) gStage->grid.checkAll();
      else clearActorHitCounts();
      for (TLiveActor& a : gStage->actors) a.control();
    }
  }
}

void BM_GridCheck(benchmark::State& state) {
  for (auto _ : state) gStage->grid.checkAll();
}

// The same pair rule over every pair, both directions.
void BM_AllPairsCheck(benchmark::State& state) {
  std::vector<HitActor*> all;
  for (TLiveActor& a : gStage->actors) all.push_back(&a);
  for (auto _ : state) {
    for (HitActor* a : all) a->mHitCount = 0;
    // Each unordered pair comes up once, 500 * 499 / 2 = 124750 of them, and is tested in both
    // directions.
    for (size_t i = 0; i < all.size(); ++i)
      for (size_t j = i + 1; j < all.size(); ++j) {
        if (all[i]->canCollect(*all[j])) all[i]->addHit(all[j]);
        if (all[j]->canCollect(*all[i])) all[j]->addHit(all[i]);
      }
    benchmark::DoNotOptimize(all[0]->mHitCount);
  }
}

BENCHMARK(BM_ActorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllPairsCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"all-pairs time over grid time (speed-up of the grid)", "BM_AllPairsCheck", "BM_GridCheck"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("500 live actors, one 30 fps frame (4 logic steps), share of the frame",
                                 reporter.seconds("BM_ActorFrame"));
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
