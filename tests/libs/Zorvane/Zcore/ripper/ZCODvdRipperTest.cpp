// Disc rippers into main memory and into ARAM: streamed Yaz0 equals the whole-buffer decode with
// either read buffer, offsets and limits count in decoded bytes, Yay0 goes through the service,
// refused data and failing reads reach the caller.
#include <gtest/gtest.h>

#include "Zcore/ZCOAram.h"
#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCODvdFile.h"
#include "Zcore/ZCODvdRipper.h"
#include "port/console/aram/ar.h"
#include "tests/libs/Zorvane/Zcore/dvdfile/zcore_disc_env.h"
#include "tools/fixtures/archive/compression.h"
#include "tools/fixtures/archive/sample_data.h"

namespace {

using zcore_disc::Bytes;
using zcore_disc::ConsoleBuffer;
using zcore_disc::FreeBytes;
using zcore_disc::ReportOf;

// At 0x180000 bytes the data is far larger than either read buffer, so a streamed decode has to
// refill its buffer many times. The constants below are built from this one, and initialisation
// follows their order in the file.
const Bytes kBig = kvr::fixtures::mixedData(0x180000, 21);
const Bytes kBigYaz0 = kvr::fixtures::encodeYaz0(kBig);
const Bytes kSmall = kvr::fixtures::mixedData(20000, 5);
const Bytes kSmallYay0 = kvr::fixtures::encodeYay0(kSmall);
// One byte more than a 32-byte unit, so a stored read must round up to 64 and leave 31 bytes of
// padding to look at.
const Bytes kOdd = Bytes(33, 0x5A);

// A Yaz0 stream cut in the middle: its header promises more than it holds.
Bytes Truncated(const Bytes& yaz0) { return Bytes(yaz0.begin(), yaz0.begin() + yaz0.size() / 2); }

// Registered during static initialisation so that it is in place before the tests run. The test
// framework takes ownership of the environment, so nothing here deletes it. Paths are listed
// without the leading slash that the tests use when opening them.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new zcore_disc::Environment({
    {"r/big.szs", kBigYaz0},
    {"r/big.bin", kBig},
    {"r/small.szp", kSmallYay0},
    {"r/odd33.bin", kOdd},
    {"r/bad.szs", Truncated(kBigYaz0)},
}));

// Reads ARAM directly through its host address, so the check does not depend on the transfer code
// under test.
Bytes AramBytes(std::uint32_t address, std::uint32_t size) {
  const auto* at = static_cast<const std::uint8_t*>(ARHostAddress(address));
  return Bytes(at, at + size);
}

// Delivered bytes of a rip, freed afterwards.
Bytes Rip(const char* path, std::int32_t expand, std::uint32_t limit, std::uint32_t offset,
          std::int32_t* compression = nullptr) {
  std::uint32_t size = 0;
  auto* data = static_cast<std::uint8_t*>(
      ZCODvdRipper::readPathToMemory(path, nullptr, expand, limit, nullptr, 1, offset, compression, &size));
  // A failed rip comes back as an empty vector, just like a rip of zero bytes. Tests that need to
  // tell them apart call the ripper themselves.
  if (data == nullptr) return {};
  Bytes out(data, data + size);
  ZCOHeap::free(data, nullptr);
  return out;
}

class Ripper : public ::testing::Test {
protected:
  // Starts each test with an empty ARAM block heap, so blocks left by a test that stopped at a
  // failed ASSERT cannot use up space here.
  void SetUp() override { ZCOAram::manager()->blockHeap()->releaseAll(); }
  void TearDown() override {
    // These settings are static and outlive the test. Without the reset, a buffer size, a disabled
    // retry or the recording wait function would carry over into later tests.
    ZCODvdRipper::setReadBufferSize(1024);
    ZCODvdToAram::setReadBufferSize(1024);
    ZCODvdRipper::setRetry(true);
    ZCODvdRipper::setRetraceWait(nullptr);
  }
};

