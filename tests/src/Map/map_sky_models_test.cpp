// The models of the sky and the sun over a synthetic archive: the sky's material table and its
// animations, the sun model's texture animation, the glow's and lens flare's models and what they
// enter, and the heat haze's texture animation, screen copy and texture projection.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Map/sky/Sky.h"
#include "Map/sky/Sun.h"
#include "MapObj/AnimsByName.h"
#include "MapObj/MapObjManager.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/Application.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DPacketBuffer.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "Z3D/Z3DTexMatrix.h"
#include "Z3D/Z3DTexture.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "Zutil/ZTLTexture.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/sky_writer.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace {

namespace fx = kvr::fixtures::model;
using Bytes = std::vector<std::uint8_t>;

const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

// A frame's context; these objects read nothing of it.
TGfxContext& noContext() {
  static TGfxContext context;
  return context;
}

// A texture-matrix animation of `frames` frames on texture matrix 0 of `material`.
Bytes texAnim(const std::string& material, std::int16_t frames) {
  fx::SRTEntry e{material, 0, {0, 0, 0}, {}};
  for (auto& t : e.tracks) t = fx::KeyTrack::constant(0.0f);
  e.tracks[0] = e.tracks[1] = e.tracks[2] = fx::KeyTrack::constant(1.0f);
  return fx::anim_tex_srt({e}, {}, frames);
}

// A TEV colour animation of `frames` frames on register 1 of `material`.
Bytes tevAnim(const std::string& material, std::int16_t frames) {
  fx::TevEntry e{material, 1, {}};
  for (auto& t : e.rgba) t = fx::KeyTrack::constant(64.0f);
  return fx::anim_tev_regs({e}, {}, frames);
}

// Loads an actor block (no own data) into `actor`.
void loadActor(TNameRef& actor, const Bytes& stream) {
  ZSPMemoryInputStream in(stream.data(), static_cast<std::int32_t>(stream.size()));
  actor.load(in);
}

// The current area for the life of the object.
struct AreaScope {
  explicit AreaScope(std::uint8_t area) : mOld(gApplication.mCurArea) { gApplication.mCurArea = area; }
  ~AreaScope() { gApplication.mCurArea = mOld; }
  std::uint8_t mOld;
};

struct DrawBuffers {
  DrawBuffers() {
    for (Z3DPacketBuffer* b : {&opaque, &translucent}) {
      b->setup(1);
      b->mSortMode = Z3DPacketBuffer::kSortNone;
    }
    mOldOpaque = gZ3DSys.mOpaqueBuffer;
    mOldTranslucent = gZ3DSys.mTranslucentBuffer;
    gZ3DSys.mOpaqueBuffer = &opaque;
    gZ3DSys.mTranslucentBuffer = &translucent;
  }
  ~DrawBuffers() {
    gZ3DSys.mOpaqueBuffer = mOldOpaque;
    gZ3DSys.mTranslucentBuffer = mOldTranslucent;
    opaque.release();
    translucent.release();
  }
  int entered() const {
    int n = 0;
    for (const Z3DPacketBuffer* b : {&opaque, &translucent})
      for (Z3DPacket* p = b->mBuckets[0]; p != nullptr; p = p->mNext) ++n;
    return n;
  }
  Z3DPacketBuffer opaque, translucent;
  Z3DPacketBuffer* mOldOpaque;
  Z3DPacketBuffer* mOldTranslucent;
};

const GXColor& matColour(const TAnmModel* model, std::uint16_t m = 0) {
  return *model->mModel->mModel->mMaterials[m]->mChannelBlock->getMatColor(0);
}

std::string currentName(const TAnmModel* model, std::int32_t kind) {
  const TAnmSlot* slot = model->slot(kind);
  if (slot == nullptr || slot->mIndex < 0) return "";
  return slot->mList->mNames[slot->mIndex].data();
}

// ---- Sky --------------------------------------------------------------------------------------

