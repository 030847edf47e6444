// The raw card image back end: what it writes on disk, legacy repair, refused images, chain bounds,
// and KXI export and import.
#include "nimbus/card/card_raw_file.h"

#include <cstring>

#include "tests/nimbus/card/card_test_support.h"

namespace {

using namespace nimbus::card;
using card_test::CardTest;
using card_test::log_lines;
namespace fs = std::filesystem;
namespace fx = fixtures::card;

// Runs the raw image back end against image files built by the fixtures or by format, then reads
// the file back with the fixtures' own parser, so the card's view is checked by other code.
// Creates, renames, deletes and status changes are staged in memory and reach the disk with a
// commit or a data write, each time into the directory copy that is not current. Images that are
// damaged must be refused and stay byte for byte as they were, which is why many tests keep a copy
// from before and compare it after the card is closed or destroyed.
class CardRawTest : public CardTest {
 protected:
  fs::path image_ = dir_ / "card.raw";

  // The path is built again after the base class has run its set-up, because the member
  // initializer used dir_ as it was at construction.
  void SetUp() override {
    CardTest::SetUp();
    image_ = dir_ / "card.raw";
  }
  // A failed ASSERT returns from this helper alone; the calling test goes on, with its failure
  // recorded.
  void put_image(const fx::ImageSpec& spec) { ASSERT_TRUE(fx::write_bytes(image_.string(), fx::make_image(spec))); }
  fx::Bytes on_disk() const { return fx::read_bytes(image_.string()); }
  // A successful open does not mean a usable card: a damaged image can open and then answer -6 to
  // verify, so tests that need a good card check that as well.
  static CardRawFile opened(const fs::path& path) {
    CardRawFile card;
    card.set_identity("ABCE", "7Q");
    EXPECT_TRUE(card.open(path));
    return card;
  }
};

// The chain of "second" runs 20, 9, 40, backwards and with gaps, so code that assumed neighbouring
// or rising blocks would read the wrong data.
fx::ImageSpec two_files() {
  fx::ImageSpec spec;
  spec.files.push_back({.name = "first", .data = fx::pattern(2 * fx::kBlock, 1)});
  spec.files.push_back({.name = "second", .data = fx::pattern(3 * fx::kBlock, 2), .blocks = {20, 9, 40}});
  return spec;
}

TEST_F(CardRawTest, EveryCommitWritesTheOtherCopyWithValidChecksums) {
  CardRawFile card;
  card.set_identity("ABCE", "7Q");
  // No image exists yet, so the result is not checked; the call gives format its path.
  card.open(image_);
  ASSERT_EQ(card.format(0, 4, 0), 0);
  fx::Bytes disk = on_disk();
  // 4 megabits are 524288 bytes, or 64 blocks of 8192. Five hold the header and two copies each of
  // directory and map, which leaves the 59 free blocks below.
  ASSERT_EQ(disk.size(), 64u * fx::kBlock);
  EXPECT_EQ(fx::current_directory(disk), fx::Block::BackupDirectory);
  EXPECT_EQ(fx::free_blocks(disk), 59);
  EXPECT_TRUE(std::all_of(disk.begin() + 5 * fx::kBlock, disk.end(), [](uint8_t b) { return b == 0xFF; }));

  FileHandle h;
  ASSERT_EQ(card.create_file("save", 2 * kBlockSize, h), 0);
  EXPECT_EQ(on_disk(), disk) << "create stages; nothing is written before commit";
  ASSERT_EQ(card.commit(), 0);
  disk = on_disk();
  // The commit moved from the backup copy to the first one, leaving the former state in place
  // until the new one is complete.
  EXPECT_EQ(fx::current_directory(disk), fx::Block::Directory);
  EXPECT_EQ(fx::update_counter(disk, fx::Block::Directory), 1);
  EXPECT_EQ(fx::current_map(disk), fx::Block::Map);
  EXPECT_EQ(fx::free_blocks(disk), 57);

  const fx::Bytes data = fx::pattern(2 * kBlockSize, 9);
  ASSERT_EQ(card.write(h, data.data(), static_cast<int32_t>(data.size())), 0);
  EXPECT_EQ(card.rename_file("save", "renamed"), 0);
  ASSERT_EQ(card.commit(), 0);
  disk = on_disk();
  EXPECT_EQ(fx::current_directory(disk), fx::Block::BackupDirectory);
  // The counter went from 1 to 2 over a write, a rename and a commit: the write had nothing staged
  // and so made no new directory copy.
  EXPECT_EQ(fx::update_counter(disk, fx::Block::BackupDirectory), 2);
  for (fx::Block b : {fx::Block::Header, fx::Block::Directory, fx::Block::BackupDirectory, fx::Block::Map,
                      fx::Block::BackupMap}) {
    EXPECT_TRUE(fx::checksums_valid(disk, b)) << int(b);
  }
  EXPECT_EQ(fx::read_file(disk, "ABCE", "7Q", "renamed"), data);
  EXPECT_EQ(h.position, static_cast<int32_t>(data.size())) << "the raw back end advances the position";
}

TEST_F(CardRawTest, FixtureImageReadsBackAlongFragmentedChains) {
  put_image(two_files());
  CardRawFile card = opened(image_);
  ASSERT_EQ(card.verify(), 0);
  FileHandle h;
  ASSERT_EQ(card.open_by_name("second", h), 0);
  fx::Bytes got(3 * fx::kBlock);
  // From offset 100 the read takes 8092 bytes of block 20, all 8192 of block 9 and 100 of block
  // 40, so it crosses both links of the chain.
  card.seek(h, 100, 0);
  ASSERT_EQ(card.read(h, got.data(), 2 * kBlockSize), 0);
  const fx::Bytes want = fx::pattern(3 * fx::kBlock, 2);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2 * fx::kBlock, want.begin() + 100));
  EXPECT_EQ(h.position, 100 + 2 * static_cast<int32_t>(kBlockSize));
  int32_t bytes = 0;
  int32_t entries = 0;
  card.free_space(bytes, entries);
  // 64 blocks less 5 system blocks and the 2 + 3 of the files leave 54.
  EXPECT_EQ(bytes, 54 * static_cast<int32_t>(kBlockSize));
  EXPECT_EQ(entries, 125);
}

