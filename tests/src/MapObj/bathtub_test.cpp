// The tub's rigid body, grips and fight answers, with a scripted boss and bullet manager.
#include "MapObj/Bathtub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "MapObj/MapObjData.h"
#include "StandIn/BathtubFight.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/region.h"
#include "tests/libs/Zorvane/Zcore/heap/solid_test_heap.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/game_disc/stage_bath.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

class ScriptedBoss : public TBathtubBoss {
public:
  bool isRockingBathtub() const override { return rocking; }
  bool isOutOfRockingNerve() const override { return outOfNerve; }
  void reactToBathtub(std::int32_t kind) override { calls.push_back("react " + std::to_string(kind)); }
  void reactToGripBreak() override { calls.push_back("grip break"); }
  void startOverturnEnd() override { calls.push_back("overturn end"); }
  bool rocking = false;
  bool outOfNerve = true;
  std::vector<std::string> calls;
};

class ScriptedKillers : public TBathtubKillers {
public:
  std::int32_t countActive() const override { return active; }
  std::int32_t active = 0;
};

struct Tub {
  Tub() : tub("bathtub") {
    tub.makeGrips();
    tub.bindFight(&boss, &killers);
  }
  void breakGrips(std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) tub.mGrips[i]->mStanding = 0;
  }
  Bathtub tub;
  ScriptedBoss boss;
  ScriptedKillers killers;
};

TEST(Bathtub, SonsAttackLevelAndChoiceByBrokenGrips) {
  struct Case {
    std::int32_t broken, level, choice;
  };
  const Case cases[] = {{0, 2, 0}, {1, 2, 4}, {2, 3, 6}, {3, 4, 8}, {4, 4, 8}, {5, 4, 8}};
  for (const Case& c : cases) {
    Tub t;
    t.breakGrips(c.broken);
    EXPECT_EQ(t.tub.countBrokenGrips(), c.broken);
    EXPECT_EQ(t.tub.getJrAttackLevel(), c.level) << "broken " << c.broken;
    EXPECT_EQ(t.tub.getAttackChoice(), c.choice) << "broken " << c.broken;
  }
  // Each of the three conditions silences both answers; a running timer only the choice.
  for (int which = 0; which < 4; ++which) {
    Tub t;
    t.breakGrips(2);
    if (which == 0) t.boss.outOfNerve = false;
    if (which == 1) t.tub.mLaunchStopTimer = 1;
    if (which == 2) t.tub.mOverturned = 1;
    if (which == 3) t.tub.mRecoverTimer = 5;
    EXPECT_EQ(t.tub.getJrAttackLevel(), which == 3 ? 3 : 0) << "condition " << which;
    EXPECT_EQ(t.tub.getAttackChoice(), 0) << "condition " << which;
  }
}

TEST(Bathtub, WithoutBossOrBulletsTheSonMayAttackAndItIsSaidOnce) {
  Bathtub tub("bathtub");
  tub.makeGrips();
  ::testing::internal::CaptureStdout();
  tub.bindFight(nullptr, nullptr);
  tub.bindFight(nullptr, nullptr);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(said.find("missing"), said.rfind("missing")) << said;
  EXPECT_NE(said.find("the boss and the bullet manager missing"), std::string::npos) << said;
  tub.mGrips[0]->mStanding = 0;
  EXPECT_EQ(tub.getJrAttackLevel(), 2);
  EXPECT_EQ(tub.getAttackChoice(), 4);
  EXPECT_TRUE(tub.takeHit(1));  // a hip drop with nobody to tell
  tub.updateTubFrame();
  EXPECT_FLOAT_EQ(tub.mTubFrame.waterNormal.y, 1.0f);
}

