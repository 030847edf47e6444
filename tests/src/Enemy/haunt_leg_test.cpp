// The haunted leg over the synthetic small-enemy stage (a floor at 0) with a recording player and
// hand-made rails: its touch within 100, the manager's spread over "main" (and legs left where they
// are, logged, when the stage has no usable "main"), the colour pairs by index, the hunt of a
// carried object in two hops (taken when near and free, missed otherwise), the foot's hit object,
// letting go on defeat, the trace and the factory row.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/HauntLeg.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "tests/src/Enemy/bombs_stage.h"
#include "tests/src/Enemy/trace_order.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

using family_test::alive;
using family_test::nerveOf;
using family_test::ranLast;

using LegPool = family_test::FamilyPool<HauntLegManager, TMarchEnemyParams, HauntLeg>;

const std::vector<std::int16_t> kLegAnims = {20, 40, 20};

struct LegStage : bombs_test::Stage {
  // The base stage is built before pool, so its folder already exists when the pool asks it for
  // the character. Teardown runs the other way round, and the legs go before the stage they stand
  // on.
  LegStage()
      : bombs_test::Stage("legtest", "hauntleg.bmd", "unused.bmd", kLegAnims, {0.0f, 0.0f, 3000.0f}),
        pool(folder.character(), "/enemy/legtest.prm", 16) {}
  // Legs are in play by default. The rail test passes false, so that a leg found alive afterwards
  // must have been brought into play by the manager.
  HauntLeg& leg(const Vec& at = {0.0f, 0.0f, 0.0f}, bool alive = true) { return pool.make(at, alive); }
  // The globals are refreshed after the position is written. In the other order they would still
  // describe the player's old place.
  void playerAt(const Vec& at) {
    player.mPosition = at;
    refreshPlayerGlobals();
  }
  LegPool pool;
};

// Something a leg may carry: an object of the map-object category that records what it is sent
// and lets a live actor hold it.
class LegTestLoad : public TLiveActor {
public:
  // The kind set here is one a leg hunts. A test that needs another kind overwrites mActorKind
  // after construction.
  explicit LegTestLoad(const Vec& at) : TLiveActor("load") {
    mActorKind = 0x40000001;
    mPosition = at;
  }
  // Message 4 asks to take the load and message 6 lets it go. Every message is recorded before it
  // is answered, so refused ones show up in the list too. A take is refused while there is a
  // holder, whereas a release clears the holder whoever sends it.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    messages.push_back(message);
    if (message == 4) {
      if (mHolder != nullptr) return false;
      // The cast gives null for a sender that is not a live actor. The load then stays free and
      // the take is refused.
      mHolder = dynamic_cast<TLiveActor*>(sender);
      return mHolder != nullptr;
    }
    if (message == 6) {
      mHolder = nullptr;
      return true;
    }
    return false;
  }
  std::vector<std::uint32_t> messages;
};

// Counts only message 14, the one the touch test expects, so other messages sent to the player do
// not disturb the result.
int legContacts(const RecordingPlayer& p) {
  int n = 0;
  for (std::uint32_t m : p.mMessages) n += m == 14 ? 1 : 0;
  return n;
}

TEST(HauntLeg, TouchingThePlayerHurtsHimOnlyWithinOneHundred) {
  struct Case {
    float distance;
    int contacts;
  };
  // The limit is strict: 99.9 still counts as a touch and exactly 100 does not. The leg stands at
  // the origin and the player is moved along x alone, so the x value is the whole distance.
  const Case cases[] = {{0.0f, 1}, {50.0f, 1}, {99.9f, 1}, {100.0f, 0}, {150.0f, 0}};
  for (const Case& k : cases) {
    // Each case gets a new stage, because the recording player keeps its messages and a contact
    // from an earlier case would be counted again.
    LegStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    HauntLeg& leg = st.leg();
    st.playerAt({k.distance, 0.0f, 0.0f});
    const TNerveBase* before = nerveOf(leg);
    leg.touchRuvio();
    EXPECT_EQ(legContacts(st.player), k.contacts) << "at " << k.distance;
    EXPECT_EQ(nerveOf(leg), before) << "no hop after a touch, at " << k.distance;
  }
}

