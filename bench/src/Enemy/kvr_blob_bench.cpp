// 64 goop blobs and 32 ghosts wandering a ring of rail nodes through their managers' movement pass,
// beside 16 biting plants whose seeds are spat again each time they lie idle; the blobs' life is
// short, so they die and are made again within the run. Beside them a plain loop moves as many
// points the same way: the blobs' rail walk with a ground probe each, the ghosts' walk with their
// height over the ground probe and a bob, the seeds' flight under the plants' seed gravity with a
// ground probe each, counting where a seed comes down. The stage has no goop layer, so neither side
// stamps. The ratio is of CPU times per repetition.
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/MarchEnemy.h"
#include "Enemy/NameKuri.h"
#include "Enemy/Pakkun.h"
#include "Enemy/Telesa.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/game_disc/rail_file.h"

namespace {

constexpr int kBlobs = 64, kGhosts = 32, kPlants = 16;
constexpr int kRingNodes = 16;
constexpr float kRingRadius = 2500.0f;
constexpr float kSpeed = 1.2f, kTurn = 4.0f, kHeight = 120.0f;
// A short life, so that blobs die (with their stamp) and are made again within the run.
constexpr int kBlobLife = 600;
constexpr float kSeedSpeed = 5.0f, kSeedRise = 2.0f;

using kvr::bench::Family;

struct PlainPoint {
  Vec p;
  float yaw;
  int node;
  float phase;
  Vec v;
};

struct Stage {
  TRuvDirector& director = kvr::bench::stage_director();
  TMap map{"map"};
  std::vector<uint8_t> floors;
  TFixedCollisionBody body;
  std::vector<Vec> nodes;
  kvr::bench::RailConductor rails{{kvr::fixtures::rail_chain("main", kvr::bench::ring_points(kRingNodes, kRingRadius, &nodes), true)}};
  Family<NameKuriManager, NameKuriParams> blobs{NameKuriManager::kParamPath, kBlobs};
  Family<TelesaManager, TelesaParams> ghosts{TelesaParams::kPath, kGhosts};
  Family<PakkunManager, PakkunParams> plants{PakkunManager::kParamPath, kPlants};
  std::vector<PlainPoint> plainBlobs, plainGhosts, plainSeeds;
  int plainStamps = 0;

  Stage() {
    kvr::bench::stepped_floor(map, body, floors);

    blobs.params.mSLMarchSpeedLow.set(kSpeed);
    blobs.params.mSLMarchSpeedHigh.set(kSpeed);
    blobs.params.mSLAliveTime.set(kBlobLife);
    blobs.params.refreshRanges();
    ghosts.params.mSLMarchSpeedLow.set(kSpeed);
    ghosts.params.mSLMarchSpeedHigh.set(kSpeed);
    ghosts.params.refreshRanges();
    blobs.manager.createEnemies(kBlobs);
    ghosts.manager.createEnemies(kGhosts);
    plants.manager.createEnemies(kPlants);
    std::mt19937 random(17);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), off(-300.0f, 300.0f);
    const auto place = [&](EnemyManager& m, std::vector<PlainPoint>& plain, float y) {
      for (uint32_t i = 0; i < m.mCount; ++i) {
        const float a = angle(random);
        const Vec at = {kRingRadius * std::sin(a) + off(random), y, kRingRadius * std::cos(a) + off(random)};
        static_cast<TGenericEnemy*>(m.mActors[i])->generateAt(at);
        plain.push_back({at, 0.0f, static_cast<int>(i) % kRingNodes, 0.0f, {0.0f, 0.0f, 0.0f}});
      }
    };
    place(blobs.manager, plainBlobs, 60.0f);
    place(ghosts.manager, plainGhosts, 60.0f);
    place(plants.manager, plainSeeds, 0.0f);
    // The plants stand planted and waiting (not yet riding their seed in), their seeds free.
    for (uint32_t i = 0; i < plants.manager.mCount; ++i) {
      auto* plant = static_cast<Pakkun*>(plants.manager.mActors[i]);
      plant->getSpine()->initNerve(PakkunNerveWait::get());
      if (plant->mSeed != nullptr) plant->mSeed->mState = TThrownObjBase::kIdle;
    }
  }
};

