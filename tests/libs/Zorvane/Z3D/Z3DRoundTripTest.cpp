// Every writer of the 3D library through the GX path's own decoder: what the decoded state holds
// afterwards is the state the writer was asked to set.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DMatValues.h"
#include "Z3D/Z3DPort.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTexture.h"
#include "Zcore/ZCOArchivePri.h"
#include "Zcore/ZCOErrorText.h"
#include "nimbus/gx/fifo.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/font/texture_image.h"

namespace {

using nimbus::gx::DecodedGXState;
using z3dtest::Bytes;

class Z3DRoundTrip : public z3dtest::Z3DTest {};

// Eight-bit channels come back as fractions of 255. The colour checks use exact equality, so this
// has to be the same single-precision division the decoder makes; multiplying by a rounded 1/255
// could differ in the last bit.
float u8f(std::uint32_t v) { return static_cast<float>(v) / 255.0f; }

// Takes red from the top byte and alpha from the lowest: 0x11223344 must come back as 17/255,
// 34/255, 51/255 and 68/255.
void ExpectColor(const float* c, std::uint32_t rgba) {
  EXPECT_EQ(c[0], u8f(rgba >> 24));
  EXPECT_EQ(c[1], u8f((rgba >> 16) & 0xFF));
  EXPECT_EQ(c[2], u8f((rgba >> 8) & 0xFF));
  EXPECT_EQ(c[3], u8f(rgba & 0xFF));
}

// Rows from `rows` on must be zero, so a two-row matrix load is also checked for not spilling into
// the third row.
void ExpectRows(const float (&m)[3][4], const float (&expected)[3][4], int rows) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], r < rows ? expected[r][c] : 0.0f) << r << "," << c;
  }
}

// All twelve values differ, so a transposed or shifted load shows, and each is exact in binary,
// which lets the rows be compared without a tolerance.
const float kMatrix[3][4] = {{1.5f, -2, 3, 4}, {5, 6.25f, 7, 8}, {9, 10, -11, 12.5f}};
// Stands in two halves for a palette (offset 0) and a texture (offset 32). The checks compare
// addresses, not contents.
alignas(32) std::uint8_t gImage[64];

// One row of the table: `write` issues the library calls under test, and `check` looks at the
// state decoded from what they emitted.
struct Case {
  const char* name;
  std::function<void()> write;
  std::function<void(const DecodedGXState&)> check;
};

