// The harbour's machinery over synthetic stages through the game's factory, with the real player
// and the real sound object: the cranes' swing, pauses and sounds by name, the up-down crane's
// cargo, the water mill's brake, the submarine's way and the blue coin paid once, the fruit
// launcher's switches with and without a free fruit, the surfing squids' colours, and the crane's
// scene field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "MapObj/Fruit.h"
#include "MapObj/HarbourObjects.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "StandIn/SceneObjects.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/AnmModel.h"
#include "System/NameRefGen.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/object_passes.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace harbour_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr char kCharacter[] = "test harbour";
// 青コイン（潜水艦用）, タンクスイッチＡ, タンクスイッチＢ.
const std::string kMillCoin = "\x90\xC2\x83\x52\x83\x43\x83\x93\x81\x69\x90\xF6\x90\x85\x8A\xCD\x97\x70\x81\x6A";
const std::string kSwitchA = "\x83\x5E\x83\x93\x83\x4E\x83\x58\x83\x43\x83\x62\x83\x60\x82\x60";
const std::string kSwitchB = "\x83\x5E\x83\x93\x83\x4E\x83\x58\x83\x43\x83\x62\x83\x60\x82\x61";

// Test records: the machinery touchable by a cylinder, the submarine and switches on the stage
// helper's box body (the submarine with two), fruit of the item manager with a model.
constexpr MapObjHitSize kWideSize[] = {{100.0f, 200.0f, 100.0f, 200.0f}};
constexpr MapObjHitInfo kWideHit = {1, 0x80000000u, 0.0f, kWideSize};
constexpr MapObjCollisionEntry kBoxBodies[] = {{"barrel", 1}, {"barrel", 1}};
constexpr MapObjCollisionInfo kOneBox = {1, 1, kBoxBodies};
constexpr MapObjCollisionInfo kTwoBoxes = {2, 2, kBoxBodies};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjAnimEntry kBallEntries[] = {{"ball.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kBallAnim = {1, 1, kBallEntries};
constexpr float kBallParams[kMapObjPhysicalCount] = {0.5f, 0.5f, 0.8f, 0.1f, 1.0f,  1.0f, 1.0f,
                                                     0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 15.0f};
constexpr MapObjPhysicalInfo kBallPhysical = {kMapObjPhysicalCount, kBallParams, 0};

constexpr MapObjData terrainRecord(const char* name, std::uint32_t kind, const MapObjHitInfo* hit = nullptr,
                                   const MapObjCollisionInfo* collision = nullptr) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = hit, .collision = collision};
}
constexpr MapObjData fruitRecord(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kItemManager,
          .groupName = mapobj_names::kItemGroup, .anim = &kBallAnim, .hit = &kWideHit, .physical = &kBallPhysical,
          .shadowSize = 40.0f, .flags = 0x100000};
}
constexpr MapObjData kCraneRecord = terrainRecord("crane", 0x400000B4);
constexpr MapObjData kUpDownRecord = terrainRecord("craneUpDown", 0x400000B4, nullptr, &kOneBox);
constexpr MapObjData kMillRecord = terrainRecord("redarWatermill", 0x400000BD, &kWideHit);
constexpr MapObjData kSubmarineRecord = terrainRecord("submarine", 0x40000400, nullptr, &kTwoBoxes);
constexpr MapObjData kSwitchRecord = terrainRecord("redarSwitch", 0x400000C1, &kWideHit, &kOneBox);
constexpr MapObjData kLauncherRecord = terrainRecord("redarSwitchShine", 0x400000C2);
constexpr MapObjAnimEntry kCargoEntries[] = {{"cargo.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kCargoAnim = {1, 1, kCargoEntries};
constexpr MapObjData kCargoRecord = {.name = "crane_cargo", .actorKind = 0x40000401,
                                     .managerName = mapobj_names::kTerrainManager,
                                     .groupName = mapobj_names::kObjectGroup, .anim = &kCargoAnim, .hit = &kWideHit,
                                     .collision = &kOneBox};
constexpr MapObjData kFruitRecords[] = {fruitRecord("FruitCoconut", 0x40000390), fruitRecord("FruitPapaya", 0x40000391),
                                        fruitRecord("FruitPine", 0x40000392), fruitRecord("FruitDurian", 0x40000393),
                                        fruitRecord("FruitBanana", 0x40000394)};

struct TestRows {
  TestRows() {
    for (const MapObjData* r : {&kCraneRecord, &kUpDownRecord, &kMillRecord, &kSubmarineRecord, &kSwitchRecord,
                                &kLauncherRecord, &kCargoRecord})
      rows.push_back(r);
    for (const MapObjData& r : kFruitRecords) rows.push_back(&r);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r)
      rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~TestRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

void addObjectFiles(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  archive.addFile(folder, "ball.bmd", model::model_file(model::flat_joints(1)));
  archive.addFile(folder, "cargo.bmd", model::model_file(model::flat_joints(2)));
  for (const char* name : {"coin.bmd", "coin_blue.bmd"})
    archive.addFile(folder, name, model::model_file(model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
}

std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
std::vector<std::uint8_t> beF32(float f) {
  std::uint32_t v = 0;
  std::memcpy(&v, &f, 4);
  return be32(v);
}

SceneBlock objectBlock(const std::string& type, const std::string& name, const std::string& record,
                       const Vec& at = {0.0f, 0.0f, 0.0f}, const Vec& rotation = {0.0f, 0.0f, 0.0f},
                       const std::vector<std::uint8_t>& extra = {}) {
  kvr::fixtures::MapObjRecord r;
  r.type = type;
  r.name = name;
  r.objName = record;
  r.place = {at.x, at.y, at.z, rotation.x, rotation.y, rotation.z};
  r.extra = extra;
  return kvr::fixtures::map_obj_block(r);
}
SceneBlock craneBlock(const std::string& name, float startY, float range) {
  return objectBlock("CraneRotY", name, "crane", {0.0f, 0.0f, 0.0f}, {0.0f, startY, 0.0f}, beF32(range));
}

// The item and terrain managers, their groups, then the objects, in the harbour's area.
struct HarbourStage {
  explicit HarbourStage(const std::vector<SceneBlock>& objects) : stage(true, 300.0f, addObjectFiles) {
    TFlagStore::create(nullptr);
    TFlagStore::instance()->resetAll();
    gApplication.mCurArea = 3;
    gApplication.mCurScenario = 0;
    standin::clearSurfSquidCalls();
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock items("ItemManager", mapobj_names::kItemManager);
    items.str(kCharacter).u32(64).f32(3000.0f).f32(500.0f);
    SceneBlock terrain("MapObjManager", mapobj_names::kTerrainManager);
    terrain.str(kCharacter).u32(32).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character)
        .child(items)
        .child(terrain)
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

#define ASSERT_STAGE(s)                         \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

std::size_t reportLines(const std::string& report, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++n;
  return n;
}

// ---- Cranes ---------------------------------------------------------------------------------------

// The crane named "crane90 0" sounds 12340 while it swings; every other crane 12341.
TEST(CraneRotY, MoveSoundByName) {
  struct Case {
    const char* name;
    std::uint32_t sound, silent;
  };
  const Case cases[] = {
      {"crane90 0", CraneRotY::kSoundNinety, CraneRotY::kSoundOther},
      {"crane90 1", CraneRotY::kSoundOther, CraneRotY::kSoundNinety},
      {"crane 0", CraneRotY::kSoundOther, CraneRotY::kSoundNinety},
      {"crane90 00", CraneRotY::kSoundOther, CraneRotY::kSoundNinety},
  };
  for (const Case& c : cases) {
    player_sounds::Reset();
    HarbourStage s({craneBlock(c.name, 0.0f, 30.0f)});
    ASSERT_STAGE(s);
    auto* crane = s.find<CraneRotY>(c.name);
    ASSERT_NE(crane, nullptr) << c.name << s.stage.mReport;
    EXPECT_EQ(crane->mMoveSe, c.sound) << c.name;
    Stage::moves(*crane, 10);
    EXPECT_EQ(player_sounds::Sounds(c.sound), 10u) << c.name;
    EXPECT_EQ(player_sounds::Sounds(c.silent), 0u) << c.name;
  }
}

// The swing from the placed angle: forward past start + range, 120 frames' pause, back below the
// start, 120 frames' pause, forward again; the sound plays on every turning frame short of a limit
// and on the frame a pause ends, never during a pause or on the frame a limit is passed.
TEST(CraneRotY, SwingsBetweenItsLimitsWithPauses) {
  struct Case {
    float start, range;
  };
  for (const Case& c : {Case{10.0f, 2.0f}, Case{-90.0f, 5.0f}, Case{180.0f, 0.5f}}) {
    player_sounds::Reset();
    HarbourStage s({craneBlock("crane 1", c.start, c.range)});
    ASSERT_STAGE(s);
    auto* crane = s.find<CraneRotY>("crane 1");
    ASSERT_NE(crane, nullptr) << s.stage.mReport;
    const std::string what = "start " + std::to_string(c.start);
    EXPECT_FLOAT_EQ(crane->mStartAngle, c.start) << what;
    EXPECT_FLOAT_EQ(crane->mRange, c.range) << what;
    ASSERT_GE(crane->mSpeed, 0.05f) << what;
    ASSERT_LT(crane->mSpeed, 0.15f) << what;
    EXPECT_FALSE(crane->isDead()) << what;

    const std::uint16_t order[] = {CraneSwing::kForward, CraneSwing::kPauseHigh, CraneSwing::kBack,
                                   CraneSwing::kPauseLow, CraneSwing::kForward};
    int frames[4] = {};
    std::size_t soundsBefore = 0;
    float highest = crane->mRotation.y, lowest = crane->mRotation.y;
    for (int leg = 0; leg < 4; ++leg) {
      ASSERT_EQ(crane->mSwing.mPhase, order[leg]) << what << " leg " << leg;
      const float before = crane->mRotation.y;
      soundsBefore = player_sounds::Sounds(crane->mMoveSe);
      while (crane->mSwing.mPhase == order[leg] && frames[leg] < 10000) {
        Stage::moves(*crane, 1);
        ++frames[leg];
        highest = std::fmax(highest, crane->mRotation.y);
        lowest = std::fmin(lowest, crane->mRotation.y);
      }
      ASSERT_EQ(crane->mSwing.mPhase, order[leg + 1]) << what << " leg " << leg;
      const std::size_t sounds = player_sounds::Sounds(crane->mMoveSe) - soundsBefore;
      if (leg % 2 == 1) {
        EXPECT_EQ(frames[leg], CraneSwing::kPauseFrames) << what << " pause " << leg;
        EXPECT_EQ(sounds, 1u) << what << ": the pause's end only";
        EXPECT_FLOAT_EQ(crane->mRotation.y, before) << what << ": still while paused";
      } else {
        EXPECT_EQ(sounds, static_cast<std::size_t>(frames[leg] - 1)) << what << ": all but the limit's frame";
      }
    }
    EXPECT_GT(highest, c.start + c.range);
    EXPECT_LE(highest, c.start + c.range + crane->mSpeed + 1e-4f);
    EXPECT_LT(lowest, c.start);
    EXPECT_GE(lowest, c.start - crane->mSpeed - 1e-4f);
    EXPECT_NEAR(frames[0], std::ceil((c.range + 1e-6f) / crane->mSpeed), 1.0f) << what;
  }
}

// A crane record cut before its range, or with a range that is no number, leaves the crane dead
// under its name.
TEST(CraneRotY, RefusedRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<std::uint8_t> extra;
    const char* why;
  };
  const Case cases[] = {
      {{0x41, 0x20}, "ends before the crane's swing range"},
      {beF32(nan), "not a number"},
      {beF32(-inf), "not a number"},
  };
  for (const Case& c : cases) {
    HarbourStage s({objectBlock("CraneRotY", "crane 2", "crane", {}, {}, c.extra)});
    ASSERT_STAGE(s);
    auto* crane = s.find<CraneRotY>("crane 2");
    ASSERT_NE(crane, nullptr) << s.stage.mReport;
    EXPECT_TRUE(crane->mRecordRefused) << c.why;
    EXPECT_NE(s.stage.mReport.find(c.why), std::string::npos) << s.stage.mReport;
    EXPECT_NE(s.stage.mReport.find("crane 2"), std::string::npos) << s.stage.mReport;
  }
}

// The range reader on its own: finite values pass, cut and non-finite ones are refused with a
// reason.
TEST(CraneRotY, RangeReader) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {beF32(90.0f), true, 90.0f},
      {beF32(-12.5f), true, -12.5f},
      {beF32(0.0f), true, 0.0f},
      {{}, false, 0.0f},
      {{0x42, 0xB4, 0x00}, false, 0.0f},
      {beF32(std::numeric_limits<float>::infinity()), false, 0.0f},
      {beF32(std::numeric_limits<float>::quiet_NaN()), false, 0.0f},
  };
  for (const Case& c : cases) {
    ZSPMemoryInputStream stream(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    float out = 7.0f;
    const char* why = nullptr;
    EXPECT_EQ(readCraneRange(stream, &out, &why), c.ok) << c.bytes.size();
    if (c.ok) {
      EXPECT_FLOAT_EQ(out, c.value);
    } else {
      EXPECT_FLOAT_EQ(out, 7.0f) << "left alone when refused";
      ASSERT_NE(why, nullptr);
      EXPECT_NE(*why, '\0');
    }
  }
}

// "craneUpDown 0" tilts between -25 and 45 degrees with sound 12342, any other up-down crane
// between -25 and 30 with 12343; the cargo hangs 1500 along the arm turned by both rotations; the
// player standing on the crane's body does not ride it.
TEST(CraneUpDown, LimitsSoundsAndCargoByName) {
  struct Case {
    const char* name;
    float high;
    std::uint32_t sound, silent;
  };
  const Case cases[] = {
      {"craneUpDown 0", 45.0f, CraneUpDown::kSoundFirst, CraneUpDown::kSoundOther},
      {"craneUpDown 1", 30.0f, CraneUpDown::kSoundOther, CraneUpDown::kSoundFirst},
  };
  for (const Case& c : cases) {
    player_sounds::Reset();
    HarbourStage s({objectBlock("craneUpDown", c.name, "craneUpDown", {100.0f, 50.0f, -40.0f}, {0.0f, 90.0f, 0.0f})});
    ASSERT_STAGE(s);
    auto* crane = s.find<CraneUpDown>(c.name);
    ASSERT_NE(crane, nullptr) << s.stage.mReport;
    EXPECT_FLOAT_EQ(crane->mHighAngle, c.high) << c.name;
    EXPECT_FLOAT_EQ(crane->mLowAngle, -25.0f) << c.name;
    EXPECT_EQ(crane->mMoveSe, c.sound) << c.name;
    EXPECT_GE(crane->mRotation.x, -25.0f) << c.name;
    EXPECT_LE(crane->mRotation.x, c.high) << c.name;
    ASSERT_NE(crane->mCargo, nullptr) << s.stage.mReport;
    EXPECT_FALSE(crane->mCargo->isDead()) << "made visible";
    ASSERT_NE(crane->mCollision, nullptr);
    ASSERT_NE(crane->mCollision->mActive, nullptr);
    const TCollisionBody& body = *crane->mCollision->mActive;
    ASSERT_GT(body.triangleCount(), 0u);
    for (std::uint32_t i = 0; i < body.triangleCount(); ++i) EXPECT_EQ(body.triangles()[i].mOwner, nullptr) << i;

    float highest = crane->mRotation.x, lowest = crane->mRotation.x;
    const int frames = static_cast<int>((c.high + 25.0f) / 0.1f) * 2 + 2 * CraneSwing::kPauseFrames + 50;
    for (int i = 0; i < frames; ++i) {
      Stage::moves(*crane, 1);
      highest = std::fmax(highest, crane->mRotation.x);
      lowest = std::fmin(lowest, crane->mRotation.x);
      // The cargo: (0, 0, 1500) turned by x, then by y (90: +z becomes +x); the game's 16-bit angles
      // go through its sine table, which is off by up to about a unit at 1500 away.
      const float ax = crane->mRotation.x * 3.14159265f / 180.0f;
      const Vec expected = {100.0f + 1500.0f * std::cos(ax), 50.0f - 1500.0f * std::sin(ax), -40.0f};
      ASSERT_NEAR(crane->mCargo->mPosition.x, expected.x, 2.5f) << c.name << " frame " << i;
      ASSERT_NEAR(crane->mCargo->mPosition.y, expected.y, 2.5f) << c.name << " frame " << i;
      ASSERT_NEAR(crane->mCargo->mPosition.z, expected.z, 2.5f) << c.name << " frame " << i;
    }
    EXPECT_GT(highest, c.high) << c.name;
    EXPECT_LE(highest, c.high + 0.1001f) << c.name;
    EXPECT_LT(lowest, -25.0f) << c.name;
    EXPECT_GE(lowest, -25.1001f) << c.name;
    EXPECT_GT(player_sounds::Sounds(c.sound), 0u) << c.name;
    EXPECT_EQ(player_sounds::Sounds(c.silent), 0u) << c.name;
  }
}

// The cargo leans towards a player standing on it by this frame's push alone (0.01 per 50 units
// off its axis), tilted in its second joint; the first joint is left as placed.
// (Objects made by name join their record's group, which the stage takes down.)
TEST(CraneCargo, LeansInItsSecondJointByThisFramesPush) {
  HarbourStage s({});
  ASSERT_STAGE(s);
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  auto* cargo = dynamic_cast<CraneCargo*>(makeMapObjByName("crane_cargo", zero, zero, one));
  ASSERT_NE(cargo, nullptr) << s.stage.mReport;
  ASSERT_NE(cargo->mAnmModel, nullptr) << s.stage.mReport;
  cargo->appear();
  Z3DModelInstance& model = *cargo->mAnmModel->mModel;
  Mtx firstBefore;
  MTXCopyMatrix(model.mJointMatrices[0], firstBefore);
  TRuvio& player = s.stage.player({40.0f, 120.0f, 0.0f});
  float h = 0.0f;
  const TCollisionTriangle* ground = nullptr;
  player.checkGroundAt(player.mPosition.x, player.mPosition.y + 30.0f, player.mPosition.z, &h, &ground);
  player.mGroundHeight = h;
  player.mGroundPoly = ground;
  ASSERT_FLOAT_EQ(player.mGroundHeight, 120.0f) << "on the cargo's body";
  for (int i = 0; i < 20; ++i) {
    touchPass(*cargo, &player);
    ASSERT_FLOAT_EQ(cargo->mPush.x, 40.0f / 50.0f * 0.01f) << "pass " << i << ": this frame's push alone";
    ASSERT_FLOAT_EQ(cargo->mPush.z, 0.0f);
    cargo->calcExtra();
  }
  EXPECT_GT(cargo->mUp.x, 0.0f);
  EXPECT_LT(model.mJointMatrices[1][1][0], 0.0f) << "the +x side goes down";
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(model.mJointMatrices[0][r][c], firstBefore[r][c]) << r << c;
  EXPECT_FLOAT_EQ(model.mBaseMatrix[1][3], cargo->mPosition.y - cargo->mYOffset);
}

// ---- Water mill -----------------------------------------------------------------------------------

std::vector<SceneBlock> millScene(bool submarine, bool coin) {
  std::vector<SceneBlock> objects = {objectBlock("redarWatermill", "mill", "redarWatermill")};
  if (submarine) objects.push_back(objectBlock("submarine", "submarine", "submarine", {500.0f, 0.0f, 500.0f}));
  if (coin) objects.push_back(objectBlock("CoinBlue", kMillCoin, "coin_blue", {}, {}, be32(7)));
  return objects;
}

// Running in the mill speeds it by 1 a frame up to 3; the player gone, it keeps its speed for four
// frames and brakes by 0.05 from the fifth, turns back, and the submarine, never up at 750, sinks
// to -950: the mill rests with the submarine's first body and both calculation passes off.
TEST(RedarWatermill, BrakesFiveFramesAfterThePlayerLeaves) {
  HarbourStage s(millScene(true, true));
  ASSERT_STAGE(s);
  auto* mill = s.find<RedarWatermill>("mill");
  ASSERT_NE(mill, nullptr) << s.stage.mReport;
  ASSERT_NE(mill->mSubmarine, nullptr) << s.stage.mReport;
  ASSERT_NE(mill->mBlueCoin, nullptr) << s.stage.mReport;
  MapObjBase& sub = *mill->mSubmarine;
  EXPECT_FLOAT_EQ(sub.mPosition.y, -950.0f);
  EXPECT_TRUE(mill->mBlueCoin->isDead()) << "dead until paid";
  EXPECT_EQ(mill->mState, RedarWatermill::kStateResting);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});

  const float speeds[] = {1.0f, 2.0f, 3.0f, 3.0f};
  float subY = -950.0f;
  for (float expected : speeds) {
    touchPass(*mill, &player);
    EXPECT_FLOAT_EQ(mill->mSpeed, expected);
    subY += expected * 0.5f;
    EXPECT_FLOAT_EQ(sub.mPosition.y, subY);
  }
  EXPECT_EQ(mill->mState, RedarWatermill::kStateRising);
  EXPECT_TRUE(bodyIn(sub, 1)) << "the second body while it moves";
  EXPECT_EQ(sub.mMapObjFlags & MapObjBase::kFlagAnimFrozen, 0u);
  // The player leaves: four frames at full speed, the brake on the fifth.
  for (int frame = 1; frame <= 4; ++frame) {
    touchPass(*mill, nullptr);
    EXPECT_FLOAT_EQ(mill->mSpeed, 3.0f) << "frame " << frame;
  }
  touchPass(*mill, nullptr);
  EXPECT_FLOAT_EQ(mill->mSpeed, 2.95f);
  float last = mill->mSpeed;
  int frames = 0;
  while (mill->mState == RedarWatermill::kStateRising && frames < 1000) {
    touchPass(*mill, nullptr);
    ++frames;
    if (mill->mState == RedarWatermill::kStateRising) {
      EXPECT_NEAR(mill->mSpeed, last - 0.05f, 1e-5f);
      last = mill->mSpeed;
    }
  }
  EXPECT_EQ(mill->mState, RedarWatermill::kStateSinking) << "never risen";
  EXPECT_LT(mill->mSpeed, 0.0f);
  while (mill->mState == RedarWatermill::kStateSinking && frames < 20000) {
    touchPass(*mill, nullptr);
    ++frames;
    EXPECT_GE(mill->mSpeed, -1.0f);
  }
  EXPECT_EQ(mill->mState, RedarWatermill::kStateResting);
  EXPECT_FLOAT_EQ(sub.mPosition.y, -950.0f);
  EXPECT_EQ(mill->mSpeed, 0.0f);
  EXPECT_TRUE(bodyIn(sub, 0));
  EXPECT_NE(sub.mMapObjFlags & MapObjBase::kFlagAnimFrozen, 0u);
  EXPECT_NE(mill->mMapObjFlags & MapObjBase::kFlagAnimFrozen, 0u);
  EXPECT_EQ(mill->mRisen, 0u);
  EXPECT_TRUE(mill->mBlueCoin->isDead()) << "nothing paid";
}

// Run in until the submarine is up: the coin is launched from (2008, 1250, 7066) along the mill's
// z axis at 20 and 20 upwards, once, however long the submarine stays at 750; let go, the mill
// sinks the submarine to 0 and stays there for good, deaf to the player.
TEST(RedarWatermill, PaysTheBlueCoinOnce) {
  player_sounds::Reset();
  HarbourStage s(millScene(true, true));
  ASSERT_STAGE(s);
  auto* mill = s.find<RedarWatermill>("mill");
  ASSERT_NE(mill, nullptr) << s.stage.mReport;
  ASSERT_NE(mill->mSubmarine, nullptr);
  ASSERT_NE(mill->mBlueCoin, nullptr);
  MapObjBase& sub = *mill->mSubmarine;
  MapObjBase& coin = *mill->mBlueCoin;
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  int frames = 0;
  while (sub.mPosition.y < 750.0f && frames < 5000) {
    touchPass(*mill, &player);
    ++frames;
  }
  ASSERT_FLOAT_EQ(sub.mPosition.y, 750.0f) << "held at the top";
  EXPECT_EQ(mill->mRisen, 1u);
  ASSERT_FALSE(coin.isDead()) << "paid";
  EXPECT_FLOAT_EQ(coin.mPosition.x, 2008.0f);
  EXPECT_FLOAT_EQ(coin.mPosition.y, 1250.0f);
  EXPECT_FLOAT_EQ(coin.mPosition.z, 7066.0f);
  EXPECT_NEAR(coin.mVelocity.x, 0.0f, 1e-4f);
  EXPECT_NEAR(coin.mVelocity.y, 20.0f, 1e-4f);
  EXPECT_NEAR(coin.mVelocity.z, 20.0f, 1e-4f);
  // Taken; the player keeps running with the submarine up: no second coin.
  coin.makeObjDead();
  for (int i = 0; i < 30; ++i) {
    touchPass(*mill, &player);
    EXPECT_FLOAT_EQ(sub.mPosition.y, 750.0f);
    EXPECT_EQ(mill->mSpeed, 0.0f) << "nothing more to lift";
  }
  EXPECT_TRUE(coin.isDead()) << "paid once";
  // Let go: the brake turns the mill back and the submarine settles at 0.
  while (mill->mState != RedarWatermill::kStateFinal && frames < 20000) {
    touchPass(*mill, nullptr);
    ++frames;
    ASSERT_NE(mill->mState, RedarWatermill::kStateSinking) << "risen once, it never sinks to the bottom";
  }
  ASSERT_EQ(mill->mState, RedarWatermill::kStateFinal);
  EXPECT_FLOAT_EQ(sub.mPosition.y, 0.0f);
  EXPECT_TRUE(bodyIn(sub, 0));
  const float angle = mill->mRotation.z;
  for (int i = 0; i < 20; ++i) touchPass(*mill, &player);
  EXPECT_EQ(mill->mState, RedarWatermill::kStateFinal);
  EXPECT_EQ(mill->mSpeed, 0.0f);
  EXPECT_FLOAT_EQ(mill->mRotation.z, angle);
  EXPECT_FLOAT_EQ(sub.mPosition.y, 0.0f);
  EXPECT_TRUE(coin.isDead());
  EXPECT_GT(player_sounds::Sounds(RedarWatermill::kMillSound), 0u);
  EXPECT_GT(player_sounds::Sounds(RedarWatermill::kRisenSound), 0u);
}

// A stage without the submarine or the coin: each missing one said once under the mill's name;
// the mill still turns and comes to rest, lifting and paying nothing.
TEST(RedarWatermill, MissingPartners) {
  struct Case {
    bool submarine, coin;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    HarbourStage s(millScene(c.submarine, c.coin));
    ASSERT_STAGE(s);
    auto* mill = s.find<RedarWatermill>("mill");
    ASSERT_NE(mill, nullptr) << s.stage.mReport;
    const std::string what = std::string("submarine ") + (c.submarine ? "yes" : "no") + ", coin " + (c.coin ? "yes" : "no");
    EXPECT_EQ(mill->mSubmarine != nullptr, c.submarine) << what;
    EXPECT_EQ(mill->mBlueCoin != nullptr, c.coin) << what;
    EXPECT_EQ(reportLines(s.stage.mReport, "no object \"submarine\""), c.submarine ? 0u : 1u) << s.stage.mReport;
    EXPECT_EQ(reportLines(s.stage.mReport, "no object \"" + kMillCoin + "\""), c.coin ? 0u : 1u) << s.stage.mReport;
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 3; ++i) touchPass(*mill, &player);
    EXPECT_EQ(mill->mState, RedarWatermill::kStateRising) << what;
    EXPECT_FLOAT_EQ(mill->mRotation.z, -6.0f) << what;
    int frames = 0;
    while (mill->mState != RedarWatermill::kStateResting && frames < 20000) {
      touchPass(*mill, nullptr);
      ++frames;
    }
    EXPECT_EQ(mill->mState, RedarWatermill::kStateResting) << what;
    EXPECT_EQ(mill->mSpeed, 0.0f) << what;
    if (c.coin) {
      EXPECT_TRUE(mill->mBlueCoin->isDead()) << what;
    }
  }
}

// ---- Fruit launcher -------------------------------------------------------------------------------

std::vector<SceneBlock> launcherScene(bool withB = true) {
  std::vector<SceneBlock> objects = {
      objectBlock("RedarSwitchShine", "launcher", "redarSwitchShine", {0.0f, 800.0f, 0.0f}),
      objectBlock("RedarSwitch", kSwitchA, "redarSwitch", {-500.0f, 0.0f, 0.0f}),
  };
  if (withB) objects.push_back(objectBlock("RedarSwitch", kSwitchB, "redarSwitch", {500.0f, 0.0f, 0.0f}));
  return objects;
}

std::vector<ResetFruit*> tankFruits() {
  std::vector<ResetFruit*> fruits;
  if (gpItemManager == nullptr) return fruits;
  for (std::uint32_t i = 0; i < gpItemManager->mCount; ++i) {
    auto* fruit = dynamic_cast<ResetFruit*>(gpItemManager->mActors[i]);
    if (fruit != nullptr && fruit->mTankFruit != 0) fruits.push_back(fruit);
  }
  return fruits;
}

bool isUp(const RedarSwitch& s) { return (s.mHitFlags & HitActor::kHitNoCheck) == 0 && bodyIn(s); }
bool isDown(const RedarSwitch& s) { return (s.mHitFlags & HitActor::kHitNoCheck) != 0 && !bodyIn(s); }

// At load: five tank fruit of the five kinds, switch A down and B up. Pressing the up switch fires
// (effect sounds 14412 and 14461) and raises the other; other messages are not taken.
TEST(RedarSwitchShine, SwitchesTakeTurns) {
  player_sounds::Reset();
  HarbourStage s(launcherScene());
  ASSERT_STAGE(s);
  ASSERT_NE(gpItemManager, nullptr);
  auto* launcher = s.find<RedarSwitchShine>("launcher");
  auto* a = s.find<RedarSwitch>(kSwitchA);
  auto* b = s.find<RedarSwitch>(kSwitchB);
  ASSERT_NE(launcher, nullptr) << s.stage.mReport;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(launcher->mSwitchA, a);
  EXPECT_EQ(launcher->mSwitchB, b);
  EXPECT_EQ(a->mLauncher, launcher);
  EXPECT_EQ(b->mLauncher, launcher);
  std::vector<std::uint32_t> kinds;
  for (ResetFruit* f : tankFruits()) kinds.push_back(f->mActorKind);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::uint32_t>{0x40000390, 0x40000391, 0x40000392, 0x40000393, 0x40000394}));
  EXPECT_EQ(launcher->mArmed, 1);
  EXPECT_TRUE(isDown(*a));
  EXPECT_TRUE(isUp(*b));

  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  struct Press {
    RedarSwitch* target;
    std::uint32_t message;
    bool taken;
    std::int32_t armedAfter;
  };
  const Press presses[] = {
      {b, 14, false, 1}, {b, 11, false, 1}, {b, 1, true, 0}, {a, 4, false, 0}, {a, 1, true, 1}, {b, 1, true, 0},
  };
  std::size_t fired = 0;
  for (const Press& p : presses) {
    EXPECT_EQ(p.target->receiveMessage(&player, p.message), p.taken) << p.message;
    if (p.taken) ++fired;
    EXPECT_EQ(launcher->mArmed, p.armedAfter) << p.message;
    RedarSwitch* up = launcher->mArmed == 0 ? a : b;
    RedarSwitch* down = launcher->mArmed == 0 ? b : a;
    EXPECT_TRUE(isUp(*up)) << p.message;
    EXPECT_TRUE(isDown(*down)) << p.message;
    for (std::uint32_t id : RedarSwitchShine::kFireSounds) EXPECT_EQ(player_sounds::Sounds(id), fired) << id;
  }
}