TEST_F(CardRawTest, ReadsAndWritesOutsideTheFileAreRefused) {
  put_image(two_files());
  CardRawFile card = opened(image_);
  FileHandle h;
  ASSERT_EQ(card.open_by_name("first", h), 0);
  struct Case {
    int32_t position;
    int32_t length;
  };
  // The file holds 16384 bytes. The pair -8192 and 8192 ends at 0, inside the file, so checking
  // the end alone would let it through.
  const Case cases[] = {{-1, 1}, {-8192, 8192}, {2 * 8192, 1}, {2 * 8192 + 1, 0}, {8192, 8193}, {0, -1}};
  uint8_t buffer[3 * 8192];
  for (const Case& c : cases) {
    h.position = c.position;
    EXPECT_EQ(card.read(h, buffer, c.length), -11) << c.position << " " << c.length;
    // Set again because a read may move the position, and the write must be tried at the same
    // place.
    h.position = c.position;
    EXPECT_EQ(card.write(h, buffer, c.length), -11) << c.position << " " << c.length;
  }
  h.position = 2 * 8192;
  EXPECT_EQ(card.read(h, buffer, 0), 0) << "an empty read at the end is in range";
  card.seek(h, 0, 2);
  EXPECT_EQ(h.position, 2 * 8192);
}

