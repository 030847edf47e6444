// The special flights frame by frame over small synthetic maps: the ground pound's hang and drop,
// the bouncing burnt-feet and thrown flights, the knock-back rows, the dive's landing and wall,
// the hover flight's steering and the two flights that never end by themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "StandIn/PlayerStandIn.h"
#include "Zmath/ZMath.h"
#include "port/region.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

// A player that records its voices and is never in a locked area.
struct VoiceRuvio : TRuvio {
  std::vector<std::uint32_t> voices;
  void startVoice(std::uint32_t id) override { voices.push_back(id); }
  bool isLockedArea() const override { return false; }
};

// An actor that owns the ground and keeps the messages it gets.
struct GroundOwner : HitActor {
  std::vector<std::uint32_t> messages;
  GroundOwner() : HitActor("owner") {}
  bool receiveMessage(HitActor*, std::uint32_t message) override {
    messages.push_back(message);
    return true;
  }
};

// The player in a status over a map, facing +z, stepped through the special flights only.
struct Flight : CollisionMap {
  VoiceRuvio player;
  explicit Flight(const std::function<void(fx::ColFile&)>& build, HitActor* owner = nullptr)
      : CollisionMap(build, "flight.col", owner) {
    standin::clearPlayerCalls();
    player_sounds::Reset();
    clearPlayerEffectRequests();
  }
  void start(std::uint32_t status, Vec at, Vec velocity = {0, 0, 0}, std::uint32_t argument = 0) {
    player.mStatus = status;
    player.mStatusArg = argument;
    player.mPosition = player.mPrevPosition = at;
    player.mVelocity = velocity;
    player.mForwardSpeed = velocity.z;
    float h;
    const TCollisionTriangle* t;
    player.checkGroundAt(at.x, at.y + 30.0f, at.z, &h, &t);
    player.mGroundHeight = h;
    player.mGroundPoly = t;
  }
  std::int32_t frame() {
    player.mPrevPosition = player.mPosition;
    return player.runAirSpecial();
  }
};

void floorAt0(fx::ColFile& c) { fx::col_add_floor(c, 0, -3000, -3000, 3000, 3000, 0.0f); }
// A floor and a wall across the path 30 ahead of the start, facing it.
void floorAndWallAhead(fx::ColFile& c) {
  floorAt0(c);
  fx::col_add_wall_z(c, 0, -1000, 1000, 30, -100, 800, false);
}

TEST(PlayerAirSpecial, GroundPoundHangsThenDropsFasterPastTheCount) {
  // Defaults: the drop at -50 for 50 frames, then -80 (the fall floor -75 after gravity); a
  // quarter of it a frame.
  struct Case {
    float startY;
    std::uint32_t ownerKind;
    std::int32_t landingFrame;  // counted from the first drop frame
    std::vector<std::uint32_t> particles;
    std::vector<std::uint32_t> messages;  // to the ground's owner
    std::uint32_t status;
    float endY;
  } cases[] = {
      // 1102.5 - 50 x 12.5 = 477.5, then 24 frames of 20.
      {1000.0f, 0, 74, {67, 68, 69, 70}, {3, 1}, 0x80023C, 0.0f},
      // 202.5 / 12.5 = 16.2: lands before the speed turns.
      {100.0f, 0, 17, {20, 19, 18}, {1}, 0x80023C, 0.0f},
      {100.0f, 0x4000006A, 17, {57}, {3}, 0x200346, -160.0f},
  };
  for (const Case& c : cases) {
    GroundOwner owner;
    owner.mActorKind = c.ownerKind;
    Flight f(floorAt0, &owner);
    f.start(0x8008A9, {0, c.startY, 0});
    float y = c.startY;
    for (std::int32_t i = 0; i < 60; ++i) {
      ASSERT_EQ(f.frame(), 0) << i;
      if (i < 40) y += static_cast<float>(40 - i) * 0.125f;
      ASSERT_FLOAT_EQ(f.player.mPosition.y, y) << "hang frame " << i;
      EXPECT_EQ(f.player.mAttackRadius, 0.0f);
    }
    EXPECT_EQ(f.player.voices, std::vector<std::uint32_t>{30863});
    EXPECT_FLOAT_EQ(y, c.startY + 102.5f);
    EXPECT_EQ(f.player.mStatusPhase, 2);
    for (std::int32_t j = 1; j < c.landingFrame; ++j) {
      ASSERT_EQ(f.frame(), 0) << j;
      const float speed = j > 50 ? -80.0f : -50.0f;
      y += speed * 0.25f;
      ASSERT_FLOAT_EQ(f.player.mPosition.y, y) << "drop frame " << j;
      ASSERT_EQ(f.player.mStatusPhase, j > 50 ? 3 : 2) << j;
      EXPECT_FLOAT_EQ(f.player.mVelocity.y, j > 50 ? -75.0f : speed - 0.8f) << "set, then one frame of gravity";
      EXPECT_EQ(f.player.mAttackRadius, 250.0f);
    }
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_EQ(f.frame(), 1);
    EXPECT_EQ(f.player.mStatus, c.status);
    EXPECT_EQ(f.player.mPosition.y, c.endY);
    EXPECT_EQ(owner.messages, c.messages);
    for (const std::uint32_t id : {18u, 19u, 20u, 57u, 67u, 68u, 69u, 70u}) {
      const bool expected = std::find(c.particles.begin(), c.particles.end(), id) != c.particles.end();
      EXPECT_EQ(playerEffectRequests(id), expected ? 1u : 0u) << c.startY << " particle " << id;
    }
  }
}

