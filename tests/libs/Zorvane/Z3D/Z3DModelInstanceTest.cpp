// Joint-matrix calculators, envelopes and model instances: poses of the three scale styles, view
// and normal matrices, billboards, the A/B sets, and shapes drawn into the GX stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DModelLoader.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using z3dtest::Bytes;
using z3dtest::Instance;
using z3dtest::LoadedModel;

using M34 = std::array<std::array<float, 4>, 3>;

// A Mtx is a plain array, which == can't compare by value. The copy can be compared, and it also
// keeps a result whose storage a later call overwrites.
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

// The comparison is exact, with no tolerance, so it suits poses whose values floats hold without
// rounding. Tests that go through a turned joint or camera use EXPECT_NEAR where the turn stays in
// the result.
void ExpectMatrix(const Mtx actual, const M34& expected, const char* what) {
  EXPECT_EQ(ToM34(actual), expected) << what << ": " << Show(ToM34(actual)) << " expected " << Show(expected);
}

constexpr M34 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// A model of joints only, scale style `style`; hierarchy as given.
fx::ModelSpec Joints(std::uint16_t style, std::vector<fx::JointSpec> joints,
                     std::vector<std::pair<std::uint16_t, std::uint16_t>> hierarchy) {
  fx::ModelSpec s;
  // The scale style is passed as the info flags of the model file, from which the loader picks the
  // calculator.
  s.infoFlags = style;
  s.hasMaterials = false;
  s.joints = std::move(joints);
  s.hierarchy = std::move(hierarchy);
  return s;
}

// The one scale applies to all three axes; a test that needs an uneven scale or a rotation changes
// the fields afterwards.
fx::JointSpec J(float scale, float tx = 0, float ty = 0, float tz = 0, std::uint8_t compensate = 0) {
  fx::JointSpec j;
  j.scale[0] = j.scale[1] = j.scale[2] = scale;
  j.translation[0] = tx;
  j.translation[1] = ty;
  j.translation[2] = tz;
  j.compensate = compensate;
  return j;
}

// An open entry makes the joints after it children of the joint before it, until the matching
// close. Here joint 1 hangs under joint 0; in the next list joints 1 and 2 are siblings under it.
const std::vector<std::pair<std::uint16_t, std::uint16_t>> kParentChild = {
    {fx::kHierJoint, 0}, {fx::kHierOpen, 0}, {fx::kHierJoint, 1}, {fx::kHierClose, 0}};
const std::vector<std::pair<std::uint16_t, std::uint16_t>> kTwoChildren = {
    {fx::kHierJoint, 0}, {fx::kHierOpen, 0}, {fx::kHierJoint, 1}, {fx::kHierJoint, 2}, {fx::kHierClose, 0}};

class Z3DInstanceTest : public z3dtest::Z3DTest {};

// In the style 0 case the root's scale 2 turns the child's translation 1 into 2. The child's
// accumulated scale is 2 x 0.5 = 1, so its flag is 1 although its matrix still has 2 on the
// diagonal. In style 2 the child's rows are divided by 2, which takes the diagonal from 2 to 1 but
// leaves the translation at 2.
TEST_F(Z3DInstanceTest, TheScaleStylesPoseJointsAsTheirRulesSay) {
  struct Case {
    const char* name;
    fx::ModelSpec spec;
    std::vector<M34> matrices;
    // One per joint: 1 where the style's rule sees no scale, 0 where it does. Under style 1 the
    // child has a scale of 1 itself but gets 0, because the root's 2 carries down to it.
    std::vector<std::uint8_t> flags;
  } cases[] = {
      {"style 0: scales 2 then 0.5 multiply to 1, and the child's own 0.5 is left out",
       Joints(0, {J(2), J(0.5f, 1)}, kParentChild),
       {{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}}, {{{2, 0, 0, 2}, {0, 2, 0, 0}, {0, 0, 2, 0}}}},
       {0, 1}},
      {"style 1: scale 2 at the root doubles the child's translation and scales every joint matrix",
       Joints(1, {J(2), J(1, 1)}, kParentChild),
       {{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}}, {{{2, 0, 0, 2}, {0, 2, 0, 0}, {0, 0, 2, 0}}}},
       {0, 0}},
      {"style 2: a compensating child divides its rows by the parent's scale",
       Joints(2, {J(2), J(1, 1, 0, 0, 1)}, kParentChild),
       {{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}}, {{{1, 0, 0, 2}, {0, 1, 0, 0}, {0, 0, 1, 0}}}},
       {0, 1}},
      {"style 0: siblings start from the parent, not from the sibling before",
       Joints(0, {J(1), J(3, 1), J(1, 0, 1)}, kTwoChildren),
       {kIdentity, {{{3, 0, 0, 1}, {0, 3, 0, 0}, {0, 0, 3, 0}}}, {{{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}}}},
       {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedModel model(fx::model_file(c.spec), 0);
    ASSERT_NE(model.get(), nullptr) << model.error();
    Instance instance(model.get());
    instance.calcJointsAlt();
    for (std::size_t j = 0; j < c.matrices.size(); ++j) {
      ExpectMatrix(instance.mJointMatrices[j], c.matrices[j], ("joint " + std::to_string(j)).c_str());
      EXPECT_EQ(instance.mJointScaleFlags[j], c.flags[j]) << "joint " << j;
    }
  }
}

