// The airborne statuses over small synthetic maps: the jump's rise and fall with the variable
// height, the falling-speed floor, fall damage and the hard landing, the landings by status, the
// wall reactions, the wall slide and kick, the long-fall voice, the air actions' order and the
// actors a status holds on to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Map/CollisionBody.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "Player/RuvioAccess.h"
#include "StandIn/PlayerStandIn.h"
#include "Strategic/liveactor/LiveActor.h"
#include "System/PlayerPad.h"
#include "Z3D/Z3DModel.h"
#include "Z3D/Z3DModelInstance.h"
#include "nimbus/gx/gx.h"
#include "port/region.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/collision_map.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

constexpr std::uint32_t kJump = 0x02000880, kWallSlide = 0x8A7, kWallKick = 0x02000886, kFall = 0x88C;

bool western() { return port::game_behaviour() != port::kBehaviourJapan; }

// A player whose jump starts store nothing but what they were asked (the take-off speeds are the
// jump start's), on a stage that is never locked; the director's frame is the test's.
struct AirPlayer : TRuvio {
  struct Start {
    std::uint32_t code;
    float forward;
    float vertical;
  };
  std::vector<Start> starts;
  std::uint32_t frame = 1;
  std::uint32_t startJump(std::uint32_t code, std::uint32_t) override {
    starts.push_back({code, mForwardSpeed, mVelocity.y});
    return code;
  }
  bool isLockedArea() const override { return false; }
  std::int32_t eventMode() const override { return 0; }
  std::uint32_t directorFrame() const override { return frame; }
};

// The player over a map of the given collision, the current player, its record of calls cleared.
struct AirStage : CollisionMap {
  AirPlayer player;
  TPlayerPad pad{0};
  explicit AirStage(const std::function<void(fx::ColFile&)>& build) : CollisionMap(build, "air.col") {
    gPlayerCurrent = gPlayer = &player;
    player.setPad(&pad);
    standin::clearPlayerCalls();
    player_sounds::Reset();
    clearPlayerEffectRequests();
  }
  ~AirStage() { clearPlayerGlobals(); }
  // In the status at the point with the vertical speed, facing +z, the ground below probed.
  void fly(std::uint32_t status, Vec at, float vy, float s = 0.0f) {
    player.mStatus = status;
    player.mPosition = player.mPrevPosition = at;
    player.mVelocity = {0.0f, vy, 0.0f};
    player.mForwardSpeed = s;
    player.mFacing = 0;
    float h;
    const TCollisionTriangle* t;
    player.checkGroundAt(at.x, at.y + 30.0f, at.z, &h, &t);
    player.mGroundHeight = h;
    player.mGroundPoly = t;
  }
  // One frame's passes of the airborne handler with the frame's input flags: the status loop's,
  // stopping where a status of another group would take over (those are the ground's tests).
  void frame(std::uint32_t input = 0) {
    player.mPrevPosition = player.mPosition;
    player.mInputFlags = input;
    for (int pass = 0; pass < TRuvio::kMaxLoopPasses && ((player.mStatus >> 6) & 7) == 2; ++pass) {
      if (player.runAirGroup() == 0) break;
    }
    ++player.frame;
  }
  // The handler's first pass alone: what the step itself changed, before a new status runs.
  void pass(std::uint32_t input = 0) {
    player.mPrevPosition = player.mPosition;
    player.mInputFlags = input;
    player.runAirGroup();
    ++player.frame;
  }
};

void floorAt0(fx::ColFile& c) { fx::col_add_floor(c, 0, -1500, -1500, 1500, 1500, 0.0f); }

