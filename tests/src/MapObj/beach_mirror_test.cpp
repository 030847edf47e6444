// The beach's mirrors, stone and terrain operator, and its tower block, sand bird and melon goal,
// through the game's factory over synthetic scenes: the mirror's bounce at its tilt limit, the hits
// each mirror needs, the stone's three lights with their balloons and the boss's wake, the mirror
// terrain of a model with fewer parts, the block's turn under water, the bird's items and the
// goal's one visitor; the scene-field readers' refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/BeamManager.h"
#include "MapObj/BeachObjects.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFlag.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/MapObjRegion.h"
#include "MapObj/Mirror.h"
#include "Screen/KXConsole.h"
#include "StandIn/BeachServices.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "System/Application.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DShape.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace beach_mirror_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr char kCharacter[] = "test beach";
// 鏡内地形.
const std::string kMirrorTerrain = "\x8B\xBE\x93\xE0\x92\x6E\x8C\x60";

constexpr MapObjHitSize kSize[] = {{100.0f, 50.0f, 100.0f, 50.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjAnimEntry kTerrainEntries[] = {{"terrain.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kTerrainAnim = {1, 1, kTerrainEntries};

constexpr MapObjData record(const char* name, std::uint32_t kind, const MapObjAnimInfo* anim = &kNoModel) {
  return {.name = name,
          .actorKind = kind,
          .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup,
          .anim = anim,
          .hit = &kHit};
}
constexpr MapObjData kRecords[] = {
    record("mirrorS", 0x400000CF),        record("mirrorM", 0x400000CF),
    record("mirrorL", 0x400000CF),        record("RozuvBlockRotate", 0x400000D4),
    record("GoalWatermelon", 0x400000DA), record("terrain_test", 0x40000400, &kTerrainAnim),
    record("RozuvYacht00", 0x400000D8),
};

struct BeachRows {
  BeachRows() {
    for (const MapObjData& r : kRecords) rows.push_back(&r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~BeachRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

// A model of `joints` joints, each with a material and a shape of its own (joints 1 on children of
// joint 0), whose boxes lie along x: joint i spans x 1000 i .. 1000 i + 200.
std::vector<std::uint8_t> terrainModel(std::uint32_t joints) {
  model::ModelSpec spec = model::material_row(joints);
  spec.joints.assign(joints, model::JointSpec{});
  spec.jointNames.clear();
  for (std::uint32_t i = 0; i < joints; ++i) spec.jointNames.push_back("part" + std::to_string(i));
  using model::kHierClose, model::kHierJoint, model::kHierMaterial, model::kHierOpen, model::kHierShape;
  spec.hierarchy.clear();
  for (std::uint16_t i = 0; i < joints; ++i) {
    spec.hierarchy.insert(
        spec.hierarchy.end(),
        {{kHierJoint, i}, {kHierOpen, 0}, {kHierMaterial, i}, {kHierOpen, 0}, {kHierShape, i}, {kHierClose, 0}});
    if (i != 0) spec.hierarchy.push_back({kHierClose, 0});
  }
  spec.hierarchy.push_back({kHierClose, 0});
  for (std::uint32_t i = 0; i < spec.joints.size(); ++i) {
    auto& j = spec.joints[i];
    j.boxMin[0] = 1000.0f * static_cast<float>(i);
    j.boxMax[0] = j.boxMin[0] + 200.0f;
    j.boxMin[2] = -100.0f;
    j.boxMax[2] = 100.0f;
  }
  return model::model_file(spec);
}

// The balloons the mirrors show, at their indexes, with a priority above none.
std::vector<std::uint8_t> balloonFile() {
  kvr::fixtures::bmg::File file;
  file.messages.resize(60);
  for (std::uint32_t i : {50u, 51u, static_cast<std::uint32_t>(mapObjHintId(MapObjHint::kSandBird)) & 0xFFFF}) {
    file.messages[i].text = "HELP";
    file.messages[i].value0 = 5;
    file.messages[i].tail = {0xFF, 0, 0, 0};
  }
  return kvr::fixtures::bmg::write(file).bytes;
}

void putF32(std::vector<std::uint8_t>& out, float v) {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
}

// A mirror's size, then (for the turning scenario) the 64-byte block and the solved place.
std::vector<std::uint8_t> mirrorFields(float size, bool solved, const Vec& solvedPos) {
  std::vector<std::uint8_t> out;
  putF32(out, size);
  if (!solved) return out;
  out.resize(out.size() + 64, 0);
  for (float v : {solvedPos.x, solvedPos.y, solvedPos.z}) putF32(out, v);
  return out;
}

struct Placed {
  std::string type;
  std::string name;
  std::string record;
  Vec at = {0.0f, 0.0f, 0.0f};
  std::vector<std::uint8_t> extra;
};

// The director with its HUD and the balloons of the beach's objects.
struct Hud {
  Hud() : director(makeDirector()) {
    console.mBalloons.loadImage(balloon.data(), static_cast<std::uint32_t>(balloon.size()), "balloon.bmg");
    console.mWater.onScreen = 1;
    director->mConsole = &console;
  }
  ~Hud() { director->mConsole = nullptr; }
  static std::unique_ptr<TRuvDirector> makeDirector() {
    ::testing::internal::CaptureStdout();
    auto d = std::make_unique<TRuvDirector>();
    ::testing::internal::GetCapturedStdout();
    return d;
  }
  // The balloon the HUD shows (-1 none), and the HUD ready for another.
  std::int32_t takeBalloon() {
    const std::int32_t shown = console.mBalloonCurrent;
    console.mBalloonCurrent = -1;
    console.mBalloonState = 0;
    console.mBalloonPriority = 0;
    return shown;
  }
  // The names of the demo cameras asked for since the last call.
  std::vector<std::string> takeCameras() {
    std::vector<std::string> names;
    while (director->mRingRead != director->mRingWrite) {
      names.push_back(director->mRing[director->mRingRead].name);
      director->mRingRead = static_cast<std::uint8_t>((director->mRingRead + 1) % TRuvDirector::kRingSize);
    }
    return names;
  }
  std::vector<std::uint8_t> balloon = balloonFile();
  TKXConsole2 console;
  std::unique_ptr<TRuvDirector> director;
};

// The terrain manager, the director with its HUD, then the objects, in the mirrors' scenario
// unless told otherwise.
struct BeachStage : Hud {
  explicit BeachStage(const std::vector<Placed>& objects, std::uint32_t terrainJoints = 8,
                      std::uint8_t scenario = LeanMirror::kTurnScenario, std::uint16_t ledgeKind = 0)
      : stage(
            true, 300.0f,
            [terrainJoints](kvr::fixtures::ArchiveBuilder& a, size_t folder) {
              a.addFile(folder, "terrain.bmd", terrainModel(terrainJoints));
            },
            ledgeKind) {
    mScenarioBefore = gApplication.mCurScenario;
    gApplication.mCurScenario = scenario;
    beachServicesStandIn().clear();
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str(kCharacter).u32(32).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    // 旗管理: the flags' manager, for the yacht's flag.
    SceneBlock flags("MapObjFlagManager", "\x8A\xF8\x8A\xC7\x97\x9D");
    flags.str("flag");
    root.child(character).child(manager).child(flags).child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
    for (const Placed& p : objects) {
      kvr::fixtures::MapObjRecord r;
      r.type = p.type;
      r.name = p.name;
      r.objName = p.record;
      r.place = {p.at.x, p.at.y, p.at.z};
      r.extra = p.extra;
      root.child(kvr::fixtures::map_obj_block(r));
    }
    loaded = stage.load(root) != nullptr;
  }
  ~BeachStage() {
    gApplication.mCurScenario = mScenarioBefore;
    beachServicesStandIn().clear();
  }
  template <class T>
  T* find(const std::string& name) {
    return stage.find<T>(name);
  }

  BeachRows rows;
  Stage stage;
  bool loaded = false;
  std::uint8_t mScenarioBefore = 0;
};

#define ASSERT_STAGE(s)                         \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

Placed mirror(const char* record, const Vec& at) {
  return {"LeanMirror", record, record, at, mirrorFields(4.0f, true, {1.0f, 2.0f, 3.0f})};
}

// ---- Factory ------------------------------------------------------------------------------------

// Each factory key makes its real class under the default name, and no key is a stand-in any more;
// the fixed melon takes water and the sand egg asks for no model flags.
TEST(BeachFactory, KeysMakeTheRealClasses) {
  struct Case {
    const char* key;
    std::function<bool(TNameRef*)> is;
    const char* defaultName;
  };
  const Case cases[] = {
      {"LeanMirror", [](TNameRef* o) { return dynamic_cast<LeanMirror*>(o) != nullptr; },
       "\x82\xAE\x82\xE7\x82\xAE\x82\xE7\x8B\xBE"},
      {"ShiningStone", [](TNameRef* o) { return dynamic_cast<ShiningStone*>(o) != nullptr; },
       "\x91\xBE\x97\x7A\x90\xCE"},
      {"MirrorMapOperator", [](TNameRef* o) { return dynamic_cast<MirrorMapOperator*>(o) != nullptr; },
       "\x8B\xBE\x93\xE0\x92\x6E\x8C\x60\x91\x80\x8D\xEC"},
      {"RozuvBlockRotate", [](TNameRef* o) { return dynamic_cast<RozuvBlockRotate*>(o) != nullptr; }, nullptr},
      {"RozuvYacht", [](TNameRef* o) { return dynamic_cast<RozuvYacht*>(o) != nullptr; }, nullptr},
      {"SandBird", [](TNameRef* o) { return dynamic_cast<SandBird*>(o) != nullptr; },
       "\x82\xA8\x82\xA8\x82\xB7\x82\xC8\x92\xB9"},
      {"GoalWatermelon", [](TNameRef* o) { return dynamic_cast<GoalWatermelon*>(o) != nullptr; }, nullptr},
      {"WatermelonStatic", [](TNameRef* o) { return dynamic_cast<WatermelonStatic*>(o) != nullptr; }, nullptr},
      {"SandEgg", [](TNameRef* o) { return dynamic_cast<SandEgg*>(o) != nullptr; }, nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TNameRef> made(makeMapObjObject(c.key));
    ASSERT_NE(made, nullptr) << c.key;
    EXPECT_TRUE(c.is(made.get())) << c.key;
    if (c.defaultName != nullptr) { EXPECT_STREQ(made->mName, c.defaultName) << c.key; }
    EXPECT_EQ(findStandIn(c.key), nullptr) << c.key << " is still listed as a stand-in";
  }
  WatermelonStatic melon("melon");
  EXPECT_TRUE(melon.hitByWater(nullptr));
  SandEgg egg("egg");
  EXPECT_EQ(egg.getModelFlags(), 0u);
}

// ---- Scene fields -------------------------------------------------------------------------------

TEST(BeachFields, MirrorAndGoalReadersRefuseCutOrWrongValues) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool solved;
    bool ok;
  };
  const Case cases[] = {
      {"a size, no solved place", mirrorFields(4.0f, false, {}), false, true},
      {"a size and a solved place", mirrorFields(4.0f, true, {7.0f, 8.0f, 9.0f}), true, true},
      {"cut before the size", {0x40}, false, false},
      {"a size that is no number", mirrorFields(nan, false, {}), false, false},
      {"a size of 0", mirrorFields(0.0f, false, {}), false, false},
      {"a size below 0", mirrorFields(-1.0f, false, {}), false, false},
      {"a size whose half size is no longer finite", mirrorFields(1e37f, false, {}), false, false},
      {"cut inside the block", mirrorFields(4.0f, false, {}), true, false},
      {"a solved place that is no number", mirrorFields(4.0f, true, {7.0f, nan, 9.0f}), true, false},
  };
  for (const Case& c : cases) {
    ZSPMemoryInputStream stream(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
    LeanMirrorFields f;
    const char* why = nullptr;
    EXPECT_EQ(readLeanMirrorFields(stream, c.solved, &f, &why), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_NE(why, nullptr) << c.what;
      continue;
    }
    EXPECT_FLOAT_EQ(f.halfSize, 200.0f) << c.what;
    if (c.solved) { EXPECT_FLOAT_EQ(f.solvedPos[1], 8.0f) << c.what; }
  }
  std::vector<std::uint8_t> goal(32, 0);
  for (float v : {1.0f, 2.0f, 3.0f}) putF32(goal, v);
  float at[3] = {};
  const char* why = nullptr;
  {
    ZSPMemoryInputStream stream(goal.data(), static_cast<std::int32_t>(goal.size()));
    EXPECT_TRUE(readGoalWatermelonFields(stream, at, &why));
    EXPECT_FLOAT_EQ(at[2], 3.0f);
  }
  {
    ZSPMemoryInputStream stream(goal.data(), static_cast<std::int32_t>(goal.size() - 1));
    EXPECT_FALSE(readGoalWatermelonFields(stream, at, &why));
    EXPECT_NE(why, nullptr);
  }
}

// ---- Tilting mirror -----------------------------------------------------------------------------

// Tilted past its limit about z (normal leaning to +x), a mirror pushed further out bounces back at
// half speed and keeps the last matrix inside the limit; pushed inwards it keeps moving.
TEST(LeanMirrorTilt, AtItsLimitBouncesOnlyWhenPushedOutwards) {
  BeachStage s({mirror("mirrorM", {0.0f, 0.0f, 0.0f})});
  ASSERT_STAGE(s);
  auto* m = s.find<LeanMirror>("mirrorM");
  ASSERT_NE(m, nullptr) << s.stage.mReport;
  ASSERT_EQ(m->mState, LeanMirror::kStateTilting);
  struct Case {
    const char* what;
    float vx;
    bool bounces;
  };
  const Case cases[] = {{"pushed outwards", 0.01f, true}, {"pushed inwards", -0.01f, false}};
  for (const Case& c : cases) {
    Mtx tilted;
    const Vec axis = {0.0f, 0.0f, -1.0f};
    MTXMakeRotationAboutAxis(tilted, &axis, std::acos(0.86f));
    MTXCopyMatrix(tilted, m->mMtx);
    MTXCopyMatrix(tilted, m->mPrevMtx);
    ASSERT_LT(m->normal().y, m->mTiltLimit);
    ASSERT_GT(m->normal().x, 0.0f);
    m->mTiltVel = {c.vx, 0.0f, 0.0f};
    m->tiltStep();
    if (c.bounces) {
      EXPECT_FLOAT_EQ(m->mTiltVel.x, -0.5f * c.vx * m->mDamping) << c.what;
      EXPECT_FLOAT_EQ(m->normal().x, tilted[0][1]) << c.what << ": back to the last matrix";
    } else {
      EXPECT_FLOAT_EQ(m->mTiltVel.x, c.vx * m->mDamping) << c.what;
      EXPECT_LT(m->normal().x, tilted[0][1]) << c.what << ": tilting back";
      EXPECT_FLOAT_EQ(m->mPrevMtx[0][1], m->mMtx[0][1]) << c.what << ": the new matrix kept";
    }
  }
}

// Pushed from a point on +x the mirror's normal leans to +x; at rest it does not move.
TEST(LeanMirrorTilt, PushLeansTowardThePushAndRestStaysStill) {
  BeachStage s({mirror("mirrorL", {0.0f, 0.0f, 0.0f})});
  ASSERT_STAGE(s);
  auto* m = s.find<LeanMirror>("mirrorL");
  ASSERT_NE(m, nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(m->mHalfSizeX, 200.0f);
  m->push({100.0f, 0.0f, 0.0f}, 0.01f);
  EXPECT_FLOAT_EQ(m->mTiltVel.x, 0.5f * 0.01f) << "(100 / 200 − 0) × 0.01";
  EXPECT_FLOAT_EQ(m->mTiltVel.z, 0.0f);
  m->tiltStep();
  EXPECT_GT(m->normal().x, 0.0f);
  m->mTiltVel = {0.0f, 0.0f, 0.0f};
  const float before = m->normal().x;
  m->tiltStep();
  EXPECT_FLOAT_EQ(m->normal().x, before);
}

// An actor of a given kind that records the messages it gets and may carry the flower's byte.
struct Toucher : HitActor, LeanMirrorPusher {
  Toucher(std::uint32_t kind, std::uint8_t pushes, const Vec& at) : HitActor("toucher") {
    mActorKind = kind;
    mPushesMirror = pushes;
    mPosition = at;
  }
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    got.push_back(message);
    return true;
  }
  std::vector<std::uint32_t> got;
};

// Who tilts a mirror and by how much: the player only while standing on it, the flower enemy only
// while its byte is set, messages 0, 1 and 3 by their weights (0 and 1 passed on to touching
// flowers); a push from x 100 of a flat mirror 200 wide adds 0.5 × the weight.
TEST(LeanMirrorTilt, PushesByWhoAndWhatWeight) {
  BeachStage s({mirror("mirrorM", {0.0f, 0.0f, 0.0f})});
  ASSERT_STAGE(s);
  auto* m = s.find<LeanMirror>("mirrorM");
  ASSERT_NE(m, nullptr) << s.stage.mReport;
  const Vec at = {100.0f, 0.0f, 0.0f};
  TRuvio& player = s.stage.player(at);
  TCollisionTriangle onMirror;
  onMirror.mOwner = static_cast<HitActor*>(m);
  TCollisionTriangle elsewhere;
  player.mGroundHeight = at.y;
  Toucher flower(LeanMirror::kFlowerKind, 1, at), tiredFlower(LeanMirror::kFlowerKind, 0, at),
      otherEnemy(0x10000017, 1, at);
  m->addHit(&flower);
  struct Case {
    const char* what;
    std::function<void()> act;
    float weight;
  };
  const Case cases[] = {
      {"player standing on it",
       [&] {
         player.mGroundPoly = &onMirror;
         m->touchPlayer(&player);
       },
       0.0001f},
      {"player standing elsewhere",
       [&] {
         player.mGroundPoly = &elsewhere;
         m->touchPlayer(&player);
       },
       0.0f},
      {"player on it while it is fixed",
       [&] {
         player.mGroundPoly = &onMirror;
         m->mState = LeanMirror::kStateFixed;
         m->touchPlayer(&player);
         m->mState = LeanMirror::kStateTilting;
       },
       0.0f},
      {"flower with its byte", [&] { m->touchEnemy(&flower); }, 0.0002f},
      {"flower without its byte", [&] { m->touchEnemy(&tiredFlower); }, 0.0f},
      {"another enemy", [&] { m->touchEnemy(&otherEnemy); }, 0.0f},
      {"message 0", [&] { EXPECT_TRUE(m->receiveMessage(&otherEnemy, 0)); }, 0.006f},
      {"message 1", [&] { EXPECT_TRUE(m->receiveMessage(&otherEnemy, 1)); }, 1.0f},
      {"message 3", [&] { EXPECT_TRUE(m->receiveMessage(&otherEnemy, 3)); }, 0.0001f},
      {"message 2", [&] { EXPECT_FALSE(m->receiveMessage(&otherEnemy, 2)); }, 0.0f},
  };
  for (const Case& c : cases) {
    m->mTiltVel = {0.0f, 0.0f, 0.0f};
    c.act();
    EXPECT_FLOAT_EQ(m->mTiltVel.x, 0.5f * c.weight) << c.what;
  }
  EXPECT_EQ(flower.got, (std::vector<std::uint32_t>{0, 1})) << "messages 0 and 1 passed on to the touching flower";
  EXPECT_EQ(m->mMusicOn, 1) << "the first stand on it starts the mirror's music";
  player.mGroundPoly = nullptr;
}

// Mirror S turns after 1 solved hit, M after 3, L after 2: the turn takes 600 frames.
TEST(LeanMirrorTurn, HitsOneThreeTwoStartTheTurn) {
  const std::pair<const char*, int> cases[] = {{"mirrorS", 1}, {"mirrorM", 3}, {"mirrorL", 2}};
  for (const auto& [name, hits] : cases) {
    BeachStage s({mirror(name, {0.0f, 0.0f, 0.0f}),
                  {"ShiningStone", "ShiningStone", "ShiningStone", {3000.0f, 0.0f, 0.0f}, {}}});
    ASSERT_STAGE(s);
    auto* m = s.find<LeanMirror>(name);
    ASSERT_NE(m, nullptr) << s.stage.mReport;
    ASSERT_NE(m->mStone, nullptr) << s.stage.mReport;
    for (int i = 0; i + 1 < hits; ++i) EXPECT_TRUE(m->receiveMessage(nullptr, LeanMirror::kMsgSolvedHit));
    EXPECT_EQ(m->mState, LeanMirror::kStateTilting) << name << " after " << hits - 1 << " hits";
    EXPECT_TRUE(m->receiveMessage(nullptr, LeanMirror::kMsgSolvedHit));
    EXPECT_EQ(m->mState, LeanMirror::kStateTurning) << name;
    EXPECT_EQ(m->mTimer, 600) << name;
    // Flat, the normal is a quarter turn from the stone on +x.
    EXPECT_NEAR(m->mTurnStep, 1.5707964f / 600.0f, 1e-7f) << name;
    Stage::moves(*m, 600);
    EXPECT_EQ(m->mState, LeanMirror::kStateLighting) << name;
    EXPECT_NEAR(m->normal().x, 1.0f, 1e-3f) << name << ": facing the stone";
  }
}

// The three mirrors solved in turn: balloon 50 after the first light, 51 after the second, none
// after the third, which wakes the boss 1100 above the stone instead.
TEST(LeanMirrorTurn, ThreeLightsShowFiftyThenFiftyOneThenWakeTheBoss) {
  const Vec stoneAt = {3000.0f, 100.0f, -500.0f};
  BeachStage s({mirror("mirrorS", {0.0f, 0.0f, 0.0f}),
                mirror("mirrorM", {-500.0f, 0.0f, 0.0f}),
                mirror("mirrorL", {500.0f, 0.0f, 0.0f}),
                {"ShiningStone", "ShiningStone", "ShiningStone", stoneAt, {}}});
  ASSERT_STAGE(s);
  auto* stone = s.find<ShiningStone>("ShiningStone");
  ASSERT_NE(stone, nullptr) << s.stage.mReport;
  struct Step {
    const char* name;
    int hits;
    std::int32_t balloon;
    std::int32_t lights;
    float glowLit;    // the glow's strength as the stone lights
    float glowAfter;  // and once the lighting has ended
  };
  const Step steps[] = {
      {"mirrorS", 1, 50, 1, 3.0f, 1.5f}, {"mirrorM", 3, 51, 2, 0.4f, 0.2f}, {"mirrorL", 2, -1, 3, 0.0f, 0.0f}};
  for (const Step& st : steps) {
    auto* m = s.find<LeanMirror>(st.name);
    ASSERT_NE(m, nullptr) << st.name;
    s.takeCameras();
    for (int i = 0; i < st.hits; ++i) m->receiveMessage(nullptr, LeanMirror::kMsgSolvedHit);
    Stage::moves(*m, 600);
    EXPECT_EQ(stone->mLitCount, st.lights) << st.name;
    EXPECT_FLOAT_EQ(stone->mGlowStrength, st.glowLit) << st.name;
    EXPECT_EQ(beachServicesStandIn().mWakes.size(), st.lights == 3 ? 1u : 0u) << st.name;
    Stage::moves(*m, 479);
    EXPECT_EQ(m->mState, LeanMirror::kStateLighting) << st.name;
    EXPECT_EQ(s.takeBalloon(), -1) << st.name << ": not before the lighting ends";
    Stage::moves(*m, 1);
    EXPECT_EQ(m->mState, LeanMirror::kStateFixed) << st.name;
    EXPECT_EQ(s.takeBalloon(), st.balloon) << st.name;
    EXPECT_FLOAT_EQ(stone->mGlowStrength, st.glowAfter) << st.name;
    const std::vector<std::string> cameras = s.takeCameras();
    ASSERT_EQ(cameras.size(), 2u) << st.name;
    EXPECT_EQ(cameras[1], st.lights == 3 ? "demohanatyan_cam01"
                                         : "\x91\xBE\x97\x7A\x90\xCE\x93\x5F\x93\x94\x83\x4A\x83\x81\x83\x89")
        << st.name;
  }
  EXPECT_TRUE(stone->allLit());
  EXPECT_EQ(stone->mLitS + stone->mLitM + stone->mLitL, 3);
  stone->lightFor(0);
  EXPECT_EQ(stone->mLitCount, 3) << "each light is given once";
  const auto& wakes = beachServicesStandIn().mWakes;
  ASSERT_EQ(wakes.size(), 1u);
  EXPECT_EQ(wakes[0].bossName, "\x8B\x8F\x96\xB0\x82\xE8\x83\x7B\x83\x58\x83\x6E\x83\x69\x83\x60\x83\x83\x83\x93");
  EXPECT_FLOAT_EQ(wakes[0].point.x, stoneAt.x);
  EXPECT_FLOAT_EQ(wakes[0].point.y, stoneAt.y + 1100.0f);
  EXPECT_FLOAT_EQ(wakes[0].point.z, stoneAt.z);
}

// Outside the turning scenario a mirror is fixed from the start and a solved hit does not turn it;
// its beam runs along its normal from 0.35 to 10000 with width 1.7 × its body radius.
TEST(LeanMirrorTurn, OutsideTheScenarioFixedAndTheBeamAlongTheNormal) {
  // Outside the scenario the record holds the size alone.
  BeachStage s({{"LeanMirror", "mirrorS", "mirrorS", {}, mirrorFields(4.0f, false, {})}}, 8, 2);
  ASSERT_STAGE(s);
  auto* m = s.find<LeanMirror>("mirrorS");
  ASSERT_NE(m, nullptr) << s.stage.mReport;
  EXPECT_EQ(m->mState, LeanMirror::kStateFixed);
  EXPECT_TRUE(m->receiveMessage(nullptr, LeanMirror::kMsgSolvedHit));
  EXPECT_EQ(m->mState, LeanMirror::kStateFixed) << "a fixed mirror does not turn";
  m->mTiltVel = {0.01f, 0.0f, 0.0f};
  Stage::moves(*m, 10);
  EXPECT_FLOAT_EQ(m->normal().y, 1.0f) << "nor tilt";
  BeamManager beams;
  TNameRef* const before = gpBeamManager;
  gpBeamManager = &beams;
  m->drawExtra();
  gpBeamManager = before;
  ASSERT_EQ(beams.mBeamCount, 1);
  const BeamRecord& beam = beams.mBeams[0];
  EXPECT_FLOAT_EQ(beam.mApex.y, 10000.0f);
  EXPECT_FLOAT_EQ(beam.mBase.y, 0.35f * m->mBodyRadius);
  EXPECT_FLOAT_EQ(beam.mWidth, 1.7f * m->mBodyRadius);
  EXPECT_EQ(beam.mExtraPass, 0);
  EXPECT_EQ(beam.mHitTriangle, nullptr) << "not cut by the map";
  EXPECT_GT(m->mBodyRadius, 0.0f);
}

// ---- Mirror terrain -----------------------------------------------------------------------------

// A terrain model with fewer parts than eight is walked only as far as it has them; with no mirror
// view every part shows, and with one a part farther than the mirror is hidden.
TEST(MirrorMapOperator, WalksOnlyThePartsTheModelHas) {
  for (std::uint32_t joints : {3u, 8u, 10u}) {
    BeachStage s({mirror("mirrorS", {0.0f, 0.0f, 0.0f}),
                  {"MapObjBase", kMirrorTerrain, "terrain_test", {}, {}},
                  {"MirrorMapOperator", "op", "op", {}, {}}},
                 joints);
    ASSERT_STAGE(s);
    auto* op = s.find<MirrorMapOperator>("op");
    ASSERT_NE(op, nullptr) << s.stage.mReport;
    const std::int32_t expected = static_cast<std::int32_t>(std::min(joints, 8u));
    ASSERT_EQ(op->mPartCount, expected) << joints << " joints\n" << s.stage.mReport;
    EXPECT_FLOAT_EQ(op->mParts[1].centre.x, 1100.0f);
    EXPECT_FLOAT_EQ(op->mParts[1].radius, 2100.0f) << "half the x extent (100) + 2000";
    op->updateParts(-1, {0.0f, 0.0f, 0.0f});
    for (std::int32_t i = 0; i < op->mPartCount; ++i) EXPECT_TRUE(op->mParts[i].shown) << i;
    // The camera 2000 from mirror S at the origin: part 0 (centre x 100, 1900 away, radius 2100)
    // shows; 500 from it on the other side, part 2 (centre x 2100, 2600 away) lies past the mirror.
    op->updateParts(0, {2000.0f, 0.0f, 0.0f});
    EXPECT_TRUE(op->mParts[0].shown);
    op->updateParts(0, {-500.0f, 0.0f, 0.0f});
    EXPECT_FALSE(op->mParts[0].shown) << "600 away, past the mirror";
    EXPECT_FALSE(op->mParts[2].shown);
    ASSERT_NE(op->mParts[2].shapes, nullptr);
    ASSERT_NE(op->mParts[2].shapes->mShape, nullptr);
    EXPECT_TRUE(op->mParts[2].shapes->mShape->hidden()) << "the part's shapes are hidden";
    op->updateParts(-1, {0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(op->mParts[2].shown);
    EXPECT_FALSE(op->mParts[2].shapes->mShape->hidden());
  }
}

// ---- Sun-tower block ----------------------------------------------------------------------------

// Hit once a frame the block gains 0.1 − 0.01 = 0.09 degrees a frame; left alone it returns to 0;
// past 130 degrees the tower sinks, rests 600 frames and rises again.
TEST(RozuvBlockRotate, HitEveryFrameGainsPointZeroNineAndSinksPastOneThirty) {
  BeachStage s({{"RozuvBlockRotate", "block", "RozuvBlockRotate", {}, {}}});
  ASSERT_STAGE(s);
  auto* b = s.find<RozuvBlockRotate>("block");
  ASSERT_NE(b, nullptr) << s.stage.mReport;
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(b->receiveMessage(nullptr, MapObjBase::kMsgWaterHit));
    Stage::moves(*b, 1);
  }
  EXPECT_NEAR(b->mRotation.y, 9.0f, 1e-3f);
  Stage::moves(*b, 2000);
  EXPECT_FLOAT_EQ(b->mRotation.y, 0.0f);
  b->mRotation.y = 129.95f;
  b->receiveMessage(nullptr, MapObjBase::kMsgWaterHit);
  EXPECT_EQ(b->mState, RozuvBlockRotate::kStateSinking);
  int frames = 0;
  while (b->mState == RozuvBlockRotate::kStateSinking && frames < 10000) {
    Stage::moves(*b, 1);
    ++frames;
  }
  EXPECT_EQ(b->mState, RozuvBlockRotate::kStateDown);
  EXPECT_LT(b->mUpperY, 0.0f);
  Stage::moves(*b, 601);
  EXPECT_EQ(b->mState, RozuvBlockRotate::kStateRising);
}

// ---- Yacht --------------------------------------------------------------------------------------

// Over water (the ledge's kind 256) the yacht rides the wave (flat here: 0) at its initial height
// and its flag goes to 50 below the wave; over other ground both stay where they are.
TEST(RozuvYacht, RidesTheWaveOnlyOverWater) {
  struct Case {
    const char* what;
    std::uint16_t ledgeKind;
    bool water;
  };
  const Case cases[] = {{"over water", 256, true}, {"over the other water kind", 16644, true}, {"over sand", 0, false}};
  for (const Case& c : cases) {
    BeachStage s({{"RozuvYacht", "yacht", "RozuvYacht00", {1200.0f, 300.0f, 0.0f}, {}}}, 8, 0, c.ledgeKind);
    ASSERT_STAGE(s);
    auto* yacht = s.find<RozuvYacht>("yacht");
    ASSERT_NE(yacht, nullptr) << s.stage.mReport;
    ASSERT_NE(yacht->mGroundPoly, nullptr) << c.what;
    ASSERT_NE(yacht->mFlag, nullptr) << s.stage.mReport;
    const float flagY = yacht->mFlag->mPosition.y;
    EXPECT_FLOAT_EQ(flagY, 300.0f + 1125.0f) << c.what;
    EXPECT_FLOAT_EQ(yacht->mFlag->mPosition.x, 1202.0f) << c.what;
    EXPECT_FLOAT_EQ(yacht->mFlag->mScale.z, 3.8f) << c.what;
    yacht->mPosition.y = 777.0f;
    Stage::moves(*yacht, 3);
    EXPECT_FLOAT_EQ(yacht->mPosition.y, c.water ? 300.0f : 777.0f) << c.what;
    EXPECT_FLOAT_EQ(yacht->mFlag->mPosition.y, c.water ? -50.0f : flagY) << c.what;
  }
}

// ---- Sand bird ----------------------------------------------------------------------------------

TEST(SandBird, EveryJointButNoneCarriesItsItemOrABlock) {
  SandBird bird("bird");
  const std::pair<const char*, const char*> cases[] = {{"coin_0", "coin"},        {"redcoin", "coin_red"},
                                                       {"bluecoin", "coin_blue"}, {"body", "SandBirdBlock"},
                                                       {"wing_none", nullptr},    {"none", nullptr}};
  for (const auto& [joint, item] : cases) {
    const char* name = bird.itemNameForJoint(joint);
    if (item == nullptr)
      EXPECT_EQ(name, nullptr) << joint;
    else
      EXPECT_STREQ(name, item) << joint;
    EXPECT_EQ(bird.isItemJoint(joint), item != nullptr) << joint;
  }
}

constexpr MapObjAnimEntry kBirdEntries[] = {{"bird.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kBirdAnim = {1, 1, kBirdEntries};
constexpr MapObjData kBird = {.name = "testSandBird",
                              .actorKind = CoinFish::kSandBirdKind,
                              .managerName = mapobj_names::kTerrainManager,
                              .groupName = mapobj_names::kObjectGroup,
                              .anim = &kBirdAnim,
                              .hit = &kHit};

void addBird(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  model::ModelSpec bird = model::flat_joints(5);
  bird.jointNames = {"body", "coin_a", "wing_none", "tail", "last"};
  archive.addFile(folder, "bird.bmd", model::model_file(bird));
}

// The bird carries a block on "body" and "tail", a coin on "coin_a" and nothing on "wing_none" or
// the last joint; the player standing on a block brings up the bird's balloon (this program's id)
// once, and it closes 2400 frames later.
TEST(SandBird, BlocksAndCoinOnItsJointsAndTheBalloonOnce) {
  Hud hud;
  mapobj_test::PlacedStage s(1, {&kBird}, addBird, {{"SandBird", "bird", "testSandBird", {0.0f, 500.0f, 0.0f}}});
  ASSERT_PLACED(s);
  auto* bird = s.find<SandBird>("bird");
  ASSERT_NE(bird, nullptr) << s.stage.mReport;
  ASSERT_EQ(bird->mItemCount, 3) << s.stage.mReport;
  const std::pair<std::uint16_t, std::uint32_t> items[] = {
      {0, SandBird::kBlockKind}, {1, 0x2000000E}, {3, SandBird::kBlockKind}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(bird->mItems[i], nullptr) << i;
    EXPECT_EQ(bird->mItemJoints[i], items[i].first) << i;
    EXPECT_EQ(bird->mItems[i]->mActorKind, items[i].second) << i;
  }
  TRuvio& player = s.stage.player({0.0f, 500.0f, 0.0f});
  Stage::moves(*bird, 1);
  EXPECT_EQ(hud.takeBalloon(), -1) << "not before the player stands on a block";
  TCollisionTriangle top;
  top.mOwner = static_cast<HitActor*>(bird->mItems[2]);
  player.mGroundPoly = &top;
  player.mGroundHeight = player.mPosition.y;
  Stage::moves(*bird, 1);
  EXPECT_EQ(hud.takeBalloon(), mapObjHintId(MapObjHint::kSandBird));
  EXPECT_EQ(bird->mBalloonShown, 1);
  Stage::moves(*bird, 2399);
  EXPECT_EQ(bird->mBalloonClosed, 0);
  Stage::moves(*bird, 1);
  EXPECT_EQ(bird->mBalloonClosed, 1);
  Stage::moves(*bird, 10);
  EXPECT_EQ(hud.takeBalloon(), -1) << "shown once";
  player.mGroundPoly = nullptr;
}

// ---- Melon goal ---------------------------------------------------------------------------------

struct TouchActor : HitActor {
  explicit TouchActor(std::uint32_t kind) : HitActor("toucher") { mActorKind = kind; }
};

// Only an object of the giant melon's kind starts the goal; other kinds leave it waiting.
TEST(GoalWatermelon, OnlyTheGiantMelonTriggersTheGoal) {
  std::vector<std::uint8_t> extra(32, 0);
  for (int i = 0; i < 12; ++i) extra.push_back(0);
  BeachStage s({{"GoalWatermelon", "goal", "GoalWatermelon", {}, extra}});
  ASSERT_STAGE(s);
  auto* goal = s.find<GoalWatermelon>("goal");
  ASSERT_NE(goal, nullptr) << s.stage.mReport;
  EXPECT_NE(goal->mHitFlags & HitActor::kHitNotTarget, 0u) << "the goal is not damageable";
  // Map objects of other kinds (the fixed melon, a ball, a plain melon's neighbour kinds) and other
  // actors alike leave it waiting.
  for (std::uint32_t kind : {0x400000DBu, 0x40000064u, 0x400000CFu, 0x400000D1u, 0x80000001u, 0x10000016u}) {
    MapObjBase other("other");
    other.mActorKind = kind;
    goal->touchActor(&other);
    EXPECT_EQ(goal->mState, GoalWatermelon::kStateWaiting) << std::hex << kind;
    TouchActor actor(kind);
    goal->touchActor(&actor);
    EXPECT_EQ(goal->mState, GoalWatermelon::kStateWaiting) << std::hex << kind;
  }
  MapObjBase melon("melon");
  melon.mActorKind = GoalWatermelon::kGiantMelonKind;
  melon.mVelocity = {5.0f, 3.0f, 7.0f};
  goal->touchActor(&melon);
  EXPECT_EQ(goal->mState, GoalWatermelon::kStateShrinking);
  EXPECT_EQ(goal->mMelon, &melon);
  EXPECT_FLOAT_EQ(melon.mVelocity.x, 0.0f);
  EXPECT_FLOAT_EQ(melon.mVelocity.y, 3.0f);
  EXPECT_FLOAT_EQ(melon.mVelocity.z, 0.0f);
  Stage::moves(*goal, 1);
  EXPECT_EQ(goal->mState, GoalWatermelon::kStatePaid) << "a melon without a model has no shrinking to wait for";
}

// Pushes that are no number, or so strong that their squares overflow, leave the mirror able to
// tilt with a finite matrix: a pusher at no place is ignored, and a mirror whose record gives it a
// tiny size (a push from its edge is then huge) turns about a finite axis.
TEST(LeanMirrorTilt, PushesOfNoNumberOrOverflowingKeepItFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float size;
    Vec from;
  };
  const Case cases[] = {
      {"sender at NaN x", 4.0f, {nan, 0.0f, 0.0f}},
      {"sender at infinite z", 4.0f, {0.0f, 0.0f, inf}},
      {"tiny mirror pushed from 100 away", 1e-30f, {100.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BeachStage s({{"LeanMirror", "mirrorM", "mirrorM", {0.0f, 0.0f, 0.0f}, mirrorFields(c.size, true, {1.0f, 2.0f, 3.0f})}});
    ASSERT_STAGE(s);
    auto* m = s.find<LeanMirror>("mirrorM");
    ASSERT_NE(m, nullptr) << s.stage.mReport;
    Toucher sender(0x10000017, 1, c.from);
    EXPECT_TRUE(m->receiveMessage(&sender, LeanMirror::kMsgPush1));
    for (int i = 0; i < 3; ++i) m->tiltStep();
    EXPECT_TRUE(std::isfinite(m->mTiltVel.x) && std::isfinite(m->mTiltVel.y) && std::isfinite(m->mTiltVel.z))
        << m->mTiltVel.x << " " << m->mTiltVel.y << " " << m->mTiltVel.z;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(std::isfinite(m->mMtx[r][k])) << "mMtx[" << r << "][" << k << "] " << m->mMtx[r][k];
        EXPECT_TRUE(std::isfinite(m->mPrevMtx[r][k])) << "mPrevMtx[" << r << "][" << k << "] " << m->mPrevMtx[r][k];
      }
    // It still tilts to an ordinary push afterwards (a normal mirror's is read exactly).
    if (c.size != 4.0f) continue;
    m->mTiltVel = {0.0f, 0.0f, 0.0f};
    MTXCopyMatrix(m->mPrevMtx, m->mMtx);
    m->push({100.0f, 0.0f, 0.0f}, 0.01f);
    m->tiltStep();
    EXPECT_GT(m->normal().x, 0.0f) << "the mirror leans to a later push";
  }
}

}  // namespace beach_mirror_test
