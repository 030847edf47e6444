// The CARD API: slot checks, calls before start-up, the back-end selector, first start, the raw
// image gate, handles, paths and the raw-image tools.
#include "nimbus/card/card_api.h"

#include <cstring>
#include <functional>

#include "nimbus/card/card_raw_file.h"
#include "tests/nimbus/card/card_api_fixture.h"

namespace {

using card_test::CardTest;
using card_test::log_lines;
namespace fs = std::filesystem;
namespace fx = fixtures::card;

// Filled by record(), which the tests pass as the completion callback, so the order and number of
// entries show which asynchronous calls reported back, with which slot and result.
std::vector<std::pair<int32_t, int32_t>> g_calls;
void record(int32_t slot, int32_t result) { g_calls.emplace_back(slot, result); }

// Adds an empty g_calls to the fixture's set-up. Tests that count callbacks rely on starting from
// zero.
class CardApiTest : public card_test::CardApiFixture {
 protected:
  void SetUp() override {
    CardApiFixture::SetUp();
    // g_calls is a global and outlives the test object. Left uncleared, entries of an earlier test
    // in the same process would break the exact counts of 6, 16 and 1 checked below.
    g_calls.clear();
  }
};

// Every call that reaches a slot, as one table.
const std::vector<std::pair<const char*, std::function<int32_t(int32_t)>>>& slot_calls() {
  // Static storage lets the lambdas below name these objects without a capture and keeps them
  // alive as long as the table. They only give the calls somewhere to point; no test reads them
  // back.
  static CARDFileHandle handle;
  static CARDStatRecord status;
  static uint8_t buffer[8192];
  // Each entry narrows one call to a slot in and a result out, with the other arguments fixed, so
  // a test can run the same check over the whole table. A new entry that passes record can change
  // the callback counts expected by the two tests that loop over it.
  static const std::vector<std::pair<const char*, std::function<int32_t(int32_t)>>> calls = {
      {"ProbeSlot", [](int32_t s) { return CARDProbeSlot(s, nullptr, nullptr); }},
      {"VerifySlot", [](int32_t s) { return CARDVerifySlot(s); }},
      {"CheckSlot", [](int32_t s) { return CARDCheckSlot(s); }},
      {"CheckSlotEx", [](int32_t s) { return CARDCheckSlotEx(s, nullptr); }},
      {"CheckSlotAsync", [](int32_t s) { return CARDCheckSlotAsync(s, &record); }},
      {"CheckSlotExAsync", [](int32_t s) { return CARDCheckSlotExAsync(s, nullptr, &record); }},
      {"FormatSlot", [](int32_t s) { return CARDFormatSlot(s); }},
      {"FormatSlotAsync", [](int32_t s) { return CARDFormatSlotAsync(s, &record); }},
      {"QueryFreeSpace",
       [](int32_t s) {
         int32_t a = 0, b = 0;
         return CARDQueryFreeSpace(s, &a, &b);
       }},
      {"QuerySectorSize",
       [](int32_t s) {
         int32_t a = 0;
         return CARDQuerySectorSize(s, &a);
       }},
      {"QueryEncoding",
       [](int32_t s) {
         uint16_t a = 0;
         return CARDQueryEncoding(s, &a);
       }},
      {"QuerySerialNumber",
       [](int32_t s) {
         uint64_t a = 0;
         return CARDQuerySerialNumber(s, &a);
       }},
      {"MakeFile", [](int32_t s) { return CARDMakeFile(s, "f", 8192, &handle); }},
      {"MakeFileAsync", [](int32_t s) { return CARDMakeFileAsync(s, "f", 8192, &handle, &record); }},
      {"OpenFileAt", [](int32_t s) { return CARDOpenFileAt(s, 0, &handle); }},
      {"OpenFileByName", [](int32_t s) { return CARDOpenFileByName(s, "f", &handle); }},
      {"RemoveFileAt", [](int32_t s) { return CARDRemoveFileAt(s, 0); }},
      {"RemoveFileAtAsync", [](int32_t s) { return CARDRemoveFileAtAsync(s, 0, &record); }},
      {"RemoveFile", [](int32_t s) { return CARDRemoveFile(s, "f"); }},
      {"RemoveFileAsync", [](int32_t s) { return CARDRemoveFileAsync(s, "f", &record); }},
      {"RenameFile", [](int32_t s) { return CARDRenameFile(s, "f", "g"); }},
      {"RenameFileAsync", [](int32_t s) { return CARDRenameFileAsync(s, "f", "g", &record); }},
      {"QueryFileStatus", [](int32_t s) { return CARDQueryFileStatus(s, 0, &status); }},
      {"UpdateFileStatus", [](int32_t s) { return CARDUpdateFileStatus(s, 0, &status); }},
      {"UpdateFileStatusAsync", [](int32_t s) { return CARDUpdateFileStatusAsync(s, 0, &status, &record); }},
      {"GetXferredBytes", [](int32_t s) { return CARDGetXferredBytes(s); }},
      {"ReadFileData",
       [](int32_t s) {
         // The data calls take no slot argument: the slot travels in the handle. A new handle per
         // call carries s with the other fields zero, so nothing is left over from the previous
         // slot.
         CARDFileHandle h{s, 0, 0, 0, 0};
         return CARDReadFileData(&h, buffer, 8192, 0);
       }},
      {"WriteFileData",
       [](int32_t s) {
         CARDFileHandle h{s, 0, 0, 0, 0};
         return CARDWriteFileData(&h, buffer, 8192, 0);
       }},
      {"ReadFileDataAsync",
       [](int32_t s) {
         CARDFileHandle h{s, 0, 0, 0, 0};
         return CARDReadFileDataAsync(&h, buffer, 8192, 0, &record);
       }},
      {"WriteFileDataAsync",
       [](int32_t s) {
         CARDFileHandle h{s, 0, 0, 0, 0};
         return CARDWriteFileDataAsync(&h, buffer, 8192, 0, &record);
       }},
      {"CloseFileHandle",
       [](int32_t s) {
         CARDFileHandle h{s, 0, 0, 0, 0};
         return CARDCloseFileHandle(&h);
       }},
  };
  return calls;
}

// Start-up comes first so that -128 can only be about the slot number. Without it a good slot
// answers -3, as the next test shows.
TEST_F(CardApiTest, BadSlotsAreRefusedBeforeAnythingElse) {
  CARDInit("ABCE", "7Q");
  // Slots 0 and 1 exist. 2 is the first number past them, -1 is below the range, and the largest
  // int32_t would show a check that overflows.
  for (int32_t slot : {2, -1, 0x7FFFFFFF}) {
    for (const auto& [name, call] : slot_calls()) EXPECT_EQ(call(slot), -128) << name << " slot " << slot;
    // These calls stay out of the table because it is also run before start-up, where each entry
    // must answer -3. CARDIsCardPresent and CARDMountSlotAsync answer 0 there.
    EXPECT_EQ(CARDIsCardPresent(slot), -128) << slot;
    EXPECT_EQ(CARDMountSlot(slot, nullptr, nullptr), -128) << slot;
    EXPECT_EQ(CARDMountSlotAsync(slot, nullptr, nullptr, &record), -128) << slot;
    EXPECT_EQ(CARDGetMemSize(slot, nullptr), -128) << slot;
    EXPECT_EQ(CARDSlotResultCode(slot), -128) << slot;
  }
  // Only the handle forms report back, with the handle's slot.
  ASSERT_EQ(g_calls.size(), 6u);
  // The six entries are three bad slots times ReadFileDataAsync and WriteFileDataAsync. The
  // asynchronous forms that take the slot as an argument return -128 without calling record.
  for (const auto& [slot, result] : g_calls) EXPECT_EQ(result, -128) << slot;
  // The slots are tried in the order 2, -1, 0x7FFFFFFF, so the first report must carry 2, taken
  // from the handle.
  EXPECT_EQ(g_calls[0].first, 2);
}

// CARDInit is left out on purpose. Both slot numbers are valid, so the calls get past the slot
// check and answer -3 for a missing card instead of -128.
TEST_F(CardApiTest, SlotCallsBeforeStartUpFindNoCard) {
  for (int32_t slot : {0, 1}) {
    for (const auto& [name, call] : slot_calls()) EXPECT_EQ(call(slot), -3) << name << " slot " << slot;
    EXPECT_EQ(CARDIsCardPresent(slot), 0);
    // Mounting answers 0 here even though no card exists, and record is not called. The count of
    // 16 below has no room for it.
    EXPECT_EQ(CARDMountSlotAsync(slot, nullptr, nullptr, &record), 0);
    EXPECT_EQ(CARDGetSlotKind(slot), 0);
    EXPECT_FALSE(CARDReloadSlot(slot));
  }
  // Asynchronous forms that get past the slot check report their result; the check forms stop at
  // the missing back end first.
  EXPECT_EQ(g_calls.size(), 16u);
  // Ten table entries pass record. Without CheckSlotAsync and CheckSlotExAsync eight remain, and
  // eight times two slots gives the 16 entries.
  for (const auto& [slot, result] : g_calls) EXPECT_EQ(result, -3) << slot;
  EXPECT_TRUE(fs::is_empty(dir_)) << "nothing was made";
}

TEST_F(CardApiTest, TheSelectorTakesOnlyKnownBackEndsAndOnlyBeforeStartUp) {
  // An unknown number is logged and leaves the earlier choice alone. -1 is tried as well, and the
  // slot kind after start-up shows that neither took effect.
  CARDSelectBackend(2);
  EXPECT_TRUE(logged("Card back end 2 refused"));
  CARDSelectBackend(-1);
  CARDInit("ABCE", "7Q");
  // Selector numbers and slot kinds are different scales. Selector 0 gives kind 2, the raw image,
  // while the folders report kind 1. Kind 0 is what a slot reports before start-up.
  EXPECT_EQ(CARDGetSlotKind(0), 1) << "KXI folders stay selected";
  EXPECT_TRUE(fs::is_directory(dir_ / "USA" / "Card A"));
  // 0 is a known back end, so what stops it here is the timing: the slot keeps kind 1 and a line
  // is logged.
  CARDSelectBackend(0);
  EXPECT_EQ(CARDGetSlotKind(0), 1);
  EXPECT_TRUE(logged("called after CARDInit()"));
}

TEST_F(CardApiTest, FirstStartMakesAnEmptyCardInSlotA) {
  CARDInit("ABCE", "7Q");
  // Counted after the first start. A second CARDInit that did any logged work would raise the
  // number.
  const size_t lines = log_lines().size();
  CARDInit("ABCE", "7Q");
  EXPECT_EQ(log_lines().size(), lines) << "a second start does nothing";
  EXPECT_TRUE(logged("CARD API Initialized BUILT <"));
  EXPECT_TRUE(fs::is_directory(dir_ / "USA" / "Card A"));
  // Only slot 0 gets a card by itself. Slot 1 stays without one, which is why its presence is 0
  // and its verify answers -3 below.
  EXPECT_FALSE(fs::exists(dir_ / "USA" / "Card B"));
  EXPECT_EQ(CARDIsCardPresent(0), 1);
  EXPECT_EQ(CARDIsCardPresent(1), 0);
  int32_t size = 0;
  int32_t sector = 0;
  EXPECT_EQ(CARDProbeSlot(0, &size, &sector), 0);
  // The size is in megabits and the sector in bytes: 128 megabits are 16777216 bytes, or 2048
  // sectors of 8192.
  EXPECT_EQ(size, 128);
  EXPECT_EQ(sector, 8192);
  EXPECT_EQ(CARDVerifySlot(0), 0);
  EXPECT_EQ(CARDVerifySlot(1), -3);
  int32_t freeBytes = 0;
  int32_t freeEntries = 0;
  EXPECT_EQ(CARDQueryFreeSpace(0, &freeBytes, &freeEntries), 0);
  // Five of the 2048 blocks hold the card's own tables, which leaves 2043 * 8192 = 16736256 bytes
  // for files.
  EXPECT_EQ(freeBytes, 16736256);
  EXPECT_EQ(freeEntries, 127);
  // With a card present the mount does report back. The list is checked straight after the call
  // with no wait, so the callback must have run by then.
  EXPECT_EQ(CARDMountSlotAsync(0, nullptr, nullptr, &record), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], std::make_pair(0, 0));
}