TEST(Bathtub, TiltStaysWithinItsLimitUnderAnyPush) {
  struct Case {
    float angle, strength;
    int frames;
  };
  const Case cases[] = {{0.0f, 700.0f, 1}, {90.0f, 50.0f, 40}, {-135.0f, 1000.0f, 5}, {33.0f, 60.0f, 400}};
  for (const Case& c : cases) {
    Tub t;
    float most = 0.0f;
    for (int f = 0; f < 600; ++f) {
      if (f < c.frames) t.tub.applyImpulse(c.angle, c.strength);
      t.tub.applyHeroWeight({2900.0f, 0.0f, 0.0f});
      t.tub.updateTilt();
      const float tilt = t.tub.tiltDegrees();
      most = tilt > most ? tilt : most;
      ASSERT_LE(tilt, 35.0f + 1e-3f) << "angle " << c.angle << " frame " << f;
    }
    EXPECT_GT(most, 34.9f) << "angle " << c.angle << ": the push should reach the limit";
  }
  // Left alone a tilted tub comes back toward upright.
  Tub t;
  t.tub.applyImpulse(0.0f, 20.0f);
  for (int f = 0; f < 10; ++f) t.tub.updateTilt();
  const float tilted = t.tub.tiltDegrees();
  t.tub.mAngVel = {0.0f, 0.0f, 0.0f};
  for (int f = 0; f < 300; ++f) t.tub.updateTilt();
  EXPECT_LT(t.tub.tiltDegrees(), tilted * 0.5f);
}

TEST(Bathtub, WaterDepthStartsAtSixteenDegreesThenFollowsTheTilt) {
  Tub t;
  EXPECT_EQ(t.tub.mTubFrame.waterDepth, 826.91205f);
  EXPECT_EQ(t.tub.mTubFrame.radius, 3000.0f);
  EXPECT_EQ(t.tub.mTubFrame.outerRadius, 3600.0f);
  t.tub.setModelBaseMtx();
  t.tub.updateTubFrame();
  EXPECT_FLOAT_EQ(t.tub.mTubFrame.waterDepth, 0.3f * 3000.0f);  // the watermark while upright
  for (int f = 0; f < 200; ++f) {
    t.tub.applyImpulse(0.0f, 100.0f);
    t.tub.updateTilt();
  }
  t.tub.setModelBaseMtx();
  t.tub.updateTubFrame();
  EXPECT_NEAR(t.tub.mTubFrame.waterDepth, std::sin(35.0f * 0.017453292f) * 3000.0f, 1.0f);
}

TEST(Bathtub, SuperHipDropCracksOnlyThroughAWeakPoint) {
  struct Case {
    bool weak;
    std::uint32_t message;
    std::int32_t release;
    bool breaks;
    const char* call;
  };
  const Case cases[] = {
      {false, 3, 35, false, "react 0"},   {false, 1, 35, false, "react 0"}, {true, 1, 35, false, "react 0"},
      {true, 3, 500, true, "grip break"}, {false, 0, 10, false, nullptr},
  };
  for (const Case& c : cases) {
    Tub t;
    BathtubGrip& grip = *t.tub.mGrips[1];
    BathtubGripPart& part = *grip.mParts[c.weak ? BathtubGrip::kSolidParts + 2 : 4];
    EXPECT_TRUE(part.receiveMessage(nullptr, c.message));
    EXPECT_EQ(t.tub.mReleaseTimer, c.release) << "weak " << c.weak << " message " << c.message;
    EXPECT_EQ(grip.mStanding == 0, c.breaks) << "weak " << c.weak << " message " << c.message;
    if (c.call == nullptr) {
      EXPECT_TRUE(t.boss.calls.empty());
    } else {
      ASSERT_EQ(t.boss.calls.size(), 1u);
      EXPECT_EQ(t.boss.calls[0], c.call);
    }
  }
}

TEST(Bathtub, GripsCrackAfterTheirCountAndTheFifthOverturnsAtOnce) {
  Tub t;
  const std::int32_t counts[4] = {750, 750, 710, 685};
  for (std::int32_t i = 0; i < 4; ++i) {
    BathtubGrip& grip = *t.tub.mGrips[i];
    ASSERT_TRUE(grip.receiveMessage(nullptr, 3));
    EXPECT_EQ(grip.mBreakCount, counts[i]) << "grip " << i;
    EXPECT_EQ(grip.mHitCounter, 1);
    EXPECT_FALSE(grip.receiveMessage(nullptr, 3)) << "a broken grip ignores another";
    for (std::int32_t f = 0; f < counts[i] - 1; ++f) grip.executeState();
    EXPECT_EQ(grip.mCracking, 0) << "grip " << i;
    grip.executeState();
    EXPECT_EQ(grip.mCracking, 1) << "grip " << i;
    EXPECT_EQ(t.tub.mOverturned, 0);
  }
  BathtubGrip& last = *t.tub.mGrips[4];
  ASSERT_TRUE(last.mParts[BathtubGrip::kSolidParts]->receiveMessage(nullptr, 3));
  EXPECT_EQ(t.tub.mOverturned, 1);
  EXPECT_EQ(t.tub.mTubFrame.overturned, 1);
  EXPECT_EQ(t.boss.calls.back(), "overturn end");
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(t.tub.mGrips[i]->mDead, i == 2 ? 0 : 1) << "grip " << i;
  // Nothing moves an overturned tub.
  const Vec before = t.tub.mAngVel;
  t.tub.applyImpulse(0.0f, 1000.0f);
  EXPECT_EQ(t.tub.mAngVel.x, before.x);
  EXPECT_FALSE(t.tub.takeHit(1));
}

