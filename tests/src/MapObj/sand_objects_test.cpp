// The sand sprouts, bombs and castle over a synthetic stage through the game's factory, with the
// real player: the sprout's growth by the frame length of the build, the bomb base's whole cycle,
// who a burst throws, the half-filled bomb emptying, the castle with its exit, lookups that find
// nothing, and the boss trace's table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjNames.h"
#include "MapObj/SandObjects.h"
#include "Camera/CameraQuake.h"
#include "Strategic/AnmModel.h"
#include "Strategic/shadow/Markers.h"
#include "Z3D/Z3DModelInstance.h"
#include "System/RuvDirector.h"
#include "Z3D/Z3DAnimation.h"
#include "port/boss_bots.h"
#include "port/build_info.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/object_passes.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/anim_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace sand_objects_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr char kCharacter[] = "test sand";
// 砂の城爆発の芽, ステージ切替（砂の城）.
const std::string kCastleBomb = "\x8D\xBB\x82\xCC\x8F\xE9\x94\x9A\x94\xAD\x82\xCC\x89\xE8";
const std::string kCastleExit =
    "\x83\x58\x83\x65\x81\x5B\x83\x57\x90\xD8\x91\xD6\x81\x69\x8D\xBB\x82\xCC\x8F\xE9\x81\x6A";

// Animation lengths of the test models.
constexpr std::int16_t kGrowFrames = 1000;
constexpr std::int16_t kFillFrames = 30;
constexpr std::int16_t kSwellFrames = 20;
constexpr std::int16_t kDeflateFrames = 10;
constexpr std::int16_t kBurstFrames = 100;
constexpr std::int16_t kSinkFrames = 300;

constexpr MapObjHitSize kSandSize[] = {{60.0f, 130.0f, 60.0f, 130.0f}};
constexpr MapObjHitInfo kSandHit = {1, 0x80000000u, 0.0f, kSandSize};
constexpr MapObjCollisionEntry kBoxBodies[] = {{"barrel", 1}, {"barrel", 1}};
constexpr MapObjCollisionInfo kBoxCollision = {2, 2, kBoxBodies};

