// Byte buffers: growth, fixed-buffer overflow, zero-length calls and aligned appends.
#include "nimbus/gfx/raw_buffer.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using nimbus::RawBuffer;
using nimbus::gfx::Range;

// Drives a RawBuffer through append, reserve, their aligned forms and a move, and reads size,
// capacity, owned and data straight after the calls. Buffers that start empty own their memory and
// grow, while those made by RawBuffer::fixed sit on a caller's array and abort on overflow, so the
// fatal cases run as death tests that match the printed message.
TEST(RawBufferTest, OwnedGrowthTable) {
  struct Step {
    uint64_t append;
    uint64_t size;
    uint64_t capacity;
  };
  // Exactly what is needed first, then doubling, or the need when it is larger.
  const Step steps[] = {{10, 10, 10}, {1, 11, 20}, {9, 20, 20}, {1, 21, 40}, {100, 121, 121}};
  RawBuffer b;
  std::vector<uint8_t> bytes(128, 0x5A);
  // The steps share one buffer, so each row builds on the one before: the last needs 21 + 100 =
  // 121 bytes, more than twice 40, and gets exactly that.
  for (const Step& s : steps) {
    b.append(bytes.data(), s.append);
    EXPECT_EQ(b.size, s.size) << "after appending " << s.append;
    EXPECT_EQ(b.capacity, s.capacity) << "after appending " << s.append;
    EXPECT_TRUE(b.owned);
  }
}

TEST(RawBufferTest, ReserveZeroFillsOnlyNewMemory) {
  RawBuffer b;
  b.reserve(64, false);
  std::memset(b.data, 0xEE, 64);
  // Doubling 64 gives 128, which covers the 100 asked for; the zero fill must reach 128, not stop
  // at 100.
  b.reserve(100, true);
  ASSERT_EQ(b.capacity, 128u);
  EXPECT_EQ(b.size, 0u);
  for (uint32_t i = 64; i < 128; ++i) {
    ASSERT_EQ(b.data[i], 0) << "byte " << i;
  }
  EXPECT_EQ(b.data[63], 0xEE) << "old bytes are kept";
}

TEST(RawBufferTest, ZeroLengthCallsChangeNothing) {
  uint8_t block[32];
  RawBuffer fixed = RawBuffer::fixed(block, sizeof(block));
  fixed.append(nullptr, 0);
  fixed.reserve(0, true);
  EXPECT_EQ(fixed.capacity, 32u) << "a fixed buffer keeps its capacity";
  EXPECT_EQ(fixed.data, block);
  EXPECT_FALSE(fixed.owned);
  const uint8_t four[4] = {1, 2, 3, 4};
  fixed.append(four, 4);
  fixed.append(nullptr, 0);
  EXPECT_EQ(fixed.size, 4u);
  EXPECT_EQ(fixed.capacity, 32u);
}

TEST(RawBufferTest, FixedBufferEndsAtItsCapacity) {
  uint8_t block[16];
  RawBuffer fixed = RawBuffer::fixed(block, sizeof(block));
  const uint8_t bytes[17] = {};
  fixed.append(bytes, 16);
  EXPECT_EQ(fixed.size, 16u) << "an append that ends exactly at the capacity succeeds";
  // The death statement runs in a child process, so the parent's buffer still holds 16 bytes
  // afterwards.
  EXPECT_DEATH(fixed.append(bytes, 1), "\\[nimbus\\] fixed buffer overflow: need 17 bytes, capacity 16");
  RawBuffer other = RawBuffer::fixed(block, sizeof(block));
  EXPECT_DEATH(other.reserve(20, true), "\\[nimbus\\] fixed buffer overflow: need 20 bytes, capacity 16");
}

TEST(RawBufferTest, FixedBufferOverNoMemoryIsFatal) {
  EXPECT_DEATH(RawBuffer::fixed(nullptr, 64), "\\[nimbus\\] fixed buffer of 64 bytes over no memory");
}

TEST(RawBufferTest, FailedAllocationIsFatal) {
  RawBuffer b;
  EXPECT_DEATH(b.reserve(uint64_t(1) << 62, false),
               "\\[nimbus\\] byte buffer allocation of 4611686018427387904 bytes failed: out of memory");
}

TEST(RawBufferTest, AlignedAppendAndReserve) {
  RawBuffer b;
  const uint8_t data[16] = {};
  EXPECT_EQ(b.append_aligned(data, 16, 256), (Range{0, 16}));
  // The first append ended at 16, so this one is padded up to 256 and ends at 272.
  EXPECT_EQ(b.append_aligned(data, 16, 256), (Range{256, 16}));
  EXPECT_EQ(b.size, 272u);
  EXPECT_EQ(b.reserve_aligned(8, 0), (Range{272, 8}));
  EXPECT_EQ(b.size, 280u);
  // A zero-length append still reports an aligned offset: 280 rounds up to 320, five times 64.
  EXPECT_EQ(b.append_aligned(nullptr, 0, 64), (Range{320, 0}));
}

TEST(RawBufferTest, MoveLeavesADefaultBuffer) {
  RawBuffer a;
  const uint8_t x = 7;
  a.append(&x, 1);
  RawBuffer b(std::move(a));
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.size, 0u);
  EXPECT_EQ(a.capacity, 0u);
  EXPECT_TRUE(a.owned);
  EXPECT_EQ(b.size, 1u);
  EXPECT_EQ(b.data[0], 7);
}

}  // namespace
