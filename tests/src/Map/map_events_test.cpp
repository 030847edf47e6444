// Map events on a synthetic stage: terrain joints for the buildings, their collision files in a
// mounted archive, a goop layer whose joints gate the steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Map/Map.h"
#include "Map/Pollution.h"
#include "Map/events/GateEvents.h"
#include "Map/events/MapEvent.h"
#include "Map/events/MapEventSupport.h"
#include "Map/events/WallBlocks.h"
#include "Player/Ruvio.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/NameRefGen.h"
#include "System/StageTables.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DShape.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zscene/ZSGCamera.h"
#include "Zstream/ZSPStream.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/event_writer.h"
#include "tools/fixtures/map/goop_writer.h"
#include "tests/src/Map/map_event_stage.h"

namespace {

using namespace kvr::fixtures;
using Bytes = std::vector<uint8_t>;

using namespace map_event_stage;

KVR_TEST_ROOT_HEAP();

SinkEventData steps(uint32_t first, std::vector<std::pair<uint32_t, uint32_t>> joints) {
  SinkEventData d;
  d.firstBuilding = first;
  d.goopJoints = std::move(joints);
  return d;
}

// ---- Rising buildings --------------------------------------------------------------------------

// Duration 600, no delay or settle: a building of height 500 rises 500/600 a frame for 599 frames
// and is snapped to its rest height when the run ends.
TEST(MapEventSink, ABuildingRisesOverItsFramesAndSnapsToRest) {
  EventStage stage;
  ASSERT_TRUE(stage.mounted);
  auto event = stage.load<TMapEventSinkInPollution>(
      sink_event_block("MapEventSinkInPollution", "event", steps(1, {{0, 1}})));
  ASSERT_EQ(event->mState, TMapEvent::kWaiting);
  EXPECT_TRUE(stage.terrain.hidden(1)) << "a building waits hidden";
  EXPECT_FLOAT_EQ(stage.ground(buildingX(1)), -32767.0f) << "and without collision";
  EXPECT_EQ(stage.goopJoint(1)->mPollutedCount, -1);

  stage.frames(*event, 5);
  EXPECT_EQ(event->mState, TMapEvent::kWaiting) << "a joint never counted (-1) never triggers";

  stage.goopJoint(1)->mPollutedCount = 9;  // below the threshold of 10
  stage.frames(*event, 1);
  ASSERT_EQ(event->mState, TMapEvent::kRunning);
  EXPECT_FALSE(stage.terrain.hidden(1));
  EXPECT_FLOAT_EQ(stage.terrain[1].mTransform.mTranslation[1], -500.0f) << "the first frame does not rise yet";
  EXPECT_NEAR(stage.ground(buildingX(1)), 0.0f, 1e-3f) << "the moving body follows the building";

  stage.frames(*event, 300);  // 300 rises
  EXPECT_NEAR(stage.terrain[1].mTransform.mTranslation[1], -500.0f + 300 * 500.0f / 600.0f, 1e-2f);
  EXPECT_NEAR(stage.ground(buildingX(1)), 250.0f, 1e-2f);

  stage.frames(*event, 299);  // 599 rises in all; the timer is 0
  EXPECT_EQ(event->mState, TMapEvent::kRunning);
  EXPECT_NEAR(stage.terrain[1].mTransform.mTranslation[1], -500.0f / 600.0f, 1e-2f);

  stage.frames(*event, 1);
  EXPECT_EQ(event->mState, TMapEvent::kFinished);
  EXPECT_EQ(stage.terrain[1].mTransform.mTranslation[1], 0.0f) << "snapped";
  EXPECT_FALSE(event->isStepPending(0));
  EXPECT_FLOAT_EQ(stage.ground(buildingX(1)), 500.0f) << "the static body holds the risen building";
  EXPECT_TRUE(event->mMovingBodies[0].isInactive());
}

// The threshold is 10 after construction and 30 in areas 0 and 2; area 0 rises 200 whatever the height.
TEST(MapEventSink, ThresholdAndDistanceByArea) {
  struct Case {
    uint8_t area;
    int32_t count;
    bool triggers;
    float lowered;
  } cases[] = {{1, 9, true, 500}, {1, 10, false, 0}, {2, 29, true, 500}, {2, 30, false, 0},
               {0, 29, true, 200}, {0, 0, true, 200},  {3, 10, false, 0}};
  for (const Case& c : cases) {
    EventStage stage(2, 2, c.area);
    auto event = stage.load<TMapEventSinkInPollution>(
        sink_event_block("MapEventSinkInPollution", "event", steps(1, {{0, 1}})));
    stage.goopJoint(1)->mPollutedCount = c.count;
    stage.frames(*event, 1);
    EXPECT_EQ(event->mState == TMapEvent::kRunning, c.triggers) << int(c.area) << " " << c.count;
    if (c.triggers) { EXPECT_FLOAT_EQ(stage.terrain[1].mTransform.mTranslation[1], -c.lowered) << int(c.area); }
  }
}

// The area's threshold holds for the whole stage: a second event whose data is refused does not
// bring it back to 10 for the first.
TEST(MapEventSink, ARefusedEventKeepsTheAreaThreshold) {
  for (uint8_t area : {0, 2}) {
    EventStage stage(2, 2, area);
    auto event = stage.load<TMapEventSinkInPollution>(
        sink_event_block("MapEventSinkInPollution", "event", steps(1, {{0, 1}})));
    SinkEventData bad = steps(2, {{0, 2}});
    bad.stepCount = 0;
    auto refused = stage.load<TMapEventSinkInPollution>(sink_event_block("MapEventSinkInPollution", "bad", bad));
    ASSERT_EQ(refused->mState, TMapEvent::kFinished);
    stage.goopJoint(1)->mPollutedCount = 29;
    stage.frames(*event, 1);
    EXPECT_EQ(event->mState, TMapEvent::kRunning) << int(area);
  }
}

TEST(MapEventSink, TwoStepsCleanedTogetherRunOneAfterTheOther) {
  EventStage stage;
  auto event = stage.load<TMapEventSinkInPollution>(
      sink_event_block("MapEventSinkInPollution", "event", steps(1, {{0, 1}, {0, 2}})));
  stage.goopJoint(1)->mPollutedCount = 0;
  stage.goopJoint(2)->mPollutedCount = 0;
  stage.frames(*event, 1);
  EXPECT_EQ(event->mCurrentStep, 0);
  EXPECT_TRUE(stage.terrain.hidden(2));
  stage.frames(*event, 600);
  EXPECT_EQ(event->mState, TMapEvent::kWaiting) << "one step remains";
  EXPECT_FALSE(event->isStepPending(0));
  EXPECT_TRUE(event->isStepPending(1));
  stage.frames(*event, 1);
  EXPECT_EQ(event->mCurrentStep, 1);
  stage.frames(*event, 600);
  EXPECT_EQ(event->mState, TMapEvent::kFinished);
  EXPECT_FLOAT_EQ(stage.ground(buildingX(2)), 500.0f);
}

// The goop counts only its first 20 registered joints: a step registered beyond them is said at load
// and never taken as clean.
TEST(MapEventSink, AStepBeyondTheCountedJointsIsRefusedAtLoad) {
  for (int already : {19, 20, 25}) {
    EventStage stage;
    TPollutionJointCounter& counter = stage.goop->mJointCounter;
    std::vector<int32_t> counts(already);
    for (int i = 0; i < already; ++i) counter.add(stage.goopJoint(4), &counts[i]);
    std::string report;
    auto event = stage.load<TMapEventSinkInPollution>(
        sink_event_block("MapEventSinkInPollution", "event", steps(1, {{0, 1}})), &report);
    const bool counted = already < TPollutionJointCounter::kCounted;
    EXPECT_EQ(report.find("step 0's goop joint cannot be counted") != std::string::npos, !counted) << already << report;
    // The count of entry `already` (the step's joint when it was registered) comes back.
    stage.goop->receiveToken(TPollutionJointCounter::kFirstToken + already, 0);
    EXPECT_EQ(stage.goopJoint(1)->mPollutedCount, counted ? 0 : -1) << already;
    stage.goopJoint(1)->mPollutedCount = 0;
    stage.frames(*event, 1);
    EXPECT_EQ(event->mState == TMapEvent::kRunning, counted) << already;
  }
}

TEST(MapEventSink, DamagedDataIsRefusedNamingTheEvent) {
  struct Case {
    const char* what;
    SinkEventData data;
  } cases[] = {
      {"step count (0)", [] { auto d = steps(1, {}); return d; }()},
      {"step count (65)", [] { auto d = steps(1, {{0, 1}}); d.stepCount = 65; return d; }()},
      {"the data ends in step (1)", [] { auto d = steps(1, {{0, 1}}); d.stepCount = 2; return d; }()},
      {"a building that the terrain does not have, joint (5)", steps(4, {{0, 1}, {0, 2}})},
      {"a goop joint that the goop does not have, in step (0)", steps(1, {{1, 1}})},
      {"a goop joint that the goop does not have, in step (1)", steps(1, {{0, 1}, {0, 9}})},
  };
  for (const Case& c : cases) {
    EventStage stage;
    std::string report;
    auto event = stage.load<TMapEventSinkInPollution>(sink_event_block("MapEventSinkInPollution", "event", c.data), &report);
    EXPECT_EQ(event->mState, TMapEvent::kFinished) << c.what;
    EXPECT_NE(report.find(std::string("[map] event: ") + c.what), std::string::npos) << report;
    EXPECT_FALSE(stage.terrain.hidden(1)) << c.what << ": nothing hidden by a refused event";
    stage.frames(*event, 2);
  }
}

// The reset variant swaps the goop joints: the step's joint shows and the next hides until the
// building is up, then the other way round.
TEST(MapEventSink, TheResetVariantSwapsGoopJoints) {
  EventStage stage;
  auto event = stage.load<TMapEventSinkInPollutionReset>(
      sink_event_block("MapEventSinkInPollutionReset", "event", steps(1, {{0, 1}})));
  EXPECT_FALSE(stage.goopTree.hidden(1));
  EXPECT_TRUE(stage.goopTree.hidden(2));
  stage.goopJoint(1)->mPollutedCount = 0;
  stage.terrain[1].mTransform.mTranslation[1] = 30.0f;
  event->completeCleanSteps();
  EXPECT_EQ(event->mState, TMapEvent::kFinished);
  EXPECT_TRUE(stage.goopTree.hidden(1));
  EXPECT_FALSE(stage.goopTree.hidden(2));
  EXPECT_FALSE(stage.terrain.hidden(1));
  EXPECT_EQ(stage.terrain[1].mTransform.mTranslation[1], 30.0f) << "completed at once, where it stands";
  EXPECT_FLOAT_EQ(stage.ground(buildingX(1)), 500.0f);
}

// The shadow variant runs only when started by the script; its step object lies a building's height
// low and rises with it.
TEST(MapEventSink, TheShadowVariantRaisesItsObjectWithTheBuilding) {
  EventStage stage;
  struct Statue : TPositionedObj {
    Statue() : TPositionedObj("statue") {}
    void perform(uint32_t, TGfxContext&) override {}
  };
  static Statue object;
  object.mPosition = {0.0f, 700.0f, 0.0f};
  mapevent::gFindObject = [](const char* name) -> TNameRef* { return std::strcmp(name, "statue") == 0 ? &object : nullptr; };
  SinkEventData data = steps(1, {{0, 1}});
  data.stepObjects = {"statue"};
  auto event = stage.load<TMapEventSinkShadowRuvio>(sink_event_block("MapEventSinkShadowRuvio", "event", data));
  ASSERT_EQ(event->mState, TMapEvent::kWaiting);
  EXPECT_FLOAT_EQ(object.mPosition.y, 200.0f);
  stage.goopJoint(1)->mPollutedCount = 0;
  stage.frames(*event, 3);
  EXPECT_EQ(event->mState, TMapEvent::kWaiting) << "goop does not start it";
  event->startStep(0);
  stage.frames(*event, 601);
  EXPECT_NEAR(object.mPosition.y, 200.0f + 599 * 500.0f / 600.0f, 1e-2f);
  stage.frames(*event, 1);
  EXPECT_EQ(event->mState, TMapEvent::kFinished);
}

// ---- Hotel and gates -----------------------------------------------------------------------------

constexpr char kRedarGateName[] = "\x83\x43\x83\x78\x83\x93\x83\x67\x81\x69\x83\x8A\x83\x52\x83\x51\x81\x5B\x83\x67\x81\x6A";

TFlagStore& flagStore() {
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  return *TFlagStore::instance();
}

// A gate closed while its flag is set opens when it clears: the gate grows from 1/480 of its height
// over 479 frames with its base sinking from about 299 to 0; a gate whose flag was clear at load is
// open at once, with static collision and its goop layer switched off.
TEST(MapGateEvents, GatesOpenByTheirFlags) {
  struct Case {
    const char* name;
    uint32_t flag;
    int joint;
    float x;  // where the gate's building stands
    int layer;  // its goop layer
  } cases[] = {{kRedarGateName, 0x50001, 1, buildingX(1), 0}, {"other gate", 0x50002, 2, buildingX(2), 1}};
  for (const Case& c : cases) {
    for (bool closedAtLoad : {true, false}) {
      SCOPED_TRACE(std::string(c.name == kRedarGateName ? "redar " : "rozuv ") + (closedAtLoad ? "closed" : "open"));
      EventStage stage(2, 2, 1, 2);
      flagStore().setBit(closedAtLoad ? 1 : 0, c.flag);
      SceneBlock block("BrenzoEventRedarGate", c.name);
      event_hero_place(block, {1, 2, 3, 90});
      auto event = stage.load<TBrenzoEventRedarGate>(block);
      Z3DTransformInfo& gate = stage.terrain[c.joint].mTransform;
      if (!closedAtLoad) {
        EXPECT_EQ(event->mState, TMapEvent::kFinished);
        EXPECT_FLOAT_EQ(stage.ground(c.x), 500.0f) << "static collision at once";
        EXPECT_EQ(gate.mScale[1], 1.0f);
        EXPECT_EQ(stage.goop->layer(c.layer)->mPollutedCount, 0) << "its goop layer is switched off";
        EXPECT_EQ(stage.goop->layer(1 - c.layer)->mPollutedCount, -1) << "the other gate's is not";
        continue;
      }
      EXPECT_FLOAT_EQ(gate.mScale[1], 0.008f);
      EXPECT_FLOAT_EQ(gate.mTranslation[1], 295.0f);
      stage.frames(*event, 3);
      EXPECT_EQ(event->mState, TMapEvent::kWaiting) << "waits while the flag is set";
      flagStore().setBit(0, c.flag);
      TRuvio hero;
      gPlayerCurrent = &hero;
      stage.frames(*event, 1);  // trigger, and the first of 720 frames
      gPlayerCurrent = nullptr;
      ASSERT_EQ(event->mState, TMapEvent::kRunning);
      EXPECT_EQ(hero.mPosition.x, 1.0f) << "the hero is put at the event's place";
      EXPECT_EQ(hero.mPosition.z, 3.0f);
      EXPECT_EQ(hero.mFacing, 0x4000);
      EXPECT_EQ(hero.mStatus, TRuvio::kStatusWait);
      EXPECT_FLOAT_EQ(gate.mScale[1], 1.0f / 480.0f);
      EXPECT_TRUE(stage.terrain.hidden(c.joint));
      EXPECT_NE(stage.goop->layer(c.layer)->mFlags & 2, 0) << "its goop fades";
      EXPECT_EQ(stage.goop->layer(1 - c.layer)->mFlags & 2, 0);
      stage.frames(*event, 120);  // the delay: the timer runs down to 600
      EXPECT_FLOAT_EQ(gate.mScale[1], 1.0f / 480.0f);
      stage.frames(*event, 1);
      EXPECT_NEAR(gate.mScale[1], 2.0f / 480.0f, 1e-6f);
      EXPECT_NEAR(gate.mTranslation[1], (1.0f - 2.0f / 480.0f) * 300.0f, 1e-3f);
      stage.frames(*event, 478);  // 479 growing frames in all
      EXPECT_NEAR(gate.mScale[1], 1.0f, 1e-4f);
      EXPECT_NEAR(gate.mTranslation[1], 0.0f, 0.05f);
      stage.frames(*event, 120);
      EXPECT_EQ(event->mState, TMapEvent::kRunning);
      stage.frames(*event, 1);
      EXPECT_EQ(event->mState, TMapEvent::kFinished);
      EXPECT_EQ(gate.mScale[1], 1.0f);
      EXPECT_FLOAT_EQ(stage.ground(c.x), 500.0f);
      EXPECT_TRUE(event->mMovingBody.isInactive());
    }
  }
}

// The statue lies 1800 low until its flag is set, then rises 3 a frame, cleaning the goop around it
// every frame, and stops exactly at its rest height.
TEST(MapGateEvents, TheStatueRisesCleaningGoop) {
  EventStage stage(1, 1);
  struct Statue : TLiveActor {
    Statue() : TLiveActor("bztKing") {}
  };
  static Statue statue;
  statue.mPosition = {100.0f, 2000.0f, 100.0f};
  statue.mLiveFlag = 0;
  mapevent::gFindObject = [](const char* name) -> TNameRef* { return std::strcmp(name, "bztKing") == 0 ? &statue : nullptr; };
  flagStore().setBit(0, 0x10384);
  auto event = stage.load<TBrenzoEventRozereGate>(SceneBlock("BrenzoEventRozereGate", "gate"));
  EXPECT_FLOAT_EQ(statue.mPosition.y, 200.0f);
  EXPECT_NE(statue.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  stage.frames(*event, 2);
  EXPECT_EQ(event->mState, TMapEvent::kWaiting);
  flagStore().setBit(1, 0x10384);
  const int kind = 0;  // the cleaning stamp kind
  stage.frames(*event, 1);
  EXPECT_EQ(statue.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "it appears";
  EXPECT_FLOAT_EQ(statue.mPosition.y, 203.0f);
  EXPECT_EQ(stage.goop->mRenderer.mKinds[kind].mCount, 1) << "a cleaning stamp is queued";
  stage.frames(*event, 10);
  EXPECT_EQ(stage.goop->mRenderer.mKinds[kind].mCount, 11) << "one each frame";
  stage.frames(*event, 588);  // 200 + 599 * 3 = 1997
  EXPECT_FLOAT_EQ(statue.mPosition.y, 1997.0f);
  EXPECT_EQ(event->mState, TMapEvent::kRunning);
  stage.frames(*event, 1);
  EXPECT_FLOAT_EQ(statue.mPosition.y, 2000.0f);
  EXPECT_EQ(event->mState, TMapEvent::kFinished);
}

// The hotel rises 3500 over its camera's length less 480 frames, once it has been requested.
TEST(MapGateEvents, TheHotelRisesOverItsCameraLength) {
  struct Case {
    int32_t cameraFrames;
    int32_t rising;  // frames that raise the hotel
  } cases[] = {{1080, 599}, {481, 0}, {100, 0}};
  for (const Case& c : cases) {
    EventStage stage(1, 1);
    flagStore().setValue(0x50008, 0);
    static TCameraMapTool camera;
    camera.mBlendFrames = c.cameraFrames;
    mapevent::gFindObject = [](const char*) -> TNameRef* { return &camera; };
    SinkEventData data = steps(1, {{0, 1}});
    data.hero = EventHeroPlace{1, 2, 3, 45};
    auto event = stage.load<TMapEventZezozeSink>(sink_event_block("MapEventZezozeSink", "hotel", data));
    ASSERT_EQ(event->mState, TMapEvent::kWaiting);
    EXPECT_FLOAT_EQ(event->mHeroAngle, 45.0f);
    stage.goopJoint(1)->mPollutedCount = 0;
    stage.frames(*event, 2);
    EXPECT_EQ(event->mState, TMapEvent::kWaiting) << "clean goop does not raise the hotel";
    event->request();
    TRuvio hero;
    gPlayerCurrent = &hero;
    stage.frames(*event, 1);
    gPlayerCurrent = nullptr;
    ASSERT_EQ(event->mState, TMapEvent::kRunning) << c.cameraFrames;
    EXPECT_EQ(hero.mPosition.y, 2.0f) << "the hero is put at the event's place";
    EXPECT_EQ(hero.mFacing, 0x2000);
    Z3DTransformInfo& hotel = stage.terrain[1].mTransform;
    EXPECT_FLOAT_EQ(hotel.mTranslation[1], -3500.0f);
    EXPECT_EQ(flagStore().getValue(0x50008), 1);
    const int32_t duration = std::max(c.cameraFrames, 481);
    stage.frames(*event, duration - 1);
    EXPECT_EQ(event->mState, TMapEvent::kRunning);
    if (c.rising > 0) { EXPECT_NEAR(hotel.mTranslation[1], -3500.0f + 3500.0f * c.rising / (duration - 480), 0.1f); }
    stage.frames(*event, 1);
    EXPECT_EQ(event->mState, TMapEvent::kFinished) << c.cameraFrames;
    EXPECT_EQ(hotel.mTranslation[1], 0.0f);
    EXPECT_EQ(event->mRequested, 1);
  }
}

// ---- Moving wall blocks ------------------------------------------------------------------------

// A rock 400 out of the wall waits while its goop layer is uncounted or at 50 texels or more, then
// sinks 3 a frame: still out (at 1) after 133 frames, in the wall after 134.
TEST(MapWallBlocks, ARockSinksFrom400In134Frames) {
  EventStage stage(7, 1, 9, 7);
  stage.terrain[1].mBoxMin.z = -150.0f;  // depth 300: out by 400
  stage.terrain[1].mBoxMax.z = 150.0f;
  TMareEventWallRock event("rocks");
  ::testing::internal::CaptureStdout();
  event.afterLoad();
  ::testing::internal::GetCapturedStdout();
  TMareWallRock& rock = event.mRocks[0];
  float& z = stage.terrain[1].mTransform.mTranslation[2];
  ASSERT_FLOAT_EQ(z, 400.0f);
  EXPECT_FLOAT_EQ(rock.mPosition.y, 250.0f) << "the rock stands at its box's centre";
  TPollutionLayer* layer = stage.goop->layer(0);
  TGfxContext context;
  for (int32_t count : {-1, 50, 1000}) {
    layer->mPollutedCount = count;
    event.perform(kZSGPassControl, context);
    EXPECT_EQ(rock.mRockState, TMareWallRock::kWaiting) << count;
  }
  layer->mPollutedCount = 49;
  event.perform(kZSGPassControl, context);
  ASSERT_EQ(rock.mRockState, TMareWallRock::kSinking);
  EXPECT_EQ(layer->mPollutedCount, 0) << "its goop layer is switched off";
  EXPECT_EQ(event.mRocks[1].mRockState, TMareWallRock::kWaiting) << "each rock watches its own layer";
  for (int frame = 1; frame <= 133; ++frame) {
    stage.mapRoot->perform(kZSGPassControl, context);
    event.perform(kZSGPassControl, context);
  }
  EXPECT_EQ(rock.mRockState, TMareWallRock::kSinking);
  EXPECT_FLOAT_EQ(z, 1.0f);
  EXPECT_FALSE(rock.mMovingBody.isInactive());
  EXPECT_TRUE(rock.mStaticBody.isInactive());
  event.perform(kZSGPassControl, context);
  EXPECT_EQ(rock.mRockState, TMareWallRock::kInWall);
  EXPECT_FLOAT_EQ(z, -2.0f);
  EXPECT_TRUE(rock.mMovingBody.isInactive());
  EXPECT_FLOAT_EQ(stage.ground(buildingX(1)), 500.0f) << "the static body at offset 0";
}

// The three sequences of the table, and the last one run through: blocks push out 1 a frame to their
// limits (the last three toward -X), wait, and return 5 a frame one after the other.
TEST(MapWallBlocks, DentSequenceTableAndRun) {
  struct Row {
    const char* name;
    int blocks, first, wait0;
    float limits[3];  // blocks 0, 4 and the last
  } rows[] = {{"mareEP0", 8, 11, 3600, {400, 400, 400}},
              {"mareEP1", 15, 19, 3600, {400, 400, 400}},
              {"mareEP2", 7, 43, 2400, {900, -400, -200}}};
  EventStage stage(67, 1, 9);
  for (int s = 0; s < 3; ++s) {
    TMareDentWallSequence sequence(s);
    const Row& r = rows[s];
    EXPECT_STREQ(sequence.switchName(), r.name);
    ASSERT_EQ(sequence.mBlockCount, r.blocks);
    EXPECT_EQ(sequence.mFirstBuilding, r.first);
    EXPECT_EQ(sequence.mBlocks[0].mWaitFrames, r.wait0);
    EXPECT_EQ(sequence.mBlocks[r.blocks - 1].mWaitFrames, 120);
    auto limit = [&](int i) { return sequence.mBlocks[i].mDirection == 1 ? sequence.mBlocks[i].mLimit : -sequence.mBlocks[i].mLimit; };
    EXPECT_EQ(limit(0), r.limits[0]) << r.name;
    EXPECT_EQ(limit(4), r.limits[1]) << r.name;
    EXPECT_EQ(limit(r.blocks - 1), r.limits[2]) << r.name;
    EXPECT_FALSE(sequence.start()) << "not set up";
  }

  TMareDentWallSequence sequence(2);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(sequence.setUp());
  ::testing::internal::GetCapturedStdout();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(sequence.mBlocks[i].mJoint->mJoint->mIndex, 43 + i) << "block i's joint";
  EXPECT_FLOAT_EQ(sequence.mBlocks[0].mEffectScale.y, 5.0f);
  EXPECT_FLOAT_EQ(sequence.mBlocks[0].mEffectValue, 2.0f * 5.0f * 2.0f * 0.002f + 1.5f);
  EXPECT_FLOAT_EQ(stage.ground(buildingX(49)), 500.0f) << "blocks rest in the static collision";
  TGfxContext context;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      stage.mapRoot->perform(kZSGPassControl, context);
      sequence.perform(kZSGPassControl, context);
    }
  };
  auto x = [&](int block) { return stage.terrain[43 + block].mTransform.mTranslation[0]; };
  ASSERT_TRUE(sequence.start());
  EXPECT_FALSE(sequence.start()) << "a running sequence does not start again";
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kPushing);
  frames(200);
  EXPECT_FLOAT_EQ(x(6), -200.0f);
  EXPECT_FLOAT_EQ(x(5), -200.0f);
  EXPECT_FLOAT_EQ(x(0), 200.0f);
  EXPECT_FLOAT_EQ(stage.ground(buildingX(49) - 200.0f), 500.0f) << "block 6 rests at its limit";
  frames(1099);
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kPushing);
  frames(1);  // 1300 frames: the longest push is over
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kWaiting);
  const float expected[7] = {900, 1300, 1300, 1300, -400, -300, -200};
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(x(i), expected[i]) << i;
  EXPECT_EQ(sequence.mSeqTimer, 2400);
  frames(2400);
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kWaiting);
  frames(1);
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kReturning);
  frames(180);  // 900 / 5
  EXPECT_FLOAT_EQ(x(0), 0.0f);
  EXPECT_EQ(sequence.mCurrentBlock, 0);
  frames(1);
  EXPECT_EQ(sequence.mCurrentBlock, 1);
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kWaiting);
  EXPECT_EQ(sequence.mSeqTimer, 120);
  // Blocks 1 to 6: each waits 121 frames and returns over limit / 5 + 1 frames.
  frames(121 + 261 + 121 + 261 + 121 + 261 + 121 + 81 + 121 + 61 + 121 + 41);
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kResting);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(x(i), 0.0f) << i;
  EXPECT_FALSE(sequence.start());
  frames(120);
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kResting);
  frames(1);
  EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kIdle);
  EXPECT_TRUE(sequence.start()) << "it can be started again";
}

