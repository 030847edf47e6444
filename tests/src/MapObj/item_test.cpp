// Items, the item manager and the coins over a synthetic stage loaded through the game's factory,
// with the real player: the shared rotation, the pooled coins' phases, coins by code, drops, the
// coin colours' counters and the blue coins' save flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Camera/CubeVolume.h"
#include "Map/objects/Mirror.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/Shine.h"
#include "Strategic/AnmModel.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/shadow/Markers.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace item_test {

using namespace mapobj_test;
namespace fx = kvr::fixtures;
namespace names = mapobj_names;

constexpr std::uint32_t kYellow = 0x2000000E, kRed = 0x2000000F, kBlue = 0x20000010;
constexpr std::uint32_t kRedCounter = 0x60000;
// シャイン（１００枚コイン用）
const std::string kCoinShine =
    "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69\x82\x50\x82\x4F\x82\x4F\x96\x87\x83\x52\x83\x43\x83\x93\x97\x70\x81\x6A";
const std::string kCharacterName = "item test files";
constexpr std::uint8_t kArea = 1;

// Records of the coloured and the invisible coins ahead of the built-in table: the coloured ones
// like the yellow coin's, with models of their own; the invisible one without a model.
constexpr MapObjHitSize kItemSize[] = {{70.0f, 100.0f, 70.0f, 100.0f}};
constexpr MapObjHitInfo kItemHit = {1, 0x80000000u, 0.0f, kItemSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData coinRecord(const char* name, std::uint32_t kind, const MapObjAnimInfo* anim) {
  return {.name = name, .actorKind = kind, .managerName = names::kItemManager, .groupName = names::kItemGroup,
          .anim = anim, .hit = &kItemHit, .shadowSize = 50.0f, .flags = 0x8144100};
}
constexpr MapObjData kRedRecord = coinRecord("coin_red", kRed, nullptr);
constexpr MapObjData kBlueRecord = coinRecord("coin_blue", kBlue, nullptr);
constexpr MapObjData kInvisibleRecord = coinRecord("invisible_coin", kYellow, &kNoModel);

class RecordTable {
public:
  RecordTable() {
    mRecords = {&kRedRecord, &kBlueRecord, &kInvisibleRecord};
    for (const MapObjData* const* at = builtInMapObjTable(); (*at)->actorKind != 0; ++at) mRecords.push_back(*at);
    mRecords.push_back(nullptr);
    setMapObjDataTable(mRecords.data());
  }
  ~RecordTable() { setMapObjDataTable(nullptr); }

private:
  std::vector<const MapObjData*> mRecords;
};

// An actor that keeps the messages it is sent.
class Listener : public HitActor {
public:
  Listener() : HitActor("listener") {}
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<std::uint32_t> messages;
};

struct Placed {
  std::string type;
  std::string name;
  std::string objName;
  Vec at;
  std::int32_t blueNumber = -2;  // written after the object name when not -2
  std::int32_t flowerValue = -2;  // written at the end when not -2
};

// The item manager (with the files' character) and the placed items, over the map of the stage
// helper; the flags cleared and the area current.
class ItemStage {
public:
  // `takenBlue`: the blue coins of the area taken before the stage loads.
  // `managers`: how many item managers the scene has (one in a well-formed scene).
  explicit ItemStage(const std::vector<Placed>& placed = {}, const std::vector<std::int32_t>& takenBlue = {},
                     std::uint8_t area = kArea, int managers = 1)
      : stage(true, kLedge, {}, kWaterKind) {
    if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
    TFlagStore::instance()->resetAll();
    gApplication.mCurArea = area;
    for (std::int32_t n : takenBlue) TFlagStore::instance()->setBlueCoin(kArea, n);
    fx::ArchiveBuilder builder("itemtest");
    for (const char* file : {"coin.bmd", "coin_red.bmd", "coin_blue.bmd", "bottle_large.bmd"})
      builder.addFile(0, file, fx::model::model_file(fx::model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
    mFiles = std::make_unique<Mounted>(builder);
    SceneBlock root("GroupObj", "item test stage");
    SceneBlock character("ObjChara", kCharacterName);
    character.str("/itemtest");
    SceneBlock manager("ItemManager", names::kItemManager);
    manager.str(kCharacterName).u32(64).f32(3000.0f).f32(500.0f);
    root.child(character);
    for (int i = 0; i < managers; ++i) root.child(manager);
    SceneBlock objects("GroupObj", names::kObjectGroup);
    for (const Placed& p : placed) {
      fx::MapObjRecord r;
      r.type = p.type;
      r.name = p.name;
      r.objName = p.objName;
      r.place = {p.at.x, p.at.y, p.at.z};
      SceneBlock b = fx::map_obj_block(r);
      if (p.blueNumber != -2) b.s32(p.blueNumber);
      if (p.flowerValue != -2) b.s32(p.flowerValue);
      objects.child(b);
    }
    root.child(objects);
    loaded = mFiles->ok() && stage.mapReady() && stage.load(root) != nullptr;
    manager_ = stage.find<ItemManager>(names::kItemManager);
  }

  template <class T = Coin>
  T* item(const std::string& name) {
    return stage.find<T>(name);
  }
  // The pooled coins, in the manager's order.
  std::vector<Coin*> pool() const {
    std::vector<Coin*> coins;
    for (std::uint32_t i = 0; manager_ != nullptr && i < manager_->mCount; ++i) {
      auto* coin = dynamic_cast<Coin*>(manager_->mActors[i]);
      if (coin != nullptr && coin->mMapObjName != nullptr && std::string(coin->mMapObjName) == "coin" &&
          i >= manager_->mPlacedCount)
        coins.push_back(coin);
    }
    return coins;
  }
  static std::int32_t flag(std::uint32_t id) { return TFlagStore::instance()->getValue(id); }

  // The stage helper's ledge is water.
  static constexpr float kLedge = 300.0f;
  static constexpr std::uint16_t kWaterKind = 256;

  RecordTable table;
  Stage stage;
  std::unique_ptr<Mounted> mFiles;
  bool loaded = false;
  ItemManager* manager_ = nullptr;
};

bool alive(const TLiveActor& actor) { return (actor.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; }

// ---- The shared rotation --------------------------------------------------------------------

TEST(ItemManager, TheSharedRotationTurnsOnceIn180PassesAndNeverShows362) {
  ItemManager manager("rotation");
  ASSERT_EQ(gpItemManager, &manager);
  struct Step {
    int passes;  // in total
    float angle;
  };
  const Step steps[] = {{1, 2.0f}, {45, 90.0f}, {179, 358.0f}, {180, 360.0f}, {181, 2.0f}, {360, 360.0f}};
  int done = 0;
  float highest = 0.0f;
  for (const Step& s : steps) {
    for (; done < s.passes; ++done) {
      Stage::moves(manager, 1);
      highest = std::max(highest, manager.mRotationAngle);
    }
    EXPECT_FLOAT_EQ(manager.mRotationAngle, s.angle) << "after " << s.passes << " passes";
  }
  EXPECT_LE(highest, 360.0f);
  // At 360 the turn is whole again: rows (c, 0, s), (0, 1, 0), (−s, 0, c) with c = 1 and s = 0.
  const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(manager.mSharedRotation[r][c], identity[r][c], 1e-6f) << r << c;
  // A quarter turn: c = 0, s = 1.
  Stage::moves(manager, 45);
  EXPECT_FLOAT_EQ(manager.mRotationAngle, 90.0f);
  EXPECT_NEAR(manager.mSharedRotation[0][2], 1.0f, 1e-3f);
  EXPECT_NEAR(manager.mSharedRotation[2][0], -1.0f, 1e-3f);
  EXPECT_NEAR(manager.mSharedRotation[0][0], 0.0f, 1e-3f);
}

// The items copy the rotation into the model they show (the first joint's matrix, the calculation
// being skipped) with their own position; a held one keeps its own.
TEST(Items, AHeldItemDoesNotTakeTheSharedRotation) {
  ItemStage s({{"Coin", "resting coin", "coin", {100.0f, 0.0f, 100.0f}}});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Coin* coin = s.item("resting coin");
  ASSERT_NE(coin, nullptr);
  ASSERT_NE(coin->mAnmModel, nullptr) << s.stage.mReport;
  Z3DModelInstance* model = coin->mAnmModel->mModel;
  ASSERT_NE(model->mJointMatrices, nullptr);
  TGfxContext* none = nullptr;
  Stage::moves(*s.manager_, 45);  // a quarter turn
  coin->perform(kZSGPassCalc, *none);
  const float(*shown)[4] = model->mJointMatrices[0];
  EXPECT_NEAR(shown[0][2], 1.0f, 1e-3f);
  EXPECT_NEAR(shown[2][0], -1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(shown[0][3], 100.0f);
  EXPECT_FLOAT_EQ(shown[2][3], 100.0f);

  TRuvio& player = s.stage.player({100.0f, 0.0f, 0.0f});
  ASSERT_TRUE(coin->receiveMessage(&player, MapObjGeneral::kMsgTake));
  ASSERT_EQ(coin->mState, MapObjGeneral::kStateHeld);
  Stage::moves(*s.manager_, 45);  // half a turn: c = −1
  coin->perform(kZSGPassCalc, *none);
  EXPECT_NEAR(model->mJointMatrices[0][0][2], 1.0f, 1e-3f) << "the held item's model kept the quarter turn";
  EXPECT_NEAR(model->mJointMatrices[0][0][0], 0.0f, 1e-3f);
}

// ---- Phases of pooled and placed coins ------------------------------------------------------

// A dropped coin cannot be taken for 120 passes, is touchable for the 480 of its life, then dies
// and tells its owner (message 5), once.
TEST(Items, APooledCoinIsUntouchableThenLives480PassesThenTellsItsOwner) {
  ItemStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Item* coin = s.manager_->makeItemAppearAt(200.0f, 50.0f, 200.0f, kYellow, true);
  ASSERT_NE(coin, nullptr);
  EXPECT_FLOAT_EQ(coin->mPosition.y, 0.0f) << "dropped onto the floor";
  Listener owner;
  coin->mOwner = &owner;
  TRuvio& player = s.stage.player({200.0f, 0.0f, 200.0f});
  struct Phase {
    int passes;  // since it appeared
    bool touchable, alive;
  };
  const Phase phases[] = {{1, false, true},  {120, false, true}, {121, true, true},
                          {601, true, true}, {602, false, false}, {700, false, false}};
  int done = 0;
  for (const Phase& p : phases) {
    Stage::moves(*coin, p.passes - done);
    done = p.passes;
    EXPECT_EQ(alive(*coin), p.alive) << "after " << p.passes;
    if (p.alive) {
      EXPECT_EQ(coin->isTouchable(), p.touchable) << "after " << p.passes;
    }
  }
  EXPECT_EQ(owner.messages, std::vector<std::uint32_t>{Item::kMsgExpired});
  // An untouchable coin is not taken by the player.
  Item* next = s.manager_->makeItemAppearAt(300.0f, 0.0f, 300.0f, kYellow, false);
  ASSERT_EQ(next, coin) << "the pool's first free coin again";
  EXPECT_EQ(next->mOwner, nullptr) << "a new drop's end is not told to the last drop's owner";
  next->touchPlayer(&player);
  EXPECT_TRUE(alive(*next));
  EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), 0);
}

TEST(Items, ASceneCoinNeverExpires) {
  ItemStage s({{"Coin", "placed coin", "coin", {0.0f, 0.0f, 500.0f}}});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Coin* coin = s.item("placed coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_NE(coin->mMapObjFlags & Item::kFlagNeverExpires, 0u);
  EXPECT_TRUE(coin->isTouchable()) << "placed appeared";
  Stage::moves(*coin, 3000);
  EXPECT_TRUE(alive(*coin));
  EXPECT_TRUE(coin->isTouchable());
  EXPECT_EQ(coin->mMapObjFlags & MapObjBase::kFlagLimitedLife, 0u);
}

// In a talk (event modes 1 and 2) the resting coin's timers stand still; in a demo they run.
TEST(Items, TheRestingCoinsTimersStandStillInATalk) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  ItemStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Item* coin = s.manager_->makeItemAppearAt(0.0f, 0.0f, 0.0f, kYellow, false);
  ASSERT_NE(coin, nullptr);
  const std::int32_t delay = coin->mTimer;
  ASSERT_EQ(delay, Item::kAppearDelay);
  for (std::uint8_t mode : {TRuvDirector::kDemoTalkStart, TRuvDirector::kDemoTalking}) {
    director->mDemoState = mode;
    Stage::moves(*coin, 300);
    EXPECT_EQ(coin->mTimer, delay) << int(mode);
    EXPECT_FALSE(coin->isTouchable()) << int(mode);
  }
  director->mDemoState = TRuvDirector::kDemoCamera;
  Stage::moves(*coin, 121);
  EXPECT_TRUE(coin->isTouchable());
  director.reset();
  EXPECT_EQ(gpItemManager, nullptr) << "the stage's pointer goes with its director";
}

// Water does not reach items; message 11 collects like a touch; a respawning item comes back at
// its placement, untouchable for the delay.
TEST(Items, MessagesAndRespawn) {
  ItemStage s({{"Coin", "a", "coin", {0, 0, 0}}, {"Coin", "b", "coin", {300, 0, 0}}});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Coin* a = s.item("a");
  Coin* b = s.item("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Listener collector;
  EXPECT_FALSE(a->receiveMessage(&collector, MapObjBase::kMsgWaterHit));
  EXPECT_TRUE(alive(*a));
  EXPECT_TRUE(a->receiveMessage(&collector, MapObjGeneral::kMsgBreak));
  EXPECT_FALSE(alive(*a));
  EXPECT_EQ(collector.messages, std::vector<std::uint32_t>{MapObjBase::kMsgTouch});
  EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), 1);

  b->mMapObjFlags |= MapObjGeneral::kFlagRespawn;
  b->mPosition = {900.0f, 0.0f, 900.0f};
  b->collect(&collector);
  EXPECT_TRUE(alive(*b)) << "came back";
  EXPECT_FLOAT_EQ(b->mPosition.x, 300.0f);
  EXPECT_FALSE(b->isTouchable());
  EXPECT_EQ(b->mTimer, Item::kAppearDelay);
  EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), 2);
}

