// One vertical beam seen side on, drawn on the software Vulkan device and read back: its near side
// in front of a grey quad that stands in its axis plane, its far side behind it. Expected pixels are
// worked out here from the pass table: pass 1 clears the frame's alpha under the cone, pass 2 marks
// 128 where the near side is in front of the scene, pass 3 adds colour x ambient x 128 / 255 where
// the far side is behind it (so only over the quad, never over the far cleared background), pass 4
// adds colour x ambient x the vertex alpha where the near side is in front (over both), its alpha
// rising from 0 at the tip to 1 at the base when the tip fades.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "Enemy/BeamManager.h"
#include "Z3D/Z3DSys.h"
#include "Zmath/ZMath.h"
#include "Zscene/ZSGViewObj.h"
#include "nimbus/gx/gx.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace beam_window_test {

KVR_TEST_ROOT_HEAP();

class BeamWindow : public gxgpu::GxGpuTest {};

// World to pixels: x right from column 320, y up from row 400; depth 0.5 + z / 1000 (the view's z is
// minus the depth under the suite's projection), so the beam's axis plane z = 0 lies at depth 0.5.
constexpr Mtx kBeamView = {{1, 0, 0, 320}, {0, -1, 0, 400}, {0, 0, -0.001f, -0.5f}};
// The beam: tip 300 above the base at the world origin, width 200 (radius 100). Its outline on the
// screen runs from the tip at (320, 100) to the base row 400, where the ring's widest points (72
// and 108 degrees) lie 100 sin 72 = 95.1 to either side.
constexpr float kBeamHeight = 300.0f;
constexpr float kBeamWidth = 200.0f;
constexpr float kQuadGrey = 100.0f;
// The vertex colour (128, 128, 64) lit by the ambient colour the test sets; no lights.
constexpr std::uint8_t kAmbient[4] = {255, 255, 128, 255};

// The grey quad over the screen's left half (columns 0..320), at depth 0.5, writing its depth.
void beamGreyQuad() {
  const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXUploadPosMatrix(identity, 0);
  GXSelectPosMatrix(0);
  gxgpu::describe_position_color();
  gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
  GXSetBlendState(0, 1, 0, 5);
  GXEnableColorWrite(true);
  GXEnableAlphaWrite(true);
  GXSetDestAlphaConst(false, 0);
  GXSetDepthTest(true, 7, true);
  GXSetFaceCulling(0);
  const auto grey = static_cast<std::uint8_t>(kQuadGrey);
  GXBegin(GX_QUADS, 0, 4);
  const float corners[4][2] = {{0, 0}, {320, 0}, {320, 480}, {0, 480}};
  for (const auto& c : corners) {
    GXVtxPos3f32(c[0], c[1], -0.5f);
    GXVtxClr4u8(grey, grey, grey, 255);
  }
  GXEnd();
}

TEST_F(BeamWindow, OneBeamOverAGreyQuadShowsThePassTable) {
  ASSERT_TRUE(gZMathSinCos.mSin != nullptr || ZMathInitSinCosTable(12));
  struct Case {
    const char* name;
    std::uint8_t extraPass, fadeApex;
  };
  const Case cases[] = {{"three_passes", 0, 1}, {"four_passes_solid_tip", 1, 0}, {"four_passes_faded_tip", 1, 1}};
  // The lit colour, and the weight of pass 3 (the mark 128 of the frame's alpha).
  const float lit[3] = {128.0f * kAmbient[0] / 255.0f, 128.0f * kAmbient[1] / 255.0f, 64.0f * kAmbient[2] / 255.0f};
  const float mark = 128.0f / 255.0f;
  const float clear = gxgpu::kClear[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeamManager beams;
    ASSERT_TRUE(beams.addBeam({0, kBeamHeight, 0}, {0, 0, 0}, kBeamWidth, c.extraPass, c.fadeApex, 0));
    MTXCopyMatrix(kBeamView, gZ3DSys.mViewMatrix);
    const gxgpu::Image image = draw_frame([&] {
      beamGreyQuad();
      GXSetChannelAmbient(4, GXColor{kAmbient[0], kAmbient[1], kAmbient[2], kAmbient[3]});
      TGfxContext context;
      beams.perform(kZSGPassDraw, context);
    });
    MTXMakeIdentity(gZ3DSys.mViewMatrix);
    ASSERT_GE(image.width, 640u);
    ASSERT_GE(image.height, 480u);
    EXPECT_TRUE(problems().empty()) << problems().front();

    // The tip's alpha at a row: 0 at row 100 rising to 1 at row 400 when it fades.
    const auto alphaAt = [&](int row) { return c.fadeApex != 0 ? static_cast<float>(row - 100) / kBeamHeight : 1.0f; };
    struct Probe {
      int x, y;
      bool inCone, overQuad;
      const char* what;
    };
    const Probe probes[] = {
        {270, 350, true, true, "inside the cone over the quad"},
        {300, 250, true, true, "higher, over the quad"},
        {250, 390, true, true, "near the base, over the quad"},
        {370, 350, true, false, "inside the cone over the far background"},
        {340, 250, true, false, "higher, over the background"},
        {150, 350, false, true, "the quad beside the cone"},
        {500, 350, false, false, "the background beside the cone"},
        {236, 350, false, true, "just outside the cone's left edge (240.7 on row 350)"},
        {245, 350, true, true, "just inside the cone's left edge"},
        {404, 350, false, false, "just outside the cone's right edge (399.3 on row 350)"},
        {395, 350, true, false, "just inside the cone's right edge"},
        {300, 405, false, true, "below the base"},
    };
    for (const Probe& p : probes) {
      float want[3];
      for (int k = 0; k < 3; ++k) {
        float v = p.overQuad ? kQuadGrey : clear;
        if (p.inCone && p.overQuad) v += lit[k] * mark;
        if (p.inCone && c.extraPass != 0) v += lit[k] * alphaAt(p.y);
        want[k] = std::fmin(v, 255.0f);
      }
      const std::uint8_t* got = image.at(p.x, p.y);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], want[k], 4.0f) << p.what << " at (" << p.x << ", " << p.y << "), channel " << k << ": got "
                                           << image.pixel(p.x, p.y);
      }
    }
    if (::testing::Test::HasFailure()) gxgpu::save_bmp(image, std::string("beam_window_") + c.name + ".actual.bmp");
  }
}

}  // namespace beam_window_test
