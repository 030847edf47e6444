// The terrain's models over a synthetic archive: each model is drawable and bound to the folder's
// animations, the model's own texture animation plays, hidden models enter nothing, and the
// underpass shows only while the player walks under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Camera/CameraHero.h"
#include "Map/MapModel.h"
#include "Map/objects/MapStaticObj.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DShape.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Zmath/ZMath.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/terrain_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace map_terrain {

namespace fx = kvr::fixtures::model;
namespace fm = kvr::fixtures::map;
using Bytes = std::vector<std::uint8_t>;

const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

struct DrawBuffers {
  DrawBuffers() {
    for (Z3DPacketBuffer* b : {&opaque, &translucent}) {
      b->setup(1);
      b->mSortMode = Z3DPacketBuffer::kSortNone;
    }
    mOld[0] = gZ3DSys.mOpaqueBuffer;
    mOld[1] = gZ3DSys.mTranslucentBuffer;
    gZ3DSys.mOpaqueBuffer = &opaque;
    gZ3DSys.mTranslucentBuffer = &translucent;
  }
  ~DrawBuffers() {
    gZ3DSys.mOpaqueBuffer = mOld[0];
    gZ3DSys.mTranslucentBuffer = mOld[1];
    opaque.release();
    translucent.release();
  }
  int entered() const {
    int n = 0;
    for (const Z3DPacketBuffer* b : {&opaque, &translucent})
      for (Z3DPacket* p = b->mBuckets[0]; p != nullptr; p = p->mNext) ++n;
    return n;
  }
  void clear() {
    opaque.clear();
    translucent.clear();
  }
  Z3DPacketBuffer opaque, translucent;
  Z3DPacketBuffer* mOld[2];
};

// The terrain folder with the given files, mounted for the life of the object.
struct Terrain {
  explicit Terrain(const std::vector<std::pair<std::string, Bytes>>& files) : archive(build(files)) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    models.createTerrain();
    ::testing::internal::GetCapturedStdout();
    log = ::testing::internal::GetCapturedStderr();
  }
  static kvr::fixtures::ArchiveBuilder build(const std::vector<std::pair<std::string, Bytes>>& files) {
    kvr::fixtures::ArchiveBuilder b("scene");
    const size_t dir = b.addDirectory(b.addDirectory(0, "map"), "map");
    for (const auto& [name, bytes] : files) b.addFile(dir, name, bytes);
    return b;
  }
  TMapModel* model(int i = 0) const { return static_cast<TMapModel*>(models.mModels[i]); }
  Mounted archive;
  TMapModelManager models{"terrain"};
  std::string log;
};

Bytes terrainFile(const fm::TerrainLook& look = {}) { return fx::model_file(fm::terrain_model(look)); }

