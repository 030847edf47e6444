// The ground-moving statuses over small synthetic maps: the run's speed and turn, the stop
// decision, the landing rows, the knock-down slides, the fall for good, the run animation, a run
// into a wall and off a ledge, and the slip sets the slope and slide values come from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "StandIn/PlayerStandIn.h"
#include "Zmath/ZMath.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/body_stand_in_player.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

// The player with its body and voices watched: the rows asked for, a frame and end set by the test.
struct GroundPlayer : BodyStandInPlayer {
  bool voicePlaying = false;
  bool isVoicePlaying() const override { return voicePlaying; }
};

void flatFloor(fx::ColFile& c) { fx::col_add_floor(c, 0, -3000, -3000, 3000, 3000, 0.0f); }

// A map and a player standing on it at a point, in a status, facing +z unless told otherwise.
struct Ground : CollisionMap {
  GroundPlayer p;
  explicit Ground(const std::function<void(fx::ColFile&)>& build = flatFloor) : CollisionMap(build, "ground.col") {}
  void place(Vec at, std::uint32_t status, float speed, std::int16_t facing = 0) {
    p.mPosition = p.mPrevPosition = at;
    p.mFacing = p.mStickDirection = p.mModelYaw = facing;
    p.mStatus = status;
    p.mStatusTimer = p.mStatusPhase = 0;
    p.mStatusArg = 0;
    float h;
    const TCollisionTriangle* t;
    p.checkGroundAt(at.x, at.y + 30.0f, at.z, &h, &t);
    p.mGroundHeight = h;
    p.mGroundPoly = t;
    p.setForwardSpeed(speed);
  }
  // One frame of the status loop with these inputs.
  void frame(std::uint32_t input, float stick) {
    p.mPrevPosition = p.mPosition;
    p.mInputFlags = input;
    p.mStickMagnitude = stick;
    p.runStatusLoop();
  }
  // One call of the ground group's handler alone: the status it asks for, before the next group's
  // handler runs the new status.
  void handle(std::uint32_t input, float stick) {
    p.mPrevPosition = p.mPosition;
    p.mInputFlags = input;
    p.mStickMagnitude = stick;
    p.runGroundMoveGroup();
  }
};

TCollisionTriangle groundWithNormalY(float ny) {
  TCollisionTriangle t;
  t.mNormal = {std::sqrt(1.0f - ny * ny), ny, 0.0f};
  return t;
}

TEST(PlayerGround, RunSpeedAndTurnFromTheRunParameters) {
  const ruvio::TRunParams defaults;
  // The figures below are those of the default run file.
  ASSERT_EQ(defaults.mVelMinusBrake.get(), 1.1f);
  ASSERT_EQ(defaults.mAddBase.get(), 1.1f);
  ASSERT_EQ(defaults.mAddVelDiv.get(), 0.023255814f);
  ASSERT_EQ(defaults.mMaxSpeed.get(), 32.0f);
  ASSERT_EQ(defaults.mDecStartNrmY.get(), 0.95f);
  struct Case {
    const char* what;
    float ny, s, stick;
    std::int32_t spray;
    std::uint32_t flags;
    float expected;
    std::int16_t facing;  // after a turn toward 0x4000: 256 + 256 s / 32 (pumping), 512 + 512 s / 32
  } cases[] = {
      {"from rest", 1.0f, 0.0f, 32.0f, 0, 0, 1.1f, 264},
      {"backwards: the brake adds first", 1.0f, -3.0f, 32.0f, 0, 0, 0.0f, 256},
      {"the second frame", 1.0f, 1.1f, 32.0f, 0, 0, 1.1f + (1.1f - 0.023255814f * 1.1f), 273},
      {"pumping turn", 1.0f, 16.0f, 32.0f, 0, 0, 16.0f + (1.1f - 0.023255814f * 16.0f), 389},
      {"spraying turn", 1.0f, 16.0f, 32.0f, 2, 0, 16.0f + (1.1f - 0.023255814f * 16.0f), 779},
      {"turbo charged turn", 1.0f, 16.0f, 32.0f, 0, TRuvio::kFlagDashReady, 16.0f + (1.1f - 0.023255814f * 16.0f), 100},
      {"above the stick: both brakes", 1.0f, 40.0f, 32.0f, 0, 0, 38.0f, 256 + 304},
      {"ground at the brake limit", 0.95f, 40.0f, 32.0f, 0, 0, 38.0f, 256 + 304},
      {"steeper ground: no brake", 0.94f, 40.0f, 32.0f, 0, 0, 40.0f, 256 + 320},
      {"the running cap", 1.0f, 50.0f, 32.0f, 0, 0, 45.0f, 256 + 384},
      {"small stick", 1.0f, 10.0f, 5.0f, 0, 0, 8.0f, 256 + 64},
  };
  for (const Case& c : cases) {
    GroundPlayer p;
    TCollisionTriangle t = groundWithNormalY(c.ny);
    p.mGroundPoly = &t;
    p.mForwardSpeed = c.s;
    p.mStickMagnitude = c.stick;
    p.mStickDirection = 0x4000;
    p.mSprayState = c.spray;
    p.mFlags = c.flags;
    p.updateRunSpeed();
    EXPECT_EQ(p.mForwardSpeed, c.expected) << c.what;
    EXPECT_EQ(p.mFacing, c.facing) << c.what;
    EXPECT_EQ(p.mMoveDirection, c.facing) << c.what;
    EXPECT_EQ(p.mVelocity.y, 0.0f) << c.what;
  }
}

