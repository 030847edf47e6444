// The typical enemy and its manager made by the enemy factory and loaded from scene blocks: the
// parameter block, the rail "main", the walk back and forth on a rail of single links, and a wall
// between two nodes walked round before the node is approached directly.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Enemy/TypicalEnemy.h"
#include "Enemy/WalkerHook.h"
#include "System/NameRefGen.h"
#include "Zstream/ZSPStream.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/game_disc/enemy_blocks.h"

namespace {

namespace fx = kvr::fixtures;
using walker_test::railNode;
using walker_test::RailScope;

KVR_TEST_ROOT_HEAP();

// A manager loaded from its scene block (capacity 4), with the parameters of no file.
std::unique_ptr<TypicalManager> loadManager() {
  fx::EnemyManagerBlockSpec spec;
  spec.type = "TypicalManager";
  spec.name = TypicalManager::kDefaultName;
  spec.capacity = 4;
  const std::vector<std::uint8_t> block = fx::enemy_manager_block(spec).build();
  ZSPMemoryInputStream parent(block.data(), static_cast<std::int32_t>(block.size()));
  ZSPMemoryInputStream sub;
  TNameRef::releaseTypeName(TNameRef::readBlockHeader(parent, sub));
  auto manager = std::make_unique<TypicalManager>();
  ::testing::internal::CaptureStdout();
  manager->load(sub);
  ::testing::internal::GetCapturedStdout();
  return manager;
}

TEST(TypicalEnemy, FactoryMakesTheRealClassesWithTheirDefaults) {
  std::unique_ptr<TNameRef> enemy(makeEnemyObject("TypicalEnemy"));
  std::unique_ptr<TNameRef> manager(makeEnemyObject("TypicalManager"));
  auto* typical = dynamic_cast<TypicalEnemy*>(enemy.get());
  ASSERT_NE(typical, nullptr);
  ASSERT_NE(dynamic_cast<TypicalManager*>(manager.get()), nullptr);
  EXPECT_STREQ(typical->mName, "\x93\x54\x8C\x5E\x93\x47");  // 典型敵
  // 典型敵マネージャ
  EXPECT_STREQ(manager->mName, "\x93\x54\x8C\x5E\x93\x47\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x83");
  const TWalkerGroundHook* hook = typical->getWalkerHook();
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->mProbeMode, TWalkerGroundHook::kProbeAlways);
  EXPECT_EQ(hook->mWaterEdgeHeight, 1.0f);
  EXPECT_EQ(typical->mMoveSpeed, 1.0f);
  EXPECT_EQ(typical->mTurnSpeed, 5.0f);

  std::unique_ptr<TypicalManager> loaded = loadManager();
  auto* params = static_cast<TTypicalParams*>(loaded->mParams);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->mSLMoveSpeed.get(), 4.0f);
  EXPECT_EQ(params->mSLBodyRadius.get(), 30.0f);
  EXPECT_EQ(params->mSLActiveEnemyNum.get(), 10);
  EXPECT_EQ(loaded->mCapacity, 4u);
  std::unique_ptr<TGenericEnemy> made(loaded->createEnemy());
  ASSERT_NE(dynamic_cast<TypicalEnemy*>(made.get()), nullptr);
  EXPECT_STREQ(made->mName, TypicalEnemy::kDefaultName);
}

