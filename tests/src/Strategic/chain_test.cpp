// Ropes over frames against hand values, with and without a synthetic floor; joints laid along a
// line; and a rider carried by the actor that owns its floor.
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Strategic/ActorHelpers.h"
#include "Strategic/AnmModel.h"
#include "Strategic/Chain.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

void expectVec(const Vec& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

TEST(RopeChain, FollowsItsHeadOverFramesAndKeepsSpeedByItsDamping) {
  // Three nodes 10 apart; the head jumps to x = 30 and stays; no gravity.
  const struct {
    float damping;
    // next positions' x after frames 1 and 2, and the velocities' x after frame 2
    float frame1[3], frame2[3], velocity2[3];
  } cases[] = {
      {0.0f, {30, 20, 10}, {30, 20, 10}, {0, 0, 0}},
      // Frame 2 starts from 60, 40, 20: node 1 lies ahead of the head and node 2 behind node 1.
      {1.0f, {30, 20, 10}, {30, 40, 30}, {0, 20, 20}},
  };
  for (const auto& c : cases) {
    TRopeChain rope(3, Vec{0, 0, 0}, 10.0f, 5.0f, c.damping, 0.0f);
    rope.step(Vec{30, 0, 0});
    for (int i = 0; i < 3; ++i) expectVec(rope.mNodes[i].position, c.frame1[i], 0, 0, "frame 1");
    rope.step(Vec{30, 0, 0});
    for (int i = 0; i < 3; ++i) {
      expectVec(rope.mNodes[i].position, c.frame2[i], 0, 0, "frame 2");
      expectVec(rope.mNodes[i].velocity, c.velocity2[i], 0, 0, "velocity");
    }
  }
}

TEST(RopeChain, GravityNodesOnOnePointAndTheTail) {
  // Falling by 1 a frame from one point: the second node goes down from the head, the third finds
  // itself above the second and goes up again.
  TRopeChain rope(3, Vec{0, 0, 0}, 10.0f, 5.0f, 0.5f, -1.0f);
  rope.step(Vec{0, 0, 0});
  expectVec(rope.mNodes[1].position, 0, -10, 0, "node 1");
  expectVec(rope.mNodes[2].position, 0, 0, 0, "node 2");
  expectVec(rope.mNodes[1].velocity, 0, -5, 0, "node 1 velocity");

  // Two nodes on one point: the second goes straight up by the segment.
  TRopeChain pair(2, Vec{4, 5, 6}, 7.0f, 1.0f, 1.0f, 0.0f);
  pair.followHead(Vec{4, 5, 6});
  expectVec(pair.mNodes[1].next, 4, 12, 6, "stacked");

  // Dragged by the tail from a straight line (values worked out by hand).
  TRopeChain line(3, Vec{0, 0, 0}, 10.0f, 1.0f, 1.0f, 0.0f);
  line.mNodes[1].next = {10, 0, 0};
  line.mNodes[2].next = {20, 0, 0};
  line.pullTail(Vec{20, 10, 0});
  expectVec(line.mNodes[2].next, 20, 10, 0, "tail");
  expectVec(line.mNodes[1].next, 12.928932f, 2.928932f, 0, "middle");
  expectVec(line.mNodes[0].next, 3.1760636f, 0.7195084f, 0, "head");
  // A node on the one after it stays where it is.
  TRopeChain stacked(2, Vec{1, 1, 1}, 10.0f, 1.0f, 1.0f, 0.0f);
  stacked.pullTail(Vec{1, 1, 1});
  expectVec(stacked.mNodes[0].next, 1, 1, 1, "same point");
}

TEST(LayJoints, JointsAlongTheLineWithABlendedFirstAxis) {
  Z3DModelResource resource;
  resource.mJointCount = 3;
  Z3DModelInstance instance;
  instance.mModel = &resource;
  Mtx joints[3];
  for (Mtx& m : joints) MTXMakeIdentity(m);
  instance.mJointMatrices = joints;
  // From (0, 0, 0) to (0, 0, 20) with a start axis along x (not unit): first axes x, the middle
  // blend, z; the old third axis (z) is the hint.
  layJointsAlongLine(&instance, Vec{0, 0, 0}, Vec{3, 0, 0}, Vec{0, 0, 20});
  const float h = std::sqrt(0.5f);
  const float first[3][3] = {{1, 0, 0}, {h, 0, h}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    expectVec(Vec{joints[i][0][0], joints[i][1][0], joints[i][2][0]}, first[i][0], first[i][1], first[i][2], "axis");
    expectVec(Vec{joints[i][0][3], joints[i][1][3], joints[i][2][3]}, 0, 0, 10.0f * i, "place");
    // Right-handed and orthonormal: first x second = third.
    const Vec a{joints[i][0][0], joints[i][1][0], joints[i][2][0]};
    const Vec b{joints[i][0][1], joints[i][1][1], joints[i][2][1]};
    const Vec c{joints[i][0][2], joints[i][1][2], joints[i][2][2]};
    expectVec(Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}, c.x, c.y, c.z, "basis");
  }
  // Joint 0 with the hint z: second = z x x = y.
  expectVec(Vec{joints[0][0][1], joints[0][1][1], joints[0][2][1]}, 0, 1, 0, "second axis");
  instance.mJointMatrices = nullptr;
  instance.mModel = nullptr;
}

