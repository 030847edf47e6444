// 200 enemies through their manager's movement pass: each one's nerve walks it toward its rail
// node at a limited turn rate and picks the next node when near, and the live actor's ground check
// probes the map. Beside it a plain loop moves 200 points the same way (heading, clamped turn,
// step, the same ground query, the next node by index). The ratio is of CPU times per repetition.
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Strategic/script/SpineBase.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

constexpr int kEnemies = 200;
constexpr float kSpeed = 4.0f;
constexpr float kTurn = 6.0f;
constexpr int kRingNodes = 24;
constexpr float kRingRadius = 2500.0f;

class BenchEnemy : public TGenericEnemy {
public:
  BenchEnemy() : TGenericEnemy("<bench enemy>") {}
};

// Walk to the current node; near it, on to a random next one.
struct WalkNerve : TNerveT<WalkNerve> {
  bool execute(TSpineBase* spine) const override {
    auto* e = static_cast<BenchEnemy*>(spine->getOwner());
    e->walkToTarget(kSpeed, kTurn, 0.0f);
    if (e->isNearCurPathNode()) e->goToRandomNextGraphNode();
    return false;
  }
};

class BenchManager : public EnemyManager {
public:
  BenchManager() : EnemyManager("<bench manager>"), mParamBlock("/enemy/bench.prm", false) {
    mParamBlock.mSLInstanceNum.set(kEnemies);
    mParamBlock.mSLActiveEnemyNum.set(kEnemies);
    mParams = &mParamBlock;
    mCapacity = kEnemies;
    mActors = new TLiveActor*[kEnemies]{};
  }
  TGenericEnemy* createEnemy() override {
    mMade.push_back(std::make_unique<BenchEnemy>());
    return mMade.back().get();
  }
  TGenericEnemyParams mParamBlock;
  std::vector<std::unique_ptr<BenchEnemy>> mMade;
};

struct PlainWalker {
  float x, y, z, yaw;
  int node;
};

struct Stage {
  TMap map{"map"};
  std::vector<uint8_t> floors;
  TFixedCollisionBody body;
  std::vector<uint8_t> rails;
  std::unique_ptr<TRailGraphGroup> group;
  BenchManager manager;
  std::vector<PlainWalker> plain;
  std::vector<Vec> nodes;

  Stage() {
    kvr::bench::stepped_floor(map, body, floors);

    // A ring whose every fourth node also links across to the opposite side.
    kvr::fixtures::RailSpec ring = kvr::fixtures::rail_chain("ring", kvr::bench::ring_points(kRingNodes, kRingRadius, &nodes), true);
    for (int i = 0; i < kRingNodes; i += 4) {
      const auto across = static_cast<uint16_t>((i + kRingNodes / 2) % kRingNodes);
      ring.nodes[static_cast<size_t>(i)].links.push_back({across, -1.0f});
    }
    rails = kvr::fixtures::rail_file({ring});
    group = std::make_unique<TRailGraphGroup>(rails.data(), static_cast<uint32_t>(rails.size()));
    TRailGraph* graph = group->getGraph("ring");

    manager.createEnemies(kEnemies);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-3000.0f, 3000.0f);
    for (uint32_t i = 0; i < manager.mCount; ++i) {
      auto* e = static_cast<BenchEnemy*>(manager.mActors[i]);
      e->mSpine->setDefaultNerve(WalkNerve::get());
      e->mTracer->setGraph(graph);
      const Vec at = {spread(random), 100.0f, spread(random)};
      e->generateAt(at);
      plain.push_back({at.x, at.y, at.z, 0.0f, static_cast<int>(i) % kRingNodes});
    }
  }
};

Stage* gStage = nullptr;
TGfxContext gContext;

void BM_EnemyUpdate(benchmark::State& state) {
  for (auto _ : state) gStage->manager.perform(0x1, gContext);
}

// The same movement without the framework: heading to the node, clamped turn, a step, the ground
// query, the next node when near.
void BM_PlainLoop(benchmark::State& state) {
  const TMap& map = gStage->map;
  for (auto _ : state) {
    for (PlainWalker& w : gStage->plain) {
      const Vec& t = gStage->nodes[static_cast<size_t>(w.node)];
      const float dx = t.x - w.x, dz = t.z - w.z;
      float want = std::atan2(dx, dz) * 57.29578f;
      float delta = want - w.yaw;
      while (delta < -180.0f) delta += 360.0f;
      while (delta >= 180.0f) delta -= 360.0f;
      delta = std::fmax(-kTurn, std::fmin(kTurn, delta));
      w.yaw += delta;
      const float r = w.yaw * 0.017453292f;
      w.x += kSpeed * std::sin(r);
      w.z += kSpeed * std::cos(r);
      const TCollisionTriangle* ground = nullptr;
      const float h = map.checkGround(w.x, w.y + 50.0f, w.z, &ground);
      w.y = std::fmax(h, w.y - 1.0f);
      if (dx * dx + dz * dz < 100.0f * 100.0f) w.node = (w.node + 1 + (w.node % 3 == 0 ? kRingNodes / 2 : 0)) % kRingNodes;
    }
    benchmark::DoNotOptimize(gStage->plain.data());
  }
}

BENCHMARK(BM_EnemyUpdate)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"200 enemies' movement pass over the plain loop (framework cost)", "BM_EnemyUpdate", "BM_PlainLoop"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // What the passes did: enemies alive, on the ground and spread over the ring.
  int alive = 0, grounded = 0;
  std::vector<int> perNode(kRingNodes, 0);
  for (uint32_t i = 0; i < stage.manager.mCount; ++i) {
    const auto* e = static_cast<const BenchEnemy*>(stage.manager.mActors[i]);
    alive += (e->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 ? 1 : 0;
    grounded += (e->mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0 ? 1 : 0;
    if (e->mTracer->mCurrent >= 0) ++perNode[static_cast<size_t>(e->mTracer->mCurrent)];
  }
  int nodesUsed = 0;
  for (int n : perNode) nodesUsed += n != 0 ? 1 : 0;
  std::printf("enemies alive %d, on the ground %d, heading for %d of %d nodes\n", alive, grounded, nodesUsed, kRingNodes);
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
