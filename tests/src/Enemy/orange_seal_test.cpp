// The orange seal over the synthetic small-enemy stage, its collision body (a box 200 high) in the
// stage's "/scene/seal" folder, with a recording player: plain water only splashes while each juice
// peels it and takes its collision out of the map at once, a second juice hit during the peel, the
// messages it refuses, its animations by the player's distance, the scene yaw turned by 270, its
// contact damage, the trace and the factory rows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/EnemyManager.h"
#include "Enemy/OrangeSeal.h"
#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "StandIn/StandInRegistry.h"
#include "Strategic/AnmModel.h"
#include "System/NameRefGen.h"
#include "Zscene/ZSGViewObj.h"
#include "tests/src/Enemy/bombs_stage.h"
#include "tests/src/Enemy/trace_order.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

using family_test::nerveOf;
using family_test::ranLast;

// Peel 30, stop 20, loop 40, start 20 frames (played two a logic frame).
const std::vector<std::int16_t> kSealAnims = {30, 20, 40, 20};
constexpr float kSealTop = 200.0f;
const Vec kSealAt = {0.0f, 0.0f, 800.0f};

// The seal's body: a box 200 high and 200 wide around its place.
void sealCollisionFiles(kvr::fixtures::ArchiveBuilder& builder, std::size_t) {
  kvr::fixtures::ColFile box;
  kvr::fixtures::col_add_floor(box, 0, -100, -100, 100, 100, kSealTop);
  kvr::fixtures::col_add_wall_x(box, 0, -100, 100, 100.0f, 0.0f, kSealTop, true);
  const std::size_t folder = builder.addDirectory(0, "seal");
  builder.addFile(folder, "gene_orange_col1.col", kvr::fixtures::col_file(box));
}

// The stage, the seal's model folder, a recording player far away, and a seal manager (no
// parameter block, as the family has none) owning the seals the test makes.
struct SealStage {
  SealStage()
      : s(2, 2, minor_test::terrain(), {}, &sealCollisionFiles),
        folder("sealtest", "gene_orange_model1.bmd", kSealAnims) {
    gPlayerCurrent = gPlayer = &player;
    player.mPosition = {0.0f, 0.0f, 5000.0f};
    player.mGroundPoly = getNoGroundTriangle();
    refreshPlayerGlobals();
    manager.mCapacity = 4;
    manager.mActors = new TLiveActor*[4]{};
    manager.mCharacter = folder.character();
  }
  ~SealStage() {
    for (auto& seal : seals) seal->mManager = nullptr;
    manager.mCount = 0;
    seals.clear();
    gPlayerCurrent = gPlayer = nullptr;
    refreshPlayerGlobals();
  }
  SealStage(const SealStage&) = delete;
  SealStage& operator=(const SealStage&) = delete;
  bool ok() const { return s.loaded && folder.ok(); }

  OrangeSeal& seal(float yaw = 0.0f) {
    seals.push_back(std::make_unique<OrangeSeal>());
    OrangeSeal& seal = *seals.back();
    seal.mPosition = kSealAt;
    seal.mRotation = {0.0f, yaw, 0.0f};
    ::testing::internal::CaptureStdout();
    seal.init(&manager);
    ::testing::internal::GetCapturedStdout();
    return seal;
  }
  void playerAt(float z) {
    player.mPosition = {0.0f, 0.0f, z};
    refreshPlayerGlobals();
  }
  // The height the map's ground probe finds at the seal's place from above.
  static float groundAtSeal() {
    const TCollisionTriangle* t = nullptr;
    return TMap::current()->checkGround(kSealAt.x, 1000.0f, kSealAt.z, &t);
  }

  minor_test::MinorStage s;
  family_test::CharacterFolder folder;
  RecordingPlayer player;
  SealManager manager;
  std::vector<std::unique_ptr<OrangeSeal>> seals;
};

void sealFrames(OrangeSeal& seal, int n) {
  for (int i = 0; i < n; ++i) {
    if (TMapCollisionGrid* grid = TMapCollisionGrid::current()) grid->clearFrameLists();
    family_test::passes(seal, 1);
  }
}

// Frames until `done` holds (at most `limit`); the count, or -1 when it never did.
template <class Done>
int sealFramesUntil(OrangeSeal& seal, int limit, Done done) {
  for (int f = 0; f < limit; ++f) {
    if (done()) return f;
    sealFrames(seal, 1);
  }
  return done() ? limit : -1;
}

