// WebGPU device on lavapipe under Xvfb: bring-up log lines, surface choices, present_rect and the
// present resample pass against a CPU reference.
#include "tests/nimbus/layer_device.h"
#include "nimbus/gpu.h"

#include <cmath>
#include <string>
#include <vector>

#include <SDL3/SDL_init.h>
#include <gtest/gtest.h>

#include "nimbus/events.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/log.h"
#include "nimbus/services.h"
#include "nimbus/vi.h"
#include "nimbus/window.h"
#include "tests/nimbus/gpu_readback.h"
#include "tests/nimbus/webgpu/header_tables.h"

namespace {

// Tests the WebGPU side of the layer in two parts: functions that choose formats, modes, limits
// and rectangles, which run without a device, and a live device that a fixture brings up once per
// suite. The log lines captured during bring-up are themselves checked by the first device test.
// The resample tests write a known picture into the copy source, record present passes, read the
// pixels back and compare them with a CPU calculation or with another way of presenting. Present
// options, filter and service hooks are global, so a test that changes them must leave them as it
// found them.
struct Line {
  uint32_t level;
  std::string text;
};
std::vector<Line> g_lines;

void capture(uint32_t level, const char* module, const char* message, uint32_t length) {
  g_lines.push_back({level, std::string(message, length)});
}

// Matches only at the start of a line: rfind from position 0 tries that one place, so a prefix
// that turns up later in the text does not count.
bool logged(const std::string& prefix) {
  for (const Line& line : g_lines) {
    if (line.text.rfind(prefix, 0) == 0) {
      return true;
    }
  }
  return false;
}

std::string all_lines() {
  std::string text;
  for (const Line& line : g_lines) {
    text += line.text + "\n";
  }
  return text;
}

// An sRGB format is swapped for its plain partner: BGRA8UnormSrgb in first place gives BGRA8Unorm,
// though the list does not hold that. RGBA16Float in first place is passed over when an 8-bit
// format follows, but kept when the only other choice is RGB10A2Unorm.
TEST(SurfaceChoiceTest, FormatTable) {
  struct Case {
    std::vector<WGPUTextureFormat> formats;
    WGPUTextureFormat expected;
  };
  const Case cases[] = {
      {{WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_RGBA8Unorm}, WGPUTextureFormat_BGRA8Unorm},
      {{WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_RGB10A2Unorm}, WGPUTextureFormat_RGBA16Float},
      {{WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_RGBA8UnormSrgb}, WGPUTextureFormat_RGBA8Unorm},
      {{WGPUTextureFormat_RGBA8Unorm}, WGPUTextureFormat_RGBA8Unorm},
  };
  for (const Case& c : cases) {
    const WGPUTextureFormat got = nimbus::gpu::choose_surface_format(c.formats);
    EXPECT_EQ(got, c.expected) << "got " << nimbus::gpu::texture_format_name(got);
  }
}

// With vsync FifoRelaxed is preferred to Fifo where offered, and Mailbox is not taken. Without
// vsync the same list gives Mailbox on Vulkan and D3D12 but Immediate on Metal, and a list with
// Fifo alone still gives Fifo.
TEST(SurfaceChoiceTest, PresentModeTable) {
  using M = WGPUPresentMode;
  struct Case {
    std::vector<M> modes;
    bool vsync;
    WGPUBackendType backend;
    M expected;
  };
  const Case cases[] = {
      {{WGPUPresentMode_Fifo, WGPUPresentMode_Mailbox}, true, WGPUBackendType_Vulkan, WGPUPresentMode_Fifo},
      {{WGPUPresentMode_Fifo, WGPUPresentMode_FifoRelaxed}, true, WGPUBackendType_Vulkan, WGPUPresentMode_FifoRelaxed},
      {{WGPUPresentMode_Fifo, WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox}, false, WGPUBackendType_Vulkan,
       WGPUPresentMode_Mailbox},
      {{WGPUPresentMode_Fifo, WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox}, false, WGPUBackendType_D3D12,
       WGPUPresentMode_Mailbox},
      {{WGPUPresentMode_Fifo, WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox}, false, WGPUBackendType_Metal,
       WGPUPresentMode_Immediate},
      {{WGPUPresentMode_Fifo}, false, WGPUBackendType_Vulkan, WGPUPresentMode_Fifo},
  };
  for (const Case& c : cases) {
    const M got = nimbus::gpu::choose_present_mode(c.modes, c.vsync, c.backend);
    EXPECT_EQ(got, c.expected) << "vsync " << c.vsync << " backend " << nimbus::gpu::backend_name(c.backend)
                               << ": got " << nimbus::gpu::present_mode_name(got);
  }
}

// The content is scaled to fit the window with its shape kept, and centred. For 640x480 in
// 1920x1080 the scale is 1080 / 480 = 2.25, the width 640 x 2.25 = 1440 and the left border (1920
// - 1440) / 2 = 240. A misfit of two pixels is stretched over instead of leaving a one-pixel
// border, as 1282x960 shows. A zero side gives six zeros, the depth range included.
TEST(PresentRectTest, Table) {
  struct Case {
    uint32_t a, b, c, d;
    std::array<float, 6> expected;
  };
  const Case cases[] = {
      {1920, 1080, 640, 480, {240, 0, 1440, 1080, 0, 1}},
      {1280, 1000, 640, 480, {0, 20, 1280, 960, 0, 1}},
      {1282, 960, 640, 480, {0, 0, 1282, 960, 0, 1}},
      {1280, 962, 640, 480, {0, 0, 1280, 962, 0, 1}},
      {640, 480, 640, 480, {0, 0, 640, 480, 0, 1}},
      {0, 480, 640, 480, {0, 0, 0, 0, 0, 0}},
      {640, 480, 640, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nimbus::gpu::present_rect(c.a, c.b, c.c, c.d), c.expected)
        << c.a << "x" << c.b << " content " << c.c << "x" << c.d;
  }
}

TEST(DeviceRulesTest, LimitsFeaturesAndPower) {
  WGPULimits adapter{};
  adapter.maxTextureDimension2D = 16384;
  adapter.maxTextureDimension1D = 0;
  adapter.minUniformBufferOffsetAlignment = 32;
  adapter.minStorageBufferOffsetAlignment = 32;
  adapter.maxImmediateSize = 128;
  // A limit the adapter reports as 0 is left undefined, which asks WebGPU for its default.
  // Alignments have a floor: 32 is raised to 64 for uniform buffers, and further down 4 is raised
  // to 16 for storage buffers, while larger values pass through. The immediate size is cut to 64
  // but follows an adapter that has less.
  WGPULimits limits = nimbus::gpu::required_limits(adapter);
  EXPECT_EQ(limits.maxTextureDimension2D, 16384u);
  EXPECT_EQ(limits.maxTextureDimension1D, WGPU_LIMIT_U32_UNDEFINED);
  EXPECT_EQ(limits.minUniformBufferOffsetAlignment, 64u);
  EXPECT_EQ(limits.minStorageBufferOffsetAlignment, 32u);
  EXPECT_EQ(limits.maxStorageBuffersPerShaderStage, 2u);
  EXPECT_EQ(limits.maxImmediateSize, 64u);
  adapter.minUniformBufferOffsetAlignment = 256;
  adapter.minStorageBufferOffsetAlignment = 4;
  adapter.maxImmediateSize = 16;
  limits = nimbus::gpu::required_limits(adapter);
  EXPECT_EQ(limits.minUniformBufferOffsetAlignment, 256u);
  EXPECT_EQ(limits.minStorageBufferOffsetAlignment, 16u);
  EXPECT_EQ(limits.maxImmediateSize, 16u) << "more than the adapter has would fail the device request";

  // Only an adapter limit above the default 256 MiB is asked for.
  struct BufferCase {
    uint64_t adapter;
    uint64_t expected;
  };
  // Exactly 256 MiB still counts as the default, and 4 bytes more is asked for as it is. The
  // storage binding size gets the same adapter values but stays undefined throughout.
  const BufferCase buffers[] = {{0, WGPU_LIMIT_U64_UNDEFINED},
                                {256ull << 20, WGPU_LIMIT_U64_UNDEFINED},
                                {(256ull << 20) + 4, (256ull << 20) + 4},
                                {0xFFFFFFFFull, 0xFFFFFFFFull},
                                {WGPU_LIMIT_U64_UNDEFINED, WGPU_LIMIT_U64_UNDEFINED}};
  for (const BufferCase& c : buffers) {
    adapter.maxBufferSize = c.adapter;
    adapter.maxStorageBufferBindingSize = c.adapter;
    limits = nimbus::gpu::required_limits(adapter);
    EXPECT_EQ(limits.maxBufferSize, c.expected) << "adapter maxBufferSize " << c.adapter;
    EXPECT_EQ(limits.maxStorageBufferBindingSize, WGPU_LIMIT_U64_UNDEFINED) << "adapter " << c.adapter;
  }

  const WGPUFeatureName supported[] = {WGPUFeatureName_DualSourceBlending, WGPUFeatureName_ShaderF16,
                                       WGPUFeatureName_ImplicitDeviceSynchronization,
                                       WGPUFeatureName_CoreFeaturesAndLimits};
  // ShaderF16 is offered but not wanted, so it is filtered out; the three others are expected in
  // the order they were offered.
  EXPECT_EQ(nimbus::gpu::wanted_features(supported),
            (std::vector<WGPUFeatureName>{WGPUFeatureName_DualSourceBlending,
                                          WGPUFeatureName_ImplicitDeviceSynchronization,
                                          WGPUFeatureName_CoreFeaturesAndLimits}));
  EXPECT_TRUE(nimbus::gpu::wanted_features(std::span<const WGPUFeatureName>{}).empty());

  struct PowerCase {
    const char* value;
    WGPUPowerPreference expected;
  };
  // The values 1 and 10 select low power, while 0, the word true and an absent value give high
  // performance, so the text is not read as a yes-or-no word.
  const PowerCase power[] = {{"1", WGPUPowerPreference_LowPower},         {"10", WGPUPowerPreference_LowPower},
                             {"0", WGPUPowerPreference_HighPerformance},  {"true", WGPUPowerPreference_HighPerformance},
                             {"", WGPUPowerPreference_HighPerformance},   {nullptr, WGPUPowerPreference_HighPerformance}};
  for (const PowerCase& c : power) {
    EXPECT_EQ(nimbus::gpu::power_preference_for(c.value), c.expected) << (c.value ? c.value : "unset");
  }
  // Default maps to Null just as Null itself does, and a number outside the enum also ends there
  // instead of being cast through to WebGPU.
  EXPECT_EQ(nimbus::gpu::to_wgpu_backend(nimbus::Backend::Default), WGPUBackendType_Null);
  EXPECT_EQ(nimbus::gpu::to_wgpu_backend(nimbus::Backend::Null), WGPUBackendType_Null);
  EXPECT_EQ(nimbus::gpu::to_wgpu_backend(nimbus::Backend::Vulkan), WGPUBackendType_Vulkan);
  EXPECT_EQ(nimbus::gpu::to_wgpu_backend(static_cast<nimbus::Backend>(99)), WGPUBackendType_Null);
  EXPECT_EQ(nimbus::gpu::feature_name(static_cast<WGPUFeatureName>(99)), "");
  EXPECT_EQ(nimbus::gpu::feature_name(WGPUFeatureName_ImplicitDeviceSynchronization), "ImplicitDeviceSynchronization");
  EXPECT_EQ(nimbus::gpu::feature_name(static_cast<WGPUFeatureName>(0x50005)), "");
}

// Every format our webgpu.h declares prints as its enumerator's name; past the table, nothing.
TEST(DeviceRulesTest, TextureFormatNamesFollowTheHeader) {
  // The count guards against an empty walk: if the header table held no TextureFormat entries, the
  // loop would compare nothing and still pass.
  uint32_t count = 0;
  for (const nimbus::webgpu::test::HeaderEnumerator& e : nimbus::webgpu::test::HeaderEnumerators()) {
    if (std::string_view(e.type) != "TextureFormat" || std::string_view(e.name) == "Force32") continue;
    EXPECT_EQ(nimbus::gpu::texture_format_name(static_cast<WGPUTextureFormat>(e.value)), e.name) << e.value;
    ++count;
  }
  EXPECT_EQ(count, 96u) << "Undefined through ASTC12x12UnormSrgb";
  // The 96 names start at value 0, so 0x60, which is 96, is the first value past them.
  EXPECT_EQ(nimbus::gpu::texture_format_name(static_cast<WGPUTextureFormat>(0x60)), "");
}

// A device on lavapipe with a 640 x 480 window; one per test program.
class DeviceTest : public ::testing::Test {
 protected:
  // The result is only stored here. The tests assert ok_ before they touch the device, so a failed
  // bring-up is reported by each of them and goes no further.
  static void SetUpTestSuite() {
    ok_ = nimbus::test::bring_up({.log = &capture, .vsync = true});
  }
  static void TearDownTestSuite() { nimbus::test::shut_down(); }
  static bool ok_;
};
bool DeviceTest::ok_ = false;

TEST_F(DeviceTest, BringUpLogsAdapterLimitsAndFeatures) {
  ASSERT_TRUE(ok_) << all_lines();
  EXPECT_TRUE(nimbus::gpu::initialized());
  EXPECT_EQ(nimbus::gpu::adapter_backend(), WGPUBackendType_Vulkan);
  EXPECT_EQ(nimbus::gpu::adapter_info().adapterType, WGPUAdapterType_CPU);
  const char* expected[] = {
      "Creating WebGPU instance",
      "Attempting to initialize Vulkan",
      ("Requesting adapter\n  Feature level: Compatibility\n  Power preference: HighPerformance\n  Backend: "
       "Vulkan\n  Compatible surface: true"),
      "Graphics adapter information\n  API: Vulkan\n  Device: llvmpipe",
      "Using limits:\n  maxTextureDimension1D: ",
      "Enabling features: ",
      "Using surface format ",
  };
  // Only the start of each message is compared, because the values that follow depend on the
  // driver.
  for (const char* prefix : expected) {
    EXPECT_TRUE(logged(prefix)) << "missing line starting with '" << prefix << "' in:\n" << all_lines();
  }
  for (const Line& line : g_lines) {
    if (line.text.rfind("Graphics adapter information", 0) == 0) {
      EXPECT_NE(line.text.find("(CPU)"), std::string::npos) << line.text;
    }
    if (line.text.rfind("Using limits:", 0) == 0) {
      EXPECT_NE(line.text.find("maxStorageBuffersPerShaderStage: 2\n"), std::string::npos) << line.text;
      EXPECT_NE(line.text.find("minUniformBufferOffsetAlignment: "), std::string::npos) << line.text;
    }
    if (line.text.rfind("Enabling features:", 0) == 0) {
      // Core features are optional: the query has to agree with the logged list whichever way the
      // adapter answers.
      EXPECT_EQ(nimbus::gpu::has_core_features(), line.text.find("\n  CoreFeaturesAndLimits") != std::string::npos);
      EXPECT_NE(line.text.find("\n  ImplicitDeviceSynchronization"), std::string::npos) << line.text;
    }
    // Level 3 and above is taken as an error here, so one such line captured during bring-up fails
    // the test.
    EXPECT_LT(line.level, 3u) << "unexpected error: " << line.text;
  }
  // The render worker and the main thread share the device.
  EXPECT_TRUE(nimbus::gpu::has_implicit_device_synchronization());
  EXPECT_TRUE(wgpuDeviceHasFeature(nimbus::gpu::device(), WGPUFeatureName_ImplicitDeviceSynchronization));
  // Lavapipe allows 4 GiB per buffer: the whole staging layout fits one buffer.
  WGPULimits deviceLimits{};
  wgpuDeviceGetLimits(nimbus::gpu::device(), &deviceLimits);
  // Offset plus size is where the upload window ends, and a single buffer must reach at least that
  // far.
  EXPECT_GE(deviceLimits.maxBufferSize, nimbus::gfx::kUploadWindow.offset + nimbus::gfx::kUploadWindow.size);

  // Render mode 640 x 480 with the EFB at 640 x 528: the targets cover the EFB.
  EXPECT_EQ(nimbus::gpu::scene_color().size.width, 640u);
  EXPECT_EQ(nimbus::gpu::scene_color().size.height, 528u);
  EXPECT_EQ(nimbus::gpu::render_width(), 640u);
  EXPECT_EQ(nimbus::gpu::render_height(), 480u);
  EXPECT_EQ(nimbus::gpu::surface_configuration().width, 640u);
  // Bring-up asked for vsync, so either of the two Fifo modes is right; which one depends on what
  // the surface offers.
  const WGPUPresentMode mode = nimbus::gpu::surface_configuration().presentMode;
  EXPECT_TRUE(mode == WGPUPresentMode_Fifo || mode == WGPUPresentMode_FifoRelaxed)
      << nimbus::gpu::present_mode_name(mode);
}

TEST_F(DeviceTest, ResizeRules) {
  ASSERT_TRUE(ok_);
  int cleared = 0;
  // The hook captures nothing and reaches the local count through this static pointer. The hook
  // must be cleared before the test returns, or a later resize would write to a variable that is
  // gone.
  static int* counter = nullptr;
  counter = &cleared;
  nimbus::services().clear_texture_caches = [] { ++*counter; };
  // Unforced with the same sizes: nothing changes.
  WGPUTexture before = nimbus::gpu::scene_color().texture;
  nimbus::gpu::resize_swap_chain(640, 480, 640, 480, false);
  EXPECT_EQ(nimbus::gpu::scene_color().texture, before);
  EXPECT_EQ(cleared, 0);
  // Forced with the same sizes: new targets, caches kept.
  nimbus::gpu::resize_swap_chain(640, 480, 640, 480, true);
  EXPECT_NE(nimbus::gpu::scene_color().texture, before);
  EXPECT_EQ(cleared, 0);
  // A new render size: scaled to the EFB, caches dropped.
  nimbus::gpu::resize_swap_chain(1280, 960, 640, 480, false);
  EXPECT_EQ(nimbus::gpu::scene_color().size.width, 1280u);
  // The target covers the whole EFB, so its height is 528 x 960 / 480 = 1056 and not 960.
  EXPECT_EQ(nimbus::gpu::scene_color().size.height, 1056u);
  EXPECT_EQ(cleared, 1);
  // A zero dimension (minimised window) skips the resize.
  nimbus::gpu::resize_swap_chain(0, 960, 640, 480, false);
  EXPECT_EQ(nimbus::gpu::scene_color().size.width, 1280u);
  nimbus::gpu::resize_swap_chain(640, 480, 640, 480, false);
  // A window dragged to a sliver (1279 x 3) asks for a render size grown to cover the render mode
  // in both directions, far wider than any texture: the targets stop at the device's largest.
  WGPULimits limits{};
  ASSERT_EQ(WGPUStatus_Success, wgpuDeviceGetLimits(nimbus::gpu::device(), &limits));
  const std::uint32_t most = limits.maxTextureDimension2D;
  // Each side is limited on its own. Here the width stops at the device's largest while the height
  // still comes out as 528, and the call after next swaps the roles of the two sides.
  nimbus::gpu::resize_swap_chain(most * 12, 480, 1279, 3, false);
  EXPECT_EQ(nimbus::gpu::scene_color().size.width, most);
  EXPECT_EQ(nimbus::gpu::scene_color().size.height, 528u);
  nimbus::gpu::resize_swap_chain(640, most * 3, 3, 1279, false);
  EXPECT_EQ(nimbus::gpu::scene_color().size.width, 640u);
  EXPECT_EQ(nimbus::gpu::scene_color().size.height, most);
  nimbus::gpu::resize_swap_chain(640, 480, 640, 480, false);
  nimbus::services().clear_texture_caches = nullptr;
  // Reconfigure without recreate keeps the surface.
  const WGPUSurface surface = nimbus::gpu::surface();
  EXPECT_TRUE(nimbus::gpu::reconfigure_surface(false));
  EXPECT_EQ(nimbus::gpu::surface(), surface);
}

// ---- Present resample against a CPU reference -------------------------------------------------

struct Image {
  uint32_t width;
  uint32_t height;
  std::vector<float> rgb;  // 0..1
};

// A known picture: smooth ramps with a hard diagonal edge, in BGRA or RGBA order as the target is.
std::vector<uint8_t> test_picture(uint32_t w, uint32_t h, bool bgra, Image& reference) {
  // Rows are tightly packed, four bytes to a pixel, while the reference holds three floats to a
  // pixel. Both are indexed by the full width of the source, not by the part that is shown.
  std::vector<uint8_t> bytes(size_t(w) * h * 4);
  reference = {w, h, std::vector<float>(size_t(w) * h * 3)};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Dividing by w - 1 makes the last column reach 255: at width 640, x = 320 gives 81600 / 639
      // = 127 and x = 639 gives 255. Width and height must therefore be greater than 1.
      const uint8_t r = static_cast<uint8_t>((x * 255) / (w - 1));
      const uint8_t g = static_cast<uint8_t>((y * 255) / (h - 1));
      // The blue value changes every 32 steps of x + y, so its edges run diagonally and a shift
      // along either axis shows up as a large difference.
      const uint8_t b = (x + y) % 64 < 32 ? 230 : 20;
      uint8_t* p = &bytes[(size_t(y) * w + x) * 4];
      p[0] = bgra ? b : r;
      p[1] = g;
      p[2] = bgra ? r : b;
      p[3] = 255;
      // The reference stays in red, green, blue order whatever the byte order of the target, and
      // it is made from the rounded bytes, so rounding the ramps adds no error of its own.
      float* q = &reference.rgb[(size_t(y) * w + x) * 3];
      q[0] = r / 255.0f;
      q[1] = g / 255.0f;
      q[2] = b / 255.0f;
    }
  }
  return bytes;
}

