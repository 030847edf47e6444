// The nozzle pump over a synthetic stage with a recording player holding a pad: the pump step's
// trigger levels (20 neither pumps nor launches, 21 pumps, 19 lets go when released or swollen), the
// one token for the nozzle, the burst sound under the regional behaviour, the flight that bursts,
// the placed one's return home, the cannon's throw, and the factory rows.

#include <gtest/gtest.h>

#include <memory>

#include "Enemy/Rode.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "System/PlayerPad.h"
#include "port/region.h"
#include "tests/src/Enemy/bombs_stage.h"

namespace {

using family_test::alive;
using family_test::nerveOf;
using family_test::ranLast;

using RodePool = family_test::FamilyPool<RodeManager, RodeParams, Rode>;

const std::vector<std::int16_t> kRodeAnims = {20, 10, 10, 10, 10, 20, 30};

struct RodeStage : bombs_test::Stage {
  RodeStage() : bombs_test::Stage("rodetest", "rodeH.bmd", "rodeL.bmd", kRodeAnims, {0.0f, 0.0f, 0.0f}),
                pool(folder.character(), "/enemy/rodetest.prm") {
    player.setPad(&pad);
  }
  ~RodeStage() { player.setPad(nullptr); }
  // A Rode holding the nozzle (token taken), its pump nerve past its first step.
  Rode& pumping() {
    Rode& r = pool.make({0.0f, 0.0f, 100.0f});
    bombs_test::startNerve(r, RodeNervePump::get());
    bombs_test::frame(r);
    return r;
  }
  TPlayerPad pad{-1};
  RodePool pool;
};

struct PumpCase {
  float trigger;
  bool releasePressed;
  float startScale;
  bool swells;
  Rode::PumpResult result;
};

TEST(Rode, PumpStepByTriggerLevel) {
  const PumpCase cases[] = {
      {20.0f, false, 1.0f, false, Rode::PumpResult::kHold},    // exactly 20: neither
      {20.0f, true, 1.5f, false, Rode::PumpResult::kHold},     // not even released and swollen
      {21.0f, false, 1.0f, true, Rode::PumpResult::kHold},     // pumps
      {21.0f, true, 1.5f, true, Rode::PumpResult::kHold},      // pumping never launches
      {19.0f, false, 1.0f, false, Rode::PumpResult::kHold},    // neither released nor swollen
      {19.0f, true, 1.0f, false, Rode::PumpResult::kLaunch},   // released
      {19.0f, false, 1.5f, false, Rode::PumpResult::kLaunch},  // swollen past the limit
      {0.0f, false, 1.1f, false, Rode::PumpResult::kHold},     // below the limit after the shrink
  };
  for (const PumpCase& k : cases) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Rode& r = st.pool.make({0.0f, 0.0f, 100.0f});
    r.mWaterScale = k.startScale;
    st.pad.mTriggers[1] = k.trigger;
    st.pad.mActionsStarted = k.releasePressed ? Rode::kReleaseAction : 0u;
    const Rode::PumpResult got = r.pumpStep();
    const std::string what = "trigger " + std::to_string(k.trigger) + (k.releasePressed ? " released" : "") +
                             " scale " + std::to_string(k.startScale);
    EXPECT_EQ(got, k.result) << what;
    EXPECT_EQ(r.mPumping != 0, k.swells) << what;
    if (k.swells) {
      // 1.0 + 21 x 0.0001, then the shrink of 0.99 while between 1 and 1.9.
      const float grown = std::min(k.startScale + 21.0f * 0.0001f, 2.0f);
      EXPECT_FLOAT_EQ(r.mWaterScale, grown < 1.9f ? grown * 0.99f : grown) << what;
      EXPECT_FLOAT_EQ(r.mSwellFrame, 30.0f * grown / 2.0f) << what;
    }
  }
}

