// Shines over a synthetic stage with the real player: the appearance flight and its timings, the
// straight rise and the rise speed it leaves behind, the scene fields, the empty model, the quick
// shine's wait for the camera, the touch and the player's answer, the state trace and the event
// scripts' shine builtins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Camera/PolarSubCamera.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/Shine.h"
#include "Strategic/gxstate/LightManager.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/script/SpcScript.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "port/boss_bots.h"
#include "port/retrace.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace shine_test {

using namespace mapobj_test;
using kvr::fixtures::ScriptAsm;

// "シャイン（マニ屋用）", "シャイン（いきなり出現）カメラ", "木箱ゲーム用シャイン１", "木箱ゲーム用シャイン２",
// "木箱ゲーム用シャインカメラ".
const std::string kShopShine = "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x83\x7D\x83\x6A\x89\xAE\x97\x70\x81\x6A";
const std::string kQuickCamera =
    "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x82\xA2\x82\xAB\x82\xC8\x82\xE8\x8F\x6F\x8C\xBB\x81\x6A\x83\x4A\x83\x81"
    "\x83\x89";
const std::string kWoodBoxShine1 = "\x96\xD8\x94\xA0\x83\x51\x81\x5B\x83\x80\x97\x70\x83\x56\x83\x83\x83\x43\x83\x93\x82\x50";
const std::string kWoodBoxShine2 = "\x96\xD8\x94\xA0\x83\x51\x81\x5B\x83\x80\x97\x70\x83\x56\x83\x83\x83\x43\x83\x93\x82\x51";
const std::string kWoodBoxCamera =
    "\x96\xD8\x94\xA0\x83\x51\x81\x5B\x83\x80\x97\x70\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";

struct ShineRecord {
  std::string name = "shine_a";
  std::string appearance = "hidden";
  std::int32_t number = -1;
  std::int32_t camera = 0;
  Vec at = {0.0f, 0.0f, 0.0f};
  // Bytes of the shine's own fields kept (all when negative): a record cut short.
  int keep = -1;
};

TFlagStore& flags() {
  if (TFlagStore::instance() == nullptr) TFlagStore::create(nullptr);
  return *TFlagStore::instance();
}

// A stage with the shines' manager and group, the item manager and the given shines; a director
// of its own (made first: it forgets the stage objects of an earlier stage) and a flag store with
// only the `collected` shine numbers taken.
struct ShineStage {
  explicit ShineStage(const std::vector<ShineRecord>& shines, bool withMap = false,
                      const std::vector<std::int32_t>& collected = {})
      : director(std::make_unique<TRuvDirector>()), stage(withMap) {
    // The stage has no model files: the loader names each model it misses on the error stream.
    ::testing::internal::CaptureStderr();
    flags().resetAll();
    for (const std::int32_t n : collected) flags().setShine(n);
    Shine::sRiseSpeed = 1.0f;
    SceneBlock root("GroupObj", "root");
    root.child(managerBlock("MapObjManager", kTerrainManager, 16, 3000.0f, 500.0f))
        .child(managerBlock("MapObjBaseManager", mapobj_names::kShineManager, 64, 3000.0f, 500.0f))
        .child(managerBlock("ItemManager", mapobj_names::kItemManager, 64, 3000.0f, 500.0f))
        .child(SceneBlock("GroupObj", kObjectGroup).childCount(0))
        .child(SceneBlock("GroupObj", mapobj_names::kItemGroup).childCount(0));
    for (const ShineRecord& s : shines) {
      kvr::fixtures::MapObjRecord r;
      r.type = "Shine";
      r.name = s.name;
      r.objName = "shine";
      r.place = {s.at.x, s.at.y, s.at.z};
      r.extra = kvr::fixtures::shine_fields(s.appearance, s.number, s.camera);
      if (s.keep >= 0) r.extra.resize(static_cast<std::size_t>(s.keep));
      root.child(kvr::fixtures::map_obj_block(r));
    }
    loaded = stage.load(root) != nullptr;
    models = ::testing::internal::GetCapturedStderr();
  }
  ~ShineStage() { gpCamera = nullptr; }
  Shine* shine(const std::string& name = "shine_a") { return stage.find<Shine>(name); }

  std::unique_ptr<TRuvDirector> director;
  Stage stage;
  bool loaded = false;
  std::string models;
};

// Another file of a merged test program may have its own.
#undef ASSERT_LOADED
#define ASSERT_LOADED(s) ASSERT_TRUE((s).loaded) << (s).stage.mReport

// The states a shine passes through, each with the number of movement passes it was left in.
std::vector<std::pair<std::uint16_t, int>> runStates(Shine& shine, int passes) {
  std::vector<std::pair<std::uint16_t, int>> runs;
  for (int i = 0; i < passes; ++i) {
    Stage::moves(shine, 1);
    if (runs.empty() || runs.back().first != shine.mState) runs.push_back({shine.mState, 0});
    ++runs.back().second;
  }
  return runs;
}

