// The panel objects: the slot machines' drum choice, ticks, neon and clearing; the item machine's
// target draw, its stop prediction and its payouts (a ghost through the conductor, coins through
// the item manager of a synthetic stage, the losing sound); the panel gate's tiles, kick direction
// and opening; the closet's doors. Sounds through the real sound object; built once per behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/EnemyManager.h"
#include "Enemy/GenericEnemy.h"
#include "Enemy/Telesa.h"
#include "MapObj/Coin.h"
#include "MapObj/Item.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/RotatingPanel.h"
#include "StandIn/StandIns.h"
#include "System/Application.h"
#include "Strategic/MathHelpers.h"
#include "System/FlagStore.h"
#include "Z3D/Z3DJointCalc.h"
#include "Z3D/Z3DModel.h"
#include "Zcore/ZCOHeap.h"
#include "port/game_rand.h"
#include "port/region.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace rotating_panel_test {

using mapobj_test::SceneBlock;
using mapobj_test::Stage;
namespace fx = kvr::fixtures;
namespace names = mapobj_names;

bool japanese() { return port::game_behaviour() == port::kBehaviourJapan; }

// Test records of the machines, the gate and the closet: damage radius 300 and height 200, so a
// drum's width is 100, a tile's 75 by 50 and a door's 75.
constexpr MapObjHitSize kPanelSize[] = {{300.0f, 200.0f, 300.0f, 200.0f}};
constexpr MapObjHitInfo kPanelHit = {1, 0x80000000u, 0.0f, kPanelSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData panelRecord(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = nullptr, .groupName = nullptr, .anim = &kNoModel,
          .hit = &kPanelHit};
}
constexpr MapObjData kSlotRecord = panelRecord("srotdram", 0x4000019B);
constexpr MapObjData kItemSlotRecord = panelRecord("itemsrotdram", 0x4000019B);
constexpr MapObjData kGateRecord = panelRecord("pazul", 0x4000019C);
constexpr MapObjData kClosetRecord = panelRecord("Closet", 0x4000019F);
constexpr MapObjHitSize kCoinSize[] = {{70.0f, 100.0f, 70.0f, 100.0f}};
constexpr MapObjHitInfo kCoinHit = {1, 0x80000000u, 0.0f, kCoinSize};

class RecordTable {
public:
  RecordTable() {
    mRecords = {&kSlotRecord, &kItemSlotRecord, &kGateRecord, &kClosetRecord};
    for (const MapObjData* const* at = builtInMapObjTable(); (*at)->actorKind != 0; ++at) mRecords.push_back(*at);
    mRecords.push_back(nullptr);
    setMapObjDataTable(mRecords.data());
  }
  ~RecordTable() { setMapObjDataTable(nullptr); }

private:
  std::vector<const MapObjData*> mRecords;
};

// A panel object set up from its test record, outside any scene.
template <class T>
struct Made {
  explicit Made(const char* record, Vec at = {0.0f, 0.0f, 0.0f}, float rotY = 0.0f) : object("panel") {
    object.mPosition = at;
    object.mRotation = {0.0f, rotY, 0.0f};
    ::testing::internal::CaptureStdout();
    object.initMapObjWithName(record);
    object.makeObjAppeared();
    ::testing::internal::GetCapturedStdout();
  }
  RecordTable table;
  T object;
};

HitActor& playerAt(const Vec& at) {
  static HitActor player("player");
  player.mActorKind = 0x80000000u;
  player.mPosition = at;
  return player;
}

void frames(MapObjBase& object, int n) {
  for (int i = 0; i < n; ++i) object.control();
}

// ---- Slot drum ------------------------------------------------------------------------------------