// ---- The manager's searches and coins by code -----------------------------------------------

TEST(ItemManager, CoinsByCode) {
  ItemStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  ItemManager& m = *s.manager_;
  struct Code {
    std::uint32_t code;
    const char* objName;  // null: no coin
    std::uint32_t kind;
  };
  const Code codes[] = {{0, "coin_blue", kBlue},   {49, "coin_blue", kBlue}, {50, nullptr, 0},
                        {99, nullptr, 0},          {200, "coin_red", kRed},  {201, nullptr, 0}};
  for (const Code& c : codes) {
    Coin* coin = m.makeCoinOfCode(c.code);
    if (c.objName == nullptr) {
      EXPECT_EQ(coin, nullptr) << c.code;
      continue;
    }
    ASSERT_NE(coin, nullptr) << c.code;
    EXPECT_STREQ(coin->mMapObjName, c.objName) << c.code;
    EXPECT_EQ(coin->mActorKind, c.kind) << c.code;
    EXPECT_EQ(coin->mObjIndex, c.code) << c.code;
    EXPECT_FALSE(alive(*coin)) << c.code;
  }
  EXPECT_NE(dynamic_cast<CoinBlue*>(m.makeCoinOfCode(49)), nullptr);
  EXPECT_NE(dynamic_cast<CoinRed*>(m.makeCoinOfCode(200)), nullptr);
  // 100: the one invisible coin, every time, through the factory too; it never appears.
  Coin* empty = m.makeCoinOfCode(100);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty, m.mEmptyCoin);
  EXPECT_EQ(m.makeCoinOfCode(100), empty);
  EXPECT_EQ(makeItemByCode(100, nullptr), empty);
  EXPECT_EQ(makeMapObjByName("coin", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}), empty);
  EXPECT_EQ(empty->mObjIndex, 100u);
  EXPECT_EQ(empty->mActorKind, kYellow);
  empty->appear();
  empty->makeObjAppeared();
  EXPECT_EQ(empty->mAnmModel, nullptr);
}