// ---- The flight ----------------------------------------------------------------------------------

// 600 passes with no pause, 240 of rise and 240 of settling leave 120 for the flight, whose arc
// peaks halfway (arc angle 90) at half of the horizontal distance plus the climb.
TEST(Shine, AFlightOf600PassesPausesRisesFliesSettlesAndWaits) {
  ShineStage s({{.at = {1000.0f, 500.0f, 0.0f}}});
  ASSERT_LOADED(s);
  ASSERT_NE(gpItemManager, nullptr);
  Shine* shine = s.shine();
  ASSERT_NE(shine, nullptr) << s.stage.mReport;
  EXPECT_TRUE(shine->isDead()) << "hidden until made to appear";
  EXPECT_EQ(gpItemManager->makeShineAppearAt("no such shine", 600, 0.0f, 0.0f, 0.0f, 0, 240, 240), nullptr);
  EXPECT_EQ(gpItemManager->makeShineAppearWithDemo("no such shine", "cam", 0.0f, 0.0f, 0.0f), nullptr);
  EXPECT_EQ(gpItemManager->makeShineAppearWithDemoOffset("no such shine", "cam", 0.0f, 0.0f, 0.0f), nullptr);
  EXPECT_FALSE(s.director->demoQueued());
  ASSERT_EQ(gpItemManager->makeShineAppearAt("shine_a", 600, 0.0f, 0.0f, 0.0f, 0, 240, 240), shine);
  EXPECT_EQ(shine->mState, Shine::kStatePause);
  EXPECT_EQ(shine->mFlightFrames, 120);
  EXPECT_TRUE(flags().getBit(Shine::kAppearFlag));
  EXPECT_FALSE(shine->isTouchable());
  // From y 0 it rises 240 at 1.0 a pass and flies from y 240: 1000 across and 260 up.
  EXPECT_FLOAT_EQ(shine->mArcBase, 1260.0f);
  EXPECT_FLOAT_EQ(shine->mArcHeight, 630.0f);

  Stage::moves(*shine, 240);
  EXPECT_EQ(shine->mState, Shine::kStateRise);
  EXPECT_FLOAT_EQ(shine->mPosition.y, 239.0f) << "the pause's pass takes no step";
  Stage::moves(*shine, 1);
  ASSERT_EQ(shine->mState, Shine::kStateFlight);
  EXPECT_FLOAT_EQ(shine->mFlightStartY, 240.0f);
  float highest = 0.0f;
  int flightSteps = 0;
  for (int step = 1; step <= 120; ++step) {
    const float x = shine->mPosition.x;
    Stage::moves(*shine, 1);
    if (shine->mPosition.x != x) ++flightSteps;
    highest = std::fmax(highest, shine->mPosition.y);
    if (step == 60) {
      EXPECT_FLOAT_EQ(shine->mArcAngle, 90.0f);
      EXPECT_NEAR(shine->mPosition.x, 500.0f, 0.01f);
      // The peak: the arc height over the flight's start plus half of the climb.
      EXPECT_NEAR(shine->mPosition.y, 630.0f + 240.0f + 130.0f, 0.01f);
    }
  }
  EXPECT_EQ(flightSteps, 120);
  EXPECT_GT(highest, 1000.0f) << "the climb moves the highest point past the arc's peak";
  EXPECT_EQ(shine->mState, Shine::kStateSettle);
  EXPECT_NEAR(shine->mPosition.x, 1000.0f, 0.01f);
  EXPECT_NEAR(shine->mPosition.y, 500.0f, 0.01f);
  EXPECT_FLOAT_EQ(shine->mSpinSpeed, 7.0f);
  const auto runs = runStates(*shine, 300);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::pair<std::uint16_t, int>{Shine::kStateSettle, 239}));
  EXPECT_EQ(runs[1].first, Shine::kStateReady);
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_TRUE(shine->isTouchable()) << "ready to be taken";
  EXPECT_FLOAT_EQ(shine->mSpinSpeed, 2.0f);
  EXPECT_NEAR(shine->mPosition.y, 500.0f, 0.01f);
}

// The states of the whole flight, in order, with their lengths.
TEST(Shine, TheFlightsStatesComeInOrder) {
  ShineStage s({{.at = {-300.0f, 100.0f, 400.0f}}});
  ASSERT_LOADED(s);
  Shine* shine = s.shine();
  ASSERT_NE(shine, nullptr);
  shine->mPosition = {0.0f, 0.0f, 0.0f};
  shine->startAppearing(600, 0, 240, 240);
  const std::vector<std::pair<std::uint16_t, int>> expected = {
      {Shine::kStateRise, 240}, {Shine::kStateFlight, 120}, {Shine::kStateSettle, 240}, {Shine::kStateReady, 100}};
  EXPECT_EQ(runStates(*shine, 700), expected) << "11 lasts the one pass of a zero pause";
}