// The area filter, brightness and gamma of the resample pass, in doubles. Only the part
// contentWidth x contentHeight of the source is shown.
std::vector<double> reference_resample(const Image& src, uint32_t contentWidth, uint32_t contentHeight, uint32_t w,
                                       uint32_t h, double brightness, double gamma) {
  std::vector<double> out(size_t(w) * h * 3);
  for (uint32_t py = 0; py < h; ++py) {
    for (uint32_t px = 0; px < w; ++px) {
      // An output pixel is mapped back to the span of source it covers. From 640 to 300 columns,
      // pixel 0 covers 0 to 2.133, so source columns 0 and 1 count in full and column 2 with
      // 0.133.
      const double sminx = std::clamp(px / double(w), 0.0, 1.0) * contentWidth;
      const double smaxx = std::clamp((px + 1) / double(w), 0.0, 1.0) * contentWidth;
      const double sminy = std::clamp(py / double(h), 0.0, 1.0) * contentHeight;
      const double smaxy = std::clamp((py + 1) / double(h), 0.0, 1.0) * contentHeight;
      double sum[3] = {0, 0, 0};
      double total = 0;
      // The end is exclusive, and rounding outwards takes in rows that are covered only in part;
      // wy is then the covered share, between 0 and 1.
      for (int y = int(std::floor(sminy)); y < int(std::ceil(smaxy)); ++y) {
        const double wy = std::max(std::min(smaxy, y + 1.0) - std::max(sminy, double(y)), 0.0);
        for (int x = int(std::floor(sminx)); x < int(std::ceil(smaxx)); ++x) {
          const double wx = std::max(std::min(smaxx, x + 1.0) - std::max(sminx, double(x)), 0.0);
          // This keeps the index inside the source if the content were larger than it. With 640 x
          // 480 shown out of 640 x 528 it changes nothing.
          const int cx = std::clamp(x, 0, int(src.width) - 1);
          const int cy = std::clamp(y, 0, int(src.height) - 1);
          for (int k = 0; k < 3; ++k) {
            sum[k] += wx * wy * src.rgb[(size_t(cy) * src.width + cx) * 3 + k];
          }
          total += wx * wy;
        }
      }
      for (int k = 0; k < 3; ++k) {
        // The lower bound on the divisor avoids a division by zero when the span is empty.
        double v = sum[k] / std::max(total, 0.000001);
        // Brightness comes before gamma and is clamped: 230 / 255 x 1.25 is about 1.13 and becomes
        // 1 before the power is taken. The other order would give different values.
        if (brightness != 1.0) {
          v = std::clamp(v * brightness, 0.0, 1.0);
        }
        if (gamma != 1.0) {
          v = std::pow(v, 1.0 / gamma);
        }
        out[(size_t(py) * w + px) * 3 + k] = v;
      }
    }
  }
  return out;
}

