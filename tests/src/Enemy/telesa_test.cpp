// The ghosts and their manager over the small-enemy stage, loaded through the game's factory: the
// fade machine's rhythm and its turn on a water hit, the bottle of every fifth kill, the
// disguised kind's model and lifetime, and the shadow decoy that turns into a ghost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/Conductor.h"
#include "Enemy/KageRuvioModoki.h"
#include "Enemy/RailGraph.h"
#include "Enemy/Telesa.h"
#include "MapObj/Blocks.h"
#include "MapObj/MapObjFactory.h"
#include "Player/RuvioAccess.h"
#include "Strategic/AnmModel.h"
#include "Strategic/AnmModelData.h"
#include "Z3D/Z3DModelInstance.h"
#include "Strategic/screenfx/Mirror.h"
#include "Strategic/script/SpineBase.h"
#include "System/Application.h"
#include "Zscene/ZSGNameRef.h"
#include "Zstream/ZSPStream.h"
#include "Strategic/screenfx/ScreenFX.h"
#include "System/SceneNames.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DTexture.h"
#include "Zscene/ZSGViewObj.h"
#include "Zutil/ZTLTexture.h"
#include "tests/src/Enemy/ghost_stage.h"
#include "tests/src/Enemy/trace_order.h"
#include "tests/src/Player/player_sounds.h"
#include "tests/src/Strategic/mounted_archive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/model/model_writer.h"
#include "tools/fixtures/game_disc/rail_file.h"

namespace {

namespace fx = kvr::fixtures;
using ghost_test::enemyBlock;
using ghost_test::GhostStage;
using ghost_test::managerBlock;
using minor_test::MinorStage;

const char* const kGhostManagerName = TelesaManager::kDefaultName;

struct GhostFadeSample {
  std::int32_t state;
  std::int32_t alpha;
};

GhostFadeSample ghostFadeOf(const Telesa& g) { return {static_cast<std::int32_t>(g.mFadeState), g.mFadeColour.a}; }

// With the default times a loop ghost, which starts fading in, turns at frames worked out from
// its rules: 60 frames in (alpha k x 255 / 60, full at the 60th), shown while its count runs to
// 100 and out on the 101st, 60 frames out (alpha (k x 255 / 60) xor 255), hidden on the frame
// after alpha reached 0, and in again once its hidden count passes 100: a cycle of 323 frames.
TEST(LoopTelesaFade, HundredHiddenSixtyInHundredShownSixtyOut) {
  GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                 enemyBlock("LoopTelesa", "loop ghost", {0.0f, 100.0f, 0.0f}, kGhostManagerName)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  auto* g = gs.find<LoopTelesa>("loop ghost");
  ASSERT_NE(g, nullptr) << gs.s.stage.mReport;
  ASSERT_EQ(g->mFadeMode, Telesa::kFadeLoop);
  ASSERT_EQ(g->mFadeState, Telesa::kFadingIn);
  std::vector<GhostFadeSample> frames(1, GhostFadeSample{-1, -1});
  for (int k = 1; k <= 700; ++k) {
    g->updateFade();
    frames.push_back(ghostFadeOf(*g));
  }
  const struct {
    int frame;
    std::uint32_t state;
  } turns[] = {{60, Telesa::kVisible}, {161, Telesa::kFadingOut}, {222, Telesa::kHidden}, {323, Telesa::kFadingIn},
               {383, Telesa::kVisible}, {484, Telesa::kFadingOut}, {545, Telesa::kHidden}, {646, Telesa::kFadingIn}};
  std::vector<int> seen;
  for (int k = 2; k <= 700; ++k)
    if (frames[k].state != frames[k - 1].state) seen.push_back(k);
  std::vector<int> expected;
  for (const auto& t : turns) {
    expected.push_back(t.frame);
    EXPECT_EQ(frames[t.frame].state, static_cast<std::int32_t>(t.state)) << "frame " << t.frame;
  }
  EXPECT_EQ(seen, expected);
  const struct {
    int frame;
    std::int32_t alpha;
  } alphas[] = {{1, 4},      {30, 127},   {59, 250},   {60, 255},   {160, 255}, {161, 255}, {162, 251},
                {191, 128},  {220, 5},    {221, 0},    {222, 0},    {322, 0},   {323, 0},   {324, 4},
                {383, 255},  {545, 0}};
  for (const auto& a : alphas) EXPECT_EQ(frames[a.frame].alpha, a.alpha) << "frame " << a.frame;
  int hidden = 0, in = 0, shown = 0, out = 0;
  // One cycle, counting the frames each state's own step ran (the turning frame belongs to the new state).
  for (int k = 223; k <= 545; ++k) {
    switch (frames[k - 1].state) {
      case Telesa::kHidden: hidden += frames[k].state == Telesa::kHidden ? 1 : 0; break;
      case Telesa::kFadingIn: ++in; break;
      case Telesa::kVisible: shown += frames[k].state == Telesa::kVisible ? 1 : 0; break;
      case Telesa::kFadingOut: out += frames[k].state == Telesa::kFadingOut ? 1 : 0; break;
      default: break;
    }
  }
  EXPECT_EQ(hidden, 100);
  EXPECT_EQ(in, 60);
  EXPECT_EQ(shown, 100);
  EXPECT_EQ(out, 60);
}

// A water hit turns a fade that is hidden or on its way out round to fading in from the frame it
// had reached, so a ghost 20 frames into its fade-out is full again 40 frames later, not 60; a
// shown ghost stays shown. The ghost recoils in any case.
TEST(TelesaFade, AWaterHitTurnsTheFadeRoundFromItsFrame) {
  struct Case {
    const char* what;
    std::uint32_t state;
    int framesBefore;
    std::int32_t alphaAtHit;
    std::int32_t firstAlphaAfter;
    int framesToFull;
  } cases[] = {
      {"20 frames into its fade-out", Telesa::kFadingOut, 20, 170, 21 * 255 / 60, 40},
      {"50 frames into its fade-out", Telesa::kFadingOut, 50, 43, 51 * 255 / 60, 10},
      {"just starting its fade-out", Telesa::kFadingOut, 1, 251, 2 * 255 / 60, 59},
      {"hidden", Telesa::kHidden, 30, 0, 4, 60},
      {"shown", Telesa::kVisible, 5, 255, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                   enemyBlock("Telesa", "ghost", {0.0f, 100.0f, 0.0f}, kGhostManagerName)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    gs.s.stage.player({0.0f, 0.0f, 600.0f});
    auto* g = gs.find<Telesa>("ghost");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->mFadeMode, Telesa::kFadeNormal);
    g->mFadeState = c.state;
    g->mFadeFrame = 0;
    g->mFadeColour.a = c.state == Telesa::kHidden ? 0 : 255;
    for (int i = 0; i < c.framesBefore; ++i) g->updateFade();
    ASSERT_EQ(g->mFadeState, c.state);
    ASSERT_EQ(g->mFadeColour.a, c.alphaAtHit);
    EXPECT_TRUE(g->receiveMessage(MinorStage::drop(), 15));
    EXPECT_EQ(g->getSpine()->getCurrentNerve(), TelesaNerveRecoil::get());
    EXPECT_EQ(g->mRecoiling, 1);
    EXPECT_LT(g->mVelocity.z, 0.0f) << "pushed away from the player";
    g->updateFade();
    EXPECT_EQ(g->mFadeColour.a, c.firstAlphaAfter);
    int n = 1;
    while (g->mFadeState != Telesa::kVisible && n < 200) {
      g->updateFade();
      ++n;
    }
    EXPECT_EQ(g->mFadeState, Telesa::kVisible);
    if (c.framesToFull > 0) {
      EXPECT_EQ(n, c.framesToFull);
    }
    for (int i = 0; i < 300; ++i) g->updateFade();
    EXPECT_EQ(g->mFadeState, Telesa::kVisible) << "shown while it recoils";
  }
}

// A parameter file with fade times of 0 (or less) fades in and out in a single frame instead of
// dividing by zero.
TEST(TelesaFade, FadeTimesOfZeroTurnInOneFrame) {
  for (std::int32_t time : {0, -5}) {
    SCOPED_TRACE(time);
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                   enemyBlock("Telesa", "ghost", {0.0f, 100.0f, 0.0f}, kGhostManagerName)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    auto* g = gs.find<Telesa>("ghost");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->mParams, nullptr);
    g->mParams->mSLFadeInTime.set(time);
    g->mParams->mSLFadeOutTime.set(time);
    g->mFadeState = Telesa::kFadingIn;
    g->updateFade();
    EXPECT_EQ(g->mFadeState, Telesa::kVisible);
    EXPECT_EQ(g->mFadeColour.a, 255);
    g->mFadeState = Telesa::kFadingOut;
    g->updateFade();
    EXPECT_EQ(g->mFadeColour.a, 0);
    g->updateFade();
    EXPECT_EQ(g->mFadeState, Telesa::kHidden);
  }
}

