// What the map adds to its stage after loading, area by area: building collision, the sea's
// objects, the area's own static objects, the dented walls and the mirror's terrain model; and the
// camera's underwater state in play.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Camera/CameraHero.h"
#include "Camera/PolarSubCamera.h"
#include "Map/Map.h"
#include "Map/objects/MapStaticObj.h"
#include "System/Application.h"
#include "System/SceneNames.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGNameRef.h"
#include "Zscene/ZSGViewObj.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/terrain_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace map_afterload {

using Bytes = std::vector<std::uint8_t>;

const bool kSineTable = gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12);

constexpr char kMirrorScene[] = "\x8b\xbe\x83\x56\x81\x5b\x83\x93";  // 鏡シーン

std::int32_t childCount(const TViewObjPtrListT& group) { return static_cast<std::int32_t>(group.mChildren.size()); }

// A stage root holding the three groups the map adds to, the factory's root while it lives.
struct StageGroups {
  StageGroups() {
    mOld = TNameRefFactory::instance();
    TNameRefFactory::setInstance(&factory);
    for (TViewObjPtrListT* g : {&mapGroup, &indirect, &mirror}) root.append(g);
    factory.mRoot = &root;
  }
  ~StageGroups() { TNameRefFactory::setInstance(mOld); }
  TNameRefFactory factory;
  TViewObjPtrListT root{"stage"};
  TViewObjPtrListT mapGroup{kNameMapGroup};
  TViewObjPtrListT indirect{kNameIndirectScene};
  TViewObjPtrListT mirror{kMirrorScene};
  TNameRefFactory* mOld;
};

struct AreaScope {
  AreaScope(std::uint8_t area, std::uint8_t scenario)
      : mArea(gApplication.mCurArea), mScenario(gApplication.mCurScenario) {
    gApplication.mCurArea = area;
    gApplication.mCurScenario = scenario;
  }
  ~AreaScope() {
    gApplication.mCurArea = mArea;
    gApplication.mCurScenario = mScenario;
  }
  std::uint8_t mArea, mScenario;
};

// The stage's archive: the terrain model and seven building files, each a floor at its own height
// (building n at 100 n) so that the grid tells which were entered.
Mounted stageArchive() {
  kvr::fixtures::ArchiveBuilder b("scene");
  const size_t map = b.addDirectory(b.addDirectory(0, "map"), "map");
  b.addFile(map, "map.bmd", kvr::fixtures::model::model_file(kvr::fixtures::map::terrain_model()));
  for (int n = 1; n <= 7; ++n) {
    kvr::fixtures::ColFile floor;
    kvr::fixtures::col_add_floor(floor, 0, -650.0f + 150 * n, -50, -550.0f + 150 * n, 50, 100.0f * n);
    b.addFile(map, "building0" + std::to_string(n) + ".col", kvr::fixtures::col_file(floor));
  }
  return Mounted(b);
}

