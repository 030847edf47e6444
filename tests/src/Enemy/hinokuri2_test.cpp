// HinoKuri2 over a synthetic stage (a floor, the real player, the item pool, a water-drop manager,
// the rail "hinokuri") with a folder of its four models and 28 short body animations, seeded
// random numbers: the level by area, scenario and place in its manager; the ready animation played
// twice before the choice, c_open_wait three times and jidanda eleven; no ready phase at level 0
// or in scenarios 0 and 1; water on the head against few hit points leaving 0 and making the
// damage nerve current so that the chain carries on to the shrink or back to the walk; the mask's
// three hits, its halves leaving at (0, 0, -5) and (0, 0, 5) and gone after their flight; the hit
// cooldown; parts that forward and feet that never do; the boss check once all are killed; the
// trace lines; the factory rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/HinoKuri2.h"
#include "Enemy/RailGraph.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/AnmModel.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "System/Application.h"
#include "System/NameRefGen.h"
#include "port/game_rand.h"
#include "tests/src/Enemy/family_stage.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tests/src/Enemy/trace_order.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"
#include "tools/fixtures/game_disc/rail_file.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures;
using family_test::nerveOf;

// ヒノクリ２マネージャー: the name the stage's scene gives the manager (and the boss check asks for).
constexpr char kHinoSceneManager[] =
    "\x83\x71\x83\x6D\x83\x4E\x83\x8A\x82\x51\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";

// A manager named as the scene names it.
class HinoSceneManager : public HinoKuri2Manager {
public:
  HinoSceneManager() : HinoKuri2Manager(kHinoSceneManager) {}
};
using HinoPool = family_test::FamilyPool<HinoSceneManager, HinoKuri2Params, HinoKuri2>;

// Frames of the body animations: 10 each but the walk (200); the ready, c_open_wait, jidanda and
// walk animations repeat, the others play once.
constexpr std::int16_t kHinoAnmFrames = 10;
constexpr std::int16_t kHinoWalkFrames = 200;

bool hinoLoops(int i) {
  return i == HinoKuri2::kAnmReady || i == HinoKuri2::kAnmCOpenWait || i == HinoKuri2::kAnmJidanda ||
         i == HinoKuri2::kAnmWalk;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> hinoFiles() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const char* m : {"hinokuri2_model.bmd", "hinokuri2_mask_model.bmd", "hinokuri2_mask_model_l.bmd",
                        "hinokuri2_mask_model_r.bmd"})
    files.emplace_back(m, fx::model::model_file(fx::model::material_row(1)));
  for (int i = 0; i < HinoKuri2::kAnmCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%02d.bck", i);
    const std::int16_t frames = i == HinoKuri2::kAnmWalk ? kHinoWalkFrames : kHinoAnmFrames;
    files.emplace_back(name, fx::model::anim_joints({fx::model::JointTracks{}}, frames, 0, hinoLoops(i) ? 2 : 0));
  }
  return files;
}

// A body of 26 joints (a root and 25 children) whose walk puts joint 1 100 along x and whose walk
// and ready animations scale joint 19 by 2; the other animations leave every joint at rest.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> hinoJointedFiles() {
  auto files = hinoFiles();
  files[0].second = fx::model::model_file(fx::model::flat_joints(26));
  for (int i : {HinoKuri2::kAnmWalk, HinoKuri2::kAnmReady}) {
    std::vector<fx::model::JointTracks> joints(20);
    if (i == HinoKuri2::kAnmWalk) joints[1][2] = fx::model::KeyTrack::constant(100.0f);
    for (int axis : {0, 3, 6}) joints[19][axis] = fx::model::KeyTrack::constant(2.0f);
    const std::int16_t frames = i == HinoKuri2::kAnmWalk ? kHinoWalkFrames : kHinoAnmFrames;
    files[4 + i].second = fx::model::anim_joints(joints, frames, 0, 2);
  }
  return files;
}

