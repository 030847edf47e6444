// The display-list command writers: their bytes for the worked examples, the FIFO writers on every
// path, and a list that runs out of room.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DMatValues.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "nimbus/gx/fifo.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

using kvr::fixtures::GxStream;
using z3dtest::Bytes;
using z3dtest::record;

// Runs the command writers and compares the bytes they emit with hand-built streams. Writers of
// the first kind go to the current GD list, which record() supplies fresh for each call; the
// others go to the FIFO, whose block the tests read and then empty. The FIFO cases repeat each
// command at awkward distances from the end of a block or display list. The last tests fill a GD
// list that is too small and check what the overflow handler leads to.
class Z3DWriters : public z3dtest::Z3DTest {};

// The top byte of each word is the register number and the lower 24 bits are its value.
Bytes bps(std::initializer_list<std::uint32_t> words) {
  GxStream s;
  for (std::uint32_t w : words) s.bp(w);
  return s.data();
}

// Every element is different, so a dropped row or a swapped order changes the bytes. Matrix 30
// starts at XF address 30 * 4 = 0x78, and its 2x4 form leaves out the last row.
const float kMatrix[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};

TEST_F(Z3DWriters, WorkedExamplesAreByteExact) {
  // These tables are static so that the lambdas below can use them without a capture. The range
  // values go in pairs, the second shifted by 12: 1 and 2 give 0x002001. The centre is stored plus
  // 342, so 100 becomes 0x1BA, and the enable bit 0x400 makes it 0x5BA.
  static const std::uint16_t kAdjust[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  static const std::uint16_t kNoAdjust[10] = {};
  static const std::uint8_t kCoords[4] = {0, 1, 2, 3};
  // Each indirect stage takes six bits, map below coordinate: stage 1 is (1 | 1 << 3) << 6 =
  // 0x240. Map 1 appears twice but sets one bit in the mask of used maps, so three counted stages
  // give 1 << 1 | 1 << 2 = 6.
  static const std::uint8_t kMaps[4] = {1, 1, 2, 3};
  // Elements are stored as 11-bit values in 1024ths, so 0.5 is 0x200 and -0.25 is 0x700. The
  // exponent is stored plus 17 and spread over the three words, two bits at a time from the
  // lowest: 1 becomes 18, binary 01 00 10, which puts 2, 0 and 1 in bits 22-23.
  static const Z3DIndirectMatrix kHalf = {{{0.5f, 0, 0}, {0, 0.5f, 0}}, 1, {}};
  struct Case {
    const char* name;
    std::function<void()> write;
    // Sizes and scales are stored minus one: a 64 by 32 image gives 63 | 31 << 10 = 0x7C3F below
    // the format. An address is stored in units of 32 bytes: 0xE0001240 >> 5 is 0x7000092, whose
    // top bits turn register byte 0x95 into 0x97.
    Bytes bytes;
  };
  // Channel control splits the light mask: 0x12 puts its low half 2 at bit 2 (0x8) and its high
  // half 1 at bit 11 (0x800). For coordinate 0xFF the register number wraps within its byte: 0x30
  // + 2 * 0xFF = 0x22E is written as 0x2E. Generation mode of two generators, one channel, three
  // stages and one indirect stage is 2 | 1 << 4 | 2 << 10 | 2 << 14 | 1 << 16 = 0x18812.
  const Case cases[] = {
      {"material colour of channel 5", [] { Z3DWriteMatColor(5, z3dtest::rgba(0x11223344)); },
       {0x10, 0x00, 0x00, 0x10, 0x0D, 0x11, 0x22, 0x33, 0x44}},
      {"ambient colour of channel 4", [] { Z3DWriteAmbColor(4, z3dtest::rgba(0x01020304)); },
       GxStream().xf(0x100A, {0x01020304}).data()},
      {"channel control of colour-alpha 0 sets the alpha control too",
       [] { Z3DWriteChanCtrl(4, 1, 0, 1, 0x12, 1, 1); }, GxStream().xf(0x100E, {0xE8B}).xf(0x1010, {0xE8B}).data()},
      {"channel control of alpha 1 alone", [] { Z3DWriteChanCtrl(3, 0, 1, 0, 0x80, 2, 0); },
       GxStream().xf(0x1011, {0x40 | 0x200 | 0x4000}).data()},
      {"TEV order with a null map", [] { Z3DWriteTevOrder(3, 0, 0, 4, 0xFF, 0xFF, 0xFF); }, bps({0x29387040})},
      {"TEV order: a map with bit 8 is no texture, coordinate 9 reads as 0",
       [] { Z3DWriteTevOrder(4, 9, 0x105, 8, 2, 3, 1); },
       bps({0x2A000000 | 5 | 6 << 7 | (3 | 2 << 3 | 1 << 6 | 1 << 7) << 12})},
      {"coordinate scale of coordinate 0xFF", [] { Z3DWriteTexCoordScale(0xFF, 4, 0, 0, 2, 0, 0); },
       bps({0xFE03FFFF, 0x2E000003, 0x2F000001})},
      {"coordinate scale with bias and cylinder bits", [] { Z3DWriteTexCoordScale(1, 16, 1, 0, 8, 0, 1); },
       bps({0xFE03FFFF, 0x3201000F, 0x33020007})},
      {"texture matrix 30 as 2x4", [] { Z3DWriteTexMatrix(kMatrix, 30, 1); },
       GxStream().xf_floats(0x78, {1, 2, 3, 4, 5, 6, 7, 8}).data()},
      {"texture matrix 30 as 3x4", [] { Z3DWriteTexMatrix(kMatrix, 30, 0); },
       GxStream().xf_floats(0x78, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).data()},
      {"post-transform matrix 64 is always 3x4", [] { Z3DWriteTexMatrix(kMatrix, 64, 1); },
       GxStream().xf_floats(0x500, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).data()},
      {"fog with start = end", [] { Z3DWriteFog(2, 5, 5, 1, 100, z3dtest::rgba(0x09080706)); },
       bps({0xEE000000, 0xEF000000 | 4194319, 0xF0000001, 0xF1400000, 0xF2090807})},
      {"fog range off writes only the centre", [] { Z3DWriteFogRange(0, 0, kNoAdjust); }, bps({0xE8000156})},
      {"fog range on", [] { Z3DWriteFogRange(1, 100, kAdjust); },
       bps({0xE9002001, 0xEA004003, 0xEB006005, 0xEC008007, 0xED00A009, 0xE80005BA})},
      {"indirect orders, none counted", [] { Z3DWriteIndOrder(0, kCoords, kMaps); },
       bps({0x276D2241, 0x0F000000})},
      {"indirect orders, three counted over maps 1, 1, 2", [] { Z3DWriteIndOrder(3, kCoords, kMaps); },
       bps({0x276D2241, 0x0F000006})},
      {"indirect matrix 2 (slot 1), exponent 1", [] { Z3DWriteIndMatrix(2, kHalf, 1); },
       bps({0x09800200, 0x0A100000, 0x0B400000})},
      {"indirect matrix 11 (slot 2), negative element and exponent",
       [] { Z3DWriteIndMatrix(11, Z3DIndirectMatrix{{{-0.25f, 0, 0}, {0, 0, 1.0f}}, -17, {}}, -17); },
       bps({0x0C000700, 0x0D000000, 0x0E200000})},
      {"indirect scale of stages 2 and 3", [] { Z3DWriteIndScale(2, 1, 2, 3, 4); }, bps({0x26004321})},
      {"indirect TEV stage", [] { Z3DWriteIndTevStage(3, 1, 2, 3, 4, 5, 6, 1, 1, 2); }, bps({0x131EA939})},
      {"TEV colour with a negative red", [] { Z3DWriteTevColor(1, {-1, 0, 0, 255}); },
       bps({0xE20FF7FF, 0xE3000000, 0xE3000000, 0xE3000000})},
      {"konst colour 2", [] { Z3DWriteKonstColor(2, z3dtest::rgba(0x01020304)); }, bps({0xE4804001, 0xE5802003})},
      {"image size and format of map 4", [] { Z3DWriteTexImage0(4, 64, 32, 0xE); }, bps({0xA8E07C3F})},
      {"image address bits 29-31 go into the register byte", [] { Z3DWriteTexImage3(1, 0xE0001240); },
       bps({0x97000092})},
      {"palette of map 5", [] { Z3DWriteTexTlut(5, 0xE8000, 2); }, bps({0xB9000B40})},
      {"palette load of 256 entries",
       [] { Z3DWriteLoadTlut(0x80345660, 0xC0000, 16); },
       bps({0xFEFFFF00, 0x0F000000, 0x6401A2B3, 0x65004200, 0xFEFFFF00, 0x0F000000})},
      {"generator from the position, 3x4", [] { Z3DWriteTexCoordGen(0, 0, 0, 0, 125); },
       GxStream().xf(0x1040, {0x5006}).xf(0x1050, {61}).data()},
      {"generator bump from generated coordinate 0", [] { Z3DWriteTexCoordGen(2, 3, 12, 0, 125); },
       GxStream().xf(0x1042, {0x8290}).xf(0x1052, {61}).data()},
      {"generator of colour 0", [] { Z3DWriteTexCoordGen(7, 10, 19, 1, 64); },
       GxStream().xf(0x1047, {0x5120}).xf(0x1057, {0x100}).data()},
      {"generator from a source above 20", [] { Z3DWriteTexCoordGen(1, 1, 30, 0, 125); },
       GxStream().xf(0x1041, {0x5280}).xf(0x1051, {61}).data()},
      {"generation mode: two generators, a channel, three stages, one indirect, front culled",
       [] { Z3DWriteGenerationMode(2, 1, 3, 1, 1); },
       GxStream().bp(0xFE07FC3F).bp(0x00018812).xf(0x1009, {1}).xf(0x103F, {2}).data()},
      {"generation mode of no TEV stage spills into the register byte, as the GD writer's",
       [] { Z3DWriteGenerationMode(0, 0, 0, 0, 0); },
       GxStream().bp(0xFE07FC3F).bp(0xFFFFFC00).xf(0x1009, {0}).xf(0x103F, {0}).data()},
  };
  for (const Case& c : cases) EXPECT_EQ(record(c.write), c.bytes) << c.name;
}

// The bytes are copied out before the block is cleared, so the next call sees only what was
// written after this one.
Bytes TakeWritten() {
  const auto written = nimbus::gx::fifo::written();
  Bytes bytes(written.begin(), written.end());
  nimbus::gx::fifo::clear_buffer();
  return bytes;
}

// The FIFO writers that store their commands as one item: the same bytes into the block, into a GX
// display list being recorded, and into a block that must grow on the way.
TEST_F(Z3DWriters, FifoWritersAreTheSameOnEveryPath) {
  struct Case {
    const char* name;
    void (*write)();
    Bytes bytes;
  };
  // Eight texture matrix indices and the position index are packed six bits apiece, five in the
  // first word and four in the second. The same two words go to the CP registers and to XF 0x1018
  // and the one after it.
  const std::uint32_t a = 3 | 30 << 6 | 33 << 12 | 36 << 18 | 39u << 24;
  const std::uint32_t b = 42 | 45 << 6 | 48 << 12 | 60 << 18;
  const Case cases[] = {
      {"matrix indices",
       [] {
         static const std::uint8_t tex[8] = {30, 33, 36, 39, 42, 45, 48, 60};
         Z3DWriteMatrixIndices(3, tex);
       },
       GxStream().cp(0x30, a).cp(0x40, b).xf(0x1018, {a, b}).data()},
      {"array base of the colours", [] { Z3DWriteArrayBase(11, reinterpret_cast<void*>(0x0102030405060708), 0x90); },
       GxStream().subcommand(0x0012).u64(0x0102030405060708).u32(0x90).u8(1).data()},
      {"normal matrix from entry 0x1234 into slot 9", [] { Z3DWriteNrmMatrixIndexed(0x1234, 9); },
       {0x28, 0x12, 0x34, 0x84, 0x1B}},
  };
  // GX requires display lists to be 32-byte aligned.
  alignas(32) static std::uint8_t list[128];
  for (const Case& c : cases) {
    c.write();
    EXPECT_EQ(TakeWritten(), c.bytes) << c.name;

    GXOpenDisplayList(list, sizeof list);
    c.write();
    // The closed list may be longer than the command, so only its first bytes are compared. The
    // size check must stop the test, since a shorter list would hold stale bytes from the case
    // before.
    ASSERT_GE(GXCloseDisplayList(), c.bytes.size()) << c.name;
    EXPECT_EQ(Bytes(list, list + c.bytes.size()), c.bytes) << c.name << ", in a display list";
    TakeWritten();

    // Ending at every byte of the item's length before the block's end, or exactly there.
    for (std::size_t left = 0; left <= c.bytes.size(); ++left) {
      nimbus::gx::fifo::init();  // a fresh block each time: a straddling write doubles it
      // The capacity is read after init(), because the previous round may have grown the block.
      const Bytes filler(nimbus::gx::fifo::capacity() - left, 0);
      nimbus::gx::fifo::write_bytes(filler.data(), static_cast<std::uint32_t>(filler.size()));
      c.write();
      const Bytes all = TakeWritten();
      // This must be an ASSERT: with fewer bytes the iterator range below would start past the
      // end.
      ASSERT_EQ(all.size(), filler.size() + c.bytes.size()) << c.name << ", " << left << " bytes left in the block";
      EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(filler.size()), all.end()), c.bytes)
          << c.name << ", " << left << " bytes left in the block";
    }

    // A display list the item fills exactly is kept; one byte less and the list is dropped, with
    // nothing stored past its end.
    for (const bool fits : {true, false}) {
      // Only the first 64 bytes are given to the list; the other 64 keep the 0xA5 pattern as a
      // guard against writes past its end.
      alignas(32) static std::uint8_t guarded[128];
      std::memset(guarded, 0xA5, sizeof guarded);
      constexpr std::uint32_t kCapacity = 64;
      // With the five-byte command the lead is 59 bytes, which makes exactly 64, or 60, which
      // makes 65 and must close with size 0.
      const Bytes lead(kCapacity - c.bytes.size() + (fits ? 0 : 1), 0x11);
      GXOpenDisplayList(guarded, kCapacity);
      nimbus::gx::fifo::write_bytes(lead.data(), static_cast<std::uint32_t>(lead.size()));
      c.write();
      EXPECT_EQ(GXCloseDisplayList(), fits ? kCapacity : 0u) << c.name;
      if (fits) {
        EXPECT_EQ(Bytes(guarded + lead.size(), guarded + kCapacity), c.bytes) << c.name << ", filling a display list";
      }
      // The guard is checked in both rounds, as the item that does not fit is the one that could
      // reach it.
      EXPECT_EQ(Bytes(guarded + kCapacity, guarded + sizeof guarded), Bytes(sizeof guarded - kCapacity, 0xA5))
          << c.name << ": stored past the display list's end";
      TakeWritten();
    }
  }
}

