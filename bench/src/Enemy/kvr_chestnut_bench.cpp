// 100 chestnuts and 20 squids through their managers' passes, every frame: the chestnuts wander a
// ring of rail nodes and, in the calculation pass, each looks over the stage's 20 balls for the
// nearest in reach (none is: the search runs in full every frame and the chestnuts keep
// wandering); the squids sit anchored round the point the player is taken to stand at when there
// is none (the origin), spit their drops at it whenever their interval has passed, and the drops fly
// under gravity with a ground query a frame until they land. Beside it a plain loop does the same:
// 100 points walking the ring with a ground probe each, each scanning the 20 ball points; 20 spitters
// whose drops fly and probe the ground the same way. The ratio is of CPU times per repetition. There
// is no goop manager here, so the drops' landings stamp nothing in either loop.
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/Gesso.h"
#include "Enemy/HamuKuri.h"
#include "Enemy/RailGraph.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Map/MapCollision.h"
#include "MapObj/MapObjBase.h"
#include "Strategic/HitCheckGrid.h"
#include "System/RuvDirector.h"
#include "Zmath/ZMath.h"
#include "bench/bench_stage.h"
#include "bench/ratio_reporter.h"
#include "tools/fixtures/game_disc/rail_file.h"

namespace {

constexpr int kChestnuts = 100;
constexpr int kBalls = 20;
constexpr int kSquids = 20;
constexpr int kRingNodes = 16;
constexpr float kRingRadius = 2200.0f;
constexpr float kSpeed = 1.2f;
constexpr float kTurn = 4.0f;
constexpr float kHeight = 120.0f;
// Balls lie farther from every chestnut than it looks.
constexpr float kSearchReach = 1.0f;
// The squids: on a ring round the origin, high enough to spit down at it, often.
constexpr float kSquidRing = 150.0f;
constexpr float kSquidHeight = 100.0f;
constexpr int kSpitInterval = 10;
constexpr float kDropGravity = 0.01f;

class BenchChestnuts : public HamuKuriManager {
public:
  BenchChestnuts() : HamuKuriManager("<chestnut bench manager>"), mBlock("/enemy/chestnutbench.prm", false) {
    kvr::bench::size_block(mBlock, kChestnuts);
    kvr::bench::pace_block(mBlock, kSpeed, kTurn);
    // Searching at once and every frame, with no ball in reach; never looking round.
    mBlock.mSLSearchActorTimer.set(0);
    mBlock.mSLCanSearchDist.set(kSearchReach);
    mBlock.mSLKyoroTimer.set(1 << 30);
    mBlock.refreshRanges();
    mParams = &mBlock;
    mCapacity = kChestnuts;
    mActors = new TLiveActor*[kChestnuts]{};
  }
  ~BenchChestnuts() override { mParams = nullptr; }
  HamuKuriParams mBlock;
};

class BenchSquids : public GessoManager {
public:
  BenchSquids() : GessoManager("<squid bench manager>"), mBlock("/enemy/squidbench.prm") {
    mBlock.mSLInstanceNum.set(kSquids);
    mBlock.mSLActiveEnemyNum.set(kSquids);
    mBlock.mSLPollutionInterval.set(kSpitInterval);
    mBlock.mSLPollutionLength.set(1000.0f);
    mBlock.mSLSearchAwareOnObj.set(0.0f);
    mBlock.mSLSearchLengthOnObj.set(0.0f);
    mBlock.mSLTurnLength.set(0.0f);
    mBlock.mSLPolluteObjGravity.set(kDropGravity);
    mBlock.refreshRanges();
    mParams = &mBlock;
    mCapacity = kSquids;
    mActors = new TLiveActor*[kSquids]{};
  }
  ~BenchSquids() override { mParams = nullptr; }
  GessoParams mBlock;
};

struct PlainChestnut {
  Vec p;
  float yaw;
  int node;
  int nearest;
};
struct PlainSquid {
  Vec at;
  int timer;
  bool flying;
  Vec drop, velocity;
};

struct Stage {
  // Made first (it forgets the stage objects made before it) and kept to the end of the run.
  TRuvDirector& director = *new TRuvDirector();
  TMap map{"map"};
  std::vector<uint8_t> floors;
  TFixedCollisionBody body;
  std::vector<uint8_t> rails;
  std::unique_ptr<Conductor> conductor;
  THitCheckGrid hits;
  BenchChestnuts chestnuts;
  BenchSquids squids;
  std::vector<std::unique_ptr<MapObjBase>> balls;
  std::vector<PlainChestnut> plain;
  std::vector<PlainSquid> spitters;
  std::vector<Vec> nodes;

