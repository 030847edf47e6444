// The collision steps on small synthetic maps: walls along and across the path, a ledge, a low
// roof, a water surface over ground, the falling-speed floor and an edge grab.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Map/CollisionBody.h"
#include "Map/Map.h"
#include "Player/Ruvio.h"
#include "Zmath/ZMath.h"
#include "Zstream/ZSPStream.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

// A stage map whose collision is the given file; the player at a point facing +z.
struct ProbeMap : CollisionMap {
  TRuvio player;
  explicit ProbeMap(const std::function<void(fx::ColFile&)>& build) : CollisionMap(build, "probe.col") {}
  void place(Vec at, Vec velocity) {
    player.mPosition = player.mPrevPosition = at;
    player.mVelocity = velocity;
    float h;
    const TCollisionTriangle* t;
    player.checkGroundAt(at.x, at.y + 30.0f, at.z, &h, &t);
    player.mGroundHeight = h;
    player.mGroundPoly = t;
  }
};

void floorAt0(fx::ColFile& c) { fx::col_add_floor(c, 0, -1500, -1500, 1500, 1500, 0.0f); }

TEST(PlayerProbes, WallAlongThePathSlidesHeadOnBlocks) {
  struct Case {
    const char* what;
    std::function<void(fx::ColFile&)> wall;
    std::int32_t result;
  } cases[] = {
      {"along the path, 30 to the side",
       [](fx::ColFile& c) { fx::col_add_wall_x(c, 0, -1000, 1000, 30, -100, 500, false); }, TRuvio::kStepMoved},
      {"along the path, 30 to the other side",
       [](fx::ColFile& c) { fx::col_add_wall_x(c, 0, -1000, 1000, -30, -100, 500, true); }, TRuvio::kStepMoved},
      {"head-on, 30 ahead", [](fx::ColFile& c) { fx::col_add_wall_z(c, 0, -1000, 1000, 40, -100, 500, false); },
       TRuvio::kStepBlocked},
      {"no wall", [](fx::ColFile&) {}, TRuvio::kStepMoved},
  };
  for (const Case& c : cases) {
    ProbeMap m([&](fx::ColFile& f) {
      floorAt0(f);
      c.wall(f);
    });
    m.place({0, 0, 0}, {0, 0, 40});
    EXPECT_EQ(m.player.moveOnGround(), c.result) << c.what;
    EXPECT_EQ(m.player.mPosition.y, 0.0f) << c.what;
  }
  // Sliding along the side wall pushes the player out to the wall radius.
  ProbeMap side([](fx::ColFile& f) {
    floorAt0(f);
    fx::col_add_wall_x(f, 0, -1000, 1000, 30, -100, 500, false);
  });
  side.place({0, 0, 0}, {0, 0, 40});
  side.player.moveOnGround();
  EXPECT_NEAR(side.player.mPosition.x, 30.0f - 50.0f, 0.01f);
  EXPECT_NEAR(side.player.mPosition.z, 10.0f, 0.01f);
}

TEST(PlayerProbes, LedgeOverAHundredIsNoGround) {
  for (auto [y, result] : {std::pair{101.0f, TRuvio::kStepNoGround}, std::pair{99.0f, TRuvio::kStepMoved}}) {
    ProbeMap m(floorAt0);
    m.place({0, y, 0}, {0, 0, 40});
    EXPECT_EQ(m.player.moveOnGround(), result) << y;
    EXPECT_EQ(m.player.mPosition.y, result == TRuvio::kStepNoGround ? y : 0.0f) << y;
    EXPECT_NEAR(m.player.mPosition.z, 10.0f, 0.01f);
  }
}

TEST(PlayerProbes, LowRoofKeepsTheHead160Below) {
  ProbeMap m([](fx::ColFile& f) {
    floorAt0(f);
    fx::col_add_ceiling(f, 0, -1500, -1500, 1500, 1500, 180.0f);
  });
  m.place({0, 10, 0}, {0, 80, 20});
  m.player.mForwardSpeed = 5.0f;
  m.player.moveInAir(0);
  EXPECT_FLOAT_EQ(m.player.mPosition.y, 20.0f);
  EXPECT_EQ(m.player.mForwardSpeed, 0.0f);
  // Rising speed stopped, then one frame of gravity.
  EXPECT_FLOAT_EQ(m.player.mVelocity.y, -0.8f);
}

