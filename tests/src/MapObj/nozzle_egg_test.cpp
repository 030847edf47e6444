// The creature's egg, the nozzle boxes and their nozzle items over a synthetic stage with the item
// manager, the real player and the real sound object: when an egg is there, the fruit it asks for,
// its refusals and its hatching; a box's record, its breaking, its nozzle's life and the reopening
// of every box of a kind; the boxes' tints and their balloon help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "MapObj/Coin.h"
#include "MapObj/EggTarbo.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/MapObjRegion.h"
#include "MapObj/NozzleBox.h"
#include "Player/Tarbo.h"
#include "Screen/KXConsole.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/AnmModel.h"
#include "Strategic/ModelKeeper.h"
#include "Strategic/script/SpcGameNatives.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DMaterial.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Z3D/Z3DTevBlock.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/game_disc/hero_archive.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"
#include "tests/src/Strategic/script_run.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace nozzle_egg_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr char kCharacter[] = "test map objects";
constexpr std::uint32_t kBreakSound = 14337;
constexpr std::uint32_t kReopenSound = 14461;
constexpr std::uint32_t kCollectSound = 18510;
constexpr std::uint32_t kRightFruitSound = 18496;
constexpr std::uint32_t kWrongFruitSound = 18494;
constexpr std::int16_t kRefuseFrames = 30;

// The egg as a test record: the item manager's, with the four animations it plays (the refusal a
// 30-frame joint animation of the egg's model; the others end at once).
constexpr MapObjAnimEntry kEggEntries[] = {
    {"egg.bmd", nullptr, 0, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr},
    {nullptr, "egg_refuse", 0, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr},
};
constexpr MapObjAnimInfo kEggAnim = {4, 1, kEggEntries};
constexpr MapObjHitSize kEggSize[] = {{80.0f, 120.0f, 80.0f, 120.0f}};
constexpr MapObjHitInfo kEggHit = {1, 0x80000000u, 0.0f, kEggSize};
constexpr MapObjData kEggRecord = {.name = "eggTarbo", .actorKind = 0x20000009,
                                   .managerName = mapobj_names::kItemManager, .groupName = mapobj_names::kItemGroup,
                                   .anim = &kEggAnim, .hit = &kEggHit};

