// 20 spiked balls and 20 boulders rolling their rings of rail nodes on a flat stage with a floor goop
// layer, laying their goop trails as they go, and 20 walking bombs falling in, walking at the origin
// (no player stands on the stage), lighting their fuses and blowing up, made again where they
// started. Beside them a plain loop moves as many points the same way: the rollers' walk from node
// to node with a ground probe each (and the boulders' roof probe), a trail stamp into the same goop
// at the same interval and size; the bombs' walk with a ground probe and their timer. Both empty the
// goop's queues every frame, counting the trail stamps. The families run 200 frames before the
// measured ones (the bombs land). The ratio is of CPU times per repetition.
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Enemy/BombHei.h"
#include "Enemy/Gorogoro.h"
#include "Enemy/Igaiga.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "Map/Pollution.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"

namespace {

constexpr int kBalls = 20, kBoulders = 20, kBombs = 20;
constexpr int kRingNodes = 16;
// The balls' ring, the boulders' two rings (even and odd boulders) and the bombs' starting circle.
constexpr float kBallRing = 2600.0f, kBoulderRing0 = 1800.0f, kBoulderRing1 = 3200.0f, kBombCircle = 1200.0f;
constexpr float kRollSpeed = 3.0f, kRollTurn = 4.0f, kWalkSpeed = 1.2f, kWalkTurn = 4.0f;
constexpr float kHeight = 120.0f;
// A trail stamp every 8th step, so that the goop sees a steady stream of them.
constexpr int kPolluteInterval = 8;
constexpr float kPi = 3.14159265f;
// Frames of the families before the measured ones.
constexpr int kSettleFrames = 200;

using Balls = kvr::bench::Family<IgaigaManager, TRollingEnemyParams>;
using Boulders = kvr::bench::Family<GorogoroManager, TRollingEnemyParams>;
using Bombs = kvr::bench::Family<BombHeiManager, BombHeiParams>;

// One of the plain loop's movers: a roller on a ring (`nodes`), or a bomb (no ring) walking at the origin.
struct PlainMover {
  Vec p;
  Vec start;
  float yaw;
  int node;
  int step;
  const std::vector<Vec>* nodes;
  float reach;
  float trailOffset;
  bool roof;
  Vec move;
};

struct Stage {
  TRuvDirector& director = kvr::bench::stage_director();
  TMap map{"map"};
  std::vector<uint8_t> floors;
  TFixedCollisionBody body;
  std::vector<Vec> ballNodes, boulderNodes0, boulderNodes1;
  kvr::bench::RailConductor rails{{
      kvr::fixtures::rail_chain("igaiga", kvr::bench::ring_points(kRingNodes, kBallRing, &ballNodes), true),
      kvr::fixtures::rail_chain("gorogoro0", kvr::bench::ring_points(kRingNodes, kBoulderRing0, &boulderNodes0), true),
      kvr::fixtures::rail_chain("gorogoro1", kvr::bench::ring_points(kRingNodes, kBoulderRing1, &boulderNodes1), true),
  }};
  kvr::bench::FloorGoop goop;
  Balls balls{"/enemy/igaigabench.prm", kBalls};
  Boulders boulders{"/enemy/gorogorobench.prm", kBoulders};
  Bombs bombs{"/enemy/bombheibench.prm", kBombs};
  std::vector<PlainMover> plainRollers, plainBombs;
  std::vector<Vec> bombStarts;
  int bombTime = 0;
  // What the last run of each side did (the one reported; the library's earlier calls only size
  // it): trail stamps, and movers that moved.
  int stamps = 0, plainStamps = 0;
  int ballsMoved = 0, bouldersMoved = 0, bombsMoved = 0, plainMoved = 0;

  Stage() {
    kvr::bench::install_floor(map, body, floors, kvr::bench::flat_floor_file());
    for (TRollingEnemyParams* p : {&balls.params, &boulders.params}) {
      p->mSLMarchSpeedLow.set(kRollSpeed);
      p->mSLMarchSpeedHigh.set(kRollSpeed);
      p->mSLTurnSpeedLow.set(kRollTurn);
      p->mSLTurnSpeedHigh.set(kRollTurn);
      p->mSLPolluteInterval.set(kPolluteInterval);
      p->refreshRanges();
    }
    bombs.params.mSLMarchSpeedLow.set(kWalkSpeed);
    bombs.params.mSLMarchSpeedHigh.set(kWalkSpeed);
    bombs.params.mSLTurnSpeedLow.set(kWalkTurn);
    bombs.params.mSLTurnSpeedHigh.set(kWalkTurn);
    bombs.params.refreshRanges();
    bombTime = bombs.params.mSLBombTime.get();

    balls.manager.createEnemies(kBalls);
    boulders.manager.createEnemies(kBoulders);
    bombs.manager.createEnemies(kBombs);
    balls.manager.initEnemyGroup();
    boulders.manager.initEnemyGroup();
    for (uint32_t i = 0; i < balls.manager.mCount; ++i) placeRoller(balls.manager, i, ballNodes, Igaiga::kTrailOffset, false);
    for (uint32_t i = 0; i < boulders.manager.mCount; ++i)
      placeRoller(boulders.manager, i, (i & 1) == 0 ? boulderNodes0 : boulderNodes1, Gorogoro::kTrailOffset, true);
    std::mt19937 random(23);
    std::uniform_real_distribution<float> off(-200.0f, 200.0f);
    for (uint32_t i = 0; i < bombs.manager.mCount; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kBombs;
      const Vec at = {kBombCircle * std::sin(a) + off(random), 60.0f, kBombCircle * std::cos(a) + off(random)};
      auto* bomb = static_cast<BombHei*>(bombs.manager.mActors[i]);
      bomb->generateAt(at);
      // Timers spread, so that the bombs blow up and come back at different frames and some walk
      // in every stretch of frames.
      bomb->mBombTimer = static_cast<int>(i) * 47;
      bombStarts.push_back(at);
      plainBombs.push_back({at, at, 0.0f, 0, bomb->mBombTimer, nullptr, 0.0f, 0.0f, false, {}});
    }
  }

