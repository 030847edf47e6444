// Joint blending: which pose a joint takes for each target/source/weight combination, the blended
// matrix in both scale styles, the quaternion path, and the timed weight over frames.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Strategic/AnmChannelPlayer.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/BlendMtxCalc.h"
#include "System/RenderMode.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DModel.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using z3dtest::Instance;
using z3dtest::LoadedModel;
using M34 = std::array<std::array<float, 4>, 3>;

// A joint animation holding one pose per joint whatever the frame.
class PoseAnm : public Z3DAnimTransform {
public:
  explicit PoseAnm(std::vector<Z3DTransformInfo> poses) : mPoses(std::move(poses)) {
    mJointCount = static_cast<std::uint16_t>(mPoses.size());
  }
  void getTransform(std::uint16_t joint, Z3DTransformInfo& out) const override {
    out = joint < mPoses.size() ? mPoses[joint] : Z3DTransformInfo{{1, 1, 1}, {0, 0, 0}, {0, 0}, {0, 0, 0}};
  }
  std::vector<Z3DTransformInfo> mPoses;
};

Z3DTransformInfo Pose(float scale, float tx, float ty, float tz, std::int16_t ry = 0, std::int16_t rx = 0) {
  return {{scale, scale, scale}, {rx, ry, 0}, {0, 0}, {tx, ty, tz}};
}

fx::JointSpec RestJoint(float tx, float ty, float tz) {
  fx::JointSpec j;
  j.translation[0] = tx;
  j.translation[1] = ty;
  j.translation[2] = tz;
  return j;
}

// Joint 0 with joint 1 under it.
fx::ModelSpec Chain(fx::JointSpec root, fx::JointSpec child) {
  fx::ModelSpec s;
  s.hasMaterials = false;
  s.joints = {root, child};
  s.hierarchy = {{fx::kHierJoint, 0}, {fx::kHierOpen, 0}, {fx::kHierJoint, 1}, {fx::kHierClose, 0}};
  return s;
}

M34 ToM34(const Mtx m) {
  M34 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) out[r][c] = m[r][c];
  }
  return out;
}

std::string Show(const M34& m) {
  std::string s;
  for (const auto& row : m) {
    s += "[";
    for (float v : row) s += std::to_string(v) + " ";
    s += "]";
  }
  return s;
}

// startBlend (10) at the game's rate: 0.2 at 30 Hz, 0.25 at 25 Hz (the European program's).
float BlendStepOfThisBuild() { return getGameFrameRate() == 25.0f ? 0.25f : 0.2f; }

M34 Translation(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }

class BlendTest : public z3dtest::Z3DTest {};

// One joint at rest at (1, 0, 0); the target holds it at (0, 2, 0), the source at (0, 0, 3).
TEST_F(BlendTest, EachCombinationOfAnimationsAndWeightPicksItsPose) {
  PoseAnm target({Pose(1, 0, 2, 0)});
  PoseAnm source({Pose(1, 0, 0, 3)});
  const M34 rest = Translation(1, 0, 0), tgt = Translation(0, 2, 0), src = Translation(0, 0, 3);
  struct Case {
    const char* name;
    bool hasTarget, hasSource;
    float weight;
    M34 expected;
  } cases[] = {
      {"target alone at 1: rest", true, false, 1.0f, rest},
      {"target alone at 0.5: target, not half of it", true, false, 0.5f, tgt},
      {"target alone at 0: target", true, false, 0.0f, tgt},
      {"source alone at 0: rest", false, true, 0.0f, rest},
      {"source alone at 0.5: source", false, true, 0.5f, src},
      {"both at 0: target", true, true, 0.0f, tgt},
      {"both at 1: source", true, true, 1.0f, src},
      {"both at 0.25: a quarter of the way to the source", true, true, 0.25f, Translation(0, 1.5f, 0.75f)},
      {"neither: rest", false, false, 0.5f, rest},
  };
  for (std::uint8_t flag : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", style flag " + std::to_string(flag));
      LoadedModel model(fx::model_file(Chain(RestJoint(1, 0, 0), RestJoint(0, 0, 0))), 0);
      ASSERT_NE(model.get(), nullptr) << model.error();
      TBlendMtxCalc blend(flag);
      blend.mTargetAnm = c.hasTarget ? &target : nullptr;
      blend.mSourceAnm = c.hasSource ? &source : nullptr;
      blend.mWeight = c.weight;
      model->mJoints[0]->mCalc = &blend;
      Instance instance(model.get());
      instance.calcJointsAlt();
      EXPECT_EQ(ToM34(instance.mJointMatrices[0]), c.expected) << Show(ToM34(instance.mJointMatrices[0]));
      model->mJoints[0]->mCalc = nullptr;
    }
  }
}