// Style 2 divides the compensating child's rows by the parent's scale, so a parent scaled unevenly
// (2, 4, 8) and a child turned a quarter about z leave the child's matrix the bare turn: the
// parent's scale is undone along the parent's own axes. Columns divided instead would leave
// (0, -0.5, 0) / (2, 0, 0) / (0, 0, 1).
TEST_F(Z3DInstanceTest, StyleTwoCompensationUndoesAnUnevenParentScaleAlongItsRows) {
  fx::JointSpec parent = J(1);
  parent.scale[0] = 2;
  parent.scale[1] = 4;
  parent.scale[2] = 8;
  fx::JointSpec child = J(1, 0, 0, 0, 1);
  // Angles are 16-bit fractions of a full turn, so 0x4000 is 90 degrees.
  child.rotation[2] = 0x4000;
  LoadedModel model(fx::model_file(Joints(2, {parent, child}, kParentChild)), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Instance instance(model.get());
  instance.calcJointsAlt();
  // The turn has the rows (0, -1, 0), (1, 0, 0), (0, 0, 1). Divided by 2, 4 and 8 they become (0,
  // -0.5, 0), (0.25, 0, 0), (0, 0, 0.125), and the parent's scale multiplies the same rows back.
  const M34 expected = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
  const M34 got = ToM34(instance.mJointMatrices[1]);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[r][c], expected[r][c], 1e-6f) << r << "," << c << ": " << Show(got);
  }
  EXPECT_EQ(instance.mJointScaleFlags[1], 1);
}

// Style 1 keeps the walk's current matrix free of scale: the child's callback sees it unscaled.
TEST_F(Z3DInstanceTest, StyleOneKeepsTheCurrentMatrixUnscaled) {
  LoadedModel model(fx::model_file(Joints(1, {J(2), J(1, 1)}, kParentChild)), 0);
  ASSERT_NE(model.get(), nullptr);
  Instance instance(model.get());
  static M34 seen;
  model->mJoints[1]->mCallback = [](Z3DNode*, std::int32_t phase) {
    // In phase 0 the joint's own transform is already in the current matrix, so the callback sees
    // the finished pose before the children are walked.
    if (phase == 0) seen = ToM34(gZ3DCalcState.mMatrix);
  };
  instance.calcJointsAlt();
  EXPECT_EQ(seen, (M34{{{1, 0, 0, 2}, {0, 1, 0, 0}, {0, 0, 1, 0}}})) << Show(seen);
}

