// The airport's switch over a synthetic scene through the game's factory, with and without the
// pool it fills; the airport's sink event on a synthetic stage: it waits for the gatekeeper's
// defeat, not for clean goop, and its start sound by regional behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MapObj/Airport.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/Pool.h"
#include "port/region.h"
#include "tests/src/Map/map_event_stage.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tests/src/Player/player_sounds.h"

namespace airport_test {

using namespace mapobj_test;

constexpr MapObjHitSize kSize[] = {{100.0f, 100.0f, 100.0f, 100.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjData kSwitch = {.name = "AirportSwitch", .actorKind = 0x400002D1,
                                .managerName = mapobj_names::kTerrainManager,
                                .groupName = mapobj_names::kObjectGroup, .hit = &kHit};
constexpr MapObjData kPool = {.name = "AirportPool", .actorKind = 0x400002D2,
                              .managerName = mapobj_names::kTerrainManager,
                              .groupName = mapobj_names::kObjectGroup, .hit = &kHit};

// The switch's animation has ended (it has none): the pool appears, full again, once; the switch
// stays. Without a pool in the scene the switch says so once and does nothing.
TEST(AirportSwitch, TheEndedAnimationFillsThePoolOnce) {
  for (const bool withPool : {true, false}) {
    SCOPED_TRACE(withPool);
    std::vector<Placed> objects = {{"AirportSwitch", "switch", "AirportSwitch", {}}};
    if (withPool) objects.push_back({"AirportPool", "AirportPool", "AirportPool", {500.0f, 0.0f, 0.0f}});
    PlacedStage s(8, {&kSwitch, &kPool}, {}, objects);
    ASSERT_PLACED(s);
    auto* sw = s.find<AirportSwitch>("switch");
    ASSERT_NE(sw, nullptr) << s.stage.mReport;
    auto* pool = s.find<Pool>("AirportPool");
    ASSERT_EQ(pool != nullptr, withPool) << s.stage.mReport;
    EXPECT_EQ(sw->mPool, pool);
    EXPECT_EQ(s.stage.mReport.find("no pool \"AirportPool\"") != std::string::npos, !withPool) << s.stage.mReport;
    if (pool != nullptr) {
      pool->mHeight = 20.0f;
      pool->makeObjDead();
    }
    sw->mState = MapObjGeneral::kStateBreaking;
    Stage::moves(*sw, 1);
    EXPECT_FALSE(sw->isDead()) << "the switch stays";
    EXPECT_EQ(sw->mState, MapObjGeneral::kStateResting);
    if (pool == nullptr) continue;
    EXPECT_FALSE(pool->isDead());
    EXPECT_EQ(pool->mHeight, Pool::kInitialHeight);
    pool->mHeight = 50.0f;
    Stage::moves(*sw, 3);
    EXPECT_EQ(pool->mHeight, 50.0f) << "filled once, not on every later pass";
  }
}

// ---- The sink event -----------------------------------------------------------------------------

struct Keeper : TLiveActor {
  Keeper() : TLiveActor("keeper") {}
};
Keeper gKeeper;

struct Behaviour {
  explicit Behaviour(const char* name) {
    setenv("KVR_PORT_BEHAVIOUR", name, 1);
    port::reset_region_for_test();
    ::testing::internal::CaptureStderr();
    value = port::game_behaviour();
    ::testing::internal::GetCapturedStderr();
  }
  ~Behaviour() {
    unsetenv("KVR_PORT_BEHAVIOUR");
    port::reset_region_for_test();
  }
  std::int32_t value;
};

// While the gatekeeper lives the event never starts, its step's goop clean or not; once it is
// dead step 0 starts with the first goop layer fading, rises 200 over 720 frames (480 and 60), and
// sound 18509 starts in every behaviour but the Japanese. A scene without the gatekeeper says so
// and never starts.
TEST(AirportEventSink, WaitsForTheGatekeeperAndItsSoundByBehaviour) {
  using namespace map_event_stage;
  for (const char* release : {"us", "eu", "jp"}) {
    SCOPED_TRACE(release);
    Behaviour b(release);
    EventStage stage(2, 2);
    ASSERT_TRUE(stage.mounted);
    gKeeper.mLiveFlag = 0;
    mapevent::gFindObject = [](const char* name) -> TNameRef* {
      return std::strcmp(name, AirportEventSink::kGatekeeperName) == 0 ? &gKeeper : nullptr;
    };
    kvr::fixtures::SinkEventData data;
    data.firstBuilding = 1;
    data.goopJoints = {{0, 1}};
    auto event = stage.load<AirportEventSink>(kvr::fixtures::sink_event_block("AirportEventSink", "event", data));
    ASSERT_EQ(event->mState, TMapEvent::kWaiting);
    EXPECT_EQ(event->mGatekeeper, &gKeeper);
    RSound* sound = player_sounds::Reset();
    ASSERT_NE(sound, nullptr);
    stage.goopJoint(1)->mPollutedCount = 0;
    stage.frames(*event, 5);
    EXPECT_EQ(event->mState, TMapEvent::kWaiting) << "clean goop, the keeper alive";
    gKeeper.mLiveFlag = TLiveActor::LIVE_DEAD;
    stage.frames(*event, 1);
    ASSERT_EQ(event->mState, TMapEvent::kRunning);
    EXPECT_EQ(event->mCurrentStep, 0);
    EXPECT_NE(stage.goop->layer(0)->mFlags & 2, 0) << "the first layer fades";
    EXPECT_FLOAT_EQ(stage.terrain[1].mTransform.mTranslation[1], -200.0f);
    EXPECT_FLOAT_EQ(event->mRiseSpeed, 200.0f / (720 - (480 + 60)));
    EXPECT_EQ(player_sounds::Sounds(AirportEventSink::kStartSound), b.value == port::kBehaviourJapan ? 0u : 1u);
  }
  EventStage stage(2, 2);
  mapevent::gFindObject = [](const char*) -> TNameRef* { return nullptr; };
  kvr::fixtures::SinkEventData data;
  data.firstBuilding = 1;
  data.goopJoints = {{0, 1}};
  std::string report;
  auto event = stage.load<AirportEventSink>(kvr::fixtures::sink_event_block("AirportEventSink", "event", data), &report);
  EXPECT_NE(report.find("has no gatekeeper"), std::string::npos) << report;
  stage.goopJoint(1)->mPollutedCount = 0;
  stage.frames(*event, 5);
  EXPECT_EQ(event->mState, TMapEvent::kWaiting);
}

// The stage's first image stamp (the revival graffiti's) is cleared on the step's 301st update,
// when the step length (720) equals the frames left (420) + 300, not before; the end comes on the
// 721st: the step's goop joint is queued black into its layer as an extra model and the stamp is
// cleared again (it was set going here to show it). The other stamp stays.
TEST(AirportEventSink, ClearsTheFirstStampAndDrawsTheStepsGoopJointAtTheEnd) {
  using namespace map_event_stage;
  EventStage stage(2, 2);
  ASSERT_TRUE(stage.mounted);
  gKeeper.mLiveFlag = TLiveActor::LIVE_DEAD;
  mapevent::gFindObject = [](const char* name) -> TNameRef* {
    return std::strcmp(name, AirportEventSink::kGatekeeperName) == 0 ? &gKeeper : nullptr;
  };
  kvr::fixtures::SinkEventData data;
  data.firstBuilding = 1;
  data.goopJoints = {{0, 2}};
  auto event = stage.load<AirportEventSink>(kvr::fixtures::sink_event_block("AirportEventSink", "event", data));
  TPollution& goop = *stage.goop;
  const TPollutionLayer* layer = goop.layer(0);
  ASSERT_EQ(goop.addImageStamp(0, 0, 0, static_cast<std::uint16_t>(layer->mMask.mWidth),
                               static_cast<std::uint16_t>(layer->mMask.mHeight), 30, nullptr),
            0);
  ASSERT_EQ(goop.addImageStamp(0, 0, 0, 1, 1, 30, nullptr), 1);
  const TPollutionDecal* stamps = goop.mRenderer.mDecals;
  ASSERT_NE(stage.goopJoint(2), nullptr);

  stage.frames(*event, 1);
  ASSERT_EQ(event->mState, TMapEvent::kRunning);
  stage.frames(*event, 299);
  EXPECT_EQ(stamps[0].mState, 0) << "300 updates";
  EXPECT_EQ(event->mTimer, 420);
  stage.frames(*event, 1);
  EXPECT_EQ(stamps[0].mState, 1) << "the 301st";
  goop.mRenderer.mDecals[0].mState = 0;
  stage.frames(*event, 419);
  EXPECT_EQ(event->mState, TMapEvent::kRunning);
  EXPECT_EQ(stamps[0].mState, 0) << "cleared once only";
  EXPECT_EQ(goop.mRenderer.mShapeCount, 0);
  stage.frames(*event, 1);
  EXPECT_NE(event->mState, TMapEvent::kRunning);
  EXPECT_EQ(stamps[0].mState, 1);
  EXPECT_EQ(stamps[1].mState, 0);
  ASSERT_EQ(goop.mRenderer.mShapeCount, 1);
  const TPollutionRenderer::ShapeEntry& extra = goop.mRenderer.mShapes[0];
  EXPECT_EQ(extra.mJoint, stage.goopJoint(2));
  EXPECT_EQ(extra.mLayer, 0);
  EXPECT_EQ(extra.mColour, 0) << "black: clean";
  stage.frames(*event, 3);
  EXPECT_EQ(goop.mRenderer.mShapeCount, 1) << "queued once";
}

}  // namespace airport_test
