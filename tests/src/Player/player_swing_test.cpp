// The player's matrix effects over the synthetic hero archive and parameter archive: the rule
// that switches them each calc pass (the director's frame 1200, the spray states, the row's flags,
// the gun worn or not), the tables the body, the caps and the backpack make with their files,
// the cap's brim lagging behind the head, and the backpack's pendulum hanging its joint 0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Player/Ruvio.h"
#include "Player/RuvioHeadGear.h"
#include "Player/RuvioModel.h"
#include "System/ParamBlock.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/game_disc/hero_backpack.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

TEST(PlayerSwing, TheSwitchingRule) {
  struct Case {
    std::uint32_t frame;
    std::int32_t spray;
    std::uint8_t flags;
    bool body, gun, headGear;
  } cases[] = {
      // The director's first 1200 frames keep the body and the head gear still; the gun goes by
      // its row bit and spray state 5 alone.
      {1199, 5, 0x6, false, true, false},
      {1200, 5, 0x6, true, true, true},
      {1200, 5, 0x2, true, false, true},
      {1200, 5, 0x4, false, true, true},
      {1200, 5, 0x1, false, false, true},
      {1200, 5, 0x0, false, false, true},
      // Spray states 0 and 1 keep them all still; 2 to 4 leave only the head gear on.
      {5000, 0, 0x6, false, false, false},
      {5000, 1, 0x6, false, false, false},
      {5000, 2, 0x6, false, false, true},
      {5000, 4, 0x6, false, false, true},
      {0, 2, 0x6, false, false, false},
  };
  for (const Case& c : cases) {
    const TRuvio::TMatrixEffectSwitch on = TRuvio::matrixEffectSwitch(c.frame, c.spray, c.flags);
    SCOPED_TRACE("frame " + std::to_string(c.frame) + " spray " + std::to_string(c.spray) + " flags " +
                 std::to_string(c.flags));
    EXPECT_EQ(on.body, c.body);
    EXPECT_EQ(on.gun, c.gun);
    EXPECT_EQ(on.headGear, c.headGear);
  }
}

struct SwingPlayer : TRuvio {
  std::uint32_t frame = 0;
  std::uint32_t directorFrame() const override { return frame; }
};

fx::ArchiveBuilder heroParams() {
  fx::ArchiveBuilder params("params");
  fx::add_hero_param_files(params);
  return params;
}

// The player over the hero archive, its effects' files read from the parameter archive.
struct Hero {
  Mounted archive;
  Mounted params;
  SwingPlayer player;
  TGfxContext context;
  Hero() : archive(fx::hero_archive(fx::hero_files())), params(heroParams()) {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    TParamBlock::bindArchives();
    ::testing::internal::CaptureStdout();
    player.initValues();
    ::testing::internal::GetCapturedStdout();
    TParamBlock::unbindArchives();
    player.mStatus = TRuvio::kStatusWait;
  }
  void calc() { player.calcAnim(0x2, context); }
  TRuvioHeadGear& gear() { return *player.mHeadGear; }
  TMtxEffectTable& gun() { return *player.mWaterGun.mHandleEffect; }
};

class PlayerSwingTest : public z3dtest::Z3DTest {};

void expectSwingParams(const TMtxEffectBase* e, const fx::HeroSwingParams& p, const char* path) {
  const auto* swing = dynamic_cast<const TMtxSwingEffect*>(e);
  ASSERT_NE(swing, nullptr) << path;
  EXPECT_STREQ(swing->mPath, path);
  EXPECT_EQ(swing->mParams.mPosAccel.get(), p.posAccel) << path;
  EXPECT_EQ(swing->mParams.mPosLimit.get(), p.posLimit) << path;
  EXPECT_EQ(swing->mParams.mQuatBrake.get(), p.quatBrake) << path;
}

// Each table on its joints, of its types, with its disc file.
TEST_F(PlayerSwingTest, TablesOfTheBodyCapsAndBackpack) {
  Hero h;
  ASSERT_NE(h.player.mBodyEffects, nullptr);
  const TMtxEffectTable& body = *h.player.mBodyEffects;
  ASSERT_EQ(body.mCount, 3);
  // "jnt_chest", "jnt_arm_R1", "jnt_arm_L1" are joints 1, 3 and 4 of the synthetic body.
  expectSwingParams(body.effect(0), fx::kHeroBodySwing, "/Ruvio/MtxEffect1.prm");
  expectSwingParams(body.effect(1), fx::kHeroBodySwing, "/Ruvio/MtxEffect3.prm");
  expectSwingParams(body.effect(2), fx::kHeroBodySwing, "/Ruvio/MtxEffect4.prm");
  for (TMtxEffectTable* cap : {&h.gear().mCap1Effects, &h.gear().mCap3Effects}) {
    ASSERT_EQ(cap->mCount, 1);
    EXPECT_EQ(cap->mJoints[0], 1);
    expectSwingParams(cap->effect(0), fx::kHeroCapSwing, "/Ruvio/RuvioCap/MtxEffect1.prm");
  }
  EXPECT_EQ(h.gear().mCap1Effects.mModel, h.gear().mCap1.get());
  EXPECT_EQ(h.gear().mCap3Effects.mModel, h.gear().mCap3.get());
  // The backpack: a pendulum on joint 0, a swing on "jnt_G_handle".
  TMtxEffectTable& gun = h.gun();
  ASSERT_EQ(gun.mCount, 2);
  EXPECT_EQ(gun.mJoints[0], 0);
  EXPECT_EQ(gun.mJoints[1], fx::kBackpackHandleJoint);
  const auto* pendulum = dynamic_cast<const TMtxVibrationEffect*>(gun.effect(0));
  ASSERT_NE(pendulum, nullptr);
  EXPECT_FALSE(pendulum->mNegate);
  EXPECT_STREQ(pendulum->mPath, "/Ruvio/WaterGun/MtxEffect0.prm");
  EXPECT_EQ(pendulum->mParams.mL.get(), fx::kBackpackPendulum.length);
  expectSwingParams(gun.effect(1), fx::kBackpackHandleSwing, "/Ruvio/WaterGun/MtxEffect2.prm");
}