// The rise and fall of a jump from rest: 42 up, gravity 0.8 a frame, and while the button is
// released above 20 a quarter of the speed lost instead; each frame moves a quarter of the speed.
TEST(PlayerAir, JumpRisesFallsAndLandsWithTheVariableHeight) {
  for (const bool held : {true, false}) {
    AirStage st(floorAt0);
    EXPECT_FLOAT_EQ(st.player.mParams.mJump.mGravity.get(), 0.8f);
    st.fly(kJump, {0, 0, 0}, 42.0f);
    st.player.mJumpFlags = 0x100;
    st.player.mSafePosition = {0, 500, 0};
    float y = 0.0f, vy = 42.0f, top = 0.0f;
    std::int32_t frames = 0;
    for (; frames < 200 && st.player.mStatus == kJump; ++frames) {
      st.frame(held ? static_cast<std::uint32_t>(TRuvio::kInJumpHeld) : 0u);
      y += vy * 0.25f;
      if (y <= 0.0f) break;
      vy = !held && vy > 20.0f ? vy * 0.75f : vy - 0.8f;
      top = std::max(top, y);
      ASSERT_EQ(st.player.mPosition.y, y) << "held " << held << " frame " << frames;
      ASSERT_EQ(st.player.mVelocity.y, vy) << "held " << held << " frame " << frames;
    }
    EXPECT_EQ(st.player.mStatus, 0x04000470u) << held;
    EXPECT_EQ(st.player.mPrevStatus, kJump) << held;
    EXPECT_EQ(st.player.mPosition.y, 0.0f);
    EXPECT_EQ(st.player.mSafePosition.y, 0.0f) << "the safe height follows the landing";
    EXPECT_EQ(playerEffectRequests(17), 1u);
    EXPECT_EQ(playerEffectRequests(16), 0u) << "the small dust alone";
    // Held: 53 frames up, (53 x 42 - 0.8 x 52 x 53 / 2) / 4 = 280.9; released: 42, 31.5, 23.625,
    // then 23 frames from 17.71875: 75.6.
    EXPECT_NEAR(top, held ? 280.9f : 75.56f, 0.05f) << held;
  }
}

// The variable height: a released jump keeps three quarters of a rise faster than 20 (no gravity
// that frame); at 20, held, or without the mark, gravity (0.8) applies.
TEST(PlayerAir, ReleasedJumpKeepsThreeQuartersOnlyAbove20) {
  struct Case {
    float vy;
    bool held;
    bool mark;
    float after;
  } cases[] = {{20.5f, false, true, 20.5f * 0.75f}, {20.0f, false, true, 20.0f - 0.8f}, {30.0f, true, true, 30.0f - 0.8f},
               {30.0f, false, false, 30.0f - 0.8f}};
  for (const Case& c : cases) {
    AirPlayer p;
    p.mStatus = kJump;
    p.mJumpFlags = c.mark ? 0x100u : 0u;
    p.mInputFlags = c.held ? TRuvio::kInJumpHeld : 0u;
    p.mVelocity.y = c.vy;
    p.applyGravity();
    EXPECT_EQ(p.mVelocity.y, c.after) << c.vy << (c.held ? " held" : "") << (c.mark ? "" : " unmarked");
  }
}

TEST(PlayerAir, FallingSpeedStopsAtMinus75) {
  AirStage st(floorAt0);
  st.fly(kFall, {0, 3000, 0}, 0.0f);
  float y = 3000.0f, vy = 0.0f;
  for (std::int32_t i = 0; i < 120; ++i) {
    st.frame();
    y += vy * 0.25f;
    vy = std::max(vy - 0.8f, -75.0f);
    ASSERT_EQ(st.player.mPosition.y, y) << i;
    ASSERT_EQ(st.player.mVelocity.y, vy) << i;
  }
  EXPECT_EQ(vy, -75.0f);
}

// A falling player that lands at the ground probe's point: kind of the ground's triangle.
struct LandedFall {
  TCollisionTriangle ground;
  AirPlayer player;
  LandedFall() {
    ground.mNormal = {0, 1, 0};
    player.mGroundPoly = &ground;
    player.mSafePosition = {0, 1001, 0};
    player.mPosition = {0, 0, 0};
    player.mVelocity.y = -70.0f;
    gPlayerCurrent = gPlayer = &player;
  }
  ~LandedFall() { clearPlayerGlobals(); }
};

