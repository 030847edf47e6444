// The decoded GX state: change detection, register fields in GX API terms, transform memory by
// address, the projection group and the BP write mask.
#include "nimbus/gx/state.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "nimbus/gx/decode.h"
#include "nimbus/gx/stream.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

using gxtest::recorder;
using kvr::fixtures::GxStream;
using nimbus::gx::decoded_state;

class DecodedStateTest : public gxtest::GxFixture {};

// Decodes the whole stream in one call, so the writes chained on one GxStream reach the state in
// the order they were added. ASSERT_FALSE returns from this helper only: after a decode error the
// calling test carries on and its later expectations run too.
void apply(const GxStream& s) {
  const auto d = nimbus::gx::fifo::try_decode(s.data().data(), static_cast<uint32_t>(s.size()));
  ASSERT_FALSE(d.error) << d.error->message;
}

TEST_F(DecodedStateTest, HandlersRunOnlyWhenARegisterChanges) {
  auto& s = decoded_state();
  const auto runs = [&] { return s.handlerRuns; };
  apply(GxStream().bp(0x00000410));
  // The first write only brings BP 0x00 to a known value. Counting starts here, so the equal write
  // that opens the next stream has to add nothing to the total.
  const uint64_t first = runs();
  apply(GxStream().bp(0x00000410).cp(0x50, 0x200).cp(0x50, 0x200).bp(0x40000017).bp(0x40000017));
  EXPECT_EQ(runs(), first + 2) << "one run each for CP 0x50 and BP 0x40; repeats run nothing";
  // Clearing the marks first ties the next check to this one stream: the repeated BP 0x40 and the
  // second ambient write must leave no mark of their own.
  s.dirty = 0;
  apply(GxStream().bp(0x40000017).xf(0x100A, {0x11223344}).xf(0x100A, {0x11223344}));
  EXPECT_EQ(s.dirty, nimbus::gx::kDirtyUniforms) << "only the first ambient write marks anything";

  // The XF copy of the channel count clears BP 0x00's mark, so its equal write applies again.
  const uint64_t before = runs();
  // The count goes to 2 through XF, then BP 0x00 is sent the value it already holds. Bits 4 and up
  // of 0x410 give 1, so the count returns to 1 only if that equal write is not skipped. Both
  // handlers run, hence the two extra runs.
  apply(GxStream().xf(0x1009, {2}).bp(0x00000410));
  EXPECT_EQ(runs(), before + 2);
  EXPECT_EQ(s.colorChannelCount, 1) << "BP 0x00 took it back";
  // Always-run registers run on every write.
  const uint64_t always = runs();
  apply(GxStream().bp(0x52000000).bp(0x52000000).cp(0xA0, 1).cp(0xA0, 1));
  EXPECT_EQ(runs(), always + 4);
  EXPECT_TRUE(gxtest::logged("CP_REG_ARRAYBASE_ID is not supported. Use GX_NIMBUS_LOAD_ARRAYBASE instead."));
}