// With every tank fruit out (none free) the launcher still switches and sounds but shoots nothing;
// with them dead again, a press shoots one of them from the launcher, falling at 20 with a little
// sideways drift, moving with a life of 4800 frames, the shot sound 18505 with it.
TEST(RedarSwitchShine, ShootsAFreeFruitOrNothing) {
  player_sounds::Reset();
  HarbourStage s(launcherScene());
  ASSERT_STAGE(s);
  auto* launcher = s.find<RedarSwitchShine>("launcher");
  auto* b = s.find<RedarSwitch>(kSwitchB);
  auto* a = s.find<RedarSwitch>(kSwitchA);
  ASSERT_NE(launcher, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, nullptr);
  std::vector<ResetFruit*> fruits = tankFruits();
  ASSERT_EQ(fruits.size(), 5u);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});

  for (ResetFruit* f : fruits) {
    f->makeObjAppeared();
    f->mPosition = {0.0f, 0.0f, 1000.0f};
  }
  ASSERT_TRUE(b->receiveMessage(&player, 1));
  EXPECT_EQ(launcher->mArmed, 0) << "switched all the same";
  EXPECT_TRUE(isUp(*a));
  for (std::uint32_t id : RedarSwitchShine::kFireSounds) EXPECT_EQ(player_sounds::Sounds(id), 1u);
  EXPECT_EQ(player_sounds::Sounds(RedarSwitchShine::kShotSound), 0u);
  for (ResetFruit* f : fruits) EXPECT_FLOAT_EQ(f->mPosition.z, 1000.0f) << "none moved to the launcher";

  for (ResetFruit* f : fruits) f->makeObjDead();
  ASSERT_TRUE(a->receiveMessage(&player, 1));
  std::vector<ResetFruit*> shot;
  for (ResetFruit* f : fruits)
    if (!f->isDead()) shot.push_back(f);
  ASSERT_EQ(shot.size(), 1u);
  const ResetFruit& fruit = *shot[0];
  EXPECT_FLOAT_EQ(fruit.mPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(fruit.mPosition.y, 800.0f);
  EXPECT_FLOAT_EQ(fruit.mPosition.z, 0.0f);
  EXPECT_FLOAT_EQ(fruit.mVelocity.y, -20.0f);
  EXPECT_LE(std::fabs(fruit.mVelocity.x), 0.5f);
  EXPECT_LE(std::fabs(fruit.mVelocity.z), 0.5f);
  EXPECT_EQ(fruit.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  EXPECT_EQ(fruit.mState, Football::kStateMoving);
  EXPECT_EQ(fruit.mTimer, RedarSwitchShine::kFruitFrames);
  EXPECT_EQ(player_sounds::Sounds(RedarSwitchShine::kShotSound), 1u);
}

// The draw's bands: a fifth of the range for each fruit kind.
TEST(RedarSwitchShine, FruitKindBands) {
  struct Case {
    float r;
    std::uint32_t kind;
  };
  const Case cases[] = {{0.0f, 0x40000390},  {19.99f, 0x40000390}, {20.0f, 0x40000391}, {39.9f, 0x40000391},
                        {40.0f, 0x40000392}, {59.9f, 0x40000392},  {60.0f, 0x40000393}, {79.9f, 0x40000393},
                        {80.0f, 0x40000394}, {99.99f, 0x40000394}};
  for (const Case& c : cases) EXPECT_EQ(RedarSwitchShine::fruitKindOf(c.r), c.kind) << c.r;
}

// Without switch B the launcher says so once and works with the one it has.
TEST(RedarSwitchShine, MissingSwitch) {
  player_sounds::Reset();
  HarbourStage s(launcherScene(false));
  ASSERT_STAGE(s);
  auto* launcher = s.find<RedarSwitchShine>("launcher");
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->mSwitchB, nullptr);
  EXPECT_EQ(reportLines(s.stage.mReport, "no object \"" + kSwitchB + "\""), 1u) << s.stage.mReport;
  EXPECT_EQ(reportLines(s.stage.mReport, "no object \"" + kSwitchA + "\""), 0u) << s.stage.mReport;
  ASSERT_NE(launcher->mSwitchA, nullptr);
  launcher->fire();
  EXPECT_EQ(launcher->mArmed, 0);
  EXPECT_TRUE(isUp(*launcher->mSwitchA));
  launcher->fire();
  EXPECT_EQ(launcher->mArmed, 1) << "the missing switch is skipped";
}

