// Material blocks: copies between kinds, the commands each kind records, stage descriptions and the
// clamped counts.
#include <array>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DIndirectBlock.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DSys.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"
#include "tests/libs/Zorvane/Z3D/z3d_test_support.h"
#include "tools/fixtures/gx/gx_stream.h"

namespace {

using kvr::fixtures::GxStream;
using z3dtest::Bytes;
using z3dtest::record;
using z3dtest::rgba;

// Fills material blocks through base-class references and checks two things: what the getters
// answer after a copy or a clamp, and the exact bytes that writeCommands() leaves in a recorded
// list. The expected bytes are put together in the order the block must write them, so a reordered
// command fails as surely as a wrong one. Copies that a block made for itself are taken out again
// through its exchange methods and freed by the test. The indirect test also fills the global
// gZ3DTexSizes, from which the coordinate scale commands get their sizes.
class Z3DBlocks : public z3dtest::Z3DTest {};

// Each word is one BP command: the register number in the top byte, 24 bits of value below it. A
// command takes five bytes in the stream, which PixelCommands relies on when it cuts 10 bytes to
// drop two commands.
Bytes bps(std::initializer_list<std::uint32_t> words) {
  GxStream s;
  for (std::uint32_t w : words) s.bp(w);
  return s.data();
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(Z3DBlocks, ChannelCopiesKeepWhatTheReceiverHolds) {
  // setLight keeps the address it is given, as the check on other shows, so this stack object has
  // to outlive the blocks that point to it. Its place ahead of them ensures that.
  Z3DLightObj light = {{1, 2, 3}, {0, 0, 1}, rgba(0x11223344), {1, 2, 3}, {4, 5, 6}};
  Z3DChannelBlockLit lit;
  Z3DChannelBlock& litBlock = lit;
  litBlock.setMatColor(0, rgba(0x01020304));
  litBlock.setAmbColor(1, rgba(0x0A0B0C0D));
  litBlock.setColorChanNum(2);
  litBlock.setColorChan(3, 0x0602);
  litBlock.setLight(2, &light);

  Z3DChannelBlockUnlit unlit;
  Z3DChannelBlock& unlitBlock = unlit;
  unlitBlock.copyFrom(lit);
  EXPECT_EQ(unlitBlock.getColorChanNum(), 2);
  EXPECT_EQ(std::memcmp(unlitBlock.getMatColor(0), litBlock.getMatColor(0), 4), 0);
  EXPECT_EQ(*unlitBlock.getColorChan(3), 0x0602);
  EXPECT_EQ(unlitBlock.getAmbColor(1), nullptr) << "the unlit kind drops ambient colours";
  EXPECT_EQ(unlitBlock.getLight(2), nullptr) << "and lights";

  // Unlit into lit: the lit block's own ambient colours and lights stay.
  Z3DChannelBlockLit other;
  Z3DChannelBlock& otherBlock = other;
  otherBlock.setLight(2, &light);
  unlitBlock.setMatColor(1, rgba(0xFFEEDDCC));
  otherBlock.copyFrom(unlit);
  EXPECT_EQ(otherBlock.getMatColor(1)->r, 0xFF);
  EXPECT_EQ(otherBlock.getAmbColor(1)->r, 0x32) << "the default ambient colour";
  EXPECT_EQ(otherBlock.getLight(2), &light);

  // Lit into lit: a light of its own for every light of the other.
  Z3DChannelBlockLit copy;
  Z3DChannelBlock& copyBlock = copy;
  copyBlock.copyFrom(lit);
  // exchangeLight stores the null pointer and returns the old one, so the light that copyFrom made
  // passes to own, which frees it. If copyFrom shared the address instead, that delete would hit
  // the stack object.
  std::unique_ptr<Z3DLightObj> own(copyBlock.exchangeLight(2, nullptr));
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own.get(), &light);
  EXPECT_EQ(std::memcmp(own.get(), &light, sizeof light), 0);
  EXPECT_EQ(copyBlock.getAmbColor(1)->g, 0x0B);
}

TEST_F(Z3DBlocks, UnlitChannelCommandsDecodeTheirControls) {
  Z3DChannelBlockUnlit block;
  Z3DChannelBlock& b = block;
  b.setMatColor(0, rgba(0x10203040));
  b.setMatColor(1, rgba(0x50607080));
  const std::uint16_t controls[4] = {0x0602, 0x0000, 0x0200, 0x0480};
  // A control of 0 does not come out as 0: its bits 9-10 select function 2, which is written as
  // bit 10 set and bit 9 clear, hence 0x400. Function 0 is bit 9 alone (0x200) and function 1 is
  // both bits (0x600).
  for (std::uint32_t i = 0; i < 4; ++i) b.setColorChan(i, controls[i]);
  // Controls go to colour 0, alpha 0, colour 1, alpha 1. Attenuation by bits 9-10 through {2, 0, 2, 1}:
  // 0x0602 lighting on, function 1; 0x0000 function 2; 0x0200 function 0 (no diffuse); 0x0480
  // function 2 with diffuse 1.
  EXPECT_EQ(record([&] { b.writeCommands(); }), GxStream()
                                                    .xf(0x100C, {0x10203040})
                                                    .xf(0x100D, {0x50607080})
                                                    .xf(0x100E, {0x602})
                                                    .xf(0x1010, {0x400})
                                                    .xf(0x100F, {0x200})
                                                    .xf(0x1011, {0x480})
                                                    .data());
}

TEST_F(Z3DBlocks, PixelCopiesByTheOthersKind) {
  Z3DFogParams fog = {2, 1, 300, 1, 2, 3, 4, rgba(0x11223344), {5}};
  // The alpha id packs compare 0 in bits 5-7, the operation in bits 3-4 and compare 1 in bits 0-2.
  // 0xE7 is 7, 0, 7, which always passes; 0xC3 is 6, 0, 3, which passes alpha from 0x80 to 0xFF.
  // Depth packs enable in bit 4, the function in bits 1-3 and update in bit 0, so 0x16 is 0x17
  // without the depth write.
  const struct {
    const char* name;
    std::unique_ptr<Z3DPixelBlock> source;
    Z3DAlphaTest alpha;
    Z3DBlend blend;
    std::uint16_t depth;
    std::uint8_t location;
  } cases[] = {
      {"opaque", std::make_unique<Z3DPixelBlockOpaque>(), {0xE7, 0, 0}, {0, 1, 0, 3}, 0x17, 1},
      {"cutout", std::make_unique<Z3DPixelBlockCutout>(), {0xC3, 0x80, 0xFF}, {0, 1, 0, 3}, 0x17, 0},
      {"translucent", std::make_unique<Z3DPixelBlockTranslucent>(), {0xE7, 0, 0}, {1, 4, 5, 3}, 0x16, 1},
  };
  for (const auto& c : cases) {
    Z3DPixelBlockFull full;
    Z3DPixelBlock& f = full;
    // Fog and dither are set before the copy because the point is that they survive it. getFog()
    // has to answer the same address, not an equal object.
    f.setFog(&fog);
    f.setDither(9);
    f.copyFrom(*c.source);
    EXPECT_EQ(f.getAlphaTest()->mId, c.alpha.mId) << c.name;
    EXPECT_EQ(f.getAlphaTest()->mRef0, c.alpha.mRef0) << c.name;
    EXPECT_EQ(f.getAlphaTest()->mRef1, c.alpha.mRef1) << c.name;
    EXPECT_EQ(std::memcmp(f.getBlend(), &c.blend, 4), 0) << c.name;
    EXPECT_EQ(*f.getDepthMode(), c.depth) << c.name;
    EXPECT_EQ(f.getDepthCompareLoc(), c.location) << c.name;
    EXPECT_EQ(f.getFog(), &fog) << c.name << ": fog kept";
    EXPECT_EQ(f.getDither(), 9) << c.name << ": dither kept";
  }

  // Full into full: its own copy of the fog; the dither stays.
  Z3DPixelBlockFull from, to;
  Z3DPixelBlock& a = from;
  Z3DPixelBlock& b = to;
  a.setFog(&fog);
  // The packed form holds the id in the low 16 bits, reference 0 in bits 16-23 and reference 1 in
  // bits 24-31.
  a.setAlphaTest(0x5A | 0x10 << 16 | 0x20u << 24);
  a.setDither(1);
  b.setDither(2);
  b.copyFrom(from);
  std::unique_ptr<Z3DFogParams> own(b.exchangeFog(nullptr));
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own.get(), &fog);
  EXPECT_EQ(std::memcmp(own.get(), &fog, sizeof fog), 0);
  EXPECT_EQ(b.getAlphaTest()->mId, 0x5A);
  EXPECT_EQ(b.getAlphaTest()->mRef1, 0x20);
  EXPECT_EQ(b.getDither(), 2);
}