TEST(PlayerAirSpecial, GroundPoundHangEndsOnGroundAndFollowsPoundTargets) {
  // Feet under the ground: set on it, landing wait.
  Flight sunk(floorAt0);
  sunk.start(0x8008A9, {0, -5, 0});
  EXPECT_EQ(sunk.frame(), 1);
  EXPECT_EQ(sunk.player.mStatus, 0x80023Cu);
  EXPECT_EQ(sunk.player.mPosition.y, 1.0f);
  // A roof 165 above the floor leaves no room to rise: the hang lands in place.
  Flight low(floorAt0);
  low.start(0x8008A9, {0, 0, 0});
  low.player.mRoofHeight = 165.0f;
  EXPECT_EQ(low.frame(), 1);
  EXPECT_EQ(low.player.mStatus, 0x0C000230u);
  // A pound target farther than 70 pulls the player's x and z onto it; a nearer one does not.
  for (auto [x, pulled] : {std::pair{100.0f, true}, std::pair{50.0f, false}}) {
    Flight f(floorAt0);
    HitActor target("target");
    target.mActorKind = 0x4000000B;
    target.mPosition = {x, 0.0f, 0.0f};
    HitActor other("other");
    other.mActorKind = 0x4000000C;
    other.mPosition = {0.0f, 0.0f, 300.0f};
    HitActor* list[2] = {&other, &target};
    f.player.mHitList = list;
    f.player.mHitCount = 2;
    f.start(0x8008A9, {0, 500, 0});
    f.frame();
    EXPECT_EQ(f.player.mPosition.x, pulled ? x : 0.0f) << x;
    EXPECT_EQ(f.player.mPosition.z, 0.0f) << x;
    f.player.mHitList = nullptr;
    f.player.mHitCount = 0;
  }
}

TEST(PlayerAirSpecial, BurntAndThrownFlightsBounceTwiceThenLand) {
  struct Case {
    std::uint32_t status;
    std::uint32_t landing;
    std::function<float(float)> speedStep;  // s through one frame with the stick released
    std::vector<std::uint32_t> voices;
  } cases[] = {
      {0x208B7, 0x8000239, [](float s) { return s > 0.35f ? s - 0.35f : 0.0f; }, {30793, 30802}},
      {0x208B8, 0x0C000223, [](float s) { return s * 0.98f; }, {}},
  };
  for (const Case& c : cases) {
    Flight f(floorAt0);
    f.start(c.status, {0, 200, 0}, {0, 0, 10});
    float s = 10.0f;
    std::int32_t bounces = 0;
    for (std::int32_t i = 0; i < 2000 && f.player.mStatus == c.status; ++i) {
      const std::uint16_t phase = f.player.mStatusPhase;
      s = c.speedStep(s);
      f.frame();
      if (f.player.mStatus == c.status && f.player.mStatusPhase != phase) {
        ++bounces;
        s *= 0.5f;
        ASSERT_LT(f.player.mLandingSpeed, 0.0f);
        EXPECT_FLOAT_EQ(f.player.mVelocity.y, f.player.mLandingSpeed * -0.4f) << bounces;
        EXPECT_EQ(f.player.mPosition.y, 0.0f);
      }
      if (f.player.mStatus == c.status) {
        ASSERT_FLOAT_EQ(f.player.mForwardSpeed, s) << i;
      }
    }
    EXPECT_EQ(bounces, 2) << std::hex << c.status;
    EXPECT_EQ(f.player.mStatus, c.landing);
    EXPECT_EQ(f.player.voices, c.voices);
  }
}

