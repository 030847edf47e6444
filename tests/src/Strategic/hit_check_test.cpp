// Hit actors and the hit-check grid: the pair rule, bucket ranges and their edge cases, the
// strategy's groups in a full check, and a pool that never overflows.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "StandIn/SceneObjects.h"
#include "Strategic/HitActor.h"
#include "Strategic/HitCheckGrid.h"
#include "Strategic/Strategy.h"
#include "System/SmallObjects.h"

namespace {

constexpr std::uint32_t kCatA = 0x00010000, kCatB = 0x00020000;

// Actors that live as long as the test; groups hold raw pointers to them.
struct Actors {
  std::deque<HitActor> all;
  HitActor& make(float x, float y, float z, std::uint32_t kind, std::uint32_t flags, float radius = 10,
                 float height = 10, std::uint16_t capacity = 4) {
    HitActor& a = all.emplace_back("<test>");
    a.setupHit(kind, capacity, flags, radius, height, radius, height);
    a.mPosition = {x, y, z};
    return a;
  }
};

// Buckets 0..255 that hold at least one link.
std::vector<std::uint32_t> filedBuckets(const THitCheckGrid& grid) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < THitCheckGrid::kBucketCount; ++i)
    if (grid.bucket(i) != nullptr) out.push_back(i);
  return out;
}

TEST(HitActorSetup, SizesFlagsAndBoundRadius) {
  HitActor a("<a>");
  a.mHitFlags = HitActor::kHitNoCheck;
  a.setupHit(0x80000001, 2, 0, 3, 4, 1, 2);
  EXPECT_EQ(a.mHitFlags, HitActor::kHitNoCheck) << "flags 0 keep what was set before";
  EXPECT_FLOAT_EQ(a.mBoundRadius, 1.4142135f * 5.0f);  // max radius 3, max height 4
  a.setupHit(0, 1, 0x10000, 0, 0, 0, 0);
  EXPECT_EQ(a.mBoundRadius, 0.0f);
  EXPECT_EQ(a.mHitFlags, HitActor::kHitNoCheck | 0x10000u);
  HitActor b("<b>"), c("<c>");
  a.addHit(&b);
  a.addHit(&b);
  a.addHit(&c);
  ASSERT_EQ(a.mHitCount, 1) << "the list holds one actor once, and no more than its capacity";
  EXPECT_EQ(a.mHitList[0], &b);
}

TEST(HitActorPairRule, EveryConditionOfTheRule) {
  struct Case {
    const char* what;
    std::uint32_t aFlags, bKind, bFlags;
    float bx, by;
    bool collects;
  };
  // A at the origin, attack radius 10 and height 10; B with damage radius 10 and height 10.
  const Case cases[] = {
      {"touching", kCatB, kCatB, 0, 5, 0, true},
      {"A does not attack", kCatB | HitActor::kHitNoAttack, kCatB, 0, 5, 0, false},
      {"B cannot be hit", kCatB, kCatB, HitActor::kHitNotTarget, 5, 0, false},
      {"other category", kCatA, kCatB, 0, 5, 0, false},
      {"low bits are no category", 0x0000FFFF, 0x0000FFFF, 0, 5, 0, false},
      {"B exactly at A's attack top", kCatB, kCatB, 0, 5, 10, true},
      {"B above A's attack top", kCatB, kCatB, 0, 5, 10.01f, false},
      {"A exactly at B's damage top", kCatB, kCatB, 0, 5, -10, true},
      {"A above B's damage top", kCatB, kCatB, 0, 5, -10.01f, false},
      {"distance equal to the radii", kCatB, kCatB, 0, 20, 0, false},
      {"just inside the radii", kCatB, kCatB, 0, 19.99f, 0, true},
  };
  for (const Case& c : cases) {
    Actors actors;
    HitActor& a = actors.make(0, 0, 0, kCatA, c.aFlags);
    HitActor& b = actors.make(c.bx, c.by, 0, c.bKind, c.bFlags);
    THitCheckGrid::Link link = {nullptr, &b};
    THitCheckGrid::checkHitsInBucket(&a, &link);
    EXPECT_EQ(a.mHitCount == 1, c.collects) << c.what;
  }
}

std::vector<std::uint32_t> all255() {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < 255; ++i) out.push_back(i);
  return out;
}