TEST(PlayerAir, FallDamageOnlyWhenEveryConditionHolds) {
  struct Case {
    const char* what;
    std::function<void(LandedFall&)> change;
    bool applies;
  } cases[] = {
      {"all hold", [](LandedFall&) {}, true},
      {"display flag 0x100", [](LandedFall& f) { f.player.mDisplayFlags |= 0x100; }, false},
      {"fell exactly the damage height", [](LandedFall& f) { f.player.mSafePosition.y = 1000.0f; }, false},
      {"falling slower than 70", [](LandedFall& f) { f.player.mVelocity.y = -69.9f; }, false},
      {"falling at 75", [](LandedFall& f) { f.player.mVelocity.y = -75.0f; }, true},
      {"ground kind 10", [](LandedFall& f) { f.ground.mKind = 10; }, false},
      {"ground kind 0x108", [](LandedFall& f) { f.ground.mKind = 0x108; }, false},
      {"ground kind 0x800A", [](LandedFall& f) { f.ground.mKind = 0x800A; }, false},
      {"ground kind 0x800B", [](LandedFall& f) { f.ground.mKind = 0x800B; }, true},
      {"ground kind 7", [](LandedFall& f) { f.ground.mKind = 7; }, false},
      {"ground kind 8", [](LandedFall& f) { f.ground.mKind = 8; }, false},
      {"ground kind 9", [](LandedFall& f) { f.ground.mKind = 9; }, false},
      {"ground kind 0x8007", [](LandedFall& f) { f.ground.mKind = 0x8007; }, false},
      {"ground kind 0x8009", [](LandedFall& f) { f.ground.mKind = 0x8009; }, false},
      {"ground kind 0x4007", [](LandedFall& f) { f.ground.mKind = 0x4007; }, true},
      // With the Japanese behaviour every player copy takes fall damage.
      {"not the current player", [](LandedFall&) { gPlayerCurrent = nullptr; }, !western()},
  };
  for (const Case& c : cases) {
    LandedFall f;
    c.change(f);
    EXPECT_EQ(f.player.fallDamageApplies(), c.applies) << c.what;
  }
}

// A bound body jiggle: one float position.
struct JiggleBody {
  float rest[3] = {1, 2, 3};
  Z3DVtxFormat formats[2];
  Z3DVertexData data;
  Z3DModelInstance instance;
  JiggleBody() {
    formats[0] = Z3DVtxFormat{GX_VA_POS, GX_POS_XYZ, GX_F32, 0, {}};
    formats[1] = Z3DVtxFormat{0xFF, 0, 0, 0, {}};
    data.mFormats = formats;
    data.mPositionCount = 1;
    data.mArrays[Z3DVertexData::kPositions] = rest;
    instance.mVertexBuffer.mData = &data;
    instance.mVertexBuffer.mPositions[0] = rest;
    instance.mVertexBuffer.mCurrentPositions = rest;
  }
};

// A fall from 1500 lands at -75 after more than the damage height: with the water gun the hard
// landing, on sand ground the sand fill, on kinds 7 and 9 (and without the gun) a plain landing.
TEST(PlayerAir, HighFallLandings) {
  struct Case {
    const char* what;
    std::uint16_t kind;
    std::uint32_t flags;
    std::int32_t nozzle;
    std::uint32_t status, prev;
    bool hard;
  } cases[] = {
      {"water gun", 0, TRuvio::kFlagBackpack, 0, 0x04000471, 0x479, true},
      {"water gun, diving nozzle", 0, TRuvio::kFlagBackpack, 2, 0x04000471, kFall, false},
      {"no water gun", 0, 0, 0, 0x04000471, kFall, false},
      {"ground kind 7", 7, TRuvio::kFlagBackpack, 0, 0x04000471, kFall, false},
      {"ground kind 9", 9, TRuvio::kFlagBackpack, 0, 0x04000471, kFall, false},
      {"sand ground", 0, TRuvio::kFlagBackpack | 0x40000, 0, 0x2033C, kFall, false},
  };
  for (const Case& c : cases) {
    AirStage st([&](fx::ColFile& f) { fx::col_add_floor(f, c.kind, -1500, -1500, 1500, 1500, 0.0f); });
    JiggleBody body;
    st.player.mBodyJiggle.init(&body.instance);
    ASSERT_TRUE(st.player.mBodyJiggle.isBound());
    st.fly(kFall, {0, 1500, 0}, -75.0f);
    st.player.mSafePosition = {0, 1500, 0};
    st.player.mFlags = c.flags;
    st.player.mWaterGun.mNozzle = c.nozzle;
    const std::int32_t health = st.player.mHealth;
    for (std::int32_t i = 0; i < 100 && st.player.mStatus == kFall; ++i) st.frame();
    EXPECT_EQ(st.player.mStatus, c.status) << c.what;
    EXPECT_EQ(st.player.mPrevStatus, c.prev) << c.what;
    EXPECT_EQ(st.player.mBodyJiggle.isRunning(), c.hard) << c.what;
    EXPECT_EQ(player_sounds::Voices(30878), c.hard ? 1u : 0u) << c.what;
    EXPECT_EQ(player_sounds::Sounds(6462), c.hard ? 1u : 0u) << c.what;
    EXPECT_EQ(st.player.mHealth, health - (c.hard ? 1 : 0)) << c.what << ": one damage on the hard landing";
    EXPECT_EQ(playerEffectRequests(83), c.status == 0x2033C ? 1u : 0u) << c.what;
    // The stuck-in-sand landing keeps the safe height; every other landing takes the ground's.
    EXPECT_EQ(st.player.mSafePosition.y, c.status == 0x2033C ? 1500.0f : 0.0f) << c.what;
  }
}

