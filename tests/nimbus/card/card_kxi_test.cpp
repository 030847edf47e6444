// The KXI save folder back end: canonical names, what a listing takes and passes over, the entry
// limit, tombstones, occupied paths, renames and status commits.
#include "nimbus/card/card_kxi_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "tests/nimbus/card/card_test_support.h"

namespace {

using namespace nimbus::card;
using card_test::CardTest;
namespace fs = std::filesystem;
namespace fx = fixtures::card;

// Runs the KXI folder back end against real files in a scratch directory: the helpers put save
// files there, a card opens the folder, and the tests compare result codes, log lines and file
// bytes. Saves are put in place before the card is opened, because the listing is made at open; a
// file removed later is noticed when a transfer or a commit reaches it. Creates, data writes,
// deletes and renames show on disk at once, while status changes wait for commit. A second card
// opened on the same folder stands for a later start and shows what was really stored.
class CardKxiTest : public CardTest {
 protected:
  // Without a name the file gets the one that follows from its entry. A given name lets the two
  // disagree, as with 7Q-ABCE-different.kxi around an entry named "mismatch".
  fs::path put(const fx::FileSpec& file, const std::string& name = {}) {
    const fs::path path = dir_ / (name.empty() ? fx::kxi_file_name(file) : name);
    EXPECT_TRUE(fx::write_bytes(path.string(), fx::make_kxi(file)));
    return path;
  }
  // The identity must be set for look-ups by name to find anything of this game: saves of other
  // games are listed too, but not found.
  CardKxiFolder opened() {
    CardKxiFolder card;
    card.set_identity("ABCE", "7Q");
    EXPECT_TRUE(card.open(dir_)) << all_lines();
    return card;
  }
  // Data is always whole blocks, so blocks = 2 gives 16384 bytes and a file of 16448 with its
  // 64-byte entry. Differing seeds let a test tell one save's data from another's.
  static fx::FileSpec save(const std::string& name, int blocks = 1, uint32_t seed = 1) {
    return {.name = name, .data = fx::pattern(blocks * fx::kBlock, seed)};
  }
};

TEST(CardKxiNameTest, CanonicalNames) {
  struct Case {
    std::string game, maker, name, expected;
  };
  // An empty expected string means refusal: a code of the wrong length, a 33-character name, or a
  // NUL in the game code or name. A NUL is refused, not replaced, and its literals need an
  // explicit length or they would end there. The tab becomes an underscore, while 0x7F and the
  // bytes above it stay as they are.
  const Case cases[] = {
      {"ABCE", "7Q", "save?", "7Q-ABCE-save_.kxi"},
      {"ABCE", "7Q", "a<b>c:d\"e/f\\g|h*i", "7Q-ABCE-a_b_c_d_e_f_g_h_i.kxi"},
      {"ABCE", "7Q", std::string("tab\there\x7f\xc3\xa9", 11), std::string("7Q-ABCE-tab_here\x7f\xc3\xa9.kxi")},
      {"AB/E", "7Q", "s", "7Q-AB_E-s.kxi"},
      {"ABCE", "7Q", std::string(32, 'n'), "7Q-ABCE-" + std::string(32, 'n') + ".kxi"},
      {"ABCE", "7Q", std::string(33, 'n'), ""},
      {"ABC", "7Q", "s", ""},
      {"ABCE", "7", "s", ""},
      {std::string("AB\0E", 4), "7Q", "s", ""},
      {"ABCE", "7Q", std::string("s\0t", 3), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_kxi_name(c.game, c.maker, c.name), c.expected) << c.name;

  struct Check {
    std::string name;
    bool canonical;
  };
  // A canonical file name is one the naming function could have produced, so a name that still
  // holds a character it replaces fails, and so does an extension in capitals.
  const Check checks[] = {
      {"7Q-ABCE-save_.kxi", true},
      {"7Q-ABCE-.kxi", false},  // an empty save name
      {"7Q-ABCE-save?.kxi", false},  // would be written with an underscore
      {"7-ABCE-save.kxi", false},
      {"7Q-ABCE-save.KXI", false},
      {"7Q_ABCE-save.kxi", false},
      {"7Q-ABCE-" + std::string(33, 'n') + ".kxi", false},
  };
  for (const Check& c : checks) EXPECT_EQ(is_canonical_kxi_name(c.name), c.canonical) << c.name;
}

TEST_F(CardKxiTest, ListingTakesOnlyFilesThatFollowEveryRule) {
  put(save("good"));
  put(save("other"), "7Q-ABCE-save.KXI");
  put(save("x"), "7-ABCE-x.kxi");
  put(save("mismatch"), "7Q-ABCE-different.kxi");
  const fs::path odd = put(save("odd"));
  // One byte more than the entry and one block, so the data is not whole blocks.
  fs::resize_file(odd, 64 + 8192 + 1);
  const fs::path tiny = put(save("tiny"));
  fs::resize_file(tiny, 65);
  const fs::path stub = put(save("stub"));
  // Ten bytes cannot hold the 64-byte entry, so this one is reported as a failed read and not as a
  // wrong size.
  fs::resize_file(stub, 10);
  fs::create_directory(dir_ / "7Q-ABCE-folder.kxi");
  // The link leads to a valid save and the folder above bears a canonical name: neither is enough
  // to be listed.
  fs::create_symlink(dir_ / "7Q-ABCE-good.kxi", dir_ / "7Q-ABCE-link.kxi");
  put({.name = "theirs", .game = "WXYP", .maker = "01", .data = fx::pattern(fx::kBlock, 3)});
  put(save("two", 2, 5), "7Q-ABCE-two.kxi");

  CardKxiFolder card = opened();
  std::vector<std::string> names;
  for (const auto& e : card.listing()) names.push_back(e.fileName);
  // The order follows the file names, not the order of creation: "theirs" was put after "good" and
  // comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"01-WXYP-theirs.kxi", "7Q-ABCE-good.kxi", "7Q-ABCE-two.kxi"}));
  EXPECT_FALSE(logged("save.KXI")) << "another extension is passed over silently";
  EXPECT_TRUE(logged("Ignoring KXI file with a noncanonical filename: '" + (dir_ / "7-ABCE-x.kxi").string() + "'"));
  EXPECT_TRUE(logged("Ignoring KXI file whose filename does not match its CARD identity: '" +
                     (dir_ / "7Q-ABCE-different.kxi").string() + "'"));
  EXPECT_TRUE(logged("Invalid KXI file size: '" + odd.string() + "'"));
  EXPECT_TRUE(logged("Invalid KXI file size: '" + tiny.string() + "'"));
  EXPECT_TRUE(logged("Failed to read KXI file '" + stub.string() + "'"));

  // Every listed save counts against the space; look-ups by name see only the identity's.
  int32_t bytes = 0;
  int32_t entries = 0;
  card.free_space(bytes, entries);
  // 16736256 bytes are 2043 blocks of 8192. The listed saves take 1 + 1 + 2 = 4 of them, and 3 of
  // the 127 entries; the files passed over take nothing.
  EXPECT_EQ(bytes, 16736256 - 4 * 8192);
  EXPECT_EQ(entries, 124);
  FileHandle h;
  EXPECT_EQ(card.open_by_name("theirs", h), -4);
  ASSERT_EQ(card.open_by_name("two", h), 0);
  fx::Bytes got(2 * fx::kBlock);
  ASSERT_EQ(card.read(h, got.data(), static_cast<int32_t>(got.size())), 0);
  EXPECT_EQ(got, fx::pattern(2 * fx::kBlock, 5));
}

TEST_F(CardKxiTest, EntryLimitCountsOnlyFilesThatPassEveryCheck) {
  for (int i = 0; i < 127; ++i) put(save("s" + std::to_string(i)));
  // A 128th file that fails the size check, so it must not count towards the limit.
  const fs::path bad = put(save("zz-bad"));
  fs::resize_file(bad, 100);
  {
    CardKxiFolder card = opened();
    EXPECT_EQ(card.listing().size(), 127u);
    EXPECT_EQ(card.verify(), 0);
    FileHandle h;
    // There is plenty of room left in blocks; -8 comes from the 127 used entries.
    EXPECT_EQ(card.create_file("more", 8192, h), -8);
  }
  put(save("zz-valid"));
  CardKxiFolder card;
  card.set_identity("ABCE", "7Q");
  // With 128 valid saves the whole folder is refused. Listing the first 127 would hide a save from
  // the player without a word.
  EXPECT_FALSE(card.open(dir_));
  EXPECT_EQ(card.verify(), -6);
  EXPECT_TRUE(card.listing().empty());
}

TEST_F(CardKxiTest, RoundTripWithTombstonesAndTheDeletedFolder) {
  CardKxiFolder card = opened();
  int32_t bytes = 0;
  int32_t entries = 0;
  card.free_space(bytes, entries);
  EXPECT_EQ(bytes, 16736256);
  EXPECT_EQ(entries, 127);

  FileHandle a;
  FileHandle b;
  ASSERT_EQ(card.create_file("alpha", 2 * kBlockSize, a), 0);
  ASSERT_EQ(card.create_file("beta", kBlockSize, b), 0);
  EXPECT_EQ(b.index, 1);
  const fx::Bytes data = fx::pattern(2 * kBlockSize, 7);
  a.position = 0;
  ASSERT_EQ(card.write(a, data.data(), static_cast<int32_t>(data.size())), 0);
  // No commit comes between the write and this read: the data must already be in the file,
  // straight after the 64-byte entry.
  const fx::Bytes file = fx::read_bytes((dir_ / "7Q-ABCE-alpha.kxi").string());
  ASSERT_EQ(file.size(), 64 + data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 64));
  EXPECT_EQ(file[0x34], 0x04);
  // A folder has no blocks to point at, yet the entry names block 5 as its first, just past the
  // five system blocks of a raw image.
  EXPECT_EQ(load_be16(&file[0x36]), 5);
  EXPECT_EQ(load_be32(&file[0x2C]), kNoAddress);

  // The deleted entry stays behind as a tombstone, so "beta" keeps index 1 and handles to it stay
  // good. Deleting the tombstone again finds no file.
  ASSERT_EQ(card.delete_by_index(0), 0);
  EXPECT_EQ(card.delete_by_index(0), -4);
  EXPECT_EQ(card.delete_by_name("alpha"), -4);
  EXPECT_TRUE(fs::exists(dir_ / "_deleted" / "7Q-ABCE-alpha.kxi"));
  EXPECT_FALSE(fs::exists(dir_ / "7Q-ABCE-alpha.kxi"));
  FileHandle c;
  ASSERT_EQ(card.create_file("gamma", kBlockSize, c), 0);
  EXPECT_EQ(c.index, 0) << "create reuses the first tombstone";
  EXPECT_EQ(card.listing().size(), 2u);

  // A later start lists what is on disk.
  CardKxiFolder again = opened();
  // These are "beta" and "gamma"; the file under _deleted is not picked up.
  EXPECT_EQ(again.listing().size(), 2u);
  FileHandle h;
  EXPECT_EQ(again.open_by_name("alpha", h), -4);
  EXPECT_EQ(again.open_by_name("gamma", h), 0);
}

TEST_F(CardKxiTest, TransfersNeedAnOpenFileAndStayInsideIt) {
  put(save("s", 2));
  CardKxiFolder card = opened();
  uint8_t buffer[8192] = {};
  // The handle names an existing entry, but that alone does not allow a transfer.
  FileHandle h{0, 0};
  EXPECT_EQ(card.read(h, buffer, 1), -3) << "not opened";
  ASSERT_EQ(card.open_by_index(0, h), 0);
  struct Case {
    int32_t position;
    int32_t length;
    int32_t expected;
  };
  // The file is 16384 bytes long. A transfer may end exactly there but not one byte later: 8192 +
  // 8193 = 16385 is refused. An empty transfer at the end passes, while at 16385 even an empty one
  // fails.
  const Case cases[] = {{-1, 1, -11}, {16384, 1, -11}, {16385, 0, -11}, {8192, 8193, -11},
                        {0, -1, -11}, {16384, 0, 0},   {8191, 1, 0}};
  for (const Case& c : cases) {
    h.position = c.position;
    EXPECT_EQ(card.read(h, buffer, c.length), c.expected) << c.position << " " << c.length;
    EXPECT_EQ(card.write(h, buffer, c.length), c.expected) << c.position << " " << c.length;
  }
  card.seek(h, 0, 2);
  EXPECT_EQ(h.position, 16384);
  EXPECT_EQ(card.close_file(h), 0);
  EXPECT_EQ(card.close_file(h), -4);
  EXPECT_EQ(card.write(h, buffer, 1), -3);
}

// A save removed by hand while the game runs: the transfer fails, and the game's create of the
// same name then makes it again instead of finding the stale entry.
TEST_F(CardKxiTest, ASaveRemovedFromTheFolderCanBeCreatedAgain) {
  const fs::path path = put(save("s", 1, 3));
  CardKxiFolder card = opened();
  FileHandle h;
  ASSERT_EQ(card.open_by_name("s", h), 0);
  ASSERT_TRUE(fs::remove(path));
  uint8_t buffer[16] = {1, 2, 3};
  EXPECT_EQ(card.write(h, buffer, sizeof buffer), -4);
  EXPECT_FALSE(fs::exists(path)) << "a failed write makes no file";
  EXPECT_EQ(card.open_by_name("s", h), -4);
  FileHandle again;
  // This works because the failed write dropped the entry; had it stayed, the name would count as
  // taken and create would return -7.
  ASSERT_EQ(card.create_file("s", kBlockSize, again), 0);
  EXPECT_EQ(card.write(again, buffer, sizeof buffer), 0);
  // Create lays out the full 64 + 8192 bytes, although just 16 were written.
  EXPECT_EQ(fx::read_bytes(path.string()).size(), 64u + kBlockSize);

  // Unreadable but present is not gone: the entry stays.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  if (::access(path.c_str(), R_OK) != 0) {  // root reads anything
    EXPECT_NE(card.read(again, buffer, 1), 0);
    // The entry outlives the failed read, so the name is still taken.
    EXPECT_EQ(card.create_file("s", kBlockSize, h), -7);
  }
  ::chmod(path.c_str(), 0644);
}