TEST(Bathtub, AHipDropDoesNotShortenAGripBreaksRelease) {
  Tub t;
  t.tub.reactToGripBreak();
  EXPECT_EQ(t.tub.mReleaseTimer, 500);
  t.tub.takeHit(1);
  EXPECT_EQ(t.tub.mReleaseTimer, 500);
  EXPECT_EQ(t.tub.mRecoverTimer, 500);
  EXPECT_EQ(t.tub.mLaunchStopTimer, 1000);
}

// Shown as the tub plays, with the stage's heap current: nothing is given back to a heap that
// frees nothing.
TEST(Bathtub, EachBalloonOnce) {
  const bool japanese = port::game_behaviour() == port::kBehaviourJapan;
  const std::int32_t group = japanese ? 0xE0000 : 0;
  Tub t;
  // Its own heap each run: what is made there is forgotten with it.
  ZCOSolidHeap* const stage = makeSolidTestHeap(0x1000);
  ASSERT_NE(stage, nullptr);
  const std::string said = saidOnHeap(stage, [&] {
    t.tub.updateBalloons(3600);
    t.tub.updateBalloons(3600);
    t.tub.updateBalloons(7200);
    const std::int32_t brokenSeq[] = {1, 2, 1, 2, 3, 4, 3, 4, 5, 5};
    for (std::int32_t b : brokenSeq) {
      for (std::int32_t i = 0; i < 5; ++i) t.tub.mGrips[i]->mStanding = i < b ? 0 : 1;
      t.tub.updateBalloons(100);
    }
    t.tub.overturn();
  });
  EXPECT_EQ(said.find("cannot free"), std::string::npos) << said;
  const std::vector<std::int32_t> expected = {
      group + 30, group + 31, group + 32, group + 33, group + 34, group + (japanese ? 48 : 45), group + 35};
  const std::vector<std::int32_t> shown(t.tub.mBalloonsShown, t.tub.mBalloonsShown + t.tub.mBalloonCount);
  EXPECT_EQ(shown, expected);
  if (japanese) { EXPECT_NE(t.tub.mMessageFlags & (1u << 18), 0u); }
}

// The bullet launcher's range: beside a gap of the rim, 4200 to 4700 from the axis always, farther
// out only over an upright tub with no bullet flying.
TEST(Bathtub, HeroInKillerRange) {
  struct Case {
    float degrees, distance;
    std::int32_t bullets;
    bool in;
  };
  const Case cases[] = {{36.0f, 4000.0f, 0, false},  {36.0f, 4199.0f, 0, false},  {36.0f, 4201.0f, 1, true},
                        {50.0f, 4700.0f, 1, true},   {60.0f, 4500.0f, 0, false},  {0.0f, 4500.0f, 0, false},
                        {-108.0f, 6000.0f, 0, true}, {-108.0f, 6000.0f, 2, false}};
  for (const Case& c : cases) {
    mapobj_test::Stage stage(false);
    const float a = c.degrees * 0.017453292f;
    stage.player({c.distance * std::sin(a), 500.0f, c.distance * std::cos(a)});
    Tub t;
    t.killers.active = c.bullets;
    EXPECT_EQ(t.tub.isHeroInKillerRange(), c.in) << c.degrees << " degrees, " << c.distance << " out";
  }
}

