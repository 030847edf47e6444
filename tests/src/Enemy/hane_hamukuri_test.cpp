// The winged chestnuts over the small-enemy stage with a recording player: the climb from the
// ground to the hover, the bobbing, the dive (rise, drop, landing effect and sound, the lost wings
// facing the player, the nerve it dived from resumed), the rail flyer that ignores water, and the
// winged mud chestnut that steals only a worn cap.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Enemy/HaneHamuKuri.h"
#include "Enemy/DoroHamuKuri.h"
#include "Strategic/MathHelpers.h"
#include "Strategic/ParticleMgr.h"
#include "System/RuvDirector.h"
#include "tests/libs/Zorvane/Zparticle/zpa_test_support.h"
#include "tests/src/Enemy/chestnut_stage.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/Player/player_sounds.h"

namespace {

using chestnut_test::ChestnutStage;
using chestnut_test::Kit;
using chestnut_test::nerveOf;
namespace fx = kvr::fixtures;

constexpr float kDegToRad = 0.0174532925f;
constexpr std::uint32_t kPlayerOutOfReach = 0x10002;

// The bobbing the flight step must give after `phase` frames of the period (amplitude 50, period 100).
float expectedWave(float phase) { return 50.0f * std::sin(phase * 3.6f * kDegToRad); }

// Placed anywhere above the ground, a winged chestnut starts at the ground and climbs 1 a frame to
// its hover height of 100, bobbing 50 either way over 100 frames.
TEST(HaneHamuKuri, ClimbsOneAFrameFromTheGroundToItsHover) {
  struct Case {
    const char* what;
    Vec at;
    float ground;
  } const cases[] = {{"on the floor", {0.0f, 0.0f, 0.0f}, 0.0f},
                     {"300 above the floor", {0.0f, 300.0f, 0.0f}, 0.0f},
                     {"high over the ledge", {1200.0f, 900.0f, 0.0f}, 300.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The floor at 0 and a plain ledge 300 high over x 1000..1400 (water would drown it).
    fx::ColFile ground;
    fx::col_add_floor(ground, 0, -3000, -3000, 3000, 3000, 0.0f);
    fx::col_add_floor(ground, 0, 1000, -200, 1400, 200, 300.0f);
    ChestnutStage s({0.0f, 0.0f, 5000.0f}, ground);
    Kit<HaneHamuKuriManager> kit(s.base);
    HaneHamuKuri& e = kit.make<HaneHamuKuri>(c.at);
    EXPECT_EQ(e.mFlyHeight, 0.0f);
    EXPECT_NEAR(e.mFlyBase, c.ground, 1e-3f) << "the base is the ground below";
    EXPECT_EQ(nerveOf(e), TMarchEnemyNerveGraphWander::get());
    for (int f = 1; f <= 130; ++f) {
      e.control();
      ASSERT_EQ(e.mFlyHeight, static_cast<float>(std::min(f, 100))) << "frame " << f;
      EXPECT_NEAR(e.mWave, expectedWave(static_cast<float>(f % 100)), 0.1f) << "frame " << f;
      EXPECT_NEAR(e.mPosition.y, e.mFlyBase + e.mFlyHeight + e.mWave, 0.05f) << "frame " << f;
      EXPECT_NEAR(e.mFlyBase, c.ground, 1.5f) << "frame " << f;
    }
  }
}

// The dive's stage: a particle manager that knows effect 20, and the sound object.
class HaneDive : public zpa_test::ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    bank(32, 8);
    add(zpa_test::fx::ParticleFile{}, HaneHamuKuri::kLandEffect);
    mParticles.mEmitterSystem = &system(256, 16, 4);
    mParticles.initSlots(2);
    gParticleManager = &mParticles;
    gParticleBank = &bank();
    player_sounds::Reset();
  }
  void TearDown() override {
    gParticleManager = nullptr;
    gParticleBank = nullptr;
    mParticles.initSlots(0);
    mParticles.mEmitterSystem = nullptr;
    ParticleTest::TearDown();
  }
  std::size_t landEffects() {
    std::size_t n = 0;
    for (const ZSPPtrList& g : system().mGroups) {
      for (ZSPPtrLink* l = g.first(); l != nullptr; l = l->next()) {
        const auto* e = l->objectAs<ZPAParticleEmitter>();
        n += e->mEmitterData == bank().mResources.find(HaneHamuKuri::kLandEffect)->mData[0] ? 1 : 0;
      }
    }
    return n;
  }
  RuvioParticleManager mParticles{"RuvioParticleManager"};
};