TEST(OrangeSeal, PlainWaterOnlySplashesWhileEachJuicePeelsItAndOpensTheWayAtOnce) {
  for (std::uint8_t juice : {0, 1, 2, 3}) {
    SealStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    OrangeSeal& seal = st.seal();
    ASSERT_NE(seal.body(), nullptr);
    sealFrames(seal, 2);
    EXPECT_FLOAT_EQ(SealStage::groundAtSeal(), kSealTop) << "the seal stands in the way";
    st.s.setDrop(1, juice);
    EXPECT_TRUE(seal.receiveMessage(minor_test::MinorStage::drop(), 15)) << "juice " << int(juice);
    if (juice == 0) {
      EXPECT_FALSE(seal.body()->isInactive());
      EXPECT_FLOAT_EQ(SealStage::groundAtSeal(), kSealTop);
      EXPECT_NE(ranLast(seal), OrangeSealNervePeel::get());
      sealFrames(seal, 100);
      EXPECT_TRUE(family_test::alive(seal));
      continue;
    }
    // The same frame: its body is out of the map before any pass runs.
    EXPECT_TRUE(seal.body()->isInactive()) << "juice " << int(juice);
    EXPECT_FLOAT_EQ(SealStage::groundAtSeal(), 0.0f) << "juice " << int(juice);
    EXPECT_EQ(nerveOf(seal), OrangeSealNervePeel::get());
    EXPECT_EQ(seal.mJuiceHits, 1);
    // The peel plays out (30 frames, 15 logic frames) and the seal is gone for good.
    const int gone = sealFramesUntil(seal, 60, [&] { return !family_test::alive(seal); });
    EXPECT_GE(gone, 14) << "juice " << int(juice);
    EXPECT_LE(gone, 16) << "juice " << int(juice);
    EXPECT_NE(seal.mHitFlags & HitActor::kHitNoCheck, 0u);
    EXPECT_FLOAT_EQ(SealStage::groundAtSeal(), 0.0f) << "its collision stays off";
  }
}

TEST(OrangeSeal, ASecondJuiceHitWhilePeelingOnlyCounts) {
  SealStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  OrangeSeal& seal = st.seal();
  st.s.setDrop(1, 2);
  ASSERT_TRUE(seal.receiveMessage(minor_test::MinorStage::drop(), 15));
  EXPECT_TRUE(seal.receiveMessage(minor_test::MinorStage::drop(), 15));
  EXPECT_EQ(seal.mJuiceHits, 2) << "both hits of the frame counted";
  sealFrames(seal, 5);
  EXPECT_EQ(seal.mJuiceHits, 0) << "cleared by each movement pass";
  const std::int32_t step = seal.getSpine()->getStep();
  const std::int32_t stacked = seal.getSpine()->getStackCount();
  EXPECT_TRUE(seal.receiveMessage(minor_test::MinorStage::drop(), 15));
  EXPECT_EQ(seal.mJuiceHits, 1);
  EXPECT_EQ(nerveOf(seal), OrangeSealNervePeel::get());
  EXPECT_EQ(seal.getSpine()->getStep(), step) << "the peel is not restarted";
  EXPECT_EQ(seal.getSpine()->getStackCount(), stacked) << "nor pushed again";
  EXPECT_TRUE(seal.body()->isInactive());
}

TEST(OrangeSeal, RefusesEverythingButADropsWater) {
  SealStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  OrangeSeal& seal = st.seal();
  st.s.setDrop(1, 1);
  for (std::uint32_t message = 0; message <= 15; ++message) {
    EXPECT_FALSE(seal.receiveMessage(&st.player, message)) << "message " << message << " from the player";
    if (message != 15) { EXPECT_FALSE(seal.receiveMessage(minor_test::MinorStage::drop(), message)) << message; }
  }
  EXPECT_FALSE(seal.receiveMessage(nullptr, 15));
  EXPECT_TRUE(family_test::alive(seal));
  EXPECT_FALSE(seal.body()->isInactive());
  EXPECT_EQ(seal.mJuiceHits, 0);
}

TEST(OrangeSeal, SceneYawIsTurnedByTwoHundredSeventyIntoOneTurn) {
  struct Case {
    float scene;
    float yaw;
  };
  const Case cases[] = {{100.0f, 10.0f}, {90.0f, 0.0f}, {0.0f, 270.0f}, {-100.0f, 170.0f}, {450.0f, 0.0f}, {89.0f, 359.0f}};
  for (const Case& k : cases) {
    SealStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    EXPECT_FLOAT_EQ(st.seal(k.scene).mRotation.y, k.yaw) << "scene yaw " << k.scene;
  }
}

