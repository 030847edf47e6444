// The waiting statuses over a small synthetic map: the standing player's input reaction, its idles
// (the hurt stance, the interrupted idle), falling asleep (never before an open menu), sleeping and
// waking, the spray stance's side-step, turn and exits, the landing recoveries and the hard landing,
// throwing or putting down from the wait, and the talk start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Map/MapCollision.h"
#include "Player/Ruvio.h"
#include "Player/RuvioEffect.h"
#include "StandIn/PlayerStandIn.h"
#include "System/PlayerPad.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/body_stand_in_player.h"
#include "tests/src/Player/collision_map.h"
#include "tools/fixtures/map/col_writer.h"

namespace {

// The gun on a nozzle kind, spraying or not this frame (a tank with water either way).
void setFiring(TWaterGun& gun, std::int32_t nozzle, bool firing) {
  gun.mNozzle = nozzle;
  gun.mWater = 100;
  TWaterNozzle* n = gun.getCurrentNozzle();
  if (gun.isTriggerNozzle()) {
    static_cast<TWaterNozzleTrigger*>(n)->mFireState = firing ? TWaterNozzleTrigger::kFiring : TWaterNozzleTrigger::kIdle;
  } else {
    n->mSprayRatio = firing ? 1.0f : 0.0f;
  }
}

KVR_TEST_ROOT_HEAP();
namespace fx = kvr::fixtures;

constexpr std::uint32_t kWait = TRuvio::kStatusWait;
constexpr std::uint32_t kFallAsleep = 0x0C400202, kAsleep = 0x0C000203, kWaking = 0x0C000204;
constexpr std::uint32_t kStance = 0x0C008220, kLeaveStance = 0x0C008222;

// The stand-in body with every row asked for kept in order, the wrap and the frame passing set by
// the test, and the menus watched; the body starts on the plain wait's row.
struct WaitPlayer : BodyStandInPlayer {
  WaitPlayer() { row = 195; }
  bool wrapped = false, passes = false, menuOpen = false;
  std::vector<std::int32_t> rows;
  float playAnimation(std::int32_t r, float speed) override {
    rows.push_back(r);
    return BodyStandInPlayer::playAnimation(r, speed);
  }
  bool playingAnimWrapped() const override { return wrapped; }
  bool playingAnimPasses(float) const override { return passes; }
  bool isMenuOpen() const override { return menuOpen; }
};

void flatFloor(fx::ColFile& c) { fx::col_add_floor(c, 0, -3000, -3000, 3000, 3000, 0.0f); }

// A map and a player standing on it at the origin, facing +z, in a status.
struct Stand : CollisionMap {
  WaitPlayer p;
  TPlayerPad pad{0};
  explicit Stand(const std::function<void(fx::ColFile&)>& build = flatFloor) : CollisionMap(build, "wait.col") {
    p.mPad = &pad;
  }
  ~Stand() {
    if (gPlayerCurrent == &p) gPlayerCurrent = gPlayer = nullptr;
  }
  void place(std::uint32_t status, Vec at = {0.0f, 0.0f, 0.0f}) {
    p.mPosition = p.mPrevPosition = at;
    p.mFacing = p.mStickDirection = p.mModelYaw = 0;
    p.mStatus = status;
    p.mStatusTimer = p.mStatusPhase = 0;
    p.mStatusArg = 0;
    float h;
    const TCollisionTriangle* t;
    p.checkGroundAt(at.x, at.y + 30.0f, at.z, &h, &t);
    p.mGroundHeight = h;
    p.mGroundPoly = t;
  }
  // One call of the wait group's handler: the status it asks for, before another group runs it.
  std::int32_t handle(std::uint32_t input = 0, float stick = 0.0f) {
    p.mPrevPosition = p.mPosition;
    p.mInputFlags = input;
    p.mStickMagnitude = stick;
    return p.runWaitGroup();
  }
};

TEST(PlayerWait, InputReactionOfTheStandingPlayer) {
  struct Case {
    const char* what;
    std::uint32_t input;
    float stick;
    std::uint32_t flags;
    std::int32_t nozzle;
    bool firing;
    std::uint32_t expected;
    std::int16_t facing;  // after the turn toward the stick at 0x4000, at most mWaitingRotSp (256)
  } cases[] = {
      {"jump", TRuvio::kInJump, 0.0f, 0, 0, false, 0x02000880, 0},
      {"high above the ground", TRuvio::kInHigh, 0.0f, 0, 0, false, 0x88C, 0},
      // Slope direction 0 and facing 0: the slip down facing the slope's way.
      {"slippery ground", TRuvio::kInSlip, 0.0f, 0, 0, false, 0x840452, 0},
      {"held by another part", 0x10, 0.0f, 0, 0, false, 0x0C000227, 0},
      {"stick above the walking level", TRuvio::kInStick, 15.5f, 0, 0, false, TRuvio::kStatusWalk, 256},
      {"stick at the walking level turns only", TRuvio::kInStick, 15.0f, 0, 0, false, kWait, 256},
      {"turbo charged", 0, 0.0f, TRuvio::kFlagDashReady, 0, false, TRuvio::kStatusWalk, 0},
      {"spray held", TRuvio::kInSprayHeld, 0.0f, TRuvio::kFlagBackpack, 0, false, kStance, 0},
      {"spray held without the gun", TRuvio::kInSprayHeld, 0.0f, 0, 0, false, kWait, 0},
      {"action", TRuvio::kInActionAir, 0.0f, 0, 0, false, 0x384, 0},
      {"the rocket nozzle fires", 0, 0.0f, TRuvio::kFlagBackpack, 1, true, 0x88B, 0},
      {"the rocket nozzle idle", 0, 0.0f, TRuvio::kFlagBackpack, 1, false, kWait, 0},
      {"nothing", TRuvio::kInIdle, 0.0f, 0, 0, false, kWait, 0},
  };
  for (const Case& c : cases) {
    Stand s;
    s.place(kWait);
    s.p.mStickDirection = 0x4000;
    s.p.mFlags = c.flags;
    setFiring(s.p.mWaterGun, c.nozzle, c.firing);
    // The rocket nozzle's file says it lifts the player.
    s.p.mWaterGun.mParams.mNozzle[ruvio::TWaterGunParamSet::kRocket].mRocketType.set(1);
    standin::clearPlayerCalls();
    clearPlayerEffectRequests();
    const std::int32_t result = s.handle(c.input, c.stick);
    EXPECT_EQ(s.p.mStatus, c.expected) << c.what;
    EXPECT_EQ(result, c.expected != kWait ? 1 : 0) << c.what;
    EXPECT_EQ(s.p.mFacing, c.facing) << c.what;
    EXPECT_EQ(playerEffectRequests(21), c.expected == TRuvio::kStatusWalk && c.stick > 0.0f ? 1u : 0u)
        << c.what << ": the start dust";
    if (c.expected == 0x88B) {
      EXPECT_EQ(s.p.mHoverHeight, 160.0f) << "ground 0 + the gun's hover height";
    }
  }
}

TEST(PlayerWait, IdleAnimations) {
  // Hurt (health 3 or less): the start of the hurt stance once, then its loop for good.
  for (const std::int32_t health : {3, 1}) {
    Stand s;
    s.place(kWait);
    s.p.mHealth = health;
    s.handle();
    EXPECT_EQ(s.p.row, 295) << health;
    s.handle();
    EXPECT_EQ(s.p.row, 295) << health << ": until its end";
    s.p.atEnd = true;
    s.handle();
    EXPECT_EQ(s.p.row, 285) << health;
    s.p.atEnd = false;
    for (int i = 0; i < 3; ++i) s.handle();
    EXPECT_EQ(s.p.row, 285) << health << ": the loop stays";
    EXPECT_EQ(s.p.mStatus, kWait);
  }
  struct Case {
    const char* what;
    std::int32_t health;
    float stick;
    std::uint16_t phase;
    std::int32_t sprayState;
    std::uint32_t prevStatus, flags;
    float sink;
    std::int32_t expected;
  } cases[] = {
      {"healthy", 4, 0.0f, 0, 0, 0, 0, 0.0f, 195},
      {"healthy, the stick a little tilted", 4, 1.0f, 0, 0, 0, 0, 0.0f, 300},
      {"interrupted idle", 4, 0.0f, TRuvio::kWaitInterrupted, 0, 0, 0, 0.0f, 276},
      {"sinking in goop", 4, 0.0f, 0, 0, 0, 0, 5.0f, 231},
      {"after the skid stop, spray state 5", 4, 0.0f, 0, 5, 0x0C00023D, 0, 0.0f, 218},
      {"area code 1, spray state 5", 4, 0.0f, 0, 5, 0, TRuvio::kFlagArea1, 0.0f, 218},
      {"that idle played already", 4, 0.0f, TRuvio::kWaitIdlePlayed, 5, 0x0C00023D, 0, 0.0f, 195},
      {"spray state 4: no idle", 4, 0.0f, 0, 4, 0x0C00023D, 0, 0.0f, 195},
  };
  for (const Case& c : cases) {
    Stand s;
    s.place(kWait);
    s.p.mHealth = c.health;
    s.p.mStatusPhase = c.phase;
    s.p.mSprayState = c.sprayState;
    s.p.mPrevStatus = c.prevStatus;
    s.p.mFlags = c.flags;
    s.p.mSinkAmount = c.sink;
    s.handle(c.stick > 0.0f ? TRuvio::kInStick : 0u, c.stick);
    EXPECT_EQ(s.p.row, c.expected) << c.what;
    EXPECT_EQ(s.p.mStatus, kWait) << c.what;
  }
  // The idle after spraying: the foot particle when the animation passes its frame, the phase bit at
  // its end, and then the plain wait.
  Stand s;
  s.place(kWait);
  s.p.mSprayState = 5;
  s.p.mPrevStatus = 0x0C00023D;
  standin::clearPlayerCalls();
  clearPlayerEffectRequests();
  s.p.passes = true;
  s.handle();
  EXPECT_EQ(playerEffectRequests(13), 1u);
  s.p.passes = false;
  s.p.atEnd = true;
  s.handle();
  EXPECT_EQ(s.p.mStatusPhase, TRuvio::kWaitIdlePlayed);
  s.handle();
  EXPECT_EQ(s.p.row, 195);
}

TEST(PlayerWait, InterruptWaitActsOnlyOnTheStandingWait) {
  for (const std::uint32_t status : {kWait, kFallAsleep, kAsleep, kStance, std::uint32_t{TRuvio::kStatusWalk}, 0x02000880u}) {
    WaitPlayer p;
    p.mStatus = status;
    p.mStatusPhase = 1;
    p.mStatusTimer = 7;
    p.interruptWait();
    EXPECT_EQ(p.mStatus, status);
    EXPECT_EQ(p.mStatusPhase, status == kWait ? 3 : 1) << std::hex << status;
    EXPECT_EQ(p.mStatusTimer, 7);
  }
}

TEST(PlayerWait, StartTalkingRefusesOverNoGround) {
  Stand s;
  s.place(kWait, {0.0f, 5.0f, 0.0f});
  s.p.mGroundPoly = getNoGroundTriangle();
  s.p.mGroundHeight = -32767.0f;
  EXPECT_EQ(s.p.startTalking(), 0);
  EXPECT_EQ(s.p.mStatus, kWait);
  EXPECT_EQ(s.p.mPosition.y, 5.0f);
  // Over the floor: the feet one above it, the talk wait forced even out of a busy status.
  s.place(0x10001123, {0.0f, 5.0f, 0.0f});
  EXPECT_EQ(s.p.startTalking(), 1);
  EXPECT_EQ(s.p.mStatus, TRuvio::kStatusTalk);
  EXPECT_EQ(s.p.mPrevStatus, 0x10001123u);
  EXPECT_EQ(s.p.mPosition.y, 1.0f);
}

TEST(PlayerWait, FallingAsleepNeverBeforeAnOpenMenu) {
  struct Case {
    const char* what;
    std::function<void(Stand&)> setup;
    bool sleeps;
  } cases[] = {
      {"a flat, open spot", [](Stand&) {}, true},
      {"the settings or multiplayer menu open", [](Stand& s) { s.p.menuOpen = true; }, false},
      {"not the current player", [](Stand&) { gPlayerCurrent = gPlayer = nullptr; }, false},
      {"spray state 4", [](Stand& s) { s.p.mSprayState = 4; }, false},
      {"in water", [](Stand& s) { s.p.mFlags |= 0x10000; }, false},
      {"another animation", [](Stand& s) { s.p.mStickMagnitude = 0.0f, s.p.row = 300; }, false},
      {"a wall 70 away", [](Stand& s) { s.place(kWait, {0.0f, 0.0f, 930.0f}); }, false},
      {"a wall 90 away", [](Stand& s) { s.place(kWait, {0.0f, 0.0f, 910.0f}); }, true},
      {"a step 40 down 40 away", [](Stand& s) { s.place(kWait, {-460.0f, 0.0f, 0.0f}); }, false},
      {"a step 40 down 60 away", [](Stand& s) { s.place(kWait, {-440.0f, 0.0f, 0.0f}); }, true},
  };
  for (const Case& c : cases) {
    Stand s([](fx::ColFile& f) {
      // Floor at 0 from x = -500 on, 40 lower before it.
      fx::col_add_floor(f, 0, -500, -3000, 3000, 3000, 0.0f);
      fx::col_add_floor(f, 0, -3000, -3000, -500, 3000, -40.0f);
      fx::col_add_wall_z(f, 0, -500, 500, 1000, -100, 300, false);
    });
    s.place(kWait);
    s.p.mHealth = 8;
    s.p.mSprayState = 5;
    gPlayerCurrent = gPlayer = &s.p;
    c.setup(s);
    // Every frame the wait loop wraps: the tenth puts the player to sleep.
    s.p.wrapped = true;
    for (int frame = 1; frame <= 9; ++frame) {
      const std::int32_t row = s.p.row;
      s.handle();
      s.p.row = row;
      ASSERT_EQ(s.p.mStatus, kWait) << c.what << " frame " << frame;
    }
    s.handle();
    EXPECT_EQ(s.p.mStatus, c.sleeps ? kFallAsleep : kWait) << c.what;
    if (c.what == cases[1].what) {
      EXPECT_EQ(s.p.mStatusTimer, 0) << "the menu holds the count at 0";
    }
  }
}

TEST(PlayerWait, SleepSequenceAndWaking) {
  Stand s;
  s.place(kFallAsleep);
  // Falling asleep: 303, 304, 305, each to its end, then asleep.
  for (const std::int32_t row : {303, 304, 305}) {
    s.p.atEnd = false;
    s.handle();
    EXPECT_EQ(s.p.row, row);
    s.p.atEnd = true;
    s.handle();
    EXPECT_EQ(s.p.row, row);
  }
  EXPECT_EQ(s.handle(), 1);
  EXPECT_EQ(s.p.mStatus, kAsleep);
  // Asleep: 306 counts its frames at the end; the 41st gives 308, then 309.
  standin::clearPlayerCalls();
  clearPlayerEffectRequests();
  s.p.atEnd = false;
  s.handle();
  EXPECT_EQ(s.p.row, 306);
  EXPECT_EQ(playerEffectRequests(292), 1u) << "the sleep particle while the body is drawn";
  s.p.atEnd = true;
  for (int i = 0; i < 40; ++i) s.handle();
  EXPECT_EQ(s.p.mStatusPhase, 0);
  s.handle();
  EXPECT_EQ(s.p.mStatusPhase, 1);
  s.p.atEnd = false;
  s.handle();
  EXPECT_EQ(s.p.row, 308);
  s.p.atEnd = true;
  s.handle();
  s.handle();
  EXPECT_EQ(s.p.row, 309);
  EXPECT_EQ(s.p.mStatus, kAsleep);
  s.p.mDisplayFlags &= ~0x2u;
  standin::clearPlayerCalls();
  clearPlayerEffectRequests();
  s.handle();
  EXPECT_EQ(playerEffectRequests(292), 0u);
  // Any input wakes: the voice by the phase, the phase handed to the waking.
  EXPECT_EQ(s.handle(TRuvio::kInAction), 1);
  EXPECT_EQ(s.p.voices, std::vector<std::uint32_t>{30874});
  EXPECT_EQ(s.p.mStatus, kWaking);
  EXPECT_EQ(s.p.mStatusArg, 2u);
  s.p.atEnd = false;
  s.handle();
  EXPECT_EQ(s.p.row, 310);
  s.p.atEnd = true;
  standin::clearPlayerCalls();
  clearPlayerEffectRequests();
  EXPECT_EQ(s.handle(), 1);
  EXPECT_EQ(s.p.mStatus, kWait);
  EXPECT_EQ(playerEffectRequests(292), 0u) << "awake, the sleep effect is no longer asked for";

  // Woken in the first phase: the other voice and the short getting up.
  s.place(kAsleep);
  s.p.voices.clear();
  s.p.atEnd = false;
  s.p.mInput.mRightLevel = 0.1f;
  s.handle();
  EXPECT_EQ(s.p.voices, std::vector<std::uint32_t>{30851});
  EXPECT_EQ(s.p.mStatusArg, 0u);
  s.handle();
  EXPECT_EQ(s.p.row, 307);
  // A trigger ends falling asleep; walking off while waking clears the particle too.
  s.place(kFallAsleep);
  s.handle();
  EXPECT_EQ(s.p.mStatus, kWait);
  s.p.mInput.mRightLevel = 0.0f;
  s.place(kWaking);
  standin::clearPlayerCalls();
  clearPlayerEffectRequests();
  EXPECT_EQ(s.handle(TRuvio::kInStick, 20.0f), 1);
  EXPECT_EQ(s.p.mStatus, TRuvio::kStatusWalk);
  EXPECT_EQ(playerEffectRequests(292), 0u);
}

TEST(PlayerWait, SprayStanceSideStepAndTurn) {
  // Defaults: mPumpingSlideSp 0.1, mPumpingSlideAnmSp 0.5, mWaitingRotSp 256, mSquatRotMidAnalog
  // 0.7, mSquatRotMidValue 0.05. Facing +z, the stick full (32).
  struct Case {
    const char* what;
    std::uint32_t padHeld;
    std::int16_t stickDirection;
    float analogX;
    std::int32_t row;
    float rate, x;
    std::int16_t facing;
  } cases[] = {
      {"side-step to +x", 0x2000, 0x4000, 0.0f, 127, 32.0f * 0.1f * 0.5f, 32.0f * 0.1f, 0},
      {"side-step to -x", 0x2000, -0x4000, 0.0f, 128, 32.0f * 0.1f * 0.5f, -(32.0f * 0.1f), 0},
      {"stick straight ahead: no step", 0x2000, 0, 0.0f, 152, 1.0f, 0.0f, 0},
      // f = 0.05 x 0.35 / 0.7 = 0.025; 0 - 256 x 0.025 = -6.4, cut to -6.
      {"a slight turn", 0x400, 0, 0.35f, 152, 1.0f, 0.0f, -6},
      // f = 0.05 + (1 - 0.7) / 0.3 x 0.95 = 1.
      {"a full turn", 0x400, 0, 1.0f, 152, 1.0f, 0.0f, -256},
      // f = -(0.05 + 0.15 / 0.3 x 0.95) = -0.525; 256 x 0.525 = 134.4.
      {"a turn the other way", 0x400, 0, -0.85f, 152, 1.0f, 0.0f, 134},
  };
  for (const Case& c : cases) {
    Stand s;
    s.place(kStance);
    s.p.mFlags = TRuvio::kFlagBackpack;
    s.p.mStickDirection = c.stickDirection;
    s.pad.mActions = c.padHeld;
    s.pad.mStick[0] = c.analogX;
    EXPECT_EQ(s.handle(TRuvio::kInSprayHeld | TRuvio::kInStick, 32.0f), 0) << c.what;
    EXPECT_EQ(s.p.mStatus, kStance) << c.what;
    EXPECT_EQ(s.p.row, c.row) << c.what;
    EXPECT_NEAR(s.p.rate, c.rate, 1e-6f) << c.what;
    EXPECT_NEAR(s.p.mPosition.x, c.x, 1e-5f) << c.what;
    EXPECT_NEAR(s.p.mPosition.z, 0.0f, 1e-5f) << c.what;
    EXPECT_EQ(s.p.mFacing, c.facing) << c.what;
  }
  // A file with the middle at the stick's end (no outer segment): the end still turns fully, no
  // division by zero reaches the facing.
  {
    Stand s;
    s.place(kStance);
    s.p.mFlags = TRuvio::kFlagBackpack;
    s.p.mParams.mController.mSquatRotMidAnalog.set(1.0f);
    s.pad.mActions = 0x400;
    s.pad.mStick[0] = 1.0f;
    s.handle(TRuvio::kInSprayHeld);
    EXPECT_EQ(s.p.mFacing, -256);
  }
  struct Exit {
    const char* what;
    std::uint32_t input, flags;
    std::int32_t nozzle;
    bool firing;
    std::uint32_t padPressed, expected;
  } exits[] = {
      {"the button let go", 0, TRuvio::kFlagBackpack, 0, false, 0, kLeaveStance},
      {"held by another part", TRuvio::kInSprayHeld | 0x10, TRuvio::kFlagBackpack, 0, false, 0, kLeaveStance},
      {"no gun", TRuvio::kInSprayHeld, 0, 0, false, 0, kLeaveStance},
      {"the action button keeps it", TRuvio::kInActionHeld, TRuvio::kFlagBackpack, 0, false, 0, kStance},
      {"jump with the back flag", TRuvio::kInSprayHeld | TRuvio::kInJump, TRuvio::kFlagBackpack, 0, false, 0x4, 0x883},
      {"jump alone", TRuvio::kInSprayHeld | TRuvio::kInJump, TRuvio::kFlagBackpack, 0, false, 0, kStance},
      {"the hover nozzle sprays", TRuvio::kInSprayHeld, TRuvio::kFlagBackpack, 4, true, 0, 0x88B},
      {"the spray nozzle sprays", TRuvio::kInSprayHeld, TRuvio::kFlagBackpack, 0, true, 0, kStance},
      {"high above the ground", TRuvio::kInSprayHeld | TRuvio::kInHigh, TRuvio::kFlagBackpack, 0, false, 0, 0x88C},
  };
  for (const Exit& e : exits) {
    Stand s;
    s.place(kStance);
    s.p.mFlags = e.flags;
    setFiring(s.p.mWaterGun, e.nozzle, e.firing);
    s.pad.mActionsStarted = e.padPressed;
    s.handle(e.input);
    EXPECT_EQ(s.p.mStatus, e.expected) << e.what;
  }
  // Leaving the stance: squat end, then the wait.
  Stand s;
  s.place(kLeaveStance);
  s.handle();
  EXPECT_EQ(s.p.row, 150);
  s.p.atEnd = true;
  EXPECT_EQ(s.handle(), 1);
  EXPECT_EQ(s.p.mStatus, kWait);
}

TEST(PlayerWait, RecoveriesAfterLandings) {
  struct Row {
    std::uint32_t status;
    std::int32_t animation;
    std::uint32_t end;       // at the animation's end
    std::uint32_t held;      // with input 0x10
    std::uint32_t stick;     // with the stick pushed
  } rows[] = {
      {0x0C000230, 78, kWait, kWait, TRuvio::kStatusWalk},
      {0x0C000231, 75, kWait, kWait, TRuvio::kStatusWalk},
      {0x0C000232, 87, kWait, kWait, TRuvio::kStatusWalk},
      {0x0C000233, 190, kWait, kWait, TRuvio::kStatusWalk},
      {0x0800023A, 87, kWait, kWait, TRuvio::kStatusWalk},
      {0x08000239, 40, kWait, 0x08000239, TRuvio::kStatusWalk},  // after the burnt feet 0x10 is ignored
      {0x0800023B, 152, kLeaveStance, kWait, kLeaveStance},       // the hard landing runs through the stance's end
      {0x0C00023D, 16, kWait, 0x0C00023D, TRuvio::kStatusWalk},  // the skid stop's rest ignores input with 0x10
      {0x0C00023E, 143, kWait, 0x0C00023E, TRuvio::kStatusWalk},
      {0x80023C, 58, 0x0C00023E, 0x80023C, 0x80023C},             // the pound landing ignores the stick
      {0x80000A36, 101, kWait, 0x80000A36, 0x80000A36},
      {0x0C00022F, 243, kWait, 0x0C00022F, 0x0C00022F},
      {0x0C000223, 289, kWait, 0x0C000223, TRuvio::kStatusWalk},
  };
  for (const Row& r : rows) {
    Stand s;
    s.place(r.status);
    s.p.mFacing = 0x1000;
    EXPECT_EQ(s.handle(), 0) << std::hex << r.status;
    EXPECT_EQ(s.p.row, r.animation) << std::hex << r.status;
    EXPECT_EQ(s.p.mStatus, r.status);
    if (r.status == 0x0C000233) {
      EXPECT_EQ(s.p.mModelYaw, static_cast<std::int16_t>(0x9000));
    }
    s.p.atEnd = true;
    s.handle();
    EXPECT_EQ(s.p.mStatus, r.end) << std::hex << r.status;

    s.place(r.status);
    s.p.atEnd = false;
    s.handle(0x10);
    EXPECT_EQ(s.p.mStatus, r.held) << std::hex << r.status << " held";
    s.place(r.status);
    s.handle(TRuvio::kInStick, 20.0f);
    EXPECT_EQ(s.p.mStatus, r.stick) << std::hex << r.status << " stick";
    if (r.status == TRuvio::kStatusHardLandingRest) {
      EXPECT_EQ(s.p.mPrevStatus, r.status);
    }
  }
  // The common part comes first in every waiting code: a held player is thrown from a recovery.
  Stand s;
  TLiveActor held("held");
  held.mActorKind = 0x80000001;
  s.p.mHeldObj = &held;
  s.place(0x0C000230);
  s.handle(TRuvio::kInAction);
  EXPECT_EQ(s.p.mStatus, 0x80000588u) << "the common part throws first";
  s.p.mHeldObj = nullptr;
}

TEST(PlayerWait, ThrowOrPutDownFromTheWait) {
  // A wall across z = 100 facing -z: the spot 100 ahead touches it with a radius of 30.
  struct Case {
    const char* what;
    std::uint32_t kind;
    float z;
    std::uint32_t expected;
  } cases[] = {
      {"a player is thrown", 0x80000001, 0.0f, 0x80000588},
      {"room: put down", 0x40000001, -200.0f, 0x80000387},
      {"a wall ahead: kept", 0x40000001, 0.0f, kWait},
      {"a wall at the player: kept", 0x40000001, 80.0f, kWait},
  };
  for (const Case& c : cases) {
    Stand s([](fx::ColFile& f) {
      fx::col_add_floor(f, 0, -3000, -3000, 3000, 3000, 0.0f);
      fx::col_add_wall_z(f, 0, -500, 500, 100, -100, 300, false);
    });
    TLiveActor held("held");
    held.mActorKind = c.kind;
    held.mAttackRadius = 30.0f;
    s.p.mHeldObj = &held;
    s.place(kWait, {0.0f, 0.0f, c.z});
    s.handle(TRuvio::kInAction);
    EXPECT_EQ(s.p.mStatus, c.expected) << c.what;
    EXPECT_EQ(s.p.mAttackRadius, 100.0f) << "mHoldRadius";
    s.p.mHeldObj = nullptr;
  }
}

TEST(PlayerWait, CodesWithoutAStepStay) {
  for (const std::uint32_t status : {0x0C000227u, 0x0C400209u}) {
    Stand s;
    s.place(status, {10.0f, 20.0f, 30.0f});
    EXPECT_EQ(s.handle(TRuvio::kInStick | TRuvio::kInJump, 32.0f), 0);
    EXPECT_EQ(s.p.mStatus, status);
    EXPECT_EQ(s.p.mPosition.y, 20.0f) << "not even stood on the ground";
  }
}

}  // namespace
