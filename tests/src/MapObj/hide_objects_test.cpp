// The item-hiding triggers, the fruit baskets, the pictures and the breakable boxes over synthetic
// scenes through the game's factory, with the real player, the item manager and the real sound
// object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Map/MapCollision.h"
#include "MapObj/Fruit.h"
#include "MapObj/HideObjects.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "Player/ModelWater.h"
#include "StandIn/StandIns.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/object_passes.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/map_obj_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace hide_objects_test {

using namespace mapobj_test;

constexpr std::uint8_t kArea = 2;
constexpr std::uint32_t kBananaKind = 0x40000394, kCoconutKind = 0x40000390, kDurianKind = 0x40000393;
constexpr std::uint32_t kPepperKind = 0x40000395;

// Test records: 100-wide cylinders; the boxes stand on the stage helper's box body (120 high, ±50).
constexpr MapObjHitSize kSize[] = {{100.0f, 100.0f, 100.0f, 100.0f}};
constexpr MapObjHitInfo kHit = {1, 0x80000000u, 0.0f, kSize};
constexpr MapObjCollisionEntry kBoxBody[] = {{"barrel", 1}};
constexpr MapObjCollisionInfo kBoxCollision = {1, 1, kBoxBody};
constexpr MapObjData record(const char* name, std::uint32_t kind, const MapObjCollisionInfo* collision = nullptr) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .hit = &kHit, .collision = collision};
}
constexpr MapObjData kHideRecord = record("test_hide", 0x40000401);
constexpr MapObjData kBasketRecord = record("test_basket", 0x40000402);
constexpr MapObjData kPictureRecord = record("test_picture", 0x40000403);
constexpr MapObjData kPosterRecord = record("test_poster", PictureHideObj::kPosterKind);
constexpr MapObjData kBoxRecord = record("test_box", WoodBox::kKind, &kBoxCollision);
constexpr MapObjData kRudozaRecord = record("test_rudoza", PictureHideObj::kPictureKind);
const std::vector<const MapObjData*> kRecords = {&kHideRecord, &kBasketRecord, &kPictureRecord, &kPosterRecord,
                                                 &kBoxRecord, &kRudozaRecord};

std::vector<std::uint8_t> hides(std::uint32_t code, float speed = 100.0f, float up = 5.0f) {
  return kvr::fixtures::hide_obj_params(code, speed, up, 0);
}
// A picture's record fields: the hide parameters, then three colours of four big-endian values.
std::vector<std::uint8_t> pictureFields(std::uint32_t code, std::int32_t red = 300) {
  std::vector<std::uint8_t> b = hides(code);
  for (std::int32_t v : {red, 20, -5, 255, 1, 2, 3, 4, 5, 6, 7, 8})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> shift));
  return b;
}

struct Flags {
  Flags() {
    TFlagStore::create(nullptr);
    TFlagStore::instance()->resetAll();
  }
  ~Flags() { TFlagStore::instance()->resetAll(); }
};

struct HideStage {
  explicit HideStage(const std::vector<Placed>& objects) : s(kArea, kRecords, {}, objects) {}
  template <class T>
  T* find(const std::string& name) {
    return s.find<T>(name);
  }
  Flags flags;
  PlacedStage s;
};

#define ASSERT_HIDE(h) ASSERT_PLACED((h).s)

// The item's place after a release point: (x, y + dy, z) of the object.
void expectReleasedAt(const MapObjBase& item, const Vec& at, const char* what) {
  EXPECT_FALSE(item.isDead()) << what;
  EXPECT_FLOAT_EQ(item.mPosition.x, at.x) << what;
  EXPECT_FLOAT_EQ(item.mPosition.y, at.y) << what;
  EXPECT_FLOAT_EQ(item.mPosition.z, at.z) << what;
}

struct Sender : HitActor {
  explicit Sender(std::uint32_t kind) : HitActor("sender") { mActorKind = kind; }
};

// ---- Triggers -----------------------------------------------------------------------------------------

