// Quad batches: the display lists they write over two frames, what a draw hands the GX path, and a
// full batch.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Strategic/gxstate/QuadBatch.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test starts from a freshly started GX with nothing pending: SetUp runs the base fixture,
// starts GX, flushes, and throws away whatever had been written so far. The empty-batch test
// depends on this, since it expects take_written() to return nothing at all.
class QuadBatchTest : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
    gxtest::take_written();
  }
};

// Four corners of three floats, 48 bytes without gaps, so a whole quad can be compared with a
// batch's position array by memcmp.
struct Quad {
  float c[4][3];
};
// Unit square at z = 0 whose corners run (x, 0), (x + 1, 0), (x + 1, 1), (x, 1), the same way
// round as the four texture entries, so with rotation 0 corner k takes entry k.
Quad square(float x) { return {{{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}}}; }

// The list a batch should hold: the quads command, the count, eight zero vertices, then per quad
// four vertices, padded with zeros to 32 bytes.
Bytes expectedList(std::uint32_t quads, bool coloured, std::uint32_t rotation = 0) {
  // The count includes the eight leading vertices and is stored high byte first: one quad gives
  // 12, two give 16.
  const std::uint32_t count = quads * 4 + 8;
  Bytes b{0x80, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
  // A vertex takes 3 bytes (16-bit position index, 8-bit texture index), or 4 with a colour index
  // between them.
  b.resize(3 + 8 * (coloured ? 4 : 3), 0);
  for (std::uint32_t q = 0; q < quads; ++q) {
    for (std::uint32_t k = 0; k < 4; ++k) {
      // Position indices run on from quad to quad, so corner 2 of quad 1 is index 6.
      const std::uint32_t index = q * 4 + k;
      b.push_back(static_cast<std::uint8_t>(index >> 8));
      b.push_back(static_cast<std::uint8_t>(index));
      // One colour entry serves all four corners of a quad, and the index starts again at 0 after
      // 64 quads.
      if (coloured) b.push_back(static_cast<std::uint8_t>(q % 64));
      b.push_back(static_cast<std::uint8_t>((rotation + k) % 4));
    }
  }
  // One plain quad makes 3 + 24 + 12 = 39 bytes, padded to 64; an exact multiple of 32 gets no
  // padding.
  b.resize((b.size() + 31) / 32 * 32, 0);
  return b;
}

// Returns a copy, so it still holds the old bytes after the batch writes again. The size may run
// past displayListSize() to take in the padding, but must stay within the buffer's capacity.
Bytes listBytes(const TQuadBatch& batch, int buffer, std::size_t size) {
  return Bytes(batch.displayList(buffer), batch.displayList(buffer) + size);
}

TEST_F(QuadBatchTest, TwoFramesWriteAlternateListsAndArraysAndDrawThem) {
  TQuadBatch batch;
  batch.init(4);
  // 3 + 8 x 3 + 4 quads x 4 x 3 = 75 bytes, rounded up to 96.
  EXPECT_EQ(batch.displayListCapacity(), 96u);

  const Quad a = square(0), b = square(5), c = square(9);
  batch.begin();
  const int first = batch.bufferIndex();
  ASSERT_TRUE(batch.addQuad(a.c));
  batch.end();
  // The reported size, 39, leaves out the padding, while the next check compares 64 bytes and so
  // needs the rest to be zeros.
  EXPECT_EQ(batch.displayListSize(), 3u + 24 + 12);
  EXPECT_EQ(listBytes(batch, first, 64), expectedList(1, false));
  batch.draw();
  GXFlushAndWait();
  gxtest::take_written();

  batch.begin();
  const int second = batch.bufferIndex();
  // The second begin() must move to the other buffer, which is what lets the first frame's list
  // and positions survive the checks below.
  EXPECT_NE(second, first);
  ASSERT_TRUE(batch.addQuad(b.c));
  ASSERT_TRUE(batch.addQuad(c.c));
  batch.end();
  EXPECT_EQ(listBytes(batch, second, 64), expectedList(2, false));
  EXPECT_EQ(listBytes(batch, first, 64), expectedList(1, false)) << "last frame's list is left alone";
  EXPECT_EQ(std::memcmp(batch.positions(first), a.c, sizeof a.c), 0) << "last frame's positions are left alone";
  batch.draw();
  GXFlushAndWait();

  // The recorder keeps both frames' draws; the take_written() between them does not clear this
  // record.
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 2u);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const Bytes list = expectedList(frame + 1, false);
    EXPECT_EQ(draws[frame].primitive, 0x80u);
    EXPECT_EQ(draws[frame].format, 0u);
    EXPECT_EQ(draws[frame].vertexCount, (frame + 1) * 4u + 8);
    // The draw holds vertex data only: skip the 3 header bytes, then take 3 bytes per vertex,
    // which leaves out the padding.
    EXPECT_EQ(draws[frame].vertices, Bytes(list.begin() + 3, list.begin() + 3 + draws[frame].vertexCount * 3));
  }
  // This is the state after the second draw, so the position array has to be the second buffer.
  // The test never describes the vertex itself; the plain batch does that.
  const nimbus::gx::DecodedGXState& s = nimbus::gx::decoded_state();
  EXPECT_EQ(s.vertexDesc[GX_VA_POS], GX_INDEX16);
  EXPECT_EQ(s.vertexDesc[GX_VA_TEX0], GX_INDEX8);
  EXPECT_EQ(s.vertexFormats[0][GX_VA_TEX0].type, GX_U8);
  // Seven fraction bits make the stored 128 read as 128 / 128 = 1.0, the far edge of the texture.
  EXPECT_EQ(s.vertexFormats[0][GX_VA_TEX0].fraction, 7);
  EXPECT_EQ(s.arrays[GX_VA_POS].base, reinterpret_cast<std::uintptr_t>(batch.positions(second)));
  EXPECT_EQ(s.arrays[GX_VA_POS].stride, 12);
  EXPECT_EQ(std::memcmp(batch.positions(second), b.c, sizeof b.c), 0);
  // The second quad starts 48 bytes in, after 4 corners x 12 bytes.
  EXPECT_EQ(std::memcmp(batch.positions(second) + 48, c.c, sizeof c.c), 0);
  const auto* corners = reinterpret_cast<const std::uint8_t*>(s.arrays[GX_VA_TEX0].base);
  ASSERT_NE(corners, nullptr);
  EXPECT_EQ(Bytes(corners, corners + 8), (Bytes{0, 0, 128, 0, 128, 128, 0, 128}));
}