// The sky takes the stage's material table (its colour 10, 20, 30, 40 replaces the model's white)
// and, away from the title, starts the animations named "sky" and no other; on the title stage it
// starts none.
TEST(SkyModel, MaterialTableAndSkyAnimationsOutsideTheTitle) {
  fx::ModelSpec table = fx::textured_lit_cube({.material = {10, 20, 30, 40}});
  table.type = "bmt3";
  struct Case {
    std::uint8_t area;
    bool withTable;
    const char* btk;
    const char* brk;
    std::uint8_t red;
  } cases[] = {{1, true, "sky", "sky", 10}, {15, true, "", "", 10}, {2, false, "sky", "sky", 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << int(c.area) << (c.withTable ? " with table" : ""));
    kvr::fixtures::ArchiveBuilder b("scene");
    const size_t map = b.addDirectory(b.addDirectory(0, "map"), "map");
    b.addFile(map, "sky.bmd", fx::model_file(fx::textured_lit_cube()));
    if (c.withTable) b.addFile(map, "sky.bmt", fx::model_file(table));
    b.addFile(map, "sky.btk", texAnim("cube_mat", 12));
    b.addFile(map, "sky.brk", tevAnim("cube_mat", 8));
    b.addFile(map, "cloud.btk", texAnim("cube_mat", 5));
    Mounted archive(b);
    ASSERT_TRUE(archive.ok());
    AreaScope area(c.area);
    TSky sky("sky");
    ::testing::internal::CaptureStdout();
    loadActor(sky, kvr::fixtures::haze_object_stream("sky", {}));
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(sky.mModel, nullptr);
    EXPECT_EQ(sky.mMaterialTable != nullptr, c.withTable);
    EXPECT_EQ(currentName(sky.mModel, kAnmBtk), c.btk);
    EXPECT_EQ(currentName(sky.mModel, kAnmBrk), c.brk);
    EXPECT_EQ(matColour(sky.mModel).r, c.red);
  }
}

// With a map-object manager current, the sky takes the manager's sky table (here one of colour 50,
// 60, 70, 80 from another file) instead of loading the stage's file (colour 10) a second time;
// without one it loads the file itself.
TEST(SkyModel, TheMapObjectManagersTableServesTheSky) {
  fx::ModelSpec stageTable = fx::textured_lit_cube({.material = {10, 20, 30, 40}});
  stageTable.type = "bmt3";
  fx::ModelSpec managerTable = fx::textured_lit_cube({.material = {50, 60, 70, 80}});
  managerTable.type = "bmt3";
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t map = b.addDirectory(b.addDirectory(0, "map"), "map");
  b.addFile(map, "sky.bmd", fx::model_file(fx::textured_lit_cube()));
  b.addFile(map, "sky.bmt", fx::model_file(stageTable));
  b.addFile(map, "other.bmt", fx::model_file(managerTable));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  AreaScope area(15);
  for (const bool withManager : {true, false}) {
    SCOPED_TRACE(withManager ? "with a manager" : "without a manager");
    std::unique_ptr<MapObjManager> manager;
    if (withManager) {
      manager = std::make_unique<MapObjManager>("manager");
      manager->mMaterialTables[MapObjManager::kSky] = loadMaterialTable("/scene/map/map/other.bmt");
      ASSERT_NE(manager->mMaterialTables[MapObjManager::kSky], nullptr);
    }
    TSky sky("sky");
    ::testing::internal::CaptureStdout();
    loadActor(sky, kvr::fixtures::haze_object_stream("sky", {}));
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(sky.mModel, nullptr);
    ASSERT_NE(sky.mMaterialTable, nullptr);
    if (withManager) {
      EXPECT_EQ(sky.mMaterialTable, manager->mMaterialTables[MapObjManager::kSky]);
    }
    EXPECT_EQ(matColour(sky.mModel).r, withManager ? 50 : 10);
  }
}

// Names are lower-cased byte by byte, leaving the trail byte of a two-byte character alone.
TEST(SkyModel, AnimationsByNameAreFoundInLowerCase) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(0, "obj");
  b.addFile(dir, "thing.bmd", fx::model_file(fx::textured_lit_cube()));
  b.addFile(dir, "exsky.btk", texAnim("cube_mat", 4));
  b.addFile(dir, "\x83\x41x.brk", tevAnim("cube_mat", 4));
  b.addFile(dir, "\x83\x61x.brk", tevAnim("cube_mat", 4));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  auto* data = new TAnmModelData();
  data->load("/scene/obj", nullptr);
  TAnmModel* model = createAnmModel("/scene/obj/thing.bmd", data, 0, 0x10000000);
  ASSERT_NE(model, nullptr);
  startAnimsByName(model, "EXSky");
  EXPECT_EQ(currentName(model, kAnmBtk), "exsky");
  EXPECT_EQ(currentName(model, kAnmBrk), "");
  startAnimsByName(model, "\x83\x41X");
  EXPECT_EQ(currentName(model, kAnmBrk), "\x83\x41x");
  EXPECT_EQ(currentName(model, kAnmBtk), "exsky") << "a kind without the name keeps what it plays";
}