TEST(MapAfterLoad, WhatEachAreaAdds) {
  struct Case {
    std::uint8_t area, scenario;
    int buildings;      // building bodies 1..n entered
    int farSea;         // "sea" objects made (they join the map group by their kind)
    // Objects added to the indirect scene: with the sea its indirect wave and both underwater
    // objects; area 2 without the sea the underwater indirect model alone.
    int indirect;
    int mapGroupExtra;  // objects the map adds to the map group itself (besides the sea)
    bool mirrorTerrain;
  } cases[] = {
      {1, 0, 2, 1, 3, 0, false},  {1, 5, 0, 1, 3, 0, false}, {1, 9, 0, 1, 3, 0, false},
      {2, 0, 0, 0, 1, 0, false},  {2, 3, 2, 0, 1, 0, false}, {6, 0, 0, 1, 3, 0, false},
      {6, 1, 1, 1, 3, 0, false},  {9, 0, 0, 1, 3, 3, false}, {9, 5, 7, 1, 3, 4, false},
      {9, 2, 7, 1, 3, 3, false},  {8, 0, 0, 0, 0, 1, false}, {13, 0, 0, 1, 3, 0, true},
      {7, 0, 0, 0, 0, 0, false},  {1, 10, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << int(c.area) << " scenario " << int(c.scenario));
    Mounted archive = stageArchive();
    ASSERT_TRUE(archive.ok());
    StageGroups groups;
    AreaScope scope(c.area, c.scenario);
    TMap map("map");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    map.mModels.createTerrain();
    ASSERT_TRUE(map.mGrid.init(2, 2, 256, 1024, 64));
    map.afterLoad();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(map.mBuildingBodyCount, c.buildings);
    for (int n = 1; n <= 7; ++n) {
      const TCollisionTriangle* ground;
      const float h = map.checkGround(-600.0f + 150 * n, 1000.0f, 0.0f, &ground);
      EXPECT_EQ(h == 100.0f * n, n <= c.buildings) << "building " << n;
    }
    int seas = 0;
    for (int i = 0; i < map.mMadeObjectCount; ++i) seas += std::string(map.mMadeObjects[i]->mKind->mName) == "sea";
    EXPECT_EQ(seas, c.farSea);
    EXPECT_EQ(childCount(groups.indirect), c.indirect);
    EXPECT_EQ(childCount(groups.mapGroup), c.farSea + c.mapGroupExtra);
    EXPECT_EQ(map.mMirrorTerrain != nullptr, c.mirrorTerrain);
    EXPECT_EQ(childCount(groups.mirror), c.mirrorTerrain ? 1 : 0);
    if (c.mirrorTerrain) {
      EXPECT_EQ(map.mMirrorTerrain->mInstance->mModel, map.mModels.mModels[0]->mModelData);
    }
  }
}

}  // namespace map_afterload

