// The nozzle pump over a synthetic stage with a recording player holding a pad: the pump step's
// trigger levels (20 neither pumps nor launches, 21 pumps, 19 lets go when released or swollen), the
// one token for the nozzle, the burst sound under the regional behaviour, the flight that bursts,
// the placed one's return home, the cannon's throw, and the factory rows; then its mouth hit body
// (in and out of the hit checks, by the regional behaviour on a kill, its messages and what it
// meets), the flight's limit and bursts, fall-outs, the hop step and spin, touches, water hits,
// attacks and pushes, the search delay, the burst's fountain, the place on the nozzle's muzzle and
// a zero largest swelling.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Enemy/Rode.h"
#include "Player/ModelWater.h"
#include "Player/WaterGun.h"
#include "Z3D/Z3DModelInstance.h"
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

// The base builds the folder and the player before the members here, which is why the pool can
// take its character from `folder`. The pad is a member of this struct, so the player can hold it
// only while the struct lives.
struct RodeStage : bombs_test::Stage {
  // The archive stores its names in lower case (lookups fold the case).
  RodeStage() : bombs_test::Stage("rodetest", "rodeh.bmd", "rodel.bmd", kRodeAnims, {0.0f, 0.0f, 0.0f}),
                pool(folder.character(), "/enemy/rodetest.prm") {
    player.setPad(&pad);
  }
  // Members die before the base that holds the player, so the player has to let go of the pad
  // here. Otherwise he would keep a pointer to a destroyed pad while the base is torn down.
  ~RodeStage() { player.setPad(nullptr); }
  // A Rode holding the nozzle (token taken), its pump nerve past its first step.
  Rode& pumping() {
    Rode& r = pool.make({0.0f, 0.0f, 100.0f});
    // The nerve is started directly instead of through a touch. The single frame that follows lets
    // the pump nerve claim the manager's token, so callers start with `mToken` at 0 and the nozzle
    // held.
    bombs_test::startNerve(r, RodeNervePump::get());
    bombs_test::frame(r);
    return r;
  }
  // A Rode placed by the scene with its home at (50, 200, 300), its manager's only one, reset.
  Rode& placedAtHome() {
    Rode& r = pool.make({0.0f, 0.0f, 300.0f}, false);
    // Home and the placed mark must be set before `reset`, which reads them to choose the position
    // and the default nerve. The Rode is made at height 0 and stands at 200 after the reset.
    r.mHome = {50.0f, 200.0f, 300.0f};
    r.mPlacedInScene = 1;
    // Emptying the count and refilling slot 0 leaves this Rode as the one actor that the manager's
    // passes go through.
    pool.manager.mCount = 0;
    pool.manager.mActors[pool.manager.mCount++] = &r;
    r.reset();
    return r;
  }
  TPlayerPad pad{-1};
  RodePool pool;
};

// One call of the pump step: `trigger` goes into the pad's slot 1, `startScale` is the swelling
// before the step, and `swells` is compared with `mPumping` afterwards.
struct PumpCase {
  float trigger;
  bool releasePressed;
  float startScale;
  bool swells;
  Rode::PumpResult result;
};

// `pumpStep` is called directly, with no nerve and no token, so the table checks just its
// decision. The rows sit on both sides of the dead zone at 20. They also bracket the swelling
// limit: with the trigger at 0, 1.1 holds on, while 1.5 at 19 lets go without a release.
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
      // Both pumping rows stay under 1.9 and so are shrunk in the same step: 1.0 grows to 1.0021
      // and ends at 0.992079, and 1.5 grows to 1.5021 and ends at 1.487079.
      EXPECT_FLOAT_EQ(r.mWaterScale, grown < 1.9f ? grown * 0.99f : grown) << what;
      // The animation frame is taken from the swelling before the shrink. Starting at 1.0 it is 30
      // x 1.0021 / 2 = 15.0315, not the 14.88 that the shrunk value would give.
      EXPECT_FLOAT_EQ(r.mSwellFrame, 30.0f * grown / 2.0f) << what;
    }
  }
}

// The token is checked in two places, and both are covered. A touch must not start the pump while
// the token is out, and a pump nerve entered without the token must leave by itself.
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
  // Forcing the nerve skips the check made on touch, so this frame shows that the pump nerve tests
  // the token on its own account.
  bombs_test::startNerve(second, RodeNervePump::get());
  bombs_test::frame(second);
  EXPECT_EQ(second.mHoldsNozzle, 0);
  EXPECT_NE(nerveOf(second), RodeNervePump::get());
  EXPECT_EQ(st.pool.manager.mToken, 0) << "still the first one's";
  // Killed, the holder gives it back; the second may take it then.
  first.kill();
  // No frame runs between the kill and this check: `kill` itself returns the token, without
  // waiting for the die nerve to end.
  EXPECT_EQ(st.pool.manager.mToken, 1);
  bombs_test::startNerve(second, RodeNerveApproach::get());
  second.touchRuvio();
  EXPECT_EQ(nerveOf(second), RodeNervePump::get());
}

TEST(Rode, ReleasedItFliesLandsAndBurstsWithTheSoundOnlyOutsideJapaneseBehaviour) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& r = st.pumping();
  // Letting go needs a trigger below 20 as well as the release action. At exactly 20 the action
  // would be ignored.
  st.pad.mTriggers[1] = 0.0f;
  st.pad.mActionsStarted = Rode::kReleaseAction;
  bombs_test::frame(r);
  st.pad.mActionsStarted = 0;
  // The launch is decided inside the pump nerve, so that nerve is still the one that ran in this
  // frame. The flight's first step comes in the next frame.
  EXPECT_EQ(ranLast(r), RodeNervePump::get());
  // `framesUntil` gives a negative number when the condition is not met within the 400 frames,
  // which the assertion below turns into a failure.
  const int burstAt = bombs_test::framesUntil(r, 400, [&] { return nerveOf(r) == RodeNerveBurst::get(); });
  ASSERT_GE(burstAt, 0) << "it bursts: on landing or after its longest flight";
  EXPECT_EQ(st.pool.manager.mToken, 1) << "given back in flight";
  // The wait above ends as soon as the burst is the current nerve, so these frames let it run
  // before its sound count is read.
  bombs_test::frames(r, 2);
  EXPECT_EQ(r.mBurstSounds, port::game_behaviour() != 0 ? 1 : 0) << "behaviour " << port::game_behaviour();
  bombs_test::frames(r, 80);
  EXPECT_FALSE(alive(r));
}