// The built-in table with the test egg in front.
struct EggRows {
  EggRows() {
    rows.push_back(&kEggRecord);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r) rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~EggRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

TFlagStore& flags() {
  TFlagStore::create(nullptr);
  return *TFlagStore::instance();
}

// Models with two materials whose TEV blocks keep colours (two stages each).
model::ModelSpec tintableModel() {
  model::ModelSpec s = model::material_row(2);
  s.materials.tables.tevStageCounts = {2};
  for (auto& r : s.materials.records) {
    r.tevStageCount = 0;
    r.tevStages[1] = r.tevStages[0];
    r.tevOrders[1] = r.tevOrders[0];
  }
  return s;
}

void addObjectFiles(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  for (const char* name : {"nozzlebox.bmd", "nozzleboxcrash.bmd", "nozzleboxalpha.bmd"})
    archive.addFile(folder, name, model::model_file(tintableModel()));
  archive.addFile(folder, "egg.bmd", model::model_file(model::flat_joints(1)));
  for (const char* name : {"normal_nozzle_item.bmd", "rocket_nozzle_item.bmd"})
    archive.addFile(folder, name, model::model_file(model::flat_joints(1)));
  archive.addFile(folder, "egg_refuse.bck", model::anim_joints({model::JointTracks{}}, kRefuseFrames));
}

// The help's two balloon messages, at the indexes this program's message files give them (89 and 90,
// or 86 and 87 of the Japanese program's group).
std::vector<std::uint8_t> balloonFile() {
  kvr::fixtures::bmg::File file;
  file.messages.resize(91);
  for (MapObjHint hint : {MapObjHint::kNozzleBoxOpen, MapObjHint::kNozzleBoxFirst}) {
    const std::uint32_t i = static_cast<std::uint32_t>(mapObjHintId(hint)) & 0xFFFF;
    file.messages[i].text = "HELP";
    file.messages[i].value0 = 5;
    file.messages[i].tail = {0xFF, 0, 0, 0};
  }
  return kvr::fixtures::bmg::write(file).bytes;
}

std::unique_ptr<TRuvDirector> makeDirector() {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  return director;
}

struct Box {
  std::string name;
  std::string item;
  std::string state = "valid";
  float speedH = 500.0f, speedV = 30.0f;
  Vec at = {0.0f, 0.0f, 0.0f};
};

SceneBlock boxBlock(const Box& b) {
  kvr::fixtures::MapObjRecord r;
  r.type = "NozzleBox";
  r.name = b.name;
  r.objName = "NozzleBox";
  r.place = {b.at.x, b.at.y, b.at.z};
  SceneBlock block = kvr::fixtures::map_obj_block(r);
  block.str(b.item).str(b.state).f32(b.speedH).f32(b.speedV);
  return block;
}

SceneBlock eggBlock(const std::string& name, const std::string& record, const Vec& at = {0.0f, 0.0f, 0.0f}) {
  kvr::fixtures::MapObjRecord r;
  r.type = "EggTarbo";
  r.name = name;
  r.objName = record;
  r.place = {at.x, at.y, at.z};
  return kvr::fixtures::map_obj_block(r);
}

// A stage of the item manager (with the test objects' files), the director with its HUD, the
// flags of a new game in `area`, and the given objects.
struct ItemStage {
  explicit ItemStage(const std::vector<SceneBlock>& objects, std::uint8_t area = 2,
                     const std::function<void()>& beforeLoad = {})
      : director(makeDirector()), stage(true, 300.0f, addObjectFiles) {
    flags().resetAll();
    gApplication.mCurArea = area;
    gApplication.mCurScenario = 0;
    console.mBalloons.loadImage(balloon.data(), static_cast<std::uint32_t>(balloon.size()), "balloon.bmg");
    console.mWater.onScreen = 1;
    director->mConsole = &console;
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
  ~ItemStage() { director->mConsole = nullptr; }

  NozzleBox* box(const std::string& name) { return stage.find<NozzleBox>(name); }
  EggTarbo* egg(const std::string& name) { return stage.find<EggTarbo>(name); }
  // The balloon message the HUD shows, and the HUD ready for another.
  std::int32_t takeBalloon() {
    const std::int32_t shown = console.mBalloonCurrent;
    console.mBalloonCurrent = -1;
    console.mBalloonState = 0;
    console.mBalloonPriority = 0;
    return shown;
  }

  std::vector<std::uint8_t> balloon = balloonFile();
  TKXConsole2 console;
  std::unique_ptr<TRuvDirector> director;
  Stage stage;
  bool loaded = false;
};

#define ASSERT_LOADED(s)                                  \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;           \
  ASSERT_TRUE((s).stage.mapReady());                      \
  ASSERT_NE(gpItemManager, nullptr) << (s).stage.mReport

// ---- Nozzle boxes ------------------------------------------------------------------------------------

// The record's item name picks the nozzle and the tint; a rocket or back box that the scene leaves
// open stays open and undamageable unless the area's nozzle of its kind was taken already.
TEST(NozzleBox, TheRecordPicksNozzleTintAndOpenness) {
  struct Case {
    const char* item;
    const char* state;
    bool rocketTaken;
    std::int32_t kind;
    GXColorS10 tint;
    bool closed;
    std::uint8_t helpShown;
    std::uint32_t itemKind;
  };
  const Case cases[] = {
      {"normal_nozzle_item", "valid", false, 4, {0, 0, 255, 100}, true, 0, 0x20000026},
      {"normal_nozzle_item", "invalid", false, 4, {0, 0, 255, 100}, true, 0, 0x20000026},
      {"rocket_nozzle_item", "valid", false, 1, {255, 0, 0, 100}, true, 0, 0x20000022},
      {"rocket_nozzle_item", "invalid", false, 1, {255, 0, 0, 100}, false, 0, 0x20000022},
      {"rocket_nozzle_item", "invalid", true, 1, {255, 0, 0, 100}, true, 1, 0x20000022},
      {"back_nozzle_item", "invalid", false, 5, {90, 90, 120, 100}, false, 0, 0x2000002A},
      {"back_nozzle_item", "valid", false, 5, {90, 90, 120, 100}, true, 0, 0x2000002A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.state + (c.rocketTaken ? " rocket taken" : ""));
    ItemStage s({boxBlock({"box", c.item, c.state, 500.0f, -1.0f})}, 2,
                [&] { if (c.rocketTaken) flags().setAreaNozzleItem(2, 0); });
    ASSERT_LOADED(s);
    NozzleBox* box = s.box("box");
    ASSERT_NE(box, nullptr) << s.stage.mReport;
    EXPECT_EQ(box->mNozzleKind, c.kind);
    EXPECT_EQ(box->mIsClosed, c.closed ? 1 : 0);
    EXPECT_EQ(box->mHelpShown, c.helpShown);
    EXPECT_EQ((box->mHitFlags & HitActor::kHitNotTarget) != 0, !c.closed) << "an open box cannot be damaged";
    EXPECT_FALSE(box->isDead());
    EXPECT_FLOAT_EQ(box->mLaunchSpeedH, 10.0f);
    EXPECT_FLOAT_EQ(box->mLaunchSpeedV, 20.0f) << "a negative upward speed is 20";
    // Every one of the three models has the tint in TEV colour register 2 of each material.
    ASSERT_NE(box->mModelKeeper, nullptr);
    ASSERT_EQ(box->mModelKeeper->mCount, 3u) << s.stage.mReport;
    for (std::uint16_t k = 0; k < box->mModelKeeper->mCount; ++k) {
      TAnmModel* m = box->mModelKeeper->mModels[k];
      ASSERT_NE(m, nullptr);
      const Z3DModelResource* resource = m->mModel->mModel;
      ASSERT_EQ(resource->mMaterialCount, 2u);
      for (std::uint16_t i = 0; i < resource->mMaterialCount; ++i) {
        const GXColorS10* reg = resource->mMaterials[i]->mTevBlock->getTevColor(2);
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(reg->r, c.tint.r);
        EXPECT_EQ(reg->g, c.tint.g);
        EXPECT_EQ(reg->b, c.tint.b);
        EXPECT_EQ(reg->a, 100);
      }
    }
    ASSERT_NE(box->mNozzleItem, nullptr);
    EXPECT_EQ(box->mNozzleItem->mActorKind, c.itemKind);
    EXPECT_TRUE(box->mNozzleItem->isDead()) << "the nozzle waits in the box";
    auto* item = dynamic_cast<ItemNozzle*>(box->mNozzleItem);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->mOwner, box);
    EXPECT_EQ(item->mManager, gpItemManager);
  }
}

// A box whose item name is none of the nozzles keeps the white tint and kind 0; when the name makes
// no object at all it holds nothing (said under its name) and breaking it launches nothing.
TEST(NozzleBox, AnItemNameThatMakesNothingLeavesTheBoxEmpty) {
  ItemStage s({boxBlock({"odd box", "no_such_item"})});
  ASSERT_LOADED(s);
  NozzleBox* box = s.box("odd box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->mNozzleKind, 0);
  EXPECT_EQ(box->mTint.r, 255);
  EXPECT_EQ(box->mTint.b, 255);
  EXPECT_EQ(box->mNozzleItem, nullptr);
  EXPECT_NE(s.stage.mReport.find("odd box"), std::string::npos) << s.stage.mReport;
  EXPECT_NE(s.stage.mReport.find("\"no_such_item\" makes no object"), std::string::npos) << s.stage.mReport;
  TRuvio& player = s.stage.player({0.0f, 0.0f, 300.0f});
  EXPECT_TRUE(box->receiveMessage(&player, NozzleBox::kMsgAttack));
  EXPECT_TRUE(box->mState == MapObjGeneral::kStateBreaking || box->isDead());
}

// A record that ends inside the box's own fields leaves the box dead, said under its name.
TEST(NozzleBox, ACutRecordOrASpeedThatIsNotANumberIsRefused) {
  struct Case {
    const char* name;
    std::vector<float> speeds;
    const char* why;
  } cases[] = {{"short box", {100.0f}, "ends before its launch speeds"},
               {"nan box", {100.0f, std::nanf("")}, "has a launch speed that is not a number"},
               {"infinite box", {std::numeric_limits<float>::infinity(), 20.0f}, "has a launch speed that is not a number"}};
  std::vector<SceneBlock> blocks;
  for (const Case& c : cases) {
    kvr::fixtures::MapObjRecord r;
    r.type = "NozzleBox";
    r.name = c.name;
    r.objName = "NozzleBox";
    SceneBlock block = kvr::fixtures::map_obj_block(r);
    block.str("rocket_nozzle_item").str("valid");
    for (const float v : c.speeds) block.f32(v);
    blocks.push_back(block);
  }
  ItemStage s(blocks);
  ASSERT_LOADED(s);
  for (const Case& c : cases) {
    NozzleBox* box = s.box(c.name);
    ASSERT_NE(box, nullptr) << c.name;
    EXPECT_TRUE(box->isDead()) << c.name;
    EXPECT_TRUE(box->mRecordRefused) << c.name;
    EXPECT_NE(s.stage.mReport.find(std::string(c.name) + "): the nozzle box's record " + c.why), std::string::npos)
        << s.stage.mReport;
  }
}

// The player's attack breaks a closed box and launches its nozzle from 50 above it, except in the
// two statuses that do not break boxes; an open box and other senders break nothing.
TEST(NozzleBox, BreakingLaunchesTheNozzleExceptInTwoStatuses) {
  player_sounds::Reset();
  struct Case {
    const char* what;
    std::uint32_t status;
    const char* state;
    bool breaks;
  };
  const Case cases[] = {{"waiting", TRuvio::kStatusWait, "valid", true},
                        {"status 0x80088A", 0x80088A, "valid", false},
                        {"status 0x800456", 0x800456, "valid", false},
                        {"open box", TRuvio::kStatusWait, "invalid", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_sounds::gEffects.clear();
    ItemStage s({boxBlock({"box", "rocket_nozzle_item", c.state, 500.0f, 30.0f, {100.0f, 0.0f, 0.0f}})});
    ASSERT_LOADED(s);
    NozzleBox* box = s.box("box");
    ASSERT_NE(box, nullptr);
    TRuvio& player = s.stage.player({100.0f, 0.0f, 200.0f});
    player.mStatus = c.status;
    EXPECT_EQ(box->receiveMessage(&player, NozzleBox::kMsgAttack), c.breaks);
    EXPECT_EQ(box->mState == MapObjGeneral::kStateBreaking || box->isDead(), c.breaks);
    EXPECT_EQ(box->mNozzleItem->isDead(), !c.breaks);
    EXPECT_EQ(player_sounds::Sounds(kBreakSound), c.breaks ? 1u : 0u);
    if (!c.breaks) continue;
    // Facing +z (rotation 0): forward speed 500 × 0.02, upward 30.
    const MapObjBase& item = *box->mNozzleItem;
    EXPECT_FLOAT_EQ(item.mPosition.y, 50.0f);
    EXPECT_FLOAT_EQ(item.mVelocity.x, 0.0f);
    EXPECT_FLOAT_EQ(item.mVelocity.y, 30.0f);
    EXPECT_FLOAT_EQ(item.mVelocity.z, 10.0f);
    EXPECT_FALSE(box->receiveMessage(box->mNozzleItem, NozzleBox::kMsgAttack)) << "only the player breaks it";
  }
}

// A launched nozzle nobody takes is untouchable for 120 passes and lives 7200 more; then it tells
// its box, which closes and can be broken again. Launched straight out (upward speed 0) it lands
// within its appearance delay, and its life still begins when the delay is over.
TEST(NozzleBox, AnExpiredNozzleClosesItsBoxAgain) {
  for (const float up : {20.0f, 0.0f}) {
    SCOPED_TRACE(up);
    ItemStage s({boxBlock({"box", "normal_nozzle_item", "valid", 100.0f, up})});
    ASSERT_LOADED(s);
    NozzleBox* box = s.box("box");
    ASSERT_NE(box, nullptr);
    TRuvio& player = s.stage.player({0.0f, 0.0f, -1500.0f});
    ASSERT_TRUE(box->receiveMessage(&player, NozzleBox::kMsgAttack));
    auto& item = *static_cast<ItemNozzle*>(box->mNozzleItem);
    int landedAt = 0;
    auto pass = [&](int n) {
      for (int i = 0; i < n; ++i) {
        Stage::moves(*box, 1);
        Stage::moves(item, 1);
        if (landedAt == 0 && item.mState == MapObjGeneral::kStateResting) landedAt = i + 1;
      }
    };
    pass(120);
    EXPECT_TRUE(box->isDead());
    EXPECT_FALSE(item.isTouchable()) << "still within its appearance delay";
    const int before = landedAt;
    pass(1);
    EXPECT_TRUE(item.isTouchable());
    pass(7198);
    EXPECT_EQ(item.mState, MapObjGeneral::kStateResting) << "landed";
    if (up == 0.0f) {
      EXPECT_NE(before, 0) << "landed within the delay";
    }
    EXPECT_FALSE(item.isDead()) << "alive up to its last pass";
    EXPECT_TRUE(box->isDead());
    pass(1);
    EXPECT_TRUE(item.isDead());
    EXPECT_FALSE(box->isDead());
    EXPECT_EQ(box->mIsClosed, 1);
    EXPECT_EQ(box->mState, MapObjBase::kStateAppeared);
    EXPECT_TRUE(box->receiveMessage(&player, NozzleBox::kMsgAttack)) << "breakable again";
    EXPECT_FALSE(item.isDead()) << "launched again";
  }
}

// Collecting a rocket nozzle closes every broken rocket box of the stage again, with effect 228
// and, only under the Japanese behaviour, sound 14461 at each; boxes of other kinds stay broken.
TEST(NozzleBox, CollectingANozzleClosesEveryBoxOfItsKind) {
  player_sounds::Reset();
  ItemStage s({boxBlock({"rocket 1", "rocket_nozzle_item", "valid", 0.0f, 20.0f, {0.0f, 0.0f, 0.0f}}),
               boxBlock({"rocket 2", "rocket_nozzle_item", "valid", 0.0f, 20.0f, {800.0f, 0.0f, 0.0f}}),
               boxBlock({"back", "back_nozzle_item", "valid", 0.0f, 20.0f, {-800.0f, 0.0f, 0.0f}})});
  ASSERT_LOADED(s);
  NozzleBox* rocket1 = s.box("rocket 1");
  NozzleBox* rocket2 = s.box("rocket 2");
  NozzleBox* back = s.box("back");
  ASSERT_TRUE(rocket1 != nullptr && rocket2 != nullptr && back != nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 1500.0f});
  for (NozzleBox* b : {rocket1, rocket2, back}) {
    ASSERT_TRUE(b->receiveMessage(&player, NozzleBox::kMsgAttack));
    Stage::moves(*b, 1);
    ASSERT_TRUE(b->isDead());
  }
  auto& nozzle = *static_cast<ItemNozzle*>(rocket1->mNozzleItem);
  for (int i = 0; i < 121; ++i) Stage::moves(nozzle, 1);
  ASSERT_TRUE(nozzle.isTouchable());
  player_sounds::gEffects.clear();
  nozzle.touchPlayer(&player);
  EXPECT_TRUE(nozzle.isDead()) << "collected";
  EXPECT_EQ(player_sounds::Sounds(kCollectSound), 1u);
  for (NozzleBox* b : {rocket1, rocket2}) {
    EXPECT_FALSE(b->isDead()) << b->mName;
    EXPECT_EQ(b->mIsClosed, 1) << b->mName;
  }
  EXPECT_TRUE(back->isDead());
  const bool japan = port::game_behaviour() == port::kBehaviourJapan;
  EXPECT_EQ(player_sounds::Sounds(kReopenSound), japan ? 2u : 0u);
  EXPECT_TRUE(flags().hasAreaNozzleItem(2, 0)) << "the area's rocket nozzle is taken";
  // Boxes already closed make no effect and no sound.
  player_sounds::gEffects.clear();
  gpItemManager->reopenNozzleBoxes(NozzleBox::kNozzleRocket);
  EXPECT_EQ(player_sounds::Sounds(kReopenSound), 0u);
}

// The normal box explains itself once a stage while the area has neither other nozzle; an open
// rocket box gives its own hint, and again each time the player comes back to it.
TEST(NozzleBox, BalloonHelpOnce) {
  ItemStage s({boxBlock({"normal", "normal_nozzle_item", "valid"}),
               boxBlock({"open rocket", "rocket_nozzle_item", "invalid", 0.0f, 20.0f, {800.0f, 0.0f, 0.0f}})});
  ASSERT_LOADED(s);
  NozzleBox* normal = s.box("normal");
  NozzleBox* rocket = s.box("open rocket");
  ASSERT_TRUE(normal != nullptr && rocket != nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  // The hit list as the hit check leaves it: the player, or nobody.
  auto touch = [&](NozzleBox& box) {
    ASSERT_GE(box.getMaxHits(), 1);
    box.mHitList[0] = &player;
    box.mHitCount = 1;
    Stage::moves(box, 1);
  };
  auto leave = [&](NozzleBox& box) {
    box.mHitCount = 0;
    Stage::moves(box, 1);
  };
  ASSERT_NE(normal->mHitList, nullptr);
  touch(*normal);
  EXPECT_EQ(s.takeBalloon(), mapObjHintId(MapObjHint::kNozzleBoxFirst));
  touch(*normal);
  EXPECT_EQ(s.takeBalloon(), -1) << "while still touched";
  leave(*normal);
  touch(*normal);
  EXPECT_EQ(s.takeBalloon(), -1) << "once a stage";
  leave(*normal);
  touch(*rocket);
  EXPECT_EQ(s.takeBalloon(), mapObjHintId(MapObjHint::kNozzleBoxOpen));
  touch(*rocket);
  EXPECT_EQ(s.takeBalloon(), -1) << "while still touched";
  leave(*rocket);
  touch(*rocket);
  EXPECT_EQ(s.takeBalloon(), mapObjHintId(MapObjHint::kNozzleBoxOpen)) << "again after the player left";
  leave(*rocket);
}

// With the area's back nozzle taken, the normal box keeps quiet.
TEST(NozzleBox, NoNormalBoxHelpOnceAnotherNozzleIsTaken) {
  ItemStage s({boxBlock({"normal", "normal_nozzle_item", "valid"})}, 2, [] { flags().setAreaNozzleItem(2, 1); });
  ASSERT_LOADED(s);
  NozzleBox* normal = s.box("normal");
  ASSERT_NE(normal, nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  normal->touchPlayer(&player);
  EXPECT_EQ(s.takeBalloon(), -1);
}

// Hostile records: cut at any byte of the box's own fields, refused by name; item names that are
// no nozzle (coins, the shared invisible coin, the box's own record, an empty or a 65535-byte
// name) leave a box of kind 0 that breaks and launches what it holds, or nothing, and goes on.
TEST(NozzleBox, HostileRecords) {
  // The box's own fields, big-endian: item name, state word, two speeds.
  std::vector<std::uint8_t> fields;
  for (const std::string text : {"rocket_nozzle_item", "valid"}) {
    fields.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    fields.push_back(static_cast<std::uint8_t>(text.size()));
    fields.insert(fields.end(), text.begin(), text.end());
  }
  for (const std::uint8_t b : {0x42, 0xC8, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00}) fields.push_back(b);  // 100, 20
  std::vector<SceneBlock> blocks;
  kvr::fixtures::MapObjRecord r;
  r.type = "NozzleBox";
  r.objName = "NozzleBox";
  for (std::size_t keep = 0; keep < fields.size(); ++keep) {
    r.name = "cut" + std::to_string(keep);
    blocks.push_back(kvr::fixtures::map_obj_block(r).bytes({fields.begin(), fields.begin() + keep}));
  }
  const std::vector<std::string> items = {"coin", "coin_red", "coin_blue", "NozzleBox", "", std::string(65535, 'x')};
  for (std::size_t i = 0; i < items.size(); ++i)
    blocks.push_back(boxBlock({"odd" + std::to_string(i), items[i], "valid", 100.0f, 20.0f, {400.0f * i, 0.0f, 0.0f}}));
  ItemStage s(blocks);
  ASSERT_LOADED(s);
  for (std::size_t keep = 0; keep < fields.size(); ++keep) {
    NozzleBox* box = s.box("cut" + std::to_string(keep));
    ASSERT_NE(box, nullptr) << keep;
    EXPECT_TRUE(box->isDead()) << keep;
    EXPECT_TRUE(box->mRecordRefused) << keep;
    EXPECT_NE(s.stage.mReport.find("(cut" + std::to_string(keep) + "): "), std::string::npos) << keep;
  }
  TRuvio& player = s.stage.player({0.0f, 0.0f, -1500.0f});
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    NozzleBox* box = s.box("odd" + std::to_string(i));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isDead());
    EXPECT_EQ(box->mNozzleKind, NozzleBox::kNozzleNone);
    EXPECT_TRUE(box->receiveMessage(&player, NozzleBox::kMsgAttack));
    for (int pass = 0; pass < 800; ++pass) {
      Stage::moves(*box, 1);
      if (box->mNozzleItem != nullptr) Stage::moves(*box->mNozzleItem, 1);
    }
  }
}

// A box breaks once: attacked again while it breaks or once dead it launches nothing, and its
// flying nozzle keeps its flight.
TEST(NozzleBox, ABrokenBoxIsNotBrokenAgain) {
  player_sounds::Reset();
  ItemStage s({boxBlock({"box", "rocket_nozzle_item", "valid", 500.0f, 30.0f})});
  ASSERT_LOADED(s);
  NozzleBox* box = s.box("box");
  ASSERT_NE(box, nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 300.0f});
  ASSERT_TRUE(box->receiveMessage(&player, NozzleBox::kMsgAttack));
  MapObjBase& item = *box->mNozzleItem;
  Stage::moves(item, 3);
  const Vec flying = item.mPosition;
  ASSERT_GT(flying.z, 0.0f);
  for (int again = 0; again < 2; ++again) {
    EXPECT_FALSE(box->receiveMessage(&player, NozzleBox::kMsgAttack)) << again;
    EXPECT_FLOAT_EQ(item.mPosition.z, flying.z) << again;
    EXPECT_FLOAT_EQ(item.mPosition.y, flying.y) << again;
    EXPECT_EQ(player_sounds::Sounds(kBreakSound), 1u) << again;
    Stage::moves(*box, 1);
    EXPECT_TRUE(box->isDead()) << again;
  }
}

// ---- Nozzle items ---------------------------------------------------------------------------------

SceneBlock nozzleBlock(const std::string& name, const std::string& record) {
  kvr::fixtures::MapObjRecord r;
  r.type = "ItemNozzle";
  r.name = name;
  r.objName = record;
  return kvr::fixtures::map_obj_block(r);
}

// A scene's rocket nozzle is there only when the start flag is 3, its back nozzle only when it is 2;
// the normal nozzle always.
TEST(ItemNozzle, PlacedNozzlesAndTheStartFlag) {
  struct Case {
    const char* record;
    std::int32_t startFlag;
    bool there;
  };
  const Case cases[] = {{"normal_nozzle_item", 0, true},  {"rocket_nozzle_item", 3, true},
                        {"rocket_nozzle_item", 2, false}, {"back_nozzle_item", 2, true},
                        {"back_nozzle_item", 3, false},   {"back_nozzle_item", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " with start flag " + std::to_string(c.startFlag));
    ItemStage s({nozzleBlock("nozzle", c.record)}, 2, [&] { flags().setValue(0x60003, c.startFlag); });
    ASSERT_LOADED(s);
    auto* nozzle = s.stage.find<ItemNozzle>("nozzle");
    ASSERT_NE(nozzle, nullptr) << s.stage.mReport;
    EXPECT_EQ(!nozzle->isDead(), c.there);
    EXPECT_NE(nozzle->mMapObjFlags & Item::kFlagNeverExpires, 0u) << "placed by the scene";
  }
}

// Carried, the rocket nozzle sits 50 above the player; the normal one, which the items' shared step
// leaves to the general object's carrying, at the player itself. Message 7 pops a nozzle out
// upward, untouchable.
TEST(ItemNozzle, CarriedAndPoppedOut) {
  struct Case {
    const char* record;
    float raise;
  };
  for (const Case& c : {Case{"rocket_nozzle_item", 50.0f}, Case{"normal_nozzle_item", 0.0f}}) {
    SCOPED_TRACE(c.record);
    ItemStage s({nozzleBlock("nozzle", c.record)}, 2, [] { flags().setValue(0x60003, 3); });
    ASSERT_LOADED(s);
    auto* nozzle = s.stage.find<ItemNozzle>("nozzle");
    ASSERT_NE(nozzle, nullptr);
    ASSERT_NE(nozzle->mAnmModel, nullptr) << s.stage.mReport;
    TRuvio& player = s.stage.player({200.0f, 40.0f, -100.0f});
    ASSERT_TRUE(nozzle->receiveMessage(&player, MapObjGeneral::kMsgTake));
    EXPECT_EQ(nozzle->mState, MapObjGeneral::kStateHeld);
    TGfxContext* none = nullptr;
    nozzle->perform(kZSGPassCalc, *none);
    EXPECT_FLOAT_EQ(nozzle->mPosition.x, 200.0f);
    EXPECT_FLOAT_EQ(nozzle->mPosition.y, 40.0f + c.raise);
    EXPECT_FLOAT_EQ(nozzle->mPosition.z, -100.0f);
    nozzle->mState = MapObjGeneral::kStateResting;
    player.mHeldObj = nullptr;
    EXPECT_TRUE(nozzle->receiveMessage(&player, ItemNozzle::kMsgPopOut));
    EXPECT_EQ(nozzle->mState, ItemNozzle::kStatePoppedOut);
    EXPECT_FLOAT_EQ(nozzle->mVelocity.y, 20.0f);
    EXPECT_FALSE(nozzle->isTouchable());
    EXPECT_FALSE(nozzle->receiveMessage(&player, MapObjBase::kMsgWaterHit)) << "water does not reach it";
  }
}

// A nozzle is collected once: swallowed again (message 11) after it was taken, or while it waits
// dead in its box, it tells the collector nothing and stays dead.
TEST(ItemNozzle, ASecondSwallowCollectsNothing) {
  ItemStage s({boxBlock({"box", "normal_nozzle_item"})});
  ASSERT_LOADED(s);
  auto* nozzle = dynamic_cast<ItemNozzle*>(s.box("box")->mNozzleItem);
  ASSERT_NE(nozzle, nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 500.0f});
  EXPECT_FALSE(nozzle->receiveMessage(&player, MapObjGeneral::kMsgBreak)) << "still in its box";
  nozzle->makeObjAppeared();
  EXPECT_TRUE(nozzle->receiveMessage(&player, MapObjGeneral::kMsgBreak));
  ASSERT_TRUE(nozzle->isDead());
  EXPECT_FALSE(nozzle->receiveMessage(&player, MapObjGeneral::kMsgBreak));
  EXPECT_TRUE(nozzle->isDead());
}

