// Copies read back for the CPU: the tiled layouts of every copy format on a gradient, the sizes of
// images that end inside a block, the taps of reduced copies, the readback switch, and the rules
// that decide whether a result reaches console memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "port/efb_copies.h"

namespace {

using namespace port::efb;

// 8 x 8 texels: R = 32x + 8, G = 32y + 4, B = 255 - 16(x + y), A = 0xE0 on even columns and 0xDF
// on odd ones.
std::vector<std::uint8_t> gradient(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> t;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      t.push_back(static_cast<std::uint8_t>(32 * x + 8));
      t.push_back(static_cast<std::uint8_t>(32 * y + 4));
      t.push_back(static_cast<std::uint8_t>(255 - 16 * (x + y)));
      t.push_back(x % 2 == 0 ? 0xE0 : 0xDF);
    }
  }
  return t;
}

struct Golden {
  std::uint32_t format;
  std::uint32_t size;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;  // offset, value
};

// Texels checked: (5,6) = A8 C4 4F DF, (2,1) = 48 24 CF E0, (3,1) = 68 24 BF DF, (4,6) = 88 C4 5F E0.
// Their intensities Y: A6, 49, 50, 9F.
const Golden kGolden[] = {
    {0x00, 32, {{26, 0x9A}, {5, 0x45}}},                          // I4: (4,6)|(5,6), (2,1)|(3,1)
    {0x01, 64, {{53, 0xA6}, {10, 0x49}}},                         // I8
    {0x02, 64, {{53, 0xDA}, {11, 0xD5}, {10, 0xE4}}},             // IA4
    {0x03, 128, {{114, 0xDF}, {115, 0xA6}, {12, 0xE0}, {13, 0x49}}},  // IA8
    {0x04, 128, {{114, 0xAE}, {115, 0x29}, {12, 0x49}, {13, 0x39}}},  // RGB565
    {0x05, 128, {{114, 0x6A}, {115, 0xC4}, {12, 0xA4}, {13, 0x99}}},  // RGB5A3 at A 0xDF, then 0xE0
    {0x06, 256, {{210, 0xDF}, {211, 0xA8}, {242, 0xC4}, {243, 0x4F}, {12, 0xE0}, {13, 0x48}, {44, 0x24}, {45, 0xCF}}},
    {0x11, 64, {{53, 0xA8}, {10, 0x48}}},                         // Z8
    {0x13, 128, {{114, 0xA8}, {115, 0xC4}}},                      // Z16
    {0x16, 256, {{210, 0xDF}, {211, 0xA8}, {242, 0xC4}, {243, 0x4F}}},  // Z24X8
    {0x20, 32, {{26, 0x8A}, {5, 0x46}}},                          // R4
    {0x22, 64, {{53, 0xDA}, {11, 0xD6}, {10, 0xE4}}},             // RA4
    {0x23, 128, {{114, 0xDF}, {115, 0xA8}}},                      // RA8
    {0x27, 64, {{53, 0xDF}, {10, 0xE0}}},                         // A8
    {0x28, 64, {{53, 0xA8}, {10, 0x48}}},                         // R8
    {0x29, 64, {{53, 0xC4}, {10, 0x24}}},                         // G8
    {0x2A, 64, {{53, 0x4F}, {10, 0xCF}}},                         // B8
    {0x2B, 128, {{114, 0xA8}, {115, 0xC4}}},                      // RG8
    {0x2C, 128, {{114, 0xC4}, {115, 0x4F}}},                      // GB8
};