TEST(Rode, APlacedRodeHangsAtHomeAndComesBackAfterADefeat) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& r = st.placedAtHome();
  EXPECT_EQ(r.mPosition.y, 200.0f);
  bombs_test::frame(r);
  EXPECT_EQ(ranLast(r), RodeNerveHang::get());
  // Setting the flag by hand skips the kill and its nerve, leaving a Rode that is simply dead.
  // Moving it to the origin makes the return home visible in x, from 0 to 50.
  r.mLiveFlag |= TLiveActor::LIVE_DEAD;
  r.mPosition = {0.0f, 0.0f, 0.0f};
  TGfxContext context;
  st.pool.manager.perform(0x1, context);
  EXPECT_EQ(r.mPosition.x, 50.0f) << "reset at home in the manager's next movement pass";
  EXPECT_EQ(r.getSpine()->getDefaultNerve(), RodeNerveHang::get());
}

// The check gives a lower bound only: it may wander later than `kThrownFrames`, depending on when
// it lands. A negative result, when the thrown nerve outlasts 200 frames, fails the same
// comparison.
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

namespace {

using family_test::alive;
using family_test::nerveOf;
using family_test::ranLast;

// The flag is an opt-out, so a cleared bit means that the actor takes part in the hit checks.
bool inChecks(const HitActor& a) { return (a.mHitFlags & HitActor::kHitNoCheck) == 0; }

// The one actor the hit body meets in the next pass.
void bodyTouching(RodeCollision& body, HitActor* other) {
  // Slot 0 is overwritten and the count set to 1, so entries left from an earlier pass are not
  // read.
  body.mHitList[0] = other;
  body.mHitCount = 1;
}

// A Rode that keeps every message its hit body passes on.
class SpyRode : public Rode {
public:
  // This replaces the Rode's own handling, so a recorded message changes no nerve. Answering true
  // also makes it an actor that takes message 0, which the tests with a flying Rode need in order
  // to see the burst.
  bool receiveMessage(HitActor* sender, std::uint32_t message) override {
    mMessages.push_back(message);
    (void)sender;
    return true;
  }
  std::vector<std::uint32_t> mMessages;
};

// A Rode let go of the nozzle high over the floor (no ground below 30, no wall near), at the end of
// its launch frame; its flight starts in the next frame.
Rode& launchedHigh(RodeStage& st, const Vec& at = {0.0f, 500.0f, 100.0f}) {
  // The position is set after `pumping`, since holding the nozzle places the Rode by itself. The
  // release action is cleared after one frame, so it counts as a fresh press in the launch frame
  // alone.
  Rode& r = st.pumping();
  r.mPosition = at;
  r.mVelocity = {0.0f, 0.0f, 0.0f};
  st.pad.mTriggers[1] = 0.0f;
  st.pad.mActionsStarted = Rode::kReleaseAction;
  bombs_test::frame(r);
  st.pad.mActionsStarted = 0;
  return r;
}

// The two regional behaviours differ only in whether `kill` takes the mouth's hit body out of the
// checks. The killed flag and the returned token are expected under both.
TEST(RodeParts, AKilledRodesHitBodyStaysInTheChecksOnlyUnderJapaneseBehaviour) {
  const bool japan = port::game_behaviour() == port::kBehaviourJapan;
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& r = launchedHigh(st);
  ASSERT_NE(r.mCollision, nullptr);
  ASSERT_TRUE(inChecks(*r.mCollision)) << "the launch puts the hit body in the checks";
  r.kill();
  EXPECT_NE(r.mLiveFlag & TLiveActor::LIVE_KILLED, 0u);
  EXPECT_EQ(inChecks(*r.mCollision), japan) << "behaviour " << port::game_behaviour();
  EXPECT_EQ(st.pool.manager.mToken, 1);
}

TEST(RodeParts, OutOfTheChecksWithTheNozzleBackInFromTheSixthFlightFrame) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& fresh = st.pool.make({0.0f, 0.0f, -300.0f});
  ASSERT_NE(fresh.mCollision, nullptr);
  EXPECT_FALSE(inChecks(*fresh.mCollision)) << "the hit body starts out of the checks";
  EXPECT_EQ(fresh.mCollision->mActorKind, Rode::kActorKind);
  // Masking with `kFlags` asks that all of those bits are set and allows others beside them, such
  // as the one that keeps the body out of the checks.
  EXPECT_EQ(fresh.mCollision->mHitFlags & RodeCollision::kFlags, RodeCollision::kFlags);

