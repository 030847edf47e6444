// The ARAM manager, its block heap, transfers, the ARAM stream, and loads with decompression.
// One manager per process: the environment starts it as the game does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Zcore/ZCOAram.h"
#include "Zcore/ZCOAramPiece.h"
#include "Zcore/ZCOAramStream.h"
#include "Zcore/ZCOExpHeap.h"
#include "port/console/aram/ar.h"
#include "tools/fixtures/archive/compression.h"
#include "tools/fixtures/archive/sample_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Exercises the ARAM manager from block allocation through single transfers and buffered streams
// to loads that decode on the way in or out. A global environment starts the manager once, and the
// fixture empties the block heap and drops the stream buffer before each of its tests, because
// both are shared by the whole process. Test data is copied into aligned console memory, moved by
// the code under test, and then compared by reading ARAM directly. Transfers are counted as
// differences of a running total. Failed loads are also checked for leaked blocks and heap memory.
std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Runs once before the first test. The root heap is built before the manager starts, with its
// printed output captured to keep it out of the test log.
class AramManager : public ::testing::Environment {
public:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ZCOExpHeap::buildRootHeap(1, false);
    ::testing::internal::GetCapturedStdout();
    // The audio part gets 0xF40000 bytes, and -1 gives the graphics part all that remains, as the
    // first test checks.
    ZCOAram::startManager(0xF40000, -1, 8, 8, 8);
  }
};
// Registered while globals are initialised, so it is in place before the tests are run. GoogleTest
// takes ownership of the object and deletes it, so nothing here may do so.
const auto* const gManager = ::testing::AddGlobalTestEnvironment(new AramManager);

// A copy of `data` in console memory, 32-byte aligned, freed with the object.
class TConsoleCopy {
public:
  explicit TConsoleCopy(const Bytes& data) : mSize(static_cast<std::uint32_t>(data.size())) {
    // Transfers stop the program on a source that is not 32-byte aligned, so the alignment is
    // required and not a matter of speed.
    mData = static_cast<std::uint8_t*>(ZCOHeap::alloc(mSize, 32, nullptr));
    std::memcpy(mData, data.data(), data.size());
  }
  ~TConsoleCopy() { ZCOHeap::free(mData, nullptr); }
  std::uint8_t* data() const { return mData; }
  std::uint32_t size() const { return mSize; }

private:
  std::uint8_t* mData;
  std::uint32_t mSize;
};

// Reads ARAM through its host address and not by a transfer, so the check does not depend on the
// code being tested.
Bytes AramBytes(std::uint32_t address, std::uint32_t size) {
  const auto* at = static_cast<const std::uint8_t*>(ARHostAddress(address));
  return Bytes(at, at + size);
}

// The total keeps growing over the whole process, so a test takes it before and after and compares
// the difference.
std::uint64_t Completions() {
  std::uint64_t count = 0;
  port::audio::dma_stats(&count, nullptr);
  return count;
}

class AramTest : public ::testing::Test {
protected:
  void SetUp() override {
    blocks = ZCOAram::manager()->blockHeap();
    // Blocks left by an earlier test that failed halfway would shift the addresses and free sizes
    // expected here.
    blocks->releaseAll();
    ZCOAramStream::setBuffer(nullptr, 0, nullptr);
  }
  // A failed assertion leaves a test early and skips its own reset, while the memory behind the
  // buffer is freed on the way out. Without this the stream would keep a dangling pointer.
  void TearDown() override { ZCOAramStream::setBuffer(nullptr, 0, nullptr); }
  ZCOAramBlockHeap* blocks = nullptr;
};