TEST_F(CardKxiTest, AnOccupiedCanonicalPathIsNeverOverwritten) {
  // The entry's name maps to a different file name, so the listing passes it over.
  const fs::path squatter = put(save("something-else"), "7Q-ABCE-save.kxi");
  const fx::Bytes before = fx::read_bytes(squatter.string());
  CardKxiFolder card = opened();
  ASSERT_TRUE(card.listing().empty());
  FileHandle h;
  // The listing does not know this file, so create has to look at the path itself before it
  // writes.
  EXPECT_EQ(card.create_file("save", kBlockSize, h), -7);
  EXPECT_EQ(card.open_by_name("save", h), -5);
  EXPECT_TRUE(logged("KXI path '7Q-ABCE-save.kxi' is occupied by a file that does not match its CARD identity"));
  EXPECT_EQ(card.verify(), -5) << "the folder stays unusable until it is opened again";
  EXPECT_EQ(card.create_file("other", kBlockSize, h), -5);
  EXPECT_EQ(fx::read_bytes(squatter.string()), before);
}

TEST_F(CardKxiTest, SavesWithUnsafeCharactersShareTheirCanonicalPath) {
  CardKxiFolder card = opened();
  FileHandle h;
  ASSERT_EQ(card.create_file("save?", kBlockSize, h), 0);
  EXPECT_TRUE(fs::exists(dir_ / "7Q-ABCE-save_.kxi"));
  CardKxiFolder again = opened();
  // The file name cannot tell "save?" from "save_"; the entry inside the file can, and it decides
  // the listed name.
  ASSERT_EQ(again.listing().size(), 1u) << "the file is listed back under its entry's name";
  EXPECT_EQ(again.open_by_name("save?", h), 0);
  // No entry is called "save_", but its file would be the one "save?" already owns.
  EXPECT_EQ(again.create_file("save_", kBlockSize, h), -7);
}