// Each status landing from just above the floor: its landing status, the safe height and the dust.
TEST(PlayerAir, LandingStatusesByCode) {
  struct Case {
    std::uint32_t code;
    std::uint32_t landing;
    float s;
    std::uint32_t arg;
    const char* dust;
  } cases[] = {
      {0x02000880, 0x04000470, 0, 0, "emitSmallJumpDust"}, {0x89C, 0x208B8, 0, 0, "emitSmallJumpDust"},
      {0x884, 0x04000470, 0, 0, "emitSmallJumpDust"},      {0x02000881, 0x04000472, 0, 0, "emitSmallJumpDust"},
      {0x882, 0x04000478, 0, 0, "emitSmallJumpDust"},      {0x883, 0x04000472, 0, 0, "emitSmallJumpDust"},
      {0x887, 0x04000473, 0, 0, "emitJumpDust"},           {0x888, 0x04000440, 0, 0, "emitSmallJumpDust"},
      {0x02000889, 0x04000440, 0, 0, "emitSmallJumpDust"}, {0x88C, 0x04000471, 0, 0, "emitSmallJumpDust"},
      {0x88D, 0x04000471, 0, 3, "emitSmallJumpDust"},      {0x895, 0x04000472, 0, 0, "emitJumpDust"},
      {0x896, 0x04000472, 0, 0, "emitJumpDust"},           {0x892, 0x04000472, 0, 0, "emitSmallJumpDust"},
      {0x893, 0x04000472, 0, 1, "emitSmallJumpDust"},      {0x02000890, 0x04000472, 0, 0, "emitSmallJumpDust"},
      {0x02000886, 0x04000470, 0, 0, "emitSmallJumpDust"},
      // Without the common step: no safe height, no dust.
      {0x8A6, 0x0C000232, 0, 0, nullptr},                  {0x02000885, 0x04000470, 4, 0, nullptr},
      // Sliding backwards the missed jump lands in the slip request.
      {0x02000885, 0x840452, -4, 0, nullptr},
  };
  for (const Case& c : cases) {
    AirStage st(floorAt0);
    st.fly(c.code, {0, 10, 0}, -50.0f, c.s);
    st.player.mStatusArg = c.arg;
    st.player.mStatusPhase = 1;  // past the first frames' take-offs
    st.player.mSafePosition = {0, 300, 0};
    st.frame();
    const std::string what = std::to_string(c.code);
    EXPECT_EQ(st.player.mStatus, c.landing) << what;
    EXPECT_EQ(st.player.mPrevStatus, c.code) << what;
    EXPECT_EQ(st.player.mPosition.y, 0.0f) << what;
    EXPECT_EQ(st.player.mSafePosition.y, c.dust != nullptr ? 0.0f : 300.0f) << what;
    if (c.dust != nullptr) {
      EXPECT_EQ(playerEffectRequests(16), std::string(c.dust) == "emitJumpDust" ? 1u : 0u) << what;
      EXPECT_EQ(playerEffectRequests(17), 1u) << what;
    }
  }
  // The side flip's model turns a half turn every frame, off the facing.
  AirStage flip(floorAt0);
  flip.fly(0x887, {0, 500, 0}, 0.0f);
  flip.player.mFacing = 0x1000;
  flip.frame();
  EXPECT_EQ(flip.player.mModelYaw, static_cast<std::int16_t>(0x9000));
  // The spin jump's model turns 4096 a frame by its counter, the other way for 0x895.
  for (const auto& [code, sign] : {std::pair{0x896u, 1}, std::pair{0x895u, -1}}) {
    AirStage spin(floorAt0);
    spin.fly(code, {0, 500, 0}, 0.0f);
    for (std::int32_t i = 1; i <= 3; ++i) {
      spin.frame();
      EXPECT_EQ(spin.player.mModelYaw, static_cast<std::int16_t>(sign * i * 4096)) << code << " frame " << i;
    }
  }
}