// Callbacks: phase 0 before a joint's children, 1 after them; only joints under the root.
TEST_F(Z3DInstanceTest, CallbacksRunAroundTheChildrenOfJointsUnderTheRoot) {
  fx::ModelSpec spec = Joints(0, {J(1), J(1), J(1), J(1)}, kTwoChildren);
  // Joint 3 comes first at the top level and joint 0 follows it there; the root ends up as the
  // later one, so joint 3 is left outside the walked tree.
  spec.hierarchy.insert(spec.hierarchy.begin(), {fx::kHierJoint, 3});  // a top-level joint the root replaces
  LoadedModel model(fx::model_file(spec), 0);
  ASSERT_NE(model.get(), nullptr);
  EXPECT_EQ(model->mRoot, model->mJoints[0]);
  static std::vector<std::pair<int, int>> calls;
  // A static vector keeps its contents if the test is repeated in one process, so it is emptied
  // first.
  calls.clear();
  // Joint 3 gets a callback too; its absence from the recorded calls is what shows that the walk
  // doesn't reach it.
  for (std::uint32_t j = 0; j < 4; ++j) {
    model->mJoints[j]->mCallback = [](Z3DNode* node, std::int32_t phase) {
      calls.emplace_back(static_cast<Z3DJoint*>(node)->mIndex, phase);
    };
  }
  Instance instance(model.get());
  instance.calcJoints();
  // A joint's phase 1 comes after its whole subtree, so the root's pair encloses those of joints 1
  // and 2. A joint without children still gets both phases.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {0, 1}}));

  std::int32_t path[4];
  // The path needs one entry per joint. Room for 3 is too little for four joints, so the call
  // returns 0; with room for 4 it returns the count written.
  EXPECT_EQ(instance.jointIndexPath(path, 3), 0u);
  EXPECT_EQ(instance.jointIndexPath(path, 4), 4u);
  // Read by joint index: the root has -1, joints 1 and 2 have 0, the index of the joint above
  // them, and joint 3, which is not under the root, has -2.
  EXPECT_EQ(std::vector<std::int32_t>(path, path + 4), (std::vector<std::int32_t>{-1, 0, 0, -2}));
}

// An animation that moves every joint by (0, 0, 7).
class Lift : public Z3DAnimTransform {
 public:
  // Covers the four joints of the chain in the test below.
  Lift() { mJointCount = 4; }
  // The joint index is ignored, so whatever joint is posed from this animation loses the transform
  // of the model file.
  void getTransform(std::uint16_t, Z3DTransformInfo& out) const override {
    out = {{1, 1, 1}, {0, 0, 0}, {0, 0}, {0, 0, 7}};
  }
};

// The tree is joint 0 with children 1 and 3, and joint 2 under 1. The calculator set on joint 1
// also poses joint 2, so the lift adds up to 7 + 7 = 14 there. Both lose their x translation of 1,
// while joint 3 keeps the y translation from the file.
TEST_F(Z3DInstanceTest, AJointsOwnCalculatorPosesItsSubtreeAndHandsBack) {
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> chain = {
      {fx::kHierJoint, 0}, {fx::kHierOpen, 0}, {fx::kHierJoint, 1}, {fx::kHierOpen, 0},
      {fx::kHierJoint, 2}, {fx::kHierClose, 0}, {fx::kHierJoint, 3}, {fx::kHierClose, 0}};
  LoadedModel model(fx::model_file(Joints(0, {J(1), J(1, 1), J(1, 1), J(1, 0, 1)}, chain)), 0);
  ASSERT_NE(model.get(), nullptr);
  Lift lift;
  Z3DJointMatrixCalc* own = Z3DJointMatrixCalc::create(0, &lift);
  ASSERT_NE(own, nullptr);
  model->mJoints[1]->mCalc = own;
  static Z3DJointMatrixCalc* during;
  static Z3DJointMatrixCalc* after;
  // Phase 0 fills `during` and phase 1 fills `after`. By phase 1 the calculator of the model is
  // current again, so the hand-back happens before the second callback.
  model->mJoints[1]->mCallback = [](Z3DNode*, std::int32_t phase) {
    (phase == 0 ? during : after) = gZ3DSys.mCurrentMatrixCalc;
  };
  Instance instance(model.get());
  instance.calcJointsAlt();
  EXPECT_EQ(during, own);
  EXPECT_EQ(after, model->mCalc);
  ExpectMatrix(instance.mJointMatrices[1], {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 7}}}, "joint 1");
  ExpectMatrix(instance.mJointMatrices[2], {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 14}}}, "joint 2, under it");
  ExpectMatrix(instance.mJointMatrices[3], {{{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 0}}}, "joint 3, its sibling");
  // There are scale styles 0, 1 and 2; for 3 the factory returns null instead of falling back to
  // one of them.
  EXPECT_EQ(Z3DJointMatrixCalc::create(3, nullptr), nullptr);
  delete own;
}

