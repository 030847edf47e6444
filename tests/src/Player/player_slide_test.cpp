// The sliding codes over small synthetic maps: the slide physics' worked numbers, where a slide
// may stop by speed, the stick's steering, the goop timers' ends and the surf ride's entry freeze.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/slide_swim_player.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;
using Params = ruvio::TPlayerParams;

std::function<void(fx::ColFile&)> floorOfKind(std::uint16_t kind) {
  return [kind](fx::ColFile& c) { fx::col_add_floor(c, kind, -3000, -3000, 3000, 3000, 0.0f); };
}

TEST(PlayerSlide, SlidePhysicsWorkedNumbers) {
  const ruvio::TSlipParams defaults("/x.prm");
  ASSERT_EQ(defaults.mSlideAngleYSp.get(), 512);
  const float a = std::sqrt(0.6f * 0.6f);
  struct Case {
    const char* what;
    std::uint16_t kind;
    TMapVec normal;
    float vx, vz, prevS;
    std::int16_t facing;
    float friction;
    float expectVx, expectVz, expectS;
    std::int16_t expectFacing;
  } cases[] = {
      {"forward: friction alone", 0, {0, 1, 0}, 0, 10, 10, 0, 0.9f, 0, 10 * 0.9f, 10 * 0.9f, 0},
      {"backwards: s negative", 0, {0, 1, 0}, 0, 10, 10, -0x8000, 0.9f, 0, 10 * 0.9f, -10 * 0.9f, -0x8000},
      // C = -0x7000 turns away from the motion by R = 512 x 10 / 32 = 160.
      {"backwards, turned: settles backwards", 0, {0, 1, 0}, 0, 10, -10, -0x7000, 0.9f, 0, 9.0f, -9.0f, -0x7000 - 160},
      // C = 0x1000 turns toward the motion by R = 512 x 32 / 32.
      {"the facing follows the motion", 0, {0, 1, 0}, 0, 10, 32, 0x1000, 0.9f, 0, 9.0f, 9.0f, 0x1000 - 512},
      {"above 100: the velocity scaled, not s", 0, {0, 1, 0}, 0, 130, 130, 0, 1.0f, 0, 100, 130, 0},
      {"above 100 backwards", 0, {0, 1, 0}, 0, 130, 130, -0x8000, 1.0f, 0, 100, -130, -0x8000},
      // Kind 1 takes the all-slip set: its mSlideAcceleUp 2 downhill, mSlideAcceleDown 3 uphill.
      {"down the slope", 1, {0.6f, 0.8f, 0}, 0, 0, 0, 0x4000, 1.0f, a * 2.0f, 0, a * 2.0f, 0x4000},
      {"facing uphill: pulled down backwards", 1, {0.6f, 0.8f, 0}, 0, 0, 0, -0x4000, 1.0f, a * 3.0f, 0, -a * 3.0f,
       -0x4000},
  };
  for (const Case& c : cases) {
    SlideSwimPlayer p;
    p.mParams.mSlip[Params::kSlipAll].mSlideAcceleUp.set(2.0f);
    p.mParams.mSlip[Params::kSlipAll].mSlideAcceleDown.set(3.0f);
    TCollisionTriangle t;
    t.mKind = c.kind;
    t.mNormal = c.normal;
    p.mGroundPoly = &t;
    p.mSlopeDirection = atan2S16(c.normal.z, c.normal.x);
    p.mVelocity = {c.vx, 7.0f, c.vz};
    p.mForwardSpeed = c.prevS;
    p.mFacing = c.facing;
    p.slideStep(0.0f, c.friction);
    EXPECT_NEAR(p.mVelocity.x, c.expectVx, 1e-5f) << c.what;
    EXPECT_NEAR(p.mVelocity.z, c.expectVz, 1e-5f) << c.what;
    EXPECT_EQ(p.mVelocity.y, 0.0f) << c.what;
    EXPECT_NEAR(p.mForwardSpeed, c.expectS, 1e-5f) << c.what;
    EXPECT_EQ(p.mFacing, c.expectFacing) << c.what;
  }
}

