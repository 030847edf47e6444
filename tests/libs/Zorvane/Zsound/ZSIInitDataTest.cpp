// The audio interface's start-up data: the init data's sections, the tables copied out of it and
// converted, the info tables and their views, and the build file; and the refusals of offsets,
// sizes and names that leave their file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Zsound/ZSIArchiveHeader.h"
#include "Zsound/ZSIInitData.h"
#include "tools/fixtures/audio/audio_fixtures.h"
#include "tools/fixtures/audio/interface_fixtures.h"

namespace {

using fixtures::audio::AafBlob;
using fixtures::audio::AafSection;
using fixtures::audio::Bytes;
using fixtures::audio::InfoRecordSpec;
using fixtures::audio::InfoTableSpec;

// Blocks handed out by the parser; kept for the test's life.
std::vector<std::vector<std::uint8_t>>& Blocks() {
  // Growing the outer vector moves the inner ones, but their heap storage stays where it is, so
  // pointers handed out earlier remain valid.
  static std::vector<std::vector<std::uint8_t>> blocks;
  return blocks;
}
void* TestAlloc(std::uint32_t size) {
  // The 32 spare bytes cover the rounding below, which moves the start up by at most 31. An
  // address ending in 0x10 becomes one ending in 0x20, using 16 of them, and the requested size
  // still fits.
  Blocks().emplace_back(size + 32);
  auto at = reinterpret_cast<std::uintptr_t>(Blocks().back().data());
  return reinterpret_cast<void*>((at + 31) & ~std::uintptr_t{31});
}

// Reads the bytes in the host's own order, so a match with the expected number proves that the
// parser converted the field. The memcpy allows any alignment.
std::uint32_t Host32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
std::uint16_t Host16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Five records in all, numbered through the groups in order: 0 and 1 in group 0, 2 in group 2, 3
// in group 16 and 4 in group 17. Group 1 is left empty on purpose as a gap below the highest
// category. The cut-table test relies on this numbering.
InfoTableSpec SmallInfo() {
  InfoTableSpec t;
  t.header = {1, 0, 0, 9};
  t.groups[0] = {{0x11, 5, 0, 3, 1.5f, 100, 20}, {0x22, 6, 0, 0, 1.0f, 127, 0}};
  t.groups[2] = {{0x33, 7, 0, 0, 0.5f, 64, 64}};
  t.groups[16] = {{0x1, 9, 2, 0, 1.0f, 127, 0}};
  t.groups[17] = {{0x0, 1, 0, 0, 1.0f, 127, 0}};
  return t;
}

TEST(InitData, SectionsOneToSevenAreCopiedConvertedAndOutliveTheFile) {
  const Bytes se = fixtures::audio::info_table(SmallInfo());
  // The fill values differ, so the bank's bytes can be searched for in the finished file further
  // down.
  const Bytes bank(64, 0xB1), wave(48, 0xC2);
  const Bytes header = fixtures::audio::archive_header("seqdata.arc", {{0, 0x40, -1}, {0x40, 0x20, -1}});
  Bytes list = fixtures::audio::stream_list_entry("tune.str");
  fixtures::audio::put_be32(list, 0);  // part of a second entry: left as it is
  Bytes allocation = fixtures::audio::allocation_table({{}});
  Bytes presets;
  // Big-endian words: one preset, the sizes for four buses, then the preset's offset. Six words
  // take 24 bytes, so the data starts right behind them at 24.
  for (std::uint32_t v : {1u, 2u, 0u, 0u, 0u, 24u}) fixtures::audio::put_be32(presets, v);
  presets.resize(24 + 128, 0);
  presets[24 + 2] = 0x12;  // bus 0's first u16
  presets[24 + 3] = 0x34;
  Bytes data = fixtures::audio::aaf({{1, {{se}}, {}},
                                     {2, {{bank, 7, 3}}, {}},
                                     {3, {{wave, 8, 2}}, {}},
                                     {4, {{header}}, {}},
                                     {5, {{list}}, {}},
                                     {6, {{allocation}}, {}},
                                     {7, {{presets}}, {}}});
  ZSIInitTables t;
  ASSERT_TRUE(parseInitData(data.data(), static_cast<std::uint32_t>(data.size()), &t, TestAlloc));
  // Keeps the bytes as they were after parsing, since the bank's position can't be searched for
  // once the file is overwritten.
  const Bytes original = data;
  std::memset(data.data(), 0xEE, data.size());  // the file is gone; the copies stay

  ASSERT_TRUE(t.mHasInfo);
  EXPECT_FALSE(t.mThreeTables) << "a third word of 0 makes the section four words long";
  ZSIInfoView view;
  buildInfoView(&view, t.mInfo[0].mData, t.mInfo[0].mSize);
  // Group 2 is the highest category in use, giving 3; groups 16 and 17 are not counted as
  // categories.
  EXPECT_EQ(view.mCategories, 3u) << "the highest category with records, plus 1";
  EXPECT_EQ(view.mByte3, 9);
  ASSERT_NE(view.record(0, 1), nullptr);
  EXPECT_EQ(view.record(0, 0)->mFlags, 0x11u);
  EXPECT_EQ(view.record(0, 0)->mAltIndex, 3);
  EXPECT_FLOAT_EQ(view.record(0, 0)->mPitch, 1.5f);
  EXPECT_EQ(view.record(2, 0)->mPriority, 7);
  EXPECT_EQ(view.record(16, 0)->mSlot, 2);
  // Both ways of asking for a missing record give null: an index past the end of group 0, and a
  // category inside the range that has no records.
  EXPECT_EQ(view.record(0, 2), nullptr);
  EXPECT_EQ(view.record(1, 0), nullptr);

  ASSERT_EQ(t.mBankCount, 1u);
  // Only the address is compared, because the bytes there are now 0xEE. Bank data is not copied,
  // so the init data has to stay in memory as long as the banks are used, unlike the tables
  // checked around it.
  EXPECT_EQ(t.mBanks[0].mData, data.data() + (std::search(original.begin(), original.end(), bank.begin(), bank.end()) - original.begin()))
      << "the bank table points into the init data";
  EXPECT_EQ(t.mBanks[0].mUnread, 7u);
  EXPECT_EQ(t.mBanks[0].mThird, 3u);
  ASSERT_EQ(t.mWaveCount, 1u);
  EXPECT_EQ(t.mWaves[0].mThird, 2u) << "the load mode";

  ASSERT_EQ(t.mArchiveHeader.mSize, header.size());
  EXPECT_EQ(Host32(t.mArchiveHeader.mData + 12), 2u) << "the entry count in host order";
  // Entry 1 is the second pair given to the fixture, offset 0x40 and size 0x20. Finding it here
  // shows that the entries were converted as well as the count.
  EXPECT_EQ(archiveResolveEntry(t.mArchiveHeader.mData, t.mArchiveHeader.mSize, 1)->mOffset, 0x40u);

  ASSERT_EQ(t.mStreamList.mSize, list.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.mStreamList.mData + 16)), "tune.str");
  // The entry takes 48 bytes, with its name at 16, so the four bytes from 48 on are the incomplete
  // second one.
  EXPECT_EQ(std::memcmp(t.mStreamList.mData + 48, list.data() + 48, 4), 0);

  ASSERT_EQ(t.mRowCount, 1u);
  EXPECT_EQ(t.mRows[0], 0) << "an empty row";

  EXPECT_EQ(Host32(t.mPresets.mData), 1u);
  EXPECT_EQ(Host32(t.mPresets.mData + 4), 2u) << "bus 0's size";
  EXPECT_EQ(Host16(t.mPresets.mData + 24 + 2), 0x1234) << "the preset's fields are converted";
}