// ---- Surfing squids -------------------------------------------------------------------------------

// Each squid's colour by its name, bound to TEV colour register 2 of its own model of the shared
// surf-squid data (flags 3) with "surfgeso_run1" running.
TEST(SurfGesoRed, ColourByName) {
  struct Case {
    const char* type;
    std::int16_t colour[4];
  };
  const Case cases[] = {
      {"SurfGesoRed", {255, 180, 255, 255}},
      {"SurfGesoYellow", {255, 255, 125, 255}},
      {"SurfGesoGreen", {180, 255, 180, 255}},
  };
  for (const Case& c : cases) {
    HarbourStage s({objectBlock(c.type, "squid", c.type)});
    ASSERT_STAGE(s);
    auto* squid = s.find<SurfGesoRed>("squid");
    ASSERT_NE(squid, nullptr) << c.type << s.stage.mReport;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(squid->mColour[i], c.colour[i]) << c.type << " component " << i;
    const standin::SurfSquidCall* call = nullptr;
    for (std::size_t i = 0; i < standin::surfSquidCallCount(); ++i) {
      const standin::SurfSquidCall* at = standin::surfSquidCallAt(i);
      if (at != nullptr && at->squid == squid) call = at;
    }
    ASSERT_NE(call, nullptr) << c.type;
    EXPECT_EQ(call->colour, squid->mColour) << "bound to the squid's own record";
    EXPECT_EQ(call->modelFlags, 3u);
    EXPECT_EQ(call->tevRegister, 2u);
    EXPECT_STREQ(call->animation, "surfgeso_run1");
  }
}