// Drops take pooled coins (20, after the placed items) and never the invisible coins; over ground
// that forbids drops (no ground at all) nothing appears.
TEST(ItemManager, DropsNeverGiveAnInvisibleCoin) {
  ItemStage s({{"Coin", "hidden coin", "invisible_coin", {0.0f, 0.0f, 0.0f}},
               {"Coin", "placed coin", "coin", {50.0f, 0.0f, 0.0f}}});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  ItemManager& m = *s.manager_;
  Coin* hidden = s.item("hidden coin");
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->mAnmModel, nullptr);
  hidden->kill();
  ASSERT_FALSE(alive(*hidden));
  EXPECT_EQ(m.mPlacedCount, 2u);
  EXPECT_EQ(s.pool().size(), 20u);
  EXPECT_EQ(countObjOfKind(m, 0x20000002), 2u) << "two large bottles";

  EXPECT_EQ(m.makeItemAppearAt(5000.0f, 0.0f, 0.0f, kYellow, true), nullptr) << "no ground: no drop";
  for (Coin* pooled : s.pool()) EXPECT_FALSE(alive(*pooled));
  std::vector<Item*> dropped;
  for (int i = 0; i < 20; ++i) {
    Item* item = m.makeItemAppearAt(10.0f * static_cast<float>(i), 0.0f, 0.0f, kYellow, false);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_NE(item, hidden);
    EXPECT_NE(item, m.mEmptyCoin);
    EXPECT_NE(item->mAnmModel, nullptr);
    dropped.push_back(item);
  }
  EXPECT_EQ(m.makeItemAppearAt(0.0f, 0.0f, 0.0f, kYellow, false), nullptr) << "only the invisible coin is dead";
  EXPECT_EQ(m.appearItemOfKind(kYellow), nullptr);
  EXPECT_EQ(m.makeItemAppearedOfKind(kYellow), nullptr);
  dropped[7]->kill();
  EXPECT_EQ(m.makeItemAppearedOfKind(kYellow), dropped[7]);
  EXPECT_TRUE(dropped[7]->isTouchable()) << "appeared at once";
}