// The Rozere variant: step 0 rises 1700 over 1320 frames (delay 120, settle 600) once the gate
// keeper is dead, with every goop layer fading meanwhile; step 1 rises 1500 over 600 frames (120 and
// 120) when its goop is clean, whatever the keeper.
TEST(MapEventSink, TheRozereVariantStartsStepZeroByTheGateKeeper) {
  struct Case {
    bool keeperDead;
    int step;
    float lowered, speed;
  } cases[] = {{true, 0, 1700.0f, 1700.0f / 600.0f}, {false, 1, 1500.0f, 1500.0f / 360.0f}};
  for (const Case& c : cases) {
    EventStage stage(3, 3);
    struct Keeper : TLiveActor {
      Keeper() : TLiveActor("keeper") {}
    };
    static Keeper keeper;
    keeper.mLiveFlag = c.keeperDead ? std::uint32_t(TLiveActor::LIVE_DEAD) : 0u;
    mapevent::gFindObject = [](const char* name) -> TNameRef* {
      return std::strcmp(name, "\x83\x51\x81\x5B\x83\x67\x83\x4C\x81\x5B\x83\x70\x81\x5B") == 0 ? &keeper : nullptr;
    };
    SinkEventData data = steps(1, {{0, 1}, {0, 2}});
    data.hero = EventHeroPlace{10, 20, 30, 0};
    auto event = stage.load<TMapEventSinkRozere>(sink_event_block("MapEventSinkRozere", "event", data));
    ASSERT_EQ(event->mState, TMapEvent::kWaiting);
    EXPECT_FLOAT_EQ(event->mHeroPosition.y, 20.0f);
    stage.goopJoint(1)->mPollutedCount = 0;  // step 0's goop alone starts nothing
    stage.goopJoint(2)->mPollutedCount = c.keeperDead ? 1000 : 0;
    stage.frames(*event, 1);
    ASSERT_EQ(event->mState, TMapEvent::kRunning) << c.step;
    EXPECT_EQ(event->mCurrentStep, c.step);
    EXPECT_EQ((stage.goop->layer(0)->mFlags & 2) != 0, c.keeperDead) << "all goop fades for step 0";
    EXPECT_FLOAT_EQ(stage.terrain[1 + c.step].mTransform.mTranslation[1], -c.lowered);
    EXPECT_FLOAT_EQ(event->mRiseSpeed, c.speed);
    stage.frames(*event, c.step == 0 ? 1320 : 600);
    EXPECT_EQ(event->mState, TMapEvent::kWaiting);
    EXPECT_FALSE(event->isStepPending(c.step));
    EXPECT_EQ(stage.goop->layer(0)->mFlags & 2, 0) << "the fading ends with step 0";
  }
}