TEST(HauntLeg, ItsTouchHurtsTheRealPlayer) {
  LegStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  HauntLeg& leg = st.leg();
  // This is the stage's own TRuvio rather than the recording player, so the touch has to pass
  // through the real damage handling. At 60 he is well inside the reach of 100.
  TRuvio& hero = st.s.stage.player({60.0f, 0.0f, 0.0f});
  hero.mStatus = TRuvio::kStatusWait;  // standing, free to be hurt
  const std::int32_t health = hero.mHealth;
  leg.touchRuvio();
  // Only a loss of health is required, so the test does not depend on how much a touch costs.
  EXPECT_LT(hero.mHealth, health);
}

TEST(HauntLeg, TheManagerSpreadsItsLegsOverMainOrLeavesThemWhereTheyAreLogged) {
  enum class Rails { kNoGroup, kNoMain, kMain };
  for (Rails rails : {Rails::kNoGroup, Rails::kNoMain, Rails::kMain}) {
    LegStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    // Stays empty for kNoGroup, so that case runs with no test rails at all, while kNoMain has a
    // group that lacks the wanted name. Both must end the same way. The scope is declared outside
    // the branches to keep the rails in place through initEnemyGroup and the checks.
    std::unique_ptr<walker_test::RailScope> scope;
    if (rails == Rails::kNoMain) {
      scope = std::make_unique<walker_test::RailScope>(
          std::vector<kvr::fixtures::RailSpec>{{"other", {walker_test::railNode(700, 700, {})}}});
    } else if (rails == Rails::kMain) {
      scope = std::make_unique<walker_test::RailScope>(std::vector<kvr::fixtures::RailSpec>{
          {"main", {walker_test::railNode(500, 0, {1}), walker_test::railNode(-500, 800, {0})}}});
    }
    // The legs start out of play at x 0, 10, 20 and 30, with y 50 and z -300. These distinct
    // places let the checks below tell a leg that was left alone from one that was moved to a
    // node.
    std::vector<HauntLeg*> legs;
    for (int i = 0; i < 4; ++i) legs.push_back(&st.leg({10.0f * static_cast<float>(i), 50.0f, -300.0f}, false));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    st.pool.manager.initEnemyGroup();
    const std::string log = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    for (int i = 0; i < 4; ++i) {
      const HauntLeg& leg = *legs[static_cast<std::size_t>(i)];
      EXPECT_TRUE(alive(leg)) << "leg " << i;
      EXPECT_NE(leg.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u) << "dropped onto its place, leg " << i;
      // Its foot's hit object goes with it (not left where the leg was made) until it is drawn.
      ASSERT_NE(leg.mHuntObject, nullptr);
      EXPECT_EQ(leg.mHuntObject->mPosition.x, leg.mPosition.x) << "leg " << i;
      EXPECT_EQ(leg.mHuntObject->mPosition.y, leg.mPosition.y) << "leg " << i;
      EXPECT_EQ(leg.mHuntObject->mPosition.z, leg.mPosition.z) << "leg " << i;
      // Either node is accepted for any leg, and several legs may share one, so the test does not
      // fix how the manager chooses. The height is the same for both: 0 from the node plus 5 gives
      // 5.
      if (rails == Rails::kMain) {
        const bool first = leg.mPosition.x == 500.0f && leg.mPosition.z == 0.0f;
        const bool second = leg.mPosition.x == -500.0f && leg.mPosition.z == 800.0f;
        EXPECT_TRUE(first || second) << "leg " << i << " at " << leg.mPosition.x << " " << leg.mPosition.z;
        EXPECT_EQ(leg.mPosition.y, 5.0f) << "a node raised by 5, leg " << i;
      } else {
        EXPECT_EQ(leg.mPosition.x, 10.0f * static_cast<float>(i)) << "leg " << i;
        EXPECT_EQ(leg.mPosition.y, 50.0f) << "leg " << i;
        EXPECT_EQ(leg.mPosition.z, -300.0f) << "leg " << i;
      }
    }
    // Without a usable "main" each of the four legs adds one report, giving 4; with it the count
    // stays 0. The log text is checked as well, so counting without printing would fail.
    EXPECT_EQ(st.pool.manager.mNoRailReports, rails == Rails::kMain ? 0 : 4);
    EXPECT_EQ(log.find("finds no rail \"main\"") != std::string::npos, rails != Rails::kMain) << log;
  }
}

