// The jumping fish over a shore and a lake with the real player: thrown onto the shore it bounces,
// flops and dies; into the lake it sinks, swims back and is thrown again by its pad; sprayed water
// knocks it away or kicks it up; the burning kind is put out; touches always hurt; the placed kind
// swims its rail at the water line; juice encases it in a wide block; killed it drops nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Enemy/LaunchPad.h"
#include "Enemy/RailGraph.h"
#include "Enemy/TobiPuku.h"
#include "Player/RuvioAccess.h"
#include "Strategic/MathHelpers.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/fish_stage.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tests/src/Enemy/recording_player.h"

namespace tobi_puku_test {

using fish_test::FishManager;
using fish_test::FishStage;

template <class TFish>
using Fishes = FishManager<TobiPukuManager, TobiPukuParams, TFish>;

constexpr std::uint32_t kMsgWater = 15;
constexpr std::uint32_t kMsgContact = 14;

const TNerveBase* nerveOf(const TobiPuku& f) { return f.getSpine()->getCurrentNerve(); }
bool dead(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_DEAD) != 0; }
bool airborne(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; }

// A pad at `at` throwing toward heading `heading` (degrees) at `elevation` with `speed`.
struct Pad {
  Pad(const Vec& at, float heading, float elevation, float speed) {
    pad.mPosition = at;
    pad.mRotation = {elevation, heading, 0.0f};
    pad.mLaunchSpeed = speed;
  }
  TobiPukuLaunchPad pad;
};

// What a run of frames saw: frames per nerve, the apex of each bounce, the lowest point.
struct NerveLog {
  std::vector<const TNerveBase*> nerves;
  int count(const TNerveBase* n) const {
    int c = 0;
    for (const TNerveBase* m : nerves) c += m == n ? 1 : 0;
    return c;
  }
  // Entries into `n` (a frame on it after a frame on another nerve).
  int entries(const TNerveBase* n) const {
    int c = 0;
    for (std::size_t i = 0; i < nerves.size(); ++i) c += nerves[i] == n && (i == 0 || nerves[i - 1] != n) ? 1 : 0;
    return c;
  }
};

void frame(FishStage& s, TobiPuku& f, NerveLog* run = nullptr) {
  f.control();
  ++s.director.mCalcSteps;
  if (run != nullptr) run->nerves.push_back(nerveOf(f));
}