TEST_F(Z3DBlocks, PixelCommands) {
  // A word with register 0xFE limits the next BP write to the bits it names. 0x00FFE3 leaves out
  // bits 2-4 of the blend register 0x41, so the dither bit there is not touched; 0x000040 lets
  // only the compare location through to register 0x43.
  const Bytes opaque = bps({0xF33F0000, 0xFE00FFE3, 0x41003100, 0x40000017, 0xFE000040, 0x43000040});
  const Bytes cutout = bps({0xF31EFF80, 0xFE00FFE3, 0x41003100, 0x40000017, 0xFE000040, 0x43000000});
  // The depth register has enable in bit 0 and update in bit 4, the reverse of the stored mode.
  // The stored 0x16 (enable, function 3, no update) therefore becomes 0x07.
  const Bytes translucent = bps({0xF33F0000, 0xFE00FFE3, 0x410034A1, 0x40000007, 0xFE000040, 0x43000040});
  EXPECT_EQ(record([] { Z3DPixelBlockOpaque().writeCommands(); }), opaque);
  EXPECT_EQ(record([] { Z3DPixelBlockCutout().writeCommands(); }), cutout);
  EXPECT_EQ(record([] { Z3DPixelBlockTranslucent().writeCommands(); }), translucent);

  // The full kind: no fog, alpha test 0x5A (compare 2, operation 3, compare 2), blend, depth 0x0B
  // (off, function 5, update), location 1; with location 0xFF no location commands, and the dither never shows.
  Z3DPixelBlockFull full;
  Z3DPixelBlock& f = full;
  f.setAlphaTest(0x5A | 0x10 << 16 | 0x20u << 24);
  f.setBlend(Z3DBlend{2, 0, 0, 7});
  f.setDepthMode(0x0B);
  f.setDepthCompareLoc(1);
  // Id 0x5A is 2, 3, 2 and lands as 0xD2 (3 << 6 | 2 << 3 | 2), followed by reference 1 and
  // reference 0. Blend mode 2 sets bit 1 and logic operation 7 goes to bits 12-15, giving 0x7002.
  // Depth 0x0B turns into 0x1A once enable and update change places.
  const Bytes expected = bps({0xF3D22010, 0xFE00FFE3, 0x41007002, 0x4000001A, 0xFE000040, 0x43000040});
  EXPECT_EQ(record([&] { f.writeCommands(); }), expected);
  f.setDepthCompareLoc(0xFF);
  f.setDither(0x55);
  EXPECT_EQ(record([&] { f.writeCommands(); }), Bytes(expected.begin(), expected.end() - 10));
}