TEST(InitData, ThreeInfoTablesComeFromTheirOwnOffsets) {
  InfoTableSpec a = SmallInfo(), b, c;
  b.header = {0, 1, 0, 0};
  // The flag values differ between the tables, so a view built from the wrong offset would show at
  // once: 0x200 can come only from the second table and 0x300 only from the third.
  b.groups[16] = {{0x100, 1, 1, 0, 1.0f, 127, 0}, {0x200, 2, 1, 0, 1.0f, 127, 0}};
  c.groups[17] = {{0x300, 3, 0, 0, 1.0f, 127, 0}};
  Bytes data = fixtures::audio::aaf(
      {{1, {{fixtures::audio::info_table(a)}, {fixtures::audio::info_table(b)}, {fixtures::audio::info_table(c)}}, {}}});
  ZSIInitTables t;
  ASSERT_TRUE(parseInitData(data.data(), static_cast<std::uint32_t>(data.size()), &t, TestAlloc));
  EXPECT_TRUE(t.mThreeTables);
  ZSIInfoView views[3];
  for (int k = 0; k < 3; ++k) buildInfoView(&views[k], t.mInfo[k].mData, t.mInfo[k].mSize);
  EXPECT_EQ(views[1].record(16, 1)->mFlags, 0x200u);
  EXPECT_EQ(views[2].record(17, 0)->mFlags, 0x300u);
  // The second byte of this table's header, set to 1 above.
  EXPECT_EQ(views[1].kindFlags(1), 1);
}

