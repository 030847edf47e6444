// One material of a model drawn or recalculated at once, outside the packet buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Strategic/gxstate/ViewHelpers.h"
#include "Z3D/Z3DAnimation.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;

// Draws or recalculates one material of a three-material model and checks which display lists ran
// and what state was left in gZ3DSys. The fixture routes display-list calls to a recorder that
// appends each pointer and size here, so tests identify a list by comparing pointers with the
// buffer of each material packet. Recalculation is checked the other way round: the bytes of the
// list must change while this record stays empty.
std::vector<std::pair<const void*, std::uint32_t>> gCalls;
void RecordCall(const void* data, std::uint32_t size) { gCalls.emplace_back(data, size); }

// Three materials in a row, each over a one-triangle shape of its own, posed and viewed.
class MaterialNowTest : public z3dtest::Z3DTest {
protected:
  void SetUp() override {
    Z3DTest::SetUp();
    gCalls.clear();
    ASSERT_NE(mModel.get(), nullptr) << mModel.error();
    ASSERT_TRUE(mOpaque.setup(1));
    // One buffer serves both passes, and it must be in place before calcView, which queues the
    // model's packets there.
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &mOpaque;
    mInstance.calcJoints();
    mInstance.calcView();
    // Drops the packets queued by the view step, so that a test starts with nothing pending.
    mOpaque.clear();
    Z3DPort().callDisplayList = RecordCall;
  }
  void TearDown() override {
    // The globals point into this fixture, so they are cleared before the buffer is released.
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
    mOpaque.release();
    gCalls.clear();
    Z3DTest::TearDown();
  }
  const Z3DDisplayListBuffer& listOf(std::uint32_t m) const { return *mInstance.mMaterialPackets[m].mDisplayListBuffer; }
  bool called(const void* data) const {
    return std::any_of(gCalls.begin(), gCalls.end(), [&](const auto& c) { return c.first == data; });
  }

  // Declared before mInstance, which is built from its pointer: members are constructed in this
  // order and destroyed in reverse.
  z3dtest::LoadedModel mModel{fx::model_file(fx::material_row(3)), 0, "row.bmd"};
  z3dtest::Instance mInstance{mModel.get()};
  Z3DPacketBuffer mOpaque;
};

TEST_F(MaterialNowTest, DrawingOneMaterialRunsItsListAndItsShapeOnly) {
  // The middle material has a neighbour on each side, so a draw that strays either way is caught.
  drawModelMaterial(&mInstance, 1);
  ASSERT_FALSE(gCalls.empty());
  EXPECT_EQ(gCalls.front().first, listOf(1).mFront) << "the material's list first";
  EXPECT_EQ(gCalls.front().second, listOf(1).mUsed);
  EXPECT_FALSE(called(listOf(0).mFront));
  EXPECT_FALSE(called(listOf(2).mFront));
  EXPECT_GE(gCalls.size(), 2u) << "then its shape";
  EXPECT_EQ(gZ3DSys.mCurrentMaterialPacket, &mInstance.mMaterialPackets[1]);

  // A material the model does not have, or no model: nothing.
  gCalls.clear();
  drawModelMaterial(&mInstance, 3);
  drawModelMaterial(nullptr, 0);
  EXPECT_TRUE(gCalls.empty());
}

// An animator that sets the first material colour.
struct ColorAnimator : Z3DMaterialAnimator {
  GXColor color;
  void calc(Z3DMaterial* material) const override { material->mChannelBlock->setMatColor(0, color); }
};

// The material colour command of channel 0 with the colour: 0x10, u16 0, u16 0x100C, r, g, b, a.
bool holdsMatColor(const Z3DDisplayListBuffer& list, GXColor c) {
  const std::uint8_t want[9] = {0x10, 0, 0, 0x10, 0x0C, c.r, c.g, c.b, c.a};
  const std::uint8_t* begin = list.mFront;
  const std::uint8_t* end = begin + list.mUsed;
  return std::search(begin, end, want, want + 9) != end;
}

TEST_F(MaterialNowTest, RecalculatingAppliesTheAnimatorAndRecordsTheListAgain) {
  const GXColor color = {12, 34, 56, 78};
  ColorAnimator animator;
  animator.color = color;
  Z3DMaterial* material = mModel->mMaterials[2];
  material->mAnimator = &animator;
  // Without this check, a list that already held the colour would pass the later one.
  EXPECT_FALSE(holdsMatColor(listOf(2), color));
  calcMaterialNow(&mInstance, 2);
  // The animator is a local and the model outlives it, so the pointer is taken back before the
  // test body ends.
  material->mAnimator = nullptr;
  EXPECT_TRUE(holdsMatColor(listOf(2), color)) << "the list holds the animated colour at once";
  EXPECT_FALSE(holdsMatColor(listOf(1), color)) << "other materials keep theirs";
  EXPECT_EQ(gZ3DSys.mCurrentModel, &mInstance);
  EXPECT_EQ(gZ3DSys.mCurrentMaterialPacket, &mInstance.mMaterialPackets[2]);
  EXPECT_EQ(gZ3DSys.mTextureSet, mModel->mTextures);
  EXPECT_TRUE(gCalls.empty()) << "recorded, not drawn";

  calcMaterialNow(&mInstance, 3);  // no such material: nothing changes
  EXPECT_EQ(gZ3DSys.mCurrentMaterialPacket, &mInstance.mMaterialPackets[2]);
}

}  // namespace