// Envelope e sums w x (joint k x inverse bind k) over its entries; a mix count of 0 takes one.
TEST_F(Z3DInstanceTest, EnvelopesBlendTheirEntriesAndAMixCountOfZeroTakesOne) {
  fx::ModelSpec spec = fx::two_joint_strip();
  spec.joints[1].scale[0] = 2;
  spec.envelopes = {{0, {{1, 0.5f}}}, {1, {{0, 1.0f}}}, {2, {{0, 0.25f}, {1, 0.75f}}}};
  spec.draws = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}};
  LoadedModel model(fx::model_file(spec), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Instance instance(model.get());
  instance.calcJointsAlt();
  // Joint 1 = T(0,1,0) S(2,1,1); its inverse bind T(0,-1,0): joint 1 x bind = [[2,0,0,0],[0,1,0,0],[0,0,1,0]].
  ExpectMatrix(instance.mEnvelopeMatrices[0], {{{1, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}}}, "envelope 0");
  ExpectMatrix(instance.mEnvelopeMatrices[1], kIdentity, "envelope 1");
  ExpectMatrix(instance.mEnvelopeMatrices[2], {{{1.75f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, "envelope 2");
  // An envelope is marked unscaled only if every joint it uses is. Envelope 2 mixes the unscaled
  // joint 0 with the scaled joint 1 and gets 0.
  EXPECT_EQ(instance.mEnvelopeScaleFlags[0], 0);
  EXPECT_EQ(instance.mEnvelopeScaleFlags[1], 1);
  EXPECT_EQ(instance.mEnvelopeScaleFlags[2], 0);
}

// calcView exchanges the two sets and then writes index 1, so the newest result is in set B and
// the one before it in set A. Draw matrices 0 and 1 are the joints, and 2 is the first envelope.
TEST_F(Z3DInstanceTest, ViewMatricesGoToSetBAndTheSetsAlternate) {
  LoadedModel model(fx::model_file(fx::two_joint_strip()), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Instance instance(model.get());
  instance.calcJoints();
  MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -5);
  instance.calcView();
  // Taken as a copy, because the next calcView works on the same two sets. Joint 1 stands at y =
  // 1, and the view moves it to z = -5.
  const M34 first = ToM34(instance.mViewMatrices[1][0][1]);
  EXPECT_EQ(first, (M34{{{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, -5}}})) << Show(first);
  MTXMakeTranslation(gZ3DSys.mViewMatrix, 0, 0, -9);
  instance.calcView();
  EXPECT_EQ(ToM34(instance.mViewMatrices[0][0][1]), first) << "the first call's result is in set A";
  ExpectMatrix(instance.mViewMatrices[1][0][1], {{{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, -9}}}, "set B");
  // The envelope (draw matrix 2) is the view times the envelope matrix.
  ExpectMatrix(instance.mViewMatrices[1][0][2], {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -9}}}, "envelope");

  // Flag bit 0: the joint and envelope matrices as they are.
  instance.mFlags |= Z3DModelInstance::kNoViewMatrix;
  instance.calcView();
  ExpectMatrix(instance.mViewMatrices[1][0][1], ToM34(instance.mJointMatrices[1]), "joint matrix");
  ExpectMatrix(instance.mViewMatrices[1][0][2], ToM34(instance.mEnvelopeMatrices[0]), "envelope matrix");
  EXPECT_EQ(instance.mShapePackets[0].mPosMatrices, instance.mViewMatrices[1]);
  // The packet holds the address of the instance's view index, not its value, so it sees a later
  // change of the index.
  EXPECT_EQ(instance.mShapePackets[0].mCurrentBuffer, &instance.mCurrentView);
}

// A billboard joint of scale (2, 3, 4) under cameras turned by quarter turns about each axis.
TEST_F(Z3DInstanceTest, BillboardJointsFaceTheCameraWithTheirScale) {
  struct View {
    const char* name;
    std::uint16_t x, y, z;
  } views[] = {{"no turn", 0, 0, 0}, {"about y", 0, 0x4000, 0}, {"about x and z", 0x4000, 0, 0xC000},
               {"half a turn", 0x8000, 0x4000, 0}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    LoadedModel model(fx::model_file(fx::billboard_model()), 0);
    ASSERT_NE(model.get(), nullptr) << model.error();
    Instance instance(model.get());
    instance.calcJoints();
    Z3DMakeRotTransMatrix(v.x, v.y, v.z, 1, 2, -10, gZ3DSys.mViewMatrix);
    instance.calcView();
    const Mtx& d = instance.mViewMatrices[1][0][1];
    Mtx placed;
    // The product supplies only the expected translation column; its rotation is what the
    // billboard throws away.
    MTXMultiplyMatrix(gZ3DSys.mViewMatrix, instance.mJointMatrices[1], placed);
    EXPECT_EQ(ToM34(d), (M34{{{2, 0, 0, placed[0][3]}, {0, 3, 0, placed[1][3]}, {0, 0, 4, placed[2][3]}}}))
        << Show(ToM34(d));
    const Mtx33& n = instance.mNormalMatrices[1][0][1];
    const float expected[3][3] = {{0.5f, 0, 0}, {0, 1.0f / 3.0f, 0}, {0, 0, 0.25f}};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(n[r][c], expected[r][c]) << r << "," << c;
    }
  }
}

