// The movement states of 32 players on a 50,000-triangle map: a ground phase (the run, 0x04000440,
// with the stick held) and an air phase (the jump 0x02000880 from its start, started again on
// landing), each a whole logic frame of every player (input, map probes, status loop), beside a
// plain loop that asks the map the queries of that phase's collision step at the same points. The
// ratio is the players' cost over the bare queries (CPU time, median of interleaved repetitions,
// after a warm-up); the share is of one 30 fps frame, which runs four logic steps.
#include <array>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "System/PlayerPad.h"
#include "Zmath/ZMath.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

constexpr int kPlayers = 32;
// 250 x 100 squares of 64 x 160 over 16,000 a side, two triangles each, in four files (a file's
// vertex indices are 16-bit).
constexpr int kColumns = 250, kRows = 100, kFiles = 4;
constexpr float kHalf = 8000.0f, kSquareX = 64.0f, kSquareZ = 160.0f;
constexpr float kInside = 7000.0f;

float floor_height(int column, int row) { return static_cast<float>((column / 10 + row / 10) % 3) * 4.0f; }

struct Players {
  std::deque<TRuvio> players;
  std::deque<TPlayerPad> pads;
};

struct Stage {
  TMap map{"map"};
  std::array<std::vector<uint8_t>, kFiles> files;
  std::array<TFixedCollisionBody, kFiles> bodies;
  Players ground, air;
  std::mt19937 random{17};

  Stage() {
    map.mGrid.init(16, 16, 65536, 262144, 256);
    for (int f = 0; f < kFiles; ++f) {
      kvr::fixtures::ColFile file;
      for (int row = f * kRows / kFiles; row < (f + 1) * kRows / kFiles; ++row) {
        for (int column = 0; column < kColumns; ++column) {
          const float x = -kHalf + column * kSquareX, z = -kHalf + row * kSquareZ;
          kvr::fixtures::col_add_floor(file, 0, x, z, x + kSquareX, z + kSquareZ, floor_height(column, row));
        }
      }
      files[f] = kvr::fixtures::col_file(file);
      bodies[f].initFromData(files[f].data(), static_cast<uint32_t>(files[f].size()), "bench.col", 0, nullptr);
    }
    make(ground);
    make(air);
    for (TRuvio& p : ground.players) p.changeStatus(TRuvio::kStatusWalk, 0, true);
    for (TRuvio& p : air.players) jump(p);
  }

  void make(Players& set) {
    std::uniform_real_distribution<float> spread(-kInside, kInside), turn(0.0f, 6.2831853f);
    for (int i = 0; i < kPlayers; ++i) {
      TPlayerPad& pad = set.pads.emplace_back(-1);
      const float a = turn(random);
      pad.mStick[0] = std::sin(a);
      pad.mStick[1] = std::cos(a);
      TRuvio& p = set.players.emplace_back();
      p.setPad(&pad);
      const float at[3] = {spread(random), 60.0f, spread(random)};
      p.setStartPosition(at, static_cast<float>(i * 11));
      p.setForwardSpeed(20.0f);
    }
  }

  // A jump from the ground at forward speed 20: the take-off the jump start gives it (47 up).
  static void jump(TRuvio& p) {
    p.setForwardSpeed(20.0f);
    p.mVelocity.y = 47.0f;
    p.setStatusDirect(p.startJump(0x02000880, 0));
  }

  // Back inside the map when a player has run near its edge.
  void keepInside(TRuvio& p) {
    if (std::fabs(p.mPosition.x) < kInside && std::fabs(p.mPosition.z) < kInside) return;
    std::uniform_real_distribution<float> spread(-kInside / 2, kInside / 2);
    const float at[3] = {spread(random), 60.0f, spread(random)};
    p.setStartPosition(at, 0.0f);
  }
};

Stage* gStage = nullptr;

void BM_GroundFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (TRuvio& p : gStage->ground.players) {
      p.control();
      gStage->keepInside(p);
      if (p.mStatus != TRuvio::kStatusWalk) p.changeStatus(TRuvio::kStatusWalk, 0, true);
    }
  }
}

void BM_AirFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (TRuvio& p : gStage->air.players) {
      p.control();
      gStage->keepInside(p);
      if ((p.mStatus & TRuvio::kStatusAirborne) == 0) Stage::jump(p);
    }
  }
}

// One step's queries at each player's point: two wall checks (height, radius), the ground from 30
// above the feet and the roof at `roof` above them.
void plain_queries(const Players& set, const std::array<std::pair<float, float>, 2>& walls, float roof) {
  const TMap& map = gStage->map;
  for (const TRuvio& p : set.players) {
    const TCollisionTriangle* results[4];
    for (const auto& [height, radius] : walls) {
      TWallCheck check;
      check.mX = p.mPosition.x;
      check.mY = p.mPosition.y + height;
      check.mZ = p.mPosition.z;
      check.mRadius = radius;
      check.mMaxResults = 4;
      check.mResults = results;
      map.checkWalls(check);
    }
    const TCollisionTriangle* t;
    benchmark::DoNotOptimize(map.checkGround(p.mPosition.x, p.mPosition.y + 30.0f, p.mPosition.z, &t));
    benchmark::DoNotOptimize(map.checkRoof(p.mPosition.x, p.mPosition.y + roof, p.mPosition.z, &t));
  }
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