TEST(EfbCopyTiles, GradientInEveryFormatLandsOnTheGoldenBytes) {
  const std::vector<std::uint8_t> texels = gradient(8, 8);
  for (const Golden& g : kGolden) {
    SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << g.format);
    ASSERT_EQ(tiled_size(g.format, 8, 8), g.size);
    std::vector<std::uint8_t> out(g.size + 16, 0xEE);
    write_tiled(g.format, 8, 8, texels.data(), out.data());
    for (const auto& [offset, value] : g.bytes) EXPECT_EQ(out[offset], value) << "byte " << std::dec << offset;
    EXPECT_TRUE(std::all_of(out.begin() + g.size, out.end(), [](std::uint8_t b) { return b == 0xEE; }))
        << "wrote past the image";
  }
  // A format without a layout of its own: 4 x 4 blocks of two zero bytes a texel.
  std::vector<std::uint8_t> out(128, 0xEE);
  ASSERT_EQ(tiled_size(0x07, 8, 8), 128u);
  write_tiled(0x07, 8, 8, texels.data(), out.data());
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(EfbCopyTiles, ImageEndingInsideABlockPadsWithZeroTexels) {
  // 10 x 6 I4: two 8 x 8 blocks. The second holds columns 8-9 only; row 5 of it is bytes 52-55.
  const std::vector<std::uint8_t> texels = gradient(10, 6);
  ASSERT_EQ(tiled_size(0x00, 10, 6), 64u);
  std::vector<std::uint8_t> out(64, 0xEE);
  write_tiled(0x00, 10, 6, texels.data(), out.data());
  // (8,5) = 08 A4 2F -> Y 0x69 -> 6; (9,5) = 28 A4 1F -> Y 0x70 -> 7.
  EXPECT_EQ(out[32 + 20], 0x67);
  EXPECT_EQ(out[32 + 21], 0x00) << "columns 10-11 lie outside";
  EXPECT_EQ(out[32 + 24], 0x00) << "row 6 lies outside";
  EXPECT_EQ(out[31], 0x00) << "rows 6-7 of the first block lie outside";
  EXPECT_EQ(tiled_size(0x28, 10, 6), 4u * 32u);
  EXPECT_EQ(tiled_size(0x06, 1, 1), 64u);
}

TEST(EfbCopySampling, TapsFollowTheLargerStepAndScaleWithTheSnapshot) {
  struct Case {
    std::uint32_t snapW, snapH;
    CopyRect source;
    std::uint32_t destW, destH;
    bool depth;
    std::uint32_t taps;
    float originX, stepX;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}, 80, 60, false, 8, 0.0f, 8.0f},
      {640, 480, {0, 0, 640, 480}, 640, 480, false, 1, 0.0f, 1.0f},
      {640, 480, {0, 0, 640, 480}, 80, 60, true, 1, 0.0f, 8.0f},     // depth: one tap
      {640, 480, {16, 8, 320, 240}, 128, 240, false, 3, 16.0f, 2.5f},  // step 2.5 rounds up
      {1280, 960, {16, 8, 320, 240}, 128, 240, false, 5, 32.0f, 5.0f},
      {1280, 960, {0, 0, 320, 240}, 320, 240, false, 1, 0.0f, 2.0f},   // same size: one tap
      {640, 480, {0, 0, 100, 100}, 200, 200, false, 1, 0.0f, 0.5f},    // enlarged
  };
  for (const Case& c : cases) {
    const CopySampling s = copy_sampling(c.snapW, c.snapH, 640, 480, c.source, c.destW, c.destH, c.depth);
    SCOPED_TRACE(testing::Message() << c.snapW << " " << c.source.width << "->" << c.destW);
    EXPECT_EQ(s.taps, c.taps);
    EXPECT_FLOAT_EQ(s.originX, c.originX);
    EXPECT_FLOAT_EQ(s.stepX, c.stepX);
    EXPECT_FLOAT_EQ(s.originY, c.source.top * (c.snapH / 480.0f));
  }
}