// The rail "hinokuri": two linked nodes far from the origin (no junctions).
std::vector<fx::RailSpec> hinoRails() {
  fx::RailSpec rail;
  rail.name = "hinokuri";
  fx::RailNodeSpec a, b;
  a.x = 2500;
  b.x = -2500;
  a.links.push_back({1, -1.0f});
  b.links.push_back({0, -1.0f});
  rail.nodes = {a, b};
  return {rail};
}

// The stage, the folder, the rail and a pool of HinoKuri2 made in area `area`, scenario `scenario`.
struct HinoStage {
  HinoStage(std::uint8_t area, std::uint8_t scenario,
            const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files = hinoFiles())
      : folder("hinokuri2test", files), railFile(fx::rail_file(hinoRails())) {
    gConductor->createRailGraphGroup(railFile.data(), static_cast<std::uint32_t>(railFile.size()));
    gApplication.mCurArea = area;
    gApplication.mCurScenario = scenario;
    pool = std::make_unique<HinoPool>(folder.character(), "/enemy/hinokuri2test.prm", 4);
    gConductor->registerManager(&pool->manager);
    port::game_srand(7);
  }
  ~HinoStage() {
    gConductor->forget(&pool->manager);
    pool.reset();
    gApplication.mCurArea = 1;
    gApplication.mCurScenario = 1;
  }
  bool ok() const { return stage.loaded && folder.ok(); }
  HinoKuri2& make() { return pool->make({0.0f, 0.0f, 0.0f}); }
  HinoKuri2Params& params() { return pool->params(); }

  minor_test::MinorStage stage;
  family_test::CharacterFolder folder;
  std::vector<std::uint8_t> railFile;
  std::unique_ptr<HinoPool> pool;
};

void hinoFrames(HinoKuri2& e, int n) { family_test::passes(e, n); }

// Frames until `done` holds (at most `most`); false when it never did. Checks each frame that the
// nerve machine still has something to run.
template <class Done>
bool hinoRunUntil(HinoKuri2& e, int most, Done done, bool* idled = nullptr) {
  for (int f = 0; f < most; ++f) {
    if (done()) return true;
    hinoFrames(e, 1);
    if (idled != nullptr && e.getSpine()->isIdle()) *idled = true;
  }
  return done();
}

// Out of the appear nerve into the walk.
bool hinoToWalk(HinoKuri2& e) {
  return hinoRunUntil(e, 100, [&] { return nerveOf(e) == HinoKuri2NerveWalk::get(); });
}

// A hit actor of a kind (a water drop, the player, a strong attacker).
struct HinoSender : HitActor {
  explicit HinoSender(std::uint32_t kind) : HitActor("sender") { mActorKind = kind; }
};

TEST(HinoKuri2, LevelFollowsAreaScenarioAndPlaceInTheManager) {
  struct Case {
    std::uint8_t area, scenario;
    int made;  // the case's HinoKuri2 is the last of these
    std::int32_t level;
    std::uint8_t hitPoints;
  } cases[] = {
      {0, 7, 1, 2, 100}, {0, 6, 1, 1, 150}, {0, 1, 1, 1, 150}, {1, 4, 1, 2, 100}, {1, 3, 1, 1, 150},
      {2, 1, 1, 0, 1},   {2, 1, 2, 1, 150}, {2, 1, 3, 2, 100}, {2, 1, 4, 2, 100}, {9, 7, 4, 2, 100},
  };
  for (const Case& k : cases) {
    HinoStage st(k.area, k.scenario);
    ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
    HinoKuri2* e = nullptr;
    for (int i = 0; i < k.made; ++i) e = &st.make();
    const std::string what = "area " + std::to_string(k.area) + " scenario " + std::to_string(k.scenario) +
                             " number " + std::to_string(k.made);
    EXPECT_EQ(e->mLevel, k.level) << what;
    EXPECT_EQ(e->mHitPoints, k.hitPoints) << what;
    EXPECT_FLOAT_EQ(e->mBodyScale, 1.9f) << what;
    EXPECT_FLOAT_EQ(e->mScale.x, 1.9f) << what;
    EXPECT_FLOAT_EQ(e->mMoveSpeed, k.level == 0 ? 6.0f : 4.0f) << what;
    EXPECT_EQ(nerveOf(*e), HinoKuri2NerveAppear::get()) << what;
    EXPECT_FLOAT_EQ(e->getGravity(), 0.4f) << what;
    // The body takes no hits itself; its parts do.
    EXPECT_NE(e->mHitFlags & HitActor::kHitNoCheck, 0u) << what;
    for (const HinoKuri2HitPart* part : e->mHitParts) EXPECT_EQ(part->mHitFlags & HitActor::kHitNoCheck, 0u) << what;
  }
}

