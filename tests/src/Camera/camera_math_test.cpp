// The camera's math helpers, checked against values worked out by hand.
#include <cmath>

#include <gtest/gtest.h>

#include "Camera/CameraMath.h"
#include "camera_env.h"

namespace {

class CameraMath : public ::testing::Test {
protected:
  void SetUp() override { camtest::initSinTable(); }
};

TEST_F(CameraMath, ChaseShortAngle) {
  struct Case {
    std::int16_t from, target, divisor;
    std::int16_t after;
    bool result;
  };
  const Case cases[] = {
      {0, 2, 3, 0, false},          // the step truncates to 0: nothing written
      {0, 100, 0, 100, false},      // divisor 0 jumps
      {0, 100, 2, 50, true},        // half the way
      {99, 100, 1, 100, false},     // arrives
      {32000, -32000, 2, -32768, true},  // the short way round, across half a turn
      {-100, 100, 4, -50, true},
  };
  for (const Case& c : cases) {
    std::int16_t angle = c.from;
    EXPECT_EQ(chaseShortAngle(&angle, c.target, c.divisor), c.result) << c.from << "->" << c.target << "/" << c.divisor;
    EXPECT_EQ(angle, c.after) << c.from << "->" << c.target << "/" << c.divisor;
  }
}

TEST_F(CameraMath, ChaseFloatAndLimited) {
  float v = 0.0f;
  EXPECT_TRUE(chaseFloat(&v, 10.0f, 0.5f, 0.0f));
  EXPECT_FLOAT_EQ(v, 5.0f);
  EXPECT_FALSE(chaseFloat(&v, 10.0f, 3.0f, 0.0f));  // rate above 1 counts as 1: arrives
  EXPECT_FLOAT_EQ(v, 10.0f);
  v = 0.0f;
  EXPECT_FALSE(chaseFloat(&v, 10.0f, 0.5f, 6.0f));  // within eps
  // Limited: a small share is raised to the least step and never passes the target.
  v = 0.0f;
  EXPECT_TRUE(chaseFloatLimited(&v, 100.0f, 0.01f, 1.5f));
  EXPECT_FLOAT_EQ(v, 1.5f);
  v = 99.0f;
  EXPECT_FALSE(chaseFloatLimited(&v, 100.0f, 0.01f, 1.5f));
  EXPECT_FLOAT_EQ(v, 100.0f);
  v = 0.0f;
  EXPECT_TRUE(chaseFloatLimited(&v, -100.0f, 0.5f, 1.5f));
  EXPECT_FLOAT_EQ(v, -50.0f);
}

TEST_F(CameraMath, ArctangentAndPolar) {
  struct Case {
    float a, b;
    std::int16_t angle;
  };
  const Case cases[] = {{1, 0, 0}, {0, 1, 0x4000}, {-1, 0, -32768}, {0, -1, -0x4000}, {1, 1, 0x2000},
                        {-1, -1, -0x6000}, {0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(atan2S16(c.a, c.b), c.angle) << c.a << "," << c.b;

  // 100 units at 45 degrees up, towards +X.
  Vec out;
  polarToCartesian({10.0f, 20.0f, 30.0f}, &out, 100.0f, 0x2000, 0x4000);
  EXPECT_NEAR(out.x, 10.0f + 70.7107f, 0.01f);
  EXPECT_NEAR(out.y, 20.0f + 70.7107f, 0.01f);
  EXPECT_NEAR(out.z, 30.0f, 0.01f);
  float dist;
  std::int16_t pitch, yaw;
  cartesianToPolar({0, 0, 0}, {0.0f, -50.0f, -50.0f}, &dist, &pitch, &yaw);
  EXPECT_NEAR(dist, 70.7107f, 0.01f);
  EXPECT_NEAR(pitch, -0x2000, 2);
  EXPECT_EQ(yaw, -32768);  // towards -Z

  // A line of sight 60 degrees down is clamped to 30 degrees down, same distance and yaw.
  Vec to{0.0f, -86.6025f, 50.0f};
  clampLineOfSightPitch(-0x1555, 0x1555, {0, 0, 0}, &to);
  EXPECT_NEAR(to.y, -50.0f, 0.2f);
  EXPECT_NEAR(to.z, 86.6025f, 0.2f);
  EXPECT_NEAR(to.x, 0.0f, 0.01f);
}

TEST_F(CameraMath, ProjectToScreen) {
  Mtx44 projection;
  MTXMakePerspectiveProjection(projection, 90.0f, 1.0f, 10.0f, 1000.0f);
  Mtx view;
  MTXMakeIdentity(view);
  ScreenPoint p;
  std::uint32_t depth = 7;
  projectToScreen(&p, projection, view, {5.0f, 5.0f, 0.0f}, &depth, true);  // in the eye's plane
  EXPECT_EQ(p.x, 10000.0f);
  EXPECT_EQ(p.y, 10000.0f);
  // Straight ahead at the far plane: the centre, depth 1 → all 24 bits.
  projectToScreen(&p, projection, view, {0.0f, 0.0f, -1000.0f}, &depth, false);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 0.0f, 1e-6f);
  EXPECT_NEAR(static_cast<double>(depth), 16777215.0, 64.0);
  // At 45 degrees right of the axis with a 90-degree view: the right edge.
  projectToScreen(&p, projection, view, {100.0f, 0.0f, -100.0f}, nullptr, false);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  // Behind the eye: outside the depth range unless always.
  projectToScreen(&p, projection, view, {0.0f, 0.0f, 100.0f}, nullptr, false);
  EXPECT_EQ(p.x, 10000.0f);
  projectToScreen(&p, projection, view, {0.0f, 0.0f, 100.0f}, &depth, true);
  EXPECT_NE(p.x, 10000.0f);
  // c = n (100 + f) / (100 (f - n)) = 1/9 past the far end: (1 + 1/9) × 16777215.
  EXPECT_NEAR(static_cast<double>(depth), 16777215.0 * 10.0 / 9.0, 4.0);
}

TEST_F(CameraMath, EulerMatrixTurnsZThenXThenY) {
  struct Case {
    Vec degrees, in, out;
  };
  const Case cases[] = {
      {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
      {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},  // +Y → (x) +Z → (y) +X
      {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},  // +X → (z) +Y, which y leaves
  };
  for (const Case& c : cases) {
    Mtx m;
    buildEulerMatrix(m, c.degrees, {1.0f, 2.0f, 3.0f});
    Vec r;
    MTXTransformPoint(m, &c.in, &r);
    EXPECT_NEAR(r.x, c.out.x + 1.0f, 1e-3f) << c.degrees.x << " " << c.degrees.y << " " << c.degrees.z;
    EXPECT_NEAR(r.y, c.out.y + 2.0f, 1e-3f) << c.degrees.x << " " << c.degrees.y << " " << c.degrees.z;
    EXPECT_NEAR(r.z, c.out.z + 3.0f, 1e-3f) << c.degrees.x << " " << c.degrees.y << " " << c.degrees.z;
  }
  EXPECT_EQ(degToS16(90.0f), 16384);
  EXPECT_EQ(roundToS16(-0.5f), -1);  // half a unit rounds away from zero
  EXPECT_EQ(roundToS16(0.5f), 1);
  EXPECT_EQ(roundToS16(32768.0f), -32768);  // wraps
}

}  // namespace