  // The Rode and its mouth's hit body go in and out of the checks separately. Taking the nozzle
  // removes both, the launch brings back the hit body at once, and the Rode itself follows in the
  // sixth flight frame.
  Rode& r = st.pumping();
  EXPECT_FALSE(inChecks(r)) << "taking the nozzle leaves the checks";
  EXPECT_FALSE(inChecks(*r.mCollision));
  r.mPosition = {0.0f, 500.0f, 100.0f};
  r.mVelocity = {0.0f, 0.0f, 0.0f};
  st.pad.mActionsStarted = Rode::kReleaseAction;
  bombs_test::frame(r);
  st.pad.mActionsStarted = 0;
  EXPECT_FALSE(inChecks(r)) << "launched, still out";
  EXPECT_TRUE(inChecks(*r.mCollision)) << "launched, the hit body in";
  // Eight frames cover both sides of the switch: frames 1 to 5 must find the Rode out of the
  // checks, and 6 to 8 must find it in. The nerve is asserted each time, so an early burst can't
  // pass for a flight.
  for (int flightFrame = 1; flightFrame <= 8; ++flightFrame) {
    bombs_test::frame(r);
    ASSERT_EQ(ranLast(r), RodeNerveFly::get()) << "flight frame " << flightFrame;
    EXPECT_EQ(inChecks(r), flightFrame >= 6) << "flight frame " << flightFrame;
    EXPECT_TRUE(inChecks(*r.mCollision)) << "flight frame " << flightFrame;
  }
}

TEST(RodeParts, TheHitBodyIgnoresMessagesWhileItsOwnerFliesAndPassesThemOtherwise) {
  struct Case {
    const TNerveBase* nerve;
    bool passes;
  };
  const Case cases[] = {
      {RodeNerveFly::get(), false},
      {RodeNervePump::get(), true},
      {RodeNerveHang::get(), true},
      {RodeNerveBurst::get(), true},
      {TMarchEnemyNerveGraphWander::get(), true},
  };
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // The spies have a manager and a parameter block of their own but share the stage's character
  // folder, so the spy does not touch the stage's token.
  family_test::FamilyPool<RodeManager, RodeParams, SpyRode> spies(st.folder.character(), "/enemy/rodespy.prm");
  SpyRode& r = spies.make({0.0f, 0.0f, 300.0f});
  ASSERT_NE(r.mCollision, nullptr);
  for (const Case& k : cases) {
    // The hit body looks at its owner's current nerve when the message arrives, so one spy can
    // serve all rows as long as its record is cleared between them.
    bombs_test::startNerve(r, k.nerve);
    r.mMessages.clear();
    const bool answer = r.mCollision->receiveMessage(&st.player, 14);
    EXPECT_EQ(answer, k.passes);
    EXPECT_EQ(r.mMessages, k.passes ? std::vector<std::uint32_t>{14} : std::vector<std::uint32_t>{});
  }
  // With no owner there is nobody to pass a message to, and the answer must be false without a
  // null pointer being followed.
  RodeCollision orphan(nullptr);
  EXPECT_FALSE(orphan.receiveMessage(&st.player, 14));
}

TEST(RodeParts, APlacedRodeIsResetAtHomeInTheFirstMovementPassAfterItsDefeat) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& r = st.placedAtHome();
  bombs_test::frames(r, 3);
  r.kill();
  ASSERT_GE(bombs_test::framesUntil(r, 400, [&] { return !alive(r); }), 0) << "defeated";
  // Moved away from home after the defeat, so that a position of 50 later can come only from the
  // reset.
  r.mPosition = {-200.0f, 0.0f, 0.0f};
  TGfxContext context;
  // Pass bit 0x2 has no movement in it. The return home belongs to the movement pass, bit 0x1, so
  // here the Rode must stay dead where it lies.
  st.pool.manager.perform(0x2, context);
  EXPECT_FALSE(alive(r)) << "a pass without movement leaves it";
  EXPECT_EQ(r.mPosition.x, -200.0f);
  st.pool.manager.perform(0x1, context);
  EXPECT_TRUE(alive(r)) << "back at once";
  EXPECT_EQ(r.mPosition.x, 50.0f);
  EXPECT_EQ(r.mPosition.y, 200.0f);
  EXPECT_NE(r.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u) << "it hovers";
  EXPECT_FALSE(inChecks(*r.mCollision));
  EXPECT_EQ(ranLast(r), RodeNerveHang::get());
}

TEST(RodeParts, AFlightLongerThanItsLimitBurstsInTheAir) {
  for (const std::int32_t limit : {20, 45}) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    // The limit is set on the shared parameter block before the flight starts, and two values are
    // tried so that a fixed flight time could not pass both.
    st.pool.params().mSLFlyLimitTime.set(limit);
    Rode& r = launchedHigh(st);
    int flown = 0;
    while (flown < 400) {
      bombs_test::frame(r);
      // The frame that ran another nerve is not counted, so `flown` is the number of flight steps
      // alone. With a limit of 20 these are steps 0 to 21, which makes 22.
      if (ranLast(r) != RodeNerveFly::get()) break;
      ++flown;
    }
    // Steps 0 .. limit + 1 run; the last of them hands over to the burst.
    EXPECT_EQ(flown, limit + 2) << "limit " << limit;
    EXPECT_EQ(ranLast(r), RodeNerveBurst::get()) << "limit " << limit;
    EXPECT_GT(r.mPosition.y, 400.0f) << "in the air, limit " << limit;
  }
}

TEST(RodeParts, FlightBurstsLowSlowOrOnAWall) {
  struct Case {
    const char* what;
    Vec at;
    std::int16_t facing;  // the player's: the nozzle's direction without a muzzle
    float waterScale;     // the launch speed: waterScale / 2 x 10
    bool bursts;
  };
  // Each row differs from the first in what it is testing. A swelling of 1.0 launches at 5, and
  // 0.19 at 0.95, just under the least speed across. A facing of 16384 is a quarter turn, so that
  // flight moves along x alone and shows that the speed is measured over x and z together.
  const Case cases[] = {
      {"high and fast", {0.0f, 500.0f, 100.0f}, 0, 1.0f, false},
      {"29 over the floor", {0.0f, 29.0f, 100.0f}, 0, 1.0f, true},
      {"31 over the floor", {0.0f, 31.0f, 100.0f}, 0, 1.0f, false},
      {"slower than 1 across", {0.0f, 500.0f, 100.0f}, 0, 0.19f, true},
      {"fast in x only", {0.0f, 500.0f, 100.0f}, 16384, 1.0f, false},
      {"into the wall", {-995.0f, 500.0f, 100.0f}, -16384, 1.0f, true},
      {"away from the wall", {-700.0f, 500.0f, 100.0f}, 16384, 1.0f, false},
  };
  for (const Case& k : cases) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.player.mFacing = k.facing;
    Rode& r = st.pool.make(k.at);
    r.mWaterScale = k.waterScale;
    // The flight's first step sets the speed from the swelling and the facing. Clearing the
    // velocity first makes sure that nothing else adds to it in the single frame that is judged.
    r.mVelocity = {0.0f, 0.0f, 0.0f};
    bombs_test::startNerve(r, RodeNerveFly::get());
    bombs_test::frame(r);
    EXPECT_EQ(nerveOf(r) == RodeNerveBurst::get(), k.bursts) << k.what;
  }
}