TEST(HauntLeg, ColourPairsFollowTheIndexModuloEight) {
  struct Case {
    int index;
    GXColorS10 a, b;
  };
  // Index 8 wraps to 0 and must give the same pair as 0. Index 14 wraps to 14 - 8 = 6, which is
  // how the pair at 6 is covered. The others are below 8 and are used directly.
  const Case cases[] = {{0, {0, 0, 120, 255}, {0, 0, 250, 255}},     {8, {0, 0, 120, 255}, {0, 0, 250, 255}},
                        {5, {100, 200, 0, 255}, {150, 250, 0, 255}}, {7, {200, 100, 150, 255}, {250, 150, 200, 255}},
                        {1, {120, 0, 0, 255}, {250, 0, 0, 255}},     {14, {0, 100, 200, 255}, {0, 150, 250, 255}}};
  for (const Case& k : cases) {
    LegStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    HauntLeg& leg = st.leg();
    leg.applyColours(k.index);
    const GXColorS10 got[2] = {leg.mColourA, leg.mColourB};
    const GXColorS10 want[2] = {k.a, k.b};
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(got[c].r, want[c].r) << "leg " << k.index << " colour " << c;
      EXPECT_EQ(got[c].g, want[c].g) << "leg " << k.index << " colour " << c;
      EXPECT_EQ(got[c].b, want[c].b) << "leg " << k.index << " colour " << c;
      EXPECT_EQ(got[c].a, want[c].a) << "leg " << k.index << " colour " << c;
    }
  }
}

// Frames of the grab until it hands over (at most 400); the number of frames, -1 when it never did.
int legGrabFrames(HauntLeg& leg) {
  // Any nerve other than the grab ends the wait, including none at all, so a caller that wants to
  // see the following nerve must run another frame.
  return bombs_test::framesUntil(leg, 400, [&] { return nerveOf(leg) != HauntLegNerveGrab::get(); });
}

TEST(HauntLeg, ItHopsTwiceAtAnObjectAndTakesItWhenNearAndFree) {
  struct Case {
    const char* what;
    float movedTo;  // where the object is moved once the first hop is under way (0: it stays)
    bool heldByAnother;
    bool takes;
  };
  // The first hop lands at 80, where the object stood when the leg bumped into it. An object moved
  // to 300 is then 300 - 80 = 220 away and is missed, while one moved to 250 is 170 away and is
  // still taken, so the reach lies between those two distances.
  const Case cases[] = {{"near and free", 0.0f, false, true},
                        {"moved 220 from the landing", 300.0f, false, false},
                        {"moved 170 from the landing", 250.0f, false, true},
                        {"held by another", 0.0f, true, false}};
  for (const Case& k : cases) {
    LegStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    HauntLeg& leg = st.leg();
    bombs_test::frames(leg, 2);
    LegTestLoad load({80.0f, 0.0f, 0.0f});
    HauntLeg& other = st.leg({-800.0f, 0.0f, 0.0f});
    // The holder is set directly instead of through message 4. The load then refuses the leg's own
    // request, because it already has a holder.
    if (k.heldByAnother) load.mHolder = &other;
    // The call answers false but is also what starts the hunt: it stores the object as the target
    // and switches to the grab nerve, as the next two checks show.
    EXPECT_FALSE(leg.canBePushed(&load)) << "a leg is never pushed: " << k.what;
    EXPECT_EQ(nerveOf(leg), HauntLegNerveGrab::get()) << k.what;
    EXPECT_EQ(leg.mTarget, &load);
    // One frame runs before the object is moved, so the first hop is already aimed at the old
    // place. Moving it earlier would only shift the landing, and the distance cases would no
    // longer differ.
    bombs_test::frame(leg);
    if (k.movedTo != 0.0f) load.mPosition.x = k.movedTo;
    const int frames = legGrabFrames(leg);
    // Also rejects -1, the result when the grab never hands over, so the checks below run only
    // after a finished grab.
    ASSERT_GT(frames, 2) << "two hops: " << k.what;
    // The leg's flag and the load's holder are checked separately, since the two sides of the
    // carry must agree. In the case held by another, the holder is still the other leg.
    EXPECT_EQ(leg.mCarrying != 0, k.takes) << k.what;
    EXPECT_EQ(load.mHolder == &leg, k.takes) << k.what;
    EXPECT_EQ(leg.mKneeBend, 0.0f) << "straight again after landing: " << k.what;
    bombs_test::frame(leg);
    EXPECT_EQ(ranLast(leg), TMarchEnemyNerveGraphWander::get()) << "back to wandering: " << k.what;
    // A leg that carries something ignores what else it bumps into.
    LegTestLoad second({40.0f, 0.0f, 0.0f});
    // After a miss the leg is free, so the bump makes the second object its target. After a take
    // the old target must stay.
    leg.canBePushed(&second);
    EXPECT_EQ(leg.mTarget == &second, !k.takes) << k.what;
  }
}