// Timings that leave the flight no passes (or fewer than none) get a flight of one pass: the shine
// still arrives home, and nothing divides by zero.
TEST(Shine, AFlightLeftWithoutPassesGetsOne) {
  struct Case {
    std::int32_t total;
    std::int32_t frames;
  } cases[] = {{600, 120}, {481, 1}, {480, 1}, {100, 1}, {-5, 1}, {-2147483647 - 1, 1}};
  for (const Case& c : cases) {
    ShineStage s({{.at = {200.0f, 50.0f, -100.0f}}});
    ASSERT_LOADED(s);
    Shine* shine = s.shine();
    ASSERT_NE(shine, nullptr);
    shine->mPosition = {0.0f, 0.0f, 0.0f};
    shine->startAppearing(c.total, 0, 240, 240);
    EXPECT_EQ(shine->mFlightFrames, c.frames) << c.total;
    int flight = 0;
    for (int pass = 0; pass < 1000 && shine->mState != Shine::kStateReady; ++pass) {
      Stage::moves(*shine, 1);
      if (shine->mState == Shine::kStateFlight) ++flight;
      ASSERT_TRUE(std::isfinite(shine->mPosition.x) && std::isfinite(shine->mPosition.y)) << c.total;
    }
    EXPECT_EQ(shine->mState, Shine::kStateReady) << c.total;
    EXPECT_EQ(flight, c.frames) << c.total;
    EXPECT_NEAR(shine->mPosition.x, 200.0f, 0.01f) << c.total;
    EXPECT_NEAR(shine->mPosition.y, 50.0f, 0.01f) << c.total;
    EXPECT_NEAR(shine->mPosition.z, -100.0f, 0.01f) << c.total;
  }
}

// The straight rise climbs 2.0 a pass, turns and sinks back where it started. It leaves the rise
// speed at 2.0 for the rest of the run, so a later flight rises 2.0 a pass too: kept as intended.
TEST(Shine, AfterAStraightRiseEveryRiseClimbsTwoAPassAsIntended) {
  ShineStage s({{.name = "riser", .at = {0.0f, 100.0f, 0.0f}}, {.name = "flier", .at = {500.0f, 800.0f, 0.0f}}});
  ASSERT_LOADED(s);
  Shine* riser = s.shine("riser");
  Shine* flier = s.shine("flier");
  ASSERT_NE(riser, nullptr);
  ASSERT_NE(flier, nullptr);
  EXPECT_FLOAT_EQ(Shine::sRiseSpeed, 1.0f);
  riser->startRising(30);
  EXPECT_EQ(riser->mAppearKind, Shine::kAppearStraight);
  const std::vector<std::pair<std::uint16_t, int>> expected = {{Shine::kStatePause, 59},
                                                               {Shine::kStateRise, 30},
                                                               {Shine::kStateSink, 30},
                                                               {Shine::kStateSettle, 60},
                                                               {Shine::kStateReady, 21}};
  float highest = 0.0f;
  std::vector<std::pair<std::uint16_t, int>> runs;
  for (int i = 0; i < 200; ++i) {
    Stage::moves(*riser, 1);
    highest = std::fmax(highest, riser->mPosition.y);
    if (runs.empty() || runs.back().first != riser->mState) runs.push_back({riser->mState, 0});
    ++runs.back().second;
  }
  EXPECT_EQ(runs, expected);
  EXPECT_FLOAT_EQ(highest, 160.0f);
  EXPECT_FLOAT_EQ(riser->mPosition.y, 100.0f) << "back where it rose from";
  EXPECT_FLOAT_EQ(Shine::sRiseSpeed, 2.0f);

  flier->mPosition = {0.0f, 0.0f, 0.0f};
  flier->startAppearing(600, 0, 240, 240);
  Stage::moves(*flier, 1);
  ASSERT_EQ(flier->mState, Shine::kStateRise);
  for (int pass = 0; pass < 5; ++pass) {
    const float y = flier->mPosition.y;
    Stage::moves(*flier, 1);
    EXPECT_FLOAT_EQ(flier->mPosition.y - y, 2.0f) << pass;
  }
  Stage::moves(*flier, 235);
  EXPECT_EQ(flier->mState, Shine::kStateFlight);
  EXPECT_FLOAT_EQ(flier->mFlightStartY, 480.0f);
}

// ---- Scene fields and the model --------------------------------------------------------------------

