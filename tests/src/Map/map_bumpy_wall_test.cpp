// The cliff's bumpy wall: its direction by building number, the slide by water hit to 400 and
// no further with its bodies, the pause during demos, and damaged scene records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Map/events/BumpyWall.h"
#include "System/RuvDirector.h"
#include "tests/src/Map/map_event_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"

namespace {

using namespace map_event_stage;

KVR_TEST_ROOT_HEAP();

// "凸凹壁"
constexpr char kWallName[] = "\x93\xCA\x89\x9A\x95\xC7";

struct Loaded {
  std::unique_ptr<TMareEventBumpyWall> wall;
  std::string report;
};

// The wall from a scene record (less `drop` bytes at its end), then its after-load.
Loaded loadWall(const MapObjRecord& record, int32_t drop = 0) {
  const Bytes bytes = map_obj_block(record).build();
  ZSPMemoryInputStream parent(bytes.data(), static_cast<int32_t>(bytes.size()));
  ZSPMemoryInputStream sub;
  Loaded out{std::make_unique<TMareEventBumpyWall>(kWallName), {}};
  ::testing::internal::CaptureStdout();
  if (TNameRef::readBlockHeader(parent, sub) != nullptr) {
    if (drop > 0) {
      std::vector<uint8_t> body(static_cast<size_t>(sub.remaining()));
      sub.read(body.data(), static_cast<int32_t>(body.size()));
      body.resize(body.size() - static_cast<size_t>(drop));
      ZSPMemoryInputStream shortened(body.data(), static_cast<int32_t>(body.size()));
      out.wall->load(shortened);
    } else {
      out.wall->load(sub);
    }
    out.wall->afterLoad();
  }
  out.report = ::testing::internal::GetCapturedStdout();
  return out;
}

MapObjRecord wallRecord(uint32_t building) {
  MapObjRecord r;
  r.type = "MareEventBumpyWall";
  r.name = "wall";
  r.objName = "MareEventBumpyWall";
  r.place = {100.0f, 200.0f, 300.0f};
  r.building = building;
  return r;
}

void frames(EventStage& stage, TMareEventBumpyWall& wall, int n) {
  TGfxContext context;
  for (int i = 0; i < n; ++i) {
    stage.mapRoot->perform(kZSGPassControl, context);
    wall.perform(kZSGPassControl, context);
  }
}

TEST(MapBumpyWall, DirectionByBuildingNumber) {
  using W = TMareEventBumpyWall;
  const struct {
    uint32_t building;
    uint16_t state;
  } cases[] = {
      {50, W::kMovePlusX},  {58, W::kMovePlusX},  {63, W::kMovePlusX},  {67, W::kMovePlusX},
      {34, W::kMoveMinusX}, {38, W::kMoveMinusX}, {42, W::kMoveMinusX}, {39, W::kMovePlusZ},
      {41, W::kMovePlusZ},  {59, W::kMoveMinusZ}, {62, W::kMoveMinusZ}, {0, W::kMovePlusX},
      {43, W::kMovePlusX},  {99, W::kMovePlusX},  {33, W::kMovePlusX},  {40, W::kMovePlusZ},
  };
  for (const auto& c : cases) EXPECT_EQ(W::moveStateFor(c.building), c.state) << c.building;
}

// Each water hit sets the wall moving; it slides 2 a frame, with its moving body, and stops at
// exactly 400 after 200 frames in its static body, dead and deaf to more water.
TEST(MapBumpyWall, SlidesByWaterTo400AndNoFurther) {
  const struct {
    uint32_t building;
    int axis;
    float sign;
  } cases[] = {{3, 0, 1.0f}, {35, 0, -1.0f}, {40, 2, 1.0f}, {60, 2, -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.building);
    EventStage stage(62, 1, 9);
    ASSERT_TRUE(stage.mounted);
    Loaded loaded = loadWall(wallRecord(c.building));
    TMareEventBumpyWall& wall = *loaded.wall;
    ASSERT_TRUE(wall.ready()) << loaded.report;
    EXPECT_EQ(wall.mState, MapObjBase::kStateAppeared);
    EXPECT_EQ(wall.mBuilding, c.building);
    float& t = stage.terrain[static_cast<int>(c.building)].mTransform.mTranslation[c.axis];
    frames(stage, wall, 5);
    EXPECT_EQ(t, 0.0f) << "it waits for water";
    EXPECT_TRUE(wall.mMovingBody.isInactive());

    EXPECT_TRUE(wall.receiveMessage(nullptr, MapObjBase::kMsgWaterHit));
    EXPECT_EQ(wall.mState, TMareEventBumpyWall::moveStateFor(c.building));
    EXPECT_FALSE(wall.mMovingBody.isInactive());
    EXPECT_TRUE(wall.mStaticBody.isInactive());
    frames(stage, wall, 199);
    EXPECT_FLOAT_EQ(t, c.sign * 398.0f);
    EXPECT_FALSE(wall.mMovingBody.isInactive()) << "still moving";
    const TMapVec at = wall.mMovingBody.mLastPosition;
    EXPECT_FLOAT_EQ(c.axis == 0 ? at.x : at.z, c.sign * 398.0f) << "the moving body follows";
    EXPECT_FLOAT_EQ(c.axis == 0 ? at.z : at.x, 0.0f);
    frames(stage, wall, 1);
    EXPECT_EQ(t, c.sign * 400.0f);
    EXPECT_TRUE(wall.mMovingBody.isInactive());
    EXPECT_FALSE(wall.mStaticBody.isInactive());
    EXPECT_EQ(wall.mState, MapObjBase::kStateDead);
    frames(stage, wall, 10);
    EXPECT_EQ(t, c.sign * 400.0f) << "not past the limit";
    EXPECT_FALSE(wall.receiveMessage(nullptr, MapObjBase::kMsgWaterHit));
    EXPECT_TRUE(wall.mMovingBody.isInactive());
    if (c.axis == 0) {
      // Building files are floors of height 500 around buildingX(n): the static body stands 400 off.
      const float x = buildingX(static_cast<int>(c.building)) + c.sign * 400.0f;
      EXPECT_FLOAT_EQ(stage.ground(x), 500.0f) << "the static body at the limit";
    }
  }
}

TEST(MapBumpyWall, HoldsStillWhileADemoRuns) {
  // The director first: a new one forgets the stage before it.
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  EventStage stage(4, 1, 9);
  Loaded loaded = loadWall(wallRecord(2));
  TMareEventBumpyWall& wall = *loaded.wall;
  ASSERT_TRUE(wall.ready()) << loaded.report;
  float& x = stage.terrain[2].mTransform.mTranslation[0];
  ASSERT_TRUE(wall.hitByWater(nullptr));
  frames(stage, wall, 3);
  EXPECT_FLOAT_EQ(x, 6.0f);
  director->mDemoState = TRuvDirector::kDemoCamera;
  frames(stage, wall, 10);
  EXPECT_FLOAT_EQ(x, 6.0f);
  director->mDemoState = TRuvDirector::kDemoNone;
  frames(stage, wall, 1);
  EXPECT_FLOAT_EQ(x, 8.0f);
}

// A block held still mid-slide by a talk or a demo keeps its collision where it stands: the map
// empties its per-frame lists every frame.
TEST(MapBumpyWall, KeepsItsCollisionWhileHeldStill) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  EventStage stage(4, 1, 9);
  Loaded loaded = loadWall(wallRecord(2));
  TMareEventBumpyWall& wall = *loaded.wall;
  ASSERT_TRUE(wall.ready()) << loaded.report;
  float& x = stage.terrain[2].mTransform.mTranslation[0];
  ASSERT_TRUE(wall.hitByWater(nullptr));
  frames(stage, wall, 50);
  ASSERT_FLOAT_EQ(x, 100.0f);
  const float at = buildingX(2) + 100.0f;
  EXPECT_FLOAT_EQ(stage.ground(at), 500.0f);
  for (std::uint8_t demo : {TRuvDirector::kDemoTalkStart, TRuvDirector::kDemoTalking, TRuvDirector::kDemoCamera,
                            TRuvDirector::kDemoCameraInTalk}) {
    director->mDemoState = demo;
    frames(stage, wall, 3);
    EXPECT_FLOAT_EQ(x, 100.0f) << int(demo);
    EXPECT_FLOAT_EQ(stage.ground(at), 500.0f) << int(demo);
  }
  director->mDemoState = TRuvDirector::kDemoNone;
  frames(stage, wall, 1);
  EXPECT_FLOAT_EQ(x, 102.0f);
  EXPECT_FLOAT_EQ(stage.ground(at + 2.0f), 500.0f);
}

