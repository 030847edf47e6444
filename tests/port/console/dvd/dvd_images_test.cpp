// Every image kind and the extracted folder, read file by file through the DVD API, blocking and
// queued, against the plain disc; path lookups, directory listing and reads past a file's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

#include "port/disc/fst.h"
#include "tests/port/console/dvd/dvd_test_disc.h"

namespace {

using dvd_test::contents_of;
using dvd_test::test_disc;

// One run of the program serves one image kind. test_disc() writes the disc at its first call and
// returns the same object afterwards, so the cases share its files and a case that changes one has
// to put it back.
class DVDImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The disc comes first because test_disc() sets KVR_PORT_DISC, which tells the disc search
    // what to open when the table is prepared.
    test_disc();
    DVDPrepareEntryTable();
  }
};

TEST_F(DVDImage, EveryFileReadsAsOnThePlainDisc) {
  for (const auto& file : test_disc().layout.files) {
    DVDFileRecord record{};
    ASSERT_EQ(DVDOpen(("/" + file.path).c_str(), &record), 1) << file.path;
    EXPECT_EQ(record.length, file.contents.size()) << file.path;
    // Prefilled with 0xEE so that bytes the read leaves alone show up in the comparison. The 32
    // spare bytes also give an empty file a real buffer address.
    std::vector<std::uint8_t> got(file.contents.size() + 32, 0xEE);
    const auto length = static_cast<std::int32_t>(file.contents.size());
    EXPECT_EQ(DVDReadBlocking(&record, got.data(), length, 0), length) << file.path;
    EXPECT_EQ(std::memcmp(got.data(), file.contents.data(), file.contents.size()), 0)
        << file.path << " differs from the plain disc (" << test_disc().kind << ")";
    EXPECT_EQ(DVDFileState(&record), 0) << file.path;
    if (length > 0) {
      EXPECT_EQ(record.cb.transferred, static_cast<std::uint32_t>(length)) << file.path;
    }
  }
}

std::atomic<int> gCompleted{0};
std::atomic<int> gFailed{0};
void CountCompletion(std::int32_t result, DVDFileRecord* record) {
  // The test asks for whole files, so an error code such as -1 and a short count both differ from
  // the length. The failure is counted before the completion: once the test sees the last
  // completion, gFailed is final.
  if (result != static_cast<std::int32_t>(record->length)) gFailed.fetch_add(1);
  gCompleted.fetch_add(1);
}

TEST_F(DVDImage, QueuedReadsOfEveryFileCompleteInOrderWithTheSameBytes) {
  const auto& files = test_disc().layout.files;
  // Sized in full before the first request, because a queued read keeps using its record until it
  // completes; growing the vector inside the loop would move the records.
  std::vector<DVDFileRecord> records(files.size());
  std::vector<std::vector<std::uint8_t>> buffers(files.size());
  gCompleted = 0;
  gFailed = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(DVDOpen(("/" + files[i].path).c_str(), &records[i]), 1) << files[i].path;
    buffers[i].assign(files[i].contents.size(), 0xEE);
    ASSERT_EQ(DVDStartRead(&records[i], buffers[i].data(), static_cast<std::int32_t>(records[i].length), 0,
                           CountCompletion),
              1);
    // Whether the read is still pending here depends on the worker's timing; the queue test checks
    // the pending state on a clock it controls.
  }
  // The loop ends as soon as the last completion is counted. The 20 seconds only bound a run whose
  // completions stay away, which the count check below then reports.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gCompleted.load() < static_cast<int>(files.size()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(gCompleted.load(), static_cast<int>(files.size())) << "completions arrived";
  EXPECT_EQ(gFailed.load(), 0);
  EXPECT_EQ(DVDHasPendingReads(), 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(buffers[i], files[i].contents) << files[i].path << " (" << test_disc().kind << ")";
    EXPECT_EQ(DVDFileState(&records[i]), 0) << files[i].path;
  }
}

TEST_F(DVDImage, IdentityTextCarriesThePlainDiscsFingerprint) {
  const dvd_test::TestDisc& d = test_disc();
  // A folder's identity is just its kind and disc id, so there is no fingerprint to compare.
  if (d.folder) {
    EXPECT_STREQ(port::disc::identity_text(), "folder RQVE5X");
    return;
  }
  port::disc::Source plain;
  std::string id, message, reason;
  ASSERT_EQ(port::disc::open_image(d.plain_path, plain, id, message), port::disc::kOpened);
  std::vector<port::disc::FstEntry> fst;
  ASSERT_TRUE(port::disc::read_file_table(plain, fst, reason)) << reason;
  // The fingerprint is taken from the plain image and only the path from the image under test, so
  // a compressed image passes only when it yields the same fingerprint as the plain disc.
  const std::string expected =
      port::disc::image_identity_text(id, port::disc::disc_fingerprint(plain, fst), d.path);
  EXPECT_EQ(std::string(port::disc::identity_text()), expected);
  EXPECT_EQ(expected.rfind("image RQVE5X ", 0), 0u) << expected;
}