TEST(Shine, SceneFieldsChooseTheAppearanceTheNumberAndTheGetCamera) {
  struct Case {
    const char* appearance;
    std::int32_t number, camera;
    std::int32_t kind;
    std::uint16_t state;
    std::uint32_t index;
    std::uint8_t inside;
  } cases[] = {
      {"normal", 5, 0, Shine::kAppearNormal, Shine::kStateWaiting, 5, 1},
      {"quickly", -1, 1, Shine::kAppearQuick, Shine::kStateQuickWait, 120, 0},
      {"boss", 119, -1, Shine::kAppearHidden, MapObjBase::kStateDead, 119, 0},
      {"", 0, 7, Shine::kAppearHidden, MapObjBase::kStateDead, 0, 8},
      {"normal", 3, 255, Shine::kAppearNormal, Shine::kStateWaiting, 3, 0},
      {"normal", 3, 0x1FE, Shine::kAppearNormal, Shine::kStateWaiting, 3, 255},
      // Only 32 bytes are kept; the rest is skipped and the fields after it still read.
      {"normalnormalnormalnormalnormalnormal", 9, 0, Shine::kAppearHidden, MapObjBase::kStateDead, 9, 1},
  };
  for (const Case& c : cases) {
    ShineStage s({{.appearance = c.appearance, .number = c.number, .camera = c.camera}});
    ASSERT_LOADED(s);
    Shine* shine = s.shine();
    ASSERT_NE(shine, nullptr) << c.appearance;
    EXPECT_EQ(shine->mAppearKind, c.kind) << c.appearance;
    EXPECT_EQ(shine->mState, c.state) << c.appearance;
    EXPECT_EQ(shine->mObjIndex, c.index) << c.appearance;
    EXPECT_EQ(shine->mInsideGetCamera, c.inside) << c.appearance << " " << c.camera;
    if (c.kind == Shine::kAppearQuick) {
      EXPECT_EQ(shine->mTimer, 240);
    }
    if (c.kind == Shine::kAppearNormal) {
      EXPECT_TRUE(shine->isTouchable()) << "a placed shine is touchable at once";
    }
  }
  // A record that ends inside the shine's fields is refused by its name.
  ShineStage cut({{.name = "cut_shine", .appearance = "normal", .keep = 10}});
  ASSERT_LOADED(cut);
  Shine* shine = cut.shine("cut_shine");
  ASSERT_NE(shine, nullptr);
  EXPECT_TRUE(shine->isDead());
  EXPECT_NE(cut.stage.mReport.find("cut_shine"), std::string::npos) << cut.stage.mReport;
}

// A collected number shows the empty shine; a shine without a number (−1, kept as 120) and the
// shop's shine never do, even when shine 0, which the store would answer for 120 with, is taken.
TEST(Shine, OnlyACollectedNumberShowsTheEmptyShine) {
  struct Case {
    std::string name;
    std::int32_t number;
    bool empty;
  } cases[] = {{"shine_a", 5, true}, {"shine_a", 6, false}, {"shine_a", 0, true}, {"shine_a", -1, false},
               {kShopShine, 5, false}};
  for (const Case& c : cases) {
    ShineStage s({{.name = c.name, .number = c.number}}, false, {0, 5});
    const std::string& models = s.models;
    ASSERT_LOADED(s);
    Shine* shine = s.shine(c.name);
    ASSERT_NE(shine, nullptr);
    EXPECT_EQ(shine->mIsEmpty != 0, c.empty) << c.number;
    // The model asked for (the stage has no model files: the loader names the one it missed).
    EXPECT_NE(models.find(c.empty ? "/shine_empty.bmd" : "/shine.bmd"), std::string::npos) << models;
    EXPECT_EQ(models.find(c.empty ? "/shine.bmd" : "/shine_empty.bmd"), std::string::npos) << models;
  }
}

// Hostile records: cut at any byte of the shine's fields, refused by name; an appearance word of
// 65535 bytes skipped whole; numbers past 119 or negative never read a flag, even with every
// shine taken, and are never shown empty.
TEST(Shine, HostileRecords) {
  const std::size_t whole = kvr::fixtures::shine_fields("normal", 5, 0).size();
  std::vector<ShineRecord> cuts;
  for (std::size_t keep = 0; keep < whole; ++keep)
    cuts.push_back({.name = "cut" + std::to_string(keep), .appearance = "normal", .keep = static_cast<int>(keep)});
  {
    ShineStage s(cuts);
    ASSERT_LOADED(s);
    for (const ShineRecord& r : cuts) {
      Shine* shine = s.shine(r.name);
      ASSERT_NE(shine, nullptr) << r.name;
      EXPECT_TRUE(shine->isDead()) << r.name;
      EXPECT_TRUE(shine->mRecordRefused) << r.name;
      EXPECT_NE(s.stage.mReport.find("(" + r.name + ")"), std::string::npos) << s.stage.mReport;
    }
  }
  std::vector<std::int32_t> all;
  for (std::int32_t n = 0; n < 120; ++n) all.push_back(n);
  struct Case {
    std::int32_t number;
    bool empty;
  } cases[] = {{119, true}, {120, false}, {121, false}, {-2, false}, {-2147483647 - 1, false}, {2147483647, false}};
  for (const Case& c : cases) {
    ShineStage s({{.appearance = std::string(65535, 'n'), .number = c.number}}, false, all);
    ASSERT_LOADED(s);
    Shine* shine = s.shine();
    ASSERT_NE(shine, nullptr) << c.number;
    EXPECT_FALSE(shine->mRecordRefused) << c.number << s.stage.mReport;
    EXPECT_EQ(shine->mAppearKind, Shine::kAppearHidden) << c.number;
    EXPECT_EQ(shine->mObjIndex, static_cast<std::uint32_t>(c.number)) << c.number;
    EXPECT_EQ(shine->mIsEmpty != 0, c.empty) << c.number;
  }
}