  Stage() {
    kvr::bench::stepped_floor(map, body, floors);
    std::vector<std::array<int16_t, 3>> points;
    for (int i = 0; i < kRingNodes; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kRingNodes;
      points.push_back(
          {static_cast<int16_t>(kRingRadius * std::sin(a)), 0, static_cast<int16_t>(kRingRadius * std::cos(a))});
      nodes.push_back({std::trunc(kRingRadius * std::sin(a)), 0.0f, std::trunc(kRingRadius * std::cos(a))});
    }
    rails = kvr::fixtures::rail_file({kvr::fixtures::rail_chain("main", points, true)});
    conductor = std::make_unique<Conductor>();
    conductor->createRailGraphGroup(rails.data(), static_cast<uint32_t>(rails.size()));
    gConductor = conductor.get();

    std::mt19937 random(11);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), off(-300.0f, 300.0f);
    for (int b = 0; b < kBalls; ++b) {
      balls.push_back(std::make_unique<MapObjBase>("<bench ball>"));
      MapObjBase& ball = *balls.back();
      ball.mActorKind = HamuKuriManager::kBallKind;
      ball.mLiveFlag = 0;
      const float a = angle(random);
      ball.mPosition = {kRingRadius * std::sin(a) + off(random), 0.0f, kRingRadius * std::cos(a) + off(random)};
      chestnuts.mBalls[b] = &ball;
    }
    chestnuts.mBallCount = kBalls;

    chestnuts.createEnemies(kChestnuts);
    for (uint32_t i = 0; i < chestnuts.mCount; ++i) {
      auto* e = static_cast<HamuKuri*>(chestnuts.mActors[i]);
      const float a = angle(random);
      const Vec at = {kRingRadius * std::sin(a) + off(random), 60.0f, kRingRadius * std::cos(a) + off(random)};
      e->generateAt(at);
      plain.push_back({at, 0.0f, static_cast<int>(i) % kRingNodes, -1});
    }
    squids.createEnemies(kSquids);
    for (uint32_t i = 0; i < squids.mCount; ++i) {
      auto* e = static_cast<Gesso*>(squids.mActors[i]);
      const float a = 6.2831853f * static_cast<float>(i) / kSquids;
      const Vec at = {kSquidRing * std::sin(a), kSquidHeight, kSquidRing * std::cos(a)};
      e->generateAt(at);
      e->reset();
      spitters.push_back({at, static_cast<int>(i), false, {}, {}});
    }
  }
  ~Stage() { gConductor = nullptr; }
};

Stage* gStage = nullptr;
TGfxContext gContext;

void BM_ChestnutsAndSquids(benchmark::State& state) {
  Stage& s = *gStage;
  for (auto _ : state) {
    s.hits.clear();
    for (uint32_t i = 0; i < s.chestnuts.mCount; ++i) s.hits.enter(s.chestnuts.mActors[i], true);
    for (uint32_t i = 0; i < s.squids.mCount; ++i) s.hits.enter(s.squids.mActors[i], true);
    s.chestnuts.perform(0x3, gContext);
    s.squids.perform(0x3, gContext);
    ++s.director.mCalcSteps;
  }
}