TEST(TobiPuku, OnTheShoreBouncesEachLowerFlopsForItsLifeAndDiesWithTheDeathAnimation) {
  struct Case {
    std::int32_t bounces;
    std::int32_t life;
  };
  for (const Case c : {Case{3, 200}, Case{1, 50}, Case{0, 10}}) {
    SCOPED_TRACE(testing::Message() << c.bounces << " bounces, life " << c.life);
    port::game_srand(7);
    FishStage s;
    Fishes<TobiPuku> fishes;
    fishes.params().mSLBoundNum.set(c.bounces);
    fishes.params().mSLLifeTimer.set(c.life);
    // A pad high over the shore far from the origin, throwing toward +x.
    Pad p({-2500.0f, 600.0f, 700.0f}, 90.0f, 45.0f, 12.0f);
    TobiPuku& f = fishes.make(p.pad.mPosition);
    p.pad.launchFish(&f);
    ASSERT_EQ(f.mLauncher, &p.pad);
    NerveLog run;
    std::vector<float> apexes;
    float apex = -1e9f;
    Vec touchdown = {0, 0, 0};
    bool landedForGood = false;
    for (int i = 0; i < 3000 && !dead(f); ++i) {
      const TNerveBase* before = nerveOf(f);
      frame(s, f, &run);
      if (nerveOf(f) == TobiPukuNerveBounce::get()) apex = std::fmax(apex, f.mPosition.y);
      if (before == TobiPukuNerveBounce::get() && nerveOf(f) != TobiPukuNerveBounce::get()) {
        apexes.push_back(apex);
        apex = -1e9f;
      }
      if (!landedForGood && f.isLandAnm()) {
        landedForGood = true;
        touchdown = f.mPosition;
      }
      if (nerveOf(f) == TobiPukuNerveFlop::get()) {
        // The landing slide is nothing: the fish lies where it came down.
        ASSERT_EQ(f.mPosition.x, touchdown.x);
        ASSERT_EQ(f.mPosition.z, touchdown.z);
      }
    }
    ASSERT_TRUE(dead(f)) << "dies in the end";
    EXPECT_EQ(f.mBounceCount, c.bounces);
    EXPECT_EQ(run.entries(TobiPukuNerveBounce::get()), c.bounces);
    ASSERT_EQ(apexes.size(), static_cast<std::size_t>(c.bounces));
    for (std::size_t i = 1; i < apexes.size(); ++i) EXPECT_LT(apexes[i], apexes[i - 1]) << "bounce " << i;
    if (!apexes.empty()) {
      // The first bounce starts at (pad height - ground) x 0.8 x 0.8 / 30 and rises under the
      // flight gravity to about v^2 / (2 g).
      const float v = 600.0f * 0.8f * 0.8f / 30.0f;
      EXPECT_NEAR(apexes[0], v * v / (2.0f * 0.2f), v + 1.0f);
    }
    const int flop = run.count(TobiPukuNerveFlop::get());
    EXPECT_GT(flop, c.life);
    EXPECT_LE(flop, c.life + 3);
    EXPECT_EQ(run.entries(TobiPukuNerveFlop::get()), 1);
    EXPECT_TRUE(f.isDeathAnm()) << "animation 1 at the end";
    EXPECT_EQ(f.mDownFlag, 0);
    EXPECT_GT(f.mPosition.x, -2000.0f) << "thrown toward +x";
    EXPECT_LT(f.mPosition.x, fish_test::kShoreEnd);
    EXPECT_EQ(f.mPosition.z, 700.0f);
    EXPECT_NEAR(f.mPosition.y, 0.0f, 0.01f) << "on the shore";
  }
}

TEST(TobiPuku, InTheLakeSinksSixHundredSwimsBackAndIsThrownAgain) {
  port::game_srand(11);
  FishStage s;
  Fishes<TobiPuku> fishes;
  // A pad on the water line.
  Pad p({1500.0f, 0.0f, 0.0f}, 90.0f, 60.0f, 12.0f);
  TobiPuku& f = fishes.make(p.pad.mPosition);
  p.pad.launchFish(&f);
  const Vec launch = f.mLaunchVelocity;
  ASSERT_GT(launch.y, 0.0f);
  NerveLog run;
  float lowest = 1e9f;
  int leaps = 0;
  for (int i = 0; i < 6000 && leaps < 3; ++i) {
    const TNerveBase* before = nerveOf(f);
    frame(s, f, &run);
    ASSERT_FALSE(dead(f)) << "frame " << i;
    lowest = std::fmin(lowest, f.mPosition.y);
    if (before != TobiPukuNerveFly::get() && nerveOf(f) == TobiPukuNerveFly::get()) {
      ++leaps;
      EXPECT_EQ(f.mVelocity.x, launch.x) << "leap " << leaps;
      EXPECT_EQ(f.mVelocity.z, launch.z);
      EXPECT_NEAR(f.mPosition.x, 1500.0f + 2.0f * launch.x, 0.01f) << "thrown from its pad";
    }
  }
  EXPECT_EQ(leaps, 3) << "the pad throws it again each time it swims back";
  EXPECT_EQ(run.entries(TobiPukuNerveSwimBack::get()), 2);
  EXPECT_EQ(run.entries(TobiPukuNerveReload::get()), 2);
  EXPECT_EQ(run.count(TobiPukuNerveBounce::get()), 0) << "water is no ground to bounce on";
  // It sank 600 below its water line (the pad's height) before it turned back.
  EXPECT_LT(lowest, -600.0f);
  EXPECT_GT(lowest, -600.0f - 15.0f);
}

