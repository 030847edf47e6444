// 200 walkers through their manager's movement pass: each wanders a ring of rail nodes in its
// zigzag, its ground hook lands it, meets the wall boxes across the ring and gives it detour
// targets (retried every 16th frame), and walkers that touch push each other away (hit lists from
// the broad phase). Beside it a plain loop moves 200 points the same way: the same heading and turn,
// the same ground probe and wall query per point, a tangent detour round the wall met, push-away
// from the points in the same broad-phase buckets. The ratio is of CPU times per repetition.
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/MarchEnemy.h"
#include "Enemy/RailGraph.h"
#include "Enemy/WalkerHook.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Strategic/HitCheckGrid.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

constexpr int kWalkers = 200;
constexpr int kRingNodes = 16;
constexpr float kRingRadius = 2200.0f;
constexpr int kBoxes = 8;
constexpr float kSpeed = 1.2f;
constexpr float kTurn = 4.0f;
constexpr float kBodyRadius = 30.0f;
constexpr float kWallRadius = 50.0f;
constexpr float kHeight = 120.0f;

class BenchManager : public TMinorEnemyManager {
public:
  BenchManager() : TMinorEnemyManager("<walker bench manager>"), mBlock("/enemy/walkerbench.prm", false) {
    // Full-size bodies, so that walls and neighbours are met often.
    kvr::bench::size_block(mBlock, kWalkers);
    kvr::bench::pace_block(mBlock, kSpeed, kTurn);
    mBlock.refreshRanges();
    mParams = &mBlock;
    mCapacity = kWalkers;
    mActors = new TLiveActor*[kWalkers]{};
  }
  ~BenchManager() override {
    mMade.clear();
    mParams = nullptr;
  }
  TGenericEnemy* createEnemy() override {
    mMade.push_back(std::make_unique<TMarchEnemy>("<bench walker>"));
    return mMade.back().get();
  }
  TMarchEnemyParams mBlock;
  std::vector<std::unique_ptr<TMarchEnemy>> mMade;
};

struct PlainWalker {
  Vec p;
  float yaw;
  int node;
  Vec detour;
  bool detouring;
  Vec push;
};

// A box 200 x 200 between ring nodes i and i + 1 (each face its own one-sided wall).
void addBox(kvr::fixtures::ColFile& f, float cx, float cz) {
  const float h = 100.0f;
  kvr::fixtures::col_add_wall_z(f, 0, cx - h, cx + h, cz - h, -10.0f, 400.0f, false);
  kvr::fixtures::col_add_wall_z(f, 0, cx - h, cx + h, cz + h, -10.0f, 400.0f, true);
  kvr::fixtures::col_add_wall_x(f, 0, cz - h, cz + h, cx - h, -10.0f, 400.0f, false);
  kvr::fixtures::col_add_wall_x(f, 0, cz - h, cz + h, cx + h, -10.0f, 400.0f, true);
}

// The ring of rail nodes, its zigzag swinging fully on every node.
std::vector<kvr::fixtures::RailSpec> ringRails(std::vector<Vec>& nodes) {
  kvr::fixtures::RailSpec ring = kvr::fixtures::rail_chain("main", kvr::bench::ring_points(kRingNodes, kRingRadius, &nodes), true);
  for (auto& n : ring.nodes) n.a = 65535;
  return {ring};
}

struct Stage {
  TRuvDirector& director = kvr::bench::stage_director();
  TMap map{"map"};
  std::vector<uint8_t> floors;
  TFixedCollisionBody body;
  std::vector<Vec> nodes;
  kvr::bench::RailConductor rails{ringRails(nodes)};
  THitCheckGrid hits;
  BenchManager manager;
  std::vector<PlainWalker> plain;

  Stage() {
    kvr::fixtures::ColFile file = kvr::bench::stepped_floor_file();
    // Boxes across every other leg of the ring.
    for (int i = 0; i < kRingNodes; i += kRingNodes / kBoxes) {
      const Vec& a = nodes[static_cast<size_t>(i)];
      const Vec& b = nodes[static_cast<size_t>((i + 1) % kRingNodes)];
      addBox(file, 0.5f * (a.x + b.x), 0.5f * (a.z + b.z));
    }
    kvr::bench::install_floor(map, body, floors, file);

    manager.createEnemies(kWalkers);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), off(-300.0f, 300.0f);
    for (uint32_t i = 0; i < manager.mCount; ++i) {
      auto* e = static_cast<TMarchEnemy*>(manager.mActors[i]);
      const float a = angle(random);
      const Vec at = {kRingRadius * std::sin(a) + off(random), 60.0f, kRingRadius * std::cos(a) + off(random)};
      e->generateAt(at);
      plain.push_back({at, 0.0f, static_cast<int>(i) % kRingNodes, {}, false, {}});
    }
  }
};

Stage* gStage = nullptr;
TGfxContext gContext;

void BM_WalkerUpdate(benchmark::State& state) {
  Stage& s = *gStage;
  for (auto _ : state) {
    s.hits.clear();
    for (uint32_t i = 0; i < s.manager.mCount; ++i) s.hits.enter(s.manager.mActors[i], true);
    s.manager.perform(0x1, gContext);
    ++s.director.mCalcSteps;
  }
}

