// The damage reaction: the knock-back table, the voices, death on land and under water, dirt,
// invincibility, and KVR_PORT_GODMODE (this source also runs in a program that sets it).
#include <gtest/gtest.h>

#include <cstdlib>

#include "Player/RuvioEffect.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/src/Player/player_env_stage.h"
#include "tests/src/Player/player_sounds.h"

namespace {

// The engine heap of the program (also for the environment and goop tests beside these).
KVR_TEST_ROOT_HEAP();

using namespace env_test;

bool godMode() { return std::getenv("KVR_PORT_GODMODE") != nullptr; }

// A player on the floor at the origin facing +z, hit by an attacker at `from`.
struct Hit {
  EnvStage stage{[](fx::ColFile& f) { flatFloor(f); }};
  HitActor attacker{"attacker"};
  Hit() { stage.standAt({0.0f, 0.0f, 0.0f}); }
  EnvPlayer& p() { return stage.player; }
  void take(Vec from, std::uint8_t damage, std::uint8_t type, float dirty = 0.0f) {
    attacker.mPosition = from;
    p().receiveDamage(&attacker, damage, type, 0, 16.0f, 0, dirty, 60);
  }
};

TEST(PlayerDamage, KnockBackTable) {
  const Vec front{0.0f, 0.0f, 100.0f}, behind{0.0f, 0.0f, -100.0f};
  struct Case {
    bool airborne;
    bool fromBehind;
    std::uint8_t type;
    std::uint32_t status;
  } cases[] = {
      {false, false, 0, 0x20464}, {false, false, 1, 0x20462}, {false, false, 2, 0x20460},
      {true, false, 0, 0x208B0},  {true, false, 1, 0x208B0},  {true, false, 2, 0x208B3},
      {false, true, 0, 0x20465},  {false, true, 1, 0x20463},  {false, true, 2, 0x20461},
      {true, true, 0, 0x208B1},   {true, true, 1, 0x208B1},   {true, true, 2, 0x208B2},
  };
  for (const Case& c : cases) {
    Hit h;
    h.p().mStatus = c.airborne ? 0x0880u : TRuvio::kStatusWait;
    h.take(c.fromBehind ? behind : front, 1, c.type);
    EXPECT_EQ(h.p().mStatus, c.status) << c.airborne << c.fromBehind << int(c.type);
    // Thrown away from the attacker: from the front the speed turns round, from behind the facing.
    EXPECT_EQ(h.p().mForwardSpeed, c.fromBehind ? 16.0f : -16.0f) << c.airborne << c.fromBehind << int(c.type);
    EXPECT_EQ(h.p().mFacing, 0) << c.airborne << c.fromBehind << int(c.type);
    EXPECT_EQ(h.p().mDamageFlash, 60);
    // The effects' point lies 50 towards the attacker.
    EXPECT_EQ(h.p().mHitEffectPoint.z, c.fromBehind ? -50.0f : 50.0f);
  }
}

TEST(PlayerDamage, VoiceByDamageAndType) {
  struct Case {
    std::uint8_t damage, type;
    std::uint32_t voice;
  } cases[] = {{1, 0, 30779}, {1, 1, 30771}, {1, 2, 30771}, {2, 0, 30768}, {3, 3, 30768}};
  for (const Case& c : cases) {
    Hit h;
    h.take({0.0f, 0.0f, 100.0f}, c.damage, c.type);
    EXPECT_EQ(player_sounds::Voices(), 1u) << int(c.damage) << int(c.type);
    EXPECT_EQ(player_sounds::Voices(c.voice), 1u) << int(c.damage) << int(c.type);
    EXPECT_EQ(h.p().mHealth, godMode() ? 8 : 8 - c.damage);
  }
}

TEST(PlayerDamage, TypeThreeHurtsWithoutKnockBack) {
  Hit h;
  h.p().mForwardSpeed = 3.0f;
  h.p().mHitEffectPoint = {7.0f, 7.0f, 7.0f};
  h.take({0.0f, 0.0f, -100.0f}, 1, 3, 25.0f);
  EXPECT_EQ(h.p().mStatus, TRuvio::kStatusWait);
  EXPECT_EQ(h.p().mFacing, 0);
  EXPECT_EQ(h.p().mForwardSpeed, 3.0f);
  EXPECT_EQ(h.p().mHitEffectPoint.x, 7.0f);  // no effects placed
  EXPECT_EQ(h.p().mHealth, godMode() ? 8 : 7);
  EXPECT_EQ(h.p().mDirtiness, 25.0f);
  EXPECT_EQ(h.p().mDamageFlash, 60);
}

TEST(PlayerDamage, HealthOneDamageThreeDiesOnLand) {
  Hit h;
  h.p().mHealth = 1;
  h.take({0.0f, 0.0f, 100.0f}, 3, 0);
  if (godMode()) {
    // Spared on land: health and status stay those of the knock-back.
    EXPECT_EQ(h.p().mHealth, 1);
    EXPECT_EQ(h.p().mStatus, 0x20464u);
    return;
  }
  EXPECT_EQ(h.p().mHealth, 0);
  EXPECT_NE(h.p().mFlags & TRuvio::kFlagDead, 0u);
  EXPECT_EQ(h.p().mStatus, TRuvio::kStatusDownOnLand);
  EXPECT_EQ(player_sounds::Sounds(18444), 1u);
  EXPECT_EQ(player_sounds::Voices(), 0u);  // dead: no pain voice
  // A second death changes nothing.
  h.p().kill();
  EXPECT_EQ(player_sounds::Sounds(18444), 1u);
}

// Under water, deeper than the breath depth: the air pays for the damage (also in god mode).
TEST(PlayerDamage, UnderWaterTheAirFallsAndDrowns) {
  struct Case {
    float air;
    std::uint8_t damage;
    float airAfter;
    std::uint32_t status;
    std::int32_t health;
  } cases[] = {{5.5f, 2, 3.5f, 0x24D7, 8}, {2.5f, 2, 0.5f, TRuvio::kStatusDrowned, 0}};
  for (const Case& c : cases) {
    Hit h;
    h.p().mStatus = 0x24D7;  // swimming
    h.p().mFlags |= TRuvio::kFlagInWater;
    h.p().mWaterHeight = 300.0f;
    h.p().mAir = c.air;
    h.take({0.0f, 0.0f, 100.0f}, c.damage, 0);
    EXPECT_EQ(h.p().mAir, c.airAfter) << c.air;
    EXPECT_EQ(h.p().mHealth, c.health) << c.air;
    EXPECT_EQ(h.p().mStatus, c.status) << c.air;
    EXPECT_EQ(playerEffectRequests(268), 10u) << c.air << ": ten air bubbles";
  }
}

TEST(PlayerDamage, DirtIsClampedBothWays) {
  struct Case {
    float before, dirty, after;
  } cases[] = {{190.0f, 25.0f, 200.0f}, {10.0f, -50.0f, 0.0f}, {10.0f, 5.0f, 15.0f}};
  for (const Case& c : cases) {
    Hit h;
    h.p().mDirtiness = c.before;
    h.take({0.0f, 0.0f, 100.0f}, 1, 3, c.dirty);
    EXPECT_EQ(h.p().mDirtiness, c.after) << c.before << " " << c.dirty;
  }
}

TEST(PlayerDamage, RefusedWhileInvincibleDeadOrBusy) {
  struct Case {
    const char* what;
    void (*set)(EnvPlayer&);
  } cases[] = {
      {"invincible", [](EnvPlayer& p) { p.mDamageFlash = 1; }},
      {"dead", [](EnvPlayer& p) { p.mFlags |= TRuvio::kFlagDead; }},
      {"no health", [](EnvPlayer& p) { p.mHealth = 0; }},
      {"not interruptible", [](EnvPlayer& p) { p.mStatus = TRuvio::kStatusTalk; }},
      {"in a demo", [](EnvPlayer& p) { p.mode = 3; }},
  };
  for (const Case& c : cases) {
    Hit h;
    c.set(h.p());
    const std::int32_t health = h.p().mHealth;
    const std::uint32_t status = h.p().mStatus;
    h.take({0.0f, 0.0f, 100.0f}, 2, 0, 30.0f);
    EXPECT_EQ(h.p().mHealth, health) << c.what;
    EXPECT_EQ(h.p().mStatus, status) << c.what;
    EXPECT_EQ(h.p().mDirtiness, 0.0f) << c.what;
    EXPECT_EQ(player_sounds::Voices(), 0u) << c.what;
  }
}

TEST(PlayerDamage, HealingStopsAtTheMaximumAndSoundsOnlyBelowIt) {
  Hit h;
  h.p().mHealth = 6;
  h.p().addHealth(1);
  EXPECT_EQ(h.p().mHealth, 7);
  EXPECT_EQ(player_sounds::Sounds(18433), 1u);
  h.p().addHealth(5);
  EXPECT_EQ(h.p().mHealth, 8);
  EXPECT_EQ(player_sounds::Sounds(18433), 1u);
}

}  // namespace
