// The object-data table, the runtime factory and the managers: names and records in table order,
// keys that clash told apart by name, item codes, the shared coin, the managers' clip values and
// the spare blocks every stage with a map-object manager holds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "MapObj/Coin.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjManager.h"
#include "MapObj/MapObjNames.h"
#include "StandIn/StandInRegistry.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"

namespace {

using namespace mapobj_test;

TEST(MapObjTable, NamesAndRecordsInTableOrder) {
  const MapObjData* const* table = builtInMapObjTable();
  struct Row {
    std::uint32_t index;
    const char* name;
    std::uint32_t kind;
    std::uint32_t flags;
  };
  // Places in the order of the game's table, with the kinds and flags of the records known in full.
  const Row rows[] = {
      {0, "bottle_large", 0x20000002, 0xA040100}, {8, "NozzleBox", 0x20000068, 0x14000000},
      {9, "coin", 0x2000000E, 0x8144100},        {13, "shine", 0x20000013, 0x4000},
      {28, "wood_barrel", 0x4000005A, 0x1390000}, {29, "wood_barrel_once", 0x4000005A, 0x1310000},
      {31, "barrel_oil", 0x4000005C, 0x1310000}, {39, "BananaTree", 0x40000039, 0x4D40},
      {56, "PoleNormal", 0x4000002F, 0x1C0},     {124, "crane", 0x400000B4, 0x907},
      {123, "DokanGate", 0x40000084, 0x8000},    {300, "ex1_turn_lift", 0x40000262, 0x801},
      {358, "no_data", 0x40000023, 0},
  };
  for (const Row& r : rows) {
    ASSERT_NE(table[r.index], nullptr) << r.name;
    EXPECT_STREQ(table[r.index]->name, r.name) << r.index;
    EXPECT_EQ(table[r.index]->actorKind, r.kind) << r.name;
    EXPECT_EQ(table[r.index]->flags, r.flags) << r.name;
    EXPECT_EQ(findMapObjData(r.name), table[r.index]) << r.name;
  }
  // Every name once, every record of a kind but the end record's; the two barrels share theirs.
  std::set<std::string> names;
  std::set<std::uint32_t> kinds;
  for (std::uint32_t i = 0; i < kMapObjRecordCount; ++i) {
    ASSERT_NE(table[i]->actorKind, 0u) << i;
    names.insert(table[i]->name);
    kinds.insert(table[i]->actorKind);
  }
  EXPECT_EQ(names.size(), kMapObjRecordCount);
  EXPECT_EQ(findMapObjData("wood_barrel_once")->actorKind, findMapObjData("wood_barrel")->actorKind);
  EXPECT_EQ(findMapObjData("SignCircle")->managerName, findMapObjData("no_data")->managerName);
  const MapObjData* end = table[kMapObjRecordCount];
  EXPECT_EQ(end, mapObjEndRecord());
  EXPECT_EQ(end->name, nullptr);
  EXPECT_EQ(end->actorKind, 0u);
  ASSERT_NE(end->anim, nullptr);
  EXPECT_EQ(end->anim->count, 0);
  EXPECT_EQ(findMapObjData("no_such_object"), end);

  // The barrel's sub-records.
  const MapObjData* barrel = findMapObjData("wood_barrel");
  ASSERT_NE(barrel->physical, nullptr);
  EXPECT_FLOAT_EQ(barrel->physical->params[11], 3.5f);
  EXPECT_FLOAT_EQ(barrel->physical->params[12], 20.0f);
  ASSERT_NE(barrel->sound, nullptr);
  EXPECT_EQ(barrel->sound->ids[2], 14346u);
  EXPECT_EQ(barrel->sound->ids[8], 14354u);
  EXPECT_EQ(barrel->collision->entries[0].bodyFlags, 2);
  EXPECT_EQ(barrel->collision->entries[1].bodyFlags, 1);
  EXPECT_FLOAT_EQ(barrel->floatInfo->sinkStep, 0.25f);
  EXPECT_STREQ(barrel->jointModel->jointName, "barrel_center");
}

// "ab" and "b_" share the key 389: only the name tells them apart, before and after the keys are
// filled.
TEST(MapObjTable, NamesOfOneKeyToldApart) {
  ASSERT_EQ(mapObjNameKey("ab"), mapObjNameKey("b_"));
  static constexpr MapObjData kAb = {.name = "ab", .actorKind = 0x40000001};
  static constexpr MapObjData kB = {.name = "b_", .actorKind = 0x40000002};
  static constexpr const MapObjData* kTable[] = {&kAb, &kB, nullptr};
  setMapObjDataTable(kTable);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(findMapObjData("b_"), &kB) << pass;
    EXPECT_EQ(findMapObjData("ab"), &kAb) << pass;
    EXPECT_EQ(findMapObjData("ba"), mapObjEndRecord()) << pass;
    fillMapObjDataKeys();
  }
  setMapObjDataTable(nullptr);
  EXPECT_EQ(findMapObjData("ab"), mapObjEndRecord());
}

