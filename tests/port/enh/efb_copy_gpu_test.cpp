// Frame-buffer copies read back for the CPU on the software Vulkan device: drawn bands copied as
// R8 and Z16 reach the destination's bytes at the first resolve after their readback came back,
// in the formats' tiled layouts, and the readback switch decides which copies are read at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "nimbus/gpu.h"
#include "nimbus/gx/gx.h"
#include "port/efb_capture.h"
#include "port/efb_readback.h"
#include "port/gfx_hooks.h"
#include "tests/nimbus/gx/gx_gpu_support.h"
#include "tests/port/enh/render_scale.h"

namespace {

class EfbCopyGpuTest : public gxgpu::GxGpuTest {
 protected:
  void SetUp() override {
    GxGpuTest::SetUp();
    unsetenv("KVR_PORT_COPY_READBACK");
    port::efb::reset_for_tests();
  }
  void TearDown() override {
    port::efb::drain_for_tests(4000);
    port::capture::set_replay_for_tests(-1);
    port::efb::set_display_frame(false);
    unsetenv("KVR_PORT_COPY_READBACK");
    port::efb::reset_for_tests();
    GxGpuTest::TearDown();
  }
  static void settle() {
    port::efb::drain_for_tests(4000);
    ASSERT_EQ(port::efb::in_flight(), 0u) << "readbacks still in flight";
  }
};

// Four bands of 160 x 480 at GX depths 0, 0.25, 0.5 and 1 with reds 0x20, 0x60, 0xA0, 0xE0.
constexpr std::uint8_t kReds[4] = {0x20, 0x60, 0xA0, 0xE0};
constexpr float kDepths[4] = {0.0f, 0.25f, 0.5f, 1.0f};

void bands() {
  gxgpu::describe_position_color();
  gxgpu::one_stage(15, 15, 15, 10, 7, 7, 7, 5);
  GXSetDepthTest(true, 7, true);
  for (int i = 0; i < 4; ++i) {
    const float x0 = 160.0f * i;
    const float x1 = x0 + 160.0f;
    GXBegin(GX_QUADS, 0, 4);
    for (const auto& c : {std::pair{x0, 0.0f}, {x1, 0.0f}, {x1, 480.0f}, {x0, 480.0f}}) {
      GXVtxPos3f32(c.first, c.second, -kDepths[i]);
      GXVtxClr4u8(kReds[i], 0x11, 0x22, 0xFF);
    }
    GXEnd();
  }
}

void copy(std::vector<std::uint8_t>& memory, std::uint32_t width, std::uint32_t height, std::uint32_t format) {
  port::efb::hook_copy_source(0, 0, 640, 480);
  port::efb::hook_copy_destination(width, height, format, false);
  port::efb::copy_tex(memory.data(), false);
}

TEST_F(EfbCopyGpuTest, R8CopyLandsAtTheNextResolveInEightByFourBlocks) {
  // 64 x 8: ten source columns per texel, all inside one band; 8 x 4 blocks of 32 bytes. At twice
  // the console's resolution the copy reads the same logical rectangle.
  for (const std::uint32_t scale : {1u, 2u}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    port::efb::reset_for_tests();
    const efbtest::RenderScale scoped(scale);
    std::vector<std::uint8_t> memory(512 + 64, 0);
    draw_frame([&] {
      bands();
      copy(memory, 64, 8, 0x28);
    });
    settle();
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0; }))
        << "memory changes only at a resolve";
    port::efb::resolve_copies();
    for (std::uint32_t y = 0; y < 8; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        const std::uint32_t offset = ((y / 4) * 8 + x / 8) * 32 + (y % 4) * 8 + x % 8;
        ASSERT_EQ(memory[offset], kReds[x / 16]) << "texel " << x << "," << y;
      }
    }
    EXPECT_TRUE(std::all_of(memory.begin() + 512, memory.end(), [](std::uint8_t b) { return b == 0; }));
  }
  EXPECT_TRUE(problems().empty()) << problems().front();
}

// The graphics core started anew in one process (a device lost and made again, a test run
// repeated): the readbacks register their task again and leave the old device's objects behind.
TEST_F(EfbCopyGpuTest, ACopyIsReadBackAfterTheGraphicsCoreStartsAgain) {
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(testing::Message() << "start " << start);
    if (start == 1) {
      TearDownTestSuite();
      SetUpTestSuite();
    }
    port::efb::reset_for_tests();
    std::vector<std::uint8_t> memory(512, 0);
    draw_frame([&] {
      bands();
      copy(memory, 64, 8, 0x28);
    });
    settle();
    port::efb::resolve_copies();
    EXPECT_EQ(memory[0], kReds[0]);
    EXPECT_EQ(memory[(0 * 8 + 63 / 8) * 32 + 63 % 8], kReds[3]);
  }
  // The old device's end is reported as a lost device; nothing else is checked of the log here.
}

