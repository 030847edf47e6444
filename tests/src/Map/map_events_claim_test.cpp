// Two map events of one scene over the same building, and the gate-keeper event without its keeper.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Map/events/MapEvent.h"
#include "Map/events/MapEventSupport.h"
#include "Strategic/liveactor/LiveActor.h"
#include "tests/src/Map/map_event_stage.h"
#include "tools/fixtures/map/event_writer.h"

namespace {

using namespace kvr::fixtures;
using namespace map_event_stage;

SinkEventData stepsFrom(uint32_t first, std::vector<std::pair<uint32_t, uint32_t>> joints) {
  SinkEventData d;
  d.firstBuilding = first;
  d.goopJoints = std::move(joints);
  return d;
}

// The second event naming a building the first already moves is refused; one over other buildings
// is not. The shared building is lowered once (by its height, 500) and rises back to its rest.
TEST(MapEventClaims, ASecondEventOverTheSameBuildingIsRefused) {
  struct Case {
    const char* what;
    uint32_t firstBuilding;
    std::vector<std::pair<uint32_t, uint32_t>> joints;
    bool refused;
  };
  const Case cases[] = {
      {"the same building", 1, {{0, 1}}, true},
      {"a range reaching it", 0, {{0, 2}, {0, 1}}, true},
      {"another building", 2, {{0, 2}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventStage stage;
    auto first = stage.load<TMapEventSinkInPollution>(
        sink_event_block("MapEventSinkInPollution", "first", stepsFrom(1, {{0, 1}})));
    ASSERT_EQ(first->mState, TMapEvent::kWaiting);
    std::string report;
    auto second = stage.load<TMapEventSinkInPollution>(
        sink_event_block("MapEventSinkInPollution", "second", stepsFrom(c.firstBuilding, c.joints)), &report);
    EXPECT_EQ(second->mState == TMapEvent::kFinished, c.refused);
    EXPECT_EQ(report.find("another map event") != std::string::npos, c.refused) << report;

    stage.goopJoint(1)->mPollutedCount = 0;
    stage.frames(*first, 1);
    stage.frames(*second, 1);
    ASSERT_EQ(first->mState, TMapEvent::kRunning);
    EXPECT_FLOAT_EQ(stage.terrain[1].mTransform.mTranslation[1], -500.0f) << "lowered once";
    for (int i = 0; i < 601; ++i) {
      stage.frames(*first, 1);
      stage.frames(*second, 1);
    }
    EXPECT_EQ(first->mState, TMapEvent::kFinished);
    EXPECT_EQ(stage.terrain[1].mTransform.mTranslation[1], 0.0f);
    EXPECT_FLOAT_EQ(stage.ground(buildingX(1)), 500.0f);
  }
}

// An event that is gone leaves its buildings to the next one.
TEST(MapEventClaims, ABuildingIsFreeAgainOnceItsEventIsGone) {
  EventStage stage;
  auto first = stage.load<TMapEventSinkInPollution>(
      sink_event_block("MapEventSinkInPollution", "first", stepsFrom(1, {{0, 1}})));
  ASSERT_EQ(first->mState, TMapEvent::kWaiting);
  first.reset();
  auto next = stage.load<TMapEventSinkInPollution>(
      sink_event_block("MapEventSinkInPollution", "next", stepsFrom(1, {{0, 1}})));
  EXPECT_EQ(next->mState, TMapEvent::kWaiting);
}

// Without a gate keeper in the scene, step 0 never starts: said once, at set-up; the other steps
// still run by their goop.
TEST(MapEventClaims, NoGateKeeperIsSaidOnce) {
  for (bool keeperPresent : {false, true}) {
    SCOPED_TRACE(keeperPresent);
    EventStage stage(3, 3);
    struct Keeper : TLiveActor {
      Keeper() : TLiveActor("keeper") {}
    };
    static Keeper keeper;
    keeper.mLiveFlag = TLiveActor::LIVE_DEAD;
    static bool present;
    present = keeperPresent;
    mapevent::gFindObject = [](const char* name) -> TNameRef* {
      return present && std::strcmp(name, "\x83\x51\x81\x5B\x83\x67\x83\x4C\x81\x5B\x83\x70\x81\x5B") == 0 ? &keeper
                                                                                                          : nullptr;
    };
    SinkEventData data = stepsFrom(1, {{0, 1}, {0, 2}});
    data.hero = EventHeroPlace{0, 0, 0, 0};
    std::string report;
    auto event = stage.load<TMapEventSinkRozere>(sink_event_block("MapEventSinkRozere", "event", data), &report);
    ASSERT_EQ(event->mState, TMapEvent::kWaiting);
    EXPECT_EQ(report.find("no gate keeper") != std::string::npos, !keeperPresent) << report;
    ::testing::internal::CaptureStdout();
    stage.frames(*event, 3);
    const std::string later = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(later.find("gate keeper"), std::string::npos) << "said once";
    EXPECT_EQ(event->mState == TMapEvent::kRunning && event->mCurrentStep == 0, keeperPresent);
  }
}

}  // namespace