// A scene yaw of any size (a damaged record) still ends within one turn, in no time.
TEST(OrangeSeal, AHugeSceneYawEndsWithinOneTurn) {
  for (const float scene : {4.35e26f, -2.4e27f, 3.0e38f, -3.0e38f}) {
    SealStage st;
    ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
    const float yaw = st.seal(scene).mRotation.y;
    EXPECT_GE(yaw, 0.0f) << "scene yaw " << scene;
    EXPECT_LT(yaw, 360.0f) << "scene yaw " << scene;
  }
}

TEST(OrangeSeal, AnimatesByThePlayersDistance) {
  SealStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  OrangeSeal& seal = st.seal();
  ASSERT_NE(seal.mAnmModel, nullptr);
  // Its first frame still reads no distance (it measures after its nerve): one cycle near, then
  // back to rest without an animation.
  sealFrames(seal, 60);
  EXPECT_EQ(nerveOf(seal), OrangeSealNerveIdle::get());
  EXPECT_LT(seal.mAnmModel->getCurAnmIndex(kAnmBck), 0) << "at rest while far";
  st.playerAt(kSealAt.z + 900.0f);
  sealFrames(seal, 3);
  EXPECT_EQ(ranLast(seal), OrangeSealNerveNear::get());
  EXPECT_TRUE(seal.isCurBck(OrangeSeal::kAnmStart));
  sealFrames(seal, 25);
  EXPECT_TRUE(seal.isCurBck(OrangeSeal::kAnmLoop)) << "the start plays into the loop";
  st.playerAt(kSealAt.z + 1200.0f);
  sealFrames(seal, 100);
  EXPECT_EQ(nerveOf(seal), OrangeSealNerveNear::get()) << "between 1000 and 1500 it keeps looping";
  EXPECT_TRUE(seal.isCurBck(OrangeSeal::kAnmLoop));
  st.playerAt(kSealAt.z + 1600.0f);
  const int stopped = sealFramesUntil(seal, 60, [&] { return seal.isCurBck(OrangeSeal::kAnmStop); });
  EXPECT_GE(stopped, 1);
  EXPECT_LE(stopped, 21) << "the loop's cycle (20 logic frames) ends first";
  EXPECT_EQ(ranLast(seal), OrangeSealNerveNear::get());
  sealFrames(seal, 12);
  EXPECT_EQ(nerveOf(seal), OrangeSealNerveIdle::get());
  EXPECT_LT(seal.mAnmModel->getCurAnmIndex(kAnmBck), 0) << "the stop plays once, then nothing";
}

TEST(OrangeSeal, TouchingHurtsThePlayerEachFrameUntilPeeled) {
  SealStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  OrangeSeal& seal = st.seal();
  for (int f = 0; f < 3; ++f) {
    bombs_test::touching(seal, &st.player);
    sealFrames(seal, 1);
  }
  ASSERT_EQ(st.player.mMessages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(st.player.mMessages[i], 14u);
    EXPECT_EQ(st.player.mSenders[i], &seal);
  }
  seal.kill();
  bombs_test::touching(seal, &st.player);
  sealFrames(seal, 1);
  EXPECT_EQ(st.player.mMessages.size(), 3u) << "a dead seal hurts nobody";
}

TEST(OrangeSeal, TraceLogsTheSplashTheJuiceAndThePeel) {
  SealStage st;
  ASSERT_TRUE(st.ok()) << st.s.stage.mReport;
  OrangeSeal& seal = st.seal();
  ::setenv("KVR_PORT_TRACE", "enemy8", 1);
  ::testing::internal::CaptureStdout();
  sealFrames(seal, 1);
  st.s.setDrop(1, 0);
  seal.receiveMessage(minor_test::MinorStage::drop(), 15);
  st.s.setDrop(1, 3);
  seal.receiveMessage(minor_test::MinorStage::drop(), 15);
  sealFrames(seal, 40);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("KVR_PORT_TRACE");
  // シール in hex.
  const char* const order[] = {"nerve 8356815b838b idle", "splash 8356815b838b", "juice 8356815b838b",
                               "nerve 8356815b838b peel", "peeled 8356815b838b"};
  enemy_trace::ExpectInOrder(out, order);
}