// Each trigger lets the item out at its own height above the object and dies; anything else leaves
// the object armed and alive.
TEST(HideObjects, EachTriggerLetsTheItemOutAtItsHeight) {
  enum How { kRisingBelow, kFallingBelow, kHipDropStatus, kOtherStatus, kWater, kFruit, kBall };
  struct Case {
    const char* type;
    How how;
    bool releases;
    float dy;
  } cases[] = {
      {"HideObj", kRisingBelow, true, 100.0f},    {"HideObj", kFallingBelow, false, 0.0f},
      {"HipDropHideObj", kHipDropStatus, true, 0.0f}, {"HipDropHideObj", kOtherStatus, false, 0.0f},
      {"WaterHitHideObj", kWater, true, 50.0f},   {"FruitHitHideObj", kFruit, true, 50.0f},
      {"FruitHitHideObj", kBall, false, 0.0f},
  };
  const Vec at = {0.0f, 500.0f, 0.0f};
  for (const Case& c : cases) {
    const std::string what = std::string(c.type) + " " + std::to_string(c.how);
    HideStage h({{c.type, "hide", "test_hide", {at.x, at.y, at.z}, hides(1000)},
                 {"Fruit", "fruit", "FruitCoconut", {800.0f, 0.0f, 0.0f}}});
    ASSERT_HIDE(h);
    auto* hide = h.find<HideObjBase>("hide");
    auto* fruit = h.find<ResetFruit>("fruit");
    ASSERT_NE(hide, nullptr) << what;
    ASSERT_NE(fruit, nullptr) << what;
    ASSERT_NE(hide->mItem, nullptr) << what;
    MapObjBase& item = *hide->mItem;
    TRuvio& player = h.s.stage.player({0.0f, 300.0f, 0.0f});
    player.mStatus = 0x02000880u;  // airborne
    player.mVelocity = {0.0f, c.how == kFallingBelow ? -20.0f : 20.0f, 0.0f};
    if (c.how == kHipDropStatus) player.mStatus = HipDropHideObj::kHipDropStatus;
    Sender ball(0x40000064);
    switch (c.how) {
      case kWater: hide->receiveMessage(&player, MapObjBase::kMsgWaterHit); break;
      case kFruit: hide->touchActor(fruit); break;
      case kBall: hide->touchActor(&ball); break;
      default: hide->touchActor(&player); break;
    }
    EXPECT_EQ(hide->isDead(), c.releases) << what;
    EXPECT_EQ(hide->mArmed, !c.releases) << what;
    if (c.releases) {
      expectReleasedAt(item, {at.x, at.y + c.dy, at.z}, what.c_str());
    }
    if (c.how == kFruit) {
      EXPECT_EQ(fruit->mState, MapObjGeneral::kStateRespawnWait) << "the fruit goes home";
    }
  }
}

// A blue coin already collected in the area disarms the object; a picture hiding it vanishes.
TEST(HideObjects, ACollectedBlueCoinDisarmsAndAPictureVanishes) {
  struct Case {
    const char* type;
    const char* record;
    bool collected;
  } cases[] = {{"HideObj", "test_hide", false},
               {"HideObj", "test_hide", true},
               {"WaterHitPictureHideObj", "test_picture", false},
               {"WaterHitPictureHideObj", "test_picture", true}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.type) + (c.collected ? " collected" : " free");
    Flags flags;
    if (c.collected) TFlagStore::instance()->setBlueCoin(kArea, 7);
    PlacedStage s(kArea, kRecords, {},
                  {{c.type, "hide", c.record, {},
                    std::strcmp(c.record, "test_picture") == 0 ? pictureFields(7) : hides(7)}});
    ASSERT_PLACED(s);
    auto* hide = s.find<HideObjBase>("hide");
    ASSERT_NE(hide, nullptr) << what;
    ASSERT_NE(hide->mItem, nullptr) << what;
    EXPECT_EQ(hide->mArmed, !c.collected) << what;
    const bool picture = dynamic_cast<PictureHideObj*>(hide) != nullptr;
    EXPECT_EQ(hide->isDead(), picture && c.collected) << what;
    hide->mItem->mPosition = {-500.0f, -500.0f, -500.0f};
    hide->releaseWithOffset(0.0f);
    EXPECT_EQ(hide->mItem->mPosition.x == 0.0f, !c.collected) << what;
  }
}

