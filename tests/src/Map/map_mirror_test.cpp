// Mirrors beyond their arithmetic: the mirror map's draw buffer, the camera's texture object, the
// mirror models' texture projection and texture headers, and mirrors carried by map objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Camera/CubeVolume.h"
#include "Camera/PolarSubCamera.h"
#include "Map/objects/MapStaticObj.h"
#include "Map/objects/Mirror.h"
#include "StandIn/SceneObjects.h"
#include "Strategic/AnmModel.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zscene/ZSGDrawBuf.h"
#include "Zscene/ZSGPort.h"
#include "Zutil/ZTLTexture.h"
#include "nimbus/gx/gx.h"
#include "Z3D/Z3DSys.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tests/src/Strategic/screenfx/screenfx_scene.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/model/model_writer.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"

namespace {

KVR_TEST_ROOT_HEAP();

namespace fx = kvr::fixtures::model;

TGfxContext& noContext() {
  static TGfxContext* context = nullptr;
  return *context;
}

// The game camera the mirror reads its field of view and aspect from.
struct GameCamera {
  explicit GameCamera(float fovy, float aspect) {
    camera.setFovy(fovy);
    camera.setAspect(aspect);
    gpCamera = &camera;
  }
  ~GameCamera() {
    if (gpCamera == &camera) gpCamera = nullptr;
  }
  CPolarSubCamera camera{"camera"};
};

// ---- The mirror map's draw buffer ---------------------------------------------------------------

int gDraws = 0;
void countDraw(Z3DPacketBuffer*) { ++gDraws; }
void noMode(std::uint32_t) {}

TEST(MirrorMapDrawBuf, DrawsOnlyWhileAMirrorIsCurrent) {
  ZSGModelLibrary& lib = ZSGModels();
  const ZSGModelLibrary saved = lib;
  lib.drawPacketBuffer = &countDraw;
  lib.setDrawMode = &noMode;
  TNameRef* made = makeMirrorMapDrawBuf();
  auto* buffer = dynamic_cast<MirrorMapDrawBuf*>(made);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(buffer->mName, "<DrawBufObj>");
  Z3DPacketBuffer packets;
  buffer->mBuffer = &packets;

  struct Case {
    const char* what;
    bool manager;
    std::int32_t current;
    std::uint32_t passes;
    int draws;
  } cases[] = {
      {"no manager", false, -1, kZSGPassDraw, 0},
      {"no current mirror", true, -1, kZSGPassDraw, 0},
      {"mirror 0 current", true, 0, kZSGPassDraw, 1},
      {"mirror 0 current, other passes", true, 0, kZSGPassCalc | kZSGPassEntry, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMirrorModelManager::forgetCurrent();
    TMirrorModelManager* manager = c.manager ? new TMirrorModelManager("mirrors") : nullptr;
    if (manager != nullptr) manager->mCurrent = c.current;
    gDraws = 0;
    buffer->perform(c.passes, noContext());
    EXPECT_EQ(gDraws, c.draws);
    if (manager != nullptr) manager->mCurrent = -1;
    delete manager;
  }
  buffer->mBuffer = nullptr;
  delete buffer;
  lib = saved;
}

// ---- The camera's texture -------------------------------------------------------------------------

TEST(MirrorCamera, TextureObjectCoversTheImageTexels) {
  TMirrorCamera camera("mirror camera");
  ASSERT_NE(camera.mImage, nullptr);
  const GXTextureObject& t = camera.mTexObj;
  EXPECT_EQ(GXQueryTexObjWidth(&t), 256u);
  EXPECT_EQ(GXQueryTexObjHeight(&t), 256u);
  EXPECT_EQ(GXQueryTexObjFmt(&t), 5u);  // RGB5A3
  EXPECT_EQ(GXQueryTexObjWrapS(&t), 1u);
  EXPECT_EQ(GXQueryTexObjWrapT(&t), 1u);
  EXPECT_FALSE(GXQueryTexObjMipMap(&t));
  EXPECT_EQ(GXQueryTexObjData(&t), camera.mImage + 32);
  // Linear magnification (bit 4) and linear minification (code 4 in bits 5-7).
  EXPECT_EQ(t.mode0 & 0x10u, 0x10u);
  EXPECT_EQ((t.mode0 >> 5) & 7u, 4u);
}

// The texture projection of a mirror view, worked out by hand: the perspective of field of view
// f = fovy x 1.3 gives s = (cot(f/2)/aspect x 0.5 x) - 0.5 z and t = (cot(f/2) x -0.5 y) - 0.5 z,
// q = -z, applied to the view-space point.
void expectTexProjection(const float (*m)[4], float fovy, float aspect, const Mtx view, const char* what) {
  const float cot = 1.0f / std::tan(fovy * 1.3f * 0.5f * 3.14159265f / 180.0f);
  const float p[3][4] = {{cot / aspect * 0.5f, 0, -0.5f, 0}, {0, -cot * 0.5f, -0.5f, 0}, {0, 0, -1, 0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float e = 0.0f;
      for (int k = 0; k < 3; ++k) e += p[r][k] * view[k][c];
      if (c == 3) e += p[r][3];
      EXPECT_NEAR(m[r][c], e, 1e-4f) << what << " row " << r << " column " << c;
    }
  }
}

TEST(MirrorEntries, TheFirstMaterialTakesTheMirrorTextureProjection) {
  z3dtest::resetLibraryState();
  GameCamera game(50.0f, 1.5f);
  z3dtest::LoadedModel model(fx::model_file(fx::material_row(2, {0, 1})), 0, "row.bmd");
  ASSERT_NE(model.get(), nullptr) << model.error();
  z3dtest::Instance instance(model.get());
  TMirrorCamera camera("mirror camera");
  // A mirror view: turned a quarter about y and moved.
  Mtx view = {{0, 0, -1, 10}, {0, 1, 0, -20}, {1, 0, 0, 30}};
  MTXCopyMatrix(view, camera.mViewMatrix);
  TMirrorEntry entry;
  entry.mModel = new TAnmModel(nullptr);
  entry.mModel->setModel(&instance, 0);
  entry.mCamera = &camera;
  Z3DTexMatrix* first = model->mMaterials[0]->mTexCoordBlock->getTexMatrix(0);
  Z3DTexMatrix* second = model->mMaterials[1]->mTexCoordBlock->getTexMatrix(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  float before[4][4];
  std::memcpy(before, second->mInfo.mEffect, sizeof before);
  model->mMaterials[0]->mChangeKey = 5;

  entry.entryWithMirrorTexture();
  expectTexProjection(first->mInfo.mEffect, 50.0f, 1.5f, view, "effect matrix");
  const float row3[4] = {first->mInfo.mEffect[3][0], first->mInfo.mEffect[3][1], first->mInfo.mEffect[3][2],
                         first->mInfo.mEffect[3][3]};
  EXPECT_TRUE(row3[0] == 0 && row3[1] == 0 && row3[2] == 0 && row3[3] == 1);
  EXPECT_NE(model->mMaterials[0]->mChangeKey & kZ3DKeyChanged, 0u) << "the first material is marked changed";
  EXPECT_EQ(std::memcmp(before, second->mInfo.mEffect, sizeof before), 0) << "only the first material";

  // The same projection for the reflection texture, with the model matrix last.
  Mtx projection;
  camera.makeTexProjection(projection);
  expectTexProjection(projection, 50.0f, 1.5f, view, "texture projection");
}

// Where the camera's image lies: on the stage heap, or far from the models (the program's own data,
// beyond a 32-bit displacement of a heap header on this host).
alignas(32) std::uint8_t gFarImage[TMirrorCamera::kImageBytes];

TEST(MirrorEntries, AfterLoadEveryMirrorModelShowsTheCameraImage) {
  for (const bool far : {false, true}) {
    SCOPED_TRACE(far ? "camera image far from the models" : "camera image on the heap");
    z3dtest::LoadedModel cubeA(fx::model_file(fx::textured_lit_cube()), 0, "a.bmd");
    z3dtest::LoadedModel cubeB(fx::model_file(fx::textured_lit_cube()), 0, "b.bmd");
    ASSERT_NE(cubeA.get(), nullptr) << cubeA.error();
    ASSERT_NE(cubeB.get(), nullptr) << cubeB.error();
    z3dtest::Instance a(cubeA.get()), b(cubeB.get());
    TMirrorCamera camera("mirror camera");
    ASSERT_NE(camera.mImage, nullptr);
    std::uint8_t* const own = camera.mImage;
    if (far) {
      std::memcpy(gFarImage, own, 32);
      camera.mImage = gFarImage;
    }
    // Model b's texture was pointed at another image before (as the screen texture does).
    static std::uint8_t other[32 + 8 * 8 * 2];
    ASSERT_TRUE(cubeB.get()->mTextures->replace(0, cubeB.get()->mTextures->mHeaders[0], other + 32, nullptr));
    TMirrorModelManager::forgetCurrent();
    TMirrorModelManager manager("mirrors");
    manager.mCapacity = 2;
    manager.mEntries = new TMirrorEntry*[2]();
    for (Z3DModelInstance* instance : {static_cast<Z3DModelInstance*>(&a), static_cast<Z3DModelInstance*>(&b)}) {
      auto* entry = new TMirrorEntry();
      entry->mModel = new TAnmModel(nullptr);
      entry->mModel->setModel(instance, 0);
      ASSERT_TRUE(manager.addEntry(entry));
    }
    manager.mCamera = &camera;
    manager.afterLoad();
    for (Z3DModelResource* resource : {cubeA.get(), cubeB.get()}) {
      ASSERT_NE(resource->mTextures, nullptr);
      ASSERT_GE(resource->mTextures->mCount, 1u);
      for (std::uint32_t t = 0; t < resource->mTextures->mCount; ++t) {
        // The header every reader loads: the shared one, or the table's own when the image is out
        // of a header offset's reach.
        const ZTLImageHeader& h = *resource->mTextures->header(t);
        EXPECT_EQ(h.format, 5);
        EXPECT_EQ(h.width, 256);
        EXPECT_EQ(h.height, 256);
        EXPECT_EQ(h.minFilter, 1);
        EXPECT_EQ(h.magFilter, 1);
        EXPECT_EQ(h.imageCount, 1);
        EXPECT_EQ(h.paletteFlag, 0);
        // The texels every reader (the draw, the goop layer) loads for the texture.
        EXPECT_EQ(resource->mTextures->image(t), camera.mImage + 32);
        if (!far) {
          // Near enough, the header alone tells the truth too: its address moved by its 32-bit offset.
          const auto* at = reinterpret_cast<const std::uint8_t*>(&h) + static_cast<std::int32_t>(h.imageOffset);
          EXPECT_EQ(at, camera.mImage + 32);
        }
      }
    }
    for (std::int32_t i = 0; i < manager.mCount; ++i) manager.mEntries[i]->mModel->mModel = nullptr;
    camera.mImage = own;
  }
}

// The player's mirror volume names the current mirror; a value the stage has no mirror for, or a
// negative one, means none, so that nothing drawn by the current mirror shows.
TEST(MirrorModels, TheCurrentMirrorIsAMirrorTheStageHas) {
  TCubeVolumeSet set{"mirrors", "none"};
  set.mCount = 1;
  set.mCubes[0].mSize = {1000.0f, 1000.0f, 1000.0f};
  TCubeVolumeSet* const savedSet = gCubeSets[kCubeMirror];
  gCubeSets[kCubeMirror] = &set;
  TRuvio player;
  player.mPosition = {0.0f, 10.0f, 0.0f};
  TRuvio* const savedPlayer = gPlayerCurrent;
  gPlayerCurrent = &player;
  TMirrorModelManager::forgetCurrent();
  TMirrorModelManager manager("mirrors");
  manager.mCapacity = 2;
  manager.mEntries = new TMirrorEntry*[2]();
  ASSERT_TRUE(manager.addEntry(new TMirrorEntry()));
  ASSERT_TRUE(manager.addEntry(new TMirrorEntry()));
  const struct {
    std::uint32_t value;
    std::int32_t current;
  } cases[] = {{0, 0}, {1, 1}, {2, -1}, {0xFFFFFFFFu, -1}, {0xFFFFFFFEu, -1}, {0x80000000u, -1}};
  TGfxContext context{};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume value " << c.value);
    set.mCubes[0].mValue = c.value;
    manager.perform(kZSGPassControl, context);
    EXPECT_EQ(manager.mCurrent, c.current);
    EXPECT_EQ(TMirrorModelManager::hasCurrentMirror(), c.current >= 0);
  }
  manager.mCurrent = -1;
  gPlayerCurrent = savedPlayer;
  gCubeSets[kCubeMirror] = savedSet;
}

// ---- Mirrors carried by map objects ------------------------------------------------------------

TEST(FollowingMirror, TakesAPlaceMovesWithItsOwnerAndReflectsAcrossItsYAxis) {
  z3dtest::LoadedModel model(fx::model_file(fx::material_row(1)), 0, "row.bmd");
  ASSERT_NE(model.get(), nullptr) << model.error();
  z3dtest::Instance ownerModel(model.get()), mirrorModel(model.get());
  TAnmModel ownerAnm(nullptr);
  ownerAnm.setModel(&ownerModel, 0);
  TMirrorCamera camera("mirror camera");
  TMirrorModelManager::forgetCurrent();
  TMirrorModelManager manager("mirrors");
  manager.mCapacity = 1;
  manager.mEntries = new TMirrorEntry*[1]();

  auto* owner = new TLiveActor("owner");
  owner->mAnmModel = &ownerAnm;
  owner->mPosition = {100.0f, 50.0f, -30.0f};
  // A quarter turn about z: the Y axis of the owner's matrix is (-1, 0, 0).
  const Mtx turned = {{0, -1, 0, 100}, {1, 0, 0, 50}, {0, 0, 1, -30}};
  MTXCopyMatrix(turned, ownerModel.mBaseMatrix);

  auto* entry = new TFollowingMirrorEntry(owner, &manager);
  entry->mModel = new TAnmModel(nullptr);
  entry->mModel->setModel(&mirrorModel, 0);
  entry->mCamera = &camera;
  ASSERT_TRUE(manager.addEntry(entry));
  auto* spare = new TFollowingMirrorEntry(owner, &manager);
  EXPECT_FALSE(spare->init("/no/such.bmd", nullptr, &camera)) << "the places are used up";
  delete spare;

  entry->calc();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(mirrorModel.mBaseMatrix[r][c], turned[r][c]);
  entry->updatePlane();
  EXPECT_NEAR(entry->mNormal.x, -1.0f, 1e-6f);
  EXPECT_NEAR(entry->mNormal.y, 0.0f, 1e-6f);
  EXPECT_NEAR(entry->mD, 100.0f, 1e-4f) << "the plane x = 100 through the owner";
  EXPECT_NEAR(camera.mPlane.mNormal.x, -1.0f, 1e-6f);
  EXPECT_NEAR(camera.mPlane.mD, 100.0f, 1e-4f);

  // Scaled flat, the owner's Y axis is no direction: the mirror keeps its plane, as does a mirror
  // whose own matrix is flattened.
  for (int r = 0; r < 3; ++r) ownerModel.mBaseMatrix[r][1] = 0.0f;
  entry->updatePlane();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mirrorModel.mBaseMatrix[r][c] = 0.0f;
  entry->TMirrorEntry::updatePlane();
  EXPECT_NEAR(entry->mD, 100.0f, 1e-4f);
  EXPECT_NEAR(camera.mPlane.mNormal.x, -1.0f, 1e-6f);
  EXPECT_NEAR(camera.mPlane.mD, 100.0f, 1e-4f);
  MTXCopyMatrix(turned, ownerModel.mBaseMatrix);

  // The owner goes first: the mirror stays where it was.
  owner->mAnmModel = nullptr;
  delete owner;
  EXPECT_EQ(entry->mOwner, nullptr);
  entry->calc();
  entry->updatePlane();
  EXPECT_NEAR(entry->mD, 100.0f, 1e-4f);
  entry->mModel->mModel = nullptr;
}

// ---- Static objects seen in mirrors -----------------------------------------------------------

// Static objects of the mirror kinds are recorded once, at set-up, into their own buffers: the
// reflected sky into the mirror-sky buffers, a mirror-always kind into the mirror-always buffers;
// the 3D library's current buffers are left as they were.
TEST(StaticMirrorObjects, RecordedOnceIntoTheirMirrorBuffers) {
  z3dtest::resetLibraryState();
  kvr::fixtures::ArchiveBuilder scene("scene"), common("common");
  const std::size_t map = scene.addDirectory(0, "map");
  // Archives keep their names in lower case; lookups fold the case.
  scene.addFile(scene.addDirectory(map, "map"), "reflectsky.bmd", fx::model_file(fx::material_row(1)));
  common.addFile(common.addDirectory(0, "map"), "sun_mirror.bmd", fx::model_file(fx::material_row(1)));
  Mounted sceneFiles(scene), commonFiles(common);
  ASSERT_TRUE(sceneFiles.ok() && commonFiles.ok());

  const char* const names[4] = {"DrawBuf MirrorSky Opa", "DrawBuf MirrorSky Xlu", "DrawBuf MirrorAlways Opa",
                                "DrawBuf MirrorAlways Xlu"};
  std::vector<kvr::fixtures::SceneBlock> blocks;
  for (const char* name : names) {
    kvr::fixtures::SceneBlock b("DrawBufObj", name);
    b.u32(0).u32(1);
    blocks.push_back(b);
  }
  screenfx_test::Scene stage({blocks[0], blocks[1], blocks[2], blocks[3]});
  ASSERT_NE(stage.root, nullptr);
  TNameRefFactory::setInstance(&stage.factory);
  Z3DPacketBuffer buffers[4], current[2];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(buffers[i].setup(1));
    auto* object = dynamic_cast<TDrawBufObj*>(stage.root->search(TNameRef::hashName(names[i]), names[i]));
    ASSERT_NE(object, nullptr);
    object->mBuffer = &buffers[i];
  }
  ASSERT_TRUE(current[0].setup(1) && current[1].setup(1));
  gZ3DSys.mOpaqueBuffer = &current[0];
  gZ3DSys.mTranslucentBuffer = &current[1];

  struct Case {
    const char* kind;
    int recordedInto;  // 0 the mirror-sky buffers, 2 the mirror-always ones
  } cases[] = {{"ReflectSky", 0}, {"sun_mirror", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    for (Z3DPacketBuffer& b : buffers) b.clear();
    MapStaticObj object("object");
    object.initFromKind(c.kind);
    ASSERT_NE(object.getModelInstance(), nullptr);
    for (int i = 0; i < 4; i += 2) {
      EXPECT_EQ(buffers[i].mBuckets[0] != nullptr, i == c.recordedInto) << names[i];
    }
    EXPECT_EQ(current[0].mBuckets[0], nullptr) << "nothing into the current buffer";
    EXPECT_EQ(gZ3DSys.mOpaqueBuffer, &current[0]);
    EXPECT_EQ(gZ3DSys.mTranslucentBuffer, &current[1]);
    // The entry pass records the animated materials only: nothing is entered again.
    for (Z3DPacketBuffer& b : buffers) b.clear();
    object.perform(kZSGPassCalc | kZSGPassViewCalc | kZSGPassEntry, noContext());
    EXPECT_EQ(current[0].mBuckets[0], nullptr);
    EXPECT_EQ(buffers[c.recordedInto].mBuckets[0], nullptr);
  }
  gZ3DSys.mOpaqueBuffer = gZ3DSys.mTranslucentBuffer = nullptr;
  TNameRefFactory::setInstance(nullptr);
  for (Z3DPacketBuffer& b : buffers) b.release();
  for (Z3DPacketBuffer& b : current) b.release();
}

}  // namespace
