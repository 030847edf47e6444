// Draw submission without a GPU: GX calls go through the FIFO and the decoder into the frame
// recording, and the recorded GX draws, indices and storage uploads are read back from the packet.
#include "nimbus/gx_gpu/draw.h"

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/pipeline_config.h"
#include "nimbus/gx/state.h"
#include "nimbus/services.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

using nimbus::gx::GXDrawCommand;
namespace gfx = nimbus::gfx;

uint32_t g_resolves = 0;

// A handle from the configuration's bytes, counting resolutions.
uint64_t fake_resolve(uint32_t type, const void* config, size_t size, const gfx::RenderTargetLayout&) {
  ++g_resolves;
  // The type and every configuration byte feed the hash, so equal configurations give equal
  // handles and tests can compare pipelines by handle.
  uint64_t h = 1469598103934665603ull ^ type;
  for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(config)[i]) * 1099511628211ull;
  return h;
}

class DrawTest : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    GxFixture::SetUp();
    nimbus::gx::processor_calls().draw = nimbus::gx::submit_draw;
    nimbus::gx::processor_calls().reset_frame_draw_state = nimbus::gx::reset_frame_draw_state;
    nimbus::services().resolve_pipeline = &fake_resolve;
    gfx::shared_resources().limits.minUniformBufferOffsetAlignment = 256;
    gfx::shared_resources().limits.minStorageBufferOffsetAlignment = 256;
    nimbus::gx::reset_draw_state();
    // The counter is global and would otherwise carry over from the previous test.
    g_resolves = 0;
    gfx::reset_recording_state();
    gfx::start_recording(&packet_, 0);
    packet_.passes[0].colors[0].width = 640;
    packet_.passes[0].colors[0].height = 528;
    GXStartup(nullptr, 0);
    GXResetVtxDescriptor();
    GXDescribeVtxAttr(GX_VA_POS, GX_DIRECT);
    // Position alone, three direct floats, makes a vertex 12 bytes; the size and offset checks
    // below depend on that.
    GXDefineVtxAttrFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetTevStageCount(1);
    GXSetTevStageSources(0, 0xFF, 0xFF, 0xFF);
    GXSetTexGenCount(0);
    GXSetFaceCulling(0);
  }
  void TearDown() override {
    // Commands still queued would record into packet_, so they are drained before the frame is
    // closed.
    nimbus::gx::fifo::flush_and_wait();
    if (gfx::recording_state().currentPacket != nullptr) {
      gfx::finish();
      gfx::close_frame_packet();
    }
    nimbus::services().resolve_pipeline = nullptr;
    GxFixture::TearDown();
  }

  // count vertices of format 0 (three floats each), with distinct values.
  void draw(uint8_t primitive, uint16_t count) {
    GXBegin(primitive, 0, count);
    // y keeps counting across calls within a test, so a vertex can be recognised after merging:
    // draws of 3 and 6 vertices carry y 0 to 8.
    for (uint16_t i = 0; i < count; ++i) GXVtxPos3f32(float(i), float(next_++), 0.0f);
    GXEnd();
  }

  // Returns copies of the draws from all passes since the recording began, not just the new ones,
  // so tests that loop over cases compare with an earlier count.
  std::vector<GXDrawCommand> draws() {
    nimbus::gx::fifo::flush_and_wait();
    std::vector<GXDrawCommand> out;
    for (const auto& pass : packet_.passes) {
      for (const auto& c : pass.commands) {
        if (c.type != gfx::detail::CommandType::Draw) continue;
        GXDrawCommand d;
        std::memcpy(&d, c.draw.data, sizeof(d));
        out.push_back(d);
      }
    }
    return out;
  }

  std::string indices(const GXDrawCommand& d) {
    std::string text;
    for (uint32_t i = 0; i < d.indexCount; ++i) {
      uint16_t v;
      // indexOffset counts bytes into the packet's index data, and each index takes two.
      std::memcpy(&v, packet_.indices.data + d.indexOffset + 2 * i, 2);
      text += fmt::format("{}{}", i == 0 ? "" : " ", v);
    }
    return text;
  }

  // The recording holds this packet's address from SetUp until TearDown closes the frame.
  gfx::detail::FramePacket packet_;
  uint32_t next_ = 0;
};