// Runs the resample pass "on the render worker" (no worker exists here) and reads the result.
std::vector<uint8_t> resample_and_read(const std::array<float, 6>& rect, uint32_t& width, uint32_t& height) {
  WGPUDevice device = nimbus::gpu::device();
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
  const nimbus::gpu::TextureHandle& target = nimbus::gpu::resample_for_present(encoder, rect);
  // The pass decides the size of its target from the rectangle, so the size is handed back for the
  // caller to check and to index the pixels with.
  width = target.size.width;
  height = target.size.height;
  // WebGPU wants the row pitch of a texture-to-buffer copy to be a multiple of 256. A row of 300
  // pixels has 1200 bytes and so takes at least 1280 in the buffer.
  const uint32_t rowBytes = nimbus::gfx::copy_row_pitch(width * 4);
  const nimbus::gfx::Ref<WGPUBuffer> buffer = nimbus::test::readback_buffer(uint64_t(rowBytes) * height);
  // The copy is recorded in the same encoder after the resample, and the buffer is mapped only
  // after the submit, so the bytes read are those of this pass.
  nimbus::test::copy_to_buffer(encoder, target.texture, buffer.get(), width, height);
  nimbus::test::submit(encoder);
  const std::vector<uint8_t> bytes = nimbus::test::map_read(buffer.get(), uint64_t(rowBytes) * height);
  std::vector<uint8_t> pixels;
  // Drops the padding at the end of each row. If the mapping gave nothing the result stays empty,
  // so callers must check its size before they index it.
  for (uint32_t y = 0; y < height && !bytes.empty(); ++y) {
    pixels.insert(pixels.end(), bytes.begin() + size_t(y) * rowBytes, bytes.begin() + size_t(y) * rowBytes + width * 4);
  }
  return pixels;
}