TEST_F(CardKxiTest, RenameMovesTheFileAndKeepsItsData) {
  put(save("old", 2, 3));
  put(save("taken"));
  CardKxiFolder card = opened();
  // Each refused rename must leave "old" as it was, since the last one still has to find it.
  EXPECT_EQ(card.rename_file("old", "taken"), -7);
  EXPECT_EQ(card.rename_file("missing", "x"), -4);
  EXPECT_EQ(card.rename_file("old", std::string(33, 'x').c_str()), -12);
  EXPECT_EQ(card.rename_file("old", ""), -128);
  ASSERT_EQ(card.rename_file("old", "new"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "7Q-ABCE-old.kxi"));
  const fx::Bytes file = fx::read_bytes((dir_ / "7Q-ABCE-new.kxi").string());
  fx::FileSpec expected = save("new", 2, 3);
  // Comparing whole files shows that nothing but the name in the entry changed.
  EXPECT_EQ(file, fx::make_kxi(expected));
  CardKxiFolder again = opened();
  FileHandle h;
  EXPECT_EQ(again.open_by_name("new", h), 0);
}

TEST_F(CardKxiTest, StatusChangesAreWrittenByCommit) {
  const fs::path path = put(save("s"));
  CardKxiFolder card = opened();
  CARDStatRecord status{};
  ASSERT_EQ(card.get_status(0, status), 0);
  EXPECT_EQ(status.length, kBlockSize);
  EXPECT_EQ(status.dataOffset, kNoAddress + 64u) << "no images: the comment address plus 64, wrapped";
  status.iconAddress = 0;
  status.bannerFormat = 1;
  status.commentAddress = 0x1000;
  status.time = 99;  // not taken
  ASSERT_EQ(card.set_status(0, status), 0);
  EXPECT_EQ(load_be32(&fx::read_bytes(path.string())[0x2C]), kNoAddress) << "written only by commit";
  ASSERT_EQ(card.commit(), 0);
  const fx::Bytes file = fx::read_bytes(path.string());
  EXPECT_EQ(load_be32(&file[0x2C]), 0u);
  EXPECT_EQ(file[7], 1);
  EXPECT_EQ(load_be32(&file[0x3C]), 0x1000u);
  // The time field keeps the fixture's value, so the 99 set above was dropped.
  EXPECT_EQ(load_be32(&file[0x28]), 0x12345678u);
  EXPECT_EQ(card.get_status(1, status), -4);
  EXPECT_EQ(card.set_status(-1, status), -4);
}