// The parts are contiguous: 0x4000 + 0xF40000 = 0xF44000, and another 0xBC000 ends at 0x1000000,
// the 16 MiB of ARAM. The user part is empty.
TEST_F(AramTest, TheGraphicsPartTakesTheRestBehindTheAudioPart) {
  const ZCOAram* aram = ZCOAram::manager();
  EXPECT_EQ(aram->mAudioAddress, 0x4000u);
  EXPECT_EQ(aram->mAudioSize, 0xF40000u);
  EXPECT_EQ(aram->mGraphicsAddress, 0xF44000u);
  EXPECT_EQ(aram->mGraphicsSize, 0xBC000u);
  EXPECT_EQ(aram->mUserAddress, 0u);
  EXPECT_EQ(aram->mUserSize, 0u);
  EXPECT_EQ(blocks->totalFreeSize(), 0xBC000u);
}

TEST_F(AramTest, BlocksComeFromTheHeadByBestFitAndFromTheTopOfTheTail) {
  ZCOAramRegion* one = blocks->alloc(1, false);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->address(), 0xF44000u);
  EXPECT_EQ(one->size(), 32u) << "1 byte takes 32";
  delete one;
  EXPECT_EQ(blocks->totalFreeSize(), 0xBC000u) << "freed space returns to the block before";

  // The three blocks lie back to back at 0xF44000, 0xF44100 and 0xF45100. Deleting b leaves a gap
  // of exactly 0x1000 between a and c, besides the large free space behind c.
  ZCOAramRegion* a = blocks->alloc(0x100, false);
  ZCOAramRegion* b = blocks->alloc(0x1000, false);
  ZCOAramRegion* c = blocks->alloc(0x100, false);
  delete b;  // a 0x1000 gap behind a
  // Taken from the top, the block ends at 0x1000000 and starts at 0xFFFF00, although the gap
  // behind a would hold it.
  ZCOAramRegion* top = blocks->alloc(0x100, true);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->address(), 0xF44000u + 0xBC000u - 0x100u) << "the tail takes the highest space, not the best fit";
  EXPECT_EQ(top->mTail, 1);
  ZCOAramRegion* exact = blocks->alloc(0x1000, false);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->address(), a->address() + 0x100) << "the head takes the best fit";
  // Live blocks take 3 * 0x100 + 0x1000 = 0x1300. The gap is filled exactly, so the remaining free
  // space is in one piece.
  EXPECT_EQ(blocks->getFreeSize(), 0xBC000u - 0x1300u);
  EXPECT_EQ(blocks->alloc(0xBC000, false), nullptr) << "no region has room";
  // The blocks are freed out of address order, and the free space must still merge into one region
  // that holds everything.
  for (ZCOAramRegion* r : {a, c, top, exact}) delete r;
  EXPECT_EQ(blocks->totalFreeSize(), 0xBC000u);
  ASSERT_EQ(ZCOAramRegion::regionList().count(), 1u);
  EXPECT_EQ(ZCOAramRegion::regionList().first()->objectAs<ZCOAramRegion>()->freeSize(), 0xBC000u);

  // A request for the whole heap succeeds and leaves the first region in the list with no free
  // space; that region stays in the list.
  ZCOAramRegion* whole = blocks->alloc(0xBC000, false);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(ZCOAramRegion::regionList().first()->objectAs<ZCOAramRegion>()->freeSize(), 0u);
  delete whole;
}

// Requests within 31 bytes of 4 GiB must not round to a 0-byte block over a live one.
TEST_F(AramTest, RequestsLargerThanTheHeapAreRefused) {
  ZCOAramRegion* live = blocks->alloc(0x100, false);
  ASSERT_NE(live, nullptr);
  const std::uint32_t free = blocks->totalFreeSize();
  for (const bool fromTail : {false, true}) {
    // Rounding up to 32 adds 31 first, so 0xFFFFFFE1 is the smallest size that wraps to 0. The
    // last value, free + 1, does not wrap but is one byte too large.
    for (const std::uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFE1u, free + 1}) {
      SCOPED_TRACE(testing::Message() << std::hex << "0x" << size << (fromTail ? " from the tail" : " from the head"));
      EXPECT_EQ(blocks->alloc(size, fromTail), nullptr);
      EXPECT_EQ(blocks->totalFreeSize(), free);
      // The list holds the heap's first region and the live block; a refused request must not add
      // another.
      EXPECT_EQ(ZCOAramRegion::regionList().count(), 2u);
    }
  }
  delete live;
}