// Takes the device and ok_ from DeviceTest and writes the known picture into the copy source
// afresh before each test, so no test depends on what another left in that texture.
class ResampleTest : public DeviceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ok_);
    const nimbus::gpu::TextureHandle& source = nimbus::gpu::copy_source();
    bgra_ = source.format == WGPUTextureFormat_BGRA8Unorm;
    // The picture is written as four bytes to a pixel, so a surface in another format, such as
    // RGBA16Float, has to stop the test here.
    ASSERT_TRUE(bgra_ || source.format == WGPUTextureFormat_RGBA8Unorm)
        << nimbus::gpu::texture_format_name(source.format);
    // The picture fills the whole source, including the rows below the 480 that are shown, so a
    // pass that samples too far down picks up different colours.
    const std::vector<uint8_t> bytes = test_picture(source.size.width, source.size.height, bgra_, picture_);
    WGPUTexelCopyTextureInfo destination{};
    destination.texture = source.texture;
    WGPUTexelCopyBufferLayout layout{};
    // A queue write is free of the 256-byte rule for buffer copies, so the rows go in without
    // padding.
    layout.bytesPerRow = source.size.width * 4;
    layout.rowsPerImage = source.size.height;
    const WGPUExtent3D extent{source.size.width, source.size.height, 1};
    wgpuQueueWriteTexture(nimbus::gpu::queue(), &destination, bytes.data(), bytes.size(), &layout, &extent);
  }
  void TearDown() override {
    // The options and the filter are global and would otherwise carry over into the next test.
    nimbus::vi::set_present_options(1.0f, 1.0f, false);
    nimbus::gpu::set_present_filter(0);
  }

  // Here k counts red, green, blue, from 0 to 2. In BGRA pixels red is byte 2 and blue byte 0, so
  // 2 - k swaps these two and leaves green at 1.
  float channel(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t x, uint32_t y, int k) const {
    const uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
    const int index = bgra_ ? 2 - k : k;
    return p[index] / 255.0f;
  }

  bool bgra_ = false;
  Image picture_;
};