constexpr MapObjAnimEntry kLeafEntries[] = {
    {"leaf.bmd", nullptr, 0, nullptr, nullptr}, {}, {nullptr, "leaf_grow", 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kLeafAnim = {3, 1, kLeafEntries};
constexpr MapObjAnimEntry kBombEntries[] = {{"bomb.bmd", nullptr, 0, nullptr, nullptr},
                                            {nullptr, "bomb_fill", 0, nullptr, nullptr},
                                            {},
                                            {nullptr, "bomb_swell", 0, nullptr, nullptr},
                                            {},
                                            {},
                                            {nullptr, "bomb_deflate", 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kBombAnim = {7, 1, kBombEntries};
constexpr MapObjAnimEntry kBaseEntries[] = {{"base.bmd", nullptr, 0, nullptr, nullptr},
                                            {nullptr, "base_burst", 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kBaseAnim = {2, 1, kBaseEntries};
constexpr MapObjAnimEntry kCastleEntries[] = {{"castle.bmd", nullptr, 0, nullptr, nullptr},
                                              {nullptr, "base_burst", 0, nullptr, nullptr},
                                              {nullptr, "castle_sink", 0, nullptr, nullptr},
                                              {}};
constexpr MapObjAnimInfo kCastleAnim = {4, 1, kCastleEntries};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};

// The bases stand on the stage helper's box body (their second body the same box); the plant and
// the bomb have none, or their ground probe would find their own top.
constexpr MapObjData sandRecord(const char* name, std::uint32_t kind, const MapObjAnimInfo* anim,
                                const MapObjCollisionInfo* collision = &kBoxCollision) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = anim, .hit = &kSandHit, .collision = collision};
}
constexpr MapObjData kRecords[] = {
    sandRecord("SandLeafBase00", 0x400000CB, &kNoModel),
    sandRecord("SandLeaf", 0x400000CA, &kLeafAnim, nullptr),
    sandRecord("SandBomb", 0x400000CC, &kBombAnim, nullptr),
    sandRecord("SandBombBase00", 0x400000CD, &kBaseAnim),
    sandRecord("SandBombBaseFoot", 0x400000CE, &kBaseAnim),
    sandRecord("SandBombBaseHand", 0x400000CE, &kBaseAnim),
    sandRecord("SandBombBasePyramid", 0x400000CD, &kBaseAnim),
    sandRecord("SandBombBaseShit", 0x400000CD, &kBaseAnim),
    sandRecord("SandBombBaseTurtle", 0x400000CD, &kBaseAnim),
    sandRecord("SandCastle", 0x400000D3, &kCastleAnim),
    sandRecord("exit_test", 0x40000400, &kNoModel),
};

struct SandRows {
  SandRows() {
    for (const MapObjData& r : kRecords) rows.push_back(&r);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r) rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~SandRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

void addModels(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  for (const char* name : {"leaf.bmd", "bomb.bmd", "base.bmd", "castle.bmd", "SandLeafBase00.bmd", "exit_test.bmd"})
    archive.addFile(folder, name, model::model_file(model::flat_joints(1)));
  const std::pair<const char*, std::int16_t> anims[] = {
      {"leaf_grow.bck", kGrowFrames},       {"bomb_fill.bck", kFillFrames},   {"bomb_swell.bck", kSwellFrames},
      {"bomb_deflate.bck", kDeflateFrames}, {"base_burst.bck", kBurstFrames}, {"castle_sink.bck", kSinkFrames}};
  for (const auto& [name, frames] : anims) archive.addFile(folder, name, model::anim_joints({model::JointTracks{}}, frames));
}

struct Placed {
  std::string type;
  std::string name;
  std::string record;
  Vec at = {0.0f, 0.0f, 0.0f};
};

// The terrain manager (with the test models) and the object group, then the objects.
struct SandStage {
  explicit SandStage(const std::vector<Placed>& objects) : stage(true, 300.0f, addModels) {
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str(kCharacter).u32(32).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character).child(manager).child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
    for (const Placed& p : objects) {
      kvr::fixtures::MapObjRecord r;
      r.type = p.type;
      r.name = p.name;
      r.objName = p.record;
      r.place = {p.at.x, p.at.y, p.at.z};
      root.child(kvr::fixtures::map_obj_block(r));
    }
    loaded = stage.load(root) != nullptr;
  }
  template <class T>
  T* find(const std::string& name) {
    return stage.find<T>(name);
  }
  SandRows rows;
  Stage stage;
  bool loaded = false;
};

#define ASSERT_STAGE(s)                         \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport; \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

// The trace is off unless a test turns it on; the boss state is forgotten either way.
class SandTest : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv("KVR_PORT_BOSSTRACE");
    port::boss::reset();
  }
  void TearDown() override {
    unsetenv("KVR_PORT_BOSSTRACE");
    port::boss::reset();
  }
};

float jointFrame(const MapObjBase& object) {
  const Z3DFramePlayer* frames = object.mAnmModel != nullptr ? object.mAnmModel->getAnmFrameCtrl(kAnmBck) : nullptr;
  return frames != nullptr ? frames->mFrame : -1.0f;
}

void spray(MapObjBase& object) { EXPECT_TRUE(object.receiveMessage(nullptr, MapObjBase::kMsgWaterHit)); }

// A launch turns the player to face along the launch; straight up, that is this facing.
constexpr std::int16_t kLaunchedFacing = -0x8000;
constexpr std::int16_t kStandingFacing = 0x1234;

// The player standing at `at` on the ground its own probe finds, not moving.
TRuvio& playerAt(Stage& stage, const Vec& at) {
  TRuvio& player = stage.player(at, kStandingFacing);
  float h = 0.0f;
  const TCollisionTriangle* t = nullptr;
  player.checkGroundAt(at.x, at.y + 30.0f, at.z, &h, &t);
  player.mGroundHeight = h;
  player.mGroundPoly = t;
  player.mVelocity = {0.0f, 0.0f, 0.0f};
  return player;
}

// ---- Sprout -------------------------------------------------------------------------------------

// Each spray raises the flat base by 0.003 and steps the plant's growing animation by the length of
// a game frame in sixtieths: 2.4 in the European build's PAL timing, 2.0 in the others. The first
// spray turns the base's second body on; grown, the sprout stays, and a full-height sprout stops.
TEST_F(SandTest, SproutGrowsByTheBuildsFrameLengthAndStaysGrown) {
  SandStage s({{"SandLeafBase", "sprout", "SandLeafBase00", {200.0f, 0.0f, 0.0f}}});
  ASSERT_STAGE(s);
  auto* base = s.find<SandLeafBase>("sprout");
  ASSERT_NE(base, nullptr) << s.stage.mReport;
  SandLeaf* leaf = base->mLeaf;
  ASSERT_NE(leaf, nullptr) << s.stage.mReport;
  EXPECT_EQ(leaf->mBase, base);
  EXPECT_FALSE(leaf->isDead());
  EXPECT_EQ(base->mState, SandLeafBase::kStateFlat);
  EXPECT_FLOAT_EQ(base->mScale.y, SandLeafBase::kFlatScale);
  const float step = port::build_region() == port::Region::Europe ? 2.4f : 2.0f;
  Stage::moves(*leaf, 1);
  EXPECT_NEAR(leaf->mPosition.y, 120.0f * SandLeafBase::kFlatScale, 1e-5f) << "on its flat base's body";

  spray(*leaf);
  EXPECT_EQ(base->mState, SandLeafBase::kStateGrown);
  EXPECT_FLOAT_EQ(base->mScale.y, SandLeafBase::kFlatScale + 0.003f);
  EXPECT_FLOAT_EQ(jointFrame(*leaf), step) << "the plant's animation stands still between sprays";
  EXPECT_TRUE(bodyIn(*base, 1)) << "the grown base can be climbed";
  EXPECT_EQ(base->mTimer, SandLeafBase::kGrownTimer);
  Stage::moves(*base, 50);
  Stage::moves(*leaf, 50);
  EXPECT_EQ(base->mState, SandLeafBase::kStateGrown) << "a grown sprout does not sink";
  EXPECT_FLOAT_EQ(jointFrame(*leaf), step);
  EXPECT_NEAR(leaf->mPosition.y, 120.0f * base->mScale.y, 1e-4f) << "the plant sits on its base's body";

  spray(*leaf);
  EXPECT_NEAR(jointFrame(*leaf), 2.0f * step, 1e-4f);
  for (int i = 0; i < 400; ++i) spray(*leaf);
  EXPECT_FLOAT_EQ(base->mScale.y, 1.0f) << "at most full height";
  const float full = jointFrame(*leaf);
  spray(*leaf);
  EXPECT_FLOAT_EQ(jointFrame(*leaf), full) << "a full-height sprout no longer grows";
}

// ---- Bomb cycle ---------------------------------------------------------------------------------

struct Visit {
  std::uint16_t state;
  int passes;
};

// Sprayed every pass while it waits, a bomb base runs 1, 5, 6, 7, 8, 2, 3 and back to 1: eleven
// sprays fill the 30-frame bomb (3 each, less the 0.2 it empties every pass), it swells for 20
// frames (the first in the pass of the last spray), waits 60, throws for the 100 frames of its
// burst, deflates in 20 (0.5 a pass), sinks in 200 (0.005 a pass) and rests 0 before the bomb shows
// again, emptied.
TEST_F(SandTest, BombBaseRunsItsWholeCycle) {
  SandStage s({{"SandBombBase", "bomb base", "SandBombBase00", {0.0f, 0.0f, 0.0f}}});
  ASSERT_STAGE(s);
  auto* base = s.find<SandBombBase>("bomb base");
  ASSERT_NE(base, nullptr) << s.stage.mReport;
  SandBomb* bomb = base->mBomb;
  ASSERT_NE(bomb, nullptr) << s.stage.mReport;
  EXPECT_EQ(bomb->mBase, base);
  playerAt(s.stage, {2500.0f, 0.0f, 0.0f});  // out of reach
  std::vector<Visit> visits = {{base->mState, 0}};
  int sprays = 0;
  for (int pass = 0; pass < 1000 && visits.size() < 8; ++pass) {
    if (base->mState == SandBombBase::kStateWaiting && (bomb->mHitFlags & 0x1u) == 0) {
      spray(*bomb);
      ++sprays;
    }
    Stage::moves(*base, 1);
    Stage::moves(*bomb, 1);
    if (base->mState == visits.back().state) {
      ++visits.back().passes;
    } else {
      visits.push_back({base->mState, 1});
      if (base->mState == SandBombBase::kStateThrowing) {
        EXPECT_FLOAT_EQ(base->mScale.y, 1.0f);
        EXPECT_TRUE(bodyIn(*base, 1)) << "the burst shape can be stood on";
      }
      if (base->mState == SandBombBase::kStateResting) {
        EXPECT_TRUE(hidden(*bomb));
      }
    }
  }
  const std::vector<std::uint16_t> expected = {1, 5, 6, 7, 8, 2, 3, 1};
  ASSERT_GE(visits.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(visits[i].state, expected[i]) << "visit " << i;
  EXPECT_EQ(sprays, 11);
  const Visit timed[] = {{5, kSwellFrames - 1}, {6, 60}, {7, kBurstFrames}, {8, 2 * kDeflateFrames}};
  for (std::size_t i = 0; i < std::size(timed); ++i)
    EXPECT_EQ(visits[i + 1].passes, timed[i].passes) << "state " << timed[i].state;
  EXPECT_NEAR(visits[5].passes, 200, 1) << "sinking";
  EXPECT_EQ(visits[6].passes, 1) << "no rest";
  EXPECT_FLOAT_EQ(base->mScale.y, SandBombBase::kFlatScale);
  EXPECT_FALSE(hidden(*bomb));
  EXPECT_EQ(bomb->mHitFlags & 0x1u, 0u) << "the bomb can be filled again";
  EXPECT_FLOAT_EQ(jointFrame(*bomb), 0.0f);
}

// Four sprays leave the bomb 12 frames full; left alone it goes back 0.2 a pass (60 passes) and
// stops below 0.2, never below 0.
TEST_F(SandTest, HalfFilledBombEmptiesAgain) {
  SandStage s({{"SandBombBase", "bomb base", "SandBombBase00", {0.0f, 0.0f, 0.0f}}});
  ASSERT_STAGE(s);
  auto* base = s.find<SandBombBase>("bomb base");
  ASSERT_NE(base, nullptr);
  ASSERT_NE(base->mBomb, nullptr);
  SandBomb& bomb = *base->mBomb;
  for (int i = 0; i < 4; ++i) spray(bomb);
  EXPECT_FLOAT_EQ(jointFrame(bomb), 12.0f);
  Stage::moves(*base, 1);
  EXPECT_FLOAT_EQ(jointFrame(bomb), 11.8f);
  Stage::moves(*base, 58);
  EXPECT_NEAR(jointFrame(bomb), 0.2f, 1e-3f);
  Stage::moves(*base, 10);
  EXPECT_GE(jointFrame(bomb), 0.0f);
  EXPECT_LT(jointFrame(bomb), 0.2f);
  EXPECT_EQ(base->mState, SandBombBase::kStateWaiting);
}

// ---- Throw --------------------------------------------------------------------------------------

struct ThrowCase {
  const char* what;
  const char* record;
  Vec player;
  float distance;  // from the base to the player; thrown at (radius - distance) x 0.12
  float radius;    // 0: not thrown
};

// A burst throws a player less than 30 above its ground and nearer than the base's radius (1000,
// 1200 for the pyramid, 1500 for the other shape; 3D distance), straight up; never from the foot,
// hand or stairs bases.
TEST_F(SandTest, BurstThrowsOnlyANearPlayerOnTheGround) {
  const float ledge = std::sqrt(1200.0f * 1200.0f + 300.0f * 300.0f);
  const ThrowCase cases[] = {
      {"on the ground, near", "SandBombBase00", {500.0f, 0.0f, 0.0f}, 500.0f, 1000.0f},
      {"29 above the ground", "SandBombBase00", {0.0f, 29.0f, 500.0f}, std::sqrt(29.0f * 29.0f + 500.0f * 500.0f),
       1000.0f},
      {"30 above the ground", "SandBombBase00", {0.0f, 30.0f, 500.0f}, 0.0f, 0.0f},
      {"just inside the radius", "SandBombBase00", {-999.0f, 0.0f, 0.0f}, 999.0f, 1000.0f},
      {"exactly at the radius", "SandBombBase00", {-1000.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
      {"pyramid's radius", "SandBombBasePyramid", {0.0f, 0.0f, 1150.0f}, 1150.0f, 1200.0f},
      {"turtle keeps 1000", "SandBombBaseTurtle", {0.0f, 0.0f, 1150.0f}, 0.0f, 0.0f},
      {"on a ledge, 3D distance", "SandBombBaseShit", {1200.0f, 300.0f, 0.0f}, ledge, 1500.0f},
      {"foot base", "SandBombBaseFoot", {100.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
      {"hand base", "SandBombBaseHand", {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
  };
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.what);
    SandStage s({{"SandBombBase", "bomb base", c.record, {0.0f, 0.0f, 0.0f}}});
    ASSERT_STAGE(s);
    auto* base = s.find<SandBombBase>("bomb base");
    ASSERT_NE(base, nullptr) << s.stage.mReport;
    TRuvio& player = playerAt(s.stage, c.player);
    base->burst();
    ASSERT_EQ(base->mState, SandBombBase::kStateThrowing);
    Stage::moves(*base, 1);
    const float speed = c.radius > 0.0f ? (c.radius - c.distance) * 0.12f : 0.0f;
    EXPECT_NEAR(player.mVelocity.y, speed, 1e-3f);
    // A launch at speed 0 (the player at the radius) would still turn it.
    EXPECT_EQ(player.mFacing, c.radius > 0.0f ? kLaunchedFacing : kStandingFacing);
  }
}

// From frame 80 of the burst on, nobody is thrown.
TEST_F(SandTest, BurstThrowsOnlyInItsFirst80Frames) {
  const struct {
    int passesAway;
    bool thrown;
  } cases[] = {{78, true}, {79, false}, {90, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passesAway);
    SandStage s({{"SandBombBase", "bomb base", "SandBombBase00", {0.0f, 0.0f, 0.0f}}});
    ASSERT_STAGE(s);
    auto* base = s.find<SandBombBase>("bomb base");
    ASSERT_NE(base, nullptr);
    TRuvio& player = playerAt(s.stage, {2500.0f, 0.0f, 0.0f});
    base->burst();
    Stage::moves(*base, c.passesAway);
    EXPECT_FLOAT_EQ(player.mVelocity.y, 0.0f);
    playerAt(s.stage, {300.0f, 0.0f, 0.0f});
    Stage::moves(*base, 1);
    EXPECT_EQ(player.mVelocity.y > 0.0f, c.thrown) << "base frame " << jointFrame(*base);
  }
}

// ---- Castle -------------------------------------------------------------------------------------

// The castle hides until its burst, which shows it with its exit; it sinks 0.11 frames a pass with
// its height (end - frame) / end x 1.7, loses the exit past frame 240 and hides again at the end.
TEST_F(SandTest, CastleRisesWithItsExitAndSinksAway) {
  SandStage s({{"SandBomb", kCastleBomb, "SandBomb", {0.0f, 0.0f, 0.0f}},
               {"MapObjBase", kCastleExit, "exit_test", {0.0f, 0.0f, 500.0f}},
               {"SandCastle", "castle", "SandCastle", {0.0f, 0.0f, 0.0f}}});
  ASSERT_STAGE(s);
  auto* castle = s.find<SandCastle>("castle");
  auto* bomb = s.find<SandBomb>(kCastleBomb);
  auto* exit = s.find<MapObjBase>(kCastleExit);
  ASSERT_NE(castle, nullptr) << s.stage.mReport;
  ASSERT_NE(bomb, nullptr) << s.stage.mReport;
  ASSERT_NE(exit, nullptr) << s.stage.mReport;
  EXPECT_EQ(castle->mBomb, bomb) << "found, not made";
  EXPECT_EQ(bomb->mBase, castle);
  EXPECT_EQ(castle->mExit, exit);
  EXPECT_TRUE(exit->isDead());
  EXPECT_TRUE(hidden(*castle));
  EXPECT_FLOAT_EQ(castle->mShrinkStep, 0.11f);
  EXPECT_EQ(castle->mBurstWait, 120);
  playerAt(s.stage, {2500.0f, 0.0f, 0.0f});

  for (int i = 0; i < 10; ++i) spray(*bomb);
  ASSERT_EQ(castle->mState, SandBombBase::kStateFilling);
  std::vector<std::uint16_t> states = {castle->mState};
  bool exitSeenAlive = false;
  float exitGoneAt = -1.0f;
  for (int pass = 0; pass < 4000 && castle->mState != SandBombBase::kStateResting; ++pass) {
    const float frameBefore = jointFrame(*castle);
    const std::uint16_t stateBefore = castle->mState;
    Stage::moves(*castle, 1);
    if (castle->mState != states.back()) {
      states.push_back(castle->mState);
      if (castle->mState == SandBombBase::kStateThrowing) {
        EXPECT_FALSE(hidden(*castle)) << "shown by the burst";
        EXPECT_FALSE(exit->isDead()) << "the exit appears with the castle";
      }
    }
    if (stateBefore == SandBombBase::kStateShrinking && castle->mState == SandBombBase::kStateShrinking) {
      const float frame = jointFrame(*castle);
      EXPECT_NEAR(castle->mScale.y, (kSinkFrames - frame) / kSinkFrames * 1.7f, 1e-4f);
      if (!exit->isDead()) exitSeenAlive = true;
      if (exit->isDead() && exitGoneAt < 0.0f) exitGoneAt = frameBefore;
    }
  }
  const std::vector<std::uint16_t> expected = {5, 6, 7, 8, 2, 3};
  EXPECT_EQ(states, expected);
  EXPECT_TRUE(exitSeenAlive);
  EXPECT_NEAR(exitGoneAt, 240.0f, 0.2f) << "the exit goes once the sinking passes frame 240";
  EXPECT_TRUE(hidden(*castle)) << "hidden again at the end";
  EXPECT_TRUE(hidden(*bomb));
}

std::unique_ptr<TRuvDirector> makeDirector() {
  ::testing::internal::CaptureStdout();
  auto director = std::make_unique<TRuvDirector>();
  ::testing::internal::GetCapturedStdout();
  return director;
}

// Passes of one object until it reaches `state`; false past `limit`.
bool runUntil(MapObjBase& object, std::uint16_t state, int limit) {
  for (int n = 0; n < limit && object.mState != state; ++n) Stage::moves(object, 1);
  return object.mState == state;
}

// The castle's wait asks for its demo camera; on the camera's event 1 the target arrow shows the
// way, and the sinking castle hides it again with its exit.
TEST_F(SandTest, CastleDemoShowsTheArrowUntilTheExitGoes) {
  auto director = makeDirector();
  TTargetArrow arrow("arrow");
  TTargetArrow* const before = gTargetArrow;
  gTargetArrow = &arrow;
  SandStage s({{"SandBomb", kCastleBomb, "SandBomb", {0.0f, 0.0f, 0.0f}},
               {"MapObjBase", kCastleExit, "exit_test", {0.0f, 0.0f, 500.0f}},
               {"SandCastle", "castle", "SandCastle", {0.0f, 0.0f, 0.0f}}});
  ASSERT_STAGE(s);
  auto* castle = s.find<SandCastle>("castle");
  ASSERT_NE(castle, nullptr) << s.stage.mReport;
  ASSERT_NE(castle->mBomb, nullptr);
  playerAt(s.stage, {2500.0f, 0.0f, 0.0f});
  EXPECT_FALSE(director->demoQueued());
  castle->startFill();
  ASSERT_TRUE(runUntil(*castle, SandBombBase::kStateBurstWait, 100));
  EXPECT_EQ(castle->mDemoStarted, 1);
  EXPECT_EQ(castle->mTimer, 120);
  ASSERT_TRUE(director->demoQueued());
  const TRuvDirector::DemoRecord& demo = director->mRing[director->mRingRead];
  EXPECT_STREQ(demo.name, "rozuv1_sandcastle");
  EXPECT_EQ(demo.target, nullptr);
  EXPECT_EQ(demo.frames, -1);
  EXPECT_EQ(demo.context, castle);
  ASSERT_NE(demo.callback, nullptr);
  demo.callback(demo.context, 0);
  EXPECT_EQ(arrow.mShown, 0) << "only event 1 shows the arrow";
  demo.callback(demo.context, 1);
  EXPECT_EQ(arrow.mShown, 1);
  ASSERT_TRUE(runUntil(*castle, SandBombBase::kStateShrinking, 1000));
  EXPECT_EQ(arrow.mShown, 1) << "shown while the exit stands";
  ASSERT_TRUE(runUntil(*castle, SandBombBase::kStateResting, 4000));
  EXPECT_EQ(arrow.mShown, 0);
  gTargetArrow = before;
}

// While it sinks (state 2) the castle's model stays where it was; in its other states the model
// follows the castle.
TEST_F(SandTest, SinkingCastleKeepsItsModelInPlace) {
  SandStage s({{"SandCastle", "castle", "SandCastle", {0.0f, 0.0f, 0.0f}}});
  ASSERT_STAGE(s);
  auto* castle = s.find<SandCastle>("castle");
  ASSERT_NE(castle, nullptr) << s.stage.mReport;
  ASSERT_NE(castle->mAnmModel, nullptr);
  ASSERT_NE(castle->mAnmModel->mModel, nullptr);
  const struct {
    std::uint16_t state;
    bool follows;
  } cases[] = {{SandBombBase::kStateThrowing, true},
               {SandBombBase::kStateShrinking, false},
               {SandBombBase::kStateResting, true}};
  float x = 100.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    const float before = castle->mAnmModel->mModel->mBaseMatrix[0][3];
    castle->mState = c.state;
    castle->mPosition.x = x;
    castle->setModelBaseMtx();
    EXPECT_FLOAT_EQ(castle->mAnmModel->mModel->mBaseMatrix[0][3], c.follows ? x : before);
    x += 100.0f;
  }
}

// A burst shakes the camera (quake 13) unless the director runs a demo camera (modes 3 and 4).
TEST_F(SandTest, BurstQuakesTheCameraOutsideDemos) {
  const struct {
    std::uint8_t mode;
    bool quake;
  } cases[] = {{TRuvDirector::kDemoNone, true},
               {TRuvDirector::kDemoTalkStart, true},
               {TRuvDirector::kDemoCamera, false},
               {TRuvDirector::kDemoCameraInTalk, false}};
  auto director = makeDirector();
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TCameraQuakeSet quakes;
    // The stage's camera set for this case only, whatever way the case ends.
    struct Current {
      explicit Current(TCameraQuakeSet* set) { gpQuakeSet = set; }
      ~Current() { gpQuakeSet = nullptr; }
    } current(&quakes);
    SandStage s({{"SandBombBase", "bomb base", "SandBombBase00", {0.0f, 0.0f, 0.0f}}});
    ASSERT_STAGE(s);
    auto* base = s.find<SandBombBase>("bomb base");
    ASSERT_NE(base, nullptr);
    director->mDemoState = c.mode;
    base->burst();
    director->mDemoState = TRuvDirector::kDemoNone;
    bool shaking = false;
    for (const TCameraQuakeSet::Slot& slot : quakes.mSlots) {
      if (slot.duration != 0) {
        shaking = true;
        EXPECT_EQ(slot.number, SandBombBase::kQuake);
      }
    }
    EXPECT_EQ(shaking, c.quake);
  }
}

// The kinds the sand objects' records carry in the game's table.
TEST(SandRecords, KindsOfTheBuiltInTable) {
  const struct {
    const char* name;
    std::uint32_t kind;
  } cases[] = {{"SandLeaf", 0x400000CA},           {"SandLeafBase00", 0x400000CB},
               {"SandLeafBase03", 0x400000CB},     {"SandBomb", 0x400000CC},
               {"SandBombBase00", 0x400000CD},     {"SandBombBaseMushroom", 0x400000CD},
               {"SandBombBasePyramid", 0x400000CD}, {"SandBombBaseShit", 0x400000CD},
               {"SandBombBaseStar", 0x400000CD},   {"SandBombBaseTurtle", 0x400000CD},
               {"SandBombBaseFoot", 0x400000CE},   {"SandBombBaseHand", 0x400000CE},
               {"SandBombBaseStairs", 0x400000CE}, {"SandCastle", 0x400000D3}};
  for (const auto& c : cases) {
    const MapObjData* found = nullptr;
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r)
      if (std::string((*r)->name) == c.name) found = *r;
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->actorKind, c.kind) << c.name;
  }
}

// A castle whose bomb and exit the stage lacks says so once each and still runs its cycle.
TEST_F(SandTest, CastleWithoutBombOrExitRunsAndSaysSo) {
  SandStage s({{"SandCastle", "castle", "SandCastle", {0.0f, 0.0f, 0.0f}}});
  ASSERT_STAGE(s);
  auto* castle = s.find<SandCastle>("castle");
  ASSERT_NE(castle, nullptr) << s.stage.mReport;
  EXPECT_EQ(castle->mBomb, nullptr);
  EXPECT_EQ(castle->mExit, nullptr);
  for (const char* said : {"no sand bomb of the castle", "no exit of the castle"}) {
    const std::size_t at = s.stage.mReport.find(said);
    EXPECT_NE(at, std::string::npos) << said << "\n" << s.stage.mReport;
    EXPECT_EQ(s.stage.mReport.find(said, at + 1), std::string::npos) << said << " said twice";
  }
  castle->startFill();
  std::vector<std::uint16_t> states = {castle->mState};
  for (int pass = 0; pass < 4000 && states.size() < 7; ++pass) {
    Stage::moves(*castle, 1);
    if (castle->mState != states.back()) states.push_back(castle->mState);
  }
  const std::vector<std::uint16_t> expected = {5, 6, 7, 8, 2, 3, 1};
  EXPECT_EQ(states, expected);
}

// ---- Boss trace ---------------------------------------------------------------------------------

// With the trace on, each base takes the first free slot (or its own) and says so the first time;
// the plant says when it is sprayed; a full table traces no newcomer; off, nothing is written.
TEST_F(SandTest, BossTraceFillsTheSproutTable) {
  struct Row {
    bool on;
    int taken;  // slots other objects hold before
  } rows[] = {{false, 0}, {true, 0}, {true, 3}, {true, port::boss::kSandSproutSlots}};
  static const int others[port::boss::kSandSproutSlots] = {};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.on) + " " + std::to_string(row.taken));
    if (row.on) setenv("KVR_PORT_BOSSTRACE", "1", 1);
    else unsetenv("KVR_PORT_BOSSTRACE");
    port::boss::reset();
    port::boss::SandSprout* table = port::boss::sand_sprout_table();
    for (int i = 0; i < row.taken; ++i) table[i].object = &others[i];
    SandStage s({{"SandLeafBase", "sprout", "SandLeafBase00", {200.0f, 0.0f, 100.0f}}});
    ASSERT_STAGE(s);
    auto* base = s.find<SandLeafBase>("sprout");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->mLeaf, nullptr);
    ::testing::internal::CaptureStdout();
    Stage::moves(*base, 3);
    spray(*base->mLeaf);
    Stage::moves(*base, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const bool traced = row.on && row.taken < port::boss::kSandSproutSlots;
    const std::string entered = "[boss] sand sprout base " + std::to_string(row.taken) + " at 200 0 100\n";
    const std::size_t at = out.find(entered);
    EXPECT_EQ(at != std::string::npos, traced) << out;
    if (traced) {
      EXPECT_EQ(out.find("[boss] sand sprout base", at + 1), std::string::npos) << "said once\n" << out;
    }
    EXPECT_EQ(out.find("[boss] sand sprout at 200 0 100 sprayed (base height 0.00 state 1)\n") != std::string::npos,
              row.on)
        << out;
    for (int i = 0; i < port::boss::kSandSproutSlots; ++i) {
      const bool mine = traced && i == row.taken;
      EXPECT_EQ(table[i].object == base, mine) << "slot " << i;
      if (!mine) continue;
      EXPECT_FLOAT_EQ(table[i].x, 200.0f);
      EXPECT_FLOAT_EQ(table[i].z, 100.0f);
      EXPECT_FLOAT_EQ(table[i].height, base->mScale.y) << "written again after the spray";
      EXPECT_FLOAT_EQ(table[i].state, 4.0f);
    }
  }
}

}  // namespace sand_objects_test