// Within 100 of its target at full height it rises 200 over 50 frames, drops, lands with effect 20
// and sound 6158, turns to face the player for 400 frames while it climbs back, and wanders again.
TEST_F(HaneDive, RisesDropsLandsAndFacesThePlayer) {
  ChestnutStage s({60.0f, 0.0f, 0.0f});
  // Out of sight: the target stays the player, but no chase starts.
  s.player.mFlags = kPlayerOutOfReach;
  Kit<HaneHamuKuriManager> kit(s.base);
  HaneHamuKuri& e = kit.make<HaneHamuKuri>({0.0f, 0.0f, 0.0f});

  int frame = 0;
  auto step = [&] {
    e.control();
    ++frame;
  };
  while (nerveOf(e) != HamuKuriNerveRise::get() && frame < 200) step();
  ASSERT_EQ(nerveOf(e), HamuKuriNerveRise::get()) << "no dive";
  EXPECT_GT(e.mFlyHeight, 90.0f) << "it dives at full height only";
  EXPECT_EQ(e.mDiving, 1.0f);
  const float start = e.mFlyHeight;
  std::vector<float> heights;
  int riseFrames = 0;
  while (nerveOf(e) == HamuKuriNerveRise::get() && riseFrames < 300) {
    step();
    ++riseFrames;
    heights.push_back(e.mFlyHeight);
  }
  ASSERT_GE(heights.size(), 50u);
  EXPECT_FLOAT_EQ(heights[49], start + 200.0f) << "200 up in the first 50 frames";
  EXPECT_LT(heights[50], heights[49]) << "then it drops";
  EXPECT_EQ(riseFrames, 100) << "the rise ends after 100 steps";
  EXPECT_EQ(landEffects(), 0u);
  EXPECT_EQ(player_sounds::Sounds(HaneHamuKuri::kLandSound), 0u);

  // Back in its wander it reaches the ground and lands.
  int toLand = 0;
  while (nerveOf(e) != HamuKuriNerveWingsLost::get() && toLand < 100) {
    step();
    ++toLand;
  }
  ASSERT_EQ(nerveOf(e), HamuKuriNerveWingsLost::get());
  EXPECT_EQ(landEffects(), 1u) << "effect 20 at the landing";
  EXPECT_EQ(player_sounds::Sounds(HaneHamuKuri::kLandSound), 1u) << "sound 6158";
  EXPECT_EQ(e.mDiving, 0.0f);
  EXPECT_LE(e.mFlyHeight, 1.0f) << "from the ground (the climb starts at once)";
  EXPECT_EQ(e.mWalkTargetActor, &s.player);
  ASSERT_EQ(e.getSpine()->getStackCount(), 1);
  EXPECT_EQ(e.getSpine()->mStack.mEntries[0], TMarchEnemyNerveGraphWander::get()) << "resumed after";

  // Turned away, it turns back to the player while it climbs.
  const float facing = headingDeg(s.player.mPosition.x - e.mPosition.x, s.player.mPosition.z - e.mPosition.z, true);
  e.mRotation.y = facing + 150.0f;
  int lost = 0;
  float lastHeight = e.mFlyHeight;
  while (nerveOf(e) == HamuKuriNerveWingsLost::get() && lost < 1000) {
    step();
    ++lost;
    EXPECT_EQ(e.mFlyHeight, std::fmin(100.0f, lastHeight + 1.0f)) << "climbs 1 a frame, frame " << lost;
    lastHeight = e.mFlyHeight;
  }
  EXPECT_EQ(lost, 400) << "faces the player for 400 frames";
  EXPECT_EQ(e.mFlyHeight, 100.0f) << "back at its hover";
  const float now = headingDeg(s.player.mPosition.x - e.mPosition.x, s.player.mPosition.z - e.mPosition.z, true);
  float off = std::fmod(std::fabs(e.mRotation.y - now), 360.0f);
  if (off > 180.0f) off = 360.0f - off;
  EXPECT_LT(off, 3.0f) << "facing the player";
  step();
  // The wander resumes (still near its target it may dive again at once).
  EXPECT_EQ(e.getSpine()->getLatestNerve() == TMarchEnemyNerveGraphWander::get() ||
                e.getSpine()->mLatest == TMarchEnemyNerveGraphWander::get(),
            true)
      << "the nerve it dived from";
  EXPECT_EQ(landEffects(), 1u);
}