TEST_F(Z3DWriters, MatrixIndicesAndCacheRegionsGoThroughTheFifo) {
  const std::uint8_t tex[8] = {30, 33, 36, 39, 42, 45, 48, 60};
  Z3DWriteMatrixIndices(3, tex);
  // Addresses are stored in units of 32 bytes, so 0x8000 becomes 0x400 and 0x88000 becomes 0x4400.
  // The size code is stored plus 3 for both width and height.
  Z3DWriteTexCacheRegions(5, 0x8000, 0, 0x88000, 0);
  Z3DWriteTexCacheRegions(2, 0x40000, 1, 0x100000, 1);  // odd half past 0xFFFFF: not written
  Z3DWriteTexCacheRegions(0, 0, 2, 0x80000, 3);         // odd size code 3: not written
  const std::uint32_t a = 3 | 30 << 6 | 33 << 12 | 36 << 18 | 39u << 24;
  const std::uint32_t b = 42 | 45 << 6 | 48 << 12 | 60 << 18;
  const Bytes expected = GxStream()
                             .cp(0x30, a)
                             .cp(0x40, b)
                             .xf(0x1018, {a, b})
                             .bp(0xAD000000 | 0x400 | 3 << 15 | 3 << 18)
                             .bp(0xB1000000 | 0x4400 | 3 << 15 | 3 << 18)
                             .bp(0x8E000000 | 0x2000 | 4 << 15 | 4 << 18)
                             .bp(0x8C000000 | 5 << 15 | 5 << 18)
                             .data();
  // The calls above are read as one stream, so their order and the absence of the two odd halves
  // are checked together.
  const auto written = nimbus::gx::fifo::written();
  EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
}