TEST_F(AramTest, BytesGoToAramAndComeBack) {
  Bytes data(0x40);
  // Because 5 is odd, the 64 values are all different, so a shifted or repeated piece cannot
  // match.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 5 + 3);
  TConsoleCopy source(data);
  TConsoleCopy back(Bytes(0x40, 0));
  // The source comes first and the destination second in both directions, so the ARAM address
  // changes places between the two calls.
  ASSERT_TRUE(ZCOAramPiece::orderSync(ZCOAramCommand::kToAram, addressOf(source.data()), 0x20, 0x40, nullptr));
  EXPECT_EQ(AramBytes(0x20, 0x40), data);
  ASSERT_TRUE(ZCOAramPiece::orderSync(ZCOAramCommand::kFromAram, 0x20, addressOf(back.data()), 0x40, nullptr));
  EXPECT_EQ(Bytes(back.data(), back.data() + 0x40), data);
  // A synchronous order must have taken its command off the list by the time it returns.
  EXPECT_TRUE(ZCOAramPiece::commandList().isEmpty());
}

TEST(AramDeathTest, AMisalignedSourceStops) {
  // This style runs the test program again for each death check instead of continuing from a fork,
  // which matters in a process that has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 0x80400010 lies 16 bytes past a 32-byte boundary. The program must stop before that address is
  // used.
  EXPECT_EXIT(ZCOAramPiece::orderSync(ZCOAramCommand::kToAram, 0x80400010u, 0x20, 0x40, nullptr),
              ::testing::ExitedWithCode(3), "libs/Zorvane/src/Zcore/ZCOAramPiece:102: Abort\\.");
  EXPECT_EXIT(ZCOAram::aramToMainRam(nullptr, nullptr, 0, 0, 0, 0, nullptr, -1, nullptr), ::testing::ExitedWithCode(3),
              "libs/Zorvane/src/Zcore/ZCOAram:673: :::Bad Aram Block specified\\.");
}

// A memory stream that fails (a negative read) once `failAt` bytes have been delivered.
class TFailingStream : public ZSPMemoryInputStream {
public:
  TFailingStream(const Bytes& data, std::int32_t failAt)
      : ZSPMemoryInputStream(data.data(), static_cast<std::int32_t>(data.size())), mFailAt(failAt) {}
  std::int32_t readRaw(void* destination, std::int32_t count) override {
    // The position is tested before the read, so a read that starts below the mark is delivered in
    // full even if it passes it.
    if (mPosition >= mFailAt) return -1;
    return ZSPMemoryInputStream::readRaw(destination, count);
  }
  std::int32_t mFailAt;
};

