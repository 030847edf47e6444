// The message table over written files: entries converted but for their trailing bytes, the
// fixed entry size, the 255-entry room, section counts and replacement, broken files, and loading
// by path from a mounted archive.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Screen/BmgMessage.h"
#include "Screen/BmgTable.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOMemArchive.h"
#include "tools/fixtures/archive/archive_builder.h"
#include "tools/fixtures/bmg/bmg_writer.h"
#include "tests/src/Strategic/mounted_archive.h"

namespace {

namespace bmg = kvr::fixtures::bmg;
using Bytes = std::vector<std::uint8_t>;

// The values show a missed swap or a lost sign: 300 is 0x012C and would read as 11265 with its
// bytes exchanged, and 0x7FFF and -0x8000 are the ends of the signed 16-bit range.
bmg::File talkFile() {
  bmg::File f;
  f.fileId = 0x1234;
  f.messages = {{"Good morning", false, -5, 300, {9, 0x80, 0xFF, 1}},
                {"", true, 7, -1, {0, 0, 0, 0}},
                {"Bye", false, 0x7FFF, -0x8000, {0xAB, 0xCD, 0xEF, 0x01}}};
  return f;
}

// Gives the file's id on success and -1 on failure. The table keeps pointing into the bytes, so
// they must outlive it.
std::int32_t load(TBmgTable& table, const Bytes& bytes) {
  return table.loadImage(bytes.data(), static_cast<std::uint32_t>(bytes.size()), "talk.bmg");
}

TEST(BmgTable, CopiesEntriesAndSwapsAllButTheTrailingBytes) {
  const bmg::File f = talkFile();
  for (bmg::Order order : {bmg::Order::kInfFirst, bmg::Order::kDatFirst}) {
    bmg::File g = f;
    g.order = order;
    g.extras = {{"FLW1", Bytes(12, 0x55)}};
    const bmg::Image image = bmg::write(g);
    TBmgTable table;
    ASSERT_EQ(load(table, image.bytes), 0x1234);
    ASSERT_EQ(table.mEntryCount, 3);
    // The entries are copied into the table, but the texts stay in the image, just after the text
    // section's 8-byte header.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(table.mTextBase), image.bytes.data() + image.datOffset + 8);
    for (std::uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const TBmgEntry* e = table.getEntry(i);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->mTextOffset, image.textOffsets[i]);
      EXPECT_EQ(e->mValue0, f.messages[i].value0);
      EXPECT_EQ(e->mValue1, f.messages[i].value1);
      // The four trailing bytes are single bytes, not a number, so they must keep the order they
      // have in the file.
      EXPECT_EQ(std::memcmp(e->mBytes, f.messages[i].tail.data(), 4), 0);
    }
    EXPECT_STREQ(table.getText(0), "Good morning");
    EXPECT_STREQ(table.getText(2), "Bye");
    EXPECT_EQ(table.getEntry(3), nullptr);
    // 0x10001 & 0xFFFF is 1, so this finds entry 1 rather than failing the count check.
    EXPECT_EQ(table.getEntry(0x10001)->mTextOffset, image.textOffsets[1]) << "the index's low 16 bits";
  }
  TBmgTable empty;
  EXPECT_EQ(empty.getEntry(0), nullptr);
  EXPECT_EQ(empty.getText(0), nullptr);
}

TEST(BmgTable, EntriesAreTwelveBytesWhateverTheIndexDeclares) {
  bmg::Image image = bmg::write(talkFile());
  // Low byte of the big-endian entry size. A reader that trusted it would look for entry 2 at 2 *
  // 8 = 16, in the middle of entry 1, instead of at 24.
  image.bytes[image.infOffset + 11] = 8;  // declared size 8, written 12
  TBmgTable table;
  ASSERT_EQ(load(table, image.bytes), 0x1234);
  EXPECT_EQ(table.getEntry(2)->mTextOffset, image.textOffsets[2]);
  EXPECT_EQ(table.getEntry(2)->mBytes[0], 0xAB);
}

TEST(BmgTable, KeepsTheFirst255OfALargerIndex) {
  bmg::File f;
  // The letters cycle through the alphabet, so a text tells which entry it came from: 254 % 26 is
  // 20, the letter U.
  for (int i = 0; i < 300; ++i) f.messages.push_back({std::string(1, static_cast<char>('A' + i % 26))});
  // The table's texts point into the image it was loaded from.
  const bmg::Image image = bmg::write(f);
  TBmgTable table;
  // This file sets no id, so 0 here is the id and not a count; a larger index is cut, not refused.
  ASSERT_EQ(load(table, image.bytes), 0);
  EXPECT_EQ(table.mEntryCount, 255);
  EXPECT_STREQ(table.getText(254), std::string(1, static_cast<char>('A' + 254 % 26)).c_str());
  EXPECT_EQ(table.getEntry(255), nullptr);
}

