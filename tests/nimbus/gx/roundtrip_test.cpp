// GX API -> FIFO -> decoder: what the processor's state holds after the calls, and the viewport and
// scissor as the graphics core's pass receives them.
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "nimbus/gx/gx.h"
#include "nimbus/gx/state.h"
#include "nimbus/gx/viewport.h"
#include "tests/nimbus/gx/gx_test_support.h"

namespace {

using gxtest::recorder;
using nimbus::gx::decoded_state;
using nimbus::gx::Scissor;
using nimbus::gx::Size;
using nimbus::gx::Viewport;

// Most tests call the public GX functions, flush, and then read the decoded state, the viewport
// state or what the recorder caught. The flush is essential, because decoding happens on the
// processor thread and the results may be read only after it. SetUp runs the base fixture first
// for a fresh FIFO, then GXStartup and a flush, so the start-up commands are decoded before the
// test adds its own. The mapping and scale-mode tests also call the viewport functions directly.
class RoundTripTest : public gxtest::GxFixture {
 protected:
  void SetUp() override {
    GxFixture::SetUp();
    GXStartup(nullptr, 0);
    GXFlushAndWait();
  }
};

TEST_F(RoundTripTest, StartupGivesTheDocumentedDefaults) {
  const auto& s = decoded_state();
  const auto& v = nimbus::gx::viewport_state();
  EXPECT_EQ(v.efbViewport, (Viewport{0, 0, 640, 480, 0, 1})) << "GXSetViewportRect decoded back";
  EXPECT_EQ(v.efbScissor, (Scissor{0, 0, 640, 480}));
  EXPECT_EQ(s.clearColor[0], 64 / 255.0f);
  EXPECT_EQ(s.clearColor[3], 1.0f);
  EXPECT_EQ(s.clearDepth, 0xFFFFFFu);
  EXPECT_EQ(s.cullMode, 2u);
  EXPECT_EQ(s.texGenCount, 1);
  EXPECT_EQ(s.tevStageCount, 1);
  EXPECT_EQ(s.colorChannelCount, 0);
  EXPECT_EQ(s.indStageCount, 0);
  for (uint32_t n = 0; n < 8; ++n) {
    // Generator n passes texture coordinate n through unchanged: source 4 is the first texture
    // coordinate, 60 the identity matrix and 125 the identity post matrix.
    EXPECT_EQ(s.texGens[n].type, 1u) << n;
    EXPECT_EQ(s.texGens[n].source, 4 + n) << n;
    EXPECT_EQ(s.texGens[n].matrix, 60u) << n;
    EXPECT_EQ(s.texGens[n].postMatrix, 125u) << n;
  }
  const auto& stage0 = s.tevStages[0];
  // Inputs a, b and c are 15, zero, and d is 8, the texture colour. The stage gives d plus a blend
  // of a and b, so the texture colour is all that remains.
  EXPECT_EQ((std::array<uint32_t, 4>{stage0.colorA, stage0.colorB, stage0.colorC, stage0.colorD}),
            (std::array<uint32_t, 4>{15, 15, 15, 8}))
      << "replace: the texture colour";
  EXPECT_EQ(stage0.texMap, 0u);
  EXPECT_EQ(stage0.channel, 4u);
  EXPECT_EQ(s.tevStages[9].texMap, 255u);
  EXPECT_EQ(s.tevStages[9].channel, 6u) << "channel 255 is sent as code 7, the zero colour";
  EXPECT_EQ(s.tevStages[5].konstColorSel, 6u);
  // Table 2 feeds its first component from component 1, so red reads green.
  EXPECT_EQ(s.swapTables[2][0], 1u);
  EXPECT_EQ(s.alphaComp0, 7u);
  EXPECT_EQ(s.alphaComp1, 7u);
  EXPECT_EQ(s.blendMode, 0u);
  // The factors are decoded even though blend mode 0 does not use them.
  EXPECT_EQ(s.blendSrcFactor, 4u);
  EXPECT_EQ(s.blendDstFactor, 5u);
  EXPECT_EQ(s.depthFunc, 3u);
  EXPECT_EQ(s.depthBeforeTex, 1);
  EXPECT_EQ(s.dstAlpha, -1);
  EXPECT_EQ(s.channels[0].materialSource, 1u);
  EXPECT_EQ(s.channels[2].attenuationFunction, 2u);
  EXPECT_EQ(s.channelColors[1].material[3], 1.0f);
  EXPECT_EQ(s.matrices[0].pos[2][2], 1.0f);
  EXPECT_EQ(s.matrices[0].nrm[1][1], 1.0f);
  // These follow from near 0.1, far 1 and fog from 0 to 1: A is far * near / (far - near), about
  // 0.111, and B is far / (far - near), about 1.111.
  EXPECT_NEAR(s.fogParamA, 0.1f / 0.9f, 1e-4f);
  EXPECT_NEAR(s.fogParamB, 1.0f / 0.9f, 1e-6f);
  EXPECT_EQ(s.copy.filter, 0x01102010u);
  EXPECT_EQ(s.vertexDesc[9], 1u) << "position direct";
}

TEST_F(RoundTripTest, ObjectsAndMatricesReachTheDecodedState) {
  // The decoded state keeps the addresses of the texels and the palette, not copies, so both are
  // static and outlive the test body.
  static uint8_t texels[64];
  static uint16_t palette[16];
  GXTextureObject tex;
  GXSetupTexObjWithTlut(&tex, texels, 8, 8, GX_TF_PAL4, 1, 2, false, 5);
  GXUploadTexObj(&tex, 1);
  GXTlutObject tlut;
  GXSetupTlutObj(&tlut, palette, GX_TL_RGB5A3, 16);
  GXUploadTlut(&tlut, 5);
  GXLightObject light{};
  GXSetupLightColor(&light, {255, 0, 51, 255});
  GXSetupLightDir(&light, 0, 0, 1);
  // The light is given as a bit mask, not an index: 0x04 is bit 2, which is lights[2].
  GXUploadLightObj(&light, 0x04);
  const float m[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  // Matrix numbers count rows, three to a matrix. Number 3 is therefore matrices[1], and selecting
  // 6 below makes currentMatrix 2.
  GXUploadPosMatrix(m, 3);
  GXUploadNrmMatrix(m, 3);
  GXSelectPosMatrix(6);
  const float ind[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
  GXSetIndirectMatrix(1, ind, -1);
  const float persp[4][4] = {{2, 0, 0.5f, 0}, {0, 3, 0.25f, 0}, {0, 0, -1, -2}, {0, 0, -1, 0}};
  GXSetProjectionMatrix(persp, 0);
  GXFlushAndWait();

  const auto& s = decoded_state();
  const GXTextureObject& map = s.textureMaps[1];
  EXPECT_EQ(map.imageData, texels);
  EXPECT_EQ(map.width, 8u);
  EXPECT_EQ(map.format, uint32_t{GX_TF_PAL4});
  EXPECT_EQ(map.tlutName, 5u);
  EXPECT_EQ(map.id, tex.id);
  // Wrap S sits in bits 0 and 1, wrap T in bits 2 and 3. The top byte is the register address,
  // 0x80 plus the map number.
  EXPECT_EQ(map.mode0 & 0xF, 1u | 2u << 2);
  EXPECT_EQ(map.mode0 >> 24, 0x81u);
  EXPECT_EQ(s.tluts[5].data, palette);
  EXPECT_EQ(s.tluts[5].entryCount, 16);
  EXPECT_EQ(s.tluts[5].loadWord, 0x64000000u);
  EXPECT_EQ(recorder().events.back(), "tlut change");
  EXPECT_EQ(s.lights[2].color[2], 0.2f);
  // The direction is stored negated, so the +1 passed in comes back as -1.
  EXPECT_EQ(s.lights[2].direction[2], -1.0f);
  EXPECT_EQ(s.matrices[1].pos[2][3], 12.0f);
  EXPECT_EQ(s.matrices[1].nrm[2][2], 11.0f);
  // A normal matrix has no translation: the 4 in m[0][3] must not come through.
  EXPECT_EQ(s.matrices[1].nrm[0][3], 0.0f);
  EXPECT_EQ(s.currentMatrix, 2u);
  EXPECT_EQ(s.indMatrices[0].m[0], 0.5f);
  // The 2x3 matrix is stored column by column, so row 1, column 1 lands at index 3. Stored by rows
  // it would be at index 4.
  EXPECT_EQ(s.indMatrices[0].m[3], 0.5f);
  EXPECT_EQ(s.indMatrices[0].scaleExponent, -1);
  EXPECT_EQ(s.projection[0][2], 0.5f);
  EXPECT_EQ(s.projection[2][3], -2.0f);
  // The projection type, 0 for perspective, decides this row; the command does not carry all
  // sixteen values.
  EXPECT_EQ(s.projection[3][2], -1.0f);
}

TEST_F(RoundTripTest, ScissorAndViewportAreScaledToTheTarget) {
  recorder().efbSize = {640, 528};
  // The target is twice the EFB on both axes. It must be set before the flush, since scaling
  // happens while the commands are decoded.
  recorder().targetSize = {1280, 1056};
  GXSetScissorRect(10, 20, 100, 50);
  GXSetViewportRect(8, 16, 320, 240, 0, 1);
  GXFlushAndWait();
  EXPECT_EQ(recorder().scissors.back(), (Scissor{20, 40, 200, 100}));
  EXPECT_EQ(recorder().viewports.back(), (Viewport{16, 32, 640, 480, 0, 1}));

  recorder().offscreen = true;  // GX coordinates are the offscreen pass's own
  GXSetScissorRect(1, 2, 3, 4);
  GXFlushAndWait();
  EXPECT_EQ(recorder().scissors.back(), (Scissor{1, 2, 3, 4}));
}

TEST(ViewportMapping, ScissorEdgesRoundOutwardAndClampToTheTarget) {
  struct Case {
    const char* name;
    Scissor efb;
    Size target;
    int32_t mode;
    Scissor expected;
  };
  // Edges are scaled, not sizes. With a target of 1000, x 600 to 640 becomes 937.5 to 1000; the
  // left edge rounds down to 937, leaving a width of 63. From -5 to 5 becomes 0 to 7.8 and rounds
  // up to 8. INT32_MAX plus INT32_MAX needs more than 32 bits. An empty target or mode 2 returns
  // the rectangle unchanged.
  const Size efb{640, 528};
  const Case cases[] = {
      {"double size", {10, 20, 100, 50}, {1280, 1056}, 0, {20, 40, 200, 100}},
      {"ends at the right edge", {600, 0, 40, 10}, {1000, 1000}, 1, {937, 0, 63, 19}},
      {"ends beyond the right edge", {600, 0, 100, 10}, {1000, 1000}, 0, {937, 0, 63, 19}},
      {"starts left of the target", {-5, 0, 10, 10}, {1000, 1000}, 0, {0, 0, 8, 19}},
      {"past every edge", {700, 600, 10, 10}, {1000, 1000}, 0, {1000, 1000, 0, 0}},
      {"huge sizes do not wrap", {INT32_MAX, 0, INT32_MAX, 1}, {1000, 1000}, 0, {1000, 0, 0, 2}},
      {"minimised window", {10, 20, 100, 50}, {0, 0}, 0, {10, 20, 100, 50}},
      {"scaling off", {10, 20, 100, 50}, {1280, 1056}, 2, {10, 20, 100, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nimbus::gx::scale_scissor(c.efb, efb, c.target, c.mode), c.expected) << c.name;
  }
  EXPECT_EQ(nimbus::gx::scale_viewport({10, 20, 100, 50, 0.25f, 0.5f}, efb, {1280, 1056}, 1),
            (Viewport{20, 40, 200, 100, 0.25f, 0.5f}));
}

TEST_F(RoundTripTest, OnlyHorizontalViewportChangesTouchTheUniforms) {
  // Clearing the bits first shows what set_viewport adds. Start-up left the viewport at 0, 0, 640,
  // 480, so the first call changes only y and the second only the width.
  decoded_state().dirty = 0;
  nimbus::gx::set_viewport({0, 5, 640, 480, 0, 1});
  EXPECT_EQ(decoded_state().dirty, 0) << "y alone";
  nimbus::gx::set_viewport({0, 5, 320, 480, 0, 1});
  EXPECT_EQ(decoded_state().dirty, nimbus::gx::kDirtyUniforms);
}

TEST_F(RoundTripTest, ScaleModeAppliesAtTheNextUpdate) {
  // The callback below captures nothing, so the list it fills must be static. A static list
  // survives a repeated run, hence the clear.
  static std::vector<bool> locks;
  locks.clear();
  nimbus::gx::processor_calls().set_aspect_lock = [](bool locked) { locks.push_back(locked); };
  GXRequestViewportScaleMode(2);
  EXPECT_EQ(nimbus::gx::viewport_scale_mode(), 0);
  nimbus::gx::apply_viewport_scale_mode();
  nimbus::gx::apply_viewport_scale_mode();  // nothing pending
  EXPECT_EQ(nimbus::gx::viewport_scale_mode(), 2);
  GXRequestViewportScaleMode(0);
  nimbus::gx::apply_viewport_scale_mode();
  // Mode 2 releases the aspect lock and mode 0 takes it again. Two entries prove that the apply
  // with nothing pending made no call.
  EXPECT_EQ(locks, (std::vector<bool>{false, true}));
}

}  // namespace