TEST(OrangeSeal, FactoryMakesTheRealClassesNoLongerStandIns) {
  for (const char* key : {"SealManager", "OrangeSeal"}) {
    EXPECT_TRUE(categoryClassLanded(key)) << key;
    std::unique_ptr<TNameRef> made(makeEnemyObject(key));
    ASSERT_NE(made, nullptr) << key;
    EXPECT_EQ(dynamic_cast<TStandInMark*>(made.get()), nullptr) << key;
  }
  std::unique_ptr<TNameRef> seal(makeEnemyObject("OrangeSeal"));
  EXPECT_NE(dynamic_cast<OrangeSeal*>(seal.get()), nullptr);
  std::unique_ptr<TNameRef> manager(makeEnemyObject("SealManager"));
  EXPECT_NE(dynamic_cast<SealManager*>(manager.get()), nullptr);
}

// A manager and a placed seal from the stage's scene records, through the game's factory.
TEST(OrangeSeal, APlacedSealFromTheSceneStandsInTheWayTurned) {
  namespace fx = kvr::fixtures;
  fx::EnemyManagerBlockSpec manager;
  manager.type = "SealManager";
  manager.name = "seal manager";
  manager.character = minor_test::kCharacter;
  manager.capacity = 4;
  fx::EnemyBlockSpec placed;
  placed.type = "OrangeSeal";
  placed.name = "seal one";
  placed.position = {kSealAt.x, kSealAt.y, kSealAt.z};
  placed.rotation = {0.0f, 100.0f, 0.0f};
  placed.manager = "seal manager";
  minor_test::MinorStageScene scene;
  scene.blocks = {fx::enemy_manager_block(manager), fx::enemy_block(placed)};
  scene.files = {{"gene_orange_model1.bmd", fx::model::model_file(fx::model::material_row(1))}};
  minor_test::MinorStage s(2, 2, minor_test::terrain(), {}, &sealCollisionFiles, scene);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* seal = s.stage.find<OrangeSeal>("seal one");
  auto* own = s.stage.find<SealManager>("seal manager");
  ASSERT_NE(seal, nullptr) << s.stage.mReport;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(seal->mManager, own);
  EXPECT_FLOAT_EQ(seal->mRotation.y, 10.0f) << "scene yaw 100";
  ASSERT_NE(seal->mAnmModel, nullptr);
  ASSERT_NE(seal->body(), nullptr);
  EXPECT_FALSE(seal->body()->isInactive());
  EXPECT_FLOAT_EQ(SealStage::groundAtSeal(), kSealTop);
  s.setDrop(1, 1);
  EXPECT_TRUE(seal->receiveMessage(minor_test::MinorStage::drop(), 15));
  EXPECT_FLOAT_EQ(SealStage::groundAtSeal(), 0.0f);
}

// A seal the scene places inside the enemies' group is performed once a frame: its own joining of
// the group does not add a second entry.
TEST(OrangeSeal, ASealPlacedInTheEnemyGroupIsInItOnce) {
  namespace fx = kvr::fixtures;
  fx::EnemyManagerBlockSpec manager;
  manager.type = "SealManager";
  manager.name = "seal manager";
  manager.character = minor_test::kCharacter;
  manager.capacity = 4;
  fx::EnemyBlockSpec placed;
  placed.type = "OrangeSeal";
  placed.name = "seal in group";
  placed.position = {kSealAt.x, kSealAt.y, kSealAt.z};
  placed.manager = "seal manager";
  fx::SceneBlock group("GroupObj", mapobj_names::kEnemyGroup);
  group.child(fx::enemy_block(placed));
  minor_test::MinorStageScene scene;
  scene.blocks = {fx::enemy_manager_block(manager), group};
  scene.files = {{"gene_orange_model1.bmd", fx::model::model_file(fx::model::material_row(1))}};
  minor_test::MinorStage s(2, 2, minor_test::terrain(), {}, &sealCollisionFiles, scene);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  auto* seal = s.stage.find<OrangeSeal>("seal in group");
  ASSERT_NE(seal, nullptr) << s.stage.mReport;
  const TViewObjPtrListT* enemies = findSceneEnemyGroup();
  ASSERT_NE(enemies, nullptr);
  int entries = 0;
  for (auto it = enemies->mChildren.begin(); it != enemies->mChildren.end(); it = it->mNext)
    entries += it->mValue == static_cast<TNameRef*>(seal) ? 1 : 0;
  EXPECT_EQ(entries, 1);
}

}  // namespace
