// Live actors over a synthetic map: gravity and its cap, landing, falling out of the map, riding a
// turning platform across the 180-degree seam, and hold links.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Strategic/liveactor/LiveActor.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A map of 4 x 4 cells with floors entered as fixed bodies, each owned by an actor or none.
class LiveActorMap : public ::testing::Test {
protected:
  void SetUp() override {
    z3dtest::resetLibraryState();  // the binary's one sine table among others
    ASSERT_EQ(gZMathSinCos.mSteps, 4096);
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
  TLiveActor& actor(float x, float y, float z) {
    TLiveActor& a = mActors.emplace_back("<live>");
    a.mPosition = {x, y, z};
    return a;
  }

  TMap mMap{"map"};
  std::deque<Bytes> mFiles;
  std::vector<std::unique_ptr<TCollisionBody>> mBodies;
  std::deque<TLiveActor> mActors;
};

TEST_F(LiveActorMap, FallsWithGravityUnderTheCapAndLands) {
  addFloor(-500, -500, 500, 500, 0);
  TLiveActor& a = actor(0, 100, 0);
  // The velocity is added before gravity: after n frames the drop is 0.15 x n (n - 1) / 2.
  for (int n = 1; n <= 20; ++n) {
    a.control();
    EXPECT_NEAR(a.mPosition.y, 100.0f - 0.15f * n * (n - 1) / 2, 1e-3f) << n;
    EXPECT_NE(a.mLiveFlag & TLiveActor::LIVE_AIRBORNE, 0u);
  }
  for (int n = 0; n < 200; ++n) a.control();
  EXPECT_EQ(a.mPosition.y, 1.0f) << "lands one unit above the ground";
  EXPECT_EQ(a.mGroundHeight, 1.0f);
  EXPECT_EQ(a.mVelocity.y, 0.0f);
  EXPECT_EQ(a.mLiveFlag & (TLiveActor::LIVE_AIRBORNE | TLiveActor::LIVE_DEAD), 0u);

  // A heavy actor: -5, -10, ... then never below -40 a frame.
  TLiveActor& heavy = actor(100, 2000, 100);
  heavy.mGravity = 5.0f;
  float last = heavy.mPosition.y;
  const float steps[] = {0, -5, -10, -15, -20, -25, -30, -35, -40, -40, -40};
  for (float step : steps) {
    heavy.control();
    EXPECT_EQ(heavy.mPosition.y - last, step);
    EXPECT_GE(heavy.mVelocity.y, TLiveActor::kMaxFallSpeed);
    last = heavy.mPosition.y;
  }
}

TEST_F(LiveActorMap, StandingMarginAndNoGroundCheck) {
  addFloor(-500, -500, 500, 500, 0);
  struct Case {
    float y;
    bool airborne;
  };
  const Case cases[] = {{1.05f, false}, {1.06f, true}, {0.5f, false}};
  for (const Case& c : cases) {
    TLiveActor& a = actor(0, c.y, 0);
    a.control();
    EXPECT_EQ((a.mLiveFlag & TLiveActor::LIVE_AIRBORNE) != 0, c.airborne) << c.y;
    if (!c.airborne) {
      EXPECT_EQ(a.mPosition.y, 1.0f) << c.y;
    }
  }
  TLiveActor& still = actor(0, 300, 0);
  still.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
  still.mVelocity = {1, -3, 1};
  still.control();
  EXPECT_EQ(still.mPosition.y, 300.0f) << "nothing adds the velocity";
  EXPECT_EQ(still.mVelocity.y, -3.0f);
}

TEST_F(LiveActorMap, DiesOverNoGround) {
  addFloor(-500, -500, 500, 500, 0);
  TLiveActor& a = actor(1000, -32700, 0);  // beside the floor: nothing below
  a.mVelocity.y = -40.0f;
  for (int n = 0; n < 20 && (a.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++n) a.control();
  EXPECT_EQ(a.mLiveFlag & (TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED), TLiveActor::LIVE_DEAD | TLiveActor::LIVE_KILLED);
  // Dead actors are skipped.
  const Vec before = a.mPosition;
  a.mVelocity = {0, -10, 0};
  TGfxContext context{};
  a.perform(0x1, context);
  EXPECT_EQ(a.mPosition.y, before.y);
}

TEST_F(LiveActorMap, RidesATurningPlatformAcrossTheSeam) {
  TLiveActor& platform = actor(0, 0, 0);
  platform.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
  platform.mRotation.y = 170.0f;
  addFloor(-500, -500, 500, 500, 0, &platform);
  struct Case {
    std::uint8_t mode;
    float step;  // the platform's turn each frame; it crosses 180 within three frames
  };
  for (const Case c : {Case{1, 5.0f}, Case{2, 5.0f}, Case{2, -5.0f}}) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " " << c.step);
    float yaw = c.step > 0 ? 170.0f : -170.0f;
    platform.mRotation.y = yaw;
    TLiveActor& rider = actor(100, 1, 0);
    rider.mRideMode = c.mode;
    rider.control();  // finds the platform's ground
    rider.control();  // and takes it
    ASSERT_EQ(rider.mRideActor, &platform);
    const float radius = 100.0f;
    float expectedTurn = 0.0f;
    for (int i = 1; i <= 3; ++i) {
      // Kept within [-180, 180): 175, -180, -175 forward; -175, 180 written as -180, 175 backward.
      yaw += c.step;
      if (yaw >= 180.0f) yaw -= 360.0f;
      if (yaw < -180.0f) yaw += 360.0f;
      platform.mRotation.y = yaw;
      rider.control();
      if (c.mode >= 2) expectedTurn += c.step;
      EXPECT_NEAR(rider.mRotation.y, expectedTurn, 1e-3f) << "no jump of 360 at the seam";
      // The point turns with the platform round the y axis, from +x.
      const double turned = c.step * i * 3.14159265358979 / 180.0;
      EXPECT_NEAR(rider.mPosition.x, radius * std::cos(turned), 0.2);
      EXPECT_NEAR(rider.mPosition.z, -radius * std::sin(turned), 0.2);
    }
    rider.mLiveFlag |= TLiveActor::LIVE_AIRBORNE;
    rider.mVelocity.y = 20.0f;
    rider.control();
    EXPECT_EQ(rider.mRideActor, nullptr) << "airborne: the ride ends in the same frame";
  }
}