// The save code's sequence, on both back ends.
void save_sequence(const fs::path& where) {
  // The steps depend on each other, hence the ASSERTs. A failing one leaves only this helper, not
  // the calling test, and ASSERT needs a function that returns void. CARDInit must have run with
  // slot 0 empty.
  CARDFileHandle handle{};
  // -4 means the card is there but the file is not. A missing card would give -3.
  ASSERT_EQ(CARDOpenFileByName(0, "save", &handle), -4) << "a missing save";
  ASSERT_EQ(CARDMakeFile(0, "save", 2 * 8192, &handle), 0);
  EXPECT_EQ(handle.slot, 0);
  EXPECT_EQ(handle.offset, 0);
  const fx::Bytes data = fx::pattern(2 * 8192, 21);
  // The second block is written before the first, so the place must come from the offset argument
  // and not from a running position. Both writes send the first 8192 bytes of data, so either
  // block holds the same content.
  ASSERT_EQ(CARDWriteFileData(&handle, data.data(), 8192, 8192), 0);
  ASSERT_EQ(CARDWriteFileData(&handle, data.data(), 8192, 0), 0);
  ASSERT_EQ(CARDCloseFileHandle(&handle), 0);
  CARDFileHandle reopened{};
  ASSERT_EQ(CARDOpenFileByName(0, "save", &reopened), 0);
  EXPECT_EQ(reopened.fileNumber, handle.fileNumber);
  // 40000 lies past the end of the 16384-byte file. A read that used the handle's offset instead
  // of the argument 8192 could not succeed.
  reopened.offset = 40000;
  fx::Bytes got(8192);
  ASSERT_EQ(CARDReadFileData(&reopened, got.data(), 8192, 8192), 0);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << "read at the offset argument";
  EXPECT_EQ(reopened.offset, 40000) << "the game's handle is never updated";
  CARDStatRecord status{};
  ASSERT_EQ(CARDQueryFileStatus(0, reopened.fileNumber, &status), 0);
  // The record was just read from the card, so sending it back changes this one field and keeps
  // the rest. The value is looked for again after the reload.
  status.commentAddress = 0x10;
  ASSERT_EQ(CARDUpdateFileStatus(0, reopened.fileNumber, &status), 0);
  ASSERT_EQ(CARDRenameFile(0, "save", "done"), 0);
  // What was committed is there for the next start.
  ASSERT_TRUE(CARDReloadSlot(0));
  // A separate zeroed record, so that the comment address and name checked below can only come
  // from the reloaded card.
  CARDStatRecord after{};
  // The file is opened again under its new name so that the status query uses a file number found
  // after the reload.
  ASSERT_EQ(CARDOpenFileByName(0, "done", &reopened), 0);
  ASSERT_EQ(CARDQueryFileStatus(0, reopened.fileNumber, &after), 0);
  EXPECT_EQ(after.commentAddress, 0x10u);
  EXPECT_STREQ(after.fileName, "done");
  ASSERT_EQ(CARDRemoveFile(0, "done"), 0);
  EXPECT_EQ(CARDOpenFileByName(0, "done", &reopened), -4);
  // A file that is not there is an answer, not an error: a first start looks for its save.
  for (const card_test::LogLine& line : card_test::log_lines()) {
    // The sequence has looked up missing names twice by now, and neither may have logged at
    // Warning or above. The check covers the whole log since the test began, start-up included.
    EXPECT_LT(line.level, static_cast<uint32_t>(nimbus::LogLevel::Warning)) << line.text;
  }
  EXPECT_TRUE(fs::exists(where));
}

