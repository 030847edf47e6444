// The GX API's command bytes: the start-up stream, primitives, the dirty-state flush, display
// lists, and the encodings of the object, transform, TEV and pixel-engine setters.
#include "nimbus/gx/gx.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "nimbus/gx/shadow.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

namespace fifo = nimbus::gx::fifo;
using gxtest::take_written;
using kvr::fixtures::command_lines;
using kvr::fixtures::GxStream;
using nimbus::gx::api::shadow;

using Bytes = std::vector<uint8_t>;

// After GXStartup with its pending state flushed and decoded; every test starts from an empty
// block.
class GxApiTest : public gxtest::GxFixture {
 protected:
  // Start-up leaves state waiting for the first draw. Flushing and decoding it here keeps it out
  // of the bytes a test takes.
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
  }
};

Bytes bp(uint32_t word) { return GxStream().bp(word).data(); }
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Compares command by command, so a failure names the first command that differs.
void expect_commands(const Bytes& actual, const Bytes& expected, const char* what) {
  // Runs to the end of the longer list, so a missing or surplus command is reported as well. The
  // ASSERT leaves only this helper; the calling test goes on after a failure.
  const auto a = command_lines(actual);
  const auto e = command_lines(expected);
  for (size_t i = 0; i < std::max(a.size(), e.size()); ++i) {
    const std::string got = i < a.size() ? a[i] : "(nothing)";
    const std::string want = i < e.size() ? e[i] : "(nothing)";
    ASSERT_EQ(got, want) << what << ": command " << i;
  }
}

TEST_F(GxApiTest, StartupStreamMatchesTheGoldenFile) {
  std::ifstream in(KVR_GX_GOLDEN_DIR "/gx_startup.hex");
  ASSERT_TRUE(in) << KVR_GX_GOLDEN_DIR "/gx_startup.hex";
  std::stringstream text;
  text << in.rdbuf();
  // The fixture has already started up and flushed once, so this also shows that a repeated
  // start-up sends the complete stream again.
  GXStartup(nullptr, 0);
  expect_commands(take_written(), kvr::fixtures::parse_command_lines(text.str()), "GXStartup");
  EXPECT_EQ(shadow().dirty, nimbus::gx::api::kDirtyGenMode | nimbus::gx::api::kDirtyVertexDesc |
                                nimbus::gx::api::kDirtyTexCoordScale | nimbus::gx::api::kDirtyIndMask)
      << "the generation mode and descriptor wait for the first draw";
}

TEST_F(GxApiTest, AutoSizedDrawIsPatchedAndPublishedAtItsEnd) {
  fifo::begin_streaming();
  // GX_AUTO leaves the data size open: the header is written with a placeholder, which GXEnd fills
  // in once the vertices are known.
  GXBegin(GX_TRIANGLESTRIP, 1, GX_AUTO);
  for (int v = 0; v < 10; ++v) {
    GXVtxPos3f32(1, 2, 3);
    GXVtxTex2f32(4, 5);
  }
  EXPECT_EQ(fifo::published(), fifo::base()) << "the size placeholder stays unpublished";
  GXEnd();
  const Bytes bytes = gxtest::written();
  fifo::end_streaming();
  // The header is 8 bytes and ten vertices of 12 + 8 bytes make 200, the 0xC8 in the patched size.
  // The 0x99 in the header is the strip opcode 0x98 with vertex format 1 in its low bits.
  ASSERT_EQ(bytes.size(), 8u + 200);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0x50, 0x00, 0x40, 0x99, 0x00, 0x00, 0x00, 0xC8}));
  // The whole draw becomes visible to the reader in one step: base + 8 + 200.
  EXPECT_EQ(fifo::published(), fifo::base() + 208);
  fifo::flush_and_wait();
}

TEST_F(GxApiTest, DrawWithUnevenDataWarnsAndStillDraws) {
  GXBegin(GX_TRIANGLES, 0, 3);
  // Seven 16-bit values make 14 bytes, which three vertices cannot share evenly. The count in the
  // 3-byte header stays as given, and the data is kept.
  for (int i = 0; i < 7; ++i) GXFifoPutU16(0);
  GXEnd();
  EXPECT_TRUE(gxtest::logged("GXEnd: vertex data not evenly divisible: 14 bytes for 3 vertices"));
  EXPECT_EQ(take_written().size(), 3u + 14);
}

TEST_F(GxApiTest, DirtyStateFlushesOnceInFlagOrderBeforeADraw) {
  // The first draw after start-up sends the generation mode and the descriptor, no format.
  GXStartup(nullptr, 0);
  // Drops the start-up commands but keeps the dirty flags, so the next draw has to send the
  // pending state.
  take_written();
  // A draw of no vertices is enough to trigger the flush and adds just its own 3-byte header to
  // the stream. Many tests below use it this way.
  GXBegin(GX_POINTS, 0, 0);
  const GXShadowState& s = shadow();
  // Stage 0's texture-coordinate scale (map 0 holds no texture yet) and the indirect mask (no
  // indirect stage uses a map) come first.
  expect_commands(take_written(),
                  concat({bp(0x30000000), bp(0x31000000), bp(0x0F000000), bp(s.genMode),
                          GxStream().cp(0x50, 0x200).cp(0x60, 0).xf(0x1008, {0}).data(),
                          GxStream().draw(0xB8, 0, 0).data()}),
                  "first draw");
  EXPECT_EQ(s.genMode, 0x00004001u) << "one texture coordinate, one stage, back faces culled";
  GXEnd();
  // Formats 3 and 1 changed: format 1's three words, then format 3's, once.
  GXDefineVtxAttrFormat(3, GX_VA_POS, GX_POS_XYZ, GX_S16, 4);
  GXDefineVtxAttrFormat(1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXDefineVtxAttrFormat(3, GX_VA_TEX7, GX_TEX_S, GX_U8, 7);
  GXBegin(GX_POINTS, 0, 0);
  GXEnd();
  // The flags were cleared by the draw before, so this one adds only its header.
  GXBegin(GX_POINTS, 0, 0);
  GXEnd();
  const auto cp = [](uint8_t reg, uint32_t v) { return GxStream().cp(reg, v).data(); };
  // In format 3's first word, bit 0 stands for three components, 3 << 1 for signed 16-bit and 4 <<
  // 4 for the fraction. The fraction 7 of the last coordinate lands in the third word at bit 27,
  // which is why a format is sent as a whole.
  expect_commands(take_written(),
                  concat({cp(0x71, 1u << 30 | 1u << 21 | 4u << 22), cp(0x81, 1u << 31), cp(0x91, 0),
                          cp(0x73, 1u << 30 | 1 | 3u << 1 | 4u << 4), cp(0x83, 1u << 31),
                          cp(0x93, 7u << 27), GxStream().draw(0xB8, 0, 0).draw(0xB8, 0, 0).data()}),
                  "format flush");
}

void floats() { GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0); }

