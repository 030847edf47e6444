// Balls, fruit and the giant melon over a synthetic stage with the item manager, the real player
// and the real sound object: landing or bouncing, the player's pushes, the random fruit's draw,
// an eaten fruit's return and growth, the persistent fruit, carrying and throwing, a thrown fruit
// taken by the creature's egg, the melon's bursts and their coins, its rolling loop by regional
// behaviour and the script's melon event.
#include "MapObj/Fruit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MapObj/EggTarbo.h"
#include "MapObj/Football.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/Shine.h"
#include "MapObj/WaterMelon.h"
#include "Enemy/PoiHana.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/AnmModel.h"
#include "Strategic/script/SpcGameNatives.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"
#include "tests/src/Strategic/script_run.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace fruit_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr char kCharacter[] = "test map objects";
constexpr std::uint32_t kCoconut = 0x40000390, kPapaya = 0x40000391, kPineapple = 0x40000392, kDurian = 0x40000393;
constexpr std::uint32_t kMelonRollLoop = 4105;
constexpr std::uint32_t kMelonBounce = 14476;
constexpr std::uint32_t kBounceOffSound = 6479;
constexpr float kGravity = 0.5f;
constexpr float kStopSpeed = 0.1f;

// The test records: fruit and balls with a model; gravity 0.5, ground restitution 0.5, wall
// restitution 0.8, stop speed 0.1, no friction, a throw of 10 forward and 15 up.
constexpr float kBallParams[kMapObjPhysicalCount] = {kGravity, 0.5f, 0.8f, kStopSpeed, 1.0f,  1.0f, 1.0f,
                                                     0.0f,     0.0f, 0.0f, 0.0f,       10.0f, 15.0f};