// A Y-axis billboard keeps the camera's turn of its y axis: under a quarter turn about x its
// columns are (2,0,0), 3 (0,0,1) and 4 (0,-1,0), and the normal matrix is the inverse transpose.
TEST_F(Z3DInstanceTest, YAxisBillboardsKeepTheirYAxis) {
  fx::ModelSpec spec = fx::billboard_model();
  spec.shapes[0].matrixType = 2;
  LoadedModel model(fx::model_file(spec), 0);
  ASSERT_NE(model.get(), nullptr);
  Instance instance(model.get());
  instance.calcJoints();
  Z3DMakeRotTransMatrix(0x4000, 0, 0, 0, 0, 0, gZ3DSys.mViewMatrix);
  instance.calcView();
  const Mtx& d = instance.mViewMatrices[1][0][1];
  const float rot[3][3] = {{2, 0, 0}, {0, 0, -4}, {0, 3, 0}};
  const float nrm[3][3] = {{0.5f, 0, 0}, {0, 0, -0.25f}, {0, 1.0f / 3.0f, 0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The camera's turn stays in this result, so rounding in its sine and cosine has to be
      // allowed for.
      EXPECT_NEAR(d[r][c], rot[r][c], 1e-6) << r << "," << c;
      EXPECT_NEAR(instance.mNormalMatrices[1][0][1][r][c], nrm[r][c], 1e-6) << r << "," << c;
    }
  }
}

// ---- Shapes drawn into the GX stream -------------------------------------------------------------

std::vector<std::pair<const void*, std::uint32_t>> gCalls;
void RecordCall(const void* data, std::uint32_t size) { gCalls.emplace_back(data, size); }

class Z3DShapeDrawTest : public z3dtest::Z3DTest {
 protected:
  // The base set-up runs first and the hooks are laid over it. Both buffer pointers lead to the
  // same buffer, so opaque and translucent shapes alike come out of one drawAll.
  void SetUp() override {
    Z3DTest::SetUp();
    gCalls.clear();
    Z3DPort().callDisplayList = RecordCall;
    ASSERT_TRUE(mOpaque.setup(1));
    gZ3DSys.mOpaqueBuffer = &mOpaque;
    gZ3DSys.mTranslucentBuffer = &mOpaque;
  }
  // Undone in the opposite order: the buffer is released before the base fixture is torn down.
  void TearDown() override {
    mOpaque.release();
    Z3DTest::TearDown();
  }
  // Poses, views and draws the instance; the GX stream decoded.
  const nimbus::gx::DecodedGXState& drawn(Z3DModelInstance& instance, std::uint32_t kind = 0) {
    instance.calcJoints();
    instance.calcView();
    for (std::uint32_t s = 0; s < instance.mModel->mShapeCount; ++s) {
      Z3DShape* shape = instance.mModel->mShapes[s];
      // The load kind sits in bits 2 and 3 of the shape flags, so kind 3 becomes 0xC and the other
      // bits are kept. The kind must lie between 0 and 3 to stay inside them.
      shape->mFlags = (shape->mFlags & ~0xCu) | kind << 2;
    }
    // Drops whatever reached the stream earlier, so the decoder sees the bytes of this draw alone.
    gxtest::take_written();
    mOpaque.drawAll();
    // Without this a second call in the same test would draw the packets of the first one again.
    mOpaque.clear();
    return z3dtest::decode(gxtest::take_written());
  }
  Z3DPacketBuffer mOpaque;
};

