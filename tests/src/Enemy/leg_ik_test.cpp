// The two-bone leg calculator on hand-placed joint matrices over a synthetic map: a foot above
// ground plus offset keeps the animated leg, one exactly at that height is solved, the foot's y
// axis points down the ground normal (flat and sloped ground), a straight leg reaching exactly
// (c = -1) turns the hip by the angle between thigh and target only, and targets out of reach in
// either direction never give a joint that is not a number.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "Enemy/LegIK.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Strategic/MathHelpers.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

namespace fx = kvr::fixtures;

constexpr std::int16_t kLegIKHip = 0, kLegIKKnee = 1, kLegIKFoot = 2;
constexpr float kLegIKOffset = 15.0f;
// The flat ground's height: ground + offset is 230.
constexpr float kLegIKGround = 215.0f;

// A map whose only ground is the given file, and a three-joint model instance (hip, knee, foot)
// whose matrices the test sets; the instance is current while the fixture lives.
class LegIKScene {
public:
  explicit LegIKScene(const fx::ColFile& ground) {
    // The game's table: 4096 steps a turn.
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    mMap.mGrid.init(4, 4, 1024, 4096, 256);
    mFloor = fx::col_file(ground);
    mBody.initFromData(mFloor.data(), static_cast<std::uint32_t>(mFloor.size()), "legik.col", 0, nullptr);
    mResource.mJointCount = 3;
    mInstance.mModel = &mResource;
    mInstance.mJointMatrices = mJoints;
    mSavedModel = gZ3DSys.mCurrentModel;
    gZ3DSys.mCurrentModel = &mInstance;
  }
  ~LegIKScene() {
    gZ3DSys.mCurrentModel = mSavedModel;
    mInstance.mJointMatrices = nullptr;
    mInstance.mModel = nullptr;
  }
  LegIKScene(const LegIKScene&) = delete;
  LegIKScene& operator=(const LegIKScene&) = delete;

  // Joint j: rotation columns x, y, z and the position.
  void place(int j, const Vec& x, const Vec& y, const Vec& z, const Vec& at) {
    const Vec cols[4] = {x, y, z, at};
    for (int c = 0; c < 4; ++c) {
      mJoints[j][0][c] = cols[c].x;
      mJoints[j][1][c] = cols[c].y;
      mJoints[j][2][c] = cols[c].z;
    }
  }
  Vec column(int j, int c) const { return {mJoints[j][0][c], mJoints[j][1][c], mJoints[j][2][c]}; }
  bool allFinite() const {
    for (const Mtx& m : mJoints)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
          if (!std::isfinite(m[r][c])) return false;
    return true;
  }
  void solve() { mCalc.solveLeg(kLegIKHip, kLegIKKnee, kLegIKFoot, kLegIKOffset); }

  Mtx mJoints[3] = {};
  TFootIKMtxCalc mCalc{kLegIKHip, kLegIKKnee, kLegIKFoot, 3, 4, 5, kLegIKOffset};

private:
  TMap mMap{"map"};
  std::vector<std::uint8_t> mFloor;
  TFixedCollisionBody mBody;
  Z3DModelResource mResource;
  Z3DModelInstance mInstance;
  Z3DModelInstance* mSavedModel = nullptr;
};

fx::ColFile legIKFlat() {
  fx::ColFile f;
  fx::col_add_floor(f, 0, -1000.0f, -1000.0f, 1000.0f, 1000.0f, kLegIKGround);
  return f;
}

// Ground rising along +x: y = 215 + 0.5 x, normal (-0.5, 1, 0) / |.|.
fx::ColFile legIKSlope() {
  fx::ColFile f;
  const float x0 = -400.0f, x1 = 400.0f, z0 = -400.0f, z1 = 400.0f;
  auto y = [](float x) { return kLegIKGround + 0.5f * x; };
  f.vertices = {{x0, y(x0), z0}, {x0, y(x0), z1}, {x1, y(x1), z1}, {x1, y(x1), z0}};
  fx::ColGroup g;
  g.triangles = {{0, 1, 2}, {0, 2, 3}};
  f.groups.push_back(g);
  return f;
}

constexpr Vec kLegIKUnitX = {1.0f, 0.0f, 0.0f};
constexpr Vec kLegIKUnitY = {0.0f, 1.0f, 0.0f};
constexpr Vec kLegIKUnitZ = {0.0f, 0.0f, 1.0f};

