// The wind spirit over a synthetic stage with a recording player: it appears once he is within
// 1000 (exactly 1000 included), circles him at right angles on the 400 circle and heads straight
// in from 800, its climb and speed from the aim point's height, the two-fold first turn of the
// loops, a dash of 30 slowed by 0.97 that ends on its 112th update, water that sends it away for
// 1500 frames only while it is active, contact damage only while active, losing him above or below
// home, its trace lines, a round without an animation sound, the manager's fixed hit sizes and
// the factory rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Kazekun.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/ActorAnmSound.h"
#include "System/NameRefGen.h"
#include "tests/src/Enemy/bombs_stage.h"

namespace {

namespace fx = kvr::fixtures;
using bombs_test::frame;
using bombs_test::startNerve;
using family_test::nerveOf;

using KazePool = family_test::FamilyPool<KazekunManager, KazekunParams, Kazekun>;

// Animations in the model's order: appear, attack, hit, vanish, wait.
const std::vector<std::int16_t> kKazeAnims = {10, 20, 15, 12, 30};

struct KazeStage {
  KazeStage() : s(2, 2), folder("kazetest", "kazekun.bmd", kKazeAnims) {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = {5000.0f, 0.0f, 0.0f};
    player.mGroundPoly = getNoGroundTriangle();
    refreshPlayerGlobals();
  }
  ~KazeStage() {
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  bool ok() const { return s.loaded && folder.ok(); }

  minor_test::MinorStage s;
  family_test::CharacterFolder folder;
  RecordingPlayer player;
};

struct KazeFixture {
  KazeStage st;
  KazePool pool{st.folder.character(), "/enemy/kazekuntest.prm"};
  Kazekun& make(const Vec& at) {
    KazekunManager::fixHitSizes(pool.params());
    return pool.make(at, false);
  }
};

float kazeDot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float kazeLen(const Vec& a) { return std::sqrt(kazeDot(a, a)); }

// Frames until the nerve changes from `n` (it ran that many updates); -1 within `limit`.
int kazeUpdatesIn(Kazekun& e, const TNerveBase* n, int limit) {
  for (int i = 1; i <= limit; ++i) {
    frame(e);
    if (e.getSpine()->getCurrentNerve() != n) return i;
  }
  return -1;
}

TEST(Kazekun, InitResetParamsAndTheManager) {
  KazeFixture f;
  ASSERT_TRUE(f.st.ok()) << f.st.s.stage.mReport;
  const KazekunParams& p = f.pool.params();
  EXPECT_EQ(p.mAppearDist.get(), 1000.0f);
  EXPECT_EQ(p.mAroundDist.get(), 400.0f);
  EXPECT_EQ(p.mAroundTime.get(), 600);
  EXPECT_EQ(p.mAirFric.get(), 0.97f);
  EXPECT_EQ(p.mResetTimeHitting.get(), 1500);
  EXPECT_EQ(p.mPoseOmegaRate.get(), 0.04f);
  Kazekun& e = f.make({100.0f, 300.0f, -50.0f});
  EXPECT_EQ(e.mActorKind, Kazekun::kActorKind);
  EXPECT_EQ(e.mBodyScale, 1.0f) << "no random size";
  EXPECT_EQ(e.mBodyRadius, 50.0f);
  EXPECT_EQ(e.mBodyHeight, 40.0f);
  EXPECT_EQ(e.mAttackRadius, 50.0f);
  EXPECT_EQ(e.mDamageHeight, 40.0f);
  EXPECT_NE(e.mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "hidden at home";
  EXPECT_EQ(e.getSpine()->getDefaultNerve(), KazekunNerveHide::get());
  EXPECT_EQ(e.mHome.y, 300.0f);
  EXPECT_FALSE(e.canBePushed(&e));
  EXPECT_STREQ(e.getAnmSoundTable()[Kazekun::kAnmWait], "/scene/Kazekun/bas/kazekun_wait.bas");
  EXPECT_EQ(e.getAnmSoundTable()[Kazekun::kAnmHit], nullptr);
  e.mPosition = {9, 9, 9};
  e.mOrientation = {0.5f, 0.5f, 0.5f, 0.5f};
  e.reset();
  EXPECT_EQ(e.mPosition.x, 100.0f);
  EXPECT_EQ(e.mOrientation.w, 1.0f);
  // The manager's load takes the four hit sizes whatever the file says and lingers 0.
  KazekunManager m;
  KazekunParams q("/enemy/kazekuntest2.prm");
  q.mSLAttackRadius.set(80);
  q.mSLDamageHeight.set(99);
  KazekunManager::fixHitSizes(q);
  EXPECT_EQ(q.mSLAttackRadius.get(), 50);
  EXPECT_EQ(q.mSLAttackHeight.get(), 40);
  EXPECT_EQ(q.mSLDamageRadius.get(), 50);
  EXPECT_EQ(q.mSLDamageHeight.get(), 40);
}

// The hero at squared distance 1000^2 makes it appear; a little farther does not.
TEST(Kazekun, AppearsAtExactlyTheAppearDistance) {
  struct Case {
    Vec hero;
    bool appears;
  };
  const Case cases[] = {{{1000, 0, 0}, true},   {{0, 600, 800}, true},    {{1000.5f, 0, 0}, false},
                        {{0, -1001, 0}, false}, {{-300, 400, 0}, true}};
  for (const Case& c : cases) {
    KazeFixture f;
    ASSERT_TRUE(f.st.ok());
    Kazekun& e = f.make({0, 0, 0});
    f.st.player.mPosition = c.hero;
    frame(e);
    frame(e);
    EXPECT_EQ(nerveOf(e) == KazekunNerveAppear::get() || nerveOf(e) == KazekunNerveWait::get(), c.appears)
        << c.hero.x << " " << c.hero.y << " " << c.hero.z;
    EXPECT_EQ((e.mLiveFlag & TLiveActor::LIVE_HIDDEN) == 0, c.appears);
  }
}

// One frame of circling: on the circle at right angles to the hero, from twice the radius straight
// at him, next to him straight away; the climb from the aim point 200 above him.
TEST(Kazekun, CirclesAtRightAnglesOnTheCircleAndHeadsInFromTwiceIt) {
  struct Case {
    float dist, heightOffset;  // the spirit's height above the hero's
    float along;              // expected move toward the hero per unit of speed
    float climb;              // expected vertical move
    float speed;              // expected horizontal speed
  };
  const Case cases[] = {
      {400, 200, 0.0f, 0.0f, 30.0f},       {800, 200, 1.0f, 0.0f, 30.0f},  {1500, 200, 1.0f, 0.0f, 30.0f},
      {2, 200, -1.0f, 0.0f, 30.0f},        {600, 200, std::cos(3.14159265f / 4), 0.0f, 30.0f},
      {400, 500, 0.0f, 30 * -0.75f * 1.75f, 30 * 1.75f},  // e = -300
      {800, -600, 1.0f, 30 * 1.0f * 2.0f, 60.0f},         // e = 800: held to 400
      {800, 1200, 1.0f, -60.0f, 60.0f},                   // e = -1000: -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("distance " + std::to_string(c.dist) + ", above by " + std::to_string(c.heightOffset));
    KazeFixture f;
    ASSERT_TRUE(f.st.ok());
    Kazekun& e = f.make({0, c.heightOffset, 0});
    // The hero towards +x and +z.
    const Vec toHero = {0.6f, 0.0f, 0.8f};
    f.st.player.mPosition = {toHero.x * c.dist, 0.0f, toHero.z * c.dist};
    startNerve(e, KazekunNerveWait::get());
    const Vec before = e.mPosition;
    frame(e);
    const Vec move = {e.mPosition.x - before.x, e.mPosition.y - before.y, e.mPosition.z - before.z};
    const Vec flat = {move.x, 0.0f, move.z};
    EXPECT_NEAR(kazeLen(flat), c.speed, 1e-2f);
    EXPECT_NEAR(kazeDot(flat, toHero) / kazeLen(flat), c.along, 2e-3f);
    EXPECT_NEAR(move.y, c.climb, 1e-3f);
  }
}

// The pose's first update turns the nose up twice (7.2 degrees each); later ones once; the dash
// target follows the hero from step 13 on and the dash starts after step 120.
TEST(Kazekun, PoseLoopsAndAimsAtTheHeroesLastPlace) {
  KazeFixture f;
  ASSERT_TRUE(f.st.ok());
  Kazekun& e = f.make({0, 500, 0});
  f.st.player.mPosition = {0, 0, 400};
  startNerve(e, KazekunNervePose::get());
  frame(e);
  const float deg = 3.14159265f / 180.0f;
  EXPECT_NEAR(kazeLen(e.mVelocity), 7.6f, 1e-3f);
  EXPECT_NEAR(e.mVelocity.y / 7.6f, std::sin(14.4f * deg), 1e-3f) << "two turns on the first update";
  EXPECT_NEAR(e.mVelocity.z, 0.0f, 1e-3f) << "at right angles to the hero";
  frame(e);
  EXPECT_NEAR(e.mVelocity.y / 7.6f, std::sin(21.6f * deg), 1e-3f);
  for (int step = 2; step <= 12; ++step) frame(e);
  EXPECT_NE(e.mWalkTargetPoint.z, 400.0f) << "not yet followed at step 12";
  f.st.player.mPosition = {100, 50, 300};
  frame(e);
  EXPECT_EQ(e.mWalkTargetActor, nullptr);
  EXPECT_EQ(e.mWalkTargetPoint.x, 100.0f);
  EXPECT_EQ(e.mWalkTargetPoint.z, 300.0f);
  int updates = 14;
  while (nerveOf(e) == KazekunNervePose::get() && updates < 200) {
    f.st.player.mPosition = {200, 0, static_cast<float>(updates)};
    frame(e);
    ++updates;
  }
  EXPECT_EQ(updates, 122) << "steps 0 to 121; done past 120";
  EXPECT_EQ(e.mWalkTargetPoint.z, 121.0f) << "the hero's place at the last update";
}

TEST(Kazekun, ADashOfThirtySlowedByAirFrictionEndsOnUpdate112) {
  KazeFixture f;
  ASSERT_TRUE(f.st.ok());
  Kazekun& e = f.make({0, 0, 0});
  f.st.player.mPosition = {5000, 0, 0};
  e.mWalkTargetActor = nullptr;
  e.mWalkTargetPoint = {0, 0, -1000};
  startNerve(e, KazekunNerveAttack::get());
  frame(e);
  EXPECT_NEAR(e.mVelocity.z, -30.0f * 0.97f, 1e-3f);
  EXPECT_NEAR(e.mPosition.z, -30.0f * 0.97f, 1e-3f);
  const int more = kazeUpdatesIn(e, KazekunNerveAttack::get(), 400);
  EXPECT_EQ(more + 1, 112);
  EXPECT_EQ(e.mHiddenTime, 300);
  frame(e);
  EXPECT_EQ(nerveOf(e), KazekunNerveVanish::get());
  EXPECT_EQ(kazeLen(e.mVelocity), 0.0f);
  // It faces its flight: the orientation's z axis has turned toward -z.
  const Quaternion& q = e.mOrientation;
  EXPECT_LT(q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z, -0.9f);
}

// Water while circling: the hit, then vanish and 1500 frames gone; in the other nerves nothing.
TEST(Kazekun, WaterWhileActiveSendsItAwayFor1500Frames) {
  struct Case {
    const TNerveBase* nerve;
    bool hit;
  };
  const Case cases[] = {{KazekunNerveWait::get(), true},    {KazekunNervePose::get(), true},
                        {KazekunNerveAttack::get(), true},  {KazekunNerveHide::get(), false},
                        {KazekunNerveAppear::get(), false}, {KazekunNerveVanish::get(), false},
                        {KazekunNerveGone::get(), false}};
  for (const Case& c : cases) {
    KazeFixture f;
    ASSERT_TRUE(f.st.ok());
    Kazekun& e = f.make({0, 200, 0});
    f.st.player.mPosition = {400, 0, 0};
    e.mWalkTargetPoint = {0, 0, -1000};
    startNerve(e, c.nerve);
    frame(e);
    const TNerveBase* was = nerveOf(e);
    e.hitByWater(nullptr);
    EXPECT_EQ(nerveOf(e) == KazekunNerveHit::get(), c.hit);
    if (!c.hit) {
      EXPECT_EQ(nerveOf(e), was);
      continue;
    }
    EXPECT_EQ(e.getSpine()->getStackCount(), 0);
    const int hitUpdates = kazeUpdatesIn(e, KazekunNerveHit::get(), 100);
    EXPECT_GT(hitUpdates, 1) << "until the hit animation ends";
    EXPECT_EQ(e.mHiddenTime, 1500);
    const int vanish = kazeUpdatesIn(e, nullptr, 100);
    (void)vanish;
    while (nerveOf(e) != KazekunNerveGone::get()) frame(e);
    int gone = 0;
    while (nerveOf(e) == KazekunNerveGone::get() && gone < 3000) {
      EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
      frame(e);
      ++gone;
    }
    EXPECT_EQ(gone, 1501) << "steps 0 to 1500 hidden, then home";
    frame(e);
    EXPECT_EQ(e.getSpine()->getLatestNerve(), KazekunNerveHide::get());
    EXPECT_EQ(e.mPosition.y, 200.0f) << "back home";
  }
}

TEST(Kazekun, ContactHurtsOnlyWhileActiveAndTheHeroLostAboveOrBelowEndsTheCircle) {
  KazeFixture f;
  ASSERT_TRUE(f.st.ok());
  Kazekun& e = f.make({0, 0, 0});
  f.st.player.mPosition = {400, -200, 0};
  startNerve(e, KazekunNerveAppear::get());
  e.touchRuvio();
  EXPECT_TRUE(f.st.player.mMessages.empty());
  startNerve(e, KazekunNerveWait::get());
  e.touchRuvio();
  ASSERT_EQ(f.st.player.mMessages.size(), 1u);
  EXPECT_EQ(f.st.player.mMessages[0], 14u);
  struct Case {
    float heroY;
    bool lost;
  };
  for (const Case& c : {Case{499, false}, Case{501, true}, Case{-499, false}, Case{-501, true}}) {
    KazeFixture g;
    Kazekun& k = g.make({0, 0, 0});
    g.st.player.mPosition = {400, c.heroY, 0};
    startNerve(k, KazekunNerveWait::get());
    frame(k);
    frame(k);
    EXPECT_EQ(nerveOf(k) == KazekunNerveVanish::get(), c.lost) << c.heroY;
  }
}

// The whole round from home under the trace: appear, circle, pose, dash, vanish, gone, hide.
TEST(Kazekun, TraceLinesFollowTheRound) {
  KazeFixture f;
  ASSERT_TRUE(f.st.ok());
  Kazekun& e = f.make({0, 200, 0});
  f.st.player.mPosition = {400, 0, 0};
  ::setenv("KVR_PORT_TRACE", "enemy7", 1);
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 1200 && e.getSpine()->getLatestNerve() != KazekunNerveGone::get(); ++i) frame(e);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  std::size_t at = 0;
  for (const char* n : {"hide", "appear", "circle", "pose", "dash", "vanish", "gone"}) {
    const std::size_t next = out.find(std::string("[enemy7] ") , at);
    ASSERT_NE(next, std::string::npos) << n << "\n" << out;
    const std::size_t found = out.find(std::string(" ") + n + " at ", at);
    ASSERT_NE(found, std::string::npos) << n << "\n" << out;
    at = found;
  }
}

// One whose animation sound could not be made (the heap was full) runs its whole round, reset,
// pose and gone included, without one: nothing silences a sound it does not have.
TEST(Kazekun, WithoutAnAnimationSoundItRunsItsRound) {
  KazeFixture f;
  ASSERT_TRUE(f.st.ok());
  Kazekun& e = f.make({0, 200, 0});
  delete e.mAnmSound;
  e.mAnmSound = nullptr;
  e.reset();
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  f.st.player.mPosition = {400, 0, 0};
  bool posed = false;
  for (int i = 0; i < 1200 && nerveOf(e) != KazekunNerveGone::get(); ++i) {
    frame(e);
    posed = posed || nerveOf(e) == KazekunNervePose::get();
  }
  EXPECT_TRUE(posed);
  ASSERT_EQ(nerveOf(e), KazekunNerveGone::get());
  frame(e);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "gone hides it";
  EXPECT_EQ(e.mAnmSound, nullptr);
}

TEST(Kazekun, TheFactoryMakesTheRealClasses) {
  TNameRef* k = makeEnemyObject("Kazekun");
  TNameRef* m = makeEnemyObject("KazekunManager");
  EXPECT_NE(dynamic_cast<Kazekun*>(k), nullptr);
  EXPECT_NE(dynamic_cast<KazekunManager*>(m), nullptr);
  if (k != nullptr) { EXPECT_STREQ(k->mName, "\x82\xA9\x82\xBA\x82\xAD\x82\xF1"); }
  delete k;
  delete m;
  for (const char* name : {"Kazekun", "KazekunManager", "BeamManager"}) EXPECT_EQ(findStandIn(name), nullptr) << name;
}

}  // namespace
