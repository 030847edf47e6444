// The picture rig of the map objects' lavapipe tests: projections of one unit per pixel, the GX
// state another drawing unit could leave behind, and a pixel check with a tolerance (1 unless given).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "nimbus/gx/gx.h"
#include "port/console/mtx/mtx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace mapobj_gpu {

// One unit per pixel from the top-left corner (view y is the pixel row); view depth -100 lands in
// the middle of the depth range.
inline constexpr float kPixelOrtho[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, 1.0f / 200.0f, 0}, {0, 0, 0, 1.0f}};

// One unit per pixel from the top-left corner over 640 columns and `rows` rows, for scenes deeper
// than kPixelOrtho takes: view depth 0 to -1000.
inline void set_deep_pixel_projection(float rows = 480.0f) {
  Mtx44 projection;
  MTXMakeOrthoProjection(projection, 0.0f, rows, 0.0f, 640.0f, 0.0f, 1000.0f);
  GXSetProjectionMatrix(projection, 1);
}

// Whether the left-behind state includes fog: only for drawers that set their own.
enum class Fog { kUntouched, kLeft };

// Every piece of GX state the drawers set, set otherwise (with this blend, alpha test, depth test
// and culling nothing would show).
inline void leave_other_state(Fog fog) {
  GXResetVtxDescriptor();
  GXDescribeVtxAttr(GX_VA_POS, GX_INDEX16);
  GXSetColorChannelCount(2);
  GXSetTexGenCount(0);
  GXSetTevStageCount(3);
  GXSetTevStagePreset(0, 4);
  GXSetBlendState(1, 0, 1, 5);     // zero x source + one x frame: draws nothing
  GXSetAlphaTest(0, 0, 0, 0, 0);   // never
  GXSetDepthTest(true, 0, false);  // never
  GXSetFaceCulling(3);             // all
  if (fog == Fog::kLeft) GXSetFogParams(2, 0.0f, 1.0f, 0.1f, 1000.0f, GXColor{0, 255, 255, 255});
}

// The pixel's colour within `tolerance` of `want` (red, green, blue first) on each of those three.
inline ::testing::AssertionResult pixel_within(const gxgpu::Image& image, int x, int y, const std::uint8_t* want,
                                               int tolerance, const std::string& what) {
  const std::uint8_t* p = image.at(x, y);
  for (int c = 0; c < 3; ++c) {
    if (p[c] < want[c] - tolerance || p[c] > want[c] + tolerance) {
      return ::testing::AssertionFailure() << what << " at (" << x << ", " << y << "): expected " << int{want[0]}
                                           << "," << int{want[1]} << "," << int{want[2]} << ", got "
                                           << image.pixel(x, y);
    }
  }
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult pixel_is(const gxgpu::Image& image, int x, int y, const std::uint8_t (&want)[4],
                                           const char* what) {
  return pixel_within(image, x, y, want, 1, what);
}

// A pixel the picture must show in a colour.
struct Probe {
  int x, y;
  const std::uint8_t (&colour)[4];
  const char* what;
};

}  // namespace mapobj_gpu