TEST(HauntLeg, ItHuntsOnlyMapObjectsAndItems) {
  struct Case {
    std::uint32_t kind;
    bool hunts;
  };
  const Case cases[] = {{0x40000001u, true}, {0x2000000Eu, true}, {0x10000025u, false}, {0x80000001u, false}, {0u, false}};
  for (const Case& k : cases) {
    LegStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    HauntLeg& leg = st.leg();
    bombs_test::frame(leg);
    LegTestLoad load({50.0f, 0.0f, 0.0f});
    // Replaces the kind set by the constructor. The distance is 50 in every case, so only the kind
    // can decide whether the hunt starts.
    load.mActorKind = k.kind;
    leg.canBePushed(&load);
    EXPECT_EQ(nerveOf(leg) == HauntLegNerveGrab::get(), k.hunts) << std::hex << k.kind;
  }
}

TEST(HauntLeg, StompingTheFootDefeatsTheLegWhichLetsGoOfWhatItCarries) {
  LegStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  HauntLeg& leg = st.leg();
  bombs_test::frames(leg, 2);
  ASSERT_NE(leg.mHuntObject, nullptr);
  EXPECT_EQ(leg.mHuntObject->mActorKind, HauntLeg::kActorKind);
  EXPECT_EQ(leg.mHuntObject->mHitFlags & HitActor::kHitNoCheck, 0u) << "in the hit check while the leg plays";
  LegTestLoad load({80.0f, 0.0f, 0.0f});
  leg.canBePushed(&load);
  // The frame count is not needed here, as the assertion on the holder that follows fails if the
  // grab did not end in a take.
  legGrabFrames(leg);
  ASSERT_EQ(load.mHolder, &leg);
  // The foot answers each message differently: 15 is accepted and leaves the leg alive, 4 is
  // refused, so the foot cannot itself be picked up, and 0 is accepted and defeats the leg. The
  // stomp comes last because the earlier checks need a living leg.
  EXPECT_TRUE(leg.mHuntObject->receiveMessage(&st.player, 15)) << "water is taken";
  EXPECT_TRUE(alive(leg));
  EXPECT_FALSE(leg.mHuntObject->receiveMessage(&st.player, 4));
  EXPECT_TRUE(leg.mHuntObject->receiveMessage(&st.player, 0));
  bombs_test::frames(leg, 2);
  EXPECT_EQ(load.mHolder, nullptr) << "let go on defeat";
  // The load must have been told with message 6 that it is free. A null holder alone would not
  // show that the release came through a message.
  EXPECT_EQ(load.messages.back(), 6u);
  EXPECT_NE(leg.mHuntObject->mHitFlags & HitActor::kHitNoCheck, 0u);
  // The search gives -1 if the leg is still alive after 500 frames, so a result of 0 or more means
  // it left play in time.
  const int gone = bombs_test::framesUntil(leg, 500, [&] { return !alive(leg); });
  EXPECT_GE(gone, 0);
}

