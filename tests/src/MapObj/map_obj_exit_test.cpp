// Stage exits, the stage end, doors, manholes, the object switch with its appearance points, the
// red-coin switch and water sprays over synthetic stages through the game's factory, with the
// real player and the real director; and the scene-field readers they share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/MapCollision.h"
#include "MapObj/Billboard.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/Manhole.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjExit.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/MapObjSpray.h"
#include "MapObj/MapObjSwitch.h"
#include "Screen/KXConsole.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/script/SpcGameNatives.h"
#include "Strategic/script/SpcInterpreter.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DAnimation.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/col_writer.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"
#include "tools/fixtures/script/script_writer.h"
#include "tests/src/Strategic/script_run.h"

// Named, not anonymous: a unity batch of test programs puts the other map-object tests beside this.
namespace exit_test {

using mapobj_test::SceneBlock;
using mapobj_test::Stage;
using mapobj_test::kObjectGroup;
using mapobj_test::kTerrainManager;

constexpr char kCharacter[] = "test exits";

// A door and a manhole of the test: no model, the door with the five animation entries it picks
// from (the player's status and load choose 1 to 4).
constexpr MapObjAnimEntry kDoorEntries[5] = {};
constexpr MapObjAnimInfo kDoorAnim = {5, 0, kDoorEntries};
constexpr MapObjHitSize kDoorSize[] = {{100.0f, 200.0f, 100.0f, 200.0f}};
constexpr MapObjHitInfo kDoorHit = {1, 0x80000000u, 0.0f, kDoorSize};
constexpr MapObjData kDoorRecord = {.name = "test door", .actorKind = Door::kDoorKind,
                                    .managerName = mapobj_names::kTerrainManager,
                                    .groupName = mapobj_names::kObjectGroup, .anim = &kDoorAnim, .hit = &kDoorHit};
constexpr MapObjAnimInfo kNoAnim = {0, 0, nullptr};
constexpr MapObjHitSize kLidSize[] = {{80.0f, 20.0f, 80.0f, 20.0f}};
constexpr MapObjHitInfo kLidHit = {1, 0x80000000u, 0.0f, kLidSize};
// The lid's body: a plate 10 high, the ground of whatever rests on it.
constexpr MapObjCollisionEntry kLidBodies[] = {{"lid", 0}};
constexpr MapObjCollisionInfo kLidCollision = {1, 2, kLidBodies};
constexpr MapObjData kManholeRecord = {.name = "test manhole", .actorKind = Manhole::kKind,
                                       .managerName = mapobj_names::kTerrainManager,
                                       .groupName = mapobj_names::kObjectGroup, .anim = &kNoAnim, .hit = &kLidHit,
                                       .collision = &kLidCollision};
// A manhole whose lid swings through a 150-frame joint animation.
constexpr MapObjAnimEntry kSwingEntries[] = {{"manhole.bmd", "manhole", 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kSwingAnim = {1, 1, kSwingEntries};
constexpr MapObjData kSwingRecord = {.name = "test swing manhole", .actorKind = Manhole::kKind,
                                     .managerName = mapobj_names::kTerrainManager,
                                     .groupName = mapobj_names::kObjectGroup, .anim = &kSwingAnim, .hit = &kLidHit};
constexpr std::int16_t kSwingFrames = 150;
// A billboard without a model, with its two spins.
constexpr MapObjAnimEntry kBoardEntries[3] = {};
constexpr MapObjAnimInfo kBoardAnim = {3, 0, kBoardEntries};
constexpr MapObjData kBoardRecord = {.name = "test board", .actorKind = 0x40000FF0,
                                     .managerName = mapobj_names::kTerrainManager,
                                     .groupName = mapobj_names::kObjectGroup, .anim = &kBoardAnim, .hit = &kLidHit};

// The red coins of the item manager, without a model.
constexpr MapObjHitSize kCoinSize[] = {{70.0f, 100.0f, 70.0f, 100.0f}};
constexpr MapObjHitInfo kCoinHit = {1, 0x80000000u, 0.0f, kCoinSize};
constexpr MapObjData coinRecord(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kItemManager,
          .groupName = mapobj_names::kItemGroup, .anim = &kNoAnim, .hit = &kCoinHit, .flags = 0x8144100};
}
constexpr MapObjData kRedCoinRecord = coinRecord("coin_red", 0x2000000F);

// The built-in table with the test records in front.
struct TestRows {
  TestRows() {
    rows = {&kDoorRecord, &kManholeRecord, &kSwingRecord, &kRedCoinRecord, &kBoardRecord};
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r)
      rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~TestRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

std::unique_ptr<TRuvDirector> makeDirector() {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  return director;
}

// A map object of the class and record, its own fields following.
SceneBlock objBlock(const std::string& type, const std::string& name, const std::string& record,
                    const Vec& at = {0.0f, 0.0f, 0.0f}) {
  kvr::fixtures::MapObjRecord r;
  r.type = type;
  r.name = name;
  r.objName = record;
  r.place = {at.x, at.y, at.z};
  return kvr::fixtures::map_obj_block(r);
}

// An appearance point: the scene actor, then item code, speed, upward speed and time.
SceneBlock pointBlock(const std::string& name, std::uint32_t code) {
  SceneBlock b("HideObjInfo", name);
  kvr::fixtures::scene_position(b, 0.0f, 0.0f, 0.0f);
  b.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1).str("");
  kvr::fixtures::scene_light_map(b, {});
  b.bytes(kvr::fixtures::hide_obj_params(code, 100.0f, 20.0f, 5));
  return b;
}

// The pooled yellow coin's model (a coin without one is never dropped), the lid's plate and the
// roof that covers the open hole.
void addObjectFiles(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  archive.addFile(folder, "coin.bmd", kvr::fixtures::model::model_file(kvr::fixtures::model::flat_joints(1)));
  archive.addFile(folder, "manhole.bmd", kvr::fixtures::model::model_file(kvr::fixtures::model::flat_joints(1)));
  archive.addFile(folder, "manhole.bck",
                  kvr::fixtures::model::anim_joints({kvr::fixtures::model::JointTracks{}}, kSwingFrames));
  for (const char* name : {"lid.col", "manholeroof.col"}) {
    kvr::fixtures::ColFile plate;
    kvr::fixtures::col_add_floor(plate, 0x107, -60, -60, 60, 60, 10.0f);
    archive.addFile(folder, name, kvr::fixtures::col_file(plate));
  }
}

// A stage of the test records (the map with its floor at 0), the director and the objects.
struct ExitStage {
  explicit ExitStage(const std::vector<SceneBlock>& objects, std::uint8_t area = 2)
      : director(makeDirector()), stage(true, 300.0f, addObjectFiles) {
    TFlagStore::create(nullptr);
    TFlagStore::instance()->resetAll();
    gApplication.mCurArea = area;
    gApplication.mCurScenario = 0;
    gApplication.mNextArea = 0xEE;
    gApplication.mNextScenario = 0xEE;
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock root("GroupObj", "root");
    SceneBlock terrain("MapObjManager", kTerrainManager);
    terrain.str(kCharacter).u32(64).f32(3000.0f).f32(500.0f);
    SceneBlock items("ItemManager", mapobj_names::kItemManager);
    items.str(kCharacter).u32(64).f32(3000.0f).f32(500.0f);
    root.child(character)
        .child(terrain)
        .child(items)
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
  std::unique_ptr<TRuvDirector> director;
  Stage stage;
  bool loaded = false;
};

#define ASSERT_EXIT_STAGE(s)                        \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady())

// ---- Readers -------------------------------------------------------------------------------------

std::vector<std::uint8_t> be32s(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(w >> s));
  return out;
}
std::uint32_t bitsOf(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(ExitRecordReaders, SwitchTimeSprayAndDamageWord) {
  struct TimeCase {
    std::int32_t time;
    bool colours;
    std::int32_t frames;
  };
  for (const TimeCase& c : {TimeCase{0, true, 1200}, TimeCase{30, true, 300}, TimeCase{-4, false, 1200},
                            TimeCase{1, false, 10}}) {
    std::vector<std::uint8_t> bytes = be32s({static_cast<std::uint32_t>(c.time), 1, 2, 3});
    if (!c.colours) bytes.resize(4);
    ZSPMemoryInputStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::int32_t frames = -1;
    ASSERT_TRUE(readSwitchFields(in, c.colours, &frames)) << c.time;
    EXPECT_EQ(frames, c.frames) << c.time;
  }
  {
    // The object switch's colours cut off.
    const std::vector<std::uint8_t> bytes = be32s({30, 1, 2});
    ZSPMemoryInputStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::int32_t frames = -1;
    EXPECT_FALSE(readSwitchFields(in, true, &frames));
  }

  struct SprayCase {
    float rate, scale;
    bool ok;
    float wantRate, wantScale;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const SprayCase& c : {SprayCase{150.0f, -1.0f, true, 0.5f, 1.0f}, SprayCase{50.0f, 200.0f, true, 0.5f, 2.0f},
                             SprayCase{20.0f, 50.0f, true, 0.2f, 0.5f},
                             SprayCase{100.0f, 100.0f, true, 1.0f, 1.0f}, SprayCase{nan, 100.0f, false, 0, 0},
                             SprayCase{20.0f, std::numeric_limits<float>::infinity(), false, 0, 0}}) {
    const std::vector<std::uint8_t> bytes =
        be32s({bitsOf(c.rate), bitsOf(c.scale), 0x110, 0x220, 0x330, 0x440});
    ZSPMemoryInputStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    WaterSprayFields f;
    const char* why = nullptr;
    ASSERT_EQ(readWaterSprayFields(in, &f, &why), c.ok) << c.rate;
    if (!c.ok) {
      EXPECT_NE(why, nullptr);
      continue;
    }
    EXPECT_FLOAT_EQ(f.rate, c.wantRate) << c.rate;
    EXPECT_FLOAT_EQ(f.effectScale, c.wantScale) << c.scale;
    EXPECT_EQ(f.colour[0], 0x10);
    EXPECT_EQ(f.colour[3], 0x40);
  }
  {
    const std::vector<std::uint8_t> bytes = be32s({bitsOf(20.0f), bitsOf(1.0f), 1});
    ZSPMemoryInputStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    WaterSprayFields f;
    const char* why = nullptr;
    EXPECT_FALSE(readWaterSprayFields(in, &f, &why));
  }

  struct WordCase {
    const char* word;
    std::uint32_t kind;
  };
  for (const WordCase& c : {WordCase{"normal", 0x10000036}, WordCase{"water", 0x40000053}, WordCase{"fire", 0}}) {
    // A big-endian length, then the bytes.
    std::vector<std::uint8_t> word;
    word.push_back(0);
    word.push_back(static_cast<std::uint8_t>(std::strlen(c.word)));
    word.insert(word.end(), c.word, c.word + std::strlen(c.word));
    ZSPMemoryInputStream in(word.data(), static_cast<std::int32_t>(word.size()));
    std::uint32_t kind = 1;
    ASSERT_TRUE(readDamageKind(in, &kind)) << c.word;
    EXPECT_EQ(kind, c.kind) << c.word;
  }
  ZSPMemoryInputStream empty(nullptr, 0);
  std::uint32_t kind = 0;
  EXPECT_FALSE(readDamageKind(empty, &kind));
}

// ---- Stage exits -----------------------------------------------------------------------------------

SceneBlock exitBlock(const std::string& name, std::uint32_t destination, const Vec& at = {0.0f, 0.0f, 0.0f}) {
  SceneBlock b = objBlock("MapObjChangeStage", name, "ChangeStage", at);
  b.u32(destination);
  return b;
}

// A destination of 256 or more is an area and a scenario, a smaller one an area alone; the exit
// asks once, empties its hit list and stops taking hits.
TEST(StageExit, DestinationsReachTheDirectorOnce) {
  struct Case {
    std::uint32_t destination;
    std::uint8_t area, scenario;
  };
  for (const Case& c : {Case{0x0203, 1, 3}, Case{5, 5, 0xFF}, Case{0x0F01, 14, 1}}) {
    ExitStage s({exitBlock("exit", c.destination)});
    ASSERT_EXIT_STAGE(s);
    auto* exit = s.find<MapObjChangeStage>("exit");
    ASSERT_NE(exit, nullptr) << s.stage.mReport;
    EXPECT_EQ(exit->mDestination, c.destination);
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    exit->addHit(&player);
    exit->touchActor(&player);
    EXPECT_EQ(gApplication.mNextArea, c.area) << c.destination;
    EXPECT_EQ(gApplication.mNextScenario, c.scenario) << c.destination;
    EXPECT_NE(s.director->mStageFlags & TRuvDirector::kStageChange, 0) << c.destination;
    EXPECT_NE(exit->mHitFlags & HitActor::kHitNoCheck, 0u);
    EXPECT_EQ(exit->mHitCount, 0);
  }
}

// While the game mode keeps the plaza's exits closed a touch does nothing and the exit stays
// armed: once the exits open it takes the player.
TEST(StageExit, AClosedPlazaLeavesTheExitArmed) {
  ExitStage s({exitBlock("exit", 0x0203)}, 1);
  ASSERT_EXIT_STAGE(s);
  auto* exit = s.find<MapObjChangeStage>("exit");
  ASSERT_NE(exit, nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  standin::setMpPlazaExitsClosed(true);
  exit->addHit(&player);
  exit->touchActor(&player);
  standin::setMpPlazaExitsClosed(false);
  EXPECT_EQ(gApplication.mNextArea, 0xEE);
  EXPECT_EQ(s.director->mStageFlags & TRuvDirector::kStageChange, 0);
  EXPECT_EQ(exit->mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_EQ(exit->mHitCount, 1);
  exit->touchActor(&player);
  EXPECT_EQ(gApplication.mNextArea, 1);
  EXPECT_EQ(gApplication.mNextScenario, 3);
  EXPECT_NE(exit->mHitFlags & HitActor::kHitNoCheck, 0u);
}

// With KVR_PORT_TRACE set each exit says where it is and where it leads as it loads; without it,
// nothing. A record cut before its destination leaves the exit dead, said by name.
TEST(StageExit, TraceLineAndCutRecord) {
  {
    setenv("KVR_PORT_TRACE", "1", 1);
    ExitStage s({exitBlock("north exit", 0x0203, {100.4f, 20.0f, -50.6f}), exitBlock("pier exit", 5)});
    unsetenv("KVR_PORT_TRACE");
    ASSERT_EXIT_STAGE(s);
    EXPECT_NE(s.stage.mReport.find("[trace] stage exit north exit at 100 20 -51 -> stage 515\n"), std::string::npos)
        << s.stage.mReport;
    EXPECT_NE(s.stage.mReport.find("[trace] stage exit pier exit at 0 0 0 -> stage 5\n"), std::string::npos);
  }
  {
    ExitStage s({exitBlock("exit", 5), objBlock("MapObjChangeStage", "cut exit", "ChangeStage")});
    ASSERT_EXIT_STAGE(s);
    EXPECT_EQ(s.stage.mReport.find("[trace]"), std::string::npos) << s.stage.mReport;
    auto* cut = s.find<MapObjChangeStage>("cut exit");
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->isDead());
    EXPECT_NE(s.stage.mReport.find("cut exit"), std::string::npos);
  }
}

// The hip-drop exit takes only a hip drop about to reach the ground, not a player walking over it.
TEST(StageExit, HipDropExitWantsALandingHipDrop) {
  SceneBlock b = objBlock("MapObjChangeStageHipDrop", "hole", "ChangeStage");
  b.u32(0x0203);
  ExitStage s({b});
  ASSERT_EXIT_STAGE(s);
  auto* exit = s.find<MapObjChangeStageHipDrop>("hole");
  ASSERT_NE(exit, nullptr) << s.stage.mReport;
  TRuvio& player = s.stage.player({0.0f, 10.0f, 0.0f});
  player.mGroundHeight = 0.0f;
  struct Case {
    std::uint32_t status;
    float vy;
    bool enters;
  };
  for (const Case& c : {Case{0x0C400201, -20.0f, false}, Case{MapObjChangeStageHipDrop::kHipDropStatus, -5.0f, false},
                        Case{MapObjChangeStageHipDrop::kHipDropStatus, -20.0f, true}}) {
    player.mStatus = c.status;
    player.mVelocity.y = c.vy;
    exit->touchActor(&player);
    EXPECT_EQ(gApplication.mNextArea == 1, c.enters) << std::hex << c.status << " " << c.vy;
  }
}

// The stage-end object ends the visit with its outcome's lowest byte.
TEST(StageEnd, TheOutcomeGoesToTheDirector) {
  SceneBlock b = objBlock("MapObjStartDemo", "end", "StartDemo");
  b.u32(0x102);
  ExitStage s({b});
  ASSERT_EXIT_STAGE(s);
  auto* end = s.find<MapObjStartDemo>("end");
  ASSERT_NE(end, nullptr) << s.stage.mReport;
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  end->touchActor(&player);
  EXPECT_NE(s.director->mStageFlags & TRuvDirector::kStageEnded, 0);
  // Outcome 2 leads to area 0, scenario 1.
  EXPECT_EQ(gApplication.mNextArea, 0);
  EXPECT_EQ(gApplication.mNextScenario, 1);
}


// ---- Doors ----------------------------------------------------------------------------------------

// The door opens for the real player facing it with the action button: the player takes the
// door's message and the door swings the way the player's status and load say. Without the
// button the player takes nothing and the door stays shut; other actors are ignored.
TEST(Door, OpensForThePlayer) {
  struct Case {
    float rotationY;  // 0: the player meets the front, 180: the back
    bool second;
    bool carrying;
    std::uint32_t status;
    std::uint16_t anim;  // 0: still shut
  };
  for (const Case& c : {Case{0.0f, false, false, Door::kStatusDoorFront, 2},
                        Case{0.0f, false, true, Door::kStatusDoorFront, 4},
                        Case{0.0f, true, false, Door::kStatusDoorFront, 2},
                        Case{180.0f, false, false, Door::kStatusDoorBack, 1},
                        Case{180.0f, false, true, Door::kStatusDoorBack, 3},
                        Case{180.0f, true, false, Door::kStatusDoorBack, 0}}) {
    kvr::fixtures::MapObjRecord r;
    r.type = "Door";
    r.name = "door";
    r.objName = "test door";
    r.place = {0.0f, 0.0f, 100.0f};
    r.place.ry = c.rotationY;
    SceneBlock b = kvr::fixtures::map_obj_block(r);
    b.u32(c.second ? 1 : 0);
    ExitStage s({b});
    ASSERT_EXIT_STAGE(s);
    auto* door = s.find<Door>("door");
    ASSERT_NE(door, nullptr) << s.stage.mReport;
    EXPECT_EQ(door->mSecondKind, c.second ? 1 : 0);
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    MapObjBase load("load");
    if (c.carrying) player.mHeldObj = &load;
    HitActor other("other");
    other.mActorKind = 0x40000001;
    door->touchActor(&other);
    EXPECT_EQ(door->mAnimIndex, 0);
    // Without the action button the player takes nothing.
    player.mInputFlags = 0;
    door->touchActor(&player);
    EXPECT_EQ(door->mAnimIndex, 0);
    EXPECT_NE(player.mStatus, c.status);
    player.mInputFlags = TRuvio::kInActionAir;
    door->touchActor(&player);
    EXPECT_EQ(player.mStatus, c.status) << c.rotationY << " " << c.second << " " << c.carrying;
    EXPECT_EQ(door->mAnimIndex, c.anim) << c.rotationY << " " << c.second << " " << c.carrying;
    player.mHeldObj = nullptr;
  }
}

// ---- Manholes -------------------------------------------------------------------------------------

// The player standing on the lid presses it down 1.5 a pass to 12 below its place; stepped off, it
// wobbles about its place for some 172 passes, the swing shrinking by 0.07 a pass, and then rests
// there again.
TEST(Manhole, StandingSinksItAndSteppingOffWobbles) {
  ExitStage s({objBlock("Manhole", "lid", "test manhole")});
  ASSERT_EXIT_STAGE(s);
  auto* lid = s.find<Manhole>("lid");
  ASSERT_NE(lid, nullptr) << s.stage.mReport;
  ASSERT_TRUE(lid->lidAtRest());
  const float home = lid->mPosition.y;
  TRuvio& player = s.stage.player({0.0f, home, 0.0f});
  player.mGroundHeight = home;
  player.mStatus = 0x0C400201;
  std::vector<float> heights;
  for (int i = 0; i < 12; ++i) {
    lid->touchActor(&player);
    heights.push_back(lid->mPosition.y);
  }
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(heights[i], home - 1.5f * static_cast<float>(i + 1)) << i;
  for (int i = 8; i < 12; ++i) EXPECT_FLOAT_EQ(heights[i], home - 12.0f) << i;
  EXPECT_EQ(lid->mPlayerOn, 1);
  EXPECT_FLOAT_EQ(lid->mWobbleHeight, 12.0f);

  // Off the lid: nothing touches it any more.
  player.mPosition = {2000.0f, 0.0f, 2000.0f};
  int wobbling = 0;
  float highest = -1e9f, lowest = 1e9f;
  for (int pass = 0; pass < 400 && lid->mWobbleHeight > 0.001f; ++pass) {
    Stage::moves(*lid, 1);
    ++wobbling;
    highest = std::max(highest, lid->mPosition.y);
    lowest = std::min(lowest, lid->mPosition.y);
  }
  EXPECT_EQ(lid->mPlayerOn, 0);
  EXPECT_EQ(wobbling, 172);
  EXPECT_GT(highest, home + 5.0f);
  EXPECT_GE(lowest, home - 12.0f - 1e-3f);
  Stage::moves(*lid, 1);
  EXPECT_FLOAT_EQ(lid->mPosition.y, home);
  EXPECT_EQ(lid->mRestCollision, 1);
}

// An item-hiding object resting on the lid is its load: the roof covers the hole until the load is
// dead. Jumped at from below, the roof lets the player through (kind 0x400) until the player falls
// again.
TEST(Manhole, TheLoadHoldsTheRoofAndAJumpFromBelowOpensIt) {
  kvr::fixtures::MapObjRecord r;
  r.type = "Billboard";
  r.name = "board";
  r.objName = "test board";
  r.place = {0.0f, 10.0f, 0.0f};
  r.extra = kvr::fixtures::hide_obj_params(100, 100.0f, 10.0f, 5);
  ExitStage s({objBlock("Manhole", "lid", "test manhole"), kvr::fixtures::map_obj_block(r)});
  ASSERT_EXIT_STAGE(s);
  auto* lid = s.find<Manhole>("lid");
  auto* board = s.find<MapObjBase>("board");
  ASSERT_TRUE(lid != nullptr && board != nullptr) << s.stage.mReport;
  ASSERT_NE(lid->mRoof, nullptr);
  ASSERT_NE(lid->mRoof->triangles(), nullptr) << s.stage.mReport;
  EXPECT_EQ(lid->mLoad, board);
  EXPECT_FALSE(lid->mRoof->isInactive());
  Stage::moves(*lid, 3);
  EXPECT_EQ(lid->mLoad, board);
  board->makeObjDead();
  Stage::moves(*lid, 1);
  EXPECT_EQ(lid->mLoad, nullptr);
  EXPECT_TRUE(lid->mRoof->isInactive());

  TRuvio& player = s.stage.player({0.0f, -100.0f, 0.0f});
  player.mGroundHeight = -200.0f;
  player.mStatus = 0x0C400201;
  player.mVelocity.y = 30.0f;
  lid->touchActor(&player);
  EXPECT_EQ(lid->mRoofRaised, 1);
  EXPECT_EQ(lid->mRoof->triangles()[0].mKind, Manhole::kRoofOpenKind);
  Stage::moves(*lid, 1);
  EXPECT_EQ(lid->mRoof->triangles()[0].mKind, Manhole::kRoofOpenKind) << "still rising";
  player.mVelocity.y = -5.0f;
  Stage::moves(*lid, 1);
  EXPECT_EQ(lid->mRoofRaised, 0);
  EXPECT_EQ(lid->mRoof->triangles()[0].mKind, Manhole::kRoofKind);
}

// A hip drop onto the lid from where it stands swings it open: it stops at frame 79, and a jump from
// below swings it on to its last frame and closed again at frame 0. While it moves a touch keeps the
// lid at its place.
TEST(Manhole, TheLidSwingsOpenAndShut) {
  ExitStage s({objBlock("Manhole", "lid", "test swing manhole", {0.0f, 50.0f, 0.0f})});
  ASSERT_EXIT_STAGE(s);
  auto* lid = s.find<Manhole>("lid");
  ASSERT_NE(lid, nullptr) << s.stage.mReport;
  Z3DFramePlayer* frames = lid->mAnmModel != nullptr ? lid->mAnmModel->getAnmFrameCtrl(0) : nullptr;
  ASSERT_NE(frames, nullptr) << s.stage.mReport;
  ASSERT_TRUE(lid->lidAtRest());
  EXPECT_FLOAT_EQ(frames->mFrame, 0.0f);
  TRuvio& player = s.stage.player({0.0f, 40.0f, 0.0f});
  player.mGroundHeight = 0.0f;
  player.mStatus = Manhole::kHipDropStatus;
  lid->touchActor(&player);
  ASSERT_FALSE(lid->lidAtRest());
  const float step = frames->mRate;
  EXPECT_GT(step, 0.0f);
  EXPECT_FLOAT_EQ(frames->mFrame, step) << "one step at once";
  lid->mPosition.y = 10.0f;
  lid->touchActor(&player);
  EXPECT_FLOAT_EQ(lid->mPosition.y, 50.0f);
  auto run = [&](int most) {
    TGfxContext* none = nullptr;
    int n = 0;
    while (!lid->lidAtRest() && n < most) {
      lid->perform(kZSGPassControl | kZSGPassCalc, *none);
      ++n;
    }
    return n;
  };
  EXPECT_LT(run(400), 400);
  EXPECT_FLOAT_EQ(frames->mFrame, Manhole::kOpenFrame);
  // Open: a jump from below swings it on, round to closed.
  player.mStatus = 0x0C400201;
  player.mVelocity.y = 20.0f;
  lid->touchActor(&player);
  ASSERT_FALSE(lid->lidAtRest());
  EXPECT_LT(run(400), 400);
  EXPECT_FLOAT_EQ(frames->mFrame, 0.0f);
}

// ---- Billboards -----------------------------------------------------------------------------------

// The board spins away from the side it is touched or sprayed on; sprayed, it throws a free pooled
// coin for its invisible coin out along its side, once.
TEST(Billboard, SpinsAwayAndThrowsItsCoinSideways) {
  kvr::fixtures::MapObjRecord r;
  r.type = "Billboard";
  r.name = "board";
  r.objName = "test board";
  r.place = {0.0f, 0.0f, 0.0f};
  r.place.ry = 90.0f;
  r.extra = kvr::fixtures::hide_obj_params(100, 100.0f, 10.0f, 5);
  ExitStage s({objBlock("Coin", "pooled coin", "coin", {500.0f, 0.0f, 500.0f}), kvr::fixtures::map_obj_block(r)});
  ASSERT_EXIT_STAGE(s);
  auto* board = s.find<Billboard>("board");
  auto* coin = s.find<Coin>("pooled coin");
  ASSERT_TRUE(board != nullptr && coin != nullptr) << s.stage.mReport;
  coin->makeObjDead();
  HitActor toucher("toucher");
  struct Side {
    Vec at;
    std::uint16_t anim;
  };
  // The heading to the actor plus the board's 90 degrees, above 180 spinning the other way: +z 90,
  // −z 270, +x exactly 180, −x a little towards +z just past 360 (0.6), a little towards −z 359.4.
  for (const Side& c : {Side{{0, 0, 100}, Billboard::kAnimSpinLeft}, Side{{0, 0, -100}, Billboard::kAnimSpinRight},
                        Side{{100, 0, 0}, Billboard::kAnimSpinLeft}, Side{{-100, 0, 1}, Billboard::kAnimSpinLeft},
                        Side{{-100, 0, -1}, Billboard::kAnimSpinRight}}) {
    toucher.mPosition = c.at;
    board->touchActor(&toucher);
    EXPECT_EQ(board->mAnimIndex, c.anim) << c.at.x << " " << c.at.z;
  }
  EXPECT_TRUE(coin->isDead());
  toucher.mPosition = {0.0f, 0.0f, 100.0f};
  EXPECT_TRUE(board->receiveMessage(&toucher, MapObjBase::kMsgWaterHit));
  EXPECT_EQ(board->mAnimIndex, Billboard::kAnimSpinLeft);
  ASSERT_FALSE(coin->isDead());
  EXPECT_FALSE(board->mArmed);
  // Turned from 90 to 0 degrees: out along +z at 100 × 0.06, 10 upwards.
  EXPECT_NEAR(coin->mVelocity.x, 0.0f, 1e-4f);
  EXPECT_NEAR(coin->mVelocity.z, 6.0f, 1e-4f);
  EXPECT_NEAR(coin->mVelocity.y, 10.0f, 1e-4f);
  coin->makeObjDead();
  EXPECT_TRUE(board->receiveMessage(&toucher, MapObjBase::kMsgWaterHit));
  EXPECT_TRUE(coin->isDead()) << "thrown once";
}

// ---- Damage volumes -------------------------------------------------------------------------------

// An actor that keeps the messages it is sent.
class Listener : public HitActor {
public:
  Listener() : HitActor("listener") { mActorKind = 0x80000001; }
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<std::uint32_t> messages;
};

SceneBlock damageBlock(const std::string& name, const std::string& word) {
  SceneBlock b("DamageObj", name);
  kvr::fixtures::scene_position(b, 0.0f, 0.0f, 0.0f);
  b.f32(0).f32(0).f32(0).f32(2).f32(3).f32(1).str("");
  kvr::fixtures::scene_light_map(b, {});
  b.str(word);
  return b;
}

// "normal" and "water" choose the volume's kind and its cylinder from the scale; each pass the
// first actor in it is touched. Any other word leaves a volume that never hurts.
TEST(DamageObj, TheWordChoosesTheKind) {
  ExitStage s({damageBlock("burn", "normal"), damageBlock("wet", "water"), damageBlock("nothing", "fire")});
  ASSERT_EXIT_STAGE(s);
  struct Case {
    const char* name;
    std::uint32_t kind;
  };
  for (const Case& c : {Case{"burn", 0x10000036}, Case{"wet", 0x40000053}}) {
    auto* volume = s.find<DamageObj>(c.name);
    ASSERT_NE(volume, nullptr) << c.name << s.stage.mReport;
    EXPECT_EQ(volume->mActorKind, c.kind);
    EXPECT_FLOAT_EQ(volume->mAttackRadius, 100.0f);
    EXPECT_FLOAT_EQ(volume->mAttackHeight, 300.0f);
    EXPECT_EQ(volume->mHitFlags & HitActor::kHitNoCheck, 0u);
    EXPECT_EQ(volume->mHitFlags >> 16, 0x8000u);
    Listener player;
    volume->addHit(&player);
    Stage::moves(*volume, 1);
    EXPECT_EQ(player.messages, std::vector<std::uint32_t>{14}) << c.name;
  }
  auto* nothing = s.find<DamageObj>("nothing");
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing->mHitCapacity, 0);
  EXPECT_EQ(nothing->mActorKind, 0u);
}

// The upside-down basket hangs 200 above its record's place and is gone once killed.
TEST(BasketReverse, RaisedAndKilled) {
  ExitStage s({objBlock("BasketReverse", "basket", "no_data", {10.0f, 30.0f, 0.0f})});
  ASSERT_EXIT_STAGE(s);
  auto* basket = s.find<BasketReverse>("basket");
  ASSERT_NE(basket, nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(basket->mPosition.y, 230.0f);
  EXPECT_FALSE(basket->isDead());
  basket->kill();
  EXPECT_TRUE(basket->isDead());
}

// ---- Object switch and appearance points ---------------------------------------------------------

SceneBlock switchBlock(const std::string& name, std::int32_t time) {
  SceneBlock b = objBlock("MapObjSwitch", name, "ObjSwitch");
  b.u32(static_cast<std::uint32_t>(time)).u32(255).u32(0).u32(0);
  return b;
}

// The switch runs its record's time × 10 passes, 1200 for a time of 0; pressed once (message 1) the
// timer starts and the switch takes no further hits.
TEST(ObjSwitch, TimeFromTheRecordAndThePress) {
  ExitStage s({switchBlock("zero", 0), switchBlock("thirty", 30)});
  ASSERT_EXIT_STAGE(s);
  auto* zero = s.find<MapObjSwitch>("zero");
  auto* thirty = s.find<MapObjSwitch>("thirty");
  ASSERT_TRUE(zero != nullptr && thirty != nullptr) << s.stage.mReport;
  EXPECT_EQ(zero->mTime, 1200);
  EXPECT_EQ(thirty->mTime, 300);
  EXPECT_EQ(thirty->mCapacity, MapObjSwitch::kPointCapacity);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  EXPECT_FALSE(thirty->receiveMessage(&player, 14));
  EXPECT_EQ(thirty->mTimer, 0);
  EXPECT_TRUE(thirty->receiveMessage(&player, MapObjSwitch::kMsgPress));
  EXPECT_EQ(thirty->mTimer, 300);
  EXPECT_NE(thirty->mHitFlags & HitActor::kHitNoCheck, 0u);
  Stage::moves(*thirty, 10);
  EXPECT_EQ(thirty->mTimer, 290);
}

// Appearance points join the switch made last, at most 100 of them; the switch pointer goes with
// its stage, so that a point of a later stage without a switch joins nothing.
TEST(ObjSwitch, PointsJoinTheNewestSwitchUntilItIsFull) {
  {
    std::vector<SceneBlock> blocks = {switchBlock("first", 10), pointBlock("p0", 0), switchBlock("second", 10)};
    for (int i = 1; i <= 101; ++i) blocks.push_back(pointBlock("p" + std::to_string(i), 0));
    ExitStage s(blocks);
    ASSERT_EXIT_STAGE(s);
    auto* first = s.find<MapObjSwitch>("first");
    auto* second = s.find<MapObjSwitch>("second");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(first->mCount, 1);
    EXPECT_EQ(first->mPoints[0], s.find<HideObjInfo>("p0"));
    EXPECT_EQ(second->mCount, 100);
    EXPECT_EQ(second->mPoints[99], s.find<HideObjInfo>("p100"));
    EXPECT_EQ(gpLastObjSwitch, second);
    forgetMapObjStage();
    EXPECT_EQ(gpLastObjSwitch, nullptr);
  }
  EXPECT_EQ(gpLastObjSwitch, nullptr);
  ExitStage later({pointBlock("alone", 0)});
  ASSERT_EXIT_STAGE(later);
  EXPECT_EQ(gpLastObjSwitch, nullptr);
  EXPECT_NE(later.find<HideObjInfo>("alone"), nullptr);
}

// ---- Red-coin switch ------------------------------------------------------------------------------

// An extra stage's red-coin switch is there only once that stage's shine is taken; the switch hides
// the stage's red coins, and pressed it waits for its animation, sets the pressed flag, waits 120
// passes and is done.
TEST(RedCoinSwitch, PresenceCoinsAndPress) {
  auto redCoin = [](int i) {
    return objBlock("MapObjBase", std::string("\x90\xD4\x83\x52\x83\x43\x83\x93 ") + std::to_string(i), "no_data");
  };
  auto switchOf = [](std::int32_t time) {
    SceneBlock b = objBlock("RedCoinSwitch", "red switch", "RedCoinSwitch");
    b.u32(static_cast<std::uint32_t>(time));
    return b;
  };
  const std::uint8_t exArea = 31;
  {
    ExitStage s({switchOf(0)}, exArea);
    ASSERT_EXIT_STAGE(s);
    auto* sw = s.find<RedCoinSwitch>("red switch");
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(sw->isDead()) << "shine of the extra stage not taken";
  }
  std::vector<SceneBlock> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(redCoin(i));
  blocks.push_back(switchOf(45));
  ExitStage s(blocks, 2);
  ASSERT_EXIT_STAGE(s);
  auto* sw = s.find<RedCoinSwitch>("red switch");
  ASSERT_NE(sw, nullptr);
  EXPECT_FALSE(sw->isDead());
  EXPECT_EQ(sw->mTime, 450);
  for (int i = 0; i < 8; ++i) {
    auto* coin = s.find<MapObjBase>(std::string("\x90\xD4\x83\x52\x83\x43\x83\x93 ") + std::to_string(i));
    ASSERT_NE(coin, nullptr);
    EXPECT_TRUE(coin->isDead()) << i;
  }
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(sw->receiveMessage(&player, RedCoinSwitch::kMsgPress));
  EXPECT_EQ(sw->mState, RedCoinSwitch::kStatePressed);
  Stage::moves(*sw, 1);
  EXPECT_EQ(sw->mState, RedCoinSwitch::kStateWaiting);
  EXPECT_TRUE(TFlagStore::instance()->getBit(RedCoinSwitch::kPressedFlag));
  Stage::moves(*sw, 119);
  EXPECT_EQ(sw->mState, RedCoinSwitch::kStateWaiting);
  Stage::moves(*sw, 2);
  EXPECT_EQ(sw->mState, RedCoinSwitch::kStateDone);
}

// A pressed red-coin switch takes no second press, in any of its later states: its wait does not
// start over, nor does it go back to pressed once done.
TEST(RedCoinSwitch, PressedOnceOnly) {
  SceneBlock b = objBlock("RedCoinSwitch", "red switch", "RedCoinSwitch");
  b.u32(45);
  ExitStage s({b}, 2);
  ASSERT_EXIT_STAGE(s);
  auto* sw = s.find<RedCoinSwitch>("red switch");
  ASSERT_NE(sw, nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(sw->receiveMessage(&player, RedCoinSwitch::kMsgPress));
  EXPECT_FALSE(sw->receiveMessage(&player, RedCoinSwitch::kMsgPress)) << "pressed";
  EXPECT_EQ(sw->mState, RedCoinSwitch::kStatePressed);
  Stage::moves(*sw, 60);
  ASSERT_EQ(sw->mState, RedCoinSwitch::kStateWaiting);
  EXPECT_FALSE(sw->receiveMessage(&player, RedCoinSwitch::kMsgPress)) << "waiting";
  EXPECT_EQ(sw->mState, RedCoinSwitch::kStateWaiting);
  Stage::moves(*sw, RedCoinSwitch::kWaitPasses);
  ASSERT_EQ(sw->mState, RedCoinSwitch::kStateDone);
  EXPECT_FALSE(sw->receiveMessage(&player, RedCoinSwitch::kMsgPress)) << "done";
  EXPECT_EQ(sw->mState, RedCoinSwitch::kStateDone);
}

// Pressed, the switch throws each point's free item out along the point's facing; a released coin
// lives the switch's time. A point whose kind has no free item releases nothing.
TEST(ObjSwitch, PressingReleasesThePointsItems) {
  SceneBlock pooled = objBlock("Coin", "pooled coin", "coin");
  ExitStage s({pooled, switchBlock("switch", 30), pointBlock("coin point", 0), pointBlock("red point", 200)});
  ASSERT_EXIT_STAGE(s);
  ASSERT_NE(gpItemManager, nullptr) << s.stage.mReport;
  auto* coin = s.find<Coin>("pooled coin");
  auto* sw = s.find<MapObjSwitch>("switch");
  ASSERT_TRUE(coin != nullptr && sw != nullptr) << s.stage.mReport;
  ASSERT_EQ(sw->mCount, 2);
  coin->makeObjDead();
  TRuvio& player = s.stage.player({500.0f, 0.0f, 0.0f});
  ASSERT_TRUE(sw->receiveMessage(&player, MapObjSwitch::kMsgPress));
  EXPECT_FALSE(coin->isDead());
  EXPECT_EQ(coin->mLifeTime, 300);
  // Facing +z at the point's speed (× 0.06), 20 upwards.
  EXPECT_NEAR(coin->mVelocity.z, 6.0f, 1e-4f);
  EXPECT_NEAR(coin->mVelocity.y, 20.0f, 1e-4f);
  EXPECT_EQ(coin->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
}

// "appear8RedCoinsAndTimer" brings back the red coins the red-coin switch hid, each living the
// switch's time, and starts the HUD's countdown from that time in seconds.
TEST(RedCoinSwitch, TheBuiltinStartsTheChallenge) {
  // 赤コイン用スイッチ
  const std::string switchName =
      "\x90\xD4\x83\x52\x83\x43\x83\x93\x97\x70\x83\x58\x83\x43\x83\x62\x83\x60";
  std::vector<SceneBlock> blocks;
  for (int i = 0; i < 8; ++i)
    blocks.push_back(objBlock("CoinRed", std::string("\x90\xD4\x83\x52\x83\x43\x83\x93 ") + std::to_string(i),
                              "coin_red", {100.0f * static_cast<float>(i), 0.0f, 0.0f}));
  SceneBlock sw = objBlock("RedCoinSwitch", switchName, "RedCoinSwitch");
  sw.u32(48);
  blocks.push_back(sw);
  TKXConsole2 console;
  ExitStage s(blocks);
  ASSERT_EXIT_STAGE(s);
  std::vector<Coin*> coins;
  for (int i = 0; i < 8; ++i) {
    coins.push_back(s.find<Coin>(std::string("\x90\xD4\x83\x52\x83\x43\x83\x93 ") + std::to_string(i)));
    ASSERT_NE(coins.back(), nullptr) << i << s.stage.mReport;
    ASSERT_TRUE(coins.back()->isDead()) << i;
  }
  const script_test::ScriptRun run = script_test::RunEventScript(
      [](kvr::fixtures::ScriptAsm& a) { a.native("appear8RedCoinsAndTimer", 0); }, "redcoins.sb",
      script_test::Output::kCaptured);
  ASSERT_EQ(run.count, 1) << run.printed;
  EXPECT_EQ(run.top.asInt(), 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(coins[static_cast<std::size_t>(i)]->isDead()) << i;
    EXPECT_EQ(coins[static_cast<std::size_t>(i)]->mLifeTime, 480) << i;
  }
  // 480 passes: 4 seconds, counting down.
  EXPECT_EQ(console.mTimerUp, 0);
  EXPECT_EQ(console.mTimerStart, 400u);
  EXPECT_EQ(console.mTimerRunning, 1);
}

// ---- Water sprays ---------------------------------------------------------------------------------

// The rate is a hundredth of the record's (0.5 above 100), the effect's scale likewise (1.0 for
// −1); the cylinder spray has its own effect.
TEST(WaterSpray, RateScaleAndEffect) {
  auto spray = [](const std::string& name, const std::string& record, float rate, float scale) {
    SceneBlock b = objBlock("MapObjWaterSpray", name, record);
    b.f32(rate).f32(scale).u32(0x1FF).u32(0x80).u32(0x40).u32(0x20);
    return b;
  };
  ExitStage s({spray("a", "WaterSprayCylinder", 150.0f, -1.0f), spray("b", "WaterSprayBox", 50.0f, 250.0f),
               spray("c", "WaterSprayBox", 20.0f, 100.0f),
               spray("d", "WaterSprayBox", std::numeric_limits<float>::quiet_NaN(), 100.0f)});
  ASSERT_EXIT_STAGE(s);
  struct Case {
    const char* name;
    float rate, scale;
    std::int32_t effect;
  };
  for (const Case& c : {Case{"a", 0.5f, 1.0f, MapObjWaterSpray::kCylinderEffect},
                        Case{"b", 0.5f, 2.5f, MapObjWaterSpray::kCubeEffect},
                        Case{"c", 0.2f, 1.0f, MapObjWaterSpray::kCubeEffect}}) {
    auto* w = s.find<MapObjWaterSpray>(c.name);
    ASSERT_NE(w, nullptr) << c.name << s.stage.mReport;
    EXPECT_FALSE(w->isDead()) << c.name;
    EXPECT_FLOAT_EQ(w->mRate, c.rate) << c.name;
    EXPECT_FLOAT_EQ(w->mEffectScale.y, c.scale) << c.name;
    EXPECT_EQ(w->mEffectId, c.effect) << c.name;
    EXPECT_EQ(w->mColour[0], 0xFF);
    EXPECT_EQ(w->mColour[3], 0x20);
  }
  auto* refused = s.find<MapObjWaterSpray>("d");
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(refused->isDead());
  EXPECT_NE(s.stage.mReport.find("not a number"), std::string::npos) << s.stage.mReport;
}

#undef ASSERT_EXIT_STAGE

}  // namespace exit_test
