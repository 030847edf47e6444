// The flag store: its id space, the counters behind shines and coins, the game-data block as the
// save file holds it, the backup and the defaults of a store whose block cannot be read.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "System/AreaHelpers.h"
#include "System/FlagStore.h"
#include "Zstream/ZSPStream.h"
#include "port/console/os/os_time.h"
#include "tools/fixtures/game_disc/game_disc.h"

namespace {

std::vector<std::uint8_t> writeGameData(TFlagStore& store) {
  std::vector<std::uint8_t> out(2000, 0xEE);
  ZSPMemoryOutputStream stream(out.data(), static_cast<std::int32_t>(out.size()));
  store.writeGameData(stream);
  out.resize(static_cast<std::size_t>(stream.position()));
  return out;
}

void readGameData(TFlagStore& store, const std::vector<std::uint8_t>& block) {
  ZSPMemoryInputStream stream(block.data(), static_cast<std::int32_t>(block.size()));
  store.readGameData(stream);
}

// The defaults every normalised store has.
void expectNormalised(const TFlagStore& store, std::int32_t lives) {
  EXPECT_EQ(store.getValue(0x20001), lives);
  EXPECT_EQ(store.getValue(0x20002), 3500);
  EXPECT_EQ(store.getValue(0x20003), 3000);
  EXPECT_EQ(store.getValue(0x20014), 4000);
  EXPECT_EQ(store.getValue(0x20004), 3000);
  EXPECT_TRUE(store.getBit(0x1039A));
  EXPECT_TRUE(store.getBit(0x1039D));
}

TEST(FlagStore, IdsOutsideTheStore) {
  TFlagStore store;
  for (const std::uint32_t id : {0x103B4u, 0x20015u, 0xB0000u, 0x0FFFFu, 0x30001Du, 0x500064u}) {
    EXPECT_EQ(store.getValue(id), 0) << std::hex << id;
    store.setValue(id, 7);
    store.addValue(id, 5);
    store.setBit(1, id);
    EXPECT_EQ(store.getValue(id), 0) << std::hex << id;
  }
  // The last id of each group is inside it.
  for (const std::uint32_t id : {0x103B3u, 0x3001Cu, 0x50063u, 0x70002u, 0x90001u}) {
    store.setBit(1, id);
    EXPECT_TRUE(store.getBit(id)) << std::hex << id;
  }
  for (const std::uint32_t id : {0x20014u, 0x40004u, 0x60063u, 0x80000u, 0xA0001u}) {
    store.setValue(id, -9);
    EXPECT_EQ(store.getValue(id), -9) << std::hex << id;
    EXPECT_FALSE(store.getBit(id)) << "integer flags are no bits: " << std::hex << id;
  }
  store.setValue(0x10005, 2);
  EXPECT_EQ(store.getValue(0x10005), 0) << "only bit 0 of the value counts";
  store.setValue(0x10005, 3);
  EXPECT_EQ(store.getValue(0x10005), 1);
}

TEST(FlagStore, ShinesLivesAndCoins) {
  TFlagStore store;
  const std::int32_t shines = store.getValue(TFlagStore::kShineCount);
  store.setShine(200);  // 200 is shine 0
  EXPECT_TRUE(store.hasShine(0));
  store.setShine(0);
  EXPECT_EQ(store.getValue(TFlagStore::kShineCount), shines + 1) << "a second mark counts nothing";

  const struct {
    std::int32_t lives, add, result;
  } lives[] = {{5, 200, 99}, {5, -10, -5}, {98, 1, 99}};
  for (const auto& c : lives) {
    store.setValue(TFlagStore::kLives, c.lives);
    store.addLives(c.add);
    EXPECT_EQ(store.getValue(TFlagStore::kLives), c.result) << c.lives << " + " << c.add;
  }

  const struct {
    std::int32_t record, coins, recordAfter;
  } coins[] = {{10, 10, 11}, {50, 10, 50}};
  for (const auto& c : coins) {
    store.setValue(TFlagStore::kCoinRecordBase + 3, c.record);
    store.setValue(TFlagStore::kAreaCoins, c.coins);
    store.addCoins(3, 1);
    EXPECT_EQ(store.getValue(TFlagStore::kAreaCoins), c.coins + 1);
    EXPECT_EQ(store.getValue(TFlagStore::kCoinRecordBase + 3), c.recordAfter);
  }

  // Area 4 is group 4: coin 7 is id 0x10046 + 200 + 7; a coin number of 50 is coin 0; area 60 has
  // group 9, area 63 group 0 which counts as group 1.
  const struct {
    std::int32_t area, coin;
    std::uint32_t id;
  } blue[] = {{4, 7, 0x10046 + 200 + 7}, {4, 50, 0x10046 + 200}, {60, 1, 0x10046 + 450 + 1}, {63, 2, 0x10046 + 50 + 2}};
  for (const auto& c : blue) {
    TFlagStore fresh;
    fresh.setBlueCoin(c.area, c.coin);
    EXPECT_TRUE(fresh.getBit(c.id)) << c.area << "/" << c.coin;
    EXPECT_EQ(fresh.getValue(TFlagStore::kBlueCoinCount), 1);
  }
  TFlagStore boxes;
  boxes.setAreaNozzleItem(8, 1);  // group 7
  EXPECT_TRUE(boxes.getBit(0x10364 + 14 + 1));
  boxes.setAreaNozzleItem(8, 2);  // box 2 is box 0
  EXPECT_TRUE(boxes.hasAreaNozzleItem(8, 0));
}

// Areas past the 64 of the table answer group 0, never a byte behind it.
TEST(FlagStore, AreaGroupsAndExtraAreaShines) {
  const struct {
    std::uint32_t area;
    std::uint8_t group;
  } groups[] = {{0, 0}, {7, 6}, {21, 1}, {31, 8}, {52, 9}, {59, 3}, {63, 0}, {64, 0}, {255, 0}, {0xFFFFFFFF, 0}};
  for (const auto& c : groups) EXPECT_EQ(getAreaGroup(c.area), c.group) << c.area;
  const struct {
    std::uint32_t area;
    std::uint8_t shine;
  } shines[] = {{20, 255}, {31, 55}, {32, 20}, {42, 64}, {48, 13}, {51, 41}, {52, 255}, {53, 255}};
  for (const auto& c : shines) EXPECT_EQ(getExAreaShineId(c.area), c.shine) << c.area;
}

// The 1116-byte block: the state of the store at the save, little-endian, the count after the
// increment; reading it back gives the same store.
// The stage tables' Shines, as the score and the scenario select both read them: area 9 is group 8,
// the town (area 1) has only its 100-coin Shine 107, group 9 only scenarios.
TEST(FlagStore, StageShineTables) {
  EXPECT_EQ(getScenarioShine(2, 0), 0);
  EXPECT_EQ(getScenarioShine(7, 7), 67);
  EXPECT_EQ(getScenarioShine(8, 0), 50);
  EXPECT_EQ(getScenarioShine(9, 3), 73);
  EXPECT_EQ(getScenarioShine(1, 0), -1);
  EXPECT_EQ(getScenarioShine(2, 8), -1);
  EXPECT_EQ(getHundredCoinShine(1), 107);
  EXPECT_EQ(getHundredCoinShine(9), 105);
  EXPECT_EQ(getHundredCoinShine(10), -1);
  std::int32_t extra[2];
  getExtraShines(2, extra);
  EXPECT_EQ(extra[0], 8);
  EXPECT_EQ(extra[1], 9);
  getExtraShines(8, extra);
  EXPECT_EQ(extra[0], 68);
  EXPECT_EQ(extra[1], 69);
  getExtraShines(1, extra);
  EXPECT_EQ(extra[0], -1);
}

TEST(FlagStore, TheGameDataBlock) {
  TFlagStore store;
  store.setShine(5);
  store.setShine(0);
  store.setBit(1, 0x10200);
  store.setValue(0x20000, 6);
  store.setValue(0x20001, 7);
  store.setValue(0x20010, -2);
  const std::uint64_t before = static_cast<std::uint64_t>(OSTimeNow());
  const std::vector<std::uint8_t> block = writeGameData(store);
  const std::uint64_t after = static_cast<std::uint64_t>(OSTimeNow());
  ASSERT_EQ(block.size(), 1116u);
  std::uint64_t stamp = 0;
  std::memcpy(&stamp, &block[4], 8);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  std::vector<std::uint8_t> group1(119, 0);
  group1[0] = 0x21;                                  // shines 0 and 5
  group1[0x200 / 8] |= 1 << (0x200 % 8);              // 0x10200
  group1[0x39A / 8] |= 1 << (0x39A % 8);              // set by every normalisation
  group1[0x39D / 8] |= 1 << (0x39D % 8);
  std::vector<std::int32_t> group2(21, 0);
  group2[0] = 7;
  group2[1] = 7;
  group2[2] = 3500;
  group2[3] = 3000;
  group2[4] = 3000;
  group2[0x10] = -2;
  group2[0x14] = 4000;
  EXPECT_EQ(block, kvr::fixtures::game_data_block(4, stamp, 7, 2, group1, group2));

  TFlagStore loaded;
  readGameData(loaded, block);
  EXPECT_EQ(loaded.mSaveTime, stamp);
  EXPECT_TRUE(loaded.hasShine(5));
  EXPECT_TRUE(loaded.getBit(0x10200));
  EXPECT_EQ(loaded.getValue(TFlagStore::kShineCount), 2);
  EXPECT_EQ(loaded.getValue(0x20010), -2);
  EXPECT_EQ(0, std::memcmp(loaded.mBackupGroup1, group1.data(), 119)) << "the backup is taken at the load";
}

TEST(FlagStore, BlocksThatDoNotReadAsSaved) {
  std::vector<std::uint8_t> group1(119, 0);
  group1[0] = 0x01;
  std::vector<std::uint8_t> cut = kvr::fixtures::game_data_block(4, 5, 1, 1, group1, {1, 9});
  cut.resize(100);
  // A version other than 4 leaves a store with every game flag cleared and normalised; lives
  // stored as 1 come back as 3.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
    bool shine0;
    std::int32_t lives;
  } cases[] = {
      {"version 3", kvr::fixtures::game_data_block(3, 5, 1, 1, group1, {1, 9}), false, 3},
      {"1 life", kvr::fixtures::game_data_block(4, 5, 1, 1, group1, {1, 1}), true, 3},
      {"cut short in the first group", cut, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFlagStore store;
    store.setShine(40);
    store.setValue(0x30002, 1);
    readGameData(store, c.block);
    EXPECT_FALSE(store.hasShine(40));
    EXPECT_EQ(store.getValue(0x30002), 0);
    EXPECT_EQ(store.hasShine(0), c.shine0);
    EXPECT_EQ(store.getValue(TFlagStore::kShineCount), c.shine0 ? 1 : 0);
    EXPECT_EQ(store.getValue(TFlagStore::kBlueCoinCount), 0);
    expectNormalised(store, c.lives);
  }
}

// A save that fails is taken back; returning to the last save restores the progress groups and
// clears what happened since.
TEST(FlagStore, SaveStampsAndTheBackup) {
  TFlagStore store;
  store.setShine(3);
  store.saveBackup();
  const std::uint64_t stamp = store.mSaveTime;
  writeGameData(store);
  EXPECT_EQ(store.getValue(TFlagStore::kSaveCount), 1);
  store.undoSaveStamp();
  EXPECT_EQ(store.getValue(TFlagStore::kSaveCount), 0);
  EXPECT_EQ(store.mSaveTime, stamp);

  store.setShine(9);
  store.setValue(0x30001, 1);
  store.setValue(0x60001, 4);
  store.restoreBackup();
  EXPECT_TRUE(store.hasShine(3));
  EXPECT_FALSE(store.hasShine(9));
  EXPECT_EQ(store.getValue(TFlagStore::kShineCount), 1);
  EXPECT_EQ(store.getValue(0x30001), 0);
  EXPECT_EQ(store.getValue(0x60001), 0);
}

}  // namespace
