// The actor framework's GX helpers: the default state (a golden command stream, and its decoded
// result from a disturbed state), raw material commands, and a display-list recorder that grows.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Strategic/gxstate/GXDefaults.h"
#include "Strategic/gxstate/MatPacketGX.h"
#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "tests/nimbus/gx/gx_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kvr::fixtures::command_lines;
using kvr::fixtures::GxStream;

// Starts GX for each test and throws away the bytes that start-up produces, so a test that calls
// take_written sees just the commands it caused itself.
class GxStateTest : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushPendingState();
    GXFlushAndWait();
    // The result is dropped on purpose. Start-up's commands have to be flushed and waited for
    // first, or some could still turn up in the first stream a test takes.
    gxtest::take_written();
  }
};

// The texture-load subcommand carries a host address and an object id that differ per run.
std::vector<std::string> stableLines(const Bytes& stream) {
  std::vector<std::string> lines = command_lines(stream);
  for (std::string& l : lines) {
    // A line spends three characters on each byte and has no space after the last, so 37 bytes
    // make 37 * 3 - 1 = 110 characters. Shorter lines are skipped, which keeps the replacement at
    // byte 36 (characters 108 and 109) inside the string.
    if (l.rfind("50 00 30 ", 0) != 0 || l.size() < 37 * 3 - 1) continue;
    for (size_t byte : {4, 5, 6, 7, 8, 9, 10, 11, 29, 30, 31, 32, 33, 34, 35, 36}) l.replace(byte * 3, 2, "..");
  }
  return lines;
}

// A file that cannot be opened gives an empty string rather than an error, so the caller has to
// check that it got something.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Builds the expected stream from whole BP words. Each word's top byte is the register and its low
// 24 bits are the value, so 0xF2112233 puts 0x112233 into register 0xF2.
Bytes bpWords(std::initializer_list<std::uint32_t> words) {
  GxStream s;
  for (const std::uint32_t w : words) s.bp(w);
  return s.data();
}