TEST(EfbCopyReadbackSwitch, ModesChooseFormats) {
  EXPECT_EQ(copy_readback_mode(nullptr), 1);
  EXPECT_EQ(copy_readback_mode("all"), 2);
  EXPECT_EQ(copy_readback_mode("0"), 0);
  EXPECT_EQ(copy_readback_mode("3"), 1);
  EXPECT_EQ(copy_readback_mode("yes"), 0);
  EXPECT_EQ(copy_readback_mode(""), 0);
  struct Case {
    std::uint32_t format;
    bool mode0, mode1, mode2;
  };
  const Case cases[] = {
      {0x06, false, false, true}, {0x28, false, true, true}, {0x00, false, false, true},
      {0x11, false, true, true},  {0x13, false, true, true}, {0x16, false, true, true},
      {0x18, false, false, false},  // a depth code without a depth copy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(wants_copy_readback(0, c.format), c.mode0);
    EXPECT_EQ(wants_copy_readback(1, c.format), c.mode1);
    EXPECT_EQ(wants_copy_readback(2, c.format), c.mode2);
  }
}

// A console memory window of 4 KiB at a fixed address.
struct Memory {
  static constexpr std::uintptr_t kBase = 0x80100000;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4096, 0);
  MemoryView view() {
    return [this](std::uintptr_t address, std::uint32_t size) -> std::uint8_t* {
      if (address < kBase || address - kBase + std::uint64_t{size} > bytes.size()) return nullptr;
      return bytes.data() + (address - kBase);
    };
  }
  std::uint8_t& at(std::uintptr_t address) { return bytes[address - kBase]; }
};

constexpr std::uintptr_t kDest = Memory::kBase + 0x200;

CopyResult r8_result(std::uint64_t request, std::uint8_t red) {
  CopyResult r{kDest, 8, 4, 0x28, request, 0, {}};
  for (int i = 0; i < 32; ++i) r.texels.insert(r.texels.end(), {red, 0, 0, 0xFF});
  return r;
}

TEST(EfbCopyBook, FirstBlackResultOverDataKeepsMemory) {
  Memory mem;
  CopyBook book;
  StoreInfo info;
  book.note_copy(kDest, 5, 0);
  mem.at(kDest + 7) = 0x33;
  CopyResult black = r8_result(1, 0);
  EXPECT_EQ(book.store(black, 5, mem.view(), info), StoreOutcome::KeptMemory);
  EXPECT_EQ(info.memoryNonZero, 1u);
  EXPECT_EQ(info.size, 32u);
  EXPECT_EQ(mem.at(kDest + 7), 0x33);

  // Over zero memory a black first result is stored; after a store, black replaces content.
  Memory empty;
  CopyBook other;
  other.note_copy(kDest, 5, 0);
  CopyResult black2 = r8_result(1, 0);
  EXPECT_EQ(other.store(black2, 5, empty.view(), info), StoreOutcome::Stored);
  empty.at(kDest) = 0;
  CopyResult red = r8_result(2, 0x80);
  ASSERT_EQ(book.store(red, 6, mem.view(), info), StoreOutcome::Stored);
  EXPECT_TRUE(info.firstStore);
  EXPECT_EQ(mem.at(kDest + 7), 0x80);
  EXPECT_EQ(mem.at(kDest + 32), 0x00) << "S bytes only";
  CopyResult blackAgain = r8_result(3, 0);
  EXPECT_EQ(book.store(blackAgain, 6, mem.view(), info), StoreOutcome::Stored);
  EXPECT_EQ(mem.at(kDest + 7), 0x00);
}