// A dirty format equal to what the stream last received is not sent again; anything after which
// the stream may hold other words sends it whole.
TEST_F(GxApiTest, VertexFormatIsSentAgainOnlyWhenTheStreamMayHoldOtherWords) {
  // Static, so that the captureless lambdas in the table can use it, and aligned to 32 bytes as
  // display lists must be.
  alignas(32) static uint8_t list[64];
  struct Case {
    const char* what;
    void (*between)();
    bool sent;
  };
  // Each case ends with format 0 dirty; the stream last received it with float positions.
  const Case cases[] = {
      {"defined again alike", floats, false},
      {"changed and changed back before the draw",
       [] {
         // The format is marked dirty twice but ends with the words the stream already has, so the
         // comparison at flush time finds nothing to send.
         GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
         floats();
       },
       false},
      {"another format changed",
       [] {
         GXDefineVtxAttrFormat(2, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
         floats();
       },
       false},
      {"changed", [] { GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0); }, true},
      {"a display list called",
       [] {
         // Zero bytes are no-operation commands, so this list changes nothing. The writer does not
         // look inside a list it calls, so the format is sent again all the same.
         std::memset(list, 0, sizeof(list));
         GXInvokeDisplayList(list, sizeof(list));
         floats();
       },
       true},
      {"the block's commands dropped",
       [] {
         // The dropped bytes include the format words sent with the draw above. Whoever reads the
         // stream will not see them, so they no longer count as received.
         fifo::clear_buffer();
         floats();
       },
       true},
      {"a new stream begun",
       [] {
         fifo::init();
         floats();
       },
       true},
      {"a display list recorded and closed",
       [] {
         // Recording writes to the list and not to the stream, so the stream still holds the float
         // format and no new write is needed.
         GXOpenDisplayList(list, sizeof(list));
         GXCloseDisplayList();
         floats();
       },
       false},
  };
  const Bytes formatWrite = {0x08, 0x70};  // CP load of format 0's first word
  for (const Case& c : cases) {
    floats();
    // Puts the float format into the stream, the starting point each case counts on.
    GXBegin(GX_POINTS, 0, 0);
    GXEnd();
    c.between();
    // Measured after the step between the draws, because some cases empty or replace the block and
    // an earlier offset would then point at the wrong place.
    const size_t start = gxtest::written().size();
    GXBegin(GX_POINTS, 0, 0);
    GXEnd();
    const Bytes all = gxtest::written();
    const Bytes bytes(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
    // Looks for the two bytes that begin a write of the first format word. Searching raw bytes is
    // enough here, since a draw of no vertices brings no data that could contain them by chance.
    const bool found = std::search(bytes.begin(), bytes.end(), formatWrite.begin(), formatWrite.end()) != bytes.end();
    EXPECT_EQ(found, c.sent) << c.what << ": " << ::testing::PrintToString(command_lines(bytes));
  }

  // Inside a list the format goes into the list, whatever the stream last received: the list may
  // be called under any formats.
  floats();
  // The stream has just received this very format, so outside a list the next draw would leave it
  // out.
  GXBegin(GX_POINTS, 0, 0);
  GXEnd();
  std::memset(list, 0, sizeof(list));
  GXOpenDisplayList(list, sizeof(list));
  floats();
  GXBegin(GX_POINTS, 0, 0);
  GXEnd();
  const uint32_t size = GXCloseDisplayList();
  EXPECT_NE(std::search(list, list + size, formatWrite.begin(), formatWrite.end()), list + size)
      << ::testing::PrintToString(command_lines(Bytes(list, list + size)));
}

TEST_F(GxApiTest, TextureScalesFollowTheLoadedTextureUnlessFixed) {
  GXTextureObject tex;
  GXSetupTexObj(&tex, nullptr, 64, 32, GX_TF_RGBA8, 1, 0, false);  // repeat in s, clamp in t
  GXUploadTexObj(&tex, 2);
  // Stage 0 reads coordinate 5 with map 2. This link is what carries the size of map 2's texture
  // into the scale words of coordinate 5.
  GXSetTevStageSources(0, 5, 2, 4);
  take_written();
  GXBegin(GX_POINTS, 0, 0);
  const Bytes bytes = take_written();
  // Coordinate 5 has its words at 0x30 + 2 * 5 = 0x3A and 0x3B. For s, 64 - 1 = 0x3F and the
  // repeat mode sets bias bit 16; for t, 32 - 1 = 0x1F and clamping leaves the bit clear.
  const Bytes s = bp(0x3A01003F);  // texcoord 5's s word: bias (repeat) and width - 1
  const Bytes t = bp(0x3B00001F);  // t word: no bias, height - 1
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), s.begin(), s.end()), bytes.end());
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), t.begin(), t.end()), bytes.end());
  GXEnd();

  // Fixes all eight coordinates, so loading the texture again has no scale left to update. The
  // draw below then sends nothing but its header.
  for (uint32_t c = 0; c < 8; ++c) GXOverrideTexCoordScale(c, true, 16, 16);
  take_written();
  GXUploadTexObj(&tex, 2);
  // Discards the registers written by the upload itself; only what the draw adds is of interest.
  take_written();
  GXBegin(GX_POINTS, 0, 0);
  expect_commands(take_written(), GxStream().draw(0xB8, 0, 0).data(), "all scales fixed");
  GXEnd();
}

TEST_F(GxApiTest, DisplayListLeavesTheShadowAsItWas) {
  GXSetFaceCulling(1);
  // Flushes the culling first, so the shadow copied next has nothing pending that the list could
  // pick up.
  GXFlushPendingState();
  const GXShadowState before = shadow();
  take_written();
  alignas(32) uint8_t list[128];
  // The filler makes three zones visible afterwards: commands, zero padding and bytes beyond the
  // list.
  std::memset(list, 0xEE, sizeof(list));
  GXOpenDisplayList(list, sizeof(list));
  for (uint32_t f = 0; f < 8; ++f) GXSetDepthTest(true, f, false);  // 40 bytes
  // Eight commands of 5 bytes make 40, padded with zeros to the next multiple of 32. Byte 40 is
  // therefore 0, and byte 64 still has the filler.
  EXPECT_EQ(GXCloseDisplayList(), 64u);
  // A byte comparison of the whole struct, so a field left out of the restore fails it too.
  EXPECT_EQ(std::memcmp(&shadow(), &before, sizeof(before)), 0) << "the shadow is restored whole";
  EXPECT_EQ(list[40], 0);
  EXPECT_EQ(list[64], 0xEE);
  EXPECT_TRUE(gxtest::written().empty());

  // Dirty state set inside the list ends up in it; outside, the state from before the list holds.
  GXOpenDisplayList(list, sizeof(list));
  GXSetFaceCulling(2);
  // Closing flushes the changed generation mode into the list: 5 bytes, padded to 32.
  EXPECT_EQ(GXCloseDisplayList(), 32u);
  // The shadow again has the culling from before the list, so its culling bits are masked out and
  // replaced. API mode 2 is stored as 1 in bits 14 and 15, and mode 1 as 2.
  expect_commands(Bytes(list, list + 5), bp((shadow().genMode & ~0xC000u) | 1u << 14), "flushed into the list");
  EXPECT_EQ(shadow().dirty, 0u);

  GXInvokeDisplayList(list, 32);
  fifo::flush_and_wait();
  // The decoded state now follows the list while the shadow still says mode 1. Calling a list does
  // not update the writer's shadow.
  EXPECT_EQ(nimbus::gx::decoded_state().cullMode, 2u) << "the list's bytes were decoded";
}

