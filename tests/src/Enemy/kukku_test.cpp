// The dropping bird over the synthetic small-enemy stage (a floor at 0, 20 pooled coins, the real
// player) on a hand-made square rail 1000 up: the droppings' rhythm and their landings, the coins
// and the 1-up of repeated water hits, the recovery of a bird pushed over open air and the defeat
// of one pushed onto the ground, the stomp, the sizes it keeps whatever its block says, its trace
// and the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Enemy/Kukku.h"
#include "Enemy/RailGraph.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjBase.h"
#include "StandIn/CategoryStandIn.h"
#include "System/NameRefGen.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/enemy_params.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "System/ParamBlock.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tests/src/Enemy/recording_player.h"
#include "tests/src/Enemy/trace_order.h"
#include "tests/src/Enemy/walker_stage.h"

namespace {

namespace fx = kvr::fixtures;

constexpr float kKukkuTestRailY = 1000.0f;
constexpr std::uint32_t kKukkuTestMsgContact = 14;

// The links are indexes into the rail's own node list, so a node's place in that list matters.
// Only x and z come from the caller; the shared height overrides whatever walker_test::railNode
// put in y, and it has to fit a 16-bit integer, which 1000 does.
fx::RailNodeSpec kukkuTestNode(std::int16_t x, std::int16_t z, std::vector<std::uint16_t> links) {
  fx::RailNodeSpec n = walker_test::railNode(x, z, std::move(links));
  n.y = static_cast<std::int16_t>(kKukkuTestRailY);
  return n;
}

// A bird manager holding the defaults (sizes fixed as its load fixes them) and the birds it makes.
class KukkuTestManager : public KukkuManager {
public:
  // No load runs for this manager, so the constructor does the part of it that the tests need: it
  // calls fixSizes on the default parameters itself. Without that call the birds would start from
  // the unfixed defaults. The four actor slots start out null, to match the capacity.
  KukkuTestManager() {
    auto* params = new KukkuParams();
    KukkuManager::fixSizes(*params);
    mParams = params;
    mCapacity = 4;
    mActors = new TLiveActor*[4]{};
  }
  // The birds belong to mBirds, not to the base's actor list. Each one's link to the manager is
  // cut first and the count set to 0, then the birds are destroyed here, before the base's
  // destructor runs, so neither side reaches for the other half torn down.
  ~KukkuTestManager() override {
    for (auto& b : mBirds) b->mManager = nullptr;
    mCount = 0;
    mBirds.clear();
  }
  // The position is set before init, so init already sees where the bird stands. Stderr is
  // captured around init to keep its messages out of the test's output. Each bird has its own
  // allocation, so a returned reference stays valid when the vector grows for a later one.
  Kukku& make(const Vec& at) {
    mBirds.push_back(std::make_unique<Kukku>());
    Kukku& b = *mBirds.back();
    b.mPosition = at;
    ::testing::internal::CaptureStderr();
    b.init(this);
    ::testing::internal::GetCapturedStderr();
    return b;
  }
  // The cast holds because the constructor stores a KukkuParams and nothing here replaces it.
  KukkuParams& params() { return *static_cast<KukkuParams*>(mParams); }
  std::vector<std::unique_ptr<Kukku>> mBirds;
};

// The stage, a square rail "main" (x, z ±1000 at y 1000) and the real player at `playerAt`.
struct KukkuStage {
  // Each node links to its two neighbours, 0-1-2-3 and back to 0, so the rail is a closed square
  // with sides of 2000 and a bird on it never meets a dead end. The default player stands at the
  // middle of the square, on the floor.
  explicit KukkuStage(const Vec& playerAt = {0.0f, 0.0f, 0.0f})
      : rails({{"main",
                {kukkuTestNode(-1000, -1000, {1, 3}), kukkuTestNode(1000, -1000, {0, 2}),
                 kukkuTestNode(1000, 1000, {1, 3}), kukkuTestNode(-1000, 1000, {2, 0})}}}) {
    player = &s.stage.player(playerAt);
    player->mFlags = 0;
    player->mGroundPoly = getNoGroundTriangle();
  }
  bool ok() const { return s.loaded; }
  // The order matters: make runs init first, then the tracer gets the square rail in place of
  // whatever init left it, and only then does the flying nerve start, so its first frame already
  // has a rail to follow.
  Kukku& bird(const Vec& at) {
    Kukku& b = birds.make(at);
    b.mTracer->setGraph(rails.graph("main"));
    b.getSpine()->initNerve(KukkuNerveFly::get());
    return b;
  }
  // One movement pass of the bird and its droppings.
  void frame(Kukku& b) {
    TGfxContext* none = nullptr;
    b.perform(kZSGPassControl, *none);
  }
  // Null entries and free balls both count as not in flight, so the result is 0 for a bird that
  // has dropped nothing.
  std::int32_t ballsInFlight(const Kukku& b) const {
    std::int32_t n = 0;
    for (const KukkuBall* ball : b.mBalls) n += ball != nullptr && !ball->isFree() ? 1 : 0;
    return n;
  }
  void waterHit(Kukku& b) {
    s.setDrop(1, 0);
    b.receiveMessage(minor_test::MinorStage::drop(), 15);
    // The base ignores a second hit within its pause.
    b.mWaterHitTimer = 0;
  }
  // Declared first, so the stage is built before the rails and the birds and destroyed after them.
  // Moving it below them would create birds with no stage under them.
  minor_test::MinorStage s;
  walker_test::RailScope rails;
  KukkuTestManager birds;
  TRuvio* player = nullptr;
};

// The latest nerve is read rather than the current one, since the current one can be null just
// after a nerve has ended; the recovery test below leaves its loop on exactly that.
const TNerveBase* kukkuNerve(const Kukku& b) { return b.getSpine()->getLatestNerve(); }

// The frames (counted from 1) on which a dropping was launched, over `n` frames.
std::vector<int> kukkuShotFrames(KukkuStage& st, Kukku& b, int n) {
  std::vector<int> out;
  for (int i = 1; i <= n; ++i) {
    const std::int32_t before = st.ballsInFlight(b);
    const std::int32_t timer = b.mShotTimer;
    st.frame(b);
    // Either sign counts as a launch. The timer otherwise counts down, so a rise means it was
    // re-armed by a shot. The ball count alone would miss a launch on the same frame as another
    // ball's landing, where one up and one down leave the number unchanged.
    if (b.mShotTimer > timer || st.ballsInFlight(b) > before) out.push_back(i);
  }
  return out;
}

TEST(Kukku, DropsOnTheSecondFrameThenEvery62WhileABallIsFree) {
  struct Case {
    const char* what;
    Vec playerAt;
    float birdY;
    int frames;
    std::vector<int> shots;
  };
  // Low, the droppings land within the interval and the rhythm holds.
  const Case cases[] = {
      {"low: the rhythm holds", {-1000.0f, 0.0f, -1000.0f}, 30.0f, 200, {2, 64, 126, 188}},
      {"player out of range", {5000.0f, 0.0f, 5000.0f}, 30.0f, 200, {}},
  };
  // Every case gets a new stage and bird, so the timer and the balls of one case can't shift the
  // frames of the next. In the first case 2 + 62 = 64, then 126 and 188; the next would be 250,
  // past the 200 frames run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KukkuStage st(c.playerAt);
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    Kukku& b = st.bird({-1000.0f, c.birdY, -1000.0f});
    const std::vector<int> shots = kukkuShotFrames(st, b, c.frames);
    EXPECT_EQ(shots, c.shots);
  }
}

