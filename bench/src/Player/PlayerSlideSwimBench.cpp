// The slide and swim states of 32 players on a 50,000-triangle map of always-slipping ground under
// a sheet of water: a slide phase (the belly slide 0x840452, kicked on again when it has slowed)
// and a swim phase (the swim 0x24D5 with the stick held, 480 below the surface), each a whole
// logic frame of every player (input, map probes, water check, status loop), beside a plain loop
// that asks the map the queries of that phase's collision step at the same points. The ratio is the
// players' cost over the bare queries (CPU time, median of interleaved repetitions, after a
// warm-up); the share is of one 30 fps frame, which runs four logic steps.
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Zmath/ZMath.h"
#include "bench/ratio_reporter.h"
#include "bench/src/Player/player_field.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

using namespace player_field;

// The water is 16 squares more in a fifth file.
constexpr float kSurface = 600.0f;
constexpr float kSwimY = kSurface - 120.0f;
constexpr std::uint32_t kBellySlide = 0x840452, kSwim = 0x24D5;

struct Stage {
  TMap map{"map"};
  std::array<std::vector<uint8_t>, kFiles + 1> files;
  std::array<TFixedCollisionBody, kFiles + 1> bodies;
  Players slide, swim;
  std::mt19937 random{23};

  Stage() {
    map.mGrid.init(16, 16, 65536, 262144, 256);
    for (int f = 0; f < kFiles; ++f) load(floor_file(f, 1), files[f], bodies[f]);
    kvr::fixtures::ColFile water;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const float x = -kHalf + i * 4000.0f, z = -kHalf + j * 4000.0f;
        kvr::fixtures::col_add_floor(water, 256, x, z, x + 4000.0f, z + 4000.0f, kSurface);
      }
    }
    load(water, files[kFiles], bodies[kFiles]);
    make(slide, random, 60.0f);
    make(swim, random, kSwimY);
    for (TRuvio& p : slide.players) kick(p);
    for (TRuvio& p : swim.players) startSwim(p);
  }

  // On the slide again at 30 along the facing.
  static void kick(TRuvio& p) {
    p.changeStatus(kBellySlide, 0, true);
    p.setForwardSpeed(30.0f);
  }

  static void startSwim(TRuvio& p) {
    p.mPosition.y = kSwimY;
    p.mVelocity.y = 0.0f;
    p.mWaterHeight = kSurface;
    p.mFlags |= TRuvio::kFlagInWater;
    p.changeStatus(kSwim, 0, true);
    p.setForwardSpeed(8.0f);
  }
};

Stage* gStage = nullptr;
// Player frames, and those after which a player had to be put back into its phase's status.
long gSlideFrames = 0, gSlideRestarts = 0, gSwimFrames = 0, gSwimRestarts = 0;

void BM_SlideFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (TRuvio& p : gStage->slide.players) {
      p.control();
      keep_inside(p, gStage->random, 60.0f);
      ++gSlideFrames;
      if (p.mStatus != kBellySlide || std::fabs(p.mForwardSpeed) < 5.0f) {
        ++gSlideRestarts;
        Stage::kick(p);
      }
    }
  }
}

void BM_SwimFrame(benchmark::State& state) {
  for (auto _ : state) {
    for (TRuvio& p : gStage->swim.players) {
      p.control();
      keep_inside(p, gStage->random, kSwimY);
      ++gSwimFrames;
      if ((p.mStatus & 0x1C0) != 0xC0) {
        ++gSwimRestarts;
        Stage::startSwim(p);
      }
    }
  }
}

// One step's queries at each player's point; the swim adds the water surface's probe.
void plain_queries(const Players& set, const std::array<std::pair<float, float>, 2>& walls, float roof, bool water) {
  const TMap& map = gStage->map;
  for (const TRuvio& p : set.players) {
    player_field::plain_queries(map, p, walls, roof);
    const TCollisionTriangle* t;
    if (water) benchmark::DoNotOptimize(map.checkGround(p.mPosition.x, kSurface + 10.0f, p.mPosition.z, &t));
  }
}

// The walking step's: walls at 30 (half the radius) and 60, the roof from 80.
void BM_SlideQueries(benchmark::State& state) {
  for (auto _ : state) plain_queries(gStage->slide, {{{30.0f, 25.0f}, {60.0f, 50.0f}}}, 80.0f, false);
}

// The air step's (the swim moves through the air step): walls at 150 and 30, the roof from 160.
void BM_SwimQueries(benchmark::State& state) {
  for (auto _ : state) plain_queries(gStage->swim, {{{150.0f, 50.0f}, {30.0f, 50.0f}}}, 160.0f, true);
}

BENCHMARK(BM_SlideFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_SlideQueries)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_SwimFrame)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_SwimQueries)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"slide: 32 sliding players over their plain map queries", "BM_SlideFrame", "BM_SlideQueries"},
       {"swim: 32 swimming players over their plain map queries", "BM_SwimFrame", "BM_SwimQueries"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kvr::bench::print_frame_share("slide: 32 players, share of one 30 fps frame (four logic steps)",
                                 kvr::bench::per_display_frame(reporter.seconds("BM_SlideFrame")));
  kvr::bench::print_frame_share("swim: 32 players, share of one 30 fps frame (four logic steps)",
                                 kvr::bench::per_display_frame(reporter.seconds("BM_SwimFrame")));
  std::printf("slide: %ld of %ld player frames ended off the slide (or slowed below 5) and were kicked on\n",
              gSlideRestarts, gSlideFrames);
  std::printf("swim: %ld of %ld player frames ended out of the swim group and were put back\n", gSwimRestarts,
              gSwimFrames);
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