// Messages that arrive between the scene's load and its after-load step (the box has no nozzle item
// yet) break nothing: every message 0 to 16 to the box, the egg and a placed nozzle, then the
// after-load step, and the box still holds its nozzle, closed.
TEST(NozzleBox, MessagesBeforeTheAfterLoadStep) {
  auto director = makeDirector();
  Stage stage(true, 300.0f, addObjectFiles);
  flags().resetAll();
  flags().setShine(33);
  gApplication.mCurArea = 2;
  SceneBlock character("ObjChara", kCharacter);
  character.str("/scene/mapObj");
  SceneBlock manager("ItemManager", mapobj_names::kItemManager);
  manager.str(kCharacter).u32(64).f32(3000.0f).f32(500.0f);
  SceneBlock root("GroupObj", "root");
  root.child(character).child(manager)
      .child(SceneBlock("GroupObj", mapobj_names::kItemGroup).childCount(0))
      .child(SceneBlock("GroupObj", kObjectGroup).childCount(0))
      .child(boxBlock({"box", "rocket_nozzle_item"}))
      .child(eggBlock("egg", "eggTarbo"))
      .child(nozzleBlock("nozzle", "normal_nozzle_item"));
  const std::vector<std::uint8_t> bytes = root.build();
  ZSPMemoryInputStream stream(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  TRuvNameRefGen factory;
  TNameRefFactory::setInstance(&factory);
  ::testing::internal::CaptureStdout();
  TNameRef* made = factory.loadRoot(stream);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(made, nullptr);
  auto* box = stage.find<NozzleBox>("box");
  auto* egg = stage.find<EggTarbo>("egg");
  auto* nozzle = stage.find<ItemNozzle>("nozzle");
  ASSERT_TRUE(box != nullptr && egg != nullptr && nozzle != nullptr);
  EXPECT_EQ(box->mNozzleItem, nullptr);
  TRuvio& player = stage.player({0.0f, 0.0f, 400.0f});
  for (std::uint32_t message = 0; message <= 16; ++message)
    for (MapObjBase* object : {static_cast<MapObjBase*>(box), static_cast<MapObjBase*>(egg), static_cast<MapObjBase*>(nozzle)})
      object->receiveMessage(&player, message);
  ::testing::internal::CaptureStdout();
  made->afterLoad();
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(box->mNozzleItem, nullptr);
  EXPECT_TRUE(box->mNozzleItem->isDead()) << "in its box";
  player.mHeldObj = nullptr;
  destroyTree(made);
  factory.mRoot = nullptr;
  TNameRefFactory::setInstance(nullptr);
}

// ---- The creature's egg --------------------------------------------------------------------------------

// Outside area 1 an egg is there once shine 33 is collected; in area 1 once story bit 0x1038F is
// set; the event egg only when the start flag is 1, and then it waits.
TEST(EggTarbo, WhenTheEggIsThere) {
  struct Case {
    const char* what;
    const char* record;
    std::uint8_t area;
    bool shine33, storyBit;
    std::int32_t startFlag;
    bool there;
    std::uint16_t state;
  };
  const Case cases[] = {
      {"area 2 without shine 33", "eggTarbo", 2, false, true, 0, false, 0},
      {"area 2 with shine 33", "eggTarbo", 2, true, false, 0, true, 1},
      {"area 1 with shine 33 only", "eggTarbo", 1, true, false, 0, false, 0},
      {"area 1 with the story bit", "eggTarbo", 1, false, true, 0, true, 1},
      {"event egg, start flag 1", "eggTarboEvent", 2, false, false, 1, true, 14},
      {"event egg, start flag 2", "eggTarboEvent", 2, true, true, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemStage s({eggBlock("egg", c.record)}, c.area, [&] {
      if (c.shine33) flags().setShine(33);
      if (c.storyBit) flags().setBit(1, 0x1038F);
      flags().setValue(0x60003, c.startFlag);
    });
    ASSERT_LOADED(s);
    EggTarbo* egg = s.egg("egg");
    ASSERT_NE(egg, nullptr) << s.stage.mReport;
    EXPECT_EQ(!egg->isDead(), c.there);
    EXPECT_EQ(egg->mState, c.state);
  }
}

// The fruit drawn for a random choice: r = the integer part of rand / 32768 × 4.
std::uint32_t drawnFruit(std::uint32_t seed) {
  port::game_srand(seed);
  const int r = static_cast<int>(static_cast<float>(port::game_rand()) / 32768.0f * 4.0f);
  const std::uint32_t byDraw[] = {EggTarbo::kBanana, EggTarbo::kPapaya, EggTarbo::kPineapple, EggTarbo::kCoconut};
  return byDraw[r];
}

// Area 3 always asks for the durian, also after messages 6 and 16; elsewhere each of them draws the
// fruit again; the balloon shows the fruit's picture.
TEST(EggTarbo, TheWantedFruit) {
  {
    ItemStage s({eggBlock("egg", "eggTarbo")}, 3, [] { flags().setShine(33); });
    ASSERT_LOADED(s);
    EggTarbo* egg = s.egg("egg");
    ASSERT_NE(egg, nullptr);
    EXPECT_EQ(egg->mWantedFruit, EggTarbo::kDurian);
    EXPECT_EQ(egg->mBalloonPicture, 3);
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      port::game_srand(seed);
      egg->receiveMessage(egg, seed % 2 == 0 ? EggTarbo::kMsgShow : EggTarbo::kMsgStartFruit);
      EXPECT_EQ(egg->mWantedFruit, EggTarbo::kDurian) << seed;
      EXPECT_EQ(egg->mBalloonPicture, 3) << seed;
    }
  }
  ItemStage s({eggBlock("egg", "eggTarbo")}, 2, [] { flags().setShine(33); });
  ASSERT_LOADED(s);
  EggTarbo* egg = s.egg("egg");
  ASSERT_NE(egg, nullptr);
  struct Picture {
    std::uint32_t fruit;
    std::int16_t frame;
  };
  const Picture frames[] = {{EggTarbo::kCoconut, 9}, {EggTarbo::kPapaya, 5}, {EggTarbo::kPineapple, 7},
                            {EggTarbo::kBanana, 1}};
  bool seen[4] = {};
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const std::uint32_t expected = drawnFruit(seed);
    port::game_srand(seed);
    EXPECT_EQ(egg->receiveMessage(egg, seed % 2 == 0 ? EggTarbo::kMsgShow : EggTarbo::kMsgStartFruit), seed % 2 != 0);
    ASSERT_EQ(egg->mWantedFruit, expected) << seed;
    for (std::size_t i = 0; i < 4; ++i) {
      if (frames[i].fruit != expected) continue;
      seen[i] = true;
      EXPECT_EQ(egg->mBalloonPicture, frames[i].frame) << seed;
    }
  }
  for (bool b : seen) EXPECT_TRUE(b) << "every fruit is drawn sometimes";
}