// Root scale 1 and 3 blend to 2; the child's 1 and 0 blend to 0.5, its translations 1 and 3 to 2.
// Style flag 1 carries scale in the walk's matrix and leaves a uniform joint's own scale out;
// style flag 0 scales translations by the parent's scale and keeps the walk's matrix unscaled.
TEST_F(BlendTest, BlendedJointsFollowTheirScaleStyle) {
  PoseAnm target({Pose(1, 0, 0, 0), Pose(1, 1, 0, 0)});
  PoseAnm source({Pose(3, 0, 0, 0), Pose(0, 3, 0, 0)});
  const M34 diag2 = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}};
  const M34 diag4 = {{{4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 4, 0}}};
  struct Case {
    std::uint8_t flag;
    float baseScale;
    M34 root, child;
    std::uint8_t childScaleIsOne;
  } cases[] = {
      {1, 1.0f, diag2, {{{2, 0, 0, 4}, {0, 2, 0, 0}, {0, 0, 2, 0}}}, 1},
      {0, 1.0f, diag2, Translation(4, 0, 0), 1},
      {1, 2.0f, diag4, {{{2, 0, 0, 8}, {0, 2, 0, 0}, {0, 0, 2, 0}}}, 0},
      {0, 2.0f, diag4, {{{2, 0, 0, 8}, {0, 2, 0, 0}, {0, 0, 2, 0}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("style flag " + std::to_string(c.flag) + ", base scale " + std::to_string(c.baseScale));
    LoadedModel model(fx::model_file(Chain(RestJoint(0, 0, 0), RestJoint(0, 0, 0))), 0);
    ASSERT_NE(model.get(), nullptr) << model.error();
    TBlendMtxCalc blend(c.flag);
    blend.mTargetAnm = &target;
    blend.mSourceAnm = &source;
    blend.mWeight = 0.5f;
    Z3DJointMatrixCalc* own = model->mCalc;
    model->mCalc = &blend;
    Instance instance(model.get());
    instance.mScale = {c.baseScale, c.baseScale, c.baseScale};
    instance.calcJointsAlt();
    model->mCalc = own;
    EXPECT_EQ(ToM34(instance.mJointMatrices[0]), c.root) << Show(ToM34(instance.mJointMatrices[0]));
    EXPECT_EQ(ToM34(instance.mJointMatrices[1]), c.child) << Show(ToM34(instance.mJointMatrices[1]));
    EXPECT_EQ(instance.mJointScaleFlags[0], 0);
    EXPECT_EQ(instance.mJointScaleFlags[1], c.childScaleIsOne);
  }
}

// Animations made for fewer joints than the model has (here only the root) leave the others in
// their own rest pose under blending too, as they do without it: the child rests 5 above its root.
TEST_F(BlendTest, JointsBeyondTheAnimationsKeepTheirRestPose) {
  PoseAnm target({Pose(1, 0, 2, 0)});
  PoseAnm source({Pose(1, 0, 0, 4)});
  struct Case {
    const char* name;
    bool hasTarget, hasSource;
    M34 root, child;
  } cases[] = {
      {"target alone", true, false, Translation(0, 2, 0), Translation(0, 7, 0)},
      {"source alone", false, true, Translation(0, 0, 4), Translation(0, 5, 4)},
      {"both, halfway", true, true, Translation(0, 1, 2), Translation(0, 6, 2)},
  };
  for (std::uint8_t flag : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", style flag " + std::to_string(flag));
      LoadedModel model(fx::model_file(Chain(RestJoint(0, 0, 0), RestJoint(0, 5, 0))), 0);
      ASSERT_NE(model.get(), nullptr) << model.error();
      TBlendMtxCalc blend(flag);
      blend.mTargetAnm = c.hasTarget ? &target : nullptr;
      blend.mSourceAnm = c.hasSource ? &source : nullptr;
      blend.mWeight = 0.5f;
      Z3DJointMatrixCalc* own = model->mCalc;
      model->mCalc = &blend;
      Instance instance(model.get());
      instance.calcJointsAlt();
      model->mCalc = own;
      EXPECT_EQ(ToM34(instance.mJointMatrices[0]), c.root) << Show(ToM34(instance.mJointMatrices[0]));
      EXPECT_EQ(ToM34(instance.mJointMatrices[1]), c.child) << Show(ToM34(instance.mJointMatrices[1]));
    }
  }
}