// ---- Hostile orders and values -----------------------------------------------------------------

// A step that is up stays up: the script raising a done building again, or a hotel whose data holds
// more than its one building, must not sink and raise it a second time.
TEST(MapEventSink, AStepThatIsUpNeverRunsAgain) {
  {
    EventStage stage;
    struct Lifted : TPositionedObj {
      Lifted() : TPositionedObj("lifted") {}
      void perform(uint32_t, TGfxContext&) override {}
    };
    static Lifted object;
    object.mPosition = {0.0f, 700.0f, 0.0f};
    mapevent::gFindObject = [](const char* name) -> TNameRef* { return std::strcmp(name, "lifted") == 0 ? &object : nullptr; };
    SinkEventData data = steps(1, {{0, 1}, {0, 2}});
    data.stepObjects = {"lifted", "none"};
    auto event = stage.load<TMapEventSinkShadowRuvio>(sink_event_block("MapEventSinkShadowRuvio", "event", data));
    ASSERT_EQ(event->mState, TMapEvent::kWaiting);
    event->startStep(0);
    stage.frames(*event, 601);
    ASSERT_EQ(event->mState, TMapEvent::kWaiting) << "step 1 remains";
    const float risen = object.mPosition.y;
    EXPECT_NEAR(risen, 700.0f, 1.0f);
    event->startStep(0);
    EXPECT_EQ(event->mState, TMapEvent::kWaiting) << "a done step is not started";
    stage.frames(*event, 601);
    EXPECT_EQ(object.mPosition.y, risen) << "its object is not lifted twice";
    EXPECT_EQ(stage.terrain[1].mTransform.mTranslation[1], 0.0f);
  }
  {
    EventStage stage(2, 2);
    static TCameraMapTool camera;
    camera.mBlendFrames = 600;
    mapevent::gFindObject = [](const char*) -> TNameRef* { return &camera; };
    SinkEventData data = steps(1, {{0, 1}, {0, 2}});
    data.hero = EventHeroPlace{};
    auto event = stage.load<TMapEventZezozeSink>(sink_event_block("MapEventZezozeSink", "hotel", data));
    ASSERT_EQ(event->mState, TMapEvent::kWaiting);
    event->request();
    stage.frames(*event, 601);
    EXPECT_FALSE(event->isStepPending(0));
    EXPECT_EQ(stage.terrain[1].mTransform.mTranslation[1], 0.0f);
    for (int i = 0; i < 50; ++i) {
      stage.frames(*event, 1);
      ASSERT_NE(event->mState, TMapEvent::kRunning) << "the hotel rises once, frame " << i;
    }
    EXPECT_EQ(stage.terrain[1].mTransform.mTranslation[1], 0.0f);
  }
}