TEST_F(ResampleTest, UnitOptionsAtRenderSizeLeaveTheColourUnchanged) {
  // 640 x 480 shown out of a 640 x 528 target: bilinear sampling lands on texel centres.
  uint32_t w = 0;
  uint32_t h = 0;
  const std::vector<uint8_t> pixels = resample_and_read({0, 0, 640, 480, 0, 1}, w, h);
  ASSERT_EQ(w, 640u);
  ASSERT_EQ(h, 480u);
  ASSERT_EQ(pixels.size(), size_t(w) * h * 4);
  // Both loops end once five mismatches are found, so a wholly wrong picture does not flood the
  // output. The test is made per pixel, so the last one can still bring the count to 7.
  int mismatches = 0;
  for (uint32_t y = 0; y < h && mismatches < 5; ++y) {
    for (uint32_t x = 0; x < w && mismatches < 5; ++x) {
      for (int k = 0; k < 3; ++k) {
        const float expected = picture_.rgb[(size_t(y) * picture_.width + x) * 3 + k];
        const float actual = channel(pixels, w, x, y, k);
        // Both sides come from whole 8-bit steps, so a real difference is at least 1/255; half a
        // step only allows for float rounding.
        if (std::fabs(expected - actual) > 0.5f / 255.0f) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": expected " << expected * 255
                        << ", actual " << actual * 255;
          ++mismatches;
        }
      }
    }
  }
  // The last shown row must not bleed in the rows beyond 480.
  EXPECT_NEAR(channel(pixels, w, 10, 479, 1), picture_.rgb[(size_t(479) * picture_.width + 10) * 3 + 1], 0.5 / 255);
}

