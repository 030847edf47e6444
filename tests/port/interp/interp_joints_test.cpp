// Joint interpolation: two logic states of small synthetic models, one display frame between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "port/interp_joints.h"

namespace {

using port::interp::Affine;
using port::interp::Clock;
using port::interp::JointStore;

constexpr double kPi = 3.14159265358979323846;

struct M {
  Affine m;
};

M rot_z(double deg, float tx = 0, float ty = 0, float tz = 0) {
  const float c = static_cast<float>(std::cos(deg * kPi / 180.0)), s = static_cast<float>(std::sin(deg * kPi / 180.0));
  return {{{c, -s, 0, tx}, {s, c, 0, ty}, {0, 0, 1, tz}}};
}

M mul(const M& a, const M& b) {
  M out;
  port::interp::concat_affine(a.m, b.m, out.m);
  return out;
}

// A model: its joints' parents, as the model library reports them.
struct Model {
  std::vector<std::int32_t> parents;
};

// A clock at display rate 60 with two logic states F = 1 and F + 1 = 2 captured through the store,
// and a display frame at alpha in which `draw` runs.
class TwoStates {
public:
  explicit TwoStates(port::interp::Switches switches = {}) {
    port::interp::Environment env = port::interp::still_environment();
    env.now = [this] { return mNow; };
    env.rate_override = [] { return 60; };
    env.redraw = [this] {
      if (!mClock->interpolate_camera(mView, mProjection)) return false;
      if (mDraw) mDraw();
      mClock->restore_camera(mView, mProjection);
      return true;
    };
    env.switches = switches;
    mClock = std::make_unique<Clock>(std::move(env));
    mStore = std::make_unique<JointStore>([](const void* model, std::int32_t* out, std::uint32_t capacity) {
      const auto* m = static_cast<const Model*>(model);
      if (capacity < m->parents.size()) return 0u;
      std::copy(m->parents.begin(), m->parents.end(), out);
      return static_cast<std::uint32_t>(m->parents.size());
    });
  }

  // One logic frame's draw pass: `capture` stores the models of the frame.
  void logic_frame(const std::function<void()>& capture) {
    mClock->mark_logic_state();
    if (mClock->logic_frame_count() == 2) mClock->on_retrace(0);  // the first state is F = 1
    mClock->begin_logic_draw(mView, mProjection);
    capture();
    mClock->end_logic_draw();
  }

  // One display frame at alpha.
  bool display_frame(float alpha, const std::function<void()>& draw) {
    mDraw = draw;
    const bool drawn = mClock->draw_display_frame(static_cast<std::int64_t>(alpha * 33.3667e6), false);
    mDraw = nullptr;
    return drawn;
  }

  std::uint32_t capture(const Model& model, std::vector<M>& joints, std::vector<M>* envelopes = nullptr) {
    return mStore->capture_model_joints(*mClock, &model, &joints[0].m, static_cast<std::uint32_t>(joints.size()),
                                        envelopes != nullptr ? &(*envelopes)[0].m : nullptr,
                                        envelopes != nullptr ? static_cast<std::uint32_t>(envelopes->size()) : 0);
  }
  void restore(std::vector<M>& joints) {
    mStore->copy_saved_matrices(&joints[0].m, static_cast<std::uint32_t>(joints.size()), nullptr, 0);
  }
  JointStore& store() { return *mStore; }

private:
  std::unique_ptr<Clock> mClock;
  std::unique_ptr<JointStore> mStore;
  std::function<void()> mDraw;
  std::int64_t mNow = 0;
  float mView[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  float mProjection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -1, 0}};
};

float angle_z(const Affine m) { return static_cast<float>(std::atan2(m[1][0], m[0][0]) * 180.0 / kPi); }

void expect_matrix(const Affine a, const M& b, float eps) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a[r][c], b.m[r][c], eps) << r << "," << c;
  }
}

// A root and a child 100 units out along its x axis; the child turns by `turn` degrees in its
// parent's space between the two states.
struct Arm {
  Model model{{-1, 0}};
  static std::vector<M> pose(double root_deg, double child_deg, float root_x = 0) {
    const M root = rot_z(root_deg, root_x);
    return {root, mul(root, rot_z(child_deg, 100, 0, 0))};
  }
};

