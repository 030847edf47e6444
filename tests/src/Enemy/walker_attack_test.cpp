// Walkers fed what no scene should give them: numbers that are no numbers (or infinite) in their
// velocity, gravity, speed, place or target, a full saved-target stack meeting one more wall,
// rails of no node, one node and nodes on top of each other, and the player inside a wall. A bad
// number must not stay in a live walker's place: the place is finite again, or the walker is killed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "Enemy/MarchEnemy.h"
#include "Enemy/TypicalEnemy.h"
#include "Enemy/WalkerHook.h"
#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Strategic/MathHelpers.h"
#include "tests/src/Enemy/walker_stage.h"
#include "tests/src/MapObj/mapobj_stage.h"

namespace {

namespace fx = kvr::fixtures;
using walker_test::railNode;
using walker_test::RailScope;
using walker_test::TestMarchManager;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A floor at 0 over ±3000 with a block of walls round x 600..800, z -100..100 (the player may
// stand in it), and the real player.
struct AttackStage {
  explicit AttackStage(const Vec& playerAt = {0.0f, 0.0f, 2500.0f})
      : director(walker_test::stageDirector()), stage(terrain(), {}) {
    player = &stage.player(playerAt);
    player->mFlags = 0;
    player->mGroundPoly = getNoGroundTriangle();
  }
  static fx::ColFile terrain() {
    fx::ColFile f;
    fx::col_add_floor(f, 0, -3000.0f, -3000.0f, 3000.0f, 3000.0f, 0.0f);
    fx::col_add_wall_x(f, 0, -100.0f, 100.0f, 600.0f, -100.0f, 1000.0f, false);
    fx::col_add_wall_x(f, 0, -100.0f, 100.0f, 800.0f, -100.0f, 1000.0f, true);
    return f;
  }
  TRuvDirector& director;
  mapobj_test::Stage stage;
  TRuvio* player = nullptr;
};

bool killedOrDead(const TLiveActor& a) { return (a.mLiveFlag & (TLiveActor::LIVE_KILLED | TLiveActor::LIVE_DEAD)) != 0; }

// Runs the walker's movement frames; returns the longest run of frames it spent alive, not
// killed, at a place that is no finite point.
int longestBadRun(AttackStage& s, TGenericEnemy& e, int frames) {
  int run = 0, longest = 0;
  for (int f = 0; f < frames; ++f) {
    e.control();
    ++s.director.mCalcSteps;
    if (!vec3IsFinite(e.mPosition) && !killedOrDead(e)) {
      longest = std::max(longest, ++run);
    } else {
      run = 0;
    }
  }
  return longest;
}

struct Poison {
  const char* what;
  std::function<void(TGenericEnemy&)> apply;
};

const std::vector<Poison>& poisons() {
  static const std::vector<Poison> list = {
      {"velocity no number, airborne",
       [](TGenericEnemy& e) {
         e.mVelocity = {kNaN, kNaN, kNaN};
         e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
       }},
      {"velocity no number, standing", [](TGenericEnemy& e) { e.mVelocity = {kNaN, kNaN, kNaN}; }},
      {"velocity infinite, airborne",
       [](TGenericEnemy& e) {
         e.mVelocity = {kInf, -kInf, kInf};
         e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
       }},
      {"gravity no number",
       [](TGenericEnemy& e) {
         e.mGravity = kNaN;
         e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
       }},
      {"gravity infinite",
       [](TGenericEnemy& e) {
         e.mGravity = -kInf;
         e.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
       }},
      {"walk speed no number", [](TGenericEnemy& e) { e.mMoveSpeed = kNaN; }},
      {"walk speed infinite", [](TGenericEnemy& e) { e.mMoveSpeed = kInf; }},
      {"turn speed no number", [](TGenericEnemy& e) { e.mTurnSpeed = kNaN; }},
      {"body scale no number", [](TGenericEnemy& e) { e.mBodyScale = kNaN; }},
      {"place no number", [](TGenericEnemy& e) { e.mPosition = {kNaN, 0.0f, kNaN}; }},
      {"height no number", [](TGenericEnemy& e) { e.mPosition.y = kNaN; }},
      {"yaw no number", [](TGenericEnemy& e) { e.mRotation.y = kNaN; }},
      {"walk target no number",
       [](TGenericEnemy& e) {
         e.mWalkTargetActor = nullptr;
         e.mWalkTargetPoint = {kNaN, kNaN, kNaN};
       }},
      {"frame walk no number", [](TGenericEnemy& e) { e.mFrameMove = {kNaN, kNaN, kNaN}; }},
  };
  return list;
}

// Bad numbers into a walker (its ground hook and the small enemy's fall-out check) and into a
// typical enemy (the same hook, no fall-out check): each is finite again, or killed, within the
// hook's 31 frames of deadly ground, and stays so.
TEST(WalkerAttack, ABadNumberLeavesThePlaceOrTheWalkerGoes) {
  for (const Poison& p : poisons()) {
    for (int typical = 0; typical < 2; ++typical) {
      SCOPED_TRACE(p.what);
      SCOPED_TRACE(typical != 0 ? "typical enemy" : "walker");
      AttackStage s;
      RailScope rails({{"main", {railNode(-500, 0, {1}), railNode(500, 0, {0})}}});
      TestMarchManager m;
      std::unique_ptr<TypicalEnemy> plain;
      TGenericEnemy* e = nullptr;
      if (typical != 0) {
        plain = std::make_unique<TypicalEnemy>("typical");
        plain->init(&m);
        plain->mPosition = {0.0f, 0.0f, 0.0f};
        e = plain.get();
      } else {
        e = &m.make({0.0f, 0.0f, 0.0f});
      }
      longestBadRun(s, *e, 5);
      p.apply(*e);
      EXPECT_LE(longestBadRun(s, *e, 400), 31);
      EXPECT_TRUE(vec3IsFinite(e->mPosition) || killedOrDead(*e));
      if (plain != nullptr) {
        plain->mManager = nullptr;
        m.mCount = 0;
      }
    }
  }
}

// A walker whose saved-target stack is full meets one more wall: the stack keeps its bound, the
// walker keeps walking round it.
TEST(WalkerAttack, AFullSavedTargetStackMeetsAnotherWall) {
  AttackStage s;
  RailScope rails({{"main", {railNode(0, 0, {1}), railNode(1500, 0, {0})}}});
  TestMarchManager m;
  TMarchEnemy& e = m.make({200.0f, 0.0f, 0.0f});
  e.mWaypoints.mCount = 0;
  while (e.mWaypoints.mCount < e.mWaypoints.mCapacity) e.mWaypoints.push(nullptr, {1500.0f, 0.0f, 0.0f});
  e.setWalkTarget({1500.0f, 0.0f, 0.0f});
  while (e.mWaypoints.mCount < e.mWaypoints.mCapacity) e.mWaypoints.push(nullptr, {1500.0f, 0.0f, 0.0f});
  for (int f = 0; f < 600; ++f) {
    e.walkToTarget(e.mMoveSpeed * 3.0f, e.mTurnSpeed, 0.0f);
    e.mGroundCheckHook->check(&e);
    e.mPosition = vec3Add(e.mPosition, e.mFrameMove);
    ASSERT_LE(e.mWaypoints.mCount, e.mWaypoints.mCapacity) << f;
    ASSERT_TRUE(vec3IsFinite(e.mPosition)) << f;
    ASSERT_FALSE(e.mPosition.x > 600.0f && e.mPosition.x < 800.0f && std::fabs(e.mPosition.z) < 95.0f)
        << "inside the block at frame " << f;
  }
}

// Rails of no node, of one node and of nodes on top of each other: the walker wanders them (and
// chases the player standing inside the wall block) for many frames at finite places.
TEST(WalkerAttack, OddRailsAndAPlayerInsideAWall) {
  const struct {
    const char* what;
    std::vector<fx::RailNodeSpec> nodes;
    Vec player;
  } cases[] = {
      {"one node", {railNode(100, 100, {})}, {0.0f, 0.0f, 2500.0f}},
      {"one node linked to itself", {railNode(100, 100, {0})}, {0.0f, 0.0f, 2500.0f}},
      {"two nodes on top of each other", {railNode(50, 50, {1}), railNode(50, 50, {0})}, {0.0f, 0.0f, 2500.0f}},
      {"three on one point", {railNode(0, 0, {1, 2}), railNode(0, 0, {0, 2}), railNode(0, 0, {0, 1})},
       {0.0f, 0.0f, 2500.0f}},
      {"player inside the wall block", {railNode(-500, 0, {1}), railNode(500, 0, {0})}, {700.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AttackStage s(c.player);
    RailScope rails({{"main", c.nodes}});
    TestMarchManager m;
    TMarchEnemy& e = m.make({300.0f, 0.0f, 0.0f});
    for (int f = 0; f < 1500; ++f) {
      e.control();
      ++s.director.mCalcSteps;
      ASSERT_TRUE(vec3IsFinite(e.mPosition)) << f;
      ASSERT_NE(e.getSpine()->getCurrentNerve() == nullptr && e.getSpine()->getStackCount() == 0, true)
          << "a nerve chain that ends, frame " << f;
    }
  }
  // No rail at all: the graph "main" is missing.
  AttackStage s;
  RailScope rails({{"other", {railNode(0, 0, {1}), railNode(10, 0, {0})}}});
  TestMarchManager m;
  TMarchEnemy& e = m.make({300.0f, 0.0f, 0.0f});
  for (int f = 0; f < 600; ++f) {
    e.control();
    ++s.director.mCalcSteps;
    ASSERT_TRUE(vec3IsFinite(e.mPosition)) << f;
  }
}

}  // namespace