TEST_F(CardApiTest, SaveSequenceOnKxiFolders) {
  CARDInit("ABCE", "7Q");
  // The expected path shows two things about folders: a removed file is kept under _deleted, and
  // its name on disk, built from maker, game and file name, followed the rename from save to done.
  save_sequence(dir_ / "USA" / "Card A" / "_deleted" / "7Q-ABCE-done.kxi");
}

TEST_F(CardApiTest, SaveSequenceOnRawImages) {
  // This must come before CARDInit. Afterwards the selector is ignored and the test would run on
  // folders again.
  CARDSelectBackend(0);
  CARDInit("ABCE", "7Q");
  EXPECT_EQ(fs::file_size(dir_ / "MemoryCardA.USA.raw"), 16777216u);
  EXPECT_EQ(CARDGetSlotKind(0), 2);
  save_sequence(dir_ / "MemoryCardA.USA.raw");
}

TEST_F(CardApiTest, RawImagesThatVanishFindNoCard) {
  CARDSelectBackend(0);
  CARDInit("ABCE", "7Q");
  // Shows that the card worked before its file is taken away, so the -3 answers below come from
  // the removal.
  ASSERT_EQ(CARDVerifySlot(0), 0);
  fs::remove(dir_ / "MemoryCardA.USA.raw");
  CARDFileHandle handle{};
  // The image was already loaded, yet the calls answer -3, so the file's presence is looked at
  // again after start-up and not remembered.
  EXPECT_EQ(CARDVerifySlot(0), -3);
  EXPECT_EQ(CARDOpenFileByName(0, "save", &handle), -3);
  EXPECT_EQ(CARDCheckSlotAsync(0, &record), -3);
  // Formatting does not bring a vanished image back. The last check confirms that no new file
  // appeared.
  EXPECT_EQ(CARDFormatSlot(0), -3);
  EXPECT_TRUE(g_calls.empty()) << "the gate answers without calling back";
  EXPECT_FALSE(fs::exists(dir_ / "MemoryCardA.USA.raw"));
}