// ---- Collection by the real player ----------------------------------------------------------

struct Collected {
  const char* what;
  Placed coin;
  std::int32_t yellow, red, blueCount;  // the counters afterwards
  std::int32_t flaggedNumber;           // the blue coin whose flag is set; -1 none
  std::int32_t counted;                 // the player's counted items
};

TEST(Coins, ThePlayersTouchCountsEachColour) {
  const Collected cases[] = {
      {"yellow", {"Coin", "c", "coin", {0, 0, 0}}, 1, 0, 0, -1, 1},
      {"red", {"CoinRed", "c", "coin_red", {0, 0, 0}}, 0, 1, 0, -1, 0},
      {"blue 7", {"CoinBlue", "c", "coin_blue", {0, 0, 0}, 7}, 0, 0, 1, 7, 0},
      {"blue -1 is 0", {"CoinBlue", "c", "coin_blue", {0, 0, 0}, -1}, 0, 0, 1, 0, 0},
      // The save has 50 blue coins per group: 50 marks none (not coin 0) and says so.
      {"blue 50", {"CoinBlue", "c", "coin_blue", {0, 0, 0}, 50}, 0, 0, 0, -1, 0},
  };
  for (const Collected& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStdout();
    auto director = std::make_unique<TRuvDirector>();
    ::testing::internal::GetCapturedStdout();
    ItemStage s({c.coin});
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    Coin* coin = s.item(c.coin.name);
    ASSERT_NE(coin, nullptr);
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    Listener owner;
    coin->mOwner = &owner;
    coin->addHit(&player);
    ::testing::internal::CaptureStdout();
    Stage::moves(*coin, 1);  // a placed coin is touchable at once
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(alive(*coin));
    EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), c.yellow);
    EXPECT_EQ(ItemStage::flag(kRedCounter), c.red);
    EXPECT_EQ(ItemStage::flag(TFlagStore::kBlueCoinCount), c.blueCount);
    for (std::int32_t n : {0, 7}) EXPECT_EQ(TFlagStore::instance()->hasBlueCoin(kArea, n), n == c.flaggedNumber) << n;
    EXPECT_EQ(player.mCountedItems, c.counted);
    EXPECT_EQ(owner.messages, std::vector<std::uint32_t>{MapObjBase::kMsgLost});
    if (std::string(c.what) == "blue 50") {
      EXPECT_NE(said.find("blue coin 50 (c)"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find("blue coin"), std::string::npos) << said;
    }
  }
}