TEST_F(AramTest, TheStreamCopiesInBufferSizedTransfersAndReportsWhatArrived) {
  const Bytes data = kvr::fixtures::randomData(0x20000, 7);
  ZCOAramStream::setBuffer(nullptr, 0, nullptr);
  // The three transfers for 0x18000 bytes show a buffer of 0x8000. Copies start at offset 0x100,
  // so one full buffer ends at 0x8100, where the second case fails. In the third, 0x9000 - 0x100 =
  // 0x8F00 bytes arrive as 0x8000 and 0xF00.
  const struct {
    const char* name;
    std::int32_t failAt;  // stream position from which reads fail
    std::int32_t length;  // of the stream
    std::uint32_t total;
    std::uint64_t transfers;
  } cases[] = {
      {"three whole buffers", 0x7FFFFFFF, 0x20000, 0x18000, 3},
      {"a negative read stops the copy", 0x8100, 0x20000, 0x8000, 1},
      {"a short read ends it", 0x7FFFFFFF, 0x9000, 0x8F00, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, as data from the case before would hide a write past the end or be
    // mistaken for it.
    std::memset(ARHostAddress(0xF44000), 0, 0x20000);
    TFailingStream stream(data, c.failAt);
    // Shortens the stream without touching its data, so a read past the new end would find real
    // bytes and be noticed.
    stream.mLength = c.length;
    const std::uint64_t before = Completions();
    // The request is filled in by hand and copied on the calling thread, without going through the
    // stream thread.
    ZCOAramStreamCommand request{ZCOAramStreamCommand::kWriteToAram, 0xF44000, 0x18000, &stream, 0x100,
                                 nullptr, 0, nullptr, 0, {}, nullptr};
    EXPECT_EQ(ZCOAramStream::copyToAram(&request), c.total);
    EXPECT_EQ(Completions() - before, c.transfers);
    EXPECT_EQ(AramBytes(0xF44000, c.total), Bytes(data.begin() + 0x100, data.begin() + 0x100 + c.total));
    EXPECT_EQ(AramBytes(0xF44000 + c.total, 32), Bytes(32, 0)) << "nothing beyond what was read";
  }
}

TEST_F(AramTest, StreamRequestsCompleteThroughTheStreamThread) {
  const Bytes data = kvr::fixtures::randomData(0x18000, 9);
  ZSPMemoryInputStream stream(data.data(), static_cast<std::int32_t>(data.size()));
  ZCOAramStreamCommand* request = ZCOAramStream::writeToAram(&stream, 0xF44000, 0x18000, 0);
  ASSERT_NE(request, nullptr);
  // Waiting returns the request itself on success. The request still belongs to the caller, who
  // has to free it.
  EXPECT_EQ(ZCOAramStream::sync(request, false), request);
  EXPECT_EQ(AramBytes(0xF44000, 0x18000), data);
  ZCOHeap::free(request, nullptr);

  ZCOAramStreamCommand* empty = ZCOAramStream::writeToAram(&stream, 0xF44000, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(ZCOAramStream::sync(empty, false), nullptr) << "nothing copied reports a failure";
  // The failed wait returned null, so the request has to be freed through the pointer kept from
  // the start.
  ZCOHeap::free(empty, nullptr);
}

// A caller's buffer is used for no more than its own size; one without a whole aligned 32-byte
// unit is not used at all, and the requests bring their own.
TEST_F(AramTest, TheStreamKeepsInsideTheCallersBuffer) {
  const Bytes data = kvr::fixtures::randomData(0x100, 17);
  // The memory is 32-byte aligned. Starting at 1 with size 0x60, the first boundary is 0x20 and
  // the end 0x61, which leaves 0x40 whole bytes and four transfers for 0x100. Size 40 from 1 ends
  // at 41, just 9 bytes past the boundary, so the request uses its own buffer and needs one
  // transfer.
  const struct {
    const char* name;
    std::uint32_t at;    // of the buffer in the caller's memory
    std::uint32_t size;  // as the caller gives it
    std::uint64_t transfers;
    std::uint32_t usedFrom, usedTo;  // the caller's bytes the stream may write
  } cases[] = {
      {"0x40 usable from the next boundary", 1, 0x60, 4, 0x20, 0x60},
      {"rounds to nothing", 1, 40, 1, 0, 0},
      {"shorter than one unit", 0, 31, 1, 0, 0},
      {"no size given", 0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConsoleCopy memory(Bytes(0x200, 0xEE));
    ::testing::internal::CaptureStdout();
    ZCOAramStream::setBuffer(memory.data() + c.at, c.size, nullptr);
    const std::string report = ::testing::internal::GetCapturedStdout();
    // A usedTo of 0 marks the cases whose buffer is rejected, and setting such a buffer must print
    // a message; a usable one is accepted silently.
    EXPECT_EQ(report.empty(), c.usedTo != 0) << report;
    ZSPMemoryInputStream stream(data.data(), static_cast<std::int32_t>(data.size()));
    const std::uint64_t before = Completions();
    ZCOAramStreamCommand* request = ZCOAramStream::writeToAram(&stream, 0xF44000, 0x100, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(ZCOAramStream::sync(request, false), request);
    ZCOHeap::free(request, nullptr);
    EXPECT_EQ(Completions() - before, c.transfers);
    EXPECT_EQ(AramBytes(0xF44000, 0x100), data);
    for (std::uint32_t i = 0; i < 0x200; ++i) {
      if (i >= c.usedFrom && i < c.usedTo) continue;
      ASSERT_EQ(memory.data()[i], 0xEE) << "the stream wrote the caller's byte " << i;
    }
    ZCOAramStream::setBuffer(nullptr, 0, nullptr);
  }
}

TEST_F(AramTest, PlainLoadsParkAndFetchWholeBlocksAndRanges) {
  const Bytes data = kvr::fixtures::mixedData(0x3000, 3);
  TConsoleCopy source(data);
  ZCOAramRegion* block = ZCOAram::mainRamToAram(source.data(), nullptr, source.size(), 0, 0, nullptr, -1);
  ASSERT_NE(block, nullptr);
  // A null ARAM address makes the call allocate a block. The marker value is what it returns when
  // the caller names the address, and it is no block to delete.
  ASSERT_NE(block, kZCOAramAddressGiven);
  EXPECT_EQ(block->size(), 0x3000u);

  std::uint32_t out = 1;
  auto* whole = static_cast<std::uint8_t*>(ZCOAram::aramToMainRam(block, nullptr, 0, 0, 0, 0, nullptr, -1, &out));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(out, 0x3000u) << "size 0 is the whole block";
  EXPECT_EQ(Bytes(whole, whole + out), data);
  ZCOHeap::free(whole, nullptr);

  // Size 0x1000 from offset 0x800 covers bytes 0x800 up to 0x1800 of the block.
  auto* asExpanded =
      static_cast<std::uint8_t*>(ZCOAram::aramToMainRam(block, nullptr, 0x1000, 0x800, 1, 0, nullptr, -1, &out));
  ASSERT_NE(asExpanded, nullptr);
  EXPECT_EQ(out, 0x1000u) << "uncompressed data with the expand switch is copied unchanged";
  EXPECT_EQ(Bytes(asExpanded, asExpanded + out), Bytes(data.begin() + 0x800, data.begin() + 0x1800));
  ZCOHeap::free(asExpanded, nullptr);

  EXPECT_EQ(ZCOAram::aramToMainRam(block, nullptr, 0, 0x3000, 0, 0, nullptr, -1, &out), nullptr)
      << "an offset at the block's end";
  EXPECT_EQ(out, 0u);
  // 0xF80000 is well past the live block, which ends at 0xF47000, so this write does not disturb
  // it.
  EXPECT_EQ(ZCOAram::mainRamToAram(source.data(), 0xF80000u, 0x40, 0, 0, nullptr, -1), kZCOAramAddressGiven);
  delete block;
}

// Compressed images parked in ARAM come back decoded: Yaz0 through the 1 KiB window (a 200 KiB
// stream needs some 200 refills), Yay0 through a whole copy.
TEST_F(AramTest, CompressedImagesDecodeOnTheWayBack) {
  const Bytes plain = kvr::fixtures::randomData(200 * 1024, 11);
  const Bytes mixed = kvr::fixtures::mixedData(0x10000, 12);
  // Each case keeps a pointer to the plain data it was packed from; a maximum of 0 means no cut,
  // so the full decoded size is expected.
  const struct {
    const char* name;
    Bytes packed;
    const Bytes* plain;
    std::uint32_t maxExpanded;
  } cases[] = {
      {"Yaz0 of 200 KiB", kvr::fixtures::encodeYaz0(plain), &plain, 0},
      {"Yaz0 cut at 1000 bytes", kvr::fixtures::encodeYaz0(plain), &plain, 1000},
      {"Yay0", kvr::fixtures::encodeYay0(mixed), &mixed, 0},
      {"Yay0 cut at 0x1234 bytes", kvr::fixtures::encodeYay0(mixed), &mixed, 0x1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConsoleCopy packed(c.packed);
    ZCOAramRegion* block = ZCOAram::mainRamToAram(packed.data(), nullptr, packed.size(), 0, 0, nullptr, -1);
    ASSERT_NE(block, nullptr);
    std::uint32_t out = 0;
    auto* decoded = static_cast<std::uint8_t*>(
        ZCOAram::aramToMainRam(block, nullptr, packed.size(), 0, 1, c.maxExpanded, nullptr, -1, &out));
    ASSERT_NE(decoded, nullptr);
    const std::uint32_t expected = c.maxExpanded != 0 ? c.maxExpanded : static_cast<std::uint32_t>(c.plain->size());
    EXPECT_EQ(out, expected);
    // A plain true or false check keeps a mismatch from printing up to 200 KiB.
    EXPECT_TRUE(std::memcmp(decoded, c.plain->data(), expected) == 0);
    ZCOHeap::free(decoded, nullptr);
    delete block;
  }
}

TEST_F(AramTest, AStreamedYaz0DecodeCanSkipItsFirstBytes) {
  const Bytes plain = kvr::fixtures::mixedData(0x8000, 13);
  TConsoleCopy packed(kvr::fixtures::encodeYaz0(plain));
  ZCOAramRegion* block = ZCOAram::mainRamToAram(packed.data(), nullptr, packed.size(), 0, 0, nullptr, -1);
  ASSERT_NE(block, nullptr);
  Bytes out(500, 0xEE);
  // The buffer holds exactly the 500 bytes asked for, and decoded byte 0x5000 lands at its start.
  // Here 0 is the success result, unlike the pointers the other loads return.
  EXPECT_EQ(ZCOAram::decodeSZSFromAram(block->address(), out.data(), packed.size(), 500, 0x5000), 0);
  EXPECT_EQ(out, Bytes(plain.begin() + 0x5000, plain.begin() + 0x5000 + 500));
  delete block;
}

TEST_F(AramTest, CompressedSourcesAreDecodedBeforeTheyAreParked) {
  const Bytes plain = kvr::fixtures::mixedData(0x6000, 14);
  TConsoleCopy packed(kvr::fixtures::encodeYaz0(plain));
  // Size 0 leaves the length to the call, the expand switch is on and 0x2000 caps the output. The
  // block is sized for the capped result, not for the 0x6000 bytes the stream would yield.
  ZCOAramRegion* block = ZCOAram::mainRamToAram(packed.data(), nullptr, 0, 1, 0x2000, nullptr, -1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->size(), 0x2000u) << "the maximum expanded size";
  EXPECT_EQ(AramBytes(block->address(), 0x2000), Bytes(plain.begin(), plain.begin() + 0x2000));
  delete block;
}

// Process memory outside console memory, 32-byte aligned, holding `data`.
std::unique_ptr<std::uint8_t, decltype(&std::free)> HostCopy(const Bytes& data) {
  // The size is rounded up because aligned_alloc expects a multiple of the alignment: 100 bytes
  // become 128.
  auto* memory = static_cast<std::uint8_t*>(std::aligned_alloc(32, (data.size() + 31) & ~std::size_t{31}));
  std::memcpy(memory, data.data(), data.size());
  return {memory, &std::free};
}

// Outside console memory no end of compressed data is known, so it cannot be decoded safely:
// it is refused, never parked as stored with a success.
TEST_F(AramTest, CompressedSourcesOutsideConsoleMemoryAreRefused) {
  const Bytes plain = kvr::fixtures::mixedData(0x1000, 16);
  const Bytes yaz0 = kvr::fixtures::encodeYaz0(plain);
  const Bytes yay0 = kvr::fixtures::encodeYay0(plain);
  const struct {
    const char* name;
    const Bytes* data;
    std::uint32_t size;
  } cases[] = {
      {"Yaz0", &yaz0, static_cast<std::uint32_t>(yaz0.size())},
      {"Yaz0 with size 0", &yaz0, 0},
      {"Yay0", &yay0, static_cast<std::uint32_t>(yay0.size())},
      {"Yay0 wanting its decoded size", &yay0, 0x1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto host = HostCopy(*c.data);
    const std::uint32_t aramFree = blocks->totalFreeSize();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ZCOAram::mainRamToAram(host.get(), nullptr, c.size, 1, 0, nullptr, -1), nullptr);
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("outside console memory"), std::string::npos) << report;
    // A refusal must leave no ARAM block behind.
    EXPECT_EQ(blocks->totalFreeSize(), aramFree);
  }
  // Plain data there is parked as it is: the caller vouches for its size.
  const auto host = HostCopy(plain);
  ZCOAramRegion* block = ZCOAram::mainRamToAram(host.get(), nullptr, 0x1000, 1, 0, nullptr, -1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(AramBytes(block->address(), 0x1000), plain);
  delete block;
}

// Data that fails to decode reaches the caller as a failure, and what the load allocated is gone.
TEST_F(AramTest, RefusedCompressedDataFailsTheLoad) {
  Bytes truncatedYaz0 = kvr::fixtures::encodeYaz0(kvr::fixtures::mixedData(0x4000, 15));
  truncatedYaz0.resize(truncatedYaz0.size() / 2);  // ends long before the output
  // The header promises 0x4000 bytes and the rest is zero. A zero group byte means references, and
  // the first one has distance 1 at decoded position 0, where nothing precedes it.
  Bytes badYaz0 = {'Y', 'a', 'z', '0', 0, 0, 0x40, 0};
  badYaz0.resize(64, 0);  // the first token reaches back before the start
  // The link and byte offsets are both 0x10, where the masks start as well, so all three tables
  // read the same zeros. The first mask bit asks for a reference and the link gives distance 1 at
  // position 0.
  Bytes badYay0 = {'Y', 'a', 'y', '0', 0, 0, 0x40, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x10};
  badYay0.resize(64, 0);
  // In main memory no length is known, so only data that refuses itself can be caught there.
  const struct {
    const char* name;
    const Bytes* data;
    bool fromMainMemoryToo;
  } cases[] = {{"truncated Yaz0", &truncatedYaz0, false}, {"Yaz0", &badYaz0, true}, {"Yay0", &badYay0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConsoleCopy packed(*c.data);
    // Parked with the expand switch off, so the bad stream is stored as it is and the error shows
    // when it is loaded back.
    ZCOAramRegion* block = ZCOAram::mainRamToAram(packed.data(), nullptr, packed.size(), 0, 0, nullptr, -1);
    ASSERT_NE(block, nullptr);
    std::uint32_t out = 1;
    ::testing::internal::CaptureStdout();  // before the measure: capturing allocates
    const std::int32_t freeBefore = ZCOHeap::currentHeap()->totalFreeSize();
    EXPECT_EQ(ZCOAram::aramToMainRam(block, nullptr, packed.size(), 0, 1, 0, nullptr, -1, &out), nullptr);
    // Taken before the captured text is fetched, so that the capture does not affect the
    // comparison.
    const std::int32_t freeAfter = ZCOHeap::currentHeap()->totalFreeSize();
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("was refused"), std::string::npos) << report;
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(freeAfter, freeBefore) << "the destination was freed";
    // The truncated stream is not tried from main memory: with no known end, the decoder would
    // read on into whatever follows it.
    if (!c.fromMainMemoryToo) {
      delete block;
      continue;
    }
    const std::uint32_t aramFree = blocks->totalFreeSize();
    ::testing::internal::CaptureStdout();
    // The same data is now decoded on its way into ARAM, and the refusal must come back as null.
    EXPECT_EQ(ZCOAram::mainRamToAram(packed.data(), nullptr, 0, 1, 0, nullptr, -1), nullptr);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(blocks->totalFreeSize(), aramFree) << "the block allocated for it was freed";
    delete block;
  }
}

}  // namespace
