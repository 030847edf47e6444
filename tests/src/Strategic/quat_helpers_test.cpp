// Quaternion blending, Euler angles to quaternions and the Euler turn toward a direction, with
// values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "Strategic/MathHelpers.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"

namespace quat_helpers_test {

// Sine and cosine of 45 degrees. A quaternion holds half the angle, so {0, kS45, 0, kS45} is a
// turn of 90 degrees about y.
constexpr float kS45 = 0.70710678f;

float quatLength(const Quaternion& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

// Compares component by component, so q and -q count as different here even though they are the
// same rotation.
void expectQuat(const Quaternion& got, const Quaternion& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
  EXPECT_NEAR(got.w, want.w, tolerance);
}

// v turned by the unit quaternion q (q v q*).
Vec rotate(const Quaternion& q, const Vec& v) {
  // With u the vector part, the product reduces to v + w t2 + u x t2, where t2 = 2 (u x v). This
  // holds for unit quaternions only, so the Euler test checks the length before it calls this.
  const Vec u = {q.x, q.y, q.z};
  const Vec t = vec3Cross(u, v);
  const Vec t2 = {2 * t.x, 2 * t.y, 2 * t.z};
  const Vec c = vec3Cross(u, t2);
  return {v.x + q.w * t2.x + c.x, v.y + q.w * t2.y + c.y, v.z + q.w * t2.z + c.z};
}

TEST(QuatSlerp, SphericalBlendsAlongTheShorterArc) {
  const Quaternion identity = {0, 0, 0, 1};
  const Quaternion quarterY = {0, kS45, 0, kS45};  // 90 degrees about y
  // The same rotation as quarterY with every sign turned, which makes its dot product with the
  // identity negative. A blend that ignored the sign would go the long way round.
  const Quaternion minusQuarterY = {0, -kS45, 0, -kS45};
  struct Case {
    const char* what;
    Quaternion from, to;
    float t;
    Quaternion want;
  };
  // Halfway to 90 degrees is a turn of 45, so the expected half angle is 22.5 degrees (0.3927
  // radians); a quarter of the way gives 11.25 (0.1963). The last case passes lengths 3 and 2 and
  // must still give the unit result.
  const Case cases[] = {
      {"halfway", identity, quarterY, 0.5f, {0, std::sin(0.39269908f), 0, std::cos(0.39269908f)}},
      {"a quarter", identity, quarterY, 0.25f, {0, std::sin(0.19634954f), 0, std::cos(0.19634954f)}},
      {"the whole way", identity, quarterY, 1.0f, quarterY},
      {"negated target", identity, minusQuarterY, 0.5f, {0, std::sin(0.39269908f), 0, std::cos(0.39269908f)}},
      {"inputs normalised first", {0, 0, 0, 3}, {0, 2 * kS45, 0, 2 * kS45}, 0.5f,
       {0, std::sin(0.39269908f), 0, std::cos(0.39269908f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Quaternion q = c.from;
    // quatSlerp reads its start from q and writes the blend back there, hence the copy.
    quatSlerp(&q, c.to, c.t);
    expectQuat(q, c.want, 2e-6f);
  }
}

TEST(QuatSlerp, NearlyParallelBlendsLinearlyWithoutNormalising) {
  // Equal or opposite quaternions (the sine of their angle is 0) stay put.
  const Quaternion a = {0.5f, -0.5f, 0.5f, 0.5f};
  // The second target is -a. Blending toward it without a sign change would shrink the result to
  // 0.4 a at t = 0.3.
  for (const Quaternion& target : {a, Quaternion{-0.5f, 0.5f, -0.5f, -0.5f}}) {
    Quaternion q = a;
    quatSlerp(&q, target, 0.3f);
    expectQuat(q, a, 1e-6f);
  }
  // 1 - d at the limit 2^-18 blends linearly: halfway the sum is short of unit length by about
  // (1 - d) / 4; just past the limit (2^-16) it is spherical and of unit length.
  struct Case {
    float oneMinusD;
    bool linear;
  };
  const Case cases[] = {{0.000003814697265625f, true}, {0.0000152587890625f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oneMinusD);
    const float w = 1.0f - c.oneMinusD;
    Quaternion q = {0, 0, 0, 1};
    // A unit quaternion whose dot product with the identity is w, so oneMinusD sets exactly how
    // near the two are.
    quatSlerp(&q, {0, std::sqrt(1.0f - w * w), 0, w}, 0.5f);
    if (c.linear) {
      // At 2^-18 the shortfall is about 9.5e-7, so a normalised or spherical result would fail
      // this bound.
      EXPECT_LT(quatLength(q), 1.0f - 5e-7f);
      EXPECT_NEAR(quatLength(q), 1.0f - c.oneMinusD / 4, 2e-7f);
    } else {
      // A linear blend at 2^-16 would be short by about 3.8e-6, well outside this tolerance.
      EXPECT_NEAR(quatLength(q), 1.0f, 4e-7f);
    }
  }
}

TEST(EulerDegToQuat, TurnsAboutZThenXThenY) {
  struct Case {
    float degrees[3];
    Vec in, want;
  };
  // Single turns fix the sign of each axis; the double turns fix the order. For {0, 90, 90}, z
  // first takes +x to +y and y leaves it there, while y first would end at (0, 0, -1).
  const Case cases[] = {
      {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
      {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
      {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},   // x first, then y (y last would give +x)
      {{90, 90, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},    // z before y
      {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},    // z before x
      {{0, 180, 0}, {0, 0, 1}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees[0] << " " << c.degrees[1] << " " << c.degrees[2]);
    Quaternion q;
    eulerDegToQuat(&q, c.degrees);
    EXPECT_NEAR(quatLength(q), 1.0f, 1e-6f);
    const Vec got = rotate(q, c.in);
    EXPECT_NEAR(got.x, c.want.x, 1e-5f);
    EXPECT_NEAR(got.y, c.want.y, 1e-5f);
    EXPECT_NEAR(got.z, c.want.z, 1e-5f);
  }
  // Turned vectors cannot tell q from -q, so this last check pins the components and their sign.
  Quaternion q;
  const float yaw[3] = {0, 90, 0};
  eulerDegToQuat(&q, yaw);
  expectQuat(q, {0, kS45, 0, kS45}, 1e-6f);
}

TEST(TurnEulerTowardDir, YawWrapsBankFollowsTheTurnPitchSteps) {
  z3dtest::resetLibraryState();
  struct Case {
    const char* what;
    float start[3];
    float dir[3];
    float speed, turnRate;
    float want[3];
  };
  // Angles are pitch, yaw, bank in degrees. Direction +z is yaw 0 and -x is 270, so from 5 the
  // short way is down, to 355. In these cases bank and pitch move by a tenth of the speed's size:
  // at speed 50, bank 350 counts as -10 and goes to -5, and pitch goes from -10 to -15. The upward
  // direction has a target pitch of -45, where a step of 10 from -40 stops.
  const Case cases[] = {
      {"yaw over 360 wraps to 0", {0, 350, 0}, {0, 0, 1}, 10, 30, {0, 0, -1}},
      {"yaw limited by the turn rate", {0, 350, 0}, {0, 0, 1}, 10, 4, {0, 354, -1}},
      {"yaw below 0 wraps", {0, 5, 0}, {-1, 0, 0}, 30, 10, {0, 355, 3}},
      {"bank clamped to 45", {0, 350, 0}, {0, 0, 1}, 10000, 30, {0, 0, -45}},
      {"no turn: bank back to 0, pitch steps", {350, 45, 350}, {1, 1.41421356f, 1}, 50, 10, {-15, 45, -5}},
      {"pitch taken in [-180, 180)", {350, 45, 0}, {1, 1.41421356f, 1}, 50, 10, {-15, 45, 0}},
      {"negative speed steps the same", {350, 45, 0}, {1, 1.41421356f, 1}, -50, 10, {-15, 45, 0}},
      {"pitch reaches its target", {-40, 45, 0}, {1, 1.41421356f, 1}, 100, 10, {-45, 45, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The turn is made in place, so each case works on its own copy.
    float rotation[3] = {c.start[0], c.start[1], c.start[2]};
    turnEulerTowardDir(rotation, c.dir, c.speed, c.turnRate);
    EXPECT_NEAR(rotation[0], c.want[0], 1e-3f);
    EXPECT_NEAR(rotation[1], c.want[1], 1e-3f);
    EXPECT_NEAR(rotation[2], c.want[2], 1e-3f);
    // Yaw must stay in [0, 360), which the tolerance above would not catch for a value just below
    // 0; pitch and bank may be negative.
    EXPECT_GE(rotation[1], 0.0f);
    EXPECT_LT(rotation[1], 360.0f);
  }
}

}  // namespace
