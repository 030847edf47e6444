// The chestnut walker and its manager over a synthetic stage, item pool and a recording player:
// water hits that flip or blow it away, the trample bonus, kicks onto deadly ground, bounces and
// wall crashes, the crash-chain bonus, the ball search and its switch, the parameter defaults and
// the factory rows.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Enemy/FireHamuKuri.h"
#include "Enemy/HamuKuri.h"
#include "MapObj/MapObjBase.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "tests/src/Enemy/hamukuri_stage.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "Zstream/ZSPStream.h"

namespace {

namespace fx = kvr::fixtures;
using hamukuri_test::ChestnutManager;
using hamukuri_test::WalkerChestnutStage;
using hamukuri_test::frames;
using hamukuri_test::nerveOf;
using hamukuri_test::startNerve;

using hamukuri_test::dying;

// The values come from the constructor alone, as the test lays down no file at this path. Later
// tests use several of them as plain literals: 6 and 5 for the blown speed, 2 for the kick, 3
// bounces, 15 crash frames, 500 search frames and a reach of 800. A changed default therefore
// breaks those tests as well as this one.
TEST(HamuKuri, ParamsDefaultsInOrderAfterTheWalkerKeys) {
  HamuKuriParams p("/enemy/hamukuritest.prm");
  EXPECT_EQ(p.mSLWaterCoeff.get(), 6.0f);
  EXPECT_EQ(p.mSLWaterAttackCoeff.get(), 12.0f);
  EXPECT_EQ(p.mSLFirstVelocityY.get(), 5.0f);
  EXPECT_FLOAT_EQ(p.mSLVelocityRate.get(), 0.8f);
  EXPECT_EQ(p.mSLBoundNum.get(), 3);
  EXPECT_EQ(p.mSLSearchActorTimer.get(), 500);
  EXPECT_EQ(p.mSLCanSearchDist.get(), 800.0f);
  EXPECT_EQ(p.mSLJitabataTimer.get(), 200);
  EXPECT_EQ(p.mSLFirstKickVelocityY.get(), 2.0f);
  EXPECT_EQ(p.mSLFlyTimer.get(), 500);
  EXPECT_EQ(p.mSLTrampleBonusNum.get(), 3);
  EXPECT_EQ(p.mSLCrashBonusNum.get(), 3);
  EXPECT_EQ(p.mSLSerialCrashFrame.get(), 15);
  EXPECT_EQ(p.mSLKyoroTimer.get(), 500);
  EXPECT_FLOAT_EQ(p.mMarchSpeedRange.mHigh, 1.5f) << "the walker's ranges are read too";
}

TEST(HamuKuri, InitSetsKindFlagsAndStartsWalking) {
  WalkerChestnutStage s;
  ChestnutManager m;
  // `make` runs `init` and then `reset`, so the checks below see the state after both, before any
  // movement frame.
  HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(e.mActorKind, HamuKuri::kActorKind);
  EXPECT_EQ(e.mBehaviourFlags, 0x11u);
  EXPECT_NE(e.mHitFlags & HamuKuri::kHitFlagInit, 0u);
  // The chestnut reads its parameters from its manager's block rather than from a copy, so a value
  // set through `m.params()` in a later test reaches chestnuts made before or after.
  EXPECT_EQ(e.getHamuParams(), m.getHamuParams());
  EXPECT_EQ(e.mCarryJoint, 3);
  EXPECT_EQ(e.getSpine()->getDefaultNerve(), TMarchEnemyNerveWalkStart::get());
  EXPECT_EQ(e.mGiveUpLength, 2000.0f);
  const char* const* sounds = e.getAnmSoundTable();
  ASSERT_NE(sounds, nullptr);
  EXPECT_STREQ(sounds[HamuKuri::kAnmJitabata], "/scene/hamukurianm/bas/hamukuri_jitabata.bas");
  // A null entry is a normal part of the table and means the animation has no sound file, so code
  // that indexes it has to allow for null.
  EXPECT_EQ(sounds[HamuKuri::kAnmKyoro], nullptr);
  EXPECT_STREQ(sounds[HamuKuri::kAnmWalk], "/scene/hamukurianm/bas/hamukuri_walk.bas");
}

// Each row sets a nerve, the airborne flag and a vertical speed, then sends one water drop.
// Airborne alone is not enough to be blown away: the speed must also point down, so -1 gives Blown
// while +1 leaves the wander as it was. A chestnut already flipped, crashing or blown keeps its
// nerve.
TEST(HamuKuri, WaterFlipsOnTheGroundBlowsAwayFallingAndLeavesOthersAlone) {
  struct Case {
    const char* what;
    bool airborne;
    float vy;
    const TNerveBase* before;  // null: wandering
    const TNerveBase* after;
  } cases[] = {
      {"standing", false, 0.0f, nullptr, HamuKuriNerveFlipped::get()},
      {"falling", true, -1.0f, nullptr, HamuKuriNerveBlown::get()},
      {"rising", true, 1.0f, nullptr, TMarchEnemyNerveGraphWander::get()},
      {"already flipped", false, 0.0f, HamuKuriNerveFlipped::get(), HamuKuriNerveFlipped::get()},
      {"crashing", false, 0.0f, HamuKuriNerveCrash::get(), HamuKuriNerveCrash::get()},
      {"blown", true, -1.0f, HamuKuriNerveBlown::get(), HamuKuriNerveBlown::get()},
  };
  for (const Case& c : cases) {
    WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {-300.0f, 0.0f, 0.0f});
    ChestnutManager m;
    HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    startNerve(e, c.before != nullptr ? c.before : TMarchEnemyNerveGraphWander::get());
    // Only the flag is raised; the chestnut stays at height 0, which lets the lift of 10 be read
    // straight from its position.
    if (c.airborne) e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.mVelocity = {0.0f, c.vy, 0.0f};
    // The message is accepted in all six rows, including those where it changes no nerve, so the
    // return value says nothing about the effect.
    EXPECT_TRUE(e.receiveMessage(minor_test::MinorStage::drop(), 15)) << c.what;
    EXPECT_EQ(nerveOf(e), c.after) << c.what;
    // The row that was already blown is left out because its speed was set by the test and not by
    // the hit. For the falling row the lift comes before the direction is taken: the offset from
    // the player is (300, 10, 0), about 300.17 long, so x is 6 * 300 / 300.17, about 5.997 and not
    // 6. The vertical speed is then exactly 5, not the share the direction would give.
    if (c.after == HamuKuriNerveBlown::get() && c.before == nullptr) {
      // Away from the player (at -x): the water coefficient, the first vertical speed, lifted 10.
      EXPECT_NEAR(e.mVelocity.x, 6.0f * 300.0f / std::sqrt(300.0f * 300.0f + 100.0f), 1e-3f) << c.what;
      EXPECT_EQ(e.mVelocity.y, 5.0f) << c.what;
      EXPECT_EQ(e.mPosition.y, 10.0f) << c.what;
      EXPECT_EQ(e.mKicked, 0) << c.what << ": water does not make it slide";
    }
  }
}

