// Input: the stick's dead zone and length, the trigger curve, the input flags and the spin.
#include <gtest/gtest.h>

#include <cmath>

#include "Player/Ruvio.h"
#include "System/PlayerPad.h"

namespace {

// Writes pad values straight into the fields and runs updateInput alone, with no other player
// step. The player keeps a pointer to the pad, so pad is declared first and outlives it.
struct PadPlayer {
  TPlayerPad pad{-1};
  TRuvio player;
  PadPlayer() { player.setPad(&pad); }
  // Sets the stick only. Triggers and action bits stay as the test left them, so a held button
  // carries over to the next call.
  void frame(float x, float y) {
    pad.mStick[0] = x;
    pad.mStick[1] = y;
    player.updateInput();
  }
};

// Below 8 the axis reads 0; from 8 up, 6 is taken off the size and the sign kept: 8 gives 2, 128
// gives 122.
TEST(PlayerInput, StickDeadZoneAndLength) {
  struct Case {
    float raw;  // after × 128
    float shaped;
  } cases[] = {{0, 0}, {7, 0}, {-7, 0}, {8, 2}, {-8, -2}, {128, 122}, {-128, -122}};
  for (const Case& c : cases) {
    PadPlayer p;
    p.frame(c.raw / 128.0f, 0.0f);
    EXPECT_EQ(p.player.mInput.mShapedX, c.shaped) << c.raw;
    p.frame(0.0f, c.raw / 128.0f);
    EXPECT_EQ(p.player.mInput.mShapedY, c.shaped) << c.raw;
  }
  PadPlayer full;
  full.frame(1.0f, 0.0f);
  // 122 × 0.935^10 = 62.298 and (length / 64)² × 32 = 30.32.
  EXPECT_NEAR(full.player.mInput.mLength, 62.298f, 0.005f);
  EXPECT_NEAR(full.player.mStickMagnitude, 30.32f, 0.005f);
  EXPECT_EQ(full.player.mInputFlags & (TRuvio::kInStick | TRuvio::kInIdle), TRuvio::kInStick);
  PadPlayer diagonal;
  // Both axes at 122 make about 172.5, which the same factor brings to about 88; the length is
  // held at 64, so the magnitude tops out at 32.
  diagonal.frame(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(diagonal.player.mInput.mLength, 64.0f);
  EXPECT_FLOAT_EQ(diagonal.player.mStickMagnitude, 32.0f);
}

// The factor falls from the set maximum to 0.3 as the sink amount nears 240, and the scaled stick
// loses its fraction: 51.2 becomes 51, 38.4 becomes 38.
TEST(PlayerInput, SinkingSlowsTheStickAndNeverTurnsOrOverflowsIt) {
  struct Case {
    float amount, moveMax;
    std::int16_t stick;
  } cases[] = {{120.0f, 0.5f, 51},  // 0.3 + 0.2 x 0.5 = 0.4 of 128
               {240.0f, 0.5f, 38},  // at the sink time: the minimum 0.3
               {1000.0f, 0.5f, 0},  // past the sink time: stopped, not reversed
               {120.0f, 300.0f, 128}};  // a factor above 1 from the file: the stick as it is
  for (const Case& c : cases) {
    PadPlayer p;
    p.player.mSinkAmount = c.amount;
    p.player.mParams.mGraffito.mSinkMoveMax.set(c.moveMax);
    p.frame(1.0f, 0.0f);
    EXPECT_EQ(p.player.mInput.mStickX, c.stick) << c.amount << " " << c.moveMax;
  }
}

// Two straight pieces: 30 to 90 climbs to 0.1, 90 to 150 climbs to 1. So 120 gives 0.1 + 0.9 x 30
// / 60 = 0.55, and anything higher stays at 1.
TEST(PlayerInput, TriggerCurve) {
  struct Case {
    float raw, level;
  } cases[] = {{0, 0}, {29, 0}, {30, 0}, {60, 0.05f}, {90, 0.1f}, {120, 0.55f}, {150, 1}, {255, 1}, {400, 1}};
  for (const Case& c : cases) {
    PadPlayer p;
    p.pad.mTriggers[0] = c.raw;
    p.pad.mTriggers[1] = c.raw;
    p.frame(0.0f, 0.0f);
    EXPECT_NEAR(p.player.mTriggerLevels[0], c.level, 1e-6f) << c.raw;
    EXPECT_NEAR(p.player.mTriggerLevels[1], c.level, 1e-6f) << c.raw;
  }
}

TEST(PlayerInput, NoPadReadsNeutral) {
  TRuvio p;
  // A facing other than 0 shows that the direction falls back to the facing instead of being left
  // at zero.
  p.mFacing = 0x1234;
  p.updateInput();
  EXPECT_EQ(p.mStickMagnitude, 0.0f);
  EXPECT_EQ(p.mStickDirection, 0x1234);
  EXPECT_EQ(p.mInputFlags, TRuvio::kInIdle);
}

TEST(PlayerInput, ButtonFlags) {
  PadPlayer p;
  p.player.mFlags = TRuvio::kFlagBackpack;
  p.pad.mActions = 0x80 | 0x400;
  p.pad.mActionsStarted = 0x80 | 0x100 | 0x400;
  p.frame(0.0f, 0.0f);
  // The whole word is compared, so an extra bit fails too. 0x100 is started but not held, and
  // kInActionHeld is not expected.
  EXPECT_EQ(p.player.mInputFlags, TRuvio::kInJump | TRuvio::kInJumpHeld | TRuvio::kInAction | TRuvio::kInActionAir |
                                      TRuvio::kInSprayHeld | TRuvio::kInSprayPressed);
  // A dash held at full speed past its start time becomes ready, and a ready dash keeps the spray
  // bits off.
  p.player.mStatus = TRuvio::kStatusWalk;
  p.player.mWaterGun.mNozzle = 5;
  p.player.mDashSpeed = 32.0f;
  // One short of the start time: the first firing frame only reaches it, and a later one must pass
  // it.
  p.player.mDashTimer = static_cast<std::int16_t>(p.player.mParams.mRuvio.mDashStartTime.get() - 1);
  // The turbo nozzle fires for the next frames (its charge is not what is tested here).
  TWaterNozzleTrigger& turbo = p.player.mWaterGun.mNozzleTurbo;
  const auto fire = [&turbo](bool on) {
    turbo.mFireState = on ? TWaterNozzleTrigger::kFiring : TWaterNozzleTrigger::kIdle;
    turbo.mFireTimer = 100;
  };
  fire(true);
  p.pad.mTriggers[1] = 200.0f;
  p.frame(0.0f, 0.0f);
  EXPECT_EQ(p.player.mFlags & TRuvio::kFlagDashReady, 0u) << "the counter only reached the start time";
  fire(false);
  p.frame(0.0f, 0.0f);
  EXPECT_EQ(p.player.mFlags & TRuvio::kFlagDashReady, 0u) << "not firing";
  // Ready at once, so the idle frame in between did not throw the count away.
  fire(true);
  p.frame(0.0f, 0.0f);
  EXPECT_NE(p.player.mFlags & TRuvio::kFlagDashReady, 0u);
  // The stick is neutral here; the 32 comes from the dash speed.
  EXPECT_EQ(p.player.mStickMagnitude, 32.0f);
  EXPECT_EQ(p.player.mInputFlags & (TRuvio::kInSprayHeld | TRuvio::kInSprayPressed), 0u);
  // Released: the speed falls by the brake factor.
  p.pad.mTriggers[1] = 0.0f;
  p.frame(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(p.player.mStickMagnitude, 32.0f * 0.8f);
  EXPECT_EQ(p.player.mFlags & TRuvio::kFlagDashReady, 0u);
}

// Directions as the history holds them, a step of 0x0B00 each frame (23 frames turn past a circle).
void fillHistory(TRuvio& p, std::int32_t step) {
  p.mStickHistoryCount = 23;
  // The cast wraps to signed 16 bits as directions do: with step 0x0B00, entry 12 is 33792 and is
  // stored as -31744.
  for (std::int32_t i = 0; i < 23; ++i) p.mStickHistory[i] = static_cast<std::int16_t>(i * step);
}

TEST(PlayerInput, SpinSenseChoosesTheCode) {
  struct Case {
    std::int32_t step;
    std::uint32_t code;
    std::int32_t kind;
  } cases[] = {{0x0B00, 0x896, 2}, {-0x0B00, 0x895, 3}};
  for (const Case& c : cases) {
    TRuvio p;
    p.mStatus = TRuvio::kStatusWalk;
    fillHistory(p, c.step);
    std::int32_t kind = 0;
    EXPECT_TRUE(p.checkSpin(&kind));
    EXPECT_EQ(kind, c.kind);
    EXPECT_TRUE(p.trySpinJump());
    EXPECT_EQ(p.mStatus, c.code) << c.step;
    EXPECT_EQ(p.mPrevStatus, TRuvio::kStatusWalk);
  }
  // Three quarters only: no spin.
  TRuvio p;
  p.mStickHistoryCount = 3;
  p.mStickHistory[0] = 0;
  p.mStickHistory[1] = 0x4000;
  p.mStickHistory[2] = static_cast<std::int16_t>(0x8000);
  std::int32_t kind = 0;
  EXPECT_FALSE(p.checkSpin(&kind));
  // Without a spin the kind is still written, as 4.
  EXPECT_EQ(kind, 4);
  EXPECT_FALSE(p.trySpinJump());
}

TEST(PlayerInput, StickTurnedAFullCircleStartsASpinAndAStopEmptiesTheHistory) {
  PadPlayer p;
  p.player.mStatus = TRuvio::kStatusWalk;
  // Steps of 1/22 circle: i = 22 is back at the start and i = 23 goes one step beyond.
  for (int i = 0; i < 24; ++i) {
    const float a = static_cast<float>(i) * 6.2831853f / 22.0f;
    p.frame(std::cos(a), std::sin(a));
  }
  EXPECT_EQ(p.player.mStickHistoryCount, 23);
  EXPECT_TRUE(p.player.trySpinJump());
  // Either sense passes; the test above ties each sense to its code.
  EXPECT_TRUE(p.player.mStatus == 0x895 || p.player.mStatus == 0x896) << std::hex << p.player.mStatus;
  p.frame(0.0f, 0.0f);
  EXPECT_EQ(p.player.mStickHistoryCount, 0);
  EXPECT_FALSE(p.player.trySpinJump());
}

// trySpinJump returns true when the history holds a spin, even if the status is refused, so a
// caller cannot take true as a status change. 0x896 is the very status this history asks for.
TEST(PlayerInput, RefusedSpinChangesNothing) {
  for (std::uint32_t from : {0x10001308u, static_cast<std::uint32_t>(TRuvio::kStatusDying), 0x896u}) {
    TRuvio p;
    p.mStatus = from;
    fillHistory(p, 0x0B00);
    EXPECT_TRUE(p.trySpinJump());
    EXPECT_EQ(p.mStatus, from);
  }
}

}  // namespace
