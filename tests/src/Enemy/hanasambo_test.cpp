// The rooted flower-headed enemy over the small-enemy stage with the real player and the flower
// family: its nerves' turning frames (the flower placed at 75, up within 800, the lunge after 200
// frames of watching within 200, down again past 1000), the coins of a defeat by the animation it
// is caught in, water on its head (stunned while watching, one more lunge otherwise) and on its body
// (nothing), its home spot, the messages its body and head take, and the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/HanaSambo.h"
#include "System/RenderMode.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "tests/src/Enemy/sambo_stage.h"

namespace {


using HanaSamboPool = family_test::FamilyPool<HanaSamboManager, HanaSamboParams, HanaSambo>;

// down, lunge, lunge end, lunge start, hide (longer than the flower's 75 frames), stun, set,
// wait, hit, idle, down while lunging.
const std::vector<std::int16_t> kHanaSamboAnims = {20, 10, 10, 10, 200, 10, 20, 40, 10, 20, 20};

// Logic frames an animation of `length` animation frames plays (the rate is sixtieths per frame).
int hanaSamboPlays(std::int16_t length) { return static_cast<int>(std::ceil(static_cast<float>(length) / getSixtiethsPerFrame())); }

struct HanaSamboStage : sambo_test::Stage {
  explicit HanaSamboStage(const Vec& playerAt = {0.0f, 0.0f, 2500.0f})
      : sambo_test::Stage(playerAt),
        // Archives keep their file names in lower case (the look-up folds the name asked for).
        folder("sambotest_hana", "sambo.bmd", kHanaSamboAnims, {"sambod.bmd"}),
        pool(folder.character(), "/enemy/sambotesthana.prm") {}
  bool ok() const { return Stage::ok() && folder.ok(); }
  // A HanaSambo at the origin and a spare flower for it.
  HanaSambo& make() {
    flowers.make({0.0f, -5000.0f, 0.0f}, false);
    return pool.make({0.0f, 0.0f, 0.0f});
  }
  family_test::CharacterFolder folder;
  HanaSamboPool pool;
};

bool hanaSamboIn(const HanaSambo& e, const TNerveBase* nerve) { return family_test::nerveOf(e) == nerve; }

TEST(HanaSambo, ItsNervesTurnOnTheFramesItsDistancesAndTimesGive) {
  HanaSamboStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  HanaSambo& e = st.make();
  const SamboFlower* spare = dynamic_cast<SamboFlower*>(st.flowers.manager.mActors[0]);
  ASSERT_NE(spare, nullptr);
  // Far: hiding. At 700 it comes up; at 150 (within 200, level) it lunges once it has watched
  // for 200 frames; at 1100 it hides again.
  const int comeNear = 130;
  const int comeClose = 200;
  const int goFar = 480;
  const std::vector<std::string> markers = {" hide at", "placed", " appear at", " watch at", " attack at", "lunge"};
  sambo_test::TraceRun run = sambo_test::traceFrames(600, markers, [&](int f) {
    if (f == comeNear) st.movePlayer({0.0f, 0.0f, 700.0f});
    if (f == comeClose) st.movePlayer({0.0f, 50.0f, 150.0f});
    if (f == goFar) st.movePlayer({0.0f, 0.0f, 1100.0f});
    if (f == 76) {
      EXPECT_EQ(e.mFlower, spare) << "placed at 75";
      EXPECT_TRUE(family_test::alive(*spare));
    }
    if (f == 74) {
      EXPECT_EQ(e.mFlower, nullptr) << "not before 75";
    }
    if (f == hanaSamboPlays(kHanaSamboAnims[HanaSambo::kAnmHide]) + 5) {
      EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "under ground once the hiding has played";
      EXPECT_NE(e.mHitFlags & HitActor::kHitNoCheck, 0u);
    }
    sambo_test::frame(e);
  });
  const int hide = run.firstFrame[0], placed = run.firstFrame[1], appear = run.firstFrame[2];
  const int watch = run.firstFrame[3], attack = run.firstFrame[4], lunge = run.firstFrame[5];
  EXPECT_EQ(hide, 0) << run.text;
  EXPECT_EQ(placed, 75);
  // Each push ends its nerve: the pushed one starts on the next frame.
  EXPECT_EQ(appear, comeNear + 1) << "the frame after the player came within 800";
  // Up when the set animation has played; then the watch to t = 201 (t > 200), and the attack
  // on the frame after.
  const int set = hanaSamboPlays(kHanaSamboAnims[HanaSambo::kAnmSet]);
  EXPECT_GE(watch, appear + set - 1);
  EXPECT_LE(watch, appear + set + 2);
  EXPECT_EQ(attack, watch + 202) << "t > 200";
  // The lunge start plays before the first lunge (its end is seen on the frame of its last step).
  const int start = hanaSamboPlays(kHanaSamboAnims[HanaSambo::kAnmLungeStart]);
  EXPECT_GE(lunge, attack + start - 1);
  EXPECT_LE(lunge, attack + start + 2);
  EXPECT_FALSE(hanaSamboIn(e, HanaSamboNerveAttack::get()));
  EXPECT_TRUE(hanaSamboIn(e, HanaSamboNerveHide::get())) << "hidden again past 1000";
  // The hide after the watch that the player left.
  EXPECT_NE(run.text.rfind(" hide at"), run.text.find(" hide at"));
}

TEST(HanaSambo, ADefeatDropsThreeCoinsOnlyWhenCaughtWaiting) {
  struct Case {
    const char* what;
    const TNerveBase* nerve;
    int settle;
    std::int32_t anm;
    std::size_t coins;
    std::int32_t deathAnm;
  } cases[] = {
      {"waiting", HanaSamboNerveWatch::get(), 2, HanaSambo::kAnmWait, 3, HanaSambo::kAnmDown},
      {"starting a lunge", HanaSamboNerveAttack::get(), 2, HanaSambo::kAnmLungeStart, 0, HanaSambo::kAnmDownAttacking},
      {"lunging", HanaSamboNerveAttack::get(), 14, HanaSambo::kAnmLunge, 0, HanaSambo::kAnmDownAttacking},
      {"stunned", HanaSamboNerveHeadWet::get(), 2, HanaSambo::kAnmStun, 0, HanaSambo::kAnmDown},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HanaSamboStage st({0.0f, 0.0f, 600.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    HanaSambo& e = st.make();
    sambo_test::startNerve(e, k.nerve);
    sambo_test::frames(e, k.settle);
    ASSERT_EQ(e.mCurBckIndex, k.anm);
    ASSERT_NE(e.mHead, nullptr);
    EXPECT_TRUE(e.mHead->receiveMessage(&st.player, 0)) << "stomped on the head";
    EXPECT_TRUE(hanaSamboIn(e, HanaSamboNerveDie::get()));
    EXPECT_NE(e.mHead->mHitFlags & HitActor::kHitNoCheck, 0u);
    sambo_test::frame(e);
    EXPECT_EQ(e.mCurBckIndex, k.deathAnm);
    EXPECT_EQ(e.mAnmModel, e.mModels[1]) << "the defeated model";
    const int gone = sambo_test::framesUntil(e, 400, [&] { return !family_test::alive(e); });
    ASSERT_GE(gone, 0);
    EXPECT_LE(gone, hanaSamboPlays(kHanaSamboAnims[k.deathAnm]) + 3) << "when the defeat animation has played";
    EXPECT_EQ(st.coins().size(), k.coins);
    // Back in play: the live model, and a head that can be hit again.
    e.reset();
    EXPECT_EQ(e.mAnmModel, e.mModels[0]);
    EXPECT_EQ(e.mHead->mHitFlags & HitActor::kHitNoCheck, 0u);
  }
}

TEST(HanaSambo, WaterOnTheHeadStunsItWhileWatchingAndOtherwiseLengthensTheNextLunge) {
  // Stunned: HeadWet interrupts the watch, plays the stun and the hit, and the watch resumes.
  {
    HanaSamboStage st({0.0f, 0.0f, 600.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    HanaSambo& e = st.make();
    sambo_test::startNerve(e, HanaSamboNerveWatch::get());
    sambo_test::frames(e, 3);
    EXPECT_TRUE(e.mHead->receiveMessage(minor_test::MinorStage::drop(), 15));
    EXPECT_TRUE(hanaSamboIn(e, HanaSamboNerveHeadWet::get()));
    EXPECT_EQ(e.getSpine()->getStackCount(), 1) << "the watch waits under it";
    sambo_test::frame(e);
    EXPECT_EQ(e.mCurBckIndex, HanaSambo::kAnmStun);
    const int hit = sambo_test::framesUntil(e, 60, [&] { return e.mCurBckIndex == HanaSambo::kAnmHit; });
    ASSERT_GE(hit, 0);
    EXPECT_EQ(e.headWet(), 0) << "consumed by the stun";
    const int back = sambo_test::framesUntil(e, 60, [&] { return hanaSamboIn(e, HanaSamboNerveWatch::get()); });
    EXPECT_GE(back, 0) << "the watch resumes";
  }
  // Outside the watch the head only gets wet; the attack loop then lunges once more.
  int lunges[2] = {0, 0};
  for (int wet = 0; wet < 2; ++wet) {
    HanaSamboStage st({0.0f, 0.0f, 100.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    HanaSambo& e = st.make();
    sambo_test::startNerve(e, HanaSamboNerveAttack::get());
    sambo_test::frame(e);
    if (wet != 0) {
      EXPECT_TRUE(e.mHead->receiveMessage(minor_test::MinorStage::drop(), 15));
      EXPECT_TRUE(hanaSamboIn(e, HanaSamboNerveAttack::get())) << "no stun outside the watch";
      EXPECT_EQ(e.headWet(), 1);
    }
    sambo_test::TraceRun run = sambo_test::traceFrames(150, {" watch at"}, [&](int) {
      if (!hanaSamboIn(e, HanaSamboNerveWatch::get())) sambo_test::frame(e);
    });
    ASSERT_GE(run.firstFrame[0], 0) << run.text;
    for (std::size_t at = run.text.find("lunge "); at != std::string::npos; at = run.text.find("lunge ", at + 1))
      ++lunges[wet];
    EXPECT_EQ(e.headWet(), 0);
  }
  EXPECT_GT(lunges[0], 0);
  EXPECT_EQ(lunges[1], lunges[0] + 1);
}

TEST(HanaSambo, OnlyItsHeadReactsAndItNeverLeavesItsHome) {
  HanaSamboStage st({0.0f, 0.0f, 600.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  HanaSambo& e = st.make();
  e.mHome = {30.0f, 0.0f, -20.0f};
  sambo_test::startNerve(e, HanaSamboNerveWatch::get());
  sambo_test::frames(e, 2);
  // Water on the body: the small enemy's handling only, the watch goes on.
  EXPECT_TRUE(e.receiveMessage(minor_test::MinorStage::drop(), 15));
  sambo_test::frame(e);
  EXPECT_TRUE(hanaSamboIn(e, HanaSamboNerveWatch::get()));
  EXPECT_EQ(e.headWet(), 0);
  // The body takes only the hiding attack (11).
  for (std::uint32_t message : {0u, 1u, 3u, 12u}) EXPECT_FALSE(e.isAttackable(message)) << message;
  EXPECT_FALSE(e.canBePushed(st.flowers.mMade.front().get()));
  EXPECT_TRUE(family_test::alive(e));
  // The head ignores what is neither a stomp nor water.
  for (std::uint32_t message : {4u, 7u, 14u}) EXPECT_FALSE(e.mHead->receiveMessage(&st.player, message)) << message;
  // Pushed away, it is back at home on its next frame, in whatever nerve.
  e.mPosition.x += 80.0f;
  sambo_test::frame(e);
  EXPECT_FLOAT_EQ(e.mPosition.x, 30.0f);
  EXPECT_FLOAT_EQ(e.mPosition.z, -20.0f);
  EXPECT_TRUE(e.isAttackable(11));
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  // Hidden by that attack (and not hiding) it is left where it is.
  e.mPosition.x += 80.0f;
  sambo_test::frame(e);
  EXPECT_FLOAT_EQ(e.mPosition.x, 110.0f);
}

TEST(HanaSambo, TwoNeverShareAFlowerThoughOnesFlowerStandsHidden) {
  HanaSamboStage st({0.0f, 0.0f, 2500.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  HanaSambo& first = st.make();
  sambo_test::frames(first, hanaSamboPlays(kHanaSamboAnims[HanaSambo::kAnmHide]) + 2);
  ASSERT_NE(first.mFlower, nullptr);
  st.movePlayer({0.0f, 0.0f, -600.0f});
  sambo_test::frames(first, 3);
  ASSERT_TRUE(hanaSamboIn(first, HanaSamboNerveAppear::get()));
  EXPECT_NE(first.mFlower->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "its flower hidden under it";
  // The second comes into play later, far from the player.
  st.flowers.make({0.0f, -5000.0f, 0.0f}, false);
  HanaSambo& second = st.pool.make({1500.0f, 0.0f, 0.0f});
  sambo_test::frames(second, HanaSambo::kPlaceFlowerAt + 2);
  ASSERT_NE(second.mFlower, nullptr);
  EXPECT_NE(second.mFlower, first.mFlower);
  EXPECT_FLOAT_EQ(first.mFlower->mPosition.x, 0.0f) << "the first one's flower stayed";
  EXPECT_FLOAT_EQ(second.mFlower->mPosition.x, 1500.0f);
}

TEST(HanaSambo, ItsHeadHurtsThePlayerItTouches) {
  HanaSamboStage st({0.0f, 0.0f, 600.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  HanaSambo& e = st.make();
  sambo_test::startNerve(e, HanaSamboNerveWatch::get());
  sambo_test::frame(e);
  ASSERT_NE(e.mHead, nullptr);
  EXPECT_EQ(e.mHead->mActorKind, HanaSamboHead::kHitKind);
  st.player.clearMessages();
  e.mHead->mHitList[0] = &st.player;
  e.mHead->mHitCount = 1;
  e.control();
  ASSERT_EQ(st.player.mMessages.size(), 1u);
  EXPECT_EQ(st.player.mMessages[0], 14u) << "contact damage";
  EXPECT_EQ(st.player.mSenders[0], &e);
  // Another actor in its hit list is not hurt.
  st.player.clearMessages();
  e.mHead->mHitList[0] = st.flowers.mMade.front().get();
  e.control();
  EXPECT_TRUE(st.player.mMessages.empty());
}

TEST(HanaSambo, APlayerWithin800DuringTheHidingMakesItComeUpAtOnce) {
  struct Case {
    float distance;
    bool up;
  } cases[] = {{799.0f, true}, {801.0f, false}, {300.0f, true}};
  for (const Case& k : cases) {
    HanaSamboStage st({0.0f, 0.0f, 2500.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    HanaSambo& e = st.make();
    sambo_test::frames(e, 10);
    ASSERT_EQ(e.mCurBckIndex, HanaSambo::kAnmHide);
    st.movePlayer({0.0f, 0.0f, k.distance});
    sambo_test::frame(e);
    sambo_test::frame(e);
    EXPECT_EQ(hanaSamboIn(e, HanaSamboNerveAppear::get()), k.up) << k.distance;
    if (k.up) {
      EXPECT_EQ(e.mCurBckIndex, HanaSambo::kAnmSet) << k.distance;
    }
  }
}

TEST(HanaSambo, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"HanaSamboManager", "HanaSambo"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> e(makeEnemyObject("HanaSambo"));
  EXPECT_NE(dynamic_cast<HanaSambo*>(e.get()), nullptr);
}

}  // namespace