TEST(RodeParts, FallingOutBurstsOnWaterKindsAndOutsideTheMap) {
  struct Case {
    std::uint16_t kind;
    std::uint32_t flags;  // live flags set besides
    float x;
    bool bursts;
  };
  // The kinds are tested at their edges: 256 and 261 burst while 255 and 262 do not, and 2048 and
  // 16644 burst while the numbers just below them do not. Being airborne or without a ground check
  // switches off the test of the kind, but not the one for leaving the map.
  const Case cases[] = {
      {256, 0, 0.0f, true},     {258, 0, 0.0f, true},      {261, 0, 0.0f, true},     {2048, 0, 0.0f, true},
      {16644, 0, 0.0f, true},   {255, 0, 0.0f, false},     {262, 0, 0.0f, false},    {2047, 0, 0.0f, false},
      {16643, 0, 0.0f, false},  {0, 0, 0.0f, false},
      {256, TLiveActor::LIVE_AIRBORNE, 0.0f, false},       {256, TLiveActor::LIVE_NO_GROUND_CHECK, 0.0f, false},
      {0, 0, 90000.0f, true},   {0, TLiveActor::LIVE_AIRBORNE | TLiveActor::LIVE_NO_GROUND_CHECK, -90000.0f, true},
  };
  for (const Case& k : cases) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Rode& r = st.pool.make({k.x, 0.0f, 100.0f});
    bombs_test::startNerve(r, TMarchEnemyNerveGraphWander::get());
    TCollisionTriangle ground;
    ground.mKind = k.kind;
    r.mGroundPoly = &ground;
    // `make` may have left either flag set, so both are cleared before the row's own are added.
    // One left over would suppress the test of the kind.
    r.mLiveFlag &= ~(TLiveActor::LIVE_AIRBORNE | TLiveActor::LIVE_NO_GROUND_CHECK);
    r.mLiveFlag |= k.flags;
    r.mHitPoints = 3;
    const std::string what = "kind " + std::to_string(k.kind) + " flags " + std::to_string(k.flags) + " x " +
                             std::to_string(k.x);
    // Called directly and not through a frame, so no ground search can replace the triangle set
    // above.
    r.checkFallOut();
    EXPECT_EQ(nerveOf(r) == RodeNerveBurst::get(), k.bursts) << what;
    const std::uint32_t noReward = TGenericEnemy::regionalLiveFlag(0x40000);
    EXPECT_EQ((r.mLiveFlag & noReward) != 0, k.bursts) << what;
    // A fall-out lowers the hit points to 1. This also serves as a marker below: they are put back
    // to 3, and a second call that leaves them at 3 has done nothing.
    EXPECT_EQ(r.mHitPoints, k.bursts ? 1 : 3) << what;
    if (k.bursts) {
      EXPECT_EQ(r.getSpine()->getStackCount(), 1) << "the default nerve below it, " << what;
      r.mHitPoints = 3;
      r.checkFallOut();
      EXPECT_EQ(r.mHitPoints, 3) << "already bursting, " << what;
    }
    // `ground` is a local that dies before the stage does. The Rode must point at the shared
    // no-ground triangle again, or it would keep a dangling pointer.
    r.mGroundPoly = getNoGroundTriangle();
  }
}