TEST_F(DecodedStateTest, RegisterFieldsDecodeToApiValues) {
  auto& s = decoded_state();
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    // A plain function pointer accepts only lambdas that capture nothing, so each check reads the
    // state through its argument.
    bool (*check)(const nimbus::gx::DecodedGXState&);
  };
  // In a BP word the top byte is the register and the low 24 bits its value. Cull sits at bit 14,
  // and codes 1 and 2 swap on the way to the API value. 0x7FF is -1 in eleven-bit two's
  // complement. Bit 23 sends 0xE0 to the konstant colour instead of the TEV register. 0x42000080
  // holds an alpha of 0x80, but its enable bit 8 is clear, so the result is -1. Pixel format 4
  // adds the subtype from bits 9-10 of 0x42: 4 + 2 = 6.
  const Case cases[] = {
      {"cull field 1 is back faces", GxStream().bp(0x00004000).data(), [](const nimbus::gx::DecodedGXState& st) { return st.cullMode == 2; }},
      {"cull field 2 is front faces", GxStream().bp(0x00008000).data(), [](const nimbus::gx::DecodedGXState& st) { return st.cullMode == 1; }},
      {"signed TEV register red -1/255", GxStream().bp(0xE00007FF).data(),
       [](const nimbus::gx::DecodedGXState& st) { return st.tevRegs[0][0] == -1.0f / 255.0f; }},
      {"konstant red 1.0", GxStream().bp(0xE08000FF).data(), [](const nimbus::gx::DecodedGXState& st) { return st.konstColors[0][0] == 1.0f; }},
      {"compare combiner: bias 3, scale 2, subtract", GxStream().bp(0xC0270000).data(),
       [](const nimbus::gx::DecodedGXState& st) {
         // Bias 3 marks a comparison, so the scale and subtract bits choose the operation: 8 + 2 *
         // 2 + 1 = 13. Bias and scale then read as 0, having no meaning of their own here.
         const auto& t = st.tevStages[0];
         return t.colorOp == 13 && t.colorBias == 0 && t.colorScale == 0;
       }},
      {"alpha combiner inputs and swaps", GxStream().bp(0xC300E49D).data(),
       [](const nimbus::gx::DecodedGXState& st) {
         // 0xE49D from the low end: two bits of rasSwap (1), two of texSwap (3), then three bits
         // each for D (1), C (1), B (1) and A (7).
         const auto& t = st.tevStages[1];
         return t.rasSwap == 1 && t.texSwap == 3 && t.alphaD == 1 && t.alphaC == 1 && t.alphaB == 1 && t.alphaA == 7;
       }},
      {"fog B from mantissa 0x400000 and exponent 1", GxStream().bp(0xF0000001).bp(0xEF400000).data(),
       [](const nimbus::gx::DecodedGXState& st) { return st.fogParamB == static_cast<float>(4194304 / 8388638.0); }},
      {"TEV order with a disabled map", GxStream().bp(0x2800030A).data(),
       [](const nimbus::gx::DecodedGXState& st) {
         // 0x30A has 2 in its map field, but enable bit 6 is clear, so the map reads as 255. Bits
         // 3-5 give coordinate 1 and bits 7-9 give channel code 6.
         const auto& t = st.tevStages[0];
         return t.texMap == 255 && t.texCoord == 1 && t.channel == 8;  // code 6: normalised bump alpha
       }},
      {"konstant selections and a swap table", GxStream().bp(0xF7F84065).data(),
       [](const nimbus::gx::DecodedGXState& st) {
         // 0xF7 serves stages 2 and 3. Bits 0-1 and 2-3 are the last two swap entries, bits 4-8
         // give 6 for stage 2's colour and bits 19-23 give 31 for stage 3's alpha.
         return st.swapTables[0][2] == 1 && st.swapTables[0][3] == 1 && st.tevStages[2].konstColorSel == 6 &&
                st.tevStages[3].konstAlphaSel == 31;
       }},
      {"destination alpha off is -1", GxStream().bp(0x42000080).data(), [](const nimbus::gx::DecodedGXState& st) { return st.dstAlpha == -1; }},
      {"pixel format 4 with subtype 2", GxStream().bp(0x42000400).bp(0x43000004).data(),
       [](const nimbus::gx::DecodedGXState& st) { return st.pixelFormat == 6; }},
      {"channel control: specular attenuation, lights 0 and 5", GxStream().xf(0x100F, {0x00001006}).data(),
       [](const nimbus::gx::DecodedGXState& st) {
         // 0x1006 has bits 1, 2 and 12 set. Bit 1 enables lighting; lights 0-3 start at bit 2 and
         // lights 4-7 at bit 11, so the mask is 0x01 | 0x20 = 0x21.
         return st.channels[1].attenuationFunction == 0 && st.channels[1].lightingEnabled == 1 &&
                st.channelColors[1].lightMask == 0x21;
       }},
      {"bump generator", GxStream().xf(0x1042, {0x00018290}).data(),
       [](const nimbus::gx::DecodedGXState& st) { return st.texGens[2].type == 5 && st.texGens[2].source == 4; }},
      {"clear colour and depth", GxStream().bp(0x4F00FF40).bp(0x50002010).bp(0x51123456).data(),
       [](const nimbus::gx::DecodedGXState& st) {
         return st.clearColor[0] == 64 / 255.0f && st.clearColor[1] == 32 / 255.0f &&
                st.clearColor[2] == 16 / 255.0f && st.clearColor[3] == 1.0f && st.clearDepth == 0x123456;
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from a reset state, so a value left by an earlier row can't satisfy a later
    // check.
    gxtest::reset_decoded_state();
    apply(GxStream().bytes(c.stream));
    EXPECT_TRUE(c.check(s)) << c.name;
  }
  gxtest::reset_decoded_state();
  apply(GxStream().bp(0x43000006));
  EXPECT_EQ(s.pixelFormat, 0u);
  EXPECT_TRUE(gxtest::logged("command_processor: unsupported PE pixel format 6"));
}

TEST_F(DecodedStateTest, TransformMemoryWordsGoByTheirOwnAddress) {
  auto& s = decoded_state();
  std::vector<uint32_t> words(24);
  // Word k holds k + 1, so an expected value names the word that landed there.
  for (uint32_t k = 0; k < words.size(); ++k) words[k] = nimbus::gx::float_to_bits(static_cast<float>(k + 1));
  // Two position matrices in one write, a write starting mid-matrix, normal matrices by nine, a
  // write across the end of the texture matrices, and words nothing models.
  apply(GxStream()
            .xf(0x000, words)
            .xf(0x40A, {words.begin(), words.begin() + 12})
            .xf(0x0EC, {words.begin(), words.begin() + 8})
            .xf(0x3FE, {words.begin(), words.begin() + 4}));
  EXPECT_EQ(s.matrices[0].pos[2][3], 12.0f);
  EXPECT_EQ(s.matrices[1].pos[0][0], 13.0f);
  EXPECT_EQ(s.matrices[1].pos[2][3], 24.0f);
  EXPECT_EQ(s.matrices[1].nrm[0][1], 1.0f) << "0x40A is slot 1, row 0, column 1";
  // Normal matrices take nine words from 0x400. Word 7 lands at 0x411, offset 17 = 9 + 8, the last
  // element of slot 1; word 8 begins slot 2.
  EXPECT_EQ(s.matrices[1].nrm[2][2], 8.0f);
  EXPECT_EQ(s.matrices[2].nrm[0][0], 9.0f) << "the write runs on into slot 2";
  // Texture matrices take twelve words from 0x078: 0x0EC is offset 116 = 9 * 12 + 8. Only four of
  // the eight words fit before 0x0F0.
  EXPECT_EQ(s.texMatrices[9][2][0], 1.0f) << "0x0EC is texture matrix 9, element 8";
  EXPECT_EQ(s.texMatrices[9][2][3], 4.0f) << "words from 0x0F0 on are dropped";
  EXPECT_EQ(s.matrices[0].nrm[0][0], 3.0f) << "0x400 and 0x401 from the write at 0x3FE";

  // A light write of three words at 0x60A sets only light 0's position.
  s.lights[0] = {};
  apply(GxStream().xf(0x60A, {words[0], words[1], words[2]}));
  EXPECT_EQ(s.lights[0].position[2], 3.0f);
  EXPECT_EQ(s.lights[0].direction[0], 0.0f);
  EXPECT_EQ(s.lights[0].color[0], 0.0f);
  // Equal words change nothing.
  s.dirty = 0;
  apply(GxStream().xf(0x000, words));
  EXPECT_EQ(s.dirty, 0);
}

// An XF matrix-index write sets the position matrix and the first four texgens' matrices; only a
// changed texgen matrix marks the pipeline, while every write marks the draw.
TEST_F(DecodedStateTest, MatrixIndexWritesSetTheTexgenMatricesAndMarkThePipelineOnlyWhenOneChanges) {
  auto& s = decoded_state();
  const auto word = [](uint32_t position, std::array<uint32_t, 4> texgens) {
    uint32_t v = position;
    // Five six-bit fields, with the position index lowest. Values must stay below 64 or they spill
    // into the next field.
    for (uint32_t g = 0; g < 4; ++g) v |= texgens[g] << (6 + 6 * g);
    return v;
  };
  struct Case {
    const char* name;
    uint32_t position;
    std::array<uint32_t, 4> texgens;
    uint8_t dirty;
  };
  // The rows run in order without a reset, and each is judged against the state the one before it
  // left. Reordering them changes which texgen matrices count as changed.
  const Case cases[] = {
      {"four new texgen matrices", 3, {30, 33, 36, 39}, nimbus::gx::kDirtyDraw | nimbus::gx::kDirtyPipeline},
      {"only the position matrix moves", 6, {30, 33, 36, 39}, nimbus::gx::kDirtyDraw},
      {"only the last texgen's moves", 6, {30, 33, 36, 60}, nimbus::gx::kDirtyDraw | nimbus::gx::kDirtyPipeline},
      {"only the first texgen's moves", 6, {27, 33, 36, 60}, nimbus::gx::kDirtyDraw | nimbus::gx::kDirtyPipeline},
  };
  for (const Case& c : cases) {
    s.dirty = 0;
    apply(GxStream().xf(0x1018, {word(c.position, c.texgens)}));
    EXPECT_EQ(s.dirty, c.dirty) << c.name;
    // The index counts matrix rows, three to a matrix: 3 is slot 1 and 6 is slot 2.
    EXPECT_EQ(s.currentMatrix, c.position / 3) << c.name;
    for (uint32_t g = 0; g < 4; ++g) EXPECT_EQ(s.texGens[g].matrix, c.texgens[g]) << c.name << ", texgen " << g;
  }
}

TEST_F(DecodedStateTest, ProjectionGroupAppliesWhenItChangesOrAfterADirectLoad) {
  auto& s = decoded_state();
  // Six floats (1, 2, 1, 3, -1, 0) and the type, 1 for orthographic. With that type the second and
  // fourth floats go to the last column of rows 0 and 1.
  const std::vector<uint32_t> ortho = {0x3F800000, 0x40000000, 0x3F800000, 0x40400000, 0xBF800000, 0, 1};
  apply(GxStream().xf(0x1020, ortho));
  EXPECT_EQ(s.projection[0][3], 2.0f);
  EXPECT_EQ(s.projection[1][3], 3.0f);
  EXPECT_EQ(s.projection[3][3], 1.0f);
  EXPECT_EQ(s.projectionType, 1u);
  s.dirty = 0;
  apply(GxStream().xf(0x1020, ortho));
  EXPECT_EQ(s.dirty, 0) << "same seven words";
  GxStream direct;
  direct.subcommand(0x0003);
  // The payload is all zeros, so the 2.0 expected at the end can only come from the registers
  // being applied again.
  for (int i = 0; i < 16; ++i) direct.u32(0);
  apply(direct);
  // Drops whatever the direct load marked, leaving just the effect of the repeated group.
  s.dirty = 0;
  apply(GxStream().xf(0x1020, ortho));
  EXPECT_EQ(s.dirty, nimbus::gx::kDirtyUniforms) << "the direct load made the registers unknown";
  EXPECT_EQ(s.projection[0][3], 2.0f);
}

TEST_F(DecodedStateTest, ALoneWordOfTheViewportOrProjectionGroupChangesNothing) {
  auto& s = decoded_state();
  const std::vector<uint32_t> ortho = {0x3F800000, 0x40000000, 0x3F800000, 0x40400000, 0xBF800000, 0, 1};
  apply(GxStream().xf(0x1020, ortho));
  const size_t viewports = recorder().viewports.size();
  s.dirty = 0;
  // Sends 4.0 to the first projection word, 0 to the type and 320.0 to one viewport word, each in
  // a write of its own.
  apply(GxStream().xf(0x1020, {0x40800000}).xf(0x1026, {0}).xf(0x101A, {0x43A00000}));
  EXPECT_EQ(s.dirty, 0);
  EXPECT_EQ(s.projection[0][0], 1.0f);
  EXPECT_EQ(recorder().viewports.size(), viewports);
  // Had the lone 4.0 or type 0 been stored, these seven words would differ from the registers and
  // mark the state dirty.
  apply(GxStream().xf(0x1020, ortho));
  EXPECT_EQ(s.dirty, 0) << "the group's registers still hold the seven words";
}

TEST_F(DecodedStateTest, WriteMaskKeepsTheOtherBitsOfTheNextWriteOnly) {
  auto& s = decoded_state();
  apply(GxStream().bp(0x22123456).bp(0xFE0000FF).bp(0x22ABCDEF));
  // The mask 0x0000FF lets only the low byte through: 0x123456 keeps 0x1234 and takes 0xEF. The
  // top byte of the stored word is still the register number.
  EXPECT_EQ(s.bpRegs[0x22], 0x221234EFu);
  apply(GxStream().bp(0x22ABCDEF));
  EXPECT_EQ(s.bpRegs[0x22], 0x22ABCDEFu) << "the mask applied once";
}

TEST_F(DecodedStateTest, CopyExecuteCopiesUnlessItTargetsTheDisplay) {
  // The address is sent once and serves both texture copies. Bit 14 of 0x52 selects the display,
  // which logs and records no event; bit 11 asks for the clear.
  apply(GxStream().subcommand(0x37).u64(0x8000).bp(0x52004000).bp(0x52000800).bp(0x52000000));
  EXPECT_EQ(recorder().events, (std::vector<std::string>{"copy to 0x8000 and clear", "copy to 0x8000"}));
  EXPECT_TRUE(gxtest::logged("STUB: display copy is not implemented"));
}

}  // namespace