// A taken blue coin is dead from the start, stays so when asked to appear and makes no sound;
// the one not taken appears with its sound, the yellow coin with its own.
TEST(Coins, ATakenBlueCoinStaysDeadAndSilent) {
  ItemStage s({{"CoinBlue", "blue 3", "coin_blue", {0, 0, 0}, 3},
               {"CoinBlue", "blue 4", "coin_blue", {100, 0, 0}, 4},
               {"CoinBlue", "blue 50", "coin_blue", {300, 0, 0}, 50},
               {"Coin", "yellow", "coin", {200, 0, 0}}},
              {3, 0});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  CoinBlue* taken = s.item<CoinBlue>("blue 3");
  CoinBlue* free = s.item<CoinBlue>("blue 4");
  Coin* yellow = s.item("yellow");
  ASSERT_NE(taken, nullptr);
  ASSERT_NE(free, nullptr);
  ASSERT_NE(yellow, nullptr);
  EXPECT_FALSE(alive(*taken)) << "dead after load";
  EXPECT_TRUE(alive(*free));
  EXPECT_TRUE(taken->isTaken());
  EXPECT_FALSE(free->isTaken());
  EXPECT_EQ(taken->appearSound(), 0u);
  EXPECT_EQ(free->appearSound(), 18499u);
  EXPECT_EQ(yellow->appearSound(), 18451u);
  // Past the save's 50 flags a coin is never taken, whatever coin 0 is.
  CoinBlue* past = s.item<CoinBlue>("blue 50");
  ASSERT_NE(past, nullptr);
  EXPECT_TRUE(alive(*past));
  EXPECT_FALSE(past->isTaken());
  EXPECT_EQ(past->appearSound(), 18499u);
  taken->appear();
  EXPECT_FALSE(alive(*taken)) << "appear keeps a taken blue coin invisible";
  EXPECT_EQ(taken->mTimer, 0) << "nor starts its delay";
  taken->makeObjAppeared();
  EXPECT_FALSE(alive(*taken));
  free->kill();
  ASSERT_FALSE(alive(*free));
  free->appear();
  EXPECT_TRUE(alive(*free));
  EXPECT_EQ(free->mTimer, Item::kAppearDelay);
}