TEST_F(Z3DBlocks, FullIndirectCommands) {
  // Stage count 0: four coordinate scales of coordinate 0xFF (map 7, 1 x 1), the orders, mask 0.
  Z3DIndirectBlockFull block;
  Z3DIndirectBlock& b = block;
  // Scale registers start at 0x30, two for each coordinate. 0x30 + 2 x 0xFF is 0x22E, of which a
  // byte keeps 0x2E, so the unset coordinate shows up as registers 0x2E and 0x2F.
  const Bytes scale = bps({0xFE03FFFF, 0x2E000000, 0x2F000000});
  EXPECT_EQ(record([&] { b.writeCommands(nullptr); }),
            cat({scale, scale, scale, scale, bps({0x27FFFFFF, 0x0F000000})}));

  // Four stages: three matrices, two scale commands, then the four scales and the orders.
  b.setIndStageNum(4);
  const Z3DIndirectOrder orders[4] = {{0, 1, {}}, {1, 2, {}}, {2, 3, {}}, {3, 3, {}}};
  for (std::uint32_t k = 0; k < 4; ++k) {
    b.setIndTexOrder(k, orders[k]);
    // The low byte is the S scale and the next byte the T scale. Stages 0 and 1 hold (0, 1) and
    // (1, 2), which fill the four nibbles of register 0x25 from the bottom up: 0x2110.
    b.setIndTexCoordScale(k, k | (k + 1) << 8);
  }
  // Sizes are written less one: 64 x 32 gives 0x3F and 0x1F. The two flags of map 3 appear as bit
  // 16 of its words. Entry 2 is left alone and must read as 1 x 1, so this check depends on what
  // that global holds when the test starts.
  gZ3DTexSizes[1] = {64, 32, 0, 0};
  gZ3DTexSizes[3] = {16, 8, 1, 1};
  const Bytes bytes = record([&] { b.writeCommands(nullptr); });
  // Each default matrix has 0.5 on its diagonal, stored as 0x200 (0.5 x 1024). Exponent 1 is
  // biased by 17 to 18 and spread over the top two bits of the three words as 2, 0, 1.
  const Bytes matrices = bps({0x06800200, 0x07100000, 0x08400000, 0x09800200, 0x0A100000, 0x0B400000, 0x0C800200,
                              0x0D100000, 0x0E400000});
  const Bytes scales = bps({0x25002110, 0x26004332});
  const Bytes coords = bps({0xFE03FFFF, 0x3000003F, 0x3100001F, 0xFE03FFFF, 0x32000000, 0x33000000, 0xFE03FFFF,
                            0x3401000F, 0x35010007, 0xFE03FFFF, 0x3601000F, 0x37010007});
  // The last word is a mask of the maps that indirect stages use. Maps 1, 2, 3 and 3 set bits 1 to
  // 3, so it is 0x0E.
  EXPECT_EQ(bytes, cat({matrices, scales, coords, bps({0x27000000 | 1 | 2 << 6 | 1 << 9 | 3 << 12 | 2 << 15 |
                                                          3 << 18 | 3 << 21,
                                                      0x0F00000E})}));
  EXPECT_EQ(b.getIndStageNum(), 4);
  b.setIndStageNum(9);
  EXPECT_EQ(b.getIndStageNum(), 4) << "never more than four indirect stages";
}