// ---- Baskets ----------------------------------------------------------------------------------------------

// The sounds of a fruit in a basket by what the basket holds and wants; the fruit goes home in
// every case.
TEST(FruitBasket, SoundsByTheWantedFruitAndTheFruitAlwaysGoes) {
  struct Case {
    const char* what;
    std::uint32_t code;  // 9999: nothing hidden
    std::uint32_t wanted;
    const char* fruit;
    std::vector<std::uint32_t> sounds;
    bool releases;
  } cases[] = {
      {"no wish", 9999, 0, "FruitBanana", {FruitBasket::kEmptySound}, false},
      {"a wrong fruit", 9999, kBananaKind, "FruitCoconut", {FruitBasket::kWrongSound}, false},
      {"the wanted fruit", 9999, kBananaKind, "FruitBanana", {FruitBasket::kAcceptSound, FruitBasket::kRightSound}, false},
      {"a hidden item", 1004, kBananaKind, "FruitCoconut", {FruitBasket::kAcceptSound, FruitBasket::kRightSound}, true},
  };
  for (const Case& c : cases) {
    HideStage h({{"FruitBasket", "basket", "test_basket", {0.0f, 200.0f, 0.0f}, hides(c.code)},
                 {"Fruit", "fruit", c.fruit, {800.0f, 0.0f, 0.0f}}});
    ASSERT_HIDE(h);
    auto* basket = h.find<FruitBasket>("basket");
    auto* fruit = h.find<ResetFruit>("fruit");
    ASSERT_NE(basket, nullptr) << c.what;
    ASSERT_NE(fruit, nullptr) << c.what;
    basket->mWantedKind = c.wanted;
    h.s.stage.player({-2000.0f, 0.0f, -2000.0f});
    player_sounds::Reset();
    basket->acceptFruit(*fruit);
    for (std::uint32_t id : {FruitBasket::kEmptySound, FruitBasket::kWrongSound, FruitBasket::kAcceptSound,
                             FruitBasket::kRightSound}) {
      const bool wanted = std::find(c.sounds.begin(), c.sounds.end(), id) != c.sounds.end();
      EXPECT_EQ(player_sounds::Sounds(id), wanted ? 1u : 0u) << c.what << ", sound " << id;
    }
    EXPECT_EQ(fruit->mState, MapObjGeneral::kStateRespawnWait) << c.what;
    EXPECT_EQ(basket->mArmed, !c.releases) << c.what;
    if (c.releases) {
      expectReleasedAt(*basket->mItem, {0.0f, 200.0f, 0.0f}, c.what);
    }
  }
}

// A fruit standing on the basket's own ground is taken; one on other ground is not.
TEST(FruitBasket, TakesOnlyAFruitStandingInIt) {
  HideStage h({{"FruitBasket", "basket", "test_basket", {}, hides(9999)},
               {"Fruit", "fruit", "FruitBanana", {800.0f, 0.0f, 0.0f}}});
  ASSERT_HIDE(h);
  auto* basket = h.find<FruitBasket>("basket");
  auto* fruit = h.find<ResetFruit>("fruit");
  ASSERT_NE(basket, nullptr);
  ASSERT_NE(fruit, nullptr);
  TCollisionTriangle inside, outside;
  inside.mOwner = basket;
  outside.mOwner = fruit;
  fruit->mGroundPoly = &outside;
  basket->touchActor(fruit);
  EXPECT_NE(fruit->mState, MapObjGeneral::kStateRespawnWait) << "not in the basket";
  fruit->mGroundPoly = &inside;
  basket->touchActor(fruit);
  EXPECT_EQ(fruit->mState, MapObjGeneral::kStateRespawnWait);
}