// The calc pass switches the tables by the rule: the gun's pendulum only while the gun is worn
// (otherwise it keeps what it had), its handle swing never.
TEST_F(PlayerSwingTest, TheCalcPassSwitchesEveryTable) {
  struct Case {
    std::uint32_t frame;
    std::int32_t spray;
    int row;
    bool worn;
    bool body, gun, cap;
  } cases[] = {
      {1199, 5, 72, true, false, true, false},  {1200, 5, 72, true, true, true, true},
      {1200, 1, 72, true, false, false, false}, {1200, 2, 72, true, false, false, true},
      {1200, 5, 72, false, true, false, true},  // the gun's effect is left as it was: off
      {1200, 5, 72, true, true, true, true},    {1200, 1, 72, false, false, true, false},  // left on
      {1200, 5, 270, true, false, false, true},
  };
  Hero h;
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame) + " spray " + std::to_string(c.spray) + " row " +
                 std::to_string(c.row) + (c.worn ? " worn" : " not worn"));
    h.player.frame = c.frame;
    h.player.mSprayState = c.spray;
    h.player.mFlags = c.worn ? static_cast<std::uint32_t>(TRuvio::kFlagBackpack) : 0u;
    h.player.setAnimation(c.row, 1.0f);
    h.calc();
    for (std::uint16_t i = 0; i < 3; ++i) EXPECT_EQ(h.player.mBodyEffects->effect(i)->isActive(), c.body) << i;
    EXPECT_EQ(h.gun().effect(0)->isActive(), c.gun);
    EXPECT_FALSE(h.gun().effect(1)->isActive()) << "the handle swing is never switched on";
    EXPECT_EQ(h.gear().mCap1Effects.effect(0)->isActive(), c.cap);
    EXPECT_EQ(h.gear().mCap3Effects.effect(0)->isActive(), c.cap);
  }
}

// The brim (joint 1 of the worn cap) lags behind the head with the disc's cap file (accel 0.5,
// brake 0.5, limit 3): the player moves 10 along x; the first frame v = 10 x 0.5 x 0.5 = 2.5,
// clamped to 3 behind; then v = (2.5 + 3 x 0.5) x 0.5 = 2, 1 behind; then
// v = (2 + 1 x 0.5) x 0.5 = 1.25, 0.25 ahead. With the effects off the brim stays on the head.
TEST_F(PlayerSwingTest, TheBrimLagsBehindTheHead) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    Hero h;
    // Spray state 2: the head gear swings, the body (row flags aside) does not.
    h.player.frame = on ? 1200 : 0;
    h.player.mSprayState = 2;
    h.calc();
    const Z3DModelInstance& cap = *h.gear().mCap1;
    const float x0 = cap.mJointMatrices[1][0][3];
    const float y0 = cap.mJointMatrices[1][1][3];
    h.player.mPosition.x += 10.0f;
    const float behind[3] = {-3.0f, -1.0f, 0.25f};
    for (int frame = 0; frame < 3; ++frame) {
      h.calc();
      EXPECT_NEAR(cap.mJointMatrices[1][0][3], x0 + 10.0f + (on ? behind[frame] : 0.0f), 1e-3f) << frame;
      EXPECT_NEAR(cap.mJointMatrices[1][1][3], y0, 1e-3f) << frame;
    }
  }
}

// Switched on, the backpack's joint 0 hangs: its first axis turns to the pendulum, straight down
// (the joint's third axis is level), its second across; switched off it keeps the body's tilt.
TEST_F(PlayerSwingTest, TheBackpackHangsFromItsJointZero) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    Hero h;
    h.player.mFlags = TRuvio::kFlagBackpack;
    h.player.mSprayState = on ? 5 : 0;
    h.player.setAnimation(72, 1.0f);
    Z3DModelInstance& body = *h.player.mWaterGun.mBody;
    for (int frame = 0; frame < 3; ++frame) {
      h.calc();
      if (const Mtx* back = h.player.mModelSet->jointMatrix(ruvio::kJointChest)) h.player.mWaterGun.setBodyMatrix(*back);
      h.player.mWaterGun.calcModels();
    }
    const Mtx& j = body.mJointMatrices[0];
    ASSERT_NEAR(j[1][2], 0.0f, 1e-5f) << "the third axis is level";
    if (on) {
      EXPECT_NEAR(j[0][0], 0.0f, 1e-5f);
      EXPECT_NEAR(j[1][0], -1.0f, 1e-5f);
      EXPECT_NEAR(j[2][0], 0.0f, 1e-5f);
      EXPECT_NEAR(j[1][1], 0.0f, 1e-5f);
    } else {
      // The body's base: the back joint turned by the tilt -6144 (-33.75 degrees) about z.
      EXPECT_NEAR(j[1][0], std::sin(-33.75f * 3.14159265f / 180.0f), 1e-4f);
    }
  }
}

}  // namespace
