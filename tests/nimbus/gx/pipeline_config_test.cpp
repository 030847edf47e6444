// The pipeline key from the decoded state: defaults, the folds that make equivalent states equal,
// the vertex layout, and the uniform block's size for a maximal configuration.
#include "nimbus/gx/pipeline_config.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "nimbus/gx/shader_info.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/shader_keys.h"

namespace {

using nimbus::gx::DecodedGXState;
using nimbus::gx::PipelineConfig;
using nimbus::gx::ShaderKey;

// Each key test edits the global decoded state and calls populate(), which has
// populate_pipeline_config turn that state into a PipelineConfig for the test to check by field or
// as raw bytes. The decoded state is shared by the whole process, so SetUp must rebuild it before
// each state that a test describes. The uniform tests skip the decoded state: they pass a
// ShaderKey to compute_shader_info, then give key and summary to build_uniform_data and compare
// the sizes.
class PipelineConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nimbus::gx::decoded_state() = DecodedGXState{};
    DecodedGXState& s = nimbus::gx::decoded_state();
    s.vertexDesc[9] = 1;  // position, direct F32 xyz
    s.vertexFormats[0][9] = {1, 4, 0};
    s.tevStageCount = 1;
    // The alignment is global as well. The random-key test below relies on 256 when it checks that
    // uniformSize is a multiple of 256.
    nimbus::gx::set_uniform_alignment(256);
  }
  static PipelineConfig populate(uint32_t primitive = 0x90) {
    PipelineConfig c;
    // The fill also wipes the constructor's defaults, so a field that a test checks holds what
    // populate_pipeline_config stored and not an initial value.
    std::memset(static_cast<void*>(&c), 0xAB, sizeof(c));  // every byte must be written
    nimbus::gfx::populate_pipeline_config(c, primitive, 0);
    return c;
  }
};