TEST_F(GxApiTest, WaitDrawCompleteFlushesPendingStateAndReturnsWhenAllIsDecoded) {
  // Static because the callback captures nothing, and set to zero here so that a repeated run
  // starts from zero.
  static int calls;
  calls = 0;
  GXInstallDrawDoneCallback([] { ++calls; });
  GXSetFaceCulling(1);
  GXWaitDrawComplete();
  EXPECT_EQ(shadow().dirty, 0u);
  // Everything written has been read, and the block is empty again, so the decoded state can be
  // checked without a further wait.
  EXPECT_EQ(fifo::processed(), fifo::published());
  EXPECT_EQ(fifo::buffer_length(), 0u);
  EXPECT_EQ(nimbus::gx::decoded_state().cullMode, 1u);
  EXPECT_EQ(calls, 1);

  fifo::begin_streaming();
  GXSignalDrawDone();  // publishes without waiting
  // The signal is a single 5-byte command. It is published at once, but the callback count is
  // checked only after the wait.
  EXPECT_EQ(fifo::published(), fifo::base() + 5);
  fifo::flush_and_wait();
  fifo::end_streaming();
  EXPECT_EQ(calls, 2);
}

TEST_F(GxApiTest, IndirectStageHelpers) {
  // One call fills three stages in a row: the s step in stage 4, the t step in stage 5, which adds
  // the previous result, and a last stage with only the add bit, 1 << 20.
  GXSetTevIndirectBumpST(4, 2, 2);
  // The matrix entries are the tile spacing over 1024: 512 gives 0.5 and 256 gives 0.25. With ten
  // fraction bits they are stored as 0x200 and 0x100. The scale 27 is spread over the three words
  // two bits at a time from bit 22, low bits first: 3, 2, 1.
  GXSetTevIndirectTile(1, 3, 32, 16, 512, 256, 1, 2, 7, 1);
  GXSetTevIndirectWarp(0, 1, true, true, 3);
  // The fields shared by the two bump steps: bias on all three components and a wrap value of 6 in
  // both directions. Only the matrix selection at bit 9 and the add bit differ.
  const uint32_t bump = 7u << 4 | 6u << 13 | 6u << 16;
  expect_commands(take_written(),
                  concat({bp(0x14000000 | 2 | bump | 6u << 9), bp(0x15000000 | 2 | bump | 10u << 9 | 1u << 20),
                          bp(0x16000000 | 1u << 20),
                          // tile matrix 2: (0.5, 0, 0), (0, 0.25, 0), scale field 10 + 17 = 27
                          bp(0x09000000 | 0x200 | 3u << 22), bp(0x0A000000 | 0x100u << 11 | 2u << 22),
                          bp(0x0B000000 | 1u << 22),
                          bp(0x11000000 | 3 | 1u << 2 | 7u << 4 | 1u << 7 | 2u << 9 | 4u << 13 | 5u << 16 | 1u << 19),
                          bp(0x10000000 | 1 | 7u << 4 | 3u << 9 | 6u << 13 | 6u << 16)}),
                  "indirect helpers");
}

TEST_F(GxApiTest, DisplayListThatOverflowsIsDropped) {
  alignas(32) uint8_t list[32];
  GXOpenDisplayList(list, sizeof(list));
  // Needs 40 bytes where 32 are available. The close then returns 0, which tells the caller that
  // there is no list to call.
  for (uint32_t f = 0; f < 8; ++f) GXSetDepthTest(true, f, false);
  EXPECT_EQ(GXCloseDisplayList(), 0u);
  EXPECT_TRUE(gxtest::logged("display list overflowed its 32-byte buffer"));
}

// A close without an open and an open inside a list are refused with an error: the shadow, the
// block and the open list stay as they were.
TEST_F(GxApiTest, DisplayListCallsOutOfTurnChangeNothing) {
  GXSetFaceCulling(1);
  GXFlushPendingState();
  take_written();
  const GXShadowState before = shadow();
  EXPECT_EQ(GXCloseDisplayList(), 0u);
  EXPECT_TRUE(gxtest::logged("GXCloseDisplayList: no display list is being recorded; the call is ignored"));
  EXPECT_EQ(std::memcmp(&shadow(), &before, sizeof(before)), 0);
  EXPECT_TRUE(gxtest::written().empty());
  // The register number sits in the top byte of cmode0. A refused close that had still copied a
  // saved shadow over the current one would send this write to the wrong register, so it is
  // checked separately.
  GXSetBlendState(1, 4, 5, 0);
  expect_commands(take_written(), bp(shadow().cmode0), "the blend state still goes to BP 0x41");
  EXPECT_EQ(shadow().cmode0 >> 24, 0x41u);

  alignas(32) uint8_t outer[64];
  alignas(32) uint8_t inner[64];
  std::memset(outer, 0xEE, sizeof(outer));
  std::memset(inner, 0xEE, sizeof(inner));
  const GXShadowState open = shadow();
  GXOpenDisplayList(outer, sizeof(outer));
  GXSetDepthTest(true, 3, true);
  // The refused open must not redirect the writes. The next depth setting still goes to the outer
  // list, as the filler left in the inner one confirms.
  GXOpenDisplayList(inner, sizeof(inner));
  EXPECT_TRUE(gxtest::logged("GXOpenDisplayList: a display list is already being recorded; the call is ignored"));
  GXSetDepthTest(true, 4, true);
  EXPECT_EQ(GXCloseDisplayList(), 32u);
  // The depth words are the enable bit, the function shifted by one and the update bit at 4:
  // function 3 gives 0x17 and function 4 gives 0x19.
  expect_commands(Bytes(outer, outer + 10), concat({bp(0x40000017), bp(0x40000019)}),
                  "both writes in the outer list");
  EXPECT_EQ(inner[0], 0xEE) << "nothing went to the refused list";
  EXPECT_EQ(std::memcmp(&shadow(), &open, sizeof(open)), 0) << "the shadow from before the outer list";
  EXPECT_EQ(GXCloseDisplayList(), 0u) << "the list is closed once";
  EXPECT_TRUE(gxtest::written().empty());
}

