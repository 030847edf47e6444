// Goop under the player's feet through the map's goop layers: how much of it must lie around the
// feet, sinking with its damage, blocking goop, the poison round and burning goop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Map/Pollution.h"
#include "System/Application.h"
#include "tests/src/Player/player_env_stage.h"
#include "tests/src/Player/player_sounds.h"
#include "tools/fixtures/map/goop_writer.h"

namespace {

using namespace env_test;

// One floor layer of goop kind `kind` over (0, 0) to (256, 256) in 32-unit cells at height 0,
// polluted on the cells given (column, row); the player stands at (128, 0, 128), cell (4, 4).
struct GoopStage {
  std::vector<std::uint8_t> table;
  std::unique_ptr<TPollution> goop;
  EnvStage stage{[](fx::ColFile& f) { flatFloor(f); }};

  GoopStage(std::uint16_t kind, const std::vector<std::pair<int, int>>& cells) {
    fx::GoopLayer layer;
    layer.kind = kind;
    layer.cellSize = 32.0f;
    layer.maxU = layer.maxV = 256.0f;
    layer.log2Width = layer.log2Height = 3;
    table = fx::goop_table({layer});
    gApplication.mCurArea = 2;
    ::testing::internal::CaptureStdout();
    goop = std::make_unique<TPollution>("goop");
    const bool loaded = goop->loadTable(table.data(), static_cast<std::uint32_t>(table.size()));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded);
    TPollutionLayer* l = goop->layer(0);
    for (const auto& [column, row] : cells) {
      const auto c = static_cast<std::uint32_t>(column), r = static_cast<std::uint32_t>(row);
      l->mTexels[goopTexelIndex(c, r, l->mMask.mLog2Width)] = 255;
    }
    stage.standAt({128.0f, 0.0f, 128.0f});
  }
  EnvPlayer& player() { return stage.player; }
};

std::vector<std::pair<int, int>> square3x3() {
  std::vector<std::pair<int, int>> cells;
  for (int c = 3; c <= 5; ++c)
    for (int r = 3; r <= 5; ++r) cells.emplace_back(c, r);
  return cells;
}

TEST(PlayerGoop, CoverCountsOnlyWhereTheKindAsks) {
  const std::vector<std::pair<int, int>> centre{{4, 4}};
  const std::vector<std::pair<int, int>> cross{{4, 4}, {3, 4}, {5, 4}, {4, 3}, {4, 5}};
  const std::vector<std::pair<int, int>> partial{{4, 4}, {5, 4}, {4, 5}};
  struct Case {
    const char* what;
    std::uint16_t kind;
    std::vector<std::pair<int, int>> cells;
    bool onGoop;
  } cases[] = {
      {"sinking goop, 3 of the 5 points", 0, partial, false},
      {"sinking goop, all 5 points", 0, cross, true},
      {"slippery goop, the 5 points only", 2, cross, false},
      {"slippery goop, the 3 x 3 grid", 2, square3x3(), true},
      {"electric goop, the centre alone", 4, centre, true},
      {"kind 8 never counts", 8, square3x3(), false},
  };
  for (const Case& c : cases) {
    GoopStage g(c.kind, c.cells);
    g.player().mSinkAmount = 5.0f;
    g.stage.frames(1);
    EXPECT_EQ(g.player().mGoopKind, c.kind) << c.what;
    EXPECT_EQ((g.player().mFlags & TRuvio::kFlagOnGoop) != 0, c.onGoop) << c.what;
    if (c.kind == 0) {
      EXPECT_EQ(g.player().mSinkAmount, c.onGoop ? 6.0f : 0.0f) << c.what;
    }
  }
}