TEST(Bathtub, AnglesAroundTheTub) {
  Tub t;
  struct Case {
    Vec at;
    float grip;
    bool nearGap;
    float gap;
  };
  // Angles from the tub's third axis toward its first: +z is 0, +x is 90.
  const Case cases[] = {
      {{0.0f, 500.0f, 4000.0f}, 0.0f, false, 0.0f},
      {{4000.0f * std::sin(0.5235988f), 500.0f, 4000.0f * std::cos(0.5235988f)}, 0.0f, true, 36.0f},
      {{0.0f, 500.0f, -4000.0f}, -144.0f, true, -180.0f},
      {{4000.0f, 500.0f, 0.0f}, 72.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.tub.nearestGripAngle(c.at, {0.0f, 0.0f, 0.0f}), c.grip) << c.at.x << " " << c.at.z;
    float gap = 999.0f;
    EXPECT_EQ(t.tub.nearGapAngle(c.at, {0.0f, 0.0f, 0.0f}, 18.0f, &gap), c.nearGap) << c.at.x << " " << c.at.z;
    if (c.nearGap) { EXPECT_EQ(gap, c.gap); }
  }
  std::int32_t sector = -1, grip = -1;
  EXPECT_FALSE(t.tub.sectorOf({100.0f, 299.0f, 100.0f}, &sector, &grip));
  EXPECT_TRUE(t.tub.sectorOf({0.0f, 500.0f, 1000.0f}, &sector, &grip));
  EXPECT_EQ(sector, 0);
  EXPECT_EQ(grip, 0);
  // 20 degrees round: the second 12-degree slice; 200 degrees: the third grip's fifth.
  EXPECT_TRUE(t.tub.sectorOf({1000.0f * std::sin(0.3490659f), 500.0f, 1000.0f * std::cos(0.3490659f)}, &sector, &grip));
  EXPECT_EQ(sector, 1);
  EXPECT_EQ(grip, 0);
  EXPECT_TRUE(
      t.tub.sectorOf({-1000.0f * std::sin(0.3490659f), 500.0f, -1000.0f * std::cos(0.3490659f)}, &sector, &grip));
  EXPECT_EQ(sector, 16);
  EXPECT_EQ(grip, 2);
}

// ---- The tub with its models, through the game's factory ------------------------------------

namespace fx = kvr::fixtures;

// バスタブ.
const std::string kTubName = "\x83\x6F\x83\x58\x83\x5E\x83\x75";

// The tub of the synthetic disc's stage (its models, animations and collision in the "mapobj"
// folder) under the terrain manager, 1000 above the floor; the real player on its top.
struct ModelTub {
  ModelTub()
      : stage(
            [](fx::ArchiveBuilder& b, size_t folder) {
              for (const auto& [name, bytes] : fx::bath_object_files()) b.addFile(folder, name, bytes);
            },
            [](fx::ArchiveBuilder& b, size_t map) {
              // The big shine: one joint "body".
              fx::model::ModelSpec shine = fx::model::flat_joints(1);
              shine.jointNames = {"body"};
              const size_t models = b.addDirectory(map, "map");
              b.addFile(b.addDirectory(models, "shine"), "shine_3bai.bmd", fx::model::model_file(shine));
              const size_t effect = b.addDirectory(models, "stand_effect");
              for (const auto& [name, bytes] : fx::bath_effect_files()) b.addFile(effect, name, bytes);
            }) {
    fx::SceneBlock character("ObjChara", "bath files");
    character.str("/scene/mapObj");
    fx::SceneBlock manager("MapObjManager", mapobj_test::kTerrainManager);
    manager.str("bath files").u32(16).f32(3000.0f).f32(500.0f);
    fx::MapObjRecord record;
    record.type = "Bathtub";
    record.name = kTubName;
    record.objName = "bath";
    record.place.y = 1000.0f;
    fx::SceneBlock root("GroupObj", "arena");
    root.child(character).child(manager).child(fx::map_obj_block(record));
    stage.player({0.0f, 1000.0f, 2000.0f});
    loaded = stage.load(root) != nullptr;
    tub = stage.find<Bathtub>(kTubName);
    if (tub != nullptr) tub->bindFight(&boss, &killers);
  }
  // Movement and calculation passes, as a frame gives them.
  void frames(int n) {
    TGfxContext* none = nullptr;
    for (int i = 0; i < n; ++i) tub->perform(kZSGPassControl | kZSGPassCalc, *none);
  }
  mapobj_test::Stage stage;
  ScriptedBoss boss;
  ScriptedKillers killers;
  bool loaded = false;
  Bathtub* tub = nullptr;
};