TEST(EfbCopyBook, CpuRewriteForgetsTheStoreAndIgnoresEarlierRequests) {
  Memory mem;
  CopyBook book;
  StoreInfo info;
  book.note_copy(kDest, 1, 0);
  CopyResult first = r8_result(1, 0x40);
  ASSERT_EQ(book.store(first, 1, mem.view(), info), StoreOutcome::Stored);
  EXPECT_TRUE(book.take_overwrites(mem.view(), 3).empty()) << "untouched memory";

  mem.at(kDest + 31) = 0x41;  // the last byte of the stored block
  const std::vector<std::uintptr_t> rewritten = book.take_overwrites(mem.view(), 3);
  ASSERT_EQ(rewritten, std::vector<std::uintptr_t>{kDest});
  EXPECT_EQ(book.find(kDest)->storedRequest, 0u);
  EXPECT_TRUE(book.take_overwrites(mem.view(), 3).empty()) << "reported once";

  CopyResult before = r8_result(3, 0x50);  // requested before the rewrite was seen
  EXPECT_EQ(book.store(before, 2, mem.view(), info), StoreOutcome::Dropped);
  EXPECT_EQ(mem.at(kDest), 0x40);
  CopyResult after = r8_result(4, 0x50);
  EXPECT_EQ(book.store(after, 2, mem.view(), info), StoreOutcome::Stored);
  EXPECT_EQ(mem.at(kDest), 0x50);
  CopyResult older = r8_result(2, 0x60);  // below the stored request
  EXPECT_EQ(book.store(older, 2, mem.view(), info), StoreOutcome::Dropped);
  CopyResult shortResult = r8_result(9, 0x60);
  shortResult.texels.resize(31 * 4);
  EXPECT_EQ(book.store(shortResult, 2, mem.view(), info), StoreOutcome::Dropped);
  EXPECT_EQ(mem.at(kDest), 0x50);
}

TEST(EfbCopyBook, StaleResultsDropAndRecordsExpireAfterNineFrames) {
  Memory mem;
  CopyBook book;
  StoreInfo info;
  book.note_copy(kDest, 10, 7);
  CopyResult beforeRecord = r8_result(7, 0x10);
  EXPECT_EQ(book.store(beforeRecord, 10, mem.view(), info), StoreOutcome::Dropped) << "requested before the record";
  CopyResult late = r8_result(8, 0x10);
  EXPECT_EQ(book.store(late, 13, mem.view(), info), StoreOutcome::Dropped) << "last copy 3 frames old";
  CopyResult held = r8_result(8, 0x10);
  held.heldFrames = 3;  // a replay's fixed latency widens the window by as much
  EXPECT_EQ(book.store(held, 16, mem.view(), info), StoreOutcome::Dropped) << "6 frames old";
  CopyResult inTime = r8_result(8, 0x10);
  EXPECT_EQ(book.store(inTime, 12, mem.view(), info), StoreOutcome::Stored);
  CopyResult heldInTime = r8_result(9, 0x20);
  heldInTime.heldFrames = 3;
  EXPECT_EQ(book.store(heldInTime, 15, mem.view(), info), StoreOutcome::Stored) << "5 frames old, held 3";
  CopyResult elsewhere = r8_result(10, 0x10);
  elsewhere.destination = kDest + 0x100;
  EXPECT_EQ(book.store(elsewhere, 12, mem.view(), info), StoreOutcome::Dropped) << "never copied there";

  book.expire(18);
  EXPECT_NE(book.find(kDest), nullptr);
  book.expire(19);
  EXPECT_EQ(book.find(kDest), nullptr);
}

TEST(EfbCopyBook, DepthResultReadsHighBitsFirst) {
  Memory mem;
  CopyBook book;
  StoreInfo info;
  book.note_copy(kDest, 0, 0);
  // 4 x 4 depth texels as read back: the depth's low byte first.
  CopyResult z{kDest, 4, 4, 0x16, 1, 0, {}};
  for (std::uint8_t i = 0; i < 16; ++i) z.texels.insert(z.texels.end(), {static_cast<std::uint8_t>(0x56 + i), 0x34, 0x12, 0x00});
  ASSERT_EQ(book.store(z, 0, mem.view(), info), StoreOutcome::Stored);
  EXPECT_EQ(info.depthMin, 0x123456u);
  EXPECT_EQ(info.depthMax, 0x123465u);
  EXPECT_EQ(info.size, 64u);
  // Texel 1: (A, R) = (FF, 12) at bytes 2-3, (G, B) = (34, 57) at 34-35.
  EXPECT_EQ(mem.at(kDest + 2), 0xFF);
  EXPECT_EQ(mem.at(kDest + 3), 0x12);
  EXPECT_EQ(mem.at(kDest + 34), 0x34);
  EXPECT_EQ(mem.at(kDest + 35), 0x57);
}

}  // namespace
