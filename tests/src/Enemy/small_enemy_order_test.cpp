// Small enemies taken through odd orders of events over the synthetic stage: a juice block that
// outlives its enemy, a block killed by someone else and handed to another enemy, a juice hit on
// a removed enemy, a holder that lets go without a word, an enemy taken while dying, and two
// kills in one frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "Enemy/MinorEnemy.h"
#include "MapObj/Blocks.h"
#include "MapObj/Coin.h"
#include "Strategic/liveactor/LiveActor.h"
#include "tests/src/Enemy/minor_enemy_stage.h"

namespace small_enemy_order_test {

using namespace minor_test;

constexpr std::uint32_t kMsgStomp = 1;
constexpr std::uint32_t kMsgTake = 4;
constexpr std::uint32_t kMsgPutDown = 6;
constexpr std::uint32_t kMsgRemove = 13;
constexpr std::uint32_t kMsgWater = 15;

bool encased(const TMinorEnemy& e) { return e.getSpine()->getCurrentNerve() == TMinorEnemyNerveBlock::get(); }

bool hitTested(const HitActor& a) { return (a.mHitFlags & HitActor::kHitNoCheck) == 0; }

// A live actor that can hold things and does nothing else.
struct Holder : TLiveActor {
  Holder() : TLiveActor("holder") {}
};

// An enemy removed while encased (or removed and then sprayed in the same frame) is encased
// again, in a block of its own, once it is back in play; a removed enemy takes no block.
TEST(SmallEnemyOrder, AnEnemyBackInPlayIsEncasedAgain) {
  struct Case {
    const char* what;
    bool encasedFirst;
  } cases[] = {{"removed while encased", true}, {"removed, then sprayed in that frame", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MinorStage s(2, 0);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    s.setDrop(1, 1);
    TestMinorManager m;
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    if (c.encasedFirst) {
      ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), kMsgWater));
      ASSERT_TRUE(encased(e));
    }
    EXPECT_FALSE(e.receiveMessage(nullptr, kMsgRemove));
    ASSERT_FALSE(MinorStage::alive(e));
    e.mWaterHitTimer = 0;
    e.receiveMessage(MinorStage::drop(), kMsgWater);
    if (!c.encasedFirst) {
      EXPECT_TRUE(s.living(LinkedBlock::kJuiceKind).empty()) << "no block for a removed enemy";
    }
    // The blocks' frame: a block whose enemy is gone goes too.
    for (MapObjBase* b : s.poolOf(LinkedBlock::kJuiceKind)) b->control();
    EXPECT_TRUE(s.living(LinkedBlock::kJuiceKind).empty());

