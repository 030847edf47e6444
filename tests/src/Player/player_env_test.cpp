// The player's checks around the status loop on synthetic collision: damaging floors, illegal
// ground, a turning platform, leaving water and the air with the diving helmet.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Strategic/MathHelpers.h"
#include "tests/src/Player/player_env_stage.h"
#include "tests/src/Player/player_sounds.h"

namespace {

// The engine heap: registered by the damage tests' source, which every program of these has.
using namespace env_test;

// The map-damage files' defaults: 1 health, knock-back type 1, 300 frames of invincibility.
TEST(PlayerEnv, DamagingGroundHurtsOncePerFlash) {
  struct Case {
    const char* what;
    std::uint16_t kind;
    float y;  // where the player stands above the floor
    std::vector<std::int32_t> healthAt;  // after frames 1, 300, 301, 600, 601
  } cases[] = {
      {"kind 11", 11, 0.0f, {7, 7, 6, 6, 5}},
      {"kind 0x800B", 0x800B, 0.0f, {7, 7, 6, 6, 5}},
      {"kind 11, 5 above it", 11, 5.0f, {8, 8, 8, 8, 8}},
      {"plain ground", 0, 0.0f, {8, 8, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    EnvStage s([&](fx::ColFile& f) { flatFloor(f, c.kind); });
    s.standAt({0.0f, c.y, 0.0f});
    std::vector<std::int32_t> seen;
    s.frames(601, [&](std::int32_t i) {
      if (i == 1 || i == 300 || i == 301 || i == 600 || i == 601) seen.push_back(s.player.mHealth);
    });
    EXPECT_EQ(seen, c.healthAt) << c.what;
    if (c.healthAt[0] == 7) {
      // Hit from the source one unit ahead: thrown back, on the ground, type 1.
      EXPECT_EQ(s.player.mStatus, 0x20462u) << c.what;
      EXPECT_EQ(s.player.mForwardSpeed, -16.0f) << c.what;
      EXPECT_EQ(s.player.mFacing, 0) << c.what;
    }
  }
}

TEST(PlayerEnv, IllegalGroundCostsAllHealthAfter120Frames) {
  EnvStage s([](fx::ColFile& f) { flatFloor(f, 0x600); });
  s.standAt({0.0f, 0.0f, 0.0f});
  s.frames(120);
  EXPECT_EQ(s.player.mHealth, 8);
  EXPECT_EQ(s.player.mIllegalPlaneCounter, 480);
  s.frames(1);
  EXPECT_EQ(s.player.mHealth, 0);
  EXPECT_NE(s.player.mFlags & TRuvio::kFlagDead, 0u);
  EXPECT_EQ(s.player.mStatus, TRuvio::kStatusDownOnLand);

  // Back on legal ground the counter runs down by one a frame.
  EnvStage back([](fx::ColFile& f) { flatFloor(f, 0x600); });
  back.standAt({0.0f, 0.0f, 0.0f});
  back.frames(10);
  EXPECT_EQ(back.player.mIllegalPlaneCounter, 40);
  back.player.mPosition.y = 50.0f;  // in the air: not on the ground
  back.frames(3);
  EXPECT_EQ(back.player.mIllegalPlaneCounter, 37);
}

TEST(PlayerEnv, TurningPlatformCarriesTheSameFrameAndAJumpDropsIt) {
  TLiveActor lift("lift");
  // The platform's triangles move with it every frame (the map empties its per-frame lists).
  TDynamicCollisionBody deck;
  std::vector<std::uint8_t> deckFile;
  EnvStage s([](fx::ColFile&) {});
  {
    fx::ColFile col;
    fx::col_add_floor(col, 0, -500, -500, 500, 500, 0.0f);
    deckFile = fx::col_file(col);
    deck.initFromData(deckFile.data(), static_cast<std::uint32_t>(deckFile.size()), "deck.col", 0, &lift);
    deck.enter();
  }
  const auto placeLift = [&](float yawDegrees) {
    lift.mRotation.y = yawDegrees;
    Mtx m;
    makeActorSRTMtx(lift, m);
    s.map.mGrid.clearFrameLists();
    deck.setMatrix(m);
  };
  placeLift(0.0f);
  s.standAt({100.0f, 0.0f, 0.0f});
  s.frames(1);
  ASSERT_EQ(s.player.mRiddenActor, &lift);
  // Turned 10 degrees: (100, 0, 0) goes to (100 cos a, 0, -100 sin a), the facing turns with it.
  // The tables have 4096 steps a turn: 10 degrees is angle 1820, step 113, a = 113 / 4096 turns
  // (sin 0.172476, cos 0.985013).
  placeLift(10.0f);
  s.frames(1);
  EXPECT_NEAR(s.player.mPosition.x, 98.5013f, 0.01f);
  EXPECT_NEAR(s.player.mPosition.z, -17.2476f, 0.01f);
  EXPECT_NEAR(s.player.mPosition.y, 0.0f, 0.01f);
  EXPECT_EQ(s.player.mFacing, 1820);  // 10 x 32768 / 180, truncated

  // Jumping (the airborne bit) drops the link: the next turn leaves the player where it was.
  s.player.mStatus = 0x02000880;
  const Vec before = s.player.mPosition;
  placeLift(20.0f);
  s.frames(1);
  EXPECT_EQ(s.player.mRiddenActor, nullptr);
  EXPECT_EQ(s.player.mPosition.x, before.x);
  EXPECT_EQ(s.player.mPosition.z, before.z);
}

// Water 50 deep over the floor for x < 0; the player walks out of it at x = 10.
TEST(PlayerEnv, LeavingWater50DeepSoundsAndShedsDropsEvery8thFrameFor120Frames) {
  EnvStage s([](fx::ColFile& f) {
    flatFloor(f);
    fx::col_add_floor(f, 0x100, -1500, -1500, 0, 1500, 50.0f);
  });
  s.standAt({-10.0f, 0.0f, 0.0f});
  s.player.mFlags |= TRuvio::kFlagInWater;
  s.player.mWaterHeight = 50.0f;
  s.frames(1);
  ASSERT_TRUE(s.player.isInWater());
  EXPECT_EQ(player_sounds::Sounds(), 0u);
  std::vector<std::int32_t> dropFrames;
  // Walking out (the standing wait's bit 0x200 keeps drops back).
  s.player.handler = [](EnvPlayer& p) {
    p.mPosition.x = 10.0f;
    p.mStatus = TRuvio::kStatusWalk;
  };
  s.frames(130, [&](std::int32_t i) {
    const std::size_t n = standin::countPlayerCalls("emitWetDrops");
    if (n > dropFrames.size()) dropFrames.push_back(i);
  });
  EXPECT_FALSE(s.player.isInWater());
  EXPECT_EQ(player_sounds::Sounds(0x181D), 1u);
  EXPECT_EQ(player_sounds::Sounds(), 1u);
  // The timer starts at 120 on the frame out; a drop leaves on every count that is a multiple of 8.
  std::vector<std::int32_t> expected;
  for (std::int32_t t = 112; t >= 0; t -= 8) expected.push_back(120 - t);
  EXPECT_EQ(dropFrames, expected);
  EXPECT_EQ(s.player.mWetDropTimer, 0);
}

TEST(PlayerEnv, WaterEntrySoundsByDepth) {
  struct Case {
    float surface;
    std::uint32_t enter, leave;
  } cases[] = {{20.0f, 0x1938, 0x1939}, {50.0f, 0x1805, 0x181D}, {90.0f, 0x1806, 0x181E}};
  for (const Case& c : cases) {
    EnvStage s([&](fx::ColFile& f) {
      flatFloor(f);
      fx::col_add_floor(f, 0x100, -1500, -1500, 0, 1500, c.surface);
    });
    s.standAt({10.0f, 0.0f, 0.0f});
    // A step into the water: the surface is found from its own height downward once the player
    // stands below it, here by falling in from above.
    s.player.mPosition = {-10.0f, c.surface, 0.0f};
    s.player.handler = [](EnvPlayer& p) { p.mPosition.y = 0.0f; };
    s.frames(1);
    EXPECT_TRUE(s.player.isInWater()) << c.surface;
    EXPECT_EQ(player_sounds::Sounds(c.enter), 1u) << c.surface;
    s.player.handler = [](EnvPlayer& p) { p.mPosition.x = 10.0f; };
    s.frames(1);
    EXPECT_EQ(player_sounds::Sounds(c.leave), 1u) << c.surface;
  }
}

TEST(PlayerEnv, AirRunsDownWithTheHelmetOnLandAndRefillsWithout) {
  struct Case {
    const char* what;
    bool helmet;
    float air;
    std::int32_t frames;
    float expected;
    std::int16_t flash;  // after the frames
  } cases[] = {
      {"helmet, 100 frames", true, 5.5f, 100, 5.5f - 100 * 0.001f, 0},
      {"helmet, the integer part drops", true, 5.0005f, 1, 4.9995f, 49},
      {"no helmet: refills by 0.03", false, 5.0f, 10, 5.3f, 0},
      {"no helmet: at most the maximum", false, 8.99f, 10, 8.99999f, 0},
  };
  for (const Case& c : cases) {
    EnvStage s([](fx::ColFile& f) { flatFloor(f); });
    s.standAt({0.0f, 0.0f, 0.0f});
    if (c.helmet) s.player.mFlags |= TRuvio::kFlagHelmet;
    s.player.mAir = c.air;
    s.frames(c.frames);
    EXPECT_NEAR(s.player.mAir, c.expected, 0.0002f) << c.what;
    EXPECT_EQ(s.player.mDamageFlash, c.flash) << c.what;
    EXPECT_EQ(s.player.mHealth, 8) << c.what;
  }
  // Down below 1 the player drowns on land too.
  EnvStage s([](fx::ColFile& f) { flatFloor(f); });
  s.standAt({0.0f, 0.0f, 0.0f});
  s.player.mFlags |= TRuvio::kFlagHelmet;
  s.player.mAir = 1.0005f;
  s.frames(1);
  EXPECT_EQ(s.player.mAir, 0.0f);
  EXPECT_NE(s.player.mFlags & TRuvio::kFlagDead, 0u);
}

TEST(PlayerEnv, DeathPitEndsTheAreaCheckBeforeTheExit) {
  struct Case {
    const char* what;
    bool pit;  // a pit floor at -90, just above a player standing on the exit floor at -100
    bool dead;
  } cases[] = {{"pit over the exit", true, true}, {"the exit alone", false, false}};
  for (const Case& c : cases) {
    EnvStage s([&](fx::ColFile& f) {
      fx::col_add_floor(f, 0x300, -1500, -1500, 1500, 1500, -100.0f);
      if (c.pit) fx::col_add_floor(f, 0x800, -1500, -1500, 1500, 1500, -90.0f);
    });
    s.standAt({0.0f, -100.0f, 0.0f});
    s.player.mVelocity.y = -20.0f;  // the pit is probed from 20 above
    s.frames(1);
    EXPECT_EQ(s.player.mHealth, c.dead ? 0 : 8) << c.what;
    EXPECT_EQ((s.player.mFlags & TRuvio::kFlagDead) != 0, c.dead) << c.what;
    EXPECT_EQ(s.player.mStatus, c.dead ? 0x208B9u : TRuvio::kStatusWait) << c.what;
    // The exit hides the body and the head marker; the pit never got that far.
    EXPECT_EQ(s.player.mDisplayFlags & 0x402, c.dead ? 0x402u : 0u) << c.what;
  }
}

// Two walls 8 to either side facing each other: a crusher's close in on the player and kill it.
TEST(PlayerEnv, ClosingCrusherWallsKill) {
  struct Case {
    std::uint32_t ownerKind;
    std::int32_t health;
  } cases[] = {{0x400002BD, 0}, {0x400002BC, 8}};
  for (const Case& c : cases) {
    TLiveActor crusher("crusher");
    crusher.mActorKind = c.ownerKind;
    EnvStage s(
        [](fx::ColFile& f) {
          flatFloor(f);
          fx::col_add_wall_x(f, 0, -500, 500, 8.0f, -100, 500, false);
          fx::col_add_wall_x(f, 0, -500, 500, -8.0f, -100, 500, true);
        },
        &crusher);
    s.standAt({0.0f, 0.0f, 0.0f});
    s.frames(1);
    EXPECT_EQ(s.player.mHealth, c.health) << std::hex << c.ownerKind;
    EXPECT_EQ(s.player.mStatus, c.health == 0 ? static_cast<std::uint32_t>(TRuvio::kStatusDownOnLand) : static_cast<std::uint32_t>(TRuvio::kStatusWait))
        << std::hex << c.ownerKind;
  }
}

}  // namespace