// A synthetic map of floors, each owned by an actor or none.
class MapFloors : public ::testing::Test {
protected:
  void SetUp() override {
    z3dtest::resetLibraryState();
    ASSERT_TRUE(mMap.mGrid.init(4, 4, 1024, 4096, 256));
  }
  void addFloor(float x0, float z0, float x1, float z1, float y, TLiveActor* owner = nullptr) {
    kvr::fixtures::ColFile floor;
    kvr::fixtures::col_add_floor(floor, 0, x0, z0, x1, z1, y);
    mFiles.push_back(kvr::fixtures::col_file(floor));
    auto body = std::make_unique<TFixedCollisionBody>();
    body->initFromData(mFiles.back().data(), static_cast<uint32_t>(mFiles.back().size()), "floor.col", 0, owner);
    ASSERT_FALSE(body->isInactive());
    mBodies.push_back(std::move(body));
  }
  TMap mMap{"map"};
  std::deque<std::vector<uint8_t>> mFiles;
  std::vector<std::unique_ptr<TCollisionBody>> mBodies;
};

TEST_F(MapFloors, RopeNodesStayThreeAboveTheGroundUnlessFixed) {
  addFloor(-500, -500, 500, 500, 100);
  // Falling 30 a frame under a head at 108: the second node goes 118, then 98, which a free node
  // finds 2 below its limit of 103 and a fixed node keeps.
  const struct {
    std::uint8_t flags;
    float second;
  } cases[] = {{0, 103.0f}, {1, 98.0f}};
  for (const auto& c : cases) {
    TRopeChain rope(2, Vec{0, 150, 0}, 10.0f, 5.0f, 0.0f, -30.0f);
    rope.mNodes[1].flags = c.flags;
    rope.step(Vec{0, 108, 0});
    expectVec(rope.mNodes[1].position, 0, 118, 0, "above the ground");
    rope.step(Vec{0, 108, 0});
    expectVec(rope.mNodes[0].position, 0, 108, 0, "head");
    expectVec(rope.mNodes[1].position, 0, c.second, 0, "second node");
  }
}

