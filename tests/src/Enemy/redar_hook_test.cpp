// The rail hook on hand-made rails: its travel and the pause at a flagged node, the grip that only
// the player's grab holds and that carries him along, and the hook that stays put on a missing,
// null or one-node rail; the factory rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/RailGraph.h"
#include "Enemy/RedarHook.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "Zmath/ZMath.h"
#include "tests/src/Enemy/minor_enemy_stage.h"
#include "tests/src/Enemy/recording_player.h"

namespace {

TRailNode hookNode(std::int16_t x, std::int16_t y, std::int16_t z, std::vector<std::uint16_t> links,
               std::uint32_t flags = 0, std::uint16_t valueA = 0) {
  TRailNode n{};
  n.mX = x, n.mY = y, n.mZ = z;
  n.mFlags = flags;
  n.mValueA = valueA;
  n.mLinkCount = static_cast<std::int16_t>(links.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    n.mNeighbours[i] = links[i];
    n.mLengths[i] = 400.0f;
  }
  return n;
}

// A manager with the default parameters (no file) and a hook of it at `at`, facing +z, on `rail`.
struct HookScene {
  explicit HookScene(TRailGraph* rail, const Vec& at = {0.0f, 1000.0f, 0.0f}) {
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    params = std::make_unique<RedarHookParams>("/enemy/riccohooktest.prm");
    manager.mParams = params.get();
    manager.mCapacity = 2;
    manager.mActors = new TLiveActor*[2]{};
    hook.mPosition = at;
    hook.mTracer->setGraph(rail);
    hook.init(&manager);
    log = ::testing::internal::GetCapturedStdout();
    log += ::testing::internal::GetCapturedStderr();
  }
  ~HookScene() {
    hook.mManager = nullptr;
    manager.mCount = 0;
    manager.mParams = nullptr;
  }
  void frame() {
    TGfxContext context;
    hook.perform(0x1, context);
  }
  std::unique_ptr<RedarHookParams> params;
  RedarHookManager manager;
  RedarHook hook;
  std::string log;
};

// Three nodes 400 apart along +z; the middle one flagged 0x800 with 120 frames.
struct LineRail {
  LineRail() {
    nodes[0] = hookNode(0, 1000, 0, {1});
    nodes[1] = hookNode(0, 1000, 400, {0, 2}, RedarHook::kPauseNodeFlag, 120);
    nodes[2] = hookNode(0, 1000, 800, {1});
    // Made once the nodes hold their values: the graph reads them as it is made.
    graph = std::make_unique<TRailGraph>(nodes, "hook line", 3);
  }
  TRailNode nodes[3];
  std::unique_ptr<TRailGraph> graph;
};

TEST(RedarHook, ParamsAndInit) {
  LineRail rail;
  HookScene sc(rail.graph.get());
  EXPECT_EQ(sc.params->mSLHitHeight.get(), 900.0f);
  EXPECT_EQ(sc.params->mSLHitRadius.get(), 120.0f);
  EXPECT_EQ(sc.params->mSLHangRadius.get(), 30.0f);
  EXPECT_EQ(sc.params->mSLMoveSpeed.get(), 4.0f);
  EXPECT_EQ(sc.hook.mMoveSpeed, 4.0f);
  EXPECT_EQ(sc.hook.mTurnSpeed, 10.0f);
  EXPECT_NE(sc.hook.mHitFlags & HitActor::kHitNoCheck, 0u);
  EXPECT_NE(sc.hook.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
  ASSERT_NE(sc.hook.mGrip, nullptr);
  const RedarHookGrip& grip = *sc.hook.mGrip;
  EXPECT_EQ(grip.mActorKind, 0x400000BBu);
  EXPECT_EQ(grip.mAttackRadius, 120.0f);
  EXPECT_EQ(grip.mDamageHeight, 900.0f);
  EXPECT_EQ(grip.getDamageRadius(), 30.0f) << "the hang radius answers the player's query";
  EXPECT_EQ(sc.hook.getSpine()->getCurrentNerve(), RedarHookNerveMove::get());
  EXPECT_EQ(sc.hook.getSpine()->getDefaultNerve(), RedarHookNerveMove::get());
  EXPECT_FALSE(sc.hook.receiveMessage(nullptr, 0));
  sc.hook.kill();
  EXPECT_EQ(sc.hook.mLiveFlag & TLiveActor::LIVE_DEAD, 0u) << "it cannot be killed";
}

// It travels 4 a frame to the flagged node, stands still 120 frames there, then goes on.
TEST(RedarHook, PausesOneHundredTwentyFramesAtAFlaggedNode) {
  LineRail rail;
  HookScene sc(rail.graph.get());
  std::vector<float> zs;
  for (int i = 0; i < 400; ++i) {
    sc.frame();
    zs.push_back(sc.hook.mPosition.z);
    EXPECT_FLOAT_EQ(sc.hook.mPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(sc.hook.mPosition.y, 1000.0f);
  }
  int longest = 0, run = 0, runStart = -1, longestStart = -1;
  for (std::size_t i = 1; i < zs.size(); ++i) {
    if (zs[i] == zs[i - 1]) {
      if (run == 0) runStart = static_cast<int>(i);
      ++run;
      if (run > longest) longest = run, longestStart = runStart;
    } else {
      run = 0;
    }
  }
  EXPECT_EQ(longest, 120) << "the node's value in frames";
  ASSERT_GE(longestStart, 1);
  EXPECT_NEAR(zs[longestStart], 400.0f, 10.0f) << "at the flagged node";
  EXPECT_NEAR(*std::max_element(zs.begin(), zs.end()), 800.0f, RedarHook::kArrivedDistance) << "and then on to the last node";
  EXPECT_NEAR(zs[20] - zs[19], 4.0f, 1e-3f) << "travel speed";
}

// Only the player's grab holds; while he hangs the grip carries him with the hook; he lets go
// with 7 or 8.
TEST(RedarHookGrip, OnlyThePlayersGrabHoldsAndCarriesHim) {
  struct Case {
    std::uint32_t kind;
    std::uint32_t message;
    bool taken;
  };
  const Case cases[] = {{0x80000001, 5, true}, {0x10000018, 5, false}, {0x400000BB, 5, false}, {0x80000001, 4, false}};
  for (const Case& c : cases) {
    LineRail rail;
    HookScene sc(rail.graph.get());
    RecordingPlayer player;
    player.mActorKind = c.kind;
    player.mPosition = {0.0f, 300.0f, 0.0f};
    RedarHookGrip& grip = *sc.hook.mGrip;
    EXPECT_EQ(grip.receiveMessage(&player, c.message), c.taken) << std::hex << c.kind << " message " << c.message;
    EXPECT_EQ(grip.mHanging, c.taken ? &player : nullptr);
    for (int i = 0; i < 20; ++i) sc.frame();
    EXPECT_NEAR(grip.mPosition.z, sc.hook.mPosition.z, 1e-3f);
    EXPECT_FLOAT_EQ(grip.mPosition.y, sc.hook.mPosition.y - 900.0f);
    if (c.taken) {
      EXPECT_NEAR(player.mPosition.z, sc.hook.mPosition.z, 4.5f) << "carried along";
      EXPECT_TRUE(grip.receiveMessage(&player, 8));
      EXPECT_EQ(grip.mHanging, nullptr);
      const float left = player.mPosition.z;
      for (int i = 0; i < 10; ++i) sc.frame();
      EXPECT_FLOAT_EQ(player.mPosition.z, left) << "let go, he stays";
    } else {
      EXPECT_FLOAT_EQ(player.mPosition.z, 0.0f) << "nobody is carried";
    }
  }
}

// A missing, null or one-node rail leaves the hook where the scene put it, logged once; the grip
// still hangs under it.
TEST(RedarHook, AMissingNullOrShortRailLeavesItPutAndLogged) {
  TRailNode one[1] = {hookNode(500, 1000, 500, {})};
  TRailGraph single(one, "hook single", 1);
  TRailGraph nullRail(nullptr, "<nullrail>", 0);
  TRailGraph* rails[] = {nullptr, &nullRail, &single};
  for (TRailGraph* rail : rails) {
    HookScene sc(rail, {100.0f, 800.0f, -50.0f});
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 50; ++i) sc.frame();
    std::string later = ::testing::internal::GetCapturedStdout();
    later += ::testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(sc.hook.mPosition.x, 100.0f);
    EXPECT_FLOAT_EQ(sc.hook.mPosition.y, 800.0f);
    EXPECT_FLOAT_EQ(sc.hook.mPosition.z, -50.0f);
    EXPECT_NE(sc.log.find("the hook stays where it is"), std::string::npos) << sc.log;
    EXPECT_EQ(later.find("stays where it is"), std::string::npos) << "logged once";
    ASSERT_NE(sc.hook.mGrip, nullptr);
    EXPECT_FLOAT_EQ(sc.hook.mGrip->mPosition.y, -100.0f);
    RecordingPlayer player;
    EXPECT_TRUE(sc.hook.mGrip->receiveMessage(&player, 5)) << "the grip still works";
  }
}

// In a stage the grip joins the object group (so the player's hit checks meet it), which performs
// it too: the hanging player is still carried once a frame.
TEST(RedarHookGrip, JoinsTheObjectGroupAndCarriesOnceAFrame) {
  minor_test::MinorStage stage;
  ASSERT_TRUE(stage.loaded) << stage.stage.mReport;
  const char* groupName = mapobj_names::kObjectGroup;
  auto* group = dynamic_cast<TViewObjPtrListT*>(TNameRefFactory::searchRoot(TNameRef::hashName(groupName), groupName));
  ASSERT_NE(group, nullptr);
  LineRail rail;
  HookScene sc(rail.graph.get());
  ASSERT_NE(sc.hook.mGrip, nullptr);
  EXPECT_EQ(sc.hook.mGripListed, 1);
  const char* gripName = sc.hook.mGrip->mName;
  EXPECT_EQ(group->search(TNameRef::hashName(gripName), gripName), sc.hook.mGrip);
  RecordingPlayer player;
  player.mPosition = {0.0f, 300.0f, 0.0f};
  ASSERT_TRUE(sc.hook.mGrip->receiveMessage(&player, 5));
  for (int i = 0; i < 5; ++i) sc.frame();
  for (int i = 0; i < 20; ++i) {
    const float hookBefore = sc.hook.mPosition.z, playerBefore = player.mPosition.z;
    TGfxContext context;
    group->performChildren(0x1, context);
    sc.frame();
    group->performChildren(0x1, context);
    EXPECT_NEAR(player.mPosition.z - playerBefore, sc.hook.mPosition.z - hookBefore, 1e-3f) << "frame " << i;
  }
  sc.hook.mGrip->receiveMessage(&player, 7);
}

TEST(RedarHook, FactoryMakesTheRealClassesNotStandIns) {
  TNameRef* manager = makeEnemyObject("RedarHookManager");
  TNameRef* hook = makeEnemyObject("RedarHook");
  EXPECT_NE(dynamic_cast<RedarHookManager*>(manager), nullptr);
  EXPECT_NE(dynamic_cast<RedarHook*>(hook), nullptr);
  EXPECT_EQ(findStandIn("RedarHook"), nullptr);
  EXPECT_EQ(findStandIn("RedarHookManager"), nullptr);
  delete hook;
  delete manager;
}

}  // namespace