TEST(PlayerGround, RunFromRestOnTheFloor) {
  Ground g;
  g.place({0, 0, 0}, TRuvio::kStatusWalk, 0.0f);
  // Worked in float: 1.1, then s + 1.1 - 0.023255814 s, the first value above 32 on frame 48,
  // braked by 2 the frame after.
  const struct {
    int frame;
    float s;
  } rows[] = {{1, 1.1f}, {2, 2.17441869f}, {3, 3.22385073f}, {18, 16.3317852f}, {47, 31.6483402f},
              {48, 32.0123329f}, {49, 30.0123329f}, {50, 30.4143715f}};
  int frame = 0;
  float z = 0.0f;
  for (const auto& r : rows) {
    while (frame < r.frame) {
      g.frame(TRuvio::kInStick, 32.0f);
      z += g.p.mForwardSpeed * 0.25f;
      ++frame;
      ASSERT_EQ(g.p.mStatus, TRuvio::kStatusWalk) << frame;
    }
    EXPECT_NEAR(g.p.mForwardSpeed, r.s, 1e-5f) << r.frame;
    EXPECT_NEAR(g.p.mPosition.z, z, 1e-3f) << r.frame;
  }
  EXPECT_EQ(g.p.row, 114);
  EXPECT_EQ(g.p.mStatusTimer, 50);
  // A jump press asks for the plain jump.
  g.handle(TRuvio::kInStick | TRuvio::kInJump, 32.0f);
  EXPECT_EQ(g.p.mStatus, 0x02000880u);
}

TEST(PlayerGround, StopDecisionAfterTheRun) {
  struct Case {
    const char* what;
    std::uint16_t counted;  // frames of running before the release
    float s, ny;
    std::uint32_t input;
    std::uint16_t phase;
    std::uint32_t expected;
  } cases[] = {
      {"long and fast", 240, 16.0f, 1.0f, TRuvio::kInIdle, 0, 0x4000445},
      {"one frame short", 239, 16.0f, 1.0f, TRuvio::kInIdle, 0, 0x400044A},
      {"too slow", 240, 15.9f, 1.0f, TRuvio::kInIdle, 0, 0x400044A},
      {"at the normal limit", 240, 16.0f, 0.17364818f, TRuvio::kInIdle, 0, 0x4000445},
      {"below the normal limit", 240, 16.0f, 0.17f, TRuvio::kInIdle, 0, 0x400044A},
      {"the hold flag decides the same", 240, 20.0f, 1.0f, 0x10 | TRuvio::kInStick, 0, 0x4000445},
      {"phase 1 turns and waits", 240, 20.0f, 1.0f, TRuvio::kInIdle, 1, 0x0C400209},
  };
  for (const Case& c : cases) {
    GroundPlayer p;
    TCollisionTriangle t = groundWithNormalY(c.ny);
    p.mGroundPoly = &t;
    p.mStatus = TRuvio::kStatusWalk;
    p.mStatusTimer = c.counted;
    p.mStatusPhase = c.phase;
    p.mStatusArg = 0x1234;
    p.mForwardSpeed = c.s;
    p.mInputFlags = c.input;
    EXPECT_EQ(p.runGroundMoveGroup(), 1) << c.what;
    EXPECT_EQ(p.mStatus, c.expected) << c.what;
    EXPECT_EQ(p.mFacing, c.phase == 1 ? 0x1234 : 0) << c.what;
  }
}