// Ends of `anm` seen while `nerve` runs, until it has finished (at most `most` frames); then one
// frame more, in which the next nerve takes over.
int hinoEndsDuring(HinoKuri2& e, const TNerveBase* nerve, std::int32_t anm, int most) {
  int ends = 0;
  for (int f = 0; f < most && nerveOf(e) == nerve; ++f) {
    if (e.anmEnds(anm)) ++ends;
    hinoFrames(e, 1);
  }
  hinoFrames(e, 1);
  return ends;
}

TEST(HinoKuri2, ReadyPlaysTwiceThenOpenWaitsThreePlaysOrStampsElevenPlays) {
  struct Case {
    const char* what;
    float stampProb;  // above 1: always the open cycle; below 0: always the stamp
    const TNerveBase* next;
    std::int32_t anm;
    int plays;
  } cases[] = {
      {"open", 1.5f, HinoKuri2NerveOpen::get(), HinoKuri2::kAnmCOpenWait, 3},
      {"stamp", -1.0f, HinoKuri2NerveStamp::get(), HinoKuri2::kAnmJidanda, 11},
  };
  for (const Case& k : cases) {
    HinoStage st(2, 3);
    ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
    st.params().mSLStampProb.set(k.stampProb);
    st.make();
    HinoKuri2& e = st.make();  // the second of the manager: level 1
    ASSERT_EQ(e.mLevel, 1);
    ASSERT_TRUE(hinoToWalk(e)) << k.what;
    e.mReadyTimer = 0;
    ASSERT_TRUE(hinoRunUntil(e, 5, [&] { return nerveOf(e) == HinoKuri2NerveReady::get(); })) << k.what;
    EXPECT_EQ(hinoEndsDuring(e, HinoKuri2NerveReady::get(), HinoKuri2::kAnmReady, 500), 2) << k.what;
    ASSERT_EQ(nerveOf(e), k.next) << k.what;
    EXPECT_EQ(hinoEndsDuring(e, k.next, k.anm, 1000), k.plays) << k.what;
    EXPECT_EQ(nerveOf(e), HinoKuri2NerveWalk::get()) << k.what;
    EXPECT_EQ(e.mLoopCount, 0) << k.what;
    EXPECT_EQ(e.mVulnerable, 0) << k.what;
    // The timer renewed within the interval.
    EXPECT_GE(e.mReadyTimer, 2000 - 2) << k.what;
    EXPECT_LT(e.mReadyTimer, 3000) << k.what;
  }
}

TEST(HinoKuri2, NoReadyPhaseAtLevelZeroOrInTheFirstTwoScenarios) {
  struct Case {
    std::uint8_t scenario;
    int made;  // the last made: number 1 is level 0, number 2 level 1 (area 2)
    bool renewsTimer;
  } cases[] = {{3, 1, true}, {0, 2, false}, {1, 2, false}, {1, 1, false}};
  for (const Case& k : cases) {
    HinoStage st(2, k.scenario);
    ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
    HinoKuri2* e = nullptr;
    for (int i = 0; i < k.made; ++i) e = &st.make();
    ASSERT_TRUE(hinoToWalk(*e));
    e->mReadyTimer = 0;
    hinoFrames(*e, 30);
    EXPECT_EQ(nerveOf(*e), HinoKuri2NerveWalk::get()) << "scenario " << int(k.scenario) << " level " << e->mLevel;
    if (k.renewsTimer) {
      EXPECT_GE(e->mReadyTimer, 2000 - 30);
    } else {
      EXPECT_EQ(e->mReadyTimer, 0);
    }
  }
}

