// Disc files: opening by path and entry, the open-file list, exact reads that never pass the
// caller's buffer, and refusals.
#include <gtest/gtest.h>

#include <thread>

#include "Zcore/ZCODvdFile.h"
#include "tests/libs/Zorvane/Zcore/dvdfile/zcore_disc_env.h"

namespace {

using zcore_disc::Bytes;

// Neighbouring bytes differ by 7, so data read from a slightly wrong offset does not match. Values
// wrap at 256: with seed 1, byte 37 is 260 and becomes 4. The pattern repeats every 256 bytes.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

const Bytes kFile33 = Pattern(33, 1);
const Bytes kFile1000 = Pattern(1000, 2);

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(
    new zcore_disc::Environment({{"f/odd33.bin", kFile33}, {"f/k1000.bin", kFile1000}, {"f/Next.bin", Pattern(64, 9)}}));

TEST(DvdFile, ReadsDeliverExactlyTheBytesAskedForAndNothingBehindThem) {
  ZCODvdFile file("/f/odd33.bin");
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.fileSize(), 33u);
  const struct {
    std::uint32_t length;
    // The rows cover a length that is no multiple of 32, the single last byte of the file, a start
    // inside a 32-byte unit, and one whole unit.
    std::uint32_t offset;
  } cases[] = {{33, 0}, {1, 32}, {5, 3}, {32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes at " << c.offset);
    // The 64 bytes behind the requested length would catch a read that delivers whole 32-byte
    // units, such as 64 bytes for a request of 33.
    Bytes buffer(c.length + 64, 0xEE);
    EXPECT_EQ(file.readAt(buffer.data(), static_cast<std::int32_t>(c.length), c.offset), static_cast<std::int32_t>(c.length));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.length),
              Bytes(kFile33.begin() + c.offset, kFile33.begin() + c.offset + c.length));
    EXPECT_EQ(Bytes(buffer.begin() + c.length, buffer.end()), Bytes(64, 0xEE)) << "the read passed the caller's buffer";
  }
}

TEST(DvdFile, OpenFilesAreListedUntilClosedAndASecondOpenIsANoOp) {
  const std::uint32_t before = ZCODvdFile::openFileList().count();
  {
    ZCODvdFile never;
    EXPECT_FALSE(never.isOpen());
    EXPECT_EQ(ZCODvdFile::openFileList().count(), before);
    Bytes buffer(32);
    EXPECT_EQ(never.readAt(buffer.data(), 32, 0), -1) << "a closed file reads nothing";
  }
  const std::int32_t entry = DVDLookupPath("/f/k1000.bin");
  ASSERT_GT(entry, 0);
  ZCODvdFile byEntry(entry);
  ASSERT_TRUE(byEntry.isOpen());
  EXPECT_EQ(byEntry.fileSize(), 1000u);
  EXPECT_EQ(byEntry.entry(), entry);
  EXPECT_EQ(ZCODvdFile::openFileList().count(), before + 1);
  EXPECT_TRUE(byEntry.openPath("/f/odd33.bin")) << "an open file answers true";
  EXPECT_EQ(byEntry.fileSize(), 1000u) << "and is not reopened";
  EXPECT_EQ(ZCODvdFile::openFileList().count(), before + 1);
  // Closing is what makes the object usable for another file; until then openPath leaves it on the
  // old one.
  byEntry.close();
  EXPECT_FALSE(byEntry.isOpen());
  EXPECT_EQ(ZCODvdFile::openFileList().count(), before);
  EXPECT_TRUE(byEntry.openPath("/F/NEXT.BIN")) << "paths are looked up without regard to case";
  // The name is the path as the caller wrote it, not the spelling on the disc.
  EXPECT_STREQ(byEntry.name(), "/F/NEXT.BIN");
}