// ---- The quick shine -------------------------------------------------------------------------------

// A quick shine waits 240 passes and then as long as a camera animation is queued or running; when
// the camera is free it asks for the sudden-appearance camera, whose start starts the flight.
TEST(Shine, AQuickShineWaitsForABusyCameraEvenAfter240Passes) {
  ShineStage s({{.appearance = "quickly", .at = {0.0f, 300.0f, 0.0f}}});
  ASSERT_LOADED(s);
  Shine* shine = s.shine();
  ASSERT_NE(shine, nullptr);
  CPolarSubCamera camera("camera");
  camera.mKind = 7;
  Stage::moves(*shine, 239);
  EXPECT_EQ(shine->mState, Shine::kStateQuickWait) << "not before 240 passes";
  camera.mDemo.mLeft = 100;  // a demo camera runs
  Stage::moves(*shine, 300);
  EXPECT_EQ(shine->mState, Shine::kStateQuickWait) << "a queued camera animation";
  camera.mDemo.mLeft = 0;
  camera.mKind = 73;
  Stage::moves(*shine, 10);
  EXPECT_EQ(shine->mState, Shine::kStateQuickWait) << "a running camera animation";
  EXPECT_FALSE(s.director->demoQueued());
  camera.mKind = 7;
  Stage::moves(*shine, 1);
  EXPECT_EQ(shine->mState, Shine::kStateReady);
  ASSERT_TRUE(s.director->demoQueued());
  const TRuvDirector::DemoRecord& demo = s.director->mRing[s.director->mRingRead];
  EXPECT_EQ(std::string(demo.name), kQuickCamera);
  EXPECT_EQ(demo.target, &shine->mPosition.x);
  EXPECT_EQ(demo.frames, -1);
  EXPECT_EQ(demo.timed, 1);
  ASSERT_NE(demo.callback, nullptr);
  EXPECT_EQ(demo.context, shine);
  // No camera record of that name: the demo length stays what it was.
  shine->mDemoFrames = 700;
  demo.callback(demo.context, 0);
  EXPECT_EQ(shine->mState, Shine::kStatePause);
  EXPECT_EQ(shine->mFlightFrames, 700 - 480);
  EXPECT_EQ(s.director->mDemoFlags & TRuvDirector::kDemoFlagRunning, 1);
  demo.callback(demo.context, 1);
  EXPECT_EQ(s.director->mDemoFlags & TRuvDirector::kDemoFlagRunning, 0);
}

// ---- Taking ----------------------------------------------------------------------------------------

// The real player touched by a placed shine starts its shine-get status, and its answer starts the
// shine's get animation; the taken shine then follows the player.
TEST(Shine, ThePlayersTouchAndAnswerStartTheGetAnimation) {
  ShineStage s({{.appearance = "normal", .number = 3, .at = {0.0f, 0.0f, 0.0f}}}, true);
  ASSERT_LOADED(s);
  ASSERT_TRUE(s.stage.mapReady());
  Shine* shine = s.shine();
  ASSERT_NE(shine, nullptr);
  ASSERT_EQ(shine->mState, Shine::kStateWaiting);
  TRuvio& player = s.stage.player({20.0f, 0.0f, 0.0f}, 0x4000);
  // Waiting, the shine is the light manager's highlight (it has no model: its own position).
  TLightManager light("light");
  shine->mPosition = {0.0f, 10.0f, 0.0f};
  Stage::moves(*shine, 1);
  EXPECT_EQ(light.mPointOn, 1);
  EXPECT_FLOAT_EQ(light.mPointPosition.y, 10.0f);
  // The player turns to the shine's angle; the taken shine takes the player's facing.
  shine->mRotation.y = 45.0f;
  shine->mHitList[0] = &player;
  shine->mHitCount = 1;
  Stage::moves(*shine, 1);
  EXPECT_EQ(player.mStatus, TRuvio::kStatusShine) << "message 14 reached the player";
  EXPECT_FALSE(shine->isTouchable());
  EXPECT_EQ(shine->mState, Shine::kStateWaiting) << "the get animation waits for the player's answer";
  shine->mHitCount = 0;
  for (int step = 0; step < 60 && shine->mState != Shine::kStateTaken; ++step) player.runEventGroup();
  ASSERT_EQ(shine->mState, Shine::kStateTaken);
  EXPECT_EQ(player.mFacing, 0x2000);
  EXPECT_FLOAT_EQ(shine->mRotation.y, 45.0f) << "the player's facing";
  EXPECT_FLOAT_EQ(shine->mGlowScale.x, 0.5f);
  player.mPosition = {300.0f, 40.0f, -20.0f};
  Stage::moves(*shine, 1);
  EXPECT_FLOAT_EQ(shine->mPosition.x, 300.0f);
  EXPECT_FLOAT_EQ(shine->mPosition.y, 40.0f);
  EXPECT_FLOAT_EQ(shine->mPosition.z, -20.0f);
}