TEST_F(Ripper, StreamedYaz0EqualsTheWholeBufferDecodeWithEitherReadBuffer) {
  Bytes whole(kBig.size());
  ASSERT_TRUE(ZCODecompService::decode(kBigYaz0.data(), static_cast<std::uint32_t>(kBigYaz0.size()), whole.data(),
                                       static_cast<std::uint32_t>(whole.size()), 0));
  // The whole-buffer decode is the reference for everything below, so it is first compared with
  // the original data. Otherwise two decoders with the same mistake would agree.
  ASSERT_EQ(whole, kBig);
  for (std::uint32_t buffer : {1024u, 4096u}) {
    SCOPED_TRACE(testing::Message() << "read buffer " << buffer);
    ZCODvdRipper::setReadBufferSize(buffer);
    ZCODvdToAram::setReadBufferSize(buffer);
    // Starts at a value that the check does not accept, so the 2 expected for Yaz0 must have been
    // written by the ripper.
    std::int32_t compression = -1;
    const Bytes ripped = Rip("/r/big.szs", 1, 0, 0, &compression);
    EXPECT_EQ(compression, 2);
    EXPECT_TRUE(ripped == whole) << "memory ripper: " << ripped.size() << " bytes";

    ZCOAramRegion* block = ZCODvdToAram::load("/r/big.szs", 0, 1, 0, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size(), (whole.size() + 31) & ~std::size_t{31});
    EXPECT_TRUE(AramBytes(block->address(), static_cast<std::uint32_t>(whole.size())) == whole) << "ARAM ripper";
    delete block;
  }
  // The compressed file parked as stored, then decoded while it streams out of ARAM.
  ZCOAramRegion* stored = ZCODvdToAram::load("/r/big.szs", 0, 0, 0, 0);
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(AramBytes(stored->address(), static_cast<std::uint32_t>(kBigYaz0.size())) == kBigYaz0);
  std::uint32_t out = 0;
  auto* decoded = static_cast<std::uint8_t*>(ZCOAram::aramToMainRam(stored, nullptr, 0, 0, 1, 0, nullptr, -1, &out));
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(Bytes(decoded, decoded + out) == whole) << "out of ARAM: " << out << " bytes";
  ZCOHeap::free(decoded, nullptr);
  delete stored;
}