TEST(PlayerAirSpecial, KnockBackRowsLandKeepingTheArgumentAndTurnAtWalls) {
  struct Case {
    std::uint32_t status;
    float enteredSpeed;
    float speed;  // held every frame
    std::uint32_t landing;
  } cases[] = {
      {0x208B0, 30.0f, -16.0f, 0x20462},  {0x208B1, 30.0f, 16.0f, 0x20463},
      {0x208B2, 30.0f, 16.0f, 0x20461},   {0x208B3, 30.0f, -16.0f, 0x20460},
      {0x208B6, 10.0f, 10.0f, 0x4000471}, {0x208BA, -6.0f, -6.0f, 0x4000471},
  };
  for (const Case& c : cases) {
    Flight f(floorAt0);
    f.start(c.status, {0, 300, 0}, {0, 0, c.enteredSpeed}, 5);
    std::int32_t frames = 0;
    while (f.player.mStatus == c.status && frames < 500) {
      f.frame();
      ++frames;
      if (f.player.mStatus == c.status) {
        ASSERT_EQ(f.player.mForwardSpeed, c.speed) << std::hex << c.status;
        ASSERT_EQ(f.player.mVelocity.z, c.speed);
      }
    }
    EXPECT_EQ(f.player.mStatus, c.landing) << std::hex << c.status;
    EXPECT_EQ(f.player.mStatusArg, 5u) << std::hex << c.status;
    EXPECT_NEAR(f.player.mPosition.z, c.speed * 0.25f * static_cast<float>(frames), 0.01f) << std::hex << c.status;

    // Facing a wall within the radius: a half turn, s the row's speed reversed, no rising.
    Flight w(floorAndWallAhead);
    w.start(c.status, {0, 300, 0}, {0, 10, c.enteredSpeed});
    EXPECT_EQ(w.frame(), 0);
    EXPECT_EQ(w.player.mStatus, c.status);
    EXPECT_EQ(w.player.mFacing, static_cast<std::int16_t>(0x8000)) << std::hex << c.status;
    EXPECT_EQ(w.player.mForwardSpeed, -c.speed) << std::hex << c.status;
    EXPECT_LE(w.player.mVelocity.y, 0.0f);
  }
}

TEST(PlayerAirSpecial, DiveLandsInTheDiveSlideAndBouncesOffWalls) {
  // fallDamageApplies is not virtual: with no fall damage a dive lands in the dive slide even
  // on special ground.
  for (const std::uint32_t flags : {0u, 0x40000u}) {
    Flight f(floorAt0);
    f.start(0x80088A, {0, 10, 0}, {0, -50, 30});
    f.player.mFlags = flags;
    EXPECT_EQ(f.frame(), 1);
    EXPECT_EQ(f.player.mStatus, 0x800456u);
    EXPECT_EQ(playerEffectRequests(83), 0u);
  }
  struct Case {
    std::uint16_t wallKind;
    std::uint32_t status;
    float speed;
    std::size_t sparks;
  } cases[] = {{0, 0x208B0, -30.0f, 1}, {266, 0x3000036C, 30.0f, 0}};
  for (const Case& c : cases) {
    Flight f([&](fx::ColFile& col) {
      floorAt0(col);
      fx::col_add_wall_z(col, c.wallKind, -1000, 1000, 30, -100, 800, false);
    });
    f.start(0x80088A, {0, 300, 0}, {0, 20, 30});
    TLiveActor held("held");
    f.player.mHeldObj = &held;
    EXPECT_EQ(f.frame(), 1) << c.wallKind;
    EXPECT_EQ(f.player.mStatus, c.status) << c.wallKind;
    EXPECT_EQ(f.player.mHeldObj, nullptr) << "released before the change";
    // Air control brakes the 30 once (mJumpSpeedBrake 0.999) before the wall turns it.
    EXPECT_EQ(f.player.mForwardSpeed, c.speed * f.player.mParams.mJump.mJumpSpeedBrake.get()) << c.wallKind;
    EXPECT_EQ(playerEffectRequests(12), c.sparks) << c.wallKind;
    if (c.wallKind == 0) {
      EXPECT_LE(f.player.mVelocity.y, 0.0f);
    }
  }
}

