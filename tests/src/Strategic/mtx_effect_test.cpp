// Joint matrix effects: the swing's lag, limit and frozen rotation, the pendulum's axes and length,
// inactive effects that keep integrating, and a table that binds effects to a model's joints.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Strategic/gxstate/MtxEffect.h"
#include "System/ParamBlock.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"

namespace {

// Rotation about z by `degrees`, columns scaled by (sx, 1, 1), translation t.
void makeJoint(Mtx m, float degrees, float sx, Vec t) {
  const float a = degrees * 3.14159265f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  const float rows[3][4] = {{c * sx, -s, 0, t.x}, {s * sx, c, 0, t.y}, {0, 0, 1, t.z}};
  std::memcpy(m, rows, sizeof rows);
}

bool sameMatrix(const Mtx a, const Mtx b) { return std::memcmp(a, b, sizeof(float) * 12) == 0; }

TEST(MtxEffect, SwingLagsWithinItsLimitAndWritesOnlyWhenActive) {
  struct Case {
    const char* name;
    float limit;
    bool active;
    float x1, x2;  // written translation x after the second and third calls
  };
  // Reset at x 0, then the joint at x 4: v = (0 + 4 x 0.5) x 0.5 = 1, p = 1; then
  // v = (1 + 3 x 0.5) x 0.5 = 1.25, p = 2.25. A limit of 1 clamps p = 1 to 3; then
  // v = (1 + 1 x 0.5) x 0.5 = 0.75, p = 3.75 (the velocity is not clamped).
  const Case cases[] = {
      {"free", 10.0f, true, 1.0f, 2.25f},
      {"limited", 1.0f, true, 3.0f, 3.75f},
      {"no limit keeps the translation", 0.0f, true, 4.0f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMtxSwingEffect swing;
    swing.mParams.mPosAccel.set(0.5f);
    swing.mParams.mPosBrake.set(0.5f);
    swing.mParams.mPosLimit.set(c.limit);
    swing.mFlags = TMtxEffectBase::kActive | TMtxEffectBase::kResetPending;
    Mtx j, before;
    makeJoint(j, 0, 1, Vec{0, 0, 0});
    MTXCopyMatrix(j, before);
    swing.apply(j);
    EXPECT_TRUE(sameMatrix(j, before)) << "the reset call writes nothing";
    makeJoint(j, 0, 1, Vec{4, 0, 0});
    swing.apply(j);
    EXPECT_FLOAT_EQ(j[0][3], c.x1);
    makeJoint(j, 0, 1, Vec{4, 0, 0});
    swing.apply(j);
    EXPECT_FLOAT_EQ(j[0][3], c.x2);
  }
}

TEST(MtxEffect, InactiveSwingKeepsIntegratingAndAZeroBrakeFreezesTheRotation) {
  TMtxSwingEffect swing;
  swing.mParams.mPosAccel.set(0.5f);
  swing.mParams.mPosBrake.set(0.5f);
  swing.mParams.mPosLimit.set(10.0f);
  swing.mParams.mQuatAccel.set(0.5f);
  swing.mParams.mQuatBrake.set(0.0f);
  swing.mFlags = TMtxEffectBase::kResetPending;
  Mtx j, before;
  makeJoint(j, 30, 1, Vec{0, 0, 0});
  swing.apply(j);
  for (int call = 0; call < 2; ++call) {
    makeJoint(j, 60, 2, Vec{4, 0, 0});
    MTXCopyMatrix(j, before);
    swing.apply(j);
    EXPECT_TRUE(sameMatrix(j, before)) << "inactive: call " << call;
  }
  // Switched on: the third step of the same lag (p = 1, 2.25, then v = (1.25 + 1.75 x 0.5) x 0.5).
  swing.mFlags |= TMtxEffectBase::kActive;
  makeJoint(j, 60, 2, Vec{4, 0, 0});
  swing.apply(j);
  EXPECT_FLOAT_EQ(j[0][3], 2.25f + 1.0625f);
  // The rotation is still the reset one (30 degrees), the column scales the joint's (2, 1, 1).
  const float c30 = std::cos(30 * 3.14159265f / 180), s30 = std::sin(30 * 3.14159265f / 180);
  EXPECT_NEAR(j[0][0], 2 * c30, 1e-5f);
  EXPECT_NEAR(j[1][0], 2 * s30, 1e-5f);
  EXPECT_NEAR(j[0][1], -s30, 1e-5f);
  EXPECT_NEAR(j[2][2], 1.0f, 1e-5f);
}

TEST(MtxEffect, SwingTurnsTheShorterWayRound) {
  // Reset at 100 degrees about z: q = (0, 0, 0.766, 0.643). At 260 degrees the matrix gives
  // (0, 0, -0.766, 0.643), whose dot with q is negative: it is negated first, so halfway is
  // (0, 0, 0.766, 0), 180 degrees. Without the negation halfway would be (0, 0, 0, 0.643), no turn.
  TMtxSwingEffect swing;
  swing.mParams.mQuatAccel.set(0.5f);
  swing.mParams.mQuatBrake.set(1.0f);
  swing.mFlags = TMtxEffectBase::kActive | TMtxEffectBase::kResetPending;
  Mtx j;
  makeJoint(j, 100, 1, Vec{0, 0, 0});
  swing.apply(j);
  makeJoint(j, 260, 1, Vec{0, 0, 0});
  swing.apply(j);
  EXPECT_NEAR(j[0][0], -1.0f, 1e-5f);
  EXPECT_NEAR(j[1][1], -1.0f, 1e-5f);
  EXPECT_NEAR(j[2][2], 1.0f, 1e-5f);
}

TEST(MtxEffect, QuaternionOfAMatrixInEveryBranch) {
  struct Case {
    const char* name;
    Quaternion q;  // unit
  };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {"identity", {0, 0, 0, 1}},
      {"90 degrees about z", {0, 0, h, h}},
      {"180 degrees about x", {1, 0, 0, 0}},
      {"180 degrees about y", {0, 1, 0, 0}},
      {"180 degrees about z", {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mtx m;
    MTXMakeFromQuaternion(m, &c.q);
    const Quaternion got = mtxToQuat(m);
    const float dot = got.x * c.q.x + got.y * c.q.y + got.z * c.q.z + got.w * c.q.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
  }
}

TEST(MtxEffect, PendulumHangsAtItsLengthAndWritesItsAxes) {
  for (const bool negate : {false, true}) {
    SCOPED_TRACE(negate ? "type 2" : "type 1");
    TMtxVibrationEffect v(negate);
    v.mFlags = TMtxEffectBase::kActive | TMtxEffectBase::kResetPending;
    Mtx j, before;
    makeJoint(j, 0, 1, Vec{1, 2, 3});
    MTXCopyMatrix(j, before);
    v.apply(j);
    EXPECT_TRUE(sameMatrix(j, before));
    EXPECT_EQ(v.mTip.y, 2.0f - 50.0f);
    // Straight down: velocity (0, -2.8, 0) brought back to 0, the tip 50 below; the axes are
    // a2 = z x down = (1, 0, 0) and a1 = a2 x z = (0, -1, 0).
    v.apply(j);
    const float sign = negate ? -1.0f : 1.0f;
    EXPECT_NEAR(j[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(j[1][0], -1.0f * sign, 1e-6f);
    EXPECT_NEAR(j[0][1], 1.0f * sign, 1e-6f);
    EXPECT_NEAR(j[1][1], 0.0f, 1e-6f);
    EXPECT_EQ(j[2][2], 1.0f);
    EXPECT_EQ(j[0][3], 1.0f);
    EXPECT_NEAR(v.mVelocity.y, 0.0f, 1e-5f);
    // The joint moves sideways: the tip follows at the same length.
    for (int f = 0; f < 5; ++f) {
      makeJoint(j, 0, 1, Vec{1.0f + 30.0f * (f + 1), 2, 3});
      v.apply(j);
      const float dx = v.mTip.x - j[0][3], dy = v.mTip.y - j[1][3], dz = v.mTip.z - j[2][3];
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 50.0f, 1e-3f) << "frame " << f;
    }
  }
}

TEST(MtxEffect, TableBindsAnEffectToEachListedJoint) {
  Z3DJoint joints[3];
  Z3DJoint* jointList[3] = {&joints[0], &joints[1], &joints[2]};
  Z3DModelResource resource;
  resource.mJointCount = 3;
  resource.mJoints = jointList;
  Mtx jointMatrices[3] = {};
  Z3DModelInstance instance;
  instance.mModel = &resource;
  instance.mJointMatrices = jointMatrices;

  std::uint8_t types[4] = {0, 2, 9, 1};
  std::uint16_t indices[4] = {0, 1, 2, 7};
  TMtxEffectTable table;
  table.mCount = 4;
  table.mTypes = types;
  table.mJoints = indices;
  table.init(&instance, "Fx/Test");
  ASSERT_NE(table.mEffects, nullptr);
  ASSERT_NE(table.mEffects[0], nullptr);
  ASSERT_NE(table.mEffects[1], nullptr);
  EXPECT_EQ(table.mEffects[2], nullptr) << "an unknown type is skipped";
  EXPECT_STREQ(table.mEffects[1]->mPath, "/Fx/Test/MtxEffect1.prm");
  EXPECT_NE(dynamic_cast<TMtxSwingEffect*>(table.mEffects[0]), nullptr);
  EXPECT_TRUE(dynamic_cast<TMtxVibrationEffect*>(table.mEffects[1])->mNegate);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(joints[i].mUserData, table.mEffects[i]);
    EXPECT_NE(joints[i].mCallback, nullptr);
    EXPECT_EQ(table.mEffects[i]->mFlags, TMtxEffectBase::kResetPending);
  }
  EXPECT_EQ(joints[2].mCallback, nullptr);
  // Missing parameter files leave the defaults.
  EXPECT_EQ(dynamic_cast<TMtxVibrationEffect*>(table.mEffects[1])->mParams.mL.get(), 50.0f);

  // The library calls back while computing joint 1: the reset call writes nothing, the next
  // active one rewrites the current matrix and the instance's joint matrix.
  table.mEffects[1]->mFlags |= TMtxEffectBase::kActive;
  Z3DModelInstance* const savedCurrent = gZ3DSys.mCurrentModel;
  // A copy over the same model data being computed: the effect neither runs nor writes.
  Z3DModelInstance copy;
  copy.mModel = &resource;
  gZ3DSys.mCurrentModel = &copy;
  makeJoint(gZ3DCalcState.mMatrix, 0, 1, Vec{0, 0, 0});
  joints[1].mCallback(&joints[1], 0);
  EXPECT_EQ(table.mEffects[1]->mFlags & TMtxEffectBase::kResetPending, TMtxEffectBase::kResetPending)
      << "the copy's calculation is not the effect's";
  gZ3DSys.mCurrentModel = &instance;
  joints[1].mCallback(&joints[1], 0);
  EXPECT_EQ(gZ3DCalcState.mMatrix[1][0], 0.0f);
  joints[1].mCallback(&joints[1], 1);
  joints[1].mCallback(&joints[1], 0);
  EXPECT_NEAR(gZ3DCalcState.mMatrix[1][0], 1.0f, 1e-6f) << "type 2 writes -a1 = (0, 1, 0)";
  EXPECT_TRUE(sameMatrix(jointMatrices[1], gZ3DCalcState.mMatrix));
  gZ3DSys.mCurrentModel = savedCurrent;
  for (Z3DJoint& j : joints) j.mCallback = nullptr;
}

// Three frames of a swing from a known set (accelerations 0.5, brakes 0.5, limit 10), the joint
// reset at the origin unturned, then held at x 4, turned 90 degrees about z, its x column scaled 2:
// position 1, 2.25, then v = (1.25 + 1.75 x 0.5) x 0.5 = 1.0625, 3.3125. Rotation towards
// q_t = (0, 0, h, h), h = sqrt 0.5: rv1 = (q_t - q0) / 4 = (0, 0, 0.176777, -0.073223), q1 = (0, 0,
// 0.176777, 0.926777); rv2 = (rv1 + (q_t - q1) / 2) / 2 = (0, 0, 0.220971, -0.091529), q2 = (0, 0,
// 0.397748, 0.835248); rv3 = (0, 0, 0.187825, -0.077800), q3 = (0, 0, 0.585573, 0.757448). Its
// matrix with s = 2 / |q3|^2: cos = 1 - s z^2 = 0.251828, sin = s w z = 0.967772 (75.4 degrees).
TEST(MtxEffect, SwingJointMatrixAfterThreeFrames) {
  TMtxSwingEffect swing;
  swing.mParams.mPosAccel.set(0.5f);
  swing.mParams.mPosBrake.set(0.5f);
  swing.mParams.mPosLimit.set(10.0f);
  swing.mParams.mQuatAccel.set(0.5f);
  swing.mParams.mQuatBrake.set(0.5f);
  swing.mFlags = TMtxEffectBase::kActive | TMtxEffectBase::kResetPending;
  Mtx j;
  makeJoint(j, 0, 1, Vec{0, 0, 0});
  swing.apply(j);
  for (int frame = 0; frame < 3; ++frame) {
    makeJoint(j, 90, 2, Vec{4, 0, 0});
    swing.apply(j);
  }
  const float expected[3][4] = {{2 * 0.251828f, -0.967772f, 0, 3.3125f},
                                {2 * 0.967772f, 0.251828f, 0, 0},
                                {0, 0, 1, 0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(j[r][c], expected[r][c], 2e-5f) << r << "," << c;
  }
  const Vec offset = swing.appliedOffset();
  EXPECT_FLOAT_EQ(offset.x, 3.3125f - 4.0f);
  EXPECT_EQ(offset.y, 0.0f);
  swing.setActive(false);
  EXPECT_EQ(swing.appliedOffset().x, 0.0f) << "an inactive swing moves nothing";
}

// A pendulum of length 0 without a pull stays on its joint and has no direction: it writes
// nothing, the joint keeps its animated matrix, and the next call takes the joint's state again.
TEST(MtxEffect, APendulumWithoutLengthLeavesTheJointAsAnimated) {
  TMtxVibrationEffect v(false);
  v.mParams.mL.set(0.0f);
  v.mParams.mAcc.set(TParamVec{0.0f, 0.0f, 0.0f});
  v.mFlags = TMtxEffectBase::kActive | TMtxEffectBase::kResetPending;
  Mtx j, before;
  makeJoint(j, 30, 1, Vec{1, 2, 3});
  MTXCopyMatrix(j, before);
  for (int call = 0; call < 2; ++call) {
    v.apply(j);
    EXPECT_TRUE(sameMatrix(j, before)) << "call " << call;
  }
  EXPECT_NE(v.mFlags & TMtxEffectBase::kResetPending, 0) << "starts again from the joint";
  v.apply(j);
  EXPECT_TRUE(sameMatrix(j, before));
  EXPECT_TRUE(std::isfinite(v.mTip.x) && std::isfinite(v.mTip.y));
}

// The parameter files come from the parameter archive by the pattern "/<folder>/MtxEffect<joint>.prm":
// values read over the defaults; a NaN keeps its default (a vector as a whole) and is reported
// with the file; a value stored with another size is refused naming the file; no file keeps
// all defaults.
TEST(MtxEffect, ParameterFilesAreReadOverTheDefaults) {
  namespace fx = kvr::fixtures;
  const auto f32 = [](const char* name, float value) {
    return fx::ParamFileEntry{fx::param_name_hash(name), name, 4, fx::be_float(value)};
  };
  std::vector<std::uint8_t> acc;
  for (float v : {1.0f, std::nanf(""), 0.0f}) {
    const std::vector<std::uint8_t> b = fx::be_float(v);
    acc.insert(acc.end(), b.begin(), b.end());
  }
  fx::ArchiveBuilder params("params");
  const std::size_t folder = params.addDirectory(params.addDirectory(0, "fx"), "swing");
  params.addFile(folder, "mtxeffect1.prm",
                 fx::param_file({f32("mPosAccel", 0.25f), f32("mPosBrake", std::nanf("")), f32("mPosLimit", 6.0f),
                                 fx::ParamFileEntry{fx::param_name_hash("mQuatAccel"), "mQuatAccel", 2, {0x3F, 0x00}},
                                 f32("mQuatBrake", 0.5f)}));
  params.addFile(folder, "mtxeffect2.prm",
                 fx::param_file({{fx::param_name_hash("mAcc"), "mAcc", 12, acc}, f32("mL", 40.0f)}));
  Mounted mounted(params);
  ASSERT_TRUE(mounted.ok());

  Z3DJoint joints[4];
  Z3DJoint* jointList[4] = {&joints[0], &joints[1], &joints[2], &joints[3]};
  Z3DModelResource resource;
  resource.mJointCount = 4;
  resource.mJoints = jointList;
  Z3DModelInstance instance;
  instance.mModel = &resource;
  std::uint8_t types[3] = {0, 1, 0};
  std::uint16_t indices[3] = {1, 2, 3};
  TParamBlock::bindArchives();
  ::testing::internal::CaptureStdout();
  std::string log;
  {
    TMtxEffectTable table;
    table.mCount = 3;
    table.mTypes = types;
    table.mJoints = indices;
    table.init(&instance, "Fx/Swing");
    log = ::testing::internal::GetCapturedStdout();
    TParamBlock::unbindArchives();
    const auto* swing = dynamic_cast<const TMtxSwingEffect*>(table.effect(0));
    const auto* pendulum = dynamic_cast<const TMtxVibrationEffect*>(table.effect(1));
    const auto* plain = dynamic_cast<const TMtxSwingEffect*>(table.effect(2));
    ASSERT_NE(swing, nullptr);
    ASSERT_NE(pendulum, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(swing->mParams.mPosAccel.get(), 0.25f);
    EXPECT_EQ(swing->mParams.mPosBrake.get(), 0.0f) << "NaN: the default";
    EXPECT_EQ(swing->mParams.mPosLimit.get(), 6.0f);
    EXPECT_EQ(swing->mParams.mQuatAccel.get(), 0.0f) << "stored with 2 bytes: the default";
    EXPECT_EQ(swing->mParams.mQuatBrake.get(), 0.5f) << "read after the refused value";
    EXPECT_EQ(pendulum->mParams.mAcc.get().x, 0.0f);
    EXPECT_EQ(pendulum->mParams.mAcc.get().y, -4.0f) << "a vector with a NaN: the default as a whole";
    EXPECT_EQ(pendulum->mParams.mL.get(), 40.0f);
    EXPECT_EQ(plain->mParams.mPosLimit.get(), 0.0f) << "no file: the defaults";
    EXPECT_EQ(joints[2].mUserData, pendulum);
  }
  EXPECT_NE(log.find("/Fx/Swing/MtxEffect1.prm: mPosBrake is not a finite number"), std::string::npos) << log;
  EXPECT_NE(log.find("/Fx/Swing/MtxEffect1.prm: mQuatAccel is stored with 2 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("/Fx/Swing/MtxEffect2.prm: mAcc is not a finite vector"), std::string::npos) << log;
  // The table is gone: its joints no longer call back.
  for (const Z3DJoint& j : joints) {
    EXPECT_EQ(j.mCallback, nullptr);
    EXPECT_EQ(j.mUserData, nullptr);
  }
}

}  // namespace