// A joint that turns 50 degrees in its parent's space steps at alpha 0.5 under the default limit
// of 45 degrees and blends under a limit of 90.
TEST(InterpJoints, AFastTurnStepsAndALimitOfNinetyBlends) {
  struct Case {
    float fast_deg;
    float alpha;
    float child_deg;  // the child's angle shown
  } cases[] = {{45, 0.4f, 0}, {45, 0.6f, 50}, {90, 0.5f, 25}, {90, 0.2f, 10}, {0, 0.5f, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fast_deg << " at " << c.alpha);
    port::interp::Switches sw;
    sw.fast_deg = c.fast_deg;
    TwoStates s(sw);
    Arm arm;
    std::vector<M> a = Arm::pose(0, 0), b = Arm::pose(0, 50);
    s.logic_frame([&] { EXPECT_EQ(s.capture(arm.model, a), 0u); });
    s.logic_frame([&] { s.capture(arm.model, b); });
    std::vector<M> live = b;
    std::uint32_t result = 0;
    ASSERT_TRUE(s.display_frame(c.alpha, [&] { result = s.capture(arm.model, live); }));
    EXPECT_EQ(result, 2u);
    EXPECT_NEAR(angle_z(live[1].m), c.child_deg, 0.01f);
    EXPECT_NEAR(live[1].m[0][3], 100.0f, 1e-3f);  // the arm keeps its length
    s.restore(live);
    EXPECT_EQ(std::memcmp(live.data(), b.data(), sizeof(M) * b.size()), 0);
  }
}

// Hierarchical blending rebuilds the child from the blended root (it stays on the arc); with a
// parent that does not precede its child the model blends every joint in world space.
TEST(InterpJoints, BadParentOrderBlendsInWorldSpace) {
  for (const bool bad : {false, true}) {
    SCOPED_TRACE(bad ? "bad order" : "parents first");
    TwoStates s;
    Model model{bad ? std::vector<std::int32_t>{1, -1} : std::vector<std::int32_t>{-1, 0}};
    std::vector<M> a = Arm::pose(0, 0), b = Arm::pose(40, 0);
    s.logic_frame([&] { s.capture(model, a); });
    s.logic_frame([&] { s.capture(model, b); });
    std::vector<M> live = b;
    ASSERT_TRUE(s.display_frame(0.5f, [&] { s.capture(model, live); }));
    if (bad) {
      // The child's origin goes straight from (100, 0) to (76.6, 64.3).
      EXPECT_NEAR(live[1].m[0][3], 0.5f * (100.0f + 76.604f), 0.01f);
      EXPECT_NEAR(live[1].m[1][3], 0.5f * 64.279f, 0.01f);
    } else {
      EXPECT_NEAR(live[1].m[0][3], 93.969f, 0.01f);  // 100 x cos 20
      EXPECT_NEAR(live[1].m[1][3], 34.202f, 0.01f);
    }
    EXPECT_NEAR(angle_z(live[0].m), 20.0f, 0.01f);
    EXPECT_NEAR(angle_z(live[1].m), 20.0f, 0.01f);
  }
}

// A root that moves 600 units shows the newer pose, at any alpha.
TEST(InterpJoints, ARootJumpShowsTheNewerPose) {
  TwoStates s;
  Arm arm;
  std::vector<M> a = Arm::pose(0, 0), b = Arm::pose(10, 20, 600);
  s.logic_frame([&] { s.capture(arm.model, a); });
  s.logic_frame([&] { s.capture(arm.model, b); });
  std::vector<M> live = Arm::pose(0, 0, 12345);  // the live pose is replaced, whatever it was
  std::uint32_t result = 0;
  ASSERT_TRUE(s.display_frame(0.25f, [&] { result = s.capture(arm.model, live); }));
  EXPECT_EQ(result, 2u);
  for (int j = 0; j < 2; ++j) expect_matrix(live[j].m, b[j], 0.0f);
}

// A model drawn twice in a pass (a reflection) keeps one state per draw; a draw that is not the
// one stored under its place in the pass is left alone.
TEST(InterpJoints, AModelDrawnTwiceKeepsTwoEntries) {
  TwoStates s;
  Model model{{-1}};
  std::vector<M> first_a = {rot_z(0)}, first_b = {rot_z(20)};
  std::vector<M> second_a = {rot_z(0, 0, 300)}, second_b = {rot_z(-40, 0, 300)};
  s.logic_frame([&] {
    s.capture(model, first_a);
    s.capture(model, second_a);
  });
  s.logic_frame([&] {
    s.capture(model, first_b);
    s.capture(model, second_b);
  });
  EXPECT_EQ(s.store().entries(), 2u);
  std::vector<M> one = first_b, two = second_b;
  ASSERT_TRUE(s.display_frame(0.5f, [&] {
    EXPECT_EQ(s.capture(model, one), 2u);
    EXPECT_EQ(s.capture(model, two), 2u);
  }));
  EXPECT_NEAR(angle_z(one[0].m), 10.0f, 0.01f);
  EXPECT_NEAR(angle_z(two[0].m), -20.0f, 0.01f);
  EXPECT_NEAR(two[0].m[1][3], 300.0f, 1e-3f);
  // Drawn in the other order, the first draw's live joints are not the stored ones: untouched.
  std::vector<M> swapped = second_b;
  ASSERT_TRUE(s.display_frame(0.5f, [&] { EXPECT_EQ(s.capture(model, swapped), 0u); }));
  expect_matrix(swapped[0].m, second_b[0], 0.0f);
}

