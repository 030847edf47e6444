// Joint matrix effects: the swing's lag, limit and frozen rotation, the pendulum's axes and length,
// inactive effects that keep integrating, and a table that binds effects to a model's joints.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Strategic/gxstate/MtxEffect.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"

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
  makeJoint(gZ3DCalcState.mMatrix, 0, 1, Vec{0, 0, 0});
  joints[1].mCallback(&joints[1], 0);
  EXPECT_EQ(gZ3DCalcState.mMatrix[1][0], 0.0f);
  joints[1].mCallback(&joints[1], 1);
  joints[1].mCallback(&joints[1], 0);
  EXPECT_NEAR(gZ3DCalcState.mMatrix[1][0], 1.0f, 1e-6f) << "type 2 writes -a1 = (0, 1, 0)";
  EXPECT_TRUE(sameMatrix(jointMatrices[1], gZ3DCalcState.mMatrix));
  for (Z3DJoint& j : joints) j.mCallback = nullptr;
}

}  // namespace