// An ordinary ghost stays transparent until sprayed; it then fades in over 60 frames, recoils
// (here until its rise of 300 has sunk by 4 a frame: 75 frames), stays shown while its count runs
// to 60 from the end of the recoil and fades out on the 61st frame, over 60 frames.
TEST(TelesaFade, ShownFromTheSprayUntilSixtyFramesAfterItsRecoil) {
  GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                 enemyBlock("Telesa", "ghost", {0.0f, 100.0f, 0.0f}, kGhostManagerName)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  gs.s.stage.player({0.0f, 0.0f, 2500.0f});
  auto* g = gs.find<Telesa>("ghost");
  ASSERT_NE(g, nullptr);
  for (int f = 0; f < 200; ++f) g->control();
  EXPECT_EQ(g->mFadeState, Telesa::kHidden);
  EXPECT_EQ(g->mFadeColour.a, 0) << "transparent while nothing hits it";
  g->mRise = 300.0f;
  g->mBobOffset = 0.0f;
  EXPECT_TRUE(g->receiveMessage(MinorStage::drop(), 15));
  int recoilEnd = -1, full = -1, outStart = -1, hidden = -1;
  for (int t = 1; t <= 300; ++t) {
    g->control();
    if (recoilEnd < 0 && g->mRecoiling == 0) recoilEnd = t;
    if (full < 0 && g->mFadeState == Telesa::kVisible) full = t;
    if (outStart < 0 && g->mFadeState == Telesa::kFadingOut) outStart = t;
    if (outStart > 0 && hidden < 0 && g->mFadeState == Telesa::kHidden) hidden = t;
  }
  EXPECT_EQ(full, 60);
  EXPECT_EQ(recoilEnd, 75);
  EXPECT_EQ(outStart, 75 + 60);
  EXPECT_EQ(hidden, 75 + 60 + 61);
  EXPECT_EQ(g->getSpine()->getCurrentNerve(), TMarchEnemyNerveGraphWander::get()) << "back to its wandering";
}

// A ghost never drowns or falls out; on a rail it flies over the current node's height, elsewhere
// over the map's ground, one above it either way.
TEST(TelesaHeight, OverTheRailNodeOnARailAndNeverDrowned) {
  struct Case {
    const char* what;
    Vec at;
    bool onRail;
    float ground;
  } cases[] = {
      {"over the floor", {0.0f, 150.0f, 0.0f}, false, 1.0f},
      {"down on the water ledge", {1200.0f, minor_test::kLedge, 0.0f}, false, minor_test::kLedge + 1.0f},
      {"on a rail with its node at 500", {0.0f, 650.0f, 0.0f}, true, 501.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4), enemyBlock("Telesa", "ghost", c.at, kGhostManagerName)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    gs.s.stage.player({0.0f, 0.0f, 2500.0f});
    fx::RailNodeSpec high;
    high.x = static_cast<std::int16_t>(c.at.x);
    high.y = 500;
    high.z = static_cast<std::int16_t>(c.at.z);
    std::vector<std::uint8_t> rails = fx::rail_file({{"high", {high}}});
    gs.s.conductor->createRailGraphGroup(rails.data(), static_cast<std::uint32_t>(rails.size()));
    auto* g = gs.find<Telesa>("ghost");
    ASSERT_NE(g, nullptr);
    if (c.onRail) {
      g->mTracer->setGraph(gs.s.conductor->getGraphByName("high"));
      g->mTracer->setTo(0);
    }
    for (int f = 0; f < 120; ++f) g->control();
    EXPECT_TRUE(MinorStage::alive(*g));
    EXPECT_NEAR(g->mGroundHeight, c.ground, 0.01f);
    EXPECT_GT(g->mPosition.y, g->mGroundHeight) << "flying";
  }
}

