// The blocks over a synthetic stage through the game's factory, with the real player: the sand
// block's crumbling, absence and regrowth, the ice that melts by itself, the juice block's touches
// by regional behaviour and its link, the breakable block under a hip drop, the tilting block and
// the floating log's push of a swimmer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "MapObj/Blocks.h"
#include "MapObj/MapObjData.h"
#include "MapObj/MapObjFactory.h"
#include "MapObj/MapObjNames.h"
#include "Player/ModelWater.h"
#include "System/RuvDirector.h"
#include "Strategic/AnmModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "System/FlagStore.h"
#include "port/region.h"
#include "tests/src/MapObj/mapobj_stage.h"
#include "tests/src/MapObj/object_passes.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tools/fixtures/map/map_obj_writer.h"
#include "tools/fixtures/model/model_writer.h"

// Named, not anonymous: a batch compiles this folder's test files as one.
namespace blocks_test {

using namespace mapobj_test;
namespace model = kvr::fixtures::model;

constexpr char kCharacter[] = "test blocks";

// Test records: every block stands on the stage helper's box body (120 high, 100 wide); the sand's
// second body is the same box. The log has a one-joint model.
constexpr MapObjHitSize kBlockSize[] = {{60.0f, 130.0f, 60.0f, 130.0f}};
constexpr MapObjHitInfo kBlockHit = {1, 0x80000000u, 0.0f, kBlockSize};
constexpr MapObjCollisionEntry kBoxBodies[] = {{"barrel", 1}, {"barrel", 1}};
constexpr MapObjCollisionInfo kBoxCollision = {2, 2, kBoxBodies};
constexpr MapObjAnimEntry kLogEntries[] = {{"log.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kLogAnim = {1, 1, kLogEntries};
constexpr MapObjAnimEntry kLeanEntries[] = {{"lean.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kLeanAnim = {1, 1, kLeanEntries};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};

constexpr MapObjData blockRecord(const char* name, std::uint32_t kind, const MapObjAnimInfo* anim = &kNoModel,
                                 float shadow = 0.0f) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = anim, .hit = &kBlockHit, .collision = &kBoxCollision,
          .shadowSize = shadow};
}
constexpr MapObjData kSand = blockRecord("sand_block", 0x400002BC);
constexpr MapObjData kBreakable = blockRecord("breakable_block", 0x400002BC);
constexpr MapObjData kIce = blockRecord("IceBlock", 0x400002C1, &kNoModel, 100.0f);
constexpr MapObjData kJuice = blockRecord("JuiceBlock", 0x400002C6);
constexpr MapObjData kLean = blockRecord("lean_block", 0x400002BF, &kLeanAnim);
constexpr MapObjData kLog = blockRecord("log_test", 0x40000400, &kLogAnim);
constexpr MapObjAnimEntry kGhostEntries[] = {{"ghost.bmd", nullptr, 0, nullptr, nullptr}};
constexpr MapObjAnimInfo kGhostAnim = {1, 1, kGhostEntries};
constexpr MapObjData kGhost = blockRecord("TelesaBlock", 0x400002C4, &kGhostAnim);

struct BlockRows {
  BlockRows() {
    for (const MapObjData* r : {&kSand, &kBreakable, &kIce, &kJuice, &kLean, &kLog, &kGhost}) rows.push_back(r);
    for (const MapObjData* const* r = builtInMapObjTable(); *r != nullptr && (*r)->actorKind != 0; ++r) rows.push_back(*r);
    rows.push_back(nullptr);
    setMapObjDataTable(rows.data());
  }
  ~BlockRows() { setMapObjDataTable(nullptr); }
  std::vector<const MapObjData*> rows;
};

void addModels(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  archive.addFile(folder, "log.bmd", model::model_file(model::flat_joints(1)));
  archive.addFile(folder, "lean.bmd", model::model_file(model::flat_joints(1)));
  archive.addFile(folder, "ghost.bmd", model::model_file(model::flat_joints(2)));
}

// The item-hiding fields of a block that hides nothing: an item code no item has, no speeds.
std::vector<std::uint8_t> hidesNothing() {
  std::vector<std::uint8_t> b;
  for (std::uint32_t v : {9999u, 0u, 0u, 0u})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  return b;
}

// The terrain manager (with the test models) and the object group, then the blocks.
struct BlockStage {
  explicit BlockStage(const std::vector<Placed>& blocks) : stage(true, 300.0f, addModels) {
    SceneBlock character("ObjChara", kCharacter);
    character.str("/scene/mapObj");
    SceneBlock manager("MapObjManager", kTerrainManager);
    manager.str(kCharacter).u32(16).f32(3000.0f).f32(500.0f);
    SceneBlock root("GroupObj", "root");
    root.child(character).child(manager).child(SceneBlock("GroupObj", kObjectGroup).childCount(0));
    for (const Placed& p : blocks) root.child(placedBlock(p));
    loaded = stage.load(root) != nullptr;
  }
  template <class T>
  T* find(const std::string& name) {
    return stage.find<T>(name);
  }
  BlockRows rows;
  Stage stage;
  bool loaded = false;
};

#define ASSERT_STAGE(s)                                \
  ASSERT_TRUE((s).loaded) << (s).stage.mReport;        \
  ASSERT_TRUE((s).stage.mapReady()) << (s).stage.mReport

// ---- Sand block -------------------------------------------------------------------------------

// Stood on once, the sand waits 40 passes, crumbles for 127 (0.95 / 0.0075), stays away for 400
// and longer while the player stands where it was, then grows back in 13 passes.
TEST(SandBlock, CrumblesVanishesAndGrowsBack) {
  BlockStage s({{"SandBlock", "sand", "sand_block", {}}});
  ASSERT_STAGE(s);
  SandBlock* sand = s.find<SandBlock>("sand");
  ASSERT_NE(sand, nullptr) << s.stage.mReport;
  ASSERT_EQ(sand->mState, SandBlock::kStateWhole);
  TRuvio& player = s.stage.player({0.0f, 120.0f, 0.0f});
  // Touched from beside it, the sand stays whole.
  player.mPosition = {0.0f, 0.0f, 70.0f};
  probePlayerGround(player);
  touchPass(*sand, &player);
  EXPECT_EQ(sand->mState, SandBlock::kStateWhole) << "touched, not stood on";
  player.mPosition = {0.0f, 120.0f, 0.0f};
  probePlayerGround(player);
  ASSERT_FLOAT_EQ(player.mGroundHeight, 120.0f) << "the player stands on the block's body";
  touchPass(*sand, &player);
  ASSERT_EQ(sand->mState, SandBlock::kStateWaiting);
  EXPECT_EQ(passesIn(*sand, SandBlock::kStateWaiting, 100), 40);
  EXPECT_EQ(sand->mState, SandBlock::kStateCrumbling);
  EXPECT_FLOAT_EQ(sand->mScale.y, 1.0f) << "crumbling starts on the next pass";
  Stage::moves(*sand, 1);
  EXPECT_FLOAT_EQ(sand->mScale.y, 1.0f - 0.0075f);
  EXPECT_FLOAT_EQ(sand->mScale.x, 1.0f) << "only the height crumbles";
  EXPECT_EQ(passesIn(*sand, SandBlock::kStateCrumbling, 300), 126);
  EXPECT_EQ(sand->mState, SandBlock::kStateGone);
  EXPECT_TRUE(hidden(*sand));
  EXPECT_LT(sand->mScale.y, 0.05f);
  EXPECT_FLOAT_EQ(sand->mScale.x, sand->mScale.y);
  EXPECT_FALSE(bodyIn(*sand)) << "nothing to stand on while gone";
  // Away for 400 passes even with the player far; then the player at its foot keeps it away (the
  // tiny scale makes that 5 around the base).
  player.mPosition = {400.0f, 0.0f, 0.0f};
  Stage::moves(*sand, 399);
  EXPECT_EQ(sand->mState, SandBlock::kStateGone) << "not before 400 passes";
  player.mPosition = {0.0f, 0.0f, 4.0f};
  Stage::moves(*sand, 50);
  EXPECT_EQ(sand->mState, SandBlock::kStateGone) << "not while the player is within its scale x 100";
  EXPECT_TRUE(hidden(*sand));
  player.mPosition = {0.0f, 0.0f, 6.0f};
  Stage::moves(*sand, 1);
  ASSERT_EQ(sand->mState, SandBlock::kStateGrowing);
  EXPECT_FALSE(hidden(*sand));
  EXPECT_TRUE(bodyIn(*sand));
  EXPECT_EQ(passesIn(*sand, SandBlock::kStateGrowing, 100), 13);
  EXPECT_EQ(sand->mState, SandBlock::kStateWhole);
  EXPECT_FLOAT_EQ(sand->mScale.y, 1.0f);
  EXPECT_FLOAT_EQ(sand->mScale.x, 1.0f);
}

// ---- Ice block --------------------------------------------------------------------------------

// Above a fifth of its initial height the ice holds without water; below it, it melts by 0.004 a
// pass, leaves no collision and dies once its width is below 0.1. A taller block's fifth is its own.
TEST(IceBlock, MeltsByItselfBelowAFifth) {
  struct Case {
    float initial;  // uniform
    float start;    // uniform scale put before the passes
    bool melts;
    int passesToDeath;  // (start - 0.1) / 0.004, rounded up
  } cases[] = {
      {1.0f, 0.21f, false, 0},
      {1.0f, 0.19f, true, 23},
      {2.0f, 0.41f, false, 0},
      {2.0f, 0.39f, true, 73},
  };
  for (const Case& c : cases) {
    BlockStage s({{"IceBlock", "ice", "IceBlock", {0, 0, 0, 0, 0, 0, c.initial, c.initial, c.initial}}});
    ASSERT_STAGE(s);
    IceBlock* ice = s.find<IceBlock>("ice");
    ASSERT_NE(ice, nullptr) << s.stage.mReport;
    s.stage.player({1500.0f, 0.0f, 1500.0f});
    Stage::moves(*ice, 1);
    EXPECT_FLOAT_EQ(ice->mAttackRadius, c.initial * 80.0f) << c.initial;
    EXPECT_FLOAT_EQ(ice->mAttackHeight, c.initial * 250.0f) << c.initial;
    ice->mScale = {c.start, c.start, c.start};
    if (!c.melts) {
      Stage::moves(*ice, 200);
      EXPECT_FLOAT_EQ(ice->mScale.y, c.start) << c.start;
      EXPECT_FALSE(ice->isDead()) << c.start;
      EXPECT_TRUE(bodyIn(*ice)) << c.start;
      continue;
    }
    Stage::moves(*ice, 1);
    EXPECT_FLOAT_EQ(ice->mScale.y, c.start - 0.004f) << c.start;
    EXPECT_FLOAT_EQ(ice->mShadowRadius, 100.0f * (c.start - 0.004f)) << "the shadow follows";
    EXPECT_FALSE(bodyIn(*ice)) << "melting ice holds nobody";
    EXPECT_NE(ice->mHitFlags & 0x1u, 0u);
    EXPECT_EQ(passesIn(*ice, MapObjBase::kStateAppeared, 500), c.passesToDeath - 1) << c.start;
    EXPECT_TRUE(ice->isDead()) << c.start;
  }
}

// Only drops of kind 1 melt the ice, 0.003 a hit on every axis with the shadow following; the
// hit list is emptied. Ice thinner than one hit dies of it.
TEST(IceBlock, MeltsUnderWaterOfKindOne) {
  BlockStage s({{"IceBlock", "ice", "IceBlock", {}}});
  ASSERT_STAGE(s);
  IceBlock* ice = s.find<IceBlock>("ice");
  ASSERT_NE(ice, nullptr) << s.stage.mReport;
  TModelWaterManager water;
  water.makeCurrent();
  HitActor* drop = TModelWaterManager::waterHitActor();
  constexpr std::int32_t kDrop = 7;
  water.mPos[kDrop] = {0.0f, 50.0f, 0.0f};
  struct Case {
    std::uint8_t type;
    bool melts;
  } cases[] = {{1, true}, {0x11, true}, {0, false}, {2, false}};
  for (const Case& c : cases) {
    ice->mScale = {1.0f, 1.0f, 1.0f};
    ice->mHitCount = 1;
    water.mType[kDrop] = c.type;
    TModelWaterManager::sDeliveredDrop = kDrop;
    EXPECT_EQ(ice->receiveMessage(drop, TModelWaterManager::kMessageWater), c.melts) << int(c.type);
    const float want = c.melts ? 1.0f - 0.003f : 1.0f;
    EXPECT_FLOAT_EQ(ice->mScale.x, want) << int(c.type);
    EXPECT_FLOAT_EQ(ice->mScale.y, want) << int(c.type);
    EXPECT_FLOAT_EQ(ice->mScale.z, want) << int(c.type);
    EXPECT_EQ(ice->mHitCount, c.melts ? 0 : 1) << int(c.type);
    if (c.melts) {
      EXPECT_FLOAT_EQ(ice->mShadowRadius, 100.0f * want);
    }
  }
  EXPECT_FALSE(ice->receiveMessage(s.stage.find<MapObjBase>("ice"), TModelWaterManager::kMessageWater))
      << "not a water drop";
  ice->mScale = {0.002f, 0.5f, 0.002f};
  water.mType[kDrop] = 1;
  EXPECT_TRUE(ice->receiveMessage(drop, TModelWaterManager::kMessageWater));
  EXPECT_TRUE(ice->isDead()) << "melted through";
  TModelWaterManager::sDeliveredDrop = 0;
}

// ---- Juice block ------------------------------------------------------------------------------

// An actor that keeps the messages it gets.
struct Toucher : HitActor {
  explicit Toucher(std::uint32_t kind) : HitActor("toucher") { mActorKind = kind; }
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return true;
  }
  std::vector<std::uint32_t> messages;
};

// The Japanese behaviour passes a touch on as every map object does (touch message to a player,
// nothing for a map object); the US and European behaviours ignore the player and other juice
// blocks, and die when another map object touches them.
TEST(JuiceBlock, TouchByRegionalBehaviour) {
  const bool japan = port::game_behaviour() == port::kBehaviourJapan;
  struct Case {
    const char* what;
    std::uint32_t kind;
    bool messaged;  // told of the touch (message 14)
    bool dies;
  } cases[] = {
      {"player", 0x80000001u, japan, false},
      {"enemy", 0x10000001u, japan, false},
      {"another juice block", JuiceBlock::kJuiceKind, false, false},
      {"a map object", 0x40000023u, false, !japan},
      {"an item", 0x2000000Eu, false, false},
  };
  for (const Case& c : cases) {
    BlockStage s({{"JuiceBlock", "juice", "JuiceBlock", {}}});
    ASSERT_STAGE(s);
    JuiceBlock* juice = s.find<JuiceBlock>("juice");
    ASSERT_NE(juice, nullptr) << s.stage.mReport;
    Toucher toucher(c.kind);
    touchPass(*juice, &toucher);
    EXPECT_EQ(toucher.messages == std::vector<std::uint32_t>{MapObjBase::kMsgTouch}, c.messaged) << c.what;
    EXPECT_EQ(juice->isDead(), c.dies) << c.what;
  }
}

// Without a link the block stays; a linked actor's death kills it on its next pass and cuts the link.
TEST(JuiceBlock, DiesWithItsLink) {
  BlockStage s({{"JuiceBlock", "juice", "JuiceBlock", {}}, {"JuiceBlock", "free", "JuiceBlock", {}}});
  ASSERT_STAGE(s);
  JuiceBlock* juice = s.find<JuiceBlock>("juice");
  JuiceBlock* free = s.find<JuiceBlock>("free");
  ASSERT_TRUE(juice != nullptr && free != nullptr);
  TLiveActor link("link");
  juice->mLink = &link;
  Stage::moves(*juice, 5);
  Stage::moves(*free, 5);
  EXPECT_FALSE(juice->isDead()) << "the link lives";
  link.mLiveFlag |= TLiveActor::LIVE_DEAD;
  Stage::moves(*juice, 1);
  Stage::moves(*free, 1);
  EXPECT_TRUE(juice->isDead());
  EXPECT_EQ(juice->mLink, nullptr);
  EXPECT_FALSE(free->isDead()) << "no link, nothing to die with";
}

// ---- Ghost block ------------------------------------------------------------------------------

// The ghost block's own scales pose its two joints and its collision; in a talk, when the world
// is held still, it still follows its link.
TEST(TelesaBlock, ScalesItsJointsAndBodyAndFollowsItsLinkInTalks) {
  // The director first: the stage's map is its.
  ::testing::internal::CaptureStdout();
  TRuvDirector director;
  ::testing::internal::GetCapturedStdout();
  BlockStage s({{"TelesaBlock", "ghost", "TelesaBlock", {}}});
  ASSERT_STAGE(s);
  auto* ghost = s.find<TelesaBlock>("ghost");
  ASSERT_NE(ghost, nullptr) << s.stage.mReport;
  ASSERT_NE(ghost->mAnmModel, nullptr) << s.stage.mReport;
  ghost->mScaleX = 2.0f;
  ghost->mScaleY = 3.0f;
  ghost->mScaleZ = 4.0f;
  TGfxContext* none = nullptr;
  ghost->perform(kZSGPassControl | kZSGPassCalc, *none);
  const Mtx* joints = ghost->mAnmModel->mModel->mJointMatrices;
  const float second[3] = {2.0f, 3.0f, 4.0f}, first[3] = {3.0f, 3.0f, 4.0f};
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_FLOAT_EQ(joints[1][axis][axis], second[axis]) << axis;
    EXPECT_FLOAT_EQ(joints[0][axis][axis], first[axis]) << axis;
  }
  // The body three times as high: its top at 360.
  TRuvio& player = s.stage.player({0.0f, 400.0f, 0.0f});
  probePlayerGround(player);
  EXPECT_FLOAT_EQ(player.mGroundHeight, 360.0f);

  director.mDemoState = TRuvDirector::kDemoTalking;
  TLiveActor link("link");
  ghost->mLink = &link;
  link.mLiveFlag |= TLiveActor::LIVE_DEAD;
  ghost->perform(kZSGPassControl, *none);
  EXPECT_TRUE(ghost->isDead()) << "the link's death reaches it in a talk";
}

// ---- Breakable block --------------------------------------------------------------------------

// The real player's hip drop from above breaks the block before it lands; standing on it or
// falling onto it otherwise does not.
TEST(BreakableBlock, BreaksUnderTheRealPlayersHipDrop) {
  struct Case {
    const char* what;
    std::uint32_t status;
    bool breaks;
  } cases[] = {
      {"hip drop", 0x8008A9u, true},
      {"plain fall", 0x0C400880u, false},
  };
  for (const Case& c : cases) {
    BlockStage s({{"BreakableBlock", "block", "breakable_block", {}}});
    ASSERT_STAGE(s);
    BreakableBlock* block = s.find<BreakableBlock>("block");
    ASSERT_NE(block, nullptr) << s.stage.mReport;
    ASSERT_FALSE(block->isDead());
    TRuvio& player = s.stage.player({0.0f, 400.0f, 0.0f});
    player.mStatus = c.status;
    player.mVelocity = {0.0f, 0.0f, 0.0f};
    probePlayerGround(player);
    ASSERT_FLOAT_EQ(player.mGroundHeight, 120.0f) << "over the block's body";
    bool broke = false;
    for (int frame = 0; frame < 300 && !broke; ++frame) {
      player.mPrevPosition = player.mPosition;
      if (c.status == 0x8008A9u) {
        player.runAirSpecial();
      } else {
        player.mVelocity.y -= 2.0f;
        player.mPosition.y = std::fmax(player.mPosition.y + player.mVelocity.y, 120.0f);
      }
      touchPass(*block, &player);
      broke = block->mState == MapObjGeneral::kStateBreaking || block->isDead();
      if (player.mPosition.y <= 120.0f && player.getStatus() != 0x8008A9u) break;
    }
    EXPECT_EQ(broke, c.breaks) << c.what;
    if (c.breaks) {
      EXPECT_GT(player.mPosition.y, 110.0f) << "broken as the drop reaches it";
    }
  }
}

// ---- Brick and super-hip-drop blocks ------------------------------------------------------------

// An actor that sends from outside the player.
struct Sender : HitActor {
  explicit Sender(std::uint32_t kind) : HitActor("sender") { mActorKind = kind; }
};

// The brick breaks for the player rising into it from below and for the giant squid's tentacle's
// touch; nothing else breaks it.
TEST(BrickBlock, BreaksFromBelowAndForTheTentacle) {
  struct Case {
    const char* what;
    bool fromPlayer;
    Vec playerAt;
    float playerSpeedY;
    std::uint32_t kind;  // of the other sender
    std::uint32_t message;
    bool breaks;
  } cases[] = {
      {"player rising below", true, {0.0f, 100.0f, 0.0f}, 20.0f, 0, 1, true},
      {"player falling below", true, {0.0f, 100.0f, 0.0f}, -20.0f, 0, 1, false},
      {"player rising above", true, {0.0f, 600.0f, 0.0f}, 20.0f, 0, 1, false},
      {"tentacle touch", false, {}, 0.0f, BrickBlock::kTentacleKind, MapObjBase::kMsgTouch, true},
      {"tentacle attack", false, {}, 0.0f, BrickBlock::kTentacleKind, 1, false},
      {"enemy touch", false, {}, 0.0f, 0x10000001u, MapObjBase::kMsgTouch, false},
  };
  for (const Case& c : cases) {
    BlockStage s({{"BrickBlock", "brick", "BrickBlock", {0.0f, 400.0f, 0.0f}, hidesNothing()}});
    ASSERT_STAGE(s);
    auto* brick = s.find<BrickBlock>("brick");
    ASSERT_NE(brick, nullptr) << s.stage.mReport;
    ASSERT_FALSE(brick->isDead()) << c.what << s.stage.mReport;
    TRuvio& player = s.stage.player(c.playerAt);
    player.mStatus = 0x02000880u;  // airborne
    player.mVelocity = {0.0f, c.playerSpeedY, 0.0f};
    Sender other(c.kind);
    HitActor* sender = c.fromPlayer ? static_cast<HitActor*>(&player) : &other;
    EXPECT_EQ(brick->receiveMessage(sender, c.message), c.breaks) << c.what;
    EXPECT_EQ(brick->isDead(), c.breaks) << c.what;
  }
}

// "モンテゲートブロック": the plaza's gate.
const std::string kGate = "\x83\x82\x83\x93\x83\x65\x83\x51\x81\x5B\x83\x67\x83\x75\x83\x8D\x83\x62\x83\x4E";

// Only message 3 (the super hip drop's landing) breaks the block; the gate remembers it in its story
// bit and stays broken on the next visit, another block does not touch the bit.
TEST(SuperHipDropBlock, GateStaysBrokenAcrossVisits) {
  TFlagStore::create(nullptr);
  TFlagStore& flags = *TFlagStore::instance();
  flags.resetAll();
  {
    BlockStage s({{"SuperHipDropBlock", kGate, "SuperHipDropBlock", {}, hidesNothing()},
                  {"SuperHipDropBlock", "plain", "SuperHipDropBlock", {}, hidesNothing()}});
    ASSERT_STAGE(s);
    auto* gate = s.find<SuperHipDropBlock>(kGate);
    auto* plain = s.find<SuperHipDropBlock>("plain");
    ASSERT_TRUE(gate != nullptr && plain != nullptr) << s.stage.mReport;
    EXPECT_EQ(gate->mIsGate, 1);
    EXPECT_EQ(plain->mIsGate, 0);
    Sender player(0x80000001u);
    EXPECT_FALSE(plain->receiveMessage(&player, 1)) << "a plain hip drop";
    EXPECT_FALSE(plain->isDead());
    EXPECT_TRUE(plain->receiveMessage(&player, SuperHipDropBlock::kMsgSuperHipDrop));
    EXPECT_TRUE(plain->isDead());
    EXPECT_FALSE(flags.getBit(SuperHipDropBlock::kGateBit)) << "not the gate";
    ASSERT_FALSE(gate->isDead());
    EXPECT_TRUE(gate->receiveMessage(&player, SuperHipDropBlock::kMsgSuperHipDrop));
    EXPECT_TRUE(gate->isDead());
    EXPECT_TRUE(flags.getBit(SuperHipDropBlock::kGateBit));
  }
  BlockStage again({{"SuperHipDropBlock", kGate, "SuperHipDropBlock", {}, hidesNothing()}});
  ASSERT_STAGE(again);
  auto* gate = again.find<SuperHipDropBlock>(kGate);
  ASSERT_NE(gate, nullptr);
  EXPECT_TRUE(gate->isDead()) << "broken once, open for good";
  flags.resetAll();
}

// ---- Tilting block ----------------------------------------------------------------------------

// Made by name at run time, the block leans towards the side the player stands on and, left
// alone, rights itself.
TEST(LeanBlock, LeansTowardsThePlayerAndRightsItself) {
  BlockStage s({});
  ASSERT_STAGE(s);
  auto* lean = dynamic_cast<LeanBlock*>(makeMapObjByName("lean_block", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
                                                         {1.0f, 1.0f, 1.0f}));
  ASSERT_NE(lean, nullptr) << s.stage.mReport;
  ASSERT_NE(lean->mAnmModel, nullptr) << s.stage.mReport;
  lean->appear();
  EXPECT_FLOAT_EQ(lean->mHalfX, 50.0f);
  TRuvio& player = s.stage.player({40.0f, 120.0f, 0.0f});
  probePlayerGround(player);
  ASSERT_FLOAT_EQ(player.mGroundHeight, 120.0f) << "on the block's body";
  for (int i = 0; i < 20; ++i) touchPass(*lean, &player);
  EXPECT_GT(lean->mUp.x, 0.0f) << "the top faces the player's side";
  EXPECT_NEAR(lean->mUp.z, 0.0f, 1e-6f);
  const Mtx& joint = lean->mAnmModel->mModel->mJointMatrices[0];
  // The block's +x side goes down: the x axis of the pose points below the horizontal.
  EXPECT_LT(joint[1][0], 0.0f);
  EXPECT_TRUE(std::isfinite(joint[0][0]));
  // Alone, 0.005 upwards a pass: the lean shrinks every pass, by about a half-percent, never past
  // upright.
  const float leaning = lean->mUp.x;
  float last = leaning;
  for (int i = 0; i < 400; ++i) {
    Stage::moves(*lean, 1);
    ASSERT_LT(lean->mUp.x, last) << i;
    ASSERT_GT(lean->mUp.x, 0.0f) << i;
    last = lean->mUp.x;
  }
  EXPECT_NEAR(lean->mUp.x / leaning, std::pow(1.0f - 0.005f, 400.0f), 0.02f);
  Stage::moves(*lean, 2000);
  EXPECT_NEAR(joint[1][0], 0.0f, 1e-3f) << "upright again";
  EXPECT_NEAR(joint[1][1], 1.0f, 1e-5f);
}

// ---- Floating log -----------------------------------------------------------------------------

// After its floating step, the log moves a swimming player inside its body out to the nearer long
// side, 141 from the axis, in the log's own space; outside the body, or not in the water, the
// player stays.
TEST(RedarLog, SwimmerInsideIsPushedOutSideways) {
  BlockStage s({{"RedarLog", "log", "log_test", {}}});
  ASSERT_STAGE(s);
  auto* log = s.find<RedarLog>("log");
  ASSERT_NE(log, nullptr) << s.stage.mReport;
  ASSERT_NE(log->mAnmModel, nullptr) << s.stage.mReport;
  // The log turned a quarter about y at (500, 0, 0): local x is world −z, local z is world x − 500.
  Mtx& joint = log->mAnmModel->mModel->mJointMatrices[0];
  const Mtx pose = {{0.0f, 0.0f, 1.0f, 500.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}};
  MTXCopyMatrix(pose, joint);
  struct Case {
    const char* what;
    Vec local;
    bool inWater;
    Vec localAfter;
  } cases[] = {
      {"inside, positive side", {50.0f, -10.0f, 100.0f}, true, {141.0f, -10.0f, 100.0f}},
      {"inside, negative side", {-20.0f, 0.0f, -400.0f}, true, {-141.0f, 0.0f, -400.0f}},
      {"beyond the end", {50.0f, 0.0f, 450.0f}, true, {50.0f, 0.0f, 450.0f}},
      {"below the log", {50.0f, -240.0f, 0.0f}, true, {50.0f, -240.0f, 0.0f}},
      {"beside it", {150.0f, 0.0f, 0.0f}, true, {150.0f, 0.0f, 0.0f}},
      {"not swimming", {50.0f, 0.0f, 0.0f}, false, {50.0f, 0.0f, 0.0f}},
  };
  auto toWorld = [&](const Vec& v) {
    Vec w;
    MTXTransformPoint(pose, &v, &w);
    return w;
  };
  for (const Case& c : cases) {
    TRuvio& player = s.stage.player(toWorld(c.local));
    player.mStatus = c.inWater ? 0x0C0022C0u : 0x0C400201u;
    ASSERT_EQ(isPlayerInWater(), c.inWater) << c.what;
    Stage::moves(*log, 1);
    const Vec want = toWorld(c.localAfter);
    EXPECT_NEAR(player.mPosition.x, want.x, 1e-3f) << c.what;
    EXPECT_NEAR(player.mPosition.y, want.y, 1e-3f) << c.what;
    EXPECT_NEAR(player.mPosition.z, want.z, 1e-3f) << c.what;
  }
}

}  // namespace blocks_test