TEST_F(Z3DBlocks, StageDescriptions) {
  // A description is two BP words of four bytes, colour then alpha. Their registers are 0xC0 + 2 x
  // stage and the one after it, so stage 5 has 0xCA and 0xCB.
  Z3DTevStage stage(5);
  EXPECT_EQ(stage.mBytes[0], 0xCA);
  EXPECT_EQ(stage.mBytes[4], 0xCB);
  EXPECT_EQ(stage.colorValue(), 0x08AFF0u) << "the default description";
  EXPECT_EQ(stage.alphaValue(), 0x08BF80u);
  // The swap selections share the alpha word with the inputs. Setting them first shows that
  // setFromInfo replaces the other fields and leaves these four bits as they were.
  stage.setSwapMode(3, 2);
  stage.setFromInfo({0, 1, 2, 3, 4, 14, 0, 0, 0, 1, 6, 5, 4, 3, 0, 3, 2, 0, 3, 0});
  // Comparison 14 of the colour: bias field 3, operation bit 0 (0), scale field bits 1-2 (3).
  EXPECT_EQ(stage.colorValue(), 0x731234u);
  // Alpha: the swap bits stay (3 | 2 << 2).
  EXPECT_EQ(stage.alphaValue(), 0xB | 3u << 4 | 4u << 7 | 5u << 10 | 6u << 13 | 3u << 16 | 2u << 20 | 3u << 22);
  Z3DTevStage packed(1);
  // Taken from its low byte up, the value is 08 07 06 05 04 03 02 01. The first byte of each group
  // of four, 08 and 04, gives way to the stage's own register id.
  packed.setValues(0x0102030405060708ull);
  EXPECT_EQ((std::array<std::uint8_t, 8>{packed.mBytes[0], packed.mBytes[1], packed.mBytes[2], packed.mBytes[3],
                                         packed.mBytes[4], packed.mBytes[5], packed.mBytes[6], packed.mBytes[7]}),
            (std::array<std::uint8_t, 8>{0xC2, 0x07, 0x06, 0x05, 0xC3, 0x03, 0x02, 0x01}));
}