// Water sprayed at a waiting or ready shine does not take it: only the player's answer starts the
// get animation (taken by water, the shine would follow a player who never got it).
TEST(Shine, WaterDoesNotTakeAShine) {
  ShineStage s({{.appearance = "normal", .at = {0.0f, 0.0f, 0.0f}}, {.name = "shine_b", .at = {500.0f, 0.0f, 0.0f}}});
  ASSERT_LOADED(s);
  Shine* waiting = s.shine();
  Shine* ready = s.shine("shine_b");
  ASSERT_TRUE(waiting != nullptr && ready != nullptr);
  ready->startAppearing(600, 0, 240, 240);
  Stage::moves(*ready, 610);
  ASSERT_EQ(ready->mState, Shine::kStateReady);
  ASSERT_EQ(waiting->mState, Shine::kStateWaiting);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 300.0f});
  HitActor water("water");
  for (Shine* shine : {waiting, ready}) {
    const std::uint16_t state = shine->mState;
    EXPECT_FALSE(shine->receiveMessage(&water, MapObjBase::kMsgWaterHit));
    EXPECT_EQ(shine->mState, state);
    EXPECT_TRUE(shine->isTouchable());
    EXPECT_TRUE(shine->receiveMessage(&player, MapObjGeneral::kMsgTake));
    EXPECT_EQ(shine->mState, Shine::kStateTaken);
  }
}

// ---- Trace -----------------------------------------------------------------------------------------

struct TraceOn {
  TraceOn() {
    setenv("KVR_PORT_BOSSTRACE", "1", 1);
    port::boss::reset();
    forgetShineTrace();
    port::set_frame_count_for_test(77);
  }
  ~TraceOn() {
    unsetenv("KVR_PORT_BOSSTRACE");
    port::boss::reset();
    forgetShineTrace();
  }
};

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Shine, TheTraceLogsEveryStateChangeOnce) {
  TraceOn trace;
  ShineStage s({{.at = {100.0f, 0.0f, 0.0f}}});
  ASSERT_LOADED(s);
  Shine* shine = s.shine();
  ASSERT_NE(shine, nullptr);
  shine->mPosition = {0.0f, 0.0f, 0.0f};
  shine->startAppearing(600, 0, 240, 240);
  ::testing::internal::CaptureStdout();
  Stage::moves(*shine, 700);
  const std::string out = ::testing::internal::GetCapturedStdout();
  char first[128];
  std::snprintf(first, sizeof first, "[boss] f77 shine %p state ffff -> b pos 0 0 0\n", static_cast<const void*>(shine));
  EXPECT_EQ(out.find(first), 0u) << out;
  for (const char* change : {"state ffff -> b ", "state b -> c ", "state c -> d ", "state d -> f ", "state f -> 11 "})
    EXPECT_EQ(countOf(out, change), 1) << change << "\n" << out;
  EXPECT_EQ(countOf(out, "[boss]"), 5) << out;
  // Waiting to be taken, the shine is the bots' goal.
  const port::boss::Hints& hints = port::boss::hints();
  EXPECT_TRUE(hints.goal_set);
  EXPECT_FLOAT_EQ(hints.goal_x, shine->mPosition.x);
  EXPECT_FLOAT_EQ(hints.goal_y, shine->mPosition.y);
  EXPECT_EQ(hints.goal_frame, 77u);

}

