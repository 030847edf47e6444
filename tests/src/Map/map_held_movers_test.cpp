// Moving blocks of the map held still (demos, talks, the pauses of a gate's run) keep their
// per-frame collision where they stand, entered once a frame, and move on from there.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Map/events/BumpyWall.h"
#include "Map/events/GateEvents.h"
#include "Map/events/WallBlocks.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "tests/src/Map/map_event_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"

namespace {

using namespace map_event_stage;

KVR_TEST_ROOT_HEAP();

bool owns(const TCollisionBody& body, const TCollisionTriangle* t) {
  return t != nullptr && body.triangles() != nullptr && t >= body.triangles() &&
         t < body.triangles() + body.triangleCount();
}

// The ground at (x, z) when one of the body's triangles holds it; the no-ground height otherwise.
float groundOf(const EventStage& stage, const TCollisionBody& body, float x, float z) {
  const TCollisionTriangle* t = nullptr;
  const float h = stage.mapRoot->checkGround(x, 10000.0f, z, &t);
  return owns(body, t) ? h : TMapCollisionGrid::kNoGroundHeight;
}

// Whether some per-frame list of some cell holds one of the body's triangles twice.
bool enteredTwice(const TCollisionBody& body) {
  const TMapCollisionGrid* grid = TMapCollisionGrid::current();
  if (grid == nullptr) return false;
  for (int32_t row = 0; row < grid->rows(); ++row) {
    for (int32_t column = 0; column < grid->columns(); ++column) {
      for (int32_t list = 0; list < 3; ++list) {
        std::vector<const TCollisionTriangle*> seen;
        for (const TMapCollisionNode* n = grid->cellList(column, row, list, true)->mNext; n != nullptr; n = n->mNext) {
          if (!owns(body, n->mTriangle)) continue;
          for (const TCollisionTriangle* s : seen)
            if (s == n->mTriangle) return true;
          seen.push_back(n->mTriangle);
        }
      }
    }
  }
  return false;
}

// One moving block on its stage, set moving: its movement pass, its body, where it stands.
struct Mover {
  Mover(int buildings, int goopJoints, uint8_t area, int layers) : stage(buildings, goopJoints, area, layers) {}
  virtual ~Mover() = default;
  virtual void perform() = 0;
  virtual float along() const = 0;  // the translation it moves
  virtual TMapVec spot() const = 0;  // a point over its floor where it stands
  virtual float floor() const { return 500.0f; }  // the floor's height there
  virtual std::vector<TDynamicCollisionBody*> bodies() = 0;  // the first is the block watched
  EventStage stage;
  TGfxContext context;
};

// Rock 0 of the cliff (building 1, box depth 200: out by 300), its goop washed off: it sinks in Z.
struct Rock : Mover {
  TMareEventWallRock event{"rocks"};
  Rock() : Mover(7, 1, 9, 7) {
    ::testing::internal::CaptureStdout();
    event.afterLoad();
    ::testing::internal::GetCapturedStdout();
    stage.goop->layer(0)->mPollutedCount = 0;
    perform();
  }
  void perform() override {
    stage.mapRoot->perform(kZSGPassControl, context);
    event.perform(kZSGPassControl, context);
  }
  float along() const override { return stage.terrain[1].mTransform.mTranslation[2]; }
  TMapVec spot() const override { return {buildingX(1), 0.0f, along()}; }
  std::vector<TDynamicCollisionBody*> bodies() override { return {&event.mRocks[0].mMovingBody}; }
};

// The third dent-wall sequence (buildings 43 to 49), pushing out, or returning its block 0 (out 900).
struct Dent : Mover {
  TMareDentWallSequence sequence{2};
  explicit Dent(bool returning) : Mover(67, 1, 9, 1) {
    ::testing::internal::CaptureStdout();
    sequence.setUp();
    ::testing::internal::GetCapturedStdout();
    sequence.start();
    if (!returning) return;
    for (int i = 0; i < 1300 + 2400; ++i) perform();
    EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kWaiting);
    perform();
    EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kReturning);
    EXPECT_EQ(along(), 900.0f);
    // The frame its static body leaves, the moving body stands in its place.
    EXPECT_FLOAT_EQ(groundOf(stage, *bodies()[0], buildingX(43) + 900.0f, 0.0f), 500.0f);
  }
  void perform() override {
    stage.mapRoot->perform(kZSGPassControl, context);
    sequence.perform(kZSGPassControl, context);
  }
  float along() const override { return stage.terrain[43].mTransform.mTranslation[0]; }
  TMapVec spot() const override { return {buildingX(43) + along(), 0.0f, 0.0f}; }
  std::vector<TDynamicCollisionBody*> bodies() override {
    std::vector<TDynamicCollisionBody*> out;
    for (int i = 0; i < sequence.mBlockCount; ++i) out.push_back(&sequence.mBlocks[i].mMovingBody);
    return out;
  }
};

