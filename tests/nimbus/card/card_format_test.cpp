// The card layout: checksums, the choice of current copies, allocation, chains, status offsets,
// look-ups and card time.
#include "nimbus/card/card_format.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tools/fixtures/card/card_fixtures.h"

namespace {

using namespace nimbus::card;
namespace fx = fixtures::card;

// Loads the system blocks at the start of an image, in their order on the card, without checking
// them, so tests can damage a copy first. The image must hold at least kSystemBlocks blocks.
CardMetadata metadata_of(const fx::Bytes& image) {
  CardMetadata m;
  for (uint32_t b = 0; b < kSystemBlocks; ++b) std::memcpy(m.system_block(b), &image[b * kBlockSize], kBlockSize);
  return m;
}

TEST(CardFormatTest, ChecksumPairStoresAWrappedAllOnesSumAsZero) {
  struct Case {
    std::vector<uint8_t> words;
    ChecksumPair expected;
  };
  // For 0x1234 and 0x0001 the sum is 0x1235. The inverses 0xEDCB and 0xFFFE add up to 0x1EDC9,
  // stored as 0xEDC9. A result of 0xFFFF is stored as 0 in either half.
  const Case cases[] = {
      {{0xFF, 0xFF}, {0, 0}},                       // sum 0xFFFF -> 0; inverse 0
      {{0x00, 0x00}, {0, 0}},                       // inverse 0xFFFF -> 0
      {{0x12, 0x34, 0x00, 0x01}, {0x1235, 0xEDC9}},  // big-endian words, 16-bit wrap of the inverse
      {{0x80, 0x00, 0x80, 0x00}, {0x0000, 0xFFFE}},  // the sum wraps to 0
  };
  for (const Case& c : cases) {
    // The length is counted in 16-bit words, hence the division by two.
    const ChecksumPair got = checksum_pair(c.words.data(), c.words.size() / 2);
    EXPECT_EQ(got.sum, c.expected.sum) << c.words.size();
    EXPECT_EQ(got.inverse, c.expected.inverse) << c.words.size();
  }
}

TEST(CardFormatTest, BlocksOfTheFixtureWriterAreValidAndAChangedByteIsNot) {
  fx::ImageSpec spec;
  spec.files.push_back({.name = "one", .data = fx::pattern(2 * kBlockSize, 3)});
  fx::Bytes image = fx::make_image(spec);
  CardMetadata m = metadata_of(image);
  EXPECT_TRUE(m.header.valid());
  EXPECT_TRUE(m.dirs[0].valid() && m.dirs[1].valid());
  EXPECT_TRUE(m.maps[0].valid() && m.maps[1].valid());
  // The map's run starts after its own checksum pair, at offset 4.
  m.maps[0].data()[2] ^= 1;
  EXPECT_FALSE(m.maps[0].valid());
  // Flipping the same bit again restores the block, so the next check depends on byte 4 alone, the
  // first byte the sums cover.
  m.maps[0].data()[2] ^= 1;
  m.maps[0].data()[4] ^= 1;
  EXPECT_FALSE(m.maps[0].valid());
  m.dirs[1].data()[0x1FFB] ^= 1;  // the counter is inside the directory's run
  EXPECT_FALSE(m.dirs[1].valid());
}

TEST(CardFormatTest, CurrentCopiesAreRepairedThenChosenByCounter) {
  struct Case {
    const char* what;
    uint16_t primary;
    uint16_t backup;
    bool breakPrimary;
    bool breakBackup;
    int expected;
  };
  // Repair comes before the choice, which explains the last two rows. With counters 9 and 2 and a
  // broken primary, the backup is copied over it, both hold 2, and the tie goes to copy 1. A
  // broken backup with 9 is likewise overwritten by the primary's 2, so copy 1 wins there too.
  const Case cases[] = {
      {"equal counters pick the backup", 3, 3, false, false, 1},
      {"a higher primary wins", 5, 4, false, false, 0},
      {"a higher backup wins", 4, 5, false, false, 1},
      {"no wrap-around handling", 0, 0xFFFF, false, false, 1},
      {"a broken primary is replaced by the backup", 9, 2, true, false, 1},
      {"a broken backup is replaced by the primary", 2, 9, false, true, 1},
  };
  for (const Case& c : cases) {
    fx::ImageSpec spec;
    spec.primaryCounter = c.primary;
    spec.backupCounter = c.backup;
    fx::Bytes image = fx::make_image(spec);
    CardMetadata m = metadata_of(image);
    if (c.breakPrimary) {
      // One flipped bit without new checksums makes the copy invalid. Directory and map are
      // damaged alike because each is chosen by its own counter.
      m.dirs[0].data()[100] ^= 1;
      m.maps[0].data()[100] ^= 1;
    }
    if (c.breakBackup) {
      m.dirs[1].data()[100] ^= 1;
      m.maps[1].data()[100] ^= 1;
    }
    m.choose_current_copies();
    EXPECT_EQ(m.currentDir, c.expected) << c.what;
    EXPECT_EQ(m.currentMap, c.expected) << c.what;
    // Whichever copy wins, both must be valid afterwards, so a repaired copy has checksums that
    // match its content.
    EXPECT_TRUE(m.dirs[0].valid() && m.dirs[1].valid()) << c.what;
    EXPECT_TRUE(m.maps[0].valid() && m.maps[1].valid()) << c.what;
  }
}

TEST(CardFormatTest, StagingAlternatesCopiesWithRisingCounters) {
  CardMetadata m;
  // Two equal blank copies tie, so copy 1 is current and the first stage goes to copy 0.
  m.dirs[0] = m.dirs[1] = DirectoryBlock::blank();
  m.maps[0] = m.maps[1] = AllocationMap::blank(64);
  m.choose_current_copies();
  ASSERT_EQ(m.currentDir, 1);
  for (uint16_t round = 1; round <= 3; ++round) {
    // The edit is made on a local copy. stage() puts it in the copy that is not current, so the
    // last good state stays in place: rounds 1, 2 and 3 land in copies 0, 1 and 0, with counters
    // 1, 2 and 3.
    DirectoryBlock dir = m.dir();
    dir.add_entry("f" + std::to_string(round), CardIdentity{});
    m.stage(dir, m.map());
    EXPECT_EQ(m.currentDir, round % 2 == 1 ? 0 : 1);
    EXPECT_EQ(m.dir().update_counter(), round);
    EXPECT_EQ(m.map().update_counter(), round);
    EXPECT_TRUE(m.dir().valid() && m.map().valid());
  }
}

TEST(CardFormatTest, EveryDataBlockOfASmallCardCanBeAllocated) {
  AllocationMap map = AllocationMap::blank(64);
  // 64 blocks less the five system blocks leave 59. The last allocated block starts at 4, so the
  // first search begins at 5, the first data block.
  EXPECT_EQ(map.free_blocks(), 59);
  EXPECT_EQ(map.last_allocated(), 4);
  std::vector<bool> seen(64, false);
  for (int i = 0; i < 59; ++i) {
    const uint16_t b = map.allocate_chain(1, 64);
    ASSERT_TRUE(b >= 5 && b < 64) << i;
    EXPECT_FALSE(seen[b]) << b;
    seen[b] = true;
  }
  EXPECT_EQ(map.free_blocks(), 0);
  // A full map answers kChainEnd, which is also the mark that ends a chain, so callers must test
  // for it before using the result as a block number.
  EXPECT_EQ(map.allocate_chain(1, 64), kChainEnd);
}

TEST(CardFormatTest, AllocationWrapsToTheLowBlocks) {
  AllocationMap map = AllocationMap::blank(64);
  // Marks the data blocks as used and then frees 6, 8 and 62 by setting their entries to 0. The
  // free count and the last allocated block are set by hand to match this picture.
  for (uint32_t b = 5; b < 64; ++b) map.set_next_block(b, kChainEnd);
  map.set_next_block(6, 0);
  map.set_next_block(8, 0);
  map.set_next_block(62, 0);
  map.set_free_blocks(3);
  map.set_last_allocated(61);
  // The search starts after block 61 and takes 62, finds 63 used, wraps to the start of the data
  // area and takes 6 and then 8. The chain keeps that order, and 8 becomes the new last allocated
  // block.
  const uint16_t first = map.allocate_chain(3, 64);
  EXPECT_EQ(first, 62);
  EXPECT_EQ(map.next_block(62), 6);
  EXPECT_EQ(map.next_block(6), 8);
  EXPECT_EQ(map.next_block(8), kChainEnd);
  EXPECT_EQ(map.free_blocks(), 0);
  EXPECT_EQ(map.last_allocated(), 8);
}

TEST(CardFormatTest, FreeingAChainClearsItsEntriesAndStopsAtTheDataArea) {
  AllocationMap map = AllocationMap::blank(64);
  const uint16_t first = map.allocate_chain(3, 64);
  ASSERT_EQ(map.free_blocks(), 56);
  // The failing call works on a copy, so the map still holds the full chain for the successful
  // free below.
  AllocationMap copy = map;
  EXPECT_FALSE(copy.free_chain(first, 2, 64)) << "a chain of three is not two long";
  EXPECT_EQ(copy.free_blocks(), 56);
  EXPECT_EQ(map.free_file_chain(first, 64), 0);
  EXPECT_EQ(map.free_blocks(), 59);
  for (uint32_t b = 5; b < 8; ++b) EXPECT_EQ(map.next_block(b), 0) << b;

  struct Case {
    const char* what;
    uint16_t bad;
  };
  // The chain runs from 5 to 6 and then to the bad number. On a card of 64 blocks only 5 to 63 can
  // hold data, so 3 and 64 are the nearest misses on either side, and each must give -6.
  const Case cases[] = {{"a system block", 3}, {"the block count", 64}, {"past the map", 5000}};
  for (const Case& c : cases) {
    AllocationMap broken = AllocationMap::blank(64);
    broken.set_next_block(5, 6);
    broken.set_next_block(6, c.bad);
    EXPECT_EQ(broken.free_file_chain(5, 64), -6) << c.what;
  }
  AllocationMap loop = AllocationMap::blank(64);
  // Freeing 5 clears its entry and moves to 6, which leads back to 5. That entry now reads 0, so
  // the walk ends and cannot run forever.
  loop.set_next_block(5, 6);
  loop.set_next_block(6, 5);
  EXPECT_EQ(loop.free_file_chain(5, 64), 0) << "a looping chain ends where it was already freed";
}

TEST(CardFormatTest, StatusOffsetsFollowTheImageFormats) {
  struct Case {
    const char* what;
    uint8_t banner;
    uint32_t iconAddress;
    uint16_t iconFormats;
    uint32_t comment;
    uint32_t bannerOffset, bannerPalette, icon0, icon1, icon7, iconPalette, data;
  };
  // Icon formats take two bits per icon, the first icon lowest, so 0x0005 is two icons of format
  // 1. At 1024 bytes each they start at 4096 and 5120. Icon 7 is unused and gets the next free
  // place, 6144, where the shared palette of 512 bytes also starts, and the data follows at 6656.
  const Case cases[] = {
      {"no images", 0, kNoAddress, 0, 0, kNoAddress, kNoAddress, kNoAddress, kNoAddress, kNoAddress, kNoAddress, 64},
      {"palette banner, two palette icons", 1, 0, 0x0005, 0, 0, 3584, 4096, 5120, 6144, 6144, 6656},
      {"direct-colour banner and icon", 2, 0x100, 0x0002, 0, 0x100, 0x100 + 6144, 0x100 + 6144, 0x100 + 8192,
       0x100 + 8192, kNoAddress, 0x100 + 8192},
      {"no banner, format 3 icons take no room", 0, 64, 0xFFFF, 0, 64, 64, 64, 64, 64, kNoAddress, 64},
  };
  for (const Case& c : cases) {
    // Only the fields that drive the offsets are set, on a zeroed entry, so one row cannot affect
    // the next.
    DirectoryEntry e = DirectoryEntry::zero_entry();
    e.set_banner_format(c.banner);
    e.set_icon_address(c.iconAddress);
    e.set_icon_formats(c.iconFormats);
    e.set_comment_address(c.comment);
    e.set_block_count(3);
    const CARDStatRecord s = status_of(e);
    EXPECT_EQ(s.length, 3 * kBlockSize) << c.what;
    EXPECT_EQ(s.bannerOffset, c.bannerOffset) << c.what;
    EXPECT_EQ(s.bannerPaletteOffset, c.bannerPalette) << c.what;
    EXPECT_EQ(s.iconOffsets[0], c.icon0) << c.what;
    EXPECT_EQ(s.iconOffsets[1], c.icon1) << c.what;
    EXPECT_EQ(s.iconOffsets[7], c.icon7) << c.what;
    EXPECT_EQ(s.iconPaletteOffset, c.iconPalette) << c.what;
    EXPECT_EQ(s.dataOffset, c.data) << c.what;
  }
}

TEST(CardFormatTest, LookUpsByNameAndIdentity) {
  DirectoryBlock dir = DirectoryBlock::blank();
  CardIdentity mine;
  mine.set_game_code("ABCE", false);
  mine.set_maker_code("7Q", false);
  CardIdentity other;
  other.set_game_code("WXYP", false);
  other.set_maker_code("7Q", false);
  const std::string name32(32, 'n');
  // add_entry returns the index it used, filling from 0 upward. The entry of the other game comes
  // first on purpose, so a look-up that ignored the identity would stop at 0.
  EXPECT_EQ(dir.add_entry("theirs", other), 0);
  EXPECT_EQ(dir.add_entry(name32, mine), 1);
  EXPECT_EQ(dir.add_entry("save", mine), 2);
  EXPECT_EQ(dir.entries[1].name(), name32) << "a 32-character name fills the field without a terminator";
  EXPECT_EQ(dir.find_file(name32, mine), 1);
  // A 33-character name must not match on its first 32, which a comparison cut to the field's
  // length would allow.
  EXPECT_EQ(dir.find_file(name32 + "n", mine), -1);
  EXPECT_EQ(dir.find_file("theirs", mine), -1);
  EXPECT_EQ(dir.find_file("theirs", CardIdentity{}), 0) << "an unset identity filters nothing";
  // The first argument is the index to start from, itself included: from 0 the search skips the
  // other game's entry and finds 1, from 2 it finds 2, and from 3 nothing is left.
  EXPECT_EQ(dir.find_by_identity(0, mine), 1);
  EXPECT_EQ(dir.find_by_identity(2, mine), 2);
  EXPECT_EQ(dir.find_by_identity(3, mine), -1);
  EXPECT_EQ(dir.free_entry_count(), 124);

  CardIdentity codes;
  codes.set_game_code("AB", false);
  EXPECT_EQ(codes.game_code(), nullptr) << "a code of the wrong length is ignored";
  codes.set_game_code("ABCE", false);
  codes.set_game_code("AB", false);
  EXPECT_STREQ(codes.game_code(), "ABCE");
  // Null clears the code when the second argument is true. A code of the wrong length, passed with
  // false above, left the old one in place.
  codes.set_game_code(nullptr, true);
  EXPECT_EQ(codes.game_code(), nullptr);
}

// Saves and restores TZ around each test, because the zone belongs to the whole process and would
// change local times in later tests.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // An empty optional records that TZ was not set at all, so TearDown removes it instead of
    // setting it to an empty string.
    saved_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // Setting the variable is not enough by itself: tzset() makes the C library take up the new zone
  // before the next conversion.
  static void zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(ZoneTest, CardTimeCountsLocalSecondsSince2000) {
  struct Case {
    const char* tz;
    std::time_t t;
    uint64_t expected;
  };
  // 946684800 is midnight UTC at the start of 2000. In a TZ string the sign counts hours west, so
  // XST-2 is east of Greenwich and reaches local midnight 7200 seconds earlier. The last row is 1
  // July 2000, 182 days later, with two hours added.
  const Case cases[] = {
      {"UTC0", 946684800, 0},
      {"XST-2", 946684800 - 7200, 0},              // local midnight two hours east
      {"XST5", 946684800 + 5 * 3600 + 61, 61},     // five hours west
      // One hour east with summer time: a July instant counts two hours ahead of universal time.
      {"XST-1XDT,M3.5.0,M10.5.0/3", 962409600, 962409600 + 7200 - 946684800},
  };
  for (const Case& c : cases) {
    zone(c.tz);
    EXPECT_EQ(card_time(c.t), c.expected) << c.tz;
  }
}

TEST(CardFormatTest, FormattedHeaderHasValidChecksumsAndASerialPerSlot) {
  CardHeader a;
  CardHeader b;
  // The two headers differ only in the second argument, the slot, so a different serial must come
  // from it.
  a.format(1234567, 0, 128, 0);
  b.format(1234567, 1, 128, 0);
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(a.capacity(), 128);
  EXPECT_EQ(a.format_time(), 1234567u);
  EXPECT_EQ(load_be32(&a.bytes[0x14]), 0xFFFFFF40u);
  EXPECT_NE(a.serial(), b.serial());
  CardHeader again;
  // The same arguments must give the same bytes, so format() may not read the clock or use random
  // numbers by itself.
  again.format(1234567, 0, 128, 0);
  EXPECT_EQ(a.bytes, again.bytes);
}

}  // namespace