TEST(BmgTable, WalksTheCountedSectionsAndTakesTheLastOfEachKind) {
  // Only the first counted section: the texts after it are never reached.
  bmg::File one = talkFile();
  one.sectionCount = 1;
  const bmg::Image oneImage = bmg::write(one);
  TBmgTable table;
  // Without a text section the load fails, yet the entries already read stay in the table, unlike
  // after a broken section.
  EXPECT_EQ(load(table, oneImage.bytes), -1);
  EXPECT_EQ(table.mEntryCount, 3);
  EXPECT_EQ(table.mTextBase, nullptr);

  // A second index after the texts replaces the first.
  bmg::File f = talkFile();
  bmg::File other;
  other.fileId = 77;
  other.messages = {{"x"}};
  const bmg::Image image = bmg::write(other);
  const Bytes& second = image.bytes;
  // The payload of the other file's index without its 8-byte header, which bmg::section writes
  // anew. Bytes 6 and 7 are the low half of the section's big-endian size.
  const Bytes otherInf(second.begin() + image.infOffset + 8,
                       second.begin() + image.infOffset + (second[image.infOffset + 7] | second[image.infOffset + 6] << 8));
  // With the texts first the index ends the file, so another section can be appended right behind
  // it.
  f.order = bmg::Order::kDatFirst;
  bmg::Image both = bmg::write(f);
  Bytes bytes = both.bytes;
  // Drops the zero padding after the index; left in, it would be read as a section of size 0 and
  // end the walk before the appended one.
  bytes.resize(both.infOffset + (bytes[both.infOffset + 7] | bytes[both.infOffset + 6] << 8));
  const Bytes extra = bmg::section("INF1", otherInf);
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  // The header gives the length in 32-byte units, so the bytes are rounded up to a whole unit and
  // bytes 11 and 15, the low bytes of length and section count, are set to match. The count is 3:
  // texts, index, second index.
  bytes.resize((bytes.size() + 31) / 32 * 32, 0);
  bytes[11] = static_cast<std::uint8_t>(bytes.size() / 32);
  bytes[15] = 3;
  TBmgTable replaced;
  EXPECT_EQ(load(replaced, bytes), 77);
  EXPECT_EQ(replaced.mEntryCount, 1);
}

TEST(BmgTable, ABrokenSectionEmptiesTheTable) {
  const bmg::Image good = bmg::write(talkFile());
  // In turn: no progress, less than a section header, past the end of the file, and a size that
  // wraps the 32-bit offset backwards.
  for (std::uint32_t size : {0u, 4u, 0x4000u, 0xFFFFFFF8u}) {
    SCOPED_TRACE(size);
    Bytes b = good.bytes;
    for (int i = 0; i < 4; ++i) b[good.datOffset + 4 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    TBmgTable table;
    EXPECT_EQ(load(table, b), -1);
    // The index comes first and was read before the broken section was met, so 0 entries shows
    // that the table is cleared, not just left unfilled.
    EXPECT_EQ(table.mEntryCount, 0);
    EXPECT_EQ(table.mTextBase, nullptr);
  }
  // A count far beyond the sections held walks into the zero padding, which ends the walk.
  Bytes b = good.bytes;
  // Top byte of the big-endian section count, which makes it at least 0xFF000000.
  b[12] = 0xFF;
  TBmgTable table;
  EXPECT_EQ(load(table, b), -1);
  EXPECT_EQ(table.mEntryCount, 0);
}

TEST(BmgTable, LoadsByPathIntoTheCachedImage) {
  kvr::fixtures::ArchiveBuilder builder("msgtest");
  builder.addFile(0, "talk.bmg", bmg::write(talkFile()).bytes);
  Mounted archive(builder);
  ASSERT_TRUE(archive.ok());

  // One table loads in its constructor, the other through load; equal text bases show that both
  // use the same image held by the mounted archive and that neither makes its own copy.
  TBmgTable a("/msgtest/talk.bmg");
  TBmgTable b;
  EXPECT_EQ(b.load("/msgtest/talk.bmg"), 0x1234);
  ASSERT_NE(a.mTextBase, nullptr);
  EXPECT_EQ(a.mTextBase, b.mTextBase);
  EXPECT_STREQ(getBmgMessage(ZCOFileLoader::getResourceByPath("/msgtest/talk.bmg"), 2), "Bye");

  // A path that is not found fails before the table is touched, while a broken image empties it.
  EXPECT_EQ(b.load("/msgtest/none.bmg"), -1);
  EXPECT_EQ(b.mEntryCount, 3) << "a missing file leaves the table as it was";
  EXPECT_STREQ(b.getText(0), "Good morning");
}

}  // namespace
