// The picture rig of the map objects' lavapipe tests: a projection of one unit per pixel, the GX
// state another drawing unit could leave behind, and a pixel check with a tolerance of 1.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "nimbus/gx/gx.h"
#include "tests/nimbus/gx/gx_gpu_support.h"

namespace mapobj_gpu {

// One unit per pixel from the top-left corner (view y is the pixel row); view depth -100 lands in
// the middle of the depth range.
inline constexpr float kPixelOrtho[4][4] = {
    {2.0f / 640.0f, 0, 0, -1.0f}, {0, -2.0f / 480.0f, 0, 1.0f}, {0, 0, 1.0f / 200.0f, 0}, {0, 0, 0, 1.0f}};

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

// The pixel's colour within 1 of `want` on each of red, green and blue.
inline ::testing::AssertionResult pixel_is(const gxgpu::Image& image, int x, int y, const std::uint8_t (&want)[4],
                                           const char* what) {
  const std::uint8_t* p = image.at(x, y);
  for (int c = 0; c < 3; ++c) {
    if (p[c] < want[c] - 1 || p[c] > want[c] + 1) {
      return ::testing::AssertionFailure() << what << " at (" << x << ", " << y << "): expected " << int{want[0]}
                                           << "," << int{want[1]} << "," << int{want[2]} << ", got "
                                           << image.pixel(x, y);
    }
  }
  return ::testing::AssertionSuccess();
}

// A pixel the picture must show in a colour.
struct Probe {
  int x, y;
  const std::uint8_t (&colour)[4];
  const char* what;
};

}  // namespace mapobj_gpu