TEST_F(Ripper, OffsetsAndLimitsCountInDecodedBytes) {
  // Only switch 1 decodes, and a limit of 0 means the whole file. In the first row the range is
  // taken after decoding: offset 100 with limit 200 gives decoded bytes 100 to 299.
  const struct {
    const char* name;
    const char* path;
    std::int32_t expand;
    std::uint32_t limit;
    std::uint32_t offset;
    Bytes expected;
  } cases[] = {
      {"offset 100, limit 200", "/r/big.szs", 1, 200, 100, Bytes(kBig.begin() + 100, kBig.begin() + 300)},
      {"switch 0 reads as stored", "/r/big.szs", 0, 0, 0, kBigYaz0},
      {"switch 2 reads as stored", "/r/big.szs", 2, 0, 0, kBigYaz0},
      {"a limit past the end is ignored", "/r/big.szs", 1, 0x7000000, 0, kBig},
      {"stored with offset and limit", "/r/big.bin", 0, 64, 96, Bytes(kBig.begin() + 96, kBig.begin() + 160)},
      {"plain file with switch 1", "/r/big.bin", 1, 0, 0, kBig},
      {"Yay0 through the service", "/r/small.szp", 1, 0, 0, kSmall},
      {"Yay0 with a limit", "/r/small.szp", 1, 1000, 0, Bytes(kSmall.begin(), kSmall.begin() + 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes got = Rip(c.path, c.expand, c.limit, c.offset);
    // A stored read rounds the file up to 32 bytes, which read as zeros.
    Bytes expected = c.expected;
    // The rounding applies only to whole stored reads. With a limit the size is exact, as in the
    // 64-byte row, and decoded data keeps its own length, as with the 20000 bytes of the Yay0
    // file.
    if (c.expand != 1 && c.limit == 0) expected.resize((expected.size() + 31) & ~std::size_t{31}, 0);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
  // The same range into ARAM at an address of the caller's.
  const std::uint32_t address = ZCOAram::manager()->mGraphicsAddress;
  std::memset(ARHostAddress(address), 0xEE, 512);
  // The offset comes before the limit here, while readPathToMemory takes the limit first. The
  // return value is a marker and not a region, so it must not be deleted.
  EXPECT_EQ(ZCODvdToAram::load("/r/big.szs", address, 1, 100, 200), kZCOAramAddressGiven);
  EXPECT_TRUE(AramBytes(address, 200) == Bytes(kBig.begin() + 100, kBig.begin() + 300));
  // The transfer may fill whole 32-byte units: 200 bytes round up to 224, so bytes 200 to 223 are
  // left unchecked and the 0xEE pattern must begin again at 224.
  EXPECT_EQ(AramBytes(address + 224, 32), Bytes(32, 0xEE)) << "nothing past the last 32-byte unit";
}

TEST_F(Ripper, APlainFileOf33BytesComesBackIn64WithZerosBehind) {
  auto* data = static_cast<std::uint8_t*>(ZCODvdRipper::readPathToMemory("/r/odd33.bin", nullptr, 0, 0, nullptr, 1, 0));
  ASSERT_NE(data, nullptr);
  EXPECT_GE(ZCOHeap::getSize(data, nullptr), 64);
  EXPECT_EQ(Bytes(data, data + 33), kOdd);
  EXPECT_EQ(Bytes(data + 33, data + 64), Bytes(31, 0));
  ZCOHeap::free(data, nullptr);

  // A buffer of the caller's gets exactly the limit.
  ConsoleBuffer buffer(64);
  // The limit of 40 lies past the 33 bytes of the file but inside the 64-byte buffer. The last 24
  // bytes must therefore still hold the buffer's 0xEE fill, where an allocated read would have
  // been padded to 64.
  EXPECT_EQ(ZCODvdRipper::readPathToMemory("/r/odd33.bin", buffer.data(), 0, 40, nullptr, 1, 0), buffer.data());
  EXPECT_EQ(buffer.bytes(33), kOdd);
  EXPECT_EQ(Bytes(buffer.data() + 40, buffer.data() + 64), Bytes(24, 0xEE)) << "written past the limit";
}

TEST_F(Ripper, RefusedDataFailsTheRipAndFreesWhatItAllocated) {
  // Measured inside the capture: the test's own strings come from the engine heap too.
  std::uint32_t before = 0;
  std::uint32_t after = 0;
  // A non-null start value makes sure that the null checked below really came from the call. The
  // ARAM half of the test does the same with block.
  void* result = reinterpret_cast<void*>(1);
  const std::string report = ReportOf([&] {
    before = FreeBytes();
    result = ZCODvdRipper::readPathToMemory("/r/bad.szs", nullptr, 1, 0, nullptr, 1, 0);
    after = FreeBytes();
  });
  EXPECT_EQ(result, nullptr);
  EXPECT_NE(report.find("/r/bad.szs"), std::string::npos) << report;
  EXPECT_EQ(after, before) << "the decode buffer was not given back";
  EXPECT_EQ(ZCODvdRipper::readPathToMemory("/r/none.szs", nullptr, 1, 0, nullptr, 1, 0), nullptr);

  ZCOAramRegion* block = reinterpret_cast<ZCOAramRegion*>(1);
  // The block for the decoded data is taken before the cut stream is found to be bad, so an equal
  // free size afterwards shows that the failure path returns it.
  const std::uint32_t aramFree = ZCOAram::manager()->blockHeap()->totalFreeSize();
  ReportOf([&] { block = ZCODvdToAram::load("/r/bad.szs", 0, 1, 0, 0); });
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(ZCOAram::manager()->blockHeap()->totalFreeSize(), aramFree) << "the ARAM block was not given back";
}

// Reads (R) and retrace waits (W) in the order they happened.
std::string gEvents;
void RecordRetrace() { gEvents += 'W'; }

// A disc file whose first `failures` reads fail.
class TFailingFile : public ZCODvdFile {
public:
  TFailingFile(const char* path, int failures) : ZCODvdFile(path), mFailures(failures) {}
  // The ripper reads through this virtual method, so the failures reach it as ordinary read errors
  // of -1. The event is recorded before the outcome is decided, so failed and successful reads
  // both count.
  std::int32_t readAt(void* buffer, std::int32_t length, std::uint32_t offset) override {
    gEvents += 'R';
    if (mFailures > 0) {
      --mFailures;
      return -1;
    }
    return ZCODvdFile::readAt(buffer, length, offset);
  }
  int mFailures;
};

// A failed read is retried only after a retrace, a bounded number of times, then reported.
TEST_F(Ripper, FailedReadsAreRetriedOneRetraceApart) {
  ZCODvdRipper::setRetraceWait(RecordRetrace);
  // Waits fall only between reads. Five attempts therefore give five R and four W, with no wait
  // after the last failure, and two failures followed by a success give RWRWR.
  const struct {
    bool retry;
    int failures;
    const char* events;
    bool ripped;
  } cases[] = {
      {true, 0, "R", true},
      {true, 2, "RWRWR", true},
      {true, 99, "RWRWRWRWR", false},
      {false, 99, "R", false},
  };
  // The third row spells out five reads, so a change to the number of attempts stops the build
  // here until that string is adapted.
  static_assert(ZCODvdRipper::kReadAttempts == 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.retry ? "retry on, " : "retry off, ") << c.failures << " failures");
    ZCODvdRipper::setRetry(c.retry);
    TFailingFile file("/r/odd33.bin", c.failures);
    ASSERT_TRUE(file.isOpen());
    // Cleared after the file is opened, so the string holds only what the rip itself does.
    gEvents.clear();
    void* result = nullptr;
    const std::string report = ReportOf([&] { result = ZCODvdRipper::readToMemory(&file, nullptr, 0, 0, nullptr, 1, 0); });
    EXPECT_EQ(gEvents, c.events);
    EXPECT_EQ(result != nullptr, c.ripped);
    if (result != nullptr) {
      EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(result), static_cast<std::uint8_t*>(result) + 33), kOdd);
      ZCOHeap::free(result, nullptr);
    } else {
      EXPECT_NE(report.find("/r/odd33.bin"), std::string::npos) << report;
    }
  }
}