TEST(RodeParts, TheHopStepsLengthAndScatterAndTheSpin) {
  struct Case {
    const TNerveBase* nerve;
    float length;  // the parameter it uses
    float speed;
    float gravity;
    float scatter;  // either way across
  };
  RodeStage probe;
  ASSERT_TRUE(probe.ok()) << probe.s.stage.mReport;
  RodeParams& p = probe.pool.params();
  p.mSLMoveDist.set(150.0f);
  p.mSLMoveJumpSp.set(8.0f);
  p.mSLMoveGravity.set(0.3f);
  p.mSLAttackDist.set(70.0f);
  p.mSLAttackJumpSp.set(12.0f);
  p.mSLAttackGravity.set(0.6f);
  // Wandering and going to the rail share the move parameters, the latter with 1.2 times the jump
  // speed, here 9.6. Approaching uses the attack parameters and scatters ten times as far.
  const Case cases[] = {
      {TMarchEnemyNerveGraphWander::get(), 150.0f, 8.0f, 0.3f, 20.0f},
      {TMarchEnemyNerveGoToRail::get(), 150.0f, 8.0f * 1.2f, 0.3f, 20.0f},
      {RodeNerveApproach::get(), 70.0f, 12.0f, 0.6f, 200.0f},
  };
  const Vec start = {100.0f, 0.0f, 100.0f};
  for (const Case& k : cases) {
    for (const std::uint32_t seed : {7u, 99u}) {
      Rode& r = probe.pool.make(start);
      r.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
      // The target lies straight ahead in +z and much farther than one hop, so the unscattered hop
      // is the bare length along z: from 100 to 250 when wandering.
      r.setWalkTarget({100.0f, 0.0f, 1100.0f});
      bombs_test::startNerve(r, k.nerve);
      port::game_srand(seed);
      // The expected scatter is drawn from the game's own generator, x first and then z, and the
      // seed is then set again so that the hop gets the same two numbers. Another draw in the hop
      // before these, or the two in the other order, would break the match. Each draw is mapped to
      // between -1 and 1 before it is scaled.
      const float sx = (static_cast<float>(port::game_rand()) / 32768.0f * 2.0f - 1.0f) * k.scatter;
      const float sz = (static_cast<float>(port::game_rand()) / 32768.0f * 2.0f - 1.0f) * k.scatter;
      port::game_srand(seed);
      r.walkByKind(1, 1.0f);
      const float to[3] = {start.x + sx, start.y, start.z + k.length + sz};
      const float from[3] = {start.x, start.y, start.z};
      float v[3];
      calcJumpVelocity(to, from, k.speed, k.gravity, TLiveActor::kMaxFallSpeed, v);
      EXPECT_FLOAT_EQ(r.mVelocity.x, v[0]) << "seed " << seed;
      EXPECT_FLOAT_EQ(r.mVelocity.y, v[1]) << "seed " << seed;
      EXPECT_FLOAT_EQ(r.mVelocity.z, v[2]) << "seed " << seed;
      EXPECT_FLOAT_EQ(r.mPosition.y, 2.0f) << "lifted off";
      EXPECT_NE(r.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
      if (k.nerve == TMarchEnemyNerveGraphWander::get()) {
        EXPECT_FLOAT_EQ(r.mWalkTargetPoint.z, to[2]) << "the hop's end becomes the walk target";
        EXPECT_FLOAT_EQ(r.mWalkTargetPoint.x, to[0]);
      }
    }
  }

  struct SpinCase {
    const TNerveBase* nerve;
    float from;
    float vy;  // airborne with this vertical speed; 0: on the ground
    float spin;
    float lift;  // the extra vertical move of the airborne step
  };
  // Wandering turns by 1 a step and approaching by 3. The angle wraps only past 360: 359 + 1 stays
  // 360, while 359.5 + 1 becomes 0.5 and 359 + 3 becomes 2. On the ground the lift is the 2 of the
  // take-off. In the air, a climb of 4 adds 2, a fall of 3 takes off 0.6, and a speed of 1 either
  // way adds nothing.
  const SpinCase spins[] = {
      {TMarchEnemyNerveGraphWander::get(), 10.0f, 0.0f, 11.0f, 2.0f},
      {RodeNerveApproach::get(), 10.0f, 0.0f, 13.0f, 2.0f},
      {TMarchEnemyNerveGraphWander::get(), 359.0f, 4.0f, 360.0f, 2.0f},
      {TMarchEnemyNerveGraphWander::get(), 359.5f, 4.0f, 0.5f, 2.0f},
      {RodeNerveApproach::get(), 359.0f, -3.0f, 2.0f, -0.6f},
      {RodeNerveApproach::get(), 100.0f, 1.0f, 103.0f, 0.0f},
      {RodeNerveApproach::get(), 100.0f, -1.0f, 103.0f, 0.0f},
  };
  for (const SpinCase& k : spins) {
    Rode& r = probe.pool.make(start);
    bombs_test::startNerve(r, k.nerve);
    r.mSpinAngle = k.from;
    r.mVelocity = {0.0f, k.vy, 0.0f};
    if (k.vy != 0.0f) r.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    else r.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
    const float y = r.mPosition.y;
    r.walkByKind(1, 1.0f);
    EXPECT_FLOAT_EQ(r.mSpinAngle, k.spin) << "from " << k.from << " vy " << k.vy;
    EXPECT_NEAR(r.mPosition.y - y, k.lift, 1e-4f) << "from " << k.from << " vy " << k.vy;
  }
}

// The model shown follows the state: the hold model while on the nozzle, the low one after a
// reset. The manager's maker must also give a complete Rode without the pool's help.
TEST(RodeParts, BothModelsAndTheManagersMakerAreWhole) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Rode& r = st.pumping();
  ASSERT_NE(r.mModelLow, nullptr);
  ASSERT_NE(r.mModelHold, nullptr);
  EXPECT_EQ(r.mAnmModel, r.mModelHold) << "holding";
  r.kill();
  r.reset();
  EXPECT_EQ(r.mAnmModel, r.mModelLow);
  std::unique_ptr<TGenericEnemy> made(st.pool.manager.createEnemy());
  ASSERT_NE(dynamic_cast<Rode*>(made.get()), nullptr);
  EXPECT_TRUE(made->isWhole());
}

TEST(RodeParts, TouchingThePlayerPumpsAttacksOrDoesNothingByNerve) {
  struct Case {
    const TNerveBase* nerve;
    bool tokenFree;
    const TNerveBase* after;  // the current nerve after the touch
    bool attacks;             // the contact message and the push away
  };
  // Approaching and hanging take the nozzle if the token is free. The two walking nerves attack
  // even when it is free, and in flight or thrown by the cannon a touch does nothing.
  const Case cases[] = {
      {RodeNerveApproach::get(), true, RodeNervePump::get(), false},
      {RodeNerveHang::get(), true, RodeNervePump::get(), false},
      {RodeNerveApproach::get(), false, RodeNerveApproach::get(), false},
      {TMarchEnemyNerveGraphWander::get(), true, TMarchEnemyNerveGraphWander::get(), true},
      {TMarchEnemyNerveGoToRail::get(), true, TMarchEnemyNerveGoToRail::get(), true},
      {RodeNerveFly::get(), true, RodeNerveFly::get(), false},
      {RodeNerveThrown::get(), true, RodeNerveThrown::get(), false},
  };
  for (const Case& k : cases) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Rode& r = st.pool.make({0.0f, 0.0f, 100.0f});
    // The token is written directly, which stands for another holder without a second Rode in the
    // stage.
    st.pool.manager.mToken = k.tokenFree ? 1 : 0;
    bombs_test::startNerve(r, k.nerve);
    r.mFrameMove = {0.0f, 0.0f, 0.0f};
    st.player.clearMessages();
    r.touchRuvio();
    EXPECT_EQ(nerveOf(r), k.after);
    EXPECT_EQ(!st.player.mMessages.empty(), k.attacks);
    // The push is the scaled body radius, straight away from the player. He is at the origin and
    // the Rode at z = 100, so all of it goes into +z.
    const float push = r.mBodyScale * r.mBodyRadius;
    EXPECT_FLOAT_EQ(r.mFrameMove.z, k.attacks ? push : 0.0f) << "away from the player at the origin";
  }
}