// The same movement, searches, spits and drop flights without the framework.
void BM_PlainLoop(benchmark::State& state) {
  Stage& s = *gStage;
  const TMap& map = s.map;
  for (auto _ : state) {
    for (PlainChestnut& c : s.plain) {
      const Vec& node = s.nodes[static_cast<size_t>(c.node)];
      const float dx = node.x - c.p.x, dz = node.z - c.p.z;
      float delta = std::atan2(dx, dz) * 57.29578f - c.yaw;
      while (delta < -180.0f) delta += 360.0f;
      while (delta >= 180.0f) delta -= 360.0f;
      c.yaw += std::fmax(-kTurn, std::fmin(kTurn, delta));
      const float rad = c.yaw * 0.017453292f;
      Vec n = {c.p.x + kSpeed * std::sin(rad), c.p.y, c.p.z + kSpeed * std::cos(rad)};
      const TCollisionTriangle* ground = nullptr;
      n.y = std::fmax(map.checkGround(n.x, n.y + kHeight, n.z, &ground) + 1.0f, n.y - 1.0f);
      c.p = n;
      if (dx * dx + dz * dz < 100.0f * 100.0f) c.node = (c.node + 1) % kRingNodes;
      float best = kSearchReach;
      c.nearest = -1;
      for (int b = 0; b < kBalls; ++b) {
        const Vec& q = s.balls[static_cast<size_t>(b)]->mPosition;
        const float d = std::sqrt((q.x - c.p.x) * (q.x - c.p.x) + (q.y - c.p.y) * (q.y - c.p.y) + (q.z - c.p.z) * (q.z - c.p.z));
        if (d < best) best = d, c.nearest = b;
      }
    }
    for (PlainSquid& q : s.spitters) {
      if (++q.timer > kSpitInterval && !q.flying) {
        q.timer = 0;
        q.flying = true;
        q.drop = q.at;
        // The jump velocity to the origin with no rise: the fall time under the drop's gravity.
        const float t = std::sqrt(2.0f * q.at.y / kDropGravity);
        q.velocity = {-q.at.x / t, 0.0f, -q.at.z / t};
      }
      if (!q.flying) continue;
      q.velocity.y = std::fmax(q.velocity.y - kDropGravity, -40.0f);
      const Vec n = {q.drop.x + q.velocity.x, q.drop.y + q.velocity.y, q.drop.z + q.velocity.z};
      const TCollisionTriangle* ground = nullptr;
      const float g = map.checkGround(n.x, n.y + 20.0f, n.z, &ground) + 1.0f;
      if (g >= n.y + q.velocity.y) q.flying = false;
      q.drop = n;
    }
    benchmark::DoNotOptimize(s.plain.data());
    benchmark::DoNotOptimize(s.spitters.data());
  }
}

BENCHMARK(BM_ChestnutsAndSquids)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  if (!kvr::bench::initialize(argc, argv, "--benchmark_repetitions=9")) return 2;
  ZMathInitSinCosTable(12);
  Stage stage;
  gStage = &stage;
  kvr::bench::RatioReporter reporter(
      {{"100 chestnuts searching 20 balls and 20 spitting squids over the plain loop (framework cost)",
        "BM_ChestnutsAndSquids", "BM_PlainLoop"}},
      kvr::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // What the passes did: chestnuts wandering, squids that spat.
  int wandering = 0, spat = 0;
  for (uint32_t i = 0; i < stage.chestnuts.mCount; ++i)
    wandering += static_cast<const HamuKuri*>(stage.chestnuts.mActors[i])->isWandering() ? 1 : 0;
  for (uint32_t i = 0; i < stage.squids.mCount; ++i)
    spat += static_cast<const Gesso*>(stage.squids.mActors[i])->mSpitTimer < kSpitInterval * 20 ? 1 : 0;
  std::printf("chestnuts wandering %d of %d, squids spitting %d of %d\n", wandering, kChestnuts, spat, kSquids);
  benchmark::Shutdown();
  gStage = nullptr;
  return 0;
}
