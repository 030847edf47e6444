// Whole frames on lavapipe: a full clear to a known colour, a partial colour-only clear at the
// edge of the target with a copy reaching outside it, a custom draw of a triangle from pushed
// vertices, a texture upload with 100-byte rows, and an encoder task that reads the scene back.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/nimbus/layer_device.h"
#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/recording.h"
#include "nimbus/gfx/registry.h"
#include "nimbus/gfx/shared_resources.h"
#include "nimbus/gfx/static_state.h"
#include "nimbus/gpu.h"
#include "nimbus/services.h"
#include "nimbus/vi.h"
#include "nimbus/window.h"
#include "tests/nimbus/gfx/frame_support.h"

namespace {

using namespace nimbus::gfx;
using namespace nimbus::gfx::test;

// Records real frames, lets the render worker encode and submit them, and compares the bytes read
// back with colours and rows worked out beforehand. The tests share one device and one initialised
// graphics layer, set up once for the suite. Each test that renders follows the same order:
// begin_frame(), recording, finish(), end_frame() with a callback that submits, and a wait for the
// worker before results are read. Warnings logged on the way are collected, and most tests require
// that there are none.
std::vector<std::string>& g_lines = logged_problems();

// In 8-bit channels this is 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, the text
// "51,102,153,255" that the tests expect wherever nothing was drawn.
constexpr float kClear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

// Installed as the gx_copy_clear service for the whole suite, so frames begin with a known colour.
// The depth is the largest 24-bit value.
void gx_clear(float color[4], uint32_t* depth) {
  std::memcpy(color, kClear, sizeof(kClear));
  *depth = 0xFFFFFF;
}

// ---- The encoder task: the scene colour into a read-back buffer --------------------------------

struct Readback {
  // Stays null in the tests that use a Readback only for submit_then(), which touches nothing but
  // the submitted flag.
  Ref<WGPUBuffer> buffer;
  uint32_t width = 0;
  uint32_t height = 0;
  bool submitted = false;       // set by the test's end-frame callback after the submit
  int completions = 0;
  // Takes the value of submitted at the moment of completion, so it stays false if the completion
  // ran too early.
  bool completedAfterSubmit = false;
};

// This only records the copy; the buffer holds the pixels once the frame's commands have been
// submitted and executed.
void copy_scene(const TaskContext&, WGPUCommandEncoder encoder, const void*, uint32_t, void* user) {
  auto* r = static_cast<Readback*>(user);
  copy_to_buffer(encoder, nimbus::gpu::copy_source().texture, r->buffer.get(), r->width, r->height);
}

void scene_copied(const CompletionContext&, const void*, uint32_t, void* user) {
  auto* r = static_cast<Readback*>(user);
  ++r->completions;
  r->completedAfterSubmit = r->submitted;
}

class FrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(nimbus::test::bring_up({.log = &capture_problems, .logLevel = 2}));
    // Set before the first frame begins and reset only after shutdown(), so no frame of the suite
    // runs without it.
    nimbus::services().gx_copy_clear = &gx_clear;
    initialize();
  }
  // Lines of an earlier test (or of the last shutdown, in a repeated run) are not this test's.
  void SetUp() override { g_lines.clear(); }
  static void TearDownTestSuite() {
    shutdown();
    nimbus::services().gx_copy_clear = nullptr;
    nimbus::test::shut_down();
  }

  // The layer's presentation in small: finish, submit, then the post-submit callbacks.
  static EndFrameCallback submit_then(Readback* readback) {
    // The lambda keeps the bare pointer and runs after end_frame() has taken it, so the Readback
    // must stay alive until the worker is idle. The tests hold it on the stack and wait before
    // they return.
    return [readback](WGPUCommandEncoder encoder, std::vector<std::function<void()>> callbacks) {
      WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
      wgpuQueueSubmit(nimbus::gpu::queue(), 1, &commands);
      wgpuCommandBufferRelease(commands);
      // Set between the submit and the callbacks: scene_copied() is one of these callbacks and
      // reads the flag. Setting it after the loop would make completedAfterSubmit false.
      readback->submitted = true;
      for (auto& callback : callbacks) {
        callback();
      }
    };
  }
};