// A save removed by hand between its status change and the commit: the commit drops its entry and
// the card stays usable for the other saves and a new one of that name.
TEST_F(CardKxiTest, ACommitAfterASaveWasRemovedByHandKeepsTheCardUsable) {
  const fs::path gone = put(save("s", 1, 3));
  const fs::path kept = put(save("t", 1, 4));
  CardKxiFolder card = opened();
  CARDStatRecord status{};
  ASSERT_EQ(card.get_status(0, status), 0);
  status.commentAddress = 0x1000;
  ASSERT_EQ(card.set_status(0, status), 0);
  ASSERT_TRUE(fs::remove(gone));
  // The file to be written is gone, yet commit reports success; an error here could make the game
  // give up the whole card.
  EXPECT_EQ(card.commit(), 0);
  EXPECT_FALSE(fs::exists(gone)) << "a commit makes no file";
  EXPECT_EQ(card.verify(), 0);
  FileHandle h;
  ASSERT_EQ(card.open_by_name("t", h), 0);
  uint8_t buffer[4];
  EXPECT_EQ(card.read(h, buffer, sizeof buffer), 0);
  // The name is free again because the commit dropped the stale entry.
  EXPECT_EQ(card.create_file("s", kBlockSize, h), 0);
  EXPECT_TRUE(fs::exists(kept));
}

