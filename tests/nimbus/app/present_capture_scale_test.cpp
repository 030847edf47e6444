// A present capture asked for at a smaller size, on lavapipe: the graphics device samples the window
// down before the read-back, and the picture must be the one a caller would sample from a full
// capture of the same picture (pixel (x, y) from the window's (x * W / w, y * H / h)), byte for
// byte: opaque inside the frame's picture whatever the scene's alpha, the bars transparent black.
// A size larger than the window gives the full picture. Every frame writes the same test picture,
// whose every pixel differs from its neighbours, so a sample taken one pixel off shows.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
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

namespace present_capture_scale {
namespace {

constexpr uint32_t kWindowWidth = 1280;
constexpr uint32_t kWindowHeight = 960;
// The scene's alpha: the window's picture is opaque whatever it is.
constexpr uint8_t kSceneAlpha = 128;

// The test picture's pixel (x, y): R, G the low bytes of x and y, B their high bits.
std::array<int, 4> picture_pixel(uint32_t x, uint32_t y) {
  return {int(x & 255), int(y & 255), int((x >> 8) | ((y >> 8) << 4)), kSceneAlpha};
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

// In the scene target's byte order (RGBA8 or BGRA8, the window's).
void make_upload(uint32_t w, uint32_t h) {
  const WGPUTextureFormat format = wgpuTextureGetFormat(nimbus::gpu::copy_source().texture);
  const bool bgra = format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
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
      std::array<int, 4> c = picture_pixel(x, y);
      uint8_t* p = bytes + size_t(y) * g_upload.bytesPerRow + size_t(x) * 4;
      if (bgra) std::swap(c[0], c[2]);
      for (int i = 0; i < 4; ++i) p[i] = uint8_t(c[i]);
    }
  }
  wgpuBufferUnmap(g_upload.buffer.get());
}

using Shot = nimbus::test::CaptureShot;
using nimbus::test::on_capture_shot;

class PresentCaptureScaleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    started_ = nimbus::test::start_app_on_vulkan("nimbus present capture scale test", kWindowWidth, kWindowHeight);
    uploadType_ = nimbus::gfx::register_encoder_task_type({"test picture", &upload_picture, nullptr, nullptr});
  }
  static void TearDownTestSuite() {
    nimbus::gfx::unregister_encoder_task_type(uploadType_);
    g_upload = Upload{};
    nimbus_api_shutdown();
  }

  // Frames with the test picture until a capture of one has come back (at most 200); 0 x 0 asks for
  // the full picture.
  static void capture_picture(Shot& capture, uint32_t width, uint32_t height) {
    ASSERT_TRUE(width == 0 ? nimbus_api_request_present_capture(&on_capture_shot, &capture)
                           : nimbus_api_request_scaled_present_capture(&on_capture_shot, &capture, width, height));
    frames_until_captured(capture);
  }
  static void frames_until_captured(Shot& capture) { nimbus::test::frames_until_captured(capture, uploadType_); }
  static bool started_;
  static uint64_t uploadType_;
};
bool PresentCaptureScaleTest::started_ = false;
uint64_t PresentCaptureScaleTest::uploadType_ = 0;

struct Point {
  uint32_t x, y;
  std::array<int, 4> rgba;
};
constexpr std::array<int, 4> kBar{0, 0, 0, 0};
std::array<int, 4> opaque(std::array<int, 4> c) {
  c[3] = 255;
  return c;
}

struct Case {
  const char* name;
  uint32_t renderWidth, renderHeight;  // the picture, centred in the 1280 x 960 window
  uint32_t width, height;              // asked for
  bool scaled;                         // whether the capture comes at the asked size
  std::vector<Point> points;           // in the capture, worked out below
};