TEST_F(ResampleTest, AreaFilterBrightnessAndGammaMatchTheCpuReference) {
  nimbus::gpu::set_present_filter(1);
  nimbus::vi::set_present_options(2.2f, 1.25f, false);
  const uint32_t outW = 300;
  const uint32_t outH = 200;
  uint32_t w = 0;
  uint32_t h = 0;
  // The rectangle is centred in 640 x 480, with (640 - 300) / 2 = 170 and (480 - 200) / 2 = 140.
  // Its offset does not enter the resample target, which is 300 x 200 and is read from 0, 0.
  const std::vector<uint8_t> pixels = resample_and_read({170, 140, float(outW), float(outH), 0, 1}, w, h);
  ASSERT_EQ(w, outW);
  ASSERT_EQ(h, outH);
  ASSERT_EQ(pixels.size(), size_t(w) * h * 4);
  // The reference takes brightness before gamma, whereas set_present_options above takes gamma
  // first. The two axes shrink by different ratios, about 2.13 and 2.4, so mixing them up would
  // show.
  const std::vector<double> expected = reference_resample(picture_, 640, 480, outW, outH, 1.25, 2.2);
  // Tolerance: the 8-bit store (half a step) plus single-precision filtering and pow on lavapipe.
  constexpr double kTolerance = 2.0 / 255.0;
  double worst = 0;
  int failures = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k) {
        const double e = expected[(size_t(y) * w + x) * 3 + k];
        const double a = channel(pixels, w, x, y, k);
        worst = std::max(worst, std::fabs(e - a));
        // The counter limits the messages to five, while worst goes on over every pixel, so the
        // final check reports the true largest difference.
        if (std::fabs(e - a) > kTolerance && failures++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": expected " << e * 255 << ", actual "
                        << a * 255;
        }
      }
    }
  }
  EXPECT_LE(worst, kTolerance) << "largest difference " << worst * 255 << " steps";
  // Ends up in the test report, where the remaining margin can be read even when the test passes.
  RecordProperty("largest_difference_steps", std::to_string(worst * 255));
}