TEST(HitCheckGridBuckets, IndexSaturatesAndRangesWrap) {
  EXPECT_EQ(THitCheckGrid::indexOf(0), 0u);
  EXPECT_EQ(THitCheckGrid::indexOf(69), 0u);
  EXPECT_EQ(THitCheckGrid::indexOf(141), 2u);
  EXPECT_EQ(THitCheckGrid::indexOf(-500), 0u);
  EXPECT_EQ(THitCheckGrid::indexOf(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(THitCheckGrid::indexOf(1e12f), 0xFFFFFFFFu);
  EXPECT_EQ(THitCheckGrid::indexOf(17955), 256u);

  struct Case {
    const char* what;
    float sum, radius;
    std::vector<std::uint32_t> buckets;
  };
  const Case cases[] = {
      {"first 3, last 5: not 5", 285, 70, {3, 4}},
      {"first equals last: one bucket", 35, 10, {0}},
      {"256 indices: nowhere", 9000, 8950, {}},
      {"wraps from 255 to 0", 17930, 70, {0, 255}},
      {"index 256 is bucket 0", 17955, 10, {0}},
      // Saturated ends: 0xffffffff is bucket 255, and its end wraps to 0.
      {"an infinite position: bucket 255", INFINITY, 10, {255}},
      {"a far position: bucket 255", 1e30f, 10, {255}},
      {"a position that is no number: bucket 0", NAN, 10, {0}},
      {"an infinite radius: 0 up to 255, not 255", 100, INFINITY, all255()},
      {"a radius that is no number: bucket 0", 100, NAN, {0}},
  };
  for (const Case& c : cases) {
    THitCheckGrid grid;
    Actors actors;
    HitActor& a = actors.make(c.sum / 2, -c.sum / 4, c.sum / 4, kCatA, kCatA);
    a.mBoundRadius = c.radius;
    grid.enter(&a, true);
    EXPECT_EQ(filedBuckets(grid), c.buckets) << c.what;
  }
  // An actor of any such position still meets the others in its bucket without a fault.
  THitCheckGrid grid;
  Actors actors;
  for (const float x : {INFINITY, -INFINITY, NAN, 1e30f, -1e30f, 0.0f}) grid.enter(&actors.make(x, 0, 0, kCatA, kCatA), true);
  EXPECT_EQ(grid.linksUsed(), 6u) << "one bucket each";
}

TEST(HitCheckGridBuckets, ActorsSharingABucketAreTestedBothWays) {
  struct Case {
    const char* what;
    Vec a, b;
  };
  // Opposite sides of the origin have the same sum; sums 35 and 17955 share bucket 0 although the
  // shells are far apart (only the y gap separates them, and the cylinders are tall).
  const Case cases[] = {{"x = -10 and x = +10", {-10, 0, 0}, {10, 0, 0}}, {"sums 35 and 17955", {0, 35, 0}, {0, 17955, 0}}};
  for (const Case& c : cases) {
    THitCheckGrid grid;
    Actors actors;
    HitActor& a = actors.make(c.a.x, c.a.y, c.a.z, kCatA | kCatB, kCatA | kCatB, 15, 20000);
    HitActor& b = actors.make(c.b.x, c.b.y, c.b.z, kCatA | kCatB, kCatA | kCatB, 15, 20000);
    a.mBoundRadius = b.mBoundRadius = 10;
    grid.enter(&a, true);
    grid.enter(&b, true);
    EXPECT_EQ(a.mHitCount, 1) << c.what;
    EXPECT_EQ(b.mHitCount, 1) << c.what;
  }
}

TEST(HitCheckGridBuckets, FlagsDecideFilingAndCounts) {
  THitCheckGrid grid;
  Actors actors;
  HitActor& hidden = actors.make(0, 0, 0, kCatA, kCatA | HitActor::kHitNoAttack | HitActor::kHitNotTarget);
  HitActor& off = actors.make(0, 0, 0, kCatA, kCatA | HitActor::kHitNoCheck);
  HitActor& later = actors.make(1, 0, 0, kCatA, kCatA);
  hidden.mHitCount = off.mHitCount = 3;
  grid.enter(&hidden, true);
  EXPECT_EQ(grid.linksUsed(), 0u) << "an actor that neither attacks nor can be hit is not filed";
  grid.enter(&off, true);
  EXPECT_EQ(grid.linksUsed(), 0u);
  EXPECT_EQ(hidden.mHitCount, 0);
  EXPECT_EQ(off.mHitCount, 0) << "a skipped actor's count is still reset";
  grid.enter(&later, true);
  EXPECT_EQ(later.mHitCount, 0) << "nobody filed to meet";

  // A full list keeps what it has.
  HitActor& small = actors.make(2, 0, 0, kCatA, kCatA, 10, 10, 1);
  grid.enter(&small, true);
  EXPECT_EQ(small.mHitCount, 1);
  EXPECT_EQ(small.mHitList[0], &later);
}

TEST(HitCheckGridBuckets, TheLinkPoolNeverOverflows) {
  THitCheckGrid grid;
  Actors actors;
  // Each actor covers 255 buckets: 28 of them would need 7140 links.
  for (int i = 0; i < 28; ++i) {
    HitActor& a = actors.make(0, 8960, 0, kCatA, kCatA, 1, 1, 64);
    a.mBoundRadius = 8900;
    grid.enter(&a, true);
  }
  EXPECT_EQ(grid.linksUsed(), THitCheckGrid::kPoolSize);
  // Late actors are still tested against what was filed.
  EXPECT_EQ(actors.all.back().mHitCount, 27);
}

TEST(HitCheckGridWater, DropTargetsSkipPlayersAndNonTargets) {
  Actors actors;
  HitActor& player = actors.make(0, 0, 0, 0x80000001, 0);
  HitActor& shielded = actors.make(0, 0, 0, kCatA, HitActor::kHitNotTarget);
  HitActor& high = actors.make(0, 81, 0, kCatA, 0);
  HitActor& target = actors.make(55, 0, 0, kCatA, 0);  // damage radius 10 + 50 reaches 55
  THitCheckGrid::Link links[4] = {{&links[1], &player}, {&links[2], &shielded}, {&links[3], &high}, {nullptr, &target}};
  EXPECT_EQ(THitCheckGrid::findTargetAt({0, 0, 0}, links), &target);
  EXPECT_EQ(THitCheckGrid::findTargetAt({0, 1, 0}, links), &high) << "a drop at 1 reaches 81";
  EXPECT_EQ(THitCheckGrid::findTargetAt({0, 11, 1000}, links), nullptr);
}

// The strategy's groups through a full check and the steps between.
TEST(HitCheckGridStrategy, GroupsTakeTheirDuties) {
  TStrategy strategy("<TStrategy>");
  THitCheckGrid grid;
  gpStrategy = &strategy;
  IdxGroupObj groups[16];
  for (std::uint32_t i = 0; i < 16; ++i) strategy.mGroups[i] = &groups[i];
  Actors actors;
  constexpr std::uint32_t kBoth = kCatA | kCatB;
  HitActor& target3 = actors.make(0, 0, 0, kBoth, kBoth);
  HitActor& other3 = actors.make(1, 0, 0, kBoth, kBoth);
  HitActor& tested7 = actors.make(2, 0, 0, kBoth, kBoth);
  HitActor& idle12 = actors.make(3, 0, 0, kBoth, kBoth);
  HitActor& cleared10 = actors.make(4, 0, 0, kBoth, kBoth);
  HitActor& near5 = actors.make(5, 0, 0, 0, 0);  // attacks no category: the player test ignores that
  groups[3].append(&target3);
  groups[3].append(&other3);
  groups[7].append(&tested7);
  groups[12].append(&idle12);
  groups[10].append(&cleared10);
  groups[5].append(&near5);
  TRuvio player;
  player.setupHit(0x80000001, 4, 0, 10, 10, 10, 10);
  player.mPosition = {6, 0, 0};
  TRuvio* const savedPlayer = gPlayerCurrent;
  gPlayerCurrent = &player;
  cleared10.mHitCount = idle12.mHitCount = 1;

  grid.checkAll();
  // Group 3 is entered untested: its members meet the later groups' actors (both ways), not each other.
  ASSERT_EQ(target3.mHitCount, 1);
  EXPECT_EQ(target3.mHitList[0], &tested7);
  EXPECT_EQ(other3.mHitCount, 1);
  EXPECT_EQ(tested7.mHitCount, 2) << "group 7 meets both targets of group 3";
  EXPECT_EQ(idle12.mHitCount, 1) << "an index without duty is left alone";
  EXPECT_EQ(cleared10.mHitCount, 1) << "group 10 is only cleared between checks";
  ASSERT_EQ(near5.mHitCount, 1);
  EXPECT_EQ(near5.mHitList[0], &player);
  EXPECT_EQ(player.mHitCount, 0) << "the player's own list is not changed";

  clearActorHitCounts();
  EXPECT_EQ(tested7.mHitCount, 0);
  EXPECT_EQ(cleared10.mHitCount, 0);
  EXPECT_EQ(near5.mHitCount, 0);
  EXPECT_EQ(other3.mHitCount, 1) << "group 3 keeps its lists";
  EXPECT_EQ(idle12.mHitCount, 1);

  gPlayerCurrent = savedPlayer;
  for (auto& slot : strategy.mGroups) slot = nullptr;
  for (auto& g : groups) g.mChildren.clear();
  gpStrategy = nullptr;
}

}  // namespace