  // Into play at node 2i of its ring (so that the rollers spread round it), and its plain twin.
  void placeRoller(TMinorEnemyManager& m, uint32_t i, const std::vector<Vec>& nodes, float trailOffset, bool boulder) {
    auto* e = static_cast<TRollingEnemy*>(m.mActors[i]);
    const int node = static_cast<int>(2 * i) % (kRingNodes - 1);
    e->generateAt(nodes[static_cast<size_t>(node)]);
    e->placeAtNode(node);
    const Vec at = nodes[static_cast<size_t>(node)];
    plainRollers.push_back({at, at, 0.0f, (node + 1) % kRingNodes, 0, &nodes, boulder ? TRollingEnemy::kReachDistance : 300.0f,
                            trailOffset, boulder, {}});
  }
};

Stage* gStage = nullptr;
TGfxContext gContext;

bool alive(const TLiveActor* a) { return (a->mLiveFlag & TLiveActor::LIVE_DEAD) == 0; }

// Positions of a manager's enemies.
std::vector<Vec> positions(const EnemyManager& m) {
  std::vector<Vec> out;
  for (uint32_t i = 0; i < m.mCount; ++i) out.push_back(m.mActors[i]->mPosition);
  return out;
}

// Enemies more than 1 unit across the ground from where they were.
int moved(const EnemyManager& m, const std::vector<Vec>& before) {
  int n = 0;
  for (uint32_t i = 0; i < m.mCount && i < before.size(); ++i) {
    const Vec& p = m.mActors[i]->mPosition;
    n += std::hypot(p.x - before[i].x, p.z - before[i].z) > 1.0f ? 1 : 0;
  }
  return n;
}

// One movement pass of the families, the dead balls and bombs made again (the boulders' manager
// makes its own again), the frame's trail stamps counted.
int familiesFrame(Stage& s) {
  s.balls.manager.perform(0x1, gContext);
  s.boulders.manager.perform(0x1, gContext);
  s.bombs.manager.perform(0x1, gContext);
  for (uint32_t i = 0; i < s.balls.manager.mCount; ++i) {
    auto* e = static_cast<TRollingEnemy*>(s.balls.manager.mActors[i]);
    if (!alive(e)) {
      const int node = static_cast<int>(2 * i) % (kRingNodes - 1);
      e->generateAt(s.ballNodes[static_cast<size_t>(node)]);
      e->placeAtNode(node);
    }
  }
  for (uint32_t i = 0; i < s.bombs.manager.mCount; ++i) {
    auto* e = static_cast<TGenericEnemy*>(s.bombs.manager.mActors[i]);
    if (!alive(e)) e->generateAt(s.bombStarts[i]);
  }
  ++s.director.mCalcSteps;
  return s.goop.takeQueued(TRollingEnemy::kTrailGoopKind);
}

void BM_FamiliesUpdate(benchmark::State& state) {
  Stage& s = *gStage;
  const std::vector<Vec> balls = positions(s.balls.manager), boulders = positions(s.boulders.manager),
                         bombs = positions(s.bombs.manager);
  int stamps = 0;
  for (auto _ : state) stamps += familiesFrame(s);
  s.stamps = stamps;
  s.ballsMoved = moved(s.balls.manager, balls);
  s.bouldersMoved = moved(s.boulders.manager, boulders);
  s.bombsMoved = moved(s.bombs.manager, bombs);
}

// The walk toward `t`: clamped turn, a step, the ground probe (and the roof probe).
void walk(const TMap& map, PlainMover& w, const Vec& t, float speed, float turn) {
  const float dx = t.x - w.p.x, dz = t.z - w.p.z;
  float delta = std::atan2(dx, dz) * 57.29578f - w.yaw;
  while (delta < -180.0f) delta += 360.0f;
  while (delta >= 180.0f) delta -= 360.0f;
  w.yaw += std::fmax(-turn, std::fmin(turn, delta));
  const float rad = w.yaw * 0.017453292f;
  w.move = {speed * std::sin(rad), 0.0f, speed * std::cos(rad)};
  w.p.x += w.move.x;
  w.p.z += w.move.z;
  const TCollisionTriangle* ground = nullptr;
  const float g = map.checkGround(w.p.x, w.p.y + kHeight, w.p.z, &ground);
  w.p.y = std::fmax(g, w.p.y - 1.0f);
  if (w.roof) {
    const TCollisionTriangle* roof = nullptr;
    benchmark::DoNotOptimize(map.checkRoof(w.p.x, w.p.y + kHeight, w.p.z, &roof));
  }
}

// The same movement and stamps without the framework.
void BM_PlainLoop(benchmark::State& state) {
  Stage& s = *gStage;
  const TMap& map = s.map;
  TPollution& goop = s.goop.goop();
  const TMinorEnemyParams& trail = s.balls.params;
  const float rMin = static_cast<float>(trail.mSLPolluteRMin.get()), rMax = static_cast<float>(trail.mSLPolluteRMax.get());
  const int cycle = trail.mSLPolluteCycle.get() > 0 ? trail.mSLPolluteCycle.get() : 1;
  std::vector<Vec> before;
  for (const PlainMover& w : s.plainRollers) before.push_back(w.p);
  for (const PlainMover& w : s.plainBombs) before.push_back(w.p);
  int stamps = 0;
  for (auto _ : state) {
    for (PlainMover& w : s.plainRollers) {
      const Vec& node = (*w.nodes)[static_cast<size_t>(w.node)];
      walk(map, w, node, kRollSpeed, kRollTurn);
      const float dx = node.x - w.p.x, dz = node.z - w.p.z;
      if (dx * dx + dz * dz < w.reach * w.reach) w.node = (w.node + 1) % kRingNodes;
      if (w.step % kPolluteInterval == 0) {
        const float r = rMin + (rMax - rMin) * std::sin(kPi * static_cast<float>(w.step % cycle) / static_cast<float>(cycle));
        goop.stamp(TRollingEnemy::kTrailGoopKind, w.p.x + w.move.x * w.trailOffset, w.p.y, w.p.z + w.move.z * w.trailOffset,
                   r * 32.0f);
      }
      ++w.step;
    }
    for (PlainMover& w : s.plainBombs) {
      walk(map, w, {0.0f, 0.0f, 0.0f}, kWalkSpeed, kWalkTurn);
      // Lit after the bomb time, gone a while after: back where it started.
      if (++w.step > s.bombTime + 60) {
        w.p = w.start;
        w.step = 0;
      }
    }
    stamps += s.goop.takeQueued(TRollingEnemy::kTrailGoopKind);
    benchmark::DoNotOptimize(s.plainRollers.data());
    benchmark::DoNotOptimize(s.plainBombs.data());
  }
  s.plainStamps = stamps;
  s.plainMoved = 0;
  size_t k = 0;
  for (const std::vector<PlainMover>* group : {&s.plainRollers, &s.plainBombs}) {
    for (const PlainMover& w : *group) {
      s.plainMoved += std::hypot(w.p.x - before[k].x, w.p.z - before[k].z) > 1.0f ? 1 : 0;
      ++k;
    }
  }
}

BENCHMARK(BM_FamiliesUpdate)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  if (!stage.goop.ok("kvr_rolling_bench")) return 1;
  gStage = &stage;
  // The bombs fall in and land (their stamps left out), so that even a short run measures walking.
  for (int k = 0; k < kSettleFrames; ++k) familiesFrame(stage);
  kvr::bench::RatioReporter reporter(
      {{"20 balls, 20 boulders and 20 bombs over the plain loop (framework cost)", "BM_FamiliesUpdate", "BM_PlainLoop"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // What the last measured runs did.
  int balls = 0, boulders = 0, bombs = 0;
  for (uint32_t i = 0; i < stage.balls.manager.mCount; ++i) balls += alive(stage.balls.manager.mActors[i]) ? 1 : 0;
  for (uint32_t i = 0; i < stage.boulders.manager.mCount; ++i) boulders += alive(stage.boulders.manager.mActors[i]) ? 1 : 0;
  for (uint32_t i = 0; i < stage.bombs.manager.mCount; ++i) bombs += alive(stage.bombs.manager.mActors[i]) ? 1 : 0;
  std::printf("last run: balls moved %d of %d, boulders %d of %d, bombs %d of %d, trail stamps %d (plain loop: moved %d "
              "of %d, stamps %d); alive at the end: balls %d, boulders %d, bombs %d\n",
              stage.ballsMoved, kBalls, stage.bouldersMoved, kBoulders, stage.bombsMoved, kBombs, stage.stamps, stage.plainMoved,
              kBalls + kBoulders + kBombs, stage.plainStamps, balls, boulders, bombs);
  benchmark::Shutdown();
  gStage = nullptr;
  const bool ran = !reporter.times("BM_FamiliesUpdate").empty();
  if (ran && (stage.ballsMoved == 0 || stage.bouldersMoved == 0 || stage.bombsMoved == 0 || stage.stamps == 0)) {
    std::fprintf(stderr, "kvr_rolling_bench: in the measured frames the balls, the boulders, the bombs or the trails did nothing\n");
    return 1;
  }
  return 0;
}