TEST(TobiPuku, SprayedWaterKnocksItAwayInTheAirAndKicksItUpOnTheGround) {
  port::game_srand(3);
  FishStage s({-1500.0f, 0.0f, 0.0f});
  Fishes<TobiPuku> fishes;
  Pad p({-1000.0f, 600.0f, 0.0f}, -90.0f, 45.0f, 12.0f);
  TobiPuku& f = fishes.make(p.pad.mPosition);
  p.pad.launchFish(&f);
  while (nerveOf(f) != TobiPukuNerveFly::get()) frame(s, f);
  for (int i = 0; i < 10; ++i) frame(s, f);
  ASSERT_TRUE(airborne(f));
  ASSERT_GT(f.mPosition.y - f.mGroundHeight, 50.0f);
  // High in the air: knocked along the line from the player (twice as hard upward, at the power
  // from water), then it falls and dies.
  fishes.params().mSLPowerFromWater.set(3.0f);
  const Vec d = vec3NormalisedOrZero(vec3Sub(f.mPosition, s.player->mPosition));
  EXPECT_TRUE(f.receiveMessage(nullptr, kMsgWater));
  EXPECT_EQ(nerveOf(f), TobiPukuNerveBlown::get());
  frame(s, f);
  EXPECT_NEAR(f.mLaunchVelocity.x, 3.0f * d.x, 1e-4f);
  EXPECT_NEAR(f.mLaunchVelocity.y, 6.0f * d.y, 1e-4f);
  EXPECT_NEAR(f.mLaunchVelocity.z, 3.0f * d.z, 1e-4f);
  const TNerveBase* latest = f.getSpine()->getLatestNerve();
  EXPECT_TRUE(latest == TobiPukuNerveBlown::get() || latest == TobiPukuNerveFallDie::get());
  for (int i = 0; i < 2000 && !dead(f); ++i) frame(s, f);
  EXPECT_TRUE(dead(f)) << "it dies where it lands";

  // Flopping on the ground: kicked up away from the player, then it flops on.
  Pad shore({-2500.0f, 600.0f, 0.0f}, 90.0f, 45.0f, 12.0f);
  TobiPuku& g = fishes.make(shore.pad.mPosition);
  shore.pad.launchFish(&g);
  while (nerveOf(g) != TobiPukuNerveFlop::get()) {
    frame(s, g);
    ASSERT_FALSE(dead(g));
  }
  for (int i = 0; i < 5; ++i) frame(s, g);
  ASSERT_FALSE(airborne(g));
  g.mWaterHitTimer = 0;
  const float y = g.mPosition.y;
  EXPECT_TRUE(g.receiveMessage(nullptr, kMsgWater));
  frame(s, g);
  EXPECT_TRUE(airborne(g));
  EXPECT_GT(g.mPosition.y, y + 4.0f);
  EXPECT_GT(g.mVelocity.y, 0.0f);
  const Vec kick = vec3NormalisedOrZero({g.mVelocity.x, 0.0f, g.mVelocity.z});
  const Vec out = vec3NormalisedOrZero({g.mPosition.x - s.player->mPosition.x, 0.0f, g.mPosition.z - s.player->mPosition.z});
  EXPECT_GT(kick.x * out.x + kick.z * out.z, 0.99f) << "kicked away from the player";
  for (int i = 0; i < 200 && nerveOf(g) != TobiPukuNerveFlop::get(); ++i) frame(s, g);
  EXPECT_EQ(nerveOf(g), TobiPukuNerveFlop::get()) << "flopping again once down";
  EXPECT_FALSE(dead(g));
}