TEST(RodeParts, WaterHitsByState) {
  enum class Want { kNothing, kTimerCleared, kBlownAway, kFrozen };
  struct Case {
    const TNerveBase* nerve;
    bool airborne;
    Want want;
  };
  // The nerve is looked at before the airborne flag: a flying Rode ignores water although it is
  // airborne. Among the walking and approaching nerves the flag then decides between being blown
  // away and freezing.
  const Case cases[] = {
      {RodeNerveFly::get(), true, Want::kNothing},
      {RodeNerveBurst::get(), false, Want::kNothing},
      {TMinorEnemyNerveDie::get(), false, Want::kNothing},
      {RodeNervePump::get(), false, Want::kTimerCleared},
      {TMarchEnemyNerveGraphWander::get(), true, Want::kBlownAway},
      {RodeNerveApproach::get(), true, Want::kBlownAway},
      {TMarchEnemyNerveGraphWander::get(), false, Want::kFrozen},
      {TMinorEnemyNerveFreeze::get(), false, Want::kNothing},
  };
  for (const Case& k : cases) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    // The offset from the player has length 500, so the direction away from him is (0.6, 0, -0.8).
    // With a push of 12 the x speed goes from 1 to 8.2 and the z speed from 3 to -6.6.
    Rode& r = st.pool.make({300.0f, 0.0f, -400.0f});  // the player at the origin
    bombs_test::startNerve(r, k.nerve);
    if (k.airborne) r.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    else r.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
    r.mVelocity = {1.0f, 2.0f, 3.0f};
    // Any value but 0 would do: it tells a cleared timer from one left alone.
    r.mWaterHitTimer = 7;
    r.hitByWater(&st.player);
    const Vec v = r.mVelocity;
    if (k.want == Want::kBlownAway) {
      EXPECT_NEAR(v.x, 1.0f + 12.0f * 0.6f, 1e-4f);
      EXPECT_NEAR(v.y, 1.0f, 1e-4f);
      EXPECT_NEAR(v.z, 3.0f - 12.0f * 0.8f, 1e-4f);
    } else {
      EXPECT_EQ(v.x, 1.0f);
      EXPECT_EQ(v.y, 2.0f);
      EXPECT_EQ(v.z, 3.0f);
    }
    EXPECT_EQ(r.mWaterHitTimer, k.want == Want::kTimerCleared ? 0 : 7);
    EXPECT_EQ(nerveOf(r), k.want == Want::kFrozen ? TMinorEnemyNerveFreeze::get() : k.nerve);
    if (k.want == Want::kFrozen) { EXPECT_EQ(r.getSpine()->getStackCount(), 1) << "the hit interrupts: the walk resumes"; }
  }
}

TEST(RodeParts, AttacksAndPushesBurstItOnlyWhereTheyShould) {
  struct Case {
    std::uint32_t message;
    bool accepted;
    bool bursts;
  };
  const Case cases[] = {{0, false, true}, {1, false, true}, {11, true, false}, {5, false, false}, {14, false, false}};
  for (const Case& k : cases) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Rode& r = st.pool.make({0.0f, 0.0f, 100.0f});
    bombs_test::startNerve(r, TMarchEnemyNerveGraphWander::get());
    // The query has a side effect: for messages 0 and 1 it answers false and starts the burst
    // itself. It must therefore be called once per Rode, and the nerve read afterwards.
    EXPECT_EQ(r.isAttackable(k.message), k.accepted) << "message " << k.message;
    EXPECT_EQ(nerveOf(r) == RodeNerveBurst::get(), k.bursts) << "message " << k.message;
  }
  // Pushed by an actor that takes message 0 while flying: a burst; it is never pushed itself.
  for (const bool flying : {true, false}) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Rode& r = st.pool.make({0.0f, 0.0f, 100.0f});
    // The cast gives both branches of the choice the same pointer type.
    bombs_test::startNerve(r, flying ? static_cast<const TNerveBase*>(RodeNerveFly::get())
                                     : TMarchEnemyNerveGraphWander::get());
    family_test::FamilyPool<RodeManager, RodeParams, SpyRode> spies(st.folder.character(), "/enemy/rodespy.prm");
    SpyRode& pusher = spies.make({0.0f, 0.0f, 150.0f});
    // The answer is false in either state. In flight the call also sends message 0 to the pusher,
    // and the burst follows because the spy takes it.
    EXPECT_FALSE(r.canBePushed(&pusher));
    EXPECT_EQ(nerveOf(r) == RodeNerveBurst::get(), flying);
    EXPECT_EQ(pusher.mMessages, flying ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
  }
}