TEST_F(Z3DBlocks, StageCountsStayInsideTheKind) {
  // Counts above a kind's capacity come down to it, and 0 goes up to 1.
  const struct {
    std::unique_ptr<Z3DTevBlock> block;
    std::uint8_t set, expected;
  } cases[] = {
      {std::make_unique<Z3DTevBlockS1>(), 5, 1},    {std::make_unique<Z3DTevBlockS2>(), 2, 2},
      {std::make_unique<Z3DTevBlockS2>(), 3, 2},    {std::make_unique<Z3DTevBlockS4>(), 31, 4},
      {std::make_unique<Z3DTevBlockS4>(), 0xFF, 4}, {std::make_unique<Z3DTevBlockS4>(), 0, 1},
      {std::make_unique<Z3DTevBlockS16>(), 17, 16}, {std::make_unique<Z3DTevBlockS16>(), 16, 16},
  };
  for (const auto& c : cases) {
    c.block->setTevStageNum(c.set);
    EXPECT_EQ(c.block->getTevStageNum(), c.expected) << int(c.set);
  }
}

TEST_F(Z3DBlocks, OneStageBlockCopiesStageZeroOnly) {
  Z3DTevBlockS16 rich;
  Z3DTevBlock& r = rich;
  r.setTevStageNum(3);
  r.setTexNo(0, 7);
  r.setTexNo(1, 8);
  r.setTevOrder(0, 0x040201u);
  // This stage carries the register ids of stage 9. Neither setTevStage(0, ...) nor the copy may
  // let them through, or slot 0 would write its words to another stage's registers.
  Z3DTevStage stage(9);
  stage.setFromInfo({0, 1, 2, 3, 4, 0, 0, 0, 1, 0, 1, 2, 3, 4, 0, 0, 0, 1, 0, 0});
  stage.setSwapMode(1, 1);
  r.setTevStage(0, stage);
  r.setIndTevStage(0, Z3DTevIndirectStage{1, 2, 3, 4, 5, 6, 1, 0, 1, {}});

  Z3DTevBlockS1 one;
  Z3DTevBlock& o = one;
  o.copyFrom(rich);
  o.setTevStageNum(4);
  EXPECT_EQ(o.getTevStageNum(), 1);
  EXPECT_EQ(o.getTexNo(0), 7);
  EXPECT_EQ(o.getTexNo(1), 0) << "a getter without storage answers 0";
  EXPECT_EQ(o.getTevOrder(0)->mTexMap, 2);
  EXPECT_EQ(o.getTevStage(0)->mBytes[0], 0xC0) << "own register ids";
  EXPECT_EQ(o.getTevStage(0)->mBytes[4], 0xC1);
  EXPECT_EQ(o.getTevStage(0)->colorValue(), stage.colorValue());
  EXPECT_EQ(o.getTevStage(0)->alphaValue(), stage.alphaValue());
  EXPECT_EQ(o.getIndTevStage(0)->mMatrix, 4);
  EXPECT_EQ(o.getTevStage(1), nullptr);
}