// The exact straight reach: hip (0, 200, 0), knee 25 along -x, foot 25 further on, 10 below the
// target (-40, 230, 0) that lies exactly 50 from the hip, so c is exactly -1. The thigh along the
// hip's x axis, the knee bending about its z axis (0, 0, -1); the angle between thigh and target
// is atan(750 / 1000) = 36.87 degrees.
void legIKStraightLeg(LegIKScene& s, float footY) {
  s.place(kLegIKHip, {-1.0f, 0.0f, 0.0f}, kLegIKUnitY, {0.0f, 0.0f, -1.0f}, {0.0f, 200.0f, 0.0f});
  s.place(kLegIKKnee, {-1.0f, 0.0f, 0.0f}, kLegIKUnitY, {0.0f, 0.0f, -1.0f}, {-25.0f, 200.0f, 0.0f});
  s.place(kLegIKFoot, kLegIKUnitX, {0.0f, 2.0f, 0.0f}, kLegIKUnitZ, {-40.0f, footY, 0.0f});
}

void expectNear(const Vec& actual, const Vec& expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(LegIK, FootAboveGroundPlusOffsetKeepsTheAnimatedLegAndOneExactlyAtItIsSolved) {
  struct Case {
    const char* what;
    float footY;
    bool solved;
  } cases[] = {
      {"well above", 260.0f, false},
      {"just above", 230.0f + 0.001f, false},
      {"exactly at ground + offset", 230.0f, true},
      {"just below", 230.0f - 0.001f, true},
      {"below", 220.0f, true},
  };
  for (const Case& k : cases) {
    LegIKScene s(legIKFlat());
    legIKStraightLeg(s, k.footY);
    Mtx before[3];
    std::memcpy(before, s.mJoints, sizeof before);
    s.solve();
    const bool unchanged = std::memcmp(before, s.mJoints, sizeof before) == 0;
    EXPECT_EQ(unchanged, !k.solved) << k.what;
    if (k.solved) {
      // The foot stands at ground + offset and points its y axis down.
      expectNear(s.column(kLegIKFoot, 3), {-40.0f, 230.0f, 0.0f}, 1e-4f, k.what);
      expectNear(s.column(kLegIKFoot, 1), {0.0f, -2.0f, 0.0f}, 1e-5f, k.what);
    }
  }
}

TEST(LegIK, TheFootsYAxisPointsAgainstTheGroundNormalScaledByItsLength) {
  struct Case {
    const char* what;
    fx::ColFile ground;
    float groundYAtFoot;
    Vec normal;
  } cases[] = {
      {"flat", legIKFlat(), kLegIKGround, {0.0f, 1.0f, 0.0f}},
      {"sloped", legIKSlope(), kLegIKGround + 0.5f * -40.0f, {-0.4472136f, 0.8944272f, 0.0f}},
  };
  for (const Case& k : cases) {
    LegIKScene s(k.ground);
    // The foot 5 below the ground (the probe starts a shin's length above the foot); its own x
    // axis of length 3, y of length 2.
    s.place(kLegIKHip, {-1.0f, 0.0f, 0.0f}, kLegIKUnitY, {0.0f, 0.0f, -1.0f}, {0.0f, 260.0f, 0.0f});
    s.place(kLegIKKnee, {-1.0f, 0.0f, 0.0f}, kLegIKUnitY, {0.0f, 0.0f, -1.0f}, {-25.0f, 245.0f, 0.0f});
    s.place(kLegIKFoot, {3.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, kLegIKUnitZ, {-40.0f, k.groundYAtFoot - 5.0f, 0.0f});
    s.solve();
    const Vec y = s.column(kLegIKFoot, 1);
    expectNear(y, {-2.0f * k.normal.x, -2.0f * k.normal.y, -2.0f * k.normal.z}, 1e-4f, k.what);
    // x := normalise(new y x old z) at the old x length: perpendicular to the new y, length 3.
    const Vec x = s.column(kLegIKFoot, 0);
    EXPECT_NEAR(std::sqrt(vec3Dot(x, x)), 3.0f, 1e-4f) << k.what;
    EXPECT_NEAR(vec3Dot(x, y), 0.0f, 1e-4f) << k.what;
    // The z column stays as animated.
    expectNear(s.column(kLegIKFoot, 2), kLegIKUnitZ, 0.0f, k.what);
    EXPECT_NEAR(s.column(kLegIKFoot, 3).y, k.groundYAtFoot + kLegIKOffset, 1e-3f) << k.what;
  }
}

TEST(LegIK, AStraightLegReachingExactlyTurnsTheHipByTheThighToTargetAngleOnly) {
  LegIKScene s(legIKFlat());
  legIKStraightLeg(s, 220.0f);
  s.solve();
  // beta = atan2(750, 1000): the hip's x axis turned by it about z, toward the target.
  const double beta = std::atan2(750.0, 1000.0);
  const Vec hipX = s.column(kLegIKHip, 0);
  const Vec hipY = s.column(kLegIKHip, 1);
  const float tol = 2e-3f;  // the sine table's step
  expectNear(hipX, {static_cast<float>(-std::cos(beta)), static_cast<float>(std::sin(beta)), 0.0f}, tol, "hip x");
  expectNear(hipY, {static_cast<float>(std::sin(beta)), static_cast<float>(std::cos(beta)), 0.0f}, tol, "hip y");
  expectNear(s.column(kLegIKHip, 2), {0.0f, 0.0f, -1.0f}, 1e-6f, "hip z");
  expectNear(s.column(kLegIKHip, 3), {0.0f, 200.0f, 0.0f}, 0.0f, "hip stays");
  // The straight leg: the knee half way to the target, pointing at it; the foot on it.
  expectNear(s.column(kLegIKKnee, 3), {-20.0f, 215.0f, 0.0f}, 0.05f, "knee");
  expectNear(s.column(kLegIKKnee, 0), {-0.8f, 0.6f, 0.0f}, tol, "knee x");
  expectNear(s.column(kLegIKKnee, 1), kLegIKUnitY, 0.0f, "knee y stays");
  expectNear(s.column(kLegIKFoot, 3), {-40.0f, 230.0f, 0.0f}, 1e-4f, "foot");
}

TEST(LegIK, TargetsOutOfReachGiveAFiniteLegAndTheFarOneAStraightLegAtTheTarget) {
  struct Case {
    const char* what;
    Vec hip, knee, foot;
    // Beyond the leg's length (c below -1): the straightened leg points at the target.
    bool straight;
  } cases[] = {
      // A leg lifted sideways under raised ground: the target (-50, 230, 0) is 58.3 from the hip,
      // the leg 50 long.
      {"beyond the leg's length", {0.0f, 200.0f, 0.0f}, {-25.0f, 200.0f, 0.0f}, {-50.0f, 200.0f, 0.0f}, true},
      // Thigh 25 and shin 48.5: a target 5.8 from the hip is nearer than their difference (c above
      // 1).
      {"nearer than the bones' difference", {0.0f, 233.0f, 0.0f}, {-25.0f, 233.0f, 0.0f}, {-3.0f, 190.0f, 4.0f}, false},
  };
  for (const Case& k : cases) {
    LegIKScene s(legIKFlat());
    s.place(kLegIKHip, vec3NormalisedOrZero(vec3Sub(k.knee, k.hip)), kLegIKUnitY, {0.0f, 0.0f, -1.0f}, k.hip);
    s.place(kLegIKKnee, {-1.0f, 0.0f, 0.0f}, kLegIKUnitY, {0.0f, 0.0f, -1.0f}, k.knee);
    s.place(kLegIKFoot, kLegIKUnitX, kLegIKUnitY, kLegIKUnitZ, k.foot);
    s.solve();
    EXPECT_TRUE(s.allFinite()) << k.what;
    const Vec t = {k.foot.x, 230.0f, k.foot.z};
    expectNear(s.column(kLegIKFoot, 3), t, 1e-3f, k.what);
    // The thigh keeps its length: the knee is placed along the turned hip's x axis.
    const Vec thigh = vec3Sub(s.column(kLegIKKnee, 3), k.hip);
    const Vec before = vec3Sub(k.knee, k.hip);
    EXPECT_NEAR(std::sqrt(vec3Dot(thigh, thigh)), std::sqrt(vec3Dot(before, before)), 1e-3f) << k.what;
    if (k.straight) {
      const Vec toTarget = vec3NormalisedOrZero(vec3Sub(t, k.hip));
      expectNear(vec3NormalisedOrZero(s.column(kLegIKHip, 0)), toTarget, 2e-3f, k.what);
      expectNear(vec3NormalisedOrZero(thigh), toTarget, 2e-3f, k.what);
      expectNear(s.column(kLegIKKnee, 0), toTarget, 2e-3f, k.what);
    }
  }
}

}  // namespace