TEST_F(QuadBatchTest, EmptyBatchesDrawNothingAndHoldOnlyTheLeadingVertices) {
  TQuadBatch plain;
  TColorQuadBatch coloured;
  plain.init(2);
  coloured.init(2);
  for (TQuadBatch* batch : {static_cast<TQuadBatch*>(&plain), static_cast<TQuadBatch*>(&coloured)}) {
    // Both batches go through the base pointer, so the address tells which vertex size to expect.
    const bool isColoured = batch == &coloured;
    SCOPED_TRACE(isColoured ? "coloured" : "plain");
    batch->begin();
    batch->end();
    // Zero quads still give a list: 3 + 24 = 27 bytes padded to 32 when plain, 3 + 32 = 35 padded
    // to 64 when coloured.
    const Bytes want = expectedList(0, isColoured);
    EXPECT_EQ(listBytes(*batch, batch->bufferIndex(), want.size()), want);
    batch->draw();
  }
  GXFlushAndWait();
  // Although both lists hold eight vertices, draw() must send nothing, not even array set-up.
  EXPECT_TRUE(gxtest::take_written().empty());
  EXPECT_TRUE(gxtest::recorder().draws.empty());
}

TEST_F(QuadBatchTest, ColouredQuadsRotateTheirCornersAndAFullBatchRefuses) {
  TColorQuadBatch batch;
  batch.init(2);
  batch.begin();
  const Quad a = square(0), b = square(2), c = square(4);
  ASSERT_TRUE(batch.addQuad(a.c, 0x11223344, 0));
  ASSERT_TRUE(batch.addQuad(b.c, 0xA0B0C0D0, 1));
  // Snapshot taken with the batch full, to show that the refused third quad changes neither the
  // list nor the count.
  const Bytes before = listBytes(batch, batch.bufferIndex(), 64);
  EXPECT_FALSE(batch.addQuad(c.c, 0xFFFFFFFF, 2));
  EXPECT_EQ(batch.quadCount(), 2);
  EXPECT_EQ(listBytes(batch, batch.bufferIndex(), 64), before);
  batch.end();

  // Quad 1 with rotation 1: corners take texture entries 1, 2, 3, 0: (1, 0), (1, 1), (0, 1), (0, 0).
  Bytes want = expectedList(1, true);
  // Cuts the padding off the one-quad list, leaving 51 bytes, so the second quad can follow
  // directly.
  want.resize(3 + 32 + 16);
  // Low byte of the new count, 2 x 4 + 8 = 16; the high byte stays 0.
  want[2] = 16;
  for (std::uint8_t k = 0; k < 4; ++k) {
    // Position indices 4 to 7, colour entry 1 for the whole quad, then the rotated texture entry.
    const std::uint8_t v[4] = {0, static_cast<std::uint8_t>(4 + k), 1, static_cast<std::uint8_t>((1 + k) % 4)};
    want.insert(want.end(), v, v + 4);
  }
  want.resize(96, 0);
  EXPECT_EQ(listBytes(batch, batch.bufferIndex(), 96), want);
  // Colours are stored as bytes in R, G, B, A order, one entry per quad.
  EXPECT_EQ(Bytes(batch.colours(batch.bufferIndex()), batch.colours(batch.bufferIndex()) + 8),
            (Bytes{0x11, 0x22, 0x33, 0x44, 0xA0, 0xB0, 0xC0, 0xD0}));

  // The caller describes the vertex; the batch sets the arrays and calls its list.
  GXResetVtxDescriptor();
  // These three indexed attributes must match the list's 4-byte vertex: 2 bytes of position, 1 of
  // colour, 1 of texture.
  GXDescribeVtxAttr(GX_VA_POS, GX_INDEX16);
  GXDescribeVtxAttr(GX_VA_CLR0, GX_INDEX8);
  GXDescribeVtxAttr(GX_VA_TEX0, GX_INDEX8);
  GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXDefineVtxAttrFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXDefineVtxAttrFormat(0, GX_VA_TEX0, GX_TEX_ST, GX_U8, 7);
  batch.draw();
  GXFlushAndWait();
  const auto& draws = gxtest::recorder().draws;
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertexCount, 16u);
  // 16 vertices x 4 bytes = 64, without header or padding.
  EXPECT_EQ(draws[0].vertices, Bytes(want.begin() + 3, want.begin() + 3 + 64));
  const nimbus::gx::DecodedGXState& s = nimbus::gx::decoded_state();
  EXPECT_EQ(s.arrays[GX_VA_CLR0].base, reinterpret_cast<std::uintptr_t>(batch.colours(batch.bufferIndex())));
  EXPECT_EQ(s.arrays[GX_VA_CLR0].stride, 4);
}

}  // namespace