// World mode lerps columns and shows the newer matrix for a column that turns past 60 degrees.
TEST(InterpJoints, WorldModeShowsTheNewerMatrixForAFlip) {
  port::interp::Switches sw;
  sw.world_joints = true;
  for (const double turn : {30.0, 70.0}) {
    SCOPED_TRACE(turn);
    TwoStates s(sw);
    Model model{{-1}};
    std::vector<M> a = {rot_z(0, 10)}, b = {rot_z(turn, 20)};
    std::vector<M> env_a = {rot_z(0)}, env_b = {rot_z(turn)};
    s.logic_frame([&] { s.capture(model, a, &env_a); });
    s.logic_frame([&] { s.capture(model, b, &env_b); });
    std::vector<M> live = b, env_live = env_b;
    std::uint32_t result = 0;
    ASSERT_TRUE(s.display_frame(0.5f, [&] { result = s.capture(model, live, &env_live); }));
    EXPECT_EQ(result, 1u);
    if (turn > 60) {
      expect_matrix(live[0].m, b[0], 0.0f);
      expect_matrix(env_live[0].m, env_b[0], 0.0f);
    } else {
      EXPECT_NEAR(angle_z(live[0].m), 15.0f, 0.01f);
      EXPECT_NEAR(live[0].m[0][3], 15.0f, 1e-4f);
      // Columns keep their length.
      EXPECT_NEAR(std::hypot(live[0].m[0][0], live[0].m[1][0]), 1.0f, 1e-5f);
    }
  }
}

// A blend that is not finite keeps the live matrix.
TEST(InterpJoints, ANonFiniteBlendKeepsTheLiveMatrix) {
  TwoStates s;
  Model model{{-1}};
  std::vector<M> a = {rot_z(0)}, b = {rot_z(10)};
  a[0].m[0][0] = std::numeric_limits<float>::quiet_NaN();
  s.logic_frame([&] { s.capture(model, a); });
  s.logic_frame([&] { s.capture(model, b); });
  std::vector<M> live = b;
  ASSERT_TRUE(s.display_frame(0.5f, [&] { s.capture(model, live); }));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(live[0].m[r][c]));
  }
  expect_matrix(live[0].m, b[0], 0.0f);
}

// Quaternion blends: a pair with a dot of -1 is the same rotation and stays it; a dot of 0.9996
// takes the weighted sum without sines; a dot of 0.5 the sine weights.
TEST(InterpJoints, QuaternionBlendWeights) {
  const float q[4] = {0.0f, 0.6f, 0.0f, 0.8f};
  const float minus_q[4] = {-0.0f, -0.6f, -0.0f, -0.8f};
  float out[4];
  port::interp::blend_quaternion(q, minus_q, 0.5f, out);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], q[i], 1e-6f);

  struct Case {
    double dot;
    double t;
  } cases[] = {{0.9996, 0.25}, {0.5, 0.25}, {0.5, 0.7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dot);
    const double h = std::acos(c.dot);
    const float a[4] = {0, 0, 0, 1};
    const float b[4] = {0, 0, static_cast<float>(std::sin(h)), static_cast<float>(c.dot)};
    double wa = 1 - c.t, wb = c.t;
    if (c.dot < 0.9995) {
      wa = std::sin((1 - c.t) * h) / std::sin(h);
      wb = std::sin(c.t * h) / std::sin(h);
    }
    const double z = wb * std::sin(h), w = wa + wb * c.dot, n = std::hypot(z, w);
    port::interp::blend_quaternion(a, b, static_cast<float>(c.t), out);
    EXPECT_NEAR(out[2], z / n, 1e-7);
    EXPECT_NEAR(out[3], w / n, 1e-6);
  }
}

// Affine helpers: the inverse undoes the matrix, the decomposition rebuilds it with a right-handed
// rotation, a mirrored matrix still decomposes.
TEST(InterpJoints, AffineHelpers) {
  const M a = {{{0, -2, 0, 5}, {2, 0, 0, -3}, {0, 0, -2, 7}}};  // turned, scaled by 2, mirrored in z
  Affine inv, id;
  ASSERT_TRUE(port::interp::invert_affine(a.m, inv));
  port::interp::concat_affine(a.m, inv, id);
  expect_matrix(id, rot_z(0), 1e-6f);
  float q[3][3], s[3][3];
  ASSERT_TRUE(port::interp::decompose_affine(a.m, q, s));
  const float det = q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
                    q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) + q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  EXPECT_NEAR(det, 1.0f, 1e-6f);
  EXPECT_NEAR(s[2][2], -2.0f, 1e-6f);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(q[r][0] * s[0][c] + q[r][1] * s[1][c] + q[r][2] * s[2][c], a.m[r][c], 1e-6f);
    }
  }
  const M flat = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}};
  EXPECT_FALSE(port::interp::invert_affine(flat.m, inv));
  EXPECT_FALSE(port::interp::decompose_affine(flat.m, q, s));
  EXPECT_NEAR(port::interp::rotation_angle(rot_z(10).m, rot_z(60).m), 50.0f, 1e-3f);
}

}  // namespace