TEST(HinoKuri2, WaterOnTheOpenHeadTakesItsStrengthNotBelowZeroAndMakesTheDamageNerveCurrent) {
  struct Case {
    std::uint8_t hitPoints;
    std::int16_t strength;
    std::uint8_t left;
    bool hurts;
  } cases[] = {{3, 5, 0, true}, {10, 5, 5, true}, {1, 1, 0, true}, {255, 5, 250, true}, {5, 0, 5, false}};
  for (const Case& k : cases) {
    HinoStage st(0, 3);
    ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
    HinoKuri2& e = st.make();
    ASSERT_TRUE(hinoToWalk(e));
    e.mVulnerable = 1;
    e.mHitPoints = k.hitPoints;
    st.stage.setDrop(k.strength, 0);
    HitActor* drop = minor_test::MinorStage::drop();
    drop->mActorKind = HinoKuri2::kWaterKind;
    EXPECT_TRUE(e.mHitParts[HinoKuri2::kPartHead]->receiveMessage(drop, 15)) << int(k.hitPoints);
    EXPECT_EQ(e.mHitPoints, k.left) << int(k.hitPoints) << " - " << k.strength;
    EXPECT_EQ(e.mLastHitJoint, HinoKuri2::kJointHead);
    EXPECT_EQ(nerveOf(e) == HinoKuri2NerveDamage::get(), k.hurts) << int(k.hitPoints) << " - " << k.strength;
  }
}

TEST(HinoKuri2, AHeadHitAtLevelOneCarriesTheChainOnToTheShrinkOrBackToTheWalk) {
  struct Case {
    std::uint8_t hitPoints;
    std::int32_t level;  // after the chain
  } cases[] = {{3, 0}, {150, 1}};
  for (const Case& k : cases) {
    HinoStage st(0, 3);
    ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
    st.params().mSLDamageTimer.set(40);
    HinoKuri2& e = st.make();
    ASSERT_TRUE(hinoToWalk(e));
    e.mVulnerable = 1;
    e.mHitPoints = k.hitPoints;
    st.stage.setDrop(5, 0);
    HitActor* drop = minor_test::MinorStage::drop();
    drop->mActorKind = HinoKuri2::kWaterKind;
    ASSERT_TRUE(e.mHitParts[HinoKuri2::kPartHead]->receiveMessage(drop, 15));
    bool idled = false;
    std::vector<const TNerveBase*> seen;
    const bool back = hinoRunUntil(
        e, 400,
        [&] {
          // Between two nerves the machine holds none for the rest of the frame.
          if (nerveOf(e) != nullptr && (seen.empty() || seen.back() != nerveOf(e))) seen.push_back(nerveOf(e));
          return nerveOf(e) == HinoKuri2NerveWalk::get();
        },
        &idled);
    EXPECT_TRUE(back) << int(k.hitPoints);
    EXPECT_FALSE(idled) << int(k.hitPoints);
    EXPECT_EQ(e.mLevel, k.level) << int(k.hitPoints);
    EXPECT_EQ(e.mVulnerable, 0);
    if (k.level == 0) {
      const std::vector<const TNerveBase*> want = {HinoKuri2NerveDamage::get(), HinoKuri2NerveSquat::get(),
                                                   HinoKuri2NerveShrink::get(), HinoKuri2NerveWalk::get()};
      EXPECT_EQ(seen, want);
      EXPECT_EQ(e.mHitPoints, 1);
    } else {
      EXPECT_EQ(e.mHitPoints, 150);
    }
  }
}

