// The squids, chestnuts, blobs, plants, ghosts and fishes attacked: odd orders of events, bad
// numbers in their parameter blocks and records, and non-finite angles into the shared turning
// maths. Each case says what must hold.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Enemy/RailGraph.h"
#include "Enemy/TabePuku.h"
#include "Player/Ruvio.h"
#include "Player/RuvioAccess.h"
#include "Strategic/MathHelpers.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/fish_stage.h"

namespace family_attack_test {
namespace {

using fish_test::FishManager;
using fish_test::FishStage;
using BitingFishes = FishManager<TabePukuManager, TabePukuParams, TabePuku>;

constexpr float kRailY = -500.0f;

fish_test::fx::RailNodeSpec node(std::int16_t x, std::int16_t z, std::vector<std::uint16_t> links) {
  fish_test::fx::RailNodeSpec n = walker_test::railNode(x, z, std::move(links));
  n.y = static_cast<std::int16_t>(kRailY);
  return n;
}

// The lake of the fish tests with the real player swimming in it and a square rail under him.
struct BitingLake {
  BitingLake()
      : stage({2000.0f, -600.0f, 500.0f}),
        rails({{"main", {node(1500, 0, {1, 3}), node(2500, 0, {0, 2}), node(2500, 1000, {1, 3}), node(1500, 1000, {2, 0})}}}) {}
  TabePuku& fish(const Vec& at, const TNerveBase* nerve) {
    TabePuku& f = fishes.make(at);
    f.mTracer->setGraph(rails.graph("main"));
    f.getSpine()->initNerve(nerve);
    return f;
  }
  void frame(TabePuku& f) {
    f.control();
    ++stage.director.mCalcSteps;
  }
  FishStage stage;
  walker_test::RailScope rails;
  BitingFishes fishes;
};

// A fish that lost the player (his side cut the hold: hurt, warped) and another that took him
// since: the first one's drag ends with its let-go, which must not free him from the second.
TEST(BitingFishAttack, AFishThatLostThePlayerDoesNotFreeHimFromTheFishThatHoldsHimNow) {
  port::game_srand(5);
  BitingLake lake;
  TRuvio& player = *lake.stage.player;
  TabePuku& first = lake.fish({2000.0f, -700.0f, 500.0f}, TabePukuNerveChase::get());
  TabePuku& second = lake.fish({2100.0f, -700.0f, 500.0f}, TabePukuNerveChase::get());
  // Free to be taken (the stage start leaves him in a busy status).
  player.changeStatus(TRuvio::kStatusWait, 0, true);
  first.touchRuvio();
  ASSERT_EQ(first.mHeldPlayer, &player);
  ASSERT_EQ(player.mHolder, &first);
  // His side lets go (a hit out of the hold), as the player's own link check does.
  player.changeStatus(TRuvio::kStatusWait, 0, true);
  player.validateHoldLinks();
  ASSERT_EQ(player.mHolder, nullptr);
  second.touchRuvio();
  ASSERT_EQ(second.mHeldPlayer, &player);
  ASSERT_EQ(player.mHolder, &second);
  // The first fish runs on to the end of its drag and turns back.
  for (int i = 0; i < 20000 && first.getSpine()->getLatestNerve() != TabePukuNerveReturn::get(); ++i) lake.frame(first);
  ASSERT_EQ(first.getSpine()->getLatestNerve(), TabePukuNerveReturn::get());
  EXPECT_EQ(first.mHeldPlayer, nullptr);
  EXPECT_EQ(player.mHolder, &second) << "still held by the fish that took him last";
  EXPECT_EQ(player.mStatus, TRuvio::kStatusCarried);
  // The second fish's own let-go frees him.
  second.releasePlayer();
  EXPECT_EQ(player.mHolder, nullptr);
}


bool finite(const Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool dead(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_DEAD) != 0; }

// Non-finite angles from its record, non-finite or endless turn rates, thrusts and frictions from
// its parameter file, and a record place that is no number: the fish must keep a finite place (or
// be out of play). Bad angles or turn rates leave its facing usable: it still swims.
TEST(BitingFishAttack, NonFiniteAnglesOrTurnRatesNeverLeaveItWithoutAPlace) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  struct Case {
    const char* what;
    Vec rotation;
    float slerpRate;
    const TNerveBase* nerve;
    bool swims;
    float thrust = 0.15f;
    float friction = 0.95f;
    Vec at = {2000.0f, kRailY, 0.0f};
  };
  const Case cases[] = {
      {"record yaw NaN", {0.0f, nan, 0.0f}, 0.05f, TabePukuNervePatrol::get(), true},
      {"record pitch infinite", {inf, 0.0f, 0.0f}, 0.05f, TabePukuNervePatrol::get(), true},
      {"record roll -infinite", {0.0f, 0.0f, -inf}, 0.05f, TabePukuNerveReturn::get(), true},
      {"turn rate NaN", {0.0f, 90.0f, 0.0f}, nan, TabePukuNervePatrol::get(), true},
      {"turn rate infinite", {0.0f, 90.0f, 0.0f}, inf, TabePukuNervePatrol::get(), true},
      {"thrust NaN", {0.0f, 90.0f, 0.0f}, 0.05f, TabePukuNervePatrol::get(), false, nan},
      {"friction infinite", {0.0f, 90.0f, 0.0f}, 0.05f, TabePukuNervePatrol::get(), false, 0.15f, inf},
      {"friction that grows", {0.0f, 90.0f, 0.0f}, 0.05f, TabePukuNervePatrol::get(), false, 0.15f, 1.5f},
      {"record place NaN", {0.0f, 0.0f, 0.0f}, 0.05f, TabePukuNervePatrol::get(), false, 0.15f, 0.95f, {nan, kRailY, 0.0f}},
      {"record place infinite", {0.0f, 0.0f, 0.0f}, 0.05f, TabePukuNerveChase::get(), false, 0.15f, 0.95f, {0.0f, -inf, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port::game_srand(9);
    BitingLake lake;
    lake.stage.player->mPosition = {-2900.0f, 0.0f, 2900.0f};
    lake.fishes.params().mTurnSlerpRate.set(c.slerpRate);
    lake.fishes.params().mMarchSpeed.set(c.thrust);
    lake.fishes.params().mWaterFric.set(c.friction);
    TabePuku& f = lake.fishes.make(c.at);
    f.mTracer->setGraph(lake.rails.graph("main"));
    f.mRotation = c.rotation;
    f.init(&lake.fishes);
    f.getSpine()->initNerve(c.nerve);
    for (int i = 0; i < 600 && !dead(f); ++i) {
      lake.frame(f);
      // A place that is no number from the start: out of play within a few frames.
      if (finite(f.mPosition) || dead(f) || (!finite(c.at) && i < 120)) continue;
      ADD_FAILURE() << "frame " << i << " at " << f.mPosition.x << " " << f.mPosition.y << " " << f.mPosition.z;
      break;
    }
    if (c.swims) {
      const Vec moved = vec3Sub(f.mPosition, c.at);
      EXPECT_GT(std::sqrt(vec3Dot(moved, moved)), 100.0f) << "it still swims";
    }
  }
}

}  // namespace
}  // namespace family_attack_test