TEST_F(EfbCopyGpuTest, Z16CopyHoldsTheHighSixteenDepthBits) {
  // 8 x 4: two texels per band, one 4 x 4 block of R, G pairs per half.
  std::vector<std::uint8_t> memory(64, 0);
  draw_frame([&] {
    bands();
    copy(memory, 8, 4, 0x13);
  });
  settle();
  port::efb::resolve_copies();
  constexpr int kWant[4] = {0x0000, 0x4000, 0x8000, 0xFFFF};
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      const std::uint32_t offset = (x / 4) * 32 + (y * 4 + x % 4) * 2;
      const int z16 = memory[offset] << 8 | memory[offset + 1];
      EXPECT_NEAR(z16, kWant[x / 2], 1) << "texel " << x << "," << y;
    }
  }
}

// In a replay a copy made once reaches memory exactly at the resolve 3 copy frames after it.
TEST_F(EfbCopyGpuTest, ReplayStoresAOneOffCopyAtTheFixedLatency) {
  port::capture::set_replay_for_tests(1);
  std::vector<std::uint8_t> memory(64, 0);
  draw_frame([&] {
    bands();
    copy(memory, 8, 4, 0x28);
  });
  settle();
  for (int resolve = 0; resolve < 3; ++resolve) {
    port::efb::resolve_copies();
    ASSERT_EQ(memory[0], 0) << "resolve " << resolve;
  }
  port::efb::resolve_copies();
  EXPECT_EQ(memory[0], kReds[0]);
  EXPECT_EQ(memory[7], kReds[3]);
}

// A snapshot in an sRGB format reads back as the bytes it stores; a reduced copy averages those
// bytes. Two texels 0x40 and 0x80 to one: (0x40 + 0x80) / 2 = 0x60, where averaging the decoded
// values would give 0x66.
TEST_F(EfbCopyGpuTest, SrgbSnapshotGivesTheStoredBytes) {
  constexpr std::uint8_t kStored[8] = {0x40, 0x10, 0xC0, 0xFF, 0x80, 0x30, 0xC0, 0x7F};
  struct Case {
    WGPUTextureFormat format;
    port::efb::CopyRect source;
    std::uint32_t destWidth;
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {WGPUTextureFormat_RGBA8UnormSrgb, {0, 0, 2, 1}, 2, {0x40, 0x10, 0xC0, 0xFF, 0x80, 0x30, 0xC0, 0x7F}},
      {WGPUTextureFormat_RGBA8UnormSrgb, {0, 0, 2, 1}, 1, {0x60, 0x20, 0xC0, 0xBF}},
      {WGPUTextureFormat_RGBA8Unorm, {0, 0, 2, 1}, 2, {0x40, 0x10, 0xC0, 0xFF, 0x80, 0x30, 0xC0, 0x7F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " to " << c.destWidth);
    WGPUTextureDescriptor d{};
    d.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;
    d.dimension = WGPUTextureDimension_2D;
    d.size = {2, 1, 1};
    d.format = c.format;
    d.mipLevelCount = 1;
    d.sampleCount = 1;
    WGPUTexture texture = wgpuDeviceCreateTexture(nimbus::gpu::device(), &d);
    WGPUTexelCopyTextureInfo target{};
    target.texture = texture;
    target.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout layout{};
    layout.bytesPerRow = 8;
    layout.rowsPerImage = 1;
    wgpuQueueWriteTexture(nimbus::gpu::queue(), &target, kStored, sizeof(kStored), &layout, &d.size);
    draw_frame([&] {
      ASSERT_TRUE(port::efb::schedule_copy_readback_for_tests(texture, c.format, 2, 1, c.source, c.destWidth, 1));
    });
    settle();
    wgpuTextureRelease(texture);
    const auto results = port::efb::take_copy_readbacks_for_tests();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], c.want);
  }
}