TEST(SlotDrum, InitialisesTheFamilysConstants) {
  struct Case {
    const char* what;
    std::unique_ptr<RotatingPanelObj> object;
    const char* record;
    std::int32_t count;
    float bodyOffset, kick, maxSpeed, brake, slow, firstAngle, lastAngle;
  };
  Case cases[] = {
      {"slot drum", std::make_unique<SlotDrum>("a"), "srotdram", 3, 400.0f, 2.0f, 10.0f, 0.1f, 0.5f, 90.0f, 270.0f},
      {"gate", std::make_unique<CasinoPanelGate>("b"), "pazul", 16, 410.0f, 4.0f, 15.0f, 0.2f, 1.0f, 0.0f, 0.0f},
      {"closet", std::make_unique<Closet>("c"), "Closet", 4, 0.0f, 2.5f, 8.0f, 0.1f, 0.5f, 180.0f, 180.0f},
  };
  RecordTable table;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.object->mPosition = {0.0f, 50.0f, 0.0f};
    ::testing::internal::CaptureStdout();
    c.object->initMapObjWithName(c.record);
    ::testing::internal::GetCapturedStdout();
    RotatingPanelObj& o = *c.object;
    ASSERT_EQ(o.mCount, c.count);
    EXPECT_EQ(o.mBodyOffset, c.bodyOffset);
    EXPECT_EQ(o.mKick, c.kick);
    EXPECT_EQ(o.mMaxSpeed, c.maxSpeed);
    EXPECT_EQ(o.mBrake, c.brake);
    EXPECT_EQ(o.mSlowSpeed, c.slow);
    EXPECT_EQ(o.mBaseY, 50.0f);
    EXPECT_EQ(o.mAngle[0], c.firstAngle);
    EXPECT_EQ(o.mAngle[c.count - 1], c.lastAngle);
    for (std::int32_t i = 0; i < c.count; ++i) EXPECT_EQ(o.mSpeed[i], 0.0f) << "panel " << i;
  }
}

// The drum by the player's z against the machine's (margin 0.6 x 100 = 60) and the rotation's sign;
// a player 150 or more off in x turns nothing.
TEST(SlotDrum, DrumByZAndTheSignOfTheRotation) {
  struct Case {
    float rotY, dx, dz;
    int drum;  // -1 none
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 1},     {0.0f, 0.0f, -61.0f, 2},  {0.0f, 0.0f, 61.0f, 0},  {0.0f, 0.0f, -60.0f, 1},
      {0.0f, 0.0f, 60.0f, 1},    {45.0f, 0.0f, -61.0f, 2}, {-45.0f, 0.0f, -61.0f, 0}, {-45.0f, 0.0f, 61.0f, 2},
      {-0.5f, 0.0f, 0.0f, 1},    {0.0f, 149.0f, 61.0f, 0}, {0.0f, 150.0f, 0.0f, -1}, {0.0f, -150.0f, 0.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rotation " + std::to_string(c.rotY) + " dx " + std::to_string(c.dx) + " dz " + std::to_string(c.dz));
    Made<SlotDrum> m("srotdram", {100.0f, 0.0f, 500.0f}, c.rotY);
    ASSERT_FLOAT_EQ(m.object.mPanelW, 100.0f);
    const bool handled = m.object.kickFrom(playerAt({100.0f + c.dx, 0.0f, 500.0f + c.dz}));
    EXPECT_EQ(handled, c.drum >= 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.object.mSpeed[i], i == c.drum ? 2.0f : 0.0f) << "drum " << i;
  }
}

