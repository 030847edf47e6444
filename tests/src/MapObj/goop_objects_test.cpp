// The polluter, the revival graffiti and the view under the sea through the game's factory over
// synthetic scenes, models and goop: the polluter's animations found by its name in lower case and
// its model kept out of the scene, the graffiti's images by layer and their stamps, refused layers,
// the filter shown only under water and never in a demo, and the map making both underwater objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "Map/Pollution.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjWave.h"
#include "MapObj/Polluter.h"
#include "MapObj/UnderwaterFilter.h"
#include "Strategic/AnmModel.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DModelInstance.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/goop_layers.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace goop_objects_test {

using kvr::fixtures::SceneBlock;
using mapobj_test::Stage;
namespace model = kvr::fixtures::model;

constexpr char kCharacter[] = "test goop objects";
constexpr char kRecord[] = "PolluterPakkun";
constexpr char kLower[] = "polluterpakkun";

// The animations of "/common/map", which the map objects' shared animation data lists, and the
// underwater models (the archives hold names in lower case, as the disc's do).
std::unique_ptr<Mounted> commonFiles(bool withFilter) {
  kvr::fixtures::ArchiveBuilder builder("common");
  const size_t map = builder.addDirectory(0, "map");
  builder.addFile(map, std::string(kLower) + ".bck", model::anim_joints({model::JointTracks{}}, 20));
  builder.addFile(map, "PolluterPakkun.bck", model::anim_joints({model::JointTracks{}}, 30));
  builder.addFile(map, std::string(kLower) + ".brk", model::anim_tev_regs({}, {}, 20));
  if (withFilter) {
    builder.addFile(map, "underwaterfilter.bmd", model::model_file(model::flat_joints(1)));
    builder.addFile(map, "underwater.bmd", model::model_file(model::flat_joints(1)));
  }
  return std::make_unique<Mounted>(builder);
}


// The terrain manager (its shared animation data), then the objects; "pollution" images in the map
// folder for the layers given.
struct GoopStage {
  // `ledgeKind`: the triangle kind of the map's ledge at height 300 (256 makes it a water surface).
  GoopStage(const std::vector<SceneBlock>& objects, const std::vector<int>& images = {}, bool underwater = false,
            std::uint16_t ledgeKind = 0)
      : common(commonFiles(underwater)),
        stage(
            [](kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
              archive.addFile(folder, "polluterpakkun.bmd", model::model_file(model::flat_joints(1)));
            },
            [images](kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
              const size_t pollution = archive.addDirectory(folder, "pollution");
              for (int layer : images) {
                char name[32];
                std::snprintf(name, sizeof name, "pollute%02d.bti", layer);
                // A stand-in image: its first byte tells which file was loaded.
                archive.addFile(pollution, name, std::vector<std::uint8_t>(64, static_cast<std::uint8_t>(layer)));
              }
            },
            ledgeKind) {
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock manager("MapObjManager", mapobj_test::kTerrainManager);
    manager.str(kCharacter).u32(32).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character).child(manager).child(SceneBlock("GroupObj", mapobj_test::kObjectGroup).childCount(0));
    for (const SceneBlock& o : objects) root.child(o);
    loaded = common->ok() && stage.mapReady() && stage.load(root) != nullptr;
  }

  std::unique_ptr<Mounted> common;
  Stage stage;
  bool loaded = false;
};

SceneBlock polluterBlock(const std::string& name, const kvr::fixtures::SceneActorPlace& place = {}) {
  kvr::fixtures::MapObjRecord r;
  r.type = "PolluterBase";
  r.name = name;
  r.objName = kRecord;
  r.place = place;
  return kvr::fixtures::map_obj_block(r);
}

struct RevivalEntry {
  std::uint32_t layer, value;
};
SceneBlock revivalBlock(const std::string& name, const std::vector<RevivalEntry>& entries) {
  SceneBlock b("MapObjRevivalPollution", name);
  b.u32(static_cast<std::uint32_t>(entries.size()));
  for (const RevivalEntry& e : entries) b.u32(e.layer).u32(e.value);
  return b;
}

// ---- The polluter ---------------------------------------------------------------------------------