TEST(PlayerGround, LandingRows) {
  struct Row {
    std::uint32_t status;
    std::int32_t animation;
    int frames;
    std::uint32_t next;
  } rows[] = {{0x4000470, 78, 16, 0x0C000230}, {0x4000471, 87, 16, 0x0C000232}, {0x4000472, 75, 16, 0x0C000231},
              {0x4000473, 190, 16, 0x0C000233}, {0x4000478, 192, 4, 0x0800023A}, {0x479, 152, 24, 0x0800023B}};
  for (const Row& r : rows) {
    // Input 0x10: straight on, the counter untouched (the wait group then reacts to 0x10 itself).
    Ground g;
    g.place({0, 0, 0}, r.status, 0.0f);
    g.handle(0x10, 0.0f);
    EXPECT_EQ(g.p.mStatus, r.next) << std::hex << r.status;
    // Otherwise the row's animation until its frames are used up.
    g.place({0, 0, 0}, r.status, 0.0f);
    for (int f = 1; f < r.frames; ++f) {
      g.frame(TRuvio::kInIdle, 0.0f);
      ASSERT_EQ(g.p.mStatus, r.status) << std::hex << r.status << " frame " << f;
      EXPECT_EQ(g.p.row, r.animation) << std::hex << r.status;
    }
    g.frame(TRuvio::kInIdle, 0.0f);
    EXPECT_EQ(g.p.mStatus, r.next) << std::hex << r.status;
    // Input 0x4: the fall.
    g.place({0, 0, 0}, r.status, 0.0f);
    g.handle(TRuvio::kInHigh, 0.0f);
    EXPECT_EQ(g.p.mStatus, 0x88Cu) << std::hex << r.status;
  }
  struct Jump {
    std::uint32_t status;
    float s;
    std::uint32_t input;
    std::uint32_t expected;
  } jumps[] = {
      {0x4000472, 20.0f, TRuvio::kInJump, 0x882},          {0x4000472, 19.9f, TRuvio::kInJump, 0x2000880},
      {0x4000470, 20.0f, TRuvio::kInJump, 0x2000881},      {0x4000471, 19.9f, TRuvio::kInJump, 0x2000880},
      {0x4000473, 30.0f, TRuvio::kInJump, 0x2000880},      {0x4000478, 30.0f, TRuvio::kInJump, 0x2000880},
      {0x479, 30.0f, TRuvio::kInJump, 0x479},              {0x479, 30.0f, TRuvio::kInJump | TRuvio::kInActionHeld, 0x2000880},
      {0x4000470, 0.0f, TRuvio::kInActionAir, 0x80088A},
  };
  for (const Jump& j : jumps) {
    Ground g;
    g.place({0, 0, 0}, j.status, j.s);
    g.handle(j.input, 0.0f);
    EXPECT_EQ(g.p.mStatus, j.expected) << std::hex << j.status << " " << j.input;
    if (j.expected == 0x80088A) {
      EXPECT_EQ(g.p.mStatusArg, 1u);
      EXPECT_EQ(g.p.mVelocity.y, 20.0f);
    }
  }
  // The turning landing faces the model back, the others along the facing.
  Ground g;
  g.place({0, 0, 0}, 0x4000473, 0.0f, 0x1000);
  g.frame(TRuvio::kInIdle, 0.0f);
  EXPECT_EQ(g.p.mModelYaw, static_cast<std::int16_t>(0x9000));
}