TEST_F(MapFloors, ARiderMovesWithItsOwnerFromTheSecondFrame) {
  std::deque<TLiveActor> actors;
  TLiveActor& owner = actors.emplace_back("<owner>");
  owner.mActorKind = 0x4000001A;
  owner.mPosition = {100, 0, 0};
  addFloor(0, -200, 200, 200, 0, &owner);
  addFloor(-400, -200, -200, 200, 0);

  const TCollisionTriangle* under = nullptr;
  mMap.checkGround(110, 50, 0, &under);
  EXPECT_EQ(getGroundOwnerOfKind(under, 0x4000001A), &owner);
  EXPECT_EQ(getGroundOwnerOfKind(under, 0x4000001B), nullptr);
  EXPECT_EQ(getGroundOwnerOfKind(nullptr, 0x4000001A), nullptr);

  TGroundRider rider;
  Vec p{110, 0, 0};
  float angle = 5.0f;
  owner.mRotation.y = 30.0f;
  rider.follow(&p, &angle);
  EXPECT_EQ(rider.mOwner, &owner);
  expectVec(p, 110, 0, 0, "first frame: no move");
  EXPECT_FLOAT_EQ(angle, 5.0f);
  // The owner moves by (5, 0, 0) and turns 90 degrees further about y.
  owner.mPosition = {105, 0, 0};
  owner.mRotation.y = 120.0f;
  rider.follow(&p, &angle);
  EXPECT_FLOAT_EQ(angle, 95.0f) << "turned with the owner";
  // The rider keeps its distance of 10 from the owner, a quarter turn round it.
  const float dx = p.x - 105.0f, dz = p.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 10.0f, 1e-3f);
  EXPECT_NEAR(dx, 0.0f, 1e-3f) << "a quarter turn from where it stood";
  EXPECT_NEAR(std::fabs(dz), 10.0f, 1e-3f);
  // Put down on the owner's own point, it stays there as the owner slides on.
  rider.reanchor(Vec{105, 0, 0});
  owner.mPosition = {107, 0, 0};
  p = {105, 0, 0};
  rider.follow(&p, &angle);
  expectVec(p, 107, 0, 0, "re-anchored");
  EXPECT_FLOAT_EQ(angle, 95.0f);
  // Too high above the floor, or over a floor without owner: it lets go.
  Vec high{110, 60, 0};
  rider.follow(&high, &angle);
  EXPECT_EQ(rider.mOwner, nullptr);
  Vec off{-300, 0, 0};
  rider.follow(&off, &angle);
  EXPECT_EQ(rider.mOwner, nullptr);
  expectVec(off, -300, 0, 0, "unowned floor");
}

TEST_F(MapFloors, ARiderLetsGoOfAnOwnerWhoseFrameIsDegenerate) {
  // An owner whose matrix has no inverse or no finite values has no local frame to ride in: the
  // rider keeps its own place and heading instead of jumping to the owner's origin or to NaN.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    Vec scale;
    Vec secondPosition;
  } cases[] = {
      {"flattened to a point", {0, 0, 0}, {105, 0, 0}},
      {"flattened to a plane", {1, 0, 1}, {105, 0, 0}},
      {"moved to NaN", {1, 1, 1}, {nan, 0, 0}},
      {"scaled to infinity", {std::numeric_limits<float>::infinity(), 1, 1}, {105, 0, 0}},
  };
  std::deque<TLiveActor> actors;
  TLiveActor& owner = actors.emplace_back("<owner>");
  addFloor(0, -200, 200, 200, 0, &owner);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    owner.mPosition = {100, 0, 0};
    owner.mRotation = {0, 0, 0};
    owner.mScale = c.scale;
    TGroundRider rider;
    Vec p{110, 0, 0};
    float angle = 5.0f;
    rider.follow(&p, &angle);
    owner.mPosition = c.secondPosition;
    owner.mRotation.y = 90.0f;
    rider.follow(&p, &angle);
    rider.follow(&p, &angle);
    expectVec(p, 110, 0, 0, "kept its place");
    EXPECT_FLOAT_EQ(angle, 5.0f);
    EXPECT_EQ(rider.mOwner, nullptr);
  }
}

TEST(RootJointUp, TheFirstJointsUpYClampedToOneAndZero) {
  TLiveActor actor("<live>");
  EXPECT_EQ(getRootJointUpY(&actor), 0.0f) << "no model";
  EXPECT_EQ(getRootJointUpY(nullptr), 0.0f);
  Z3DModelResource resource;
  Z3DModelInstance instance;
  instance.mModel = &resource;
  Mtx joints[2];
  MTXMakeIdentity(joints[0]);
  MTXMakeIdentity(joints[1]);
  instance.mJointMatrices = joints;
  TAnmModel model(nullptr);
  model.mModel = &instance;
  actor.mAnmModel = &model;
  for (const auto& [y, expected] : {std::pair{0.5f, 0.5f}, {1.5f, 1.0f}, {-0.25f, 0.0f}, {1.0f, 1.0f},
                                   {std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
    joints[0][1][1] = y;
    joints[1][1][1] = 0.75f;
    EXPECT_EQ(getRootJointUpY(&actor), expected) << y;
  }
  actor.mAnmModel = nullptr;
  model.mModel = nullptr;
  instance.mJointMatrices = nullptr;
  instance.mModel = nullptr;
}

}  // namespace