TEST_F(GxStateTest, ResetStreamMatchesTheGoldenFile) {
  const std::string path = std::string(KVR_STRATEGIC_GOLDEN_DIR) + "/gx_defaults.hex";
  resetGXDefaults();
  GXFlushPendingState();
  const auto lines = stableLines(gxtest::take_written());
  // With the variable set, the run writes the golden file and returns before any comparison, so a
  // pass in this mode says nothing about the stream.
  if (std::getenv("KVR_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(path);
    out << "# The command stream of resetGXDefaults after start-up, pending state flushed, one command\n"
           "# per line (BP 61, CP 08, XF 10, subcommand 50). Cross-checked by ResetRestoresTheBaseline.\n";
    for (const auto& l : lines) out << l << "\n";
    return;
  }
  std::string text = readFile(path);
  // The masked bytes are stored as "..", which is not hex. They become 00 so that the text can be
  // parsed, and stableLines then masks the same positions again, so both sides carry dots there.
  for (size_t at = text.find(".."); at != std::string::npos; at = text.find("..", at)) text.replace(at, 2, "00");
  const auto expected = stableLines(kvr::fixtures::parse_command_lines(text));
  ASSERT_FALSE(expected.empty()) << path;
  // Runs to the longer of the two lists, so a missing or an extra command at the end also fails,
  // shown as "(nothing)".
  for (size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
    ASSERT_EQ(i < lines.size() ? lines[i] : "(nothing)", i < expected.size() ? expected[i] : "(nothing)")
        << "command " << i << " (KVR_UPDATE_GOLDEN=1 rewrites the golden file)";
  }
}

// Every piece of state the reset names, read back from the decoder after a stream that first set
// something else everywhere.
TEST_F(GxStateTest, ResetRestoresTheBaselineFromADisturbedState) {
  // An 8 x 8 RGBA8 image takes 8 * 8 * 4 bytes. Size, format and wrap mode all differ from the 4 x
  // 4 IA8 texture expected after the reset, so a map that was not reloaded shows up.
  alignas(32) static std::uint8_t texels[8 * 8 * 4] = {};
  GXTextureObject other{};
  GXSetupTexObj(&other, texels, 8, 8, GX_TF_RGBA8, 1, 1, false);
  for (std::uint32_t m = 0; m < 8; ++m) GXUploadTexObj(&other, m);
  GXSetTevStageCount(5);
  GXSetTexGenCount(4);
  GXSetColorChannelCount(2);
  GXSetIndStageCount(2);
  GXSetFaceCulling(1);
  GXSetLineThickness(20, 3);
  // All sixteen stages are disturbed although the stage count above is 5, because the reset is
  // expected to rewrite the inactive ones too.
  for (std::uint32_t s = 0; s < 16; ++s) {
    GXSetTevStageSources(s, 1, 2, 0);
    GXSelectTevKonstColor(s, 0x0C);
    GXSelectTevKonstAlpha(s, 0x1C);
    GXSelectTevSwap(s, 1, 2);
  }
  GXSetTevSwapTableEntry(0, 3, 2, 1, 0);
  GXSetTevSwapTableEntry(3, 0, 1, 2, 3);
  GXSetAlphaTest(2, 128, 1, 4, 64);
  GXSetBlendState(1, 2, 3, 5);
  GXSetFogParams(2, 10.0f, 100.0f, 1.0f, 1000.0f, GXColor{1, 2, 3, 4});
  GXSetDepthTest(false, 7, false);
  GXSetDestAlphaConst(true, 99);
  GXConfigureColorChannel(4, true, 1, 0, 0x0F, 2, 1);
  GXSetChannelAmbient(4, GXColor{9, 9, 9, 9});
  GXSetChannelMaterial(5, GXColor{1, 1, 1, 1});
  for (std::uint32_t c = 0; c < 8; ++c) GXConfigureTexCoordGen(c, 0, 0, 30, true, 64);
  GXDefineVtxAttrFormat(3, GX_VA_POS, GX_POS_XY, GX_S16, 7);
  GXDefineVtxAttrFormat(7, GX_VA_TEX5, GX_TEX_S, GX_U8, 3);
  GXFlushPendingState();
  // Clearing the decoder first means that what it holds afterwards comes from the disturbing
  // stream and not from an earlier test.
  gxtest::reset_decoded_state();
  run(gxtest::take_written());

  resetGXDefaults();
  GXFlushPendingState();
  // The decoder is not cleared between the two streams. Anything resetGXDefaults fails to write
  // therefore keeps its disturbed value and fails a check below.
  run(gxtest::take_written());
  const nimbus::gx::DecodedGXState& s = nimbus::gx::decoded_state();

  EXPECT_EQ(s.colorChannelCount, 0);
  EXPECT_EQ(s.texGenCount, 1);
  EXPECT_EQ(s.tevStageCount, 1);
  EXPECT_EQ(s.indStageCount, 0);
  EXPECT_EQ(s.lineWidth, 6);
  EXPECT_EQ(s.pointSize, 6);
  for (std::uint32_t st = 0; st < 16; ++st) {
    SCOPED_TRACE("stage " + std::to_string(st));
    const auto& t = s.tevStages[st];
    // Stages past the eighth have no map and no channel (their coordinate field is unused).
    if (st < 8) { EXPECT_EQ(t.texCoord, st); }
    EXPECT_EQ(t.texMap, st < 8 ? st : 255u);
    // Channel none reaches the rasteriser as its zero colour, which the decoder names 6.
    EXPECT_EQ(t.channel, st < 8 ? 4u : 6u);
    EXPECT_EQ(t.konstColorSel, 6u);
    EXPECT_EQ(t.konstAlphaSel, 0u);
    EXPECT_EQ(t.rasSwap, 0u);
    EXPECT_EQ(t.texSwap, 0u);
    // Replace: the texture colour and alpha straight through (inputs d = texture colour 8 and
    // texture alpha 4, the rest zero).
    EXPECT_EQ(t.colorD, 8u);
    EXPECT_EQ(t.alphaD, 4u);
  }
  // Table 0 passes the channels straight through. Tables 1 to 3 spread red, green and blue in turn
  // over the three colour channels and keep alpha.
  const std::uint32_t swaps[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
  for (int t = 0; t < 4; ++t) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s.swapTables[t][c], swaps[t][c]) << "table " << t << " entry " << c;
  }
  // Both comparisons are 7 (always), so the alpha test passes every pixel whatever the reference
  // values are.
  EXPECT_EQ(s.alphaComp0, 7u);
  EXPECT_EQ(s.alphaRef0, 0u);
  EXPECT_EQ(s.alphaOp, 0u);
  EXPECT_EQ(s.alphaComp1, 7u);
  EXPECT_EQ(s.alphaRef1, 0u);
  EXPECT_EQ(s.blendMode, 0u);
  EXPECT_EQ(s.blendSrcFactor, 4u);
  EXPECT_EQ(s.blendDstFactor, 5u);
  EXPECT_EQ(s.fogType, 0u);
  EXPECT_EQ(s.fogRangeEnabled, 0);
  EXPECT_EQ(s.depthTestEnabled, 1);
  EXPECT_EQ(s.depthUpdateEnabled, 1);
  EXPECT_EQ(s.depthFunc, 3u);
  EXPECT_EQ(s.depthBeforeTex, 1);
  EXPECT_EQ(s.colorUpdateEnabled, 1);
  EXPECT_EQ(s.alphaUpdateEnabled, 1);
  for (int ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE("channel " + std::to_string(ch));
    EXPECT_EQ(s.channels[ch].lightingEnabled, 0);
    EXPECT_EQ(s.channels[ch].materialSource, 1u);
    EXPECT_EQ(s.channels[ch].ambientSource, 0u);
    EXPECT_EQ(s.channels[ch].attenuationFunction, 2u);
    EXPECT_EQ(s.channelColors[ch].lightMask, 0u);
  }
  // These two checks cover the colours the disturbing stream changed: the ambient of the first
  // channel pair was set to 9s and the material of the second to 1s.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.channelColors[0].ambient[c], 0.0f);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.channelColors[1].material[c], 1.0f);
  for (std::uint32_t c = 0; c < 8; ++c) {
    SCOPED_TRACE("coordinate " + std::to_string(c));
    EXPECT_EQ(s.texGens[c].type, 1u);
    // Each coordinate reads its own texture attribute, counted from source 4: coordinate 3 expects
    // source 7. Matrix 60 and post matrix 125 are the identity ones, replacing the 30 and 64 set
    // above.
    EXPECT_EQ(s.texGens[c].source, 4 + c);
    EXPECT_EQ(s.texGens[c].matrix, 60u);
    EXPECT_EQ(s.texGens[c].postMatrix, 125u);
    EXPECT_EQ(s.texGens[c].normalize, 0);
  }
  for (std::uint32_t m = 0; m < 8; ++m) {
    SCOPED_TRACE("map " + std::to_string(m));
    EXPECT_EQ(GXQueryTexObjWidth(&s.textureMaps[m]), 4u);
    EXPECT_EQ(GXQueryTexObjHeight(&s.textureMaps[m]), 4u);
    EXPECT_EQ(GXQueryTexObjFmt(&s.textureMaps[m]), static_cast<std::uint32_t>(GX_TF_IA8));
    EXPECT_EQ(GXQueryTexObjWrapS(&s.textureMaps[m]), 0u);
    EXPECT_EQ(GXQueryTexObjMipMap(&s.textureMaps[m]), false);
    const auto* data = static_cast<const std::uint8_t*>(GXQueryTexObjData(&s.textureMaps[m]));
    ASSERT_NE(data, nullptr);
    // 4 x 4 texels of two bytes each make 32 bytes, so this compares the whole image.
    EXPECT_EQ(Bytes(data, data + 32), Bytes(32, 0));
  }
  // Only formats 3 and 7 were disturbed, in position and texture coordinate 5 respectively. The
  // loop still expects the same layout in all eight.
  for (std::uint32_t f = 0; f < 8; ++f) {
    SCOPED_TRACE("format " + std::to_string(f));
    EXPECT_EQ(s.vertexFormats[f][GX_VA_POS].count, GX_POS_XYZ);
    EXPECT_EQ(s.vertexFormats[f][GX_VA_POS].type, GX_F32);
    EXPECT_EQ(s.vertexFormats[f][GX_VA_POS].fraction, 0);
    EXPECT_EQ(s.vertexFormats[f][GX_VA_CLR1].type, GX_RGBA8);
    EXPECT_EQ(s.vertexFormats[f][GX_VA_TEX5].count, GX_TEX_ST);
    EXPECT_EQ(s.vertexFormats[f][GX_VA_TEX5].type, GX_F32);
  }
  EXPECT_EQ(s.vertexDesc[GX_VA_POS], GX_DIRECT);
  EXPECT_EQ(s.vertexDesc[GX_VA_TEX0], GX_NONE);
}