TEST_F(CardApiTest, FailedStatusQueryLeavesTheRecord) {
  CARDInit("ABCE", "7Q");
  CARDStatRecord status;
  // The bytes are set to a pattern a query would hardly produce, so any field written before the
  // failure shows up in the comparison.
  std::memset(&status, 0xAB, sizeof(status));
  const CARDStatRecord before = status;
  // The card is new and empty, so entry 5 holds no file. The number is in range and the answer is
  // -4, not a slot or card error.
  EXPECT_EQ(CARDQueryFileStatus(0, 5, &status), -4);
  EXPECT_EQ(std::memcmp(&status, &before, sizeof(status)), 0);
  EXPECT_TRUE(logged("Failed to get status of file at idx: 5"));
}

TEST_F(CardApiTest, DefaultPathsFollowTheRegionLetter) {
  struct Case {
    const char* game;
    int32_t kind;
    int32_t slot;
    std::string expected;
  };
  // The fourth letter picks the region: P gives EUR, J gives JAP, E gives USA, and the unknown X
  // falls back to USA. Slot 0 is A, and both 1 and 7 give B, so this function does not refuse a
  // slot. A code that is null or not four letters long gives an empty path.
  const Case cases[] = {
      {"ABCP", 1, 0, "/b/EUR/Card A"},       {"ABCP", 2, 0, "/b/MemoryCardA.EUR.raw"},
      {"ABCJ", 1, 1, "/b/JAP/Card B"},       {"ABCE", 2, 1, "/b/MemoryCardB.USA.raw"},
      {"ABCX", 1, 7, "/b/USA/Card B"},       {"ABC", 1, 0, ""},
      {nullptr, 2, 0, ""},
  };
  for (const Case& c : cases) {
    // The message tests c.game because a null char pointer must not be streamed.
    EXPECT_EQ(nimbus::card::default_card_path("/b", c.game, c.kind, c.slot).string(), c.expected)
        << (c.game ? c.game : "null");
  }
  EXPECT_TRUE(nimbus::card::default_card_path("", "ABCE", 1, 0).empty());
}