// - 1280 x 960 to 640 x 480: (x, y) is the window's (2x, 2y), the picture's own pixel there.
// - 500 x 374: (499, 373) is (499 x 1280 / 500, 373 x 960 / 374) = (1277, 957) (2.56 and 2.5668
//   rounded down); (1, 1) is (2, 2); (250, 187) is (640, 480).
// - A 1200 x 960 picture has bars of 40 columns: at 640 x 480 column 19 is window column 38 (bar),
//   20 is 40, the picture's column 0; column 620 is window column 1240, the right bar.
// - A 640 x 480 picture is resampled 2x into the window (made opaque by the resample, no copied
//   part): only the equality with the sampled full capture is checked.
// - 1600 x 1200 and 1400 x 400 are larger than the window in one direction: the full picture.
const Case kCases[] = {
    {"1280x960 to 640x480", 1280, 960, 640, 480, true,
     {{0, 0, opaque(picture_pixel(0, 0))}, {1, 1, opaque(picture_pixel(2, 2))},
      {200, 300, opaque(picture_pixel(400, 600))}, {639, 479, opaque(picture_pixel(1278, 958))}}},
    {"1280x960 to 500x374", 1280, 960, 500, 374, true,
     {{1, 1, opaque(picture_pixel(2, 2))}, {250, 187, opaque(picture_pixel(640, 480))},
      {499, 373, opaque(picture_pixel(1277, 957))}}},
    {"1200x960 picture with bars to 640x480", 1200, 960, 640, 480, true,
     {{0, 0, kBar}, {19, 100, kBar}, {20, 100, opaque(picture_pixel(0, 200))}, {619, 479, opaque(picture_pixel(1198, 958))},
      {620, 100, kBar}, {639, 479, kBar}}},
    {"640x480 picture resampled, to 640x480", 640, 480, 640, 480, true, {}},
    {"larger than the window", 1280, 960, 1600, 1200, false, {{1279, 959, opaque(picture_pixel(1279, 959))}}},
    {"wider than the window", 1280, 960, 1400, 400, false, {{1279, 959, opaque(picture_pixel(1279, 959))}}},
};

// What a caller samples from a full capture: the definition the scaled capture must meet.
nimbus::test::CapturedPicture sampled(const nimbus::test::CapturedPicture& full, uint32_t w, uint32_t h) {
  nimbus::test::CapturedPicture out;
  out.width = w;
  out.height = h;
  out.rgba.resize(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t sx = uint32_t(uint64_t(x) * full.width / w);
      const uint32_t sy = uint32_t(uint64_t(y) * full.height / h);
      for (int i = 0; i < 4; ++i) out.rgba[(size_t(y) * w + x) * 4 + i] = full.rgba[(size_t(sy) * full.width + sx) * 4 + i];
    }
  }
  return out;
}

// The first differing pixel, for the failure message.
std::string first_difference(const nimbus::test::CapturedPicture& a, const nimbus::test::CapturedPicture& b) {
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      if (a.at(x, y) != b.at(x, y)) {
        const auto p = a.at(x, y), q = b.at(x, y);
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p[0]) + "," +
               std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]) + " against " +
               std::to_string(q[0]) + "," + std::to_string(q[1]) + "," + std::to_string(q[2]) + "," +
               std::to_string(q[3]);
      }
    }
  }
  return "none";
}

TEST_F(PresentCaptureScaleTest, ScaledCaptureIsTheSampledFullCapture) {
  ASSERT_TRUE(started_) << "no WebGPU window";
  ASSERT_NE(uploadType_, 0u);
  struct Restore {
    ~Restore() {
      nimbus::gpu::resize_swap_chain_when_idle(kWindowWidth, kWindowHeight, kWindowWidth, kWindowHeight, true);
    }
  } restore;
  nimbus::vi::set_present_options(1.0f, 1.0f, false);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    nimbus::gpu::resize_swap_chain_when_idle(c.renderWidth, c.renderHeight, kWindowWidth, kWindowHeight, true);
    make_upload(c.renderWidth, c.renderHeight);
    Shot full;
    capture_picture(full, 0, 0);
    Shot small;
    capture_picture(small, c.width, c.height);
    std::lock_guard lockFull(full.lock);
    std::lock_guard lockSmall(small.lock);
    ASSERT_EQ(full.calls, 1);
    ASSERT_EQ(small.calls, 1);
    ASSERT_EQ(full.picture.width, kWindowWidth);
    ASSERT_EQ(full.picture.height, kWindowHeight);
    const nimbus::test::CapturedPicture& picture = small.picture;
    if (c.scaled) {
      ASSERT_EQ(picture.width, c.width);
      ASSERT_EQ(picture.height, c.height);
      const nimbus::test::CapturedPicture expected = sampled(full.picture, c.width, c.height);
      EXPECT_TRUE(picture.rgba == expected.rgba) << "first difference " << first_difference(picture, expected);
    } else {
      ASSERT_EQ(picture.width, kWindowWidth);
      ASSERT_EQ(picture.height, kWindowHeight);
      EXPECT_TRUE(picture.rgba == full.picture.rgba) << "first difference " << first_difference(picture, full.picture);
    }
    for (const Point& p : c.points) {
      EXPECT_EQ(picture.at(p.x, p.y), p.rgba) << "at " << p.x << "," << p.y;
    }
  }
}