// Halfway between +157.5 and -157.5 degrees about y lies 180 degrees (the short way), not 0; halfway
// between 0 and 90 degrees about x is 45; a quarter of the way (weight 0.25 towards the source) is
// the normalised (0.25 sin 45, 0, 0, 0.75 + 0.25 cos 45), 21.6 degrees.
TEST_F(BlendTest, RotationsBlendAlongTheShorterArc) {
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* name;
    Z3DTransformInfo a, b;
    float weight;
    M34 expected;
  } cases[] = {
      {"across the half turn", Pose(1, 0, 0, 0, 0x7000), Pose(1, 0, 0, 0, -0x7000), 0.5f,
       {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}}}},
      {"a quarter turn halved", Pose(1, 0, 0, 0, 0, 0), Pose(1, 0, 0, 0, 0, 0x4000), 0.5f,
       {{{1, 0, 0, 0}, {0, h, -h, 0}, {0, h, h, 0}}}},
      {"a quarter of the way", Pose(1, 0, 0, 0, 0, 0), Pose(1, 0, 0, 0, 0, 0x4000), 0.25f,
       {{{1, 0, 0, 0}, {0, 0.9297883f, -0.3680947f, 0}, {0, 0.3680947f, 0.9297883f, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedModel model(fx::model_file(Chain(RestJoint(0, 0, 0), RestJoint(0, 0, 0))), 0);
    ASSERT_NE(model.get(), nullptr);
    PoseAnm target({c.a, c.a});
    PoseAnm source({c.b, c.b});
    TBlendMtxCalc blend(1);
    blend.mTargetAnm = &target;
    blend.mSourceAnm = &source;
    blend.mWeight = c.weight;
    model->mJoints[0]->mCalc = &blend;
    Instance instance(model.get());
    instance.calcJointsAlt();
    model->mJoints[0]->mCalc = nullptr;
    const M34 got = ToM34(instance.mJointMatrices[0]);
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 4; ++col) EXPECT_NEAR(got[r][col], c.expected[r][col], 1e-5f) << Show(got);
    }
  }
}

TEST(BlendStep, DurationsInSixtiethsBecomeWeightSteps) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::int32_t n;
    float sixtiethsPerFrame;
    float step;
  } cases[] = {
      {10, 2.0f, 0.2f},  {10, 2.4f, 0.25f}, {18, 2.4f, 0.125f},  // 7.5 frames round up to 8
      {3, 2.0f, 0.5f},   {1, 2.4f, inf},    {1, 2.0f, 1.0f},     // 0.5 rounds away from zero
      {0, 2.0f, 1.0f},   {-4, 2.4f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TBlendStepFromDuration(c.n, c.sixtiethsPerFrame), c.step) << c.n << " at " << c.sixtiethsPerFrame;
  }
}