TEST_F(GxApiTest, EmittersWriteTheirArgumentsBigEndian) {
  struct Case {
    const char* name;
    void (*emit)();
    Bytes bytes;
  };
  // Float colours are scaled by 255 and cut to a byte without clamping: 0.5 gives 127.5 and so
  // 0x7F, while 2.0 gives 510, or 0x1FE, of which 0xFE is left. The indexed matrix ends in 0xB00C:
  // twelve words stored as 11 in the top four bits, and address 3 * 4 = 0x0C.
  const Case cases[] = {
      {"colour from floats", [] { GXVtxClr4f32(1.0f, 0.5f, 0.0f, 2.0f); }, {0xFF, 0x7F, 0x00, 0xFE}},
      {"signed 16-bit position", [] { GXVtxPos3s16(-1, 2, 3); }, {0xFF, 0xFF, 0x00, 0x02, 0x00, 0x03}},
      {"float texcoord", [] { GXVtxTex1f32(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
      {"packed colour", [] { GXVtxClr1u32(0x11223344); }, {0x11, 0x22, 0x33, 0x44}},
      {"8-bit index", [] { GXVtxNrmIndex8(0xAB); }, {0xAB}},
      {"array of attribute 25 uses the normal's slot",
       [] { GXSetArray(GX_VA_NBT, reinterpret_cast<void*>(0x1122), 0x40, 12, 1); },
       GxStream().subcommand(0x0011).u64(0x1122).u32(0x40).u8(1).cp(0xB1, 12).data()},
      {"indexed triangles keep host-order indices",
       [] {
         // The indices pass through as they lie in memory, so on a little-endian host 0x0102
         // appears as 02 01. The count before them is big-endian like the rest of the stream.
         static const uint16_t indices[3] = {0x0102, 0x0304, 0x0506};
         GXBeginIndexed(2, 7, indices, 3);
       },
       GxStream().subcommand(0x0041).u8(0x92).u16(7).u32(3).bytes({0x02, 0x01, 0x04, 0x03, 0x06, 0x05}).data()},
      {"indexed position matrix", [] { GXUploadPosMatrixIndexed(9, 3); }, {0x20, 0x00, 0x09, 0xB0, 0x0C}},
  };
  for (const Case& c : cases) {
    c.emit();
    // Compared as raw bytes, because loose vertex data has no opcode by which it could be split
    // into commands.
    EXPECT_EQ(take_written(), c.bytes) << c.name;
  }
}

TEST_F(GxApiTest, DescriptorKeepsTheNormalTypeAcrossClearing) {
  GXDescribeVtxAttr(GX_VA_NRM, GX_INDEX16);
  GXDescribeVtxAttr(GX_VA_NRM, GX_NONE);
  // Clearing removes the normal from the descriptor bits, but the remembered type stays at 3, the
  // 16-bit index.
  EXPECT_EQ(shadow().normalType, 3u);
  EXPECT_EQ((shadow().vcdLo >> 11) & 3, 0u);
  uint32_t type;
  GXDescribeVtxAttr(GX_VA_NRM, GX_DIRECT);
  // Plain normals and the normal-binormal-tangent set exclude each other: both use the same
  // descriptor field, and a query for the one not in use reports type 0.
  GXQueryVtxDesc(GX_VA_NBT, &type);
  EXPECT_EQ(type, 0u);
  GXQueryVtxDesc(GX_VA_NRM, &type);
  EXPECT_EQ(type, 1u);
  GXDescribeVtxAttr(GX_VA_NRM, GX_NONE);
  GXDescribeVtxAttr(GX_VA_NBT, GX_DIRECT);
  GXQueryVtxDesc(GX_VA_NBT, &type);
  EXPECT_EQ(type, 1u);
  GXQueryVtxDesc(GX_VA_NRM, &type);
  EXPECT_EQ(type, 0u);

  // The fraction 9 is accepted, but a signed 16-bit normal has a fixed scale, so the query answers
  // 14.
  GXDefineVtxAttrFormat(0, GX_VA_NRM, GX_NRM_NBT3, GX_S16, 9);
  uint32_t count;
  uint8_t fraction;
  GXQueryVtxAttrFmt(0, GX_VA_NRM, &count, &type, &fraction);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(fraction, 14) << "a signed 16-bit normal's fraction, whatever was stored";
  // One entry for each of 22 attributes, and a last one with GX_VA_NULL that ends the list. After
  // a reset the position is direct.
  GXVtxDescList list[23];
  GXResetVtxDescriptor();
  GXQueryVtxDescList(list);
  EXPECT_EQ(list[21].attr, uint32_t{GX_VA_NBT});
  EXPECT_EQ(list[22].attr, uint32_t{GX_VA_NULL});
  EXPECT_EQ(list[9].type, uint32_t{GX_DIRECT});
}

TEST_F(GxApiTest, TextureObjectFields) {
  GXTextureObject a, b;
  GXSetupTexObj(&a, nullptr, 640, 480, GX_TF_RGBA8, 0, 0, true);
  // LODs are stored in sixteenths. The larger side, 640, can be halved nine times before it
  // reaches 1, and 9 * 16 = 144.
  EXPECT_EQ((a.mode1 >> 8) & 0xFF, 144u) << "max LOD 9";
  EXPECT_EQ((a.mode0 >> 5) & 7, 6u);
  GXSetupTexObj(&b, nullptr, 640, 480, GX_TF_RGBA8, 0, 0, false);
  EXPECT_EQ((b.mode0 >> 5) & 7, 4u);
  EXPECT_EQ(b.mode1, 0u);
  EXPECT_NE(a.id, b.id);
  // Out-of-range values are clamped and not wrapped. The bias is in 1/32 steps in a signed byte,
  // so 5.0 stops at 127 and the -5.0 below at -128, or 0x80. The minimum LOD of 12 stops at 10,
  // stored as 160.
  GXSetupTexObjLOD(&a, 5, 1, 12.0f, 1.0f, 5.0f, false, true, 2);
  EXPECT_EQ((a.mode0 >> 9) & 0xFF, 127u);
  EXPECT_EQ(a.mode1 & 0xFF, 160u);
  GXSetTexObjLODBias(&a, -5.0f);
  EXPECT_EQ((a.mode0 >> 9) & 0xFF, 0x80u);
  GXSetupTexObj(&b, nullptr, 2048, 8, GX_CTF_R8, 0, 0, false);
  EXPECT_EQ(GXQueryTexObjWidth(&b), 2048u);
  EXPECT_EQ(GXQueryTexObjFmt(&b), 40u);

  struct SizeCase {
    uint16_t w, h;
    uint32_t format;
    bool mip;
    uint8_t levels;
    uint32_t bytes;
  };
  // With seven levels, 64 x 64 RGBA8 takes 16384 + 4096 + 1024 + 256 + 3 * 64 = 21952 bytes, since
  // the levels below 4 x 4 still fill a whole 64-byte tile. Mipmaps with zero levels give 0. The
  // unknown format 77 counts 32 bytes for each texel.
  for (const SizeCase c : {SizeCase{64, 64, GX_TF_CMPR, false, 0, 2048}, SizeCase{64, 64, GX_TF_RGBA8, false, 0, 16384},
                           SizeCase{64, 64, GX_TF_RGBA8, true, 7, 21952}, SizeCase{64, 64, GX_TF_RGBA8, true, 0, 0},
                           SizeCase{3, 3, 77, false, 0, 9 * 32}}) {
    EXPECT_EQ(GXComputeTexDataSize(c.w, c.h, c.format, c.mip, c.levels), c.bytes) << c.w << "x" << c.h << " " << c.format;
  }
}

TEST_F(GxApiTest, TextureUploadSendsItsMapsRegistersThenTheObject) {
  static uint8_t texels[32];
  GXTextureObject tex;
  GXSetupTexObj(&tex, texels, 4, 4, GX_TF_I8, 0, 0, false);
  GXUploadTexObj(&tex, 5);
  const Bytes plain = take_written();
  const auto lines = command_lines(plain);
  ASSERT_EQ(lines.size(), 7u);
  // The registers of maps 4 to 7 start at 0xA0, so map 5 uses 0xA1 and then every fourth number.
  // The private load that names the image comes last, when the registers are already in place.
  const char* registers[] = {"61 a1", "61 a5", "61 a9", "61 ad", "61 b1", "61 b5", "50 00 30"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[i].substr(0, std::strlen(registers[i])), registers[i]) << i;

  GXSetupTexObjWithTlut(&tex, texels, 4, 4, GX_TF_PAL8, 0, 0, false, 3);
  GXUploadTexObj(&tex, 5);
  const auto paletted = command_lines(take_written());
  // A paletted texture adds one register, with the palette's name, between the map's other
  // registers and the object.
  ASSERT_EQ(paletted.size(), 8u);
  EXPECT_EQ(paletted[6], "61 b9 00 00 03");
  GXUploadTexObj(&tex, 8);
  EXPECT_TRUE(gxtest::written().empty()) << "map 8 does not exist";
}

// The GX API's own coefficient rules; the display-list writer's differ for the sharp and ring spot
// functions (tests/port/console/gd).
TEST_F(GxApiTest, LightCoefficients) {
  struct Case {
    const char* name;
    void (*setup)(GXLightObject*);
    std::array<float, 3> expected;
    bool angle;  // a0 a1 a2, else k0 k1 k2
  };
  // At 60 degrees c = 1/2 and (1 - c)^2 = 1/4.
  const Case cases[] = {
      {"spot at 90 degrees, cosine", [](GXLightObject* l) { GXSetupLightSpot(l, 90.0f, 2); }, {0, 1, 0}, true},
      {"flat", [](GXLightObject* l) { GXSetupLightSpot(l, 60.0f, 1); }, {-500, 1000, 0}, true},
      {"cosine", [](GXLightObject* l) { GXSetupLightSpot(l, 60.0f, 2); }, {-1, 2, 0}, true},
      {"cosine squared", [](GXLightObject* l) { GXSetupLightSpot(l, 60.0f, 3); }, {0, -1, 2}, true},
      {"sharp: a0 = (c - 2) c, not divided", [](GXLightObject* l) { GXSetupLightSpot(l, 60.0f, 4); },
       {-0.75f, 8, -4}, true},
      {"ring 1: a0 = 4c / (1 - c)^2, positive", [](GXLightObject* l) { GXSetupLightSpot(l, 60.0f, 5); },
       {8, 24, -16}, true},
      {"ring 2", [](GXLightObject* l) { GXSetupLightSpot(l, 60.0f, 6); }, {-1, 8, -8}, true},
      {"past 90 degrees", [](GXLightObject* l) { GXSetupLightSpot(l, 90.5f, 2); }, {1, 0, 0}, true},
      {"0 degrees", [](GXLightObject* l) { GXSetupLightSpot(l, 0.0f, 2); }, {1, 0, 0}, true},
      {"function 7", [](GXLightObject* l) { GXSetupLightSpot(l, 45.0f, 7); }, {1, 0, 0}, true},
      {"function 0", [](GXLightObject* l) { GXSetupLightSpot(l, 45.0f, 0); }, {1, 0, 0}, true},
      {"not a number", [](GXLightObject* l) { GXSetupLightSpot(l, NAN, 1); }, {1, 0, 0}, true},
      {"gentle", [](GXLightObject* l) { GXSetupLightDistAttn(l, 10.0f, 0.5f, 1); }, {1, 0.1f, 0}, false},
      {"medium", [](GXLightObject* l) { GXSetupLightDistAttn(l, 10.0f, 0.5f, 2); }, {1, 0.05f, 0.005f}, false},
      {"steep", [](GXLightObject* l) { GXSetupLightDistAttn(l, 10.0f, 0.5f, 3); }, {1, 0, 0.01f}, false},
      {"function above 3", [](GXLightObject* l) { GXSetupLightDistAttn(l, 10.0f, 0.5f, 4); }, {1, 0, 0}, false},
      {"function 0", [](GXLightObject* l) { GXSetupLightDistAttn(l, 10.0f, 0.5f, 0); }, {1, 0, 0}, false},
      {"negative distance", [](GXLightObject* l) { GXSetupLightDistAttn(l, -1.0f, 0.5f, 1); }, {1, 0, 0}, false},
      {"brightness 1", [](GXLightObject* l) { GXSetupLightDistAttn(l, 10.0f, 1.0f, 1); }, {1, 0, 0}, false},
      {"brightness 0 divides by nothing", [](GXLightObject* l) { GXSetupLightDistAttn(l, 10.0f, 0.0f, 1); },
       {1, 0, 0}, false},
      // Coefficients that would be infinite or not a number are refused like a function out of range.
      {"distance 0 divides by nothing", [](GXLightObject* l) { GXSetupLightDistAttn(l, 0.0f, 0.5f, 1); },
       {1, 0, 0}, false},
      {"distance whose square is 0", [](GXLightObject* l) { GXSetupLightDistAttn(l, 1e-30f, 0.5f, 3); },
       {1, 0, 0}, false},
      {"cutoff whose cosine is 1", [](GXLightObject* l) { GXSetupLightSpot(l, 1e-4f, 2); }, {1, 0, 0}, true},
  };
  // At 60 degrees, cosine gives a1 = 1 / (1 - c) = 2 and a0 = -c * 2 = -1. For distance 10 and
  // brightness 0.5, gentle gives k1 = 0.5 / (0.5 * 10) = 0.1, and steep gives k2 = 0.5 / (0.5 *
  // 100) = 0.01.
  for (const Case& c : cases) {
    GXLightObject light{};
    // 99 is not an expected coefficient. It shows both that the setter wrote its own three values,
    // even for refused input, and that it left the other three alone.
    light.a0 = light.a1 = light.a2 = light.k0 = light.k1 = light.k2 = 99.0f;
    c.setup(&light);
    float v[3];
    if (c.angle) {
      GXQueryLightAttnA(&light, &v[0], &v[1], &v[2]);
      EXPECT_EQ(light.k0, 99.0f) << c.name << ": the distance coefficients stay";
    } else {
      GXQueryLightAttnK(&light, &v[0], &v[1], &v[2]);
      EXPECT_EQ(light.a0, 99.0f) << c.name << ": the angle coefficients stay";
    }
    for (int i = 0; i < 3; ++i) {
      // The tolerance grows with the expected value, because a float error near 1000 is far larger
      // than one near 1. For 1000 it is 0.02.
      EXPECT_NEAR(v[i], c.expected[i], 2e-5f * std::max(1.0f, std::fabs(c.expected[i]))) << c.name << " " << i;
    }
  }
}

TEST_F(GxApiTest, LightDirectionsAndPositions) {
  struct Case {
    const char* name;
    void (*setup)(GXLightObject*);
    std::array<float, 3> position;
    std::array<float, 3> direction;  // as stored
  };
  // One over the square root of two. For a light direction along +x, the half-angle is the sum of
  // the reversed direction (-1, 0, 0) and (0, 0, 1), scaled to length one: (-r, 0, r).
  const float r = 0.70710677f;
  const Case cases[] = {
      {"direction is stored negated", [](GXLightObject* l) { GXSetupLightDir(l, 1, 2, 3); }, {0, 0, 0}, {-1, -2, -3}},
      {"specular along +x", [](GXLightObject* l) { GXSetupSpecularDir(l, 1, 0, 0); }, {-1048576.0f, 0, 0}, {-r, 0, r}},
      {"specular against the view", [](GXLightObject* l) { GXSetupSpecularDir(l, 0, 0, -1); }, {0, 0, 1048576.0f},
       {0, 0, 1}},
      {"specular along the view has no half-angle", [](GXLightObject* l) { GXSetupSpecularDir(l, 0, 0, 1); },
       {0, 0, -1048576.0f}, {0, 0, 0}},
      {"half-angle as given", [](GXLightObject* l) { GXSetupSpecularDirHA(l, 0, 1, 0, 0.25f, 0.5f, 2.0f); },
       {0, -1048576.0f, 0}, {0.25f, 0.5f, 2.0f}},
  };
  // A specular light is placed 1048576 units away against its direction, which makes its rays
  // practically parallel. When the direction is (0, 0, 1) the half-angle sum is zero and stays a
  // zero vector, so no division by its length takes place.
  for (const Case& c : cases) {
    GXLightObject light{};
    c.setup(&light);
    std::array<float, 3> p, d;
    GXQueryLightPos(&light, &p[0], &p[1], &p[2]);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(p[i], c.position[i]) << c.name << " " << i;
      EXPECT_FLOAT_EQ(light.direction[i], c.direction[i]) << c.name << " " << i;
    }
    GXQueryLightDir(&light, &d[0], &d[1], &d[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i], -light.direction[i]) << c.name << ": the query negates back";
  }
}

TEST_F(GxApiTest, LightUploadAddressesTheSlotOfTheMasksHighestBit) {
  // A slot has 16 words, so the address is 0x600 + 0x10 times the bit number. Mask 0x30 has bit 5
  // as its highest and gives 0x650; bit 31 gives 0x7F0.
  struct Case {
    uint32_t mask;
    uint16_t address;
  };
  // Slots past 7 lie beyond the lights; a mask of 0 names no bit and takes slot 0.
  for (const Case c : {Case{0x01, 0x600}, Case{0x10, 0x640}, Case{0x80, 0x670}, Case{0x30, 0x650},
                       Case{0x100, 0x680}, Case{0x80000000, 0x7F0}, Case{0, 0x600}}) {
    GXLightObject light{};
    // Every field gets a value of its own, so two fields swapped in the upload would show in the
    // bytes.
    GXSetupLightColor(&light, {1, 2, 3, 4});
    GXSetupLightAttn(&light, 5, 6, 7, 8, 9, 10);
    GXSetupLightPos(&light, 11, 12, 13);
    GXSetupLightDir(&light, 14, 15, 16);
    GXUploadLightObj(&light, c.mask);
    // The load covers 16 words, stored as 15 in the upper half of its first word. Three zero words
    // come before the colour, and the direction goes out negated, as the object stores it.
    EXPECT_EQ(take_written(), GxStream()
                                  .u8(0x10)
                                  .u32(15u << 16 | c.address)
                                  .u32(0)
                                  .u32(0)
                                  .u32(0)
                                  .u32(0x01020304)
                                  .f32(5).f32(6).f32(7).f32(8).f32(9).f32(10)
                                  .f32(11).f32(12).f32(13).f32(-14).f32(-15).f32(-16)
                                  .data())
        << std::hex << c.mask;
  }
}

// The GX API's generator words (the display-list writer's differ: tests/port/console/gd). A bump's
// emboss source is source - 12 in three bits; for sources below 12 and for colour 1 the full value
// would run into the emboss light and the bits above, so only its three bits are kept.
TEST_F(GxApiTest, TextureGenerationWords) {
  struct Case {
    const char* name;
    uint32_t kind, source, word;
  };
  // The source row starts at bit 7, and texture coordinate n is row 5 + n: coordinate 0 gives
  // 0x280 and coordinate 7 gives 12 << 7. For a bump, the emboss source starts at bit 12 and the
  // light at bit 15. From the position, 0 - 12 = -12 leaves 4 in its low three bits.
  const Case cases[] = {
      {"2x4 from texture coordinate 0", 1, 4, 0x280},
      {"3x4 from the position: projection and input form", 0, 0, 0x006},
      {"3x4 from the normal", 0, 1, 1 << 7 | 0x006},
      {"2x4 from the binormal", 1, 2, 3 << 7 | 4},
      {"2x4 from texture coordinate 7", 1, 11, 12 << 7},
      {"2x4 from colour 1", 1, 20, 2 << 7},
      {"bump 0 from generated coordinate 0", 2, 12, 5 << 7 | 1 << 4},
      {"bump 7 from generated coordinate 6", 9, 18, 5 << 7 | 1 << 4 | 6 << 12 | 7 << 15},
      {"bump 1 from colour 0: emboss source 7", 3, 19, 2 << 7 | 1 << 4 | 7 << 12 | 1 << 15},
      {"bump 0 from colour 1: emboss source 8 kept to 0", 2, 20, 2 << 7 | 1 << 4},
      {"bump 0 from texture coordinate 0: emboss source -8 kept to 0", 2, 4, 5 << 7 | 1 << 4},
      {"bump 2 from the position", 4, 0, 1 << 4 | 4 | 4 << 12 | 2 << 15},
      {"colour strip from colour 0", 10, 19, 0x120},
      {"colour strip from colour 1", 10, 20, 0x130},
      {"colour strip from the position reads the colour row", 10, 0, 0x134},
      {"colour strip from texture coordinate 0", 10, 4, 0x130},
      {"a kind past the colour strip", 11, 4, 0},
  };
  for (const Case& c : cases) {
    GXConfigureTexCoordGen(2, c.kind, c.source, 60, false, 125);
    // Coordinate 2 has its generator word at 0x1040 + 2. The call may send further commands, so
    // only the first one is compared.
    const auto lines = command_lines(take_written());
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines[0], command_lines(GxStream().xf(0x1042, {c.word}).data())[0]) << c.name;
  }
}

TEST_F(GxApiTest, TevAndPixelEngineWords) {
  // Operation 10 is a comparison. It puts 3 in the bias field and its own upper bits where the
  // scale would be, so the scale 2 passed here is not stored. With the clamp bit and destination 1
  // the byte is 3 + 8 + 0x10 + 0x40 = 0x5B.
  GXSetTevColorCombine(0, 10, 3, 2, true, 1);
  EXPECT_EQ((shadow().tevColorEnv[0] >> 16) & 0xFF, 0x5Bu);
  GXSetTevStagePreset(1, 0);
  EXPECT_EQ(shadow().tevColorEnv[1] & 0xFFFF, 0xF80Fu) << "later stages modulate the previous colour";
  // The 0x100 in the map number switches the texture off. The shadow keeps the number as given,
  // while the register has map 2 and coordinate 1 with the enable bit above them clear. Stage 3 is
  // the upper half of the second order word.
  GXSetTevStageSources(3, 1, 0x102, 4);
  EXPECT_EQ(shadow().tevStageTexMap[3], 0x102u);
  EXPECT_EQ((shadow().tevOrder[1] >> 12) & 0x3FF, 2u | 1u << 3);
  take_written();

  // Edges are stored with 342 added and the far ones inclusive: 342 is 0x156, 639 + 342 = 981 is
  // 0x3D5 and 479 + 342 = 821 is 0x335. The query below undoes both steps.
  GXSetScissorRect(0, 0, 640, 480);
  expect_commands(take_written(), concat({bp(0x20156156), bp(0x213D5335)}), "scissor");
  uint32_t l, t, w, h;
  GXQueryScissor(&l, &t, &w, &h);
  EXPECT_EQ((std::array<uint32_t, 4>{l, t, w, h}), (std::array<uint32_t, 4>{0, 0, 640, 480}));
  GXSetFaceCulling(1);
  EXPECT_EQ((shadow().genMode >> 14) & 3, 2u);
  uint32_t cull;
  GXQueryCullMode(&cull);
  EXPECT_EQ(cull, 1u);

  // The near and far planes are both 5, so their difference is 0 and cannot be a divisor. The call
  // sends fixed parameters for this case and still passes on the fog type and colour.
  GXSetFogParams(2, 0.0f, 1.0f, 5.0f, 5.0f, {1, 2, 3, 4});
  expect_commands(take_written(),
                  concat({bp(0xEE000000), bp(0xEF000000 | 4194319), bp(0xF0000001), bp(0xF1400000), bp(0xF2010203)}),
                  "fog with equal planes");
  const float m[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
  // The entries have ten fraction bits, so 0.5 is 0x200. The scale -1 is stored as -1 + 17 = 16,
  // whose two-bit pieces are 0, 0 and 1, so only the third word has bit 22 set.
  GXSetIndirectMatrix(1, m, -1);
  expect_commands(take_written(), concat({bp(0x06000200), bp(0x07100000), bp(0x08400000)}), "indirect matrix");
  GXSetPixelFmt(1, 0);
  GXSetPixelFmt(1, 0);
  EXPECT_EQ(command_lines(take_written()).size(), 1u) << "the same formats write once";
  // Formats from 5 up to this one are stored as format 4 with a subtype at bit 9 of cmode1: 6
  // gives 2 << 9 and 5 gives 1 << 9. The step from 6 to 5 therefore writes no second format word.
  GXSetPixelFmt(6, 0);
  GXSetPixelFmt(5, 0);
  expect_commands(take_written(), concat({bp(0x43000044), bp(0x42000400), bp(0x42000200)}),
                  "subtypes of format 4 change only cmode1");
}

TEST_F(GxApiTest, TransformWrites) {
  // The last argument, 0, selects the field that is moved up by half a line. The stored top
  // becomes -0.5, and the vertical centre, the fifth of the six floats sent, has the same half
  // line in it.
  GXSetViewportJitter(0, 0, 640, 480, 0, 1, 0);
  const Bytes viewport = take_written();
  EXPECT_EQ(viewport.size(), 5u + 24);
  EXPECT_EQ(nimbus::gx::load_be32(viewport.data() + 5 + 16), nimbus::gx::float_to_bits(579.5f));
  float stored[6];
  GXQueryViewport(stored);
  EXPECT_EQ(stored[1], -0.5f);

  static const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  // Identifier 64 is the first of the second matrix area and goes to address 0x500, eight words
  // stored as length 7. Identifier 30 below lies in the ordinary area at 30 * 4 = 0x78, and its
  // 3x4 form has twelve words, stored as 0x0B.
  GXUploadTexMatrix(identity, 64, 1);
  const Bytes post = take_written();
  EXPECT_EQ(Bytes(post.begin(), post.begin() + 5), (Bytes{0x10, 0x00, 0x07, 0x05, 0x00}));
  GXUploadTexMatrix(identity, 30, 0);
  const Bytes tex = take_written();
  EXPECT_EQ(Bytes(tex.begin(), tex.begin() + 5), (Bytes{0x10, 0x00, 0x0B, 0x00, 0x78}));

  struct Channel {
    uint32_t attenuation, diffuse, word;
  };
  // Attenuation 0 drops the diffuse function altogether and leaves bit 9. Attenuation 2 keeps the
  // diffuse function and sets only bit 10, and attenuation 1 sets both bits.
  for (const Channel c : {Channel{0, 2, 1u << 9}, Channel{2, 2, 2u << 7 | 1u << 10},
                          Channel{1, 2, 2u << 7 | 1u << 9 | 1u << 10}}) {
    GXConfigureColorChannel(0, false, 0, 0, 0, c.diffuse, c.attenuation);
    expect_commands(take_written(), GxStream().xf(0x100E, {c.word}).data(), "channel control");
  }

  const float ortho[7] = {1, 1, 0, 1, 0, -1, 0};
  const float vp[6] = {0, 0, 640, 480, 0, 1};
  float sx, sy, sz;
  // The origin projects to 0 on both axes and so lands in the middle of the 640 x 480 viewport.
  // The depth of 0 maps to the far end of the viewport's range, which is 1.
  GXProjectPoint(0, 0, 0, identity, ortho, vp, &sx, &sy, &sz);
  EXPECT_EQ(sx, 320.0f);
  EXPECT_EQ(sy, 240.0f);
  EXPECT_EQ(sz, 1.0f);
}

// XF 0x1008 counts the colours and texture coordinates the descriptor has (an attribute is present
// whatever its input type) and names the normal kind.
TEST_F(GxApiTest, VertexSpecCountsWhatTheDescriptorHas) {
  struct Attr {
    uint32_t attr, type;
  };
  struct Case {
    const char* what;
    std::vector<Attr> attrs;
    uint32_t spec;
  };
  const Case cases[] = {
      {"position only", {{GX_VA_POS, GX_DIRECT}}, 0},
      {"second colour alone", {{GX_VA_CLR0 + 1, GX_INDEX8}}, 1},
      {"both colours", {{GX_VA_CLR0, GX_DIRECT}, {GX_VA_CLR0 + 1, GX_INDEX16}}, 2},
      {"normal", {{GX_VA_NRM, GX_INDEX8}}, 1 << 2},
      {"normal, binormal and tangent", {{GX_VA_NBT, GX_DIRECT}}, 2 << 2},
      {"last texture coordinate, 8-bit index", {{GX_VA_TEX0 + 7, GX_INDEX8}}, 1 << 4},
      {"first and last, direct and 16-bit index", {{GX_VA_TEX0, GX_DIRECT}, {GX_VA_TEX0 + 7, GX_INDEX16}}, 2 << 4},
      {"all eight, each input type",
       {{GX_VA_TEX0, 1}, {GX_VA_TEX0 + 1, 2}, {GX_VA_TEX0 + 2, 3}, {GX_VA_TEX0 + 3, 1}, {GX_VA_TEX0 + 4, 2},
        {GX_VA_TEX0 + 5, 3}, {GX_VA_TEX0 + 6, 1}, {GX_VA_TEX0 + 7, 2}, {GX_VA_CLR0, 1}},
       8 << 4 | 1},
  };
  for (const Case& c : cases) {
    // Attributes add up across calls, so each case starts from a cleared descriptor.
    GXResetVtxDescriptor();
    for (const Attr& a : c.attrs) GXDescribeVtxAttr(a.attr, a.type);
    take_written();
    GXBegin(GX_POINTS, 0, 0);
    const Bytes bytes = take_written();
    GXEnd();
    const Bytes spec = GxStream().xf(0x1008, {c.spec}).data();
    // The fields are counts and not indices: the last texture coordinate alone gives 1, not 8.
    // Colours are in the low two bits, the normal kind from bit 2 and the coordinates from bit 4.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), spec.begin(), spec.end()), bytes.end())
        << c.what << ": " << ::testing::PrintToString(command_lines(bytes));
  }
}

// Calls that write several commands (or a command and its data) as one item: the same bytes into
// the block, into a display list (the staged path), and into a block that must grow on the way.
TEST_F(GxApiTest, GroupedWritesAreTheSameOnEveryPath) {
  static uint8_t texels[64];
  static const float m[3][4] = {{1.5f, -2, 3, 4}, {5, 6, -7.25f, 8}, {9, 10, 11, -12}};
  // Flattens the first rows and columns of the matrix. With three columns the translation column
  // is left out, which is what a normal matrix load needs.
  const auto rows = [](uint32_t n, uint32_t columns) {
    std::vector<float> v;
    for (uint32_t r = 0; r < n; ++r) v.insert(v.end(), m[r], m[r] + columns);
    return v;
  };
  // A texture load: the map's registers, then the private load naming the image.
  const auto texture = [](GXTextureObject* t, uint32_t map, uint32_t base, bool palette) {
    GxStream s;
    s.bp((t->mode0 & 0xFFFFFFu) | base << 24).bp((t->mode1 & 0xFFFFFFu) | (base + 4) << 24);
    s.bp((t->image0 & 0xFFFFFFu) | (base + 8) << 24).bp((base + 0x0C) << 24).bp((base + 0x10) << 24);
    s.bp((t->image3 & 0xFFFFFFu) | (base + 0x14) << 24);
    if (palette) s.bp((base + 0x18) << 24 | t->tlutName);
    s.subcommand(0x0030).u8(static_cast<uint8_t>(map)).u64(reinterpret_cast<uintptr_t>(texels));
    s.u32(t->width).u32(t->height).u32(t->format).u32(t->tlutName).u8(t->flags & 1).u32(t->id).u32(t->dataGeneration);
    return s.data();
  };
  static GXTextureObject plain, paletted;
  // Both objects must be set up before the table below, because its expected bytes are built from
  // their fields at that point.
  GXSetupTexObj(&plain, texels, 8, 4, GX_TF_I8, 0, 1, true);
  GXSetupTexObjWithTlut(&paletted, texels, 8, 8, GX_TF_PAL8, 1, 0, false, 5);
  struct Case {
    const char* what;
    void (*call)();
    Bytes expected;
  };
  // The addresses follow from the identifiers: position matrix 3 is at 3 * 4 = 0x0C, normal matrix
  // 2 at 0x400 + 2 * 3 = 0x406 and texture matrix 33 at 33 * 4 = 0x84.
  const Case cases[] = {
      {"position matrix", [] { GXUploadPosMatrix(m, 3); }, GxStream().xf_floats(0x0C, rows(3, 4)).data()},
      {"normal matrix", [] { GXUploadNrmMatrix(m, 2); }, GxStream().xf_floats(0x406, rows(3, 3)).data()},
      {"2x4 texture matrix", [] { GXUploadTexMatrix(m, 30, 1); }, GxStream().xf_floats(0x78, rows(2, 4)).data()},
      {"3x4 texture matrix", [] { GXUploadTexMatrix(m, 33, 0); }, GxStream().xf_floats(0x84, rows(3, 4)).data()},
      {"texture, map 1", [] { GXUploadTexObj(&plain, 1); }, texture(&plain, 1, 0x81, false)},
      {"paletted texture, map 6", [] { GXUploadTexObj(&paletted, 6); }, texture(&paletted, 6, 0xA2, true)},
      {"sized draw", [] { GXBegin(GX_TRIANGLES, 2, 7); }, GxStream().draw(0x90, 2, 7).data()},
      {"array base and stride",
       [] { GXSetArray(GX_VA_TEX0 + 2, reinterpret_cast<void*>(0x1122334455667788), 0x40, 8, 0); },
       GxStream().subcommand(0x0016).u64(0x1122334455667788).u32(0x40).u8(0).cp(0xB6, 8).data()},
      {"indexed position matrix", [] { GXUploadPosMatrixIndexed(0x1234, 9); }, {0x20, 0x12, 0x34, 0xB0, 0x24}},
  };
  alignas(32) static uint8_t list[512];
  // Pending state goes out before each pass: a draw would send it first.
  const auto settle = [] {
    GXFlushPendingState();
    take_written();
  };
  for (const Case& c : cases) {
    settle();
    c.call();
    expect_commands(take_written(), c.expected, c.what);

    settle();
    GXOpenDisplayList(list, sizeof(list));
    c.call();
    const uint32_t size = GXCloseDisplayList();
    // The closed list is padded to a multiple of 32 bytes, so it may be longer than the commands.
    // Only the part before the padding is compared.
    ASSERT_GE(size, c.expected.size()) << c.what;
    expect_commands(Bytes(list, list + c.expected.size()), c.expected, c.what);
    settle();

    // The item ends at every byte of its length before the block's end, or exactly there; past
    // the end the block grows to take it.
    for (size_t left = 0; left <= c.expected.size(); ++left) {
      fifo::init();  // a fresh block each time: a straddling write doubles it
      const Bytes filler(fifo::capacity() - left, 0);
      // Fills the block until the wanted number of bytes is left. The filler is cut off again
      // before the comparison, so its content does not matter.
      fifo::write_bytes(filler.data(), static_cast<uint32_t>(filler.size()));
      c.call();
      const Bytes all = take_written();
      ASSERT_EQ(all.size(), filler.size() + c.expected.size()) << c.what << ", " << left << " bytes left";
      const std::string what = c.what + (", " + std::to_string(left)) + " bytes left in the block";
      expect_commands(Bytes(all.begin() + static_cast<std::ptrdiff_t>(filler.size()), all.end()), c.expected,
                      what.c_str());
      // The sized-draw case opens a draw and leaves it open; this closes it before the next round
      // begins.
      GXEnd();
      take_written();
    }
  }
}

TEST_F(GxApiTest, ShapesDrawThroughTheStreamAndKeepTheCallersLayout) {
  // A layout unlike the one the shapes use, in the descriptor and in format 3, which they redefine
  // for themselves. Without the restore, the comparisons below would see the shapes' own settings.
  GXDescribeVtxAttr(GX_VA_TEX0, GX_INDEX8);
  GXDefineVtxAttrFormat(3, GX_VA_POS, GX_POS_XY, GX_U8, 0);
  GXFlushPendingState();
  const GXShadowState before = shadow();
  GXShapeCylinder(8);
  GXShapeCube();
  // Flushes whatever the restore left pending, so that the fields compared are the caller's final
  // ones.
  GXFlushPendingState();
  EXPECT_EQ(shadow().vcdLo, before.vcdLo);
  EXPECT_EQ(shadow().vcdHi, before.vcdHi);
  EXPECT_EQ(shadow().vatA[3], before.vatA[3]);
  EXPECT_EQ(shadow().vatB[3], before.vatB[3]);
  EXPECT_EQ(shadow().vatC[3], before.vatC[3]);
  fifo::flush_and_wait();
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 4u);
  // Eight sides give a strip of 2 * (8 + 1) = 18 vertices for the wall, and each cap takes 8 + 2 =
  // 10. The cube is the fourth draw.
  EXPECT_EQ((std::array<uint32_t, 3>{draws[0].vertexCount, draws[1].vertexCount, draws[2].vertexCount}),
            (std::array<uint32_t, 3>{18, 10, 10}));
  EXPECT_EQ(draws[0].primitive, 0x98u);
  EXPECT_EQ(draws[3].primitive, 0x80u);
  EXPECT_EQ(draws[3].vertexSize, 12u + 12 + 2) << "the cube carries byte texture coordinates";
  // Bytes 24 and 25 follow the position and the normal, 12 bytes each, and hold the first corner's
  // texture coordinate.
  EXPECT_EQ(draws[3].vertices[24], 1);
  EXPECT_EQ(draws[3].vertices[25], 1);

  GXShapeCylinder(255);  // the largest count stays inside the angle tables
  float vertices[20][3];
  EXPECT_EQ(GXShapeSphereVertices(0, vertices, 20), 6u);
  EXPECT_EQ(GXShapeSphereVertices(1, vertices, 20), 18u);
  // A marker just past the limit of 10 passed below. The array itself has 20 entries, so a write
  // beyond the limit would change the marker without leaving the array.
  vertices[10][0] = 42.0f;
  EXPECT_EQ(GXShapeSphereVertices(3, vertices, 10), 10u) << "generation stops when the array is full";
  EXPECT_EQ(vertices[10][0], 42.0f);
}

}  // namespace