// With map1 to map19 present only "map" and "map1" to "map15" are made, each drawable and bound
// to the folder's animations, the count reported; a stage of one model reports nothing.
TEST(TerrainModels, SixteenAtMostEachWithInstanceAndAnimations) {
  struct Case {
    int extra;
    int expected;
    bool reported;
  } cases[] = {{0, 1, false}, {2, 3, true}, {19, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    std::vector<std::pair<std::string, Bytes>> files = {{"map.bmd", terrainFile()}};
    for (int i = 1; i <= c.extra; ++i) files.push_back({"map" + std::to_string(i) + ".bmd", terrainFile()});
    Terrain t(files);
    ASSERT_TRUE(t.archive.ok());
    ASSERT_EQ(t.models.mModelCount, c.expected);
    for (int i = 0; i < c.expected; ++i) {
      ASSERT_NE(t.model(i)->mModelInstance, nullptr) << i;
      ASSERT_NE(t.model(i)->mAnmModel, nullptr) << i;
      EXPECT_EQ(t.model(i)->mAnmModel->mData, &t.models.mAnimData);
    }
    EXPECT_EQ(t.log.find("[isle] map models: " + std::to_string(c.expected)) != std::string::npos, c.reported)
        << t.log;
  }
}

// The model's texture animation ("map.btk") is set and steps once per calculation pass by its
// frame rate; the entry pass enters the model's packets with the animated matrix: a slide of 0.5
// over 10 animation frames moves the texture by 0.05 x the rate each pass.
TEST(TerrainModels, OwnTextureAnimationStepsOncePerCalculationPass) {
  Terrain t({{"map.bmd", terrainFile()},
             {"map.btk", fm::terrain_slide_anim("set0_mat", 10, 0.5f)},
             {"other.btk", fm::terrain_slide_anim("set0_mat", 10, 0.9f)}});
  TMapModel* model = t.model();
  ASSERT_NE(model->mAnmModel, nullptr);
  const TAnmSlot* btk = model->mAnmModel->slot(kAnmBtk);
  ASSERT_NE(btk, nullptr);
  ASSERT_GE(btk->mIndex, 0);
  EXPECT_STREQ(btk->mList->mNames[btk->mIndex].data(), "map");
  Z3DTexMatrix* matrix = model->mModelData->mMaterials[0]->mTexCoordBlock->getTexMatrix(0);
  ASSERT_NE(matrix, nullptr);
  DrawBuffers buffers;
  float shift[3];
  for (float& s : shift) {
    model->perform(2);
    model->perform(4 | 0x200);
    s = matrix->mInfo.mSRT.mTransS;
  }
  EXPECT_GT(buffers.entered(), 0);
  const float rate = btk->mFrame.mRate;
  EXPECT_GT(rate, 0.0f);
  EXPECT_NEAR(shift[1] - shift[0], 0.05f * rate, 1e-4f);
  EXPECT_NEAR(shift[2] - shift[1], 0.05f * rate, 1e-4f);
}

// A model hidden at level 1 neither animates nor enters anything; a set hidden at level 2 marks
// its shapes so that they are skipped.
TEST(TerrainModels, HiddenModelsEnterNothing) {
  Terrain t({{"map.bmd", terrainFile({.sets = 2})}, {"map.btk", fm::terrain_slide_anim("set0_mat", 10, 0.5f)}});
  TMapModel* model = t.model();
  DrawBuffers buffers;
  model->perform(2 | 4 | 0x200);
  const int shown = buffers.entered();
  EXPECT_GT(shown, 0);
  buffers.clear();
  const float frame = model->mAnmModel->slot(kAnmBtk)->mFrame.mFrame;
  model->hideLevel1();
  model->perform(2 | 4 | 0x200);
  EXPECT_EQ(buffers.entered(), 0);
  EXPECT_EQ(model->mAnmModel->slot(kAnmBtk)->mFrame.mFrame, frame);
  model->showAll();
  t.models.setNode(1)->hideLevel2();
  EXPECT_EQ(t.models.setNode(1)->mShapes[0]->mFlags & 1u, 1u);
  EXPECT_EQ(t.models.setNode(0)->mShapes[0]->mFlags & 1u, 0u);
}

// The underpass shows only with the player's flag 0x2 and less than 200 above its ground, and then
// projects from above: the point under the player maps to the middle of the texture.
TEST(TerrainModels, UnderpassShowsOnlyWhileThePlayerIsUnderIt) {
  Terrain t({{"map.bmd", terrainFile({.sets = 1, .underpass = true})}});
  TMapModel* model = t.model();
  ASSERT_NE(model->mUnderpassNode, nullptr);
  ASSERT_EQ(model->mUnderpassNode->mJoint, model->mModelData->mJoints[2]);
  ASSERT_NE(model->mUnderpassMaterial, nullptr);
  const Z3DTexCoordGen* gen = model->mUnderpassMaterial->mTexCoordBlock->getTexCoord(0);
  EXPECT_EQ(gen->mType, 0);
  EXPECT_EQ(gen->mSource, 0);
  EXPECT_EQ(gen->mMatrix, 30);
  EXPECT_EQ(model->mUnderpassMaterial->mTexCoordBlock->getTexMatrix(0)->mInfo.mProjection, 2);

  TCameraHero hero;
  TCameraHero* old = gpCameraHero;
  gpCameraHero = &hero;
  struct Case {
    std::uint32_t flags;
    float height;  // above the ground at 100
    bool shown;
  } cases[] = {{2, 0.0f, true}, {2, 199.0f, true}, {2, 200.0f, false}, {0, 0.0f, false}, {6, 50.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.height);
    hero.mStateFlags = c.flags;
    hero.mGroundHeight = 100.0f;
    hero.mPosition = {300.0f, 100.0f + c.height, -40.0f};
    model->perform(2);
    EXPECT_EQ(model->mUnderpassNode->mHideState == TJointModelNode::kShown, c.shown);
    EXPECT_EQ((model->mUnderpassNode->mShapes[0]->mFlags & 1u) == 0, c.shown);
  }
  gpCameraHero = old;
}

// A static object of draw flag 0x80 (the far sea) enters the map-object manager's two special
// buffers while they exist and leaves the current ones alone; without them it enters the current
// ones.
TEST(TerrainModels, SpecialBufferObjectsEnterTheManagersBuffers) {
  Terrain t({{"map.bmd", terrainFile()}, {"sea.bmd", terrainFile()}});
  MapStaticObj sea("sea");
  ::testing::internal::CaptureStdout();
  sea.initFromKind("sea");
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(sea.mModel, nullptr);
  DrawBuffers current, special;
  // The special pair: `special` made current again only to count into it.
  Z3DPacketBuffer* const saved[2] = {MapStaticObj::sSpecialBuffers[0], MapStaticObj::sSpecialBuffers[1]};
  TGfxContext context;
  struct Case {
    bool withSpecial;
    bool intoSpecial;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withSpecial);
    current.clear();
    special.clear();
    MapStaticObj::sSpecialBuffers[0] = c.withSpecial ? &special.opaque : nullptr;
    MapStaticObj::sSpecialBuffers[1] = c.withSpecial ? &special.translucent : nullptr;
    gZ3DSys.mOpaqueBuffer = &current.opaque;
    gZ3DSys.mTranslucentBuffer = &current.translucent;
    sea.perform(2 | 4 | 0x200, context);
    EXPECT_EQ(gZ3DSys.mOpaqueBuffer, &current.opaque) << "the current buffers are restored";
    EXPECT_EQ(special.entered() > 0, c.intoSpecial);
    EXPECT_EQ(current.entered() > 0, !c.intoSpecial);
  }
  MapStaticObj::sSpecialBuffers[0] = saved[0];
  MapStaticObj::sSpecialBuffers[1] = saved[1];
}

}  // namespace map_terrain