TEST(HinoKuri2, ThreeStrongBodyHitsTakeTheMaskOffAndItsHalvesFlyForTheirFramesThenGo) {
  HinoStage st(0, 7);
  ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
  st.params().mSLInvincibleTimer.set(5);
  HinoKuri2& e = st.make();
  ASSERT_EQ(e.mLevel, 2);
  ASSERT_TRUE(hinoToWalk(e));
  HinoSender strong(HinoKuri2::kStrongKind);
  HinoKuri2HitPart& body = *e.mHitParts[HinoKuri2::kPartBody];
  HinoKuri2HitPart& head = *e.mHitParts[HinoKuri2::kPartHead];
  st.stage.setDrop(1, 0);
  HitActor* drop = minor_test::MinorStage::drop();
  drop->mActorKind = HinoKuri2::kWaterKind;
  // Weak water and hits on the head take, and leave the mask alone.
  EXPECT_TRUE(body.receiveMessage(drop, 15));
  EXPECT_TRUE(head.receiveMessage(&strong, 11));
  EXPECT_EQ(e.mMaskHits, 0);
  for (int hit = 1; hit <= 3; ++hit) {
    EXPECT_TRUE(body.receiveMessage(&strong, 11)) << hit;
    if (hit < 3) {
      EXPECT_EQ(e.mMaskHits, hit);
      EXPECT_EQ(e.mMask.mHits, hit);
      EXPECT_EQ(e.mMask.mState, HinoKuri2Mask::kWorn);
      // The cooldown: everything is ignored for its frames.
      EXPECT_FALSE(body.receiveMessage(&strong, 11)) << hit;
      EXPECT_FALSE(head.receiveMessage(drop, 15)) << hit;
      hinoFrames(e, 5);
      EXPECT_EQ(e.mHitCooldown, 0);
    }
  }
  EXPECT_EQ(e.mLevel, 1);
  EXPECT_EQ(e.mMaskHits, 0);
  EXPECT_EQ(e.mHitPoints, 150);
  EXPECT_EQ(nerveOf(e), HinoKuri2NerveWalk::get());
  const HinoKuri2Mask& m = e.mMask;
  EXPECT_EQ(m.mState, HinoKuri2Mask::kFlying);
  EXPECT_EQ(m.mFrames, 0);
  for (const Vec& v : {m.mRightOffset, m.mLeftOffset}) {
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
  }
  EXPECT_EQ(m.mRightVelocity.z, -5.0f);
  EXPECT_EQ(m.mLeftVelocity.z, 5.0f);
  EXPECT_EQ(m.mRightVelocity.x, 0.0f);
  EXPECT_EQ(m.mLeftVelocity.x, 0.0f);
  // One frame: each half falls by the gravity along x and moves by its velocity.
  hinoFrames(e, 1);
  EXPECT_EQ(m.mFrames, 1);
  EXPECT_FLOAT_EQ(m.mRightOffset.x, -0.4f);
  EXPECT_FLOAT_EQ(m.mRightOffset.z, -5.0f);
  EXPECT_FLOAT_EQ(m.mLeftOffset.z, 5.0f);
  // Blinking from frame 61: out in frames whose count mod 6 is 3 to 5.
  hinoFrames(e, 62);
  EXPECT_EQ(m.mFrames, 63);
  EXPECT_TRUE(m.halvesBlinkedOut());
  hinoFrames(e, 3);
  EXPECT_FALSE(m.halvesBlinkedOut());
  // Frames are counted up to 241; the next animation pass finds more than 240 and the mask is gone.
  hinoFrames(e, 241 - 66);
  EXPECT_EQ(m.mFrames, 241);
  EXPECT_EQ(m.mState, HinoKuri2Mask::kFlying);
  hinoFrames(e, 1);
  EXPECT_EQ(m.mState, HinoKuri2Mask::kGone);
  hinoFrames(e, 10);
  EXPECT_EQ(m.mState, HinoKuri2Mask::kGone);
  EXPECT_EQ(m.mFrames, 241);
}