Stage* gStage = nullptr;
TGfxContext gContext;

// Each plant whose seed lies idle spits it again, out along its facing and up.
void respit(Stage& s) {
  for (uint32_t i = 0; i < s.plants.manager.mCount; ++i) {
    auto* plant = static_cast<Pakkun*>(s.plants.manager.mActors[i]);
    PakkunSeed* seed = plant->mSeed;
    if (seed == nullptr || seed->mState != TThrownObjBase::kIdle) continue;
    plant->prepareSeed();
    const float a = 0.3926991f * static_cast<float>(i);
    seed->mVelocity = {kSeedSpeed * std::sin(a), kSeedRise, kSeedSpeed * std::cos(a)};
    plant->shootSeed();
  }
}

void BM_FamiliesUpdate(benchmark::State& state) {
  Stage& s = *gStage;
  for (auto _ : state) {
    respit(s);
    s.blobs.manager.perform(0x1, gContext);
    s.ghosts.manager.perform(0x1, gContext);
    s.plants.manager.perform(0x1, gContext);
    // Blobs that died of old age come back, as the conductor makes them.
    for (uint32_t i = 0; i < s.blobs.manager.mCount; ++i) {
      auto* e = static_cast<TGenericEnemy*>(s.blobs.manager.mActors[i]);
      if ((e->mLiveFlag & TLiveActor::LIVE_DEAD) != 0) e->generateAt(s.plainBlobs[i].p);
    }
    ++s.director.mCalcSteps;
  }
}

// The walk toward the point's node along the ring, with a ground probe; true when it moved on.
void walk(const TMap& map, const std::vector<Vec>& nodes, PlainPoint& w, float lift) {
  const Vec& node = nodes[static_cast<size_t>(w.node)];
  const float dx = node.x - w.p.x, dz = node.z - w.p.z;
  float delta = std::atan2(dx, dz) * 57.29578f - w.yaw;
  while (delta < -180.0f) delta += 360.0f;
  while (delta >= 180.0f) delta -= 360.0f;
  w.yaw += std::fmax(-kTurn, std::fmin(kTurn, delta));
  const float rad = w.yaw * 0.017453292f;
  w.p.x += kSpeed * std::sin(rad);
  w.p.z += kSpeed * std::cos(rad);
  const TCollisionTriangle* ground = nullptr;
  const float g = map.checkGround(w.p.x, w.p.y + kHeight, w.p.z, &ground) + 1.0f;
  w.p.y = std::fmax(g, w.p.y - 1.0f) + lift;
  if (dx * dx + dz * dz < 100.0f * 100.0f) w.node = (w.node + 1) % kRingNodes;
}

// The same movement without the framework.
void BM_PlainLoop(benchmark::State& state) {
  Stage& s = *gStage;
  const TMap& map = s.map;
  // The seeds' gravity in a straight spit, as the plants' block gives it.
  const float gravity = s.plants.params.mSLSeedGravityS.get();
  for (auto _ : state) {
    for (PlainPoint& w : s.plainBlobs) walk(map, s.nodes, w, 0.0f);
    for (PlainPoint& w : s.plainGhosts) {
      w.phase = std::fmod(w.phase + 1.0f, 150.0f);
      walk(map, s.nodes, w, 0.0f);
      w.p.y += 150.0f + 50.0f * std::sin(w.phase * 6.2831853f / 150.0f);
    }
    for (size_t i = 0; i < s.plainSeeds.size(); ++i) {
      PlainPoint& w = s.plainSeeds[i];
      if (w.v.y == 0.0f) {
        const float a = 0.3926991f * static_cast<float>(i);
        w.v = {kSeedSpeed * std::sin(a), kSeedRise, kSeedSpeed * std::cos(a)};
      }
      w.v.y -= gravity;
      w.p = {w.p.x + w.v.x, w.p.y + w.v.y, w.p.z + w.v.z};
      const TCollisionTriangle* ground = nullptr;
      const float g = map.checkGround(w.p.x, w.p.y + kHeight, w.p.z, &ground);
      if (w.p.y <= g) {
        w.p.y = g;
        w.v = {0.0f, 0.0f, 0.0f};
        ++s.plainStamps;
      }
    }
    benchmark::DoNotOptimize(s.plainBlobs.data());
    benchmark::DoNotOptimize(s.plainGhosts.data());
    benchmark::DoNotOptimize(s.plainSeeds.data());
  }
}

