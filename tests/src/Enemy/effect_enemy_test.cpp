// The walking flame over the synthetic small-enemy stage (a floor, a water ledge 300 high) with a
// recording player: one blast message on touching him and gone without a drop, the grounds that put
// it out (and the airborne or deadly ones that do not), a fall onto the water ledge, water hits by
// hit points, leaving the map, its manager's flames, the trace and the factory rows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/EffectEnemy.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "tests/src/Enemy/bombs_stage.h"
#include "tests/src/Enemy/trace_order.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

using family_test::alive;
using family_test::ranLast;

using FlamePool = family_test::FamilyPool<EffectEnemyManager, TMarchEnemyParams, EffectEnemy>;

const std::vector<std::int16_t> kFlameAnims = {20, 20, 20};

// The player 300 away: near, but not touching unless a test says so.
struct FlameStage : bombs_test::Stage {
  // The base stage is built before the pool, so the character folder exists when the pool asks for
  // it, and on the way out the pool goes first. The parameter path repeats the folder's name.
  FlameStage()
      : bombs_test::Stage("flametest", "default.bmd", "unused.bmd", kFlameAnims, {0.0f, 0.0f, 300.0f}),
        pool(folder.character(), "/enemy/flametest.prm") {}
  // Left at the default place, the flame stands at the origin, 300 from the player at z 300.
  EffectEnemy& flame(const Vec& at = {0.0f, 0.0f, 0.0f}) { return pool.make(at); }
  FlamePool pool;
};