// Which copies the switch reads back: memory of a copy not read back stays as it was.
TEST_F(EfbCopyGpuTest, ReadbackSwitchChoosesTheCopies) {
  struct Case {
    const char* value;
    std::uint32_t format;
    bool stored;
  };
  const Case cases[] = {
      {nullptr, 0x28, true}, {nullptr, 0x06, false}, {"0", 0x28, false}, {"0", 0x13, false}, {"all", 0x06, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.value ? c.value : "unset") << " format " << c.format);
    port::efb::reset_for_tests();
    if (c.value != nullptr) {
      setenv("KVR_PORT_COPY_READBACK", c.value, 1);
    } else {
      unsetenv("KVR_PORT_COPY_READBACK");
    }
    std::vector<std::uint8_t> memory(256, 0);
    draw_frame([&] {
      bands();
      copy(memory, 8, 4, c.format);
    });
    settle();
    port::efb::resolve_copies();
    // Texel 0 of each copy: R8 byte 0 is red; RGBA8 bytes 0-1 are alpha, red.
    const bool changed = std::any_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b != 0; });
    EXPECT_EQ(changed, c.stored);
    if (c.stored) {
      EXPECT_EQ(memory[c.format == 0x06 ? 1 : 0], kReds[0]);
    }
  }
}

// The engine's clears wipe the whole frame buffer (to black, or to the game's clear colour) and put
// the game's copy settings back: the game's next copy still reads its own rectangle and format.
TEST_F(EfbCopyGpuTest, EngineClearsWipeTheFrameBufferAndKeepTheGameCopySettings) {
  struct Case {
    void (*clear)();
    std::uint8_t rgba[4];
  };
  const Case cases[] = {{&port::efb::clear_to_black, {0, 0, 0, 0}},
                        {&port::efb::clear_for_display_frame, {10, 20, 30, 40}}};
  for (const Case& c : cases) {
    port::efb::reset_for_tests();
    std::vector<std::uint8_t> memory(64, 0);
    const gxgpu::Image scene = draw_frame([&] {
      port::efb::hook_copy_clear(GXColor{10, 20, 30, 40}, 0xFFFFFF);
      port::efb::hook_copy_source(0, 0, 640, 480);
      port::efb::hook_copy_destination(8, 4, 0x28, false);
      bands();
      c.clear();
      // Band 0 again; the other three are gone.
      GXSetDepthTest(true, 7, true);
      GXBegin(GX_QUADS, 0, 4);
      for (const auto& p : {std::pair{0.0f, 0.0f}, {160.0f, 0.0f}, {160.0f, 480.0f}, {0.0f, 480.0f}}) {
        GXVtxPos3f32(p.first, p.second, -0.5f);
        GXVtxClr4u8(kReds[0], 0x11, 0x22, 0xFF);
      }
      GXEnd();
      port::efb::copy_tex(memory.data(), false);
      GXSetEfbClearValues(GXColor{64, 64, 64, 255}, 0xFFFFFF);
    });
    settle();
    port::efb::resolve_copies();
    ASSERT_GT(scene.width, 0u);
    const std::uint8_t* cleared = scene.at(scene.width * 3 / 4, scene.height / 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cleared[i], c.rgba[i]) << "channel " << i;
    const std::uint8_t want[8] = {kReds[0], kReds[0], c.rgba[0], c.rgba[0], c.rgba[0], c.rgba[0], c.rgba[0], c.rgba[0]};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(memory[x], want[x]) << "texel " << x;
  }
}

// Copies made on the GPU only: a zero-sized one, and any copy in an interpolated display frame,
// where no resolve stores either.
TEST_F(EfbCopyGpuTest, ZeroSizedAndDisplayFrameCopiesAreNotReadBack) {
  struct Case {
    const char* what;
    std::uint32_t sourceWidth;
    std::uint32_t destWidth;
    bool displayFrame;
  };
  const Case cases[] = {{"zero source", 0, 8, false}, {"zero destination", 640, 0, false}, {"display frame", 640, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port::efb::reset_for_tests();
    std::vector<std::uint8_t> memory(64, 0);
    draw_frame([&] {
      bands();
      port::efb::set_display_frame(c.displayFrame);
      port::efb::hook_copy_source(0, 0, c.sourceWidth, 480);
      port::efb::hook_copy_destination(c.destWidth, 4, 0x28, false);
      port::efb::copy_tex(memory.data(), false);
      EXPECT_EQ(port::efb::in_flight(), 0u);
    });
    settle();
    const std::uint32_t frame = port::efb::copy_frame();
    port::efb::resolve_copies();
    EXPECT_EQ(port::efb::copy_frame(), frame + (c.displayFrame ? 0u : 1u));
    port::efb::set_display_frame(false);
    port::efb::resolve_copies();
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

}  // namespace