TEST(RodeParts, ItNoticesThePlayerOnlyAfterAHundredFramesInTheNerve) {
  struct Case {
    std::int32_t step;
    bool finds;
  };
  for (const Case k : {Case{0, false}, Case{99, false}, Case{100, true}, Case{150, true}}) {
    RodeStage fresh;
    ASSERT_TRUE(fresh.ok());
    Rode& e = fresh.pool.make({0.0f, 0.0f, 300.0f});
    e.mRotation.y = 180.0f;
    bombs_test::startNerve(e, RodeNerveHang::get());
    // Only the spine is advanced, not the whole actor, and the step count is then asserted to
    // match the row exactly.
    for (std::int32_t i = 0; i < k.step; ++i) e.getSpine()->update();
    ASSERT_EQ(e.getSpine()->getStep(), k.step);
    const TMinorEnemyParams* p = e.getMinorParams();
    ASSERT_NE(p, nullptr);
    // Sight is asserted first, with the Rode turned by 180 degrees to face the player. A refusal
    // from `findRuvio` can then be due only to the step count, which must reach 100.
    ASSERT_TRUE(e.isInSight(fresh.player.mPosition, p->mSLSearchLength.get(), p->mSLSearchAngle.get(),
                            p->mSLSearchAware.get()))
        << "the player in sight, step " << k.step;
    EXPECT_EQ(e.findRuvio(1.0f), k.finds) << "step " << k.step;
  }
}

TEST(RodeParts, TheBurstsFountainFlipsItsSprayAndThinsItsDropsWithTheSwelling) {
  RodeStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  TModelWaterManager* water = TModelWaterManager::current();
  ASSERT_NE(water, nullptr);
  auto* block = new TWaterEmitParams("/enemy/rodebursttest.prm");
  block->mNum.set(40);
  block->mDir.set(TParamVec{0.25f, 1.0f, 0.0f});
  st.pool.manager.mBurstEmit = block;  // the manager's to delete
  Rode& r = st.pool.make({0.0f, 0.0f, 100.0f});
  r.mWaterScale = 1.6f;
  bombs_test::startNerve(r, RodeNerveBurst::get());
  // Each frame: the swelling shrinks by 0.9 above 1, the block's count becomes
  // max(2, swelling / 2 x its count), and the direction turns over on even steps.
  struct Step {
    std::int32_t num;
    float dirY;
  };
  // The nerve writes each result back into the block, so the counts build on one another. The
  // swelling 1.6 becomes 1.44, and 0.72 x 40 gives 28; then 1.296 gives 0.648 x 28 = 18, and so on
  // to 10 and 5. At 0.944784 the swelling stops shrinking, and the least count of 2 holds from
  // there.
  const Step steps[] = {{28, -1.0f}, {18, -1.0f}, {10, 1.0f}, {5, 1.0f}, {2, -1.0f}, {2, -1.0f}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const std::int32_t before = water->count();
    const Vec at = r.mPosition;  // the nerve sprays before the frame's move
    bombs_test::frame(r);
    ASSERT_EQ(ranLast(r), RodeNerveBurst::get());
    EXPECT_EQ(block->mNum.get(), steps[i].num) << "step " << i;
    EXPECT_EQ(block->mDir.get().y, steps[i].dirY) << "step " << i;
    EXPECT_EQ(block->mDir.get().x, 0.25f) << "only the vertical part turns";
    EXPECT_FLOAT_EQ(block->mPos.get().y, at.y + 100.0f) << "step " << i;
    EXPECT_FLOAT_EQ(block->mPos.get().z, at.z) << "step " << i;
    EXPECT_EQ(water->count() - before, steps[i].num) << "drops sprayed, step " << i;
  }
}

// The player's first nozzle with a muzzle joint of a chosen matrix, for the life of the object.
class FakeMuzzle {
public:
  // The muzzle matrix is found through the nozzle's model and a joint index, so both are replaced.
  // The old index is saved before it is overwritten with 0, the one joint this instance has.
  FakeMuzzle(TRuvio& player, const Mtx m) : mGun(player.mWaterGun) {
    MTXCopyMatrix(m, mJoints[0]);
    mInstance.mJointMatrices = mJoints;
    mSavedJoint = mGun.mMuzzleJoints[0][0];
    mGun.mMuzzleJoints[0][0] = 0;
    mGun.mNozzles[0]->mModel = &mInstance;
  }
  // The gun outlives this object, so its pointer to the instance has to go first. The model is set
  // to null and not to an earlier one, so this suits only a nozzle that had no model before.
  ~FakeMuzzle() {
    mGun.mNozzles[0]->mModel = nullptr;
    mGun.mMuzzleJoints[0][0] = mSavedJoint;
    mInstance.mJointMatrices = nullptr;
  }
  // The gun and the instance hold pointers into this object, so a copy would leave them pointing
  // at the wrong one.
  FakeMuzzle(const FakeMuzzle&) = delete;
  FakeMuzzle& operator=(const FakeMuzzle&) = delete;

private:
  TWaterGun& mGun;
  Mtx mJoints[1] = {};
  Z3DModelInstance mInstance;
  std::uint8_t mSavedJoint = 0;
};