    e.generateAt({0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(MinorStage::alive(e));
    frames(e, 2);
    EXPECT_EQ(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u) << "not killed by the block it had before";
    EXPECT_NE(e.getSpine()->getCurrentNerve(), TMinorEnemyNerveDie::get());
    EXPECT_EQ(e.defeats, 0);
    e.mWaterHitTimer = 0;
    EXPECT_TRUE(e.receiveMessage(MinorStage::drop(), kMsgWater));
    EXPECT_TRUE(encased(e)) << "the juice hit on the enemy back in play encases it";
    ASSERT_NE(e.mBlock, nullptr);
    EXPECT_TRUE(MinorStage::alive(*e.mBlock));
    EXPECT_EQ(e.mBlock->mLink, &e);
    EXPECT_EQ(s.living(LinkedBlock::kJuiceKind).size(), 1u);
  }
}

// A block killed by someone else is free in the pool at once; when another enemy is encased in it
// before the first enemy's frame, the first breaks out and leaves the block to the second.
TEST(SmallEnemyOrder, ABlockTakenOverByAnotherEnemyIsLeftToIt) {
  MinorStage s(1, 0);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  s.setDrop(1, 1);
  TestMinorManager m;
  TestMinor& a = m.make({0.0f, 0.0f, 0.0f});
  TestMinor& b = m.make({600.0f, 0.0f, 600.0f});
  ASSERT_TRUE(a.receiveMessage(MinorStage::drop(), kMsgWater));
  LinkedBlock* block = a.mBlock;
  ASSERT_NE(block, nullptr);
  frames(a, 5);
  block->kill();
  ASSERT_TRUE(b.receiveMessage(MinorStage::drop(), kMsgWater));
  ASSERT_EQ(b.mBlock, block) << "the one block of the pool";
  ASSERT_EQ(block->mLink, &b);
  const Vec at = block->mPosition;
  frames(a, 1);
  EXPECT_FALSE(encased(a)) << "its block was broken";
  EXPECT_NE(a.mLiveFlag & TLiveActor::LIVE_KILLED, 0u) << "the break kills the enemy";
  EXPECT_EQ(a.mBlock, nullptr);
  EXPECT_TRUE(MinorStage::alive(*block)) << "the other enemy's block is not broken";
  EXPECT_EQ(block->mLink, &b);
  EXPECT_EQ(block->mPosition.x, at.x);
  EXPECT_EQ(block->mPosition.y, at.y) << "nor moved by the first enemy";
  EXPECT_EQ(block->mPosition.z, at.z);
  frames(b, 1);
  EXPECT_TRUE(encased(b));
}

// A block killed by someone else while the enemy is inside: the enemy breaks out in its next
// frame (and is killed by it), where the block was; the pool has the block back.
TEST(SmallEnemyOrder, ABlockKilledFromOutsideLetsTheEnemyOut) {
  MinorStage s(1, 0);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  s.setDrop(1, 1);
  TestMinorManager m;
  TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
  ASSERT_TRUE(e.receiveMessage(MinorStage::drop(), kMsgWater));
  auto* block = dynamic_cast<JuiceBlock*>(e.mBlock);
  ASSERT_NE(block, nullptr);
  frames(e, 40);
  const Vec at = block->mPosition;
  block->kill();
  frames(e, 1);
  EXPECT_FALSE(encased(e));
  EXPECT_EQ(e.mBlock, nullptr);
  EXPECT_NE(e.mLiveFlag & TLiveActor::LIVE_KILLED, 0u);
  EXPECT_EQ(e.mPosition.x, at.x) << "out where the block was";
  EXPECT_EQ(e.mPosition.z, at.z);
  EXPECT_GT(e.mPosition.y, 300.0f) << "up where the block had risen";
  EXPECT_TRUE(s.living(LinkedBlock::kJuiceKind).empty());
  for (int f = 0; f < 400 && MinorStage::alive(e); ++f) frames(e, 1);
  EXPECT_FALSE(MinorStage::alive(e)) << "removed in the end";
}

// A holder that drops the enemy without the release message (gone, or let go by its own rule)
// leaves it in the hit test again, as the release would.
TEST(SmallEnemyOrder, AnEnemyDroppedWithoutAWordIsHitAgain) {
  MinorStage s(0, 0);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  TestMinorManager m;
  TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
  Holder holder;
  ASSERT_TRUE(e.receiveMessage(&holder, kMsgTake));
  holder.mHeldObj = &e;
  frames(e, 3);
  EXPECT_EQ(e.mHolder, &holder);
  EXPECT_FALSE(hitTested(e)) << "out of the hit test while held";
  holder.mHeldObj = nullptr;
  frames(e, 1);
  EXPECT_EQ(e.mHolder, nullptr);
  EXPECT_TRUE(hitTested(e)) << "back in the hit test once dropped";
  // A release after the drop is refused (it comes from no holder) and changes nothing.
  EXPECT_FALSE(e.receiveMessage(&holder, kMsgPutDown));
  EXPECT_TRUE(hitTested(e));
}

// An enemy defeated while held stays out of the hit test when its holder lets go, by the release
// message or without a word.
TEST(SmallEnemyOrder, AnEnemyDefeatedWhileHeldStaysOutOfTheHitTest) {
  for (int silent = 0; silent < 2; ++silent) {
    SCOPED_TRACE(silent != 0 ? "dropped without a word" : "released");
    MinorStage s(0, 0);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    TestMinorManager m;
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    Holder holder;
    ASSERT_TRUE(e.receiveMessage(&holder, kMsgTake));
    holder.mHeldObj = &e;
    frames(e, 1);
    EXPECT_TRUE(e.receiveMessage(nullptr, kMsgStomp));
    frames(e, 2);
    ASSERT_EQ(e.defeats, 1);
    if (silent != 0) {
      holder.mHeldObj = nullptr;
      frames(e, 1);
    } else {
      EXPECT_TRUE(e.receiveMessage(&holder, kMsgPutDown));
    }
    EXPECT_EQ(e.mHolder, nullptr);
    EXPECT_FALSE(hitTested(e)) << "a dying enemy stays out of the hit test";
  }
}

// A defeated enemy on its way out is not taken; so no release can bring it back into the hit test.
TEST(SmallEnemyOrder, ADyingEnemyIsNotTaken) {
  MinorStage s(0, 0);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  TestMinorManager m;
  TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(e.receiveMessage(nullptr, kMsgStomp));
  frames(e, 2);
  ASSERT_EQ(e.defeats, 1);
  ASSERT_FALSE(hitTested(e));
  Holder holder;
  EXPECT_FALSE(e.receiveMessage(&holder, kMsgTake));
  EXPECT_EQ(e.mHolder, nullptr);
  e.receiveMessage(&holder, kMsgPutDown);
  EXPECT_FALSE(hitTested(e)) << "a dying enemy stays out of the hit test";
}

// Two stomps (and a stomp and a kill) in one frame defeat the enemy once: one defeat, one carried
// coin, one removal.
TEST(SmallEnemyOrder, TwoKillsInOneFrameDefeatOnce) {
  for (int second = 0; second < 2; ++second) {
    SCOPED_TRACE(second);
    MinorStage s(0, 0);
    ASSERT_TRUE(s.loaded) << s.stage.mReport;
    TestMinorManager m;
    m.params().mSLGenItemRate.set(0.0f);
    m.params().mSLGenEggRate.set(0.0f);
    m.params().mSLHitPointMax.set(3);
    TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
    e.mCoinsToDrop = 1;
    const std::size_t before = s.living(ItemManager::kCoinKind).size();
    EXPECT_TRUE(e.receiveMessage(nullptr, kMsgStomp));
    if (second == 0) {
      EXPECT_TRUE(e.receiveMessage(nullptr, kMsgStomp));
    } else {
      e.kill();
    }
    int removed = 0;
    for (int f = 0; f < 400 && MinorStage::alive(e); ++f) {
      frames(e, 1);
      if (!MinorStage::alive(e)) ++removed;
    }
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(e.defeats, 1);
    EXPECT_EQ(s.living(ItemManager::kCoinKind).size(), before + 1);
  }
}

// The red coin an enemy carries is given once: once it has dropped it and the coin is taken, the
// enemy back in play and defeated again does not bring the same coin back.
TEST(SmallEnemyOrder, TheCarriedRedCoinIsGivenOnce) {
  MinorStage s(0, 0);
  ASSERT_TRUE(s.loaded) << s.stage.mReport;
  TestMinorManager m;
  m.params().mSLGenItemRate.set(0.0f);
  m.params().mSLGenEggRate.set(0.0f);
  TestMinor& e = m.make({0.0f, 0.0f, 0.0f});
  e.mCarriedItemId = TMinorEnemy::kItemRedCoin;
  e.mCoinsToDrop = 1;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  e.mCarriedItem = gpItemManager->makeCoinOfCode(TMinorEnemy::kItemRedCoin);
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(e.mCarriedItem, nullptr);
  MapObjBase* red = e.mCarriedItem;
  ASSERT_EQ(red->mActorKind, Coin::kRedKind);
  red->makeObjDead();
  const auto defeat = [&] {
    e.kill();
    for (int f = 0; f < 400 && MinorStage::alive(e); ++f) frames(e, 1);
  };
  defeat();
  ASSERT_FALSE(MinorStage::alive(e));
  EXPECT_TRUE(MinorStage::alive(*red)) << "dropped at the first defeat";
  red->makeObjDead();  // taken
  e.generateAt({300.0f, 0.0f, 0.0f});
  defeat();
  EXPECT_FALSE(MinorStage::alive(*red)) << "the coin already taken does not come back";
}

}  // namespace small_enemy_order_test