TEST_F(CardRawTest, ChainsThatLeaveTheDataAreaBreakTheCardWithoutWriting) {
  struct Case {
    const char* what;
    std::vector<uint16_t> chain;
  };
  // On a 64-block card data lives in blocks 5 to 63. Block 3 is a map copy, 64 is the first block
  // past the end, and 4500 lies beyond what a map of 8192 bytes can hold in 16-bit entries, so
  // following it would read outside the map.
  const Case cases[] = {
      {"into a system block", {5, 3, 7}},
      {"past the block count", {5, 64, 7}},
      {"past the map", {5, 4500, 7}},
  };
  for (const Case& c : cases) {
    fx::ImageSpec spec;
    spec.files.push_back({.name = "bad", .data = fx::pattern(3 * fx::kBlock, 1), .blocks = c.chain});
    spec.files.push_back({.name = "good", .data = fx::pattern(1 * fx::kBlock, 2), .blocks = {30}});
    put_image(spec);
    const fx::Bytes before = on_disk();
    CardRawFile card = opened(image_);
    // The checksums are right, so verify finds nothing; the bad link shows up when the chain is
    // walked.
    ASSERT_EQ(card.verify(), 0) << c.what;
    FileHandle h;
    ASSERT_EQ(card.open_by_name("bad", h), 0);
    uint8_t buffer[3 * 8192] = {};
    EXPECT_EQ(card.read(h, buffer, sizeof(buffer)), -6) << c.what;
    // A staged rename is dropped with the failed write: the card returns to what is on disk.
    EXPECT_EQ(card.rename_file("good", "changed"), 0);
    // Back to the start, so that the write walks into the same bad link as the read.
    h.position = 0;
    EXPECT_EQ(card.write(h, buffer, sizeof(buffer)), -6) << c.what;
    EXPECT_EQ(card.open_by_name("changed", h), -4) << c.what;
    // Freeing a chain walks it too, and must not clear map entries on the way to the bad link.
    EXPECT_EQ(card.delete_by_name("bad"), -6) << c.what;
    EXPECT_EQ(card.commit(), 0);
    card.close();
    EXPECT_EQ(on_disk(), before) << c.what;
    EXPECT_TRUE(logged("leaves the data area")) << c.what;
  }
}

TEST_F(CardRawTest, DeletingAFreeEntryOrAMissingIndexFindsNoFile) {
  put_image(two_files());
  CardRawFile card = opened(image_);
  // Entries run from 0 to 126: 2 and 126 are free, 127 and -1 lie outside the table.
  for (int32_t index : {2, 126, 127, -1}) EXPECT_EQ(card.delete_by_index(index), -4) << index;
  ASSERT_EQ(card.delete_by_index(1), 0);
  EXPECT_EQ(card.delete_by_index(1), -4) << "the second delete of the same entry";
  ASSERT_EQ(card.commit(), 0);
  const fx::Bytes disk = on_disk();
  // 54 free blocks before, plus the 3 of "second". A next-block value of 0 marks a block as free.
  EXPECT_EQ(fx::free_blocks(disk), 57);
  for (uint16_t b : {20, 9, 40}) EXPECT_EQ(fx::next_block(disk, b), 0) << b;
}

