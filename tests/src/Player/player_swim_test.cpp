// The swim group over a pool floor: where swimming ends, the feet's bounds between the floor and
// the surface, jumping out or stroking on, the turbo swim's wall hit, and the stroke sequence.
#include <gtest/gtest.h>

#include <cstdint>

#include "Player/Ruvio.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/slide_swim_player.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

void poolFloor(fx::ColFile& c) { fx::col_add_floor(c, 0, -3000, -3000, 3000, 3000, 0.0f); }
void poolWithWall(fx::ColFile& c) {
  poolFloor(c);
  fx::col_add_wall_z(c, 0, -3000, 3000, 60.0f, -100.0f, 3000.0f, false);
}

// The default swim file's numbers the cases below are worked from.
constexpr float kFloatHeight = 120.0f, kEndDepth = 80.0f;

struct Pool : SlideSwimStage {
  explicit Pool(const std::function<void(fx::ColFile&)>& build = poolFloor) : SlideSwimStage(build) {}
  // Swimming in water whose surface stands at `surface` over the floor at 0.
  void swim(float y, float surface, std::uint32_t status, float speed = 0.0f) {
    place({0, y, 0}, status, speed);
    p.mGroundHeight = 0.0f;
    p.mWaterHeight = surface;
    p.mFlags |= TRuvio::kFlagInWater;
  }
};

TEST(PlayerSwim, WaterShallowerThanTheEndDepthEndsSwimming) {
  const ruvio::TSwimParams defaults;
  ASSERT_EQ(defaults.mEndDepth.get(), kEndDepth);
  struct Case {
    float surface;
    std::uint32_t expected;
  } cases[] = {{kEndDepth - 0.5f, TRuvio::kStatusWait}, {kEndDepth, 0x22D2}, {500.0f, 0x22D2}};
  for (const Case& c : cases) {
    Pool pool;
    pool.swim(40.0f, c.surface, 0x22D2);
    pool.p.swimStep();
    EXPECT_EQ(pool.p.mStatus, c.expected) << "surface " << c.surface;
  }
}

TEST(PlayerSwim, TheFeetStayBetweenTheFloorAndTheFloatLine) {
  const ruvio::TSwimParams defaults;
  ASSERT_EQ(defaults.mFloatHeight.get(), kFloatHeight);
  struct Case {
    const char* what;
    float y, vy;
    float surface;
    float expectY;
  } cases[] = {
      {"above the float line: lowered to it", 990.0f, 0.0f, 1000.0f, 1000.0f - kFloatHeight},
      {"sinking fast onto the floor: 35 above it", 40.0f, -75.0f, 1000.0f, 35.0f},
  };
  for (const Case& c : cases) {
    Pool pool;
    pool.swim(c.y, c.surface, 0x22D2);
    pool.p.mVelocity.y = c.vy;
    pool.handle(0, 0.0f);
    EXPECT_EQ(pool.p.mStatus, 0x22D2u) << c.what;
    EXPECT_EQ(pool.p.mPosition.y, c.expectY) << c.what;
  }
  // Strokes, dives and floating for a while: the bounds hold after every frame.
  Pool pool;
  pool.swim(500.0f, 1000.0f, 0x22D2);
  // A swim file whose brake bounds the speed, so the strokes stay over the floor.
  pool.p.mParams.mSwim.mMoveBrake.set(0.9f);
  for (int i = 0; i < 600; ++i) {
    const int phase = i / 40 % 4;
    const std::uint32_t input = phase == 1   ? static_cast<std::uint32_t>(TRuvio::kInStick)
                                 : phase == 2 ? static_cast<std::uint32_t>(TRuvio::kInActionAir)
                                              : 0u;
    pool.p.atEnd = i % 7 == 6;
    pool.p.passes = i % 40 == 5;
    pool.p.mStickDirection = static_cast<std::int16_t>(i * 300);
    pool.frame(input, input == TRuvio::kInStick ? 32.0f : 0.0f);
    ASSERT_EQ(pool.p.mStatus & 0x1C0u, 0xC0u) << "frame " << i << " left the swim group: " << std::hex << pool.p.mStatus;
    ASSERT_GE(pool.p.mPosition.y, 35.0f) << "frame " << i;
    ASSERT_LE(pool.p.mPosition.y, 1000.0f - kFloatHeight) << "frame " << i;
  }
}

TEST(PlayerSwim, AJumpNearTheSurfaceLeavesTheWaterOrStrokesOn) {
  struct Case {
    const char* what;
    float belowFloatLine;
    std::uint32_t input;
    std::int16_t stickFromFacing;
    std::uint32_t expected;
  } cases[] = {
      {"near the surface, stick released: out", 0.0f, 0, 0, 0x2000880},
      {"near the surface, stick forward: a stroke", 0.0f, TRuvio::kInStick, 0, 0x24D4},
      {"near the surface, stick straight back: out", 0.0f, TRuvio::kInStick, -0x8000, 0x2000880},
      {"within mCanJumpDepth (1) of the float line: out", 1.0f, 0, 0, 0x2000880},
      {"deeper, stick released: rising", 1.5f, 0, 0, 0x24D8},
      {"deeper, stick back: a stroke", 1.5f, TRuvio::kInStick, -0x8000, 0x24D4},
  };
  for (const Case& c : cases) {
    Pool pool;
    pool.swim(1000.0f - kFloatHeight - c.belowFloatLine, 1000.0f, 0x24D5);
    pool.p.mStickDirection = static_cast<std::int16_t>(pool.p.mModelYaw + c.stickFromFacing);
    pool.handle(TRuvio::kInJump | c.input, c.input != 0 ? 32.0f : 0.0f);
    EXPECT_EQ(pool.p.mStatus, c.expected) << c.what;
  }
}