// Blocked in the air: a wall near the player's facing, or the edge of the map's ground.
TEST(PlayerAir, BlockedReactions) {
  // A wall at z = 100 looking to -z over a floor that ends at z = 500 on the other side.
  const auto build = [](std::uint16_t wallKind) {
    return [wallKind](fx::ColFile& f) {
      fx::col_add_floor(f, 0, -1500, -1500, 1500, 500, 0.0f);
      fx::col_add_wall_z(f, wallKind, -1500, 1500, 100, 0, 1000, false);
    };
  };
  struct Case {
    const char* what;
    std::uint16_t wallKind;
    float z;
    std::int16_t facing;
    float s;
    std::uint32_t status;
    float sAfter;
    std::int16_t facingAfter;
  } cases[] = {
      // 2 x the wall's heading (0x8000) - 0x1000: mirrored across the normal.
      {"wall, 30", 0, 49, 0x1000, 30, kWallSlide, 30 * 0.999f, -0x1000},
      {"wall, 10", 0, 49, 0x1000, 10, kJump, 0, 0x1000},
      {"wall of kind 5", 5, 49, 0x1000, 30, 0x88D, 0, 0x1000},
      {"fence", 266, 49, 0x1000, 30, 0x3000036C, 30 * 0.999f, 0},
      {"wall, faster than the clash speed", 0, 49, 0x1000, 60, 0x208B0, 60 * 0.999f - 0.2f, 0x1000},
      // Past the floor's far edge: blocked without a wall triangle.
      {"no wall, 30", 0, 499, 0, 30, 0x208B6, -8, 0},
      {"no wall, 40", 0, 499, 0, 40, 0x208B0, 40 * 0.999f - 0.2f, 0},
      {"no wall, just above 16", 0, 499, 0, 16.05f, 0x208B6, -8, 0},
      {"no wall, 15", 0, 499, 0, 15, kJump, 0, 0},
  };
  for (const Case& c : cases) {
    AirStage st(build(c.wallKind));
    st.fly(kJump, {0, 300, c.z}, 5.0f, c.s);
    st.player.mFacing = c.facing;
    st.pass();
    EXPECT_EQ(st.player.mStatus, c.status) << c.what;
    EXPECT_FLOAT_EQ(st.player.mForwardSpeed, c.sAfter) << c.what;
    EXPECT_EQ(st.player.mFacing, c.facingAfter) << c.what;
    if (c.z > 100 && c.s > 16) {
      EXPECT_EQ(st.player.mVelocity.y, 0.0f) << c.what << ": no more rising";
    }
    EXPECT_EQ(playerEffectRequests(12), c.s > 50 ? 1u : 0u) << c.what;
    EXPECT_EQ(player_sounds::Sounds(6472) + player_sounds::Sounds(6473) + player_sounds::Sounds(6474),
              c.status == kWallSlide ? 1u : 0u)
        << c.what;
  }
}

// A wall from the floor up to 2000 at z = 100, looking to -z; the player against it at 1000.
struct SlideWall : AirStage {
  explicit SlideWall(float roof = 0.0f, float wallTop = 2000.0f)
      : AirStage([=](fx::ColFile& f) {
          floorAt0(f);
          fx::col_add_wall_z(f, 0, -1500, 1500, 100, 0, wallTop, false);
          if (roof > 0.0f) fx::col_add_ceiling(f, 0, -1500, -1500, 1500, 1500, roof);
        }) {
    fly(kWallSlide, {0, 1000, 51}, 0.0f);
  }
};