TEST(Kukku, WithEveryBallInFlightItDropsNothingAndTheTimerStaysNegative) {
  KukkuStage st({-1000.0f, 0.0f, -1000.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  // High up: balls launched at 3000 need far more than 200 frames to land.
  Kukku& b = st.bird({-1000.0f, 3000.0f, -1000.0f});
  // The fourth launch would be due on frame 188, but the three balls are still falling. Their
  // speed settles where v = 0.94 * (v - 0.9), about 14.1 down a frame, so even the ball of frame 2
  // covers less than 2800 of its 3000 by frame 200.
  const std::vector<int> shots = kukkuShotFrames(st, b, 200);
  EXPECT_EQ(shots, (std::vector<int>{2, 64, 126}));
  EXPECT_EQ(st.ballsInFlight(b), 3);
  // The timer is re-armed only by a launch. With no ball free it keeps counting down past 0.
  EXPECT_LT(b.mShotTimer, 0);
}

TEST(Kukku, ADroppingFallsUnderDragAndStainsWhereItWasBeforeItTouched) {
  KukkuStage st({5000.0f, 0.0f, 5000.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Kukku& b = st.bird({0.0f, 100.0f, 0.0f});
  KukkuBall& ball = *b.mBalls[0];
  ball.launch({0.0f, 100.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
  // The same sums as the ball's, in single precision.
  float y = 100.0f, vy = 1.0f;
  float before = y;
  int frames = 0;
  for (; frames < 200 && !ball.isFree(); ++frames) {
    // Gravity is added before the drag, and the position moves by the new speed. From 100 with
    // speed 1 the first step gives 0.94 * 0.1 = 0.094 and a height of 100.094; the second gives
    // about -0.758 and 99.336. Swapping the steps would break the comparison with the ball.
    vy = 0.94f * (vy - 0.9f);
    before = y;
    y = y + vy;
    ball.move();
    // The heights are compared only while the ball flies. On the frame it ends, the ball need not
    // stand at the computed y, so that frame is judged by the two bounds after the loop.
    if (!ball.isFree()) {
      ASSERT_FLOAT_EQ(ball.mPosition.y, y) << "frame " << frames;
    }
  }
  ASSERT_TRUE(ball.isFree());
  EXPECT_GT(frames, 5);
  EXPECT_LE(y, 1.0f + 1.05f);
  EXPECT_GT(before, 1.0f + 1.05f) << "the frame before it was above the ground";
  EXPECT_EQ(ball.mHitFlags & HitActor::kHitNoCheck, HitActor::kHitNoCheck);
}

TEST(Kukku, ADroppingThatMeetsThePlayerHurtsHimOnceAndEnds) {
  KukkuStage st({5000.0f, 0.0f, 5000.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Kukku& b = st.bird({0.0f, 500.0f, 0.0f});
  KukkuBall& ball = *b.mBalls[1];
  RecordingPlayer recorder;
  recorder.mPosition = {0.0f, 500.0f, 0.0f};
  gPlayerCurrent = gPlayer = &recorder;
  refreshPlayerGlobals();
  ball.launch({0.0f, 500.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
  // The contact is put in the ball's hit list by hand, so no collision pass is needed; the next
  // perform reads the list and sends the message.
  ball.addHit(&recorder);
  TGfxContext* none = nullptr;
  ball.perform(kZSGPassControl, *none);
  EXPECT_TRUE(ball.isFree());
  EXPECT_EQ(recorder.mMessages, std::vector<std::uint32_t>{kKukkuTestMsgContact});
  ball.perform(kZSGPassControl, *none);
  EXPECT_EQ(recorder.mMessages.size(), 1u) << "an ended ball does nothing";
  // The globals still point at the recorder, a local of this test. They must be cleared before it
  // goes out of scope, or a later test would find a dangling player.
  clearPlayerGlobals();
}

TEST(Kukku, TenCoinsThenTheOneUpThenNothing) {
  for (std::uint32_t seed : {1u, 7u, 42u, 1234u}) {
    SCOPED_TRACE(seed);
    KukkuStage st({5000.0f, 0.0f, 5000.0f});
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    port::game_srand(seed);
    Kukku& b = st.bird({0.0f, 2000.0f, 0.0f});
    ASSERT_NE(b.mHeldItem, nullptr);
    // Coins are counted against this starting number, so any the stage already has alive don't
    // disturb the totals.
    const std::size_t alive0 = st.s.living(ItemManager::kCoinKind).size();
    std::vector<std::int32_t> spills;
    // The cap of 20 hits only stops a bird that spills nothing from looping for ever: with at
    // least one coin a hit, ten hits are enough.
    for (int hit = 0; hit < 20 && b.mCoinsDropped < Kukku::kCoinsBeforeMushroom; ++hit) {
      const std::int32_t before = b.mCoinsDropped;
      // Back to flying, as after a recovery.
      b.getSpine()->initNerve(KukkuNerveFly::get());
      st.waterHit(b);
      st.frame(b);
      spills.push_back(b.mCoinsDropped - before);
    }
    EXPECT_EQ(b.mCoinsDropped, 10);
    EXPECT_EQ(st.s.living(ItemManager::kCoinKind).size(), alive0 + 10);
    // The last spill is left out because the limit of ten can cut it short: after 3, 3 and 3 only
    // one coin is left to give, whatever was drawn.
    for (std::size_t i = 0; i + 1 < spills.size(); ++i)
      EXPECT_TRUE(spills[i] == 1 || spills[i] == 2 || spills[i] == 3) << spills[i];
    EXPECT_TRUE(TLiveActor::LIVE_DEAD & b.mHeldItem->mLiveFlag) << "the 1-up waits";
    b.getSpine()->initNerve(KukkuNerveFly::get());
    st.waterHit(b);
    st.frame(b);
    // The counter goes one past the ten coins to record that the 1-up is out. That is why the next
    // hit leaves it at 11 and gives nothing.
    EXPECT_EQ(b.mCoinsDropped, 11);
    EXPECT_FALSE(TLiveActor::LIVE_DEAD & b.mHeldItem->mLiveFlag) << "the 1-up came out";
    EXPECT_EQ(b.mHeldItem->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
    b.getSpine()->initNerve(KukkuNerveFly::get());
    st.waterHit(b);
    st.frame(b);
    EXPECT_EQ(b.mCoinsDropped, 11);
    EXPECT_EQ(st.s.living(ItemManager::kCoinKind).size(), alive0 + 10) << "nothing more";
  }
}

TEST(Kukku, ACoinSpillIsThreeHalfTheTimeElseOneOrTwoFannedUpward) {
  int counts[4] = {};
  // Seeds far apart: neighbouring seeds give neighbouring first draws.
  for (std::uint32_t i = 1; i <= 40; ++i) {
    // The product wraps at 32 bits, which spreads the seeds: i = 1 gives 2654435761 and i = 2
    // gives 1013904226. The multiplier is odd, so no two values of i share a seed.
    const std::uint32_t seed = i * 2654435761u;
    KukkuStage st({5000.0f, 0.0f, 5000.0f});
    ASSERT_TRUE(st.ok());
    // Seeded after the stage, whose load draws numbers of its own.
    port::game_srand(seed);
    Kukku& b = st.bird({0.0f, 2000.0f, 0.0f});
    b.mRotation.y = 0.0f;
    const std::vector<MapObjBase*> before = st.s.living(ItemManager::kCoinKind);
    st.waterHit(b);
    st.frame(b);
    // These two bounds also guard the array below, which is indexed by the size of the spill and
    // has room for 0 to 3.
    ASSERT_GE(b.mCoinsDropped, 1);
    ASSERT_LE(b.mCoinsDropped, 3);
    ++counts[b.mCoinsDropped];
    for (MapObjBase* coin : st.s.living(ItemManager::kCoinKind)) {
      bool isNew = true;
      for (MapObjBase* o : before) isNew = isNew && o != coin;
      // Only the coins of this spill are measured; those alive before the hit have speeds of their
      // own.
      if (!isNew) continue;
      // Speed 5 tilted 45 degrees up: 3.54 up, 3.54 out.
      EXPECT_NEAR(coin->mVelocity.y, 3.5355f, 0.01f);
      EXPECT_NEAR(std::hypot(coin->mVelocity.x, coin->mVelocity.z), 3.5355f, 0.01f);
    }
  }
  // With three coins half the time, about 20 of the 40 spills should be threes and about 10 each
  // ones and twos. The seeds are fixed, so the result is the same on every run.
  EXPECT_GT(counts[3], counts[1]);
  EXPECT_GT(counts[3], counts[2]);
  EXPECT_GT(counts[1] + counts[2], 0);
}

TEST(Kukku, PushedOverOpenAirItRecoversOnFrame158FlapsThenFliesOn) {
  KukkuStage st({5000.0f, 0.0f, 5000.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Kukku& b = st.bird({-1000.0f, 3000.0f, -1000.0f});
  for (int i = 0; i < 5; ++i) st.frame(b);
  // The bird is tilted on purpose before the hit; starting level, the zero checks in the loop
  // would prove nothing.
  b.mRotation.x = 10.0f;
  b.mRotation.z = 20.0f;
  st.waterHit(b);
  ASSERT_EQ(b.getSpine()->getCurrentNerve(), KukkuNerveWaterHit::get());
  int frame = 0;
  while (frame < 400 && kukkuNerve(b) == KukkuNerveWaterHit::get()) {
    st.frame(b);
    ++frame;
    if (kukkuNerve(b) == KukkuNerveWaterHit::get()) {
      ASSERT_EQ(b.mRotation.x, 0.0f);
      ASSERT_EQ(b.mRotation.z, 0.0f) << "levelled while pushed";
    }
    // A null current nerve means the push has ended, though the latest nerve still reads as the
    // water hit. The frame that ended it is already counted, so breaking here keeps the number
    // exact.
    if (b.getSpine()->getCurrentNerve() == nullptr) break;
  }
  EXPECT_EQ(frame, 158) << "the push decays above -0.1 on the 158th frame";
  EXPECT_EQ(b.mVelocity.y, 0.0f);
  // A second water hit changes nothing now.
  st.frame(b);
  ASSERT_EQ(kukkuNerve(b), KukkuNerveRecover::get());
  st.waterHit(b);
  EXPECT_EQ(b.getSpine()->getCurrentNerve(), KukkuNerveRecover::get());
  // Starts at 1 because the recovery's first frame has already run, just before the second water
  // hit.
  int flap = 1;
  while (flap < 100 && kukkuNerve(b) == KukkuNerveRecover::get()) {
    st.frame(b);
    ++flap;
  }
  // It flaps on steps 0..46 (past 45 frames); the 48th frame is the fly nerve's first.
  EXPECT_EQ(flap, 48);
  EXPECT_EQ(kukkuNerve(b), KukkuNerveFly::get());
  EXPECT_FALSE(b.mLiveFlag & TLiveActor::LIVE_DEAD);
}

TEST(Kukku, PushedOntoTheGroundItIsDefeatedAndALaterStompDoesNothing) {
  KukkuStage st({5000.0f, 0.0f, 5000.0f});
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  Kukku& b = st.bird({0.0f, 60.0f, 0.0f});
  st.frame(b);
  st.waterHit(b);
  const TNerveBase* died = nullptr;
  for (int i = 0; i < 600 && (b.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++i) {
    st.frame(b);
    // The defeat is noted as it passes, since the current nerve may have changed by the time the
    // bird is dead and the loop stops.
    if (b.getSpine()->getCurrentNerve() == TMinorEnemyNerveDie::get()) died = TMinorEnemyNerveDie::get();
    ASSERT_NE(kukkuNerve(b), KukkuNerveRecover::get());
  }
  EXPECT_EQ(died, TMinorEnemyNerveDie::get());
  EXPECT_TRUE(b.mLiveFlag & TLiveActor::LIVE_DEAD);
  EXPECT_FALSE(b.receiveMessage(nullptr, 0)) << "a dead bird answers nothing";
}

TEST(Kukku, AStompDefeatsItAtOnce) {
  for (std::uint32_t message : {0u, 1u}) {
    SCOPED_TRACE(message);
    KukkuStage st({5000.0f, 0.0f, 5000.0f});
    ASSERT_TRUE(st.ok());
    Kukku& b = st.bird({0.0f, 500.0f, 0.0f});
    st.frame(b);
    EXPECT_TRUE(b.receiveMessage(nullptr, message));
    // The message itself switches the nerve, before any frame runs. The hit checks go off only
    // with the next frame, which is why that flag is tested after it.
    EXPECT_EQ(b.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get());
    st.frame(b);
    EXPECT_TRUE(b.mHitFlags & HitActor::kHitNoCheck) << "defeated";
  }
}

TEST(Kukku, ADefeatedBirdSprayedOnItsWayOutStaysDefeated) {
  KukkuStage st({5000.0f, 0.0f, 5000.0f});
  ASSERT_TRUE(st.ok());
  Kukku& b = st.bird({0.0f, 500.0f, 0.0f});
  st.frame(b);
  ASSERT_TRUE(b.receiveMessage(nullptr, 0));
  st.frame(b);
  ASSERT_EQ(b.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get());
  // The helper clears the hit pause only after sending its message, so what rejects this hit is
  // the defeat itself and not a pause left from an earlier one.
  st.waterHit(b);
  EXPECT_EQ(b.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get()) << "no water push out of the defeat";
  st.frame(b);
  EXPECT_EQ(b.mCoinsDropped, 0) << "and no spill";
}

TEST(Kukku, HitSizesAndBodyRadiusStayWhateverTheBlockSays) {
  KukkuParams params;
  params.mSLAttackRadius.set(7);
  params.mSLAttackHeight.set(8);
  params.mSLDamageRadius.set(9);
  params.mSLDamageHeight.set(10);
  params.mSLBodyRadius.set(77.0f);
  // All five values were set to something else first, so the numbers below can come only from
  // fixSizes.
  KukkuManager::fixSizes(params);
  EXPECT_EQ(params.mSLAttackRadius.get(), 30);
  EXPECT_EQ(params.mSLAttackHeight.get(), 30);
  EXPECT_EQ(params.mSLDamageRadius.get(), 100);
  EXPECT_EQ(params.mSLDamageHeight.get(), 100);
  EXPECT_EQ(params.mSLBodyRadius.get(), 5.0f);
  KukkuStage st({5000.0f, 0.0f, 5000.0f});
  ASSERT_TRUE(st.ok());
  Kukku& b = st.bird({0.0f, 500.0f, 0.0f});
  for (int i = 0; i < 3; ++i) st.frame(b);
  EXPECT_EQ(b.mAttackRadius, 30.0f);
  EXPECT_EQ(b.mAttackHeight, 30.0f);
  EXPECT_EQ(b.mDamageRadius, 100.0f);
  EXPECT_EQ(b.mDamageHeight, 100.0f);
  EXPECT_EQ(b.mActorKind, Kukku::kKind);
  EXPECT_EQ(b.mShadowRadius, 75.0f);
}

TEST(Kukku, FliesFromNodeToNodeOfItsRail) {
  KukkuStage st({5000.0f, 0.0f, 5000.0f});
  ASSERT_TRUE(st.ok());
  Kukku& b = st.bird({-1000.0f, kKukkuTestRailY, -1000.0f});
  std::vector<std::int32_t> nodes;
  for (int i = 0; i < 6000; ++i) {
    st.frame(b);
    ASSERT_EQ(kukkuNerve(b), KukkuNerveFly::get());
    ASSERT_TRUE(vec3IsFinite(b.mPosition));
    // A node is stored only when it differs from the last one, so the list's length counts changes
    // of node, not frames. At 3 a frame a side of 2000 takes about 667 frames, which leaves 6000
    // frames ample time for the three entries asked for.
    if (nodes.empty() || nodes.back() != b.mTracer->mCurrent) nodes.push_back(b.mTracer->mCurrent);
  }
  EXPECT_GE(nodes.size(), 3u);
  const float speed = std::sqrt(vec3Dot(b.mVelocity, b.mVelocity));
  EXPECT_NEAR(speed, 3.0f, 1e-4f) << "along its nose at the march speed";
}

TEST(Kukku, TraceLogsNervesDroppingsAndSpills) {
  KukkuStage st({-1000.0f, 0.0f, -1000.0f});
  ASSERT_TRUE(st.ok());
  Kukku& b = st.bird({-1000.0f, 40.0f, -1000.0f});
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  // Seventy frames from a height of 40 let the first dropping be launched and land before the
  // water hit, as the expected order requires.
  for (int i = 0; i < 70; ++i) st.frame(b);
  st.waterHit(b);
  for (int i = 0; i < 400 && (b.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++i) st.frame(b);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // クック in hex.
  const char* const order[] = {"nerve 834e8362834e fly", "dropping 834e8362834e", "dropping-land 834e8362834e",
                               "nerve 834e8362834e water-hit", "drop coin", "grounded 834e8362834e",
                               "nerve 834e8362834e die"};
  enemy_trace::ExpectInOrder(out, order);
}

TEST(KukkuManager, SizesAre30_30_100_100WhateverTheFileAndAPlacedOneIsInPlay) {
  const auto s32 = fx::s32_param;
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> prm;
  } cases[] = {
      {"no file (the defaults)", std::nullopt},
      {"a file of other sizes",
       fx::param_file({s32("mSLAttackRadius", 11), s32("mSLAttackHeight", 22), s32("mSLDamageRadius", 33),
                       s32("mSLDamageHeight", 44), fx::f32_param("mSLBodyRadius", 999.0f), fx::f32_param("mMarchSpeed", 4.5f)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mounted file has to be in place before the stage is built, since the manager reads its
    // parameters while the stage loads.
    const std::unique_ptr<Mounted> files = enemy_params::MountEnemyParams("kukku.prm", c.prm);
    fx::EnemyManagerBlockSpec manager;
    manager.type = "KukkuManager";
    manager.name = "kukku manager";
    manager.capacity = 4;
    fx::EnemyBlockSpec placed;
    placed.type = "Kukku";
    placed.name = "kukku one";
    placed.position = {0.0f, 500.0f, 0.0f};
    // This must equal the manager block's name, which is how the placed bird is tied to its
    // manager.
    placed.manager = "kukku manager";
    placed.carriedItem = fx::kCarriesNothing;
    minor_test::MinorStage st(2, 2, minor_test::terrain(), {}, {},
                              {{fx::enemy_manager_block(manager), fx::enemy_block(placed)}, {}});
    // Done as soon as the stage has loaded and before the first ASSERT, because a failed ASSERT
    // returns from the test at once and would skip it.
    TParamBlock::unbindArchives();
    ASSERT_TRUE(st.loaded) << st.stage.mReport;
    auto* made = st.stage.find<KukkuManager>("kukku manager");
    auto* e = st.stage.find<Kukku>("kukku one");
    ASSERT_NE(made, nullptr) << st.stage.mReport;
    ASSERT_NE(e, nullptr) << st.stage.mReport;
    const auto* p = static_cast<const KukkuParams*>(made->mParams);
    ASSERT_NE(p, nullptr);
    // The march speed isn't among the fixed values, so 4.5 here shows that the file was really
    // read and its sizes were overridden, not that it was missed.
    EXPECT_EQ(p->mMarchSpeed.get(), c.prm.has_value() ? 4.5f : 3.0f) << "the file was read";
    EXPECT_EQ(p->mSLAttackRadius.get(), 30);
    EXPECT_EQ(p->mSLAttackHeight.get(), 30);
    EXPECT_EQ(p->mSLDamageRadius.get(), 100);
    EXPECT_EQ(p->mSLDamageHeight.get(), 100);
    EXPECT_EQ(p->mSLBodyRadius.get(), 5.0f);
    EXPECT_FALSE(e->mLiveFlag & TLiveActor::LIVE_DEAD) << "a placed one is in play";
    // One control step carries the sizes from the manager's parameters over to the bird itself,
    // where the next four lines read them.
    e->control();
    EXPECT_EQ(e->mAttackRadius, 30.0f);
    EXPECT_EQ(e->mAttackHeight, 30.0f);
    EXPECT_EQ(e->mDamageRadius, 100.0f);
    EXPECT_EQ(e->mDamageHeight, 100.0f);
  }
}

TEST(Kukku, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"KukkuManager", "Kukku"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeEnemyObject(key));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> bird(makeEnemyObject("Kukku"));
  EXPECT_NE(dynamic_cast<Kukku*>(bird.get()), nullptr);
  std::unique_ptr<TNameRef> manager(makeEnemyObject("KukkuManager"));
  EXPECT_NE(dynamic_cast<KukkuManager*>(manager.get()), nullptr);
}

}  // namespace