TEST(PlayerSwim, ATurboWallHitBouncesNearTheSurface) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    float belowSurface;
    std::uint32_t expected;
    float expectVy;
    bool reversed;
  } cases[] = {
      {"turbo near the surface: bounced out with 50", TRuvio::kFlagDashReady, kFloatHeight, 0x208B3, 50.0f, true},
      {"turbo with the head deep: the wall bump", TRuvio::kFlagDashReady, 400.0f, 0x24DA, -1.0f, true},
      {"no turbo: stopped", 0, kFloatHeight, 0x24D5, 0.0f, false},
  };
  for (const Case& c : cases) {
    Pool pool(poolWithWall);
    pool.swim(1000.0f - c.belowSurface, 1000.0f, 0x24D5, 60.0f);
    pool.p.mFlags |= c.flags;
    pool.handle(TRuvio::kInStick, 32.0f);
    EXPECT_EQ(pool.p.mStatus, c.expected) << c.what;
    // The turbo swim's speed mDashMax 60, the stroke's 32 x mMoveSp 0.8 / 32 on top.
    const float s = 60.0f + 32.0f * 0.8f / 32.0f;
    EXPECT_EQ(pool.p.mForwardSpeed, c.reversed ? s * -0.8f : 0.0f) << c.what;
    if (c.expectVy >= 0.0f) {
      EXPECT_EQ(pool.p.mVelocity.y, c.expectVy) << c.what;
    }
  }
}

TEST(PlayerSwim, TheStrokeSequence) {
  // Each status's animation, and where its end leads.
  struct Case {
    std::uint32_t status;
    std::uint32_t input;
    std::int32_t row;
    std::uint32_t atEnd;
  } cases[] = {
      {0x22D1, 0, 277, 0x22D2},           {0x24D3, TRuvio::kInStick, 279, 0x24D4},
      {0x24D4, TRuvio::kInStick, 280, 0x24D5}, {0x24D8, 0, 284, 0x22D2},
      {0x24D9, 0, 296, 0x24D6},           {0x24DA, 0, 298, 0x22D2},
  };
  for (const Case& c : cases) {
    Pool pool;
    pool.swim(500.0f, 1000.0f, c.status);
    pool.handle(c.input, c.input != 0 ? 32.0f : 0.0f);
    EXPECT_EQ(pool.p.mStatus, c.status) << std::hex << c.status;
    EXPECT_EQ(pool.p.row, c.row) << std::hex << c.status;
    pool.p.atEnd = true;
    pool.handle(c.input, c.input != 0 ? 32.0f : 0.0f);
    EXPECT_EQ(pool.p.mStatus, c.atEnd) << std::hex << c.status;
  }
  // The float starts a stroke with the stick; the swim ends it when released; the end runs its
  // two animations before floating again.
  Pool pool;
  pool.swim(500.0f, 1000.0f, 0x22D2);
  pool.handle(TRuvio::kInStick, 32.0f);
  EXPECT_EQ(pool.p.mStatus, 0x24D3u);
  pool.swim(500.0f, 1000.0f, 0x24D5);
  pool.handle(0, 0.0f);
  EXPECT_EQ(pool.p.mStatus, 0x24D6u);
  pool.p.atEnd = true;
  pool.handle(0, 0.0f);
  EXPECT_EQ(pool.p.row, 282);
  EXPECT_EQ(pool.p.mStatus, 0x24D6u);
  pool.handle(0, 0.0f);
  EXPECT_EQ(pool.p.row, 283);
  EXPECT_EQ(pool.p.mStatus, 0x22D2u);
  // Diving down: once the animation passes frame 16 the sink speed pulls down for mWaitSinkTime.
  pool.swim(500.0f, 1000.0f, 0x24D9);
  pool.p.atEnd = false;
  pool.p.passes = true;
  pool.p.mVelocity.y = 0.0f;
  pool.handle(0, 0.0f);
  EXPECT_EQ(pool.p.mSwimSinkTimer, 49);
  EXPECT_LT(pool.p.mVelocity.y, -4.0f);
}

TEST(PlayerSwim, TheFacingTurnsTowardTheStickByTheSwimFilesLimit) {
  // Turn limit = min + (max - min) x s / 32, s = (stick x mMoveSp / 32 + forward speed) x mMoveBrake:
  // with the stick at 32 and speed 10, s = (0.8 + 10) x 1 = 10.8. Below spray state 2 the pumping
  // pair (256, 512) gives 342.4, else the swimming pair (512, 1024) gives 684.8; the facing turns by
  // the limit as an integer, toward the stick the short way round, and reaches a nearer stick outright.
  struct Case {
    std::uint8_t spray;
    std::int16_t from, stick, expected;
  } cases[] = {{0, 0, 0x4000, 342}, {0, 0, -0x4000, -342}, {2, 0, 0x4000, 684},
               {0, 1000, 1100, 1100}, {2, -30000, 30000, -30684}};  // the short way, across the back
  for (const Case& c : cases) {
    Pool pool;
    pool.swim(500.0f, 1000.0f, 0x24D5, 10.0f);
    pool.p.mSprayState = c.spray;
    pool.p.mFacing = c.from;
    pool.p.mStickDirection = c.stick;
    pool.p.mStickMagnitude = 32.0f;
    pool.p.swimStep();
    EXPECT_EQ(pool.p.mFacing, c.expected) << "spray " << int{c.spray} << " from " << c.from << " to " << c.stick;
  }
}

}  // namespace