// Only the addition that makes 100 brings the 100-coin shine to the coin's position.
TEST(Coins, TheHundredthCoinBringsTheShine) {
  std::vector<Placed> placed;
  for (int i = 0; i < 3; ++i)
    placed.push_back({"Coin", "coin " + std::to_string(i), "coin", {100.0f * static_cast<float>(i + 1), 0, 0}});
  ItemStage s(placed);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* group = s.stage.find<TViewObjPtrListT>(names::kObjectGroup);
  ASSERT_NE(group, nullptr);
  auto* shine = new Shine(kCoinShine.c_str());
  group->append(shine);  // the tree takes it down
  ASSERT_EQ(s.item<Shine>(kCoinShine), shine);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  // The coin counts itself before the player hears of it: the player's fiftieth coin is a life.
  TFlagStore::instance()->setValue(TFlagStore::kAreaCoins, 49);
  const std::int32_t lives = ItemStage::flag(TFlagStore::kLives);
  shine->mPosition = {-1.0f, 0.0f, -900.0f};
  Item* fiftieth = s.manager_->makeItemAppearAt(700.0f, 0.0f, 0.0f, kYellow, true);
  ASSERT_NE(fiftieth, nullptr);
  fiftieth->collect(&player);
  EXPECT_EQ(ItemStage::flag(TFlagStore::kLives), lives + 1);
  EXPECT_EQ(player.mCountedItems, 1);
  EXPECT_FLOAT_EQ(shine->mPosition.x, -1.0f) << "the 50th coin brings no shine";
  TFlagStore::instance()->setValue(TFlagStore::kAreaCoins, 98);
  const float expectedX[] = {-1.0f, 200.0f, -1.0f};  // -1: the shine is not moved
  for (int i = 0; i < 3; ++i) {
    shine->mPosition = {-1.0f, 0.0f, -900.0f};
    Coin* coin = s.item("coin " + std::to_string(i));
    ASSERT_NE(coin, nullptr);
    coin->collect(&player);
    EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), 99 + i);
    EXPECT_FLOAT_EQ(shine->mPosition.x, expectedX[i]) << "coin " << 99 + i;
  }
}

// Without a 100-coin shine in the stage the 100th coin is counted like any other.
TEST(Coins, TheHundredthCoinWithoutItsShine) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  ItemStage s({{"Coin", "c", "coin", {0, 0, 0}}});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  ASSERT_NE(gpItemManager, nullptr);
  TFlagStore::instance()->setValue(TFlagStore::kAreaCoins, 99);
  Coin* coin = s.item("c");
  ASSERT_NE(coin, nullptr);
  coin->collect(&s.stage.player({0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), 100);
  EXPECT_FALSE(director->demoQueued());
}

// The flower coin's value ends its record, the blue coin's number follows the object name; a record
// cut before either leaves its coin dead, said under its name.
TEST(Coins, RecordsOfFlowerAndBlueCoins) {
  Placed flower{"FlowerCoin", "flower", "coin", {0, 0, 0}};
  flower.flowerValue = 7;
  ItemStage s({flower, {"FlowerCoin", "cut flower", "coin", {100, 0, 0}},
               {"CoinBlue", "cut blue", "coin_blue", {200, 0, 0}}});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* whole = s.item<FlowerCoin>("flower");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->mFlowerValue, 7);
  EXPECT_TRUE(alive(*whole));
  EXPECT_NE(whole->mMapObjFlags & Item::kFlagNeverExpires, 0u);
  for (const char* name : {"cut flower", "cut blue"}) {
    Coin* coin = s.item(name);
    ASSERT_NE(coin, nullptr) << name;
    EXPECT_FALSE(alive(*coin)) << name;
    EXPECT_TRUE(coin->mRecordRefused) << name;
  }
  EXPECT_NE(s.stage.mReport.find("cut flower): the scene record ends before the flower value"), std::string::npos)
      << s.stage.mReport;
  EXPECT_NE(s.stage.mReport.find("cut blue): the scene record is cut short"), std::string::npos) << s.stage.mReport;
}

