// 32 crawling spiders through their manager's movement pass in the box of floors, walls and
// ceilings: 16 on the floor, 8 on the walls, 8 on the ceiling, each running, waiting and turning
// at random under its nerves, with two surface probes a frame (ground, roof or wall query and a wall
// push-out each) and a quaternion turn. Beside it a plain loop moves 32 points over the same
// surfaces with the same two probes a frame and a random turn when blocked. The ratio is of CPU
// times per repetition.
#include <cmath>
#include <cstdio>
#include <vector>

#include "Enemy/Kumokun.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "port/game_rand.h"
#include "tools/fixtures/map/crawl_box.h"

namespace {

namespace box = kvr::fixtures::crawl_box;

constexpr int kSpiders = 32;
constexpr float kH = Kumokun::kHeadHeight;
constexpr float kRadius = Kumokun::kWallRadius;

// Where the spiders start: a grid on the floor, two on each wall, a grid on the ceiling.
std::vector<Vec> startPoints() {
  std::vector<Vec> points;
  for (int i = 0; i < 16; ++i)
    points.push_back({-600.0f + 400.0f * static_cast<float>(i % 4), 1.0f, -600.0f + 400.0f * static_cast<float>(i / 4)});
  for (int side = 0; side < 4; ++side) {
    for (int j = 0; j < 2; ++j) {
      const float along = j == 0 ? -300.0f : 300.0f;
      const float off = box::kBoxHalf - 5.0f;
      const Vec at[4] = {{-off, 300.0f, along}, {off, 300.0f, along}, {along, 300.0f, -off}, {along, 300.0f, off}};
      points.push_back(at[side]);
    }
  }
  for (int i = 0; i < 8; ++i)
    points.push_back({-450.0f + 300.0f * static_cast<float>(i % 4), box::kCeilingY - 30.0f, -300.0f + 600.0f * static_cast<float>(i / 4)});
  return points;
}

enum class PlainMode { kFloor, kWall, kCeiling };

struct PlainCrawler {
  Vec p;
  Vec n;
  PlainMode mode;
  Vec dir;
  int blocked;
};

struct Stage {
  TRuvDirector& director = kvr::bench::stage_director();
  TMap map{"map"};
  std::vector<uint8_t> floors;
  TFixedCollisionBody body;
  kvr::bench::Family<KumokunManager, KumokunParams> family{"/enemy/spiderbench.prm", kSpiders};
  std::vector<PlainCrawler> plain;

