// The player's position table from synthetic scene blocks: entries up to eight, the 36-byte test
// of the bytes left, names cut at the name buffer, and the game's factory making the real class.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Player/RuvioPositionObj.h"
#include "StandIn/SceneObjects.h"
#include "StandIn/StandInRegistry.h"
#include "System/NameRefGen.h"
#include "tools/fixtures/game_disc/position_table.h"

namespace {

namespace fx = kvr::fixtures;

// The block loaded through the game's factory, as a stage's scene is.
RuvioPositionObj* loadTable(const std::vector<std::uint8_t>& stream) {
  TRuvNameRefGen factory;
  TNameRefFactory::setInstance(&factory);
  ZSPMemoryInputStream in(stream.data(), static_cast<std::int32_t>(stream.size()));
  TNameRef* root = factory.loadRoot(in);
  TNameRefFactory::setInstance(nullptr);
  return dynamic_cast<RuvioPositionObj*>(root);
}

// Entry i: position (i, 2i, -3i), rotation (0, 10i + 5, 1), third triple (99, 99, 99).
fx::PositionEntry entry(int i, std::string name = "") {
  const auto f = static_cast<float>(i);
  fx::PositionEntry e;
  e.name = name.empty() ? "entry " + std::to_string(i) : name;
  e.first[0] = f, e.first[1] = 2 * f, e.first[2] = -3 * f;
  e.second[0] = 0, e.second[1] = 10 * f + 5, e.second[2] = 1;
  e.third[0] = e.third[1] = e.third[2] = 99;
  return e;
}

TEST(PositionTable, EntriesUpToEightEachAPositionAndARotation) {
  struct Case {
    int entries;  // in the file
    int count;    // loaded
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{8, 8}, Case{9, 8}, Case{12, 8}}) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries in the file");
    std::vector<fx::PositionEntry> entries;
    for (int i = 0; i < c.entries; ++i) entries.push_back(entry(i));
    RuvioPositionObj* table = loadTable(fx::position_table_block("table", entries).build());
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->mName, "table");
    EXPECT_EQ(table->mCount, c.count);
    EXPECT_EQ(table->entries(), c.count);
    for (int i = 0; i < RuvioPositionObj::kMaxEntries; ++i) {
      // Past the count the records stay zero: a ninth entry is not read into anything.
      const float f = i < c.count ? static_cast<float>(i) : 0.0f;
      EXPECT_EQ(table->mPosition[i][0], f) << "entry " << i;
      EXPECT_EQ(table->mPosition[i][1], 2 * f) << "entry " << i;
      EXPECT_EQ(table->mPosition[i][2], -3 * f) << "entry " << i;
      EXPECT_EQ(table->mRotation[i][1], i < c.count ? 10 * f + 5 : 0.0f) << "entry " << i;
      EXPECT_EQ(table->mRotation[i][2], i < c.count ? 1.0f : 0.0f) << "entry " << i;
    }
  }
}

TEST(PositionTable, AnEntryIsReadOnlyWithMoreThan36BytesLeft) {
  // Bytes after the key and name: an empty entry name (2 bytes) and triples of 1.0 as far as they go.
  struct Case {
    std::size_t left;
    int count;
    bool reported;  // an entry that ran past the block's end
  };
  const Case cases[] = {
      {0, 0, false},  {35, 0, false}, {36, 0, false},  // at least 36 left of the length: no entry
      {37, 0, true},  {38, 1, false},                    // the name's two bytes and the triples: one entry
      {74, 1, false}, {75, 1, true},  {76, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " bytes left");
    std::vector<std::uint8_t> tail;
    while (tail.size() < c.left) {
      const std::size_t at = tail.size() % 38;
      // Each 38-byte entry: name length 0, then nine floats 1.0 (0x3F800000).
      tail.push_back(at < 2 ? 0 : (at - 2) % 4 == 0 ? 0x3F : (at - 2) % 4 == 1 ? 0x80 : 0);
    }
    testing::internal::CaptureStdout();
    RuvioPositionObj* table = loadTable(fx::SceneBlock("RuvioPositionObj", "t").bytes(tail).build());
    const std::string report = testing::internal::GetCapturedStdout();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->mCount, c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(table->mRotation[i][2], 1.0f) << "entry " << i;
    EXPECT_EQ(report.find("runs past the end of its block") != std::string::npos, c.reported) << report;
  }
}

TEST(PositionTable, ANameLongerThanItsBufferIsCutAndTheEntryStillRead) {
  for (const std::size_t length : {0u, 79u, 80u, 81u, 300u, 4000u}) {
    SCOPED_TRACE(std::to_string(length) + "-byte name");
    RuvioPositionObj* table =
        loadTable(fx::position_table_block("t", {entry(4, std::string(length, 'x')), entry(6)}).build());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->mCount, 2);
    // The name is skipped whole, so both entries' values are where they belong.
    EXPECT_EQ(table->mPosition[0][2], -12.0f);
    EXPECT_EQ(table->mRotation[0][1], 45.0f);
    EXPECT_EQ(table->mPosition[1][1], 12.0f);
    EXPECT_EQ(table->mRotation[1][1], 65.0f);
  }
}

TEST(PositionTable, TheFactoryMakesTheRealClassAndTheStageHasOne) {
  TRuvNameRefGen factory;
  TNameRef* made = factory.create("RuvioPositionObj");
  ASSERT_NE(dynamic_cast<RuvioPositionObj*>(made), nullptr);
  EXPECT_STREQ(made->mName, "<RuvioPositionObj>");
  EXPECT_EQ(standInMarkOf(made), nullptr) << "the position table is no stand-in";
  EXPECT_EQ(findStandIn("RuvioPositionObj"), nullptr);
  // The synthetic stage's table, as its scene holds it.
  RuvioPositionObj* table = loadTable(fx::stage_position_table().build());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->mCount, 3);
  EXPECT_EQ(table->mPosition[0][0], 125.0f);
  EXPECT_EQ(table->mRotation[2][1], -90.0f);
}

}  // namespace