// The stage runs afterLoad on every object, loaded or refused, and may run frames before a
// refused object's set-up: every event bears it, and a refused event leaves the stage as it was.
TEST(MapEventSink, EveryEventBearsRefusalAndOddOrders) {
  const TMapEventKind kinds[] = {kMapEventSinkInPollution, kMapEventSinkInPollutionReset, kMapEventSinkShadowRuvio,
                                 kMapEventZezozeSink,      kMapEventSinkRozere,           kBrenzoEventRozereGate,
                                 kBrenzoEventRedarGate,    kMareEventWallRock};
  for (TMapEventKind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    EventStage stage(2, 2);
    flagStore().setBit(1, 0x10384);
    flagStore().setBit(0, 0x50001);
    flagStore().setBit(0, 0x50002);
    mapevent::gFindObject = [](const char*) -> TNameRef* { return nullptr; };
    std::unique_ptr<TNameRef> event(makeMapEvent(kind, "event"));
    auto* view = dynamic_cast<TViewObj*>(event.get());
    ASSERT_NE(view, nullptr);
    TGfxContext context;
    ::testing::internal::CaptureStdout();
    view->perform(kZSGPassControl, context);  // before any load
    event->afterLoad();                        // set-up without data
    for (int i = 0; i < 3; ++i) view->perform(kZSGPassControl, context);
    ::testing::internal::GetCapturedStdout();
  }
  // A refused mirror-terrain event leaves the mirrored terrain where it is, shown.
  for (bool refused : {false, true}) {
    EventStage stage(2, 2);
    static TJointModelManager* mirror;
    mirror = &stage.mapRoot->mModels;
    mapevent::gFindObject = [](const char* name) -> TNameRef* {
      return std::strcmp(name, "\x8B\xBE\x93\xE0\x92\x6E\x8C\x60") == 0 ? mirror : nullptr;
    };
    SinkEventData data = steps(1, {{0, 1}});
    if (refused) data.stepCount = 0;
    data.hero = EventHeroPlace{};
    auto event = stage.load<TMapEventSinkRozere>(sink_event_block("MapEventSinkRozere", "event", data));
    ::testing::internal::CaptureStdout();
    if (refused) event->afterLoad();  // the stage's set-up reaches refused objects too
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(event->mState == TMapEvent::kFinished, refused);
    EXPECT_EQ(stage.terrain[0].mTransform.mTranslation[1], refused ? 0.0f : -1700.0f) << refused;
    EXPECT_EQ(stage.terrain.hidden(0), !refused) << refused;
  }
}