// One call of writeFog: its arguments and the exact BP commands it must produce.
struct FogCase {
  const char* name;
  std::uint32_t type;
  float start, end, nearZ, farZ;
  Bytes expected;
};

TEST_F(GxStateTest, FogAndColourRegisterEncodings) {
  // The alpha 0x44 appears in none of the expected words, since fog register 0xF2 takes red, green
  // and blue only.
  const GXColor fogColour{0x11, 0x22, 0x33, 0x44};
  // A and C are stored as the top 20 bits of a float: 0.1 is 0x3DCCCCCD, which leaves 0x3DCCC. The
  // word for C also carries the fog type from bit 21 up.
  const FogCase cases[] = {
      // Equal start and end: A 0, B 0.5 as 0.5 x 8388638, shift 1, C 0.
      {"start equals end", 2, 50.0f, 50.0f, 1.0f, 1000.0f,
       bpWords({0xEE000000, 0xEF40000F, 0xF0000001, 0xF1000000 | 2u << 21, 0xF2112233})},
      {"equal planes", 4, 10.0f, 90.0f, 5.0f, 5.0f,
       bpWords({0xEE000000, 0xEF40000F, 0xF0000001, 0xF1000000 | 4u << 21, 0xF2112233})},
      // B = 1010 / 1000 halves once to 0.505 (shift 2); A = 10 x 1010 / (1000 x 1000) / 4;
      // C = 100 / 1000.
      {"perspective", 2, 100.0f, 1100.0f, 10.0f, 1010.0f,
       bpWords({0xEE03B257, 0xEF40A3E6, 0xF0000002, 0xF1000000 | 2u << 21 | 0x3DCCC, 0xF2112233})},
  };
  for (const FogCase& c : cases) {
    writeFog(c.type, c.start, c.end, c.nearZ, c.farZ, fogColour);
    EXPECT_EQ(command_lines(gxtest::take_written()), command_lines(c.expected)) << c.name;
  }

  Z3DFogParams fog{};
  fog.mType = 2;
  fog.mStartZ = fog.mEndZ = 50.0f;
  fog.mNearZ = 1.0f;
  fog.mFarZ = 1000.0f;
  fog.mColor = fogColour;
  fog.mCenter = 10;
  // Ten different values, so that a swapped or repeated entry shows in the packed words.
  for (std::uint16_t i = 0; i < 10; ++i) fog.mAdjTable[i] = static_cast<std::uint16_t>(0x100 + i);
  const Bytes plainFog = bpWords({0xEE000000, 0xEF40000F, 0xF0000001, 0xF1000000 | 2u << 21, 0xF2112233});
  fog.mAdjEnable = 0;
  writeFogWithRange(fog);
  Bytes expected = plainFog;
  const Bytes rangeOff = bpWords({0xE8000000 | (10 + 342)});
  expected.insert(expected.end(), rangeOff.begin(), rangeOff.end());
  EXPECT_EQ(command_lines(gxtest::take_written()), command_lines(expected)) << "range off still writes its register";
  fog.mAdjEnable = 1;
  writeFogWithRange(fog);
  expected = plainFog;
  // Each table word holds two 12-bit entries with the later one on top: 0x100 and 0x101 become
  // 0xE9101100. Register 0xE8 comes last, with the centre plus 342 and the enable bit 10.
  const Bytes rangeOn = bpWords({0xE9101100, 0xEA103102, 0xEB105104, 0xEC107106, 0xED109108,
                                 0xE8000000 | (10 + 342) | 1u << 10});
  expected.insert(expected.end(), rangeOn.begin(), rangeOn.end());
  EXPECT_EQ(command_lines(gxtest::take_written()), command_lines(expected)) << "range on";

  // Signed TEV colour in 11-bit fields, the second word three times.
  writeTevColorS10(1, GXColorS10{-5, 300, 1023, 255});
  EXPECT_EQ(command_lines(gxtest::take_written()),
            command_lines(bpWords({0xE20FF7FB, 0xE312C3FF, 0xE312C3FF, 0xE312C3FF})));
  // Konst colour in 8-bit fields with bit 23 set, each word once.
  writeKonstColor(2, GXColor{0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(command_lines(gxtest::take_written()), command_lines(bpWords({0xE4878012, 0xE5834056})));
  writeMatColor(3, GXColor{0xA1, 0xB2, 0xC3, 0xD4});
  // An XF command: opcode 0x10, a length field of 0 for a single word, address 0x100D, then all
  // four colour bytes, alpha included.
  EXPECT_EQ(gxtest::take_written(), (Bytes{0x10, 0x00, 0x00, 0x10, 0x0D, 0xA1, 0xB2, 0xC3, 0xD4}));
}

// Writes `count` BP commands into whatever list is current.
class BpRecorder : public TDisplayListRecorder {
 public:
  std::uint32_t count = 0;
  int runs = 0;

 protected:
  // One call of record may run this several times, so it must write the same commands on every
  // run. The index in the low bits makes each command distinct, which exposes lost or reordered
  // ones.
  void writeCommands() override {
    ++runs;
    for (std::uint32_t i = 0; i < count; ++i) GDWriteBPCommand(0x45000000 | i);
  }
};

TEST(DisplayListRecorder, GrowsUntilTheListFitsAndRestoresTheCurrentList) {
  alignas(32) static std::uint8_t outerBuffer[64];
  GDListObject outer{};
  GDInitListObject(&outer, outerBuffer, sizeof outerBuffer);
  GDListObject* const before = GDCurrentList;
  GDCurrentList = &outer;

  BpRecorder r;
  r.count = 20;  // 100 bytes: 32 -> 64 -> 128
  // The requested 20 bytes are rounded up to 32, too small for the 100 bytes written, so the first
  // recording has to grow the buffer.
  r.create(20);
  EXPECT_EQ(r.bufferSize(), 32u);
  EXPECT_FALSE(r.isRecorded());
  r.record();
  EXPECT_EQ(r.runs, 3);
  EXPECT_EQ(r.bufferSize(), 128u);
  EXPECT_EQ(r.listSize(), 128u);
  EXPECT_TRUE(r.isRecorded());
  Bytes expected;
  for (std::uint32_t i = 0; i < 20; ++i) {
    const Bytes one = bpWords({0x45000000 | i});
    expected.insert(expected.end(), one.begin(), one.end());
  }
  // The 20 commands fill 100 bytes, and the list is padded with zeros to the next multiple of 32,
  // here 128.
  expected.resize(128, 0);
  EXPECT_EQ(Bytes(r.buffer(), r.buffer() + 128), expected);
  EXPECT_EQ(GDCurrentList, &outer) << "the list current before is current again";
  EXPECT_EQ(outer.cursor, outer.start) << "nothing went into the outer list";

  // A list that fits records once, in the same buffer.
  r.count = 3;
  r.runs = 0;
  r.record();
  EXPECT_EQ(r.runs, 1);
  // Three commands take 15 bytes, padded to 32. The list size follows the content while the buffer
  // keeps its 128 bytes.
  EXPECT_EQ(r.listSize(), 32u);

  // After the buffer is gone the next recording starts from a new one of the last size.
  r.releaseBuffer();
  EXPECT_FALSE(r.isRecorded());
  EXPECT_EQ(r.buffer(), nullptr);
  r.record();
  EXPECT_TRUE(r.isRecorded());
  EXPECT_EQ(r.bufferSize(), 128u);
  // The global must not keep pointing at the local outer list. The checks above are EXPECTs, which
  // do not return early; a failing ASSERT would skip this line.
  GDCurrentList = before;
}

}  // namespace