TEST(MoePuku, BurnsWhileFlyingAndWaterPutsItOut) {
  port::game_srand(5);
  FishStage s({-1500.0f, 0.0f, 0.0f});
  FishManager<MoePukuManager, TobiPukuParams, MoePuku> fishes;
  Pad p({-1000.0f, 600.0f, 0.0f}, -90.0f, 45.0f, 12.0f);
  MoePuku& f = fishes.make(p.pad.mPosition);
  p.pad.launchFish(&f);
  while (nerveOf(f) != TobiPukuNerveFly::get()) frame(s, f);
  frame(s, f);
  EXPECT_TRUE(f.isBurning());
  EXPECT_TRUE(f.receiveMessage(nullptr, kMsgWater));
  for (int i = 0; i < 2000 && !dead(f); ++i) {
    frame(s, f);
    ASSERT_FALSE(f.isBurning()) << "put out for good, frame " << i;
  }
  EXPECT_TRUE(dead(f));
}

TEST(TobiPuku, TouchingThePlayerAlwaysHurtsAndBitesOnlyInFlight) {
  FishStage s({0, 0, 0}, false);
  RecordingPlayer player;
  gPlayerCurrent = gPlayer = &player;
  refreshPlayerGlobals();
  Fishes<TobiPuku> fishes;
  struct Case {
    const char* what;
    bool airborne;
    bool bouncing;
    bool biting;
    bool enters;
  };
  const Case cases[] = {
      {"in flight", true, false, false, true},
      {"bouncing", true, true, false, false},
      {"already biting", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TobiPuku& f = fishes.make({-500.0f, 300.0f, 0.0f});
    f.getSpine()->initNerve(TobiPukuNerveFly::get());
    if (c.airborne) f.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    f.mBouncing = c.bouncing ? 1 : 0;
    if (c.biting) f.getSpine()->setNerve(TobiPukuNerveHitRuvio::get());
    f.mLaunchVelocity = {3.0f, 4.0f, 5.0f};
    player.clearMessages();
    f.touchRuvio();
    ASSERT_EQ(player.mMessages.size(), 1u);
    EXPECT_EQ(player.mMessages[0], kMsgContact);
    EXPECT_EQ(player.mSenders[0], &f);
    EXPECT_EQ(nerveOf(f) == TobiPukuNerveHitRuvio::get(), c.enters || c.biting);
    EXPECT_EQ(f.mLaunchVelocity.x == 0.0f, c.enters);
  }
  gPlayerCurrent = gPlayer = nullptr;
  clearPlayerGlobals();
}

TEST(PukuPuku, SwimsItsRailAtTheWaterLine) {
  port::game_srand(9);
  FishStage s;
  walker_test::RailScope rails({{"main", {walker_test::railNode(1500, 0, {1, 3}), walker_test::railNode(2500, 0, {0, 2}),
                                          walker_test::railNode(2500, 1000, {1, 3}), walker_test::railNode(1500, 1000, {2, 0})}}});
  Fishes<PukuPuku> fishes;
  PukuPuku& f = fishes.make({1500.0f, 0.0f, 0.0f});
  EXPECT_EQ(nerveOf(f), PukuPukuNerveSwim::get());
  EXPECT_EQ(f.getSpine()->getDefaultNerve(), PukuPukuNerveSwim::get());
  float lowest = 1e9f, highest = -1e9f;
  std::vector<std::int32_t> nodes;
  for (int i = 0; i < 3000; ++i) {
    frame(s, f);
    lowest = std::fmin(lowest, f.mPosition.y);
    highest = std::fmax(highest, f.mPosition.y);
    if (nodes.empty() || nodes.back() != f.mTracer->mCurrent) nodes.push_back(f.mTracer->mCurrent);
  }
  EXPECT_FALSE(dead(f));
  EXPECT_GE(lowest, -10.01f) << "it bobs 10 about its water line";
  EXPECT_LE(highest, 10.01f);
  EXPECT_GT(highest - lowest, 19.0f);
  EXPECT_GE(nodes.size(), 3u) << "from node to node";
}

}  // namespace

