// What the window shows for each way a frame reaches it, on lavapipe: a picture at the window's own
// size with neutral options goes to the window without the resample, and must look as if it had
// been resampled; a scaled picture, FXAA, brightness and gamma must each still show their effect.
// Every frame writes the same test picture into the scene target after its clear; the present
// capture reads the window back. Expected values are worked out below by hand.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/api.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/ref.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gpu.h"
#include "nimbus/vi.h"
#include "tests/nimbus/app/app_start.h"
#include "tests/nimbus/app/captured_picture.h"

namespace {

constexpr uint32_t kWindowWidth = 640;
constexpr uint32_t kWindowHeight = 480;
// Every test pixel's alpha in the scene: the window's picture is opaque whatever the scene's alpha.
constexpr uint8_t kSceneAlpha = 128;

// The test picture at a render size of w x h, grey levels: 200 above the middle row or left of the
// middle column, 64 in the bottom-right sixteenth, 0 in the rest. The corner of the 0 region at
// (w / 2, h / 2) is the one place where FXAA changes a pixel that is not at a border.
uint8_t picture_level(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  if (x < w / 2 || y < h / 2) return 200;
  if (x >= 3 * w / 4 && y >= 3 * h / 4) return 64;
  return 0;
}

struct Upload {
  nimbus::gfx::Ref<WGPUBuffer> buffer;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerRow = 0;
};
Upload g_upload;

// Render worker, inside the frame after its scene clear: the test picture into the scene target.
void upload_picture(const nimbus::gfx::TaskContext&, WGPUCommandEncoder encoder, const void*, uint32_t, void*) {
  WGPUTexelCopyBufferInfo from{};
  from.buffer = g_upload.buffer.get();
  from.layout.bytesPerRow = g_upload.bytesPerRow;
  from.layout.rowsPerImage = g_upload.height;
  WGPUTexelCopyTextureInfo to{};
  to.texture = nimbus::gpu::copy_source().texture;
  const WGPUExtent3D extent{g_upload.width, g_upload.height, 1};
  wgpuCommandEncoderCopyBufferToTexture(encoder, &from, &to, &extent);
}

void make_upload(uint32_t w, uint32_t h) {
  g_upload.width = w;
  g_upload.height = h;
  g_upload.bytesPerRow = nimbus::gfx::copy_row_pitch(w * 4);
  WGPUBufferDescriptor descriptor{};
  descriptor.usage = WGPUBufferUsage_CopySrc;
  descriptor.size = uint64_t(g_upload.bytesPerRow) * h;
  descriptor.mappedAtCreation = true;
  g_upload.buffer = nimbus::gfx::Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(nimbus::gpu::device(), &descriptor));
  auto* bytes = static_cast<uint8_t*>(wgpuBufferGetMappedRange(g_upload.buffer.get(), 0, descriptor.size));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = bytes + size_t(y) * g_upload.bytesPerRow + size_t(x) * 4;
      const uint8_t level = picture_level(x, y, w, h);
      p[0] = p[1] = p[2] = level;  // grey: the same in RGBA and BGRA order
      p[3] = kSceneAlpha;
    }
  }
  wgpuBufferUnmap(g_upload.buffer.get());
}

using Shot = nimbus::test::CaptureShot;
using nimbus::test::on_capture_shot;

class PresentPathsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = nimbus::test::start_app_on_vulkan("nimbus present paths test", kWindowWidth, kWindowHeight);
    uploadType_ = nimbus::gfx::register_encoder_task_type({"test picture", &upload_picture, nullptr, nullptr});
  }
  static void TearDownTestSuite() {
    nimbus::gfx::unregister_encoder_task_type(uploadType_);
    g_upload = Upload{};
    nimbus_api_shutdown();
  }

  // Frames with the test picture until a capture of one has come back (at most 200).
  static void capture_picture(Shot& capture) {
    ASSERT_TRUE(nimbus_api_request_present_capture(&on_capture_shot, &capture));
    nimbus::test::frames_until_captured(capture, uploadType_);
  }

  static bool started_;
  static uint64_t uploadType_;
};
bool PresentPathsTest::started_ = false;
uint64_t PresentPathsTest::uploadType_ = 0;

struct Point {
  uint32_t x, y;
  std::array<int, 4> rgba;
};
constexpr std::array<int, 4> grey(int level) { return {level, level, level, 255}; }
constexpr std::array<int, 4> kBar{0, 0, 0, 0};  // the clear around a narrower picture

struct Case {
  const char* name;
  uint32_t renderWidth, renderHeight;
  float gamma, brightness;
  bool fxaa;
  int tolerance;
  std::vector<Point> points;
};