TEST_F(DrawTest, TriangleListsMergeWithoutIndices) {
  draw(GX_TRIANGLES, 3);
  draw(GX_TRIANGLES, 6);
  const auto d = draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].vertexCount, 9u);
  EXPECT_EQ(d[0].indexCount, 0u);
  EXPECT_EQ(d[0].vertexSize, 9u * 12);
  EXPECT_EQ(gfx::recording_state().mergedCount, 1u);
  // The merged vertices follow the first draw's directly, as the game wrote them (big-endian).
  const uint8_t* y = packet_.vertices.data + d[0].vertexOffset + 8 * 12 + 4;
  // Assembling the value by shifts reads big-endian data correctly on any host. The ninth vertex's
  // y sits at byte 8 * 12 + 4 = 100 of the draw.
  const uint32_t bits = uint32_t{y[0]} << 24 | uint32_t{y[1]} << 16 | uint32_t{y[2]} << 8 | y[3];
  float value;
  std::memcpy(&value, &bits, 4);
  EXPECT_EQ(value, 8.0f);
}

TEST_F(DrawTest, QuadsAfterTrianglesTurnTheDrawIndexed) {
  draw(GX_TRIANGLES, 3);
  draw(GX_QUADS, 8);
  const auto d = draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].vertexCount, 11u);
  // The triangle, first recorded without indices, gains 0 1 2 when the quads join; the quads start
  // at vertices 3 and 7, each split as a b c, c d a.
  EXPECT_EQ(indices(d[0]), "0 1 2 3 4 5 5 6 3 7 8 9 9 10 7");
}

struct PrimitiveCase {
  const char* name;
  uint8_t primitive;
  uint16_t count;
  const char* indices;
  uint32_t instances;
};

TEST_F(DrawTest, IndicesAndInstancesPerPrimitive) {
  // Every second strip triangle swaps its first two vertices to keep the winding: 0 1 2, then 2 1
  // 3. Lines and points repeat six fixed indices per instance, so 10 vertices give 5 lines, 9
  // strip segments or 10 points. An empty line strip must give 0 instances, not a wrapped count -
  // 1.
  const PrimitiveCase cases[] = {
      {"triangle strip", GX_TRIANGLESTRIP, 5, "0 1 2 2 1 3 2 3 4", 1},
      {"triangle fan", GX_TRIANGLEFAN, 5, "0 1 2 0 2 3 0 3 4", 1},
      {"quads with an incomplete last group", GX_QUADS, 6, "0 1 2 2 3 0", 1},
      {"strip of two vertices", GX_TRIANGLESTRIP, 2, "", 0},
      {"three vertices of a quad", GX_QUADS, 3, "", 0},
      {"lines", GX_LINES, 10, "0 1 3 3 2 0", 5},
      {"line strip", GX_LINESTRIP, 10, "0 1 3 3 2 0", 9},
      {"points", GX_POINTS, 10, "0 1 3 3 2 0", 10},
      {"empty line strip", GX_LINESTRIP, 0, "0 1 3 3 2 0", 0},
  };
  for (const PrimitiveCase& c : cases) {
    // A state change between the cases keeps them apart.
    GXSetTevStageSources(0, 0xFF, 0xFF, 0xFF);
    nimbus::gx::fifo::flush_and_wait();
    // Setting the flag by hand forces a new draw even though the stage sources repeat the values
    // already in force. The flush comes first so that queued commands cannot consume the flag.
    nimbus::gx::decoded_state().dirty |= nimbus::gx::kDirtyDraw;
    const size_t before = draws().size();
    draw(c.primitive, c.count);
    const auto d = draws();
    ASSERT_EQ(d.size(), before + 1) << c.name;
    EXPECT_EQ(indices(d.back()), c.indices) << c.name;
    EXPECT_EQ(d.back().instanceCount, c.instances) << c.name;
  }
}