TEST_F(CardApiTest, CardPathReportsItsSizeAndFitsOnlyWhole) {
  CARDInit("ABCE", "7Q");
  const std::string expected = (dir_ / "USA" / "Card A").string();
  char one[1] = {'x'};
  // The result is the room needed, terminator included, whatever the buffer holds. A buffer that
  // is too small gets an empty string, not a cut-off path that could name another folder.
  EXPECT_EQ(CARDGetCardPath("ABCE", 1, 0, one, sizeof(one)), expected.size() + 1);
  EXPECT_EQ(one[0], 0);
  // Exactly the size asked for, with no spare byte, so an off-by-one in the fit check would fail
  // here.
  std::vector<char> room(expected.size() + 1, 'x');
  EXPECT_EQ(CARDGetCardPath("ABCE", 1, 0, room.data(), room.size()), expected.size() + 1);
  EXPECT_EQ(std::string(room.data()), expected);
  // A null buffer of size 0 is the way to ask for the size alone.
  EXPECT_EQ(CARDGetCardPath("ABCE", 2, 1, nullptr, 0), (dir_ / "MemoryCardB.USA.raw").string().size() + 1)
      << "another kind gives its default path";
  // An unknown kind and a slot past 1 both give 0. A real path needs at least one byte for its
  // terminator, so 0 cannot be mistaken for a size.
  EXPECT_EQ(CARDGetCardPath("ABCE", 3, 0, room.data(), room.size()), 0u);
  EXPECT_EQ(CARDGetCardPath("ABCE", 1, 2, room.data(), room.size()), 0u);
}