TEST(PlayerGoop, SinkingStopsAt60WithOneDamagePer240DirectorFrames) {
  GoopStage g(0, square3x3());
  float deepest = 0.0f;
  std::vector<std::uint32_t> hurtAt;
  std::int32_t health = g.player().mHealth;
  g.stage.frames(1000, [&](std::int32_t) {
    deepest = std::max(deepest, g.player().mSinkAmount);
    if (g.player().mHealth != health) {
      hurtAt.push_back(g.player().frame);
      health = g.player().mHealth;
    }
  });
  EXPECT_EQ(deepest, 60.0f);
  EXPECT_EQ(g.player().mSinkAmount, 60.0f);
  EXPECT_EQ(hurtAt, (std::vector<std::uint32_t>{240, 480, 720, 960}));
  EXPECT_EQ(g.player().mHealth, 4);
  // Hurt without knock-back: the player stays in its status.
  EXPECT_EQ(g.player().mStatus, TRuvio::kStatusWait);
  EXPECT_EQ(player_sounds::Voices(30779), 0u);
}

TEST(PlayerGoop, BlockingGoopPutsBackTheLastXAndZ) {
  struct Case {
    std::uint16_t kind;
    bool blocked;
  } cases[] = {{3, true}, {6, false}};
  for (const Case& c : cases) {
    GoopStage g(c.kind, square3x3());
    g.player().handler = [](EnvPlayer& p) { p.mPosition = {p.mPosition.x + 6.0f, 0.0f, p.mPosition.z + 4.0f}; };
    g.stage.frames(1);
    EXPECT_EQ(g.player().mPosition.x, c.blocked ? 128.0f : 134.0f) << c.kind;
    EXPECT_EQ(g.player().mPosition.z, c.blocked ? 128.0f : 132.0f) << c.kind;
  }
}

TEST(PlayerGoop, PoisonHurtsOncePer840Frames) {
  GoopStage g(2, square3x3());
  std::vector<std::uint32_t> hurtAt;
  std::int32_t health = g.player().mHealth;
  g.stage.frames(2000, [&](std::int32_t) {
    if (g.player().mHealth != health) {
      hurtAt.push_back(g.player().frame);
      health = g.player().mHealth;
    }
  });
  // The round of 600 + 240 frames hurts 600 frames before it restarts.
  EXPECT_EQ(hurtAt, (std::vector<std::uint32_t>{240, 1080, 1920}));
  // Running on it: the run's brake and dirt time.
  EXPECT_EQ(g.player().mStatus, 0x4045Cu);
  EXPECT_EQ(g.player().mSlipBrake, 0.98f);
  EXPECT_EQ(g.player().mDirtTimer, 600);
}

TEST(PlayerGoop, FireFlipsTheVerticalSpeedAndKeepsTheForwardSpeed) {
  GoopStage g(1, square3x3());
  g.player().mVelocity.y = -5.0f;
  g.player().mForwardSpeed = 7.0f;
  g.stage.frames(1);
  // The speeds kept through the damage go into the burnt jump's start, which sets its own from the
  // argument of the status left (0): mFireDownForce up, -mFireBackVelocity forward.
  EXPECT_EQ(g.player().mVelocity.y, 80.0f);
  EXPECT_EQ(g.player().mForwardSpeed, -1.0f);
  EXPECT_EQ(g.player().mStatus, 0x208B7u);
  EXPECT_EQ(g.player().mStatusArg, 1u);
  EXPECT_EQ(g.player().mHealth, 7);
  // The fire's own invincibility (the timers counted down before the goop was looked at).
  EXPECT_EQ(g.player().mDamageFlash, 150);
  EXPECT_EQ(player_sounds::Sounds(0x1813), 1u);
}

TEST(PlayerGoop, DirtRisesRunningOnGoopAndWashesOffInWater) {
  GoopStage g(6, square3x3());
  g.player().handler = [](EnvPlayer& p) { p.mStatus = TRuvio::kStatusWalk; };
  g.stage.frames(10);
  EXPECT_NEAR(g.player().mDirtiness, 1.0f, 1e-5f);  // 0.1 a frame
  g.player().mDirtiness = 199.95f;
  g.stage.frames(1);
  EXPECT_EQ(g.player().mDirtiness, 200.0f);  // held at the maximum
  g.player().mFlags |= TRuvio::kFlagInWater;
  g.player().mDirtiness = 0.3f;
  g.player().updateDirtiness();
  EXPECT_EQ(g.player().mDirtiness, 0.0f);  // 0.5 off, never below 0
}

}  // namespace