// A building whose box has no finite height (a damaged model) still runs and ends at its rest
// height, with its joint finite all the way.
TEST(MapEventSink, ABuildingWithoutAFiniteHeightStaysFinite) {
  const float boxes[][2] = {{0.0f, INFINITY}, {0.0f, std::nanf("")}, {-3.0e38f, 3.0e38f}};
  for (const auto& box : boxes) {
    EventStage stage(1, 1);
    stage.terrain[1].mBoxMin.y = box[0];
    stage.terrain[1].mBoxMax.y = box[1];
    auto event = stage.load<TMapEventSinkInPollution>(
        sink_event_block("MapEventSinkInPollution", "event", steps(1, {{0, 1}})));
    stage.goopJoint(1)->mPollutedCount = 0;
    for (int frame = 0; frame < 601; ++frame) {
      stage.frames(*event, 1);
      ASSERT_TRUE(std::isfinite(stage.terrain[1].mTransform.mTranslation[1])) << box[1] << " frame " << frame;
    }
    EXPECT_EQ(event->mState, TMapEvent::kFinished) << box[1];
    EXPECT_EQ(stage.terrain[1].mTransform.mTranslation[1], 0.0f) << box[1];
  }
}

// A value that a movement step cannot change (not finite, or so large that the step is lost in its
// rounding) must not keep a mover, its rumble and its sound going for ever.
TEST(MapGateEvents, TheStatueStopsWhereItsStepIsLost) {
  for (float rest : {2000.0f, 1.0e8f, 3.0e38f}) {
    EventStage stage(1, 1);
    struct Statue : TLiveActor {
      Statue() : TLiveActor("bztKing") {}
    };
    static Statue statue;
    statue.mPosition = {0.0f, rest, 0.0f};
    statue.mLiveFlag = 0;
    mapevent::gFindObject = [](const char* name) -> TNameRef* { return std::strcmp(name, "bztKing") == 0 ? &statue : nullptr; };
    flagStore().setBit(1, 0x10384);
    auto event = stage.load<TBrenzoEventRozereGate>(SceneBlock("BrenzoEventRozereGate", "gate"));
    stage.frames(*event, 601);  // 1800 / 3 rises at most
    EXPECT_EQ(event->mState, TMapEvent::kFinished) << rest;
    EXPECT_EQ(statue.mPosition.y, rest) << rest;
  }
}