// The record's name has capitals; its joint animation is the lower-case one, not the file of the
// name as written, and the TEV-colour animation of that name is left alone. The model is placed
// from the placement and only ever entered into the goop.
TEST(PolluterBase, FindsItsAnimationsByItsLowerCaseNameAndPaintsOnlyTheGoop) {
  kvr::fixtures::SceneActorPlace place;
  place.x = 100.0f;
  place.y = 20.0f;
  place.z = -50.0f;
  place.ry = 90.0f;
  place.sx = 2.0f;
  GoopStage s({polluterBlock("painter", place)});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* polluter = s.stage.find<PolluterBase>("painter");
  ASSERT_NE(polluter, nullptr) << s.stage.mReport;
  ASSERT_NE(polluter->mModel, nullptr) << s.stage.mReport;
  TAnmModel& m = *polluter->mModel;
  EXPECT_TRUE(m.checkCurAnm(kLower, kAnmBck));
  EXPECT_FALSE(m.checkCurAnm(kRecord, kAnmBck));
  EXPECT_FALSE(m.checkCurAnm(kLower, kAnmBrk)) << "the TEV colours are not the polluter's";
  const Mtx& base = m.mModel->mBaseMatrix;
  EXPECT_FLOAT_EQ(base[0][3], 100.0f);
  EXPECT_FLOAT_EQ(base[1][3], 20.0f);
  EXPECT_FLOAT_EQ(base[2][3], -50.0f);
  EXPECT_NEAR(base[0][2], 1.0f, 1e-3f) << "turned a quarter about y";
  EXPECT_FLOAT_EQ(m.mModel->mScale.x, 2.0f);

  GoopLayers goop(1);
  ASSERT_TRUE(goop.loaded);
  TGfxContext context{};
  polluter->perform(kZSGPassEntry, context);
  EXPECT_EQ(goop.pollution->mRenderer.mModelCount, 0) << "a sea layer takes no models; nothing else is queued";
}

// ---- The revival graffiti ---------------------------------------------------------------------------

TEST(MapObjRevivalPollution, EachEntryLoadsItsLayersImageAndStampsTheWholeLayer) {
  GoopLayers goop(4);
  ASSERT_TRUE(goop.loaded);
  GoopStage s({revivalBlock("graffiti", {{3, 30}, {0, 0}})}, {0, 3});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* graffiti = s.stage.find<MapObjRevivalPollution>("graffiti");
  ASSERT_NE(graffiti, nullptr);
  ASSERT_EQ(graffiti->mEntryCount, 2);
  const MapObjRevivalPollution::Entry& first = graffiti->mEntries[0];
  ASSERT_NE(first.mImage, nullptr) << s.stage.mReport;
  EXPECT_EQ(static_cast<const std::uint8_t*>(first.mImage)[0], 3) << "layer 3 loads image 03";
  EXPECT_EQ(static_cast<const std::uint8_t*>(graffiti->mEntries[1].mImage)[0], 0) << "layer 0 loads image 00";
  EXPECT_EQ(first.mStampIndex, 0);
  EXPECT_EQ(graffiti->mEntries[1].mStampIndex, 1);
  const TPollutionRenderer& r = goop.pollution->mRenderer;
  ASSERT_EQ(r.mDecalCount, 2);
  const TPollutionDecal& d = r.mDecals[0];
  EXPECT_EQ(d.mLayer, 3);
  EXPECT_EQ(d.mX, 0);
  EXPECT_EQ(d.mY, 0);
  EXPECT_EQ(d.mWidth, 8);
  EXPECT_EQ(d.mHeight, 8);
  EXPECT_EQ(d.mPeriod, 30);
  EXPECT_EQ(d.mImage, first.mImage);
}