// In each case the capture at the listed window pixels.
// - Window size, neutral: the picture as it is, opaque, at the same pixels.
// - 600 x 480 in the 640 x 480 window: centred with 20 columns of transparent black on each side.
// - Scale 2x (320 x 240 shown in 640 x 480): window pixel (x, y) samples the picture bilinearly at
//   ((x + 0.5) / 2, (y + 0.5) / 2) in texels, so x = 319 falls a quarter texel left of the middle
//   boundary: 0.75 x 200 + 0.25 x 0 = 150, and x = 320 gives 0.25 x 200 = 50; x = 479 and 480 in
//   row 400 give 0.25 x 64 = 16 and 0.75 x 64 = 48; row 239 at x = 400 gives 0.75 x 200 = 150.
// - FXAA at the corner texel M = (320, 240), which is 0 with 200 at its NW, NE and SW neighbours
//   and 0 at SE. Lumas: l = 200 / 255 at NW, NE, SW; dir = (-l, l); reduce = 3l / 32, so dir =
//   (-l, l) / (l + 3l / 32) = (-0.914286, 0.914286) texels. The taps at +-dir / 6 each read
//   0.152381 of 200 (the part of the 200 neighbours in their bilinear footprint), so A = 0.152381
//   x 200; the taps at +-dir / 2 read 0.457143 x 200. B = A / 2 + (0.457143 + 0.457143) x 200 / 4
//   = 0.304762 x 200 = 60.95, inside the five lumas' range, so 61. Uniform places are left alone.
// - Brightness 1.2: 200 -> 240, 64 -> 76.8 (77). Gamma 2: 200 -> 255 x sqrt(200 / 255) = 225.8
//   (226), 64 -> 127.75 (128).
const Case kCases[] = {
    {"window size, neutral", 640, 480, 1.0f, 1.0f, false, 1,
     {{0, 0, grey(200)}, {100, 100, grey(200)}, {320, 240, grey(0)}, {400, 300, grey(0)}, {639, 479, grey(64)},
      {0, 479, grey(200)}, {639, 0, grey(200)}}},
    {"600 wide, neutral", 600, 480, 1.0f, 1.0f, false, 1,
     {{0, 0, kBar}, {19, 479, kBar}, {20, 479, grey(200)}, {319, 300, grey(200)}, {320, 300, grey(0)},
      {619, 479, grey(64)}, {620, 0, kBar}, {639, 240, kBar}}},
    {"scale 2x", 320, 240, 1.0f, 1.0f, false, 1,
     {{100, 400, grey(200)}, {319, 400, grey(150)}, {320, 400, grey(50)}, {479, 400, grey(16)},
      {480, 400, grey(48)}, {600, 400, grey(64)}, {400, 239, grey(150)}, {400, 240, grey(50)}}},
    {"FXAA", 640, 480, 1.0f, 1.0f, true, 2,
     {{320, 240, grey(61)}, {100, 100, grey(200)}, {400, 300, grey(0)}, {639, 479, grey(64)}}},
    {"brightness 1.2", 640, 480, 1.0f, 1.2f, false, 1,
     {{100, 100, grey(240)}, {639, 479, grey(77)}, {400, 300, grey(0)}}},
    {"gamma 2", 640, 480, 2.0f, 1.0f, false, 1,
     {{100, 100, grey(226)}, {639, 479, grey(128)}, {400, 300, grey(0)}}},
};

bool near(const std::array<int, 4>& a, const std::array<int, 4>& b, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > tolerance) return false;
  }
  return true;
}

std::string text(const std::array<int, 4>& c) {
  std::ostringstream out;
  out << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
  return out.str();
}

TEST_F(PresentPathsTest, EachPathShowsItsEffects) {
  ASSERT_TRUE(started_) << "no WebGPU window";
  ASSERT_NE(uploadType_, 0u);
  struct Restore {
    ~Restore() {
      nimbus::vi::set_present_options(1.0f, 1.0f, false);
      nimbus::gpu::resize_swap_chain_when_idle(kWindowWidth, kWindowHeight, kWindowWidth, kWindowHeight, true);
    }
  } restore;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    nimbus::vi::set_present_options(c.gamma, c.brightness, c.fxaa);
    nimbus::gpu::resize_swap_chain_when_idle(c.renderWidth, c.renderHeight, kWindowWidth, kWindowHeight, true);
    make_upload(c.renderWidth, c.renderHeight);
    Shot shot;
    capture_picture(shot);
    std::lock_guard lock(shot.lock);
    ASSERT_EQ(shot.calls, 1);
    const nimbus::test::CapturedPicture& picture = shot.picture;
    ASSERT_EQ(picture.width, kWindowWidth);
    ASSERT_EQ(picture.height, kWindowHeight);
    for (const Point& p : c.points) {
      EXPECT_PRED3(near, picture.at(p.x, p.y), p.rgba, c.tolerance)
          << "at " << p.x << "," << p.y << ": " << text(picture.at(p.x, p.y)) << ", expected " << text(p.rgba);
    }
  }
}

}  // namespace
