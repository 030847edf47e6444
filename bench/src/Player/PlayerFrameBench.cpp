// One logic frame of 32 players walking over a stepped floor with walls (input, status loop, the
// walking step's wall, ground and roof probes) beside a plain loop that asks the map the same
// queries at the same points; the ratio is the player's overhead over the bare queries, and the
// frame's share of a 30 fps frame (one logic step per display frame).
#include <deque>
#include <random>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

constexpr int kPlayers = 32;

struct Stage {
  TMap map{"map"};
  std::vector<uint8_t> floors;
  TFixedCollisionBody body;
  std::deque<TRuvio> players;
  std::deque<TPlayerPad> pads;

  Stage() {
    kvr::fixtures::ColFile file = kvr::bench::stepped_floor_file();
    for (int k = 0; k < 8; ++k)
      kvr::fixtures::col_add_wall_z(file, 0, -4000.0f, 4000.0f, -3000.0f + k * 800.0f, 0.0f, 300.0f, k % 2 == 0);
    kvr::bench::install_floor(map, body, floors, file);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-3500.0f, 3500.0f), stick(-1.0f, 1.0f);
    for (int i = 0; i < kPlayers; ++i) {
      TPlayerPad& pad = pads.emplace_back(-1);
      pad.mStick[0] = stick(random);
      pad.mStick[1] = stick(random);
      TRuvio& p = players.emplace_back();
      p.setPad(&pad);
      const float at[3] = {spread(random), 60.0f, spread(random)};
      p.setStartPosition(at, static_cast<float>(i * 11));
      p.mStatus = TRuvio::kStatusWalk;
      p.setForwardSpeed(20.0f);
    }
  }
};

Stage* gStage = nullptr;

void BM_PlayerFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (TRuvio& p : gStage->players) {
      p.control();
      p.moveOnGround();
      // Keep them on the floor: back to the middle when they leave it.
      if (p.mPosition.x < -3800.0f || p.mPosition.x > 3800.0f || p.mPosition.z < -3800.0f || p.mPosition.z > 3800.0f)
        p.mPosition = {0.0f, 60.0f, 0.0f};
    }
  }
}

// The same two wall checks, ground and roof probes at each player's point.
void BM_PlainQueries(benchmark::State& state) {
  const TMap& map = gStage->map;
  for (auto _ : state) {
    for (TRuvio& p : gStage->players) {
      const TCollisionTriangle* results[4];
      for (float height : {30.0f, 60.0f}) {
        TWallCheck check;
        check.mX = p.mPosition.x;
        check.mY = p.mPosition.y + height;
        check.mZ = p.mPosition.z;
        check.mRadius = 50.0f;
        check.mMaxResults = 4;
        check.mResults = results;
        map.checkWalls(check);
      }
      const TCollisionTriangle* t;
      benchmark::DoNotOptimize(map.checkGround(p.mPosition.x, p.mPosition.y + 30.0f, p.mPosition.z, &t));
      benchmark::DoNotOptimize(map.checkRoof(p.mPosition.x, p.mPosition.y + 80.0f, p.mPosition.z, &t));
    }
  }
}

BENCHMARK(BM_PlayerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"player frame over the plain map queries (the player's overhead)", "BM_PlayerFrame", "BM_PlainQueries"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("32 players, one 30 fps frame (one logic step), share of the frame",
                                 reporter.seconds("BM_PlayerFrame"));
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