TEST(MapWallBlocks, MoversWhoseStepIsLostStillArrive) {
  const float kBad[] = {1.0e9f, std::nanf(""), INFINITY};
  // A rock whose depth the model gives as one of these.
  for (float depth : kBad) {
    EventStage stage(7, 1, 9, 7);
    stage.terrain[1].mBoxMin.z = 0.0f;
    stage.terrain[1].mBoxMax.z = depth;
    TMareEventWallRock event("rocks");
    ::testing::internal::CaptureStdout();
    event.afterLoad();
    ::testing::internal::GetCapturedStdout();
    TMareWallRock& rock = event.mRocks[0];
    stage.goop->layer(0)->mPollutedCount = 0;
    TGfxContext context;
    for (int i = 0; i < 10; ++i) {
      stage.mapRoot->perform(kZSGPassControl, context);
      event.perform(kZSGPassControl, context);
    }
    EXPECT_EQ(rock.mRockState, TMareWallRock::kInWall) << depth;
    const float z = stage.terrain[1].mTransform.mTranslation[2];
    EXPECT_TRUE(std::isfinite(z) && z < 0.0f) << depth << " " << z;
  }
  // A block of the last sequence (pushing toward -X) whose rest translation is one of these.
  for (float start : kBad) {
    EventStage stage(67, 1, 9);
    TMareDentWallSequence sequence(2);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(sequence.setUp());
    ::testing::internal::GetCapturedStdout();
    stage.terrain[49].mTransform.mTranslation[0] = start;  // block 6, limit -200
    ASSERT_TRUE(sequence.start());
    TGfxContext context;
    for (int i = 0; i < 1300; ++i) {
      stage.mapRoot->perform(kZSGPassControl, context);
      sequence.perform(kZSGPassControl, context);
    }
    EXPECT_EQ(sequence.mSeqState, TMareDentWallSequence::kWaiting) << start;
    EXPECT_EQ(stage.terrain[49].mTransform.mTranslation[0], -200.0f) << start;
    // Block 0 (limit +900) moved out of reach while it waits: it still comes home.
    stage.terrain[43].mTransform.mTranslation[0] = std::fabs(start);
    for (int i = 0; i < 2410; ++i) {
      stage.mapRoot->perform(kZSGPassControl, context);
      sequence.perform(kZSGPassControl, context);
    }
    EXPECT_EQ(sequence.mCurrentBlock, 1) << start;
    EXPECT_EQ(stage.terrain[43].mTransform.mTranslation[0], 0.0f) << start;
  }
}

}  // namespace