// The fixed choices of the pineapple stage scenario and of the shadow's egg.
TEST(EggTarbo, FixedFruitOfScenarioAndName) {
  {
    ItemStage s({eggBlock("egg", "eggTarbo")}, 7, [] {
      flags().setShine(33);
      gApplication.mCurScenario = 1;
    });
    ASSERT_LOADED(s);
    ASSERT_NE(s.egg("egg"), nullptr);
    EXPECT_EQ(s.egg("egg")->mWantedFruit, EggTarbo::kPineapple);
  }
  // タルボの卵（影ルヴィオ用）
  const std::string shadowEgg =
      "\x83\x5E\x83\x8B\x83\x7B\x82\xCC\x97\x91\x81\x69\x89\x65\x83\x8B\x83\x94\x83\x42\x83\x49\x97\x70\x81\x6A";
  ItemStage s({eggBlock(shadowEgg, "eggTarbo")}, 1, [] { flags().setBit(1, 0x1038F); });
  ASSERT_LOADED(s);
  ASSERT_NE(s.egg(shadowEgg), nullptr);
  EXPECT_EQ(s.egg(shadowEgg)->mWantedFruit, EggTarbo::kBanana);
}

// The right fruit carried by the player: the egg turns to it, is pleased, hatches the creature at
// its place (which eats the fruit) and goes.
TEST(EggTarbo, TheRightFruitHatchesTheCreature) {
  player_sounds::Reset();
  Mounted creatureFiles(kvr::fixtures::hero_archive(kvr::fixtures::tarbo_files(), "tarbo"));
  EggRows rows;
  ItemStage s({eggBlock("egg", "eggTarbo", {0.0f, 0.0f, 0.0f})}, 3, [] { flags().setShine(33); });
  ASSERT_LOADED(s);
  EggTarbo* egg = s.egg("egg");
  ASSERT_NE(egg, nullptr);
  TRuvio& player = s.stage.player({100.0f, 0.0f, 0.0f});
  MapObjGeneral durian("durian");
  durian.mActorKind = EggTarbo::kDurian;
  durian.mPosition = {100.0f, 0.0f, 0.0f};  // along +x: a quarter turn
  player.mHeldObj = &durian;
  egg->touchActor(&player);
  player.mHeldObj = nullptr;
  EXPECT_EQ(egg->mState, EggTarbo::kStatePleased);
  EXPECT_EQ(egg->mBalloonPicture, EggTarbo::kPicturePleased);
  EXPECT_EQ(egg->mFruit, &durian);
  EXPECT_FLOAT_EQ(egg->mRotation.y, 90.0f);
  EXPECT_EQ(player_sounds::Sounds(kRightFruitSound), 1u);
  Stage::moves(*egg, 1);
  EXPECT_EQ(egg->mState, EggTarbo::kStateHatching);
  ASSERT_NE(player.mTarbo, nullptr);
  const TTarbo& creature = *player.mTarbo;
  EXPECT_EQ(creature.mState, TTarbo::kStateHatching);
  EXPECT_EQ(creature.mEgg, egg);
  EXPECT_EQ(creature.mFacing, 0x4000);
  EXPECT_FLOAT_EQ(creature.mPosition.y, 1.0f);
  EXPECT_EQ(creature.mJuiceType, 2) << "the durian it ate";
  EXPECT_EQ(creature.mLife, TTarbo::kLifeMax);
  Stage::moves(*egg, 1);
  EXPECT_TRUE(egg->isDead());
}