TEST_F(Z3DRoundTrip, EveryListWriterComesBackAsTheStateSet) {
  // These arrays are static because the captureless lambdas below name them; automatic arrays
  // would need a capture. The ten values are distinct and fit twelve bits, the last one filling
  // them, so swapped or truncated entries show.
  static const std::uint16_t kAdjust[10] = {0x101, 0x202, 0x303, 0x404, 0x505, 0x606, 0x707, 0x808, 0x909, 0xFFF};
  static const std::uint8_t kCoords[4] = {1, 2, 3, 4};
  static const std::uint8_t kMaps[4] = {5, 6, 7, 0};
  const Case cases[] = {
      {"material colours", [] {
         // Channel ids 4 and 5 are the combined colour-alpha channels 0 and 1, so they land in
         // colour entries 0 and 1.
         Z3DWriteMatColor(4, z3dtest::rgba(0x11223344));
         Z3DWriteMatColor(5, z3dtest::rgba(0x55667788));
       },
       [](const DecodedGXState& s) {
         ExpectColor(s.channelColors[0].material, 0x11223344);
         ExpectColor(s.channelColors[1].material, 0x55667788);
       }},
      {"ambient colour", [] { Z3DWriteAmbColor(5, z3dtest::rgba(0x0A0B0C0D)); },
       [](const DecodedGXState& s) { ExpectColor(s.channelColors[1].ambient, 0x0A0B0C0D); }},
      {"channel control of colour-alpha 0", [] { Z3DWriteChanCtrl(4, 1, 1, 0, 0x85, 2, 1); },
       [](const DecodedGXState& s) {
         // A combined channel id sets two controls: entry 0 is colour 0 and entry 2 is alpha 0,
         // with the colour 1 control between them. The light mask 0x85 has bits in both nibbles,
         // which the hardware register keeps in separate fields.
         for (int c : {0, 2}) {
           EXPECT_EQ(s.channels[c].lightingEnabled, 1) << c;
           EXPECT_EQ(s.channels[c].ambientSource, 1u) << c;
           EXPECT_EQ(s.channels[c].materialSource, 0u) << c;
           EXPECT_EQ(s.channels[c].diffuseFunction, 2u) << c;
           EXPECT_EQ(s.channels[c].attenuationFunction, 1u) << c;
           EXPECT_EQ(s.channelColors[c].lightMask, 0x85u) << c;
         }
       }},
      {"channel control without attenuation", [] { Z3DWriteChanCtrl(1, 0, 0, 1, 0, 1, 0); },
       [](const DecodedGXState& s) {
         EXPECT_EQ(s.channels[1].materialSource, 1u);
         // The call asks for diffuse function 1, but with attenuation 0 the writer has to drop it.
         // In the case above, attenuation 1 lets diffuse function 2 through.
         EXPECT_EQ(s.channels[1].diffuseFunction, 0u) << "no diffuse function without attenuation";
         EXPECT_EQ(s.channels[1].attenuationFunction, 0u);
       }},
      {"texture generators", [] {
         Z3DWriteTexCoordGen(3, 0, 1, 0, 125);
         Z3DWriteTexCoordGen(4, 10, 20, 1, 70);
         Z3DWriteTexCoordGen(5, 5, 13, 0, 125);
       },
       [](const DecodedGXState& s) {
         EXPECT_EQ(s.texGens[3].type, 0u);
         EXPECT_EQ(s.texGens[3].source, 1u);
         EXPECT_EQ(s.texGens[3].postMatrix, 125u);
         EXPECT_EQ(s.texGens[4].type, 10u);
         EXPECT_EQ(s.texGens[4].source, 20u);
         EXPECT_EQ(s.texGens[4].postMatrix, 70u);
         EXPECT_EQ(s.texGens[4].normalize, 1);
         EXPECT_EQ(s.texGens[5].type, 5u);
         // Source ids 12 and up name generated coordinates, so source 13 is decoded as coordinate
         // 1. Bump types keep that number in the emboss field instead of the ordinary source
         // field.
         EXPECT_EQ(s.texGens[5].embossSource, 1) << "bump from generated coordinate 1";
       }},
      {"texture matrices", [] {
         Z3DWriteTexMatrix(kMatrix, 33, 0);
         Z3DWriteTexMatrix(kMatrix, 36, 1);
         // Ids count matrix rows, three to a matrix. Texture matrices start at 30, so 33 and 36
         // are matrices 1 and 2; post matrices start at 64, so 67 is post matrix 1. The last
         // argument selects the two-row form for 36, yet the post matrix must still arrive with
         // three rows.
         Z3DWriteTexMatrix(kMatrix, 67, 1);
       },
       [](const DecodedGXState& s) {
         ExpectRows(s.texMatrices[1], kMatrix, 3);
         ExpectRows(s.texMatrices[2], kMatrix, 2);
         ExpectRows(s.postMatrices[1], kMatrix, 3);
       }},
      {"fog", [] { Z3DWriteFog(4, 10, 100, 1, 1000, z3dtest::rgba(0x204060FF)); },
       [](const DecodedGXState& s) {
         EXPECT_EQ(s.fogType, 4u);
         // With start 10, end 100, near 1 and far 1000, A is far * near / ((far - near) * (end -
         // start)), about 0.01112, B is far / (far - near), and C is start / (end - start). The
         // registers hold A and C with an 11-bit mantissa, hence their relative tolerance of a
         // thousandth; B is kept more finely.
         EXPECT_NEAR(s.fogParamA, 1000.0f / (90.0f * 999.0f), 1e-3f * 1000.0f / (90.0f * 999.0f));
         EXPECT_NEAR(s.fogParamB, 1000.0f / 999.0f, 1e-6f);
         EXPECT_NEAR(s.fogParamC, 10.0f / 90.0f, 1e-3f * 10.0f / 90.0f);
         EXPECT_EQ(s.fogRgba[0], u8f(0x20));
         EXPECT_EQ(s.fogRgba[2], u8f(0x60));
       }},
      {"fog range", [] { Z3DWriteFogRange(1, 200, kAdjust); },
       [](const DecodedGXState& s) {
         EXPECT_EQ(s.fogRangeEnabled, 1);
         EXPECT_EQ(s.fogRangeCenter, 200);
         for (int k = 0; k < 10; ++k) EXPECT_EQ(s.fogRangeTable[k], kAdjust[k]) << k;
       }},
      {"coordinate scale", [] { Z3DWriteTexCoordScale(2, 32, 1, 0, 16, 0, 1); },
       [](const DecodedGXState& s) {
         // Sizes are stored less one, so 32 and 16 read back as 31 and 15.
         EXPECT_EQ(s.texCoordScales[2].scaleS, 31);
         EXPECT_EQ(s.texCoordScales[2].rangeBiasS, 1);
         EXPECT_EQ(s.texCoordScales[2].cylWrapS, 0);
         EXPECT_EQ(s.texCoordScales[2].scaleT, 15);
         EXPECT_EQ(s.texCoordScales[2].cylWrapT, 1);
       }},
      {"image size, format and address", [] {
         Z3DWriteTexImage0(6, 128, 64, 1);
         Z3DWriteTexImage3(7, 0x80012340);
       },
       [](const DecodedGXState& s) {
         const std::uint32_t w = s.textureMaps[6].image0;
         // Width less one fills the low ten bits, height less one the next ten, and the format
         // starts at bit 20.
         EXPECT_EQ((w & 0x3FF) + 1, 128u);
         EXPECT_EQ(((w >> 10) & 0x3FF) + 1, 64u);
         EXPECT_EQ((w >> 20) & 0xF, 1u);
         // The register counts addresses in 32-byte units and has 24 bits for them: 0x80012340
         // becomes 0x400091A, and the mask leaves 0x91A.
         EXPECT_EQ(s.textureMaps[7].image3 & 0xFFFFFF, 0x80012340u >> 5 & 0xFFFFFF);
       }},
      {"palette register and palette load", [] {
         Z3DWriteTexTlut(2, 0xD0000, 1);
         Z3DWriteLoadTlut(0x80001000, 0xC8000, 1);
       },
       [](const DecodedGXState& s) {
         // Palette addresses count from 0x80000, the upper half of texture memory, in 512-byte
         // units. 0xD0000 gives 0x50000 >> 9 = 0x280, and format 1 at bit 10 makes it 0x680. In
         // the load below, bit 10 begins the size field instead.
         EXPECT_EQ(s.bpRegs[0x9A] & 0xFFFFFF, (0x50000u >> 9) | 1u << 10);
         EXPECT_EQ(s.bpRegs[0x64] & 0xFFFFFF, 0x80001000u >> 5 & 0xFFFFFF);
         EXPECT_EQ(s.bpRegs[0x65] & 0xFFFFFF, (0x48000u >> 9) | 1u << 10);
         // Register 0xFE masks the bits the next register write may change. A mask left set after
         // the palette load would cut into whatever is written next.
         EXPECT_EQ(s.bpRegs[0xFE], 0xFFFFFFu) << "no mask left over";
       }},
      {"konst and TEV colours", [] {
         Z3DWriteKonstColor(3, z3dtest::rgba(0x80FF0010));
         // TEV colour registers are signed 11-bit, so 1023 and -1024 are the two ends of their
         // range. They must come back sign-extended and not clamped to 0..255.
         Z3DWriteTevColor(2, {-5, 300, 1023, -1024});
       },
       [](const DecodedGXState& s) {
         ExpectColor(s.konstColors[3], 0x80FF0010);
         EXPECT_EQ(s.tevRegs[2][0], -5 / 255.0f);
         EXPECT_EQ(s.tevRegs[2][1], 300 / 255.0f);
         EXPECT_EQ(s.tevRegs[2][2], 1023 / 255.0f);
         EXPECT_EQ(s.tevRegs[2][3], -1024 / 255.0f);
       }},
      {"TEV order", [] { Z3DWriteTevOrder(5, 2, 4, 5, 0xFF, 0xFF, 6); },
       [](const DecodedGXState& s) {
         // One register holds the orders of an even stage and the odd one after it. Passing stage
         // 5 therefore writes stages 4 and 5, the first three values going to stage 4 and the last
         // three to stage 5.
         EXPECT_EQ(s.tevStages[4].texCoord, 2u);
         EXPECT_EQ(s.tevStages[4].texMap, 4u);
         EXPECT_EQ(s.tevStages[4].channel, 5u) << "colour-alpha 1";
         EXPECT_EQ(s.tevStages[5].texMap, 255u);
         EXPECT_EQ(s.tevStages[5].channel, 6u) << "the zero colour";
       }},
      {"TEV stage combiners and swap", [] {
         Z3DTevStage stage(3);
         stage.setFromInfo({0, 8, 9, 0xC, 0xF, 1, 2, 1, 0, 3, 4, 5, 6, 7, 9, 0, 0, 1, 2, 0});
         stage.setSwapMode(1, 2);
         stage.write();
       },
       [](const DecodedGXState& s) {
         const auto& t = s.tevStages[3];
         EXPECT_EQ((std::array<std::uint32_t, 4>{t.colorA, t.colorB, t.colorC, t.colorD}),
                   (std::array<std::uint32_t, 4>{8, 9, 0xC, 0xF}));
         EXPECT_EQ(t.colorOp, 1u);
         EXPECT_EQ(t.colorBias, 2u);
         EXPECT_EQ(t.colorScale, 1u);
         EXPECT_EQ(t.colorClamp, 0);
         EXPECT_EQ(t.colorOut, 3u);
         EXPECT_EQ((std::array<std::uint32_t, 4>{t.alphaA, t.alphaB, t.alphaC, t.alphaD}),
                   (std::array<std::uint32_t, 4>{4, 5, 6, 7}));
         // Comparison operations have no operation field wide enough for them: they are spread
         // over the operation, scale and bias bits. The decoder has to put 9 together again, and
         // the alpha bias and scale given are not checked.
         EXPECT_EQ(t.alphaOp, 9u) << "a comparison";
         EXPECT_EQ(t.alphaClamp, 1);
         EXPECT_EQ(t.alphaOut, 2u);
         EXPECT_EQ(t.rasSwap, 1u);
         EXPECT_EQ(t.texSwap, 2u);
       }},
      {"indirect TEV stage", [] { Z3DWriteIndTevStage(9, 2, 3, 5, 6, 4, 3, 1, 1, 2); },
       [](const DecodedGXState& s) {
         // Neighbouring arguments differ, apart from the two flags, so a field packed at the wrong
         // shift changes at least one of the values read here.
         const auto& t = s.tevStages[9];
         EXPECT_EQ(t.indStage, 2u);
         EXPECT_EQ(t.indFormat, 3u);
         EXPECT_EQ(t.indBias, 5u);
         EXPECT_EQ(t.indMatrix, 6u);
         EXPECT_EQ(t.indWrapS, 4u);
         EXPECT_EQ(t.indWrapT, 3u);
         EXPECT_EQ(t.indAddPrevious, 1);
         EXPECT_EQ(t.indLodPlain, 1);
         EXPECT_EQ(t.indAlphaSel, 2u);
       }},
      {"indirect matrix, scale and orders", [] {
         Z3DWriteIndMatrix(3, Z3DIndirectMatrix{{{0.25f, -0.5f, 0.125f}, {0.75f, 0, -1.0f}}, 4, {}}, 4);
         Z3DWriteIndScale(0, 1, 2, 3, 4);
         Z3DWriteIndOrder(2, kCoords, kMaps);
       },
       [](const DecodedGXState& s) {
         const auto& m = s.indMatrices[2];
         // The matrix is given as two rows of three but stored as three columns of two. Id 3 is
         // matrix 2 because id 0 means no matrix. The elements are multiples of 1/1024, the step
         // of the register, so they survive exactly.
         const float expected[6] = {0.25f, 0.75f, -0.5f, 0, 0.125f, -1.0f};  // column by column
         for (int k = 0; k < 6; ++k) EXPECT_EQ(m.m[k], expected[k]) << k;
         EXPECT_EQ(m.scaleExponent, 4);
         EXPECT_EQ(s.indStages[0].scaleS, 1u);
         EXPECT_EQ(s.indStages[0].scaleT, 2u);
         EXPECT_EQ(s.indStages[1].scaleS, 3u);
         EXPECT_EQ(s.indStages[1].scaleT, 4u);
         for (int k = 0; k < 4; ++k) {
           EXPECT_EQ(s.indStages[k].texCoord, kCoords[k]) << k;
           EXPECT_EQ(s.indStages[k].texMap, kMaps[k]) << k;
         }
         // All four orders are written, but the count of 2 limits this mask to the first two maps:
         // 1 << 5 | 1 << 6 = 0x60. Maps 7 and 0 must stay out of it.
         EXPECT_EQ(s.bpRegs[0x0F] & 0xFF, 0x60u) << "maps of the two counted orders";
       }},
      {"light", [] {
         // The hardware's light record puts colour and attenuation before position and direction,
         // unlike this initializer, so each group has its own values to reveal a group written to
         // the wrong place.
         const Z3DLightObj light = {{1, 2, 3}, {0, -1, 0}, z3dtest::rgba(0x10203040), {1, 0.5f, 0.25f}, {2, 3, 4}};
         light.load(5);
       },
       [](const DecodedGXState& s) {
         const auto& l = s.lights[5];
         EXPECT_EQ((std::array<float, 3>{l.position[0], l.position[1], l.position[2]}),
                   (std::array<float, 3>{1, 2, 3}));
         EXPECT_EQ((std::array<float, 3>{l.direction[0], l.direction[1], l.direction[2]}),
                   (std::array<float, 3>{0, -1, 0}));
         ExpectColor(l.color, 0x10203040);
         EXPECT_EQ((std::array<float, 3>{l.angleAtt[0], l.angleAtt[1], l.angleAtt[2]}),
                   (std::array<float, 3>{1, 0.5f, 0.25f}));
         EXPECT_EQ((std::array<float, 3>{l.distAtt[0], l.distAtt[1], l.distAtt[2]}), (std::array<float, 3>{2, 3, 4}));
       }},
      {"texture and palette subcommands", [] {
         Z3DWriteTlutHost(2, gImage, 1, 256);
         Z3DWriteTextureHost(3, gImage + 32, 32, 16, 14, true, 3);
       },
       [](const DecodedGXState& s) {
         // These commands carry host pointers whole, where the image address register above keeps
         // just 24 bits of a shifted address. Width, height and entry count likewise come back as
         // given, not less one.
         EXPECT_EQ(s.tluts[2].data, gImage);
         EXPECT_EQ(s.tluts[2].format, 1u);
         EXPECT_EQ(s.tluts[2].entryCount, 256);
         EXPECT_EQ(s.textureMaps[3].imageData, gImage + 32);
         EXPECT_EQ(s.textureMaps[3].width, 32u);
         EXPECT_EQ(s.textureMaps[3].height, 16u);
         EXPECT_EQ(s.textureMaps[3].format, 14u);
         EXPECT_EQ(s.textureMaps[3].tlutName, 3u);
         EXPECT_EQ(s.textureMaps[3].flags & 1, 1) << "mipmapped";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The writer runs inside record(), which collects the bytes it emits; decode() then turns them
    // into state. A failure names the case through the trace.
    c.check(z3dtest::decode(z3dtest::record(c.write)));
  }
}

TEST_F(Z3DRoundTrip, FifoWritersComeBackAsTheStateSet) {
  const std::uint8_t tex[8] = {30, 33, 36, 39, 42, 45, 48, 60};
  // Matrix ids count rows here too: position matrix id 6 decodes as matrix 2, while the texture
  // generators keep their ids as given. All eight differ, so a generator taking its neighbour's id
  // shows.
  Z3DWriteMatrixIndices(6, tex);
  // The flag has to be in place before the call below, which reads it to choose the layout of the
  // regions.
  gZ3DSys.mFlags = 0x80000000u;
  gZ3DSys.setupTextureCache(1);
  // These writers go straight to the FIFO and not into a list, so the bytes are taken from there,
  // both calls together, instead of through record().
  const auto written = nimbus::gx::fifo::written();
  const DecodedGXState& s = z3dtest::decode(Bytes(written.begin(), written.end()));
  EXPECT_EQ(s.currentMatrix, 2u);
  for (int g = 0; g < 8; ++g) EXPECT_EQ(s.texGens[g].matrix, tex[g]) << g;
  // Mode 1 with flag bit 31: the odd regions trade their halves.
  const std::uint32_t regions[4][2] = {{0, 0x80000}, {0xA0000, 0x20000}, {0x40000, 0xC0000}, {0xE0000, 0x60000}};
  for (std::uint32_t i = 0; i < 4; ++i) {
    // The size codes sit at bits 15 and 18, above the address in 32-byte units. Region 1 has
    // 0xA0000 >> 5 = 0x5000, giving 0x125000; the highest address, 0xE0000, gives 0x7000 and still
    // stays below bit 15.
    const std::uint32_t code = 4u << 15 | 4u << 18;
    EXPECT_EQ(s.bpRegs[Z3DTexImage1Id(i)] & 0xFFFFFF, regions[i][0] >> 5 | code) << i;
    EXPECT_EQ(s.bpRegs[Z3DTexImage2Id(i)] & 0xFFFFFF, regions[i][1] >> 5 | code) << i;
    // The library's own record of the regions has to agree with what it sent to the registers.
    EXPECT_EQ(gZ3DSys.mTexCacheRegions[i].mEvenAddress, regions[i][0]) << i;
    EXPECT_EQ(gZ3DSys.mTexCacheRegions[i].mOddAddress, regions[i][1]) << i;
  }
  EXPECT_EQ(gZ3DSys.mTexCacheRegionCount, 4u);
}

TEST_F(Z3DRoundTrip, TextureLoadComesBackAsTheHeadersState) {
  z3dtest::Bytes image = kvr::fixtures::texture_image({.format = 9,
                                                       .width = 16,
                                                       .height = 8,
                                                       .wrapS = 1,
                                                       .wrapT = 2,
                                                       .paletteFlag = 1,
                                                       .paletteFormat = 2,
                                                       .paletteCount = 17,
                                                       .mipmap = 1,
                                                       .edgeLod = 0,
                                                       .biasClamp = 1,
                                                       .maxAniso = 2,
                                                       .minFilter = 5,
                                                       .magFilter = 1,
                                                       .imageCount = 3,
                                                       .minLod = 8,
                                                       .maxLod = 20,
                                                       .lodBias = -50});
  ZCOErrorText error;
  // Converts the resource in place, so it must come before the header is read through the pointer
  // below. The same buffer has to outlive the decoded state, which points into it.
  ASSERT_TRUE(ZCOArcTables::swapLoadedResource("image.bti", image.data(), static_cast<std::uint32_t>(image.size()),
                                                &error));
  const auto* header = reinterpret_cast<const ZTLImageHeader*>(image.data());
  const Z3DTextureTable set(1, header);
  // Z3DLoadTexture finds its table through this pointer, so it is set before the call. The index
  // picks entry 0 of the table, and 6 is the texture map it is loaded into.
  gZ3DSys.mTextureSet = &set;
  const std::uint16_t index = 0;
  const DecodedGXState& s = z3dtest::decode(z3dtest::record([&] { Z3DLoadTexture(6, &index); }));
  const GXTextureObject& t = s.textureMaps[6];
  EXPECT_EQ(t.mode0 & 3, 1u) << "wrap s";
  EXPECT_EQ((t.mode0 >> 2) & 3, 2u) << "wrap t";
  EXPECT_EQ((t.mode0 >> 4) & 1, 1u) << "magnification linear";
  EXPECT_EQ((t.mode0 >> 5) & 7, 6u) << "minification filter 5 is code 6";
  // The register bit is the inverse of the header's field: edge LOD 0 sets it.
  EXPECT_EQ((t.mode0 >> 8) & 1, 1u) << "edge LOD off";
  // The header gives the bias in hundredths: -50 is -0.5, times 32 is -16, which is 0xF0 in
  // eight-bit two's complement.
  EXPECT_EQ((t.mode0 >> 9) & 0xFF, 0xF0u) << "bias -0.5 in 32nds";
  // Maximum anisotropy 2 at bit 19, and the bias clamp at bit 21 on the next check.
  EXPECT_EQ((t.mode0 >> 19) & 3, 2u);
  EXPECT_EQ((t.mode0 >> 21) & 1, 1u);
  // The header counts LOD in eighths and the register in sixteenths, so 8 becomes 16 and 20
  // becomes 40.
  EXPECT_EQ(t.mode1 & 0xFF, 16u) << "minimum LOD 1.0 in 16ths";
  EXPECT_EQ((t.mode1 >> 8) & 0xFF, 40u) << "maximum LOD 2.5";
  // The palette follows the 32-byte header, and its 17 two-byte entries put the image at offset
  // 66. Equal pointers also show that the image is used where it lies, without a copy.
  EXPECT_EQ(t.imageData, image.data() + 32 + 2 * 17);
  EXPECT_EQ(t.width, 16u);
  EXPECT_EQ(t.format, 9u);
  EXPECT_EQ(t.flags & 1, 1) << "mipmapped: three images";
  // The palette goes into the slot with the same number as the texture map.
  EXPECT_EQ(s.tluts[6].data, image.data() + 32);
  EXPECT_EQ(s.tluts[6].entryCount, 17);
  EXPECT_EQ(s.tluts[6].format, 2u);
  // The load also notes the size in this global table, by map number, apart from the state it
  // sends.
  EXPECT_EQ(gZ3DTexSizes[6].mWidth, 16);
  EXPECT_EQ(gZ3DTexSizes[6].mHeight, 8);
}

}  // namespace
