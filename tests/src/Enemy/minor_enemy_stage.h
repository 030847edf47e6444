// Shared set-up of the small-enemy tests: a synthetic stage (a floor, a water ledge, a wall, a
// deadly strip) with the real player, an item manager with its pooled coins, placed juice blocks
// and defeat drops, a current conductor, a water-drop manager whose one drop has a chosen power
// and juice colour, and a small test family on the small-enemy base with its manager.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/MinorEnemy.h"
#include "Map/MapCollision.h"
#include "MapObj/Blocks.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "Player/ModelWater.h"
#include "StandIn/StandIns.h"
#include "System/Application.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

namespace minor_test {

namespace fx = kvr::fixtures;
using mapobj_test::SceneBlock;

// The terrain: a floor at 0, a water ledge (kind 256) 300 high over x 1000..1400, z -200..200,
// a wall across x = -1000 and a deadly strip (no-ground flag) over x -600..-400.
inline constexpr float kLedge = 300.0f;
inline constexpr std::uint16_t kWaterKind = 256;
inline constexpr std::uint32_t kDropKind = 0x20000008;
inline constexpr std::uint32_t kPlayerFlagsUnseen = 0x10002;
inline const std::string kCharacter = "minor test files";
inline const std::string kEnemyManagerName = "minor test manager";

inline fx::ColFile terrain() {
  fx::ColFile t;
  fx::col_add_floor(t, 0, -3000, -3000, 3000, 3000, 0.0f);
  fx::col_add_floor(t, kWaterKind, 1000, -200, 1400, 200, kLedge);
  fx::col_add_wall_x(t, 0, -3000, 3000, -1000.0f, -100.0f, 2000.0f, true);
  return t;
}

// The juice block and the defeat drop in the item manager's pool (the built-in records leave the
// block outside it), without models; the rest as built in.
constexpr MapObjHitSize kPoolSize[] = {{60.0f, 100.0f, 60.0f, 100.0f}};
constexpr MapObjHitInfo kPoolHit = {1, 0x80000000u, 0.0f, kPoolSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData kJuiceRecord = {.name = "JuiceBlock", .actorKind = LinkedBlock::kJuiceKind,
                                     .managerName = mapobj_names::kItemManager, .groupName = mapobj_names::kItemGroup,
                                     .anim = &kNoModel, .hit = &kPoolHit};
constexpr MapObjData kDropRecord = {.name = "defeat_drop", .actorKind = kDropKind,
                                    .managerName = mapobj_names::kItemManager, .groupName = mapobj_names::kItemGroup,
                                    .anim = &kNoModel, .hit = &kPoolHit};

// Items of a test's own records placed in the item manager's pool (dead, free for drops).
struct PoolItem {
  const MapObjData* record;
  int count;
};

class RecordTable {
public:
  explicit RecordTable(const std::vector<PoolItem>& extras = {}) {
    mRecords = {&kJuiceRecord, &kDropRecord};
    for (const PoolItem& extra : extras) mRecords.push_back(extra.record);
    for (const MapObjData* const* at = builtInMapObjTable(); (*at)->actorKind != 0; ++at) mRecords.push_back(*at);
    mRecords.push_back(nullptr);
    setMapObjDataTable(mRecords.data());
  }
  ~RecordTable() { setMapObjDataTable(nullptr); }
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

private:
  std::vector<const MapObjData*> mRecords;
};

// A family of the test: it idles (its default nerve only counts frames) and counts its hooks.
struct TestIdleNerve : TNerveT<TestIdleNerve> {
  bool execute(TSpineBase*) const override { return false; }
};

class TestMinor : public TMinorEnemy {
public:
  explicit TestMinor(const char* name = "minor") : TMinorEnemy(name) {}
  void init(TActorManagerBase* manager) override {
    TMinorEnemy::init(manager);
    getSpine()->initNerve(TestIdleNerve::get());
  }
  void startDefeat() override { ++defeats; }
  void startFreeze() override { ++freezes; }
  void startJump() override { ++jumps; }
  void endSpinJump() override { ++spinEnds; }
  int defeats = 0, freezes = 0, jumps = 0, spinEnds = 0;
};

// The family's manager: parameters from no file (the defaults), enemies made and owned here.
class TestMinorManager : public TMinorEnemyManager {
public:
  explicit TestMinorManager(std::uint32_t capacity = 8) : TMinorEnemyManager(kEnemyManagerName.c_str()) {
    mParams = mOwnParams.get();
    mCapacity = capacity;
    mActors = new TLiveActor*[capacity]{};
  }
  ~TestMinorManager() override {
    for (auto& e : mMade) e->mManager = nullptr;
    mCount = 0;
    mMade.clear();
    mParams = nullptr;
  }
  TestMinorManager(const TestMinorManager&) = delete;
  TestMinorManager& operator=(const TestMinorManager&) = delete;
  // A new enemy at `at`, initialised (dead, as the manager's spares are) and then reset (alive).
  TestMinor& make(const Vec& at, bool alive = true) {
    mMade.push_back(std::make_unique<TestMinor>());
    TestMinor& e = *mMade.back();
    e.mPosition = at;
    // Neither the family nor the stage has model files: the reports of that are expected.
    ::testing::internal::CaptureStderr();
    e.init(this);
    if (alive) e.reset();
    ::testing::internal::GetCapturedStderr();
    e.mGroundPoly = getNoGroundTriangle();
    return e;
  }
  TMinorEnemyParams& params() { return *mOwnParams; }
  std::unique_ptr<TMinorEnemyParams> mOwnParams = std::make_unique<TMinorEnemyParams>("/enemy/minortest.prm");
  std::vector<std::unique_ptr<TestMinor>> mMade;
};

// What a test adds to the stage's scene: blocks loaded after the objects (a family's manager and
// its placed enemies, in that order) and further files of the character's folder (their models).
struct MinorStageScene {
  std::vector<SceneBlock> blocks;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

// The stage: map, player, conductor, items (20 pooled coins, `blocks` juice blocks, `drops`
// defeat drops and the extras' pooled items, all free), a water-drop manager whose drop 0 has
// power 1 and colour 0.
class MinorStage {
public:
  // `mapFiles` adds files to the stage's map folder ("/scene/map"); `scene` a family's managers,
  // placed enemies and model files.
  explicit MinorStage(int blocks = 2, int drops = 2, const fx::ColFile& ground = terrain(),
                      const std::vector<PoolItem>& extras = {}, const mapobj_test::Stage::FolderFiles& mapFiles = {},
                      const MinorStageScene& scene = {})
      : table(extras), stage(ground, mapFiles) {
    ::testing::internal::CaptureStderr();
    conductor = std::make_unique<Conductor>();
    gConductor = conductor.get();
    gApplication.mCurArea = 1;
    gApplication.mCurScenario = 1;
    fx::ArchiveBuilder builder("minortest");
    builder.addFile(0, "coin.bmd", fx::model::model_file(fx::model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
    // The test family's model, for managers that take the files' character: one joint with a
    // 20-frame and a 1000-frame animation, each played once.
    builder.addFile(0, "default.bmd", fx::model::model_file(fx::model::material_row(1)));
    builder.addFile(0, "short.bck", fx::model::anim_joints({fx::model::JointTracks{}}, 20));
    builder.addFile(0, "long.bck", fx::model::anim_joints({fx::model::JointTracks{}}, 1000));
    for (const auto& [name, bytes] : scene.files) builder.addFile(0, name, bytes);
    files = std::make_unique<Mounted>(builder);
    SceneBlock root("GroupObj", "minor test stage");
    SceneBlock character("ObjChara", kCharacter);
    character.str("/minortest");
    SceneBlock manager("ItemManager", mapobj_names::kItemManager);
    manager.str(kCharacter).u32(64).f32(3000.0f).f32(500.0f);
    root.child(character).child(manager);
    SceneBlock objects("GroupObj", mapobj_names::kObjectGroup);
    auto place = [&](const char* type, const std::string& name, const char* record) {
      fx::MapObjRecord r;
      r.type = type;
      r.name = name;
      r.objName = record;
      r.place = {0.0f, -5000.0f, 0.0f};
      objects.child(fx::map_obj_block(r));
    };
    for (int i = 0; i < blocks; ++i) place("JuiceBlock", "juice " + std::to_string(i), "JuiceBlock");
    for (int i = 0; i < drops; ++i) place("Item", "drop " + std::to_string(i), "defeat_drop");
    for (const PoolItem& extra : extras) {
      for (int i = 0; i < extra.count; ++i)
        place("Item", std::string(extra.record->name) + " " + std::to_string(i), extra.record->name);
    }
    root.child(objects);
    for (const SceneBlock& block : scene.blocks) root.child(block);
    loaded = files->ok() && stage.mapReady() && stage.load(root) != nullptr && gpItemManager != nullptr;
    // Placed pool objects wait dead, as the ones a stage keeps for drops.
    for (MapObjBase* o : poolOf(LinkedBlock::kJuiceKind)) o->makeObjDead();
    for (MapObjBase* o : poolOf(kDropKind)) o->makeObjDead();
    for (const PoolItem& extra : extras) {
      for (MapObjBase* o : poolOf(extra.record->actorKind)) o->makeObjDead();
    }
    water = std::make_unique<TModelWaterManager>();
    water->makeCurrent();
    setDrop(1, 0);
    stage.mReport += ::testing::internal::GetCapturedStderr();
  }
  ~MinorStage() {
    // The stage's player goes with it.
    clearPlayerGlobals();
    TModelWaterManager::forgetCurrent();
    standin::setMpSessionActiveForTest(false);
    conductorGone();
  }
  MinorStage(const MinorStage&) = delete;
  MinorStage& operator=(const MinorStage&) = delete;

  // The drop manager holds one drop of `power`; the spray's juice is `colour` (0 water).
  void setDrop(std::int16_t power, std::uint8_t colour) {
    water->mCount = 1;
    water->mAttack[0] = power;
    water->mPos[0] = {0.0f, 0.0f, 0.0f};
    water->mJuice = colour;
    TModelWaterManager::sDeliveredDrop = 0;
  }
  static HitActor* drop() { return TModelWaterManager::waterHitActor(); }

  std::vector<MapObjBase*> poolOf(std::uint32_t kind) const {
    std::vector<MapObjBase*> out;
    for (std::uint32_t i = 0; gpItemManager != nullptr && i < gpItemManager->mCount; ++i) {
      auto* o = dynamic_cast<MapObjBase*>(gpItemManager->mActors[i]);
      if (o != nullptr && o->mActorKind == kind) out.push_back(o);
    }
    return out;
  }
  // Pooled coins, in the manager's order (the invisible one left out).
  std::vector<Coin*> coins() const {
    std::vector<Coin*> out;
    for (MapObjBase* o : poolOf(ItemManager::kCoinKind)) {
      auto* coin = dynamic_cast<Coin*>(o);
      if (coin != nullptr && coin->mAnmModel != nullptr) out.push_back(coin);
    }
    return out;
  }
  static bool alive(const TLiveActor& a) { return (a.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; }
  // The scene's character of the test files (its folder holds the family's model).
  TNameRef* character() { return stage.find<TNameRef>(kCharacter); }
  std::vector<MapObjBase*> living(std::uint32_t kind) const {
    std::vector<MapObjBase*> out;
    for (MapObjBase* o : poolOf(kind))
      if (alive(*o) && (kind != ItemManager::kCoinKind || o->mAnmModel != nullptr)) out.push_back(o);
    return out;
  }

  RecordTable table;
  mapobj_test::Stage stage;
  std::unique_ptr<Mounted> files;
  std::unique_ptr<Conductor> conductor;
  std::unique_ptr<TModelWaterManager> water;
  bool loaded = false;

private:
  void conductorGone() {
    gConductor = nullptr;
    conductor.reset();
  }
};

// One frame of an enemy's movement pass.
inline void frames(TMinorEnemy& e, int n) {
  for (int i = 0; i < n; ++i) e.control();
}

// The triangle a test puts an enemy on.
inline TCollisionTriangle groundOfKind(std::uint16_t kind, std::uint16_t flags = 0) {
  TCollisionTriangle t;
  t.mKind = kind;
  t.mFlags = flags;
  t.mNormal = {0.0f, 1.0f, 0.0f};
  return t;
}

}  // namespace minor_test