// The shared coin with every pooled coin out: the fruit goes, nothing comes out and the basket
// stays armed; the next fruit, with a coin free again, lets one out.
TEST(FruitBasket, ACoinWithNoneFreeStaysArmed) {
  HideStage h({{"FruitBasket", "basket", "test_basket", {0.0f, 200.0f, 0.0f}, hides(100)},
               {"Fruit", "fruit", "FruitBanana", {800.0f, 0.0f, 0.0f}}});
  ASSERT_HIDE(h);
  auto* basket = h.find<FruitBasket>("basket");
  auto* fruit = h.find<ResetFruit>("fruit");
  ASSERT_NE(basket, nullptr);
  ASSERT_NE(fruit, nullptr);
  ASSERT_NE(gpItemManager, nullptr);
  std::vector<Item*> taken;
  while (Item* coin = gpItemManager->appearItemOfKind(ItemManager::kCoinKind)) taken.push_back(coin);
  ASSERT_FALSE(taken.empty()) << "the pool has coins";
  basket->acceptFruit(*fruit);
  EXPECT_TRUE(basket->mArmed);
  EXPECT_EQ(fruit->mState, MapObjGeneral::kStateRespawnWait);
  taken.back()->makeObjDead();
  basket->acceptFruit(*fruit);
  EXPECT_FALSE(basket->mArmed);
  expectReleasedAt(*taken.back(), {0.0f, 200.0f, 0.0f}, "the freed coin");
  EXPECT_EQ(taken.back()->mOwner, basket);
}

// The event basket counts fruit by kind (banana, durian, papaya, pine, coconut); the red pepper
// goes uncounted but goes all the same; clearing empties every counter.
TEST(FruitBasketEvent, CountsEachFruitButThePepper) {
  HideStage h({{"FruitBasketEvent", "basket", "test_basket", {}, hides(9999)},
               {"Fruit", "banana", "FruitBanana", {800.0f, 0.0f, 0.0f}},
               {"Fruit", "durian", "FruitDurian", {800.0f, 0.0f, 300.0f}},
               {"Fruit", "coconut", "FruitCoconut", {800.0f, 0.0f, 600.0f}},
               {"Fruit", "pepper", "RedPepper", {800.0f, 0.0f, 900.0f}}});
  ASSERT_HIDE(h);
  auto* basket = h.find<FruitBasket>("basket");
  ASSERT_NE(dynamic_cast<FruitBasketEvent*>(basket), nullptr);
  for (const char* name : {"banana", "durian", "banana", "coconut", "pepper"}) {
    auto* fruit = h.find<ResetFruit>(name);
    ASSERT_NE(fruit, nullptr) << name << h.s.stage.mReport;
    basket->acceptFruit(*fruit);
    EXPECT_EQ(fruit->mState, MapObjGeneral::kStateRespawnWait) << name;
  }
  const std::uint32_t expected[] = {2, 1, 0, 0, 1};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(basket->getFruitNum(i), expected[i]) << i;
  EXPECT_EQ(basket->getFruitNum(5), 0u) << "no sixth fruit";
  basket->clearFruitNum();
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(basket->getFruitNum(i), 0u) << i;
}

// ---- Pictures ------------------------------------------------------------------------------------------------

// One drop of the stage's drop manager, delivered as message 15, flying with `velocity`.
struct Drops {
  Drops() {
    water->reset();
    water->makeCurrent();
  }
  ~Drops() {
    TModelWaterManager::sDeliveredDrop = 0;
    TModelWaterManager::forgetCurrent();
  }
  bool hit(HitActor& object, const Vec& velocity, std::uint8_t type = 0) {
    water->mCount = 1;
    water->mPos[0] = object.mPosition;
    water->mVel[0] = velocity;
    water->mType[0] = type;
    TModelWaterManager::sDeliveredDrop = 0;
    return object.receiveMessage(TModelWaterManager::waterHitActor(), TModelWaterManager::kMessageWater);
  }
  std::unique_ptr<TModelWaterManager> water = std::make_unique<TModelWaterManager>();
};