// The bonus depends on how many are struggling when one is trampled, against a threshold of 3: two
// give nothing, three give a 1-up, and four still give one. The deaths do not depend on it, as the
// pair dies too.
TEST(HamuKuri, TramplingOneOfThreeStrugglingKillsAllAndGivesAOneUp) {
  struct Case {
    int struggling;
    bool oneUp;
  } cases[] = {{3, true}, {2, false}, {4, true}};
  for (const Case& c : cases) {
    WalkerChestnutStage s;
    ChestnutManager m;
    std::vector<HamuKuri*> backs;
    for (int i = 0; i < c.struggling; ++i) {
      // With a spacing of 300, the row of four reaches from x = 0 to x = 900, so the stomp on the
      // last one has to carry 900 units to the first.
      HamuKuri& e = m.make({static_cast<float>(i) * 300.0f, 0.0f, 0.0f});
      startNerve(e, HamuKuriNerveFlipped::get());
      backs.push_back(&e);
    }
    HamuKuri& bystander = m.make({-900.0f, 0.0f, 0.0f});
    // The nerve only takes effect in the movement pass, and these frames bring the struggling
    // animation on. The ASSERT below makes sure of it, since the stomp would otherwise be tried on
    // chestnuts that are not yet struggling.
    frames(backs, 3);
    frames(bystander, 3);
    for (HamuKuri* e : backs) ASSERT_TRUE(e->isPlaying(HamuKuri::kAnmJitabata)) << c.struggling;
    EXPECT_EQ(s.living(HamuKuri::kOneUpItem), 0u);
    // Only the last chestnut gets the message; the deaths of the others must come from its
    // handling of it.
    EXPECT_TRUE(backs.back()->receiveMessage(&s.player, 0)) << c.struggling;
    frames(backs, 1);
    frames(bystander, 1);
    for (HamuKuri* e : backs) {
      EXPECT_TRUE(dying(*e)) << c.struggling << " struggling: every one goes";
      EXPECT_EQ(e->mCurBckIndex, HamuKuri::kAnmTurnDown) << "the death on its back";
    }
    EXPECT_FALSE(dying(bystander)) << "one on its feet is not trampled with them";
    EXPECT_EQ(s.living(HamuKuri::kOneUpItem), c.oneUp ? 1u : 0u) << c.struggling << " struggling";
  }
}