TEST(PlayerGround, KnockDownSlides) {
  const struct {
    std::uint32_t status;
    std::int32_t animation;
    float limit;
  } rows[] = {{0x20460, 1, 86},    {0x20461, 44, 42},   {0x20462, 123, 88}, {0x20463, 124, 80},
              {0x20464, 116, 200}, {0x20465, 117, 100}, {0x20466, 138, 128}};
  for (const auto& r : rows) {
    Ground g;
    standin::clearPlayerCalls();
    clearPlayerEffectRequests();
    g.place({0, 0, 0}, r.status, 20.0f);
    g.p.frame = r.limit - 1.0f;
    g.frame(0, 0.0f);
    EXPECT_EQ(g.p.row, r.animation) << std::hex << r.status;
    EXPECT_EQ(g.p.mForwardSpeed, 20.0f * 0.96f) << std::hex << r.status;
    g.frame(0, 0.0f);
    EXPECT_EQ(playerEffectRequests(12), 1u) << std::hex << r.status;
    g.p.frame = r.limit;
    g.frame(0, 0.0f);
    EXPECT_EQ(g.p.mForwardSpeed, 0.1f) << std::hex << r.status;
    EXPECT_EQ(g.p.mStatus, r.status);
    g.p.atEnd = true;
    g.frame(0, 0.0f);
    EXPECT_EQ(g.p.mStatus, TRuvio::kStatusWait) << std::hex << r.status;
  }
  // Off the ground (over 100 above the floor) the fall keeps the argument, its direction by the speed.
  for (const float s : {5.0f, -5.0f}) {
    Ground g;
    g.place({0, 200, 0}, 0x20462, s);
    g.p.mStatusArg = 77;
    g.frame(0, 0.0f);
    EXPECT_EQ(g.p.mStatus, s >= 0.0f ? 0x208B1u : 0x208B0u) << s;
    EXPECT_EQ(g.p.mStatusArg, 77u) << s;
  }
}

TEST(PlayerGround, FallenForGoodVoicePhases) {
  Ground g;
  g.place({0, 0, 0}, TRuvio::kStatusDying, 10.0f);
  g.p.voicePlaying = true;
  g.frame(0, 0.0f);
  EXPECT_EQ(g.p.voices, std::vector<std::uint32_t>{30813});
  EXPECT_EQ(g.p.row, 275);
  EXPECT_EQ(g.p.mForwardSpeed, 9.0f);
  for (int f = 0; f < 5; ++f) g.frame(0, 0.0f);
  EXPECT_EQ(g.p.mStatusPhase, 1);
  g.p.voicePlaying = false;
  g.frame(0, 0.0f);
  EXPECT_EQ(g.p.mStatusPhase, 2);
  // The counter's value before counting must pass 60: 62 frames of phase 2, then the voice.
  for (int f = 0; f < 61; ++f) g.frame(0, 0.0f);
  EXPECT_EQ(g.p.mStatusPhase, 2);
  g.frame(0, 0.0f);
  EXPECT_EQ(g.p.mStatusPhase, 3);
  EXPECT_EQ(g.p.voices.size(), 1u);
  g.frame(0, 0.0f);
  EXPECT_EQ(g.p.voices, (std::vector<std::uint32_t>{30813, 30817}));
  for (int f = 0; f < 100; ++f) g.frame(TRuvio::kInJump | TRuvio::kInStick, 32.0f);
  EXPECT_EQ(g.p.mStatusPhase, 4);
  EXPECT_EQ(g.p.voices.size(), 2u);
  EXPECT_EQ(g.p.mStatus, TRuvio::kStatusDying);
  EXPECT_EQ(g.p.mForwardSpeed, 0.0f);
}