// A full picture asked for in the same frame as a small one (a screenshot with the recorder's
// capture) makes the frame's capture full-size.
TEST_F(PresentCaptureScaleTest, WidenedCaptureIsFull) {
  ASSERT_TRUE(started_) << "no WebGPU window";
  nimbus::gpu::resize_swap_chain_when_idle(kWindowWidth, kWindowHeight, kWindowWidth, kWindowHeight, true);
  make_upload(kWindowWidth, kWindowHeight);
  Shot shot;
  ASSERT_TRUE(nimbus_api_request_scaled_present_capture(&on_capture_shot, &shot, 640, 480));
  nimbus_api_widen_present_capture();
  frames_until_captured(shot);
  std::lock_guard lock(shot.lock);
  ASSERT_EQ(shot.calls, 1);
  EXPECT_EQ(shot.picture.width, kWindowWidth);
  EXPECT_EQ(shot.picture.height, kWindowHeight);
}

// An NV12 capture's bytes as delivered, rows packed.
struct NV12Shot {
  std::mutex lock;
  int calls = 0;
  uint32_t width = 0, height = 0, format = 0;
  std::vector<uint8_t> bytes;  // width x height luma, then height / 2 rows of U, V pairs
  nimbus::test::CapturedPicture picture;  // when the capture came as RGBA or BGRA instead
};

void on_nv12_shot(void* user, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerRow,
                  uint32_t format) {
  auto* shot = static_cast<NV12Shot*>(user);
  std::lock_guard lock(shot->lock);
  ++shot->calls;
  shot->width = width;
  shot->height = height;
  shot->format = format;
  if (pixels == nullptr) return;
  if (format != kNimbusCaptureNV12) {
    shot->picture.take(pixels, width, height, bytesPerRow, format);
    return;
  }
  shot->bytes.clear();
  for (uint32_t row = 0; row < height + height / 2; ++row) {
    shot->bytes.insert(shot->bytes.end(), pixels + size_t(row) * bytesPerRow, pixels + size_t(row) * bytesPerRow + width);
  }
}

// BT.601 studio range in integers, arithmetic shifts.
std::array<int, 3> yuv(const std::array<int, 4>& c) {
  const int r = c[0], g = c[1], b = c[2];
  return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128,
          ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

// The NV12 picture of a full capture sampled down to w x h (nearest neighbour, integer division).
std::vector<uint8_t> nv12_of(const nimbus::test::CapturedPicture& full, uint32_t w, uint32_t h) {
  const nimbus::test::CapturedPicture s = sampled(full, w, h);
  std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const std::array<int, 3> c = yuv(s.at(x, y));
      out[size_t(y) * w + x] = uint8_t(c[0]);
      if (x % 2 == 0 && y % 2 == 0) {
        out[size_t(w) * h + size_t(y / 2) * w + x] = uint8_t(c[1]);
        out[size_t(w) * h + size_t(y / 2) * w + x + 1] = uint8_t(c[2]);
      }
    }
  }
  return out;
}