// Comparing raw bytes is stricter than comparing fields: padding counts, and 0.0f differs from
// -0.0f.
bool same_bytes(const PipelineConfig& a, const PipelineConfig& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST_F(PipelineConfigTest, DefaultsAndAbsentAttributes) {
  nimbus::gx::decoded_state().vertexDesc[9] = 0;
  const PipelineConfig c = populate();
  EXPECT_EQ(c.version, 14u);
  EXPECT_EQ(c.tag, 1u);
  EXPECT_EQ(c.shader.vertexStride, 0);
  // In order: descriptor type, count, component type, offset, stride, fraction bits, littleEndian,
  // nbt3. Format slot 9 still holds {1, 4, 0} from SetUp, yet its count and type must read 0xFF:
  // descriptor type 0 alone makes an attribute absent.
  const uint8_t absent[8] = {0, 0xFF, 0xFF, 0, 0, 0, 1, 0};
  for (const auto& a : c.shader.attributes) EXPECT_EQ(std::memcmp(&a, absent, 8), 0);
  EXPECT_EQ(c.shader.texGens[7].source, 21u);
  EXPECT_EQ(c.shader.tevSwapTables[1].green, 0u) << "the decoded swap tables replace the defaults";
  EXPECT_EQ(c.shader.alphaCompare.comp0, 7u);
}

// Pairs of states that must give the same key.
struct FoldCase {
  const char* name;
  // Both functions start from the state SetUp leaves. In most cases a sets something the draw
  // cannot use and b leaves it alone.
  std::function<void(DecodedGXState&)> a;
  std::function<void(DecodedGXState&)> b;
};

// If a setting the draw ignores reached the key, two draws that look the same would ask for two
// different pipelines.
TEST_F(PipelineConfigTest, StatesThatDrawAlikeGiveEqualBytes) {
  const FoldCase cases[] = {
      {"stages beyond the count", [](DecodedGXState& s) { s.tevStages[3].colorA = 4; s.tevStageCount = 2; },
       [](DecodedGXState& s) { s.tevStageCount = 2; }},
      {"four stages reduced to two",
       [](DecodedGXState& s) {
         // The count goes up to 4 while stages 2 and 3 are filled in and then drops to 2. The
         // count at populate time decides which stages enter the key, so the leftovers must
         // vanish.
         s.tevStageCount = 4;
         s.tevStages[2].colorOp = 1;
         s.tevStages[3].texMap = 2;
         s.tevStageCount = 2;
       },
       [](DecodedGXState& s) { s.tevStageCount = 2; }},
      {"unlit channel's ambient source and attenuation",
       [](DecodedGXState& s) { s.channels[1].ambientSource = 1, s.channels[1].attenuationFunction = 0; },
       [](DecodedGXState&) {}},
      {"always-passing alpha test with references",
       [](DecodedGXState& s) { s.alphaRef0 = 40, s.alphaOp = 3, s.alphaRef1 = 9; }, [](DecodedGXState&) {}},
      {"destination-alpha factors without destination alpha",
       [](DecodedGXState& s) { s.pixelFormat = 0, s.blendSrcFactor = 6, s.blendDstFactor = 7; },
       [](DecodedGXState& s) { s.pixelFormat = 0, s.blendSrcFactor = 1, s.blendDstFactor = 0; }},
      {"texture generators beyond the count", [](DecodedGXState& s) { s.texGens[5].source = 4; },
       [](DecodedGXState&) {}},
      {"indirect stages beyond the count", [](DecodedGXState& s) { s.indStages[2].texMap = 5; },
       [](DecodedGXState&) {}},
  };
  for (const FoldCase& c : cases) {
    // gtest runs SetUp once per test, not once per case. Without these calls the changes made by a
    // would still be there when b is applied.
    SetUp();
    c.a(nimbus::gx::decoded_state());
    const PipelineConfig a = populate();
    SetUp();
    c.b(nimbus::gx::decoded_state());
    const PipelineConfig b = populate();
    EXPECT_TRUE(same_bytes(a, b)) << c.name;
  }
}

TEST_F(PipelineConfigTest, FixedFunctionFields) {
  DecodedGXState& s = nimbus::gx::decoded_state();
  // Two pairs of constant and slope, then the clamp as raw bits: 0x3F000000 is the bit pattern of
  // 0.5f.
  s.depthBias = {1.0f, 2.0f, 3.0f, 4.0f, 0x3F000000};
  s.cullMode = 2;
  PipelineConfig lines = populate(0xA8);
  EXPECT_EQ(lines.cullMode, 0u) << "lines are never culled";
  EXPECT_EQ(lines.depthBiasConstant, 1.0f);
  // The low two bits of drawFlags select the expansion: 1 for lines, which step two vertices, and
  // 2 for strips, which step one.
  EXPECT_EQ(lines.shader.drawFlags & 3, 1);
  s.cullMode = 1;
  const PipelineConfig front = populate();
  EXPECT_EQ(front.depthBiasConstant, 3.0f) << "front-culled geometry takes the second pair";
  EXPECT_EQ(front.depthBiasSlope, 4.0f);
  EXPECT_EQ(front.depthBiasClamp, 0.5f);

  struct AlphaCase {
    uint32_t pixelFormat;
    int32_t dstAlpha;
    uint8_t alphaWrite;
    uint32_t stored;
  };
  // A dstAlpha of -1 means off and is stored as 0xFFFFFFFF. Zero stays 0 and other values become
  // 255, so 1 and 200 share a key. In the last row pixel format 0 has no destination alpha, so 200
  // is dropped and alpha writes are off.
  const AlphaCase alphas[] = {{1, -1, 1, 0xFFFFFFFF}, {1, 0, 1, 0}, {1, 1, 1, 255}, {1, 200, 1, 255}, {0, 200, 0, 0xFFFFFFFF}};
  for (const AlphaCase& a : alphas) {
    s.pixelFormat = a.pixelFormat;
    s.dstAlpha = a.dstAlpha;
    const PipelineConfig c = populate();
    EXPECT_EQ(c.alphaWrite, a.alphaWrite) << a.pixelFormat << " " << a.dstAlpha;
    EXPECT_EQ(c.dstAlpha, a.stored) << a.pixelFormat << " " << a.dstAlpha;
  }
}

TEST_F(PipelineConfigTest, VertexLayoutOffsetsAndIndexSizes) {
  DecodedGXState& s = nimbus::gx::decoded_state();
  s.vertexDesc[0] = 1;   // matrix index: 1 byte
  s.vertexDesc[10] = 2;  // normal, 8-bit index
  s.vertexFormats[0][10] = {2, 3, 14};  // NBT3, S16
  s.vertexDesc[11] = 1;  // colour RGBA8: 4 bytes
  s.vertexFormats[0][11] = {1, 5, 0};
  s.vertexDesc[13] = 3;  // texture 0, 16-bit index
  s.vertexFormats[0][13] = {1, 2, 8};
  // An indexed attribute puts just its index in the vertex: 2 bytes here, whatever the size of the
  // array element.
  s.arrays[10] = {0x1000, 64, 18, 0, 0};
  s.arrays[13] = {0x2000, 64, 8, 1, 0};
  // The offsets add up in attribute order: matrix index 0 to 1, position 1 to 13, three normal
  // indices 13 to 16, colour 16 to 20, texture index 20 to 22.
  PipelineConfig c = populate();
  EXPECT_EQ(c.shader.attributes[9].offset, 1);
  EXPECT_EQ(c.shader.attributes[10].offset, 13) << "after 1 + 12 bytes of position";
  EXPECT_EQ(c.shader.attributes[10].nbt3, 1);
  // NBT3 counts as nine components, three vectors of three. As S16 they take 18 bytes, the stride
  // given to arrays[10].
  EXPECT_EQ(c.shader.attributes[10].count, 9);
  EXPECT_EQ(c.shader.attributes[11].offset, 16) << "three index bytes for NBT3";
  EXPECT_EQ(c.shader.attributes[13].offset, 20);
  EXPECT_EQ(c.shader.attributes[13].stride, 8);
  EXPECT_EQ(c.shader.attributes[13].littleEndian, 1);
  EXPECT_EQ(c.shader.vertexStride, 22);
  s.vertexDesc[10] = 3;
  c = populate();
  EXPECT_EQ(c.shader.vertexStride, 25) << "six index bytes for 16-bit NBT3";
  // The stride belongs to the array and not to the vertex, so changing it must leave the offsets
  // alone.
  s.arrays[13].stride = 12;
  const PipelineConfig strided = populate();
  EXPECT_EQ(strided.shader.attributes[13].offset, c.shader.attributes[13].offset);
  EXPECT_EQ(strided.shader.attributes[13].stride, 12);
}

TEST_F(PipelineConfigTest, InvalidDescriptorTypeIsFatal) {
  // Types 0 to 3 are absent, direct, 8-bit index and 16-bit index, so 4 is the first invalid one.
  // EXPECT_DEATH takes a regular expression, hence the escaped parentheses in the message.
  nimbus::gx::decoded_state().vertexDesc[9] = 4;
  EXPECT_DEATH(populate(), "populate_pipeline_config: Invalid vertex type GXAttrType\\(4\\)");
}

// Line expansion, four registers from the block, lights, all eight channel colours, four konst
// colours, post matrices, fog, indirect matrices and eight textures.
ShaderKey maximal_key() {
  ShaderKey k;
  k.drawFlags = 1;
  k.fogType = 2;
  k.attributes[9] = {1, 3, 4, 0, 0, 0, 0, 0};
  k.tevStageCount = 16;
  for (uint32_t s = 0; s < 16; ++s) {
    auto& st = k.tevStages[s];
    // The first stage reads all four registers before any is written.
    st.colorA = s == 0 ? 0 : 8;
    st.colorB = s == 0 ? 2 : 10;
    st.colorC = s == 0 ? 4 : 14;
    st.colorD = s == 0 ? 6 : 15;
    // The stages write registers 3, 2, 1, 0 in turn. As stage 0 reads all four first, their start
    // values must come from the block, which gives regsFromUniform 15.
    st.colorReg = 3 - s % 4;
    st.alphaReg = 3 - s % 4;
    st.konstColorSel = 12 + s % 4;
    st.texCoord = s % 8;
    st.texMap = s % 8;
    st.channel = 4 + s % 2;
    st.indStage = 0;
    // Matrices 1 to 3 set bits 0 to 2 of the summary, hence indMatrices 7.
    st.indMatrix = 1 + s % 3;
  }
  k.indirectStageCount = 1;
  for (uint32_t c = 0; c < 4; ++c) k.colorChannels[c] = {0, 0, 1, 2, 1, {}};
  // Matrix 60 is GX_IDENTITY. Post matrix 64 is a real one, where 125 would be the identity and
  // need no space in the block.
  for (uint32_t n = 0; n < 8; ++n) k.texGens[n] = {1, 4, 60, 64, 0, 0, {}};
  return k;
}

TEST_F(PipelineConfigTest, MaximalUniformBlockIsExactly3840Bytes) {
  const ShaderKey k = maximal_key();
  const nimbus::gx::ShaderInfo info = nimbus::gx::compute_shader_info(k);
  EXPECT_EQ(info.regsFromUniform, 15u);
  EXPECT_EQ(info.konstColors, 15u);
  EXPECT_EQ(info.texMaps, 255u);
  EXPECT_EQ(info.indMatrices, 7u);
  EXPECT_TRUE(info.fog() && info.lighting());
  // 3840 is 15 times 256, and the data below has the same size, so this block has no padding left.
  // A member added for such a key pushes it to the next multiple of 256.
  EXPECT_EQ(info.uniformSize, 3840u);
  std::vector<uint8_t> data;
  const nimbus::gx::BoundTextureSize textures[8] = {};
  nimbus::gx::build_uniform_data(k, info, textures, data);
  EXPECT_EQ(data.size(), 3840u);
}

// A bump generator's base may lie below it and have a base or a colour source of its own: the
// summary follows the chain whatever the order.
TEST_F(PipelineConfigTest, EveryCoordinateABumpGeneratorAddsIsVisited) {
  ShaderKey k;
  k.tevStageCount = 1;
  k.tevStages[0].colorA = 8;  // texture colour of coordinate 3, map 0
  k.tevStages[0].texCoord = 3;
  k.tevStages[0].texMap = 0;
  k.attributes[9] = {1, 3, 4, 0, 0, 0, 0, 0};
  k.attributes[10] = {1, 9, 4, 12, 0, 0, 0, 0};
  k.texGens[3] = {2, 13, 60, 125, 0, 1, {}};  // bump 0 on coordinate 1
  k.texGens[1] = {3, 12, 60, 125, 0, 0, {}};  // bump 1 on coordinate 0
  k.texGens[0] = {1, 19, 60, 125, 0, 0, {}};  // from colour 0
  const nimbus::gx::ShaderInfo info = nimbus::gx::compute_shader_info(k);
  // The stage samples coordinate 3, which leads to 1 and then to 0. Bits 3, 1 and 0 give 0b1011,
  // and the unused coordinate 2 stays out.
  EXPECT_EQ(info.texCoords, 0b1011u);
  EXPECT_EQ(info.channels, 0b01u) << "coordinate 0 reads colour channel 0";
  EXPECT_TRUE(info.lighting());
}

TEST_F(PipelineConfigTest, UniformDataHasTheSizeTheSummarySays) {
  // The fixed seed makes a failing key number repeatable.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    const ShaderKey k = gxtest::random_shader_key(rng);
    const nimbus::gx::ShaderInfo info = nimbus::gx::compute_shader_info(k);
    std::vector<uint8_t> data;
    const nimbus::gx::BoundTextureSize textures[8] = {};
    nimbus::gx::build_uniform_data(k, info, textures, data);
    // uniform_data_size is the exact byte count, while uniformSize is rounded up to the alignment.
    // The written data must match the exact one.
    ASSERT_EQ(data.size(), nimbus::gx::uniform_data_size(k, info)) << "key " << i;
    ASSERT_LE(info.uniformSize, 3840u);
    ASSERT_EQ(info.uniformSize % 256, 0u);
  }
}

}  // namespace
