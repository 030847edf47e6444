// The hill's machinery over a synthetic stage through the game's factory, with the real player and
// item manager: the giant windmill's turn and blades, the small windmill's spray from either side
// and its item, the vertical wheel's lever and bridge, the bell wheel's lift, bells and coins, the
// rotten leaf's rot and fade, the lamp seesaw's opposite moves and its partner by name, and the
// scene fields' readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "MapObj/HillObjects.h"
#include "MapObj/HitForwarder.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "Player/ModelWater.h"
#include "Strategic/AnmModel.h"
#include "System/NameRefGen.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zstream/ZSPStream.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/object_passes.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace hill_objects_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr char kCharacter[] = "test hill";
constexpr char kItemFiles[] = "hill item files";

// ランプシーソーＡ０１, ランプシーソーＢ０１, ランプシーソー (too short to name a partner).
const std::string kLampPrefix = "\x83\x89\x83\x93\x83\x76\x83\x56\x81\x5B\x83\x5C\x81\x5B";
const std::string kMainLamp = kLampPrefix + "\x82\x60\x82\x4F\x82\x50";
const std::string kPartnerLamp = kLampPrefix + "\x82\x61\x82\x4F\x82\x50";

// Test records: the leaf and the lamps stand on the stage helper's box body (120 high, 100 wide);
// the small windmill has a two-joint model whose second joint is its blades; the bells have five
// animation entries without files (a bell at rest).
constexpr MapObjHitSize kSize[] = {{60.0f, 130.0f, 60.0f, 130.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjCollisionEntry kBoxBodies[] = {{"barrel", 1}};
constexpr MapObjCollisionInfo kBoxCollision = {1, 1, kBoxBodies};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjAnimEntry kMiniEntries[] = {{"mini.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kMiniAnim = {1, 1, kMiniEntries};
constexpr MapObjAnimEntry kBellEntries[5] = {};
constexpr MapObjAnimInfo kBellAnim = {5, 0, kBellEntries};

constexpr MapObjData record(const char* name, std::uint32_t kind, const MapObjAnimInfo* anim = &kNoModel,
                            const MapObjCollisionInfo* collision = nullptr) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = anim, .hit = &kHit, .collision = collision};
}
constexpr MapObjData kBig = record("bigWindmill", 0x40000A01);
constexpr MapObjData kBlade = record("bigWindmillBlock", 0x40000A02);
constexpr MapObjData kMini = record("MiniWindmillL", 0x40000A03, &kMiniAnim);
constexpr MapObjData kVertical = record("BiaWatermillVertical", 0x40000A04);
constexpr MapObjData kBridge = record("BiaTurnBridge", 0x40000A05);
constexpr MapObjData kBell = record("BiaBell", 0x40000A06, &kBellAnim);
constexpr MapObjData kBellWheel = record("bell_wheel", 0x40000A07);
constexpr MapObjData kRotten = record("LeafBoatRotten", 0x40000A08, &kNoModel, &kBoxCollision);
constexpr MapObjData kLamp = record("LampSeesaw", 0x40000A09, &kNoModel, &kBoxCollision);
constexpr MapObjData kWheel = record("BiaWatermill00", 0x40000A0A);
constexpr MapObjData kLeaf = record("LeafBoat", 0x40000A0B, &kNoModel, &kBoxCollision);
constexpr MapObjData kRoot = record("rootPaku", 0x40000A0C, &kMiniAnim);

struct HillRows {
  HillRows() {
    for (const MapObjData* r : {&kBig, &kBlade, &kMini, &kVertical, &kBridge, &kBell, &kBellWheel, &kRotten, &kLamp,
                                &kWheel, &kLeaf, &kRoot})
      rows.push_back(r);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r) rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~HillRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

void addModels(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  archive.addFile(folder, "mini.bmd", model::model_file(model::flat_joints(2)));
}

std::vector<std::uint8_t> be32(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> b;
  for (std::uint32_t v : words)
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  return b;
}
std::uint32_t bitsOf(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
std::vector<std::uint8_t> f32s(std::initializer_list<float> values) {
  std::vector<std::uint8_t> b;
  for (float f : values) {
    const std::vector<std::uint8_t> w = be32({bitsOf(f)});
    b.insert(b.end(), w.begin(), w.end());
  }
  return b;
}

// Item-hiding fields: the item code, launch speeds and time as stored.
std::vector<std::uint8_t> hides(std::uint32_t code) { return kvr::fixtures::hide_obj_params(code, 100.0f, 5.0f, 0); }

// The terrain manager with the test models, the item manager with its pooled coins, the groups,
// then the objects.
struct HillStage {
  explicit HillStage(const std::vector<Placed>& objects) : stage(true, 300.0f, addModels) {
    kvr::fixtures::ArchiveBuilder builder("hilltest");
    builder.addFile(0, "coin.bmd",
                    model::model_file(model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
    files = std::make_unique<Mounted>(builder);
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock itemCharacter("ObjChara", kItemFiles);
    itemCharacter.str("/hilltest");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str(kCharacter).u32(32).f32(3000.0f).f32(500.0f);
    SceneBlock items("ItemManager", mapobj_names::kItemManager);
    items.str(kItemFiles).u32(64).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character)
        .child(itemCharacter)
        .child(manager)
        .child(items)
        .child(SceneBlock("GroupObj", kObjectGroup).childCount(0))
        .child(SceneBlock("GroupObj", mapobj_names::kItemGroup).childCount(0));
    for (const Placed& p : objects) root.child(placedBlock(p));
    loaded = files->ok() && stage.load(root) != nullptr;
  }
  template <class T>
  T* find(const std::string& name) {
    return stage.find<T>(name);
  }
  HillRows rows;
  std::unique_ptr<Mounted> files;
  Stage stage;
  bool loaded = false;
};

// Another file of a merged test program may have its own.
#undef ASSERT_STAGE
#define ASSERT_STAGE(s)                                \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;        \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

// One drop of the stage's drop manager, delivered to objects as message 15: where it is, how it
// flies and the emit record it came from (none when `emitter` is null).
struct Drops {
  Drops() {
    water->reset();
    water->makeCurrent();
  }
  ~Drops() {
    TModelWaterManager::sDeliveredDrop = 0;
    TModelWaterManager::forgetCurrent();
  }
  bool hit(HitActor& object, const Vec& at, const Vec& velocity, const TParamVec* emitterDir = nullptr) {
    water->mCount = 1;
    water->mPos[0] = at;
    water->mVel[0] = velocity;
    if (emitterDir != nullptr) emitter.mDir.set(*emitterDir);
    water->mEmitter[0] = emitterDir != nullptr ? &emitter : nullptr;
    TModelWaterManager::sDeliveredDrop = 0;
    return object.receiveMessage(TModelWaterManager::waterHitActor(), TModelWaterManager::kMessageWater);
  }
  std::unique_ptr<TModelWaterManager> water = std::make_unique<TModelWaterManager>();
  TWaterEmitParams emitter;
};

// Degrees a − b brought into (−180, 180].
float angleDiff(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

std::uint32_t freeCoins() {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < gpItemManager->mCount; ++i)
    if (ItemManager::isFreeItemOfKind(gpItemManager->mActors[i], ItemManager::kCoinKind)) ++n;
  return n;
}

// ---- Factory --------------------------------------------------------------------------------------

// Each class is made by its key as itself, no longer as a stand-in.
TEST(HillObjects, TheFactoryMakesEachClassByItsKey) {
  struct Case {
    const char* key;
    bool (*is)(TNameRef*);
  };
  const Case cases[] = {
      {"BigWindmill", [](TNameRef* o) { return dynamic_cast<BigWindmill*>(o) != nullptr; }},
      {"MapObjRootPakkun", [](TNameRef* o) { return dynamic_cast<MapObjRootPakkun*>(o) != nullptr; }},
      {"MiniWindmill", [](TNameRef* o) { return dynamic_cast<MiniWindmill*>(o) != nullptr; }},
      {"BiaWatermill", [](TNameRef* o) { return dynamic_cast<BiaWatermill*>(o) != nullptr; }},
      {"BiaWatermillVertical", [](TNameRef* o) { return dynamic_cast<BiaWatermillVertical*>(o) != nullptr; }},
      {"BiaBell", [](TNameRef* o) { return dynamic_cast<BiaBell*>(o) != nullptr; }},
      {"BellWatermill", [](TNameRef* o) { return dynamic_cast<BellWatermill*>(o) != nullptr; }},
      {"LeafBoat", [](TNameRef* o) { return dynamic_cast<LeafBoat*>(o) != nullptr; }},
      {"LeafBoatRotten", [](TNameRef* o) { return dynamic_cast<LeafBoatRotten*>(o) != nullptr; }},
      {"LampSeesawMain", [](TNameRef* o) { return dynamic_cast<LampSeesawMain*>(o) != nullptr; }},
      {"LampSeesaw", [](TNameRef* o) {
         return dynamic_cast<LampSeesaw*>(o) != nullptr && dynamic_cast<LampSeesawMain*>(o) == nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::unique_ptr<TNameRef> made(makeMapObjObject(c.key));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(c.is(made.get()));
    EXPECT_TRUE(categoryClassLanded(c.key));
  }
}

// ---- Giant windmill -------------------------------------------------------------------------------

// 0.05 degrees a pass: half a turn in 3600 passes, a whole one in 7200; the four blades ride the
// hub 2380 out at quarter turns, 150 behind it, each through its own position.
TEST(BigWindmill, TurnsOnceIn7200PassesCarryingItsFourBlades) {
  HillStage s({{"BigWindmill", "mill", "bigWindmill", {.x = 100.0f, .y = 5000.0f, .z = -300.0f}}});
  ASSERT_STAGE(s);
  auto* mill = s.find<BigWindmill>("mill");
  ASSERT_NE(mill, nullptr) << s.stage.mReport;
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(mill->mBlades[i], nullptr) << i;
    EXPECT_FALSE(mill->mBlades[i]->isDead()) << "made to appear";
    for (int j = 0; j < i; ++j) EXPECT_NE(mill->mBlades[i], mill->mBlades[j]);
  }
  const float start = mill->mRotation.z;
  struct Step {
    int passes;
    float turned;  // degrees, negative: the hub turns clockwise
  } steps[] = {{1, -0.05f}, {900, -45.0f}, {3600, -180.0f}, {7200, -360.0f}};
  int done = 0;
  for (const Step& step : steps) {
    Stage::moves(*mill, step.passes - done);
    done = step.passes;
    SCOPED_TRACE(step.passes);
    EXPECT_NEAR(angleDiff(mill->mRotation.z, start + step.turned), 0.0f, 0.05f);
    EXPECT_GE(mill->mRotation.z, 0.0f);
    EXPECT_LT(mill->mRotation.z, 360.0f);
    for (int i = 0; i < 4; ++i) {
      const float a = (mill->mRotation.z + 90.0f * static_cast<float>(i)) * 0.017453294f;
      const Vec& at = mill->mBlades[i]->mPosition;
      EXPECT_NEAR(at.x, 100.0f + std::cos(a) * 2380.0f, 0.05f) << i;
      EXPECT_NEAR(at.y, 5000.0f + std::sin(a) * 2380.0f, 0.05f) << i;
      EXPECT_FLOAT_EQ(at.z, -450.0f) << i;
    }
  }
  EXPECT_NEAR(angleDiff(mill->mRotation.z, start), 0.0f, 0.05f) << "a whole turn in 7200 passes";
}

// ---- Small windmill -------------------------------------------------------------------------------

// The blades' hit cylinder stands 6400 above the base and 200 along its facing, and passes what
// it gets on to the windmill.
TEST(MiniWindmill, ItsMessengerStandsAtTheBladesAndForwardsHits) {
  struct Case {
    float yaw;
    float dx, dz;
  } cases[] = {{0.0f, 0.0f, 200.0f}, {90.0f, 200.0f, 0.0f}, {180.0f, 0.0f, -200.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    HillStage s({{"MiniWindmill", "mini", "MiniWindmillL", {.x = 10.0f, .y = 20.0f, .z = 30.0f, .ry = c.yaw},
                  hides(9999)}});
    ASSERT_STAGE(s);
    auto* mini = s.find<MiniWindmill>("mini");
    ASSERT_NE(mini, nullptr) << s.stage.mReport;
    ASSERT_NE(mini->mMessenger, nullptr);
    EXPECT_EQ(mini->mMessenger->mOwner, mini);
    EXPECT_NEAR(mini->mMessenger->mPosition.x, 10.0f + c.dx, 1e-3f);
    EXPECT_FLOAT_EQ(mini->mMessenger->mPosition.y, 20.0f + 6400.0f);
    EXPECT_NEAR(mini->mMessenger->mPosition.z, 30.0f + c.dz, 1e-3f);
    EXPECT_FLOAT_EQ(mini->mMessenger->mDamageRadius, 300.0f);
    EXPECT_FLOAT_EQ(mini->mMessenger->mDamageHeight, 500.0f);
    EXPECT_GE(mini->mMinSpeed, 1.0f);
    EXPECT_LT(mini->mMinSpeed, 2.0f);
    EXPECT_GE(mini->mAngle, 0.0f);
    EXPECT_LT(mini->mAngle, 360.0f);
    Drops drops;
    mini->mSpeed = 3.0f;
    // The model's forward axis is the one the calculation pass poses.
    TGfxContext* none = nullptr;
    mini->perform(kZSGPassCalc, *none);
    const float yaw = c.yaw * 0.017453292f;
    const Vec facing = {std::sin(yaw), 0.0f, std::cos(yaw)};
    EXPECT_TRUE(drops.hit(*mini->mMessenger, {10.0f, 6420.0f, 30.0f}, {-facing.x * 5.0f, 0.0f, -facing.z * 5.0f}));
    EXPECT_FLOAT_EQ(mini->mSpeed, 3.01f) << "sprayed from the front through the messenger";
  }
}

// A drop below the blades is taken without effect; one from behind is refused; from the front each
// hit adds 0.01, and each pass takes 0.01 off down to the windmill's own minimum.
TEST(MiniWindmill, SprayedFromBehindKeepsItsSpeedFromTheFrontGains) {
  HillStage s({{"MiniWindmill", "mini", "MiniWindmillL", {}, hides(9999)}});
  ASSERT_STAGE(s);
  auto* mini = s.find<MiniWindmill>("mini");
  ASSERT_NE(mini, nullptr) << s.stage.mReport;
  Drops drops;
  struct Case {
    const char* what;
    Vec at, velocity;
    bool taken;
    float gain;
  } cases[] = {
      {"front, at the blades", {0.0f, 6300.0f, 100.0f}, {0.0f, -1.0f, -8.0f}, true, 0.01f},
      {"front, just above the blades' foot", {0.0f, 6100.5f, 100.0f}, {0.0f, 0.0f, -8.0f}, true, 0.01f},
      {"below the blades", {0.0f, 6099.0f, 100.0f}, {0.0f, 0.0f, -8.0f}, true, 0.0f},
      {"from behind", {0.0f, 6400.0f, -100.0f}, {0.0f, 0.0f, 8.0f}, false, 0.0f},
      {"from behind, slanting", {0.0f, 6400.0f, -100.0f}, {5.0f, 0.0f, 0.5f}, false, 0.0f},
      {"across the face", {0.0f, 6400.0f, 100.0f}, {8.0f, 0.0f, 0.0f}, true, 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mini->mSpeed = 2.5f;
    EXPECT_EQ(drops.hit(*mini, c.at, c.velocity), c.taken);
    EXPECT_FLOAT_EQ(mini->mSpeed, 2.5f + c.gain);
  }
  EXPECT_FALSE(mini->receiveMessage(mini, TModelWaterManager::kMessageWater)) << "not a drop";
  // Braking: 0.01 a pass while above the minimum, then the minimum itself.
  mini->mSpeed = mini->mMinSpeed + 0.035f;
  float angle = mini->mAngle;
  for (int pass = 1; pass <= 6; ++pass) {
    Stage::moves(*mini, 1);
    const float want = pass <= 4 ? mini->mMinSpeed + 0.035f - 0.01f * static_cast<float>(pass) : mini->mMinSpeed;
    if (pass == 4) {
      EXPECT_NEAR(mini->mSpeed, mini->mMinSpeed - 0.005f, 1e-5f) << "one brake below, then held";
    } else {
      EXPECT_NEAR(mini->mSpeed, want, 1e-5f) << pass;
    }
    EXPECT_NEAR(angleDiff(mini->mAngle, angle), mini->mSpeed, 1e-3f) << pass;
    angle = mini->mAngle;
  }
}

// Driven past 10.0 it is held there and lets its item out once, 550 above the blades.
TEST(MiniWindmill, AtTenItGivesItsItemOnce) {
  HillStage s({{"MiniWindmill", "mini", "MiniWindmillS", {.x = 0.0f, .y = 100.0f, .z = 0.0f}, hides(1000)}});
  ASSERT_STAGE(s);
  auto* mini = s.find<MiniWindmill>("mini");
  ASSERT_NE(mini, nullptr) << s.stage.mReport;
  ASSERT_NE(mini->mItem, nullptr) << "the hidden fruit";
  ASSERT_TRUE(mini->mItem->isDead()) << "hidden until released";
  Drops drops;
  const Vec front = {0.0f, 6500.0f, 100.0f}, toward = {0.0f, 0.0f, -8.0f};
  mini->mSpeed = 9.985f;
  ASSERT_TRUE(drops.hit(*mini, front, toward));
  EXPECT_NEAR(mini->mSpeed, 9.995f, 1e-4f);
  EXPECT_TRUE(mini->mItem->isDead()) << "not yet at 10";
  ASSERT_TRUE(drops.hit(*mini, front, toward));
  EXPECT_FLOAT_EQ(mini->mSpeed, 10.0f) << "held at 10";
  EXPECT_FALSE(mini->mItem->isDead()) << "released";
  EXPECT_FALSE(mini->mArmed);
  EXPECT_FLOAT_EQ(mini->mItem->mPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(mini->mItem->mPosition.y, 100.0f + 6400.0f + 550.0f);
  const Vec first = mini->mItem->mPosition;
  mini->mItem->mPosition = {1.0f, 2.0f, 3.0f};
  ASSERT_TRUE(drops.hit(*mini, front, toward));
  EXPECT_FLOAT_EQ(mini->mSpeed, 10.0f);
  EXPECT_FLOAT_EQ(mini->mItem->mPosition.y, 2.0f) << "given once: the item is not launched again from " << first.y;
}

// The blades (joint 1) are joint 0 turned about z by the windmill's angle after every calculation.
TEST(MiniWindmill, ItsBladesJointTurnsByItsAngle) {
  HillStage s({{"MiniWindmill", "mini", "MiniWindmillL", {.x = 50.0f}, hides(9999)}});
  ASSERT_STAGE(s);
  auto* mini = s.find<MiniWindmill>("mini");
  ASSERT_NE(mini, nullptr) << s.stage.mReport;
  ASSERT_NE(mini->mAnmModel, nullptr);
  Z3DModelInstance* model = mini->mAnmModel->mModel;
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->mJointMatrices, nullptr);
  TGfxContext* none = nullptr;
  for (float angle : {0.0f, 30.0f, 135.0f, 300.0f}) {
    SCOPED_TRACE(angle);
    mini->mAngle = angle;
    mini->perform(kZSGPassCalc, *none);
    Mtx spin, want;
    const float r = angle * 0.017453294f;
    MTXMakeRotationSinCos(spin, 'z', std::sin(r), std::cos(r));
    MTXMultiplyMatrix(model->mJointMatrices[0], spin, want);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) EXPECT_NEAR(model->mJointMatrices[1][row][col], want[row][col], 1e-4f);
    EXPECT_NEAR(model->mJointMatrices[1][0][3], model->mJointMatrices[0][0][3], 1e-4f) << "translation kept";
  }
}

// ---- Water wheels ---------------------------------------------------------------------------------

// A hit's gain grows with its distance from the axis: almost 0.15 near the rim, almost nothing near
// the axis; its sign by which way round the drop flies; none beyond ±3.
TEST(BiaWatermillVertical, GainsAlmostAFullStepNearItsRimAndLittleNearItsAxis) {
  HillStage s({{"BiaWatermillVertical", "BiaWatermillVertical 0", "BiaWatermillVertical", {}, f32s({0.0f})},
               {"MapObjBase", "BiaTurnBridge 0", "BiaTurnBridge"}});
  ASSERT_STAGE(s);
  auto* wheel = s.find<BiaWatermillVertical>("BiaWatermillVertical 0");
  ASSERT_NE(wheel, nullptr) << s.stage.mReport;
  ASSERT_FLOAT_EQ(wheel->mBodyRadius, 1000.0f);
  Drops drops;
  // Drops flying −z from an emitter whose direction is +z: the products with its direction are not
  // positive, so they fly against it.
  const TParamVec along = {0.0f, 0.0f, 1.0f};
  struct Case {
    float x;      // the drop's place on the x axis through the wheel's axis
    float vz;     // its flight along z
    float start;  // the wheel's speed before
    float change;
  } cases[] = {
      {990.0f, -8.0f, 0.0f, 0.1485f}, {500.0f, -8.0f, 0.0f, 0.075f}, {10.0f, -8.0f, 0.0f, 0.0015f},
      {990.0f, -8.0f, 3.0f, 0.0f},  // at the limit in that direction
      {990.0f, -8.0f, 2.95f, 0.1485f},
      {-990.0f, -8.0f, 0.0f, -0.1485f}, {-500.0f, -8.0f, 1.0f, -0.075f},
      {-990.0f, -8.0f, -3.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " from " + std::to_string(c.start));
    wheel->mSpeed = c.start;
    EXPECT_TRUE(drops.hit(*wheel, {c.x, 50.0f, 0.0f}, {0.0f, 0.0f, c.vz}, &along));
    EXPECT_NEAR(wheel->mSpeed, c.start + c.change, 1e-5f);
  }
  // A drop flying with its emitter is refused; one without an emitter marks the wheel hit.
  wheel->mSpeed = 0.0f;
  const TParamVec with = {0.0f, 0.0f, -1.0f}, sideways = {1.0f, 0.0f, 1.0f};
  EXPECT_FALSE(drops.hit(*wheel, {990.0f, 50.0f, 0.0f}, {0.0f, 0.0f, -8.0f}, &with));
  EXPECT_FALSE(drops.hit(*wheel, {990.0f, 50.0f, 0.0f}, {2.0f, 0.0f, -8.0f}, &sideways)) << "x along it";
  EXPECT_FALSE(drops.hit(*wheel, {990.0f, 50.0f, 0.0f}, {0.0f, 8.0f, 0.0f}, &along)) << "no horizontal flight";
  EXPECT_FLOAT_EQ(wheel->mSpeed, 0.0f);
  wheel->mWaterHit = 0;
  EXPECT_FALSE(drops.hit(*wheel, {990.0f, 50.0f, 0.0f}, {0.0f, 0.0f, -8.0f}));
  EXPECT_EQ(wheel->mWaterHit, 1);
  EXPECT_FLOAT_EQ(wheel->mSpeed, 0.0f);
}

// The scene's speed ÷ 1000 is where the wheel settles, 0.005 a pass; the bridge of its name turns
// with 0.03 of it; a wheel whose bridge is missing turns alone, said once.
TEST(BiaWatermillVertical, SettlesToItsSpeedAndTurnsTheBridgeOfItsName) {
  HillStage s({{"BiaWatermillVertical", "BiaWatermillVertical 0", "BiaWatermillVertical", {}, f32s({2000.0f})},
               {"BiaWatermillVertical", "BiaWatermillVertical 7", "BiaWatermillVertical", {}, f32s({-500.0f})},
               {"MapObjBase", "BiaTurnBridge 0", "BiaTurnBridge"}});
  ASSERT_STAGE(s);
  auto* first = s.find<BiaWatermillVertical>("BiaWatermillVertical 0");
  auto* other = s.find<BiaWatermillVertical>("BiaWatermillVertical 7");
  auto* bridge = s.find<MapObjBase>("BiaTurnBridge 0");
  ASSERT_NE(first, nullptr) << s.stage.mReport;
  ASSERT_NE(other, nullptr) << s.stage.mReport;
  EXPECT_EQ(first->mBridge, bridge);
  EXPECT_EQ(other->mBridge, nullptr) << "\"BiaTurnBridge 1\" is not in the scene";
  const std::string said = "BiaWatermillVertical 7: no bridge \"BiaTurnBridge 1\" in the scene";
  const size_t at = s.stage.mReport.find(said);
  EXPECT_NE(at, std::string::npos) << s.stage.mReport;
  EXPECT_EQ(s.stage.mReport.find(said, at + 1), std::string::npos) << "said once";
  EXPECT_FLOAT_EQ(first->mSpeed, 2.0f);
  EXPECT_FLOAT_EQ(first->mTargetSpeed, 2.0f);
  EXPECT_FLOAT_EQ(other->mTargetSpeed, -0.5f);
  first->mSpeed = 2.008f;
  const float bridgeStart = bridge->mRotation.y, wheelStart = first->mRotation.y;
  Stage::moves(*first, 1);
  EXPECT_NEAR(first->mSpeed, 2.003f, 1e-5f);
  Stage::moves(*first, 1);
  EXPECT_FLOAT_EQ(first->mSpeed, 2.0f) << "not past its speed";
  EXPECT_NEAR(angleDiff(first->mRotation.y, wheelStart), 4.003f, 1e-4f);
  EXPECT_NEAR(angleDiff(bridge->mRotation.y, bridgeStart), (2.003f + 2.0f) * 0.03f, 1e-5f);
  other->mSpeed = -3.0f;
  Stage::moves(*other, 100);
  EXPECT_NEAR(other->mSpeed, -2.5f, 1e-4f) << "100 passes of 0.005 back towards its speed";
}

// A vertical wheel's speed that is not a number, or a record cut before it, is refused by name.
TEST(BiaWatermillVertical, ASpeedThatIsNotANumberIsRefused) {
  struct Case {
    std::vector<std::uint8_t> extra;
    const char* said;
  } cases[] = {{f32s({std::nanf("")}), "has a wheel speed that is not a number"},
               {f32s({std::numeric_limits<float>::infinity()}), "has a wheel speed that is not a number"},
               {{0x44, 0x7A}, "cut short"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    HillStage s({{"BiaWatermillVertical", "wheel", "BiaWatermillVertical", {}, c.extra}});
    ASSERT_STAGE(s);
    auto* wheel = s.find<BiaWatermillVertical>("wheel");
    ASSERT_NE(wheel, nullptr) << s.stage.mReport;
    EXPECT_TRUE(wheel->mRecordRefused);
    EXPECT_TRUE(wheel->isDead());
    EXPECT_NE(s.stage.mReport.find("BiaWatermillVertical (wheel): the scene record"), std::string::npos)
        << s.stage.mReport;
    EXPECT_NE(s.stage.mReport.find(c.said), std::string::npos) << s.stage.mReport;
  }
}

// The big wheels of their two names are 1200 across; the wheel turns 0.3 a pass about z and takes
// no water.
TEST(BiaWatermill, TurnsByItselfAndTakesNoWater) {
  HillStage s({{"BiaWatermill", "wheel", "BiaWatermill00", {.rz = 10.0f}}});
  ASSERT_STAGE(s);
  auto* wheel = s.find<BiaWatermill>("wheel");
  ASSERT_NE(wheel, nullptr) << s.stage.mReport;
  EXPECT_FLOAT_EQ(wheel->mBodyRadius, 1200.0f);
  Stage::moves(*wheel, 100);
  EXPECT_NEAR(angleDiff(wheel->mRotation.z, 10.0f), -30.0f, 1e-3f);
  Drops drops;
  EXPECT_FALSE(drops.hit(*wheel, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}));
}

// ---- Bell water wheel and bells -------------------------------------------------------------------

struct BellStage : HillStage {
  BellStage()
      : HillStage({{"BiaBell", "BiaBell 0", "BiaBell"},
                   {"BiaBell", "BiaBell 1", "BiaBell"},
                   {"BiaBell", "BiaBell 2", "BiaBell"},
                   {"BellWatermill", "wheel", "bell_wheel", {.x = 40.0f, .y = 200.0f, .z = -60.0f}, hides(9999)}}) {
    wheel = find<BellWatermill>("wheel");
    for (int i = 0; i < 3; ++i) bells[i] = find<BiaBell>("BiaBell " + std::to_string(i));
  }
  // One pass in which the wheel is hit once.
  void hitPass() {
    wheel->receiveMessage(wheel, MapObjBase::kMsgWaterHit);
    Stage::moves(*wheel, 1);
  }
  void quietBells() {
    for (BiaBell* b : bells) b->mAnimIndex = MapObjBase::kNone;
  }
  bool bellsRung() const {
    for (BiaBell* b : bells)
      if (b->mAnimIndex != b->mRingAnim) return false;
    return true;
  }
  BellWatermill* wheel = nullptr;
  BiaBell* bells[3] = {};
};

#define ASSERT_BELLS(s)                                    \
  ASSERT_STAGE(s);                                         \
  ASSERT_NE((s).wheel, nullptr) << (s).stage.mReport;      \
  for (BiaBell* b : (s).bells) ASSERT_NE(b, nullptr) << (s).stage.mReport

// Each bell's ring animation and sound by its name; a touch swings any bell with animation 4.
TEST(BiaBell, RingsByItsPlaceAndSwingsWhenTouched) {
  BellStage s;
  ASSERT_BELLS(s);
  const std::uint16_t anims[3] = {1, 2, 3};
  const std::uint8_t sounds[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.bells[i]->mRingAnim, anims[i]);
    EXPECT_EQ(s.bells[i]->mRingSound, sounds[i]);
    EXPECT_EQ(s.wheel->mBells[i], s.bells[i]) << "the wheel found its bells";
    s.bells[i]->mAnimIndex = MapObjBase::kNone;
    touchPass(*s.bells[i], s.wheel);
    EXPECT_EQ(s.bells[i]->mAnimIndex, BiaBell::kTouchAnim);
  }
}

// Hits while the wheel spins at 4 or slower give no lift; faster, each hit adds 0.15 of lift speed.
TEST(BellWatermill, LiftsOnlyWhileSpinningFasterThanFour) {
  BellStage s;
  ASSERT_BELLS(s);
  EXPECT_EQ(s.wheel->mCoinsPending, 1);
  EXPECT_EQ(s.wheel->mSpinAxis, BrzWeathercock::kAxisZ);
  struct Case {
    float spin;
    float liftSpeed;
  } cases[] = {{0.0f, 0.0f}, {-3.9f, 0.0f}, {-4.0f, 0.0f}, {-4.1f, 0.15f}, {4.5f, 0.15f}, {-9.99f, 0.15f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spin);
    s.wheel->mSpinSpeed = c.spin;
    s.wheel->mLiftSpeed = 0.0f;
    s.wheel->mLift = 0.0f;
    s.wheel->mHitThisPass = 0;
    EXPECT_TRUE(s.wheel->receiveMessage(s.wheel, MapObjBase::kMsgWaterHit));
    EXPECT_FLOAT_EQ(s.wheel->mLiftSpeed, c.liftSpeed);
    EXPECT_FLOAT_EQ(s.wheel->mSpinSpeed, c.spin - 0.02f) << "every hit spins it 0.02 more the negative way";
    EXPECT_EQ(s.wheel->mHitThisPass, 1);
  }
  // From rest, one hit a pass: no lift until the spin passes 4.
  s.wheel->mSpinSpeed = s.wheel->mLiftSpeed = s.wheel->mLift = 0.0f;
  int passes = 0;
  while (s.wheel->mLift == 0.0f && passes < 1000) {
    const float before = s.wheel->mSpinSpeed;
    s.hitPass();
    ++passes;
    if (s.wheel->mLift != 0.0f) { EXPECT_LT(before, -4.0f) << "lifted at spin " << before; }
  }
  EXPECT_GE(passes, 200);
  EXPECT_LE(passes, 202);
  EXPECT_NEAR(s.wheel->mPosition.y, 200.0f + s.wheel->mLift, 1e-3f);
  // The angle moves by the spin held to ±4.
  const float angle = s.wheel->mSpinAngle;
  s.hitPass();
  EXPECT_NEAR(angleDiff(s.wheel->mSpinAngle, angle), -4.0f, 1e-4f);
  EXPECT_FLOAT_EQ(s.wheel->mRotation.y, s.wheel->mSpinAngle);
}

// Unhit, the spin falls back 0.008 a pass to 0, the lift falls under 0.1 of gravity and bounces at
// the bottom with half its speed until slower than 1, and a still wheel stays still.
TEST(BellWatermill, SpinDecaysAndTheLiftFallsBackAndBounces) {
  BellStage s;
  ASSERT_BELLS(s);
  s.wheel->mSpinSpeed = -0.02f;
  Stage::moves(*s.wheel, 1);
  EXPECT_NEAR(s.wheel->mSpinSpeed, -0.012f, 1e-6f);
  Stage::moves(*s.wheel, 2);
  EXPECT_FLOAT_EQ(s.wheel->mSpinSpeed, 0.0f) << "under the brake it stops instead of turning back";
  s.wheel->mLift = 50.0f;
  s.wheel->mLiftSpeed = 0.0f;
  float lowest = 0.0f;
  int bounces = 0;
  float previous = 0.0f;
  for (int pass = 0; pass < 2000 && !(s.wheel->mLift == 0.0f && s.wheel->mLiftSpeed == 0.0f); ++pass) {
    Stage::moves(*s.wheel, 1);
    lowest = std::fmin(lowest, s.wheel->mLift);
    if (previous < 0.0f && s.wheel->mLiftSpeed > 0.0f) ++bounces;
    previous = s.wheel->mLiftSpeed;
    EXPECT_LE(s.wheel->mLift, 50.0f);
  }
  EXPECT_FLOAT_EQ(s.wheel->mLift, 0.0f) << "at rest at the bottom";
  EXPECT_FLOAT_EQ(s.wheel->mLiftSpeed, 0.0f);
  EXPECT_GE(bounces, 1);
  EXPECT_GT(lowest, -20.0f);
  EXPECT_FLOAT_EQ(s.wheel->mPosition.y, 200.0f);
  const Vec at = s.wheel->mPosition;
  const float angle = s.wheel->mSpinAngle;
  Stage::moves(*s.wheel, 10);
  EXPECT_FLOAT_EQ(s.wheel->mPosition.y, at.y);
  EXPECT_FLOAT_EQ(s.wheel->mSpinAngle, angle);
}

// Each pass the lift would pass 1000 rings the three bells and holds the lift there; five pooled
// coins fly out at the first such pass only.
TEST(BellWatermill, AtTheTopRingsItsBellsAndPaysFiveCoinsOnce) {
  BellStage s;
  ASSERT_BELLS(s);
  ASSERT_NE(gpItemManager, nullptr);
  const std::uint32_t before = freeCoins();
  ASSERT_GE(before, 5u);
  s.quietBells();
  s.wheel->mSpinSpeed = -6.0f;
  int passes = 0;
  while (s.wheel->mLift < 1000.0f && passes < 2000) {
    EXPECT_FALSE(s.bellsRung()) << "below the top at lift " << s.wheel->mLift;
    s.hitPass();
    ++passes;
  }
  ASSERT_FLOAT_EQ(s.wheel->mLift, 1000.0f) << "held at the top";
  EXPECT_TRUE(s.bellsRung());
  EXPECT_EQ(s.wheel->mCoinsPending, 0);
  EXPECT_EQ(freeCoins(), before - 5) << "five coins";
  std::uint32_t flying = 0;
  for (std::uint32_t i = 0; i < gpItemManager->mCount; ++i) {
    const auto* coin = dynamic_cast<const MapObjBase*>(gpItemManager->mActors[i]);
    if (coin == nullptr || coin->mActorKind != ItemManager::kCoinKind || coin->isDead() || coin->mAnmModel == nullptr)
      continue;
    ++flying;
    EXPECT_FLOAT_EQ(coin->mVelocity.x, 10.0f);
    EXPECT_GE(coin->mVelocity.y, 10.0f);
    EXPECT_LT(coin->mVelocity.y, 110.0f);
    EXPECT_GE(coin->mVelocity.z, -5.0f);
    EXPECT_LT(coin->mVelocity.z, 5.0f);
    EXPECT_EQ(coin->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u) << "let fly";
  }
  EXPECT_EQ(flying, 5u);
  // Down and up again: the bells ring again, no coins.
  s.quietBells();
  s.wheel->mLift = 900.0f;
  s.wheel->mLiftSpeed = 0.0f;
  for (int pass = 0; pass < 2000 && !s.bellsRung(); ++pass) s.hitPass();
  EXPECT_TRUE(s.bellsRung()) << "rung at the second top";
  EXPECT_EQ(freeCoins(), before - 5) << "the coins come once";
}

// With no pooled coin free the top pays nothing and does not try again.
TEST(BellWatermill, WithNoFreeCoinThePaymentIsSkipped) {
  BellStage s;
  ASSERT_BELLS(s);
  while (gpItemManager->appearItemOfKind(ItemManager::kCoinKind) != nullptr) {
  }
  ASSERT_EQ(freeCoins(), 0u);
  s.wheel->mLift = 999.9f;
  s.wheel->mLiftSpeed = 0.5f;
  s.hitPass();
  EXPECT_FLOAT_EQ(s.wheel->mLift, 1000.0f);
  EXPECT_EQ(s.wheel->mCoinsPending, 0);
}

// A bell the scene lacks is left out, said once, and the rest still ring.
TEST(BellWatermill, AMissingBellIsLeftOut) {
  HillStage s({{"BiaBell", "BiaBell 0", "BiaBell"},
               {"BellWatermill", "wheel", "bell_wheel", {}, hides(9999)}});
  ASSERT_STAGE(s);
  auto* wheel = s.find<BellWatermill>("wheel");
  ASSERT_NE(wheel, nullptr) << s.stage.mReport;
  EXPECT_NE(wheel->mBells[0], nullptr);
  EXPECT_EQ(wheel->mBells[1], nullptr);
  EXPECT_EQ(wheel->mBells[2], nullptr);
  for (const char* name : {"BiaBell 1", "BiaBell 2"})
    EXPECT_NE(s.stage.mReport.find(std::string("wheel: no bell \"") + name + "\""), std::string::npos)
        << s.stage.mReport;
  wheel->mBells[0]->mAnimIndex = MapObjBase::kNone;
  wheel->mLift = 999.9f;
  wheel->mLiftSpeed = 0.5f;
  Stage::moves(*wheel, 1);
  EXPECT_EQ(wheel->mBells[0]->mAnimIndex, 1);
}

// ---- Leaf boat ------------------------------------------------------------------------------------

// An actor the boat drifts towards turns its speed back along the line between them, an enemy by
// 1.5 times that part of it, anything else but the player by twice; an actor behind it, or the
// player, changes nothing.
TEST(LeafBoat, BouncesOffWhatItDriftsInto) {
  HillStage s({{"LeafBoat", "leaf", "LeafBoat", {.x = 0.0f, .y = 200.0f, .z = 0.0f}}});
  ASSERT_STAGE(s);
  auto* leaf = s.find<LeafBoat>("leaf");
  ASSERT_NE(leaf, nullptr) << s.stage.mReport;
  struct Toucher : HitActor {
    Toucher(std::uint32_t kind, const Vec& at) : HitActor("toucher") {
      mActorKind = kind;
      mPosition = at;
    }
  };
  struct Case {
    const char* what;
    std::uint32_t kind;
    Vec at;
    Vec after;
  } cases[] = {
      {"an enemy ahead", 0x10000001u, {100.0f, 200.0f, 0.0f}, {-1.0f, 0.5f, 3.0f}},
      {"an object ahead", 0x08000001u, {100.0f, 200.0f, 0.0f}, {-2.0f, 0.5f, 3.0f}},
      {"an object ahead on the diagonal", 0x08000001u, {100.0f, 900.0f, 100.0f}, {-3.0f, 0.5f, -2.0f}},
      {"an enemy behind", 0x10000001u, {-100.0f, 200.0f, 0.0f}, {2.0f, 0.5f, 3.0f}},
      {"the player ahead", 0x80000001u, {100.0f, 200.0f, 0.0f}, {2.0f, 0.5f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    leaf->mVelocity = {2.0f, 0.5f, 3.0f};
    Toucher t(c.kind, c.at);
    leaf->touchActor(&t);
    EXPECT_NEAR(leaf->mVelocity.x, c.after.x, 1e-5f);
    EXPECT_FLOAT_EQ(leaf->mVelocity.y, c.after.y) << "only the horizontal speed";
    EXPECT_NEAR(leaf->mVelocity.z, c.after.z, 1e-5f);
  }
}

// Adrift the boat keeps 0.998 of its speed a pass; pushed under its height it floats back up by
// 0.005 of the depth a pass, held by 0.98.
TEST(LeafBoat, DriftsWithDragAndFloatsBackToItsHeight) {
  HillStage s({{"LeafBoat", "leaf", "LeafBoat", {.x = 0.0f, .y = 200.0f, .z = 0.0f}}});
  ASSERT_STAGE(s);
  auto* leaf = s.find<LeafBoat>("leaf");
  ASSERT_NE(leaf, nullptr) << s.stage.mReport;
  leaf->mVelocity = {1.0f, 0.0f, -0.5f};
  Stage::moves(*leaf, 1);
  EXPECT_NEAR(leaf->mPosition.x, 0.998f, 1e-5f);
  EXPECT_NEAR(leaf->mPosition.z, -0.499f, 1e-5f);
  EXPECT_NEAR(leaf->mVelocity.x, 0.998f, 1e-6f);
  leaf->mVelocity = {0.0f, 0.0f, 0.0f};
  leaf->mPosition = {0.0f, 190.0f, 0.0f};
  Stage::moves(*leaf, 1);
  EXPECT_FLOAT_EQ(leaf->mPosition.y, 190.0f);
  EXPECT_NEAR(leaf->mVelocity.y, 0.98f * 10.0f * 0.005f, 1e-6f);
  Stage::moves(*leaf, 1);
  EXPECT_NEAR(leaf->mPosition.y, 190.049f, 1e-4f);
  float highest = 0.0f;
  for (int pass = 0; pass < 3000; ++pass) {
    Stage::moves(*leaf, 1);
    highest = std::fmax(highest, leaf->mPosition.y);
  }
  EXPECT_NEAR(leaf->mPosition.y, 200.0f, 0.5f) << "back at its height";
  EXPECT_LT(highest, 210.0f) << "damped";
}

// ---- Boss plant's root -----------------------------------------------------------------------------

// The root's jiggle runs on its model; while the player is within 10000 along z each entry steps
// it, and every 360 passes it starts again softly; a player farther away leaves it be.
TEST(MapObjRootPakkun, JigglesWhileThePlayerIsNearAlongZ) {
  HillStage s({{"MapObjRootPakkun", "plant root", "rootPaku", {.x = 0.0f, .y = 0.0f, .z = 0.0f}}});
  ASSERT_STAGE(s);
  auto* root = s.find<MapObjRootPakkun>("plant root");
  ASSERT_NE(root, nullptr) << s.stage.mReport;
  ASSERT_NE(root->mJiggle, nullptr) << "made for its model";
  TGfxContext* none = nullptr;
  struct Case {
    float playerZ;
    std::int32_t timerBefore, timerAfter;
  } cases[] = {{9999.0f, 0, 360}, {-9999.0f, 0, 360}, {9999.0f, 12, 12}, {10000.0f, 0, 0}, {-25000.0f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerZ);
    s.stage.player({5000.0f, 0.0f, c.playerZ});
    root->mTimer = c.timerBefore;
    root->entryModel(*none);
    EXPECT_EQ(root->mTimer, c.timerAfter);
  }
}

// ---- Rotten leaf boat -----------------------------------------------------------------------------

// Stood on, it rots for its time (× 10 passes) darkening from white, then fades 0.5 a pass: its
// body goes below alpha 100 and it is back, white, at its placement after 510 passes.
TEST(LeafBoatRotten, RotsThenFadesOver510PassesAndComesBack) {
  HillStage s({{"LeafBoatRotten", "leaf", "LeafBoatRotten", {.x = 0.0f, .y = 200.0f, .z = 0.0f}, be32({3})}});
  ASSERT_STAGE(s);
  auto* leaf = s.find<LeafBoatRotten>("leaf");
  ASSERT_NE(leaf, nullptr) << s.stage.mReport;
  EXPECT_EQ(leaf->mRotTime, 30);
  EXPECT_FLOAT_EQ(leaf->mDrag, 0.998f);
  EXPECT_FLOAT_EQ(leaf->mBounceOther, 1.0f);
  ASSERT_TRUE(bodyIn(*leaf));
  Stage::moves(*leaf, 20);
  EXPECT_EQ(leaf->mState, LeafBoatRotten::kStateFloating) << "nobody on it";
  TRuvio& player = s.stage.player({0.0f, 320.0f, 0.0f});
  probePlayerGround(player);
  ASSERT_FLOAT_EQ(player.mGroundHeight, 320.0f) << "the player stands on the leaf";
  touchPass(*leaf, &player);
  ASSERT_EQ(leaf->mState, LeafBoatRotten::kStateRotting);
  player.mPosition = {2000.0f, 0.0f, 2000.0f};
  probePlayerGround(player);
  Stage::moves(*leaf, 15);
  EXPECT_LT(leaf->mColour[0], 255);
  EXPECT_GT(leaf->mColour[0], 100);
  EXPECT_EQ(leaf->mColour[0], leaf->mColour[1]);
  EXPECT_GT(leaf->mColour[2], leaf->mColour[0]) << "blue darkens less";
  EXPECT_EQ(passesIn(*leaf, LeafBoatRotten::kStateRotting, 100), 15);
  EXPECT_EQ(leaf->mState, LeafBoatRotten::kStateFading);
  EXPECT_EQ(leaf->mColour[0], 100);
  EXPECT_EQ(leaf->mColour[2], 180);
  leaf->mPosition.x = 300.0f;  // drifted; the reset takes it back
  int bodyGoneAt = -1;
  int passes = 0;
  while (leaf->mState == LeafBoatRotten::kStateFading && passes < 1000) {
    Stage::moves(*leaf, 1);
    ++passes;
    if (bodyGoneAt < 0 && !bodyIn(*leaf)) bodyGoneAt = passes;
  }
  EXPECT_EQ(passes, 510);
  EXPECT_EQ(bodyGoneAt, 311) << "the body goes once the alpha is below 100";
  EXPECT_EQ(leaf->mState, LeafBoatRotten::kStateFloating);
  EXPECT_FALSE(leaf->isDead());
  EXPECT_FLOAT_EQ(leaf->mPosition.x, 0.0f);
  EXPECT_FLOAT_EQ(leaf->mScale.x, 1.0f);
  for (std::uint16_t c : leaf->mColour) EXPECT_EQ(c, 255);
  EXPECT_TRUE(bodyIn(*leaf)) << "solid again";
}

// A rot time below 0, too large to count in passes, or cut, is refused by name.
TEST(LeafBoatRotten, ARotTimeOutOfRangeIsRefused) {
  struct Case {
    std::vector<std::uint8_t> extra;
    const char* said;
  } cases[] = {{be32({0xFFFFFFFFu}), "has a rot time out of range"},
               {be32({0x20000000u}), "has a rot time out of range"},
               {{0, 0}, "cut short"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    HillStage s({{"LeafBoatRotten", "leaf", "LeafBoatRotten", {}, c.extra}});
    ASSERT_STAGE(s);
    auto* leaf = s.find<LeafBoatRotten>("leaf");
    ASSERT_NE(leaf, nullptr) << s.stage.mReport;
    EXPECT_TRUE(leaf->mRecordRefused);
    EXPECT_TRUE(leaf->isDead());
    EXPECT_NE(s.stage.mReport.find(c.said), std::string::npos) << s.stage.mReport;
  }
}

// ---- Lamp seesaw ----------------------------------------------------------------------------------

struct SeesawStage : HillStage {
  explicit SeesawStage(const std::string& mainName = kMainLamp, bool withPartner = true)
      : HillStage(objects(mainName, withPartner)) {
    main = find<LampSeesawMain>(mainName);
    partner = find<LampSeesaw>(kPartnerLamp);
  }
  static std::vector<Placed> objects(const std::string& mainName, bool withPartner) {
    std::vector<Placed> v = {{"LampSeesawMain", mainName, "LampSeesaw", {.x = 0.0f, .y = 500.0f}, f32s({300.0f, 50.0f})}};
    if (withPartner)
      v.push_back({"LampSeesaw", kPartnerLamp, "LampSeesaw", {.x = 600.0f, .y = 500.0f}, f32s({200.0f, 80.0f})});
    return v;
  }
  LampSeesawMain* main = nullptr;
  LampSeesaw* partner = nullptr;
};

// Found by the two characters after the main lamp's first eight, each lamp knows the other; the
// depth gives each its lowest height and the strength its push.
TEST(LampSeesaw, TheMainLampFindsItsPartnerByName) {
  SeesawStage s;
  ASSERT_STAGE(s);
  ASSERT_NE(s.main, nullptr) << s.stage.mReport;
  ASSERT_NE(s.partner, nullptr) << s.stage.mReport;
  EXPECT_EQ(s.main->mPartner, s.partner);
  EXPECT_EQ(s.partner->mPartner, s.main);
  EXPECT_FLOAT_EQ(s.main->mLowestY, 200.0f);
  EXPECT_FLOAT_EQ(s.partner->mLowestY, 300.0f);
  EXPECT_FLOAT_EQ(s.main->mPushStrength, 0.005f);
  EXPECT_FLOAT_EQ(s.partner->mPushStrength, 0.008f);
}

// Whatever the push, the lamps move by opposite amounts, neither below its lowest height, until
// the main lamp settles back at its own height.
TEST(LampSeesaw, LampsMoveOppositelyWithinTheirLimits) {
  for (float push : {30.0f, -30.0f, 3.0f, -0.6f, 200.0f}) {
    SCOPED_TRACE(push);
    SeesawStage s;
    ASSERT_STAGE(s);
    ASSERT_NE(s.main, nullptr);
    ASSERT_NE(s.partner, nullptr);
    const float sum = s.main->mPosition.y + s.partner->mPosition.y;
    s.main->push(push);
    ASSERT_EQ(s.main->mState, LampSeesawMain::kStateMoving);
    EXPECT_FLOAT_EQ(s.main->mSpeed, -push);
    float lowestMain = 1e9f, lowestPartner = 1e9f;
    bool moved = false;
    int passes = 0;
    for (; passes < 20000 && s.main->mState != LampSeesawMain::kStateRest; ++passes) {
      Stage::moves(*s.main, 1);
      EXPECT_NEAR(s.main->mPosition.y + s.partner->mPosition.y, sum, 0.01f);
      lowestMain = std::fmin(lowestMain, s.main->mPosition.y);
      lowestPartner = std::fmin(lowestPartner, s.partner->mPosition.y);
      moved = moved || s.main->mPosition.y != 500.0f;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(s.main->mState, LampSeesawMain::kStateRest) << "settled";
    EXPECT_GE(lowestMain, s.main->mLowestY);
    EXPECT_GE(lowestPartner, s.partner->mLowestY);
    EXPECT_NEAR(s.main->mPosition.y, 500.0f, 0.5f);
    EXPECT_FLOAT_EQ(s.main->mSpeed, 0.0f);
  }
}

// Standing on the main lamp pushes it down by its strength; on the partner, the main lamp is pushed
// up by the partner's; a touch from beside does nothing.
TEST(LampSeesaw, StandingOnALampPushesTheMainLamp) {
  SeesawStage s;
  ASSERT_STAGE(s);
  ASSERT_NE(s.main, nullptr);
  ASSERT_NE(s.partner, nullptr);
  TRuvio& player = s.stage.player({0.0f, 620.0f, 0.0f});
  struct Case {
    MapObjBase* lamp;
    Vec at;
    float speed;
    std::uint16_t state;
  } cases[] = {{s.main, {0.0f, 620.0f, 0.0f}, -0.005f, LampSeesawMain::kStateMoving},
               {s.partner, {600.0f, 620.0f, 0.0f}, 0.008f, LampSeesawMain::kStateMoving},
               {s.main, {0.0f, 400.0f, 70.0f}, 0.0f, LampSeesawMain::kStateRest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lamp->mName);
    s.main->mSpeed = 0.0f;
    s.main->mState = LampSeesawMain::kStateRest;
    player.mPosition = c.at;
    probePlayerGround(player);
    c.lamp->touchActor(&player);
    EXPECT_FLOAT_EQ(s.main->mSpeed, c.speed);
    EXPECT_EQ(s.main->mState, c.state);
  }
}

// A main lamp whose name is too short for bytes 17 to 20, or whose partner is not in the scene,
// moves alone: the partner stays null, said once, and every use of it is skipped.
TEST(LampSeesaw, WithoutAPartnerTheMainLampMovesAlone) {
  struct Case {
    std::string name;
    bool withPartner;
    const char* said;
  } cases[] = {{kLampPrefix, true, "the name is too short to name its partner lamp"},
               {kLampPrefix + "\x82\x60\x82\x4F", true, "the name is too short to name its partner lamp"},
               {kMainLamp, false, "no partner lamp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    SeesawStage s(c.name, c.withPartner);
    ASSERT_STAGE(s);
    ASSERT_NE(s.main, nullptr) << s.stage.mReport;
    EXPECT_EQ(s.main->mPartner, nullptr);
    if (s.partner != nullptr) { EXPECT_EQ(s.partner->mPartner, nullptr); }
    const size_t at = s.stage.mReport.find(c.said);
    EXPECT_NE(at, std::string::npos) << s.stage.mReport;
    EXPECT_EQ(s.stage.mReport.find(c.said, at + 1), std::string::npos) << "said once";
    // Alone it is held only by its own lowest height.
    s.main->push(20.0f);
    for (int pass = 0; pass < 200; ++pass) {
      Stage::moves(*s.main, 1);
      ASSERT_GE(s.main->mPosition.y, s.main->mLowestY) << pass;
    }
    EXPECT_NE(s.main->mPosition.y, 500.0f);
    if (s.partner != nullptr) { EXPECT_FLOAT_EQ(s.partner->mPosition.y, 500.0f) << "the unlinked lamp is left alone"; }
  }
}

// ---- Scene fields ---------------------------------------------------------------------------------

// The wheel's speed ÷ 1000 and the lamp's depth and strength × 0.0001; a cut field or one that is
// not a number is refused with a reason.
TEST(HillFields, ReadersTakeTheirFieldsAndRefuseCutOrBadOnes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool speedOk, seesawOk;
    float speed, depth, strength;
  };
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {f32s({1500.0f, 2.0f}), true, true, 1.5f, 1500.0f, 0.0002f},
      {f32s({-250.0f, 0.0f}), true, true, -0.25f, -250.0f, 0.0f},
      {f32s({nan, 1.0f}), false, false, 0, 0, 0},
      {f32s({1.0f, -inf}), true, false, 0.001f, 0, 0},
      {{0x00, 0x00, 0x00}, false, false, 0, 0, 0},
      {f32s({1.0f}), true, false, 0.001f, 0, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    {
      ZSPMemoryInputStream in(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
      const char* why = nullptr;
      float speed = -1.0f;
      EXPECT_EQ(readWatermillSpeed(in, &speed, &why), c.speedOk);
      if (c.speedOk) EXPECT_FLOAT_EQ(speed, c.speed);
      else EXPECT_NE(why, nullptr);
    }
    {
      ZSPMemoryInputStream in(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
      const char* why = nullptr;
      SeesawFields f;
      EXPECT_EQ(readSeesawFields(in, &f, &why), c.seesawOk);
      if (c.seesawOk) {
        EXPECT_FLOAT_EQ(f.depth, c.depth);
        EXPECT_FLOAT_EQ(f.pushStrength, c.strength);
      } else {
        EXPECT_NE(why, nullptr);
      }
    }
  }
  struct Rot {
    std::uint32_t stored;
    bool ok;
    std::int32_t frames;
  } rots[] = {{0, true, 0}, {3, true, 30}, {214748364, true, 2147483640}, {214748365, false, 0},
              {0xFFFFFFFFu, false, 0}, {0x80000000u, false, 0}};
  for (const Rot& r : rots) {
    SCOPED_TRACE(r.stored);
    const std::vector<std::uint8_t> bytes = be32({r.stored});
    ZSPMemoryInputStream in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    std::int32_t frames = -1;
    const char* why = nullptr;
    EXPECT_EQ(readRotTime(in, &frames, &why), r.ok);
    if (r.ok) EXPECT_EQ(frames, r.frames);
    else EXPECT_STREQ(why, "has a rot time out of range");
  }
  ZSPMemoryInputStream cut(nullptr, 0);
  std::int32_t frames = 0;
  const char* why = nullptr;
  EXPECT_FALSE(readRotTime(cut, &frames, &why));
  EXPECT_STREQ(why, "ends before the rot time");
}

}  // namespace hill_objects_test