// The picture faces +z (no turn): water flying against its face washes it by a step (1.8 up for
// a plain picture, 1.8 down for the poster); water from behind changes nothing.
TEST(PictureHideObj, WaterFromBehindChangesNothing) {
  struct Case {
    const char* record;
    Vec velocity;
    float alpha;
  } cases[] = {
      {"test_picture", {0.0f, 0.0f, -10.0f}, 1.8f},
      {"test_picture", {3.0f, -2.0f, 10.0f}, 0.0f},
      {"test_picture", {10.0f, 0.0f, 0.0f}, 1.8f},  // side-on is not behind
      {"test_poster", {0.0f, 0.0f, -10.0f}, 255.0f - 1.8f},
      {"test_poster", {0.0f, 0.0f, 10.0f}, 255.0f},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.record) + " " + std::to_string(c.velocity.z);
    HideStage h({{"WaterHitPictureHideObj", "picture", c.record, {}, pictureFields(1000)}});
    ASSERT_HIDE(h);
    auto* picture = h.find<PictureHideObj>("picture");
    ASSERT_NE(picture, nullptr) << what;
    Drops drops;
    drops.hit(*picture, c.velocity);
    EXPECT_FLOAT_EQ(picture->mAlpha, c.alpha) << what;
    EXPECT_EQ(picture->mAlphaByte, static_cast<std::uint8_t>(c.alpha)) << what;
    EXPECT_TRUE(picture->mArmed) << what;
  }
}

// The colours are clamped into 0..255 as they are read; a record cut before them is refused and
// the picture stays dead.
TEST(PictureHideObj, ColoursClampedAndACutRecordRefused) {
  HideStage h({{"WaterHitPictureHideObj", "picture", "test_picture", {}, pictureFields(1000)},
               {"WaterHitPictureHideObj", "cut", "test_picture", {}, hides(1000)}});
  ASSERT_HIDE(h);
  auto* picture = h.find<PictureHideObj>("picture");
  ASSERT_NE(picture, nullptr);
  const std::uint8_t expected[3][4] = {{255, 20, 0, 255}, {1, 2, 3, 4}, {5, 6, 7, 8}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(picture->mColours[i][j], expected[i][j]) << i << "," << j;
  auto* cut = h.find<PictureHideObj>("cut");
  ASSERT_NE(cut, nullptr);
  EXPECT_TRUE(cut->isDead());
  EXPECT_NE(h.s.stage.mReport.find("(cut)"), std::string::npos) << h.s.stage.mReport;
}

// 142 front hits of 1.8 carry a plain picture past 255 (141 do not): the item comes out at the
// picture, once; the picture is done and takes no more water. A coin's expiry wakes it.
TEST(PictureHideObj, WashedPastTheEndLetsTheItemOutOnce) {
  HideStage h({{"WaterHitPictureHideObj", "picture", "test_picture", {0.0f, 100.0f, 0.0f}, pictureFields(1004)}});
  ASSERT_HIDE(h);
  auto* picture = h.find<PictureHideObj>("picture");
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->mItem, nullptr);
  MapObjBase& item = *picture->mItem;
  item.mPosition = {-500.0f, -500.0f, -500.0f};
  Drops drops;
  for (int hit = 0; hit < 141; ++hit) drops.hit(*picture, {0.0f, 0.0f, -10.0f});
  EXPECT_NE(picture->mPictureState, PictureHideObj::kStateDone);
  EXPECT_TRUE(picture->mArmed);
  EXPECT_FLOAT_EQ(item.mPosition.x, -500.0f);
  drops.hit(*picture, {0.0f, 0.0f, -10.0f});
  EXPECT_EQ(picture->mPictureState, PictureHideObj::kStateDone);
  EXPECT_FLOAT_EQ(picture->mAlpha, 255.0f);
  EXPECT_FALSE(picture->mArmed);
  expectReleasedAt(item, {0.0f, 100.0f, 0.0f}, "at the picture");
  EXPECT_NE(picture->mHitFlags & HitActor::kHitNotTarget, 0u);
  EXPECT_FALSE(drops.hit(*picture, {0.0f, 0.0f, -10.0f})) << "done: no more water";
  Sender coin(0x2000000E);
  EXPECT_TRUE(picture->receiveMessage(&coin, HideObjBase::kMsgArm));
  EXPECT_TRUE(picture->mArmed);
  EXPECT_EQ(picture->mPictureState, PictureHideObj::kStateAuto);
}