// A coin without a model asks for a question mark of size 60 on the view pass only, and the mark
// is drawn only near the player.
TEST(Coins, AnInvisibleCoinAsksForAQuestionMarkOnTheViewPass) {
  ItemStage s({{"Coin", "hidden", "invisible_coin", {100.0f, 0.0f, 0.0f}}});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Coin* coin = s.item("hidden");
  ASSERT_NE(coin, nullptr);
  ASSERT_TRUE(alive(*coin));
  QuestionManager marks("marks");
  marks.mMarks = new QuestionManager::Mark[QuestionManager::kMaxMarks];
  gQuestionManager = &marks;
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  TGfxContext* none = nullptr;
  coin->perform(kZSGPassCalc, *none);
  EXPECT_EQ(marks.mCount, 0u) << "not on the calculation pass";
  coin->perform(kZSGPassViewCalc, *none);
  ASSERT_EQ(marks.mCount, 1u);
  EXPECT_FLOAT_EQ(marks.mMarks[0].x, 100.0f);
  EXPECT_FLOAT_EQ(marks.mMarks[0].size, 60.0f);
  player.mPosition = {marks.mRadius + 500.0f, 0.0f, 0.0f};
  coin->perform(kZSGPassViewCalc, *none);
  EXPECT_EQ(marks.mCount, 1u) << "too far from the player";
  gQuestionManager = nullptr;
}

// ---- Mirror copies --------------------------------------------------------------------------

// A coin in a mirror volume gets its copy in the mirror scene; in area 2 only over water. The copy
// shows while the coin does.
TEST(Coins, MirrorCopiesInMirrorVolumes) {
  TCubeVolumeSet mirrors("mirrors", "table");
  mirrors.mCount = 1;
  mirrors.mCubes[0] = {{0.0f, -100.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {4000.0f, 2000.0f, 4000.0f}, 0x80, 0};
  gCubeSets[kCubeMirror] = &mirrors;
  struct Case {
    const char* what;
    std::uint8_t area;
    Vec at;
    bool copy;
  };
  const Vec overWater = {1200.0f, ItemStage::kLedge + 10.0f, 0.0f};
  const Case cases[] = {
      {"inside", 1, {0.0f, 0.0f, 0.0f}, true},
      {"outside", 1, {2500.0f, 0.0f, 0.0f}, false},
      {"area 2 over the floor", 2, {0.0f, 0.0f, 0.0f}, false},
      {"area 2 over water", 2, overWater, true},
      {"over water elsewhere", 1, overWater, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemStage s({{"Coin", "c", "coin", c.at}}, {}, c.area);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    ASSERT_TRUE(isPointInMirrorCube({0.0f, 0.0f, 0.0f}));
    Coin* coin = s.item("c");
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->mMirrorCopy != nullptr, c.copy);
    if (coin->mMirrorCopy == nullptr) continue;
    EXPECT_EQ(coin->mMirrorCopy->mFlags & TMirrorModel::kNeverShown, 0);
    coin->kill();
    EXPECT_NE(coin->mMirrorCopy->mFlags & TMirrorModel::kNeverShown, 0);
    coin->appear();
    EXPECT_EQ(coin->mMirrorCopy->mFlags & TMirrorModel::kNeverShown, 0);
  }
  gCubeSets[kCubeMirror] = nullptr;
}

// ---- Hostile orders ---------------------------------------------------------------------------

// An item is collected once: a second collection in the same frame (the player's touch, then the
// swallow message 11 of another collector) counts nothing more and tells nobody; a dead pooled coin
// told to be collected stays dead and uncounted.
TEST(Items, AnItemIsCollectedOnceInAFrame) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  struct Case {
    Placed coin;
    std::uint32_t counter;  // the flag the collection raises
  };
  const Case cases[] = {{{"Coin", "c", "coin", {0, 0, 0}}, TFlagStore::kAreaCoins},
                        {{"CoinRed", "c", "coin_red", {0, 0, 0}}, kRedCounter},
                        {{"CoinBlue", "c", "coin_blue", {0, 0, 0}, 3}, TFlagStore::kBlueCoinCount}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coin.type);
    ItemStage s({c.coin});
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    Coin* coin = s.item(c.coin.name);
    ASSERT_NE(coin, nullptr);
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    Listener owner;
    coin->mOwner = &owner;
    coin->addHit(&player);
    Stage::moves(*coin, 1);
    ASSERT_FALSE(alive(*coin));
    Listener tongue;
    coin->receiveMessage(&tongue, MapObjGeneral::kMsgBreak);
    coin->touchPlayer(&player);
    EXPECT_FALSE(alive(*coin));
    EXPECT_EQ(ItemStage::flag(c.counter), 1);
    EXPECT_TRUE(tongue.messages.empty());
    EXPECT_EQ(owner.messages, std::vector<std::uint32_t>{MapObjBase::kMsgLost});
  }
  ItemStage s;
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Listener tongue;
  for (Coin* pooled : s.pool()) pooled->receiveMessage(&tongue, MapObjGeneral::kMsgBreak);
  EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), 0);
  EXPECT_TRUE(tongue.messages.empty());
  for (Coin* pooled : s.pool()) EXPECT_FALSE(alive(*pooled));
}