// A stage of nothing but the item manager, which answers the coin codes.
void loadItemManager(Stage& stage) {
  SceneBlock root("GroupObj", "root");
  root.child(managerBlock("ItemManager", mapobj_names::kItemManager, 64, 3000.0f, 500.0f));
  ASSERT_NE(stage.load(root), nullptr) << stage.mReport;
  ASSERT_NE(gpItemManager, nullptr);
}

TEST(MapObjFactory, ItemCodes) {
  Stage stage(false);
  EXPECT_EQ(makeItemByCode(0, nullptr), nullptr) << "no item manager, no coins";
  loadItemManager(stage);
  struct Code {
    std::uint32_t code;
    std::uint32_t kind;
  };
  const Code kinds[] = {{0, 0x2000000E},    {49, 0x2000000E},   {50, 0},          {100, 0x2000000E},
                        {200, 0x2000000F},  {777, 0x20000013},  {1000, 0x40000394}, {1001, 0x40000393},
                        {1002, 0x40000391}, {1003, 0x40000392}, {1004, 0x40000390}, {2000, 0x20000005},
                        {2001, 0x20000005}, {2002, 0}};
  for (const Code& c : kinds) EXPECT_EQ(getKindOfItemCode(c.code), c.kind) << c.code;
  // Codes 0 to 49 are the item manager's blue coins by number (of the blue coin's own kind), 50 is
  // nothing.
  for (std::uint32_t code : {0u, 17u, 49u}) {
    MapObjBase* coin = makeItemByCode(code, nullptr);
    ASSERT_NE(coin, nullptr) << code;
    EXPECT_STREQ(coin->mMapObjName, "coin_blue");
    EXPECT_EQ(coin->mActorKind, 0x20000010u);
    EXPECT_EQ(coin->mObjIndex, code);
    EXPECT_TRUE(coin->isDead());
    delete coin;
  }
  EXPECT_EQ(makeItemByCode(50, nullptr), nullptr);
  MapObjBase* durian = makeItemByCode(1001, nullptr);
  ASSERT_NE(durian, nullptr);
  EXPECT_STREQ(durian->mMapObjName, "FruitDurian");
  EXPECT_EQ(durian->mActorKind, 0x40000393u);
  delete durian;
  // A shine name longer than the scene's names is cut, not written past its buffer.
  EXPECT_EQ(makeItemByCode(777, std::string(600, 'x').c_str()), nullptr);
}

TEST(MapObjFactory, TheSharedCoinAndLaterClasses) {
  Stage stage(false);
  const Vec far = {500.0f, 60.0f, -70.0f};
  const Vec zero = {0.0f, 0.0f, 0.0f};
  const Vec one = {1.0f, 1.0f, 1.0f};
  EXPECT_EQ(makeMapObjByName("coin", zero, zero, one), nullptr) << "no item manager, no coin";
  loadItemManager(stage);
  MapObjBase* coin = makeMapObjByName("coin", zero, zero, one);
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin, gpItemManager->mEmptyCoin);
  EXPECT_EQ(coin->mActorKind, 0x2000000Eu);
  coin->mPosition = far;
  EXPECT_EQ(makeMapObjByName("coin", {1, 2, 3}, zero, one), coin);
  EXPECT_FLOAT_EQ(coin->mPosition.x, 500.0f) << "the shared coin keeps its placement";
  EXPECT_EQ(makeItemByCode(100, nullptr), coin);
  EXPECT_EQ(coin->mObjIndex, 100u);

  // A name outside the factory's list makes nothing; every class of the list has landed.
  EXPECT_EQ(makeMapObjByName("wood_barrel", zero, zero, one), nullptr);
  MapObjBase* later = makeMapObjByName("mushroom1up", {10, 20, 30}, zero, one);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(dynamic_cast<const TStandInMark*>(later), nullptr);
  EXPECT_FLOAT_EQ(later->mInitialPos.z, 30.0f);
  // A landed class is made as itself.
  MapObjBase* red = makeMapObjByName("coin_red", {10, 20, 30}, zero, one);
  EXPECT_NE(dynamic_cast<CoinRed*>(red), nullptr);
  EXPECT_EQ(dynamic_cast<const TStandInMark*>(red), nullptr);
  MapObjBase* block = makeMapObjByName("NormalBlock", zero, zero, one);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(dynamic_cast<const TStandInMark*>(block), nullptr) << "the base is real";
  delete later;
  delete red;
  delete block;
  forgetMapObjStage();
  EXPECT_EQ(makeMapObjByName("coin", zero, zero, one), nullptr) << "the stage's coin went with it";
}

