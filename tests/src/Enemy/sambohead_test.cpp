// The loose flower head over the small-enemy stage with the real player and the flower family: it
// hides under a borrowed flower and pops up (leaves at its 20th frame) for a player it sees within
// 800, hops after him (a player straight above still gives a way), leans with its flight, is
// knocked away by water (twice, faster), crashes on a wall and fans three coins at -60, 0 and +60
// degrees of its heading, while a plain defeat skips the crash; and the factory rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/SamboHead.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "System/RenderMode.h"
#include "tests/src/Enemy/sambo_stage.h"

namespace {


using SamboHeadPool = family_test::FamilyPool<SamboHeadManager, SamboHeadParams, SamboHead>;

// shoot, crash, dance, down, hide, hit, hit end, jump end, jump start, (none), set, turn, idle.
const std::vector<std::int16_t> kSamboHeadAnims = {20, 20, 20, 20, 20, 10, 60, 10, 10, 10, 60, 10, 10};

// A partial last step still costs a whole game frame, hence the rounding up: at 2 sixtieths a
// frame, a length of 10 takes 5 frames and a length of 11 takes 6.
int samboHeadPlays(std::int16_t length) { return static_cast<int>(std::ceil(static_cast<float>(length) / getSixtiethsPerFrame())); }

// The base stage is built first, so the player, the conductor and the flowers stand before any
// head is made. The folder is declared ahead of the pool because the pool's constructor takes the
// folder's character; swapping the two members would hand it an unbuilt folder.
struct SamboHeadStage : sambo_test::Stage {
  explicit SamboHeadStage(const Vec& playerAt = {0.0f, 0.0f, 2500.0f})
      : sambo_test::Stage(playerAt),
        // Archives keep their file names in lower case (the look-up folds the name asked for).
        folder("sambotest_head", "sambohead.bmd", kSamboHeadAnims),
        pool(folder.character(), "/enemy/sambotesthead.prm") {}
  // Hides the base's check rather than overriding it, so it must be called on the derived type for
  // the head's own folder to be covered as well.
  bool ok() const { return Stage::ok() && folder.ok(); }
  // A head at `at` facing `yaw`, and a spare flower for it.
  SamboHead& make(const Vec& at = {0.0f, 0.0f, 0.0f}, float yaw = 0.0f) {
    // Made before the head and far below the floor, so a flower later found at height 0 must have
    // been moved there. The first call on a stage puts its flower in slot 0 of the flower manager,
    // which the pop-up test relies on.
    flowers.make({0.0f, -5000.0f, 0.0f}, false);
    SamboHead& e = pool.make(at);
    e.mRotation.y = yaw;
    return e;
  }
  family_test::CharacterFolder folder;
  SamboHeadPool pool;
};

bool samboHeadIn(const SamboHead& e, const TNerveBase* nerve) { return family_test::nerveOf(e) == nerve; }

// The remainder folds the difference into -180 to 180, so headings that differ by a full turn
// compare equal: 210 against -150 gives 360, which folds to 0.
float samboHeadingDiff(float a, float b) { return std::remainder(a - b, 360.0f); }

// Calls the drop directly, without running any frame, so each coin still has its launch position
// and velocity when it is measured.
TEST(SamboHead, ACrashFansThreeCoinsAtMinusSixtyZeroAndPlusSixtyOfItsHeading) {
  struct Case {
    float yaw;
    bool ownCoin;
  } cases[] = {{0.0f, false}, {30.0f, false}, {-90.0f, false}, {45.0f, true}};
  // Each case builds its own stage, so the coin count starts from zero and no coin of an earlier
  // yaw can match a later one.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.yaw) + (k.ownCoin ? " with its own coin" : ""));
    SamboHeadStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    SamboHead& e = st.make({300.0f, 40.0f, -200.0f}, k.yaw);
    if (k.ownCoin) e.mCarriedItem = gpItemManager->mEmptyCoin;
    // The drop chooses its form by the current animation: this one selects the fan, as the
    // contrast with the last part of the test shows.
    e.changeBck(SamboHead::kAnmCrash);
    // Draws the next three random numbers, then seeds again with the same value so that the drop
    // receives the same three. This holds only while the drop takes one number per coin, in order
    // from -60 to +60, and nothing else draws in between.
    port::game_srand(99);
    std::vector<float> draws;
    for (int i = 0; i < 3; ++i) draws.push_back(static_cast<float>(port::game_rand()) / 32768.0f);
    port::game_srand(99);
    e.dropCarriedItem();
    std::vector<MapObjBase*> coins = st.coins();
    ASSERT_EQ(coins.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // A yaw of 30 expects -30, 30 and 90. Coins are looked up by heading because their order in
      // the pool is not part of what is tested.
      const float want = k.yaw - 60.0f + 60.0f * static_cast<float>(i);
      const auto match = std::find_if(coins.begin(), coins.end(), [&](const MapObjBase* c) {
        return std::fabs(samboHeadingDiff(sambo_test::headingOf(c->mVelocity), want)) < 0.01f;
      });
      ASSERT_NE(match, coins.end()) << "a coin toward " << want;
      const MapObjBase& c = **match;
      EXPECT_NEAR(std::hypot(c.mVelocity.x, c.mVelocity.z), 4.0f, 1e-4f);
      // The random number affects only the upward speed: a draw of 0.5 gives 8 + 4 = 12, while the
      // horizontal speed stays 4.
      EXPECT_FLOAT_EQ(c.mVelocity.y, 8.0f + 8.0f * draws[static_cast<std::size_t>(i)]);
      EXPECT_FLOAT_EQ(c.mPosition.y, 40.0f);
      // Distance on the ground plane from the head at (300, -200), hence the plus sign on z.
      const float reach = std::hypot(c.mPosition.x - 300.0f, c.mPosition.z + 200.0f);
      // Its own coin leaves from the head itself, the others 100 out along their way.
      EXPECT_NEAR(reach, k.ownCoin && i == 1 ? 0.0f : 100.0f, 1e-3f) << want;
      EXPECT_EQ(c.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
    }
  }
  // Any other animation: the small enemy's drop (nothing carried, nothing to drop).
  SamboHeadStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SamboHead& e = st.make();
  e.changeBck(SamboHead::kAnmDown);
  e.dropCarriedItem();
  EXPECT_TRUE(st.coins().empty());
}

// The player stands at the origin, so the expected push direction is simply the direction of the
// head's own position.
TEST(SamboHead, WaterKnocksItAwayAndASecondPushInTheSameFlightAddsUp) {
  SamboHeadStage st({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // Where water does nothing.
  const TNerveBase* const calm[] = {SamboHeadNerveHide::get(), SamboHeadNerveAppear::get(), SamboHeadNerveCrash::get(),
                                    TMinorEnemyNerveDie::get()};
  for (const TNerveBase* nerve : calm) {
    SamboHead& e = st.make({0.0f, 0.0f, 300.0f});
    sambo_test::startNerve(e, nerve);
    e.hitByWater(&st.player);
    EXPECT_EQ(family_test::nerveOf(e), nerve);
    // Starting at z 300, a head that did react would get a z speed away from the player, so a zero
    // here shows that the push was ignored and not merely that the nerve was kept.
    EXPECT_FLOAT_EQ(e.mVelocity.z, 0.0f);
  }
  struct Case {
    int waterings;
    float speed;
  } cases[] = {{1, 12.0f}, {2, 24.0f}};
  for (const Case& k : cases) {
    SamboHead& e = st.make({-300.0f, 0.0f, 400.0f});
    sambo_test::startNerve(e, SamboHeadNerveMove::get());
    sambo_test::frame(e);
    // Taken after the first frame has run, so the lift measured below comes from the waterings
    // alone.
    const float y = e.mPosition.y;
    for (int i = 0; i < k.waterings; ++i) e.hitByWater(&st.player);
    EXPECT_TRUE(samboHeadIn(e, SamboHeadNerveHitJump::get())) << k.waterings;
    // The count is 1 after two waterings as well: the second push adds speed without stacking
    // another entry, so one return is enough to get back to the hops.
    EXPECT_EQ(e.getSpine()->getStackCount(), 1) << "the move waits under it";
    EXPECT_NEAR(std::hypot(e.mVelocity.x, e.mVelocity.z), k.speed, 1e-3f) << k.waterings;
    // From the origin to (-300, 400) is about -36.9 degrees; one push of 12 is then (-7.2, 9.6) in
    // x and z, and two pushes double both.
    EXPECT_NEAR(samboHeadingDiff(sambo_test::headingOf(e.mVelocity), sambo_test::headingOf({-300.0f, 0.0f, 400.0f})), 0.0f,
                0.01f)
        << "away from the player";
    // Only the horizontal part adds up. The upward speed is 10 after one watering or two, whereas
    // the height gains 2 for each.
    EXPECT_FLOAT_EQ(e.mVelocity.y, 10.0f);
    EXPECT_FLOAT_EQ(e.mPosition.y, y + 2.0f * static_cast<float>(k.waterings)) << "off the ground";
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  }
}

TEST(SamboHead, KnockedIntoAWallItCrashesAndScattersThreeCoins) {
  SamboHeadStage st({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // The stage's wall stands across x = -1000; the player is to the east.
  SamboHead& e = st.make({-940.0f, 0.0f, 0.0f}, -90.0f);
  sambo_test::startNerve(e, SamboHeadNerveMove::get());
  sambo_test::frame(e);
  // Done before the trace begins, so the first step of the knock-back falls into traced frame 0.
  e.hitByWater(&st.player);
  const std::vector<std::string> markers = {" hit-jump at", "wall ", " crash at", "crashed "};
  int goneAt = -1;
  sambo_test::TraceRun run = sambo_test::traceFrames(300, markers, [&](int f) {
    // The head is stepped only while it lives. Its death is noticed at the start of the following
    // turn, so the recorded number is one past the frame in which it died.
    if (family_test::alive(e)) {
      sambo_test::frame(e);
    } else if (goneAt < 0) {
      goneAt = f;
    }
  });
  const int hitJump = run.firstFrame[0], wall = run.firstFrame[1], crash = run.firstFrame[2];
  ASSERT_GE(wall, 0) << run.text;
  EXPECT_EQ(hitJump, 0);
  // 60 / 12 = 5 steps, which are frames 0 to 4; the bound of 5 leaves one frame to spare.
  EXPECT_LE(wall, 5) << "12 a frame from 60 away";
  EXPECT_EQ(crash, wall + 1) << "the crash starts on the next frame";
  EXPECT_FLOAT_EQ(e.mLean, 0.0f);
  // Gone once the crash has played and the manager's linger time (60) plus its end frame passed.
  ASSERT_GE(goneAt, 0);
  // With a crash animation of 20 the sum is 80, so the two bounds accept a gap of 81 to 83 frames.
  EXPECT_GT(goneAt - crash, 60 + kSamboHeadAnims[SamboHead::kAnmCrash]);
  EXPECT_LE(goneAt - crash, 60 + kSamboHeadAnims[SamboHead::kAnmCrash] + 3);
  const std::vector<MapObjBase*> coins = st.coins();
  EXPECT_EQ(coins.size(), 3u) << "the fan, without a coin of its own";
  std::vector<float> headings;
  for (const MapObjBase* c : coins) headings.push_back(sambo_test::headingOf(c->mVelocity));
  std::sort(headings.begin(), headings.end());
  ASSERT_EQ(headings.size(), 3u);
  // Plain subtraction of sorted headings works only while the fan does not straddle 180 degrees.
  // At the starting yaw of -90 the three would be -150, -90 and -30.
  EXPECT_NEAR(headings[1] - headings[0], 60.0f, 0.01f);
  EXPECT_NEAR(headings[2] - headings[1], 60.0f, 0.01f);
}

// Follows one knock-back through its phases: flight, slide, settling, hops. The first two are told
// apart by the current animation, the last two by trace markers.
TEST(SamboHead, AKnockBackLandsSlidesOnAndSettlesBackIntoTheHops) {
  SamboHeadStage st({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SamboHead& e = st.make({0.0f, 0.0f, 400.0f});
  sambo_test::startNerve(e, SamboHeadNerveMove::get());
  sambo_test::frame(e);
  e.hitByWater(&st.player);
  // In flight (the hit animation): the lean grows by 3 a frame up to 30.
  sambo_test::frame(e);
  EXPECT_FLOAT_EQ(e.mLean, 3.0f);
  const int landed = sambo_test::framesUntil(e, 100, [&] { return e.mCurBckIndex == SamboHead::kAnmHitEnd; });
  ASSERT_GT(landed, 0);
  // At 3 a frame the limit takes ten frames to reach, so this also requires the flight to have
  // lasted at least that long.
  EXPECT_FLOAT_EQ(e.mLean, 30.0f);
  // Sliding on at the speed it was knocked with, leaning back by 3 a frame.
  const float lean = e.mLean;
  sambo_test::frame(e);
  EXPECT_FLOAT_EQ(e.mLean, lean - 3.0f);
  EXPECT_FLOAT_EQ(e.mVelocity.z, 12.0f);
  // The airborne flag stays set during the slide, which is why landing is detected by the change
  // of animation and not by this flag.
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  const std::vector<std::string> markers = {" settle at", " move at"};
  int slideFrames = 0;
  float slid = 0.0f;
  sambo_test::TraceRun run = sambo_test::traceFrames(200, markers, [&](int) {
    const bool sliding = e.mCurBckIndex == SamboHead::kAnmHitEnd;
    const float z = e.mPosition.z;
    sambo_test::frame(e);
    // A frame counts only if the slide animation was current both before and after it; the frame
    // that leaves the slide would otherwise distort the average.
    if (sliding && e.mCurBckIndex == SamboHead::kAnmHitEnd) {
      ++slideFrames;
      slid += e.mPosition.z - z;
      EXPECT_GE(e.mLean, -30.0f);
    }
  });
  ASSERT_GT(slideFrames, 0);
  EXPECT_NEAR(slid / static_cast<float>(slideFrames), 12.0f, 1e-3f) << "sliding on at the knock-back's speed";
  const int settle = run.firstFrame[0], move = run.firstFrame[1];
  ASSERT_GE(settle, 0) << run.text;
  // The move nerve ran its first step before tracing began, so this marker can only be the return
  // to it.
  EXPECT_GT(move, settle) << "Settle runs first, then the hops again";
  EXPECT_TRUE(samboHeadIn(e, SamboHeadNerveMove::get()));
}

TEST(SamboHead, AStompOrOtherDefeatSkipsTheCrash) {
  SamboHeadStage st({0.0f, 0.0f, 300.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SamboHead& e = st.make();
  sambo_test::startNerve(e, SamboHeadNerveMove::get());
  sambo_test::frame(e);
  e.kill();
  // The nerve and the killed flag change inside the call itself, but the animation is checked only
  // after another frame, once the new nerve has run.
  EXPECT_TRUE(samboHeadIn(e, TMinorEnemyNerveDie::get()));
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u);
  sambo_test::frame(e);
  EXPECT_EQ(e.mCurBckIndex, SamboHead::kAnmDown);
  const int gone = sambo_test::framesUntil(e, 400, [&] { return !family_test::alive(e); });
  // The helper returns -1 when the limit runs out, so any value from 0 up means that the head did
  // go away.
  EXPECT_GE(gone, 0);
  EXPECT_TRUE(st.coins().empty()) << "no fan";
}

// The third case puts the player exactly overhead, where no horizontal direction exists; the hop
// then goes toward +x, heading 90.
TEST(SamboHead, ItHopsTowardThePlayerLeaningWithItsFlight) {
  struct Case {
    const char* what;
    Vec player;
    float heading;
  } cases[] = {{"east", {300.0f, 0.0f, 0.0f}, 90.0f},
               {"north", {0.0f, 0.0f, 400.0f}, 0.0f},
               {"straight above", {0.0f, 500.0f, 0.0f}, 90.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SamboHeadStage st(k.player);
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    SamboHead& e = st.make();
    sambo_test::startNerve(e, SamboHeadNerveMove::get());
    // Sets a known animation so that the hop's timing can be bounded. With a length of 10 and one
    // sixtieth a frame, the hop must come between frames 20 and 31.
    e.changeBck(SamboHead::kAnmIdle);
    sambo_test::TraceRun run = sambo_test::traceFrames(60, {"hop "}, [&](int) { sambo_test::frame(e); });
    const int hop = run.firstFrame[0];
    ASSERT_GE(hop, 0) << run.text;
    // 20 frames on the ground to prepare, then the hop once the idle animation ends.
    EXPECT_GE(hop, 20);
    EXPECT_LE(hop, 20 + samboHeadPlays(kSamboHeadAnims[SamboHead::kAnmIdle]) + 1);
    const std::size_t at = run.text.find("hop ");
    float vx = 0.0f, vy = 0.0f, vz = 0.0f;
    // The launch velocity is read from the trace line because the head flies on through the rest
    // of the 60 frames, and its velocity then is no longer the one it left with.
    ASSERT_EQ(std::sscanf(run.text.c_str() + run.text.find(" vel ", at), " vel %f %f %f", &vx, &vy, &vz), 3);
    EXPECT_NEAR(samboHeadingDiff(sambo_test::headingOf({vx, vy, vz}), k.heading), 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(vy, 10.0f);
    EXPECT_GT(std::hypot(vx, vz), 0.0f);
    // Up and away: leaning with the climb, at most 30; then down with the fall, at least -30.
    float most = 0.0f, least = 0.0f;
    // The hop began during the traced frames, so only the rest of the flight is measured here. A
    // head that had already landed would skip the loop, leave both extremes at 0 and fail the
    // checks below.
    for (int f = 0; f < 400 && (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0; ++f) {
      sambo_test::frame(e);
      most = std::max(most, e.mLean);
      least = std::min(least, e.mLean);
    }
    EXPECT_FLOAT_EQ(most, 30.0f);
    EXPECT_FLOAT_EQ(least, -30.0f);
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u) << "landed";
    const float lean = e.mLean;
    sambo_test::frame(e);
    // A lean of -30 would become -24 after one frame.
    EXPECT_NEAR(e.mLean, lean * 0.8f, 1e-4f) << "on the ground the lean dies away";
  }
}

TEST(SamboHead, ItPopsUpForAPlayerItSeesAndThrowsOutLeavesOnItsTwentiethFrame) {
  SamboHeadStage st({0.0f, 0.0f, 2500.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  SamboHead& e = st.make();
  const auto* spare = dynamic_cast<SamboFlower*>(st.flowers.manager.mActors[0]);
  ASSERT_NE(spare, nullptr);
  const int comeNear = 40;
  const std::vector<std::string> markers = {" hide at", " appear at", "leaf 0", " move at"};
  sambo_test::TraceRun run = sambo_test::traceFrames(200, markers, [&](int f) {
    if (f == comeNear) st.movePlayer({0.0f, 0.0f, 500.0f});
    // Checked before this turn's step and one turn before the player moves, so it shows the
    // settled hiding state after 39 frames.
    if (f == comeNear - 1) {
      EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "hidden";
      EXPECT_EQ(e.mFlower, spare) << "under its flower";
      EXPECT_TRUE(family_test::alive(*spare));
      EXPECT_FLOAT_EQ(spare->mPosition.y, 0.0f);
    }
    sambo_test::frame(e);
    // The flower manager is stepped in the same turn, after the head, so the flowers and their
    // leaves advance along with it.
    sambo_test::frame(st.flowers.manager);
  });
  const int hide = run.firstFrame[0], appear = run.firstFrame[1], leaves = run.firstFrame[2], move = run.firstFrame[3];
  EXPECT_EQ(hide, 0) << run.text;
  // The player comes near before the step of frame 40; the head notices him in that step, and the
  // new nerve's first step follows in frame 41.
  EXPECT_EQ(appear, comeNear + 1);
  EXPECT_EQ(leaves, appear + SamboHead::kLeavesAt);
  const int set = samboHeadPlays(kSamboHeadAnims[SamboHead::kAnmSet]);
  EXPECT_GE(move, appear + set);
  // The set animation of 60 plays in 60 frames at one sixtieth a frame, so the hops begin 60 to 62
  // frames after the pop-up.
  EXPECT_LE(move, appear + set + 2);
  EXPECT_NE(spare->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "its flower hidden while it is up";
  int flying = 0;
  for (const SamboLeaf* leaf : st.flowers.manager.mLeaves) flying += leaf->mActive ? 1 : 0;
  EXPECT_LE(flying, 3);
  EXPECT_EQ(e.mHitFlags & HitActor::kHitNoCheck, 0u);
}

// Calls the touch directly, with no frame run, so the nerve and velocity seen afterwards are the
// touch's own doing.
TEST(SamboHead, TouchingThePlayerHurtsHimAndBouncesOffOrStopsTheHop) {
  struct Case {
    const char* what;
    const TNerveBase* nerve;
    bool airborne;
    const TNerveBase* after;
  } cases[] = {
      {"in flight", SamboHeadNerveMove::get(), true, SamboHeadNerveMove::get()},
      {"hopping on the ground", SamboHeadNerveMove::get(), false, TMinorEnemyNerveFreeze::get()},
      {"knocked back on the ground", SamboHeadNerveHitJump::get(), false, SamboHeadNerveHitJump::get()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SamboHeadStage st({100.0f, 0.0f, 0.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    SamboHead& e = st.make({0.0f, 0.0f, 0.0f});
    sambo_test::startNerve(e, k.nerve);
    // Set by hand because no step has run that could have lifted the head off the floor.
    if (k.airborne) e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    // Three distinct values, so that a touch which should leave the velocity alone can be told
    // from one that replaces it.
    e.mVelocity = {1.0f, 2.0f, 3.0f};
    // Emptied so that the last message read below must come from this touch.
    st.player.clearMessages();
    e.touchRuvio();
    ASSERT_FALSE(st.player.mMessages.empty());
    EXPECT_EQ(st.player.mMessages.back(), 14u);
    EXPECT_EQ(family_test::nerveOf(e), k.after);
    if (k.after == TMinorEnemyNerveFreeze::get()) {
      EXPECT_EQ(e.getSpine()->getStackCount(), 1) << "the hop resumes after";
    }
    if (k.airborne) {
      // Away from the player and up: (-100, 10, 0) to a length of 8.
      const float n = std::sqrt(100.0f * 100.0f + 10.0f * 10.0f);
      EXPECT_NEAR(e.mVelocity.x, -100.0f / n * 8.0f, 1e-4f);
      EXPECT_NEAR(e.mVelocity.y, 10.0f / n * 8.0f, 1e-4f);
      EXPECT_NEAR(e.mVelocity.z, 0.0f, 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(e.mVelocity.x, 1.0f);
    }
  }
}

TEST(SamboHead, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"SamboHeadManager", "SamboHead"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> e(makeEnemyObject("SamboHead"));
  EXPECT_NE(dynamic_cast<SamboHead*>(e.get()), nullptr);
}

}  // namespace
