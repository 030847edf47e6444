// The fat ghost and its manager over the small-enemy stage, loaded through the game's factory:
// hit sizes and body scale fixed over its parameter file, the messages it refuses, its stillness,
// its state kept across a reset, and when its drool and hand effects are due.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "Enemy/DebuTelesa.h"
#include "Player/RuvioAccess.h"
#include "Strategic/script/SpineBase.h"
#include "Strategic/AnmModel.h"
#include "System/ParamBlock.h"
#include "Z3D/Z3DModelInstance.h"
#include "tests/src/Enemy/enemy_params.h"
#include "tests/src/Enemy/ghost_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures;
using ghost_test::enemyBlock;
using ghost_test::GhostStage;
using ghost_test::managerBlock;
using minor_test::MinorStage;

const char* const kFatGhostManagerName = DebuTelesaManager::kDefaultName;

// A stage with one fat ghost at `at`; its parameter file, when given, from a mounted "params"
// archive; with `withModel` its model in the manager's folder.
struct DebuStage {
  explicit DebuStage(const std::optional<std::vector<std::uint8_t>>& prm = std::nullopt, const Vec& at = {0, 0, 0},
                     bool withModel = false) {
    files = enemy_params::MountEnemyParams("debutelesa.prm", prm);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    if (withModel)
      files.push_back({"debutelesa.bmd", fx::model::model_file(fx::model::textured_square({90, 40, 120, 255}, "body"))});
    gs = std::make_unique<GhostStage>(
        std::vector<minor_test::SceneBlock>{managerBlock("DebuTelesaManager", kFatGhostManagerName, 4, withModel),
                                            enemyBlock("DebuTelesa", "fat ghost", at, kFatGhostManagerName)},
        2, files);
    TParamBlock::unbindArchives();
    ghost = gs->find<DebuTelesa>("fat ghost");
    manager = gs->find<DebuTelesaManager>(kFatGhostManagerName);
  }
  std::unique_ptr<Mounted> files;
  std::unique_ptr<GhostStage> gs;
  DebuTelesa* ghost = nullptr;
  DebuTelesaManager* manager = nullptr;
};