// The NV12 capture: the sampled picture converted on the device, byte for byte. Worked out:
// (200, 300) of 640 x 480 is the window's (400, 600), R 144, G 88, B 33: Y (9504 + 11352 + 825 +
// 128) >> 8 = 85, + 16 = 101; U (-5472 - 6512 + 3696 + 128) >> 8 = -32, + 128 = 96; V (16128 - 8272
// - 594 + 128) >> 8 = 28, + 128 = 156. A bar is black: 16, 128, 128. A width of 642 is no multiple
// of the 4 bytes a word holds: its rows come padded. An odd size, and one larger than the window,
// are no NV12: the scaled capture, and the full picture with the scene's alpha (colour only).
TEST_F(PresentCaptureScaleTest, NV12CaptureIsTheSampledPictureConverted) {
  ASSERT_TRUE(started_) << "no WebGPU window";
  struct Restore {
    ~Restore() {
      nimbus::gpu::resize_swap_chain_when_idle(kWindowWidth, kWindowHeight, kWindowWidth, kWindowHeight, true);
    }
  } restore;
  nimbus::vi::set_present_options(1.0f, 1.0f, false);
  struct Yuv {
    uint32_t x, y;
    int luma, u, v;
  };
  struct NV12Case {
    const char* name;
    uint32_t renderWidth, width, height;
    enum { kNV12, kScaled, kFull } comes;
    std::vector<Yuv> points;  // chroma points at even x and y
  } cases[] = {
      {"1280x960 to 640x480", 1280, 640, 480, NV12Case::kNV12, {{200, 300, 101, 96, 156}, {0, 0, 16, 128, 128}}},
      {"1280x960 to 642x480", 1280, 642, 480, NV12Case::kNV12, {}},
      {"1280x960 to 500x374", 1280, 500, 374, NV12Case::kNV12, {}},
      {"1200x960 picture with bars", 1200, 640, 480, NV12Case::kNV12, {{18, 100, 16, 128, 128}, {620, 100, 16, 128, 128}}},
      {"odd size", 1280, 501, 375, NV12Case::kScaled, {}},
      {"larger than the window", 1280, 1600, 1200, NV12Case::kFull, {}},
  };
  for (const NV12Case& c : cases) {
    SCOPED_TRACE(c.name);
    nimbus::gpu::resize_swap_chain_when_idle(c.renderWidth, kWindowHeight, kWindowWidth, kWindowHeight, true);
    make_upload(c.renderWidth, kWindowHeight);
    Shot full;
    capture_picture(full, 0, 0);
    NV12Shot shot;
    ASSERT_TRUE(nimbus_api_request_nv12_present_capture(&on_nv12_shot, &shot, c.width, c.height));
    nimbus::test::frames_until_captured(shot, uploadType_);
    std::lock_guard lockFull(full.lock);
    std::lock_guard lock(shot.lock);
    ASSERT_EQ(shot.calls, 1);
    if (c.comes == NV12Case::kNV12) {
      ASSERT_EQ(shot.format, kNimbusCaptureNV12);
      ASSERT_EQ(shot.width, c.width);
      ASSERT_EQ(shot.height, c.height);
      const std::vector<uint8_t> expected = nv12_of(full.picture, c.width, c.height);
      ASSERT_EQ(shot.bytes.size(), expected.size());
      size_t first = 0;
      while (first < expected.size() && shot.bytes[first] == expected[first]) ++first;
      EXPECT_EQ(first, expected.size()) << "first difference at byte " << first;
      for (const Yuv& p : c.points) {
        const size_t chroma = size_t(c.width) * c.height + size_t(p.y / 2) * c.width + p.x;
        EXPECT_EQ(shot.bytes[size_t(p.y) * c.width + p.x], p.luma) << "at " << p.x << "," << p.y;
        EXPECT_EQ(shot.bytes[chroma], p.u) << "at " << p.x << "," << p.y;
        EXPECT_EQ(shot.bytes[chroma + 1], p.v) << "at " << p.x << "," << p.y;
      }
    } else if (c.comes == NV12Case::kScaled) {
      ASSERT_NE(shot.format, kNimbusCaptureNV12);
      ASSERT_EQ(shot.picture.width, c.width);
      ASSERT_EQ(shot.picture.height, c.height);
      // (1, 1) is the window's (1280 / 501, 960 / 375) = (2, 2) rounded down; the colour alone counts.
      const std::array<int, 4> got = shot.picture.at(1, 1), want = picture_pixel(2, 2);
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + 3, want.begin()));
    } else {
      ASSERT_NE(shot.format, kNimbusCaptureNV12);
      ASSERT_EQ(shot.picture.width, kWindowWidth);
      ASSERT_EQ(shot.picture.height, kWindowHeight);
      // The picture was copied into the window: its alpha is the scene's, not made opaque.
      EXPECT_EQ(shot.picture.at(400, 600), picture_pixel(400, 600));
    }
  }
}

}  // namespace
}  // namespace present_capture_scale