// `isAttackable` is more than a query: asking with message 11 hides the chestnut as a side effect.
// The order of the calls below matters, because message 0 is accepted before that and refused
// after it.
TEST(HamuKuri, AStompOnAStandingChestnutGivesNoBonusAndHidingNeedsMessage11) {
  WalkerChestnutStage s;
  ChestnutManager m;
  HamuKuri& a = m.make({0.0f, 0.0f, 0.0f});
  HamuKuri& b = m.make({300.0f, 0.0f, 0.0f});
  startNerve(b, HamuKuriNerveFlipped::get());
  frames(b, 3);
  EXPECT_TRUE(a.isAttackable(0));
  EXPECT_EQ(a.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  EXPECT_FALSE(dying(b)) << "a stomp elsewhere leaves the struggling one";
  EXPECT_TRUE(a.isAttackable(11));
  EXPECT_NE(a.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "hidden whatever the regional behaviour";
  EXPECT_FALSE(a.isAttackable(0)) << "and refuses attacks while hidden";
}

// Two floors meet at x = 0 and only the right-hand one is marked deadly, so the chestnut starts on
// plain ground and has to slide across the seam to die. The second row runs the same kick without
// the mark, which shows that the ground kills it and not the slide.
TEST(HamuKuri, AKickSlidesItAwayAndDeadlyGroundKillsIt) {
  struct Case {
    bool deadly;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    fx::ColFile ground;
    fx::col_add_floor(ground, 0, -3000.0f, -3000.0f, 0.0f, 3000.0f, 0.0f);
    fx::col_add_floor(ground, 0, 0.0f, -3000.0f, 3000.0f, 3000.0f, 0.0f);
    WalkerChestnutStage s(1, 1, ground, {-300.0f, 0.0f, 0.0f});
    // The corners are the same as those of the second floor added above; if one changes, the other
    // has to follow.
    if (c.deadly) walker_test::markDeadlySquare(0.0f, -3000.0f, 3000.0f, 3000.0f);
    ChestnutManager m;
    HamuKuri& e = m.make({-100.0f, 0.0f, 0.0f});
    frames(e, 2);
    startNerve(e, HamuKuriNerveFlipped::get());
    frames(e, 3);
    // The player stands 60 to the left and just 5 above the chestnut, which counts as a kick. In
    // the next test, 50 to the left and 10 above, the same call gives the ordinary touch.
    s.player.mPosition = {-160.0f, e.mPosition.y + 5.0f, 0.0f};
    e.touchRuvio();
    EXPECT_TRUE(s.player.mMessages.empty()) << "kicking it hurts no one";
    EXPECT_EQ(nerveOf(e), HamuKuriNerveBlown::get());
    EXPECT_EQ(e.mKicked, 1);
    EXPECT_EQ(e.mVelocity.y, 2.0f) << "the kick's vertical speed";
    // The player is moved far off so that no second touch disturbs the slide during the 80 frames.
    s.player.mPosition = {-3000.0f, 5000.0f, 0.0f};
    frames(e, 80);
    EXPECT_GT(e.mPosition.x, 0.0f) << "it slid onto the second floor";
    if (!c.deadly) {
      EXPECT_EQ(e.mPosition.y, 1.0f) << "back on the ground, sliding on it";
      EXPECT_EQ(e.mKicked, 1) << "still sliding";
      EXPECT_GT(e.mVelocity.x, 5.0f) << "the slide keeps its speed";
    }
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_KILLED, c.deadly ? TLiveActor::LIVE_KILLED : 0u) << c.deadly;
    EXPECT_EQ(dying(e), c.deadly);
  }
}

// The counterpart of the kick: with the player 10 higher, `touchRuvio` leaves `mKicked` at 0 and
// sends message 14 to the player, where the kick sent none.
TEST(HamuKuri, AFlippedChestnutTouchedFromAboveIsNotKicked) {
  WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {-300.0f, 0.0f, 0.0f});
  ChestnutManager m;
  HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  frames(e, 2);
  startNerve(e, HamuKuriNerveFlipped::get());
  frames(e, 3);
  s.player.mPosition = {-50.0f, e.mPosition.y + 10.0f, 0.0f};
  e.touchRuvio();
  EXPECT_EQ(e.mKicked, 0);
  EXPECT_EQ(s.player.mMessages, std::vector<std::uint32_t>{14}) << "the walker's touch instead";
}