TEST(PlayerGround, RunAnimationRows) {
  struct Case {
    std::int32_t current;
    float s, stick;
    std::int32_t row;
    float rate, blend;
  } cases[] = {
      {0, 10.0f, 10.0f, 114, 10.0f * 0.06f + 1.0f, 1.0f - (10.0f * 0.06f + 1.0f - 1.0f) / 2.0f},
      {0, 30.0f, 32.0f, 114, 32.0f * 0.06f + 1.0f, 1.0f - (32.0f * 0.06f + 1.0f - 1.0f) / 2.0f},
      {0, 59.0f, 32.0f, 245, 1.0f, -1.0f},
      {0, 3.0f, 3.0f, 146, 1.0f, -1.0f},
      {146, 3.0f, 9.0f, 114, 1.0f, -1.0f},
      {146, 3.0f, 6.0f, 146, 6.0f * 0.125f, -1.0f},
      {245, 58.9f, 32.0f, 114, 1.0f, -1.0f},
      {245, 59.5f, 32.0f, 245, 59.5f * 0.06f + 1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    GroundPlayer p;
    p.row = c.current;
    p.mForwardSpeed = c.s;
    p.mStickMagnitude = c.stick;
    p.mWalkRunBlend = -1.0f;
    p.selectRunAnimation();
    EXPECT_EQ(p.row, c.row) << c.current << " " << c.s;
    EXPECT_FLOAT_EQ(p.rate, c.rate) << c.current << " " << c.s;
    EXPECT_FLOAT_EQ(p.mWalkRunBlend, c.blend) << c.current << " " << c.s;
  }
}

// A floor with a wall across the path at z = 300, facing the player.
void floorAndWall(fx::ColFile& c) {
  flatFloor(c);
  fx::col_add_wall_z(c, 0, -2000, 2000, 300, -100, 400, false);
}

TEST(PlayerGround, RunIntoAWall) {
  struct Case {
    const char* what;
    std::int16_t facing;
    std::int32_t row;
    std::size_t voices;
  } cases[] = {
      {"head-on", 0, 108, 1},
      {"turned right of the wall's normal", 0x2000, 127, 0},
      {"turned left of it", -0x2000, 128, 0},
  };
  for (const Case& c : cases) {
    Ground g(floorAndWall);
    g.place({0, 0, 200}, TRuvio::kStatusWalk, 30.0f, c.facing);
    int frame = 0;
    while (g.p.mStatus == TRuvio::kStatusWalk && g.p.row != c.row && frame < 60) {
      g.frame(TRuvio::kInStick, 32.0f);
      ++frame;
    }
    ASSERT_EQ(g.p.row, c.row) << c.what;
    EXPECT_EQ(g.p.mStatus, TRuvio::kStatusWalk) << c.what;
    EXPECT_LE(g.p.mForwardSpeed, 6.0f) << c.what;
    EXPECT_LT(g.p.mPosition.z, 300.0f - 49.0f) << c.what;
    EXPECT_EQ(g.p.voices.size(), c.voices) << c.what;
    if (c.voices != 0) {
      EXPECT_EQ(g.p.voices[0], 28820u);
    } else {
      EXPECT_EQ(g.p.mModelYaw, 0) << c.what;  // the wall's normal turned back toward it
      const float moved = std::hypot(g.p.mPosition.x - g.p.mPrevPosition.x, g.p.mPosition.z - g.p.mPrevPosition.z);
      EXPECT_FLOAT_EQ(g.p.rate, 2.0f * moved) << c.what;
    }
  }
  // Faster than the clash speed (the running cap raised past it): knocked back.
  Ground g(floorAndWall);
  standin::clearPlayerCalls();
  clearPlayerEffectRequests();
  g.p.mParams.mRuvio.mRunningMax.set(80.0f);
  g.place({0, 0, 200}, TRuvio::kStatusWalk, 60.0f);
  for (int f = 0; f < 10 && g.p.mStatus == TRuvio::kStatusWalk; ++f) g.handle(TRuvio::kInStick, 32.0f);
  EXPECT_EQ(g.p.mStatus, 0x208B0u);
  EXPECT_EQ(playerEffectRequests(12), 1u);
}

// The floor ends at z = 500 with a drop of 1000 to a lower floor.
void ledge(fx::ColFile& c) {
  fx::col_add_floor(c, 0, -3000, -3000, 3000, 500, 0.0f);
  fx::col_add_floor(c, 0, -3000, 500, 3000, 3000, -1000.0f);
  fx::col_add_wall_z(c, 0, -3000, 3000, 500, -1000, 0, true);
}

// A landed dive is not a dead end: its slide stops below the stop speed on ordinary ground (into
// 0x386) and slides on over always-slipping ground.
TEST(PlayerGround, ALandedDiveComesToRest) {
  {
    Ground g;
    g.place({0, 0, 0}, 0x800456, 3.0f);
    g.frame(0, 0.0f);
    EXPECT_EQ(g.p.mStatus, 0x386u);
    EXPECT_EQ(g.p.mForwardSpeed, 0.0f);
  }
  Ground g([](fx::ColFile& c) { fx::col_add_floor(c, 1, -3000, -3000, 3000, 3000, 0.0f); });
  g.place({0, 0, 0}, 0x800456, 3.0f);
  g.frame(TRuvio::kInSlip, 0.0f);
  EXPECT_EQ(g.p.mStatus, 0x800456u);
}

TEST(PlayerGround, RunOffALedge) {
  struct Case {
    const char* what;
    float s, stick;
    std::uint32_t status;
    std::int32_t row;
  } cases[] = {
      {"running: the fall", 20.0f, 32.0f, 0x88C, 86},
      {"walking slowly: the edge grab", 4.0f, 4.0f, 0x3000054E, 28},
  };
  for (const Case& c : cases) {
    Ground g(ledge);
    g.place({0, 0, 470}, TRuvio::kStatusWalk, c.s);
    for (int f = 0; f < 200 && g.p.mStatus == TRuvio::kStatusWalk; ++f) g.frame(TRuvio::kInStick, c.stick);
    EXPECT_EQ(g.p.mStatus, c.status) << c.what;
    EXPECT_EQ(g.p.row, c.row) << c.what;
    if (c.status == 0x3000054E) {
      // Hanging 30 (the reach of 10 and 20) back from the edge, facing it.
      EXPECT_NEAR(g.p.mPosition.z, 510.0f - 30.0f, 0.01f);
      EXPECT_EQ(g.p.mFacing, static_cast<std::int16_t>(0x8000));
    } else {
      EXPECT_GT(g.p.mPosition.z, 500.0f);
    }
  }
}

TEST(PlayerGround, SlipSetsOfTheSlopeAndSlideValues) {
  const ruvio::TPlayerParams p;
  using P = ruvio::TPlayerParams;
  struct Case {
    std::uint16_t kind;
    float ny;
    std::int32_t slope, stick;
  } cases[] = {
      {0, 1.0f, P::kSlipNormal, P::kSlipNormal},       {1, 1.0f, P::kSlipAll, P::kSlipAll},
      {0, 0.4f, P::kSlipAll, P::kSlipAll},             {12, 1.0f, P::kSlipAllSlider, P::kSlipAllSlider},
      {2, 1.0f, P::kSlip45, P::kSlip45},               {0x8002, 0.9f, P::kSlip45, P::kSlip45},
      {4, 1.0f, P::kSlipWaterGround, P::kSlipNormal},  {4, 0.9f, P::kSlipWaterSlope, P::kSlipNormal},
  };
  for (const Case& c : cases) {
    ruvio::TSlipGround g;
    g.kind = c.kind;
    g.ny = c.ny;
    EXPECT_EQ(p.slopeAccelBlock(g), c.slope) << c.kind << " " << c.ny;
    EXPECT_EQ(p.stickSlideMultBlock(g), c.stick) << c.kind << " " << c.ny;
  }
  P q;
  q.mSlip[P::kSlipOil].mSlipFriction.set(0.1f);
  q.mSlip[P::kSlipTarbo].mSlipFriction.set(0.2f);
  q.mSlip[P::kSlipAll].mSlipFriction.set(0.3f);
  q.mSlip[P::kSlipNormal].mSlipFriction.set(0.4f);
  ruvio::TSlipGround flat, forced;
  forced.kind = 1;
  struct Friction {
    const ruvio::TSlipGround* g;
    std::uint32_t status;
    std::uint16_t phase;
    bool riding, water;
    float expected;
  } friction[] = {
      {&flat, 0x84045D, 0, false, false, 0.1f}, {&forced, 0x84045D, 0, false, false, 0.1f},
      {&flat, 0x4000440, 0, true, false, 0.2f}, {&forced, 0x4000440, 0, true, false, 0.3f},
      {&flat, 0x800456, 1, false, false, 0.97f}, {&flat, 0x800456, 1, false, true, 0.9f},
      {&flat, 0x800456, 0, false, false, 0.4f}, {&flat, 0x4000440, 1, false, true, 0.4f},
  };
  for (const Friction& f : friction) {
    EXPECT_EQ(q.slipFriction(*f.g, f.status, f.phase, f.riding, f.water), f.expected) << std::hex << f.status;
  }
}

}  // namespace