// Water: the winged chestnut is blown away rolling, the rail flyer is not touched, the winged mud
// chestnut spins down; none of them may be taken by the small-enemy stun.
TEST(HaneHamuKuri, WaterHitsByKind) {
  ChestnutStage s({0.0f, 0.0f, -400.0f});
  Kit<HaneHamuKuriManager> hane(s.base);
  Kit<DoroHaneKuriManager> doro(s.base);
  struct Case {
    const char* what;
    TGenericEnemy* e;
    const TNerveBase* after;
  } const cases[] = {
      {"winged", &hane.make<HaneHamuKuri>({0.0f, 0.0f, 0.0f}), HamuKuriNerveBlown::get()},
      {"rail flyer", &hane.place<HaneHamuKuri2>({300.0f, 200.0f, 0.0f}), HamuKuriNerveRailFly::get()},
      {"winged mud", &doro.make<DoroHaneKuri>({-300.0f, 0.0f, 0.0f}), HamuKuriNerveWaterSpin::get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.e->receiveMessage(minor_test::MinorStage::drop(), 15);
    EXPECT_EQ(nerveOf(*c.e), c.after);
  }
  auto& blown = static_cast<HaneHamuKuri&>(*cases[0].e);
  EXPECT_GT(blown.mVelocity.z, 0.0f) << "away from the player";
  auto& spinning = static_cast<DoroHaneKuri&>(*cases[2].e);
  EXPECT_EQ(spinning.mDiving, 1.0f);
  // Up at its hover, it spins down to 50 above the ground, turning 10 a frame.
  spinning.mFlyHeight = 100.0f;
  spinning.mPosition.y = spinning.mFlyBase + 100.0f;
  const float yaw = spinning.mRotation.y;
  float above = spinning.mPosition.y - spinning.mFlyBase;
  for (int f = 1; f <= 40; ++f) {
    chestnut_test::frames({&spinning}, 1);
    const float now = spinning.mPosition.y - spinning.mFlyBase;
    if (above > 52.0f) { EXPECT_LE(now, above - 4.0f) << "sinks by 4 (and its height's 1), frame " << f; }
    EXPECT_GE(now, -1e-3f) << "never under its base, frame " << f;
    above = now;
  }
  EXPECT_EQ(nerveOf(spinning), HamuKuriNerveWaterSpin::get());
  EXPECT_LT(above, 50.0f);
  EXPECT_NEAR(spinning.mRotation.y - yaw, 400.0f, 30.0f) << "10 a frame (and its walk's turns)";
  // The rail flyer never leaves through the out-of-area test and takes every attack.
  auto& flyer = static_cast<HaneHamuKuri2&>(*cases[1].e);
  flyer.mPosition = {100000.0f, 0.0f, 100000.0f};
  flyer.checkFallOut();
  EXPECT_NE(nerveOf(flyer), TMinorEnemyNerveDie::get());
  flyer.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
  EXPECT_TRUE(flyer.isAttackable(0));
  blown.mLiveFlag |= TLiveActor::LIVE_HIDDEN;
  EXPECT_FALSE(blown.isAttackable(0)) << "the winged one refuses while hidden";
}

// The rail flyer keeps its base at the height of its rail between the two nodes it flies between,
// with no ground under it followed.
TEST(HaneHamuKuri2, FliesItsRailAtTheHeightOfItsNodes) {
  ChestnutStage s;
  // Node 1 stands 400 high.
  kvr::fixtures::RailNodeSpec high = walker_test::railNode(1000, 0, {0});
  high.y = 400;
  walker_test::RailScope rails({{"main", {walker_test::railNode(0, 0, {1}), high}}});
  Kit<HaneHamuKuriManager> kit(s.base);
  HaneHamuKuri2& e = kit.place<HaneHamuKuri2>({0.0f, 100.0f, 0.0f});
  EXPECT_EQ(nerveOf(e), HamuKuriNerveRailFly::get());
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  EXPECT_EQ(e.mFlyBase, 100.0f) << "its own height at first";
  int checked = 0;
  for (int f = 0; f < 1500; ++f) {
    e.control();
    ASSERT_EQ(nerveOf(e), HamuKuriNerveRailFly::get()) << "it never ends";
    EXPECT_NEAR(e.mPosition.y, e.mFlyBase + e.mFlyHeight + e.mWave, 1e-3f);
    if (e.mTracer->mPrevious == 0 && e.mTracer->mCurrent == 1 && e.mPosition.x > 200.0f && e.mPosition.x < 800.0f) {
      EXPECT_NEAR(e.mFlyBase, 0.4f * e.mPosition.x, 60.0f) << "at x " << e.mPosition.x;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100) << "it flew the rail from node 0 to node 1";
}

// The winged mud chestnut takes only a worn cap: a capless player is only damaged.
TEST(DoroHaneKuri, StealsOnlyAWornCap) {
  struct Case {
    bool capOn;
    bool flies;
  } const cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capOn ? "in his cap" : "capless");
    ChestnutStage s({0.0f, 0.0f, 50.0f});
    s.setCapOn(c.capOn);
    Kit<DoroHaneKuriManager> kit(s.base);
    DoroHaneKuri& e = kit.make<DoroHaneKuri>({0.0f, 0.0f, 0.0f});
    // The stage has no moustache model: a double without one stands in for it.
    if (kit.manager->mMoustache == nullptr) kit.manager->mMoustache = chestnut_test::bareMoustache();
    EXPECT_EQ(e.mCarryJoint, 5);
    EXPECT_EQ(e.mActorKind, DoroHaneKuri::kActorKind);
    EXPECT_EQ(e.mCoinsToDrop, DoroHaneKuri::kCoins);
    e.touchRuvio();
    EXPECT_EQ(s.touches(), 1u) << "damaged either way";
    EXPECT_EQ(e.mCarriesCap, c.flies ? 1 : 0);
    EXPECT_EQ(nerveOf(e) == HamuKuriNerveFlyAway::get(), c.flies);
    EXPECT_EQ(kit.manager->mCapCarrier, nullptr) << "the winged kind is no carrier of its manager";
    EXPECT_EQ(kit.manager->mMoustache->mActor, c.flies ? &e : nullptr);
    EXPECT_EQ(isMoustacheShown(kit.manager->mMoustache), c.flies);
    // Flying away it climbs; without the cap it wanders again.
    if (c.flies) {
      const float before = e.mFlyHeight;
      chestnut_test::frames({&e}, 20);
      EXPECT_GT(e.mFlyHeight, before);
      e.mCarriesCap = 0;
      // Out of sight, so that the wander goes on.
      s.player.mFlags = kPlayerOutOfReach;
      chestnut_test::frames({&e}, 2);
      EXPECT_EQ(nerveOf(e), TMarchEnemyNerveGraphWander::get());
    }
  }
}