// ---- Sun model --------------------------------------------------------------------------------

// The sun's texture animation (10 frames, stepped 2 sixtieths a frame at 30 frames a second) loops
// and runs on while the sun is out of sight: after 6 calculation passes it stands at 12 - 10 = 2.
TEST(SunModelAnim, TextureAnimationLoopsWhileOutOfSight) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t sun = b.addDirectory(0, "sun");
  b.addFile(sun, "model.bmd", fx::model_file(fx::textured_lit_cube()));
  b.addFile(sun, "model.btk", texAnim("cube_mat", 10));
  b.addFile(sun, "glow.btk", texAnim("cube_mat", 3));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  TSunModel model("sun", false);
  ::testing::internal::CaptureStdout();
  loadActor(model, kvr::fixtures::haze_object_stream("sun", {}));
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(model.mModel, nullptr);
  EXPECT_EQ(currentName(model.mModel, kAnmBtk), "model");
  const Z3DFramePlayer* frame = model.mModel->getAnmFrameCtrl(kAnmBtk);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->mMode, 2);
  model.mScreen[0][0] = model.mScreen[0][1] = 5.0f;  // beyond ±3: not drawn
  TSkyEnv env;
  ASSERT_FALSE(model.visibleForDrawing(env));
  const float expected[] = {2, 4, 6, 8, 0, 2};
  for (float want : expected) {
    model.perform(2, noContext());
    EXPECT_FLOAT_EQ(frame->mFrame, want);
  }
}

// ---- Glow and lens flare ----------------------------------------------------------------------

struct SunFolders {
  SunFolders() {
    kvr::fixtures::ArchiveBuilder b("scene");
    size_t sunDir = 0;
    for (const char* folder : {"sun", "sunset"}) {
      const size_t dir = b.addDirectory(0, folder);
      if (std::string(folder) == "sun") sunDir = dir;
      const std::uint8_t red = std::string(folder) == "sun" ? 200 : 100;
      b.addFile(dir, "glow.bmd", fx::model_file(fx::textured_lit_cube({.material = {red, 0, 0, 255}})));
      b.addFile(dir, "glow.btk", texAnim("cube_mat", 30));
      b.addFile(dir, "glow.brk", tevAnim("cube_mat", 20));
    }
    b.addFile(sunDir, "sun_lensfx.bmd", fx::model_file(fx::textured_lit_cube()));
    archive = std::make_unique<Mounted>(b);
  }
  std::unique_ptr<Mounted> archive;
};

// The glow's model comes from the sun's or the sunset's folder with both its animations looping
// at the game's rate (2 sixtieths a frame at 30 frames a second).
TEST(SunGlowModel, LoadsFromItsFolderWithLoopingAnimations) {
  SunFolders folders;
  ASSERT_TRUE(folders.archive->ok());
  struct Case {
    std::uint8_t sunset;
    std::uint8_t red;
  } cases[] = {{0, 200}, {1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.sunset));
    TSunGlow glow(c.sunset, "glow");
    ASSERT_NE(glow.mModel, nullptr);
    EXPECT_EQ(matColour(glow.mModel).r, c.red);
    for (std::int32_t kind : {kAnmBtk, kAnmBrk}) {
      EXPECT_EQ(currentName(glow.mModel, kind), "glow") << kind;
      const Z3DFramePlayer* frame = glow.mModel->getAnmFrameCtrl(kind);
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->mMode, 2);
      EXPECT_FLOAT_EQ(frame->mRate, 2.0f);
    }
  }
}

