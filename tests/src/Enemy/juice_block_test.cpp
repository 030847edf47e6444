// A small enemy encased in a juice block over a synthetic stage: the juice colours, water that
// never encases, an empty pool, the rise with its spin and growth, the blinking before the end,
// the colour-1 block that lasts its full time, and colours 2 and 3 breaking on a wall, a rising
// floor and a roof.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Enemy/MinorEnemy.h"
#include "MapObj/Blocks.h"
#include "tests/src/Enemy/minor_enemy_stage.h"

namespace juice_block_test {

using namespace minor_test;

constexpr float kDegToRad = 3.14159265f / 180.0f;

// A floor at 0; lane A (z -2500..-1500) ends in a wall across x = -1000 facing +x; lane B
// (z -500..500) rises to a floor 350 high from x 1000; lane C (x -500..500, z 1500..2500) has a
// roof 800 high.
fx::ColFile juiceTerrain() {
  fx::ColFile t;
  fx::col_add_floor(t, 0, -3000, -3000, 3000, 3000, 0.0f);
  fx::col_add_wall_x(t, 0, -2500, -1500, -1000.0f, -100.0f, 2000.0f, true);
  fx::col_add_floor(t, 0, 1000, -500, 2000, 500, 350.0f);
  fx::col_add_ceiling(t, 0, -500, 1500, 500, 2500, 800.0f);
  return t;
}

// A small enemy of the test is only ever encased in juice.
JuiceBlock* blockOf(const TMinorEnemy& e) { return dynamic_cast<JuiceBlock*>(e.mBlock); }

bool encased(const TMinorEnemy& e) { return e.getSpine()->getCurrentNerve() == TMinorEnemyNerveBlock::get(); }

// The step of the block nerve at which it ends (the enemy is killed), -1 when it still runs after
// `limit` frames.
int framesUntilBroken(TMinorEnemy& e, int limit) {
  for (int f = 0; f < limit; ++f) {
    const int step = e.getSpine()->getStep();
    e.control();
    if (!encased(e)) return step;
  }
  return -1;
}

TEST(JuiceBlock, EachJuiceColourEncasesWithItsTint) {
  struct Case {
    std::uint8_t colour;
    std::int16_t r, g, b;
  } cases[] = {{1, 450, 220, 80}, {2, 280, 110, 340}, {3, 480, 250, 340}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.colour));
    MinorStage s(2, 0, juiceTerrain());
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    ASSERT_EQ(s.poolOf(LinkedBlock::kJuiceKind).size(), 2u);
    s.setDrop(2, c.colour);
    TestMinorManager m;
    m.params().mSLHitPointMax.set(3);
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    e.mRotation.y = 40.0f;
    EXPECT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    JuiceBlock* block = blockOf(e);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->mColour.r, c.r);
    EXPECT_EQ(block->mColour.g, c.g);
    EXPECT_EQ(block->mColour.b, c.b);
    EXPECT_EQ(block->mLink, &e);
    EXPECT_FLOAT_EQ(block->mScale.x, 0.1f);
    EXPECT_EQ(block->mScaleX, 0.0f);
    EXPECT_EQ(block->mRotation.y, 40.0f);
    EXPECT_TRUE(MinorStage::alive(*block));
    EXPECT_EQ(block->mLiveFlag & MapObjBase::hiddenLiveFlag(), 0u);
    EXPECT_EQ(e.mBlockColour, c.colour);
    EXPECT_EQ(e.mHitPoints, 3) << "no damage";
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_NO_GROUND_CHECK, 0u);
    EXPECT_EQ(e.mLiveFlag & 0x800u, 0u) << "not reusable while encased";
    EXPECT_TRUE(encased(e));
    // A second juice hit reports encased and changes nothing.
    e.mWaterHitTimer = 0;
    const std::int32_t waiting = e.getSpine()->getStackCount();
    EXPECT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    EXPECT_EQ(blockOf(e), block);
    EXPECT_EQ(e.mHitPoints, 3);
    EXPECT_EQ(s.living(LinkedBlock::kJuiceKind).size(), 1u);
    EXPECT_EQ(e.getSpine()->getStackCount(), waiting) << "no second interruption";
    EXPECT_TRUE(encased(e));
  }
}

// Plain water never encases, and juice with no free block in the pool damages and freezes as
// water does; no block is taken either way.
TEST(JuiceBlock, WaterOrAnEmptyPoolDamagesInstead) {
  struct Case {
    const char* what;
    int blocks;
    std::uint8_t colour;
  } cases[] = {{"water with blocks free", 2, 0}, {"juice 1 without blocks", 0, 1}, {"juice 3 without blocks", 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s(c.blocks, 0, juiceTerrain());
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    s.setDrop(1, c.colour);
    TestMinorManager m;
    m.params().mSLHitPointMax.set(3);
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    EXPECT_EQ(blockOf(e), nullptr);
    EXPECT_EQ(e.mHitPoints, 2);
    EXPECT_EQ(e.getSpine()->getCurrentNerve(), TMinorEnemyNerveFreeze::get());
    EXPECT_TRUE(s.living(LinkedBlock::kJuiceKind).empty());
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_HIDDEN, 0u);
  }
}

