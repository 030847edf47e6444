// The movement states of 32 players on a 50,000-triangle map: a ground phase (the run, 0x04000440,
// with the stick held) and an air phase (the jump 0x02000880 from its start, started again on
// landing), each a whole logic frame of every player (input, map probes, status loop), beside a
// plain loop that asks the map the queries of that phase's collision step at the same points. The
// ratio is the players' cost over the bare queries (CPU time, median of interleaved repetitions,
// after a warm-up); the share is of one 30 fps frame, which runs four logic steps.
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Zmath/ZMath.h"
#include "bench/ratio_reporter.h"
#include "bench/src/Player/player_field.h"

namespace {

using namespace player_field;

struct Stage {
  TMap map{"map"};
  std::array<std::vector<uint8_t>, kFiles> files;
  std::array<TFixedCollisionBody, kFiles> bodies;
  Players ground, air;
  std::mt19937 random{17};

  Stage() {
    map.mGrid.init(16, 16, 65536, 262144, 256);
    for (int f = 0; f < kFiles; ++f) load(floor_file(f, 0), files[f], bodies[f]);
    for (Players* set : {&ground, &air}) {
      make(*set, random, 60.0f);
      for (TRuvio& p : set->players) p.setForwardSpeed(20.0f);
    }
    for (TRuvio& p : ground.players) p.changeStatus(TRuvio::kStatusWalk, 0, true);
    for (TRuvio& p : air.players) jump(p);
  }

  // A jump from the ground at forward speed 20: the take-off the jump start gives it (47 up).
  static void jump(TRuvio& p) {
    p.setForwardSpeed(20.0f);
    p.mVelocity.y = 47.0f;
    p.setStatusDirect(p.startJump(0x02000880, 0));
  }
};

Stage* gStage = nullptr;

void BM_GroundFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (TRuvio& p : gStage->ground.players) {
      p.control();
      keep_inside(p, gStage->random, 60.0f);
      if (p.mStatus != TRuvio::kStatusWalk) p.changeStatus(TRuvio::kStatusWalk, 0, true);
    }
  }
}

void BM_AirFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (TRuvio& p : gStage->air.players) {
      p.control();
      keep_inside(p, gStage->random, 60.0f);
      if ((p.mStatus & TRuvio::kStatusAirborne) == 0) Stage::jump(p);
    }
  }
}

// One step's queries at each player's point.
void plain_queries(const Players& set, const std::array<std::pair<float, float>, 2>& walls, float roof) {
  for (const TRuvio& p : set.players) player_field::plain_queries(gStage->map, p, walls, roof);
}

// The walking step's: walls at 30 (half the radius) and 60, the roof from 80.
void BM_GroundQueries(benchmark::State& state) {
  for (auto _ : state) plain_queries(gStage->ground, {{{30.0f, 25.0f}, {60.0f, 50.0f}}}, 80.0f);
}

// The air step's: walls at 150 and 30, the roof from 160.
void BM_AirQueries(benchmark::State& state) {
  for (auto _ : state) plain_queries(gStage->air, {{{150.0f, 50.0f}, {30.0f, 50.0f}}}, 160.0f);
}

BENCHMARK(BM_GroundFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_GroundQueries)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_AirFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_AirQueries)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"ground: 32 running players over their plain map queries", "BM_GroundFrame", "BM_GroundQueries"},
       {"air: 32 jumping players over their plain map queries", "BM_AirFrame", "BM_AirQueries"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("ground: 32 players, share of one 30 fps frame (four logic steps)",
                                 kvr::bench::per_display_frame(reporter.seconds("BM_GroundFrame")));
  kvr::bench::print_frame_share("air: 32 players, share of one 30 fps frame (four logic steps)",
                                 kvr::bench::per_display_frame(reporter.seconds("BM_AirFrame")));
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