// Presents the picture into a window-sized target the way the present pass does: by the resample
// and copy passes, straight by the resample's pipeline, or by a texture copy after the clear.
enum class Way { Full, Draw, Copy };
// The three ways share one target, clear and readback, so any difference in the pixels comes from
// the present step alone. For Copy the render pass holds no draw and only clears; the copy is
// recorded after the pass ends, because WebGPU does not allow texture copies inside one.
std::vector<uint8_t> present_and_read(const std::array<float, 6>& rect, uint32_t width, uint32_t height, Way way) {
  const bool direct = way != Way::Full;
  WGPUDevice device = nimbus::gpu::device();
  WGPUTextureDescriptor descriptor{};
  // Full and Draw render into the target, Copy writes it by a texture copy, and all three read it
  // back, so each of the usages is needed.
  descriptor.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = nimbus::gpu::copy_source().format;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  const auto target = nimbus::gfx::Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(device, &descriptor));
  const auto view = nimbus::gfx::Ref<WGPUTextureView>::adopt(wgpuTextureCreateView(target.get(), nullptr));
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
  // The resample is recorded here, before the render pass below begins, since an encoder can have
  // only one pass open at a time. The direct ways need no bind group.
  WGPUBindGroup copy = direct ? nullptr : nimbus::gpu::make_copy_bind_group(nimbus::gpu::resample_for_present(encoder, rect));
  WGPURenderPassColorAttachment attachment{};
  attachment.view = view.get();
  // A 2D view has no depth slice, and the zero from the initialiser would count as one and be
  // refused by validation.
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  // The clear colour stays at zero, so whatever the picture does not cover reads as transparent
  // black. The border check in the direct present test relies on that alpha of 0.
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor pass{};
  pass.colorAttachmentCount = 1;
  pass.colorAttachments = &attachment;
  WGPURenderPassEncoder encoderPass = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
  // The viewport places what the two drawing ways paint; the copy takes its place from rect
  // instead.
  wgpuRenderPassEncoderSetViewport(encoderPass, rect[0], rect[1], rect[2], rect[3], 0, 1);
  if (way == Way::Draw) {
    nimbus::gpu::draw_direct_present(encoderPass, rect);
  } else if (way == Way::Full) {
    wgpuRenderPassEncoderSetPipeline(encoderPass, nimbus::gpu::copy_pipeline());
    wgpuRenderPassEncoderSetBindGroup(encoderPass, 0, copy, 0, nullptr);
    wgpuRenderPassEncoderDraw(encoderPass, 3, 1, 0, 0);
  }
  wgpuRenderPassEncoderEnd(encoderPass);
  wgpuRenderPassEncoderRelease(encoderPass);
  // The encoder holds its own reference to what it recorded, so this one can go before the submit.
  if (copy != nullptr) wgpuBindGroupRelease(copy);
  if (way == Way::Copy) {
    EXPECT_TRUE(nimbus::gpu::copy_direct_present(encoder, target.get(), rect));
  }
  const uint32_t rowBytes = nimbus::gfx::copy_row_pitch(width * 4);
  const nimbus::gfx::Ref<WGPUBuffer> buffer = nimbus::test::readback_buffer(uint64_t(rowBytes) * height);
  nimbus::test::copy_to_buffer(encoder, target.get(), buffer.get(), width, height);
  nimbus::test::submit(encoder);
  const std::vector<uint8_t> bytes = nimbus::test::map_read(buffer.get(), uint64_t(rowBytes) * height);
  std::vector<uint8_t> pixels;
  for (uint32_t y = 0; y < height && !bytes.empty(); ++y) {
    pixels.insert(pixels.end(), bytes.begin() + size_t(y) * rowBytes, bytes.begin() + size_t(y) * rowBytes + width * 4);
  }
  return pixels;
}