// Switches to a fresh list of `gFreshSize` bytes.
GDListObject gFresh{};
alignas(32) std::uint8_t gFreshBuffer[64];
// The handler takes no arguments, so the list it switches to has to be global. Initialising it
// again puts the cursor back at the start.
void SwitchToFreshList() {
  GDInitListObject(&gFresh, gFreshBuffer, sizeof gFreshBuffer);
  GDCurrentList = &gFresh;
}
void MakeNoRoom() {}

TEST_F(Z3DWriters, OverflowGoesToTheHandlersListWhole) {
  // The colour command is nine bytes, a five-byte header and a four-byte colour, so it misses
  // fitting in eight by one.
  z3dtest::ListRecorder small(8);
  GDInstallOverflowHandler(SwitchToFreshList);
  Z3DWriteMatColor(0, z3dtest::rgba(0xAABBCCDD));
  EXPECT_TRUE(small.written().empty()) << "nothing of the command in the full list";
  ASSERT_EQ(GDCurrentList, &gFresh);
  // The header must be in the new list too; a command split between two lists could not be decoded
  // from either.
  EXPECT_EQ(Bytes(gFresh.start, gFresh.cursor), GxStream().xf(0x100C, {0xAABBCCDD}).data());
}

TEST_F(Z3DWriters, OverflowHandlerThatMakesNoRoomStopsTheProgram) {
  // In this style the child process starts the test program anew instead of continuing from a fork
  // of a process with other threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // other cases of the program run the FIFO thread
  // The handler returns, the list is still full: the writer must not run past its end.
  EXPECT_DEATH(
      {
        z3dtest::ListRecorder small(8);
        GDInstallOverflowHandler(MakeNoRoom);
        Z3DWriteMatColor(0, z3dtest::rgba(0xAABBCCDD));
      },
      "GDWrite: display list overflowed");
  // Here no handler is installed at all: the one above was set only in the child process. Four
  // register writes of five bytes need 20 bytes, more than the 8 available.
  EXPECT_DEATH(
      {
        z3dtest::ListRecorder small(8);
        Z3DWriteTevColor(0, {1, 2, 3, 4});
      },
      "GDWrite: display list overflowed");
}

}  // namespace