TEST_F(CardRawTest, BrokenImagesAreRefusedWithAMessageAndLeftUntouched) {
  struct Case {
    const char* what;
    void (*spoil)(fx::Bytes&);
    const char* message;
    bool opens;
  };
  // Two grades of damage: files shorter than the five system blocks (40960 bytes) do not open and
  // give -3, while the others open but give -6. The 300000-byte file has all its metadata and
  // lacks only data blocks, so it is of the second kind.
  const Case cases[] = {
      {"empty file", [](fx::Bytes& b) { b.clear(); }, "holds 0 bytes, fewer than the 40960 bytes", false},
      {"short of the system blocks", [](fx::Bytes& b) { b.resize(40959); }, "holds 40959 bytes", false},
      {"truncated data area", [](fx::Bytes& b) { b.resize(300000); }, "holds 300000 bytes, but its 64 blocks need 524288",
       true},
      {"header checksum", [](fx::Bytes& b) { b[0x30] ^= 0x40; }, "its header checksums are", true},
      {"both directories",
       [](fx::Bytes& b) {
         // The same byte is flipped in blocks 1 and 2, the two directory copies, so neither can
         // stand in for the other.
         b[fx::kBlock + 5] ^= 1;
         b[2 * fx::kBlock + 5] ^= 1;
       },
       "neither copy of its directory", true},
      {"both maps",
       [](fx::Bytes& b) {
         b[3 * fx::kBlock + 100] ^= 1;
         b[4 * fx::kBlock + 100] ^= 1;
       },
       "neither copy of its block map", true},
      {"capacity 0",
       [](fx::Bytes& b) {
         b[0x22] = 0;
         b[0x23] = 0;
         // The checksums are made right again; otherwise the header would be refused for them and
         // the capacity never looked at.
         fx::fix_checksums(b, fx::Block::Header);
       },
       "capacity of 0 megabits makes 0 blocks", true},
      {"capacity past the map",
       [](fx::Bytes& b) {
         // 0x0200 is 512 megabits, and at 16 blocks each that makes 8192 blocks, more than the map
         // can describe.
         b[0x22] = 0x02;
         b[0x23] = 0x00;
         fx::fix_checksums(b, fx::Block::Header);
       },
       "capacity of 512 megabits makes 8192 blocks", true},
  };
  for (const Case& c : cases) {
    // Messages of the case before must not satisfy this one.
    log_lines().clear();
    fx::Bytes image = fx::make_image(two_files());
    c.spoil(image);
    ASSERT_TRUE(fx::write_bytes(image_.string(), image));
    {
      // The card lives in its own scope: it is destroyed before the file is compared, so a write
      // made on destruction would be seen.
      CardRawFile card;
      card.set_identity("ABCE", "7Q");
      EXPECT_EQ(card.open(image_), c.opens) << c.what;
      const int32_t expected = c.opens ? -6 : -3;
      EXPECT_EQ(card.verify(), expected) << c.what;
      FileHandle h;
      EXPECT_EQ(card.create_file("new", kBlockSize, h), expected) << c.what;
      EXPECT_EQ(card.delete_by_name("first"), expected) << c.what;
      EXPECT_EQ(card.rename_file("first", "x"), expected) << c.what;
      // No open can succeed here, so the handle is made by hand to get as far as the write.
      h = {0, 0};
      uint8_t block[8192] = {};
      EXPECT_EQ(card.write(h, block, 8192), expected) << c.what;
      // The refused calls staged nothing, so there is nothing to write and commit succeeds even on
      // a broken card.
      EXPECT_EQ(card.commit(), 0) << c.what;
    }
    EXPECT_TRUE(logged(c.message)) << c.what << "\n" << all_lines();
    EXPECT_EQ(on_disk(), image) << c.what;
  }
}

TEST_F(CardRawTest, LegacyImagesMissingTheirLastFourBlocksAreCompleted) {
  struct Case {
    const char* what;
    uint16_t allocated;  // a block of the missing four that a file uses, 0 for none
    bool spoil;
    const char* message;
    bool repaired;
  };
  // The missing blocks are 60 to 63. They may be filled in when no file uses them; with block 62
  // in use, filling would pass off blank bytes as a save's data. Damaged metadata cannot be asked
  // which blocks are used, so it rules out the repair too.
  const Case cases[] = {
      {"unused missing blocks", 0, false, "Repaired legacy raw card image: ", true},
      {"block 62 allocated", 62, false, "Not repairing legacy raw card image because missing block 62 is allocated: ",
       false},
      {"invalid metadata", 0, true, "Not repairing legacy raw card image with invalid metadata: ", false},
  };
  for (const Case& c : cases) {
    log_lines().clear();
    fx::ImageSpec spec = two_files();
    spec.legacy = true;
    if (c.allocated != 0) {
      spec.files.push_back({.name = "late", .data = fx::pattern(fx::kBlock, 5), .blocks = {c.allocated}});
    }
    fx::Bytes image = fx::make_image(spec);
    if (c.spoil) image[0x40] ^= 1;
    ASSERT_TRUE(fx::write_bytes(image_.string(), image));
    {
      CardRawFile card = opened(image_);
      EXPECT_EQ(card.verify(), c.repaired ? 0 : -6) << c.what;
    }
    EXPECT_TRUE(logged(c.message + image_.string())) << c.what << "\n" << all_lines();
    const fx::Bytes disk = on_disk();
    if (c.repaired) {
      ASSERT_EQ(disk.size(), 64u * fx::kBlock) << c.what;
      // The repair adds to the end: the 60 blocks already there stay the same, and the four new
      // ones are filled with 0xFF.
      EXPECT_TRUE(std::equal(image.begin(), image.end(), disk.begin())) << c.what;
      EXPECT_TRUE(std::all_of(disk.begin() + 60 * fx::kBlock, disk.end(), [](uint8_t b) { return b == 0xFF; }));
    } else {
      EXPECT_EQ(disk, image) << c.what;
    }
  }
}