TEST(PlayerSlide, OnlyOrdinaryGroundStopsASlideBySpeed) {
  struct Case {
    const char* what;
    std::uint16_t kind;
    bool stops;
  } cases[] = {
      {"plain ground", 0, true},        {"kind 1 (always slipping)", 1, false}, {"slider 12", 12, false},
      {"slider 0x800C", 0x800C, false}, {"slider 0xA00C", 0xA00C, false},       {"water ground", 4, true},
      {"kind 1 with high bits", 0x4001, false},
  };
  for (const Case& c : cases) {
    SlideSwimStage g(floorOfKind(c.kind));
    g.place({0, 0, 0}, 0x840452, 2.0f);
    g.p.mInputFlags = TRuvio::kInSlip;
    g.p.mStickMagnitude = 0.0f;
    // The stop speed 15 of the default files; 2 x 0.9 is far below it.
    const std::int32_t stopped = g.p.steeredSlideStep(15.0f);
    EXPECT_EQ(stopped, c.stops ? 1 : 0) << c.what;
    EXPECT_EQ(g.p.mForwardSpeed, c.stops ? 0.0f : 2.0f * 0.9f) << c.what;
    EXPECT_EQ((g.p.mInputFlags & TRuvio::kInSlip) == 0, c.stops) << c.what;

    // Through the belly slide's step: a slow slide on slipping ground never ends by itself.
    g.place({0, 0, 0}, 0x840452, 2.0f);
    for (int i = 0; i < 40 && g.p.mStatus == 0x840452u; ++i) g.handle(TRuvio::kInSlip, 0.0f);
    EXPECT_EQ(g.p.mStatus, c.stops ? 0x0C00023Eu : 0x840452u) << c.what;
  }
}

TEST(PlayerSlide, TheStickSteersTheFriction) {
  struct Case {
    const char* what;
    std::int16_t stickDirection;
    float expectS;
  } cases[] = {
      // f = mSlipFriction + d x stick / 32 x 0.02 with d = cos(stick - movement).
      {"stick ahead", 0, 10.0f * (0.9f + 1.0f * 0.02f)},
      // Behind with s not negative: d x (s x 0.005 + 0.5).
      {"stick behind", -0x8000, 10.0f * (0.9f + -1.0f * (10.0f * 0.005f + 0.5f) * 0.02f)},
      // Sideways the velocity turns (kept at its length) and the friction stays.
      {"stick sideways", 0x4000, 10.0f * 0.9f},
  };
  for (const Case& c : cases) {
    SlideSwimStage g(floorOfKind(1));
    g.place({0, 0, 0}, 0x840452, 10.0f);
    g.p.mStickDirection = c.stickDirection;
    g.p.mStickMagnitude = 32.0f;
    EXPECT_EQ(g.p.steeredSlideStep(15.0f), 0) << c.what;
    EXPECT_NEAR(g.p.mForwardSpeed, c.expectS, 1e-4f) << c.what;
    if (c.stickDirection == 0x4000) EXPECT_GT(g.p.mVelocity.x, 0.4f) << c.what;
    else EXPECT_NEAR(g.p.mVelocity.x, 0.0f, 1e-4f) << c.what;
  }
}