// The rider turns by the platform's yaw change the short way round, in (-180, 180]: a half turn
// either way counts as +180, a jump beyond the float's step of 360 counts modulo 360, and a yaw
// that is no number passes on nothing. Either way the step ends.
TEST_F(LiveActorMap, RidingAPlatformWithAnOutlandishYawEnds) {
  TLiveActor& platform = actor(0, 0, 0);
  platform.mLiveFlag |= TLiveActor::LIVE_NO_GROUND_CHECK;
  addFloor(-500, -500, 500, 500, 0, &platform);
  struct Case {
    float from, to;
    float turn;  // 1e10 = 27777777 x 360 + 280; 2^40 = 16 (mod 360)
  };
  const Case cases[] = {{0, 180, 180.0f},     {180, 0, 180.0f},    {0, 540, 180.0f},
                        {0, 1e10f, -80.0f},   {0, 1099511627776.0f, 16.0f},
                        {0, -1099511627776.0f, -16.0f},            {0, INFINITY, 0.0f},
                        {0, -INFINITY, 0.0f}, {0, NAN, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    platform.mRotation.y = c.from;
    TLiveActor& rider = actor(0, 1, 0);
    rider.mRideMode = 2;
    rider.control();
    rider.control();
    ASSERT_EQ(rider.mRideActor, &platform);
    platform.mRotation.y = c.to;
    rider.control();
    EXPECT_EQ(rider.mRotation.y, c.turn);
    rider.control();
    EXPECT_EQ(rider.mRotation.y, c.turn) << "the platform stands still";
  }
}

// Positions far outside any map, or not numbers at all, go through the ground probe and the wall
// push-out without a fault; an actor far outside the map has no ground and dies.
TEST_F(LiveActorMap, OutlandishPositionsThroughTheGroundProbe) {
  addFloor(-500, -500, 500, 500, 0);
  struct Case {
    Vec position;
    bool dies;
  };
  const Case cases[] = {{{1e30f, -32000, 0}, true},          {{-1e30f, -32000, -1e30f}, true},
                        {{0, -32000, INFINITY}, true},       {{-INFINITY, -32000, 0}, true},
                        {{3e9f, -32000, -3e9f}, true},       {{NAN, 0, 0}, false},
                        {{0, NAN, 0}, false},                {{0, 1e30f, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.y << " " << c.position.z);
    TLiveActor& a = actor(c.position.x, c.position.y, c.position.z);
    a.mVelocity.y = -40.0f;
    for (int n = 0; n < 40 && (a.mLiveFlag & TLiveActor::LIVE_DEAD) == 0; ++n) a.control();
    EXPECT_EQ((a.mLiveFlag & TLiveActor::LIVE_DEAD) != 0, c.dies);
  }
}

TEST_F(LiveActorMap, OneSidedHoldLinksAreCut) {
  addFloor(-500, -500, 500, 500, 0);
  TLiveActor& a = actor(0, 1, 0);
  TLiveActor& b = actor(10, 1, 0);
  TLiveActor& c = actor(20, 1, 0);
  a.mHeldObj = &b;
  b.mHolder = &a;  // mutual: kept
  c.mHolder = &a;  // a does not hold c: cut
  a.control();
  b.control();
  EXPECT_EQ(c.getHolder(), &a) << "the holder as it was before the check";
  EXPECT_EQ(c.mHolder, nullptr);
  EXPECT_EQ(a.mHeldObj, &b);
  EXPECT_EQ(b.mHolder, &a);
  b.mHolder = nullptr;
  a.control();
  EXPECT_EQ(a.mHeldObj, nullptr);
}

}  // namespace