// Entry: drawn only while the sun lies within ±1.5 (glow) or ±3 (flare) screens, every material
// colour carrying the current alpha or brightness, cut to an integer; the sunset has no flare.
TEST(SunGlowModel, EntryCarriesAlphaAndFollowsTheScreenBounds) {
  SunFolders folders;
  ASSERT_TRUE(folders.archive->ok());
  TSunModel sun("sun", false);
  TSunGlow glow(0, "glow");
  TSunLensFlare flare("flare");
  ASSERT_NE(glow.mModel, nullptr);
  ASSERT_NE(flare.mModel, nullptr);
  struct Case {
    float sx;
    int glowEntered, flareEntered;
  } cases[] = {{0.0f, 1, 1}, {1.5f, 1, 1}, {1.51f, 0, 1}, {3.0f, 0, 1}, {3.01f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sx);
    sun.mScreen[0][0] = c.sx;
    sun.mScreen[0][1] = 0.0f;
    glow.mAlpha = 200.7f;
    flare.mBrightness = 99.9f;
    {
      DrawBuffers buffers;
      glow.perform(0x200, noContext());
      EXPECT_EQ(buffers.entered() > 0 ? 1 : 0, c.glowEntered);
    }
    {
      DrawBuffers buffers;
      flare.perform(0x200, noContext());
      EXPECT_EQ(buffers.entered() > 0 ? 1 : 0, c.flareEntered);
    }
    if (c.glowEntered != 0) { EXPECT_EQ(matColour(glow.mModel).a, 200); }
    if (c.flareEntered != 0) { EXPECT_EQ(matColour(flare.mModel).a, 99); }
  }
  TSunModel sunset("sunset", true);
  TSunLensFlare none("flare");
  EXPECT_EQ(none.mModel, nullptr) << "no lens flare model for the sunset";
}

// ---- Heat haze --------------------------------------------------------------------------------

struct HazeStage {
  HazeStage() {
    kvr::fixtures::ArchiveBuilder b("scene");
    // Archives hold their names in lower case; lookups fold to it.
    const size_t dir = b.addDirectory(0, "mapobj");
    b.addFile(dir, "haze.bmd", fx::model_file(fx::textured_square({255, 255, 255, 255}, "heat")));
    b.addFile(dir, "haze.btk", texAnim("square_mat", 4));
    archive = std::make_unique<Mounted>(b);
    ::testing::internal::CaptureStdout();
    loadActor(haze, kvr::fixtures::haze_object_stream("haze", kvr::fixtures::name_field32("haze")));
    ::testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<Mounted> archive;
  Shimmer haze{"haze"};
};

// The animation shows the player's frame and then the player steps one frame, looping over the
// 4 frames; every material is flagged and has a texture matrix for the animation to drive.
TEST(ShimmerModel, AnimationFollowsTheFramePlayer) {
  HazeStage stage;
  ASSERT_TRUE(stage.archive->ok());
  Shimmer& haze = stage.haze;
  ASSERT_NE(haze.mModel, nullptr);
  ASSERT_NE(haze.mAnim, nullptr);
  const Z3DModelResource* resource = haze.mModel->mModel;
  for (std::uint16_t m = 0; m < resource->mMaterialCount; ++m) {
    EXPECT_EQ(resource->mMaterials[m]->mUserFlags & 1u, 1u) << m;
    EXPECT_NE(resource->mMaterials[m]->mTexCoordBlock->getTexMatrix(0), nullptr) << m;
  }
  const float shown[] = {0, 1, 2, 3, 0, 1};
  for (float want : shown) {
    haze.movement();
    EXPECT_FLOAT_EQ(haze.mAnim->mFrame, want);
  }
}

// Once the scene is loaded the model's first texture samples the screen copy found by its scene
// name (320 × 224, its pixels where the copy keeps them), and the first material's texture matrix projects through the camera with a last row of
// (0, 0, 0, 1).
TEST(ShimmerModel, SamplesTheScreenCopyThroughTheCameraProjection) {
  HazeStage stage;
  ASSERT_TRUE(stage.archive->ok());
  Shimmer& haze = stage.haze;
  ASSERT_NE(haze.mModel, nullptr);
  const Z3DTextureTable* textures = haze.mModel->mModel->mTextures;
  const std::uint8_t* own = textures->image(0);
  ScreenTexture screen(kNameScreenTexture);
  screen.mTexture = new ZTLTexture(ScreenTexture::kWidth, ScreenTexture::kHeight, ScreenTexture::kFormat);
  TNameRefFactory factory;
  TNameRefFactory* previous = TNameRefFactory::instance();
  TNameRefFactory::setInstance(&factory);
  TViewObjPtrListT elsewhere("another group");
  factory.mRoot = &elsewhere;
  ::testing::internal::CaptureStdout();
  haze.afterLoad();
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("no screen copy"), std::string::npos);
  EXPECT_EQ(textures->image(0), own) << "without the screen copy the haze keeps its texture";
  factory.mRoot = &screen;
  haze.afterLoad();
  TNameRefFactory::setInstance(previous);
  EXPECT_EQ(textures->image(0), static_cast<const std::uint8_t*>(screen.mTexture->mImage));
  // The header every reader loads (the table's own when the copy lies out of an offset's reach).
  EXPECT_EQ(textures->header(0)->width, 320);
  EXPECT_EQ(textures->header(0)->height, 224);
  EXPECT_EQ(textures->header(0)->format, 4);