TEST(TypicalEnemy, SingleLinkRailIsWalkedBackAndForth) {
  RailScope rails({{"main", {railNode(0, 0, {1}), railNode(0, 400, {0})}}, {"other", {railNode(900, 900, {})}}});
  CollisionMap map([](fx::ColFile& f) { fx::col_add_floor(f, 0, -2000.0f, -2000.0f, 2000.0f, 2000.0f, -1.0f); },
                   "rail");
  std::unique_ptr<TypicalManager> manager = loadManager();
  TypicalEnemy e;
  e.mPosition = {30.0f, 0.0f, -60.0f};
  e.mTracer->setGraph(rails.graph("other"));
  e.init(manager.get());
  ASSERT_EQ(e.mManager, manager.get());
  EXPECT_EQ(e.mTracer->mGraph, rails.graph("main")) << "the rail is always \"main\"";
  EXPECT_EQ(e.mTracer->mCurrent, 0) << "the nearest node first";
  EXPECT_EQ(e.getSpine()->getDefaultNerve(), TypicalEnemyNerveWalk::get());
  float minZ = e.mPosition.z, maxZ = e.mPosition.z;
  std::vector<std::int32_t> nodes{e.mTracer->mCurrent};
  for (int f = 0; f < 2400; ++f) {
    e.control();
    if (e.mTracer->mCurrent != nodes.back()) nodes.push_back(e.mTracer->mCurrent);
    minZ = std::fmin(minZ, e.mPosition.z);
    maxZ = std::fmax(maxZ, e.mPosition.z);
    ASSERT_EQ(e.mLiveFlag & TLiveActor::LIVE_DEAD, 0u);
  }
  ASSERT_GE(nodes.size(), 5u) << "speed 1 and 400 apart: a leg takes some 300 frames";
  for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i], static_cast<std::int32_t>(i % 2)) << i;
  EXPECT_LT(minZ, 100.0f);
  EXPECT_GT(maxZ, 300.0f);
  EXPECT_NEAR(e.mPosition.y, 0.0f, 1e-3f) << "on the floor";
}

TEST(TypicalEnemy, WallBetweenNodesIsWalkedRound) {
  // Nodes at z 0 and 1600; a wall 100 thick across z 400 to 500 from x -150 to 250 (the map's
  // walls are one-sided: each face has its own). The saved target comes back as soon as one step
  // toward it is clear, so the node lies far enough behind the wall for the straight line from
  // past its end to miss it.
  RailScope rails({{"main", {railNode(0, 0, {1}), railNode(0, 1600, {0})}}});
  CollisionMap map(
      [](fx::ColFile& f) {
        fx::col_add_floor(f, 0, -2000.0f, -2000.0f, 2000.0f, 2000.0f, -1.0f);
        fx::col_add_wall_z(f, 0, -150.0f, 250.0f, 400.0f, -1.0f, 500.0f, false);
        fx::col_add_wall_z(f, 0, -150.0f, 250.0f, 500.0f, -1.0f, 500.0f, true);
        fx::col_add_wall_x(f, 0, 400.0f, 500.0f, -150.0f, -1.0f, 500.0f, false);
        fx::col_add_wall_x(f, 0, 400.0f, 500.0f, 250.0f, -1.0f, 500.0f, true);
      },
      "wall");
  std::unique_ptr<TypicalManager> manager = loadManager();
  TypicalEnemy e;
  e.mPosition = {0.0f, 0.0f, 0.0f};
  e.init(manager.get());
  ASSERT_EQ(e.mWallRadius, 50.0f);
  bool detoured = false, resumed = false, reached = false;
  float farthestX = 0.0f;
  for (int f = 0; f < 3000 && !reached; ++f) {
    e.control();
    const bool inside = e.mPosition.z > 400.0f && e.mPosition.z < 500.0f;
    ASSERT_FALSE(inside && e.mPosition.x > -150.0f && e.mPosition.x < 250.0f) << "in the wall, frame " << f;
    if (e.mWaypoints.mCount > 0) detoured = true;
    if (detoured && e.mWaypoints.mCount == 0 && !resumed) {
      resumed = true;
      EXPECT_EQ(e.getWalkTargetPos().z, 1600.0f) << "back to the node";
    }
    farthestX = std::fabs(e.mPosition.x) > std::fabs(farthestX) ? e.mPosition.x : farthestX;
    if (e.mTracer->mCurrent == 1 && e.isNearCurPathNode()) reached = true;
  }
  EXPECT_TRUE(detoured);
  EXPECT_TRUE(resumed);
  EXPECT_TRUE(reached) << "at " << e.mPosition.x << " " << e.mPosition.z;
  // Straight at it, the enemy heads for the nearer end (-150).
  EXPECT_LT(farthestX, -150.0f);
}

}  // namespace