// A bumpy wall on building 2 (+X), hit by water.
struct Bumpy : Mover {
  std::unique_ptr<TMareEventBumpyWall> wall;
  Bumpy() : Mover(4, 1, 9, 1) {
    kvr::fixtures::MapObjRecord r;
    r.type = r.objName = "MareEventBumpyWall";
    r.name = "wall";
    r.building = 2;
    const Bytes bytes = kvr::fixtures::map_obj_block(r).build();
    ZSPMemoryInputStream parent(bytes.data(), static_cast<int32_t>(bytes.size()));
    ZSPMemoryInputStream sub;
    wall = std::make_unique<TMareEventBumpyWall>("wall");
    ::testing::internal::CaptureStdout();
    if (TNameRef::readBlockHeader(parent, sub) != nullptr) {
      wall->load(sub);
      wall->afterLoad();
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(wall->hitByWater(nullptr));
  }
  void perform() override {
    stage.mapRoot->perform(kZSGPassControl, context);
    wall->perform(kZSGPassControl, context);
  }
  float along() const override { return stage.terrain[2].mTransform.mTranslation[0]; }
  TMapVec spot() const override { return {buildingX(2) + along(), 0.0f, 0.0f}; }
  std::vector<TDynamicCollisionBody*> bodies() override { return {&wall->mMovingBody}; }
};

// A building rising out of the goop (building 1, height 500: from 500 below, 500/600 a frame).
struct Sink : Mover {
  std::unique_ptr<TMapEventSinkInPollution> event;
  Sink() : Mover(4, 4, 1, 1) {
    SinkEventData d;
    d.firstBuilding = 1;
    d.goopJoints = {{0, 1}};
    event = stage.load<TMapEventSinkInPollution>(sink_event_block("MapEventSinkInPollution", "event", d));
    stage.goopJoint(1)->mPollutedCount = 0;
    perform();
    EXPECT_EQ(event->mState, TMapEvent::kRunning);
  }
  void perform() override { stage.frames(*event, 1); }
  float along() const override { return stage.terrain[1].mTransform.mTranslation[1]; }
  TMapVec spot() const override { return {buildingX(1), 0.0f, 0.0f}; }
  float floor() const override { return 500.0f + along(); }
  std::vector<TDynamicCollisionBody*> bodies() override { return {&event->mMovingBodies[0]}; }
};

// Every demo state of the director, talks included, over every mover: a block that holds still
// keeps its floor under the spot where it stands on each held frame, each triangle in each list
// once, and moves on from there when the demo ends; the returning dent block and a rising building
// do not pause for demos and keep their floor under them as they go.
TEST(MapHeldMovers, KeepTheirCollisionWhereTheyStand) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<Mover>()> make;
    float step;  // per free frame
    bool holds;  // still while a demo runs
  } cases[] = {
      {"wall rock sinking", [] { return std::make_unique<Rock>(); }, -3.0f, true},
      {"dent wall pushing out", [] { return std::make_unique<Dent>(false); }, 1.0f, true},
      {"dent wall returning", [] { return std::make_unique<Dent>(true); }, -5.0f, false},
      {"bumpy wall sliding", [] { return std::make_unique<Bumpy>(); }, 2.0f, true},
      {"building rising", [] { return std::make_unique<Sink>(); }, 500.0f / 600.0f, false},
  };
  const uint8_t demos[] = {TRuvDirector::kDemoTalkStart, TRuvDirector::kDemoTalking, TRuvDirector::kDemoCamera,
                           TRuvDirector::kDemoCameraInTalk};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The director first: a new one forgets the stage before it.
    ::testing::internal::CaptureStdout();
    auto director = std::make_unique<TRuvDirector>();
    ::testing::internal::GetCapturedStdout();
    std::unique_ptr<Mover> mover = c.make();
    for (int i = 0; i < 10; ++i) mover->perform();
    float expected = mover->along();
    for (uint8_t demo : demos) {
      director->mDemoState = demo;
      for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("demo " + std::to_string(demo) + " frame " + std::to_string(frame));
        mover->perform();
        if (!c.holds) expected += c.step;
        ASSERT_EQ(mover->along(), expected);
        const TMapVec at = mover->spot();
        EXPECT_NEAR(groundOf(mover->stage, *mover->bodies()[0], at.x, at.z), mover->floor(), 1e-3f);
        for (TDynamicCollisionBody* body : mover->bodies()) EXPECT_FALSE(enteredTwice(*body));
      }
    }
    director->mDemoState = TRuvDirector::kDemoNone;
    mover->perform();
    EXPECT_EQ(mover->along(), expected + c.step) << "moves on from where it stood";
    const TMapVec at = mover->spot();
    EXPECT_NEAR(groundOf(mover->stage, *mover->bodies()[0], at.x, at.z), mover->floor(), 1e-3f);
  }
}