// Both managers read clip values from the scene; the main one replaces them after loading and
// makes the stage's spare blocks, dead, in its own array.
TEST(MapObjManagers, ClipValuesAndSpareBlocks) {
  Stage stage(false);
  SceneBlock root("GroupObj", "root");
  root.child(managerBlock("MapObjManager", kTerrainManager, 16, 3000.0f, 500.0f))
      .child(managerBlock("MapObjBaseManager", "plain", 4, 3000.0f, 500.0f))
      .child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
  ASSERT_NE(stage.load(root), nullptr) << stage.mReport;
  auto* main = stage.find<MapObjManager>(kTerrainManager);
  auto* plain = stage.find<MapObjBaseManager>("plain");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(MapObjManager::current(), main);
  EXPECT_FLOAT_EQ(main->mClipFar, 100000.0f);
  EXPECT_FLOAT_EQ(main->mClipRadius, 1000.0f);
  EXPECT_FLOAT_EQ(plain->mClipFar, 3000.0f);
  EXPECT_FLOAT_EQ(plain->mClipRadius, 500.0f);
  EXPECT_TRUE(main->firstActorHasBinder());
  EXPECT_EQ(plain->countObjOfKind(0x40000023), 0u) << "an empty manager";

  ASSERT_EQ(main->mCount, 11u) << stage.mReport;
  std::uint32_t normal = 0, juice = 0;
  for (std::uint32_t i = 0; i < main->mCount; ++i) {
    auto* obj = dynamic_cast<MapObjBase*>(main->mActors[i]);
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->isDead()) << i;
    normal += std::string(obj->mMapObjName) == "NormalBlock";
    juice += std::string(obj->mMapObjName) == "JuiceBlock";
  }
  EXPECT_EQ(normal, 1u);
  EXPECT_EQ(juice, 10u);
  // The stage has none of the material tables: a user of one says so once.
  EXPECT_EQ(sharedMaterialTable(MapObjManager::kBarrel), nullptr);
  forgetMapObjStage();
  EXPECT_EQ(MapObjManager::current(), nullptr) << "the pointer goes with the stage";
}

// A scene object of a name the table lacks stays dead and unmanaged, and the next record is read
// where it starts.
TEST(MapObjManagers, UnknownNamesJoinNoManager) {
  Stage stage(false);
  kvr::fixtures::MapObjRecord unknown;
  unknown.name = "stray";
  unknown.objName = "not_in_the_table";
  kvr::fixtures::MapObjRecord known;
  known.name = "pole";
  known.objName = "no_data";
  SceneBlock root("GroupObj", "root");
  root.child(managerBlock("MapObjManager", kTerrainManager, 16, 3000.0f, 500.0f))
      .child(kvr::fixtures::map_obj_block(unknown))
      .child(kvr::fixtures::map_obj_block(known));
  ASSERT_NE(stage.load(root), nullptr) << stage.mReport;
  auto* stray = stage.find<MapObjBase>("stray");
  auto* pole = stage.find<MapObjBase>("pole");
  ASSERT_NE(stray, nullptr);
  ASSERT_NE(pole, nullptr);
  EXPECT_TRUE(stray->isDead());
  EXPECT_EQ(stray->mManager, nullptr);
  EXPECT_NE(stage.mReport.find("[port] unknown map object not_in_the_table"), std::string::npos) << stage.mReport;
  EXPECT_FALSE(pole->isDead());
  EXPECT_EQ(pole->mActorKind, 0x40000023u);
  auto* main = stage.find<MapObjManager>(kTerrainManager);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->countObjOfKind(0x40000023), 1u) << "the pole";
  EXPECT_EQ(main->countObjOfKind(findMapObjData("JuiceBlock")->actorKind), 10u);
}

}  // namespace