// Water every frame, or two walls on one building, still stop the block exactly at 400 with one
// resting body under it, and no more water moves it.
TEST(MapBumpyWall, RepeatedHitsAndTwinWallsStopAtTheLimit) {
  for (int walls : {1, 2}) {
    SCOPED_TRACE(walls);
    EventStage stage(4, 1, 9);
    Loaded a = loadWall(wallRecord(3));
    Loaded b = loadWall(wallRecord(3));
    ASSERT_TRUE(a.wall->ready() && b.wall->ready());
    float& x = stage.terrain[3].mTransform.mTranslation[0];
    TGfxContext context;
    int frame = 0;
    for (; frame < 400 && x < 400.0f; ++frame) {
      EXPECT_TRUE(a.wall->receiveMessage(nullptr, MapObjBase::kMsgWaterHit)) << frame;
      if (walls == 2) b.wall->receiveMessage(nullptr, MapObjBase::kMsgWaterHit);
      stage.mapRoot->perform(kZSGPassControl, context);
      a.wall->perform(kZSGPassControl, context);
      b.wall->perform(kZSGPassControl, context);
    }
    EXPECT_EQ(x, 400.0f);
    if (walls == 1) { EXPECT_EQ(frame, 200); }
    frames(stage, *a.wall, 5);
    frames(stage, *b.wall, 5);
    EXPECT_EQ(x, 400.0f);
    EXPECT_FALSE(a.wall->receiveMessage(nullptr, MapObjBase::kMsgWaterHit));
    EXPECT_FLOAT_EQ(stage.ground(buildingX(3) + 400.0f), 500.0f);
    EXPECT_TRUE(a.wall->mMovingBody.isInactive());
  }
}