// ---- Factory -------------------------------------------------------------------------------------

// The harbour's keys make their own classes under their default names, no stand-ins; the cargo of
// the tilting-block kind is made by name.
TEST(HarbourFactory, KeysMakeTheirClasses) {
  struct Case {
    const char* key;
    bool (*is)(const TNameRef*);
  };
  const Case cases[] = {
      {"CraneRotY", [](const TNameRef* m) { return dynamic_cast<const CraneRotY*>(m) != nullptr; }},
      {"craneUpDown", [](const TNameRef* m) { return dynamic_cast<const CraneUpDown*>(m) != nullptr; }},
      {"redarWatermill", [](const TNameRef* m) { return dynamic_cast<const RedarWatermill*>(m) != nullptr; }},
      {"RedarSwitch", [](const TNameRef* m) { return dynamic_cast<const RedarSwitch*>(m) != nullptr; }},
      {"RedarSwitchShine", [](const TNameRef* m) { return dynamic_cast<const RedarSwitchShine*>(m) != nullptr; }},
      {"SurfGesoRed", [](const TNameRef* m) { return dynamic_cast<const SurfGesoRed*>(m) != nullptr; }},
      {"SurfGesoYellow", [](const TNameRef* m) { return dynamic_cast<const SurfGesoRed*>(m) != nullptr; }},
      {"SurfGesoGreen", [](const TNameRef* m) { return dynamic_cast<const SurfGesoRed*>(m) != nullptr; }},
  };
  for (const Case& c : cases) {
    TNameRef* made = makeMapObjObject(c.key);
    ASSERT_NE(made, nullptr) << c.key;
    EXPECT_TRUE(c.is(made)) << c.key;
    EXPECT_EQ(dynamic_cast<const TStandInMark*>(made), nullptr) << c.key;
    EXPECT_EQ(findStandIn(c.key), nullptr) << c.key << " left the registry";
    delete made;
  }
  HarbourStage s({});
  ASSERT_STAGE(s);
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  MapObjBase* cargo = makeMapObjByName("crane_cargo", zero, zero, one);
  EXPECT_NE(dynamic_cast<CraneCargo*>(cargo), nullptr);
  EXPECT_EQ(dynamic_cast<const TStandInMark*>(cargo), nullptr);
}

}  // namespace harbour_test