TEST(EffectEnemy, TouchingThePlayerSendsOneBlastAndPutsItOutWithoutADrop) {
  FlameStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  EffectEnemy& e = st.flame();
  // A frame without contact comes first, so that the later blast can only come from the touch and
  // not from merely being near.
  bombs_test::frame(e);
  ASSERT_TRUE(alive(e));
  EXPECT_EQ(e.mActorKind, EffectEnemy::kActorKind);
  // Contact is renewed for three frames while a single message is expected, so a flame that has
  // gone out must not send again.
  for (int f = 0; f < 3; ++f) {
    bombs_test::touching(e, &st.player);
    bombs_test::frame(e);
  }
  ASSERT_EQ(st.player.mMessages.size(), 1u);
  EXPECT_EQ(st.player.mMessages[0], 10u);
  EXPECT_EQ(st.player.mSenders[0], &e);
  EXPECT_FALSE(alive(e));
  EXPECT_STREQ(e.mOutCause, "touch");
  EXPECT_NE(e.mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_NE(ranLast(e), TMinorEnemyNerveDie::get()) << "it skips the die nerve";
  // The long run gives a delayed drop time to appear before the coin and item lists are checked.
  bombs_test::frames(e, 120);
  EXPECT_TRUE(st.coins().empty()) << "no coins";
  EXPECT_TRUE(st.s.living(minor_test::kDropKind).empty()) << "no item";
}

TEST(EffectEnemy, ItsBlastBurnsTheRealPlayerOnce) {
  FlameStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TRuvio& hero = st.s.stage.player({0.0f, 0.0f, 60.0f});
  hero.mStatus = TRuvio::kStatusWait;  // standing, free to be hurt
  // Read before any contact, because the check below compares against it and asks only that some
  // health was lost.
  const std::int32_t health = hero.mHealth;
  EffectEnemy& e = st.flame();
  for (int f = 0; f < 3; ++f) {
    bombs_test::touching(e, &hero);
    bombs_test::frame(e);
  }
  EXPECT_LT(hero.mHealth, health) << "burnt";
  EXPECT_FALSE(alive(e));
  EXPECT_STREQ(e.mOutCause, "touch");
}

TEST(EffectEnemy, WaterGroundPutsItOutUnlessAirborneOrDeadly) {
  struct Case {
    std::uint16_t kind;
    std::uint16_t flags;
    bool airborne;
    bool out;
  };
  // Kind 256 comes three times: standing on it puts the flame out, but being airborne or having
  // the no-ground flag on the triangle keeps it alight. The kind alone therefore does not decide.
  // Kind 262 stays lit although 261 does not, so the kinds cannot be treated as one range.
  const Case cases[] = {
      {256, 0, false, true},  {261, 0, false, true},  {16644, 0, false, true}, {2048, 0, false, true},
      {0, 0, false, false},   {262, 0, false, false}, {1793, 0, false, false}, {256, 0, true, false},
      {16644, 0, true, false}, {256, TCollisionTriangle::kFlagNoGround, false, false},
  };
  for (const Case& k : cases) {
    // Each row gets a fresh stage, since a flame put out by one row would spoil the next.
    FlameStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    EffectEnemy& e = st.flame({0.0f, 0.0f, -500.0f});
    TCollisionTriangle ground = minor_test::groundOfKind(k.kind, k.flags);
    e.mGroundPoly = &ground;
    if (k.airborne) e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    // Called directly instead of through a frame, so the verdict rests on the ground and flags
    // planted just above.
    e.checkFallOut();
    EXPECT_EQ(!alive(e), k.out) << "kind " << k.kind << " flags " << k.flags << (k.airborne ? " airborne" : "");
    if (k.out) { EXPECT_STREQ(e.mOutCause, "water-ground") << "kind " << k.kind; }
    // The triangle is a local that dies before the stage does, so the flame must stop pointing at
    // it before the row ends.
    e.mGroundPoly = getNoGroundTriangle();
  }
}

TEST(EffectEnemy, FallingOntoTheWaterLedgePutsItOut) {
  FlameStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  EffectEnemy& e = st.flame({1200.0f, minor_test::kLedge + 40.0f, 0.0f});
  // Airborne flames are spared by water ground, so this one has to land before it can go out.
  e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  const int out = bombs_test::framesUntil(e, 200, [&] { return !alive(e); });
  ASSERT_GE(out, 1) << "it lands on the water and goes out";
  EXPECT_STREQ(e.mOutCause, "water-ground");
  EXPECT_NEAR(e.mPosition.y, minor_test::kLedge, 2.0f) << "where it landed";
}

// Plain floor up to x 200, a water surface (kind 256) at the same height beyond it.
kvr::fixtures::ColFile flameShoreTerrain() {
  kvr::fixtures::ColFile t;
  // Both floors lie at height 0 and meet at x 200, so crossing the shore changes the ground kind
  // without any step or fall.
  kvr::fixtures::col_add_floor(t, 0, -3000, -3000, 200, 3000, 0.0f);
  kvr::fixtures::col_add_floor(t, minor_test::kWaterKind, 200, -3000, 3000, 3000, 0.0f);
  return t;
}

TEST(EffectEnemy, WalkingOntoWaterPutsItOutAtTheShore) {
  minor_test::MinorStage s(2, 2, flameShoreTerrain());
  family_test::CharacterFolder folder("flameshore", "default.bmd", kFlameAnims);
  ASSERT_TRUE(s.loaded && folder.ok()) << s.stage.mReport;
  RecordingPlayer player;
  // The far corner, about 3500 from the flame, keeps a touch from putting it out before the water
  // does.
  player.mPosition = {-2500.0f, 0.0f, -2500.0f};
  player.mGroundPoly = getNoGroundTriangle();
  gPlayerCurrent = gPlayer = &player;
  refreshPlayerGlobals();
  // A fixed seed makes the flame's own steps repeat from run to run, which the narrow shore range
  // below relies on.
  port::game_srand(1234);
  {
    FlamePool pool(folder.character(), "/enemy/flameshore.prm");
    EffectEnemy& e = pool.make({0.0f, 0.0f, 0.0f});
    bombs_test::frames(e, 5);
    ASSERT_TRUE(alive(e)) << "on plain floor";
    // Walked east 20 a frame (its own steps aside): out on the first frame it stands on the water.
    int out = -1;
    // Thirty pushes of 20 cover 600, well past the shore. From x 0 the pushes alone reach 200
    // after ten frames, and the upper bound of 260 leaves three pushes of slack.
    for (int f = 0; f < 30 && out < 0; ++f) {
      e.mPosition.x += 20.0f;
      bombs_test::frame(e);
      if (!alive(e)) out = f;
    }
    ASSERT_GE(out, 0);
    EXPECT_STREQ(e.mOutCause, "water-ground");
    EXPECT_GT(e.mPosition.x, 200.0f) << "past the shore";
    EXPECT_LT(e.mPosition.x, 260.0f) << "at the shore";
  }
  // The player is a local, so the globals must let go of it before it is destroyed. The pool's
  // inner scope has already ended by then.
  gPlayerCurrent = gPlayer = nullptr;
  refreshPlayerGlobals();
}

TEST(EffectEnemy, WaterHitsPutItOutOnceItsHitPointsRunLow) {
  struct Case {
    std::uint8_t hitPoints;
    int hitsToPutOut;
  };
  // The counts fit one point lost per hit and going out once no more than one is left: 4 falls to
  // 3, then 2, and the third hit ends it, while 1 and 2 both end on the first.
  const Case cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}};
  for (const Case& k : cases) {
    FlameStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    EffectEnemy& e = st.flame({0.0f, 0.0f, -500.0f});
    e.mHitPoints = k.hitPoints;
    int hits = 0;
    // The limit of ten stops the loop if the flame never goes out.
    while (alive(e) && hits < 10) {
      // Cleared before each drop so that hits can follow one another with no frames run between
      // them.
      e.mWaterHitTimer = 0;
      ASSERT_TRUE(e.receiveMessage(minor_test::MinorStage::drop(), 15));
      ++hits;
      if (alive(e)) { EXPECT_EQ(e.getSpine()->getCurrentNerve(), TMinorEnemyNerveFreeze::get()) << "stunned meanwhile"; }
    }
    EXPECT_EQ(hits, k.hitsToPutOut) << "hit points " << int(k.hitPoints);
    EXPECT_STREQ(e.mOutCause, "water") << "hit points " << int(k.hitPoints);
  }
}