TEST(HamuKuri, BlownItBouncesThreeTimesOrCrashesOnAWallWithCoinsOnly) {
  struct Case {
    bool wall;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    fx::ColFile ground = hamukuri_test::plainFloor();
    if (c.wall) fx::col_add_wall_x(ground, 0, -3000.0f, 3000.0f, 400.0f, -100.0f, 2000.0f, false);
    WalkerChestnutStage s(1, 1, ground, {-300.0f, 0.0f, 0.0f});
    ChestnutManager m;
    // At 100 the random item does not hang on luck, so finding none after the wall crash shows
    // that the crash itself holds it back.
    m.params().mSLGenItemRate.set(100.0f);
    HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    frames(e, 2);
    e.mCoinsToDrop = 1;
    // Lifted, airborne and moving down is the state in which water blows a chestnut away; left on
    // the ground, the drop would only flip it.
    e.mPosition.y += 30.0f;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    e.mVelocity = {0.0f, -1.0f, 0.0f};
    e.receiveMessage(minor_test::MinorStage::drop(), 15);
    ASSERT_EQ(nerveOf(e), HamuKuriNerveBlown::get());
    s.player.mPosition = {-300.0f, 5000.0f, 0.0f};
    int landings = 0;
    bool crashed = false;
    int frame = 0;
    // The loop runs until the nerve changes, by the last bounce or by the wall. The limit of 600
    // turns a chestnut that rolls on for good into a failed check instead of a hang.
    for (; frame < 600 && nerveOf(e) == HamuKuriNerveBlown::get(); ++frame) {
      const bool inAir = (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0;
      e.control();
      // A landing is counted on the change from airborne to grounded within one pass, so frames
      // spent on the ground add nothing. The result is compared with the chestnut's own
      // `mBounceCount`.
      if (inAir && (e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0) ++landings;
    }
    frames(e, 1);
    crashed = nerveOf(e) == HamuKuriNerveCrash::get();
    if (!c.wall) {
      EXPECT_EQ(landings, 3) << "three bounces";
      EXPECT_EQ(e.mBounceCount, 3);
      EXPECT_EQ(nerveOf(e), TMarchEnemyNerveGraphWander::get());
      // The tumble must leave no tilt behind, or the chestnut would wander on leaning over.
      EXPECT_EQ(e.mRotation.x, 0.0f);
      EXPECT_FALSE(dying(e));
      continue;
    }
    ASSERT_TRUE(crashed) << "into the wall";
    EXPECT_LT(e.mPosition.x, 400.0f);
    EXPECT_EQ(e.mCurBckIndex, HamuKuri::kAnmCrash);
    // The crash takes the hit points and switches hit checks off at once, while the chestnut
    // itself stays in play until the crash is over; only then is it dead and its coin counted.
    EXPECT_EQ(e.mHitPoints, 0);
    EXPECT_NE(e.mHitFlags & HitActor::kHitNoCheck, 0u);
    frames(e, 200);
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "gone after the crash";
    EXPECT_EQ(s.stage.living(ItemManager::kCoinKind).size(), 1u) << "its coin";
    EXPECT_EQ(s.stage.living(minor_test::kDropKind).size(), 0u) << "no random item";
  }
}

// `canBePushed` does the knocking itself: asked about a rolling neighbour, the standing chestnut
// returns false and goes into Blown, marked as kicked and chained. The one that hit it is at x = 0
// and it stands at 40, so it leaves toward +x.
TEST(HamuKuri, ABlownChestnutKnocksAStandingOneIntoTheChain) {
  WalkerChestnutStage s;
  ChestnutManager m;
  HamuKuri& rolling = m.make({0.0f, 0.0f, 0.0f});
  HamuKuri& standing = m.make({40.0f, 0.0f, 0.0f});
  HamuKuri& alsoRolling = m.make({-40.0f, 0.0f, 0.0f});
  startNerve(rolling, HamuKuriNerveBlown::get());
  startNerve(alsoRolling, HamuKuriNerveBlown::get());
  startNerve(standing, TMarchEnemyNerveGraphWander::get());
  EXPECT_FALSE(standing.canBePushed(&rolling)) << "knocked, not pushed";
  EXPECT_EQ(standing.mChained, 1);
  EXPECT_EQ(standing.mKicked, 1);
  EXPECT_EQ(nerveOf(standing), HamuKuriNerveBlown::get());
  EXPECT_GT(standing.mVelocity.x, 0.0f) << "away from the one that hit it";
  // One already rolling is not chained again.
  alsoRolling.mChained = 0;
  alsoRolling.canBePushed(&rolling);
  EXPECT_EQ(alsoRolling.mChained, 0);
}

// Only crashes with `mChained` set count toward the bonus, and three within the window are needed.
// Two chained and one plain crash in the same 10 frames give nothing.
TEST(HamuKuri, ThreeChainedCrashesInTheWindowGiveOneBonusItem) {
  struct Case {
    const char* what;
    std::vector<int> crashFrames;
    std::vector<bool> chained;
    int pool;
    std::size_t items;
  } cases[] = {
      {"three chained in 15 frames", {0, 5, 10}, {true, true, true}, 1, 1},
      {"two chained, one not", {0, 5, 10}, {true, true, false}, 1, 0},
      {"none chained", {0, 1, 2}, {false, false, false}, 1, 0},
      {"four chained, items to spare: still one", {0, 1, 2, 3}, {true, true, true, true}, 3, 1},
  };
  for (const Case& c : cases) {
    // The last row puts three items in the pool, so that ending with one shows the limit is in the
    // chain and not in an empty pool.
    WalkerChestnutStage s(1, c.pool);
    ChestnutManager m;
    std::vector<HamuKuri*> all;
    for (std::size_t i = 0; i < c.crashFrames.size(); ++i)
      all.push_back(&m.make({static_cast<float>(i) * 400.0f - 800.0f, 0.0f, 0.0f}));
    frames(all, 2);
    for (int f = 0; f < 40; ++f) {
      // The test steps the manager by hand, once a frame and ahead of the chestnuts, so a crash
      // begun in this frame is first aged by the window in the next one.
      m.updateCrashChain();
      for (std::size_t i = 0; i < all.size(); ++i) {
        if (c.crashFrames[i] != f) continue;
        // The mark has to be in place before the nerve runs in `frames` below, since the crash is
        // judged by it there.
        all[i]->mChained = c.chained[i] ? 1 : 0;
        startNerve(*all[i], HamuKuriNerveCrash::get());
      }
      frames(all, 1);
    }
    EXPECT_EQ(s.living(HamuKuri::kCrashBonusItem), c.items) << c.what;
  }
}

// A timer of 0 means closed. Opening sets it to 1 and each update adds 1, so it stands at 15 after
// 14 updates, and the fifteenth puts it back to 0.
TEST(HamuKuri, TheCrashWindowClosesAfterFifteenFrames) {
  WalkerChestnutStage s;
  ChestnutManager m;
  m.openCrashWindow();
  EXPECT_EQ(m.mChainTimer, 1);
  int open = 0;
  // The limit of 100 makes a window that stays open fail the count below instead of looping for
  // ever.
  while (m.mChainTimer != 0 && open < 100) {
    m.updateCrashChain();
    ++open;
  }
  EXPECT_EQ(open, 15);
  m.openCrashWindow();
  // Had the second call restarted the window, the one update after it could not tell the
  // difference at 1; what is fixed here is that the timer goes on to 2 from a single opening.
  m.openCrashWindow();
  m.updateCrashChain();
  EXPECT_EQ(m.mChainTimer, 2) << "opening an open window does not restart it";
}

// The near ball changes from row to row while the far one stays valid at 790, just inside the
// reach of 800. A row with `chases` false therefore says only that the near ball was not chosen;
// the chestnut may still go for the far one.
TEST(HamuKuri, TheBallSearchFindsTheNearestFreeBallUnlessSwitchedOff) {
  struct Case {
    const char* what;
    bool switchOn;
    float distance;
    std::uint32_t ballFlags;
    std::int32_t searchTimer;
    bool chases;
  } cases[] = {
      {"a ball in reach", true, 300.0f, 0, 500, true},
      {"after a boss stack's manager", false, 300.0f, 0, 500, false},
      {"too far", true, 900.0f, 0, 500, false},
      {"the ball in the air", true, 300.0f, TLiveActor::LIVE_AIRBORNE, 500, false},
      {"the ball out of view", true, 300.0f, TLiveActor::LIVE_CLIPPED, 500, false},
      {"not searching long enough", true, 300.0f, 0, 499, false},
  };
  for (const Case& c : cases) {
    WalkerChestnutStage s;
    ChestnutManager m;
    HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    startNerve(e, TMarchEnemyNerveGraphWander::get());
    MapObjBase nearBall("near ball");
    MapObjBase farBall("far ball");
    nearBall.mActorKind = farBall.mActorKind = HamuKuriManager::kBallKind;
    nearBall.mLiveFlag = c.ballFlags;
    // The flags are overwritten, not added to, so nothing the constructor left there can make a
    // ball look airborne or clipped.
    farBall.mLiveFlag = 0;
    nearBall.mPosition = {c.distance, 0.0f, 0.0f};
    farBall.mPosition = {0.0f, 0.0f, 790.0f};
    // The far ball comes first in the list, so taking the first valid ball instead of the nearest
    // would fail the first row.
    m.mBalls[0] = &farBall;
    m.mBalls[1] = &nearBall;
    m.mBallCount = 2;
    e.mSearchTimer = c.searchTimer;
    // The switch is static and shared by every manager in the process. It is saved here and put
    // back right after the search, or the rows and tests that follow would run with the search
    // off.
    const bool saved = HamuKuriManager::sBallSearchOn;
    if (!c.switchOn) HamuKuriManager::switchBallSearchOff();
    m.searchBalls();
    HamuKuriManager::sBallSearchOn = saved;
    const bool towardNear = nerveOf(e) == HamuKuriNerveGoToBall::get() && e.mTarget == &nearBall;
    EXPECT_EQ(towardNear, c.chases) << c.what;
    if (c.chases) {
      EXPECT_EQ(e.mSearchTimer, 0) << c.what;
      EXPECT_EQ(e.getWalkTargetPos().x, c.distance) << c.what;
    }
    // With the search off even the far ball must be ignored, which the check on the near ball
    // alone would not show.
    if (!c.switchOn) { EXPECT_EQ(nerveOf(e), TMarchEnemyNerveGraphWander::get()) << c.what << ": no ball at all"; }
    // The balls are declared after the manager and so are destroyed before it; clearing the count
    // keeps it from holding entries for balls that are gone.
    m.mBallCount = 0;
  }
}

// Ten frames on its back leave the timer at 0 and ten of wandering bring it to 10, one a pass. At
// the default of 500 the chestnut becomes ready for the ball search. The player is 5000 up so that
// the wander is not broken off to chase him.
TEST(HamuKuri, TheSearchTimerCountsWanderingAndChasingOnly) {
  WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {0.0f, 5000.0f, 0.0f});
  ChestnutManager m;
  HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  startNerve(e, HamuKuriNerveFlipped::get());
  frames(e, 10);
  EXPECT_EQ(e.mSearchTimer, 0);
  startNerve(e, TMarchEnemyNerveGraphWander::get());
  frames(e, 10);
  EXPECT_EQ(e.mSearchTimer, 10);
}

// The cap comes back in two steps: it is let go and taken out of play when the carrier is beaten
// or crashes, and returns to play only when the carrier is dead. Both ways out are run, with
// checks in between and at the end.
TEST(HamuKuri, ACarriersDefeatPutsTheCapBackOnTheGroundBelowIt) {
  struct Case {
    const char* what;
    bool crash;
  } cases[] = {{"defeated", false}, {"crashed", true}};
  for (const Case& c : cases) {
    WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {0.0f, 5000.0f, 0.0f});
    ChestnutManager m;
    HamuKuri& e = m.make({100.0f, 0.0f, 50.0f});
    frames(e, 2);
    std::vector<MapObjBase*> caps = s.stage.poolOf(HamuKuri::kCapItem);
    ASSERT_EQ(caps.size(), 1u);
    MapObjBase& cap = *caps[0];
    cap.makeObjAppeared();
    // The link between cap and carrier is held on both sides, and the manager keeps a third
    // pointer. All are set by hand here, and all must be cleared by the end.
    cap.mHolder = &e;
    e.mHeldObj = &cap;
    e.takeCap();
    m.mCapCarrier = &e;
    EXPECT_FALSE(e.findRuvio(1.0f)) << "a carrier never looks for the player";
    if (c.crash) {
      startNerve(e, HamuKuriNerveCrash::get());
      frames(e, 1);
      EXPECT_EQ(e.mHeldObj, nullptr) << c.what << ": let go at the crash";
      EXPECT_NE(cap.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << c.what << ": out of play until the defeat";
      frames(e, 200);
    } else {
      e.kill();
      frames(e, 1);
      EXPECT_EQ(e.mHeldObj, nullptr) << c.what;
      EXPECT_NE(cap.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << c.what;
      frames(e, 400);
    }
    // The checks below hold only once the chestnut is dead, so a defeat that takes longer than the
    // frames given stops the test here.
    ASSERT_NE(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << c.what;
    EXPECT_EQ(cap.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << c.what << ": back in play";
    EXPECT_EQ(cap.mHolder, nullptr) << c.what;
    EXPECT_NEAR(cap.mPosition.x, e.mPosition.x, 1e-3f) << c.what;
    EXPECT_NEAR(cap.mPosition.z, e.mPosition.z, 1e-3f) << c.what;
    EXPECT_LT(cap.mPosition.y, 5.0f) << c.what << ": on the ground, not 200 up";
    EXPECT_EQ(e.mCarriesCap, 0) << c.what;
    // With the pointer cleared, the manager no longer names a dead chestnut as its carrier.
    EXPECT_EQ(m.mCapCarrier, nullptr) << c.what;
    EXPECT_EQ(e.mEffectPos.y, cap.mPosition.y) << c.what << ": the effect follows the cap";
  }
}

// The search and the chase use different limits. The ball is 400 across and 300 down, 500 in a
// straight line, so the search with its reach of 800 accepts it; the chase then drops it because
// it lies more than 100 below.
TEST(HamuKuri, TheBallChaseGivesUpOnABallFarBelowAndWandersAgain) {
  WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {0.0f, 5000.0f, 0.0f});
  ChestnutManager m;
  HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
  frames(e, 2);
  startNerve(e, TMarchEnemyNerveGraphWander::get());
  MapObjBase ball("ball");
  ball.mActorKind = HamuKuriManager::kBallKind;
  ball.mLiveFlag = 0;
  ball.mPosition = {400.0f, -300.0f, 0.0f};
  ball.mGroundHeight = -300.0f;
  m.mBalls[0] = &ball;
  m.mBallCount = 1;
  e.mSearchTimer = 500;
  m.searchBalls();
  ASSERT_EQ(nerveOf(e), HamuKuriNerveGoToBall::get());
  frames(e, 2);
  EXPECT_EQ(e.mTarget, nullptr) << "the ball is more than 100 below: given up";
  EXPECT_EQ(e.mBallDone, 1);
  EXPECT_EQ(nerveOf(e), TMarchEnemyNerveGraphWander::get());
  EXPECT_EQ(e.mCurBckIndex, HamuKuri::kAnmKyoro) << "the wander starts with a look around";
  m.mBallCount = 0;
}

// The height of the fall and the nerve both decide. From 300 a wandering chestnut goes into Land,
// from 200 it does not, and one on its back does not even from 300.
TEST(HamuKuri, AFallFromHighUpEndsInTheLandingWhenItWasWanderingOrChasing) {
  struct Case {
    const char* what;
    float height;
    const TNerveBase* nerve;
    bool lands;
  } cases[] = {
      {"wandering, from 300", 300.0f, TMarchEnemyNerveGraphWander::get(), true},
      {"wandering, from 200", 200.0f, TMarchEnemyNerveGraphWander::get(), false},
      {"on its back", 300.0f, HamuKuriNerveFlipped::get(), false},
  };
  for (const Case& c : cases) {
    WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {0.0f, 5000.0f, 0.0f});
    ChestnutManager m;
    HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    frames(e, 2);
    startNerve(e, c.nerve);
    frames(e, 1);
    e.mPosition.y = c.height;
    e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    bool landed = false;
    for (int f = 0; f < 200 && !landed; ++f) {
      e.control();
      landed = nerveOf(e) == HamuKuriNerveLand::get();
      // Grounded without the landing nerve means the fall ended in the ordinary way, so the wait
      // can stop. The first pass is exempt, as the chestnut has only just been put in the air.
      if ((e.mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0 && !landed && f > 0) break;
    }
    EXPECT_EQ(landed, c.lands) << c.what;
    if (!c.lands) continue;
    // The flag is raised by hand so that the last check sees the landing clear it, whatever its
    // state was before.
    e.mHitFlags |= HitActor::kHitNoCheck;
    frames(e, 2);
    EXPECT_EQ(e.mCurBckIndex, HamuKuri::kAnmLand) << c.what;
    EXPECT_EQ(e.mFellHigh, 0) << c.what;
    EXPECT_EQ(e.mHitFlags & HitActor::kHitNoCheck, 0u) << c.what << ": hit checks back on at the end";
  }
}

// `findRuvio` sets the give-up length even when it finds no one: the row at 4100 returns false and
// still expects 6000, three times the 2000 set at `init`.
TEST(HamuKuri, ItSeesThePlayerFiveTimesAsFarAndThenChasesThreeTimesAsLong) {
  struct Case {
    const char* what;
    float distance;
    std::uint32_t playerFlags;
    bool found;
  } cases[] = {
      {"3000 ahead", 3000.0f, 0, true},
      {"4100 ahead", 4100.0f, 0, false},
      {"3000 ahead, the player out of reach", 3000.0f, 0x10002, false},
  };
  for (const Case& c : cases) {
    WalkerChestnutStage s(1, 1, hamukuri_test::plainFloor(), {0.0f, 0.0f, c.distance});
    std::uint32_t flags = c.playerFlags;
    std::uint32_t* const savedFlags = gPlayerStateFlags;
    // The global points at a local variable for the length of the row and must be put back before
    // that goes out of scope. The checks in between are EXPECT and not ASSERT, so a failure cannot
    // skip the restore.
    gPlayerStateFlags = &flags;
    ChestnutManager m;
    HamuKuri& e = m.make({0.0f, 0.0f, 0.0f});
    // At rotation 0 the chestnut faces +z, where the player stands, so distance and flags are all
    // that differ between the rows.
    e.mRotation.y = 0.0f;
    EXPECT_EQ(e.findRuvio(1.0f), c.found) << c.what;
    if (c.playerFlags == 0) { EXPECT_EQ(e.mGiveUpLength, 6000.0f) << c.what; }
    gPlayerStateFlags = savedFlags;
  }
}

TEST(HamuKuri, ManagersLoadFromTheirBlocksAndMakeTheirKinds) {
  struct Case {
    const char* type;
    const char* chestnutName;
    bool burning;
  } cases[] = {
      {"HamuKuriManager", "\x83\x6E\x83\x80\x83\x4E\x83\x8A", false},  // ハムクリ
      {"FireHamuKuriManager", "\x83\x84\x83\x4C\x83\x4F\x83\x8A", true},  // ヤキグリ
  };
  for (const Case& c : cases) {
    fx::EnemyManagerBlockSpec spec;
    spec.type = c.type;
    spec.name = "chestnuts";
    spec.capacity = 3;
    const std::vector<std::uint8_t> block = fx::enemy_manager_block(spec).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    // Reading the header moves past the type name and leaves the body in `sub`, which is what
    // `load` expects. The returned name is handed straight back because the object is made from
    // `c.type`.
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    std::unique_ptr<TNameRef> made(makeLandedClass(c.type, "chestnuts"));
    auto* manager = dynamic_cast<HamuKuriManager*>(made.get());
    ASSERT_NE(manager, nullptr) << c.type;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    manager->load(sub);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(manager->getHamuParams(), nullptr) << c.type;
    EXPECT_EQ(manager->getHamuParams()->mSLBoundNum.get(), 3) << c.type << ": the defaults without a file";
    // The `static_cast` is unchecked and is valid only for the burning manager, so it has to stay
    // behind this condition.
    if (c.burning) {
      // The burning block: the chestnut's keys and one more.
      EXPECT_EQ(static_cast<FireHamuKuriParams*>(manager->getHamuParams())->mSLRecoverTimer.get(), 500);
    }
    EXPECT_EQ(manager->mCapacity, 3u) << c.type;
    EXPECT_EQ(manager->mBallCount, 0);
    EXPECT_EQ(manager->mCapCarrier, nullptr);
    std::unique_ptr<TGenericEnemy> chestnut(manager->createEnemy());
    auto* walker = dynamic_cast<HamuKuri*>(chestnut.get());
    ASSERT_NE(walker, nullptr) << c.type;
    EXPECT_STREQ(walker->mName, c.chestnutName) << c.type;
    EXPECT_EQ(dynamic_cast<FireHamuKuri*>(walker) != nullptr, c.burning) << c.type;
    // The chestnut goes first because it uses the manager's parameters. The block is then deleted
    // here and the pointer set to null, so that nothing is left to reach the freed block when the
    // manager is destroyed at the end of the row.
    chestnut.reset();
    delete manager->mParams;
    manager->mParams = nullptr;
  }
}

TEST(HamuKuri, TheFactoryMakesTheRealChestnutsNoLongerStandIns) {
  for (const char* key : {"HamuKuri", "HamuKuriManager", "FireHamuKuri", "FireHamuKuriManager"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    // The cast looks at the run-time type of the whole object, so it finds the mark even where
    // that is a separate base beside `TNameRef`. It shows only what the object is not; the two
    // casts after the loop check the real type of the chestnuts.
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> walker(makeLandedClass("HamuKuri", "made"));
  EXPECT_NE(dynamic_cast<HamuKuri*>(walker.get()), nullptr);
  std::unique_ptr<TNameRef> fire(makeLandedClass("FireHamuKuri", "made"));
  EXPECT_NE(dynamic_cast<FireHamuKuri*>(fire.get()), nullptr);
}

}  // namespace
