// Sine table layout, Euler-to-quaternion, shorter-arc interpolation and Hermite keys.
#include <gtest/gtest.h>

#include <cmath>

#include "Zmath/ZMath.h"

namespace {

// Each build makes a new table and leaves the old one to its heap; the tests free what they replace.
bool rebuild(int n) {
  // The old pointer has to be read before the build, because a successful ZMathInitSinCosTable
  // overwrites mSin. It is freed after success and not before: on a refusal the old table is still
  // the live one, and the early return leaves it in place for whoever reads it next.
  float* old = gZMathSinCos.mSin;
  if (!ZMathInitSinCosTable(n)) return false;
  delete[] old;
  return true;
}

class ZMathTest : public ::testing::Test {
protected:
  // The table is global, so each fixture test builds its own twelve-bit one instead of relying on
  // the size the test before it left behind.
  void SetUp() override { ASSERT_TRUE(rebuild(12)); }
};

TEST_F(ZMathTest, TableOfTwelveBits) {
  EXPECT_EQ(gZMathSinCos.mSteps, 4096);
  // Angles are 16 bits wide and the table has 12 bits of steps, so the shift is 16 - 12 = 4 and
  // 0x4000 >> 4 gives entry 1024, a quarter turn.
  EXPECT_EQ(gZMathSinCos.mShift, 4u);
  EXPECT_EQ(ZMathAngleIndex(0x4000), 1024u);
  EXPECT_EQ(gZMathSinCos.mSin[1024], 1.0f);
  EXPECT_EQ(gZMathSinCos.mCos[0], 1.0f);
  // The cosine table is the sine table entered 1024 steps later, one allocation for both: entry
  // 4095 + 1024 = 5119.
  EXPECT_EQ(&gZMathSinCos.mCos[4095], &gZMathSinCos.mSin[5119]) << "the last of five quarter turns";
  // A negative angle is read as its unsigned 16-bit pattern: -0x4000 is 0xC000, and 0xC000 >> 4 =
  // 3072, three quarters of a turn.
  EXPECT_EQ(ZMathSinS16(-0x4000), gZMathSinCos.mSin[3072]);
  EXPECT_NEAR(ZMathCosS16(static_cast<std::int16_t>(0x8000)), -1.0f, 1e-6f);
  EXPECT_EQ(gZMathSinCos.mSin[7], sinf(7.0f * (6.2831855f / 4096.0f)));
}

TEST(ZMathTableTest, RefusesStepCountsBeyondSixteenBits) {
  ASSERT_TRUE(rebuild(12));
  float* before = gZMathSinCos.mSin;
  EXPECT_FALSE(ZMathInitSinCosTable(16));
  EXPECT_FALSE(ZMathInitSinCosTable(-1));
  EXPECT_EQ(gZMathSinCos.mSin, before) << "the previous table stays";
  // Zero bits is the smallest table accepted: one step and a shift of 16, so that even 0xFFFF
  // (angle -1) lands on entry 0.
  ASSERT_TRUE(rebuild(0));
  EXPECT_EQ(gZMathSinCos.mSteps, 1);
  EXPECT_EQ(gZMathSinCos.mShift, 16u);
  EXPECT_EQ(ZMathAngleIndex(-1), 0u);
  ASSERT_TRUE(rebuild(12));
}

TEST_F(ZMathTest, EulerToQuaternion) {
  struct Case {
    std::int16_t x, y, z;
    ZMathQuat expected;
  } cases[] = {
      {0, 0, 0, {0, 0, 0, 1}},
      {static_cast<std::int16_t>(0x8000), 0, 0, {-1, 0, 0, 0}},  // half turn about x: half angle -0x4000
      {0x4000, 0, 0, {0.70710677f, 0, 0, 0.70710677f}},
      {0, 0x4000, 0, {0, 0.70710677f, 0, 0.70710677f}},
      {0, 0, 0x4000, {0, 0, 0.70710677f, 0.70710677f}},
      {0x4000, 0x4000, 0, {0.5f, 0.5f, -0.5f, 0.5f}},
  };
  // In the last row both half angles are an eighth turn, so each product of their sines and
  // cosines is 0.5, and z comes out negative from the order in which the turns are combined.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.y << " " << c.z);
    ZMathQuat q;
    ZMathEulerToQuat(c.x, c.y, c.z, &q);
    EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
    EXPECT_NEAR(q.w, c.expected.w, 1e-6f);
  }
}

TEST(ZMathQuatLerpTest, TakesTheShorterArc) {
  const ZMathQuat q = {0.1f, 0.2f, 0.3f, 0.9f};
  const ZMathQuat minusQ = {-0.1f, -0.2f, -0.3f, -0.9f};
  ZMathQuat out;
  // The dot product of the two inputs is -0.95, so one of them is negated and q is blended with
  // itself. Without that step the halves would cancel to zero.
  EXPECT_EQ(ZMathQuatLerp(&q, &minusQ, 0.5f, &out), 0.9f);
  EXPECT_EQ(out.x, 0.1f);
  EXPECT_EQ(out.y, 0.2f);
  EXPECT_EQ(out.z, 0.3f);
  const ZMathQuat a = {0, 0, 0, 1}, b = {1, 0, 0, 0};
  // The result is a plain blend and is not normalised: (0.25, 0, 0, 0.75) has a length of about
  // 0.79.
  ZMathQuatLerp(&a, &b, 0.25f, &out);
  EXPECT_EQ(out.x, 0.25f);
  EXPECT_EQ(out.w, 0.75f);
  ZMathQuat inPlace = a;
  // The output may be one of the inputs.
  ZMathQuatLerp(&inPlace, &b, 1.0f, &inPlace);
  EXPECT_EQ(inPlace.x, 1.0f);
  EXPECT_EQ(inPlace.w, 0.0f);
}

TEST(ZMathHermiteTest, PassesThroughItsKeys) {
  struct Case {
    float t0, p0, d0, t1, p1, d1;
  } cases[] = {{0, 1, 0, 1, 2, 0}, {2, -3, 5, 6, 4, -1}, {10, 0.5f, 1, 10.5f, 0.25f, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZMathHermite(c.t0, c.t0, c.p0, c.d0, c.t1, c.p1, c.d1), c.p0);
    EXPECT_NEAR(ZMathHermite(c.t1, c.t0, c.p0, c.d0, c.t1, c.p1, c.d1), c.p1, 1e-5f);
  }
  // Flat tangents: the middle is halfway; tangents bend it by a quarter of their difference.
  EXPECT_EQ(ZMathHermite(0.5f, 0, 0, 0, 1, 1, 0), 0.5f);
  // Over a span of 1 the middle is (p0 + p1) / 2 + (d0 - d1) / 8, so equal tangents cancel and a
  // lone first tangent of 1 adds 0.125.
  EXPECT_EQ(ZMathHermite(0.5f, 0, 0, 1, 1, 0, 1), 0.0f);
  EXPECT_EQ(ZMathHermite(0.5f, 0, 0, 1, 1, 0, 0), 0.125f);
}

}  // namespace