// A timed fade after a hand-over: weights frame by frame at 30 Hz (step 0.2) and 25 Hz (step
// 0.25) in single precision, the source held at the frame it was left at while it fades.
TEST(BlendHolder, TimedWeightsFallFrameByFrameAndHoldTheSource) {
  struct Case {
    float sixtiethsPerFrame;
    std::vector<float> weights;
  } cases[] = {
      {2.0f, {0.8f, 0.6f, 0.40000004f, 0.20000003f, 2.9802322e-08f, 0.0f}},
      {2.4f, {0.75f, 0.5f, 0.25f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sixtiethsPerFrame);
    PoseAnm oldAnm({Pose(1, 0, 0, 0)});
    PoseAnm newAnm({Pose(1, 0, 0, 0)});
    TAnmBlendHolder holder(true, TBlendStepFromDuration(10, c.sixtiethsPerFrame), 1);
    holder.takeSource(&oldAnm, 12.0f);
    holder.takeTarget(&newAnm);
    EXPECT_EQ(holder.mCalc.mWeight, 1.0f);
    for (float w : c.weights) {
      oldAnm.mFrame = 40.0f;  // the slot moves on; the fading source must not
      holder.step();
      EXPECT_EQ(holder.mCalc.mWeight, w);
      if (w > 0.0f) {
        EXPECT_EQ(oldAnm.mFrame, 12.0f);
      }
    }
    holder.step();
    EXPECT_EQ(holder.mCalc.mWeight, 0.0f) << "stays at the target";
    EXPECT_EQ(holder.mCalc.mTargetAnm, &newAnm);
  }
}

TEST(BlendHolder, ManualAndImmediateBlends) {
  PoseAnm a({Pose(1, 0, 0, 0)});
  TAnmBlendHolder manual(false, 0.0f, 0);
  manual.mCalc.mWeight = 0.5f;
  manual.takeSource(&a, 3.0f);
  manual.takeTarget(nullptr);
  manual.step();
  EXPECT_EQ(manual.mCalc.mWeight, 0.5f) << "a hand-set weight stays";

  TAnmBlendHolder immediate(true, TBlendStepFromDuration(1, 2.4f), 1);
  immediate.takeTarget(&a);
  immediate.step();
  EXPECT_EQ(immediate.mCalc.mWeight, 0.0f);

  // A timed fade whose weight was set to no number ends at the target rather than drawing
  // joints of no number for ever.
  TAnmBlendHolder timed(true, 0.2f, 1);
  timed.takeTarget(&a);
  timed.mCalc.mWeight = std::numeric_limits<float>::quiet_NaN();
  timed.step();
  EXPECT_EQ(timed.mCalc.mWeight, 0.0f);
}

// Slots make their holders from their calculation mode: mode 0 blends in the library's style 0.
TEST(BlendHolder, SlotsMakeHoldersFromTheirMode) {
  struct Case {
    std::int32_t mode;
    std::uint8_t flag;
  } cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}};
  for (const Case& c : cases) {
    std::unique_ptr<TAnmBlendHolder> timed(TAnmBlendHolder::createTimed(10, c.mode));
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->mCalc.mStyleFlag, c.flag) << c.mode;
    EXPECT_EQ(timed->mTimed, 1);
    EXPECT_EQ(timed->mStep, BlendStepOfThisBuild());
    std::unique_ptr<TAnmBlendHolder> manual(TAnmBlendHolder::createManual(c.mode));
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->mCalc.mStyleFlag, c.flag);
    EXPECT_EQ(manual->mTimed, 0);
    EXPECT_EQ(manual->mStep, 0.0f);
  }
}

}  // namespace