  Mtx44 projection;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) projection[r][c] = static_cast<float>(r * 4 + c + 1);
  haze.setTexProjection(projection);
  const Z3DTexMatrix* matrix = haze.mModel->mModel->mMaterials[0]->mTexCoordBlock->getTexMatrix(0);
  ASSERT_NE(matrix, nullptr);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(matrix->mInfo.mEffect[r][c], r * 4 + c + 1) << r << c;
  const float last[4] = {0, 0, 0, 1};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(matrix->mInfo.mEffect[3][c], last[c]) << c;
}


// ---- Damaged stages ---------------------------------------------------------------------------

// A file as a damaged disc may hold it: 0 absent, 1 empty, 2 cut to its first 40 bytes, 3 cut in
// half, 4 a model (or table) with no materials at all.
void addDamaged(kvr::fixtures::ArchiveBuilder& b, size_t dir, const char* name, const Bytes& whole, int damage) {
  if (damage == 0) return;
  if (damage == 4) {
    fx::ModelSpec bare = fx::textured_lit_cube();
    bare.hasMaterials = false;
    if (std::string(name).ends_with(".bmt")) bare.type = "bmt3";
    if (!std::string(name).ends_with(".btk") && !std::string(name).ends_with(".brk")) {
      b.addFile(dir, name, fx::model_file(bare));
      return;
    }
  }
  const size_t keep = damage == 1 ? 0 : damage == 2 ? 40 : whole.size() / 2;
  b.addFile(dir, name, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
}

// Every pass a frame may run, with the sun in view; none may touch what failed to load.
void runAllPasses(TViewObj& object) {
  DrawBuffers buffers;
  for (std::uint32_t pass : {1u, 2u, 4u, 0x200u}) object.perform(pass, noContext());
}

// Whichever model or animation file is absent, empty or cut short, each object loads without it,
// says so when the model itself is lost, and runs every pass safely.
TEST(SkyModelsDamaged, MissingEmptyOrCutFilesLeaveEveryObjectSafe) {
  const Bytes cube = fx::model_file(fx::textured_lit_cube());
  const Bytes square = fx::model_file(fx::textured_square({255, 255, 255, 255}, "heat"));
  fx::ModelSpec tableSpec = fx::textured_lit_cube({.material = {10, 20, 30, 40}});
  tableSpec.type = "bmt3";
  const Bytes table = fx::model_file(tableSpec);
  struct Case {
    const char* object;  // sky, sun, glow, flare, haze
    const char* damagedFile;
    bool modelLost;
  } cases[] = {{"sky", "sky.bmd", true},      {"sky", "sky.bmt", false},       {"sky", "sky.btk", false},
               {"sun", "model.bmd", true},    {"sun", "model.btk", false},     {"glow", "glow.bmd", true},
               {"glow", "glow.brk", false},   {"flare", "sun_lensfx.bmd", true}, {"haze", "haze.bmd", true},
               {"haze", "haze.btk", false}};
  for (const Case& c : cases) {
    for (int damage = 0; damage < 5; ++damage) {
      SCOPED_TRACE(testing::Message() << c.damagedFile << " damage " << damage);
      const std::string bad = c.damagedFile;
      kvr::fixtures::ArchiveBuilder b("scene");
      const size_t map = b.addDirectory(b.addDirectory(0, "map"), "map");
      const size_t sun = b.addDirectory(0, "sun");
      const size_t obj = b.addDirectory(0, "mapobj");
      const auto put = [&](size_t dir, const char* name, const Bytes& bytes) {
        if (bad == name) addDamaged(b, dir, name, bytes, damage);
        else b.addFile(dir, name, bytes);
      };
      put(map, "sky.bmd", cube);
      put(map, "sky.bmt", table);
      put(map, "sky.btk", texAnim("cube_mat", 12));
      put(sun, "model.bmd", cube);
      put(sun, "model.btk", texAnim("cube_mat", 10));
      put(sun, "glow.bmd", cube);
      put(sun, "glow.btk", texAnim("cube_mat", 30));
      put(sun, "glow.brk", tevAnim("cube_mat", 20));
      put(sun, "sun_lensfx.bmd", cube);
      put(obj, "haze.bmd", square);
      put(obj, "haze.btk", texAnim("square_mat", 4));
      Mounted archive(b);
      ASSERT_TRUE(archive.ok());
      AreaScope area(1);
      const std::string object = c.object;
      ::testing::internal::CaptureStdout();
      TSunModel sunModel("sun", false);
      sunModel.mScreen[0][0] = sunModel.mScreen[0][1] = 0.0f;  // in view: every pass draws
      std::unique_ptr<TViewObj> made;
      bool lost = false;
      if (object == "sky") {
        auto* sky = new TSky("sky");
        made.reset(sky);
        loadActor(*sky, kvr::fixtures::haze_object_stream("sky", {}));
        lost = sky->mModel == nullptr;
      } else if (object == "sun") {
        loadActor(sunModel, kvr::fixtures::haze_object_stream("sun", {}));
        lost = sunModel.mModel == nullptr;
      } else if (object == "glow") {
        auto* glow = new TSunGlow(0, "glow");
        made.reset(glow);
        lost = glow->mModel == nullptr;
      } else if (object == "flare") {
        auto* flare = new TSunLensFlare("flare");
        made.reset(flare);
        lost = flare->mModel == nullptr;
      } else {
        auto* haze = new Shimmer("haze");
        made.reset(haze);
        loadActor(*haze, kvr::fixtures::haze_object_stream("haze", kvr::fixtures::name_field32("haze")));
        lost = haze->mModel == nullptr;
      }
      const std::string said = ::testing::internal::GetCapturedStdout();
      // Cut in half, a model may still load (its blocks end before the cut).
      if (c.modelLost && damage < 3) {
        EXPECT_TRUE(lost);
        EXPECT_NE(said.find(bad), std::string::npos) << "the lost model is named: " << said;
      }
      if (!c.modelLost) {
        EXPECT_FALSE(lost);
      }
      ::testing::internal::CaptureStdout();
      runAllPasses(made != nullptr ? *made : static_cast<TViewObj&>(sunModel));
      if (auto* haze = dynamic_cast<Shimmer*>(made.get())) {
        for (int i = 0; i < 3; ++i) haze->movement();
      }
      ::testing::internal::GetCapturedStdout();
    }
  }
}

// Names that fill the 64-byte buffer to the last byte are refused with a message, a two-byte
// character straddling the limit included; 63 bytes are the most a name may have.
TEST(SkyModelsDamaged, AnimationNamesAtTheBufferLimit) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(0, "obj");
  b.addFile(dir, "thing.bmd", fx::model_file(fx::textured_lit_cube()));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  auto* data = new TAnmModelData();
  data->load("/scene/obj", nullptr);
  TAnmModel* model = createAnmModel("/scene/obj/thing.bmd", data, 0, 0x10000000);
  ASSERT_NE(model, nullptr);
  struct Case {
    std::string name;
    bool refused;
  } cases[] = {{std::string(63, 'a'), false},
               {std::string(64, 'a'), true},
               {std::string(61, 'a') + "\x83\x41", false},
               {std::string(62, 'a') + "\x83\x41", true},
               {std::string(62, 'a') + "\x83", false},  // a lead byte with nothing after it
               {"\x83", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    ::testing::internal::CaptureStdout();
    startAnimsByName(model, c.name.c_str());
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("too long") != std::string::npos, c.refused) << said;
  }
}