TEST(MapObjRevivalPollution, EntriesOfLayersTheStageLacksOrWithoutImagesAreRefusedWithAMessage) {
  GoopLayers goop(2);
  ASSERT_TRUE(goop.loaded);
  GoopStage s({revivalBlock("graffiti", {{3, 30}, {1, 5}, {0, 9}})}, {1, 3});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* graffiti = s.stage.find<MapObjRevivalPollution>("graffiti");
  ASSERT_NE(graffiti, nullptr);
  ASSERT_EQ(graffiti->mEntryCount, 3);
  EXPECT_EQ(graffiti->mEntries[0].mStampIndex, -1);
  EXPECT_NE(s.stage.mReport.find("graffiti: entry 0 names goop layer 3, but the stage has 2; that graffiti does not "
                                 "come back"),
            std::string::npos)
      << s.stage.mReport;
  EXPECT_EQ(graffiti->mEntries[1].mStampIndex, 0);
  EXPECT_EQ(graffiti->mEntries[2].mStampIndex, -1);
  EXPECT_NE(s.stage.mReport.find("graffiti: entry 2's image /scene/map/pollution/pollute00.bti is missing"),
            std::string::npos)
      << s.stage.mReport;
  EXPECT_EQ(goop.pollution->mRenderer.mDecalCount, 1);
}

// ---- The view under the sea --------------------------------------------------------------------------

struct Camera {
  explicit Camera(const Vec& at) : camera("camera") {
    gpCamera = &camera;
    camera.mPosition = at;
    camera.mKind = 7;
  }
  ~Camera() { gpCamera = nullptr; }
  CPolarSubCamera camera;
};

std::unique_ptr<TRuvDirector> makeDirector() {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  return director;
}

// Without a sea wave the camera stands above water whenever it is above y 0; at or below 0 it is
// always under.
TEST(UnderwaterFilterModel, ShowsBelowZeroOnlyOutsideDemosAndStaysFixedInCameraSpace) {
  // First: a new director lets the last stage's map objects go.
  auto director = makeDirector();
  GoopStage s({}, {}, true);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  UnderwaterFilterModel filter("filter");
  ASSERT_TRUE(filter.setup());
  filter.mPosition = {0.0f, 0.0f, -30.0f};
  filter.mScale = {2.0f, 3.0f, 1.0f};
  const struct {
    float y;
    std::uint8_t demo;
    std::int32_t kind;
    bool queued;
    bool shown;
    const char* what;
  } cases[] = {
      {-10.0f, TRuvDirector::kDemoNone, 7, false, true, "below 0"},
      {0.0f, TRuvDirector::kDemoNone, 7, false, true, "at 0"},
      {10.0f, TRuvDirector::kDemoNone, 7, false, false, "above dry ground"},
      {-10.0f, TRuvDirector::kDemoCamera, 7, false, false, "a demo"},
      {-10.0f, TRuvDirector::kDemoTalking, 7, false, false, "a talk"},
      {-10.0f, TRuvDirector::kDemoNone, 73, false, false, "a camera animation runs"},
      {-10.0f, TRuvDirector::kDemoNone, 7, true, false, "a camera animation is queued"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Camera camera({5.0f, c.y, 7.0f});
    camera.camera.mKind = c.kind;
    camera.camera.mDemo.mLeft = c.queued ? 100 : 0;
    director->mDemoState = c.demo;
    MTXMakeIdentity(filter.mModel->mModel->mBaseMatrix);
    TGfxContext context{};
    MTXMakeTranslation(context.view, -5.0f, -c.y, -7.0f);
    filter.perform(kZSGPassCalc, context);
    EXPECT_EQ(filter.mShown, c.shown);
    const Mtx& m = filter.mModel->mModel->mBaseMatrix;
    if (c.shown) {
      // inverse(view) x translation x scale: the camera's place plus the actor's offset.
      EXPECT_FLOAT_EQ(m[0][0], 2.0f);
      EXPECT_FLOAT_EQ(m[1][1], 3.0f);
      EXPECT_FLOAT_EQ(m[0][3], 5.0f);
      EXPECT_FLOAT_EQ(m[1][3], c.y);
      EXPECT_FLOAT_EQ(m[2][3], 7.0f - 30.0f);
    } else {
      EXPECT_FLOAT_EQ(m[0][3], 0.0f) << "untouched";
    }
  }
  director->mDemoState = TRuvDirector::kDemoNone;
  EXPECT_TRUE(UnderwaterFilterModel::cameraUnderwater(0.0f, -0.001f, 0.0f));
  EXPECT_FALSE(UnderwaterFilterModel::cameraUnderwater(0.0f, 0.001f, 0.0f));
}

// With the sea wave the surface over the camera decides above y 0: the map's ledge at 300 is a
// water surface over x 1000..1400, dry ground elsewhere.
TEST(UnderwaterFilterModel, AboveZeroTheWaterSurfaceOverTheCameraDecides) {
  auto director = makeDirector();
  GoopStage s({}, {}, true, 256);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  MapObjWave wave("wave");
  UnderwaterFilterModel filter("filter");
  ASSERT_TRUE(filter.setup());
  const struct {
    Vec eye;
    bool shown;
  } cases[] = {
      {{1200.0f, 250.0f, 0.0f}, true},   // under the surface at 300
      {{1200.0f, 299.0f, 0.0f}, true},
      {{1200.0f, 300.0f, 0.0f}, false},  // at the surface: above
      {{1200.0f, 350.0f, 0.0f}, false},
      {{0.0f, 250.0f, 0.0f}, false},     // over dry ground
      {{0.0f, -5.0f, 0.0f}, true},       // below 0, whatever is over it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("camera at " + std::to_string(c.eye.x) + ", " + std::to_string(c.eye.y));
    Camera camera(c.eye);
    TGfxContext context{};
    MTXMakeIdentity(context.view);
    filter.perform(kZSGPassCalc, context);
    EXPECT_EQ(filter.mShown, c.shown);
  }
}

TEST(UnderwaterFilterModel, WithoutItsModelNothingHappens) {
  GoopStage s({});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  ::testing::internal::CaptureStdout();
  UnderwaterFilterModel filter("filter");
  EXPECT_FALSE(filter.setup());
  UnderwaterIndirectModel indirect("indirect");
  EXPECT_FALSE(indirect.setup());
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("filter: /common/map/UnderWaterFilter.bmd does not load; no underwater filter"), std::string::npos)
      << said;
  Camera camera({0.0f, -100.0f, 0.0f});
  TGfxContext context{};
  filter.perform(kZSGPassCalc | kZSGPassEntry, context);
  EXPECT_FALSE(filter.mShown);
}