namespace {

// A joint slot hands its animation over to its blend: joint 0 rests at (1, 0, 0); animation 0
// holds it at (0, 10, 0), animation 1 at (0, 0, 10). startBlend (10) fades in steps of 0.2 at
// 30 Hz (5 frames) and 0.25 at 25 Hz (10 / 2.4 = 4.17 frames, rounded to 4); each apply lowers the
// weight before the joints are posed.
class SlotBlendTest : public z3dtest::Z3DTest {};

TEST_F(SlotBlendTest, SelectionsHandTheOldAnimationOverAndFadeIt) {
  LoadedModel model(fx::model_file(Chain(RestJoint(1, 0, 0), RestJoint(0, 0, 0))), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  PoseAnm up({Pose(1, 0, 10, 0)});
  PoseAnm forward({Pose(1, 0, 0, 10)});
  up.mFrameCount = 30;
  forward.mFrameCount = 30;
  TAnmList list;
  list.mCount = 2;
  list.mHashes = {1, 2};
  list.mNames = {{'u', '\0'}, {'f', '\0'}};
  list.mAnims = {&up, &forward};
  Instance instance(model.get());
  TAnmSlotBck slot(&list, 0);
  slot.setModel(&instance);
  auto pose = [&] {
    slot.apply();
    instance.calcJointsAlt();
    return Vec{instance.mJointMatrices[0][0][3], instance.mJointMatrices[0][1][3], instance.mJointMatrices[0][2][3]};
  };
  auto expectAt = [](const Vec& got, float x, float y, float z, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-5f) << what;
    EXPECT_NEAR(got.y, y, 1e-5f) << what;
    EXPECT_NEAR(got.z, z, 1e-5f) << what;
  };

  EXPECT_EQ(slot.getBlendWeight(), 0.0f) << "no holder yet";
  slot.startBlend(10);
  slot.startBlend(3);  // the first duration stays
  EXPECT_EQ(slot.mCalcMode, 2);
  slot.setByIndex(0, nullptr);
  EXPECT_EQ(slot.getBlendAnm(), nullptr) << "nothing played before";
  expectAt(pose(), 0, 10, 0, "the first animation alone");

  slot.mFrame.mFrame = 5.0f;
  slot.setByIndex(1, nullptr);
  EXPECT_EQ(slot.getBlendAnm(), &up);
  EXPECT_EQ(slot.getBlendAnmFrame(), 5.0f);
  const float step = BlendStepOfThisBuild();
  expectAt(pose(), 0, 10 * (1 - step), 10 * step, "one step of the way to the new one");
  EXPECT_NEAR(slot.getBlendWeight(), 1 - step, 1e-6f);
  up.mFrame = 17.0f;
  expectAt(pose(), 0, 10 * (1 - 2 * step), 20 * step, "two steps");
  EXPECT_EQ(up.mFrame, 5.0f) << "the fading animation holds its frame";

  // A negative index leaves no target: the old animation fades out into the rest pose.
  slot.setByIndex(-1, nullptr);
  EXPECT_EQ(slot.getBlendAnm(), &forward);
  expectAt(pose(), 0, 0, 10, "the source alone while its weight is not 0");
  for (int i = 0; i < 5; ++i) pose();
  EXPECT_EQ(slot.getBlendWeight(), 0.0f);
  expectAt(pose(), 1, 0, 0, "the rest pose");
  slot.remove();
  EXPECT_EQ(model->mJoints[0]->mCalc, nullptr);
}

TEST_F(SlotBlendTest, ManualBlendsKeepTheOwnersWeight) {
  LoadedModel model(fx::model_file(Chain(RestJoint(1, 0, 0), RestJoint(0, 0, 0))), 0);
  ASSERT_NE(model.get(), nullptr);
  PoseAnm up({Pose(1, 0, 10, 0)});
  up.mFrameCount = 30;
  TAnmList list;
  list.mCount = 1;
  list.mHashes = {1};
  list.mNames = {{'u', '\0'}};
  list.mAnims = {&up};
  Instance instance(model.get());
  TAnmSlotBck slot(&list, 0);
  slot.setModel(&instance);
  slot.setBlendWeight(0.5f);
  EXPECT_EQ(slot.getBlendWeight(), 0.0f) << "without a holder nothing is set";
  slot.enableManualBlend();
  slot.setByIndex(0, nullptr);
  slot.setBlendWeight(0.5f);
  slot.apply();
  instance.calcJointsAlt();
  EXPECT_EQ(slot.getBlendWeight(), 0.5f);
  EXPECT_EQ(instance.mJointMatrices[0][1][3], 10.0f) << "the target alone, not half of it";
  slot.remove();
}

}  // namespace