// A save made read-only by hand is still read (a user who may not write it may read it; root may
// do both).
TEST_F(CardKxiTest, AReadOnlySaveIsStillRead) {
  const fs::path path = put(save("s", 1, 5));
  const fx::Bytes before = fx::read_bytes(path.string());
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  CardKxiFolder card = opened();
  FileHandle h;
  ASSERT_EQ(card.open_by_name("s", h), 0);
  uint8_t buffer[8] = {};
  EXPECT_EQ(card.read(h, buffer, sizeof buffer), 0);
  // The save's data starts behind the 64-byte entry.
  EXPECT_EQ(0, std::memcmp(buffer, &before[64], sizeof buffer));
  ::chmod(path.c_str(), 0644);
}

TEST_F(CardKxiTest, FormatMakesTheFolderAndProbeSeesIt) {
  CardKxiFolder card;
  CardProbeResult probe;
  card.probe(dir_ / "Card A", probe);
  EXPECT_EQ(probe.result, -3);
  // The failed open still tells the card which folder is meant: format takes no path and makes
  // this one.
  EXPECT_FALSE(card.open(dir_ / "Card A"));
  // 128 megabits are 16 MiB or 2048 blocks; less five system blocks, that gives the 2043 free
  // blocks of an empty folder.
  ASSERT_EQ(card.format(0, 128, 3), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "Card A"));
  card.probe(dir_ / "Card A", probe);
  EXPECT_EQ(probe.result, 0);
  EXPECT_EQ(probe.sizeMegabits, 128);
  EXPECT_EQ(probe.sectorSize, 8192);
  uint16_t encoding = 0;
  card.encoding(encoding);
  EXPECT_EQ(encoding, 3);
  card.close();
  EXPECT_EQ(card.verify(), -3);
}

}  // namespace