// Alpha and brightness that are no number or beyond range reach the material colour clamped
// (none at 0, above at 255); a sun whose screen place is no number draws neither glow nor flare.
TEST(SkyModelsDamaged, NonFiniteAlphaBrightnessAndScreenPlaces) {
  SunFolders folders;
  ASSERT_TRUE(folders.archive->ok());
  TSunModel sun("sun", false);
  TSunGlow glow(0, "glow");
  TSunLensFlare flare("flare");
  ASSERT_NE(glow.mModel, nullptr);
  ASSERT_NE(flare.mModel, nullptr);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    std::uint8_t alpha;
  } cases[] = {{nan, 0}, {inf, 255}, {-inf, 0}, {1e30f, 255}, {-5.0f, 0}, {254.99f, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    sun.mScreen[0][0] = sun.mScreen[0][1] = 0.0f;
    glow.mAlpha = c.value;
    flare.mBrightness = c.value;
    DrawBuffers buffers;
    glow.perform(0x200, noContext());
    flare.perform(0x200, noContext());
    EXPECT_EQ(matColour(glow.mModel).a, c.alpha);
    EXPECT_EQ(matColour(flare.mModel).a, c.alpha);
  }
  for (float place : {nan, inf, -inf}) {
    SCOPED_TRACE(place);
    sun.mScreen[0][0] = place;
    sun.mScreen[0][1] = 0.0f;
    DrawBuffers buffers;
    glow.perform(0x200, noContext());
    flare.perform(0x200, noContext());
    EXPECT_EQ(buffers.entered(), 0);
  }
}