// The same movement without the framework.
void BM_PlainLoop(benchmark::State& state) {
  Stage& s = *gStage;
  const TMap& map = s.map;
  // The broad phase's buckets over |x| + |y| + |z|, as lists of indices.
  std::vector<std::vector<int>> buckets(THitCheckGrid::kBucketCount);
  for (auto _ : state) {
    for (auto& b : buckets) b.clear();
    for (int i = 0; i < static_cast<int>(s.plain.size()); ++i) {
      const Vec& p = s.plain[static_cast<size_t>(i)].p;
      const THitCheckGrid::Range r = THitCheckGrid::calcRange(p, 80.0f);
      for (uint32_t k = r.first; k % THitCheckGrid::kBucketCount != r.end % THitCheckGrid::kBucketCount; ++k)
        buckets[k % THitCheckGrid::kBucketCount].push_back(i);
    }
    for (int i = 0; i < static_cast<int>(s.plain.size()); ++i) {
      PlainWalker& w = s.plain[static_cast<size_t>(i)];
      w.push = {0.0f, 0.0f, 0.0f};
      const THitCheckGrid::Range r = THitCheckGrid::calcRange(w.p, 80.0f);
      for (uint32_t k = r.first; k % THitCheckGrid::kBucketCount != r.end % THitCheckGrid::kBucketCount; ++k) {
        for (int j : buckets[k % THitCheckGrid::kBucketCount]) {
          if (j == i) continue;
          const Vec& q = s.plain[static_cast<size_t>(j)].p;
          const float dx = w.p.x - q.x, dz = w.p.z - q.z;
          if (dx * dx + dz * dz < 160.0f * 160.0f) {
            const float l = std::sqrt(dx * dx + dz * dz) + 1e-3f;
            w.push = {dx / l * kSpeed * 3.0f, 0.0f, dz / l * kSpeed * 3.0f};
          }
        }
      }
    }
    for (PlainWalker& w : s.plain) {
      const Vec& node = s.nodes[static_cast<size_t>(w.node)];
      const Vec t = w.detouring ? w.detour : node;
      const float dx = t.x - w.p.x, dz = t.z - w.p.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      float want = std::atan2(dx, dz) * 57.29578f + 30.0f * std::sin(6.2831853f * std::fmod(d, 1000.0f) / 1000.0f);
      float delta = want - w.yaw;
      while (delta < -180.0f) delta += 360.0f;
      while (delta >= 180.0f) delta -= 360.0f;
      delta = std::fmax(-kTurn, std::fmin(kTurn, delta));
      w.yaw += delta;
      const float rad = w.yaw * 0.017453292f;
      Vec n = {w.p.x + kSpeed * std::sin(rad), w.p.y, w.p.z + kSpeed * std::cos(rad)};
      if (w.push.x != 0.0f || w.push.z != 0.0f) n = {w.p.x + w.push.x, w.p.y, w.p.z + w.push.z};
      const TCollisionTriangle* ground = nullptr;
      const float g = map.checkGround(n.x, n.y + kHeight, n.z, &ground) + 1.0f;
      n.y = std::fmax(g, n.y - 1.0f);
      const TCollisionTriangle* walls[4] = {};
      TWallCheck check;
      check.mX = n.x;
      check.mY = n.y + kHeight;
      check.mZ = n.z;
      check.mRadius = kWallRadius;
      check.mMaxResults = 4;
      check.mResults = walls;
      if (map.checkWalls(check)) {
        n.x = check.mX;
        n.z = check.mZ;
        if (!w.detouring && walls[0] != nullptr) {
          const TCollisionTriangle& wall = *walls[0];
          const Vec tangent = {-wall.mNormal.z, 0.0f, wall.mNormal.x};
          const float e = TWalkerGroundHook::wallEndDistance(wall, w.p, tangent);
          w.detour = {w.p.x - wall.mNormal.x * kWallRadius + tangent.x * (2.0f * kWallRadius + e), w.p.y,
                      w.p.z - wall.mNormal.z * kWallRadius + tangent.z * (2.0f * kWallRadius + e)};
          w.detouring = true;
        }
      } else if (w.detouring) {
        // Back to the node once a step toward it is clear.
        float px = w.p.x + (node.x - w.p.x) / (d + 1e-3f), pz = w.p.z + (node.z - w.p.z) / (d + 1e-3f);
        if (!map.resolveWall(&px, w.p.y + kHeight, &pz, 2.0f * kBodyRadius)) w.detouring = false;
      }
      w.p = n;
      if (!w.detouring && dx * dx + dz * dz < 100.0f * 100.0f) w.node = (w.node + 1) % kRingNodes;
    }
    benchmark::DoNotOptimize(s.plain.data());
  }
}

BENCHMARK(BM_WalkerUpdate)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"200 walkers' movement pass over the plain loop (framework cost)", "BM_WalkerUpdate", "BM_PlainLoop"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // What the passes did: walkers alive, on the ground, detouring, pushed.
  int alive = 0, grounded = 0, detouring = 0, walls = 0;
  for (uint32_t i = 0; i < stage.manager.mCount; ++i) {
    const auto* e = static_cast<const TMarchEnemy*>(stage.manager.mActors[i]);
    alive += (e->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 ? 1 : 0;
    grounded += (e->mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0 ? 1 : 0;
    detouring += e->mWaypoints.mCount > 0 ? 1 : 0;
    const TWalkerGroundHook* hook = e->getWalkerHook();
    walls += hook != nullptr && hook->mWallsMetCount > 0 ? 1 : 0;
  }
  std::printf("walkers alive %d, on the ground %d, detouring %d, at a wall %d\n", alive, grounded, detouring, walls);
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
