// The item-hiding base and the water-turned object over synthetic scenes through the game's
// factory, the merry-go-round pole with a rider, the hit forwarder, and launching an item out of
// an object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "MapObj/BrzWeathercock.h"
#include "MapObj/Coin.h"
#include "MapObj/HideObjBase.h"
#include "MapObj/HitForwarder.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/MapObjUtil.h"
#include "MapObj/MerryPole.h"
#include "MapObj/Shine.h"
#include "Map/MapCollision.h"
#include "Strategic/AnmModel.h"
#include "System/Application.h"
#include "System/FlagStore.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zcore/ZCOHeap.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace hide_obj_test {

using namespace mapobj_test;

// The record of the water-turned object in the built-in table.
constexpr char kWeathercock[] = "dptWeathercock";
constexpr std::uint32_t kBanana = 1000, kCoconut = 1004;

struct Hide {
  std::uint32_t code = kBanana;
  float speed = 100.0f;  // stored; the object launches at × 0.06
  float up = 5.0f;
  std::int32_t time = 0;
  std::vector<std::uint8_t> derived() const { return kvr::fixtures::hide_obj_params(code, speed, up, time); }
};

// The item manager's files: the pooled coins' model.
const std::string kCharacterName = "hide test files";

// The stage helper's map (released items land on its floor) with the objects' manager and group,
// the item manager with its pooled coins, and one water-turned object from a scene record; `extra`
// blocks are loaded beside it (a shine the object hides, for one).
struct CockStage {
  explicit CockStage(const std::vector<std::uint8_t>& derived, const Vec& at = {0.0f, 0.0f, 0.0f}, float yaw = 0.0f,
                     const std::string& name = "cock", std::vector<SceneBlock> extra = {})
      : stage(true) {
    kvr::fixtures::ArchiveBuilder builder("hidetest");
    builder.addFile(0, "coin.bmd",
                    kvr::fixtures::model::model_file(
                        kvr::fixtures::model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
    files = std::make_unique<Mounted>(builder);
    SceneBlock character("ObjChara", kCharacterName);
    character.str("/hidetest");
    SceneBlock items("ItemManager", mapobj_names::kItemManager);
    items.str(kCharacterName).u32(64).f32(3000.0f).f32(500.0f);
    kvr::fixtures::MapObjRecord r;
    r.type = "BrzWeathercock";
    r.name = name;
    r.objName = kWeathercock;
    r.place = {at.x, at.y, at.z};
    r.place.ry = yaw;
    r.extra = derived;
    SceneBlock root("GroupObj", "root");
    root.child(character)
        .child(managerBlock("MapObjManager", kTerrainManager, 16, 3000.0f, 500.0f))
        .child(items)
        .child(SceneBlock("GroupObj", kObjectGroup).childCount(0))
        .child(SceneBlock("GroupObj", mapobj_names::kItemGroup).childCount(0));
    for (SceneBlock& b : extra) root.child(std::move(b));
    root.child(kvr::fixtures::map_obj_block(r));
    loaded = files->ok() && stage.load(root) != nullptr;
    cock = stage.find<BrzWeathercock>(name);
  }
  // Pooled coins out of the manager's pool: every one when `n` is left out.
  static std::vector<Item*> takeCoins(std::uint32_t n = ItemManager::kPooledCoins) {
    std::vector<Item*> taken;
    for (std::uint32_t i = 0; i < n; ++i)
      if (Item* coin = gpItemManager->appearItemOfKind(ItemManager::kCoinKind)) taken.push_back(coin);
    return taken;
  }
  std::unique_ptr<Mounted> files;
  Stage stage;
  bool loaded = false;
  BrzWeathercock* cock = nullptr;
};

#define ASSERT_COCK(s)                          \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;   \
  ASSERT_TRUE((s).stage.mapReady());              \
  ASSERT_NE((s).cock, nullptr) << (s).stage.mReport

// An actor of a given kind that sends messages.
struct Sender : HitActor {
  explicit Sender(std::uint32_t kind) : HitActor("sender") { mActorKind = kind; }
};

Vec expectedLaunch(float yawDegrees, float speed, float up) {
  const float r = yawDegrees * 0.017453292f;
  return {std::sin(r) * speed, up, std::cos(r) * speed};
}

void expectVecNear(const Vec& actual, const Vec& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// ---- Item-hiding base ------------------------------------------------------------------------------

// The scene record's hide parameters and the item their code makes; a code that matches nothing
// hides nothing, and nothing is armed to come out.
TEST(HideObjBase, ReadsItsParametersAndMakesTheItemOfItsCode) {
  struct Case {
    Hide hide;
    float speed, up;
    std::int32_t time;
    std::uint32_t itemKind;  // 0: no item
  };
  const Case cases[] = {
      {{kBanana, 100.0f, 5.0f, 3}, 6.0f, 5.0f, 30, 0x40000394},
      {{kCoconut, 50.0f, -1.0f, 0}, 3.0f, 20.0f, 1200, 0x40000390},
      {{2001, 0.0f, 0.0f, -4}, 0.0f, 0.0f, 1200, 0x20000005},
      {{7, 10.0f, 1.0f, 1}, 0.6f, 1.0f, 10, 0x20000010},
      {{999, 10.0f, 1.0f, 1}, 0.6f, 1.0f, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hide.code);
    CockStage s(c.hide.derived());
    ASSERT_COCK(s);
    EXPECT_FALSE(s.cock->isDead());
    EXPECT_EQ(s.cock->mItemCode, c.hide.code);
    EXPECT_FLOAT_EQ(s.cock->mLaunchSpeed, c.speed);
    EXPECT_FLOAT_EQ(s.cock->mUpSpeed, c.up);
    EXPECT_EQ(s.cock->mItemTime, c.time);
    EXPECT_TRUE(s.cock->mArmed);
    EXPECT_EQ(s.cock->mShineCamera, nullptr);
    if (c.itemKind == 0) {
      EXPECT_EQ(s.cock->mItem, nullptr);
      EXPECT_FALSE(s.cock->mReleaseArmed);
      continue;
    }
    ASSERT_NE(s.cock->mItem, nullptr);
    EXPECT_EQ(s.cock->mItem->mActorKind, c.itemKind);
    EXPECT_TRUE(s.cock->mReleaseArmed);
    if (c.hide.code <= 49) {
      EXPECT_EQ(s.cock->mItem->mObjIndex, c.hide.code) << "the blue coin's number";
    }
  }
}

// A record cut inside its hide parameters leaves the object dead, said under its name.
TEST(HideObjBase, ARecordEndingInsideItsParametersIsRefused) {
  std::vector<std::uint8_t> cut = Hide{}.derived();
  cut.resize(15);
  CockStage s(cut);
  ASSERT_COCK(s);
  EXPECT_TRUE(s.cock->mRecordRefused);
  EXPECT_TRUE(s.cock->isDead());
  EXPECT_EQ(s.cock->mItem, nullptr) << "no item is made for a refused record";
  EXPECT_NE(s.stage.mReport.find("dptWeathercock (cock)"), std::string::npos) << s.stage.mReport;
}

// Launch speeds that are not numbers are refused by name as a cut record is: the item would fly
// to nowhere.
TEST(HideObjBase, ALaunchSpeedThatIsNotANumberIsRefused) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  for (const Hide& h : {Hide{100, nan, 5.0f, 0}, Hide{100, 100.0f, nan, 0}, Hide{100, -inf, 5.0f, 0},
                        Hide{100, 100.0f, inf, 0}}) {
    SCOPED_TRACE(std::to_string(h.speed) + " " + std::to_string(h.up));
    CockStage s(h.derived());
    ASSERT_COCK(s);
    EXPECT_TRUE(s.cock->mRecordRefused);
    EXPECT_TRUE(s.cock->isDead());
    EXPECT_EQ(s.cock->mItem, nullptr);
    EXPECT_NE(s.stage.mReport.find("dptWeathercock (cock): the scene record has a launch speed that is not a number"),
              std::string::npos)
        << s.stage.mReport;
  }
}

// The flag store of the test program, cleared before and after.
struct Flags {
  Flags() {
    if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
    TFlagStore::instance()->resetAll();
  }
  ~Flags() { TFlagStore::instance()->resetAll(); }
};

// A blue coin already collected in this area stays where it is: the object is disarmed and full
// speed lets nothing out. Another number of the same area, or the same number of another area,
// is let out.
TEST(HideObjBase, ABlueCoinAlreadyCollectedIsNotReleased) {
  Flags flags;
  gApplication.mCurArea = 2;
  TFlagStore::instance()->setBlueCoin(2, 7);
  TFlagStore::instance()->setBlueCoin(3, 8);
  struct Case {
    std::uint32_t code;
    bool released;
  };
  for (const Case& c : {Case{7, false}, Case{8, true}, Case{9, true}}) {
    SCOPED_TRACE(c.code);
    CockStage s(Hide{c.code, 100.0f, 5.0f, 0}.derived(), {0.0f, 100.0f, 0.0f});
    ASSERT_COCK(s);
    ASSERT_NE(s.cock->mItem, nullptr);
    EXPECT_EQ(s.cock->mArmed, c.released);
    EXPECT_EQ(s.cock->mReleaseArmed, c.released);
    Sender water(0x80000001);
    s.cock->mItem->mPosition = {-500.0f, -500.0f, -500.0f};
    for (int hit = 0; hit < 21; ++hit) s.cock->receiveMessage(&water, MapObjBase::kMsgWaterHit);
    EXPECT_EQ(s.cock->mItem->mPosition.y == 300.0f, c.released) << s.cock->mItem->mPosition.y;
  }
}

// A hidden shine is the scene's "シャイン（name）"; it gets the demo camera "シャイン（name）カメラ".
// Its release moves it to the object, not raised and not launched, and asks the director for its
// appearance demo under that camera.
TEST(HideObjBase, AHiddenShineGetsItsCameraAndAppearsAtTheObject) {
  const std::string shineName = "\x83\x56\x83\x83\x83\x43\x83\x93\x81\x69" "cock" "\x81\x6A";
  const std::string cameraName = shineName + "\x83\x4A\x83\x81\x83\x89";
  // Made first: a director forgets the stage objects of an earlier stage.
  const auto director = std::make_unique<TRuvDirector>();
  kvr::fixtures::MapObjRecord record;
  record.type = "Shine";
  record.name = shineName;
  record.objName = "shine";
  record.place = {900.0f, 10.0f, 900.0f};
  record.extra = kvr::fixtures::shine_fields("hidden", -1, 0);
  std::vector<SceneBlock> extra;
  extra.push_back(managerBlock("MapObjBaseManager", mapobj_names::kShineManager, 8, 3000.0f, 500.0f));
  extra.push_back(kvr::fixtures::map_obj_block(record));
  ::testing::internal::CaptureStderr();  // the shine's model is missing, and said so
  CockStage s(Hide{777, 100.0f, 5.0f, 0}.derived(), {10.0f, 20.0f, 30.0f}, 0.0f, "cock", std::move(extra));
  ::testing::internal::GetCapturedStderr();
  ASSERT_COCK(s);
  auto* shine = s.stage.find<Shine>(shineName);
  ASSERT_NE(shine, nullptr) << s.stage.mReport;
  ASSERT_EQ(s.cock->mItem, static_cast<MapObjBase*>(shine));
  ASSERT_NE(s.cock->mShineCamera, nullptr);
  EXPECT_EQ(std::string(s.cock->mShineCamera), cameraName);
  shine->mLiveFlag &= ~TLiveActor::LIVE_NO_GROUND_CHECK;
  ASSERT_FALSE(director->demoQueued());
  s.cock->releaseWithOffset(100.0f);
  EXPECT_FALSE(s.cock->mArmed);
  expectVecNear(shine->mPosition, {10.0f, 20.0f, 30.0f}, "at the object, not raised");
  expectVecNear(shine->mVelocity, {0.0f, 0.0f, 0.0f}, "not launched");
  EXPECT_NE(shine->mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  ASSERT_TRUE(director->demoQueued());
  const TRuvDirector::DemoRecord& demo = director->mRing[director->mRingRead];
  EXPECT_EQ(std::string(demo.name), cameraName);
  EXPECT_EQ(demo.context, shine);
}

// The release flies out of the raised point along the object's facing at its speeds, once; a
// coin's message 5 arms the base again, other senders' do not.
TEST(HideObjBase, ReleaseLaunchesTheItemOnceAlongTheFacing) {
  CockStage s(Hide{kBanana, 100.0f, 5.0f, 0}.derived(), {100.0f, 50.0f, -20.0f}, 90.0f);
  ASSERT_COCK(s);
  MapObjBase* item = s.cock->mItem;
  ASSERT_NE(item, nullptr);
  HideObjBase& base = *s.cock;
  base.releaseWithOffset(50.0f);
  EXPECT_FALSE(base.mArmed);
  EXPECT_FALSE(item->isDead());
  expectVecNear(item->mPosition, {100.0f, 100.0f, -20.0f}, "raised by the offset");
  expectVecNear(item->mVelocity, expectedLaunch(90.0f, 6.0f, 5.0f), "facing +x");
  item->mPosition = {0.0f, 0.0f, 0.0f};
  base.releaseWithOffset(50.0f);
  expectVecNear(item->mPosition, {0.0f, 0.0f, 0.0f}, "disarmed: nothing more comes out");

  Sender other(0x40000001), coin(0x2000000F);
  base.HideObjBase::receiveMessage(&other, HideObjBase::kMsgArm);
  EXPECT_FALSE(base.mArmed);
  base.HideObjBase::receiveMessage(&coin, HideObjBase::kMsgArm);
  EXPECT_TRUE(base.mArmed);
  base.releaseAt({1.0f, 2.0f, 3.0f});
  expectVecNear(item->mPosition, {1.0f, 2.0f, 3.0f}, "armed again");
}

// The shared invisible coin (code 100) is let out as a free pooled coin, launched like any item;
// the coin remembers the object, and when its life runs out unpicked its message 5 arms the
// water-turned object again.
TEST(HideObjBase, TheInvisibleCoinIsLetOutAsAPooledCoinThatArmsTheObjectWhenItExpires) {
  CockStage s(Hide{100, 100.0f, 5.0f, 0}.derived(), {0.0f, 10.0f, 0.0f});
  ASSERT_COCK(s);
  ASSERT_NE(gpItemManager, nullptr);
  ASSERT_EQ(s.cock->mItem, static_cast<MapObjBase*>(gpItemManager->mEmptyCoin));
  Item* next = gpItemManager->findFreeItemOfKind(ItemManager::kCoinKind);
  ASSERT_NE(next, nullptr) << "the pool's coins have their model";
  Sender water(0x80000001);
  for (int hit = 0; hit < 21; ++hit) s.cock->receiveMessage(&water, MapObjBase::kMsgWaterHit);
  EXPECT_FALSE(s.cock->mReleaseArmed);
  EXPECT_FALSE(next->isDead());
  expectVecNear(next->mPosition, {0.0f, 210.0f, 0.0f}, "200 above the object");
  expectVecNear(next->mVelocity, expectedLaunch(0.0f, 6.0f, 5.0f), "facing +z");
  EXPECT_EQ(next->mOwner, s.cock);
  // Untouchable for its appear delay, then its limited life; then it tells its owner.
  int passes = 0;
  while (!next->isDead() && passes < 2000) {
    ASSERT_FALSE(s.cock->mReleaseArmed) << "armed while the coin is still out, pass " << passes;
    Stage::moves(*next, 1);
    ++passes;
  }
  EXPECT_TRUE(next->isDead());
  // Its appear delay and life, and the pass that finds the life over: expired, not collected.
  EXPECT_GE(passes, Item::kAppearDelay + Item::kLifeTime);
  EXPECT_LE(passes, Item::kAppearDelay + Item::kLifeTime + 1);
  EXPECT_TRUE(s.cock->mReleaseArmed) << "armed again by the coin";
}

// With every pooled coin out, the invisible coin's code lets nothing out, and both the base and
// the water-turned object stay armed.
TEST(HideObjBase, ACoinCodeWithNoFreeCoinReleasesNothingAndStaysArmed) {
  CockStage s(Hide{100, 100.0f, 5.0f, 0}.derived());
  ASSERT_COCK(s);
  ASSERT_NE(gpItemManager, nullptr);
  const std::vector<Item*> out = CockStage::takeCoins();
  ASSERT_EQ(out.size(), ItemManager::kPooledCoins);
  for (Item* coin : out) coin->mPosition = {-500.0f, -500.0f, -500.0f};
  ASSERT_EQ(gpItemManager->findFreeItemOfKind(ItemManager::kCoinKind), nullptr);
  Sender water(0x80000001);
  for (int hit = 0; hit < 25; ++hit) s.cock->receiveMessage(&water, MapObjBase::kMsgWaterHit);
  EXPECT_TRUE(s.cock->mReleaseArmed);
  s.cock->releaseWithOffset(50.0f);
  EXPECT_TRUE(s.cock->mArmed);
  for (Item* coin : out) EXPECT_FLOAT_EQ(coin->mPosition.x, -500.0f) << "no coin was moved";
  // One coin back in the pool: the next hit lets it out.
  out[3]->kill();
  s.cock->receiveMessage(&water, MapObjBase::kMsgWaterHit);
  EXPECT_FALSE(s.cock->mReleaseArmed);
  EXPECT_FLOAT_EQ(out[3]->mPosition.y, 200.0f);
}

// ---- Water-turned object -----------------------------------------------------------------------------

// From rest, each water hit adds 0.5 until full speed (10 a pass, the 20th hit); the 21st lets
// the item out 200 above the object, later ones do not. Every hit is taken.
TEST(BrzWeathercock, TwentyHitsReachFullSpeedAndTheNextReleasesOnce) {
  CockStage s(Hide{kBanana, 100.0f, 5.0f, 0}.derived(), {0.0f, 10.0f, 0.0f});
  ASSERT_COCK(s);
  BrzWeathercock& cock = *s.cock;
  EXPECT_EQ(cock.mSpinAxis, BrzWeathercock::kAxisY);
  EXPECT_FLOAT_EQ(cock.mSpinSpeed, 0.0f);
  MapObjBase* item = cock.mItem;
  ASSERT_NE(item, nullptr);
  const Vec away = {-500.0f, -500.0f, -500.0f};
  item->mPosition = away;
  Sender water(0x80000001);
  for (int hit = 1; hit <= 20; ++hit) {
    EXPECT_TRUE(cock.receiveMessage(&water, MapObjBase::kMsgWaterHit)) << hit;
    EXPECT_FLOAT_EQ(cock.mSpinSpeed, 0.5f * static_cast<float>(hit)) << hit;
    EXPECT_FLOAT_EQ(item->mPosition.x, away.x) << "no release below full speed, hit " << hit;
  }
  EXPECT_TRUE(cock.receiveMessage(&water, MapObjBase::kMsgWaterHit));
  EXPECT_FLOAT_EQ(cock.mSpinSpeed, 10.0f);
  EXPECT_FALSE(cock.mReleaseArmed);
  expectVecNear(item->mPosition, {0.0f, 210.0f, 0.0f}, "200 above the object");
  expectVecNear(item->mVelocity, expectedLaunch(0.0f, 6.0f, 5.0f), "facing +z");
  item->mPosition = away;
  for (int hit = 22; hit <= 30; ++hit) EXPECT_TRUE(cock.receiveMessage(&water, MapObjBase::kMsgWaterHit));
  EXPECT_FLOAT_EQ(item->mPosition.x, away.x) << "released once";
}

// Left alone at full speed it turns by its speed each pass, slows by 0.01 a pass and stops
// instead of turning back; its rotation about y is the turned angle plus the placed one.
TEST(BrzWeathercock, WithoutHitsItSlowsByTheBrakeAndStops) {
  CockStage s(Hide{}.derived(), {0.0f, 0.0f, 0.0f}, 30.0f);
  ASSERT_COCK(s);
  BrzWeathercock& cock = *s.cock;
  Sender water(0x80000001);
  for (int hit = 0; hit < 20; ++hit) cock.receiveMessage(&water, MapObjBase::kMsgWaterHit);
  int passes = 0;
  float expectedAngle = 0.0f;
  while (cock.mSpinSpeed != 0.0f && passes < 2000) {
    const float before = cock.mSpinSpeed;
    expectedAngle = std::fmod(expectedAngle + before, 360.0f);
    Stage::moves(cock, 1);
    ++passes;
    ASSERT_GE(cock.mSpinSpeed, 0.0f) << "pass " << passes;
    if (cock.mSpinSpeed != 0.0f) {
      ASSERT_NEAR(before - cock.mSpinSpeed, 0.01f, 1e-4f) << "pass " << passes;
    } else {
      EXPECT_LT(before, 0.02f) << "it stops only where the next step would turn it back";
    }
    ASSERT_NEAR(cock.mSpinAngle, expectedAngle, 0.05f) << "pass " << passes;
    ASSERT_GE(cock.mSpinAngle, 0.0f);
    ASSERT_LT(cock.mSpinAngle, 360.0f);
    ASSERT_NEAR(cock.mRotation.y, std::fmod(cock.mSpinAngle + 30.0f, 360.0f), 1e-3f) << "pass " << passes;
  }
  EXPECT_GE(passes, 999);
  EXPECT_LE(passes, 1000);
  // 10 + 9.99 + ... + 0.01 = 5005 degrees: not a half turn (the flag's rest, below).
  const float rest = cock.mSpinAngle;
  EXPECT_NEAR(rest, 325.0f, 1.0f);
  Stage::moves(cock, 50);
  EXPECT_FLOAT_EQ(cock.mSpinAngle, rest) << "at rest it stays";
  EXPECT_FLOAT_EQ(cock.mSpinSpeed, 0.0f);
}

// With the record flag 0x10000 it always comes to rest at a half turn (the angle cut to an
// integer 0 or 180), whatever speed it had.
TEST(BrzWeathercock, TheHalfTurnFlagRestsItAt0Or180) {
  for (const int hits : {1, 3, 7, 13, 20}) {
    SCOPED_TRACE(hits);
    CockStage s(Hide{}.derived());
    ASSERT_COCK(s);
    BrzWeathercock& cock = *s.cock;
    cock.mMapObjFlags |= BrzWeathercock::kFlagRestHalfTurns;
    Sender water(0x80000001);
    for (int hit = 0; hit < hits; ++hit) cock.receiveMessage(&water, MapObjBase::kMsgWaterHit);
    int passes = 0;
    while (cock.mSpinSpeed != 0.0f && passes < 200000) {
      Stage::moves(cock, 1);
      ++passes;
      ASSERT_GT(cock.mSpinSpeed, 0.0f - 1e-9f) << "pass " << passes;
    }
    ASSERT_EQ(cock.mSpinSpeed, 0.0f) << "still turning after " << passes;
    const int whole = static_cast<int>(cock.mSpinAngle);
    EXPECT_TRUE(whole == 0 || whole == 180) << cock.mSpinAngle;
  }
}

// After a release, message 5 from a coin (its life ran out) arms it again and is taken; from any
// other sender it is not.
TEST(BrzWeathercock, ACoinsMessage5ArmsItAgain) {
  CockStage s(Hide{}.derived());
  ASSERT_COCK(s);
  BrzWeathercock& cock = *s.cock;
  MapObjBase* item = cock.mItem;
  ASSERT_NE(item, nullptr);
  Sender water(0x80000001);
  for (int hit = 0; hit < 21; ++hit) cock.receiveMessage(&water, MapObjBase::kMsgWaterHit);
  ASSERT_FALSE(cock.mReleaseArmed);
  struct Case {
    std::uint32_t kind;
    bool arms;
  };
  for (const Case& c : {Case{0x40000001, false}, Case{0x80000001, false}, Case{0x20000011, false},
                        Case{0x2000000E, true}, Case{0x20000010, true}}) {
    SCOPED_TRACE(c.kind);
    cock.mReleaseArmed = false;
    Sender sender(c.kind);
    EXPECT_EQ(cock.receiveMessage(&sender, HideObjBase::kMsgArm), c.arms);
    EXPECT_EQ(cock.mReleaseArmed, c.arms);
  }
  item->mPosition = {-500.0f, -500.0f, -500.0f};
  cock.receiveMessage(&water, MapObjBase::kMsgWaterHit);
  EXPECT_FLOAT_EQ(item->mPosition.y, 200.0f) << "let out again";
}

// The model's base matrix after a pass: the placed yaw, then the turn about the spin axis (the
// y axis alone for a turn about y), at the position.
TEST(BrzWeathercock, TheModelTurnsAboutItsAxisAfterItsYaw) {
  struct Case {
    std::int32_t axis;
    float yaw;
  };
  const Case cases[] = {{BrzWeathercock::kAxisX, 30.0f}, {BrzWeathercock::kAxisZ, 30.0f},
                        {BrzWeathercock::kAxisZ, 0.0f},  {BrzWeathercock::kAxisY, 30.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis << ", yaw " << c.yaw);
    CockStage s(Hide{}.derived(), {10.0f, 20.0f, 30.0f}, c.yaw);
    ASSERT_COCK(s);
    BrzWeathercock& cock = *s.cock;
    Z3DModelInstance instance;
    TAnmModel model(nullptr);
    model.setModel(&instance, 0);
    cock.mAnmModel = &model;
    cock.mSpinAxis = c.axis;
    cock.mSpinBrake = 0.0f;
    cock.mSpinSpeed = 40.0f;
    Stage::moves(cock, 1);
    cock.mAnmModel = nullptr;
    // Rows of RotY(yaw) × RotA(40) worked out in double precision.
    const double d = 3.14159265358979 / 180.0;
    const double cy = std::cos(c.yaw * d), sy = std::sin(c.yaw * d), ca = std::cos(40.0 * d), sa = std::sin(40.0 * d);
    double e[3][3];
    if (c.axis == BrzWeathercock::kAxisX) {
      const double r[3][3] = {{cy, sy * sa, sy * ca}, {0, ca, -sa}, {-sy, cy * sa, cy * ca}};
      std::memcpy(e, r, sizeof e);
    } else if (c.axis == BrzWeathercock::kAxisZ) {
      const double r[3][3] = {{cy * ca, -cy * sa, sy}, {sa, ca, 0}, {-sy * ca, sy * sa, cy}};
      std::memcpy(e, r, sizeof e);
    } else {
      const double y = (c.yaw + 40.0) * d;
      const double r[3][3] = {{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}};
      std::memcpy(e, r, sizeof e);
    }
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col)
        EXPECT_NEAR(instance.mBaseMatrix[row][col], e[row][col], 3e-3) << row << "," << col;
    EXPECT_FLOAT_EQ(instance.mBaseMatrix[0][3], 10.0f);
    EXPECT_FLOAT_EQ(instance.mBaseMatrix[1][3], 20.0f);
    EXPECT_FLOAT_EQ(instance.mBaseMatrix[2][3], 30.0f);
  }
}

// ---- Merry-go-round pole and hit forwarder ---------------------------------------------------------

// Made by name at run time as its own class; its take matrix is mPoleMtx (identity when made),
// and a rider standing on it follows that matrix, not the pole's own placement.
TEST(MerryPole, ARiderFollowsThePoleMatrix) {
  Stage stage(false);
  MapObjBase* made = makeMapObjByName("merry_pole", {500.0f, 0.0f, 0.0f}, {0.0f, 45.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  auto* pole = dynamic_cast<MerryPole*>(made);
  ASSERT_NE(pole, nullptr);
  EXPECT_EQ(pole->getTakeMtx(), static_cast<const float(*)[4]>(pole->mPoleMtx));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(pole->mPoleMtx[r][c], r == c ? 1.0f : 0.0f);

  TCollisionTriangle ground;
  ground.mOwner = pole;
  TLiveActor rider("rider");
  rider.mGroundPoly = &ground;
  rider.mLiveFlag &= ~TLiveActor::LIVE_AIRBORNE;
  rider.mPosition = {100.0f, 0.0f, 0.0f};
  rider.updateRide();  // gets on: the place in the pole's matrix
  ASSERT_EQ(rider.mRideActor, pole);
  // A quarter turn about y, then 50 along z: (100, 0, 0) goes to (0, 0, −50).
  MTXMakeRotationSinCos(pole->mPoleMtx, 'y', 1.0f, 0.0f);
  pole->mPoleMtx[2][3] = 50.0f;
  rider.mFrameMove = {0.0f, 0.0f, 0.0f};
  rider.updateRide();
  expectVecNear(rider.mFrameMove, {-100.0f, 0.0f, -50.0f}, "moved with mPoleMtx");
  delete made;
}

struct Owner : HitActor {
  Owner() : HitActor("owner") {}
  bool receiveMessage(HitActor* s, std::uint32_t m) override {
    sender = s;
    message = m;
    return m != 11;
  }
  HitActor* sender = nullptr;
  std::uint32_t message = 0;
};

// Every message goes to the owner with the same sender, and the owner's answer comes back; a
// forwarder without an owner takes nothing.
TEST(HitForwarder, PassesMessagesToItsOwnerAndWithoutOneTakesNothing) {
  HitForwarder forwarder("forwarder");
  EXPECT_EQ(forwarder.objectKind(), TNameRef::kKindActor);
  Sender player(0x80000001);
  for (const std::uint32_t m : {1u, 11u, 14u, 15u}) EXPECT_FALSE(forwarder.receiveMessage(&player, m)) << m;
  Owner owner;
  forwarder.mOwner = &owner;
  struct Case {
    std::uint32_t message;
    bool taken;
  };
  for (const Case& c : {Case{1, true}, Case{11, false}, Case{14, true}, Case{15, true}}) {
    owner.sender = nullptr;
    EXPECT_EQ(forwarder.receiveMessage(&player, c.message), c.taken) << c.message;
    EXPECT_EQ(owner.sender, &player) << c.message;
    EXPECT_EQ(owner.message, c.message);
  }
}

// ---- Launching an item -------------------------------------------------------------------------------

// Out of an object without a model, along the third column of its rotation: facing +z with speed
// 10 and upward speed 5 the item flies at (0, 5, 10) from the raised position, appeared and free
// to fall.
TEST(MapObjUtil, LaunchItemFromFliesAlongTheObjectsFacing) {
  struct Case {
    Vec rotation;
    Vec velocity;
  };
  const Case cases[] = {{{0.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 10.0f}},
                        {{0.0f, 90.0f, 0.0f}, {10.0f, 5.0f, 0.0f}},
                        {{0.0f, 180.0f, 0.0f}, {0.0f, 5.0f, -10.0f}},
                        {{-90.0f, 0.0f, 0.0f}, {0.0f, 15.0f, 0.0f}}};
  Stage stage(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation.y);
    MapObjBase launcher("launcher");
    launcher.mPosition = {10.0f, 20.0f, 30.0f};
    launcher.mRotation = c.rotation;
    MapObjBase item("item");
    item.initMapObjWithName("no_data");
    item.makeObjDead();
    item.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
    launchItemFrom(launcher, item, 40.0f, 10.0f, 5.0f);
    expectVecNear(item.mVelocity, c.velocity, "speed");
    expectVecNear(item.mPosition, {10.0f, 60.0f, 30.0f}, "start");
    EXPECT_FALSE(item.isDead());
    EXPECT_EQ(item.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  }
}

}  // namespace hide_obj_test