namespace map_afterload {

// In play the movement pass compares the game camera with the water surface over it: over sea
// ground (kind 256 at height 0) the sound hears "underwater" as the camera dips below 0 and "above"
// as it comes back; over dry ground the surface is the camera's own height, so it stays above; a
// demo, area 16 and the player's flag 0x2 hold the state.
TEST(MapPlay, TheCameraDippingBelowTheWaterTellsTheSound) {
  static std::vector<bool> calls;
  auto* const savedSink = TMap::sUnderwaterSink;
  TMap::sUnderwaterSink = [](bool underwater) { calls.push_back(underwater); };
  kvr::fixtures::ColFile ground;
  kvr::fixtures::col_add_floor(ground, 256, -500, -500, 0, 500, 0.0f);  // sea on x < 0
  kvr::fixtures::col_add_floor(ground, 0, 0, -500, 500, 500, -300.0f);  // a pit of dry ground on x > 0
  Bytes file = kvr::fixtures::col_file(ground);
  CPolarSubCamera camera("camera");
  CPolarSubCamera* const savedCamera = gpCamera;
  gpCamera = &camera;
  TCameraHero hero;
  TCameraHero* const savedHero = gpCameraHero;
  gpCameraHero = &hero;
  struct Frame {
    float x, y;
    std::uint8_t area;
    std::uint32_t heroFlags;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::vector<bool> calls;
  } cases[] = {
      {"dip and rise", {{-100, 50, 1, 0}, {-100, -20, 1, 0}, {-100, -40, 1, 0}, {-100, 10, 1, 0}}, {false, true, false}},
      {"dry pit", {{100, 50, 1, 0}, {100, -100, 1, 0}}, {false}},
      {"area 16", {{-100, 50, 16, 0}, {-100, -20, 16, 0}}, {}},
      {"player flag", {{-100, 50, 1, 0}, {-100, -20, 1, 2}, {-100, -20, 1, 0}}, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    TMap map("map");
    ASSERT_TRUE(map.mGrid.init(2, 2, 64, 256, 16));
    TFixedCollisionBody body;
    body.initFromData(file.data(), static_cast<std::uint32_t>(file.size()), "pit.col", 0, nullptr);
    TGfxContext context;
    for (const Frame& f : c.frames) {
      AreaScope scope(f.area, 1);
      hero.mStateFlags = f.heroFlags;
      camera.mPosition = {f.x, f.y, 0.0f};
      map.perform(kZSGPassControl, context);
    }
    EXPECT_EQ(calls, c.calls);
  }
  gpCamera = savedCamera;
  gpCameraHero = savedHero;
  TMap::sUnderwaterSink = savedSink;
}

}  // namespace map_afterload

#include "Camera/CubeVolume.h"
#include "System/NameRefGen.h"
#include "tools/fixtures/scene/cube_writer.h"

namespace map_afterload {

// A stream volume moves the player by its strength / 100 along its own z axis, turned by its
// rotation; with a kind value of 1 or less only a player in water is pushed. Outside every stream
// volume nothing moves.
TEST(MapPlay, StreamVolumesMoveOrPushThePlayer) {
  static std::vector<TMapVec> moved, pushed;
  moved.clear();
  pushed.clear();
  auto* const savedMove = TMapModelSets::sMovePlayerBy;
  auto* const savedPush = TMapModelSets::sPushPlayerIfInWater;
  TMapModelSets::sMovePlayerBy = [](const TMapVec& v) { moved.push_back(v); };
  TMapModelSets::sPushPlayerIfInWater = [](const TMapVec& v) { pushed.push_back(v); };
  kvr::fixtures::CubeFields river;  // 1000 units wide around the origin, turned 90 degrees about y
  river.size[0] = river.size[1] = river.size[2] = 10;
  river.position[1] = -500;
  river.rotation[1] = 90;
  river.value = 3;
  kvr::fixtures::CubeFields pool = river;  // at x 3000, unturned, kind value 1
  pool.position[0] = 3000;
  pool.rotation[1] = 0;
  pool.value = 1;
  const std::vector<std::uint8_t> bytes =
      kvr::fixtures::SceneBlock("NameRefGrp", "stage")
          .child(kvr::fixtures::cube_table(kCubeTableStream, {kvr::fixtures::cube_stream("river", river, 0, 500),
                                                              kvr::fixtures::cube_stream("pool", pool, 0, 200)}))
          .child(kvr::fixtures::cube_set("CubeStream"))
          .build();
  TRuvNameRefGen factory;
  TNameRefFactory::setInstance(&factory);
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  ::testing::internal::CaptureStdout();
  TNameRef* root = factory.loadRoot(stream);
  if (root != nullptr) root->afterLoad();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(gCubeSets[kCubeStream], nullptr);

  TMap map("map");
  ASSERT_TRUE(map.mGrid.init(8, 8, 64, 256, 16));
  TMapVec offset;
  for (const TMapVec& at : {TMapVec{0, 0, 0}, TMapVec{3000, 0, 0}, TMapVec{-2000, 0, 0}}) map.mModelSets.update(at, &offset);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_NEAR(moved[0].x, 5.0f, 1e-3f);
  EXPECT_NEAR(moved[0].y, 0.0f, 1e-3f);
  EXPECT_NEAR(moved[0].z, 0.0f, 1e-3f);
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_NEAR(pushed[0].z, 2.0f, 1e-3f);
  EXPECT_NEAR(pushed[0].x, 0.0f, 1e-3f);

  factory.mRoot = nullptr;
  TNameRefFactory::setInstance(nullptr);
  for (TCubeVolumeSet*& set : gCubeSets) set = nullptr;
  TMapModelSets::sMovePlayerBy = savedMove;
  TMapModelSets::sPushPlayerIfInWater = savedPush;
}

}  // namespace map_afterload

namespace map_afterload {

// Area 7: the floor volume the player is in chooses the model set; outside every floor the set
// becomes 3, except in scenario 0, where it stays. Other areas leave the set alone.
TEST(MapPlay, AreaSevenFloorsChooseTheModelSet) {
  TCubeIndexedSet floors("floors", "table");
  TCubeVolumeSet* const saved = gCubeSets[kCubeArea];
  gCubeSets[kCubeArea] = &floors;
  struct Case {
    std::uint8_t area, scenario;
    std::int32_t floor, before, after;
  } cases[] = {{7, 1, 2, 0, 2}, {7, 1, -1, 1, 3}, {7, 0, -1, 1, 1}, {7, 0, 0, 1, 0}, {6, 1, 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.area) << " " << int(c.scenario) << " " << c.floor);
    AreaScope scope(c.area, c.scenario);
    TMap map("map");
    ASSERT_TRUE(map.mGrid.init(2, 2, 16, 64, 16));
    map.mModelSets.mCurrent = c.before;
    floors.mCurrent = c.floor;
    TGfxContext context;
    map.perform(kZSGPassControl, context);
    EXPECT_EQ(map.mModelSets.mCurrent, c.after);
  }
  gCubeSets[kCubeArea] = saved;
}

}  // namespace map_afterload