TEST(PlayerAir, WallSlideSticksTenFramesThenSlides) {
  SlideWall st;
  float y = 1000.0f;
  for (std::int32_t frame = 1; frame <= 60; ++frame) {
    st.frame();
    ASSERT_EQ(st.player.mStatus, kWallSlide) << frame;
    // Counted twice a frame up to 20, then once, up to 60: -counter x 0.5 from the 11th frame.
    const std::int32_t counter = frame <= 10 ? 2 * frame : std::min(frame + 10, 60);
    EXPECT_EQ(st.player.mStatusTimer, counter) << frame;
    if (frame > 10) y += -static_cast<float>(counter) * 0.5f * 0.25f;
    ASSERT_FLOAT_EQ(st.player.mPosition.y, y) << frame;
    EXPECT_NEAR(st.player.mPosition.z, 50.0f, 0.01f) << frame << ": pressed into the wall, pushed out again";
    ASSERT_NE(st.player.mWallPoly, nullptr) << frame;
  }
  // The slide sound from the first frame falling faster than 10.
  EXPECT_EQ(player_sounds::Sounds(4415), 50u);
  EXPECT_EQ(playerEffectRequests(258), 50u);
}

TEST(PlayerAir, WallKickAndTheSlideEnds) {
  struct Case {
    const char* what;
    float roof;
    float vy;
  } cases[] = {{"open above", 0.0f, 52.0f}, {"roof 200 above the feet", 1200.0f, 1.0f}};
  for (const Case& c : cases) {
    SlideWall st(c.roof);
    st.frame();
    st.player.mFacing = 0;
    st.frame(TRuvio::kInJump);
    EXPECT_EQ(st.player.mStatus, kWallKick) << c.what;
    ASSERT_EQ(st.player.starts.size(), 1u) << c.what;
    EXPECT_EQ(st.player.starts[0].code, kWallKick) << c.what;
    EXPECT_EQ(st.player.starts[0].vertical, c.vy) << c.what;
    EXPECT_EQ(st.player.mFacing, static_cast<std::int16_t>(0x8000)) << c.what << ": away from the wall";
    EXPECT_EQ(playerEffectRequests(24), 1u) << c.what;
    EXPECT_EQ(playerEffectRequests(25), 1u) << c.what;
  }
  // Above the wall's top the slide ends in a fall, turned away, with no speed.
  SlideWall off(0.0f, 500.0f);
  off.player.mForwardSpeed = 5.0f;
  off.frame();
  EXPECT_EQ(off.player.mStatus, kFall);
  EXPECT_EQ(off.player.mFacing, static_cast<std::int16_t>(0x8000));
  EXPECT_EQ(off.player.mForwardSpeed, 0.0f);
  // Landing ends it the same way.
  SlideWall low;
  low.player.mPosition.y = 1.0f;
  low.player.mStatusTimer = 40;
  low.pass();
  EXPECT_EQ(low.player.mStatus, kFall);
  EXPECT_EQ(low.player.mFacing, static_cast<std::int16_t>(0x8000));
}

// Falling for a long time: the long-fall voice after 240 frames, once (western behaviour) or every
// second frame through the sound gate (Japanese behaviour).
TEST(PlayerAir, LongFallVoice) {
  AirStage st(floorAt0);
  st.fly(kFall, {0, 10000, 0}, -1.0f);
  std::vector<std::int32_t> heard;
  const auto count = [](bool voice) { return voice ? player_sounds::Voices(30827) : player_sounds::Sounds(30827); };
  for (std::int32_t frame = 1; frame <= 250; ++frame) {
    const std::size_t before = count(western());
    st.frame();
    if (count(western()) != before) heard.push_back(frame);
  }
  EXPECT_EQ(count(!western()), 0u);
  const std::vector<std::int32_t> expected =
      western() ? std::vector<std::int32_t>{242} : std::vector<std::int32_t>{242, 244, 246, 248, 250};
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(st.player.mStatusArg, 3u);
  EXPECT_EQ(st.player.mStatus, kFall);
}