// With the trace on, a sprayed ghost tells its recoil and how its fade turned, and its recoil
// nerve's first frame; a kill tells its death.
TEST(TelesaTrace, ASprayedGhostTellsItsRecoilAndFadeTurn) {
  struct Case {
    const char* what;
    std::uint32_t state;
    std::vector<std::string> lines;
  } cases[] = {
      {"hidden", Telesa::kHidden, {"] f", "fade-in 67686f7374 at", "recoil 67686f7374 at", "nerve 67686f7374 recoil at"}},
      {"fading out", Telesa::kFadingOut,
       {"] f", "fade-reverse 67686f7374 at", "recoil 67686f7374 at", "nerve 67686f7374 recoil at"}},
      {"shown", Telesa::kVisible, {"] f", "recoil 67686f7374 at", "nerve 67686f7374 recoil at"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                   enemyBlock("Telesa", "ghost", {0.0f, 100.0f, 0.0f}, kGhostManagerName)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    gs.s.stage.player({0.0f, 0.0f, 600.0f});
    auto* g = gs.find<Telesa>("ghost");
    ASSERT_NE(g, nullptr);
    g->mFadeState = c.state;
    g->mFadeColour.a = 128;
    ::setenv("KVR_PORT_TRACE", "enemy5", 1);
    ::testing::internal::CaptureStdout();
    g->receiveMessage(MinorStage::drop(), 15);
    g->control();
    g->kill();
    g->control();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ::unsetenv("KVR_PORT_TRACE");
    enemy_trace::ExpectInOrder(out, c.lines, enemy_trace::Next::kAtMatch);
    EXPECT_NE(out.find("[enemy5] f"), std::string::npos) << out;
    EXPECT_NE(out.find("death 67686f7374 at"), std::string::npos) << out;
    EXPECT_EQ(out.find("[enemy4]"), std::string::npos) << "all in the ghosts' family: " << out;
  }
}

// Each kind's load: its fade, whether it is shown, what it may turn into, its body colour.
TEST(TelesaKinds, EachKindLoadsItsFade) {
  struct Case {
    const char* type;
    std::uint32_t fadeMode;
    std::uint32_t fadeState;
    std::uint32_t behaviour;
    std::int16_t red;
  } cases[] = {
      {"Telesa", Telesa::kFadeNormal, Telesa::kHidden, 0x12, 350},
      {"SeeTelesa", Telesa::kFadeAlways, Telesa::kVisible, 0x12, 350},
      {"LoopTelesa", Telesa::kFadeLoop, Telesa::kFadingIn, 0x12, 350},
      {"BoxTelesa", Telesa::kFadeAlways, Telesa::kVisible, Telesa::kBehaveBlock, 600},
      {"RuvioModokiTelesa", Telesa::kFadeNormal, Telesa::kHidden, 0x12, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                   enemyBlock(c.type, "ghost", {0.0f, 120.0f, 0.0f}, kGhostManagerName,
                              std::string(c.type) == "RuvioModokiTelesa" ? std::optional<std::uint32_t>(3) : std::nullopt)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    auto* g = gs.find<Telesa>("ghost");
    ASSERT_NE(g, nullptr) << gs.s.stage.mReport;
    EXPECT_EQ(g->mActorKind, Telesa::kActorKind);
    EXPECT_EQ(g->mFadeMode, c.fadeMode);
    EXPECT_EQ(g->mFadeState, c.fadeState);
    EXPECT_EQ(g->mBehaviourFlags, c.behaviour);
    EXPECT_EQ(g->mBodyColour.r, c.red);
    EXPECT_EQ(g->mBaseHeight, 120.0f);
    EXPECT_EQ(g->mBodyHeight, Telesa::kBodyHeight);
    EXPECT_EQ(g->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "shown after its load";
    EXPECT_TRUE(MinorStage::alive(*g));
    // The always-visible kinds keep their count at 0 however long they are shown.
    for (int f = 0; f < 400 && c.fadeMode == Telesa::kFadeAlways; ++f) g->updateFade();
    if (c.fadeMode == Telesa::kFadeAlways) {
      EXPECT_EQ(g->mFadeState, Telesa::kVisible);
    }
  }
}

// Stomps only shake the box kind (a second one replays the shake) and the player cannot take it;
// water turns it into the block its load left free in the item pool.
TEST(BoxTelesa, AttacksOnlyShakeIt) {
  GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                 enemyBlock("BoxTelesa", "box", {0.0f, 120.0f, 0.0f}, kGhostManagerName)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  gs.s.stage.player({0.0f, 0.0f, 800.0f});
  auto* g = gs.find<BoxTelesa>("box");
  ASSERT_NE(g, nullptr) << gs.s.stage.mReport;
  for (std::uint32_t attack : {0u, 1u, 3u, 11u}) {
    SCOPED_TRACE(attack);
    EXPECT_TRUE(g->receiveMessage(getPlayerActor(), attack));
    EXPECT_EQ(g->getSpine()->getCurrentNerve(), TelesaNerveBoxShake::get());
    g->control();
    EXPECT_TRUE(MinorStage::alive(*g));
    EXPECT_EQ(g->mCurBckIndex, 1);
  }
  EXPECT_FALSE(g->receiveMessage(getPlayerActor(), 4)) << "not taken";
  for (int f = 0; f < 5; ++f) g->control();
  EXPECT_TRUE(g->receiveMessage(MinorStage::drop(), 15));
  ASSERT_NE(g->mBlock, nullptr) << "its own block from the pool";
  EXPECT_EQ(g->mBlock->mActorKind, 0x400002C4u);
  EXPECT_EQ(g->mBlock->mManager, static_cast<TActorManagerBase*>(gpItemManager));
  EXPECT_EQ(g->getSpine()->getCurrentNerve(), TMinorEnemyNerveBlock::get());
}

// The area test freezes and thaws the ghosts as any live manager's actors, but leaves a ghost that
// may turn into a block as it was.
TEST(TelesaManager, TheAreaTestLeavesTheBlockKindAlone) {
  GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                 enemyBlock("Telesa", "plain", {0.0f, 120.0f, 0.0f}, kGhostManagerName),
                 enemyBlock("BoxTelesa", "box", {100.0f, 120.0f, 0.0f}, kGhostManagerName)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  auto* manager = gs.find<TelesaManager>(kGhostManagerName);
  auto* plain = gs.find<Telesa>("plain");
  auto* box = gs.find<BoxTelesa>("box");
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(box, nullptr);
  // Without area volumes every point is in view: the area test thaws what it touches.
  for (bool frozen : {true, false}) {
    SCOPED_TRACE(frozen);
    for (Telesa* g : {static_cast<Telesa*>(plain), static_cast<Telesa*>(box)}) {
      g->mLiveFlag = frozen ? (g->mLiveFlag | TLiveActor::LIVE_FROZEN) : (g->mLiveFlag & ~0x200u);
    }
    static_cast<LiveManager*>(manager)->freezeActorsOutsideArea();
    EXPECT_EQ(plain->mLiveFlag & TLiveActor::LIVE_FROZEN, 0u);
    EXPECT_EQ((box->mLiveFlag & TLiveActor::LIVE_FROZEN) != 0, frozen);
  }
}

// Sprayed, the box kind turns into one block of the pool (never a second), which grows while it
// holds the ghost; the ghost comes out shown when the block is broken during its rise and settle,
// else after 3000 frames, and recoils.
TEST(BoxTelesa, SprayedItTurnsIntoOneBlockThenRecoils) {
  struct Case {
    const char* what;
    int breakAt;  // the block nerve's step at which the block is broken; -1: never
    int leavesAt;
  } cases[] = {
      {"broken while it rises", 10, 10},
      {"broken while it settles", 300, 300},
      {"never broken", -1, 3001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                   enemyBlock("BoxTelesa", "box", {0.0f, 120.0f, 0.0f}, kGhostManagerName)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    gs.s.stage.player({0.0f, 0.0f, 2500.0f});
    auto* g = gs.find<BoxTelesa>("box");
    ASSERT_NE(g, nullptr);
    // Two free ghost blocks in the item pool.
    std::vector<MapObjBase*> blocks;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 2; ++i) {
      MapObjBase* b = makeMapObjByName("TelesaBlock", {0.0f, -500.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
      ASSERT_NE(b, nullptr);
      ASSERT_TRUE(gpItemManager->addActor(b));
      b->makeObjDead();
      blocks.push_back(b);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g->receiveMessage(MinorStage::drop(), 15));
    ASSERT_NE(g->mBlock, nullptr);
    EXPECT_NE(g->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
    EXPECT_NE(g->mHitFlags & HitActor::kHitNoCheck, 0u);
    EXPECT_EQ(g->getSpine()->getCurrentNerve(), TMinorEnemyNerveBlock::get());
    LinkedBlock* block = g->mBlock;
    int leftAt = -1;
    for (int step = 0; step <= 3100 && leftAt < 0; ++step) {
      if (step == 40) {
        EXPECT_TRUE(g->receiveMessage(MinorStage::drop(), 15));
      }
      if (step == c.breakAt) block->kill();
      g->control();
      if (step == 20 && c.breakAt != 10) {
        EXPECT_NEAR(block->mScaleX, 0.1f + 0.02f * 21, 1e-4f);
        EXPECT_NEAR(block->mScaleY, 0.1f + 0.01f * 21, 1e-4f);
      }
      if (step == 100 && c.breakAt < 0) {
        EXPECT_NEAR(block->mScaleX, 1.5f, 1e-4f);
        EXPECT_NEAR(block->mScaleY, 0.6f, 1e-4f);
      }
      if (g->mBlock == nullptr) leftAt = step;
    }
    EXPECT_EQ(leftAt, c.leavesAt);
    int living = 0;
    for (MapObjBase* b : blocks) living += MinorStage::alive(*b) ? 1 : 0;
    EXPECT_EQ(living, 0) << "one block taken, broken when the ghost left it";
    EXPECT_EQ(g->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "shown again";
    g->control();
    EXPECT_EQ(g->getSpine()->getCurrentNerve(), TelesaNerveRecoil::get()) << "it recoils after its block";
    EXPECT_TRUE(MinorStage::alive(*g));
  }
}

// The ghost boss's spawn: placed 150 under its parent (its joint 5, else its position), shown by
// its roam nerve at its 10th frame, always visible, an attacker; the slot machine's: where the
// machine put it, over the player's ground less 50, shown at once, fading as an ordinary ghost.
TEST(TelesaSpawns, FromTheBossAndFromTheSlotMachine) {
  GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                 enemyBlock("Telesa", "ghost", {0.0f, 100.0f, 0.0f}, kGhostManagerName)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  gs.s.stage.player({0.0f, 0.0f, 3000.0f});
  auto* g = gs.find<Telesa>("ghost");
  ASSERT_NE(g, nullptr);
  Telesa parent("parent");
  parent.mPosition = {200.0f, 700.0f, -100.0f};
  parent.mRotation = {30.0f, 45.0f, 10.0f};
  g->appearFromParent(&parent);
  EXPECT_EQ(g->mPosition.x, 200.0f);
  EXPECT_EQ(g->mPosition.y, 550.0f);
  EXPECT_EQ(g->mBaseHeight, 550.0f);
  EXPECT_EQ(g->mRotation.x, 0.0f);
  EXPECT_EQ(g->mRotation.y, 45.0f);
  EXPECT_EQ(g->mVelocity.y, 8.0f);
  EXPECT_EQ(g->mBodyHeight, Telesa::kSpawnedBodyHeight);
  EXPECT_TRUE(g->isAttacker());
  EXPECT_EQ(g->mFadeMode, Telesa::kFadeAlways);
  EXPECT_EQ(g->getSpine()->getCurrentNerve(), TelesaNerveRoam::get());
  for (int step = 0; step <= 10; ++step) {
    g->control();
    EXPECT_EQ((g->mLiveFlag & TLiveActor::LIVE_HIDDEN) != 0, step < 10) << "after its nerve's step " << step;
  }

  g->generateAt({-300.0f, 40.0f, 60.0f});
  Telesa machine("machine");
  machine.mRotation = {0.0f, 120.0f, 0.0f};
  g->appearFromObject(&machine);
  EXPECT_EQ(g->mPosition.x, -300.0f);
  EXPECT_EQ(g->mBaseHeight, getPlayerGroundHeight() - 50.0f);
  EXPECT_EQ(g->mRotation.y, 120.0f);
  EXPECT_FALSE(g->isAttacker());
  EXPECT_EQ(g->mFadeMode, Telesa::kFadeNormal);
  EXPECT_EQ(g->mFadeState, Telesa::kHidden);
  EXPECT_EQ(g->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  EXPECT_EQ(g->getSpine()->getCurrentNerve(), TelesaNerveRoam::get());
}

// The ghost boss's end: every ghost not dead is killed, with one sound at the manager's first
// ghost; with none alive, no sound.
TEST(TelesaManager, KillAllKillsTheLivingWithOneSound) {
  for (int alive : {0, 1, 3}) {
    SCOPED_TRACE(alive);
    player_sounds::Reset();
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    auto* manager = gs.find<TelesaManager>(kGhostManagerName);
    ASSERT_NE(manager, nullptr);
    ::testing::internal::CaptureStdout();
    manager->createEnemies(3);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(manager->mCount, 3u);
    for (int i = 0; i < alive; ++i) static_cast<Telesa*>(manager->mActors[i])->generateAt({100.0f * i, 100.0f, 0.0f});
    manager->killAll();
    for (std::uint32_t i = 0; i < manager->mCount; ++i) {
      auto* g = static_cast<Telesa*>(manager->mActors[i]);
      for (int f = 0; f < 3 && MinorStage::alive(*g); ++f) g->control();
      EXPECT_FALSE(MinorStage::alive(*g)) << i;
    }
    EXPECT_EQ(player_sounds::Sounds(TelesaManager::kKillAllSound), alive > 0 ? 1u : 0u);
  }
}

// Every fifth kill of an ordinary ghost of the manager makes a large bottle appear and starts the
// count again; an attacker killed as one neither counts nor drops, but a stomped attacker dies as
// an ordinary ghost.
TEST(TelesaManager, EveryFifthOrdinaryKillDropsALargeBottle) {
  GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                 enemyBlock("Telesa", "ghost", {0.0f, 100.0f, 0.0f}, kGhostManagerName)},
                3);
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  gs.s.stage.player({0.0f, 0.0f, 2000.0f});
  auto* manager = gs.find<TelesaManager>(kGhostManagerName);
  auto* g = gs.find<Telesa>("ghost");
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(gs.bottles().size(), 0u);
  enum How { kOrdinary, kAttacker, kStompedAttacker };
  const struct {
    How how;
    std::uint8_t count;
    std::size_t bottles;
  } kills[] = {
      {kOrdinary, 1, 0}, {kOrdinary, 2, 0}, {kAttacker, 2, 0},       {kOrdinary, 3, 0},
      {kOrdinary, 4, 0}, {kAttacker, 4, 0}, {kOrdinary, 0, 1},       {kOrdinary, 1, 1},
      {kOrdinary, 2, 1}, {kOrdinary, 3, 1}, {kStompedAttacker, 4, 1}, {kOrdinary, 0, 2},
  };
  int n = 0;
  for (const auto& k : kills) {
    SCOPED_TRACE("kill " + std::to_string(++n));
    g->generateAt({0.0f, 100.0f, 0.0f});
    ASSERT_TRUE(MinorStage::alive(*g));
    if (k.how != kOrdinary) g->appearFromParent(nullptr);
    if (k.how == kStompedAttacker) {
      g->mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
      EXPECT_TRUE(g->receiveMessage(getPlayerActor(), 0));
    } else {
      g->kill();
    }
    for (int f = 0; f < 3 && MinorStage::alive(*g); ++f) g->control();
    EXPECT_FALSE(MinorStage::alive(*g));
    EXPECT_EQ(manager->mKillCount, k.count);
    EXPECT_EQ(gs.bottles().size(), k.bottles);
  }
}

// The bottle is asked for 20 above the ghost with the ground option: it lands on the ground found
// from there, so a ghost a little under a ledge drops it on the ledge.
TEST(TelesaManager, TheBottleIsAskedForTwentyAboveTheGhost) {
  struct Case {
    const char* what;
    Vec ghost;
    float bottleY;
  } cases[] = {
      {"over the floor", {0.0f, 150.0f, 0.0f}, 0.0f},
      {"10 under the ledge top", {1200.0f, minor_test::kLedge - 10.0f, 0.0f}, minor_test::kLedge},
      {"30 under the ledge top", {1200.0f, minor_test::kLedge - 30.0f, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                   enemyBlock("Telesa", "ghost", {0.0f, 100.0f, 0.0f}, kGhostManagerName)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    auto* manager = gs.find<TelesaManager>(kGhostManagerName);
    auto* g = gs.find<Telesa>("ghost");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(g, nullptr);
    g->mPosition = c.ghost;
    manager->mKillCount = TelesaManager::kKillsBeforeBottle;
    manager->countKill(*g);
    EXPECT_EQ(manager->mKillCount, 0);
    const std::vector<MapObjBase*> bottles = gs.bottles();
    ASSERT_EQ(bottles.size(), 1u);
    EXPECT_EQ(bottles[0]->mPosition.x, c.ghost.x);
    EXPECT_EQ(bottles[0]->mPosition.z, c.ghost.z);
    EXPECT_NEAR(bottles[0]->mPosition.y, c.bottleY, 0.01f);
  }
}

// The disguise model by the scene's number: the twelve listed files, and for any other number
// the manager's default disguise ("/scene/telesa/modoki.bmd"), which a listed file that does not
// load falls back on too.
TEST(RuvioModokiTelesa, ADisguiseOutsideOneToTwelveIsTheDefaultModel) {
  const struct {
    std::int32_t number;
    const char* file;
  } listed[] = {{1, "/scene/mapObj/coin.bmd"},         {2, "/scene/mapObj/coin_red.bmd"},
                {3, "/scene/mapObj/coin_blue.bmd"},    {4, "/scene/mapObj/fruitBanana.bmd"},
                {5, "/scene/mapObj/fruitDurian.bmd"},  {6, "/scene/mapObj/fruitPapaya.bmd"},
                {7, "/scene/mapObj/fruitPine.bmd"},    {8, "/scene/mapObj/fruitCoconut.bmd"},
                {9, "/scene/mapObj/mashroom1up.bmd"},  {10, "/scene/mapObj/kibako.bmd"},
                {11, "/scene/mapObj/woodbarrel.bmd"},  {12, "/scene/monteM/mom_model.bmd"},
                {0, nullptr},                          {13, nullptr},
                {-1, nullptr},                         {0x7FFFFFFF, nullptr}};
  for (const auto& l : listed) {
    const char* path = RuvioModokiTelesa::disguiseModelPath(l.number);
    EXPECT_STREQ(path != nullptr ? path : "(default)", l.file != nullptr ? l.file : "(default)") << l.number;
  }
  EXPECT_STREQ(TelesaManager::kDefaultDisguise, "/scene/telesa/modoki.bmd");

  GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 8)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  auto* manager = gs.find<TelesaManager>(kGhostManagerName);
  ASSERT_NE(manager, nullptr);
  // The stage's files stand in for the default disguise model.
  ::testing::internal::CaptureStdout();
  TSharedModelData* standIn = createSharedModelData("/minortest/default.bmd", 0x11020000);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(standIn, nullptr);
  manager->mDefaultDisguise = standIn;
  for (std::uint32_t number : {0u, 13u, 0xFFFFFFFFu, 1u, 12u}) {
    SCOPED_TRACE(number);
    std::vector<std::uint8_t> block =
        enemyBlock("RuvioModokiTelesa", "disguised", {0.0f, 0.0f, 0.0f}, kGhostManagerName, number).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    auto g = std::make_unique<RuvioModokiTelesa>("disguised");
    ::testing::internal::CaptureStdout();
    g->load(sub);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(g->mDisguiseKind, static_cast<std::int32_t>(number));
    EXPECT_EQ(g->mDisguiseData, standIn) << out;
    EXPECT_NE(g->mDisguise, nullptr);
    EXPECT_EQ(g->getSpine()->getCurrentNerve(), TelesaNerveDisguise::get()) << "it waits disguised";
    if (g->mManager != nullptr) g->mManager->removeActor(g.get());
  }
  manager->mDefaultDisguise = nullptr;
}

// A disguised ghost's record cut inside its disguise number shows the default disguise, said with
// its name; cut inside the small enemy's record it stays dead, as any small enemy.
TEST(RuvioModokiTelesa, ACutRecordIsReportedWithItsName) {
  GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 8)});
  ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
  struct Case {
    std::size_t cut;
    bool refused;
    const char* said;
  } cases[] = {
      {0, false, nullptr},
      {1, false, "ends before its disguise number"},
      {4, false, "ends before its disguise number"},
      {6, true, "carried item id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut);
    std::vector<std::uint8_t> block =
        enemyBlock("RuvioModokiTelesa", "cut ghost", {0.0f, 0.0f, 0.0f}, kGhostManagerName, 5u).build();
    ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
    ZSPMemoryInputStream sub;
    TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
    sub.setMemory(sub.mBuffer + sub.mPosition, sub.mLength - sub.mPosition - static_cast<std::int32_t>(c.cut));
    auto g = std::make_unique<RuvioModokiTelesa>("unnamed");
    ::testing::internal::CaptureStdout();
    g->load(sub);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(g->mRecordRefused, c.refused);
    EXPECT_EQ(MinorStage::alive(*g), !c.refused);
    if (c.said != nullptr) {
      EXPECT_NE(out.find("cut ghost"), std::string::npos) << out;
      EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
    if (!c.refused) {
      EXPECT_EQ(g->mDisguiseKind, c.cut == 0 ? 5 : 0);
    }
    if (g->mManager != nullptr) g->mManager->removeActor(g.get());
  }
}

// Outside the hotel and its casino a disguised ghost never shows itself and is gone for good from
// its 501st frame; in the hotel it shows itself on the first frame the player is near (or water
// has hit it) and wanders its rail.
TEST(RuvioModokiTelesa, RevealsItselfOnlyInTheHotel) {
  struct Case {
    const char* what;
    std::uint8_t area;
    Vec player;
    bool sprayed;
    int revealsAt;  // -1: never
  } cases[] = {
      {"elsewhere, the player beside it", 1, {100.0f, 0.0f, 0.0f}, false, -1},
      {"elsewhere, sprayed", 1, {2000.0f, 0.0f, 0.0f}, true, -1},
      {"in the hotel, the player beside it", 7, {100.0f, 0.0f, 0.0f}, false, 0},
      {"in the casino, the player beside it", 14, {100.0f, 0.0f, 0.0f}, false, 0},
      {"in the hotel, the player just inside its awareness", 7, {390.0f, 0.0f, 0.0f}, false, 0},
      {"in the hotel, the player just outside it", 7, {410.0f, 0.0f, 0.0f}, false, -1},
      {"in the hotel, sprayed", 7, {2000.0f, 0.0f, 0.0f}, true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4),
                   enemyBlock("RuvioModokiTelesa", "disguised", {0.0f, 0.0f, 0.0f}, kGhostManagerName, 13)});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    gs.s.stage.player(c.player);
    gApplication.mCurArea = c.area;
    auto* g = gs.find<RuvioModokiTelesa>("disguised");
    ASSERT_NE(g, nullptr);
    // No model files: the part is the test's own on the stage's model.
    if (g->mDisguise == nullptr) {
      ::testing::internal::CaptureStdout();
      g->mDisguiseData = createSharedModelData("/minortest/default.bmd", 0x11020000);
      ::testing::internal::GetCapturedStdout();
      ASSERT_NE(g->mDisguiseData, nullptr);
      g->mDisguise = new TMirrorActor(g, 0, g->mDisguiseData, 3, "<TSharedParts>");
      g->reset();
    }
    ASSERT_EQ(g->getSpine()->getCurrentNerve(), TelesaNerveDisguise::get());
    int revealedAt = -1, goneAt = -1;
    for (int f = 0; f < 520; ++f) {
      if (c.sprayed && f == 20) g->hitByWater(MinorStage::drop());
      g->control();
      if (revealedAt < 0 && g->mDisguise == nullptr) revealedAt = f;
      if (goneAt < 0 && !MinorStage::alive(*g)) goneAt = f;
    }
    EXPECT_EQ(revealedAt, c.revealsAt);
    if (c.revealsAt >= 0) {
      EXPECT_EQ(g->getSpine()->getLatestNerve(), TMarchEnemyNerveGraphWander::get());
    } else {
      EXPECT_NE(g->mDisguise, nullptr);
    }
    const bool hotel = c.area == 7 || c.area == 14;
    EXPECT_EQ(goneAt, hotel ? -1 : 501) << "elsewhere gone from the 501st frame of its nerve";
  }
  gApplication.mCurArea = 1;
}

// ---- the shadow decoy -------------------------------------------------------------------------

const char* const kDecoyManagerName = KageRuvioModokiManager::kDefaultName;

std::vector<std::uint8_t> ghostDecoyRails() {
  auto node = [](std::int16_t x, std::int16_t z, std::vector<std::uint16_t> links) {
    fx::RailNodeSpec n;
    n.x = x;
    n.z = z;
    for (std::uint16_t l : links) n.links.push_back({l, -1.0f});
    return n;
  };
  fx::RailSpec decoy{"decoy rail", {node(0, 800, {1}), node(800, 800, {0})}};
  // The ghosts' own rail: its nodes near the decoy have numbers the decoy's rail does not have.
  fx::RailSpec main{"main", {node(-2400, 0, {1}), node(-1800, 0, {0, 2}), node(-1200, 0, {1, 3}), node(-600, 0, {2, 4}),
                             node(0, 0, {3})}};
  return fx::rail_file({decoy, main});
}

// When it sees the player the decoy bursts and a free ghost of the ghost manager takes its place
// on its rail, shown; without a ghost manager or a free ghost it only vanishes. A decoy that does
// not see the player stays, turning toward where the player stood when it started.
TEST(KageRuvioModoki, BurstsIntoAGhostOnItsRailWhenItSeesThePlayer) {
  struct Case {
    const char* what;
    bool ghostManager;
    int spares;
    Vec player;
    bool bursts;
    bool ghost;
  } cases[] = {
      {"a free ghost takes its place", true, 1, {0.0f, 0.0f, 300.0f}, true, true},
      {"the ghost pool is empty", true, 0, {0.0f, 0.0f, 300.0f}, true, false},
      {"no ghost manager", false, 0, {0.0f, 0.0f, 300.0f}, true, false},
      {"the player out of sight", true, 1, {0.0f, 0.0f, -2500.0f}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<minor_test::SceneBlock> blocks;
    if (c.ghostManager) blocks.push_back(managerBlock("TelesaManager", kGhostManagerName, 4));
    blocks.push_back(managerBlock("KageRuvioModokiManager", kDecoyManagerName, 4));
    blocks.push_back(enemyBlock("KageRuvioModoki", "decoy", {0.0f, 0.0f, 0.0f}, kDecoyManagerName));
    GhostStage gs(std::move(blocks));
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    std::vector<std::uint8_t> rails = ghostDecoyRails();
    gs.s.conductor->createRailGraphGroup(rails.data(), static_cast<std::uint32_t>(rails.size()));
    TRailGraph* decoyRail = gs.s.conductor->getGraphByName("decoy rail");
    TRailGraph* mainRail = gs.s.conductor->getGraphByName("main");
    ASSERT_NE(decoyRail, nullptr);
    auto* decoy = gs.find<KageRuvioModoki>("decoy");
    ASSERT_NE(decoy, nullptr);
    decoy->mTracer->setGraph(decoyRail);
    Telesa* spare = nullptr;
    if (auto* ghosts = gs.find<TelesaManager>(kGhostManagerName)) {
      ::testing::internal::CaptureStdout();
      ghosts->createEnemies(c.spares);
      ::testing::internal::GetCapturedStdout();
      ASSERT_EQ(ghosts->mCount, static_cast<std::uint32_t>(c.spares));
      if (c.spares > 0) {
        spare = dynamic_cast<Telesa*>(ghosts->mActors[0]);
        ASSERT_NE(spare, nullptr);
        // On a longer rail than the decoy's.
        spare->mTracer->setGraph(mainRail);
      }
    }
    TRuvio& player = gs.s.stage.player(c.player);
    const Vec start = c.player;
    int burstAt = -1;
    for (int f = 0; f < 60 && burstAt < 0; ++f) {
      decoy->control();
      if (!MinorStage::alive(*decoy)) burstAt = f;
      if (f == 5) player.mPosition = {start.x + 1500.0f, start.y, start.z};  // it keeps facing his start
    }
    if (!c.bursts) {
      EXPECT_EQ(burstAt, -1);
      const float want = std::atan2(start.x - decoy->mPosition.x, start.z - decoy->mPosition.z) * 180.0f / 3.14159265f;
      const float yaw = std::fmod(decoy->mRotation.y + 360.0f, 360.0f);
      EXPECT_NEAR(std::fmod(want + 360.0f, 360.0f), yaw, 0.5f) << "toward the player's first place";
      continue;
    }
    EXPECT_GE(burstAt, 0);
    EXPECT_NE(decoy->mHitFlags & HitActor::kHitNoCheck, 0u);
    if (!c.ghost) {
      if (spare != nullptr) {
        EXPECT_FALSE(MinorStage::alive(*spare));
      }
      continue;
    }
    ASSERT_NE(spare, nullptr);
    EXPECT_TRUE(MinorStage::alive(*spare));
    EXPECT_EQ(spare->mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u) << "shown, so it can be drawn and stomped";
    EXPECT_EQ(spare->mTracer->mGraph, decoyRail);
    // From the decoy's rail's node nearest to it, not from the node it held on its old rail.
    EXPECT_EQ(spare->mTracer->mCurrent, 0);
    EXPECT_LT(spare->mTracer->mPrevious, 2) << "no node of the old rail";
    EXPECT_EQ(spare->mPosition.x, decoy->mPosition.x);
    const Vec from = spare->mPosition;
    for (int f = 0; f < 120; ++f) spare->control();
    EXPECT_EQ(spare->getSpine()->getCurrentNerve(), TMarchEnemyNerveGraphWander::get());
    EXPECT_GT(spare->mPosition.z - from.z, 20.0f) << "off toward its rail";
    EXPECT_TRUE(spare->receiveMessage(getPlayerActor(), 0));
    for (int f = 0; f < 3 && MinorStage::alive(*spare); ++f) spare->control();
    EXPECT_FALSE(MinorStage::alive(*spare)) << "fought as usual";
  }
}

// ---- the screen texture ------------------------------------------------------------------------

// The ghosts' and the decoy's see-through textures sample the scene's screen copy; without it (or
// without a texture of the name) a model keeps its own texture, and each family says so once.
TEST(GhostScreenTexture, KeptWithoutTheScreenCopyAndReportedOncePerFamily) {
  fx::ArchiveBuilder b("ghosttex");
  b.addFile(0, "ghost.bmd", fx::model::model_file(fx::model::textured_square({200, 200, 255, 255}, "H_ma_rak_dummy")));
  b.addFile(0, "decoy.bmd", fx::model::model_file(fx::model::textured_square({20, 20, 20, 255}, "H_kageruvio_dummy")));
  Mounted files(b);
  ASSERT_TRUE(files.ok());
  ::testing::internal::CaptureStdout();
  Z3DModelResource* ghost = loadModelResource("/ghosttex/ghost.bmd", 0);
  Z3DModelResource* decoy = loadModelResource("/ghosttex/decoy.bmd", 0);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(ghost, nullptr);
  ASSERT_NE(decoy, nullptr);
  const std::uint8_t* ghostOwn = ghost->mTextures->image(0);
  const std::uint8_t* decoyOwn = decoy->mTextures->image(0);

  TNameRefFactory factory;
  TNameRefFactory* previous = TNameRefFactory::instance();
  TNameRefFactory::setInstance(&factory);
  TViewObjPtrListT elsewhere("another group");
  factory.mRoot = &elsewhere;
  forgetScreenTextureReports();
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(useSceneScreenTexture(ghost, "H_ma_rak_dummy", "the ghosts"));
    EXPECT_FALSE(useSceneScreenTexture(decoy, "H_kageruvio_dummy", "the shadow decoys"));
  }
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ghost->mTextures->image(0), ghostOwn);
  EXPECT_EQ(decoy->mTextures->image(0), decoyOwn);
  for (const char* who : {"the ghosts: the scene has no screen texture", "the shadow decoys: the scene has no screen texture"}) {
    const std::size_t first = said.find(who);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(who, first + 1), std::string::npos) << "once: " << said;
  }

  // A small screen copy of the test's own memory (16 x 16 RGB565 after its header).
  std::vector<std::uint8_t> copy(32 + 16 * 16 * 2, 0);
  ZTLImageHeader header{};
  header.format = ScreenTexture::kFormat;
  header.width = 16;
  header.height = 16;
  header.minFilter = header.magFilter = 1;
  header.imageCount = 1;
  header.hostOrder = 0x5A;
  header.imageOffset = 32;
  std::memcpy(copy.data(), &header, sizeof header);
  ScreenTexture screen(kNameScreenTexture);
  screen.mTexture = new ZTLTexture(copy.data(), static_cast<std::uint32_t>(copy.size()));
  factory.mRoot = &screen;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(useSceneScreenTexture(ghost, "H_kageruvio_dummy", "a family of another texture"));
  EXPECT_TRUE(useSceneScreenTexture(ghost, "H_ma_rak_dummy", "the ghosts"));
  EXPECT_TRUE(useSceneScreenTexture(decoy, "H_kageruvio_dummy", "the shadow decoys"));
  const std::string later = ::testing::internal::GetCapturedStdout();
  TNameRefFactory::setInstance(previous);
  EXPECT_NE(later.find("the model has no texture of that name"), std::string::npos) << later;
  EXPECT_EQ(ghost->mTextures->image(0), static_cast<const std::uint8_t*>(screen.mTexture->mImage));
  EXPECT_EQ(decoy->mTextures->image(0), static_cast<const std::uint8_t*>(screen.mTexture->mImage));
  forgetScreenTextureReports();
}

// ---- drawing ------------------------------------------------------------------------------------

// With their models (and no screen texture, camera or particle manager) the ghosts of each kind,
// a disguised one and the decoy run their movement, calculation, view and entry passes, the
// model placed at the actor.
TEST(GhostDrawing, EveryKindRunsItsPassesWithItsModel) {
  const std::vector<std::uint8_t> ghostModel =
      fx::model::model_file(fx::model::textured_square({200, 200, 255, 255}, "H_ma_rak_dummy"));
  const char* const kinds[] = {"Telesa", "SeeTelesa", "LoopTelesa", "BoxTelesa", "RuvioModokiTelesa"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    const bool disguised = std::string(kind) == "RuvioModokiTelesa";
    GhostStage gs({managerBlock("TelesaManager", kGhostManagerName, 4, true),
                   enemyBlock(kind, "ghost", {50.0f, 150.0f, -20.0f}, kGhostManagerName,
                              disguised ? std::optional<std::uint32_t>(0) : std::nullopt),
                   managerBlock("KageRuvioModokiManager", kDecoyManagerName, 2, true),
                   enemyBlock("KageRuvioModoki", "decoy", {300.0f, 0.0f, 0.0f}, kDecoyManagerName)},
                  2, {{"telesa.bmd", ghostModel}});
    ASSERT_TRUE(gs.s.loaded) << gs.s.stage.mReport;
    gs.s.stage.player({0.0f, 0.0f, 2500.0f});
    auto* manager = gs.find<TelesaManager>(kGhostManagerName);
    auto* g = gs.find<Telesa>("ghost");
    auto* decoy = gs.find<KageRuvioModoki>("decoy");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(decoy, nullptr);
    ASSERT_NE(g->mAnmModel, nullptr) << gs.s.stage.mReport;
    ASSERT_NE(g->mAnmModel->mModel, nullptr);
    ASSERT_NE(decoy->mAnmModel, nullptr) << gs.s.stage.mReport;
    ::testing::internal::CaptureStdout();
    manager->createEnemies(0);
    if (disguised && g->mDisguise == nullptr) {
      auto* d = static_cast<RuvioModokiTelesa*>(g);
      d->mDisguiseData = createSharedModelData("/minortest/default.bmd", 0x11020000);
      d->mDisguise = new TMirrorActor(d, 0, d->mDisguiseData, 3, "<TSharedParts>");
      // As its load leaves it: reset with the part, then shown.
      d->reset();
      d->mLiveFlag &= ~TLiveActor::LIVE_HIDDEN;
    }
    ::testing::internal::GetCapturedStdout();
    g->mFadeColour.a = 77;
    TGfxContext context;
    for (int f = 0; f < 30; ++f) {
      for (TLiveActor* a : {static_cast<TLiveActor*>(g), static_cast<TLiveActor*>(decoy)}) {
        a->perform(0x1, context);
        a->perform(0x2 | 0x4 | 0x200, context);
      }
    }
    EXPECT_TRUE(MinorStage::alive(*g));
    const Z3DModelInstance* model = g->mAnmModel->mModel;
    EXPECT_NEAR(model->mBaseMatrix[0][3], g->mPosition.x, 1e-3f);
    EXPECT_NEAR(model->mBaseMatrix[1][3], g->mPosition.y, 1e-3f);
    EXPECT_NEAR(model->mBaseMatrix[2][3], g->mPosition.z, 1e-3f);
    EXPECT_EQ(g->mFadeColour.r, 0);
    if (disguised) {
      EXPECT_NE(g->mDisguise, nullptr) << "still disguised away from the hotel";
    }
  }
}

}  // namespace