TEST(EffectEnemy, LeavingTheMapPutsItOut) {
  FlameStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  EffectEnemy& e = st.flame({0.0f, 0.0f, -500.0f});
  e.checkFallOut();
  EXPECT_TRUE(alive(e)) << "inside on plain ground";
  // Moved by hand with no frame run, so the position is all that changed since the check that left
  // it alive.
  e.mPosition = {90000.0f, 0.0f, 0.0f};
  e.checkFallOut();
  EXPECT_FALSE(alive(e));
  EXPECT_STREQ(e.mOutCause, "outside");
}

TEST(EffectEnemy, ItsManagerMakesFlamesThatWaitDeadUntilReset) {
  FlameStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // The caller owns the object made here, hence the smart pointer.
  std::unique_ptr<TGenericEnemy> made(st.pool.manager.createEnemy());
  ASSERT_NE(dynamic_cast<EffectEnemy*>(made.get()), nullptr);
  EXPECT_STREQ(made->mName, "\x83\x47\x83\x74\x83\x46\x83\x4E\x83\x67\x93\x47");
  EffectEnemy& spare = st.pool.make({0.0f, 0.0f, -500.0f}, false);
  EXPECT_FALSE(alive(spare));
  // Killing a flame that is already dead must leave no cause behind, or a waiting spare would look
  // as if it had burnt out.
  spare.kill();
  EXPECT_EQ(spare.mOutCause, nullptr) << "a spare waiting dead does not go out again";
  spare.reset();
  EXPECT_TRUE(alive(spare));
}

TEST(EffectEnemy, TraceLogsItsNervesAndHowItWentOut) {
  FlameStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  EffectEnemy& e = st.flame();
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  // The flame was made before the capture began, so its walk-start line has to come from these
  // frames.
  bombs_test::frames(e, 2);
  bombs_test::touching(e, &st.player);
  bombs_test::frame(e);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // エフェクト敵 in hex.
  const char* const order[] = {"[enemy8]", "nerve 834783748346834e83679347 walk-start",
                               "touch 834783748346834e83679347 at"};
  enemy_trace::ExpectInOrder(out, order);
}

TEST(EffectEnemy, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"EffectEnemyManager", "EffectEnemy"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeEnemyObject(key));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> flame(makeEnemyObject("EffectEnemy"));
  EXPECT_NE(dynamic_cast<EffectEnemy*>(flame.get()), nullptr);
  std::unique_ptr<TNameRef> manager(makeEnemyObject("EffectEnemyManager"));
  EXPECT_NE(dynamic_cast<EffectEnemyManager*>(manager.get()), nullptr);
}

// The manager and a placed flame from the stage's scene records, through the game's factory: the
// manager's walker block, its own flames waiting dead, the placed one in play.
TEST(EffectEnemy, ALoadedManagerMakesSparesAndAPlacedFlameIsInPlay) {
  namespace fx = kvr::fixtures;
  fx::EnemyManagerBlockSpec manager;
  manager.type = "EffectEnemyManager";
  manager.name = "flame manager";
  manager.character = minor_test::kCharacter;
  manager.capacity = 4;
  fx::EnemyBlockSpec placed;
  placed.type = "EffectEnemy";
  placed.name = "flame one";
  placed.position = {0.0f, 0.0f, -800.0f};
  // The flame finds its manager by this name, so it has to match the manager block's name exactly.
  placed.manager = "flame manager";
  placed.carriedItem = fx::kCarriesNothing;
  minor_test::MinorStageScene scene;
  scene.blocks = {fx::enemy_manager_block(manager), fx::enemy_block(placed)};
  minor_test::MinorStage s(2, 2, minor_test::terrain(), {}, {}, scene);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* own = s.stage.find<EffectEnemyManager>("flame manager");
  auto* flame = s.stage.find<EffectEnemy>("flame one");
  ASSERT_NE(own, nullptr) << s.stage.mReport;
  ASSERT_NE(flame, nullptr) << s.stage.mReport;
  EXPECT_NE(dynamic_cast<TMarchEnemyParams*>(own->mParams), nullptr) << "the walker block";
  EXPECT_EQ(own->mStampIndex, 0) << "no goop stamp";
  EXPECT_TRUE(alive(*flame));
  EXPECT_EQ(flame->mActorKind, EffectEnemy::kActorKind);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Two spares join the placed flame, giving the count of 3 below, within the capacity of 4.
  // Console output is captured around the call and dropped.
  own->createEnemies(2);
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(own->mCount, 3u);
  // Starts at 1 to pass over the placed flame, which is in play and would fail the dead check.
  for (std::uint32_t i = 1; i < own->mCount; ++i) {
    auto* spare = dynamic_cast<EffectEnemy*>(own->mActors[i]);
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(alive(*spare)) << "spares wait dead";
  }
}

}  // namespace