// Whatever the file holds for the four hit sizes and the body-scale range, every fat ghost has
// 240/330/220/300 at body scale 1, and a defeated one lingers no frame.
TEST(DebuTelesaManager, SizesAre240_330_220_300WhateverTheFile) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> prm;
  } cases[] = {
      {"no file (the defaults)", std::nullopt},
      {"a file of other sizes and scales",
       fx::param_file({fx::s32_param("mSLAttackRadius", 11), fx::s32_param("mSLAttackHeight", 22), fx::s32_param("mSLDamageRadius", 33),
                       fx::s32_param("mSLDamageHeight", 44), fx::f32_param("mSLBodyScaleLow", 0.5f),
                       fx::f32_param("mSLBodyScaleHigh", 3.0f), fx::f32_param("mSLHeadHeight", 77.0f)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DebuStage d(c.prm);
    ASSERT_TRUE(d.gs->s.loaded) << d.gs->s.stage.mReport;
    ASSERT_NE(d.ghost, nullptr) << d.gs->s.stage.mReport;
    ASSERT_NE(d.manager, nullptr);
    const TMinorEnemyParams* p = d.manager->getMinorParams();
    ASSERT_NE(p, nullptr);
    if (c.prm.has_value()) {
      EXPECT_EQ(p->mSLHeadHeight.get(), 77.0f) << "the file was read";
    }
    EXPECT_EQ(p->mSLBodyScaleLow.get(), c.prm.has_value() ? 0.5f : 0.108f) << "the entry itself stays as read";
    EXPECT_EQ(d.manager->mLingerTime, 0);
    d.ghost->control();
    EXPECT_EQ(d.ghost->mBodyScale, 1.0f);
    EXPECT_EQ(d.ghost->mAttackRadius, 240.0f);
    EXPECT_EQ(d.ghost->mAttackHeight, 330.0f);
    EXPECT_EQ(d.ghost->mDamageRadius, 220.0f);
    EXPECT_EQ(d.ghost->mDamageHeight, 300.0f);
    EXPECT_EQ(d.ghost->mActorKind, DebuTelesa::kActorKind);
    EXPECT_EQ(d.ghost->getSpine()->getCurrentNerve(), DebuTelesaNerveWait::get());
    // A new draw of the body from the block's range gives 1 too.
    d.ghost->drawBodyAndTurn();
    EXPECT_EQ(d.ghost->mBodyScale, 1.0f);
  }
}

// Stomps (0, 1) and attack 12 are refused and change nothing; attack 11 plays its sound and,
// like attack 3, defeats it by the small enemy's rules; water takes no reaction.
TEST(DebuTelesa, RefusesStompsAndAttackTwelve) {
  struct Case {
    std::uint32_t message;
    bool answered;
    bool dies;
    std::size_t attackSounds;
  } cases[] = {
      {0, false, false, 0}, {1, false, false, 0}, {12, false, false, 0},
      {11, true, true, 1},  {3, true, true, 0},   {15, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    player_sounds::Reset();
    DebuStage d;
    ASSERT_NE(d.ghost, nullptr) << d.gs->s.stage.mReport;
    const Vec at = d.ghost->mPosition;
    HitActor* sender = c.message == 15 ? MinorStage::drop() : static_cast<HitActor*>(getPlayerActor());
    EXPECT_EQ(d.ghost->receiveMessage(sender, c.message), c.answered);
    EXPECT_EQ(player_sounds::Sounds(DebuTelesa::kAttackSound), c.attackSounds);
    for (int f = 0; f < 10 && MinorStage::alive(*d.ghost); ++f) d.ghost->control();
    EXPECT_EQ(!MinorStage::alive(*d.ghost), c.dies);
    if (!c.dies) {
      EXPECT_EQ(d.ghost->getSpine()->getCurrentNerve(), DebuTelesaNerveWait::get());
    }
    EXPECT_EQ(d.ghost->mPosition.x, at.x);
    EXPECT_EQ(d.ghost->mPosition.y, at.y);
  }
}

// It never moves or falls, also when another enemy presses on it or it stands in the air, and a
// reset (a new appearance) leaves its nerve, step and flags as they were.
TEST(DebuTelesa, NeverMovesAndKeepsItsStateOnReset) {
  DebuStage d(std::nullopt, {100.0f, 500.0f, 0.0f});
  ASSERT_NE(d.ghost, nullptr) << d.gs->s.stage.mReport;
  DebuTelesa& g = *d.ghost;
  DebuTelesa other("other");
  other.mPosition = {90.0f, 500.0f, 0.0f};
  EXPECT_FALSE(g.canBePushed(&other));
  for (int f = 0; f < 30; ++f) {
    g.pushAwayFrom(&other);
    g.control();
  }
  EXPECT_EQ(g.mPosition.x, 100.0f);
  EXPECT_EQ(g.mPosition.y, 500.0f) << "no ground check: it never falls";
  EXPECT_EQ(g.mPosition.z, 0.0f);
  const std::int32_t step = g.getSpine()->getStep();
  const std::uint32_t flags = g.mLiveFlag;
  g.reset();
  g.generateAt({100.0f, 500.0f, 0.0f});
  EXPECT_EQ(g.getSpine()->getCurrentNerve(), DebuTelesaNerveWait::get());
  EXPECT_GE(g.getSpine()->getStep(), step);
  const std::uint32_t appearance =
      TGenericEnemy::regionalLiveFlag(TGenericEnemy::kAppearedFlagEurope) | TLiveActor::LIVE_AIRBORNE;
  EXPECT_EQ(g.mLiveFlag & ~appearance, flags & ~appearance) << "the appearance's own bits aside";
}

// The drool and hand effects are due on every drawn frame except while it is held or dying
// (also between the die nerve's end and the next nerve).
TEST(DebuTelesa, NoEffectsWhileHeldOrDying) {
  DebuStage d;
  ASSERT_NE(d.ghost, nullptr) << d.gs->s.stage.mReport;
  DebuTelesa& g = *d.ghost;
  EXPECT_TRUE(g.emitsEffects()) << "waiting";
  DebuTelesa holder("holder");
  g.mHolder = &holder;
  EXPECT_FALSE(g.emitsEffects()) << "held";
  g.mHolder = nullptr;
  g.getSpine()->setNerve(TMinorEnemyNerveDie::get());
  EXPECT_FALSE(g.emitsEffects()) << "dying";
  g.getSpine()->mLatest = TMinorEnemyNerveDie::get();
  g.getSpine()->mCurrent = nullptr;
  EXPECT_FALSE(g.emitsEffects()) << "between the die nerve and the next";
  g.getSpine()->setNerve(DebuTelesaNerveWait::get());
  EXPECT_TRUE(g.emitsEffects()) << "waiting again";
}

// With its model it runs every pass on its spot, the model at its position (no particle manager,
// no camera: nothing is clipped).
TEST(DebuTelesa, RunsItsPassesWithItsModel) {
  DebuStage d(std::nullopt, {-200.0f, 80.0f, 40.0f}, true);
  ASSERT_NE(d.ghost, nullptr) << d.gs->s.stage.mReport;
  ASSERT_NE(d.ghost->mAnmModel, nullptr) << d.gs->s.stage.mReport;
  TGfxContext context;
  for (int f = 0; f < 20; ++f) {
    d.manager->perform(0x1, context);
    d.manager->perform(0x2 | 0x4 | 0x200, context);
  }
  EXPECT_TRUE(MinorStage::alive(*d.ghost));
  EXPECT_EQ(d.ghost->mLiveFlag & TLiveActor::LIVE_CLIPPED, 0u);
  const Z3DModelInstance* model = d.ghost->mAnmModel->mModel;
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->mBaseMatrix[0][3], -200.0f);
  EXPECT_EQ(model->mBaseMatrix[1][3], 80.0f);
  EXPECT_EQ(model->mBaseMatrix[2][3], 40.0f);
  EXPECT_EQ(d.ghost->mDroolJoint, -1) << "the test model has no drool joint";
}

// The manager's own view test: near 350 (not the view's), the block's far clip and clip radius
// (300), whether or not the ghost asks for the test. The camera looks down -z from the origin.
TEST(DebuTelesaManager, ClipsWithANearPlaneAt350) {
  struct Case {
    const char* what;
    float z;
    bool asksForTest;
    bool clipped;
  } cases[] = {
      {"in front", -1000.0f, true, false},
      {"behind", 1000.0f, true, true},
      {"behind, not asking for the test", 1000.0f, false, true},
      {"10 in front: its sphere ends before the near plane", -10.0f, true, true},
      {"100 in front: its sphere reaches past the near plane", -100.0f, true, false},
      {"beyond the far clip by more than its radius", -10400.0f, true, true},
  };
  CPolarSubCamera camera("camera");
  camera.mFovy = 60.0f;
  camera.mAspect = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DebuStage d(std::nullopt, {0.0f, 0.0f, c.z});
    ASSERT_NE(d.ghost, nullptr) << d.gs->s.stage.mReport;
    if (c.asksForTest) {
      d.ghost->mLiveFlag |= TLiveActor::LIVE_CLIP_TEST;
    } else {
      d.ghost->mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIP_TEST);
    }
    // Marked the other way first.
    d.ghost->mLiveFlag = c.clipped ? d.ghost->mLiveFlag & ~static_cast<std::uint32_t>(TLiveActor::LIVE_CLIPPED)
                                   : d.ghost->mLiveFlag | TLiveActor::LIVE_CLIPPED;
    TGfxContext context;
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col) context.view[r][col] = r == col ? 1.0f : 0.0f;
    context.nearZ = 1.0f;
    gpCamera = &camera;
    d.manager->clipEnemies(context);
    gpCamera = nullptr;
    EXPECT_EQ((d.ghost->mLiveFlag & TLiveActor::LIVE_CLIPPED) != 0, c.clipped);
  }
}

}  // namespace
