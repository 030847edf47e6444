// The five category factories: their sizes and order, what chosen keys make (class, variant base,
// default name, constructor argument and its place), aliases, case, and that every row reaches the
// game's factory as a registered stand-in rather than a null.
#include <cstring>
#include <utility>
#include <string>

#include <gtest/gtest.h>

#include "MapObj/BathWater.h"
#include "MapObj/Bathtub.h"
#include "MapObj/FileLoadBlock.h"
#include "MapObj/HideObjects.h"
#include "MapObj/TownBells.h"
#include "MapObj/Grass.h"
#include "MapObj/MapObjBase.h"
#include "MapObj/PalmTree.h"
#include "MapObj/ParkObjects.h"
#include "MapObj/Polluter.h"
#include "MapObj/RailLift.h"
#include "MapObj/RotatingBoard.h"
#include "StandIn/CategoryStandIn.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "tools/fixtures/game_disc/game_disc.h"
#include "tools/fixtures/scene/scene_writer.h"

namespace {

using kvr::fixtures::scene_name_key;
using kvr::fixtures::sjis;

using Factory = TNameRef* (*)(const char*);
// In the numbering of categoryRows.
constexpr Factory kFactories[] = {&makeBossObject, &makeEnemyObject, &makeNpcObject, &makeMapSceneObject,
                                  &makeMapObjObject};

const TCategoryRow* rowOf(const TNameRef* made) {
  if (const auto* view = dynamic_cast<const TCategoryStandIn*>(made)) return view->mRow;
  if (const auto* plain = dynamic_cast<const TCategoryNameStandIn*>(made)) return plain->mRow;
  if (const auto* npc = dynamic_cast<const TCategoryNpcStandIn*>(made)) return npc->mRow;
  return nullptr;
}

TEST(CategoryFactory, SizesAndEnds) {
  struct Case {
    int factory;
    unsigned count;
    const char* first;
    const char* last;
  };
  // The five counts add up to 43 + 144 + 58 + 12 + 212 = 469, the total that the walk over every
  // row expects further down. A row added to a table changes both places.
  const Case cases[] = {
      {0, 43, "ERuvio", "BossMantaManager"}, {1, 144, "TypicalEnemy", "TestMarcher"},
      {2, 58, "NPCMonteM", "BoardNpcManager"}, {3, 12, "Map", "BathWater"},
      {4, 212, "MapObjBase", "SandBlock"},
  };
  for (const Case& c : cases) {
    unsigned count = 0;
    const TCategoryRow* rows = categoryRows(c.factory, &count);
    // This has to stop the test, because the last row is read at count - 1: a count of 0 would
    // wrap round to a huge index.
    ASSERT_EQ(count, c.count) << c.factory;
    EXPECT_STREQ(rows[0].key, c.first);
    EXPECT_STREQ(rows[count - 1].key, c.last);
  }
  // Index 5 is one past the last factory. The count starts at 7 so that the 0 read afterwards
  // shows the call wrote it.
  unsigned count = 7;
  EXPECT_EQ(categoryRows(5, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(CategoryFactory, ChosenRows) {
  struct Case {
    int factory;
    const char* key;
    // The class can differ from the key: KBossPakkunManager makes a BossPakkunManager with
    // argument 1, where the key BossPakkunManager gives argument 0.
    const char* className;
    const char* variantOf;
    const char* utf8Name;
    // Tells an argument of 0 from no argument: BossPakkunManager has a count of 1 and arg 0,
    // BossGesso a count of 0. Without an argument, arg and beforeName are only fillers and are not
    // compared.
    int argCount;
    std::int32_t arg;
    bool beforeName;
  };
  const Case cases[] = {
      {0, "BossGesso", "BossGesso", nullptr, "ボスゲッソー", 0, 0, false},
      {0, "SleepBossHanachan", "SleepBossHanachan", "TGenericEnemy", "?", 0, 0, false},
      {0, "LimitGraskManager", "LimitGraskManager", nullptr, "グラスクマネージャー", 0, 0, false},
      {0, "KBossPakkun", "BossPakkun", nullptr, "ボスパックン軽", 0, 0, false},
      {0, "BossPakkunManager", "BossPakkunManager", nullptr, "ボスパックンマネージャー", 1, 0, false},
      {0, "KBossPakkunManager", "BossPakkunManager", nullptr, "ボスパックン軽マネージャ", 1, 1, false},
      {0, "OilBall", "OilBall", "BEelTears", "油ダマ", 0, 0, false},
      {1, "FishoidD", "Fishoid", nullptr, "回遊魚Ｄ", 1, 3, true},
      {1, "AnimalMew", "AnimalMew", nullptr, "?", 1, 0x800001, true},
      {1, "ButterflyC", "Butterfly", nullptr, "蝶Ｃ", 1, 2, true},
      {1, "ButterflyManager", "ButterflyManager", nullptr, "", 0, 0, false},
      {1, "MewManager", "MewManager", "TMewManagerBase", "?", 0, 0, false},
      {2, "NPCMonteM", "TNpcBase", nullptr, "?", 1, 0x4000001, true},
      {2, "NPCBoard", "TNpcBase", nullptr, "?", 1, 0x400001D, true},
      {2, "BoardNpcManager", "BoardNpcManager", "LiveManager", "?", 0, 0, false},
      {3, "StickyStain", "StickyStain", nullptr, "<TViewObj>", 0, 0, false},
      {4, "ZezozeGate", "ZezozeGate", "MapObjBase", "シレナゲート", 0, 0, false},
      {4, "TelesaSlot", "TelesaSlot", "SlotDrum", "btelesaSlot", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TNameRef* made = kFactories[c.factory](c.key);
    ASSERT_NE(made, nullptr);
    const TCategoryRow* row = rowOf(made);
    ASSERT_NE(row, nullptr);
    const TStandInMark* mark = standInMarkOf(made);
    ASSERT_NE(mark, nullptr);
    EXPECT_STREQ(mark->standInClass(), c.className);
    if (c.variantOf == nullptr) {
      EXPECT_EQ(row->variantOf, nullptr);
    } else {
      EXPECT_STREQ(row->variantOf, c.variantOf);
    }
    // The table's names are UTF-8 while the object holds Shift-JIS bytes, so the name is converted
    // first. The key is then worked out from those same bytes, which ties mKey to the name the
    // object really carries.
    const std::string name = sjis(c.utf8Name);
    EXPECT_EQ(std::string(made->mName), name);
    EXPECT_EQ(made->mKey, scene_name_key(name));
    EXPECT_EQ(row->argCount, c.argCount);
    if (c.argCount != 0) {
      EXPECT_EQ(row->arg, c.arg);
      EXPECT_EQ(row->argBeforeName != 0, c.beforeName);
    }
    // Each chosen key belongs to one factory alone; the other four must answer null, so the order
    // in which the factories are asked cannot change what these keys make.
    for (int other = 0; other < 5; ++other) {
      if (other != c.factory) {
        EXPECT_EQ(kFactories[other](c.key), nullptr) << "factory " << other;
      }
    }
    delete made;
  }
  // The inhabitants are live actors of their row's kind, which the talk window reads.
  for (const auto& [key, kind] : {std::pair{"NPCMonteMB", 0x4000003u}, std::pair{"NPCBoard", 0x400001Du}}) {
    TNameRef* made = makeNpcObject(key);
    const auto* npc = dynamic_cast<const TNpcBase*>(made);
    ASSERT_NE(npc, nullptr) << key;
    EXPECT_EQ(npc->mActorKind, kind) << key;
    EXPECT_FALSE(npc->mHappy) << key;
    delete made;
  }
  TNameRef* shadow = makeMapObjObject("GateShadow");
  EXPECT_NE(dynamic_cast<GateShadow*>(shadow), nullptr) << "a named object, not a view object";
  // The cast to GateShadow would still pass if that class were derived from TViewObj, so the
  // second cast is needed to rule the view object out.
  EXPECT_EQ(dynamic_cast<TViewObj*>(shadow), nullptr);
  delete shadow;
}

TEST(CategoryFactory, AliasesMakeIdenticalObjectsAndCaseCounts) {
  // The picture's two keys make the landed picture under one default name.
  for (const char* key : {"WaterHitPictureHideObj", "PosterRudoza"}) {
    // A new generator for each key, so that nothing kept in the generator by one create can affect
    // the next.
    TRuvNameRefGen factory;
    TNameRef* made = factory.create(key);
    EXPECT_NE(dynamic_cast<PictureHideObj*>(made), nullptr) << key;
    // A null object is turned into an empty name, so a key that makes nothing is reported as a
    // failed comparison instead of crashing the run.
    EXPECT_EQ(made != nullptr ? std::string(made->mName) : "", sjis("オブジェ出現の絵")) << key;
    delete made;
  }
  {
    // A close neighbour of the alias above: PosterRudoza makes a PictureHideObj, but PictureRudoza
    // has a class and a default name of its own.
    TRuvNameRefGen factory;
    TNameRef* made = factory.create("PictureRudoza");
    EXPECT_NE(dynamic_cast<PictureRudoza*>(made), nullptr);
    EXPECT_EQ(made != nullptr ? std::string(made->mName) : "", sjis("テルサの絵"));
    delete made;
  }
  // The file blocks' three keys make the landed block under one default name; the bells' two the
  // landed bell of their kind.
  for (const char* key : {"FileLoadBlockA", "FileLoadBlockB", "FileLoadBlockC"}) {
    TRuvNameRefGen factory;
    TNameRef* made = factory.create(key);
    EXPECT_NE(dynamic_cast<FileLoadBlock*>(made), nullptr) << key;
    EXPECT_EQ(made != nullptr ? std::string(made->mName) : "", sjis("ファイル読み込みブロック")) << key;
    delete made;
  }
  for (const auto& [key, kind] : {std::pair{"BellBrenzoTV", 1}, std::pair{"BellBrenzoPolice", 0}}) {
    TRuvNameRefGen factory;
    TNameRef* made = factory.create(key);
    const auto* bell = dynamic_cast<BellBrenzo*>(made);
    // Stops here on a wrong class, since the kind is read through this pointer next. Both keys
    // share class and name, so mKind is what tells them apart: 1 for the TV key, 0 for the police
    // key.
    ASSERT_NE(bell, nullptr) << key;
    EXPECT_EQ(bell->mKind, kind) << key;
    EXPECT_EQ(std::string(made->mName), sjis("ブレンツォ鐘")) << key;
    delete made;
  }
  // The palm keys make one landed class under one default name (木).
  for (const char* key : {"BananaTree", "Palm", "PalmOugi", "PalmSago", "PalmNatume"}) {
    TRuvNameRefGen factory;
    TNameRef* made = factory.create(key);
    EXPECT_NE(dynamic_cast<PalmTree*>(made), nullptr) << key;
    if (made != nullptr) { EXPECT_STREQ(made->mName, "\x96\xD8") << key; }
    delete made;
  }
  // The rows of the landed map-object base make it under its default name.
  for (const char* key : {"MapObjBase", "FruitTree", "IceCar", "submarine", "WindmillRoof", "BiaTurnBridge",
                          "RozuvSurfboard", "NormalBlock"}) {
    TRuvNameRefGen factory;
    TNameRef* made = factory.create(key);
    // The cast also accepts any class derived from MapObjBase, so the base's default name is
    // checked as well.
    EXPECT_NE(dynamic_cast<MapObjBase*>(made), nullptr) << key;
    EXPECT_EQ(made != nullptr ? std::string(made->mName) : "", sjis("地形オブジェ基底")) << key;
    delete made;
  }
  // The grass, the pole manager and the goop-drawing objects are their own classes under their
  // default names.
  {
    TRuvNameRefGen factory;
    const struct {
      const char* key;
      const char* utf8Name;
      // Each row tests for a different type, which plain data cannot hold. A lambda without
      // captures converts to this function pointer, and it answers false for a null object.
      bool (*is)(TNameRef*);
    } landed[] = {
        {"MapObjGrassManager", "草管理", [](TNameRef* o) { return dynamic_cast<MapObjGrassManager*>(o) != nullptr; }},
        {"MapObjGrassGroup", "HitActor", [](TNameRef* o) { return dynamic_cast<MapObjGrassGroup*>(o) != nullptr; }},
        {"MapObjPoleManager", "旗管理", [](TNameRef* o) { return dynamic_cast<MapObjPoleManager*>(o) != nullptr; }},
        {"PolluterBase", "汚染オブジェ", [](TNameRef* o) { return dynamic_cast<PolluterBase*>(o) != nullptr; }},
        {"MapObjRevivalPollution", "復活落書き",
         [](TNameRef* o) { return dynamic_cast<MapObjRevivalPollution*>(o) != nullptr; }},
        {"NormalLift", "ノーマルリフト", [](TNameRef* o) { return dynamic_cast<NormalLift*>(o) != nullptr; }},
        {"Hikidashi", "ノーマルリフト", [](TNameRef* o) { return dynamic_cast<NormalLift*>(o) != nullptr; }},
        {"RailBlockY", "移動板", [](TNameRef* o) { return dynamic_cast<RailBlock*>(o) != nullptr; }},
        {"TarboBlock", "木のブロック", [](TNameRef* o) { return dynamic_cast<WoodBlock*>(o) != nullptr; }},
        {"GetaOrange", "回転板", [](TNameRef* o) { return dynamic_cast<RollBlock*>(o) != nullptr; }},
        {"Bathtub", "バスタブ", [](TNameRef* o) { return dynamic_cast<Bathtub*>(o) != nullptr; }},
        {"BathWater", "バスタブの水", [](TNameRef* o) { return dynamic_cast<BathWater*>(o) != nullptr; }},
    };
    for (const auto& c : landed) {
      TNameRef* made = factory.create(c.key);
      EXPECT_TRUE(c.is(made)) << c.key;
      EXPECT_EQ(standInMarkOf(made), nullptr) << c.key;
      EXPECT_EQ(made != nullptr ? std::string(made->mName) : "", sjis(c.utf8Name)) << c.key;
      delete made;
    }
  }
  // Keys match whole and by case: "Submarine" fails where "submarine" was made above, and a
  // trailing space or an extra byte is enough to refuse a key.
  for (const char* name : {"CraneUpDown", "Submarine", "RedarWatermill", "ERUVIO", "ERuvio ", "BossEel\x01"}) {
    for (Factory f : kFactories) EXPECT_EQ(f(name), nullptr) << name;
  }
  // The counterpart of "RedarWatermill" in the list above: only the first letter differs, so it
  // was the capital that made the factories refuse it.
  EXPECT_NE(makeMapObjObject("redarWatermill"), nullptr);
}

TEST(CategoryFactory, EveryRowIsARegisteredStandInThroughTheGamesFactory) {
  TRuvNameRefGen factory;
  unsigned total = 0;
  for (int f = 0; f < 5; ++f) {
    unsigned count = 0;
    const TCategoryRow* rows = categoryRows(f, &count);
    total += count;
    for (unsigned i = 0; i < count; ++i) {
      SCOPED_TRACE(rows[i].key);
      // Made through the game's generator and not the category's own function, so a key that
      // something else answers first shows up in the checks below.
      TNameRef* made = factory.create(rows[i].key);
      ASSERT_NE(made, nullptr);
      if (categoryClassLanded(rows[i].className)) {
        EXPECT_EQ(standInMarkOf(made), nullptr) << "a landed class is made, not its stand-in";
        // The row's default name is compared as it stands, without sjis, because the table already
        // holds it in the object's encoding.
        EXPECT_STREQ(made->mName, rows[i].defaultName);
        EXPECT_EQ(findStandIn(rows[i].className), nullptr) << "its registry row is gone";
        delete made;
        continue;
      }
      if (const char* base = categoryVariantBaseLanded(rows[i])) {
        EXPECT_EQ(standInMarkOf(made), nullptr) << "a variant of a landed base is made as the base " << base;
        // Although the object is of the base class, it keeps the default name of its own row.
        EXPECT_STREQ(made->mName, rows[i].defaultName);
        delete made;
        continue;
      }
      // Compares addresses, not contents: the object must point at this very row of the table.
      EXPECT_EQ(rowOf(made), &rows[i]) << "no own key or earlier factory takes it";
      const TStandInMark* mark = standInMarkOf(made);
      ASSERT_NE(mark, nullptr);
      // The registry is searched by class and not by key, as several keys can share one class.
      const TStandIn* registered = findStandIn(mark->standInClass());
      ASSERT_NE(registered, nullptr);
      EXPECT_NE(std::strstr(registered->standsInFor, "factory"), nullptr) << registered->standsInFor;
      delete made;
    }
  }
  // Guards the loops themselves: an empty table would run no checks and pass unnoticed.
  EXPECT_EQ(total, 469u);
}

TEST(CategoryFactory, TheLastBeamManagerIsCurrent) {
  TNameRef* first = makeEnemyObject("BeamManager");
  EXPECT_EQ(gpBeamManager, first);
  // The first manager is still alive here, so the second must have another address and the
  // comparison can tell them apart.
  TNameRef* second = makeEnemyObject("BeamManager");
  EXPECT_EQ(gpBeamManager, second);
  TNameRef* other = makeEnemyObject("TypicalEnemy");
  EXPECT_EQ(gpBeamManager, second) << "other keys leave it";
  // Cleared before the deletes, so that the global does not go on pointing at a freed manager.
  gpBeamManager = nullptr;
  delete first;
  delete second;
  delete other;
}

}  // namespace