// The air actions: pound before dive, dive before the nozzle flight, the flight before the spin.
TEST(PlayerAir, AirActionsOrder) {
  struct Case {
    const char* what;
    std::uint32_t input;
    bool poundPad, rocket, spin;
    std::uint32_t status;
  } cases[] = {
      {"pound", TRuvio::kInActionAir, true, true, true, 0x8008A9},
      {"dive", TRuvio::kInActionAir, false, true, true, 0x80088A},
      {"nozzle flight", 0, false, true, true, 0x88B},
      {"spin", 0, false, false, true, 0},
      {"nothing", 0, false, false, false, kJump},
  };
  for (const Case& c : cases) {
    AirStage st(floorAt0);
    st.fly(kJump, {0, 500, 0}, 12.0f, 20.0f);
    AirPlayer& p = st.player;
    p.mPrevStatus = 0x04000440;
    p.mStatusPhase = 2;
    p.mStatusTimer = 7;
    p.mStatusArg = 5;
    p.mVelocity = {3, 12, 4};
    p.mInputFlags = c.input;
    st.pad.mActionsStarted = c.poundPad ? 0x2000 : 0;
    p.mFlags = TRuvio::kFlagBackpack;
    p.mWaterGun.mNozzle = 1;
    p.mWaterGun.mNozzleRocket.mFireState = c.rocket ? TWaterNozzleTrigger::kFiring : TWaterNozzleTrigger::kIdle;
    p.mWaterGun.mParams.mNozzle[ruvio::TWaterGunParamSet::kRocket].mRocketType.set(1);
    if (c.spin) {
      const std::int16_t turn[] = {0, 0x4000, -0x8000, -0x4000, 0x100};
      for (std::int32_t i = 0; i < 5; ++i) p.mStickHistory[i] = turn[i];
      p.mStickHistoryCount = 5;
    }
    std::int32_t kind = 0;
    const bool spins = p.checkSpin(&kind);
    ASSERT_EQ(spins, c.spin) << c.what;
    EXPECT_EQ(p.airActions(), c.status != kJump) << c.what;
    if (c.status == 0) {
      // The spin replaces the status word alone.
      EXPECT_EQ(p.mStatus, kind == 2 ? 0x896u : 0x895u) << c.what;
      EXPECT_EQ(p.mPrevStatus, 0x04000440u);
      EXPECT_EQ(p.mStatusPhase, 2);
      EXPECT_EQ(p.mStatusTimer, 7);
      EXPECT_EQ(p.mStatusArg, 5u);
      EXPECT_EQ(p.mVelocity.y, 12.0f);
      EXPECT_TRUE(p.starts.empty()) << "no jump start";
      continue;
    }
    EXPECT_EQ(p.mStatus, c.status) << c.what;
    if (c.status == 0x80088A) {
      ASSERT_EQ(p.starts.size(), 1u);
      EXPECT_EQ(p.starts[0].forward, p.mParams.mJump.mJumpJumpCatchSp.get()) << "the dive starts at the catch speed";
    }
    if (c.status == 0x88B) {
      EXPECT_EQ(p.mHoverHeight, 500.0f + 160.0f);
    }
  }
}

// Air control at full stick straight ahead and square to the side, with the defaults: brake 0.999,
// acceleration and side factors 0.5.
TEST(PlayerAir, AirControl) {
  struct Case {
    const char* what;
    std::uint32_t status;
    std::int16_t stick;
    float vy, s;
    float sAfter, side;
  } cases[] = {
      {"ahead", kJump, 0, 10, 10, 10 * 0.999f + 16.0f, 0.0f},
      {"to the right", kJump, 0x4000, 10, 10, 10 * 0.999f, 16.0f},
      {"above 32 slowing", kJump, 0, 10, 40, 40 * 0.999f + 16.0f - 0.2f, 0.0f},
      {"backwards below -16", kJump, -0x8000, 10, -10, -10 * 0.999f - 16.0f + 0.4f, 0.0f},
      {"wall kick rising, stick back", kWallKick, -0x8000, 10, 10, 10 * 0.999f, 0.0f},
      {"wall kick falling, stick back", kWallKick, -0x8000, -10, 10, 10 * 0.999f - 16.0f, 0.0f},
  };
  for (const Case& c : cases) {
    AirPlayer p;
    if (gZMathSinCos.mSin == nullptr) ZMathInitSinCosTable(12);
    p.mStatus = c.status;
    p.mFacing = 0;
    p.mVelocity.y = c.vy;
    p.mForwardSpeed = c.s;
    p.mStickMagnitude = 32.0f;
    p.mStickDirection = c.stick;
    p.mInputFlags = TRuvio::kInStick;
    p.airControl();
    EXPECT_NEAR(p.mForwardSpeed, c.sAfter, 1e-4f) << c.what;
    EXPECT_NEAR(p.mVelocity.z, c.sAfter, 1e-4f) << c.what;
    EXPECT_NEAR(p.mVelocity.x, c.side, 1e-4f) << c.what;
    // The hit cylinder: trample while falling, push-up while rising.
    EXPECT_EQ(p.mAttackRadius, 100.0f) << c.what;
    EXPECT_EQ(p.mAttackHeight, c.vy < 0 ? 50.0f : 200.0f) << c.what;
  }
}