// The rise: 80 frames up to 400 (times the lift scale) along sin(s 130/80), turning 1080 degrees;
// the block grows 0.02 a frame wide (to 1.5) and 0.01 high (to 0.6).
TEST(JuiceBlock, TheBlockRisesSpinsAndGrows) {
  for (const float lift : {1.0f, 0.5f}) {
    SCOPED_TRACE(lift);
    MinorStage s(1, 0, juiceTerrain());
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    s.setDrop(1, 1);
    TestMinorManager m;
    TestMinor& e = m.make({-2000.0f, 0.0f, 0.0f});
    frames(e, 3);
    e.mRotation.y = 10.0f;
    e.mBlockLiftScale = lift;
    ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    JuiceBlock& b = *blockOf(e);
    const float base = e.mPosition.y;
    float highest = -1.0f;
    for (int step = 0; step <= 120; ++step) {
      e.control();
      ASSERT_TRUE(encased(e)) << step;
      EXPECT_EQ(e.getSpine()->getStep(), step + 1);
      const float grown = std::fmin(0.02f * static_cast<float>(step + 1), 1.5f);
      EXPECT_NEAR(b.mScale.x, grown, 1e-4f) << step;
      EXPECT_NEAR(b.mScale.z, grown, 1e-4f) << step;
      EXPECT_NEAR(b.mScale.y, std::fmin(0.01f * static_cast<float>(step + 1), 0.6f), 1e-4f) << step;
      if (step > 80) continue;
      const float rise = 400.0f * std::sin(static_cast<float>(step) * 130.0f / 80.0f * kDegToRad) * lift;
      // The sine table's steps (1/4096 of a turn) allow about 0.6 at 400.
      EXPECT_NEAR(b.mPosition.y, base + rise, 1.0f * lift) << step;
      EXPECT_NEAR(b.mRotation.y, 10.0f + static_cast<float>(step) * 1080.0f / 80.0f, 1e-3f) << step;
      highest = std::fmax(highest, b.mPosition.y - base);
    }
    EXPECT_NEAR(highest, 400.0f * lift, 0.5f);
    EXPECT_NEAR(b.mRotation.y, 10.0f + 1080.0f, 1e-3f) << "the spin ends with the rise";
  }
}

// A colour-1 block floats in place for the whole 2500 frames, blinking from step 2301 (hidden
// while step mod 20 < 10), and breaks after them: the enemy dies where the block was.
TEST(JuiceBlock, AColourOneBlockLastsItsTimeAndBlinksAtTheEnd) {
  MinorStage s(1, 0, juiceTerrain());
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  s.setDrop(1, 1);
  TestMinorManager m;
  TestMinor& e = m.make({-2000.0f, 0.0f, 0.0f});
  frames(e, 3);
  ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
  JuiceBlock* block = blockOf(e);
  ASSERT_NE(block, nullptr);
  int firstHidden = -1;
  for (int step = 0; step <= 2500; ++step) {
    e.control();
    ASSERT_TRUE(encased(e)) << "broke early at step " << step;
    const bool hidden = (block->mLiveFlag & MapObjBase::hiddenLiveFlag()) != 0;
    if (hidden && firstHidden < 0) firstHidden = step;
    if (step > 2300) { EXPECT_EQ(hidden, step % 20 < 10) << step; }
  }
  EXPECT_EQ(firstHidden, 2301);
  const Vec at = block->mPosition;
  e.control();
  EXPECT_FALSE(encased(e));
  EXPECT_EQ(blockOf(e), nullptr);
  EXPECT_FALSE(MinorStage::alive(*block)) << "the block breaks";
  EXPECT_TRUE(e.getSpine()->getStackCount() > 0);
  EXPECT_EQ(e.mPosition.x, at.x);
  EXPECT_EQ(e.mPosition.y, at.y);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u) << "killed: the die nerve runs next";
}

// Colour 2 moves along the enemy's facing and breaks on a wall (within 20 body radii) or on
// ground ahead that lies above it; colour 3 rises and breaks on passing a roof. In the open they
// last their time. The break steps follow from 2 units a frame after the settle at step 400.
TEST(JuiceBlock, ColoursTwoAndThreeBreakOnWallsRoofsAndRisingGround) {
  struct Case {
    const char* what;
    std::uint8_t colour;
    Vec at;
    float yaw;
    int earliest, latest;  // the block nerve's last step (2501: it lasted its time)
  } cases[] = {
      // 700 from the wall: 600 (20 body radii of 30) from it 50 frames after 400.
      {"colour 2 into a wall", 2, {-300.0f, 0.0f, -2000.0f}, 270.0f, 450, 450},
      // The floor of 350 begins 700 ahead; the probe 300 ahead reaches its edge after 200 frames.
      {"colour 2 toward a rising floor", 2, {300.0f, 0.0f, 0.0f}, 90.0f, 600, 600},
      {"colour 2 in the open", 2, {-2000.0f, 0.0f, 2000.0f}, 180.0f, 2501, 2501},
      // The top (block + 120) starts near 426 and, rising 2 a frame with the bob, passes the roof
      // of 800 some 190 frames after 400.
      {"colour 3 under a roof", 3, {0.0f, 0.0f, 2000.0f}, 0.0f, 585, 595},
      {"colour 3 in the open", 3, {-2000.0f, 0.0f, 0.0f}, 0.0f, 2501, 2501},
      {"colour 1 under the roof", 1, {0.0f, 0.0f, 2000.0f}, 0.0f, 2501, 2501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s(1, 0, juiceTerrain());
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    s.setDrop(1, c.colour);
    TestMinorManager m;
    TestMinor& e = m.make(c.at);
    frames(e, 3);
    e.mRotation.y = c.yaw;
    ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), 15));
    JuiceBlock* block = blockOf(e);
    ASSERT_NE(block, nullptr);
    const int broken = framesUntilBroken(e, 2600);
    EXPECT_GE(broken, c.earliest);
    EXPECT_LE(broken, c.latest);
    EXPECT_FALSE(MinorStage::alive(*block));
    EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u);
  }
}

}  // namespace juice_block_test