TEST_F(CardApiTest, BasePathWithAFileNameKeepsItsFolder) {
  fx::write_bytes((dir_ / "file").string(), {1});
  CARDSetBasePath((dir_ / "file").string().c_str(), 0);
  EXPECT_TRUE(logged("Path supplied a filename, discarding. New Path: " + dir_.string()));
  // The line from the first call would otherwise satisfy the search for "discarding" below.
  log_lines().clear();
  CARDSetBasePath(dir_.string().c_str(), 0);
  // A trailing slash leaves an empty last part, which must not be taken for a file name.
  CARDSetBasePath((dir_.string() + "/").c_str(), 0);
  EXPECT_FALSE(logged("discarding"));
}

TEST_F(CardApiTest, StubsSayWhatTheyAre) {
  CARDInit("ABCE", "7Q");
  EXPECT_EQ(__CARDSetStatusEx(1, 0, nullptr), 0);
  EXPECT_TRUE(logged("__CARDSetStatusEx is stubbed."));
  // The setter returns the previous flag, and a nonzero value is kept as 1: setting 5 returns 0,
  // then the getter gives 1. The last call returns that 1 and turns the flag off again.
  EXPECT_EQ(CARDSetModeFlag(5), 0);
  EXPECT_EQ(CARDGetModeFlag(), 1);
  EXPECT_EQ(CARDSetModeFlag(0), 1);
}

std::vector<std::string> g_listed;
void list_name(const char* name, void* user) {
  // user must point to an int. Counting through it shows that the list call hands the caller's
  // pointer on unchanged, separately from the names in g_listed.
  ++*static_cast<int*>(user);
  g_listed.emplace_back(name);
}

