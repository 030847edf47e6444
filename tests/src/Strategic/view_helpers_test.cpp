// Model helpers over hand-made models: the texture projection, triangle counts of synthetic display
// lists, the box's faces, shape hiding, material unification and the fog bands.
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Strategic/ActorManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/gxstate/LightManager.h"
#include "Strategic/gxstate/ViewHelpers.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DTevBlock.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

TEST(ViewHelpers, TextureProjectionKeepsTheFrustumScaleAndTakesDepthAsW) {
  // 90 degrees: cot(45) = 1, so x scales by 1 / aspect and y by 1; rows 2 and 3 replaced.
  const struct {
    float fov, aspect, nearZ, farZ;
    float sx, sy;
  } cases[] = {{90.0f, 2.0f, 1.0f, 100.0f, 0.5f, 1.0f}, {60.0f, 1.0f, 10.0f, 20.0f, 1.7320508f, 1.7320508f}};
  for (const auto& c : cases) {
    Mtx44 m;
    std::memset(m, 0x7F, sizeof m);
    makeTexProjMtx(m, c.fov, c.aspect, c.nearZ, c.farZ);
    const float expected[4][4] = {{c.sx, 0, 0, 0}, {0, c.sy, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(m[r][k], expected[r][k], 1e-5) << c.fov << " [" << r << "][" << k << "]";
    }
  }
}

// A shape of one display list with the given {attribute, input type} pairs.
struct ListShape {
  std::vector<std::uint32_t> descriptors;
  std::vector<std::uint8_t> bytes;
  Z3DDisplayList list;
  Z3DShape shape;
  void build() {
    descriptors.push_back(0xFF);
    descriptors.push_back(0);
    list.mData = bytes.data();
    list.mSize = static_cast<std::uint32_t>(bytes.size());
    shape.mDescriptors = descriptors.data();
    shape.mLists = &list;
    shape.mGroupCount = 1;
  }
};

// A primitive of n vertices of `stride` bytes each.
void primitive(std::vector<std::uint8_t>& out, std::uint8_t command, std::uint16_t n, std::uint32_t stride) {
  out.push_back(command);
  out.push_back(static_cast<std::uint8_t>(n >> 8));
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), static_cast<size_t>(n) * stride, 0xA0);  // vertex bytes that look like commands
}

TEST(ViewHelpers, TrianglesOfTheLeadingFansAndStrips) {
  ListShape a, b;
  // Position by 16-bit index, normal by 8-bit index, matrix index direct: 4 bytes a vertex.
  a.descriptors = {9, 3, 10, 2, 0, 1, 11, 0};
  primitive(a.bytes, 0xA0, 5, 4);    // fan: 3
  primitive(a.bytes, 0x98, 4, 4);    // strip: 2
  primitive(a.bytes, 0x98, 300, 4);  // 16-bit count: 298
  primitive(a.bytes, 0x98, 1, 4);    // too short for a triangle
  primitive(a.bytes, 0x90, 3, 4);    // a triangle list ends the walk
  primitive(a.bytes, 0x98, 3, 4);
  a.build();
  // One byte a vertex; the last header is cut short by the list's end.
  b.descriptors = {9, 2};
  primitive(b.bytes, 0x98, 3, 1);  // 1
  b.bytes.push_back(0x98);
  b.bytes.push_back(0x00);
  b.build();
  Z3DShape* shapes[] = {&a.shape, &b.shape, nullptr};
  Z3DModelResource resource;
  resource.mShapes = shapes;
  resource.mShapeCount = 3;
  EXPECT_EQ(countModelTriangles(&resource), 3u + 2u + 298u + 1u);
  resource.mShapeCount = 1;
  EXPECT_EQ(countModelTriangles(&resource), 303u);
  EXPECT_EQ(countModelTriangles(nullptr), 0u);
}