// The slide fall bounces once off flat ground (half the landing speed back up), then slips; high
// above the ground for more than 120 frames it becomes a fall. The drop jump takes off at 30.
TEST(PlayerAir, SlideFallAndDropJump) {
  AirStage st(floorAt0);
  st.fly(0x0200088E, {0, 10, 0}, -50.0f);
  st.frame();
  EXPECT_EQ(st.player.mStatus, 0x0200088Eu);
  EXPECT_EQ(st.player.mStatusPhase, 1);
  EXPECT_EQ(st.player.mLandingSpeed, -50.0f);
  EXPECT_EQ(st.player.mVelocity.y, 25.0f);
  for (std::int32_t i = 0; i < 200 && st.player.mStatus == 0x0200088E; ++i) st.frame();
  EXPECT_EQ(st.player.mStatus, 0x840452u) << "the second landing slips";

  AirStage high(floorAt0);
  high.fly(0x0200088E, {0, 100000, 0}, 0.0f);
  for (std::int32_t frame = 1; frame <= 121; ++frame) {
    high.frame();
    ASSERT_EQ(high.player.mStatus, frame <= 120 ? 0x0200088Eu : kFall) << frame;
  }
  EXPECT_EQ(high.player.mStatusArg, 1u);

  AirStage drop(floorAt0);
  drop.fly(0x8A6, {0, 0, 0}, 0.0f);
  drop.frame();
  EXPECT_EQ(drop.player.mPosition.y, 30.0f * 0.25f);
  EXPECT_EQ(drop.player.mVelocity.y, 30.0f - 0.8f);
  EXPECT_EQ(drop.player.mStatusPhase, 1);
}

// Statuses that hold an actor: the throw in the air first, and a hold on an actor that is gone.
TEST(PlayerAir, HeldActors) {
  AirStage st(floorAt0);
  TLiveActor held("held");
  st.fly(kJump, {0, 500, 0}, 0.0f);
  st.player.mHeldObj = &held;
  st.player.mInputFlags = TRuvio::kInAction;
  EXPECT_EQ(st.player.runAirGroup(), 1);
  EXPECT_EQ(st.player.mStatus, 0x820008ABu);

  // Hanging from the actor, it moves with the player; once it is gone the player falls (logged once).
  st.fly(0x894, {0, 500, 0}, 0.0f, 5.0f);
  st.frame();
  EXPECT_EQ(st.player.mStatus, 0x894u);
  EXPECT_EQ(st.player.mForwardSpeed, 0.0f);
  EXPECT_EQ(held.mPosition.y, st.player.mPosition.y);
  held.mLiveFlag |= TLiveActor::LIVE_DEAD;
  ::testing::internal::CaptureStderr();
  st.frame();
  EXPECT_EQ(st.player.mStatus, kFall);
  st.fly(0x894, {0, 500, 0}, 0.0f);
  st.player.mHeldObj = nullptr;
  st.frame();
  EXPECT_EQ(st.player.mStatus, kFall);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("held actor"), std::string::npos) << log;
  EXPECT_EQ(log.find("held actor"), log.rfind("held actor")) << "logged once: " << log;
}

// A ground whose owner is gone takes no landing message.
struct Owner : TLiveActor {
  Owner() : TLiveActor("owner") {}
  std::int32_t messages = 0;
  bool receiveMessage(HitActor*, std::uint32_t m) override {
    if (m == 0) ++messages;
    return true;
  }
};

TEST(PlayerAir, LandingTellsTheGroundsOwner) {
  for (const bool dead : {false, true}) {
    Owner owner;
    if (dead) owner.mLiveFlag |= TLiveActor::LIVE_DEAD;
    CollisionMap map(floorAt0, "owned.col", &owner);
    AirPlayer p;
    gPlayerCurrent = gPlayer = &p;
    p.mStatus = kJump;
    p.mPosition = p.mPrevPosition = {0, 10, 0};
    p.mVelocity.y = -50.0f;
    p.runStatusLoop();
    EXPECT_EQ(p.mStatus, 0x04000470u) << dead;
    EXPECT_EQ(owner.messages, dead ? 0 : 1) << dead;
    clearPlayerGlobals();
  }
}

}  // namespace
