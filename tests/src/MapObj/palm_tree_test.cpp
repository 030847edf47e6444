// Palm trees and the growing tree through the game's factory: the per-kind leaf springs (a banana
// leaf comes back sooner than a palm's), the trunk narrowing with height, and the growing tree that
// waits in area 4 until sprayed and starts grown on clean ground elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Map/MapCollision.h"
#include "Map/CollisionBody.h"
#include "Map/Pollution.h"
#include "MapObj/PalmTree.h"
#include "tests/src/MapObj/placed_stage.h"
#include "tests/src/MapObj/goop_layers.h"

namespace palm_tree_test {

using namespace mapobj_test;

constexpr MapObjHitSize kSize[] = {{100.0f, 1600.0f, 80.0f, 700.0f}};
constexpr MapObjHitInfo kHit = {1, 0, 0.0f, kSize};
constexpr MapObjAnimInfo kNoModel = {0, 0, nullptr};
constexpr MapObjData record(const char* name, std::uint32_t kind) {
  return {.name = name, .actorKind = kind, .managerName = mapobj_names::kTerrainManager,
          .groupName = mapobj_names::kObjectGroup, .anim = &kNoModel, .hit = &kHit};
}
constexpr MapObjData kBanana = record("testBanana", 0x40000039);
constexpr MapObjData kPalm = record("testPalm", 0x40000034);
constexpr MapObjData kGrow = record("testGrow", 0x40000039);

// The built-in rows give each palm its kind, and so its leaves.
TEST(PalmTreeLeaves, TheTableGivesEachPalmItsKind) {
  struct Case {
    const char* name;
    std::uint32_t kind;
    std::int32_t leaves;
  } cases[] = {{"palmNormal", 0x40000034, 12}, {"palmOugi", 0x40000035, 8}, {"palmSago", 0x40000036, 12},
               {"palmNatume", 0x40000037, 8},  {"palmLeaf", 0x40000038, 12}, {"BananaTree", 0x40000039, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MapObjData* row = findMapObjData(c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->actorKind, c.kind);
    const PalmKind* kind = findPalmKind(row->actorKind);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->leaves, c.leaves);
  }
  EXPECT_EQ(findPalmKind(0x40000033), nullptr) << "other kinds keep the tree's own values";
}

// Frames until leaf 0, pushed down by the same speed, has sprung back through its rest angle.
int framesToSpringBack(PalmTree& tree) {
  tree.mLeaves[0].mLeafAngle = 0.0f;
  tree.mLeaves[0].mLeafSpeed = 0.02f;
  for (int n = 1; n <= 5000; ++n) {
    tree.stepLeaf(0);
    if (tree.mLeaves[0].mLeafAngle <= 0.0f) return n;
  }
  return -1;
}

TEST(PalmTreeLeaves, KindsGiveTheirSpringsAndBananaLeavesComeBackSooner) {
  PlacedStage s(1, {&kBanana, &kPalm}, {},
                {{"BananaTree", "banana", "testBanana", {500, 0, 0}}, {"Palm", "palm", "testPalm", {-500, 0, 0}}});
  ASSERT_PLACED(s);
  auto* banana = s.find<PalmTree>("banana");
  auto* palm = s.find<PalmTree>("palm");
  ASSERT_NE(banana, nullptr) << s.stage.mReport;
  ASSERT_NE(palm, nullptr) << s.stage.mReport;
  struct Case {
    PalmTree* tree;
    float top, bottom, spring, damping;
    std::int32_t leaves;
  } cases[] = {{banana, 70, 100, 0.03f, 0.9f, 8}, {palm, 20, 95, 0.01f, 0.97f, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree->mName);
    EXPECT_FLOAT_EQ(c.tree->mRadiusTop, c.top);
    EXPECT_FLOAT_EQ(c.tree->mRadiusBottom, c.bottom);
    EXPECT_FLOAT_EQ(c.tree->mLeafSpring, c.spring);
    EXPECT_FLOAT_EQ(c.tree->mLeafDamping, c.damping);
    EXPECT_EQ(c.tree->mLeafCount, c.leaves);
    EXPECT_TRUE(c.tree->mLeavesAsleep);
    // The trunk: the bottom radius at the foot, the top radius at the attack height.
    EXPECT_NEAR(c.tree->trunkRadiusAt(c.tree->mPosition.y), c.bottom, 1e-3f);
    EXPECT_NEAR(c.tree->trunkRadiusAt(c.tree->mPosition.y + c.tree->mAttackHeight), c.top, 1e-3f);
  }
  // One frame by hand: angle += speed, then speed = (speed − spring·angle)·damping.
  palm->mLeaves[1].mLeafSpeed = 0.01f;
  palm->stepLeaf(1);
  EXPECT_FLOAT_EQ(palm->mLeaves[1].mLeafAngle, 0.01f);
  EXPECT_FLOAT_EQ(palm->mLeaves[1].mLeafSpeed, (0.01f - 0.01f * 0.01f) * 0.97f);
  const int bananaFrames = framesToSpringBack(*banana);
  const int palmFrames = framesToSpringBack(*palm);
  ASSERT_GT(bananaFrames, 0);
  ASSERT_GT(palmFrames, 0);
  EXPECT_LT(bananaFrames, palmFrames);
}

TEST(PalmTreeLeaves, TheTreeSleepsOnceNothingTouchesItAndItsLeavesRest) {
  PlacedStage s(1, {&kPalm}, {}, {{"Palm", "palm", "testPalm", {-500, 0, 0}}});
  ASSERT_PLACED(s);
  auto* palm = s.find<PalmTree>("palm");
  ASSERT_NE(palm, nullptr);
  palm->mLeavesAsleep = false;
  palm->mLeaves[2].mLeafSpeed = 0.05f;
  Stage::moves(*palm, 1);
  EXPECT_FALSE(palm->mLeavesAsleep) << "the leaf is bent";
  EXPECT_NE(palm->mLeaves[2].mLeafAngle, 0.0f);
  Stage::moves(*palm, 3000);
  EXPECT_TRUE(palm->mLeavesAsleep);
  // Settled as it falls asleep, though it passed its rest angle still swinging.
  EXPECT_EQ(palm->mLeaves[2].mLeafSpeed, 0.0f);
  EXPECT_EQ(palm->mLeaves[2].mLeafAngle, 0.0f);
  // Still leaves stay awake while something touches the tree.
  TRuvio& hero = s.stage.player({-500, 2000, 0});
  ASSERT_NE(palm->mHitList, nullptr);
  palm->mLeavesAsleep = false;
  palm->mHitList[0] = &hero;
  palm->mHitCount = 1;
  TGfxContext context;
  palm->perform(kZSGPassControl, context);
  EXPECT_FALSE(palm->mLeavesAsleep);
  palm->mHitCount = 0;
  Stage::moves(*palm, 1);
  EXPECT_TRUE(palm->mLeavesAsleep) << "nothing swings on after the touch";
}

// Each leaf's body from its own file: its triangles carry the leaf's index and the tree, and it
// takes the leaf's bend.
void addLeaves(kvr::fixtures::ArchiveBuilder& archive, size_t folder) {
  for (int i = 1; i <= 12; ++i) {
    kvr::fixtures::ColFile leaf;
    kvr::fixtures::col_add_floor(leaf, 0, -100, 0, 100, 300, 800.0f);
    char name[32];
    std::snprintf(name, sizeof name, "testpalmleaf%02d.col", i);  // the archive matches lower case
    archive.addFile(folder, name, kvr::fixtures::col_file(leaf));
  }
}

TEST(PalmTreeLeaves, EachLeafHasItsBodyThatFollowsItsBend) {
  PlacedStage s(1, {&kPalm}, addLeaves, {{"Palm", "palm", "testPalm", {-500, 0, 0}}});
  ASSERT_PLACED(s);
  auto* palm = s.find<PalmTree>("palm");
  ASSERT_NE(palm, nullptr);
  ASSERT_EQ(palm->mLeafCount, 12);
  for (std::int32_t i : {0, 5, 11}) {
    SCOPED_TRACE("leaf " + std::to_string(i));
    TDynamicCollisionBody* body = palm->mLeaves[i].mLeafBody;
    ASSERT_NE(body, nullptr);
    ASSERT_GT(body->triangleCount(), 0u) << s.stage.mReport;
    for (std::uint32_t t = 0; t < body->triangleCount(); ++t) {
      EXPECT_EQ(body->triangles()[t].mAttribute, i);
      EXPECT_EQ(body->triangles()[t].mOwner, static_cast<void*>(palm));
    }
  }
  palm->mLeaves[0].mLeafSpeed = 0.1f;
  palm->stepLeaf(0);
  const float angle = palm->mLeaves[0].mLeafAngle;
  ASSERT_FLOAT_EQ(angle, 0.1f);
  const Mtx& m = palm->mLeaves[0].mLeafBody->mMatrix;
  EXPECT_NEAR(m[1][1], std::cos(angle), 1e-5f) << "turned about x by the leaf's angle";
  EXPECT_NEAR(m[2][1], std::sin(angle), 1e-5f);
  EXPECT_NEAR(m[0][3], -500.0f, 1e-3f) << "a tree without leaf joints keeps its leaves at its placement";
  EXPECT_NEAR(palm->mLeaves[1].mLeafBody->mMatrix[1][1], 1.0f, 1e-6f) << "the other leaves stay";
}

// The map empties its per-frame lists every frame: each movement pass enters the leaves again,
// asleep, awake and still, bent, and held while the hero rises, so that a leaf always holds the
// hero up where it stands.
TEST(PalmTreeLeaves, EveryMovementPassKeepsTheLeavesUnderTheHero) {
  PlacedStage s(1, {&kPalm}, addLeaves, {{"Palm", "palm", "testPalm", {-500, 0, 0}}});
  ASSERT_PLACED(s);
  auto* palm = s.find<PalmTree>("palm");
  ASSERT_NE(palm, nullptr);
  TMapCollisionGrid* grid = TMapCollisionGrid::current();
  ASSERT_NE(grid, nullptr);
  struct Case {
    const char* what;
    bool asleep;
    float speed, heroRise;
  } cases[] = {{"asleep", true, 0.0f, 0.0f},
               {"awake and still", false, 0.0f, 0.0f},
               {"bent", false, 0.001f, 0.0f},
               {"held while the hero rises", false, 0.001f, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRuvio& hero = s.stage.player({-500, 2000, 0});
    hero.mVelocity.y = c.heroRise;
    for (PalmLeaf& leaf : palm->mLeaves) leaf.mLeafAngle = leaf.mLeafSpeed = 0.0f;
    palm->mLeaves[0].mLeafSpeed = c.speed;
    for (int frame = 0; frame < 3; ++frame) {
      palm->mLeavesAsleep = c.asleep;
      palm->mHitCount = 0;
      grid->clearFrameLists();
      TGfxContext context;
      palm->perform(kZSGPassControl, context);
      const TCollisionTriangle* ground = nullptr;
      const float h = grid->checkGround(-500.0f, 900.0f, 150.0f, 0, &ground);
      ASSERT_NE(ground, nullptr) << "frame " << frame;
      EXPECT_EQ(ground->mOwner, static_cast<void*>(palm));
      EXPECT_NEAR(h, 800.0f, 30.0f) << "frame " << frame;
    }
    hero.mVelocity.y = 0.0f;
  }
}

// The hero's ground is a leaf's triangle (attribute = leaf index): that leaf alone takes the push.
TEST(PalmTreeLeaves, TheLeafUnderTheHeroTakesTheHerosPush) {
  PlacedStage s(1, {&kPalm}, {}, {{"Palm", "palm", "testPalm", {-500, 0, 0}}});
  ASSERT_PLACED(s);
  auto* palm = s.find<PalmTree>("palm");
  ASSERT_NE(palm, nullptr);
  MapObjBase other("other");
  struct Case {
    const char* what;
    std::int16_t attribute;
    bool ownTriangle;
    float heroY;
    bool pushed;
  } cases[] = {
      {"on leaf 3", 3, true, 100.0f, true},       {"on the last leaf", 11, true, 100.0f, true},
      {"no leaf -1", -1, true, 100.0f, false},    {"past the leaves", 12, true, 100.0f, false},
      {"another owner", 3, false, 100.0f, false}, {"in the air", 3, true, 200.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (PalmLeaf& leaf : palm->mLeaves) leaf.mLeafSpeed = 0.0f;
    palm->mLeavesAsleep = true;
    TRuvio& hero = s.stage.player({-500, c.heroY, 0});
    TCollisionTriangle ground{};
    ground.mOwner = c.ownTriangle ? static_cast<void*>(palm) : static_cast<void*>(&other);
    ground.mAttribute = c.attribute;
    hero.mGroundPoly = &ground;
    hero.mGroundHeight = 100.0f;
    palm->touchPlayer(&hero);
    EXPECT_FALSE(palm->mLeavesAsleep) << "any touch wakes the leaves";
    for (std::int32_t i = 0; i < PalmTree::kMaxLeaves; ++i)
      EXPECT_FLOAT_EQ(palm->mLeaves[i].mLeafSpeed, c.pushed && i == c.attribute ? 0.001f : 0.0f) << i;
    hero.mGroundPoly = nullptr;
  }
}

// ---- The growing tree -----------------------------------------------------------------------------


// Outside area 4 the tree waits in goop and grows by itself once the goop at its foot is cleaned.
TEST(TreeScale, WaitsInGoopUntilItIsCleaned) {
  Goop goop(true);
  ASSERT_TRUE(goop.loaded);
  PlacedStage s(1, {&kGrow}, {},
                {{"MapObjTreeScale", "grow", "testGrow", {128, 0, 128}},
                 {"MapObjTreeScale", "clean", "testGrow", {2000, 0, 2000}}});
  ASSERT_PLACED(s);
  auto* tree = s.find<MapObjTreeScale>("grow");
  auto* clean = s.find<MapObjTreeScale>("clean");
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(clean, nullptr);
  EXPECT_EQ(tree->mState, MapObjTreeScale::kStateWaiting);
  EXPECT_NE(clean->mState, MapObjTreeScale::kStateWaiting) << "clean ground: full grown from the start";
  Stage::moves(*tree, 30);
  EXPECT_EQ(tree->mState, MapObjTreeScale::kStateWaiting);
  goop.fill(0);
  Stage::moves(*tree, 1);
  EXPECT_EQ(tree->mState, MapObjTreeScale::kStateGrowingUp);
  EXPECT_EQ(tree->mActorKind, MapObjTreeScale::kGrownKind);
}

TEST(TreeScale, WaitsInAreaFourUntilSprayedAndStartsGrownElsewhere) {
  struct Case {
    std::uint8_t area;
    bool waits;
  } cases[] = {{4, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("area " + std::to_string(c.area));
    PlacedStage s(c.area, {&kGrow}, {}, {{"MapObjTreeScale", "grow", "testGrow", {0, 0, 0}}});
    ASSERT_PLACED(s);
    auto* tree = s.find<MapObjTreeScale>("grow");
    ASSERT_NE(tree, nullptr) << s.stage.mReport;
    if (!c.waits) {
      EXPECT_NE(tree->mState, MapObjTreeScale::kStateWaiting);
      EXPECT_FLOAT_EQ(tree->mScale.x, 1.0f);
      continue;
    }
    EXPECT_EQ(tree->mState, MapObjTreeScale::kStateWaiting);
    EXPECT_EQ(tree->mActorKind, MapObjTreeScale::kWaitingKind);
    EXPECT_FLOAT_EQ(tree->mScale.y, 0.1f);
    EXPECT_NE(tree->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u);
    Stage::moves(*tree, 200);
    EXPECT_EQ(tree->mState, MapObjTreeScale::kStateWaiting) << "clean ground in area 4 is no reason to grow";
    EXPECT_TRUE(tree->hitByWater(nullptr));
    EXPECT_EQ(tree->mState, MapObjTreeScale::kStateGrowingUp);
    EXPECT_EQ(tree->mActorKind, MapObjTreeScale::kGrownKind);
    EXPECT_EQ(tree->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u);
    int n = 0;
    while (tree->mState != MapObjTreeScale::kStateResting && n < 1000) {
      Stage::moves(*tree, 1);
      ++n;
    }
    EXPECT_EQ(tree->mState, MapObjTreeScale::kStateResting);
    // Up by 0.005 to 0.3 (40 frames), then x and z by 0.007 from 0.1 to 1 (129 frames).
    EXPECT_NEAR(n, 40 + 129, 3);
    EXPECT_FLOAT_EQ(tree->mScale.x, 1.0f);
    EXPECT_FLOAT_EQ(tree->mScale.y, 1.0f);
  }
}

}  // namespace palm_tree_test