TEST_F(Ripper, ACopyToAramHoldsItsFileUntilSynchronised) {
  ZCODvdFile file("/r/big.bin");
  ASSERT_TRUE(file.isOpen());
  ZCODvdToAramCommand* first = ZCODvdToAram::start(&file, 0, 0, nullptr, 0, 0);
  ASSERT_NE(first, nullptr);
  // The command is already on the finished list, yet the file stays busy until sync() takes the
  // command off. The second start in between must therefore be refused.
  EXPECT_EQ(ZCODvdToAram::finishedList().count(), 1u);
  ZCODvdToAramCommand* second = first;
  ReportOf([&] { second = ZCODvdToAram::start(&file, 0, 0, nullptr, 0, 0); });
  EXPECT_EQ(second, nullptr) << "a second copy of a busy file";
  EXPECT_TRUE(ZCODvdToAram::sync(first, false));
  EXPECT_FALSE(first->mFailed);
  EXPECT_EQ(ZCODvdToAram::finishedList().count(), 0u);
  ASSERT_NE(first->mBlock, nullptr);
  EXPECT_TRUE(AramBytes(first->mBlock->address(), static_cast<std::uint32_t>(kBig.size())) == kBig);
  // The ARAM block is deleted separately from the command, and before it, because the pointer to
  // the block is read from the command.
  delete first->mBlock;
  ZCODvdToAram::destroy(first);

  // Yay0 reaches ARAM as stored, in a block of the stored size.
  ZCOAramRegion* block = ZCODvdToAram::load("/r/small.szp", 0, 1, 0, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->size(), (kSmallYay0.size() + 31) & ~std::size_t{31});
  EXPECT_TRUE(AramBytes(block->address(), static_cast<std::uint32_t>(kSmallYay0.size())) == kSmallYay0);
  delete block;
}

}  // namespace