namespace tobi_puku_test {

// Juice encases the fish in a block that grows twice as wide as other enemies' (to 3 across, 0.6
// high); when the block's time is up the fish comes out alive where the block was, shown again,
// and the block is gone.
TEST(TobiPuku, JuiceBlockGrowsWideAndTheFishLeavesItAlive) {
  port::game_srand(13);
  minor_test::MinorStage s(1, 0);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  s.setDrop(1, 1);
  Fishes<TobiPuku> fishes;
  TobiPuku& f = fishes.make({0.0f, 0.0f, 0.0f});
  f.getSpine()->initNerve(TobiPukuNerveFlop::get());
  EXPECT_TRUE(f.receiveMessage(minor_test::MinorStage::drop(), kMsgWater));
  LinkedBlock* block = f.mBlock;
  ASSERT_NE(block, nullptr);
  float widest = 0.0f, highest = 0.0f;
  Vec last = block->mPosition;
  int frames = 0;
  while (f.getSpine()->getCurrentNerve() == TMinorEnemyNerveBlock::get() && frames < 4000) {
    last = block->mPosition;
    f.control();
    ++frames;
    widest = std::fmax(widest, block->mScaleX);
    highest = std::fmax(highest, block->mScaleY);
    EXPECT_EQ(block->mScale.z, block->mScale.x);
  }
  ASSERT_LT(frames, 4000) << "the block lets it go";
  EXPECT_FLOAT_EQ(widest, 3.0f);
  EXPECT_FLOAT_EQ(highest, 0.6f);
  EXPECT_FALSE(dead(f)) << "the fish lives on";
  EXPECT_EQ(f.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  EXPECT_EQ(f.mBlock, nullptr);
  EXPECT_FALSE(minor_test::MinorStage::alive(*block)) << "the block is broken";
  EXPECT_NEAR(f.mPosition.x, last.x, 10.0f);
  EXPECT_NEAR(f.mPosition.z, last.z, 10.0f);
}

}  // namespace

namespace tobi_puku_test {

// Killed by an attack a fish only shows its defeat: no carried coin, no random drop, even with
// the random drop certain for other enemies.
TEST(TobiPuku, DropsNothingWhenKilled) {
  for (const bool airborne : {false, true}) {
    SCOPED_TRACE(airborne ? "in the air" : "on the ground");
    port::game_srand(17);
    minor_test::MinorStage s(0, 2);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    Fishes<TobiPuku> fishes;
    fishes.params().mSLGenItemRate.set(100.0f);
    TobiPuku& f = fishes.make({0.0f, airborne ? 400.0f : 0.0f, 0.0f});
    f.getSpine()->initNerve(TobiPukuNerveFlop::get());
    f.mCoinsToDrop = 1;
    if (airborne) f.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    // A frame over the floor: over no ground (the deadly kind) a kill is refused.
    f.control();
    ASSERT_FALSE(isDeadlyTriangle(f.mGroundPoly));
    ASSERT_EQ(airborne, tobi_puku_test::airborne(f));
    const std::size_t coins = s.living(ItemManager::kCoinKind).size();
    EXPECT_TRUE(f.receiveMessage(nullptr, 3));
    EXPECT_EQ(nerveOf(f), TobiPukuNerveDie::get());
    for (int i = 0; i < 600 && !dead(f); ++i) f.control();
    ASSERT_TRUE(dead(f));
    EXPECT_TRUE(s.living(minor_test::kDropKind).empty()) << "no random drop";
    EXPECT_EQ(s.living(ItemManager::kCoinKind).size(), coins) << "no coin";
    EXPECT_EQ(f.mCurBckIndex, airborne ? TobiPuku::kAnmDownAir : TobiPuku::kAnmDownLand);
  }
}

}  // namespace tobi_puku_test