TEST(PlayerAirSpecial, HoverFlightSteersByTheStick) {
  // Defaults: Diving mAccelControl 0.02, HHover mRotSp 128, mAccelRate 0.03, mBrake 0.95. The
  // nozzle's tilts 1000 ahead, 600 behind, 400 sideways; full stick (k = -1).
  struct Case {
    const char* what;
    bool stick;
    std::int16_t direction;
    std::int16_t tilt[2];
    float speed;  // s after the frame, from 4
    std::int16_t facing;
  } cases[] = {
      {"released", false, 0, {0, 0}, 4.0f * 0.95f, 0},
      {"ahead", true, 0, {-1000, -1000}, (4.0f + 32.0f * 0.02f) * 0.95f, 0},
      {"behind", true, static_cast<std::int16_t>(0x8000), {600, 600}, (4.0f - 32.0f * 0.02f) * 0.95f, 0},
      {"right", true, 0x4000, {400, -400}, 4.0f * 0.95f, 128},
  };
  for (const Case& c : cases) {
    Flight f(floorAt0);
    f.start(0x88B, {0, 100, 0}, {0, 0, 4});
    TRuvio& p = f.player;
    p.mFlags = 0x8000;
    p.mWaterGun.mNozzle = 4;
    p.mWaterGun.mNozzleHover.mFireState = TWaterNozzleTrigger::kFiring;
    p.mWaterGun.mNozzleHover.mFireTimer = 100;
    p.mWaterGun.mTiltTarget[0] = p.mWaterGun.mTiltTarget[1] = 77;
    ruvio::TWaterNozzleParams& hover = p.mWaterGun.mParams.mNozzle[ruvio::TWaterGunParamSet::kHover];
    hover.mSideAngleMaxFront.set(1000);
    hover.mSideAngleMaxBack.set(600);
    hover.mSideAngleMaxSide.set(400);
    p.mHoverHeight = 260.0f;
    p.mInputFlags = c.stick ? static_cast<std::uint32_t>(TRuvio::kInStick) : 0u;
    p.mStickMagnitude = c.stick ? 32.0f : 0.0f;
    p.mStickDirection = c.direction;
    EXPECT_EQ(f.frame(), 0) << c.what;
    EXPECT_EQ(p.mStatus, 0x88Bu) << c.what;
    EXPECT_EQ(p.mWaterGun.mTiltTarget[0], c.tilt[0]) << c.what;
    EXPECT_EQ(p.mWaterGun.mTiltTarget[1], c.tilt[1]) << c.what;
    EXPECT_FLOAT_EQ(p.mForwardSpeed, c.speed) << c.what;
    EXPECT_EQ(p.mFacing, c.facing) << c.what;
    // Up towards the hover height by 3 % of the gap: (260 - 100) x 0.03 = 4.8, a quarter of it.
    EXPECT_FLOAT_EQ(p.mPosition.y, 100.0f + 4.8f * 0.25f) << c.what;
  }
  // Without the gun worn, or with a gun that does not spray, the flight ends in the fall.
  for (auto [flags, firing] : {std::pair{0u, true}, std::pair{0x8000u, false}}) {
    Flight f(floorAt0);
    f.start(0x88B, {0, 100, 0});
    f.player.mFlags = flags;
    f.player.mWaterGun.mNozzle = 4;
    f.player.mWaterGun.mNozzleHover.mFireState = firing ? TWaterNozzleTrigger::kFiring : TWaterNozzleTrigger::kIdle;
    f.player.mWaterGun.mNozzleHover.mFireTimer = 100;
    EXPECT_EQ(f.frame(), 1);
    EXPECT_EQ(f.player.mStatus, 0x88Du);
  }
}