namespace {

// The channel player's base: numbered animations reset their channel's frame control, pattern
// entry 0 advances and attaches around the draw entry, and perform runs the hooks around the
// model's passes in order.
class Source : public TAnmChannelSource {
public:
  Z3DJointMatrixCalc* getCalc(std::uint8_t) override { return nullptr; }
};

class Recorder : public TAnmChannelPlayer {
public:
  void beforeCalc() override { mLog += "c"; }
  void afterCalc() override { mLog += "C"; }
  void beforeEntry() override { mLog += "e"; }
  void afterEntry() override { mLog += "E"; }
  std::string mLog;
};

TEST_F(BlendTest, ChannelPlayersResetFrameControlsAndRunTheirHooksInOrder) {
  PoseAnm walk({Pose(1, 0, 0, 0)});
  PoseAnm run({Pose(1, 0, 0, 0)});
  walk.mFrameCount = 40;
  run.mFrameCount = 12;
  Z3DAnimTransform* anms[] = {&walk, &run};
  Source source;
  source.mJointAnms = anms;
  source.mJointAnmCount = 2;
  Z3DFramePlayer ctrls[2];
  TAnmChannel channels[2] = {{0, 0, TAnmChannelPlayer::kNone, 0, 1}, {1, 0, TAnmChannelPlayer::kNone, 0, 7}};
  TAnmPatternEntry patterns[1] = {{TAnmChannelPlayer::kNone, 0}};
  Recorder player;
  player.mSource = &source;
  player.mFrameCtrls = ctrls;
  player.mFrameCtrlCount = 2;
  player.mChannels = channels;
  player.mChannelCount = 2;
  player.mPatterns = patterns;
  player.mPatternCount = 1;

  ctrls[1].mFrame = 9.0f;
  player.setChannelAnm(0, 1);
  EXPECT_EQ(channels[0].mAnm, 1);
  EXPECT_EQ(ctrls[1].mEnd, 12);
  EXPECT_EQ(ctrls[1].mFrame, 0.0f);
  player.setChannelAnm(1, 0);  // its frame control does not exist: only the number is stored
  EXPECT_EQ(channels[1].mAnm, 0);
  player.setChannelAnm(2, 0);  // no such channel
  player.setChannelAnm(0, 5);  // no such animation
  EXPECT_EQ(ctrls[1].mEnd, 12);

  ctrls[0].reset(10);
  player.advancePatternFrame();
  EXPECT_EQ(ctrls[0].mFrame, 1.0f);
  player.attachPatternAnm();  // pattern entry 0 names no animation: nothing to attach

  LoadedModel model(fx::model_file(Chain(RestJoint(1, 0, 0), RestJoint(0, 0, 0))), 0);
  ASSERT_NE(model.get(), nullptr);
  Instance instance(model.get());
  player.mModel = &instance;
  player.perform(TAnmChannelPlayer::kPerformCalc | TAnmChannelPlayer::kPerformEntry);
  EXPECT_EQ(player.mLog, "cCeE");
  EXPECT_EQ(instance.mJointMatrices[0][0][3], 1.0f) << "the model was calculated";
  player.mLog.clear();
  player.perform(TAnmChannelPlayer::kPerformView);
  EXPECT_EQ(player.mLog, "");
}

}  // namespace