TEST(PlayerSlide, GoopTimersEndTheSlipsOnlyWhereTheyMay) {
  struct Case {
    const char* what;
    std::uint32_t status;
    std::uint32_t afterEnd;
  } cases[] = {
      {"goop belly slide", 0x84045D, 0x800456},
      {"goop back slip", 0x4045E, 0x800456},
      {"goop walk slip: only the brake goes", 0x4045C, 0x4045C},
  };
  for (const Case& c : cases) {
    SlideSwimStage g(floorOfKind(0));
    g.place({0, 0, 0}, c.status, 20.0f);
    g.p.mDirtTimer = 2;
    g.p.mSlipBrake = 0.99f;
    g.handle(0, 0.0f);
    EXPECT_EQ(g.p.mStatus, c.status) << c.what;
    EXPECT_EQ(g.p.mDirtTimer, 1) << c.what;
    EXPECT_EQ(g.p.mSlipBrake, 0.99f) << c.what;
    g.handle(0, 0.0f);
    EXPECT_EQ(g.p.mStatus, c.afterEnd) << c.what;
    EXPECT_EQ(g.p.mDirtTimer, 0) << c.what;
    EXPECT_EQ(g.p.mSlipBrake, 0.0f) << c.what;
  }
  // Without its brake the walk slip's velocity is gone, and it ends in the wait.
  SlideSwimStage g(floorOfKind(0));
  g.place({0, 0, 0}, 0x4045C, 20.0f);
  g.p.mDirtTimer = 1;
  g.p.mSlipBrake = 0.99f;
  g.handle(0, 0.0f);
  EXPECT_EQ(g.p.mStatus, 0x4045Cu);
  EXPECT_EQ(g.p.mVelocity.z, 0.0f);
  g.handle(0, 0.0f);
  EXPECT_EQ(g.p.mStatus, TRuvio::kStatusWait);
}

TEST(PlayerSlide, TheSurfRidesEntryCountFreezesIt) {
  SlideSwimStage g(floorOfKind(0));
  g.place({0, 0, 0}, 0x810446, 10.0f);
  g.p.mStatusTimer = 3;
  for (std::uint16_t left : {2, 1, 0}) {
    g.handle(TRuvio::kInStick | TRuvio::kInJump, 32.0f);
    EXPECT_EQ(g.p.mStatusTimer, left);
    EXPECT_EQ(g.p.mStatus, 0x810446u) << "a jump waits for the count too";
    EXPECT_EQ(g.p.mPosition.z, 0.0f);
    EXPECT_EQ(g.p.mForwardSpeed, 10.0f);
    EXPECT_EQ(g.p.row, 109);
  }
  g.handle(TRuvio::kInStick, 32.0f);
  // r = clamp(2 x 32, 24, 64) = 64 is above s: s += 1.1 - s / mAccel (58).
  const float s = 10.0f + (1.1f - 10.0f / 58.0f);
  EXPECT_EQ(g.p.mForwardSpeed, s);
  EXPECT_EQ(g.p.mPosition.z, s * 0.25f);
}

TEST(PlayerSlide, TheSurfCrashesIntoAWallOnlyFastAndHeadOn) {
  struct Case {
    const char* what;
    float speed;
    bool crash;
  } cases[] = {{"above the clash speed (40)", 44.0f, true}, {"at the clash speed", 38.9f, false}};
  for (const Case& c : cases) {
    SlideSwimStage g([](fx::ColFile& f) {
      fx::col_add_floor(f, 0, -3000, -3000, 3000, 3000, 0.0f);
      fx::col_add_wall_z(f, 0, -3000, 3000, 55.0f, -100.0f, 2000.0f, false);
    });
    g.place({0, 0, 0}, 0x810446, c.speed);
    g.p.mStickDirection = 0;
    g.handle(TRuvio::kInStick, 0.0f);
    // The speed after the surf update: 24 (the least r) is below s, ground flat: s - 1.
    const float s = c.speed - 1.0f;
    if (c.crash) {
      EXPECT_EQ(g.p.mStatus, 0x208B3u) << c.what;
      EXPECT_EQ(g.p.mVelocity.y, 50.0f) << c.what;
      EXPECT_EQ(g.p.mForwardSpeed, s * -0.8f) << c.what;
      EXPECT_EQ(g.p.mHealth, 0) << c.what;
    } else {
      EXPECT_EQ(g.p.mHealth, 8) << c.what;
      EXPECT_EQ(g.p.mStatus, 0x810446u) << c.what;
      EXPECT_EQ(g.p.mForwardSpeed, 0.0f) << c.what;
    }
  }
}

}  // namespace