TEST(HinoKuri2, PartsForwardTheirOwnMessagesAndFeetNone) {
  struct Case {
    std::int32_t part;
    std::uint32_t kind, message;
    bool forwarded;
  } cases[] = {
      {HinoKuri2::kPartHead, HinoKuri2::kWaterKind, 15, true},
      {HinoKuri2::kPartHead, HinoKuri2::kPlayerKind, 0, true},
      {HinoKuri2::kPartHead, HinoKuri2::kStrongKind, 7, true},
      {HinoKuri2::kPartHead, HinoKuri2::kWaterKind, 14, false},
      {HinoKuri2::kPartBody, HinoKuri2::kWaterKind, 15, true},
      {HinoKuri2::kPartBody, HinoKuri2::kStrongKind, 2, true},
      {HinoKuri2::kPartBody, HinoKuri2::kPlayerKind, 0, false},
      {HinoKuri2::kPartFoot9, HinoKuri2::kWaterKind, 15, false},
      {HinoKuri2::kPartFoot16, HinoKuri2::kPlayerKind, 0, false},
      {HinoKuri2::kPartFoot16, HinoKuri2::kStrongKind, 0, false},
  };
  HinoStage st(2, 1);
  ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
  HinoKuri2& e = st.make();
  for (const Case& k : cases) {
    HinoSender sender(k.kind);
    e.mLastHitJoint = -1;
    e.mHitParts[k.part]->receiveMessage(&sender, k.message);
    EXPECT_EQ(e.mLastHitJoint != -1, k.forwarded) << "part " << k.part << " kind " << std::hex << k.kind << " msg "
                                                  << std::dec << k.message;
  }
}

TEST(HinoKuri2, TheBossCheckHoldsOnceEveryHinoKuri2IsKilledAndAStompDefeatsOne) {
  HinoStage st(2, 1);
  ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
  HinoKuri2& a = st.make();  // level 0
  HinoKuri2& b = st.make();
  HinoKuri2& c = st.make();
  EXPECT_FALSE(gConductor->isBossManagerDone());
  b.kill();
  c.kill();
  EXPECT_FALSE(gConductor->isBossManagerDone());
  // The player stomping the level-0 head: the defeat nerve, a coin, then killed.
  ASSERT_TRUE(hinoToWalk(a));
  HinoSender player(HinoKuri2::kPlayerKind);
  EXPECT_FALSE(a.mHitParts[HinoKuri2::kPartHead]->receiveMessage(&player, 0));
  EXPECT_EQ(a.mHitPoints, 0);
  EXPECT_EQ(nerveOf(a), HinoKuri2NerveDefeat::get());
  EXPECT_EQ(a.getSpine()->getStackCount(), 0);
  const auto coinsBefore = st.stage.living(ItemManager::kCoinKind).size();
  hinoRunUntil(a, 60, [&] { return (a.mLiveFlag & TLiveActor::LIVE_KILLED) != 0; });
  EXPECT_NE(a.mLiveFlag & TLiveActor::LIVE_KILLED, 0u);
  EXPECT_EQ(st.stage.living(ItemManager::kCoinKind).size(), coinsBefore + 1);
  EXPECT_NE(a.mHitParts[HinoKuri2::kPartHead]->mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_TRUE(gConductor->isBossManagerDone());
}

TEST(HinoKuri2, WaterOnTheLevelZeroHeadFreezesAndResumesTheWalk) {
  HinoStage st(2, 1);
  ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
  st.params().mSLFreezeTimerLv0.set(20);
  HinoKuri2& e = st.make();
  ASSERT_TRUE(hinoToWalk(e));
  st.stage.setDrop(1, 0);
  HitActor* drop = minor_test::MinorStage::drop();
  drop->mActorKind = HinoKuri2::kWaterKind;
  EXPECT_FALSE(e.mHitParts[HinoKuri2::kPartHead]->receiveMessage(drop, 15));
  EXPECT_EQ(nerveOf(e), HinoKuri2NerveFreeze::get());
  EXPECT_TRUE(e.mHitParts[HinoKuri2::kPartBody]->receiveMessage(drop, 15));
  bool idled = false;
  EXPECT_TRUE(hinoRunUntil(e, 40, [&] { return nerveOf(e) == HinoKuri2NerveWalk::get(); }, &idled));
  EXPECT_FALSE(idled);
}

// A scene yaw of any size (a damaged record) is turned from in no time, the head leaning no
// further than the limit.
TEST(HinoKuri2, AHugeYawIsTurnedAtOnce) {
  HinoStage st(2, 1);
  ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
  for (const float yaw : {4.35e26f, -2.4e27f, 3.0e38f}) {
    HinoKuri2& e = st.make();
    e.mRotation.y = yaw;
    hinoFrames(e, 2);
    EXPECT_LE(std::fabs(e.mHeadLean), st.params().mSLBankLimit.get()) << yaw;
    // Its turn toward the walk's target ends the frame within one turn.
    e.mRotation.y = yaw;
    e.getSpine()->clearStack();
    e.getSpine()->setNerve(HinoKuri2NerveTurn::get());
    hinoFrames(e, 1);
    EXPECT_GE(e.mRotation.y, 0.0f) << yaw;
    EXPECT_LT(e.mRotation.y, 360.0f) << yaw;
  }
}

// Joint j's x column length and its distance from the model's base point.
float hinoJointScale(const HinoKuri2& e, int j) {
  const Mtx& m = e.mAnmModel->mModel->mJointMatrices[j];
  return std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0] + m[2][0] * m[2][0]);
}
float hinoJointOffset(const HinoKuri2& e, int j) {
  const Mtx& m = e.mAnmModel->mModel->mJointMatrices[j];
  const Mtx& b = e.mAnmModel->mModel->mBaseMatrix;
  const Vec d = {m[0][3] - b[0][3], m[1][3] - b[1][3], m[2][3] - b[2][3]};
  return std::sqrt(vec3Dot(d, d));
}