  Stage() {
    kvr::bench::install_floor(map, body, floors, box::box_terrain());
    KumokunManager::fixHitSizes(family.params);
    port::game_srand(7);
    family.manager.createEnemies(kSpiders);
    const std::vector<Vec> points = startPoints();
    for (uint32_t i = 0; i < family.manager.mCount; ++i) {
      auto* e = static_cast<Kumokun*>(family.manager.mActors[i]);
      e->generateAt(points[i]);
      const Vec n = e->surfaceNormal();
      const PlainMode mode = e->mode() == Kumokun::Mode::kFloor     ? PlainMode::kFloor
                             : e->mode() == Kumokun::Mode::kCeiling ? PlainMode::kCeiling
                                                                    : PlainMode::kWall;
      // Forward along the surface: +z, or up a wall that faces z.
      const Vec dir = std::fabs(n.z) > 0.5f ? Vec{0.0f, 1.0f, 0.0f} : Vec{0.0f, 0.0f, 1.0f};
      plain.push_back({points[i], n, mode, dir, 0});
    }
  }
};

Stage* gStage = nullptr;
TGfxContext gContext;

void BM_SpiderCrawl(benchmark::State& state) {
  Stage& s = *gStage;
  for (auto _ : state) {
    s.family.manager.perform(0x1, gContext);
    ++s.director.mCalcSteps;
  }
}

// One probe of the plain loop: the query of its surface and a wall push-out.
Vec plainProbe(const TMap& map, const PlainCrawler& c, const Vec& from, const Vec& move, bool* blocked) {
  Vec q = {from.x + move.x - 10.0f * c.n.x, from.y + move.y - 10.0f * c.n.y, from.z + move.z - 10.0f * c.n.z};
  const TCollisionTriangle* t = nullptr;
  bool ok = true;
  switch (c.mode) {
    case PlainMode::kFloor: {
      const float g = map.checkGround(q.x, q.y + kH, q.z, &t) + 1.0f;
      ok = q.y - 0.05f <= g && g <= q.y + 30.0f;
      if (ok) q.y = g;
      break;
    }
    case PlainMode::kCeiling: {
      const float r = map.checkRoof(q.x, q.y - kH, q.z, &t) - 1.0f;
      ok = r - q.y < kH;
      if (ok) q.y = r - 0.5f * kH;
      break;
    }
    case PlainMode::kWall: {
      const float g = map.checkGround(q.x + 100.0f * c.n.x, q.y + kH, q.z + 100.0f * c.n.z, &t) + 1.0f + kH;
      ok = q.y > g + 0.05f;
      q = {q.x + 10.0f * c.n.x, q.y, q.z + 10.0f * c.n.z};
      break;
    }
  }
  if (!ok) q = from;
  const TCollisionTriangle* wall = nullptr;
  TWallCheck check;
  check.mX = q.x + (c.mode == PlainMode::kWall ? 90.0f * c.n.x : 0.0f);
  check.mY = q.y + kH;
  check.mZ = q.z + (c.mode == PlainMode::kWall ? 90.0f * c.n.z : 0.0f);
  check.mRadius = kRadius;
  check.mMaxResults = 1;
  check.mResults = &wall;
  const bool hit = map.checkWalls(check);
  if (c.mode != PlainMode::kWall && hit) {
    q.x = check.mX;
    q.z = check.mZ;
  }
  *blocked = !ok || (c.mode == PlainMode::kWall ? !hit : hit);
  return {q.x - from.x, q.y - from.y, q.z - from.z};
}

// The same crawling without the framework.
void BM_PlainLoop(benchmark::State& state) {
  Stage& s = *gStage;
  const TMap& map = s.map;
  for (auto _ : state) {
    for (PlainCrawler& c : s.plain) {
      const Vec ahead = {c.p.x + 50.0f * c.dir.x, c.p.y + 50.0f * c.dir.y, c.p.z + 50.0f * c.dir.z};
      bool b1 = false, b2 = false;
      const Vec d1 = plainProbe(map, c, ahead, c.dir, &b1);
      const Vec d2 = plainProbe(map, c, c.p, c.dir, &b2);
      const float along = d1.x * c.n.x + d1.y * c.n.y + d1.z * c.n.z;
      c.p = {c.p.x + d1.x - along * c.n.x + d2.x, c.p.y + d1.y - along * c.n.y + d2.y, c.p.z + d1.z - along * c.n.z + d2.z};
      c.blocked = b1 || b2 ? c.blocked + 1 : 0;
      if (c.blocked > 30) {
        // A random turn about the surface's normal (Rodrigues' rotation of the direction).
        const float a = (static_cast<float>(port::game_rand()) / 32768.0f + 0.5f) * 3.1415927f;
        const float cs = std::cos(a), sn = std::sin(a);
        const Vec k = c.n;
        const Vec kxd = {k.y * c.dir.z - k.z * c.dir.y, k.z * c.dir.x - k.x * c.dir.z, k.x * c.dir.y - k.y * c.dir.x};
        c.dir = {c.dir.x * cs + kxd.x * sn, c.dir.y * cs + kxd.y * sn, c.dir.z * cs + kxd.z * sn};
        c.blocked = 0;
      }
    }
    benchmark::DoNotOptimize(s.plain.data());
  }
}

BENCHMARK(BM_SpiderCrawl)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"32 spiders' movement pass over the plain loop of the same surface probes (framework cost)", "BM_SpiderCrawl",
        "BM_PlainLoop"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // What the passes did: spiders alive and on each kind of surface, and how far they got.
  int alive = 0, floor = 0, wall = 0, ceiling = 0, blocked = 0;
  for (uint32_t i = 0; i < stage.family.manager.mCount; ++i) {
    const auto* e = static_cast<const Kumokun*>(stage.family.manager.mActors[i]);
    alive += (e->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 ? 1 : 0;
    floor += e->mode() == Kumokun::Mode::kFloor ? 1 : 0;
    wall += e->mode() == Kumokun::Mode::kWall ? 1 : 0;
    ceiling += e->mode() == Kumokun::Mode::kCeiling ? 1 : 0;
    blocked += e->mBlockedFrames > 0 ? 1 : 0;
  }
  std::printf("spiders alive %d, on the floor %d, on a wall %d, on the ceiling %d, blocked now %d\n", alive, floor, wall,
              ceiling, blocked);
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