TEST_F(FrameTest, ClearsCustomDrawUploadAndEncoderTask) {
  const nimbus::gpu::TextureHandle& scene = nimbus::gpu::copy_source();
  const uint32_t W = scene.size.width;
  const uint32_t H = scene.size.height;
  // The copy rectangle and the probe positions below are worked out for exactly this size.
  ASSERT_EQ(W, 640u);
  ASSERT_EQ(H, 528u);
  // Only the byte order differs between the two accepted formats; pixel() swaps red and blue back
  // for BGRA, so the expected texts are the same for both.
  const bool bgra = scene.format == WGPUTextureFormat_BGRA8Unorm;
  ASSERT_TRUE(bgra || scene.format == WGPUTextureFormat_RGBA8Unorm);

  // Registered by address and written by the first draw, which stores its pipeline here, so it has
  // to outlive the frame.
  TriangleDraw triangle;
  const uint64_t drawType = register_draw_type({"triangle", &draw_triangle, &triangle});
  Readback readback;
  readback.width = W;
  readback.height = H;
  // WebGPU wants rows of a texture-to-buffer copy at multiples of 256 bytes. 640 * 4 = 2560 is 10
  // * 256, so the rows need no padding and W * 4 serves as the row pitch below.
  readback.buffer = readback_buffer(uint64_t(W) * 4 * H);
  const uint64_t taskType = register_encoder_task_type({"scene readback", &copy_scene, &readback, &scene_copied});

  // A copy destination of 64 x 64 in the scene's format, and a texture for the upload.
  auto copyTarget = std::make_shared<TextureRef>();
  const TextureHandle copyTexture = create_texture_2d("copy target", 64, 64, scene.format,
                                                      WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
  // copyTarget shares the texture with copyTexture, which is kept for the read-back at the end.
  copyTarget->texture = copyTexture.texture;
  copyTarget->width = 64;
  copyTarget->height = 64;
  copyTarget->format = scene.format;
  const TextureHandle uploadTexture = create_texture_2d("upload target", 25, 4, WGPUTextureFormat_RGBA8Unorm,
                                                        WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);

  const uint32_t framesBefore = frame_counter();
  ASSERT_TRUE(begin_frame());
  // A copy whose rectangle reaches past the bottom-right corner, clearing colour only: the copy is
  // clamped to the target and the clear covers the 40 x 28 that lie inside.
  CopyParams copy{copyTarget, 600, 500, 64, 64, true, false, false, {kRed[0], kRed[1], kRed[2], kRed[3]}, 0.0f, 6, 1,
                   0, 0};
  // The copy is split off before the triangle is recorded, so the copy target can hold only what
  // the full clear left, while the triangle is drawn over the partial clear.
  split_pass_for_copy(copy);
  const float vertices[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f};
  const Range range = push_verts(vertices, sizeof(vertices), 8);
  ASSERT_TRUE(push_custom_draw(drawType, &range.offset, 4));
  std::vector<uint8_t> rows(100 * 4);
  for (size_t i = 0; i < rows.size(); ++i) {
    // The pattern wraps at 256 and makes the four rows start with 0, 188, 120 and 52, so swapped
    // or shifted rows would not compare equal.
    rows[i] = static_cast<uint8_t>(i * 7);
  }
  detail::CopyLocation destination;
  destination.texture = uploadTexture.texture;
  queue_texture_upload(rows.data(), 100, 4, destination, {25, 4, 1});
  // Each 100-byte row is padded to 256 bytes in the packet, and 4 * 256 = 1024.
  EXPECT_EQ(frame_packet(recording_state().currentSlot).uploadData.size, 1024u) << "rows at a 256-byte stride";
  // Recorded last, so the scene it copies already contains both clears and the triangle.
  ASSERT_TRUE(push_encoder_task(taskType, nullptr, 0));
  finish();
  end_frame(submit_then(&readback));
  // The worker writes the Readback and submits the frame, so nothing below may be read before it
  // is idle.
  wait_for_render_worker();

  EXPECT_EQ(readback.completions, 1);
  EXPECT_TRUE(readback.completedAfterSubmit);
  EXPECT_EQ(frame_counter(), framesBefore + 1);
  const std::vector<uint8_t> pixels = map_read(readback.buffer.get(), uint64_t(W) * 4 * H);
  // Ends the test on a failed or short read-back, before the probes index into the bytes.
  ASSERT_EQ(pixels.size(), size_t(W) * 4 * H);
  const std::string clear = "51,102,153,255";
  const std::string red = "255,0,0,255";
  const std::string green = "0,255,0,255";
  struct Probe {
    uint32_t x, y;
    std::string expected;
    const char* what;
  };
  // The partial clear covers columns 600 to 639 and rows 500 to 527, so the probes sit on its
  // first and last pixels and just outside. In row 130 the triangle is only about 14 pixels wide,
  // from column 313 to 327, and 320 lies in its middle.
  const Probe probes[] = {
      {0, 0, clear, "full clear"},
      {639, 527, red, "partial clear, last pixel of the target"},
      {600, 500, red, "partial clear, first pixel"},
      {599, 500, clear, "left of the partial clear"},
      {600, 499, clear, "above the partial clear"},
      {320, 300, green, "inside the triangle"},
      {320, 130, green, "near the triangle's apex"},
      {100, 400, clear, "outside the triangle"},
      {320, 110, clear, "above the apex"},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(pixel(pixels, W * 4, p.x, p.y, bgra), p.expected) << p.what << " at " << p.x << "," << p.y;
  }

  // The copy was taken before the clear: it holds the full clear's colour where the target had
  // pixels, and nothing was copied for the part outside.
  const std::vector<uint8_t> copied = read_texture(copyTexture.texture.get(), 64, 64);
  ASSERT_FALSE(copied.empty());
  EXPECT_EQ(pixel(copied, 256, 0, 0, bgra), clear);
  // 39,27 is the last pixel of the 40 x 28 that were copied; 40,28 is the first one diagonally
  // beyond it.
  EXPECT_EQ(pixel(copied, 256, 39, 27, bgra), clear);
  EXPECT_EQ(pixel(copied, 256, 40, 28, bgra), "0,0,0,0") << "outside the source: untouched";

  const std::vector<uint8_t> uploaded = read_texture(uploadTexture.texture.get(), 25, 4);
  ASSERT_FALSE(uploaded.empty());
  for (uint32_t r = 0; r < 4; ++r) {
    // The read-back has its rows 256 bytes apart and the source 100, so they are compared row by
    // row and the padding is left out.
    EXPECT_EQ(0, std::memcmp(&uploaded[r * 256], &rows[r * 100], 100)) << "row " << r;
  }
  // All lines are joined so that a failure shows every problem logged and not just the first.
  std::string errors;
  for (const std::string& line : g_lines) {
    errors += line + "\n";
  }
  EXPECT_TRUE(g_lines.empty()) << errors;
}

// Textures are made and filled at load time too, with no frame being recorded: the upload and a
// copy of its result wait for the next frame and run, in order, ahead of its work.
TEST_F(FrameTest, UploadAndCopyOutsideAFrameRunWithTheNextFrame) {
  const TextureHandle source = create_texture_2d("held upload", 8, 2, WGPUTextureFormat_RGBA8Unorm,
                                                 WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
  const TextureHandle target = create_texture_2d("held copy", 8, 2, WGPUTextureFormat_RGBA8Unorm,
                                                 WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
  std::vector<uint8_t> rows(8 * 4 * 2);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Runs from 200 down to 137 without wrapping, so all 64 bytes differ and a misplaced row or
    // pixel is noticed.
    rows[i] = static_cast<uint8_t>(200 - i);
  }
  // Makes sure that no frame is being recorded; otherwise the upload would go the usual way and
  // the test would prove nothing.
  ASSERT_EQ(recording_state().currentPacket, nullptr);
  detail::CopyLocation uploadTo;
  uploadTo.texture = source.texture;
  queue_texture_upload(rows.data(), 32, 2, uploadTo, {8, 2, 1});
  detail::CopyLocation from;
  from.texture = source.texture;
  detail::CopyLocation to;
  to.texture = target.texture;
  // Only the target is read back, and its bytes can match only if the upload into the source ran
  // before this copy.
  queue_texture_copy(from, to, {8, 2, 1});

  Readback unused;
  ASSERT_TRUE(begin_frame());
  finish();
  end_frame(submit_then(&unused));
  wait_for_render_worker();
  const std::vector<uint8_t> copied = read_texture(target.texture.get(), 8, 2);
  ASSERT_FALSE(copied.empty());
  for (uint32_t r = 0; r < 2; ++r) {
    EXPECT_EQ(0, std::memcmp(&copied[r * 256], &rows[r * 32], 32)) << "row " << r;
  }
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(g_lines.empty()) << g_lines.front();
}

// The present pass's FXAA on a hard edge: pixels on both sides keep their colours, and the edge,
// which has no blended pixel without it, gets many with it.
TEST_F(FrameTest, FxaaSmoothsAHardEdge) {
  TriangleDraw triangle;
  const uint64_t drawType = register_draw_type({"fxaa triangle", &draw_triangle, &triangle});
  // The present pass samples the render size's part of the scene; at that size it is 1:1.
  const uint32_t W = nimbus::gpu::render_width();
  const uint32_t H = nimbus::gpu::render_height();
  const bool bgra = nimbus::gpu::copy_source().format == WGPUTextureFormat_BGRA8Unorm;
  // The render width is not checked here, so the pitch is rounded up for the copy instead of
  // relying on W * 4.
  const uint32_t row = copy_row_pitch(W * 4);
  // Renders the same frame with the filter on or off and returns the presented image. The option
  // is set before the frame starts, and the resampling runs in the encode step, after the scene
  // has been drawn.
  const auto present = [&](bool fxaa) {
    nimbus::vi::set_present_options(1.0f, 1.0f, fxaa);
    const Ref<WGPUBuffer> buffer = readback_buffer(uint64_t(row) * H);
    // Capturing by reference is sound because triangle_frame() returns only when the worker is
    // idle; the buffer can be mapped right after it.
    triangle_frame(drawType, [&](WGPUCommandEncoder encoder) {
      const std::array<float, 6> rect{0.0f, 0.0f, float(W), float(H), 0.0f, 1.0f};
      const nimbus::gpu::TextureHandle& out = nimbus::gpu::resample_for_present(encoder, rect);
      copy_to_buffer(encoder, out.texture, buffer.get(), W, H);
    });
    return map_read(buffer.get(), uint64_t(row) * H);
  };
  const std::vector<uint8_t> off = present(false);
  const std::vector<uint8_t> on = present(true);
  // The suite shares this setting, so it is put back to off for the tests that follow.
  nimbus::vi::set_present_options(1.0f, 1.0f, false);
  ASSERT_FALSE(off.empty());
  ASSERT_FALSE(on.empty());
  const std::string clear = "51,102,153,255";
  // In row 240 the left edge lies near column 240. Columns 230 and 250 are 10 pixels away, beyond
  // the 3 that blended_on_left_edge() looks at, so they must be the same in both images.
  for (const std::vector<uint8_t>* image : {&off, &on}) {
    EXPECT_EQ(pixel(*image, row, 320, 300, bgra), "0,255,0,255") << "inside";
    EXPECT_EQ(pixel(*image, row, 100, 400, bgra), clear) << "outside";
    EXPECT_EQ(pixel(*image, row, 230, 240, bgra), clear) << "just left of the edge";
    EXPECT_EQ(pixel(*image, row, 250, 240, bgra), "0,255,0,255") << "just right of the edge";
  }
  EXPECT_EQ(blended_on_left_edge(off, row, bgra, clear), 0) << "a hard edge without FXAA";
  // The band is 221 rows by 7 columns, 1547 pixels, so more than 100 blended ones mean smoothing
  // along the edge and not a few stray pixels.
  EXPECT_GT(blended_on_left_edge(on, row, bgra, clear), 100) << "FXAA blends along the edge";
  EXPECT_TRUE(g_lines.empty()) << g_lines.front();
}

// A frame that fills more than half of a window doubles it from the next frame on: the staging
// windows and the shared buffer, whose new bind groups the next frame draws with.
TEST_F(FrameTest, WindowGrowsAfterAFrameFilledMoreThanHalf) {
  const uint64_t before = window_size(kVertices);
  // At its limit the window cannot double, and the checks below would have nothing to show.
  if (before >= window_limit(kVertices)) {
    GTEST_SKIP() << "the vertex window already has its largest size";
  }
  Readback unused;
  ASSERT_TRUE(begin_frame());
  // The contents do not matter, only the size: half the window plus 1024 bytes passes the
  // threshold and still fits as long as the window is larger than 2048 bytes.
  const std::vector<uint8_t> bulk(before / 2 + 1024);
  push_verts(bulk.data(), bulk.size(), 4);
  finish();
  end_frame(submit_then(&unused));
  // Checked before another frame begins, since growth takes effect from the next frame on.
  EXPECT_EQ(window_size(kVertices), before) << "not within the frames in flight";

  TriangleDraw triangle;
  const uint64_t drawType = register_draw_type({"grown triangle", &draw_triangle, &triangle});
  const nimbus::gpu::TextureHandle& scene = nimbus::gpu::copy_source();
  const uint32_t row = copy_row_pitch(scene.size.width * 4);
  const Ref<WGPUBuffer> buffer = readback_buffer(uint64_t(row) * scene.size.height);
  // Only the staging buffer that the second frame took is sure to have the new size, and the test
  // does not know its slot, so the largest over all slots is taken.
  uint64_t capacity = 0;
  triangle_frame(drawType, [&](WGPUCommandEncoder encoder) {
    copy_to_buffer(encoder, nimbus::gpu::copy_source().texture, buffer.get(), scene.size.width, scene.size.height);
  });
  for (uint64_t slot = 0; slot < kFrameSlotCount; ++slot) {
    capacity = std::max(capacity, wgpuBufferGetSize(staging_buffer(slot, kVertices)));
  }
  EXPECT_EQ(window_size(kVertices), before * 2);
  // The shared buffer has to match the staging windows; the green pixel checked below shows that
  // the draw also reads its vertices from the new one.
  EXPECT_EQ(wgpuBufferGetSize(shared_resources().vertexBuffer.get()), before * 2);
  EXPECT_EQ(capacity, before * 2) << "the staging buffer the frame took was made anew";
  const std::vector<uint8_t> pixels = map_read(buffer.get(), uint64_t(row) * scene.size.height);
  ASSERT_FALSE(pixels.empty());
  const bool bgra = scene.format == WGPUTextureFormat_BGRA8Unorm;
  EXPECT_EQ(pixel(pixels, row, 320, 300, bgra), "0,255,0,255") << "drawn from the new shared buffer";
  EXPECT_EQ(pixel(pixels, row, 100, 400, bgra), "51,102,153,255");
}

// Twelve frames are recorded without waiting for the worker in between, so slots and staging
// buffers have to come round again while earlier work may still be under way. The counter is read
// after the final wait, when all twelve have passed through.
TEST_F(FrameTest, FramesKeepFlowingThroughBothSlotsAndAllStagingBuffers) {
  Readback unused;
  const uint32_t framesBefore = frame_counter();
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(begin_frame()) << "frame " << i;
    const float data[4] = {1, 2, 3, float(i)};
    push_verts(data, sizeof(data), 4);
    finish();
    end_frame(submit_then(&unused));
  }
  wait_for_render_worker();
  EXPECT_EQ(frame_counter(), framesBefore + 12);
}

TEST_F(FrameTest, EveryClearPipelineBuildsOnBothSceneLayouts) {
  // A validation error would end the process through the device's error callback.
  for (const bool normals : {false, true}) {
    RenderTargetLayout layout;
    layout.colorCount = normals ? 2 : 1;
    // Taken from the running device, because the scene may be BGRA or RGBA and the pipelines
    // should fit the real target.
    layout.slots[0] = {AttachmentKind::Color, static_cast<uint32_t>(nimbus::gpu::scene_color().format), 640, 528};
    if (normals) {
      layout.slots[1] = {AttachmentKind::Normal, WGPUTextureFormat_RGB10A2Unorm, 640, 528};
    }
    layout.depthFormat = WGPUTextureFormat_Depth32Float;
    // The three low bits switch colour, alpha and depth: 5 clears colour and depth, 0 nothing at
    // all. With two layouts this builds 16 pipelines.
    for (int bits = 0; bits < 8; ++bits) {
      clear::PipelineConfig config;
      config.color = (bits & 1) != 0;
      config.alpha = (bits & 2) != 0;
      config.depth = (bits & 4) != 0;
      CompiledPipeline compiled;
      create_clear_pipeline(compiled, config, layout);
      EXPECT_TRUE(compiled.pipeline) << "config " << bits << (normals ? " with normals" : "");
      EXPECT_FALSE(compiled.prepass);
    }
  }
  // Dawn may hold back error callbacks until the device is ticked, so this comes before the look
  // at the log.
  wgpuDeviceTick(nimbus::gpu::device());
  EXPECT_TRUE(g_lines.empty()) << g_lines.front();
}

// gx_z24 of the depth-copy shader head turns reversed depth into the GX 24-bit value.
TEST_F(FrameTest, DepthShaderHeadConvertsReversedDepth) {
  WGPUDevice device = nimbus::gpu::device();
  // The head supplies the vertex stage, VertexOutput and the bindings; the fragment stage added
  // here writes the converted value as an integer, so it can be compared exactly.
  const std::string code = tex_copy_conv::depth_shader_head() +
                           "@fragment\nfn fs_main(in: VertexOutput) -> @location(0) vec4u {\n"
                           "  return vec4u(gx_z24(in.uv), 0u, 0u, 1u);\n}\n";
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = {code.data(), code.size()};
  WGPUShaderModuleDescriptor moduleDescriptor{};
  moduleDescriptor.nextInChain = &source.chain;
  const auto module = Ref<WGPUShaderModule>::adopt(wgpuDeviceCreateShaderModule(device, &moduleDescriptor));
  WGPUColorTargetState target{};
  // A 24-bit value fits a single 32-bit integer channel without loss, and the format goes with the
  // vec4u output of the shader.
  target.format = WGPUTextureFormat_R32Uint;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = {"fs_main", WGPU_STRLEN};
  fragment.targetCount = 1;
  fragment.targets = &target;
  // No pipeline layout is given, so it is derived from the shader, and the bind group below must
  // take its layout from the pipeline.
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = {"vs_main", WGPU_STRLEN};
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;
  const auto pipeline = Ref<WGPURenderPipeline>::adopt(wgpuDeviceCreateRenderPipeline(device, &descriptor));
  const float transform[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  WGPUBufferDescriptor uniformDescriptor{};
  uniformDescriptor.usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  uniformDescriptor.size = sizeof(transform);
  const auto uniforms = Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &uniformDescriptor));
  wgpuQueueWriteBuffer(nimbus::gpu::queue(), uniforms.get(), 0, transform, sizeof(transform));

  struct Case {
    float depth;
    uint32_t expected;
  };
  // The values agree with (1 - depth) * 0xFFFFFF: depth 1 gives 0, depth 0 gives 16777215, and 0.5
  // gives 8388607.5, which is rounded up to 8388608.
  const Case cases[] = {{1.0f, 0u}, {0.0f, 0xFFFFFFu}, {0.5f, 8388608u}};
  for (const Case& c : cases) {
    const TextureHandle depth = create_texture_2d("depth", 1, 1, WGPUTextureFormat_Depth32Float,
                                                  WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
    const TextureHandle result = create_texture_2d("z24", 1, 1, WGPUTextureFormat_R32Uint,
                                                   WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPURenderPassDepthStencilAttachment depthAttachment{};
    depthAttachment.view = depth.view.get();
    depthAttachment.depthLoadOp = WGPULoadOp_Clear;
    // The first pass draws nothing; its load operation alone fills the texel. Without Store the
    // value could be discarded before the second pass samples it.
    depthAttachment.depthStoreOp = WGPUStoreOp_Store;
    depthAttachment.depthClearValue = c.depth;
    WGPURenderPassDescriptor clearPass{};
    clearPass.depthStencilAttachment = &depthAttachment;
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &clearPass);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);

    WGPUBindGroupEntry entries[2]{};
    entries[0].binding = 0;
    entries[0].textureView = depth.view.get();
    entries[1].binding = 1;
    entries[1].buffer = uniforms.get();
    entries[1].size = sizeof(transform);
    WGPUBindGroupDescriptor groupDescriptor{};
    groupDescriptor.layout = wgpuRenderPipelineGetBindGroupLayout(pipeline.get(), 0);
    groupDescriptor.entryCount = 2;
    groupDescriptor.entries = entries;
    const auto group = Ref<WGPUBindGroup>::adopt(wgpuDeviceCreateBindGroup(device, &groupDescriptor));
    // The getter returned an owned reference. It is needed only to create the group and is given
    // back right after.
    wgpuBindGroupLayoutRelease(groupDescriptor.layout);
    WGPURenderPassColorAttachment color{};
    color.view = result.view.get();
    // Zero-initialisation would leave slice 0, which WebGPU accepts only for 3D views; a 2D
    // attachment needs the undefined value.
    color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDescriptor drawPass{};
    drawPass.colorAttachmentCount = 1;
    drawPass.colorAttachments = &color;
    // Sampling the depth texture needs a pass of its own, since a texture cannot be written as an
    // attachment and sampled in the same pass. Both passes go into one encoder, so the clear comes
    // first.
    pass = wgpuCommandEncoderBeginRenderPass(encoder, &drawPass);
    wgpuRenderPassEncoderSetPipeline(pass, pipeline.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, group.get(), 0, nullptr);
    // No vertex buffer is bound; vs_main makes the three corners itself.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    nimbus::test::submit(encoder);
    const std::vector<uint8_t> bytes = read_texture(result.texture.get(), 1, 1);
    ASSERT_GE(bytes.size(), 4u);
    uint32_t value;
    // memcpy reads the integer out of the byte vector without breaking aliasing or alignment
    // rules.
    std::memcpy(&value, bytes.data(), 4);
    EXPECT_EQ(value, c.expected) << "depth " << c.depth;
  }
}

}  // namespace