TEST(InitData, UnknownSectionsAreSkippedToTheirZeroWordOrTheEndOfTheFile) {
  const Bytes wave(48, 0xC2);
  struct Case {
    const char* name;
    // The words of the section as they stand in the file, type first. The parser doesn't know the
    // layout of type 9, so a zero word is its only sign of where the next section starts.
    std::vector<std::uint32_t> raw;
    bool waveAfter;
  } cases[] = {
      {"a type 9 section up to its zero word", {9, 5, 6, 0}, true},
      {"a type 9 section that never reaches a zero word", {9, 5, 6, 7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AafSection> sections{{9, {}, c.raw}};
    if (c.waveAfter) sections.push_back({3, {{wave, 0, 0}}, {}});
    Bytes data = fixtures::audio::aaf(sections);
    // Cuts the file to the four raw words, 16 bytes, so the search for a zero has to stop at the
    // file's size. Running out this way still counts as success.
    if (!c.waveAfter) data.resize(c.raw.size() * 4);  // no end word either
    ZSIInitTables t;
    EXPECT_TRUE(parseInitData(data.data(), static_cast<std::uint32_t>(data.size()), &t, TestAlloc));
    EXPECT_EQ(t.mWaveCount, c.waveAfter ? 1u : 0u);
  }
}

TEST(InitData, TablesOutsideTheFileAreRefusedAndWhatWasReadStays) {
  const Bytes wave(48, 0xC2);
  struct Case {
    const char* name;
    std::uint32_t offset, size;
  } cases[] = {
      {"offset past the end", 0x7FFFFFF0, 16},
      {"size past the end", 0, 0xFFFFFFF0},
      {"offset + size wraps", 0x40, 0xFFFFFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad stream list stands between two good sections. The parse as a whole returns false,
    // yet it goes on after the refusal, so a caller can find tables filled in despite the failure.
    Bytes data = fixtures::audio::aaf({{3, {{wave, 0, 1}}, {}}, {5, {}, {5, c.offset, c.size, 0}}, {4, {{Bytes(40, 1)}}, {}}});
    ZSIInitTables t;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(parseInitData(data.data(), static_cast<std::uint32_t>(data.size()), &t, TestAlloc));
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("runs past the end of the file"), std::string::npos) << report;
    EXPECT_EQ(t.mStreamList.mData, nullptr);
    EXPECT_EQ(t.mWaveCount, 1u) << "the section before it stays";
    EXPECT_EQ(t.mArchiveHeader.mSize, 40u) << "the section after it is read";
  }
  // A bank whose offset leaves the file keeps its place in the table, without data.
  Bytes data = fixtures::audio::aaf({{2, {}, {2, 0x10000, 0, 4, 0}}});
  ZSIInitTables t;
  ::testing::internal::CaptureStdout();
  parseInitData(data.data(), static_cast<std::uint32_t>(data.size()), &t, TestAlloc);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(t.mBankCount, 1u);
  EXPECT_EQ(t.mBanks[0].mData, nullptr);
  EXPECT_EQ(t.mBanks[0].mThird, 4u);
}

TEST(InitData, ConversionLimitsOfSmallSections) {
  {
    SCOPED_TRACE("a stream list smaller than one entry stays as it is");
    Bytes list(40, 0);
    // A non-zero byte inside a word, so that swapping the word would change the list and be
    // noticed.
    list[35] = 7;
    Bytes copy = list;
    convertStreamList(list.data(), static_cast<std::uint32_t>(list.size()));
    EXPECT_EQ(list, copy);
  }
  // Zero and 257 are both refused as counts. The count and the four sizes, 20 bytes, are converted
  // all the same, but the offsets behind them are not followed, so the preset data is not touched.
  for (std::uint32_t count : {0u, 257u}) {
    SCOPED_TRACE("a preset count of " + std::to_string(count) + " converts the header only");
    Bytes presets;
    for (std::uint32_t v : {count, 1u, 0u, 0u, 0u, 24u}) fixtures::audio::put_be32(presets, v);
    presets.resize(24 + 128, 0xAB);
    convertEffectPresets(presets.data(), static_cast<std::uint32_t>(presets.size()));
    EXPECT_EQ(Host32(presets.data()), count);
    EXPECT_EQ(Host32(presets.data() + 4), 1u);
    EXPECT_EQ(presets[20], 0) << "the offsets stay big-endian";
    EXPECT_EQ(presets[23], 24);
  }
  {
    SCOPED_TRACE("two presets sharing their data convert it once");
    Bytes presets;
    // Both offsets are 28, just behind seven header words. Converting the shared data a second
    // time would undo the first, and the field would read 0x3412 on a little-endian host.
    for (std::uint32_t v : {2u, 0u, 0u, 0u, 0u, 28u, 28u}) fixtures::audio::put_be32(presets, v);
    presets.resize(28 + 128, 0);
    presets[28 + 2] = 0x12;
    presets[28 + 3] = 0x34;
    convertEffectPresets(presets.data(), static_cast<std::uint32_t>(presets.size()));
    EXPECT_EQ(Host16(presets.data() + 30), 0x1234);
  }
  {
    SCOPED_TRACE("an info table shorter than its header gives no records");
    // 60 bytes is less than the 80-byte header. All bytes are 1, so the zero from kindFlags below
    // shows that the view refuses to read the header and doesn't just find a zero there.
    Bytes table(60, 1);
    const Bytes copy = table;
    convertInfoTable(table.data(), static_cast<std::uint32_t>(table.size()));
    EXPECT_EQ(table, copy);
    ZSIInfoView view;
    buildInfoView(&view, table.data(), static_cast<std::uint32_t>(table.size()));
    EXPECT_EQ(view.mTable, table.data());
    EXPECT_EQ(view.record(0, 0), nullptr);
    EXPECT_EQ(view.kindFlags(0), 0);
  }
}

TEST(InitData, InfoGroupsAreCutToTheRecordsTheTableHolds) {
  InfoTableSpec spec = SmallInfo();
  Bytes table = fixtures::audio::info_table(spec);
  // Keeps the 80-byte header and three 16-byte records. The header still names records 3 and 4,
  // which belong to groups 16 and 17, so those groups end up empty while record 2 in group 2 is
  // the last to survive.
  table.resize(80 + 16 * 3);  // five records named, three present
  convertInfoTable(table.data(), static_cast<std::uint32_t>(table.size()));
  ZSIInfoView view;
  ::testing::internal::CaptureStdout();
  buildInfoView(&view, table.data(), static_cast<std::uint32_t>(table.size()));
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("group 16 names records 3 to 3, but the table holds 3"), std::string::npos) << report;
  EXPECT_NE(view.record(2, 0), nullptr);
  EXPECT_EQ(view.record(16, 0), nullptr);
  EXPECT_EQ(view.record(17, 0), nullptr);
}

TEST(InitData, AllocationRowsOutsideTheTableGetNoChannels) {
  Bytes table = fixtures::audio::allocation_table({{}, {}});
  // The rows follow a header of three words: the count and two row offsets, 12 bytes.
  table[12] = 4;  // category 0 of row 0: 4 channels
  ZSITable copy{table.data(), static_cast<std::uint32_t>(table.size())};
  // copyAllocationRows is called directly here, on a header already in host order, so the test
  // swaps the three words itself. The row data is single bytes and needs no swap.
  for (std::uint32_t at = 0; at + 4 <= 12; at += 4) std::reverse(copy.mData + at, copy.mData + at + 4);
  std::uint32_t bad = 0x1000;
  std::memcpy(copy.mData + 8, &bad, 4);  // row 1 far outside
  std::uint8_t* rows = nullptr;
  ::testing::internal::CaptureStdout();
  // The bad row still counts, which keeps the row numbers in step with the file; its place is
  // filled with zeros.
  EXPECT_EQ(copyAllocationRows(copy.mData, copy.mSize, &rows, TestAlloc), 2u);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(rows[0], 4);
  EXPECT_EQ(rows[kAllocationRowSize], 0);
}

TEST(BuildFile, NamesAndListsAreReadAndBrokenOnesRefused) {
  Bytes file = fixtures::audio::build_file("Arc.hed", {"one.bnk", "two.bnk"}, {"w.ws"}, "se.bst", "sq.bst", "st.bst");
  ZSIBuildFile b;
  ASSERT_TRUE(parseBuildFile(file.data(), static_cast<std::uint32_t>(file.size()), &b));
  EXPECT_STREQ(b.mArchiveHeaderName, "Arc.hed");
  ASSERT_EQ(b.mBankCount, 2u);
  EXPECT_STREQ(buildListEntry(b.mBankList, 1), "two.bnk");
  EXPECT_EQ(b.mWaveCount, 1u);
  EXPECT_STREQ(b.mStreamInfoName, "st.bst");

  // The same b is parsed into again. Its stream name was set by the first file, so the null below
  // also shows that old values don't survive a new parse.
  Bytes shared = fixtures::audio::build_file("Arc.hed", {}, {}, "se.bst");
  ASSERT_TRUE(parseBuildFile(shared.data(), static_cast<std::uint32_t>(shared.size()), &b));
  EXPECT_EQ(b.mSeqInfoName, nullptr) << "no sequence table: all kinds share the effects table";
  EXPECT_EQ(b.mStreamInfoName, nullptr);

  struct Case {
    const char* name;
    // The header is six 16-bit offsets, 12 bytes, so a cut at 10 leaves the last one missing.
    std::size_t cut;
  } cases[] = {{"shorter than its offsets", 10}, {"the info name without its end", file.size() - 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.cut));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(parseBuildFile(cut.data(), static_cast<std::uint32_t>(cut.size()), &b));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("ZSI build file:"), std::string::npos);
  }
  // The names first, then a bank list that runs to the end of the file without its empty entry.
  Bytes noEnd(12, 0);
  for (const char* name : {"Arc.hed", "se.bst"}) noEnd.insert(noEnd.end(), name, name + std::strlen(name) + 1);
  // "Arc.hed" with its end byte takes 12 to 19 and "se.bst" 20 to 26, so both lists start at 27.
  // The last two offsets are 0, meaning no sequence or stream table.
  const std::uint16_t offsets[6] = {12, 27, 27, 20, 0, 0};
  // The offsets are big-endian and below 256, so only the low byte, the second of each pair, is
  // written.
  for (int k = 0; k < 6; ++k) noEnd[2 * k + 1] = static_cast<std::uint8_t>(offsets[k]);
  Bytes entry(48, 0);
  std::memcpy(entry.data(), "one.bnk", 7);
  // The single 48-byte entry ends at byte 75, which is also the end of the file, just where the
  // empty entry that closes a list would have to be.
  noEnd.insert(noEnd.end(), entry.begin(), entry.end());
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(parseBuildFile(noEnd.data(), static_cast<std::uint32_t>(noEnd.size()), &b));
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("the bank list runs past the end of the file"), std::string::npos) << report;
}

}  // namespace