TEST(HinoKuri2, TheBodysCalculatorCrossFadesWalkToReadyOverTwentyFramesAndHoldsLevelTwoJointsAtUnitScale) {
  struct Case {
    std::uint8_t scenario;  // area 0: 7 gives level 2, 3 level 1
    float joint19Scale;     // the body scale 1.9, times the animation's 2 but at level 2
  } cases[] = {{3, 3.8f}, {7, 1.9f}};
  for (const Case& k : cases) {
    HinoStage st(0, k.scenario, hinoJointedFiles());
    ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
    st.params().mSLStampProb.set(1.5f);
    HinoKuri2& e = st.make();
    ASSERT_NE(e.mAnmModel, nullptr);
    ASSERT_NE(e.mAnmModel->mModel, nullptr);
    ASSERT_EQ(e.mAnmModel->mModel->mModel->mJointCount, 26);
    ASSERT_TRUE(hinoToWalk(e));
    hinoFrames(e, 1);
    // Walking, no fade: the walk alone.
    EXPECT_NEAR(hinoJointOffset(e, 1), 190.0f, 0.5f) << int(k.scenario);
    EXPECT_NEAR(hinoJointScale(e, HinoKuri2::kJointBody), k.joint19Scale, 1e-3f) << int(k.scenario);
    EXPECT_NEAR(hinoJointScale(e, 18), 1.9f, 1e-3f) << int(k.scenario);
    // Walk to ready fades: joint 0 lowers the weight before the others are posed, by 0.05 a frame.
    // The walk sees the timer run out and ends; the ready nerve starts in the next frame.
    e.mReadyTimer = 0;
    std::vector<float> offsets;
    for (int f = 0; f < 22; ++f) {
      hinoFrames(e, 1);
      offsets.push_back(hinoJointOffset(e, 1));
      // The ready animation plays twice (20 frames), then the open cycle's first.
      const std::int32_t anm = f == 0 ? HinoKuri2::kAnmWalk : (f <= 20 ? HinoKuri2::kAnmReady : HinoKuri2::kAnmCOpen);
      EXPECT_EQ(e.mCurAnim, anm) << "frame " << f;
    }
    for (int f = 0; f < 22; ++f) {
      const float w = f <= 20 ? 1.0f - 0.05f * static_cast<float>(f) : 0.0f;
      EXPECT_NEAR(offsets[static_cast<std::size_t>(f)], 190.0f * w, 0.5f) << "fade frame " << f;
    }
    EXPECT_EQ(e.mLegCalc.mWeight, 0.0f);
  }
}

