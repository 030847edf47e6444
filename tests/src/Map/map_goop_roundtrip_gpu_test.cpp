// A goop layer's texels drawn into the frame buffer and copied back into themselves, frame after
// frame, on the software Vulkan device, through the PC layer's copy readback as the program runs
// it. Without stamps every round trip must give the same bytes back, at the console's resolution
// and at a render target whose height is not a whole multiple of the frame buffer's (a window of
// 480 lines showing a mode of 448).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Map/PollutionDraw.h"
#include "nimbus/gpu.h"
#include "nimbus/gx/gx.h"
#include "port/efb_readback.h"
#include "tests/libs/Zorvane/Zcore/root_heap_env.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tools/fixtures/map/goop_writer.h"

namespace {

KVR_TEST_ROOT_HEAP();

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t kSide = 8;
constexpr int kRoundTrips = 6;

// The scene targets at a render size of their own, for one scope.
class RenderSize {
 public:
  RenderSize(std::uint32_t width, std::uint32_t height)
      : mWidth(nimbus::gpu::render_width()), mHeight(nimbus::gpu::render_height()) {
    resize(width, height);
  }
  ~RenderSize() { resize(mWidth, mHeight); }

 private:
  static void resize(std::uint32_t width, std::uint32_t height) {
    const WGPUSurfaceConfiguration& surface = nimbus::gpu::surface_configuration();
    nimbus::gpu::resize_swap_chain_when_idle(width, height, surface.width, surface.height, true);
  }
  std::uint32_t mWidth;
  std::uint32_t mHeight;
};

class GoopRoundTripTest : public gxgpu::GxGpuTest {
 protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    port::efb::drain_for_tests(4000);
    port::efb::reset_for_tests();
  }
  void TearDown() override {
    port::efb::drain_for_tests(4000);
    port::efb::reset_for_tests();
    GxGpuTest::TearDown();
  }

  // One frame of the layer's update as the director runs it: the area's viewport and one unit per
  // texel from the top-left, the fade, then the copy of the area's red channel into the texels.
  void frame(Bytes& texels) {
    draw_frame([&] {
      GXSetPixelFmt(0, 0);  // the game's frame buffer: colour without alpha
      GXSetViewportRect(0, 0, kSide, kSide, 0.0f, 1.0f);
      GXSetScissorRect(0, 0, kSide, kSide);
      static constexpr float kOrtho[4][4] = {{2.0f / kSide, 0, 0, -1.0f},
                                             {0, -2.0f / kSide, 0, 1.0f},
                                             {0, 0, -0.5f, -0.5f},
                                             {0, 0, 0, 1.0f}};
      GXSetProjectionMatrix(kOrtho, 1);
      // What the frame's 3D drawing leaves loaded: a camera's view in the position matrix.
      static constexpr float kView[3][4] = {{1, 0, 0, 300.0f}, {0, 1, 0, -200.0f}, {0, 0, 1, -5000.0f}};
      GXUploadPosMatrix(kView, 0);
      GXSelectPosMatrix(0);
      goopDrawFade(texels.data(), kSide, kSide, 8, 50, TGoopFade::kThinBelowLevel);
      // The layer's frame-buffer control copies without the start-up state's vertical filter.
      static constexpr std::uint8_t kNoPattern[12][2] = {};
      static constexpr std::uint8_t kNoFilter[7] = {};
      GXSetCopyFilter(false, kNoPattern, false, kNoFilter);
      port::efb::hook_copy_source(0, 0, kSide, kSide);
      port::efb::hook_copy_destination(kSide, kSide, 0x28, false);
      port::efb::copy_tex(texels.data(), true);
    });
    port::efb::drain_for_tests(4000);
    port::efb::resolve_copies();
  }
};

TEST_F(GoopRoundTripTest, TexelsComeBackUnchangedAfterEveryRoundTrip) {
  // Texels at or above the fade level 50 stay, 0 stays: a normal layer without stamps keeps every
  // byte. Each column changes from row to row in its own way, so a row blended into the next, or
  // one row read twice, shows.
  Bytes pattern(kSide * kSide, 0);
  const std::uint8_t values[kSide] = {255, 0, 50, 200, 0, 120, 255, 77};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) pattern[y * kSide + x] = values[(x * 3 + y * 5 + (x * y) % 3) % kSide];
  const Bytes want = kvr::fixtures::goop_tiled(pattern, kSide, kSide);

  struct Case {
    const char* name;
    std::uint32_t renderHeight;  // 0: the console's frame buffer size
    std::uint32_t targetRows;
  };
  // Without a render mode the targets cover 528 lines for each 480 asked for: 514 asked gives
  // ceil(528 x 514 / 480) = 566 rows, 1.072 per line, as a 480-line window over a 448-line mode.
  const Case cases[] = {{"console size", 0, 528}, {"566 rows for 528 lines", 514, 566}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port::efb::reset_for_tests();
    std::unique_ptr<RenderSize> size;
    if (c.renderHeight != 0) size = std::make_unique<RenderSize>(nimbus::gpu::render_width(), c.renderHeight);
    ASSERT_EQ(nimbus::gpu::copy_source().size.height, c.targetRows);
    Bytes texels = want;
    GXInvalidateTextureMemory(texels.data());  // the CPU laid these bytes
    for (int trip = 1; trip <= kRoundTrips; ++trip) {
      frame(texels);
      const Bytes got = kvr::fixtures::goop_untiled(texels, kSide, kSide);
      std::string differ;
      for (int i = 0; i < kSide * kSide; ++i) {
        if (got[i] != pattern[i])
          differ += " (" + std::to_string(i % kSide) + "," + std::to_string(i / kSide) + ") " + std::to_string(got[i]) +
                    " not " + std::to_string(pattern[i]);
      }
      ASSERT_TRUE(differ.empty()) << "round trip " << trip << ":" << differ;
    }
    GXInvalidateTextureMemory(texels.data());
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

}  // namespace