TFlagStore& flagStore() {
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  return *TFlagStore::instance();
}

// A hub gate grows through 479 of its 720 frames: before (120) and after (120) its body holds still
// at its height, 1/480 of its floor's 500 first and the whole of it at the end, entered once on
// every frame, until the last frame hands over to the static body.
TEST(MapHeldMovers, AGateKeepsItsBodyThroughItsPauses) {
  EventStage stage(2, 2, 1, 2);
  flagStore().setBit(1, 0x50002);
  SceneBlock block("BrenzoEventRedarGate", "gate");
  event_hero_place(block, {0, 0, 0, 0});
  auto event = stage.load<TBrenzoEventRedarGate>(block);
  flagStore().setBit(0, 0x50002);
  const float x = buildingX(2);
  for (int frame = 1; frame <= 721; ++frame) {
    SCOPED_TRACE(frame);
    stage.frames(*event, 1);
    ASSERT_EQ(event->mState, frame <= 720 ? TMapEvent::kRunning : TMapEvent::kFinished);
    if (frame == 721) {
      EXPECT_FLOAT_EQ(stage.ground(x), 500.0f) << "the static body";
      EXPECT_EQ(groundOf(stage, event->mMovingBody, x, 0.0f), TMapCollisionGrid::kNoGroundHeight);
      break;
    }
    const float height = groundOf(stage, event->mMovingBody, x, 0.0f);
    if (frame <= 121) {
      EXPECT_NEAR(height, 500.0f / 480.0f, 1e-3f);
    } else if (frame > 600) {
      EXPECT_NEAR(height, 500.0f, 0.05f);
    } else {
      EXPECT_NEAR(height, 500.0f * static_cast<float>(frame - 120) / 480.0f, 0.05f);
    }
    EXPECT_FALSE(enteredTwice(event->mMovingBody));
  }
  flagStore().setBit(0, 0x50002);
}

}  // namespace