constexpr MapObjPhysicalInfo kBallPhysical = {kMapObjPhysicalCount, kBallParams, 0};
constexpr MapObjHitSize kBallSize[] = {{50.0f, 80.0f, 50.0f, 80.0f}};
constexpr MapObjHitInfo kBallHit = {1, 0x80000000u, 0.0f, kBallSize};
constexpr MapObjAnimEntry kBallEntries[] = {{"ball.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kBallAnim = {1, 1, kBallEntries};
constexpr MapObjData ballRecord(const char* name, std::uint32_t kind, const MapObjAnimInfo* anim = &kBallAnim) {
  return {.name = name,
          .actorKind = kind,
          .managerName = mapobj_names::kItemManager,
          .groupName = mapobj_names::kItemGroup,
          .anim = anim,
          .hit = &kBallHit,
          .physical = &kBallPhysical,
          .shadowSize = 40.0f,
          .flags = 0x100000};
}
constexpr MapObjData kCoconutRecord = ballRecord("FruitCoconut", kCoconut);
constexpr MapObjData kPapayaRecord = ballRecord("FruitPapaya", kPapaya);
constexpr MapObjData kPineRecord = ballRecord("FruitPine", kPineapple);
constexpr MapObjData kDurianRecord = ballRecord("FruitDurian", kDurian);
constexpr MapObjData kFootballRecord = ballRecord("football", 0x40000064);
// The melon's break: a 30-frame joint animation.
constexpr MapObjAnimEntry kMelonEntries[] = {{"ball.bmd", nullptr, 0, nullptr, nullptr},
                                             {nullptr, nullptr, 0, nullptr, nullptr},
                                             {nullptr, "melon_break", 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kMelonAnim = {3, 1, kMelonEntries};
constexpr MapObjData kMelonRecord = ballRecord("watermelon", Football::kMelonKind, &kMelonAnim);
// The creature's egg as in its own tests (its animations end at once).
constexpr MapObjAnimEntry kEggEntries[] = {{"egg.bmd", nullptr, 0, nullptr, nullptr},
                                           {nullptr, nullptr, 0, nullptr, nullptr},
                                           {nullptr, nullptr, 0, nullptr, nullptr},
                                           {nullptr, nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kEggAnim = {4, 1, kEggEntries};
constexpr MapObjHitSize kEggSize[] = {{80.0f, 120.0f, 80.0f, 120.0f}};
constexpr MapObjHitInfo kEggHit = {1, 0x80000000u, 0.0f, kEggSize};
constexpr MapObjData kEggRecord = {.name = "eggTarbo",
                                   .actorKind = 0x20000009,
                                   .managerName = mapobj_names::kItemManager,
                                   .groupName = mapobj_names::kItemGroup,
                                   .anim = &kEggAnim,
                                   .hit = &kEggHit};

// The built-in table with the test records in front.
struct TestRows {
  TestRows() {
    for (const MapObjData* r :
         {&kCoconutRecord, &kPapayaRecord, &kPineRecord, &kDurianRecord, &kFootballRecord, &kMelonRecord, &kEggRecord})
      rows.push_back(r);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r)
      rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~TestRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

void addObjectFiles(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  for (const char* name : {"ball.bmd", "egg.bmd"})
    archive.addFile(folder, name, model::model_file(model::flat_joints(1)));
  archive.addFile(folder, "melon_break.bck", model::anim_joints({model::JointTracks{}}, 30));
  // The item manager's pooled coins.
  archive.addFile(folder, "coin.bmd",
                  model::model_file(model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
}

SceneBlock objectBlock(const std::string& type, const std::string& name, const std::string& record,
                       const Vec& at = {0.0f, 0.0f, 0.0f}) {
  kvr::fixtures::MapObjRecord r;
  r.type = type;
  r.name = name;
  r.objName = record;
  r.place = {at.x, at.y, at.z};
  return kvr::fixtures::map_obj_block(r);
}

TFlagStore& flags() {
  TFlagStore::create(nullptr);
  return *TFlagStore::instance();
}

// A stage of the item manager (with its pooled coins), the test records and the given objects in
// `area`.
struct FruitStage {
  explicit FruitStage(const std::vector<SceneBlock>& objects, std::uint8_t area = 2,
                      const std::function<void()>& beforeLoad = {}, std::uint16_t ledgeKind = 0)
      : stage(true, 300.0f, addObjectFiles, ledgeKind) {
    flags().resetAll();
    gApplication.mCurArea = area;
    gApplication.mCurScenario = 0;
    standin::clearPlayerCalls();
    if (beforeLoad) beforeLoad();
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock manager("ItemManager", mapobj_names::kItemManager);
    manager.str(kCharacter).u32(64).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character)
        .child(manager)
        .child(SceneBlock("GroupObj", mapobj_names::kItemGroup).childCount(0))
        .child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
    for (const SceneBlock& o : objects) root.child(o);
    loaded = stage.load(root) != nullptr;
  }
  template <class T>
  T* find(const std::string& name) {
    return stage.find<T>(name);
  }

  TestRows rows;
  Stage stage;
  bool loaded = false;
};

// Another file of a merged test program may have its own.
#undef ASSERT_STAGE
#define ASSERT_STAGE(s)                         \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady());            \
  ASSERT_NE(gpItemManager, nullptr) << (s).stage.mReport

// Free in the air at `at` with velocity `v`, ground collision on.
void setFlying(Football& ball, const Vec& at, const Vec& v, std::uint16_t state) {
  ball.mPosition = at;
  ball.mVelocity = v;
  ball.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
  ball.mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
  ball.mState = state;
}

// ---- Landing and pushes ---------------------------------------------------------------------------

// Reaching the ground at a falling speed of 1.4 a ball lands and stays; at 1.6 it bounces back up
// with the ground restitution (0.5), a football as a fruit.
TEST(Football, SlowFallsLandFastFallsBounce) {
  struct Case {
    const char* type;
    const char* record;
    float vy;  // at the ground, after this pass's gravity
    bool bounces;
  };
  const Case cases[] = {
      {"Fruit", "FruitCoconut", -1.4f, false},
      {"Fruit", "FruitCoconut", -1.6f, true},
      {"Football", "football", -1.4f, false},
      {"Football", "football", -1.6f, true},
  };
  for (const Case& c : cases) {
    FruitStage s({objectBlock(c.type, "ball", c.record)});
    ASSERT_STAGE(s);
    auto* ball = s.find<Football>("ball");
    ASSERT_NE(ball, nullptr) << c.record;
    const std::uint16_t state =
        std::strcmp(c.type, "Fruit") == 0 ? static_cast<std::uint16_t>(Football::kStateMoving)
                                            : static_cast<std::uint16_t>(MapObjGeneral::kStateResting);
    setFlying(*ball, {0.0f, 1.0f, 0.0f}, {0.0f, c.vy + kGravity, 0.0f}, state);
    Stage::moves(*ball, 1);
    const std::string what = std::string(c.record) + " at " + std::to_string(c.vy);
    if (c.bounces) {
      EXPECT_NEAR(ball->mVelocity.y, -0.5f * c.vy, 1e-4f) << what;
      EXPECT_NE(ball->mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u) << what;
    } else {
      EXPECT_EQ(ball->mVelocity.y, 0.0f) << what;
      EXPECT_EQ(ball->mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u) << what;
      EXPECT_FLOAT_EQ(ball->mPosition.y, 1.0f) << what << ": on the ground";
    }
  }
}

// The real player's touches: a standing player pushes a football 2.0 away along the line between
// them and lifts it not at all; a running one lifts it by 0.02 and carries it with 0.6 of its
// speed; a coconut falling on the player's head bounces up with half its falling speed.
TEST(Football, PlayerPushesAndHeadBounces) {
  struct Case {
    const char* type;
    const char* record;
    Vec ballAt, ballV, playerV;
    Vec expected;
  };
  const Case cases[] = {
      {"Football", "football", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}},
      {"Football", "football", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {4.0f, 0.02f, 0.0f}},
      {"Fruit", "FruitCoconut", {30.0f, 150.0f, 0.0f}, {0.0f, -10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    player_sounds::Reset();
    FruitStage s({objectBlock(c.type, "ball", c.record)});
    ASSERT_STAGE(s);
    auto* ball = s.find<Football>("ball");
    ASSERT_NE(ball, nullptr);
    TRuvio& player = s.stage.player({30.0f, 0.0f, 0.0f});
    player.mVelocity = c.playerV;
    ball->mPosition = c.ballAt;
    ball->mVelocity = c.ballV;
    ball->touchActor(&player);
    EXPECT_NEAR(ball->mVelocity.x, c.expected.x, 1e-5f) << c.record;
    EXPECT_NEAR(ball->mVelocity.y, c.expected.y, 1e-5f) << c.record;
    EXPECT_NEAR(ball->mVelocity.z, c.expected.z, 1e-5f) << c.record;
    EXPECT_EQ(ball->mTouchCooldown, Football::kTouchCooldown);
    // Touches wait for the cool-down.
    const Vec after = ball->mVelocity;
    ball->touchActor(&player);
    EXPECT_EQ(ball->mVelocity.x, after.x) << c.record;
    const bool loud = c.playerV.x != 0.0f || c.ballV.y != 0.0f;
    EXPECT_EQ(player_sounds::Sounds(kBounceOffSound), loud ? 1u : 0u) << c.record;
  }
}

// Falling onto water (the ledge at 300 is of water kind 256 here): a fruit is lost and goes home
// to grow again, with the splash sound 14453; a football breaks; a melon bursts.
TEST(Football, WaterGround) {
  struct Case {
    const char* type;
    const char* record;
  };
  constexpr std::uint32_t kWaterSound = 14453;
  const Case cases[] = {{"Fruit", "FruitCoconut"}, {"Football", "football"}, {"WaterMelon", "watermelon"}};
  for (const Case& c : cases) {
    player_sounds::Reset();
    FruitStage s({objectBlock(c.type, "ball", c.record)}, 2, {}, 256);
    ASSERT_STAGE(s);
    auto* ball = s.find<Football>("ball");
    ASSERT_NE(ball, nullptr) << c.record;
    s.stage.player({-2000.0f, 0.0f, 2000.0f});
    setFlying(*ball, {1200.0f, 400.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, Football::kStateMoving);
    for (int pass = 0; pass < 100 && ball->mState == Football::kStateMoving; ++pass) Stage::moves(*ball, 1);
    if (std::strcmp(c.type, "Fruit") == 0) {
      EXPECT_EQ(ball->mState, MapObjGeneral::kStateRespawnWait) << c.record;
      EXPECT_FLOAT_EQ(ball->mPosition.x, 0.0f) << "back at home";
      EXPECT_EQ(player_sounds::Sounds(kWaterSound), 1u);
      Stage::moves(*ball, ResetFruit::kRespawnFrames + 40);
      EXPECT_EQ(ball->mState, MapObjGeneral::kStateResting) << "grown again";
    } else {
      EXPECT_TRUE(ball->isDead() || ball->mState == MapObjGeneral::kStateBreaking) << c.record;
      EXPECT_LT(ball->mPosition.y, 400.0f) << c.record;
    }
    if (std::strcmp(c.type, "WaterMelon") == 0) {
      EXPECT_EQ(static_cast<WaterMelon*>(ball)->mCoinsReleased, 1);
      EXPECT_EQ(player_sounds::Sounds(kWaterSound), 1u);
    }
  }
}

// A fruit falling onto the ledge (y 300): it lands there as any ball does; in area 7 a ledge of
// kind 2049 or 515 hides the floor below, which it falls through to; ground of kind 0x800 sends it
// home at once.
TEST(ResetFruit, GroundKindsAndAreas) {
  struct Case {
    std::uint8_t area;
    std::uint16_t ledgeKind;
    float restsAt;  // the ground height it rests on; < 0: gone home
  };
  const Case cases[] = {{2, 2049, 301.0f}, {7, 2049, 1.0f}, {7, 515, 1.0f},
                        {7, 0, 301.0f},    {4, 0, 301.0f},  {2, 0x800, -1.0f}};
  for (const Case& c : cases) {
    const std::string what = "area " + std::to_string(c.area) + ", kind " + std::to_string(c.ledgeKind);
    FruitStage s({objectBlock("Fruit", "fruit", "FruitCoconut")}, c.area, {}, c.ledgeKind);
    ASSERT_STAGE(s);
    auto* fruit = s.find<ResetFruit>("fruit");
    ASSERT_NE(fruit, nullptr);
    s.stage.player({-2000.0f, 0.0f, 2000.0f});
    setFlying(*fruit, {1200.0f, 400.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, Football::kStateMoving);
    for (int pass = 0;
         pass < 200 && (fruit->mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0 && fruit->mState == Football::kStateMoving;
         ++pass)
      Stage::moves(*fruit, 1);
    if (c.restsAt < 0.0f) {
      EXPECT_EQ(fruit->mState, MapObjGeneral::kStateRespawnWait) << what;
      EXPECT_FLOAT_EQ(fruit->mPosition.x, 0.0f) << what;
    } else {
      EXPECT_EQ(fruit->mState, Football::kStateMoving) << what;
      EXPECT_FLOAT_EQ(fruit->mPosition.y, c.restsAt) << what;
    }
  }
}

// Sprayed at home, a fruit starts its lifetime and moves; sprayed while it grows or is held it is
// not pushed.
TEST(ResetFruit, WaterHitStartsItsLife) {
  FruitStage s({objectBlock("Fruit", "fruit", "FruitCoconut")});
  ASSERT_STAGE(s);
  auto* fruit = s.find<ResetFruit>("fruit");
  ASSERT_NE(fruit, nullptr);
  TLiveActor drop("drop");
  drop.mVelocity = {0.0f, 0.0f, 10.0f};
  ASSERT_EQ(fruit->mState, MapObjGeneral::kStateResting);
  EXPECT_TRUE(fruit->receiveMessage(&drop, MapObjBase::kMsgWaterHit));
  EXPECT_EQ(fruit->mState, Football::kStateMoving);
  EXPECT_EQ(fruit->mTimer, ResetFruit::kFruitLifetime);
  EXPECT_FLOAT_EQ(fruit->mVelocity.z, 10.0f * fruit->mWaterPush);
  fruit->mVelocity = {0.0f, 0.0f, 0.0f};
  fruit->mState = MapObjGeneral::kStateAppearing;
  fruit->hitByWater(&drop);
  EXPECT_EQ(fruit->mVelocity.z, 0.0f) << "not pushed while it grows";
}

// A player coming down on a resting football throws it up at 20 and off in a random direction; a
// fruit takes the same only from a player who is not falling.
TEST(Football, JumpedOn) {
  struct Case {
    const char* type;
    const char* record;
    float playerVy;
    bool thrown;
  };
  const Case cases[] = {{"Football", "football", -5.0f, true},
                        {"Fruit", "FruitCoconut", -5.0f, false},
                        {"Fruit", "FruitCoconut", 5.0f, true}};
  for (const Case& c : cases) {
    FruitStage s({objectBlock(c.type, "ball", c.record)});
    ASSERT_STAGE(s);
    auto* ball = s.find<Football>("ball");
    ASSERT_NE(ball, nullptr);
    TRuvio& player = s.stage.player({10.0f, 100.0f, 0.0f});
    player.mVelocity = {0.0f, c.playerVy, 0.0f};
    ball->touchActor(&player);
    const std::string what = std::string(c.record) + " under a player at " + std::to_string(c.playerVy);
    if (!c.thrown) {
      EXPECT_EQ(ball->mVelocity.y, 0.0f) << what;
      continue;
    }
    EXPECT_FLOAT_EQ(ball->mVelocity.y, 20.0f) << what;
    EXPECT_TRUE(ball->mVelocity.x >= -1.0f && ball->mVelocity.x < 1.0f) << what;
    EXPECT_TRUE(ball->mVelocity.z >= -1.0f && ball->mVelocity.z < 1.0f) << what;
    EXPECT_EQ(ball->mTouchCooldown, Football::kTouchCooldown) << what;
  }
}

// A football rolling into the wall at x = -1000 glances off it with the wall restitution (0.8)
// and, being on the ground, is kicked up by its speed (its wall factor is 1).
TEST(Football, RollsIntoAWall) {
  player_sounds::Reset();
  FruitStage s({objectBlock("Football", "ball", "football")});
  ASSERT_STAGE(s);
  auto* ball = s.find<Football>("ball");
  ASSERT_NE(ball, nullptr);
  s.stage.player({2000.0f, 0.0f, 2000.0f});
  ball->mMapObjFlags |= MapObjGeneral::kFlagWalls;
  ball->mPosition = {-930.0f, 1.0f, 0.0f};
  ball->mVelocity = {-30.0f, 0.0f, 0.0f};
  ball->mLiveFlag &= ~(TLiveActor::LIVE_NO_GROUND_CHECK | TLiveActor::LIVE_AIRBORNE);
  Stage::moves(*ball, 1);
  ASSERT_NE(ball->mWallTriangle, nullptr) << "it met the wall";
  EXPECT_NEAR(ball->mVelocity.x, 24.0f, 1e-3f);
  EXPECT_GT(ball->mVelocity.y, 20.0f) << "kicked up";
  EXPECT_GE(ball->mPosition.x, -1000.0f + ball->mBodyRadius - 1e-3f) << "kept out of the wall";
}

// The wall probe is raised by the ball's radius: a ball half a radius below the wall's top edge
// (y 2000) probes above it and passes; one and a half radii below, it meets the wall.
TEST(Football, TheWallProbeIsRaisedByTheRadius) {
  struct Case {
    float belowTop;  // in radii
    bool meets;
  } cases[] = {{0.5f, false}, {1.5f, true}};
  for (const Case& c : cases) {
    FruitStage s({objectBlock("Football", "ball", "football")});
    ASSERT_STAGE(s);
    auto* ball = s.find<Football>("ball");
    ASSERT_NE(ball, nullptr);
    s.stage.player({2000.0f, 0.0f, 2000.0f});
    ball->mMapObjFlags |= MapObjGeneral::kFlagWalls;
    ball->mPosition = {-930.0f, 2000.0f - c.belowTop * ball->mBodyRadius, 0.0f};
    ball->mVelocity = {-30.0f, 0.0f, 0.0f};
    ball->mLiveFlag &= ~(TLiveActor::LIVE_NO_GROUND_CHECK | TLiveActor::LIVE_AIRBORNE);
    Stage::moves(*ball, 1);
    EXPECT_EQ(ball->mWallTriangle != nullptr, c.meets) << c.belowTop << " radii below the top";
  }
}

// ---- The fruit ----------------------------------------------------------------------------------

// Of the five draws the random fruit can make, 0 gives the coconut, 1 the durian, 2 the papaya,
// 3 and 4 the pineapple; its object name becomes the drawn record's.
TEST(RandomFruit, PineappleInTwoOfFiveDraws) {
  const std::uint32_t expected[5] = {kCoconut, kDurian, kPapaya, kPineapple, kPineapple};
  int pineapples = 0;
  for (int draw = 0; draw < 5; ++draw) {
    std::uint32_t seed = 0;
    for (;; ++seed) {
      port::game_srand(seed);
      if (static_cast<int>(static_cast<float>(port::game_rand()) / 32768.0f * 5.0f) == draw) break;
      ASSERT_LT(seed, 10000u);
    }
    port::game_srand(seed);
    FruitStage s({objectBlock("RandomFruit", "fruit", "RandomFruit")});
    ASSERT_STAGE(s);
    auto* fruit = s.find<RandomFruit>("fruit");
    ASSERT_NE(fruit, nullptr) << s.stage.mReport;
    EXPECT_EQ(fruit->mActorKind, expected[draw]) << "draw " << draw;
    EXPECT_STREQ(fruit->mMapObjName, fruit->mFruitName);
    pineapples += fruit->mActorKind == kPineapple ? 1 : 0;
  }
  EXPECT_EQ(pineapples, 2);
}

// Eaten while the player holds it, a coconut lets go, waits dead at home and, 360 frames after
// the frame it was eaten in, grows back from 0.2: full size in 33 frames, when it rests again.
TEST(ResetFruit, EatenFruitReturnsAndGrows) {
  FruitStage s({objectBlock("Fruit", "coconut", "FruitCoconut", {200.0f, 0.0f, 0.0f})});
  ASSERT_STAGE(s);
  auto* fruit = s.find<ResetFruit>("coconut");
  ASSERT_NE(fruit, nullptr);
  TRuvio& player = s.stage.player({200.0f, 0.0f, 0.0f});
  ASSERT_TRUE(fruit->receiveMessage(&player, MapObjGeneral::kMsgTake));
  ASSERT_EQ(fruit->mState, MapObjGeneral::kStateHeld);
  ASSERT_EQ(player.mHeldObj, fruit);
  player.mPosition = {-500.0f, 0.0f, 800.0f};
  Stage::moves(*fruit, 5);
  ASSERT_TRUE(fruit->receiveMessage(&player, ResetFruit::kMsgEaten));
  EXPECT_EQ(player.mHeldObj, nullptr) << "let go";
  EXPECT_EQ(fruit->mState, MapObjGeneral::kStateRespawnWait);
  EXPECT_NE(fruit->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  EXPECT_FALSE(fruit->receiveMessage(&player, ResetFruit::kMsgEaten)) << "nothing left to eat";
  // The first pass belongs to the frame it was eaten in.
  Stage::moves(*fruit, 360);
  EXPECT_EQ(fruit->mState, MapObjGeneral::kStateRespawnWait) << "still waiting after 359 frames";
  Stage::moves(*fruit, 1);
  ASSERT_EQ(fruit->mState, MapObjGeneral::kStateAppearing);
  EXPECT_FLOAT_EQ(fruit->mPosition.x, 200.0f) << "at home";
  EXPECT_FLOAT_EQ(fruit->mPosition.z, 0.0f);
  EXPECT_NEAR(fruit->mScale.y, 0.2f * 1.05f, 1e-6f) << "grown once on the frame it came back";
  int frames = 1;
  while (fruit->mState == MapObjGeneral::kStateAppearing && frames < 100) {
    Stage::moves(*fruit, 1);
    ++frames;
  }
  EXPECT_EQ(frames, 33);
  EXPECT_EQ(fruit->mState, MapObjGeneral::kStateResting);
  EXPECT_FLOAT_EQ(fruit->mScale.y, 1.0f);
  EXPECT_EQ(fruit->mHitFlags & HitActor::kHitNoCheck, 0u) << "touchable again";
}

// The real player picks up a coconut (its lifetime starts), carries it at its held height and
// throws it: it flies forward, lands and moves on; left lying it vanishes when its life ends and
// comes back at home. A persistent one never vanishes nor, once eaten, comes back.
TEST(ResetFruit, PlayerCarriesAndThrowsACoconut) {
  for (const bool persistent : {false, true}) {
    FruitStage s({objectBlock("Fruit", "coconut", "FruitCoconut")});
    ASSERT_STAGE(s);
    auto* fruit = s.find<ResetFruit>("coconut");
    ASSERT_NE(fruit, nullptr);
    ASSERT_NE(fruit->mAnmModel, nullptr) << s.stage.mReport;
    if (persistent) fruit->mMapObjFlags |= Football::kFlagPersistent;
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(fruit->receiveMessage(&player, MapObjGeneral::kMsgTake));
    ASSERT_EQ(player.mHeldObj, fruit);
    EXPECT_EQ(fruit->mTimer, persistent ? 0 : ResetFruit::kFruitLifetime);
    player.mPosition = {0.0f, 50.0f, 0.0f};
    Stage::moves(*fruit, 2);
    fruit->setModelBaseMtx();
    EXPECT_FLOAT_EQ(fruit->mAnmModel->mModel->mBaseMatrix[1][3], 50.0f + 20.0f) << "raised by its held height";
    ASSERT_TRUE(fruit->receiveMessage(&player, MapObjGeneral::kMsgThrow));
    EXPECT_EQ(fruit->mState, Football::kStateMoving);
    EXPECT_EQ(player.mHeldObj, nullptr);
    bool landed = false;
    for (int pass = 0; pass < 300 && !landed; ++pass) {
      Stage::moves(*fruit, 1);
      landed = (fruit->mLiveFlag & TLiveActor::LIVE_AIRBORNE) == 0;
    }
    EXPECT_TRUE(landed);
    EXPECT_GT(fruit->mPosition.z, 100.0f) << "thrown forward (facing +z)";
    EXPECT_FLOAT_EQ(fruit->mPosition.y, 1.0f);
    player.mPosition = {2000.0f, 0.0f, 2000.0f};
    Stage::moves(*fruit, ResetFruit::kFruitLifetime);
    if (persistent) {
      EXPECT_EQ(fruit->mState, Football::kStateMoving) << "a persistent fruit never expires";
      ASSERT_TRUE(fruit->receiveMessage(&player, ResetFruit::kMsgEaten));
      Stage::moves(*fruit, 1000);
      EXPECT_NE(fruit->mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "eaten, it does not come back";
      continue;
    }
    EXPECT_EQ(fruit->mState, Football::kStateVanishing) << "its life is over";
    EXPECT_NE(fruit->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u);
    Stage::moves(*fruit, ResetFruit::kVanishFrames + ResetFruit::kRespawnFrames + 40);
    EXPECT_EQ(fruit->mState, MapObjGeneral::kStateResting) << "grown again at home";
    EXPECT_FLOAT_EQ(fruit->mPosition.z, 0.0f);
    EXPECT_EQ(fruit->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u);
  }
}

// A fruit held by one taker is not taken by another: the holder keeps it (and its link to it),
// and the second taker's link stays empty; thrown by its holder it leaves both hands empty.
TEST(ResetFruit, AHeldFruitStaysWithItsHolder) {
  FruitStage s({objectBlock("Fruit", "coconut", "FruitCoconut")});
  ASSERT_STAGE(s);
  auto* fruit = s.find<ResetFruit>("coconut");
  ASSERT_NE(fruit, nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  TLiveActor other("other taker");
  ASSERT_TRUE(fruit->receiveMessage(&player, MapObjGeneral::kMsgTake));
  ASSERT_EQ(player.mHeldObj, fruit);
  EXPECT_FALSE(fruit->receiveMessage(&other, MapObjGeneral::kMsgTake));
  EXPECT_EQ(other.mHeldObj, nullptr);
  EXPECT_EQ(player.mHeldObj, fruit);
  EXPECT_EQ(fruit->mState, Football::kStateHeld);
  ASSERT_TRUE(fruit->receiveMessage(&player, MapObjGeneral::kMsgThrow));
  EXPECT_EQ(player.mHeldObj, nullptr);
  EXPECT_EQ(other.mHeldObj, nullptr);
}

// A pineapple the player throws toward the creature's egg, which asks for it in the second
// scenario of area 7, pleases the egg when it reaches it.
TEST(ResetFruit, ThrownFruitPleasesTheEgg) {
  FruitStage s(
      {objectBlock("Fruit", "pine", "FruitPine"), objectBlock("EggTarbo", "egg", "eggTarbo", {0.0f, 0.0f, 300.0f})}, 7,
      [] {
        flags().setShine(33);
        gApplication.mCurScenario = 1;
      });
  ASSERT_STAGE(s);
  auto* fruit = s.find<ResetFruit>("pine");
  auto* egg = s.find<EggTarbo>("egg");
  ASSERT_TRUE(fruit != nullptr && egg != nullptr) << s.stage.mReport;
  ASSERT_EQ(egg->mState, EggTarbo::kStateAsking);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(fruit->receiveMessage(&player, MapObjGeneral::kMsgTake));
  ASSERT_TRUE(fruit->receiveMessage(&player, MapObjGeneral::kMsgThrow));
  player.mPosition = {2000.0f, 0.0f, -2000.0f};
  float nearest = 1e9f;
  for (int pass = 0; pass < 300 && fruit->mVelocity.z != 0.0f; ++pass) {
    Stage::moves(*fruit, 1);
    nearest = std::min(nearest, std::fabs(fruit->mPosition.z - egg->mPosition.z));
    // The egg's hit cylinder (radius 80) meets the fruit's.
    if (nearest < 80.0f + fruit->mDamageRadius) break;
  }
  ASSERT_LT(nearest, 80.0f + fruit->mDamageRadius) << "the throw reaches the egg";
  egg->touchActor(fruit);
  EXPECT_EQ(egg->mState, EggTarbo::kStatePleased);
  EXPECT_EQ(egg->mFruit, fruit);
}

// The covered pineapple reports its load and its messages; the companion (kind 0x8000083) may
// carry it, nobody else; swallowed, it is gone with the game flag 0x1038B, and a stage loaded with
// that flag set lets it die at once.
TEST(CoverFruit, EatenOnceForTheWholeGame) {
  for (const bool eatenBefore : {false, true}) {
    FruitStage s({objectBlock("CoverFruit", "cover", "FruitCoverPine", {10.0f, 0.0f, 20.0f})}, 2,
                 [eatenBefore] { flags().setBit(eatenBefore ? 1 : 0, CoverFruit::kEatenFlag); });
    ASSERT_STAGE(s);
    auto* cover = s.find<CoverFruit>("cover");
    ASSERT_NE(cover, nullptr);
    const std::string loaded =
        std::string("[zezoze] pineapple loaded at 10 0 20, eaten flag ") + (eatenBefore ? "1" : "0");
    EXPECT_NE(s.stage.mReport.find(loaded), std::string::npos) << s.stage.mReport;
    EXPECT_EQ(cover->isDead(), eatenBefore);
    if (eatenBefore) continue;
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    TLiveActor companion("companion");
    companion.mActorKind = CoverFruit::kTakerKind;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(cover->receiveMessage(&player, CoverFruit::kMsgTake)) << "only the companion carries it";
    EXPECT_TRUE(cover->receiveMessage(&companion, CoverFruit::kMsgTake));
    EXPECT_FALSE(cover->receiveMessage(&companion, 7));
    EXPECT_TRUE(cover->receiveMessage(&companion, CoverFruit::kMsgEaten));
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("[zezoze] pineapple msg TAKE from actor type 0x80000001\n"), std::string::npos) << report;
    EXPECT_NE(report.find("[zezoze] pineapple msg TAKE from actor type 0x08000083\n"), std::string::npos) << report;
    EXPECT_NE(report.find("[zezoze] pineapple msg SWALLOW from actor type 0x08000083\n"), std::string::npos) << report;
    EXPECT_EQ(companion.mHeldObj, nullptr) << "let go when swallowed";
    EXPECT_TRUE(cover->isDead());
    EXPECT_TRUE(flags().getBit(CoverFruit::kEatenFlag));
  }
}

// The launcher's fruit in area 3 stays dead after it is eaten until the launcher shoots it again
// with its own lifetime; a fruit set free by a hiding place starts the usual one and falls.
TEST(ResetFruit, LauncherAndHidingPlaceFruit) {
  FruitStage s({objectBlock("Fruit", "tank", "FruitCoconut"), objectBlock("Fruit", "hidden", "FruitPapaya")}, 3);
  ASSERT_STAGE(s);
  auto* tank = s.find<ResetFruit>("tank");
  auto* hidden = s.find<ResetFruit>("hidden");
  ASSERT_TRUE(tank != nullptr && hidden != nullptr);
  s.stage.player({-2000.0f, 0.0f, 2000.0f});
  tank->mTankFruit = 1;
  tank->respawnNow();
  Stage::moves(*tank, ResetFruit::kRespawnFrames + 40);
  EXPECT_TRUE(tank->isDead()) << "it waits for the launcher";
  tank->startMoving(4800);
  EXPECT_EQ(tank->mState, Football::kStateMoving);
  EXPECT_EQ(tank->mTimer, 4800);
  EXPECT_NE(tank->mMapObjFlags & MapObjBase::kFlagLimitedLife, 0u);

  hidden->mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
  hidden->release();
  EXPECT_EQ(hidden->mState, Football::kStateMoving);
  EXPECT_EQ(hidden->mTimer, ResetFruit::kFruitLifetime);
  EXPECT_EQ(hidden->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u) << "it falls";
  hidden->mTimer = 5;
  hidden->release();
  EXPECT_EQ(hidden->mTimer, 5) << "a running lifetime is kept";
}

// ---- The melon ----------------------------------------------------------------------------------

// Lifted, the melon's first bounce leaves it whole and its second bursts it with one coin of the
// item manager's pool that flies up at 25; bursts add one coin each, ten at most.
TEST(WaterMelon, BurstsOnItsSecondBounceWithAtMostTenCoins) {
  player_sounds::Reset();
  FruitStage s({objectBlock("WaterMelon", "melon", "watermelon")});
  ASSERT_STAGE(s);
  auto* melon = s.find<WaterMelon>("melon");
  ASSERT_NE(melon, nullptr);
  EXPECT_EQ(melon->mActorKind, Football::kMelonKind);
  EXPECT_FLOAT_EQ(melon->mAttackRadius, 50.0f);
  s.stage.player({2000.0f, 0.0f, 2000.0f});
  melon->mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
  melon->liftBy();
  ASSERT_EQ(melon->mState, Football::kStateMoving);
  int pass = 0;
  while (!melon->isBursting() && pass < 1000) {
    Stage::moves(*melon, 1);
    ++pass;
  }
  ASSERT_TRUE(melon->isBursting());
  EXPECT_EQ(player_sounds::Sounds(kMelonBounce), 2u) << "burst on the second bounce";
  EXPECT_EQ(melon->mCoinsReleased, 1);
  const Item* coin = gpItemManager->findFreeItemOfKind(ItemManager::kCoinKind);
  ASSERT_NE(coin, nullptr);
  melon->kill();
  EXPECT_EQ(melon->mCoinsReleased, 1) << "a burst melon does not burst again";
  for (int burst = 0; burst < 12; ++burst) {
    melon->makeObjAppeared();
    melon->kill();
  }
  EXPECT_EQ(melon->mCoinsReleased, WaterMelon::kMaxCoins);
  int freeCoins = 0;
  while (gpItemManager->appearItemOfKind(ItemManager::kCoinKind) != nullptr && freeCoins < 100) ++freeCoins;
  EXPECT_EQ(freeCoins, static_cast<int>(ItemManager::kPooledCoins) - WaterMelon::kMaxCoins);
  // With the pool all out, a burst brings out nothing and counts nothing.
  melon->mCoinsReleased = 0;
  melon->makeObjAppeared();
  melon->kill();
  EXPECT_EQ(melon->mCoinsReleased, 0);
}

// A throwing flower that touches a moving melon lifts it while it is awake and on its feet; asleep
// or knocked over it only pushes like any other actor.
TEST(WaterMelon, AnAwakeThrowingFlowerLiftsItAndASleepingOneDoesNot) {
  struct Case {
    const TNerveBase* nerve;
    bool lifted;
  };
  const Case cases[] = {{TMarchEnemyNerveGraphWander::get(), true},
                        {PoiHanaNerveSleep::get(), false},
                        {PoiHanaNerveKnockedOver::get(), false}};
  for (const Case& c : cases) {
    FruitStage s({objectBlock("WaterMelon", "melon", "watermelon")});
    ASSERT_STAGE(s);
    auto* melon = s.find<WaterMelon>("melon");
    ASSERT_NE(melon, nullptr);
    s.stage.player({2000.0f, 0.0f, 2000.0f});
    melon->mState = Football::kStateMoving;
    melon->mVelocity = {0.0f, 0.0f, 0.0f};
    PoiHana flower;
    flower.mActorKind = PoiHana::kActorKind;
    flower.mPosition = {melon->mPosition.x + 40.0f, melon->mPosition.y, melon->mPosition.z};
    flower.mSpine->setNerve(c.nerve);
    melon->touchActor(&flower);
    // A push gives it a little lift of its own; the flower's lift is the whole lift speed.
    EXPECT_EQ(melon->mVelocity.y >= WaterMelon::kLiftSpeed, c.lifted) << melon->mVelocity.y;
    EXPECT_FALSE(melon->isBursting());
  }
}

// Touched while it rests, the melon bursts; touched again while it breaks and falls, it releases
// nothing more.
TEST(WaterMelon, TouchedAtRestItBurstsOnce) {
  FruitStage s({objectBlock("WaterMelon", "melon", "watermelon")});
  ASSERT_STAGE(s);
  auto* melon = s.find<WaterMelon>("melon");
  ASSERT_NE(melon, nullptr);
  TRuvio& player = s.stage.player({30.0f, 0.0f, 0.0f});
  ASSERT_EQ(melon->mState, MapObjGeneral::kStateResting);
  melon->touchActor(&player);
  ASSERT_EQ(melon->mState, MapObjGeneral::kStateBreaking) << "its break plays";
  EXPECT_EQ(melon->mCoinsReleased, 1);
  melon->mVelocity.y = -1.0f;
  melon->touchActor(&player);
  Stage::moves(*melon, 1);
  melon->touchActor(&player);
  EXPECT_EQ(melon->mCoinsReleased, 1);
  TGfxContext* none = nullptr;
  for (int pass = 0; pass < 100 && !melon->isDead(); ++pass) melon->perform(kZSGPassControl | kZSGPassCalc, *none);
  EXPECT_TRUE(melon->isDead()) << "gone when its break has played";
}

// The rolling loop 4105 of a melon rolling on the ground plays under the Japanese behaviour only.
TEST(WaterMelon, RollingLoopSoundsOnlyUnderTheJapaneseBehaviour) {
  player_sounds::Reset();
  FruitStage s({objectBlock("WaterMelon", "melon", "watermelon")});
  ASSERT_STAGE(s);
  auto* melon = s.find<WaterMelon>("melon");
  ASSERT_NE(melon, nullptr);
  s.stage.player({2000.0f, 0.0f, 2000.0f});
  melon->mPosition = {0.0f, 1.0f, 0.0f};
  melon->mVelocity = {5.0f, 0.0f, 0.0f};
  melon->mLiveFlag &= ~(TLiveActor::LIVE_NO_GROUND_CHECK | TLiveActor::LIVE_AIRBORNE);
  melon->mState = Football::kStateMoving;
  Stage::moves(*melon, 3);
  EXPECT_GT(melon->mPosition.x, 10.0f) << "it rolled";
  const bool japanese = port::game_behaviour() == port::kBehaviourJapan;
  EXPECT_EQ(player_sounds::Sounds(kMelonRollLoop) > 0, japanese) << "behaviour " << port::game_behaviour();
}

// "setEventForWaterMelon" on a small melon brings out ten pooled coins at the player, each with
// the goal coins' lifetime, and the melon goes.
TEST(WaterMelon, ScriptEventReleasesTenCoinsAtThePlayer) {
  FruitStage s({objectBlock("WaterMelon", "melon", "watermelon")});
  ASSERT_STAGE(s);
  auto* melon = s.find<WaterMelon>("melon");
  ASSERT_NE(melon, nullptr);
  s.stage.player({500.0f, 0.0f, -300.0f});
  EXPECT_TRUE(script_test::RunBuiltinOn("setEventForWaterMelon", melon));
  EXPECT_NE(melon->mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  int released = 0;
  for (std::uint32_t i = 0; i < gpItemManager->mCount; ++i) {
    const auto* coin = dynamic_cast<const Item*>(gpItemManager->mActors[i]);
    if (coin == nullptr || coin->mActorKind != ItemManager::kCoinKind || coin->isDead()) continue;
    if (coin->mLifeTime != 960) continue;
    ++released;
    EXPECT_FLOAT_EQ(coin->mPosition.x, 500.0f);
    EXPECT_FLOAT_EQ(coin->mPosition.z, -300.0f);
    EXPECT_GE(coin->mVelocity.y, 20.0f);
    EXPECT_LE(std::fabs(coin->mVelocity.x), 10.0f);
  }
  EXPECT_EQ(released, 10);
  int left = 0;
  while (gpItemManager->appearItemOfKind(ItemManager::kCoinKind) != nullptr && left < 100) ++left;
  EXPECT_EQ(left, static_cast<int>(ItemManager::kPooledCoins) - 10) << "the ten came from the pool";
}

// The big melon: after loading, the shine kept for it waits at its place; delivered, the melon is
// set at its goal and the shine comes out with its demo.
TEST(WaterMelon, BigMelonGoal) {
  // スイカ（大）, シャイン（お化けスイカ用）
  const std::string big = "\x83\x58\x83\x43\x83\x4A\x81\x69\x91\xE5\x81\x6A";
  const std::string shineName =
      "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x82\xA8\x89\xBB\x82\xAF\x83\x58\x83\x43\x83\x4A\x97\x70\x81\x6A";
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  kvr::fixtures::MapObjRecord r;
  r.type = "Shine";
  r.name = shineName;
  r.objName = "shine";
  r.extra = kvr::fixtures::shine_fields("", 5, 0);
  FruitStage s({managerBlock("MapObjBaseManager", mapobj_names::kShineManager, 16, 3000.0f, 500.0f),
                objectBlock("WaterMelon", big, "watermelon"), kvr::fixtures::map_obj_block(r)});
  ASSERT_STAGE(s);
  auto* melon = s.find<WaterMelon>(big);
  auto* shine = s.find<Shine>(shineName);
  ASSERT_TRUE(melon != nullptr && shine != nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(shine->mPosition.x, -4659.0f);
  EXPECT_FLOAT_EQ(shine->mPosition.y, 460.0f);
  EXPECT_FLOAT_EQ(shine->mPosition.z, 13620.0f);
  s.stage.player({0.0f, 0.0f, 0.0f});
  melon->reachGoal();
  EXPECT_EQ(melon->mState, Football::kStateVanishing);
  EXPECT_EQ(melon->mTimer, WaterMelon::kGoalFrames);
  EXPECT_FLOAT_EQ(melon->mPosition.x, -4660.0f);
  EXPECT_FLOAT_EQ(melon->mPosition.y, 1300.0f);
  EXPECT_FLOAT_EQ(melon->mPosition.z, 13600.0f);
  EXPECT_EQ(melon->mCoinsReleased, 0) << "the big melon gives its shine, not coins";
  // The goal camera at the melon, then the shine's camera whose start brings the shine out where
  // it waits.
  std::vector<std::string> cameras;
  for (std::uint8_t i = director->mRingRead; i != director->mRingWrite; i = (i + 1) % TRuvDirector::kRingSize)
    cameras.push_back(director->mRing[i].name != nullptr ? director->mRing[i].name : "");
  const std::string goalCamera = "\x83\x58\x83\x43\x83\x4A\x83\x53\x81\x5B\x83\x8B\x83\x4A\x83\x81\x83\x89";
  const std::string shineCamera = "\x83\x58\x83\x43\x83\x4A\x83\x56\x83\x83\x83\x43\x83\x93\x83\x4A\x83\x81\x83\x89";
  EXPECT_EQ(cameras, (std::vector<std::string>{goalCamera, shineCamera}));
  EXPECT_FLOAT_EQ(shine->mPosition.y, 460.0f);
}

}  // namespace fruit_test