// The water that carries a picture through tells the multiplayer layer's stand-in of world event 8,
// with the picture and the hero, once.
TEST(PictureHideObj, AWashedPictureIsWorldEventEight) {
  HideStage h({{"WaterHitPictureHideObj", "picture", "test_picture", {0.0f, 100.0f, 0.0f}, pictureFields(1004)},
               {"WaterHitPictureHideObj", "poster", "test_poster", {}, pictureFields(1004)}});
  ASSERT_HIDE(h);
  auto* picture = h.find<PictureHideObj>("picture");
  auto* poster = h.find<PictureHideObj>("poster");
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(poster, nullptr);
  TRuvio& hero = h.s.stage.player({0.0f, 0.0f, 900.0f});
  standin::clearMpHookCallsForTest();
  const standin::TMpHookCalls& events = standin::mpHookCalls(standin::MpHook::kEvent);
  Drops drops;
  for (int hit = 0; hit < 141; ++hit) drops.hit(*picture, {0.0f, 0.0f, -10.0f});
  EXPECT_EQ(events.count, 0u) << "not yet through";
  for (int hit = 0; hit < 3; ++hit) drops.hit(*picture, {0.0f, 0.0f, -10.0f});
  EXPECT_EQ(events.count, 1u);
  EXPECT_EQ(events.value, 8);
  EXPECT_EQ(events.object, picture);
  EXPECT_EQ(events.hero, &hero);
  // A peer's event applied goes the same way: the layer itself holds back what it applies.
  poster->finish();
  EXPECT_EQ(events.count, 2u);
  EXPECT_EQ(events.object, poster);
  EXPECT_NE(findStandIn("mpReportEvent"), nullptr);
  standin::clearMpHookCallsForTest();
}

// finish completes a picture at once, whatever its alpha, and only once.
TEST(PictureHideObj, FinishCompletesAtOnce) {
  HideStage h({{"WaterHitPictureHideObj", "poster", "test_poster", {}, pictureFields(1004)}});
  ASSERT_HIDE(h);
  auto* poster = h.find<PictureHideObj>("poster");
  ASSERT_NE(poster, nullptr);
  EXPECT_FLOAT_EQ(poster->mAlpha, 255.0f) << "the poster fades down";
  poster->finish();
  EXPECT_EQ(poster->mPictureState, PictureHideObj::kStateDone);
  EXPECT_FLOAT_EQ(poster->mAlpha, 0.0f);
  EXPECT_FALSE(poster->mArmed);
}

// ---- The Rudoza picture ----------------------------------------------------------------------------------------