TEST_F(CardRawTest, KxiExportAndImportAreByteExact) {
  fx::ImageSpec spec = two_files();
  spec.files[0].iconAddress = 0x40;
  spec.files[0].bannerFormat = 2;
  spec.files[0].commentAddress = 0x20;
  put_image(spec);
  CardRawFile source = opened(image_);
  ASSERT_EQ(source.verify(), 0);
  EXPECT_EQ(source.export_kxi("first", nullptr, 0), 64 + 2 * kBlockSize) << "no buffer: the size alone";
  fx::Bytes kxi(64 + 2 * kBlockSize);
  ASSERT_EQ(source.export_kxi("first", kxi.data(), kxi.size()), kxi.size());
  EXPECT_EQ(kxi, fx::make_kxi(spec.files[0])) << "the first file starts at block 5, as a KXI file's entry says";
  // The return value is still the needed size, so a caller must compare it with its buffer to
  // notice that nothing was copied.
  EXPECT_EQ(source.export_kxi("first", kxi.data(), kxi.size() - 1), kxi.size()) << "too small a buffer is not written";

  const fs::path other = dir_ / "other.raw";
  CardRawFile target;
  target.open(other);
  ASSERT_EQ(target.format(1, 4, 0), 0);
  ASSERT_TRUE(target.import_kxi(kxi.data(), kxi.size(), false));
  fx::Bytes back(kxi.size());
  ASSERT_EQ(target.export_kxi("first", back.data(), back.size()), back.size());
  EXPECT_EQ(back, kxi) << "imported at block 5 of an empty card, exported unchanged";
  EXPECT_FALSE(target.import_kxi(kxi.data(), kxi.size(), false)) << "an existing file needs the replace flag";
  fx::Bytes changed = kxi;
  // Byte 100 is past the 64-byte entry, so the save's data changes and its identity does not.
  changed[100] ^= 0xFF;
  ASSERT_TRUE(target.import_kxi(changed.data(), changed.size(), true));
  ASSERT_EQ(target.export_kxi("first", back.data(), back.size()), back.size());
  // The replacement lands on the blocks the allocator picks next; only the first-block field says so.
  EXPECT_EQ(nimbus::card::load_be16(&back[0x36]), 7);
  back[0x36] = 0;
  back[0x37] = 5;
  EXPECT_EQ(back, changed);
  // The test calls no commit, so the import has to be on disk once close returns.
  target.close();
  const fx::Bytes disk = fx::read_bytes(other.string());
  EXPECT_EQ(fx::read_file(disk, "ABCE", "7Q", "first"), fx::Bytes(changed.begin() + 64, changed.end()));
  // 59 less 2; had the old blocks leaked, 55 would be left.
  EXPECT_EQ(fx::free_blocks(disk), 57) << "the replaced file's blocks were freed";
}