// A haze whose animation names no material of its model, and a screen copy of another size or
// without pixels: the haze keeps running, sampling whatever copy has pixels at its own size.
TEST(SkyModelsDamaged, HazeWithStrangerAnimationAndScreenCopies) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(0, "mapobj");
  b.addFile(dir, "haze.bmd", fx::model_file(fx::textured_square({255, 255, 255, 255}, "heat")));
  b.addFile(dir, "haze.btk", texAnim("no_such_material", 3));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  Shimmer haze("haze");
  ::testing::internal::CaptureStdout();
  loadActor(haze, kvr::fixtures::haze_object_stream("haze", kvr::fixtures::name_field32("haze")));
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(haze.mModel, nullptr);
  const float shown[] = {0, 1, 2, 0};
  for (float want : shown) {
    haze.movement();
    if (haze.mAnim != nullptr) {
      EXPECT_FLOAT_EQ(haze.mAnim->mFrame, want);
    }
  }
  const Z3DTextureTable* textures = haze.mModel->mModel->mTextures;
  const std::uint8_t* own = textures->image(0);
  ScreenTexture empty(kNameScreenTexture);
  EXPECT_FALSE(haze.sampleScreen(empty));
  EXPECT_EQ(textures->image(0), own);
  ScreenTexture small(kNameScreenTexture);
  small.mTexture = new ZTLTexture(64, 32, ScreenTexture::kFormat);
  EXPECT_TRUE(haze.sampleScreen(small));
  EXPECT_EQ(textures->image(0), static_cast<const std::uint8_t*>(small.mTexture->mImage));
  EXPECT_EQ(textures->header(0)->width, 64);
  EXPECT_EQ(textures->header(0)->height, 32);
}

// Three materials with texture matrices and an animation naming only the middle one: every
// material is still flagged and keeps its matrix; the projection lands on the first; a model without textures says
// it cannot sample the screen copy and keeps running.
TEST(SkyModelsDamaged, HazeWithMoreMaterialsThanAnimationNames) {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t dir = b.addDirectory(0, "mapobj");
  b.addFile(dir, "row.bmd", fx::model_file(fx::material_row(3, {0, 1, 2})));
  b.addFile(dir, "row.btk", texAnim("mat1", 2));
  Mounted archive(b);
  ASSERT_TRUE(archive.ok());
  Shimmer haze("haze");
  ::testing::internal::CaptureStdout();
  loadActor(haze, kvr::fixtures::haze_object_stream("haze", kvr::fixtures::name_field32("row")));
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(haze.mModel, nullptr);
  const Z3DModelResource* resource = haze.mModel->mModel;
  ASSERT_EQ(resource->mMaterialCount, 3u);
  for (std::uint16_t m = 0; m < 3; ++m) {
    EXPECT_EQ(resource->mMaterials[m]->mUserFlags & 1u, 1u) << m;
    ASSERT_NE(resource->mMaterials[m]->mTexCoordBlock, nullptr) << m;
    EXPECT_NE(resource->mMaterials[m]->mTexCoordBlock->getTexMatrix(0), nullptr) << m;
  }
  Mtx44 projection;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) projection[r][c] = 2.0f;
  haze.setTexProjection(projection);
  EXPECT_EQ(resource->mMaterials[0]->mTexCoordBlock->getTexMatrix(0)->mInfo.mEffect[0][0], 2.0f);
  ScreenTexture screen(kNameScreenTexture);
  screen.mTexture = new ZTLTexture(ScreenTexture::kWidth, ScreenTexture::kHeight, ScreenTexture::kFormat);
  EXPECT_FALSE(haze.sampleScreen(screen)) << "a model without textures has none to replace";
  DrawBuffers buffers;
  for (std::uint32_t pass : {1u, 4u, 0x200u}) haze.perform(pass, noContext());
}

}  // namespace