// The winged thief carries no cap object; its death makes the stage's cap appear on the ground
// below it and the moustache goes.
TEST(DoroHaneKuri, TheCapComesBackWhenTheWingedThiefDies) {
  ChestnutStage s({0.0f, 0.0f, 50.0f});
  Kit<DoroHaneKuriManager> kit(s.base);
  DoroHaneKuri& e = kit.make<DoroHaneKuri>({0.0f, 0.0f, 0.0f});
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  kit.manager->afterLoad();
  ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  if (kit.manager->mMoustache == nullptr) kit.manager->mMoustache = chestnut_test::bareMoustache();
  ASSERT_EQ(s.allCaps().size(), 1u) << "the manager made the stage's cap";
  EXPECT_TRUE(s.caps().empty()) << "it waits out of play";
  e.touchRuvio();
  ASSERT_EQ(e.mCarriesCap, 1);
  s.player.mFlags = kPlayerOutOfReach;
  chestnut_test::frames({&e}, 30);
  EXPECT_TRUE(isMoustacheShown(kit.manager->mMoustache));
  e.kill();
  for (int f = 0; f < 500 && (e.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++f) e.control();
  ASSERT_NE(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  EXPECT_EQ(e.mCarriesCap, 0);
  EXPECT_FALSE(isMoustacheShown(kit.manager->mMoustache));
  const std::vector<MapObjBase*> back = s.caps();
  ASSERT_EQ(back.size(), 1u) << "the cap is back";
  EXPECT_NEAR(back[0]->mPosition.x, e.mPosition.x, 1e-3f);
  EXPECT_LT(back[0]->mPosition.y, 10.0f) << "on the floor below it";
}

}  // namespace