#define ASSERT_TUB(t)                                        \
  ASSERT_TRUE((t).loaded) << (t).stage.mReport;              \
  ASSERT_TRUE((t).stage.mapReady()) << (t).stage.mReport;    \
  ASSERT_NE((t).tub, nullptr) << (t).stage.mReport;          \
  ASSERT_NE((t).tub->mAnmModel, nullptr) << (t).stage.mReport

TEST(BathtubModel, TubAndGripsFindTheirJointsAndFiles) {
  ModelTub t;
  ASSERT_TUB(t);
  for (std::int32_t j = 0; j < Bathtub::kJointCount; ++j) EXPECT_GE(t.tub->mJoints[j], 0) << "joint " << j;
  EXPECT_NE(t.tub->getJrMtx(), nullptr);
  for (const BathtubGrip* grip : t.tub->mGrips) {
    ASSERT_NE(grip->mAnmModel, nullptr) << t.stage.mReport;
    for (std::int32_t j = 0; j < BathtubGrip::kSolidParts; ++j) EXPECT_GE(grip->mJoints[j], 0) << "c" << j + 1;
    for (const BathtubGripPart* part : grip->mParts) {
      ASSERT_NE(part->mBody, nullptr);
      EXPECT_NE(part->mBody->mTriangles, nullptr) << t.stage.mReport;
    }
  }
  // The tub's tilt is its model's: the base matrix follows the rigid body.
  t.tub->applyImpulse(0.0f, 100.0f);
  t.frames(5);
  const float(*base)[4] = t.tub->mAnmModel->mModel->mBaseMatrix;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(base[r][c], t.tub->getTakeMtx()[r][c]) << r << "," << c;
  EXPECT_GT(t.tub->tiltDegrees(), 0.5f);
  // The big shine rides the star joint at three times its size.
  ASSERT_NE(t.tub->mShine, nullptr) << t.stage.mReport;
  EXPECT_GE(t.tub->mShineBody, 0);
  const float(*star)[4] = t.tub->jointMtx(Bathtub::kJointStar);
  ASSERT_NE(star, nullptr);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.tub->mShine->mModel->mBaseMatrix[r][c], star[r][c]) << r << "," << c;
  EXPECT_EQ(t.tub->mShine->mModel->mScale.x, 3.0f);
}

// Only the grip of the hero's fifth of the rim has its parts in the grid; a hit grip holds its
// crack pose while its count runs, and plays its break once it cracks.
TEST(BathtubModel, GripsCollisionByTheHerosSectorAndTheCrackPose) {
  ModelTub t;
  ASSERT_TUB(t);
  struct Case {
    float degrees;
    std::int32_t active;
  };
  const Case cases[] = {{36.0f, 0}, {108.0f, 1}, {200.0f, 2}, {300.0f, 4}};
  for (const Case& c : cases) {
    const float a = c.degrees * 0.017453292f;
    t.stage.player({2700.0f * std::sin(a), 1500.0f, 2700.0f * std::cos(a)});
    t.frames(1);
    for (std::int32_t g = 0; g < Bathtub::kGrips; ++g) {
      for (const BathtubGripPart* part : t.tub->mGrips[g]->mParts)
        ASSERT_EQ(!part->mBody->isInactive(), g == c.active) << c.degrees << " degrees, grip " << g;
    }
  }
  BathtubGrip& grip = *t.tub->mGrips[4];
  Z3DFramePlayer* frames = grip.mAnmModel->getAnmFrameCtrl(kAnmBck);
  ASSERT_NE(frames, nullptr);
  ASSERT_TRUE(grip.mParts[BathtubGrip::kSolidParts]->receiveMessage(nullptr, 3));
  t.frames(3);
  EXPECT_EQ(frames->mFrame, 1.0f) << "the crack pose";
  EXPECT_EQ(frames->mRate, 0.0f);
  // The effect plays at six times the frame's pace, over the grip, and is done once it ends.
  ASSERT_NE(grip.mEffect, nullptr) << t.stage.mReport;
  const Z3DFramePlayer* effect = grip.mEffect->getAnmFrameCtrl(kAnmBck);
  ASSERT_NE(effect, nullptr);
  EXPECT_FLOAT_EQ(effect->mRate, 12.0f);
  EXPECT_EQ(grip.mEffect->mModel->mBaseMatrix[0][3], grip.getTakeMtx()[0][3]);
  EXPECT_EQ(grip.mEffectFinished, 0);
  t.frames(fx::kBathEffectFrames / 12 + 2);
  EXPECT_EQ(grip.mEffectFinished, 1);
  // The count (750) runs out: the break plays at half its speed (0.15) per sixtieth.
  t.frames(750);
  EXPECT_EQ(grip.mCracking, 1);
  EXPECT_FLOAT_EQ(frames->mRate, 2.0f * 0.15f * 0.5f);
}