TEST(Rode, OneRodeHoldsTheTokenAndASecondGoesBackToWandering) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& first = st.pumping();
  EXPECT_EQ(st.pool.manager.mToken, 0);
  EXPECT_EQ(first.mHoldsNozzle, 1);
  EXPECT_EQ(nerveOf(first), RodeNervePump::get());
  Rode& second = st.pool.make({0.0f, 0.0f, -100.0f});
  bombs_test::startNerve(second, RodeNerveApproach::get());
  second.touchRuvio();
  EXPECT_EQ(nerveOf(second), RodeNerveApproach::get()) << "no pump without the token";
  bombs_test::startNerve(second, RodeNervePump::get());
  bombs_test::frame(second);
  EXPECT_EQ(second.mHoldsNozzle, 0);
  EXPECT_NE(nerveOf(second), RodeNervePump::get());
  EXPECT_EQ(st.pool.manager.mToken, 0) << "still the first one's";
  // Killed, the holder gives it back; the second may take it then.
  first.kill();
  EXPECT_EQ(st.pool.manager.mToken, 1);
  bombs_test::startNerve(second, RodeNerveApproach::get());
  second.touchRuvio();
  EXPECT_EQ(nerveOf(second), RodeNervePump::get());
}

TEST(Rode, ReleasedItFliesLandsAndBurstsWithTheSoundOnlyOutsideJapaneseBehaviour) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& r = st.pumping();
  st.pad.mTriggers[1] = 0.0f;
  st.pad.mActionsStarted = Rode::kReleaseAction;
  bombs_test::frame(r);
  st.pad.mActionsStarted = 0;
  EXPECT_EQ(ranLast(r), RodeNervePump::get());
  const int burstAt = bombs_test::framesUntil(r, 400, [&] { return nerveOf(r) == RodeNerveBurst::get(); });
  ASSERT_GE(burstAt, 0) << "it bursts: on landing or after its longest flight";
  EXPECT_EQ(st.pool.manager.mToken, 1) << "given back in flight";
  bombs_test::frames(r, 2);
  EXPECT_EQ(r.mBurstSounds, port::game_behaviour() != 0 ? 1 : 0) << "behaviour " << port::game_behaviour();
  bombs_test::frames(r, 80);
  EXPECT_FALSE(alive(r));
}

TEST(Rode, APlacedRodeHangsAtHomeAndComesBackAfterADefeat) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& r = st.pool.make({0.0f, 0.0f, 300.0f}, false);
  r.mHome = {50.0f, 200.0f, 300.0f};
  r.mPlacedInScene = 1;
  st.pool.manager.mCount = 0;
  st.pool.manager.mActors[st.pool.manager.mCount++] = &r;
  r.reset();
  EXPECT_EQ(r.mPosition.y, 200.0f);
  bombs_test::frame(r);
  EXPECT_EQ(ranLast(r), RodeNerveHang::get());
  r.mLiveFlag |= TLiveActor::LIVE_DEAD;
  r.mPosition = {0.0f, 0.0f, 0.0f};
  TGfxContext context;
  st.pool.manager.perform(0x1, context);
  EXPECT_EQ(r.mPosition.x, 50.0f) << "reset at home in the manager's next movement pass";
  EXPECT_EQ(r.getSpine()->getDefaultNerve(), RodeNerveHang::get());
}

TEST(Rode, ThrownByTheCannonItWandersOnceLandedAfterThirtyFrames) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& r = st.pool.make({0.0f, 0.0f, 500.0f});
  r.setThrown();
  EXPECT_EQ(r.getSpine()->getDefaultNerve(), RodeNerveThrown::get());
  const int wanderAt = bombs_test::framesUntil(r, 200, [&] { return ranLast(r) != RodeNerveThrown::get(); });
  EXPECT_GE(wanderAt, Rode::kThrownFrames);
}

TEST(Rode, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"RodeManager", "Rode"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> rode(makeLandedClass("Rode", "made"));
  EXPECT_NE(dynamic_cast<Rode*>(rode.get()), nullptr);
}

}  // namespace