// Done, the Rudoza picture answers an actor touching it closer than 200 with sound 10453, then
// waits 60 passes and for the touch to end; a farther toucher, or any before it is done, gets
// nothing. The same record under the plain picture's class never sounds.
TEST(PictureRudoza, ACloseTouchSoundsOnceATouchAndOnceASecond) {
  for (const char* type : {"PictureRudoza", "WaterHitPictureHideObj"}) {
    SCOPED_TRACE(type);
    const bool own = std::strcmp(type, "PictureRudoza") == 0;
    HideStage h({{type, "picture", "test_rudoza", {0.0f, 100.0f, 0.0f}, pictureFields(9999)}});
    ASSERT_HIDE(h);
    auto* picture = h.find<PictureHideObj>("picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(dynamic_cast<PictureRudoza*>(picture) != nullptr, own);
    EXPECT_FLOAT_EQ(picture->mAlphaMax, 200.0f);
    h.s.stage.player({-2000.0f, 0.0f, -2000.0f});
    Sender near(0x08000001), far(0x08000001);
    near.mPosition = {0.0f, 100.0f + 199.0f, 0.0f};
    far.mPosition = {120.0f, 100.0f, 160.0f};  // 200 away
    player_sounds::Reset();
    touchPass(*picture, &near);
    EXPECT_EQ(player_sounds::Sounds(PictureRudoza::kTouchSound), 0u) << "not done yet";
    picture->finish();
    ASSERT_EQ(picture->mPictureState, PictureHideObj::kStateDone);
    // Pass by pass: who touches, and the sounds so far.
    struct Step {
      Sender* toucher;
      int passes;
      std::size_t sounds;
    } steps[] = {{&far, 3, 0},     {&near, 1, 1},    {&near, 10, 1},  {nullptr, 1, 1},
                 {&near, 1, 1},    {nullptr, 1, 1},  {nullptr, 60, 1}, {&near, 1, 2},
                 {&near, 70, 2},   {nullptr, 1, 2},  {&near, 1, 3}};
    int at = 0;
    for (const Step& s : steps) {
      for (int n = 0; n < s.passes; ++n) touchPass(*picture, s.toucher);
      at += s.passes;
      EXPECT_EQ(player_sounds::Sounds(PictureRudoza::kTouchSound), own ? s.sounds : 0u) << "after pass " << at;
    }
  }
}

// Its completion adds sound 18509 and sound 10457 to the picture's: only for the Rudoza picture's
// own kind, and only under its own class.
TEST(PictureRudoza, CompletionSoundsForItsKindOnly) {
  struct Case {
    const char* type;
    const char* record;
    bool sounds;
  } cases[] = {{"PictureRudoza", "test_rudoza", true},
               {"PictureRudoza", "test_picture", false},
               {"WaterHitPictureHideObj", "test_rudoza", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.record);
    HideStage h({{c.type, "picture", c.record, {0.0f, 100.0f, 0.0f}, pictureFields(1004)}});
    ASSERT_HIDE(h);
    auto* picture = h.find<PictureHideObj>("picture");
    ASSERT_NE(picture, nullptr);
    h.s.stage.player({-2000.0f, 0.0f, -2000.0f});
    player_sounds::Reset();
    picture->finish();
    EXPECT_EQ(picture->mPictureState, PictureHideObj::kStateDone);
    EXPECT_FALSE(picture->mArmed) << "the item came out";
    EXPECT_EQ(player_sounds::Sounds(PictureRudoza::kDoneSoundAt), c.sounds ? 1u : 0u);
    EXPECT_EQ(player_sounds::Sounds(PictureHideObj::kDoneSound), c.sounds ? 1u : 0u);
    EXPECT_EQ(player_sounds::Sounds(PictureHideObj::kPosterDoneSound), 0u);
  }
}

// ---- Twin pictures -------------------------------------------------------------------------------------------

// "ふたご落書きＡ" and "ふたご落書きＢ".
const std::string kTwinA = "\x82\xD3\x82\xBD\x82\xB2\x97\x8E\x8F\x91\x82\xAB\x82\x60";
const std::string kTwinB = "\x82\xD3\x82\xBD\x82\xB2\x97\x8E\x8F\x91\x82\xAB\x82\x61";
const std::string kCamera = "\x83\x4A\x83\x81\x83\x89";

// The A picture finds its B partner by the four bytes after its "A" part; both know each other.
// Washed clean, A's item comes out at B, flying along B's facing. A name with fewer than four
// bytes after the part has no partner, and says so.
TEST(PictureTwin, FindsItsPartnerByTheTagAndReleasesThere) {
  HideStage h({{"HideObjPictureTwin", kTwinA + "0001", "test_picture", {0.0f, 100.0f, 0.0f}, pictureFields(1004)},
               {"HideObjPictureTwin", kTwinB + "0001", "test_picture", {900.0f, 50.0f, 0.0f, 0.0f, 90.0f},
                pictureFields(9999)},
               {"HideObjPictureTwin", kTwinA + "01", "test_picture", {}, pictureFields(9999)}});
  ASSERT_HIDE(h);
  auto* a = h.find<PictureTwin>(kTwinA + "0001");
  auto* b = h.find<PictureTwin>(kTwinB + "0001");
  auto* shortName = h.find<PictureTwin>(kTwinA + "01");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(shortName, nullptr);
  EXPECT_EQ(a->mPartner, b);
  EXPECT_EQ(b->mPartner, a);
  EXPECT_EQ(shortName->mPartner, nullptr);
  EXPECT_NE(h.s.stage.mReport.find("no 4-byte tag after its first part"), std::string::npos) << h.s.stage.mReport;
  EXPECT_EQ(std::string(a->mCamera), kTwinA + "0001" + kCamera) << "24 bytes fit";
  ASSERT_NE(a->mItem, nullptr);
  MapObjBase& item = *a->mItem;
  a->finish();
  EXPECT_EQ(a->mPictureState, PictureHideObj::kStateDone);
  EXPECT_FALSE(a->mArmed);
  expectReleasedAt(item, {900.0f, 50.0f, 0.0f}, "at the partner");
  // The stored speed 100 launches at 6, along B's facing (+x after its quarter turn), 5 up.
  EXPECT_NEAR(item.mVelocity.x, 6.0f, 1e-4f);
  EXPECT_NEAR(item.mVelocity.y, 5.0f, 1e-4f);
  EXPECT_NEAR(item.mVelocity.z, 0.0f, 1e-4f);
}

// A long name's camera is cut to 24 bytes on a whole character.
TEST(PictureTwin, ALongNamesCameraIsCutOnAWholeCharacter) {
  const std::string name = kTwinA + "0001XYZ";  // 21 bytes: "カ" fits, "メ" would not
  HideStage h({{"HideObjPictureTwin", name, "test_picture", {}, pictureFields(9999)}});
  ASSERT_HIDE(h);
  auto* twin = h.find<PictureTwin>(name);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(std::string(twin->mCamera), name + kCamera.substr(0, 2));
}

// ---- Breakable boxes ------------------------------------------------------------------------------------------

// Only a hip drop breaks a box: it stops being ground at once, and the item comes out at the box on
// the pass after (no break animation to wait for), the box then gone.
TEST(WoodBox, AHipDropBreaksItAndTheItemComesOutAfter) {
  HideStage h({{"WoodBox", "box", "test_box", {0.0f, 0.0f, 0.0f}, hides(1004)}});
  ASSERT_HIDE(h);
  auto* box = h.find<WoodBox>("box");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->mItem, nullptr);
  ASSERT_TRUE(bodyIn(*box));
  h.s.stage.player({-2000.0f, 0.0f, -2000.0f});
  Sender other(0x80000001);
  for (std::uint32_t message : {0u, 2u, std::uint32_t{MapObjBase::kMsgTouch}, std::uint32_t{MapObjBase::kMsgWaterHit}})
    EXPECT_FALSE(box->receiveMessage(&other, message)) << message;
  EXPECT_TRUE(bodyIn(*box));
  EXPECT_TRUE(box->receiveMessage(&other, BreakableHideBlock::kMsgHipDrop));
  EXPECT_EQ(box->mState, BreakableHideBlock::kStateBreaking);
  EXPECT_FALSE(bodyIn(*box));
  EXPECT_TRUE(box->mArmed);
  Stage::moves(*box, 1);
  EXPECT_TRUE(box->isDead());
  EXPECT_FALSE(box->mArmed);
  expectReleasedAt(*box->mItem, {0.0f, 0.0f, 0.0f}, "at the box");
}