TEST(RodeParts, HoldingTheNozzleItSitsAlongTheMuzzleAndShrinksItsBodyWithTheWater) {
  struct Case {
    float yawDeg;       // the muzzle's turn about y
    float axisLength;   // its axes' length (made unit before use)
    float waterScale;
  };
  const Case cases[] = {{0.0f, 1.0f, 1.5f}, {90.0f, 2.0f, 1.5f}, {-90.0f, 0.5f, 1.95f}, {180.0f, 1.0f, 1.0f}};
  for (const Case& k : cases) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Mtx muzzle;
    MTXMakeRotation(muzzle, 'y', k.yawDeg * (3.14159265f / 180.0f));
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) muzzle[row][c] *= k.axisLength;
    muzzle[0][3] = 400.0f;
    muzzle[1][3] = 150.0f;
    muzzle[2][3] = -250.0f;
    // Declared after the stage, so it is destroyed first, while the gun it restores still exists.
    FakeMuzzle fake(st.player, muzzle);
    ASSERT_NE(st.player.mWaterGun.getMuzzleMatrix(0), nullptr);
    Rode& r = st.pumping();
    r.mWaterScale = k.waterScale;
    st.pad.mTriggers[1] = 20.0f;  // holds on, neither pumping nor letting go
    bombs_test::frame(r);
    ASSERT_EQ(nerveOf(r), RodeNervePump::get());
    // The swelling is read after the frame because holding on may shrink it: 1.5 becomes 1.485,
    // while 1.95 is above the shrinking range and stays.
    const float ws = r.mWaterScale;
    // At a swelling of 1.95 this is 13.65 - 15 + 68.25 = 66.9 along the muzzle's x axis. The axis
    // must be made unit length first, or the rows with lengths 2 and 0.5 would double or halve the
    // distance.
    const float along = 7.0f * ws - 15.0f + 35.0f * ws;
    const float yaw = k.yawDeg * (3.14159265f / 180.0f);
    const std::string what = "yaw " + std::to_string(k.yawDeg) + " scale " + std::to_string(ws);
    EXPECT_NEAR(r.mPosition.x, 400.0f + std::cos(yaw) * along, 1e-3f) << what;
    EXPECT_NEAR(r.mPosition.y, 150.0f - 20.0f * ws, 1e-3f) << what;
    EXPECT_NEAR(r.mPosition.z, -250.0f - std::sin(yaw) * along, 1e-3f) << what;
    // Half the swelling times 0.8, but not under 0.6: 1.95 gives 0.78, while 1.485 would give
    // 0.594 and is held at 0.6.
    EXPECT_FLOAT_EQ(r.mCurBodyScale, std::max(0.6f, 0.8f * ws / 2.0f)) << what;
  }
}

TEST(RodeParts, WhatItsHitBodyMeetsComesFirstInTheGroundPass) {
  // The player met in Approach: the pump takes over; in the walk: the contact message.
  struct Case {
    const TNerveBase* nerve;
    const TNerveBase* after;
    bool contact;
  };
  const Case cases[] = {{RodeNerveApproach::get(), RodeNervePump::get(), false},
                        {TMarchEnemyNerveGraphWander::get(), TMarchEnemyNerveGraphWander::get(), true}};
  for (const Case& k : cases) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Rode& r = st.pool.make({0.0f, 0.0f, 100.0f});
    bombs_test::startNerve(r, k.nerve);
    r.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;  // no hop this frame
    r.mVelocity = {0.0f, 0.0f, 0.0f};
    // Only the mouth's hit list is filled and the Rode's own is left alone, so a reaction has to
    // come by way of the hit body.
    bodyTouching(*r.mCollision, &st.player);
    st.player.clearMessages();
    bombs_test::frame(r);
    EXPECT_EQ(nerveOf(r), k.after);
    const bool contact =
        std::find(st.player.mMessages.begin(), st.player.mMessages.end(), 14u) != st.player.mMessages.end();
    EXPECT_EQ(contact, k.contact);
  }
  // Another enemy: never a push; in flight one that takes message 0 bursts it.
  for (const bool flying : {false, true}) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    family_test::FamilyPool<RodeManager, RodeParams, SpyRode> others(st.folder.character(), "/enemy/rodeother.prm");
    // The other one stands 50 to the side in x, so a push would show in the x position compared
    // below. That comparison is made only for the hanging Rode, since a flying one may move by
    // itself.
    SpyRode& other = others.make({-50.0f, 300.0f, 100.0f});
    Rode& r = st.pool.make({0.0f, 300.0f, 100.0f});
    bombs_test::startNerve(r, flying ? static_cast<const TNerveBase*>(RodeNerveFly::get()) : RodeNerveHang::get());
    bodyTouching(*r.mCollision, &other);
    const float x = r.mPosition.x;
    bombs_test::frame(r);
    if (!flying) { EXPECT_EQ(r.mPosition.x, x) << "never pushed"; }
    EXPECT_EQ(nerveOf(r) == RodeNerveBurst::get(), flying);
    EXPECT_EQ(other.mMessages, flying ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
  }
}

TEST(RodeParts, ABlocksLargestSwellingOfZeroOrLessOrNoNumberIsHeldUp) {
  // 0.05 is a positive number but still below the least maximum, so it must be raised too. NaN
  // compares false with everything, so a plain "less than" test would let it through.
  for (const float bad : {0.0f, -1.0f, 0.05f, std::numeric_limits<float>::quiet_NaN()}) {
    RodeStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    st.pool.params().mSLWaterScaleMax.set(bad);
    Rode& r = st.pumping();
    EXPECT_EQ(r.waterScaleMax(), Rode::kLeastWaterScaleMax) << bad;
    st.pad.mTriggers[1] = 200.0f;
    bombs_test::frame(r);
    EXPECT_FLOAT_EQ(r.mWaterScale, Rode::kLeastWaterScaleMax) << bad;
    // The swelling has reached the maximum and is divided by that same maximum, so the animation
    // stands at its last value, 30. With a maximum of 0 this division would give no finite number.
    EXPECT_FLOAT_EQ(r.mSwellFrame, 30.0f) << "full, " << bad;
    EXPECT_TRUE(std::isfinite(r.mCurBodyScale)) << bad;
    r.mPosition = {0.0f, 500.0f, 100.0f};
    st.pad.mTriggers[1] = 0.0f;
    st.pad.mActionsStarted = Rode::kReleaseAction;
    bombs_test::frame(r);
    st.pad.mActionsStarted = 0;
    // The frame before was the launch, still run by the pump nerve. This one is the first flight
    // step, which sets the speed to 10 times the swelling over its maximum, here the full 10.
    bombs_test::frame(r);
    ASSERT_EQ(ranLast(r), RodeNerveFly::get()) << bad;
    EXPECT_FLOAT_EQ(r.mVelocity.z, 10.0f) << "full speed along the facing, " << bad;
    EXPECT_TRUE(std::isfinite(r.mPosition.x) && std::isfinite(r.mPosition.y) && std::isfinite(r.mPosition.z)) << bad;
  }
}

}  // namespace