TEST(ViewHelpers, TrianglesOfListsCutShortOrOfHugeCounts) {
  // A primitive whose vertices run past the list's end is cut short: it is not counted.
  ListShape cut;
  cut.descriptors = {9, 3};                 // two bytes a vertex
  primitive(cut.bytes, 0xA0, 4, 2);         // 2
  primitive(cut.bytes, 0x98, 5, 2);
  cut.bytes.resize(cut.bytes.size() - 1);  // one byte short
  cut.build();
  // Shapes without vertex attributes: every 65535-vertex strip takes three bytes, so the count
  // goes past 32 bits; it stops at the largest count instead of wrapping round.
  ListShape huge;
  for (int i = 0; i < 65540; ++i) primitive(huge.bytes, 0x98, 0xFFFF, 0);
  huge.build();
  const struct {
    const char* what;
    std::vector<Z3DShape*> shapes;
    std::uint32_t triangles;
  } cases[] = {
      {"cut short", {&cut.shape}, 2u},
      {"past 32 bits", {&huge.shape}, 0xFFFFFFFFu},
      {"past 32 bits after others", {&cut.shape, &huge.shape, &cut.shape}, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    std::vector<Z3DShape*> shapes = c.shapes;
    Z3DModelResource resource;
    resource.mShapes = shapes.data();
    resource.mShapeCount = static_cast<std::uint16_t>(shapes.size());
    EXPECT_EQ(countModelTriangles(&resource), c.triangles) << c.what;
    resource.mShapes = nullptr;
  }
}

class BoxTest : public gxtest::GxFixture {};

TEST_F(BoxTest, SixQuadFacesOnTheBoxPlanes) {
  gxtest::take_written();
  const Vec a{-1.0f, 2.0f, 3.0f}, b{4.0f, 5.0f, 9.0f};
  drawBox(a, b);
  const std::vector<std::uint8_t> w = gxtest::take_written();
  ASSERT_EQ(w.size(), 3u + 24u * 12u);
  EXPECT_EQ(w[0], 0x80);
  EXPECT_EQ((w[1] << 8) | w[2], 24);
  auto readF = [&](size_t at) {
    const std::uint32_t bits = std::uint32_t{w[at]} << 24 | w[at + 1] << 16 | w[at + 2] << 8 | w[at + 3];
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  std::set<std::pair<int, float>> planes;
  for (int face = 0; face < 6; ++face) {
    std::set<std::array<float, 3>> corners;
    std::array<std::set<float>, 3> values;
    for (int v = 0; v < 4; ++v) {
      std::array<float, 3> p;
      for (int k = 0; k < 3; ++k) {
        p[k] = readF(3 + (face * 4 + v) * 12 + k * 4);
        const float lo = k == 0 ? a.x : k == 1 ? a.y : a.z, hi = k == 0 ? b.x : k == 1 ? b.y : b.z;
        EXPECT_TRUE(p[k] == lo || p[k] == hi);
        values[k].insert(p[k]);
      }
      corners.insert(p);
    }
    EXPECT_EQ(corners.size(), 4u) << "face " << face;
    int flat = 0;
    for (int k = 0; k < 3; ++k) {
      if (values[k].size() == 1) planes.insert({k, *values[k].begin()}), ++flat;
    }
    EXPECT_EQ(flat, 1) << "face " << face;
  }
  EXPECT_EQ(planes.size(), 6u);
}

TEST(ViewHelpers, ShapeListHidingKeepsTheOtherFlagBits) {
  Z3DShape shapes[2];
  shapes[0].mFlags = 0x0C;
  shapes[1].mFlags = 0x11;
  Z3DMaterial list[3];
  list[0].mShape = &shapes[0];
  list[0].mNext = &list[1];
  list[1].mNext = &list[2];  // no shape
  list[2].mShape = &shapes[1];
  setShapeListVisible(&list[0], false);
  EXPECT_EQ(shapes[0].mFlags, 0x0Du);
  EXPECT_EQ(shapes[1].mFlags, 0x11u);
  setShapeListVisible(&list[0], true);
  EXPECT_EQ(shapes[0].mFlags, 0x0Cu);
  EXPECT_EQ(shapes[1].mFlags, 0x10u);
  setShapeListVisible(&list[1], false);
  EXPECT_EQ(shapes[0].mFlags, 0x0Cu) << "the list starts where it is given";
  EXPECT_EQ(shapes[1].mFlags, 0x11u);
  setShapeListVisible(nullptr, true);
}

TEST(ViewHelpers, UnifiedMaterialsShareTheFirstWordAndTexture) {
  Z3DTevBlockS2 tev[3];
  Z3DMaterial materials[3];
  Z3DMaterial* ptrs[3];
  Z3DMaterialPacket packets[3];
  for (int i = 0; i < 3; ++i) {
    tev[i].setTexNo(0, static_cast<std::uint16_t>(10 + i));
    tev[i].setTexNo(1, static_cast<std::uint16_t>(20 + i));
    materials[i].mTevBlock = &tev[i];
    materials[i].mChangeKey = 0x100 + i;
    ptrs[i] = &materials[i];
  }
  materials[0].mChangeKey = kZ3DKeyChanged | 0x1234;
  Z3DModelResource resource;
  resource.mMaterials = ptrs;
  resource.mMaterialCount = 3;
  Z3DModelInstance instance;
  instance.mModel = &resource;
  instance.mMaterialPackets = packets;
  unifyMaterialTexture(&instance);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(materials[i].mChangeKey, 0x1234u) << i;
    EXPECT_EQ(packets[i].mSortKey, 0x1234) << i;
    EXPECT_EQ(tev[i].getTexNo(0), 10) << i;
    EXPECT_EQ(tev[i].getTexNo(1), 20 + i) << i;
  }
  instance.mModel = nullptr;
  instance.mMaterialPackets = nullptr;
}

TEST(ViewHelpers, FogBandsAroundAPointAndAtTheFarPlane) {
  z3dtest::resetLibraryState();  // the sine table among others
  Z3DFogParams fogs[2] = {};
  Z3DPixelBlockFull pixels[2];
  Z3DMaterial materials[3];
  Z3DMaterial* ptrs[3] = {&materials[0], &materials[1], &materials[2]};
  for (int i = 0; i < 2; ++i) {
    fogs[i].mType = 4;
    fogs[i].mColor = {1, 2, 3, 4};
    pixels[i].setFog(&fogs[i]);
    materials[i].mPixelBlock = &pixels[i];
  }
  Z3DModelResource resource;
  resource.mMaterials = ptrs;
  resource.mMaterialCount = 3;  // the last one has no fog record
  TGfxContext context;
  // A view that moves everything 50 further away: the point sits 250 in front of the camera.
  const float view[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -50}};
  std::memcpy(context.view, view, sizeof view);
  // Outside a stage the frame counter is 0 and the sway with it.
  setModelFogAroundPos(&resource, Vec{3.0f, 4.0f, -200.0f}, context);
  for (const Z3DFogParams& f : fogs) {
    EXPECT_FLOAT_EQ(f.mStartZ, -700.0f + 250.0f);
    EXPECT_FLOAT_EQ(f.mEndZ, 500.0f + 250.0f);
    EXPECT_LT(f.mNearZ, f.mFarZ);
    EXPECT_EQ(f.mType, 4);
    EXPECT_EQ(f.mColor.a, 4);
  }
  clearModelFog(&resource);
  for (const Z3DFogParams& f : fogs) {
    EXPECT_FLOAT_EQ(f.mEndZ, f.mFarZ);
    EXPECT_FLOAT_EQ(f.mStartZ, f.mFarZ - 1.0f);
  }
}

}  // namespace

