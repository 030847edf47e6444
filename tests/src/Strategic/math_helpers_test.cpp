// Angle conventions, rotation matrices and jump helpers, with values worked out by hand from the
// game's tables (4096-step sine, 1025-entry arctangent).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"

namespace {

void needSineTable() {
  // The binary's one sine table (made once, so that none is dropped unfreed).
  z3dtest::resetLibraryState();
  ASSERT_EQ(gZMathSinCos.mSteps, 4096);
}

// Applies the rotation-and-translation of m to p.
void apply(const Mtx m, const float p[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
}

void expectVec(const float got[3], float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(got[0], x, tolerance);
  EXPECT_NEAR(got[1], y, tolerance);
  EXPECT_NEAR(got[2], z, tolerance);
}

TEST(MathAngles, Atan2CoversEveryOctantWithTheTable) {
  // atan(1/2) in 16-bit units: round(0.4636476 * 32768 / pi) = 4836, at table index 512.
  constexpr int kHalf = 4836;
  constexpr float kTiny = 1e-40f;  // 1 / kTiny is beyond the largest float
  struct Case {
    float a, b;
    int expected;
  };
  const Case cases[] = {
      {1, 0, 0},          {0, 1, 0x4000},       {-1, 0, -0x8000},     {0, -1, -0x4000},
      {1, 1, 0x2000},     {1, -1, -0x2000},     {-1, 1, 0x6000},      {-1, -1, -0x6000},
      {0, 0, 0},          {2, 1, kHalf},        {1, 2, 0x4000 - kHalf}, {-1, 2, 0x4000 + kHalf},
      {-2, 1, 0x8000 - kHalf}, {-2, -1, kHalf - 0x8000}, {-1, -2, -0x4000 - kHalf},
      {1, -2, kHalf - 0x4000}, {2, -1, -kHalf},
      // Magnitudes whose reciprocal overflows single precision: still the axis, or the ratio's entry.
      {kTiny, 0, 0}, {0, kTiny, 0x4000}, {-kTiny, 0, -0x8000}, {0, -kTiny, -0x4000},
      {2 * kTiny, kTiny, kHalf}, {-kTiny, 2 * kTiny, 0x4000 + kHalf}, {-2 * kTiny, -kTiny, kHalf - 0x8000},
      {kTiny, -2 * kTiny, kHalf - 0x4000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(atan2S16(c.a, c.b), static_cast<std::int16_t>(c.expected)) << c.a << ", " << c.b;
  }
  EXPECT_EQ(atanTableEntry(0), 0);
  EXPECT_EQ(atanTableEntry(512), kHalf);
  EXPECT_EQ(atanTableEntry(1024), 0x2000);
}

TEST(MathAngles, DegreesTruncateTowardZeroAndWrap) {
  struct Case {
    float degrees;
    std::int16_t angle;
  };
  const Case cases[] = {{90.0f, 0x4000},   {45.0f, 0x2000},  {1.0f, 182},     {-90.0f, -0x4000},
                        {-0.001f, 0},      {359.999f, -1},   {360.0f, 0},     {180.0f, -0x8000},
                        {450.0f, 0x4000},  {15.0f, 2730},
                        // Angles that are no finite number turn nothing; floats this large are
                        // whole turns.
                        {std::numeric_limits<float>::infinity(), 0}, {-std::numeric_limits<float>::infinity(), 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 0}};
  for (const Case& c : cases) EXPECT_EQ(degToAngle16(c.degrees), c.angle) << c.degrees;
  EXPECT_FLOAT_EQ(angle16ToDeg(0x4000), 90.0f);
  EXPECT_FLOAT_EQ(angle16ToDeg(-0x8000), -180.0f);
  EXPECT_FLOAT_EQ(angle16ToDeg(1), 0.0054931640625f);
}

TEST(MathAngles, ApproachStopsOnTheTarget) {
  struct Case {
    int current, target, up, down, expected;
  };
  const Case cases[] = {{0, 10, 3, 5, 3}, {8, 10, 3, 5, 10}, {10, 0, 3, 5, 5}, {2, 0, 3, 5, 0}, {5, 5, 3, 5, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(approachS32(c.current, c.target, c.up, c.down), c.expected);
    EXPECT_FLOAT_EQ(approachF32(static_cast<float>(c.current), static_cast<float>(c.target), static_cast<float>(c.up),
                                static_cast<float>(c.down)),
                    static_cast<float>(c.expected));
  }
}

TEST(MathMatrices, RotationsComposeZThenYThenX) {
  needSineTable();
  struct Case {
    float x, y, z;
    float in[3];
    float out[3];
  };
  // R = Rz Ry Rx: x turns first. (90, 90, 0): +y -> +z by x, then +z -> +x by y; the other order
  // would leave it at +z.
  const Case cases[] = {
      {0, 90, 0, {0, 0, 1}, {1, 0, 0}},   {90, 0, 0, {0, 1, 0}, {0, 0, 1}},  {0, 0, 90, {1, 0, 0}, {0, 1, 0}},
      {90, 90, 0, {0, 1, 0}, {1, 0, 0}},  {0, 90, 90, {0, 0, 1}, {0, 1, 0}}, {90, 0, 90, {0, 1, 0}, {0, 0, 1}},
      {90, 0, 90, {0, 0, 1}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    Mtx m;
    makeRotMtxDeg(m, c.x, c.y, c.z);
    float got[3];
    apply(m, c.in, got);
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    expectVec(got, c.out[0], c.out[1], c.out[2]);
  }
}

TEST(MathMatrices, ScaleGoesBeforeRotationAndTranslationAfter) {
  needSineTable();
  Mtx m;
  makeSRTMtx(m, 5, 6, 7, 0, 90, 0, 2, 3, 4);
  const float z[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  float got[3];
  apply(m, z, got);
  expectVec(got, 9, 6, 7);  // scaled to 4, turned onto +x
  apply(m, x, got);
  expectVec(got, 5, 6, 5);  // scaled to 2, turned onto -z
  apply(m, y, got);
  expectVec(got, 5, 9, 7);
  makeRotTransMtx(m, -1, -2, -3, 0, 0x4000, 0);
  apply(m, z, got);
  expectVec(got, 0, -2, -3);
  makeRotMtxDeg(m, 10, 20, 30);
  EXPECT_EQ(m[0][3], 0.0f);
  EXPECT_EQ(m[1][3], 0.0f);
  EXPECT_EQ(m[2][3], 0.0f);
}

TEST(MathDirections, RotationFromDirection) {
  struct Case {
    float dir[3];
    float pitch, yaw;
    float tolerance;
  };
  const Case cases[] = {
      {{0, 1, 0}, -90, -90, 1e-4f},    {{0, -1, 0}, 90, -90, 1e-4f},     {{0, 0, 0}, 0, -90, 0},
      {{1, 0, 0}, 0, 90, 0},           {{0, 0, 1}, 0, 0, 0},             {{0, 0, -1}, 0, 180, 0},
      {{1, 0, 1}, 0, 45, 0},           {{1, 0, -1}, 0, 135, 0},          {{-1, 0, -1}, 0, 225, 0},
      {{0, 0.9999f, 0.0141f}, -89.2f, 0, 0.1f},
  };
  for (const Case& c : cases) {
    float out[3] = {7, 7, 7};
    calcRotationFromDir(out, c.dir);
    SCOPED_TRACE(testing::Message() << c.dir[0] << " " << c.dir[1] << " " << c.dir[2]);
    EXPECT_NEAR(out[0], c.pitch, c.tolerance);
    EXPECT_NEAR(out[1], c.yaw, c.tolerance);
    EXPECT_EQ(out[2], 0.0f);
  }
}

TEST(MathDirections, SightFan) {
  const float origin[3] = {0, 0, 0};
  const float ahead[3] = {0, 0, 100}, diagonal[3] = {100, 0, 100}, close[3] = {0, 0, -5};
  EXPECT_TRUE(isInSightFan(origin, 0, ahead, 200, 60, 0));
  EXPECT_FALSE(isInSightFan(origin, 0, diagonal, 200, 60, 0));   // 45 degrees off, half fan 30
  EXPECT_TRUE(isInSightFan(origin, 0, diagonal, 200, 100, 0));
  EXPECT_FALSE(isInSightFan(origin, 0, ahead, 100, 60, 0));      // at the radius is outside
  EXPECT_TRUE(isInSightFan(origin, 180, close, 200, 1, 0));      // straight behind, heading 180
  EXPECT_TRUE(isInSightFan(origin, 0, close, 200, 1, 10));       // inside the near radius: any yaw
  EXPECT_TRUE(isInSightFan(origin, 720, ahead, 200, 2, 0));      // yaw taken by whole turns
  EXPECT_TRUE(isInSightFan(origin, -180, close, 200, 2, 0));
}

TEST(MathDirections, TurnYawTowardMovesByTheLimit) {
  const float origin[3] = {0, 0, 0}, east[3] = {100, 0, 0};
  struct Case {
    float yaw, maxTurn, expected;
  };
  // The heading of +x is 0x4000 (90 degrees); 15 degrees is 2730 units.
  const Case cases[] = {
      {80, 15, 90},                        // within the limit: exactly on the heading
      {100, 15, 90},
      {0, 15, 2730 * 0.0054931640625f},    // moves by the limit
      {180, 15, (0x8000 - 2730) * 0.0054931640625f},
      {-170, 15, (65536 - 30947 - 2730) * 0.0054931640625f},  // -170 is 190: down by 15 across the seam
  };
  for (const Case& c : cases) {
    float yaw = c.yaw;
    const float result = turnYawToward(origin, east, c.maxTurn, &yaw);
    EXPECT_NEAR(result, c.expected, 0.01f) << c.yaw;
    EXPECT_EQ(result, yaw);
  }
}

TEST(MathJumps, JumpVelocityCountsFrames) {
  const float start[3] = {0, 0, 0};
  float out[3];
  // Up 10, gravity 1: the height returns to 0 on frame 21.
  const float target[3] = {42, 0, 84};
  EXPECT_FLOAT_EQ(calcJumpVelocity(target, start, 10, 1, -40, out), 1.0f / 21);
  expectVec(out, 2, 10, 4);
  // A fall-speed floor of -2 stretches the descent: peak 55 after 11 frames, then 1, 2 and 26 x 2.
  EXPECT_FLOAT_EQ(calcJumpVelocity(target, start, 10, 1, -2, out), 1.0f / 39);
  // Going down already and the target reached after one frame.
  const float below[3] = {6, -5, 0};
  EXPECT_FLOAT_EQ(calcJumpVelocity(below, start, -5, 1, -40, out), 1.0f);
  expectVec(out, 6, -5, 0);
  // A floor that never lets the jump come down ends instead of looping forever.
  const float result = calcJumpVelocity(target, start, 10, 1, 0, out);
  EXPECT_GT(result, 0.0f);
  EXPECT_LT(result, 1.0f / 1000);
}

TEST(MathJumps, JumpVelocityBySpeed) {
  const float start[3] = {0, 0, 0}, target[3] = {30, 10, 40};
  float out[3];
  // h = 50, k = 0.2, n = 5, 15 x gravity x k = 3.
  EXPECT_FLOAT_EQ(calcJumpVelocityBySpeed(target, start, 10, 1, out), 5.0f);
  expectVec(out, 6, 5, 8);
}

TEST(MathVectors, LengthAndNormalize) {
  const float v[3] = {0, 3, 4}, zero[3] = {0, 0, 0};
  EXPECT_FLOAT_EQ(vec3Length(v), 5.0f);
  EXPECT_EQ(vec3Length(zero), 0.0f);
  float out[3];
  vec3Normalize(v, out);
  expectVec(out, 0, 0.6f, 0.8f);
}

TEST(MathVectors, ScaleIntoRangeKeepsTheDirectionOfExtremeVectors) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in[3];
    bool hasDirection;
    float out[3];
  };
  const Case cases[] = {
      {{3.0f, 4.0f, 0.0f}, true, {3.0f, 4.0f, 0.0f}},           // in range: untouched
      {{2e30f, -4e30f, 0.0f}, true, {0.5f, -1.0f, 0.0f}},        // squares overflow
      {{0.0f, 1e-20f, -5e-21f}, true, {0.0f, 1.0f, -0.5f}},      // squares underflow
      {{0.0f, 0.0f, 0.0f}, false, {0.0f, 0.0f, 0.0f}},
      {{kInf, 1.0f, 0.0f}, false, {kInf, 1.0f, 0.0f}},
      {{1.0f, kNaN, 1.0f}, false, {1.0f, kNaN, 1.0f}},
  };
  for (const Case& c : cases) {
    float v[3] = {c.in[0], c.in[1], c.in[2]};
    EXPECT_EQ(vec3ScaleIntoRange(v), c.hasDirection) << c.in[0] << ' ' << c.in[1] << ' ' << c.in[2];
    for (int i = 0; i < 3; ++i) {
      if (std::isnan(c.out[i])) {
        EXPECT_TRUE(std::isnan(v[i]));
      } else {
        EXPECT_FLOAT_EQ(v[i], c.out[i]) << i;
      }
    }
  }
}

}  // namespace

TEST(MathDirFrames, RotationFromDirectionAndItsDegenerateAxes) {
  struct Case {
    Vec dir;
    Vec wantX, wantY, wantZ;
  };
  const Case cases[] = {
      // Plain: looking along +x with up +y gives X = up x Z = (0, 0, -1), Y = Z x X = (0, 1, 0).
      {{5, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      // No direction: Z falls back to +z, X = up x Z = (1, 0, 0).
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      // Below the 2^-18 square: still no direction.
      {{0.001f, 0.001f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      // Along up: X falls back to +x, Y = Z x X = (0, 0, -1).
      {{0, 3, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    Mtx m;
    m[0][3] = 7.0f;
    m[1][3] = 8.0f;
    m[2][3] = 9.0f;
    calcRotMtxFromDir(m, c.dir, Vec{0, 1, 0});
    const float x[3] = {m[0][0], m[1][0], m[2][0]}, y[3] = {m[0][1], m[1][1], m[2][1]},
                z[3] = {m[0][2], m[1][2], m[2][2]};
    expectVec(x, c.wantX.x, c.wantX.y, c.wantX.z);
    expectVec(y, c.wantY.x, c.wantY.y, c.wantY.z);
    expectVec(z, c.wantZ.x, c.wantZ.y, c.wantZ.z);
    EXPECT_EQ(m[0][3], 7.0f);
    EXPECT_EQ(m[2][3], 9.0f);
  }
}

TEST(MathDirFrames, QuaternionOfMatrixBranchesAndTies) {
  struct Case {
    float diag[3];
    Quaternion want;
  };
  // Half turns: trace -1, so the largest diagonal picks the branch; ties go to m00, then m11.
  const Case cases[] = {
      {{1, -1, -1}, {1, 0, 0, 0}},     // about x
      {{-1, 1, -1}, {0, 1, 0, 0}},     // about y
      {{-1, -1, 1}, {0, 0, 1, 0}},     // about z
      {{0, 0, -1}, {0.70710677f, 0, 0, 0}},  // m00 = m11: the m00 branch
      {{-1, -0.5f, -0.5f}, {0, 0.70710677f, 0, 0}},  // m11 = m22: the m11 branch
      {{1, 1, 1}, {0, 0, 0, 1}},       // identity: the trace branch
  };
  for (const Case& c : cases) {
    Mtx m = {{c.diag[0], 0, 0, 0}, {0, c.diag[1], 0, 0}, {0, 0, c.diag[2], 0}};
    Quaternion q;
    mtxToQuat(m, &q);
    EXPECT_NEAR(q.x, c.want.x, 1e-6f);
    EXPECT_NEAR(q.y, c.want.y, 1e-6f);
    EXPECT_NEAR(q.z, c.want.z, 1e-6f);
    EXPECT_NEAR(q.w, c.want.w, 1e-6f);
  }
  // A quarter turn about y (x -> -z): w = cos 45, y = sin 45.
  Mtx turn = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};
  Quaternion q;
  mtxToQuat(turn, &q);
  EXPECT_NEAR(q.y, 0.70710677f, 1e-6f);
  EXPECT_NEAR(q.w, 0.70710677f, 1e-6f);
}

TEST(MathRadians, RemainderAndAngleRoutines) {
  EXPECT_EQ(floatRemainder(3.0f, 5.0f), 3.0f);
  EXPECT_EQ(floatRemainder(-3.0f, 5.0f), -3.0f);
  EXPECT_FLOAT_EQ(floatRemainder(7.5f, 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(floatRemainder(-7.5f, 2.0f), -1.5f);

  struct Case {
    float in, want;
  };
  const Case normalised[] = {
      {-1.0f, kTwoPi - 1.0f}, {7.0f, 7.0f - kTwoPi}, {-7.0f, -7.0f + kTwoPi}, {0.0f, 0.0f}};
  for (const Case& c : normalised) {
    float a = c.in;
    // Within the rounding of the added 2 pi.
    EXPECT_NEAR(normalizeAngle(&a), c.want, 1e-6f) << c.in;
    EXPECT_NEAR(a, c.want, 1e-6f);
  }
  EXPECT_LT([] { float a = -7.0f; return normalizeAngle(&a); }(), 0.0f);

  // The short way from 0.1 to 2 pi - 0.1 goes down through 0, by at most the step.
  float a = 0.1f;
  EXPECT_NEAR(approachAngle(&a, kTwoPi - 0.1f, 0.05f), 0.05f, 1e-5f);
  EXPECT_NEAR(approachAngle(&a, kTwoPi - 0.1f, 1.0f), -0.1f, 1e-5f);
  EXPECT_NEAR(a, 0.1f, 1e-5f);  // the stepped value is not stored
  // The other way round steps up through 2 pi.
  float b = kTwoPi - 0.1f;
  EXPECT_NEAR(approachAngle(&b, 0.1f, 0.05f), kTwoPi - 0.05f, 1e-5f);

  float c = 0.1f;
  EXPECT_NEAR(nearestAngleTo(&c, kTwoPi - 0.1f), -0.1f, 1e-5f);
  EXPECT_NEAR(angleDiff(&c, kTwoPi - 0.1f), 0.2f, 1e-5f);
  EXPECT_NEAR(absAngleDiff(&c, 0.3f), 0.2f, 1e-5f);

  float d = 0.0f;
  EXPECT_FLOAT_EQ(*atan2XZSet(&d, Vec{1, 0, 0}), 3.1415927f / 2.0f);
  Vec dir;
  angleToDirXZ(&d, &dir);
  EXPECT_NEAR(dir.x, 1.0f, 1e-6f);
  EXPECT_NEAR(dir.z, 0.0f, 1e-6f);
  EXPECT_EQ(*resetAngle(&d), 0.0f);
  EXPECT_FLOAT_EQ(radToDeg(degToRad(90.0f)), 90.0f);
}