TEST_F(CardApiTest, ImageToolsListExportImportAndDelete) {
  // Three files test the filter and the name limit: one of this game, one of another game, and one
  // whose 32 letters fill the name field, leaving no room for a terminator on the card.
  fx::ImageSpec spec;
  spec.files.push_back({.name = "one", .data = fx::pattern(fx::kBlock, 1)});
  spec.files.push_back({.name = "theirs", .game = "WXYP", .data = fx::pattern(fx::kBlock, 2)});
  spec.files.push_back({.name = std::string(32, 'L'), .data = fx::pattern(2 * fx::kBlock, 3)});
  const std::string image = (dir_ / "tools.raw").string();
  ASSERT_TRUE(fx::write_bytes(image, fx::make_image(spec)));

  g_listed.clear();
  int count = 0;
  ASSERT_TRUE(CARDListImageFiles(image.c_str(), "ABCE", "7Q", &list_name, &count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(g_listed, (std::vector<std::string>{"one", std::string(32, 'L')}));
  // A three-letter game code and a missing image both make the call fail, so a false result is
  // distinct from a list with no names.
  EXPECT_FALSE(CARDListImageFiles(image.c_str(), "ABC", "7Q", &list_name, &count));
  EXPECT_FALSE(CARDListImageFiles((dir_ / "none.raw").string().c_str(), "ABCE", "7Q", &list_name, &count));

  // The first call, with no buffer, asks for the size: 64 bytes ahead of the data plus one block.
  // The second must return the same number and fill the buffer.
  const uint64_t size = CARDExportImageFile(image.c_str(), "ABCE", "7Q", "one", nullptr, 0);
  ASSERT_EQ(size, 64u + fx::kBlock);
  fx::Bytes kxi(size);
  ASSERT_EQ(CARDExportImageFile(image.c_str(), "ABCE", "7Q", "one", kxi.data(), kxi.size()), size);
  EXPECT_EQ(kxi, fx::make_kxi(spec.files[0]));

  const std::string fresh = (dir_ / "fresh.raw").string();
  ASSERT_TRUE(CARDImportImageFile(fresh.c_str(), kxi.data(), kxi.size(), false)) << "a missing image is formatted";
  EXPECT_EQ(fs::file_size(fresh), 16777216u);
  fx::Bytes back(size);
  ASSERT_EQ(CARDExportImageFile(fresh.c_str(), "ABCE", "7Q", "one", back.data(), back.size()), size);
  // Export, import and export again must give the same bytes, so the import keeps the 64 leading
  // bytes as well as the data.
  EXPECT_EQ(back, kxi);

  EXPECT_TRUE(CARDDeleteImageFile(image.c_str(), "ABCE", "7Q", "one"));
  // The second delete finds nothing, which shows that the first was written to the image file, as
  // each call is given only its path.
  EXPECT_FALSE(CARDDeleteImageFile(image.c_str(), "ABCE", "7Q", "one"));
  EXPECT_EQ(CARDExportImageFile(image.c_str(), "ABCE", "7Q", "one", nullptr, 0), 0u);
  // Read with the fixture's own reader, so a mistake shared by the tools' reading and writing code
  // would not hide damage to the other game's file.
  EXPECT_TRUE(fx::read_file(fx::read_bytes(image), "WXYP", "7Q", "theirs").has_value());

  const std::string junk = (dir_ / "junk.raw").string();
  // 1000 bytes are too few for a card. The import must fail and leave them as they are; only a
  // path with no file gets formatted.
  fx::write_bytes(junk, fx::Bytes(1000, 7));
  EXPECT_FALSE(CARDImportImageFile(junk.c_str(), kxi.data(), kxi.size(), false)) << "never formats over a file";
  EXPECT_EQ(fx::read_bytes(junk), fx::Bytes(1000, 7));
}

// Points XDG_DATA_HOME at the test folder so that the search cannot see the real user's cards, and
// puts the variable back afterwards.
class DataHomeTest : public CardTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because dir_ is used below.
    CardTest::SetUp();
    const char* home = std::getenv("XDG_DATA_HOME");
    // The optional keeps an unset variable apart from one set to an empty string, so that TearDown
    // can restore either state. The value is copied because setenv may invalidate the pointer from
    // getenv.
    saved_ = home != nullptr ? std::optional<std::string>(home) : std::nullopt;
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    CardTest::TearDown();
  }
  std::optional<std::string> saved_;
};

TEST_F(DataHomeTest, OtherEmulatorCardsAreFoundInTheDataHome) {
  const fs::path user = dir_ / "nautilo-emulator" / "KX";
  // Nothing exists yet, so the answer is an empty string and the log names the path that was
  // tried, with slot 1 as card B.
  EXPECT_EQ(nimbus::card::find_nautilo_card_path(1, "EUR", false), "");
  EXPECT_TRUE(logged("Unable to find Nautilo Card file! Search Path: " + (user / "MemoryCardB.EUR.raw").string()));
  fs::create_directories(user / "EUR" / "Card B");
  // One byte is enough: the search goes by the path and does not check that the file holds a card.
  fx::write_bytes((user / "MemoryCardB.EUR.raw").string(), {0});
  EXPECT_EQ(nimbus::card::find_nautilo_card_path(1, "EUR", false), (user / "MemoryCardB.EUR.raw").string());
  EXPECT_EQ(nimbus::card::find_nautilo_card_path(1, "EUR", true), (user / "EUR" / "Card B").string());
  // Only card B was made, so slot 0 must find nothing and not fall back to the other slot's
  // folder.
  EXPECT_EQ(nimbus::card::find_nautilo_card_path(0, "EUR", true), "");
}

}  // namespace