TEST(SlotDrum, KicksAddUpToTheSpeedLimit) {
  Made<SlotDrum> m("srotdram");
  const std::vector<float> expected = {2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 10.0f};
  for (float speed : expected) {
    m.object.kickFrom(playerAt({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(m.object.mSpeed[1], speed);
  }
}

// A drum crawling at 0.5 from `from` until it stops on the next face (a crawl that starts on a face
// stops at once): its ticks in the Japanese behaviour every 4.5 degrees of turn (more than 4), in
// the others every 90 and once more at the stop with turn left over.
TEST(SlotDrum, TicksByBehaviour) {
  struct Case {
    int drum;
    float from, accumulated;
    int frames;  // to the stop
    std::size_t japaneseTicks, westernTicks;
  } cases[] = {
      {0, 91.0f, 0.0f, 178, 19, 1},   // 89 degrees: only the stop tick in the west
      {0, 135.0f, 0.0f, 90, 10, 1},   // 45 degrees
      {1, 180.5f, 0.0f, 179, 19, 1},  // 89.5 degrees
      {2, 135.0f, 50.0f, 90, 10, 2},  // 50 carried over: a tick on the way at 90, 5 left at the stop
      {2, 271.0f, 0.0f, 178, 19, 1},  // onto 360
      {1, 180.0f, 0.0f, 1, 0, 1},     // on a face already: stops on the first frame, 0.5 left over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("drum " + std::to_string(c.drum) + " from " + std::to_string(c.from));
    RSound* sound = player_sounds::Reset();
    ASSERT_NE(sound, nullptr);
    Made<SlotDrum> m("srotdram");
    SlotDrum& d = m.object;
    d.mAngle[c.drum] = c.from;
    d.mSpeed[c.drum] = 0.5f;
    d.mTickAcc[c.drum] = c.accumulated;
    frames(d, c.frames - 1);
    if (c.frames > 1) { EXPECT_NE(d.mSpeed[c.drum], 0.0f) << "still turning a frame before"; }
    frames(d, 1);
    EXPECT_EQ(d.mSpeed[c.drum], 0.0f);
    EXPECT_EQ(std::fmod(std::floor(d.mAngle[c.drum]), 90.0f), 0.0f);
    const std::uint32_t tick = SlotDrum::kTickSounds[c.drum];
    EXPECT_EQ(player_sounds::Sounds(tick), japanese() ? c.japaneseTicks : c.westernTicks);
    EXPECT_EQ(player_sounds::Sounds(), player_sounds::Sounds(tick)) << "a light blue face plays nothing else";
    EXPECT_EQ(d.mNeon[c.drum].b, 255);
    EXPECT_EQ(d.mNeon[c.drum].r, 120);
    EXPECT_EQ(d.mCleared, 0);
  }
}

// The machine clears when a drum stops below the step and the others rest below it too (or at the
// 360 an angle of 0 wraps to); a drum still turning or resting on another face keeps it open.
TEST(SlotDrum, ClearedWhenEveryDrumStopsOnFaceZero) {
  struct Case {
    const char* what;
    float angles[3];
    float speeds[3];
    bool cleared;
  } cases[] = {
      {"all on face 0", {10.0f, 0.5f, 50.0f}, {0.0f, 0.25f, 0.0f}, true},
      {"one at 360", {360.0f, 0.5f, 10.0f}, {0.0f, 0.25f, 0.0f}, true},
      {"one on face 1", {90.0f, 0.5f, 10.0f}, {0.0f, 0.25f, 0.0f}, false},
      {"one still turning", {10.0f, 0.5f, 10.0f}, {0.0f, 0.25f, 3.0f}, false},
      {"the stopping one on face 2", {10.0f, 180.25f, 10.0f}, {0.0f, 0.25f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_sounds::Reset();
    Made<SlotDrum> m("srotdram");
    for (int i = 0; i < 3; ++i) m.object.mAngle[i] = c.angles[i], m.object.mSpeed[i] = c.speeds[i];
    frames(m.object, 1);
    ASSERT_EQ(m.object.mSpeed[1], 0.0f) << "drum 1 stops this frame";
    EXPECT_EQ(m.object.mCleared, c.cleared ? 1 : 0);
    const bool lit = m.object.mAngle[1] < 90.0f;
    EXPECT_EQ(m.object.mNeon[1].b, lit ? 70 : 255);
    EXPECT_EQ(player_sounds::Sounds(SlotDrum::kFaceZeroSound), lit ? 1u : 0u);
    if (!c.cleared) continue;
    // Cleared, it takes contact without turning.
    EXPECT_TRUE(m.object.kickFrom(playerAt({0.0f, 0.0f, 0.0f})));
    EXPECT_EQ(m.object.mSpeed[1], 0.0f);
  }
}

// ---- Item slot drum: the draw ----------------------------------------------------------------------

// One game: started by contact, its auto stop brought to the frame of the draw. The target face
// drawn and the luck it was drawn with.
std::pair<std::int32_t, float> drawOneGame(ItemSlotDrum& d) {
  d.mIdle = 1;
  d.kickFrom(playerAt({0.0f, 0.0f, 0.0f}));
  EXPECT_GE(d.mAutoStopTimer, 100);
  EXPECT_LT(d.mAutoStopTimer, 150);
  const float luck = d.mLuck;
  d.mAutoStopTimer = 160;
  d.control();
  EXPECT_EQ(d.mAutoStopTimer, 0);
  EXPECT_EQ(d.mLuck, luck + 2.0f);
  return {d.mTargetFace, luck};
}

// Over many seeds: the first three games (luck 5, 7, 9) never aim at face 0; from the fourth on
// (luck 11, 13, ...) face 0 is aimed at about luck/100 of the time. Deterministic: fixed seeds.
TEST(ItemSlotDrum, LuckOfTheFirstThreeGamesNeverTargetsFaceZero) {
  constexpr int kSeeds = 2000;
  int faceZero[6] = {};
  int faces[6][4] = {};
  for (int seed = 1; seed <= kSeeds; ++seed) {
    port::game_srand(static_cast<std::uint32_t>(seed) * 2654435761u);
    Made<ItemSlotDrum> m("itemsrotdram");
    for (int game = 0; game < 6; ++game) {
      const auto [target, luck] = drawOneGame(m.object);
      ASSERT_EQ(luck, 5.0f + 2.0f * static_cast<float>(game));
      ASSERT_GE(target, 0);
      ASSERT_LE(target, 3);
      ++faces[game][target];
      if (target == 0) ++faceZero[game];
    }
  }
  for (int game = 0; game < 3; ++game) EXPECT_EQ(faceZero[game], 0) << "game " << game + 1;
  for (int game = 3; game < 6; ++game) {
    const double share = static_cast<double>(faceZero[game]) / kSeeds;
    const double luck = (5.0 + 2.0 * game) / 100.0;
    EXPECT_NEAR(share, luck, 0.03) << "game " << game + 1;
  }
  // Without face 0: 2 below 30, 3 below 60, 1 otherwise.
  EXPECT_NEAR(static_cast<double>(faces[0][2]) / kSeeds, 0.3, 0.04);
  EXPECT_NEAR(static_cast<double>(faces[0][3]) / kSeeds, 0.3, 0.04);
  EXPECT_NEAR(static_cast<double>(faces[0][1]) / kSeeds, 0.4, 0.04);
}

// A started game spins all three drums at 5 to 8 and waits 12 to 61 frames for its draw.
TEST(ItemSlotDrum, AGameStartsOnlyWhenIdle) {
  for (int seed = 1; seed <= 50; ++seed) {
    port::game_srand(static_cast<std::uint32_t>(seed));
    Made<ItemSlotDrum> m("itemsrotdram");
    ItemSlotDrum& d = m.object;
    ASSERT_TRUE(d.kickFrom(playerAt({5000.0f, 0.0f, 0.0f}))) << "at any distance";
    EXPECT_EQ(d.mIdle, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(d.mSpeed[i], 5.0f);
      EXPECT_LE(d.mSpeed[i], 8.0f);
      EXPECT_EQ(d.mHold[i], 1);
    }
    const std::int32_t timer = d.mAutoStopTimer;
    const float speed0 = d.mSpeed[0];
    d.kickFrom(playerAt({0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(d.mAutoStopTimer, timer) << "a running game is not started again";
    EXPECT_EQ(d.mSpeed[0], speed0);
    int waited = 0;
    while (d.mAutoStopTimer != 0 && waited < 100) d.control(), ++waited;
    EXPECT_GE(waited, 12);
    EXPECT_LE(waited, 61);
    // Asked to stop, or already let go when its predicted face was the target.
    const int asked = (d.mStopReq[0] != 0 || d.mHold[0] == 0 ? 1 : 0) + (d.mStopReq[1] != 0 || d.mHold[1] == 0 ? 1 : 0);
    EXPECT_EQ(asked, 1) << "drum 0 or 1";
    EXPECT_EQ(d.mStopReq[2], 0) << "never drum 2";
    EXPECT_EQ(d.mHold[2], 1);
  }
}

// ---- Item slot drum: the prediction ----------------------------------------------------------------

// The predicted face is the one the drum's braking motion stops on.
TEST(ItemSlotDrum, PredictionMatchesTheMotion) {
  struct Case {
    float angle, speed;
  } cases[] = {{90.0f, 8.0f}, {10.0f, 5.0f}, {359.0f, 6.3f}, {200.0f, 0.3f}, {45.0f, 7.77f}, {300.0f, 0.5f},
               {1.0f, 5.55f}, {88.9f, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("angle " + std::to_string(c.angle) + " speed " + std::to_string(c.speed));
    player_sounds::Reset();
    Made<ItemSlotDrum> m("itemsrotdram");
    ItemSlotDrum& d = m.object;
    d.mAngle[0] = c.angle;
    d.mSpeed[0] = c.speed;
    d.mHold[0] = 0;
    const std::int32_t predicted = d.predictStopFace(0);
    int n = 0;
    while (d.mSpeed[0] != 0.0f && n < 5000) d.control(), ++n;
    ASSERT_EQ(d.mSpeed[0], 0.0f);
    EXPECT_EQ(SlotDrum::faceOf(d.mAngle[0]), predicted) << "stopped at " << d.mAngle[0];
  }
}

// Speeds that never reach a face end the prediction after 10,001 rounds in every behaviour, with
// the face of the angle reached, reported once.
TEST(ItemSlotDrum, PredictionOfADegenerateSpeedEnds) {
  struct Case {
    const char* what;
    float angle, speed, brake;
    std::int32_t face;
  } cases[] = {
      {"no speed", 100.0f, 0.0f, 0.1f, 1},
      {"not a number", 100.0f, std::nanf(""), 0.1f, 0},
      {"no brake", 100.0f, 3.0f, 0.0f, SlotDrum::faceOf(std::fmod(100.0f + 3.0f * 10001.0f, 360.0f))},
  };
  std::string report;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Made<ItemSlotDrum> m("itemsrotdram");
    m.object.mAngle[2] = c.angle;
    m.object.mSpeed[2] = c.speed;
    m.object.mBrake = c.brake;
    ::testing::internal::CaptureStdout();
    const std::int32_t face = m.object.predictStopFace(2);
    report += ::testing::internal::GetCapturedStdout();
    if (!std::isnan(c.speed)) { EXPECT_EQ(face, c.face); }
    EXPECT_GE(face, 0);
    EXPECT_LE(face, 3);
  }
  // Once per process: another test may have printed it first.
  std::size_t lines = 0;
  for (std::size_t at = report.find("reaches no face"); at != std::string::npos; at = report.find("reaches no face", at + 1))
    ++lines;
  EXPECT_LE(lines, 1u) << report;
}

// ---- Item slot drum: payouts -----------------------------------------------------------------------

// テレサマネージャー
const char kGhostManager[] = "\x83\x65\x83\x8C\x83\x54\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83\x81\x5B";
const std::string kCharacter = "casino test files";

// A ghost of the real family, counting its appearances.
class TestGhost : public Telesa {
public:
  TestGhost() : Telesa("ghost") {}
  void generateAt(const Vec& point) override {
    mPosition = point;
    mLiveFlag &= ~static_cast<std::uint32_t>(TLiveActor::LIVE_DEAD | TLiveActor::LIVE_CLIPPED);
    ++appeared;
  }
  void perform(std::uint32_t, TGfxContext&) override {}
  int appeared = 0;
};

class GhostManager : public EnemyManager {
public:
  GhostManager() : EnemyManager(kGhostManager) {
    mCapacity = 2;
    mActors = new TLiveActor*[mCapacity]{};
    ghost.mLiveFlag = TLiveActor::LIVE_DEAD;
    addActor(&ghost);
    ghost.mManager = this;
  }
  ~GhostManager() override {
    ghost.mManager = nullptr;
    mCount = 0;
  }
  void createEnemies(std::int32_t) override {}
  TestGhost ghost;
};

// A stage with an item manager (its pooled coins) and a conductor with a ghost manager.
struct PayStage {
  PayStage() : stage(true) {
    if (TFlagStore::instance() == nullptr) TFlagStore::create(ZCOHeap::rootHeap());
    TFlagStore::instance()->resetAll();
    gApplication.mCurArea = 1;
    fx::ArchiveBuilder builder("casinotest");
    builder.addFile(0, "coin.bmd", fx::model::model_file(fx::model::billboard_quad(30.0f, 30.0f, 30.0f, {250, 200, 0, 255})));
    files = std::make_unique<::Mounted>(builder);
    SceneBlock root("GroupObj", "casino test stage");
    SceneBlock character("ObjChara", kCharacter);
    character.str("/casinotest");
    SceneBlock manager("ItemManager", names::kItemManager);
    manager.str(kCharacter).u32(64).f32(3000.0f).f32(500.0f);
    root.child(character).child(manager).child(SceneBlock("GroupObj", names::kObjectGroup).childCount(0));
    loaded = files->ok() && stage.mapReady() && stage.load(root) != nullptr && gpItemManager != nullptr;
    gConductor = conductor.get();
    ghosts = std::make_unique<GhostManager>();
  }
  ~PayStage() {
    ghosts.reset();
    conductor.reset();
  }
  std::vector<Coin*> appearedCoins() const {
    std::vector<Coin*> coins;
    for (std::uint32_t i = 0; gpItemManager != nullptr && i < gpItemManager->mCount; ++i) {
      auto* coin = dynamic_cast<Coin*>(gpItemManager->mActors[i]);
      if (coin != nullptr && (coin->mLiveFlag & TLiveActor::LIVE_DEAD) == 0 && coin->mState != MapObjBase::kStateDead)
        coins.push_back(coin);
    }
    return coins;
  }
  Stage stage;
  std::unique_ptr<::Mounted> files;
  std::unique_ptr<Conductor> conductor = std::make_unique<Conductor>();
  std::unique_ptr<GhostManager> ghosts;
  bool loaded = false;
};

// The third drum stops on the face this frame, the other two rest on theirs; what the result pays.
TEST(ItemSlotDrum, PaysByTheFacesShown) {
  struct Case {
    const char* what;
    std::int32_t faces[3];
    float rotY;
    bool cleared;
    int ghosts;
    std::size_t coins;
    bool loses;
  } cases[] = {
      {"three face 0: cleared", {0, 0, 0}, 0.0f, true, 0, 0, false},
      {"three face 1: a ghost", {1, 1, 1}, 0.0f, false, 1, 0, false},
      {"three face 1 turned: a ghost", {1, 1, 1}, 90.0f, false, 1, 0, false},
      {"three face 1 turned back: a ghost", {1, 1, 1}, -30.0f, false, 1, 0, false},
      {"three face 2: three coins", {2, 2, 2}, 0.0f, false, 0, 3, false},
      {"three face 2 turned: three coins", {2, 2, 2}, 45.0f, false, 0, 3, false},
      {"three face 3: one coin", {3, 3, 3}, 0.0f, false, 0, 1, false},
      {"two face 1, one face 2: nothing", {1, 1, 2}, 0.0f, false, 0, 0, true},
      {"mixed", {0, 3, 0}, 0.0f, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RSound* sound = player_sounds::Reset();
    ASSERT_NE(sound, nullptr);
    PayStage s;
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    const std::size_t coinsBefore = s.appearedCoins().size();
    ASSERT_EQ(coinsBefore, 0u);
    const Vec at = {200.0f, 400.0f, -100.0f};
    Made<ItemSlotDrum> m("itemsrotdram", at, c.rotY);
    ItemSlotDrum& d = m.object;
    d.mPosition = at;
    d.mIdle = 0;
    for (int i = 0; i < 3; ++i) {
      d.mAngle[i] = static_cast<float>(c.faces[i]) * 90.0f;
      d.mSpeed[i] = 0.0f;
      d.mHold[i] = 0;
    }
    d.mAngle[2] += 0.5f;
    d.mSpeed[2] = 0.25f;
    d.control();
    ASSERT_EQ(d.mPosition.y, at.y + 400.0f) << "the control pass raises the hit body";
    ASSERT_EQ(d.mSpeed[2], 0.0f);
    EXPECT_EQ(d.mAngle[2], static_cast<float>(c.faces[2]) * 90.0f) << "rounded down to the face";
    EXPECT_EQ(d.mIdle, 1);
    EXPECT_EQ(player_sounds::Sounds(ItemSlotDrum::kStopSound), 1u);
    EXPECT_EQ(d.mCleared, c.cleared ? 1 : 0);
    EXPECT_EQ(player_sounds::Sounds(ItemSlotDrum::kLoseSound), c.loses ? 1u : 0u);
    EXPECT_EQ(s.ghosts->ghost.appeared, c.ghosts);
    if (c.ghosts > 0) {
      // Started as a slot machine starts its ghost: roaming, turned as the machine, where it was put.
      const Telesa& g0 = s.ghosts->ghost;
      EXPECT_EQ(g0.getSpine()->getCurrentNerve(), TelesaNerveRoam::get());
      EXPECT_EQ(g0.mRotation.y, d.mRotation.y);
      const float r = c.rotY * 3.14159265f / 180.0f;
      EXPECT_NEAR(g0.mPosition.x, d.mPosition.x + 300.0f * std::sin(r), 0.01f);
      EXPECT_NEAR(g0.mPosition.y, d.mPosition.y - 350.0f, 0.01f);
      EXPECT_NEAR(g0.mPosition.z, d.mPosition.z + 300.0f * std::cos(r), 0.01f);
    }
    const std::vector<Coin*> coins = s.appearedCoins();
    ASSERT_EQ(coins.size(), coinsBefore + c.coins);
    // Coin n flies out along rotation - v + n v (v 20 for three, 0 for one), twice its offset out.
    for (std::size_t n = 0; n < c.coins; ++n) {
      const Coin& coin = *coins[coinsBefore + n];
      const float v = c.coins == 3 ? 20.0f : 0.0f;
      const float a = (c.rotY - v + static_cast<float>(n) * v) * 3.14159265f / 180.0f;
      const Vec o = {200.0f * std::sin(a), -350.0f, 200.0f * std::cos(a)};
      SCOPED_TRACE("coin " + std::to_string(n));
      EXPECT_NEAR(coin.mPosition.x, at.x + 2.0f * o.x, 0.05f);
      EXPECT_NEAR(coin.mPosition.z, at.z + 2.0f * o.z, 0.05f);
      const float l = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
      EXPECT_NEAR(coin.mVelocity.x, 12.0f * o.x / l, 0.001f);
      EXPECT_NEAR(coin.mVelocity.z, 12.0f * o.z / l, 0.001f);
      EXPECT_GE(coin.mVelocity.y, 5.0f);
      EXPECT_LE(coin.mVelocity.y, 10.0f);
      EXPECT_EQ(coin.mLiveFlag & 0x10u, 0u) << "let fall";
    }
  }
}

// ---- Panel gate -------------------------------------------------------------------------------------

// Tiles 75 wide and 50 high over the hit body at y 0: the row by height above the body, the column
// by x; a hit below its row's reference height (half a row up) turns the tile backwards.
TEST(CasinoPanelGate, TileByPlaceAndBackwardsWhenHitLow) {
  struct Case {
    float x, y;
    std::int32_t tile;
    std::int16_t sign;
  } cases[] = {
      {-100.0f, 10.0f, 0, -1}, {-100.0f, 30.0f, 0, 1},  {-20.0f, 60.0f, 5, -1},  {-20.0f, 90.0f, 5, 1},
      {20.0f, 120.0f, 10, -1}, {20.0f, 140.0f, 10, 1},  {100.0f, 160.0f, 15, -1}, {100.0f, 190.0f, 15, 1},
      {0.0f, 50.0f, 2, 1},     {75.0f, 0.0f, 2, -1},    {76.0f, 100.0f, 7, 1},   {-75.0f, 175.0f, 13, 1},
      {100.0f, 500.0f, 15, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x) + " y " + std::to_string(c.y));
    Made<CasinoPanelGate> m("pazul");
    CasinoPanelGate& g = m.object;
    g.setModelBaseMtx();
    g.mPosition = {0.0f, 0.0f, 0.0f};
    ASSERT_FLOAT_EQ(g.mPanelW, 75.0f);
    ASSERT_FLOAT_EQ(g.mPanelH, 50.0f);
    ASSERT_TRUE(g.kickFrom(playerAt({c.x, c.y, 49.0f})));
    EXPECT_EQ(g.mKickDir, c.sign);
    for (std::int32_t i = 0; i < 16; ++i) EXPECT_EQ(g.mSpeed[i], i == c.tile ? 4.0f * c.sign : 0.0f) << "tile " << i;
  }
  Made<CasinoPanelGate> far("pazul");
  EXPECT_FALSE(far.object.kickFrom(playerAt({0.0f, 0.0f, 50.0f}))) << "50 off in z";
}

// A kicked tile turns half a turn and snaps; the gate opens once every tile rests at 180 or more.
TEST(CasinoPanelGate, OpensWhenEveryTileRestsTurned) {
  player_sounds::Reset();
  Made<CasinoPanelGate> m("pazul");
  CasinoPanelGate& g = m.object;
  for (std::int32_t i = 1; i < 16; ++i) g.mAngle[i] = 180.0f;
  g.mAngle[0] = 0.0f;
  g.mSpeed[0] = 4.0f;
  int n = 0;
  while (g.mSpeed[0] != 0.0f && n < 1000) frames(g, 1), ++n;
  EXPECT_EQ(g.mAngle[0], 180.0f) << "snapped";
  EXPECT_EQ(g.mOpen, 1);
  EXPECT_EQ(player_sounds::Sounds(CasinoPanelGate::kOpenSound), 1u);
  EXPECT_TRUE(g.kickFrom(playerAt({0.0f, 0.0f, 0.0f})));
  EXPECT_EQ(g.mSpeed[1], 0.0f) << "an open gate takes no kicks";

  struct Case {
    const char* what;
    float angle, speed;
    bool open;
  } cases[] = {
      {"a tile at rest below 180", 90.0f, 0.0f, false},
      {"a tile still turning", 200.0f, 3.0f, false},
      {"a tile at 359", 359.0f, 0.0f, true},
      {"a tile at 180", 180.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Made<CasinoPanelGate> k("pazul");
    for (std::int32_t i = 0; i < 16; ++i) k.object.mAngle[i] = 180.0f;
    k.object.mAngle[7] = c.angle;
    k.object.mSpeed[7] = c.speed;
    frames(k.object, 1);
    EXPECT_EQ(k.object.mOpen, c.open ? 1 : 0);
  }
}

// ---- Closet -----------------------------------------------------------------------------------------

TEST(Closet, DoorByZReversedWhenTurnedBack) {
  struct Case {
    float rotY, dz;
    int door;
  } cases[] = {
      {0.0f, -83.0f, 0}, {0.0f, -82.0f, 1}, {0.0f, -1.0f, 1}, {0.0f, 0.0f, 2}, {0.0f, 82.0f, 2}, {0.0f, 83.0f, 3},
      {-10.0f, -83.0f, 3}, {-10.0f, -1.0f, 2}, {-10.0f, 0.0f, 1}, {-10.0f, 83.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rotation " + std::to_string(c.rotY) + " dz " + std::to_string(c.dz));
    Made<Closet> m("Closet", {0.0f, 0.0f, 0.0f}, c.rotY);
    ASSERT_FLOAT_EQ(m.object.mPanelW, 75.0f);
    ASSERT_TRUE(m.object.kickFrom(playerAt({49.0f, 0.0f, c.dz})));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.object.mSpeed[i], i == c.door ? 2.5f : 0.0f) << "door " << i;
  }
  Made<Closet> far("Closet");
  EXPECT_FALSE(far.object.kickFrom(playerAt({50.0f, 0.0f, 0.0f})));
}

// Door 0 crawls onto its face this frame; the closet opens only with all four at rest below 180.
TEST(Closet, OpensWithFourDoorsBelow180NotAt180) {
  struct Case {
    const char* what;
    float stopsAt;  // door 0 crawls at 0.25 to this angle
    float others[3];
    bool open;
  } cases[] = {
      {"four below 180", 0.25f, {0.5f, 10.0f, 179.0f}, true},
      {"one resting at 180", 0.25f, {0.5f, 180.0f, 10.0f}, false},
      {"the stopping door at 180", 180.0f, {0.5f, 10.0f, 20.0f}, false},
      {"one beyond", 0.25f, {0.5f, 10.0f, 270.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_sounds::Reset();
    Made<Closet> m("Closet");
    Closet& k = m.object;
    k.mAngle[0] = c.stopsAt - 0.25f + (c.stopsAt < 1.0f ? 360.0f : 0.0f);
    k.mSpeed[0] = 0.25f;
    for (int i = 0; i < 3; ++i) k.mAngle[i + 1] = c.others[i];
    frames(k, 1);
    ASSERT_EQ(k.mSpeed[0], 0.0f);
    EXPECT_EQ(k.mOpen, c.open ? 1 : 0);
    EXPECT_EQ(player_sounds::Sounds(Closet::kOpenSound), c.open ? 1u : 0u);
    if (!c.open) continue;
    EXPECT_FALSE(k.kickFrom(playerAt({0.0f, 0.0f, 0.0f}))) << "an open closet ignores contact";
    frames(k, Closet::kOpenDelay);
    EXPECT_EQ(k.mOpenDelay, Closet::kOpenDelay);
  }
}

// ---- The joint callback -------------------------------------------------------------------------------

// On pass 0, for the object being calculated, joint n turns by panel n - 1's angle about the kind's
// axis (X for drums, Y for doors) and takes the object's scale; other passes, joints outside the
// panels and no object leave the calculation matrix alone.
TEST(RotatingPanel, JointsTurnByTheirPanelsAngle) {
  Made<SlotDrum> drum("srotdram");
  Made<Closet> closet("Closet");
  drum.object.mScale = {2.0f, 3.0f, 4.0f};
  closet.object.mAngle[1] = 30.0f;
  struct Case {
    const char* what;
    RotatingPanelObj* object;
    std::uint16_t joint;
    std::int32_t pass;
    bool turns;
    Vec angles;
    Vec scale;
  } cases[] = {
      {"drum 0", &drum.object, 1, 0, true, {90.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 4.0f}},
      {"drum 2", &drum.object, 3, 0, true, {270.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 4.0f}},
      {"door 1", &closet.object, 2, 0, true, {0.0f, 30.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
      {"after the children", &drum.object, 1, 1, false, {}, {}},
      {"the root joint", &drum.object, 0, 0, false, {}, {}},
      {"past the panels", &drum.object, 4, 0, false, {}, {}},
      {"no object", nullptr, 1, 0, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Z3DJoint joint;
    joint.mIndex = c.joint;
    RotatingPanelObj::sCalcPanelObj = c.object;
    MTXMakeTranslation(gZ3DCalcState.mMatrix, 5.0f, 6.0f, 7.0f);
    RotatingPanelObj::calcPanelJoint(&joint, c.pass);
    Mtx expected;
    MTXMakeTranslation(expected, 5.0f, 6.0f, 7.0f);
    if (c.turns) {
      Mtx turn, scale;
      makeRotMtxDeg(turn, c.angles.x, c.angles.y, c.angles.z);
      MTXMakeScale(scale, c.scale.x, c.scale.y, c.scale.z);
      MTXMultiplyMatrix(expected, turn, expected);
      MTXMultiplyMatrix(expected, scale, expected);
    }
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(gZ3DCalcState.mMatrix[r][k], expected[r][k], 1e-5f) << r << "," << k;
  }
  RotatingPanelObj::sCalcPanelObj = nullptr;
}

}  // namespace rotating_panel_test