// A wrong fruit thrown at the egg starts its refusal; more wrong fruit while the refusal plays are
// ignored; once it has played the egg asks again and refuses anew.
TEST(EggTarbo, WrongFruitDuringTheRefusalIsIgnored) {
  player_sounds::Reset();
  EggRows rows;
  ItemStage s({eggBlock("egg", "eggTarbo")}, 3, [] { flags().setShine(33); });
  ASSERT_LOADED(s);
  EggTarbo* egg = s.egg("egg");
  ASSERT_NE(egg, nullptr);
  ASSERT_NE(egg->mAnmModel, nullptr) << s.stage.mReport;
  MapObjGeneral banana("banana");
  banana.mActorKind = EggTarbo::kBanana;
  egg->touchActor(&banana);
  EXPECT_EQ(egg->mState, EggTarbo::kStateRefusing);
  EXPECT_EQ(egg->mBalloonPicture, EggTarbo::kPictureRefused);
  EXPECT_EQ(player_sounds::Sounds(kWrongFruitSound), 1u);
  TGfxContext* none = nullptr;
  // Thrown at it again on each of the next passes, while the refusal still plays.
  for (int pass = 0; pass < 4; ++pass) {
    egg->touchActor(&banana);
    egg->perform(kZSGPassControl | kZSGPassCalc, *none);
    ASSERT_EQ(egg->mState, EggTarbo::kStateRefusing) << pass;
  }
  EXPECT_EQ(player_sounds::Sounds(kWrongFruitSound), 1u) << "ignored while refusing";
  int passes = 0;
  while (egg->mState == EggTarbo::kStateRefusing && passes < 100) {
    egg->perform(kZSGPassControl | kZSGPassCalc, *none);
    ++passes;
  }
  EXPECT_EQ(egg->mState, EggTarbo::kStateAsking);
  EXPECT_EQ(egg->mBalloonPicture, 3) << "the durian again";
  egg->touchActor(&banana);
  EXPECT_EQ(player_sounds::Sounds(kWrongFruitSound), 2u);
}