// A draw whose vertex count ends inside a primitive: the next merged draw's primitives start at
// its own first vertex, never on the dangling ones.
TEST_F(DrawTest, MergesAfterAnIncompletePrimitive) {
  // With four triangle vertices, vertex 3 dangles and the next draw starts at 4. Two triangle
  // vertices yield no indices at all, yet the draw still accepts a merge, giving 2 3 4.
  struct Case {
    const char* name;
    uint8_t first;
    uint16_t firstCount;
    uint8_t second;
    uint16_t secondCount;
    const char* indices;
  } cases[] = {
      {"triangles after four triangle vertices", GX_TRIANGLES, 4, GX_TRIANGLES, 3, "0 1 2 4 5 6"},
      {"quads after four triangle vertices", GX_TRIANGLES, 4, GX_QUADS, 4, "0 1 2 4 5 6 6 7 4"},
      {"triangles after two triangle vertices", GX_TRIANGLES, 2, GX_TRIANGLES, 3, "2 3 4"},
      {"triangles after five quad vertices", GX_QUADS, 5, GX_TRIANGLES, 3, "0 1 2 2 3 0 5 6 7"},
  };
  for (const Case& c : cases) {
    GXSetTevStageSources(0, 0xFF, 0xFF, 0xFF);
    nimbus::gx::fifo::flush_and_wait();
    nimbus::gx::decoded_state().dirty |= nimbus::gx::kDirtyDraw;
    const size_t before = draws().size();
    draw(c.first, c.firstCount);
    draw(c.second, c.secondCount);
    const auto d = draws();
    ASSERT_EQ(d.size(), before + 1) << c.name;
    EXPECT_EQ(d.back().vertexCount, uint32_t{c.firstCount} + c.secondCount) << c.name;
    EXPECT_EQ(indices(d.back()), c.indices) << c.name;
  }
  // Three quad vertices draw nothing, and nothing merges into them.
  nimbus::gx::fifo::flush_and_wait();
  nimbus::gx::decoded_state().dirty |= nimbus::gx::kDirtyDraw;
  draw(GX_QUADS, 3);
  draw(GX_TRIANGLES, 3);
  const auto d = draws();
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(d[d.size() - 2].instanceCount, 0u);
  EXPECT_EQ(d.back().vertexCount, 3u);
}

TEST_F(DrawTest, LinesAndPointsNeverMerge) {
  draw(GX_LINES, 4);
  draw(GX_LINES, 4);
  draw(GX_POINTS, 3);
  draw(GX_POINTS, 3);
  EXPECT_EQ(draws().size(), 4u);
}

TEST_F(DrawTest, EmptyPrimitiveStillRecordsADraw) {
  draw(GX_TRIANGLES, 0);
  const auto d = draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].vertexCount, 0u);
}

TEST_F(DrawTest, MergedDrawsStayWithinSixteenBitIndices) {
  draw(GX_TRIANGLES, 30000);
  draw(GX_QUADS, 20000);  // 50000 together: merges
  draw(GX_QUADS, 20000);  // would be 70000: a new draw
  const auto d = draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].vertexCount, 50000u);
  EXPECT_EQ(d[1].vertexCount, 20000u);
  // 20000 vertices are 5000 quads of six indices each.
  EXPECT_EQ(d[1].indexCount, 30000u);
}