// The fifth grip overturns the tub: flags 0x8 set and 0x100 clear, the hero taken and turned, the
// boss told; then the chain of its three animations, each started as the one before ends.
TEST(BathtubModel, OverturnChainsItsThreeAnimations) {
  ModelTub t;
  ASSERT_TUB(t);
  // A tilt before the overturn; the overturned tub stands upright, turned only by its placement.
  t.tub->applyImpulse(0.0f, 100.0f);
  t.frames(3);
  ASSERT_GT(t.tub->tiltDegrees(), 0.1f);
  for (std::int32_t i = 0; i < 4; ++i) t.tub->mGrips[i]->mStanding = 0;
  ASSERT_TRUE(t.tub->mGrips[4]->mParts[BathtubGrip::kSolidParts + 1]->receiveMessage(nullptr, 3));
  ASSERT_EQ(t.tub->mOverturned, 1);
  EXPECT_NE(t.tub->mLiveFlag & 0x8u, 0u);
  EXPECT_EQ(t.tub->mLiveFlag & 0x100u, 0u);
  EXPECT_EQ(t.tub->mOverturnCountdown, 10);
  EXPECT_EQ(t.tub->mAnimIndex, Bathtub::kAnimOverturn1);
  EXPECT_EQ(t.boss.calls.back(), "overturn end");
  ASSERT_NE(gPlayerFacing, nullptr);
  EXPECT_EQ(*gPlayerFacing, 0x7fff);
  // Grip 2 shows its break once more: standing again, then hit with a count of 2.
  const BathtubGrip& shown = *t.tub->mGrips[2];
  EXPECT_EQ(shown.mDead, 0);
  EXPECT_EQ(shown.mBreakCount, 2);
  EXPECT_EQ(shown.mHitCounter, 1);
  for (std::int32_t i : {0, 1, 3, 4}) EXPECT_EQ(t.tub->mGrips[i]->mDead, 1) << "grip " << i;

  // The passes at which each animation starts; 2 sixtieths a pass.
  std::vector<int> starts;
  std::uint16_t last = t.tub->mAnimIndex;
  for (int pass = 1; pass <= 200; ++pass) {
    t.frames(1);
    if (t.tub->mAnimIndex != last) starts.push_back(pass), last = t.tub->mAnimIndex;
  }
  ASSERT_EQ(starts.size(), 2u) << "bath_overturn2 and bath_overturn3 once each";
  EXPECT_EQ(last, Bathtub::kAnimOverturn3);
  EXPECT_EQ(t.tub->mOverturnSteps, 2);
  const int first = fx::kBathOverturnFrames[0] / 2, second = fx::kBathOverturnFrames[1] / 2;
  EXPECT_NEAR(starts[0], first, 1) << "bath_overturn1 lasts " << fx::kBathOverturnFrames[0] << " frames";
  EXPECT_NEAR(starts[1] - starts[0], second, 1) << "bath_overturn2 lasts " << fx::kBathOverturnFrames[1] << " frames";
  EXPECT_EQ(t.tub->mOverturnCountdown, 0);
  // Upright after every pass, drawn so too (the tilt held by the rigid body no longer shows).
  EXPECT_FLOAT_EQ(t.tub->mTubFrame.axisY.y, 1.0f);
  EXPECT_FLOAT_EQ(t.tub->getTakeMtx()[1][1], 1.0f);
  EXPECT_FLOAT_EQ(t.tub->mAnmModel->mModel->mBaseMatrix[1][1], 1.0f);
  // Nothing leaves the overturned state.
  EXPECT_FALSE(t.tub->takeHit(1));
  EXPECT_FALSE(t.tub->mGrips[2]->receiveMessage(nullptr, 3));
  EXPECT_EQ(t.tub->mOverturned, 1);
}

}  // namespace