// The table keeps 32 shines: a 33rd is never logged.
TEST(Shine, TheTraceKeeps32Shines) {
  TraceOn trace;
  std::vector<ShineRecord> records;
  for (int i = 0; i < 33; ++i) records.push_back({.name = "crowd" + std::to_string(i)});
  ShineStage s(records);
  ASSERT_LOADED(s);
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 33; ++i) {
    Shine* shine = s.shine("crowd" + std::to_string(i));
    ASSERT_NE(shine, nullptr);
    shine->startAppearing(600, 0, 240, 240);
    Stage::moves(*shine, 2);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  char last[64];
  std::snprintf(last, sizeof last, "shine %p ", static_cast<const void*>(s.shine("crowd32")));
  EXPECT_EQ(countOf(out, "[boss]"), 32 * 2) << out;
  EXPECT_EQ(countOf(out, last), 0) << out;
}

// The table is the stage's: the shines of a stage that is gone neither fill it for the next
// stage's shines nor stand for them.
TEST(Shine, TheTraceForgetsTheShinesOfTheLastStage) {
  TraceOn trace;
  {
    std::vector<ShineRecord> records;
    for (int i = 0; i < 32; ++i) records.push_back({.name = "crowd" + std::to_string(i)});
    ShineStage s(records);
    ASSERT_LOADED(s);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 32; ++i) {
      Shine* shine = s.shine("crowd" + std::to_string(i));
      ASSERT_NE(shine, nullptr);
      shine->startAppearing(600, 0, 240, 240);
      Stage::moves(*shine, 1);
    }
    EXPECT_EQ(countOf(::testing::internal::GetCapturedStdout(), "state ffff -> b "), 32);
  }
  ShineStage next({{.name = "next stage's"}});
  ASSERT_LOADED(next);
  Shine* shine = next.shine("next stage's");
  ASSERT_NE(shine, nullptr);
  shine->startAppearing(600, 0, 240, 240);
  ::testing::internal::CaptureStdout();
  Stage::moves(*shine, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  char first[96];
  std::snprintf(first, sizeof first, "shine %p state ffff -> b ", static_cast<const void*>(shine));
  EXPECT_EQ(countOf(out, first), 1) << out;
}

TEST(Shine, WithoutTheTraceNothingIsLogged) {
  unsetenv("KVR_PORT_BOSSTRACE");
  port::boss::reset();
  ShineStage s({{.at = {100.0f, 0.0f, 0.0f}}});
  ASSERT_LOADED(s);
  Shine* shine = s.shine();
  ASSERT_NE(shine, nullptr);
  shine->startAppearing(600, 0, 240, 240);
  ::testing::internal::CaptureStdout();
  Stage::moves(*shine, 20);
  EXPECT_EQ(::testing::internal::GetCapturedStdout().find("[boss]"), std::string::npos);
}

// ---- Event-script builtins -------------------------------------------------------------------------

std::int32_t runScript(const std::function<void(ScriptAsm&)>& body, const std::string& what) {
  const script_test::ScriptRun run = script_test::RunEventScript(body, "shines.sb", script_test::Output::kCaptured);
  EXPECT_EQ(run.count, 1) << what;
  return run.count == 1 ? run.top.asInt() : -1;
}