// At the render size with no gamma, brightness or FXAA the resample is drawn or copied straight
// into the window: the same pixels as the resample and copy passes (the picture is opaque), in a
// window at the picture's size and in a wider and taller one (a border round the picture), with
// either filter.
TEST_F(ResampleTest, DirectPresentDrawsWhatTheResampleAndCopyDraw) {
  struct Case {
    uint32_t width, height, filter;
    float x, y;
  } cases[] = {{640, 480, 0, 0, 0}, {700, 520, 0, 30, 20}, {700, 520, 1, 30, 20}};
  for (const Case& c : cases) {
    nimbus::gpu::set_present_filter(c.filter);
    // The picture keeps its 640 x 480 in each case: in a window of 700 x 520 this leaves (700 -
    // 640) / 2 = 30 at the sides and (520 - 480) / 2 = 20 above and below.
    const std::array<float, 6> rect{c.x, c.y, 640, 480, 0, 1};
    // The direct ways do no filtering, so comparing them with the full way makes sense only for a
    // rectangle that passes this test.
    ASSERT_TRUE(nimbus::gpu::present_needs_no_resample(rect));
    const std::vector<uint8_t> full = present_and_read(rect, c.width, c.height, Way::Full);
    const std::vector<uint8_t> direct = present_and_read(rect, c.width, c.height, Way::Draw);
    const std::vector<uint8_t> copied = present_and_read(rect, c.width, c.height, Way::Copy);
    ASSERT_EQ(full.size(), size_t(c.width) * c.height * 4);
    for (const auto* other : {&direct, &copied}) {
      ASSERT_EQ(other->size(), full.size());
      size_t differing = 0;
      // The comparison adds 0 or 1 for each byte. It is exact and includes alpha and the border,
      // since all three ways must agree without a tolerance.
      for (size_t i = 0; i < full.size(); ++i) differing += full[i] != (*other)[i];
      EXPECT_EQ(differing, 0u) << c.width << "x" << c.height << " filter " << c.filter
                               << (other == &direct ? " drawn" : " copied");
    }
    // The picture's corner texels at the rectangle's corners, opaque; the border stays clear.
    const uint32_t x0 = uint32_t(rect[0]);
    const uint32_t y0 = uint32_t(rect[1]);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {639u, 479u}, {17u, 300u}}) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(channel(direct, c.width, x0 + x, y0 + y, k), picture_.rgb[(size_t(y) * picture_.width + x) * 3 + k],
                    0.5 / 255)
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
      // Alpha is the fourth byte in both pixel orders, so it is read without going through
      // channel.
      EXPECT_EQ(direct[(size_t(y0 + y) * c.width + x0 + x) * 4 + 3], 255);
    }
    // In the window of the picture's own size x0 is 0 and the first column belongs to the picture,
    // so there is no border to look at.
    if (x0 > 0) {
      EXPECT_EQ(direct[(size_t(y0) * c.width) * 4 + 3], 0) << "border";
    }
  }
}

TEST_F(ResampleTest, EveryPresentOptionOrScaleKeepsTheResample) {
  struct Case {
    const char* label;
    float gamma, brightness;
    bool fxaa;
    std::array<float, 6> rect;
    bool none;
  } cases[] = {
      {"1:1", 1.0f, 1.0f, false, {30, 20, 640, 480, 0, 1}, true},
      {"gamma", 2.2f, 1.0f, false, {0, 0, 640, 480, 0, 1}, false},
      {"brightness", 1.0f, 1.25f, false, {0, 0, 640, 480, 0, 1}, false},
      {"fxaa", 1.0f, 1.0f, true, {0, 0, 640, 480, 0, 1}, false},
      {"scaled up", 1.0f, 1.0f, false, {0, 0, 1280, 960, 0, 1}, false},
      {"scaled down", 1.0f, 1.0f, false, {0, 0, 640, 479, 0, 1}, false},
  };
  // Each row differs from a plain 1:1 present in one respect, so a wrong answer points at the
  // condition that was missed. An offset of 30, 20 does not call for a resample, while a height of
  // 479 in place of 480 already does.
  for (const Case& c : cases) {
    nimbus::vi::set_present_options(c.gamma, c.brightness, c.fxaa);
    EXPECT_EQ(nimbus::gpu::present_needs_no_resample(c.rect), c.none) << c.label;
  }
}

// A size of 0.4 would come to 0 whole pixels, and a texture cannot have a side of zero, so the
// target has to be raised to 1 x 1.
TEST_F(ResampleTest, TinyRectangleGivesOnePixelTarget) {
  uint32_t w = 0;
  uint32_t h = 0;
  resample_and_read({0, 0, 0.4f, 0.4f, 0, 1}, w, h);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(h, 1u);
}

TEST_F(ResampleTest, OffTheRenderWorkerIsFatal) {
  // Dawn runs threads of its own; the child must start afresh rather than fork them mid-work.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the cleared log handler and the hook that answers
  // false do not reach the other tests. The text is matched against what the child writes to
  // stderr.
  EXPECT_DEATH(
      {
        nimbus::config().logHandler = nullptr;
        nimbus::services().is_render_worker_thread = [] { return false; };
        WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(nimbus::gpu::device(), nullptr);
        nimbus::gpu::resample_for_present(encoder, {0, 0, 64, 64, 0, 1});
      },
      "Present resample queue write must run on the render worker");
}

TEST(PresentFilterTest, OnlyOneSelectsTheAreaFilter) {
  const std::pair<uint32_t, uint32_t> cases[] = {{1, 1}, {2, 0}, {0, 0}, {7, 0}};
  for (const auto& [set, stored] : cases) {
    nimbus::gpu::set_present_filter(set);
    EXPECT_EQ(nimbus::gpu::present_filter(), stored) << "set " << set;
  }
  // This test has no fixture whose TearDown would restore the filter, so it is put back by hand.
  nimbus::gpu::set_present_filter(0);
}

}  // namespace