TEST(PlayerProbes, WaterSurfaceIsNotLandedOn) {
  const auto water = [](fx::ColFile& f) {
    floorAt0(f);
    fx::col_add_floor(f, 256, -1500, -1500, 1500, 1500, 100.0f);
  };
  ProbeMap m(water);
  m.place({0, 110, 0}, {0, -80, 0});
  EXPECT_EQ(m.player.moveInAir(0), TRuvio::kStepNoGround);
  EXPECT_FLOAT_EQ(m.player.mPosition.y, 90.0f);
  EXPECT_EQ(m.player.mGroundHeight, 0.0f) << "the ground below the water";
  // With status bit 0x10000 the plain probe finds the surface and lands on it.
  ProbeMap swim(water);
  swim.place({0, 110, 0}, {0, -80, 0});
  swim.player.mStatus = 0x224E0 | 0x10000;
  EXPECT_EQ(swim.player.moveInAir(0), TRuvio::kStepMoved);
  EXPECT_FLOAT_EQ(swim.player.mPosition.y, 100.0f);
}

TEST(PlayerProbes, FallingSpeedFloor) {
  ProbeMap m(floorAt0);
  m.place({0, 900, 0}, {0, -300, 0});
  m.player.moveInAir(0);
  EXPECT_EQ(m.player.mVelocity.y, -75.0f);
  m.player.mStatus = TRuvio::kStatusDive;
  m.player.mVelocity.y = -74.9f;
  m.player.applyGravity();
  EXPECT_EQ(m.player.mVelocity.y, -75.0f);
}

TEST(PlayerProbes, EdgeGrab) {
  // A block 200 high whose face at z = 100 looks to -z.
  const auto block = [](fx::ColFile& f) {
    fx::col_add_floor(f, 0, -1500, -1500, 1500, 100, 0.0f);
    fx::col_add_floor(f, 0, -1500, 100, 1500, 1500, 200.0f);
    fx::col_add_wall_z(f, 0, -1500, 1500, 100, 0, 200, false);
  };
  ProbeMap m(block);
  m.place({0, 80, 60}, {0, -4, 40});
  EXPECT_EQ(m.player.moveInAir(1), TRuvio::kStepEdge);
  EXPECT_FLOAT_EQ(m.player.mPosition.y, 200.0f);
  EXPECT_EQ(m.player.mFacing, 0) << "faces the wall";
  // Without edge grabs allowed the same fall hits the wall.
  ProbeMap no(block);
  no.place({0, 80, 60}, {0, -4, 40});
  EXPECT_EQ(no.player.moveInAir(0), TRuvio::kStepBlocked);
  EXPECT_LT(no.player.mPosition.y, 100.0f);
}

TEST(PlayerProbes, StartPlacementProbesTheGround) {
  ProbeMap m([](fx::ColFile& f) { fx::col_add_floor(f, 0, -1500, -1500, 1500, 1500, 20.0f); });
  const float point[3] = {100, 40, -200};
  m.player.setStartPosition(point, 90.0f);
  EXPECT_EQ(m.player.mStatus, TRuvio::kStatusWait);
  EXPECT_EQ(m.player.mPosition.x, 100.0f);
  EXPECT_FLOAT_EQ(m.player.mGroundHeight, 20.0f);
  EXPECT_EQ(m.player.mFacing, 0x4000);
  // No point: the player stays and the ground is probed again.
  m.player.mPosition = {300, 30, 300};
  m.player.setStartPosition(nullptr, 0.0f);
  EXPECT_EQ(m.player.mPosition.x, 300.0f);
  EXPECT_FLOAT_EQ(m.player.mGroundHeight, 20.0f);
  EXPECT_EQ(m.player.mFacing, 0x4000);
}

}  // namespace