TEST_F(CardRawTest, MalformedKxiImagesAreRefusedAndTheCardKept) {
  CardRawFile card;
  card.open(image_);
  ASSERT_EQ(card.format(0, 4, 0), 0);
  const fx::Bytes before = on_disk();
  // 64 + 16384 bytes, valid as it stands; each case below but the last spoils one thing in it.
  const fx::Bytes good = fx::make_kxi({.name = "save", .data = fx::pattern(2 * fx::kBlock, 4)});
  struct Case {
    const char* what;
    fx::Bytes image;
  };
  std::vector<Case> cases;
  cases.push_back({"entry alone", fx::Bytes(good.begin(), good.begin() + 64)});
  cases.push_back({"shorter than an entry", fx::Bytes(good.begin(), good.begin() + 63)});
  cases.push_back({"one block short of its entry", fx::Bytes(good.begin(), good.end() - fx::kBlock)});
  cases.push_back({"not whole blocks", fx::Bytes(good.begin(), good.end() - 1)});
  cases.push_back({"NUL in the game code", good});
  cases.back().image[2] = 0;
  cases.push_back({"NUL in the maker code", good});
  cases.back().image[5] = 0;
  cases.push_back({"empty name", good});
  cases.back().image[8] = 0;
  // An empty card of this size has 59 free blocks, one too few.
  cases.push_back({"more blocks than the card", fx::make_kxi({.name = "big", .data = fx::pattern(60 * fx::kBlock, 1)})});
  for (const Case& c : cases) {
    // The replace flag is set, so a refusal cannot come from an existing file.
    EXPECT_FALSE(card.import_kxi(c.image.data(), c.image.size(), true)) << c.what;
    EXPECT_EQ(card.verify(), 0) << c.what;
  }
  card.close();
  EXPECT_EQ(on_disk(), before);
}

TEST_F(CardRawTest, FilesFillTheCardAndNoMore) {
  CardRawFile card;
  card.set_identity("ABCE", "7Q");
  card.open(image_);
  ASSERT_EQ(card.format(0, 4, 0), 0);
  FileHandle h;
  EXPECT_EQ(card.create_file("big", 50 * kBlockSize, h), 0);
  EXPECT_EQ(card.create_file("rest", 9 * kBlockSize, h), 0);
  // 50 + 9 blocks have used all 59. The card stays full for the calls below, so their other codes
  // show that size, name length and duplicates are checked before space.
  EXPECT_EQ(card.create_file("more", kBlockSize, h), -9);
  EXPECT_EQ(card.create_file("odd", kBlockSize + 1, h), -128);
  EXPECT_EQ(card.create_file(std::string(33, 'x').c_str(), kBlockSize, h), -12);
  EXPECT_EQ(card.create_file(std::string(33, 'x').c_str(), 0, h), -128) << "the size is checked first";
  EXPECT_EQ(card.create_file("big", kBlockSize, h), -7);
  // Starting at -1 shows that the 0 below was really stored by the call.
  int32_t bytes = -1;
  int32_t entries = -1;
  card.free_space(bytes, entries);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(entries, 125);
}

TEST_F(CardRawTest, ZeroByteWriteCommitsStagedMetadata) {
  put_image(two_files());
  CardRawFile card = opened(image_);
  FileHandle h;
  ASSERT_EQ(card.open_by_name("first", h), 0);
  CARDStatRecord status{};
  ASSERT_EQ(card.get_status(h.index, status), 0);
  status.commentAddress = 0x200;
  ASSERT_EQ(card.set_status(h.index, status), 0);
  // With no bytes to write, the call still commits the staged status; there is no separate commit
  // before the disk is read.
  ASSERT_EQ(card.write(h, nullptr, 0), 0);
  const fx::Bytes disk = on_disk();
  EXPECT_EQ(nimbus::card::load_be32(&disk[fx::entry_offset(disk, 0) + 0x3C]), 0x200u);
}

}  // namespace