TEST_F(DrawTest, StateChangeBetweenDrawsStopsMergingAndRebuildsOnlyWhatChanged) {
  draw(GX_TRIANGLES, 3);
  draw(GX_TRIANGLES, 3);
  // Pipelines are resolved while the FIFO is decoded, so g_resolves is current only after a flush.
  nimbus::gx::fifo::flush_and_wait();
  EXPECT_EQ(g_resolves, 1u) << "the second draw merges: no new pipeline";
  GXSetTevKonstColor(0, {1, 2, 3, 4});  // uniforms only
  draw(GX_TRIANGLES, 3);
  nimbus::gx::fifo::flush_and_wait();
  EXPECT_EQ(g_resolves, 1u);
  GXSetTevColorInputs(0, 15, 15, 15, 12);  // the shader changes
  draw(GX_TRIANGLES, 3);
  nimbus::gx::fifo::flush_and_wait();
  EXPECT_EQ(g_resolves, 2u);
  const auto d = draws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].pipeline, d[1].pipeline);
  EXPECT_NE(d[1].pipeline, d[2].pipeline);
  EXPECT_NE(d[0].uniformOffset, d[1].uniformOffset) << "new konst colour, new uniform block";
  EXPECT_EQ(d[0].bindGroup, 0u) << "no texture sampled: no bind group";
}

TEST_F(DrawTest, CullAllRecordsNoTriangles) {
  GXSetFaceCulling(3);
  draw(GX_TRIANGLES, 3);
  draw(GX_QUADS, 4);
  static const uint16_t indices[3] = {0, 1, 2};
  // Lists, quads and draws with caller-supplied indices are each tried, since all must be dropped
  // before a pipeline is resolved.
  GXBeginIndexed(0, 3, indices, 3);
  for (int i = 0; i < 3; ++i) GXVtxPos3f32(float(i), 1.0f, 0.0f);
  GXEnd();
  EXPECT_TRUE(draws().empty());
  EXPECT_EQ(g_resolves, 0u) << "no pipeline is made for a state WebGPU cannot draw";
  draw(GX_LINES, 2);  // lines are never culled
  EXPECT_EQ(draws().size(), 1u);
}

TEST_F(DrawTest, IndexedArraysUploadOncePerFrameAndAgainAfterANewBase) {
  static const float positions[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_INDEX8);
  GXSetArray(GX_VA_POS, positions, sizeof(positions), 12, 1);
  const auto indexed = [] {
    GXBegin(GX_TRIANGLES, 0, 3);
    for (uint8_t i : {0, 1, 2}) GXVtxPosIndex8(i);
    GXEnd();
  };
  indexed();
  // A uniform change keeps the second draw from merging, leaving two draws whose array starts can
  // be compared.
  GXSetTevKonstColor(0, {1, 2, 3, 4});
  indexed();
  const auto d = draws();
  ASSERT_EQ(d.size(), 2u);
  const uint32_t start = d[0].immediates.arrayStarts[0];
  EXPECT_EQ(d[1].immediates.arrayStarts[0], start) << "the second draw reuses the upload";
  float first;
  std::memcpy(&first, packet_.storage.data + start, 4);
  EXPECT_EQ(first, 1.0f);
  uint32_t table;
  // arrayBase counts four-byte words, hence the factor 4, while the array starts it leads to are
  // byte offsets into storage.
  std::memcpy(&table, packet_.storage.data + 4 * d[0].immediates.arrayBase, 4);
  EXPECT_EQ(table, start) << "array_base points at the array starts";
  const uint64_t storageBefore = packet_.storage.size;
  GXSetArray(GX_VA_POS, positions, sizeof(positions), 12, 1);
  indexed();
  nimbus::gx::fifo::flush_and_wait();
  EXPECT_EQ(packet_.storage.size, storageBefore) << "the same base: still uploaded";
  // Static storage keeps the array alive until the queued draw is decoded, and gives it an address
  // different from that of positions.
  static const float moved[4][3] = {};
  GXSetArray(GX_VA_POS, moved, sizeof(moved), 12, 1);
  indexed();
  const auto after = draws();
  // Four draws were issued: the third joined the second, and the new base split off the fourth.
  ASSERT_EQ(after.size(), 3u) << "the draw after the unchanged base merges";
  EXPECT_NE(after[2].immediates.arrayStarts[0], start) << "a new base is uploaded again";
}

}  // namespace