// Counts of `needle` in `text`.
int hinoOccurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(HinoKuri2, TraceLogsNerveChangesHitsAndTheMaskInOrder) {
  HinoStage st(0, 7);
  ASSERT_TRUE(st.ok()) << st.stage.stage.mReport;
  st.params().mSLInvincibleTimer.set(1);
  HinoKuri2& e = st.make();
  ::setenv("KVR_PORT_TRACE", "enemy3", 1);
  ::testing::internal::CaptureStdout();
  hinoToWalk(e);
  HinoSender strong(HinoKuri2::kStrongKind);
  for (int hit = 0; hit < 3; ++hit) {
    e.mHitParts[HinoKuri2::kPartBody]->receiveMessage(&strong, 11);
    hinoFrames(e, 2);
  }
  hinoFrames(e, 250);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // ヒノクリ２ in hex.
  const std::string hex = "8371836d834e838a8251";
  EXPECT_EQ(hinoOccurrences(out, "hit-strong-mask " + hex + " at "), 3) << out;
  const std::string order[] = {"nerve " + hex + " appear", "nerve " + hex + " walk", "hit-strong-mask " + hex,
                               "level " + hex, "mask-off " + hex, "mask-gone " + hex};
  enemy_trace::ExpectInOrder(out, order, enemy_trace::Next::kAtMatch);
  const std::size_t off = out.find("mask-off " + hex);
  ASSERT_NE(off, std::string::npos);
  const std::string line = out.substr(off, out.find('\n', off) - off);
  EXPECT_NE(line.find(" level 1 hp 150"), std::string::npos) << line;
}

TEST(HinoKuri2, TheScenesRecordsMakeTheRealManagerAndWalkerWithTheManagersModels) {
  // The manager (named as the boss check asks) and one HinoKuri2 placed on the rail "hinokuri", in
  // area 1 scenario 1 (level 1); the models and animations in the stage character's folder.
  fx::EnemyManagerBlockSpec manager;
  manager.type = "HinoKuri2Manager";
  manager.name = kHinoSceneManager;
  manager.character = minor_test::kCharacter;
  manager.capacity = 2;
  fx::EnemyBlockSpec walker;
  walker.type = "HinoKuri2";
  walker.name = "placed hinokuri2";
  walker.position = {100.0f, 0.0f, -200.0f};
  walker.manager = kHinoSceneManager;
  walker.rail = "hinokuri";
  minor_test::MinorStage st(2, 2, minor_test::terrain(), {}, {},
                            minor_test::MinorStageScene{{fx::enemy_manager_block(manager), fx::enemy_block(walker)},
                                                        hinoFiles()});
  ASSERT_TRUE(st.loaded) << st.stage.mReport;
  auto* m = st.stage.find<HinoKuri2Manager>(kHinoSceneManager);
  auto* e = st.stage.find<HinoKuri2>("placed hinokuri2");
  ASSERT_NE(m, nullptr) << st.stage.mReport;
  ASSERT_NE(e, nullptr) << st.stage.mReport;
  EXPECT_EQ(e->getEnemyManager(), m);
  EXPECT_NE(e->getHinoParams(), nullptr);
  EXPECT_EQ(e->mLevel, 1);
  EXPECT_EQ(e->mHitPoints, 150);
  EXPECT_FLOAT_EQ(e->mPosition.x, 100.0f);
  EXPECT_EQ(nerveOf(*e), HinoKuri2NerveAppear::get());
  // The body and the mask's three models, the body posed through the walker's calculator.
  ASSERT_NE(e->mAnmModel, nullptr);
  EXPECT_NE(e->mMask.mModel, nullptr);
  EXPECT_NE(e->mMask.mLeft, nullptr);
  EXPECT_NE(e->mMask.mRight, nullptr);
  ASSERT_NE(e->mAnmModel->mBck, nullptr);
  EXPECT_EQ(e->mAnmModel->mBck->mCustomCalc, &e->mLegCalc);
  EXPECT_EQ(e->mAnmModel->mBck->mCalcMode, 3);
}

TEST(HinoKuri2, FactoryMakesTheRealClassesAndTheStandInsAreGone) {
  for (const char* key : {"HinoKuri2Manager", "HinoKuri2"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeLandedClass(key, "made"));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> m(makeLandedClass("HinoKuri2Manager", "m"));
  EXPECT_NE(dynamic_cast<HinoKuri2Manager*>(m.get()), nullptr);
  std::unique_ptr<TNameRef> h(makeLandedClass("HinoKuri2", "h"));
  EXPECT_NE(dynamic_cast<HinoKuri2*>(h.get()), nullptr);
}

}  // namespace