TEST(HauntLeg, TraceLogsTheHuntAndTheTake) {
  LegStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  HauntLeg& leg = st.leg();
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  bombs_test::frames(leg, 2);
  LegTestLoad load({80.0f, 0.0f, 0.0f});
  leg.canBePushed(&load);
  legGrabFrames(leg);
  // The grab has only ended at this point. This extra frame lets the next nerve start and write
  // the graph-wander line expected last.
  bombs_test::frame(leg);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // ハントレッグ in hex.
  const char* const order[] = {"nerve 836e83938367838c8362834f walk-start", "hunt 836e83938367838c8362834f at",
                               "nerve 836e83938367838c8362834f grab", "take 836e83938367838c8362834f at",
                               "nerve 836e83938367838c8362834f graph-wander"};
  enemy_trace::ExpectInOrder(out, order);
}

TEST(HauntLeg, FactoryMakesTheRealManagerWhichMakesItsLegs) {
  EXPECT_TRUE(categoryClassLanded("HauntLegManager"));
  std::unique_ptr<TNameRef> made(makeEnemyObject("HauntLegManager"));
  ASSERT_NE(dynamic_cast<HauntLegManager*>(made.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr);
  // The static cast relies on the assertion above, which leaves the test if the factory made
  // another class. The test owns the new leg and frees it before the manager, because it is
  // declared later.
  std::unique_ptr<TGenericEnemy> leg(static_cast<HauntLegManager*>(made.get())->createEnemy());
  ASSERT_NE(dynamic_cast<HauntLeg*>(leg.get()), nullptr);
  // These are the same name bytes that the trace test expects in hex.
  EXPECT_STREQ(leg->mName, "\x83\x6E\x83\x93\x83\x67\x83\x8C\x83\x62\x83\x4F");
}

// The manager from the stage's scene records, through the game's factory, on a stage without rails:
// the legs it makes stay where they were made, in play, each logged.
TEST(HauntLeg, ALoadedManagerOnAStageWithoutRailsLeavesItsLegsWhereTheyAre) {
  namespace fx = kvr::fixtures;
  fx::EnemyManagerBlockSpec manager;
  manager.type = "HauntLegManager";
  manager.name = "leg manager";
  manager.character = minor_test::kCharacter;
  // Room for exactly the three legs that createEnemies is asked for below.
  manager.capacity = 3;
  minor_test::MinorStageScene scene;
  scene.blocks = {fx::enemy_manager_block(manager)};
  scene.files = {{"hauntleg.bmd", fx::model::model_file(fx::model::material_row(1))}};
  minor_test::MinorStage s(2, 2, minor_test::terrain(), {}, {}, scene);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* own = s.stage.find<HauntLegManager>("leg manager");
  ASSERT_NE(own, nullptr) << s.stage.mReport;
  EXPECT_NE(dynamic_cast<TMarchEnemyParams*>(own->mParams), nullptr) << "the walker block";
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The capture starts after the scene has loaded, so the log holds only what making the legs
  // prints. Three legs without a rail give three reports, one for each.
  own->createEnemies(3);
  const std::string log = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(own->mCount, 3u);
  EXPECT_EQ(own->mNoRailReports, 3) << log;
  for (std::uint32_t i = 0; i < own->mCount; ++i) {
    // The manager stores its actors by a base type, so the cast also proves that it made real
    // legs.
    auto* leg = dynamic_cast<HauntLeg*>(own->mActors[i]);
    ASSERT_NE(leg, nullptr);
    EXPECT_TRUE(alive(*leg)) << "leg " << i;
    EXPECT_EQ(leg->mPosition.x, 0.0f) << "leg " << i;
    EXPECT_EQ(leg->mPosition.z, 0.0f) << "leg " << i;
    EXPECT_NE(leg->mAnmModel, nullptr) << "leg " << i;
  }
}

}  // namespace