namespace {

TEST(LightSetUse, ModelsAndTheLiveManagerMarkTheirSets) {
  TLightManager manager("light manager");
  ASSERT_EQ(gLightManager, &manager);
  for (const TLightSet* s : manager.mSets) EXPECT_EQ(s->mUsed, 0u);
  {
    LiveManager live("live manager");
    EXPECT_EQ(manager.mSets[1]->mUsed, 1u);
  }
  TAnmModel model(nullptr);
  for (const std::int32_t n : {-1, 4, 0x7FFFFFFF}) model.setLightSet(n);
  EXPECT_EQ(manager.mSets[0]->mUsed, 0u);
  EXPECT_EQ(manager.mSets[2]->mUsed, 0u);
  EXPECT_EQ(manager.mSets[3]->mUsed, 0u);
  model.setLightSet(3);
  EXPECT_EQ(model.mLightSetIndex, 3);
  EXPECT_EQ(manager.mSets[3]->mUsed, 1u);
  EXPECT_EQ(manager.mSets[0]->mUsed, 0u);
}

TEST(ModelHelpers, LoadedModelsCountTheirTrianglesAndLockTheirMaterials) {
  namespace mfx = kvr::fixtures::model;
  z3dtest::resetLibraryState();
  // The cube: six strips of four vertices (three 16-bit indices each); the strip model: one strip
  // of six (a direct matrix byte and a 16-bit position index).
  z3dtest::LoadedModel cube(mfx::model_file(mfx::textured_lit_cube()), 0);
  ASSERT_NE(cube.get(), nullptr) << cube.error();
  EXPECT_EQ(countModelTriangles(cube.get()), 12u);
  z3dtest::LoadedModel strip(mfx::model_file(mfx::two_joint_strip()), 0);
  ASSERT_NE(strip.get(), nullptr) << strip.error();
  EXPECT_EQ(countModelTriangles(strip.get()), 4u);

  z3dtest::Instance instance(cube.get());
  ASSERT_NE(instance.mMaterialPackets, nullptr);
  for (std::uint32_t i = 0; i < cube->mMaterialCount; ++i) EXPECT_EQ(instance.mMaterialPackets[i].mFlags & 1, 0u);
  lockModelMaterials(&instance);
  for (std::uint32_t i = 0; i < cube->mMaterialCount; ++i) EXPECT_EQ(instance.mMaterialPackets[i].mFlags & 1, 1u) << i;
}

}  // namespace