TEST(PlayerAirSpecial, UnderwaterDiveAndTheHeldFlightNeverEndByThemselves) {
  // 0x891: the vertical speed kept at 98 %, then the diving gravity 0.5; s kept at 99.9 %.
  Flight d(floorAt0);
  d.start(TRuvio::kStatusDive, {0, 500, 0}, {0, 0, 10});
  float y = 500.0f, vy = 0.0f, s = 10.0f, z = 0.0f;
  for (std::int32_t i = 0; i < 400; ++i) {
    if (i == 200) {
      d.player.mFlags = 0x8000;
      d.player.mInputFlags = TRuvio::kInStick;
      d.player.mStickMagnitude = 4.0f;
    }
    ASSERT_EQ(d.frame(), 0) << i;
    ASSERT_EQ(d.player.mStatus, TRuvio::kStatusDive) << i;
    if (i < 3) {
      s *= 0.999f;
      z += s * 0.25f;
      vy *= 0.98f;
      y += vy * 0.25f;
      vy -= 0.5f;
      EXPECT_FLOAT_EQ(d.player.mPosition.y, y) << i;
      EXPECT_FLOAT_EQ(d.player.mPosition.z, z) << i;
      EXPECT_FLOAT_EQ(d.player.mVelocity.y, vy) << i;
    }
  }
  EXPECT_EQ(d.player.mPosition.y, 0.0f) << "resting on the floor";
  EXPECT_EQ(player_sounds::Sounds(4127), 400u);

  // 0x208B9 only flies: it lands, hits walls and stays.
  Flight h(floorAndWallAhead);
  h.start(0x208B9, {0, 400, 0}, {0, 30, 40});
  for (std::int32_t i = 0; i < 300; ++i) {
    ASSERT_EQ(h.frame(), 0) << i;
    ASSERT_EQ(h.player.mStatus, 0x208B9u) << i;
  }
  EXPECT_EQ(h.player.mPosition.y, 0.0f);
  EXPECT_FLOAT_EQ(h.player.mPosition.z, 30.0f - 50.0f) << "held off the wall by the radius";
}

TEST(PlayerAirSpecial, RollThrowAndSurfJumpsLand) {
  struct Case {
    std::uint32_t status;
    std::uint32_t landing;
    std::vector<std::uint32_t> voices;
  } cases[] = {
      {0x208B4, 0x20449, {30793}},
      {0x208B5, 0x20449, {}},
      {0x820008AB, 0x80000A36, {}},
      {0x81089B, 0x810446, {}},
      {0x281089A, 0x810446, {}},
  };
  for (const Case& c : cases) {
    Flight f(floorAt0);
    f.start(c.status, {0, 200, 0}, {0, 0, 12});
    std::int32_t frames = 0;
    while (f.player.mStatus == c.status && frames < 500) {
      f.frame();
      ++frames;
    }
    EXPECT_EQ(f.player.mStatus, c.landing) << std::hex << c.status;
    EXPECT_EQ(f.player.mPrevStatus, c.status) << std::hex << c.status;
    EXPECT_EQ(f.player.voices, c.voices) << std::hex << c.status;
    EXPECT_EQ(f.player.mPosition.y, 0.0f);
  }
  // The surf jump against a wall head-on: slow enough it stops, faster it kills.
  for (auto [speed, dies] : {std::pair{40.0f, false}, std::pair{60.0f, true}}) {
    Flight f(floorAndWallAhead);
    f.start(0x81089B, {0, 300, 0}, {0, 0, speed});
    f.frame();
    EXPECT_EQ(f.player.mStatus, dies ? TRuvio::kStatusDownOnLand : 0x81089Bu) << speed;
    EXPECT_EQ(f.player.mForwardSpeed, dies ? speed : 0.0f) << speed;
    const std::int32_t behaviour = port::game_behaviour();
    EXPECT_EQ(player_sounds::Sounds(18467), dies && (behaviour == 1 || behaviour == 2) ? 1u : 0u);
  }
}

TEST(PlayerAirSpecial, OtherCodesAreNotHandled) {
  Flight f(floorAt0);
  for (const std::uint32_t code : {0x2000880u, 0x88Cu, 0x8A7u, 0x208BBu, 0x4000440u}) {
    f.start(code, {0, 300, 0});
    EXPECT_EQ(f.frame(), -1) << std::hex << code;
    EXPECT_EQ(f.player.mPosition.y, 300.0f) << "nothing moved";
  }
}

}  // namespace