TEST(Shine, TheScriptBuiltinsMakeShinesAppear) {
  const Vec home = {100.0f, 200.0f, 300.0f};
  const Vec giverAt = {-50.0f, 60.0f, 70.0f};
  ShineStage s({{.at = home},
                {.name = kWoodBoxShine1, .at = home},
                {.name = kWoodBoxShine2, .at = home}});
  ASSERT_LOADED(s);
  Shine* shine = s.shine();
  ASSERT_NE(shine, nullptr);
  // The giver is found by name (the shadow hero's builtin) and by handle (the others); the stage's
  // tree owns it.
  auto* root = dynamic_cast<TViewObjPtrListT*>(TNameRefFactory::instance()->mRoot);
  ASSERT_NE(root, nullptr);
  auto* giver = new TLiveActor("giver");
  giver->mPosition = giverAt;
  root->append(giver);
  const std::int32_t handle = static_cast<std::int32_t>(SpcHandleOf(giver));
  auto same = [](const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };

  struct Case {
    const char* what;
    std::function<void(ScriptAsm&)> code;
    std::uint16_t state;
    const char* camera;  // the demo asked for; null: none
    Vec position, initial;
    std::int32_t flightFrames;
  } cases[] = {
      {"appearShine without a camera", [](ScriptAsm& a) { a.pushString("shine_a").pushString("").native("appearShine", 2); },
       Shine::kStatePause, nullptr, home, home, 1200 - 480},
      {"appearShine with a camera", [](ScriptAsm& a) { a.pushString("shine_a").pushString("cam_a").native("appearShine", 2); },
       MapObjBase::kStateDead, "cam_a", home, home, 0},
      {"appearShineFromNPC without a camera",
       [&](ScriptAsm& a) { a.pushString("shine_a").pushInt(handle).pushString("").native("appearShineFromNPC", 3); },
       Shine::kStatePause, nullptr, giverAt, giverAt, 1200 - 480},
      {"appearShineFromNPC with a camera",
       [&](ScriptAsm& a) { a.pushString("shine_a").pushInt(handle).pushString("cam_b").native("appearShineFromNPC", 3); },
       MapObjBase::kStateDead, "cam_b", giverAt, home, 0},
      {"appearShineFromNPCWithoutDemo",
       [&](ScriptAsm& a) { a.pushString("shine_a").pushInt(handle).native("appearShineFromNPCWithoutDemo", 2); },
       Shine::kStateWaiting, nullptr, giverAt, home, 0},
      {"appearShineFromKageRuvio",
       [](ScriptAsm& a) { a.pushString("shine_a").pushString("giver").pushInt(90).native("appearShineFromKageRuvio", 3); },
       Shine::kStatePause, nullptr, giverAt, giverAt, 0},
  };
  for (const Case& c : cases) {
    shine->makeObjDead();
    shine->mPosition = home;
    shine->mInitialPos = home;
    shine->mFlightFrames = 0;
    s.director->mRingRead = s.director->mRingWrite;
    EXPECT_EQ(runScript(c.code, c.what), 0) << c.what;
    EXPECT_EQ(shine->mState, c.state) << c.what;
    EXPECT_TRUE(same(shine->mPosition, c.position)) << c.what;
    EXPECT_TRUE(same(shine->mInitialPos, c.initial)) << c.what;
    EXPECT_EQ(shine->mFlightFrames, c.flightFrames) << c.what;
    EXPECT_EQ(s.director->demoQueued(), c.camera != nullptr) << c.what;
    if (c.camera != nullptr && s.director->demoQueued()) {
      const TRuvDirector::DemoRecord& demo = s.director->mRing[s.director->mRingRead];
      EXPECT_STREQ(demo.name, c.camera) << c.what;
      EXPECT_EQ(demo.context, shine) << c.what;
    }
  }
  EXPECT_EQ(shine->mAppearKind, Shine::kAppearStraight);
  EXPECT_EQ(shine->mRiseFrames, 90);

  // The wood-box game's shines: the first for false, the second for true, at the game's point.
  for (const bool second : {false, true}) {
    s.director->mRingRead = s.director->mRingWrite;
    EXPECT_EQ(runScript([&](ScriptAsm& a) { a.pushInt(second ? 1 : 0).native("appearShineForWoodBox", 1); },
                        "appearShineForWoodBox"),
              0);
    Shine* box = s.shine(second ? kWoodBoxShine2 : kWoodBoxShine1);
    Shine* other = s.shine(second ? kWoodBoxShine1 : kWoodBoxShine2);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(same(box->mPosition, {-4010.0f, 9850.0f, -4040.0f})) << second;
    ASSERT_TRUE(s.director->demoQueued()) << second;
    const TRuvDirector::DemoRecord& demo = s.director->mRing[s.director->mRingRead];
    EXPECT_EQ(std::string(demo.name), kWoodBoxCamera);
    EXPECT_EQ(demo.context, box);
    if (!second) {
      EXPECT_TRUE(same(other->mPosition, home)) << "the other shine stays";
    }
  }
}

// The shine builtins given a name that names no shine (none at all, or the item manager), or a
// giver that is not there: nothing appears, no demo is asked for, and the script goes on.
TEST(Shine, TheScriptBuiltinsWithWrongObjects) {
  ShineStage s({{.at = {100.0f, 200.0f, 300.0f}}});
  ASSERT_LOADED(s);
  Shine* shine = s.shine();
  ASSERT_NE(shine, nullptr);
  const std::string manager = mapobj_names::kItemManager;
  const std::function<void(ScriptAsm&)> calls[] = {
      [](ScriptAsm& a) { a.pushString("no such shine").pushString("cam").native("appearShine", 2); },
      [&](ScriptAsm& a) { a.pushString(manager).pushString("cam").native("appearShine", 2); },
      [&](ScriptAsm& a) { a.pushString(manager).pushString("").native("appearShine", 2); },
      [](ScriptAsm& a) { a.pushString("shine_a").pushInt(0).pushString("cam").native("appearShineFromNPC", 3); },
      [](ScriptAsm& a) { a.pushString("shine_a").pushInt(0x7FFFFFF).pushString("").native("appearShineFromNPC", 3); },
      [](ScriptAsm& a) { a.pushString("").pushInt(0).native("appearShineFromNPCWithoutDemo", 2); },
      [](ScriptAsm& a) {
        a.pushString("shine_a").pushString("nobody").pushInt(2147483647).native("appearShineFromKageRuvio", 3);
      },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(runScript(call, "wrong object"), 0);
    EXPECT_TRUE(shine->isDead());
    EXPECT_FALSE(s.director->demoQueued());
  }
}

}  // namespace shine_test