TEST_F(Z3DBlocks, TwoStageBlockCommands) {
  Z3DTevBlockS2 block;
  Z3DTevBlock& b = block;
  b.setTevStageNum(2);
  b.setTevOrder(0, Z3DTevOrder{0, 0xFF, 4, 0});
  // Coordinate 9 is handled in two ways: the order word falls back to coordinate 0, while the
  // scale command keeps the low three bits, 9 & 7 = 1, and so writes registers 0x32 and 0x33.
  b.setTevOrder(1, Z3DTevOrder{9, 0xFF, 0xFF, 0});
  b.setTevColor(0, GXColorS10{1, 2, 3, 4});
  b.setKonstColorSel(0, 0x0D);
  b.setKonstAlphaSel(0, 0x1D);
  b.setKonstColorSel(1, 0x0E);
  b.setKonstAlphaSel(1, 0x1E);
  b.setSwapTable(1, 0xE4);
  b.setIndTevStage(1, Z3DTevIndirectStage{1, 0, 0, 0, 0, 0, 0, 0, 0, {}});
  const Bytes bytes = record([&] { b.writeCommands(); });
  // The constant colour and alpha selections of both stages, five bits each, sit above the four
  // swap-table bits. Swap table 1 is 0xE4, read from the top as 3, 2, 1, 0; the first pair goes to
  // 0xF8 and the second to 0xF9.
  const std::uint32_t sel = 0x0Du << 4 | 0x1Du << 9 | 0x0Eu << 14 | 0x1Eu << 19;
  const Bytes expected = cat({
      // Stage 0: no map, coordinate 0, colour-alpha 0; stage 1: no map, coordinate 9 (read as 0), none.
      bps({0x28000000 | 7 | (7 | 7 << 7) << 12}),
      bps({0xFE03FFFF, 0x30000000, 0x31000000}),  // order 0's coordinate 0, map none (map 7: 1 x 1)
      bps({0xFE03FFFF, 0x32000000, 0x33000000}),  // order 1's coordinate 9 AND 7
      bps({0xE2004001, 0xE3002003, 0xE3002003, 0xE3002003}),  // TEV colour 0 into register 1
      bps({0xE40FF0FF, 0xE50FF0FF, 0xE50FF0FF, 0xE50FF0FF, 0xE60FF0FF, 0xE70FF0FF, 0xE70FF0FF, 0xE70FF0FF}),
      bps({0xE08FF0FF, 0xE18FF0FF, 0xE28FF0FF, 0xE38FF0FF, 0xE48FF0FF, 0xE58FF0FF, 0xE68FF0FF, 0xE78FF0FF}),
      // Both stages, each followed by its indirect stage.
      bps({0xC008AFF0, 0xC108BF80, 0x10000000, 0xC208AFF0, 0xC308BF80, 0x11000001}),
      // Eight selections, all of stages 0 and 1; swap table 1 is 0xE4.
      bps({0xF6000000 | 0 | 1 << 2 | sel, 0xF7000000 | 2 | 3 << 2 | sel, 0xF8000000 | 3 | 2 << 2 | sel,
           0xF9000000 | 1 | 0 << 2 | sel, 0xFA000000 | 0 | 1 << 2 | sel, 0xFB000000 | 2 | 3 << 2 | sel,
           0xFC000000 | 0 | 1 << 2 | sel, 0xFD000000 | 2 | 3 << 2 | sel}),
  });
  EXPECT_EQ(bytes, expected);
}

TEST_F(Z3DBlocks, TextureCoordinateBlockRewritesItsMatricesInPlace) {
  Z3DTexCoordBlockStd block;
  Z3DTexCoordBlock& b = block;
  b.setTexGenNum(2);
  const Z3DTexCoordGen gen = {0, 0, 33, 0};
  b.setTexCoord(1, &gen);
  auto* slot2 = new Z3DTexMatrix();
  // Matrix slot 2 is written although only two generators are on and neither selects it. Its XF
  // address is 0x78 + 2 x 12 = 0x90.
  b.setTexMatrix(2, slot2);
  slot2->calc();
  z3dtest::ListRecorder r;
  b.writeCommands();
  const Bytes first = r.written();
  const Bytes expected = GxStream()
                             .xf(0x1040, {0x5280})
                             .xf(0x1050, {61})
                             .xf(0x1041, {0x5006})
                             .xf(0x1051, {61})
                             .xf_floats(0x90, {1, -0.0f, 0, 0, 0, 1, 0, 0})  // -sx sin 0 is -0
                             .data();
  EXPECT_EQ(first, expected);
  // Four XF commands with one word each come first. Each takes an opcode byte, four bytes of count
  // and address and four of data, so the matrix command starts at 4 x 9 = 36.
  EXPECT_EQ(block.texMatrixOffset(), 36u);
  slot2->mInfo.mSRT.mTransS = 0.5f;
  // The edit to mInfo reaches the list only after calc() has rebuilt the matrix, so it has to run
  // before the rewrite.
  slot2->calc();
  b.rewriteTexMatrices();
  const Bytes second = r.written();
  EXPECT_EQ(second.size(), first.size()) << "written over the first matrices";
  float moved;
  // Past the five-byte command header, the S translation is the fourth float, at bytes 12-15. The
  // stream is big-endian, so the bytes are picked in reverse for a little-endian host.
  const std::uint8_t bits[4] = {second[36 + 5 + 15], second[36 + 5 + 14], second[36 + 5 + 13], second[36 + 5 + 12]};
  std::memcpy(&moved, bits, 4);
  EXPECT_EQ(moved, 0.5f);
  delete b.exchangeTexMatrix(2, nullptr);
  b.setTexGenNum(12);
  EXPECT_EQ(b.getTexGenNum(), 8u) << "never more than eight generators";
}

}  // namespace