TEST(DvdFile, MissingPathsAndDirectoriesStayClosed) {
  for (const char* path : {"/f/none.bin", "/f", "/"}) {
    SCOPED_TRACE(path);
    ZCODvdFile file;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(file.openPath(path));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(file.isOpen());
  }
  ZCODvdFile file;
  EXPECT_FALSE(file.openEntry(0)) << "entry 0 is the root directory";
  EXPECT_FALSE(file.openEntry(100000));
  EXPECT_EQ(file.writeAt(kFile33.data(), 33, 0), -1);
}

TEST(DvdFile, ReadsOfOneFileFromTwoThreadsAreSerialised) {
  ZCODvdFile file("/f/k1000.bin");
  ASSERT_TRUE(file.isOpen());
  static OSMessageRing done;
  static OSMessage doneSlot;
  OSSetupMessageRing(&done, &doneSlot, 1);
  struct TReader : ZCOThread {
    explicit TReader(ZCODvdFile* f) : ZCOThread(0x4000, 1, 12), mFile(f) {}
    void* run() override {
      std::uintptr_t bad = 0;
      for (int i = 0; i < 20; ++i) {
        Bytes got(1000);
        if (mFile->readAt(got.data(), 1000, 0) != 1000 || got != kFile1000) ++bad;
      }
      // The count is sent plus one, so 1 means no bad read and a null message cannot be mistaken
      // for success.
      OSPostMessage(&done, reinterpret_cast<OSMessage>(bad + 1), kOSMessageBlock);
      // The thread must not leave run, so it waits on its own queue until the test deletes it.
      for (;;) OSTakeMessage(messageQueue(), nullptr, kOSMessageBlock);
    }
    ZCODvdFile* mFile;
  };
  auto* reader = new (ZCOHeap::systemHeap(), 0) TReader(&file);
  // The thread is created suspended and begins to read only here.
  OSUnsuspendThread(reader->osThread());
  // Asks for another length and offset than the reader thread, so a result or data handed to the
  // wrong caller shows as 1000 instead of 500 or as different bytes.
  for (int i = 0; i < 20; ++i) {
    Bytes got(500);
    EXPECT_EQ(file.readAt(got.data(), 500, 500), 500);
    EXPECT_EQ(got, Bytes(kFile1000.begin() + 500, kFile1000.end()));
  }
  OSMessage result = nullptr;
  OSTakeMessage(&done, &result, kOSMessageBlock);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result), 1u) << "reads of the other thread delivered wrong bytes";
  // Deleted only after its message has arrived, when it no longer uses the file.
  delete reader;
}

// A host thread (a library's or the program's own) has no emulated thread to wait with: its read
// must still be over when readAt returns, and must not leave a result behind for the next reader.
TEST(DvdFile, AReadFromAHostThreadEndsBeforeItReturnsAndLeavesNothingBehind) {
  ZCODvdFile file("/f/k1000.bin");
  ASSERT_TRUE(file.isOpen());
  Bytes hostGot(1000, 0xEE);
  std::int32_t hostResult = 0;
  Bytes afterReturn;
  std::thread host([&] {
    hostResult = file.readAt(hostGot.data(), 1000, 0);
    // Copied at once on the host thread. Checking hostGot after the join would also accept bytes
    // that arrived after readAt had returned.
    afterReturn = hostGot;
  });
  host.join();
  EXPECT_EQ(hostResult, 1000);
  EXPECT_EQ(afterReturn, kFile1000) << "the bytes were not all there when readAt returned";

  // The next read of the file gets its own result and its own bytes.
  Bytes got(500, 0xEE);
  // A completion left over from the host thread's read would show here as 1000 instead of 500.
  EXPECT_EQ(file.readAt(got.data(), 500, 500), 500);
  EXPECT_EQ(got, Bytes(kFile1000.begin() + 500, kFile1000.end()));
  Bytes small(7, 0xEE);
  EXPECT_EQ(file.readAt(small.data(), 7, 3), 7);
  EXPECT_EQ(small, Bytes(kFile1000.begin() + 3, kFile1000.begin() + 10));
}

}  // namespace