// Dropped by its carrier, the egg falls from an upward speed of 10 and, landed, waits to be shown.
TEST(EggTarbo, ADroppedEggFallsAndLands) {
  ItemStage s({eggBlock("egg", "eggTarbo", {0.0f, 0.0f, 0.0f})}, 2, [] { flags().setShine(33); });
  ASSERT_LOADED(s);
  EggTarbo* egg = s.egg("egg");
  ASSERT_NE(egg, nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(egg->receiveMessage(&player, MapObjGeneral::kMsgTake));
  EXPECT_EQ(egg->mState, MapObjGeneral::kStateHeld);
  EXPECT_TRUE(egg->receiveMessage(&player, EggTarbo::kMsgDrop));
  EXPECT_EQ(egg->mState, EggTarbo::kStateFalling);
  EXPECT_FLOAT_EQ(egg->mVelocity.y, 10.0f);
  player.mHeldObj = nullptr;
  int passes = 0;
  float highest = egg->mPosition.y;
  while (egg->mState == EggTarbo::kStateFalling && passes < 200) {
    Stage::moves(*egg, 1);
    highest = std::max(highest, egg->mPosition.y);
    ++passes;
  }
  EXPECT_EQ(egg->mState, EggTarbo::kStateLanded);
  EXPECT_GT(highest, 50.0f) << "it rose first";
  EXPECT_FALSE(egg->receiveMessage(&player, EggTarbo::kMsgShow)) << "message 6 is answered as not taken";
  EXPECT_EQ(egg->mState, MapObjBase::kStateAppeared);
}

// "eggTarboStartFruit" starts the waiting event egg asking; the dead egg is left alone.
TEST(EggTarbo, StartFruitFromTheEventWait) {
  ItemStage s({eggBlock("egg", "eggTarboEvent")}, 3, [] { flags().setValue(0x60003, 1); });
  ASSERT_LOADED(s);
  EggTarbo* egg = s.egg("egg");
  ASSERT_NE(egg, nullptr);
  ASSERT_EQ(egg->mState, EggTarbo::kStateEventWait);
  MapObjGeneral durian("durian");
  durian.mActorKind = EggTarbo::kDurian;
  egg->touchActor(&durian);
  EXPECT_EQ(egg->mState, EggTarbo::kStateEventWait) << "no fruit is taken while waiting";
  egg->startFruit();
  EXPECT_EQ(egg->mState, EggTarbo::kStateAsking);
  EXPECT_EQ(egg->mBalloonPicture, 3);
  egg->touchActor(&durian);
  EXPECT_EQ(egg->mState, EggTarbo::kStatePleased);
}

// ---- Script builtins ------------------------------------------------------------------------------

// "eggTarboStartFruit" makes the waiting event egg ask for its fruit and leaves a dead egg dead;
// "putNozzle" makes the player put down the nozzle it carries.
TEST(MapObjBuiltins, EventEggAndCarriedNozzle) {
  ItemStage s({eggBlock("event egg", "eggTarboEvent"), eggBlock("egg", "eggTarbo"),
               boxBlock({"box", "normal_nozzle_item"})},
              3, [] { flags().setValue(0x60003, 1); });
  ASSERT_LOADED(s);
  EggTarbo* eventEgg = s.egg("event egg");
  EggTarbo* egg = s.egg("egg");
  ASSERT_TRUE(eventEgg != nullptr && egg != nullptr);
  ASSERT_EQ(eventEgg->mState, EggTarbo::kStateEventWait);
  ASSERT_TRUE(egg->isDead()) << "no shine 33";
  EXPECT_TRUE(script_test::RunBuiltinOn("eggTarboStartFruit", eventEgg));
  EXPECT_EQ(eventEgg->mState, EggTarbo::kStateAsking);
  EXPECT_EQ(eventEgg->mWantedFruit, EggTarbo::kDurian);
  EXPECT_TRUE(script_test::RunBuiltinOn("eggTarboStartFruit", egg));
  EXPECT_TRUE(egg->isDead());

  TRuvio& player = s.stage.player({0.0f, 0.0f, 500.0f});
  MapObjBase* nozzle = s.box("box")->mNozzleItem;
  ASSERT_NE(nozzle, nullptr);
  nozzle->makeObjAppeared();
  ASSERT_TRUE(nozzle->receiveMessage(&player, MapObjGeneral::kMsgTake));
  ASSERT_EQ(player.mHeldObj, nozzle);
  EXPECT_TRUE(script_test::RunBuiltinOn("putNozzle", nozzle));
  EXPECT_EQ(nozzle->mState, MapObjGeneral::kStateResting);
  EXPECT_EQ(player.mHeldObj, nullptr);
  EXPECT_TRUE(static_cast<ItemNozzle*>(nozzle)->isTouchable());
}

// The builtins given the wrong object: a coin, a box, a nozzle in its box or a handle that names
// nothing. "eggTarboStartFruit" leaves them all as they are; "putNozzle" leaves what is no general
// map object alone.
TEST(MapObjBuiltins, WrongObjects) {
  ItemStage s({eggBlock("egg", "eggTarbo"), boxBlock({"box", "normal_nozzle_item"})}, 3,
              [] { flags().setShine(33); });
  ASSERT_LOADED(s);
  EggTarbo* egg = s.egg("egg");
  NozzleBox* box = s.box("box");
  ASSERT_TRUE(egg != nullptr && box != nullptr);
  ASSERT_EQ(egg->mState, MapObjBase::kStateAppeared) << s.stage.mReport;
  Coin* coin = gpItemManager->makeCoinOfCode(200);
  ASSERT_NE(coin, nullptr);
  coin->makeObjAppeared();
  const std::uint16_t boxState = box->mState, coinState = coin->mState;
  for (TNameRef* wrong : {static_cast<TNameRef*>(coin), static_cast<TNameRef*>(box),
                          static_cast<TNameRef*>(gpItemManager), static_cast<TNameRef*>(nullptr)}) {
    EXPECT_TRUE(script_test::RunBuiltinOn("eggTarboStartFruit", wrong));
  }
  EXPECT_EQ(box->mState, boxState);
  EXPECT_EQ(coin->mState, coinState);
  EXPECT_EQ(egg->mState, MapObjBase::kStateAppeared) << "no other egg started";
  s.stage.player({0.0f, 0.0f, 500.0f});
  for (TNameRef* wrong : {static_cast<TNameRef*>(gpItemManager), static_cast<TNameRef*>(nullptr)})
    EXPECT_TRUE(script_test::RunBuiltinOn("putNozzle", wrong));
}

}  // namespace nozzle_egg_test