TEST_F(DVDImage, PathLookups) {
  // Entry 0 is the root, so a found file or folder below it must be greater than 0. The cases show
  // that names match without regard to case, ".." stops at the root, and a slash after a file name
  // is accepted, but a further component after a file fails, even "..".
  const std::int32_t file = DVDLookupPath("/d/f.arc");
  const std::int32_t dir = DVDLookupPath("/d");
  ASSERT_GT(file, 0);
  ASSERT_GT(dir, 0);
  const struct {
    const char* path;
    std::int32_t expected;
  } cases[] = {
      {"/d/../d/./f.arc", file}, {"d//f.arc", file}, {"D/F.ARC", file},  {"d/f.arc/", file},
      {"///d/f.arc", file},      {"d/f.arc/g", -1},  {"d/f.ar", -1},     {"d/sub/../f.arc", file},
      {"..", 0},                 {"/../..", 0},      {"", 0},            {"/", 0},
      {"d", dir},                {"d/missing", -1},  {"f.arc", -1},      {"d/f.arc/..", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(DVDLookupPath(c.path), c.expected) << "path \"" << c.path << "\"";
}

TEST_F(DVDImage, OpenRefusesDirectoriesAndNamesMissingFiles) {
  DVDFileRecord record{};
  const struct {
    const char* path;
    const char* printed;
  } cases[] = {{"/", ""}, {"/d", ""}, {"/d/nothing.bin", "[port] DVDOpen: /d/nothing.bin not found\n"}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(DVDOpen(c.path, &record), 0) << c.path;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.path;
  }
  // Refused by number: the root, a negative entry, a folder, and 1 << 20 = 1048576, far beyond
  // this small disc's table. The same record must still open a real file afterwards.
  EXPECT_EQ(DVDOpenEntry(0, &record), 0);
  EXPECT_EQ(DVDOpenEntry(-1, &record), 0);
  EXPECT_EQ(DVDOpenEntry(DVDLookupPath("/d"), &record), 0);
  EXPECT_EQ(DVDOpenEntry(1 << 20, &record), 0);
  EXPECT_EQ(DVDOpenEntry(DVDLookupPath("/d/f.arc"), &record), 1);
  EXPECT_EQ(record.length, 0x1234u);
}

TEST_F(DVDImage, ListingShowsDirectChildrenInTableOrder) {
  DVDFolderRecord folder{};
  ASSERT_EQ(DVDOpenFolder("/d", &folder), 1);
  std::vector<std::pair<std::string, std::uint32_t>> listed;
  DVDFolderEntry entry{};
  while (DVDNextFolderEntry(&folder, &entry) == 1) listed.emplace_back(entry.name, entry.isDirectory);
  // The order ignores case: sorted by byte value, "Z_last.bin" would come before "f.arc". "g.bin"
  // is absent because it lies one level down, inside "sub".
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {{"f.arc", 0}, {"sub", 1}, {"Z_last.bin", 0}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(DVDNextFolderEntry(&folder, &entry), 0) << "stays at the end";
  EXPECT_EQ(DVDReleaseFileRecord(&folder), 1);
  EXPECT_EQ(DVDOpenFolder("/d/f.arc", &folder), 0);

  ASSERT_EQ(DVDEnterDirectory("/d/sub"), 1);
  EXPECT_EQ(DVDLookupPath("g.bin"), DVDLookupPath("/d/sub/g.bin"));
  EXPECT_EQ(DVDLookupPath("../f.arc"), DVDLookupPath("/d/f.arc"));
  EXPECT_EQ(DVDEnterDirectory("/d/f.arc"), 0);
  // Back to the root, since the current directory outlives this case and PathLookups resolves
  // relative names such as "d//f.arc" from the root.
  ASSERT_EQ(DVDEnterDirectory("/"), 1);
}

TEST_F(DVDImage, AReadPastTheFilesEndGivesTheDiscBytesOrZeros) {
  DVDFileRecord record{};
  ASSERT_EQ(DVDOpen("/d/f.arc", &record), 1);
  std::uint8_t got[100];
  std::memset(got, 0xEE, sizeof got);
  // The file is 0x1234 = 4660 bytes long, so the read starts at 4650: got[0..9] are the file's
  // last bytes and got[10..99] lie past its end.
  ASSERT_EQ(DVDReadBlocking(&record, got, 100, record.length - 10), 100);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], 0x5A) << "byte " << i;
  // Stays all zeros for a folder, which has nothing behind a file; for an image the block below
  // fills it from the plain disc.
  std::uint8_t expected[90] = {};
  // So far past the file that its disc offset needs more than 32 bits: the disc holds nothing there.
  std::uint32_t far = 0xFFFFFF00;
  if (!test_disc().folder) {
    const std::int32_t entry = DVDLookupPath("/d/f.arc");
    port::disc::Source plain;
    std::string id, message, reason;
    ASSERT_EQ(port::disc::open_image(test_disc().plain_path, plain, id, message), port::disc::kOpened);
    std::vector<port::disc::FstEntry> fst;
    ASSERT_TRUE(port::disc::read_file_table(plain, fst, reason));
    // The DVD entry number is also the index into the file table read from the plain image.
    const auto& e = fst[static_cast<std::size_t>(entry)];
    // An image hands out what the disc holds behind the file.
    ASSERT_EQ(plain.read(e.disc_offset + e.length, expected, 90), 90);
    // A 32-bit sum would wrap to the disc's first byte.
    far = 0u - e.disc_offset;
  }
  EXPECT_EQ(std::memcmp(got + 10, expected, 90), 0) << (test_disc().folder ? "zeros" : "disc bytes") << " expected";
  EXPECT_EQ(DVDReadBlocking(&record, got, 100, record.length + 1000), 100);
  std::memset(got, 0xEE, sizeof got);
  EXPECT_EQ(DVDReadBlocking(&record, got, 100, far), 100);
  EXPECT_EQ(std::count(got, got + 100, 0), 100) << "zeros past the disc's end, not its first bytes";
  EXPECT_EQ(DVDReadBlocking(&record, got, -1, 0), -1);
  EXPECT_EQ(DVDFileState(&record), -1);
}

// An extracted file that loses its end after the table was built: the missing bytes are lost, not
// zeros, so the read fails and says so (as a shrunken image does).
TEST_F(DVDImage, AFolderFileThatShrankFailsTheReadOfItsLostPart) {
  if (!test_disc().folder) GTEST_SKIP() << "an image is checked by the disc source";
  const std::string name = "AudioRes/Stream/bgm_plaza.ast";
  const auto& contents = *std::find_if(test_disc().layout.files.begin(), test_disc().layout.files.end(),
                                       [&](const auto& f) { return f.path == name; });
  // The read below ends at 0x40000 + 0x40000 = 0x80000 and has to lie inside the file's original
  // length, or it would be a read past the end, which succeeds with zeros.
  ASSERT_GE(contents.contents.size(), 0x80000u);
  DVDFileRecord record{};
  ASSERT_EQ(DVDOpen(("/" + name).c_str(), &record), 1);
  const std::string host = test_disc().path + "/files/" + name;
  ASSERT_EQ(truncate(host.c_str(), 0x50000), 0);
  // Reads of 256 KiB and more bypass the read-ahead cache, which may hold the file's earlier bytes.
  std::vector<std::uint8_t> got(0x40000, 0xEE);
  ::testing::internal::CaptureStderr();
  // Of the range 0x40000 to 0x80000 the shortened file still holds the first 0x10000 bytes. The
  // read fails as a whole instead of returning that part.
  const std::int32_t result = DVDReadBlocking(&record, got.data(), 0x40000, 0x40000);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(DVDFileState(&record), -1);
  EXPECT_NE(port::disc::last_read_error().find(host), std::string::npos) << port::disc::last_read_error();
  EXPECT_NE(log.find("[port] disc: "), std::string::npos) << log;
  // The part the file still holds reads as before.
  EXPECT_EQ(DVDReadBlocking(&record, got.data(), 0x40000, 0x10000), 0x40000);
  // This range ends at 0x10000 + 0x40000 = 0x50000, exactly the shortened file's end.
  EXPECT_EQ(std::memcmp(got.data(), contents.contents.data() + 0x10000, 0x40000), 0);
  // Whole again for the other cases.
  FILE* f = std::fopen(host.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  // Mode "r+b" keeps the file in place, and writing the full contents from its start also restores
  // the original length.
  ASSERT_EQ(std::fwrite(contents.contents.data(), 1, contents.contents.size(), f), contents.contents.size());
  std::fclose(f);
}

}  // namespace

// The image kind comes as the program's argument: one program serves every kind.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Set before the tests run, because the first test_disc() call reads the kind once and keeps it.
  // InitGoogleTest has already taken its own flags out of argv, so argv[1] is the kind.
  if (argc > 1) dvd_test::image_kind() = argv[1];
  return RUN_ALL_TESTS();
}
