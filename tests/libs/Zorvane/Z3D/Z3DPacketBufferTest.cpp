// Packet buffers: bucket choice by sort mode (z-sort edges, texture-key merges, lists), and the
// order in which buckets and chains are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacket.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using z3dtest::Instance;
using z3dtest::LoadedModel;

class Z3DPacketBufferTest : public z3dtest::Z3DTest {
 protected:
  void TearDown() override {
    mBuffer.release();
    Z3DTest::TearDown();
  }
  // The bucket a material packet at view depth d (in front of the identity camera) lands in.
  std::int32_t bucketAtDepth(float d) {
    Z3DMaterialPacket packet;
    MTXMakeTranslation(mReference, 0, 0, -d);
    mBuffer.mReference = &mReference;
    mBuffer.clear();
    EXPECT_TRUE(mBuffer.insert(&packet));
    for (std::uint32_t i = 0; i < mBuffer.mBucketCount; ++i) {
      if (mBuffer.mBuckets[i] == &packet) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  Z3DPacketBuffer mBuffer;
  Mtx mReference;  // outlives every use the buffer makes of it
};

TEST_F(Z3DPacketBufferTest, DepthSortPutsNearPacketsLastAndClampsTheRange) {
  struct Case {
    const char* name;
    std::uint32_t buckets;
    float depth;
    std::int32_t bucket;
  } cases[] = {
      {"one bucket, near", 1, 0.5f, 0},
      {"one bucket, far", 1, 9000.0f, 0},
      {"exactly near + step: the last bucket", 4, 1.0f + 9999.0f / 4, 3},
      {"exactly far - step: the first bucket", 4, 10000.0f - 9999.0f / 4, 0},
      {"in between: d / step buckets from the back", 4, 5000.0f, 1},
      {"behind the camera", 4, -50.0f, 3},
      {"beyond far", 4, 1e30f, 0},
      {"no depth (NaN) goes with the far ones", 4, std::numeric_limits<float>::quiet_NaN(), 0},
      {"infinitely near goes with the far ones", 4, -std::numeric_limits<float>::infinity(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mBuffer.release();
    ASSERT_TRUE(mBuffer.setup(c.buckets));
    mBuffer.mSortMode = Z3DPacketBuffer::kSortZ;
    EXPECT_EQ(mBuffer.mZStep, 9999.0f / static_cast<float>(c.buckets));
    EXPECT_EQ(bucketAtDepth(c.depth), c.bucket);
  }
}

// A packet that notes its draws.
struct Marker : Z3DPacket {
  Marker(std::vector<int>& order, int id) : mOrder(order), mId(id) {}
  void draw() override { mOrder.push_back(mId); }
  std::vector<int>& mOrder;
  int mId;
};

TEST_F(Z3DPacketBufferTest, DrawModesWalkBucketsForwardOrBackAndChainsNewestFirst) {
  ASSERT_TRUE(mBuffer.setup(3));
  std::vector<int> order;
  Marker a(order, 1), b(order, 2), c(order, 3), d(order, 4);
  EXPECT_TRUE(mBuffer.pushPacket(&a, 0));
  EXPECT_TRUE(mBuffer.pushPacket(&b, 0));
  EXPECT_TRUE(mBuffer.pushPacket(&c, 2));
  EXPECT_TRUE(mBuffer.pushPacket(&d, 1));
  EXPECT_FALSE(mBuffer.pushPacket(&d, 3)) << "no such bucket";
  mBuffer.drawAll();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 4, 3}));
  order.clear();
  mBuffer.mDrawMode = 1;
  mBuffer.drawAll();
  EXPECT_EQ(order, (std::vector<int>{3, 4, 2, 1}));
  mBuffer.clear();
  order.clear();
  mBuffer.drawAll();
  EXPECT_TRUE(order.empty());
}

TEST_F(Z3DPacketBufferTest, ListModesNeedAListPacket) {
  ASSERT_TRUE(mBuffer.setup(2));
  Z3DMaterialPacket packet;
  Z3DShapePacket shape;
  packet.mFirstShape = &shape;
  Z3DPacket list;
  for (std::uint32_t mode : {Z3DPacketBuffer::kSortList, Z3DPacketBuffer::kSortShapeList}) {
    SCOPED_TRACE(mode);
    mBuffer.mSortMode = mode;
    mBuffer.clear();
    EXPECT_FALSE(mBuffer.insert(&packet));
    mBuffer.mListPacket = &list;
    list.mFirstChild = nullptr;
    EXPECT_TRUE(mBuffer.insert(&packet));
    EXPECT_EQ(list.mFirstChild, mode == Z3DPacketBuffer::kSortList ? static_cast<Z3DPacket*>(&packet) : &shape);
  }
  mBuffer.mSortMode = Z3DPacketBuffer::kSortNone;
  mBuffer.clear();
  EXPECT_TRUE(mBuffer.insert(&packet));
  EXPECT_EQ(mBuffer.mBuckets[0], &packet);
}

// A packet entered a second time in one frame (an instance entered twice) is refused: linking it
// again would make it its own successor and the draw would never end. The next frame takes it.
TEST_F(Z3DPacketBufferTest, APacketEnteredTwiceInOneFrameIsLinkedOnce) {
  ASSERT_TRUE(mBuffer.setup(4));
  MTXMakeTranslation(mReference, 0, 0, -5000);
  mBuffer.mReference = &mReference;
  Z3DPacket list;
  for (std::uint32_t mode : {Z3DPacketBuffer::kSortTexture, Z3DPacketBuffer::kSortZ, Z3DPacketBuffer::kSortList,
                             Z3DPacketBuffer::kSortShapeList, Z3DPacketBuffer::kSortNone}) {
    SCOPED_TRACE(mode);
    Z3DMaterialPacket first, second;
    Z3DShapePacket firstShape, secondShape;
    first.mSortKey = second.mSortKey = 7;  // one shared material: texture mode merges them
    mBuffer.mSortMode = mode;
    for (int frame = 0; frame < 2; ++frame) {
      first.mFirstShape = &firstShape;  // as an instance sets them before each entry
      second.mFirstShape = &secondShape;
      mBuffer.clear();
      list.mFirstChild = nullptr;
      mBuffer.mListPacket = &list;
      EXPECT_TRUE(mBuffer.insert(&first));
      const bool merged = mode == Z3DPacketBuffer::kSortTexture;
      EXPECT_EQ(mBuffer.insert(&second), !merged);
      EXPECT_FALSE(mBuffer.insert(&second));
      EXPECT_FALSE(mBuffer.insert(&first));
      // Every chain ends, and each packet and shape is drawn once.
      std::vector<const Z3DPacket*> seen;
      std::function<void(const Z3DPacket*)> walk = [&](const Z3DPacket* p) {
        for (int n = 0; p != nullptr && n < 8; p = p->mNext, ++n) {
          seen.push_back(p);
          if (const auto* m = dynamic_cast<const Z3DMaterialPacket*>(p)) walk(m->mFirstShape);
        }
        EXPECT_EQ(p, nullptr) << "a chain that does not end";
      };
      for (std::uint32_t b = 0; b < mBuffer.mBucketCount; ++b) walk(mBuffer.mBuckets[b]);
      walk(list.mFirstChild);
      std::vector<const Z3DPacket*> expected;
      if (mode == Z3DPacketBuffer::kSortShapeList) {
        expected = {&secondShape, &firstShape};
      } else if (merged) {
        expected = {&first, &secondShape, &firstShape};
      } else {
        expected = {&second, &secondShape, &first, &firstShape};
      }
      EXPECT_EQ(seen, expected) << "frame " << frame;
    }
  }
}

std::vector<std::pair<const void*, std::uint32_t>> gCalls;
void RecordCall(const void* data, std::uint32_t size) { gCalls.emplace_back(data, size); }

// Two materials of one shared record (equal keys) entered in texture mode are drawn as one: the
// material list runs once and both shapes are drawn, the shape entered later first. Keys that are
// negative (no shared records) are never merged.
TEST_F(Z3DPacketBufferTest, EqualKeysMergeIntoOnePacketAndNegativeKeysNever) {
  fx::ModelSpec spec = fx::textured_lit_cube();
  spec.materials.remap = {0, 0};
  spec.shapes.push_back(spec.shapes[0]);
  spec.hierarchy = {{fx::kHierJoint, 0},  {fx::kHierOpen, 0},     {fx::kHierMaterial, 0}, {fx::kHierOpen, 0},
                    {fx::kHierShape, 0},  {fx::kHierClose, 0},    {fx::kHierMaterial, 1}, {fx::kHierOpen, 0},
                    {fx::kHierShape, 1},  {fx::kHierClose, 0},    {fx::kHierClose, 0}};
  struct Case {
    const char* name;
    std::uint32_t flags;
    int materialCalls;
  } cases[] = {{"shared records", 0x200000, 1}, {"own records", 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedModel model(fx::model_file(spec), c.flags);
    ASSERT_NE(model.get(), nullptr) << model.error();
    Instance instance(model.get());
    mBuffer.release();
    ASSERT_TRUE(mBuffer.setup(4));
    gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = &mBuffer;
    // A packet takes its material's key when the material records into it: the second frame sorts
    // by the keys of the first.
    instance.calcJoints();
    mBuffer.clear();
    instance.calcJoints();
    instance.calcView();
    gCalls.clear();
    Z3DPort().callDisplayList = RecordCall;
    mBuffer.drawAll();
    std::vector<const void*> shapes;
    int materials = 0;
    for (const auto& [data, size] : gCalls) {
      if (data == model->mShapes[0]->mVtxCmd) shapes.push_back(model->mShapes[0]);
      if (data == model->mShapes[1]->mVtxCmd) shapes.push_back(model->mShapes[1]);
      for (std::uint32_t i = 0; i < 2; ++i) materials += data == instance.mMaterialPackets[i].mDisplayListBuffer->mFront;
    }
    EXPECT_EQ(materials, c.materialCalls);
    // Joint 0 lists material 1 first, so material 0's shape is entered later.
    EXPECT_EQ(shapes, (std::vector<const void*>{model->mShapes[0], model->mShapes[1]}));
    resetZ3DPort();
  }
}

}  // namespace