// The map's groups: a sea area gets the filter and the indirect model in the indirect scene; area 2
// without the island's sea only the indirect model; other areas neither.
TEST(UnderwaterFilterModel, TheMapMakesThemForSeaStagesIntoTheIndirectScene) {
  // 水中カメラフィルタ, 水中カメラインダイレクト
  const std::string filterName = "\x90\x85\x92\x86\x83\x4A\x83\x81\x83\x89\x83\x74\x83\x42\x83\x8B\x83\x5E";
  const std::string indirectName =
      "\x90\x85\x92\x86\x83\x4A\x83\x81\x83\x89\x83\x43\x83\x93\x83\x5F\x83\x43\x83\x8C\x83\x4E\x83\x67";
  const struct {
    std::uint8_t area;
    bool filter, indirect;
  } cases[] = {{3, true, true}, {0, true, true}, {2, false, true}, {7, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area));
    gApplication.mCurArea = c.area;
    gApplication.mCurScenario = 0;
    GoopStage s({SceneBlock("GroupObj", kNameIndirectScene).childCount(0)}, {}, true);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    Stage& stage = s.stage;
    ::testing::internal::CaptureStdout();
    TMap::current()->afterLoad();
    stage.mReport += ::testing::internal::GetCapturedStdout();
    auto* group = stage.find<TViewObjPtrListT>(kNameIndirectScene);
    ASSERT_NE(group, nullptr);
    auto* filter = stage.find<UnderwaterFilterModel>(filterName);
    auto* indirect = stage.find<UnderwaterIndirectModel>(indirectName);
    bool filterIn = false, indirectIn = false;
    for (auto* n = group->mChildren.begin(); n != group->mChildren.end(); n = n->mNext) {
      filterIn |= filter != nullptr && n->mValue == filter;
      indirectIn |= indirect != nullptr && n->mValue == indirect;
    }
    EXPECT_EQ(filterIn, c.filter) << stage.mReport;
    EXPECT_EQ(indirectIn, c.indirect) << stage.mReport;
    if (filter != nullptr) { EXPECT_NE(filter->mModel, nullptr); }
    if (indirect != nullptr) { EXPECT_NE(indirect->mModel, nullptr); }
  }
  gApplication.mCurArea = 0;
}

}  // namespace goop_objects_test