// Bit 0 of the kind takes the position matrix from the view, bit 1 the normal matrix. The base
// translation of 3 along x makes the draw matrix differ from the view, so the position checks can
// tell the two sources apart.
TEST_F(Z3DShapeDrawTest, MatrixLoadKindsTakeTheViewMatrixOrTheIndexedDrawMatrix) {
  LoadedModel model(fx::model_file(fx::textured_lit_cube()), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Instance instance(model.get());
  MTXMakeTranslation(instance.mBaseMatrix, 3, 0, 0);
  struct Case {
    std::uint32_t kind;
    bool posFromView, nrmFromView;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  Mtx view;
  Z3DMakeRotTransMatrix(0x2000, 0, 0, 0, 0, -5, view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // drawn reads the view from gZ3DSys; the local copy stays unchanged for the expected values.
    MTXCopyMatrix(view, gZ3DSys.mViewMatrix);
    const nimbus::gx::DecodedGXState& s = drawn(instance, c.kind);
    Mtx drawMatrix;
    MTXMultiplyMatrix(view, instance.mJointMatrices[0], drawMatrix);
    const M34 pos = c.posFromView ? ToM34(view) : ToM34(drawMatrix);
    EXPECT_EQ(ToM34(s.matrices[0].pos), pos) << Show(ToM34(s.matrices[0].pos));
    for (int r = 0; r < 3; ++r) {
      // The base matrix only translates, so the view's 3x3 part is the right normal matrix for all
      // four kinds.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s.matrices[0].nrm[r][k], view[r][k]) << "no scale: the 3x3 part";
    }
    EXPECT_EQ(s.arrays[GX_POS_MTX_ARRAY].base, reinterpret_cast<std::uintptr_t>(instance.mViewMatrices[1][0]));
    // One draw matrix of 3 x 4 floats takes 48 bytes, and its normal matrix of 3 x 3 floats takes
    // 36.
    EXPECT_EQ(s.arrays[GX_POS_MTX_ARRAY].size, 48u);
    EXPECT_EQ(s.arrays[GX_POS_MTX_ARRAY].stride, 48u);
    EXPECT_EQ(s.arrays[GX_NRM_MTX_ARRAY].size, 36u);
    EXPECT_EQ(s.arrays[GX_VA_POS].base, reinterpret_cast<std::uintptr_t>(model->mVertexData.mArrays[0]));
    EXPECT_EQ(s.arrays[GX_VA_POS].size, 96u) << "8 float positions";
  }
  // The draw called the set-up list (384 bytes) and the shape's one display list.
  ASSERT_GE(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[1], std::make_pair(static_cast<const void*>(model->mShapes[0]->mVtxCmd), 384u));
  EXPECT_EQ(gCalls[2].first, model->mShapes[0]->mLists[0].mData);
}

TEST_F(Z3DShapeDrawTest, MultiMatrixGroupsLoadOneSlotPerEntryAndSkipEmptyOnes) {
  fx::ModelSpec spec = fx::two_joint_strip();
  // The position in this list is the matrix slot. 0xFFFF loads nothing but still uses up its slot,
  // so draw matrix 2, the first envelope, goes to slot 2 and not to slot 1.
  spec.shapes[0].groups[0].matrixEntries = {0, 0xFFFF, 2};
  LoadedModel model(fx::model_file(spec), 0);
  ASSERT_NE(model.get(), nullptr) << model.error();
  Instance instance(model.get());
  // Without the view the loaded matrices equal the joint and envelope matrices, which can be
  // compared directly.
  instance.mFlags |= Z3DModelInstance::kNoViewMatrix;
  MTXMakeTranslation(instance.mBaseMatrix, 0, 0, 4);
  const nimbus::gx::DecodedGXState& s = drawn(instance);
  ExpectMatrix(s.matrices[0].pos, ToM34(instance.mJointMatrices[0]), "slot 0");
  // A slot that was never loaded is still all zeros in the decoded state.
  ExpectMatrix(s.matrices[1].pos, M34{}, "slot 1 untouched");
  ExpectMatrix(s.matrices[2].pos, ToM34(instance.mEnvelopeMatrices[0]), "slot 2");
}

// The vertex set-up list: descriptor, array bases with sizes and strides, attribute format 0,
// zero-filled to exactly 384 bytes.
TEST_F(Z3DShapeDrawTest, TheVertexSetUpListDeclaresTheArraysOnce) {
  struct Case {
    const char* name;
    std::uint32_t nbtType;
  } cases[] = {{"normals", 0}, {"NBT in place of the normals", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::ModelSpec spec = fx::textured_lit_cube();
    // The third number is the component type and the fourth the fraction bits, which the checks
    // below find again as 3 and 7 for the texture coordinates. With 7 fraction bits the stored 128
    // stands for 1.0.
    spec.vertex.formats = {{9, 1, 4}, {10, 0, 4}, {13, 1, 3, 7}};
    spec.vertex.arrays[2] = fx::f32s(std::vector<float>(54, 0.5f));  // NBT: 2 x 9 floats
    spec.vertex.arrays[5] = fx::s16s({0, 0, 128, 0, 0, 128, 128, 128});
    spec.shapes[0].descriptors = {{9, 3}, {10, 3}, {13, 3}, {25, c.nbtType}};
    LoadedModel model(fx::model_file(spec), 0);
    ASSERT_NE(model.get(), nullptr) << model.error();
    const Z3DShape& shape = *model->mShapes[0];
    const Bytes list(shape.mVtxCmd, shape.mVtxCmd + Z3DShape::kVtxCmdSize);
    const nimbus::gx::DecodedGXState& s = z3dtest::decode(list);
    const Z3DVertexData& v = model->mVertexData;
    EXPECT_EQ(shape.mNBT, c.nbtType != 0 ? 1 : 0);
    EXPECT_EQ(s.arrays[GX_VA_POS].base, reinterpret_cast<std::uintptr_t>(v.mArrays[0]));
    EXPECT_EQ(s.arrays[GX_VA_POS].stride, 12);
    EXPECT_EQ(s.arrays[GX_VA_POS].size, 96u);
    // NBT data has an array and a size of its own but is declared under the normal attribute. The
    // stride grows from 3 floats, 12 bytes, to 9 floats, 36 bytes.
    const void* normals = c.nbtType != 0 ? v.mArrays[Z3DVertexData::kNbt] : v.mArrays[Z3DVertexData::kNormals];
    EXPECT_EQ(s.arrays[GX_VA_NRM].base, reinterpret_cast<std::uintptr_t>(normals));
    EXPECT_EQ(s.arrays[GX_VA_NRM].stride, c.nbtType != 0 ? 36 : 12);
    EXPECT_EQ(s.arrays[GX_VA_NRM].size,
              v.mSizes[c.nbtType != 0 ? Z3DVertexData::kSizeNbt : Z3DVertexData::kSizeNormals]);
    // Two 16-bit values make 4 bytes.
    EXPECT_EQ(s.arrays[GX_VA_TEX0].stride, 4) << "s16 texture coordinates";
    EXPECT_EQ(s.arrays[GX_VA_CLR0].base, 0u) << "no colours: the stride alone";
    EXPECT_EQ(s.vertexFormats[0][GX_VA_TEX0].type, 3u);
    EXPECT_EQ(s.vertexFormats[0][GX_VA_TEX0].fraction, 7);
    EXPECT_EQ(s.vertexFormats[0][GX_VA_POS].type, 4u);
    EXPECT_EQ(s.vertexDesc[GX_VA_POS], 3u);
    // Every byte after the last command is 0.
    std::size_t last = list.size();
    while (last > 0 && list[last - 1] == 0) --last;
    // A command that ends in zero bytes is counted as filling, so this may fall slightly short of
    // the true end; it is only held against a bound.
    EXPECT_LT(last, 300u);
  }
}

// Position sizes: the stored size, or count x stride for a deformed copy and where that is smaller.
TEST_F(Z3DShapeDrawTest, ArraySizesOfPositionsDependOnCountAndBase) {
  // Only the addresses matter: one is registered as the model's own positions, and the other
  // counts as a deformed copy because it differs.
  float own[3], copy[3];
  Z3DVertexData v;
  v.mArrays[Z3DVertexData::kPositions] = own;
  struct Case {
    const char* name;
    std::uint32_t count, stored;
    const void* base;
    std::uint32_t expected;
  } cases[] = {
      {"no count: the stored size", 0, 96, own, 96},   {"own array, count x stride smaller", 4, 96, own, 48},
      {"own array, stored smaller", 10, 96, own, 96},   {"own array, nothing stored", 4, 0, own, 48},
      {"deformed copy, stored larger", 4, 960, copy, 48}, {"deformed copy, stored smaller", 4, 24, copy, 48},
      {"no base", 4, 96, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.mPositionCount = c.count;
    v.mSizes[0] = c.stored;
    EXPECT_EQ(v.arraySize(0, c.base, 12), c.expected);
  }
  v.mSizes[5] = 77;
  // The count is still 4 from the last case, so the rule for positions would give 48 here.
  EXPECT_EQ(v.arraySize(5, copy, 12), 77u) << "other arrays: the stored size";
}

}  // namespace