// Records the wall cannot use leave it still, reported under its name.
TEST(MapBumpyWall, DamagedRecordsAreRefused) {
  EventStage stage(4, 1, 9);
  const int32_t nameAndNumber = 2 + static_cast<int32_t>(std::strlen("MareEventBumpyWall")) + 4;
  const struct {
    const char* what;
    uint32_t building;
    int32_t drop;  // bytes cut from the end of the record
    const char* says;
  } cases[] = {
      {"no such building file", 100, 0, "building 100"},
      {"a huge number", 0xFFFFFFFFu, 0, "building 4294967295"},
      {"no terrain joint", 9, 0, "no joint 9"},
      {"no building number", 2, 4, "before the building number"},
      {"half a building number", 2, 2, "before the building number"},
      {"the object name cut", 2, nameAndNumber - 3, "object name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded = loadWall(wallRecord(c.building), c.drop);
    EXPECT_FALSE(loaded.wall->ready());
    EXPECT_NE(loaded.report.find("wall"), std::string::npos) << loaded.report;
    EXPECT_NE(loaded.report.find(c.says), std::string::npos) << loaded.report;
    EXPECT_FALSE(loaded.wall->receiveMessage(nullptr, MapObjBase::kMsgWaterHit));
    EXPECT_EQ(stage.terrain[2].mTransform.mTranslation[0], 0.0f);
  }
}

}  // namespace