BENCHMARK(BM_FamiliesUpdate)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  {
    // How far the blobs walk and the seeds fly in 100 passes, before the timed ones.
    std::vector<Vec> before;
    for (uint32_t i = 0; i < stage.blobs.manager.mCount; ++i) before.push_back(stage.blobs.manager.mActors[i]->mPosition);
    double seedRise = 0.0;
    for (int k = 0; k < 100; ++k) {
      respit(stage);
      stage.blobs.manager.perform(0x1, gContext);
      stage.ghosts.manager.perform(0x1, gContext);
      stage.plants.manager.perform(0x1, gContext);
      ++stage.director.mCalcSteps;
      for (uint32_t i = 0; i < stage.plants.manager.mCount; ++i) {
        const PakkunSeed* seed = static_cast<const Pakkun*>(stage.plants.manager.mActors[i])->mSeed;
        if (seed != nullptr) seedRise = std::fmax(seedRise, seed->mPosition.y - stage.plants.manager.mActors[i]->mPosition.y);
      }
    }
    double walked = 0.0;
    for (uint32_t i = 0; i < stage.blobs.manager.mCount; ++i) {
      const Vec& p = stage.blobs.manager.mActors[i]->mPosition;
      walked += std::hypot(p.x - before[i].x, p.z - before[i].z) / kBlobs;
    }
    std::printf("in 100 passes: blobs walked %.0f on average, seeds rose up to %.0f over their plants\n", walked, seedRise);
  }
  kvr::bench::RatioReporter reporter(
      {{"64 blobs, 32 ghosts and 16 plants with seeds over the plain loop (framework cost)", "BM_FamiliesUpdate",
        "BM_PlainLoop"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // What the passes did: blobs alive and how far they are from where they were placed, ghosts alive
  // and their height over the ground, seeds out.
  int blobs = 0, ghosts = 0, flying = 0;
  double moved = 0.0, above = 0.0;
  for (uint32_t i = 0; i < stage.blobs.manager.mCount; ++i) {
    const Vec& p = stage.blobs.manager.mActors[i]->mPosition;
    moved += std::hypot(p.x - stage.plainBlobs[i].p.x, p.z - stage.plainBlobs[i].p.z) / kBlobs;
  }
  for (uint32_t i = 0; i < stage.ghosts.manager.mCount; ++i) {
    const auto* g = static_cast<const TLiveActor*>(stage.ghosts.manager.mActors[i]);
    above += (g->mPosition.y - g->mGroundHeight) / kGhosts;
  }
  for (uint32_t i = 0; i < stage.blobs.manager.mCount; ++i)
    blobs += (stage.blobs.manager.mActors[i]->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 ? 1 : 0;
  for (uint32_t i = 0; i < stage.ghosts.manager.mCount; ++i)
    ghosts += (stage.ghosts.manager.mActors[i]->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 ? 1 : 0;
  for (uint32_t i = 0; i < stage.plants.manager.mCount; ++i) {
    const PakkunSeed* seed = static_cast<const Pakkun*>(stage.plants.manager.mActors[i])->mSeed;
    flying += seed != nullptr && seed->mState >= PakkunSeed::kDropped ? 1 : 0;
  }
  std::printf("blobs alive %d of %d, %.0f apart from the plain loop's on average; ghosts alive %d of %d, %.0f above the "
              "ground on average; seeds flying or down %d of %d; plain seeds down %d times\n",
              blobs, kBlobs, moved, ghosts, kGhosts, above, flying, kPlants, stage.plainStamps);
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