// A coin the player holds, collected, leaves the player's hands empty.
TEST(Items, ACoinCollectedWhileHeldLeavesTheHandsEmpty) {
  ItemStage s({{"Coin", "c", "coin", {0, 0, 0}}});
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  Coin* coin = s.item("c");
  ASSERT_NE(coin, nullptr);
  TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(coin->receiveMessage(&player, MapObjGeneral::kMsgTake));
  ASSERT_EQ(player.mHeldObj, coin);
  coin->collect(&player);
  EXPECT_FALSE(alive(*coin));
  EXPECT_EQ(player.mHeldObj, nullptr);
  EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), 1);
}

// Blue-coin numbers far out of the save's range are never taken and never flag another coin.
TEST(Coins, BlueCoinNumbersOutOfRange) {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  for (const std::int32_t n : {-5, -2147483647 - 1, 2147483647, 50, 1000}) {
    SCOPED_TRACE(n);
    ItemStage s({{"CoinBlue", "c", "coin_blue", {0, 0, 0}, n}});
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    auto* coin = s.item<CoinBlue>("c");
    ASSERT_NE(coin, nullptr);
    EXPECT_TRUE(alive(*coin));
    EXPECT_FALSE(coin->isTaken());
    TRuvio& player = s.stage.player({0.0f, 0.0f, 0.0f});
    ::testing::internal::CaptureStdout();
    coin->collect(&player);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ItemStage::flag(TFlagStore::kBlueCoinCount), 0);
    for (std::int32_t k = 0; k < 50; ++k) EXPECT_FALSE(TFlagStore::instance()->hasBlueCoin(kArea, k)) << k;
  }
}

// A scene without an item manager still collects and counts its placed coins; coins by code and
// drops find nothing. With a second item manager (one per stage in a sound scene) the first stays
// the stage's: it is the one the items join by name, so drops still find its pooled coins.
TEST(ItemManager, AStageWithoutOrWithTwoItemManagers) {
  for (const int managers : {0, 1, 2}) {
    SCOPED_TRACE(managers);
    ItemStage s({{"Coin", "c", "coin", {0, 0, 0}}}, {}, kArea, managers);
    ASSERT_TRUE(s.stage.mapReady());
    EXPECT_EQ(gpItemManager, s.manager_);
    EXPECT_EQ(s.stage.mReport.find("a second item manager") != std::string::npos, managers == 2) << s.stage.mReport;
    Coin* coin = s.item("c");
    ASSERT_NE(coin, nullptr) << s.stage.mReport;
    coin->collect(&s.stage.player({0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(alive(*coin));
    EXPECT_EQ(ItemStage::flag(TFlagStore::kAreaCoins), 1);
    EXPECT_EQ(makeItemByCode(3, nullptr) != nullptr, managers != 0);
    if (managers == 0) continue;
    Item* drop = gpItemManager->makeItemAppearAt(0.0f, 0.0f, 0.0f, kYellow, false);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->mManager, gpItemManager);
  }
  EXPECT_EQ(gpItemManager, nullptr);
}

// ---- The stage's pointer --------------------------------------------------------------------

TEST(ItemManager, ThePointerGoesWithItsStage) {
  auto first = std::make_unique<ItemManager>("first");
  EXPECT_EQ(gpItemManager, first.get());
  forgetMapObjStage();
  EXPECT_EQ(gpItemManager, nullptr) << "cleared with the stage";
  auto second = std::make_unique<ItemManager>("second");
  EXPECT_EQ(gpItemManager, second.get());
  first.reset();
  EXPECT_EQ(gpItemManager, second.get()) << "an older manager leaves the current one";
  second.reset();
  EXPECT_EQ(gpItemManager, nullptr);
}

}  // namespace item_test