// Breaking a box breaks the other boxes the hero stands on (his feet reach 50 each way); a box
// beyond his feet, or one under him lower than 10, stays.
TEST(WoodBox, BreakingOneBreaksTheOthersUnderTheHero) {
  HideStage h({{"WoodBox", "a", "test_box", {0.0f, 0.0f, 0.0f}, hides(9999)},
               {"WoodBox", "b", "test_box", {100.0f, 0.0f, 0.0f}, hides(9999)},
               {"WoodBox", "far", "test_box", {300.0f, 0.0f, 0.0f}, hides(9999)},
               {"WoodBox", "low", "test_box", {0.0f, -20.0f, 100.0f}, hides(9999)}});
  ASSERT_HIDE(h);
  auto* a = h.find<WoodBox>("a");
  auto* b = h.find<WoodBox>("b");
  auto* far = h.find<WoodBox>("far");
  auto* low = h.find<WoodBox>("low");
  ASSERT_TRUE(a != nullptr && b != nullptr && far != nullptr && low != nullptr);
  h.s.stage.player({50.0f, 120.0f, 40.0f});
  Sender hero(0x80000001);
  EXPECT_TRUE(a->receiveMessage(&hero, BreakableHideBlock::kMsgHipDrop));
  EXPECT_EQ(a->mState, BreakableHideBlock::kStateBreaking);
  EXPECT_EQ(b->mState, BreakableHideBlock::kStateBreaking) << "under the hero's other foot";
  EXPECT_EQ(far->mState, MapObjBase::kStateAppeared);
  EXPECT_EQ(low->mState, MapObjBase::kStateAppeared) << "20 below his feet";
}

}  // namespace hide_objects_test
