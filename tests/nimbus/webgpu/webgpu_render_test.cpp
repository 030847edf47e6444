// Draws on the software adapter: depth test, 4x MSAA with resolve, and read-back of both sides of
// each edge; also checks that Debian's abseil and Dawn's own copy live together in this process.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <absl/base/internal/raw_logging.h>
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "nimbus/webgpu/software_adapter.h"
#include "tests/nimbus/webgpu/gpu_harness.h"

namespace nimbus::webgpu::test {
namespace {

// Renders two overlapping triangles into a 64 x 64 offscreen target and compares chosen pixels
// with known colours; further tests cover the choice of adapter and two copies of abseil in one
// process. The tests that need a device get it from TGpu::Create, run calls that may raise WebGPU
// errors inside Capture, and look at the error it returns. The vertices, the clear colour, the
// pixel table and this size depend on one another: another size moves the triangle edges to other
// pixels, and the table must follow.
constexpr uint32_t kSize = 64;

// Positions pass through with w = 1, so vertex coordinates are already NDC. The two @location
// inputs of vs must agree with the shaderLocation values in the pipeline's vertex attributes.
const char* const kShader = R"(
struct VertexOut {
  @builtin(position) position: vec4f,
  @location(0) color: vec4f,
};
@vertex fn vs(@location(0) position: vec3f, @location(1) color: vec4f) -> VertexOut {
  return VertexOut(vec4f(position, 1.0), color);
}
@fragment fn fs(in: VertexOut) -> @location(0) vec4f { return in.color; }
)";

// Uploaded to the GPU byte for byte: three floats, then four colour bytes, 16 bytes in total with
// the colour at offset 12. The pipeline takes its stride and offsets from this type, so a new
// field shifts them along with it.
struct TVertex {
  float x, y, z;
  uint8_t r, g, b, a;
};

// Red in front (z 0.25) drawn first; green behind it (z 0.75) and larger, drawn second: the depth
// test must keep red where they overlap. Both share the diagonal x + y = 0, which runs through
// the middle of pixels (k, k), so 4x MSAA gives those pixels half coverage.
const TVertex kVertices[] = {
    {-0.5f, -0.5f, 0.25f, 255, 0, 0, 255},   {0.5f, -0.5f, 0.25f, 255, 0, 0, 255},
    {-0.5f, 0.5f, 0.25f, 255, 0, 0, 255},    {-0.75f, -0.75f, 0.75f, 0, 255, 0, 255},
    {0.75f, -0.75f, 0.75f, 0, 255, 0, 255},  {-0.75f, 0.75f, 0.75f, 0, 255, 0, 255},
};

// Clear colour (0.2, 0.4, 0.6, 1): exact in RGBA8 unorm, so no rounding question.
constexpr uint8_t kClear[4] = {51, 102, 153, 255};

// One expected colour. For x = 15 the centre is at 15.5 / 32 - 1 = -0.515625, left of red's edge
// at -0.5; for x = 16 it is at -0.484375, inside. The edge itself lies at (-0.5 + 1) * 32 = 16,
// exactly between the two pixels, so all four samples of a pixel fall on one side and the resolved
// colour is pure.
struct TPixelCase {
  const char* what;
  uint32_t x, y;
  uint8_t rgba[4];
};

// Pixel (x, y) has its centre at NDC ((x + 0.5) / 32 - 1, 1 - (y + 0.5) / 32).
const TPixelCase kPixelCases[] = {
    {"inside red, over green (depth test)", 20, 44, {255, 0, 0, 255}},
    {"red side of red's left edge (x = -0.5)", 16, 44, {255, 0, 0, 255}},
    {"green side of red's left edge", 15, 44, {0, 255, 0, 255}},
    {"red side of red's bottom edge (y = -0.5)", 20, 47, {255, 0, 0, 255}},
    {"green side of red's bottom edge", 20, 48, {0, 255, 0, 255}},
    {"green side of green's left edge (x = -0.75)", 8, 44, {0, 255, 0, 255}},
    {"clear side of green's left edge", 7, 44, {51, 102, 153, 255}},
    {"green side of green's bottom edge (y = -0.75)", 30, 55, {0, 255, 0, 255}},
    {"clear side of green's bottom edge", 30, 56, {51, 102, 153, 255}},
    {"outside both triangles", 50, 10, {51, 102, 153, 255}},
};

TEST(WebGpuRender, SoftwareAdapterIsTheChosenOne) {
  std::string error;
  auto gpu = TGpu::Create({}, &error);
  ASSERT_NE(gpu, nullptr) << error;
  std::printf("adapter: %s\n", gpu->AdapterText().c_str());
  EXPECT_EQ(gpu->info().adapterType, WGPUAdapterType_CPU) << gpu->AdapterText();
  EXPECT_EQ(gpu->info().backendType, WGPUBackendType_Vulkan) << gpu->AdapterText();
  // rfind with position 0 is a prefix test, so whatever follows llvmpipe in the device name does
  // not matter.
  EXPECT_EQ(ToString(gpu->info().device).rfind("llvmpipe", 0), 0u) << gpu->AdapterText();
  EXPECT_TRUE(software_adapter_allowed()) << "the test runs with KVR_PORT_SOFTWARE_GPU=1";
}

TEST(WebGpuRender, SoftwareAdapterRule) {
  struct TCase {
    WGPUAdapterType type;
    WGPUBackendType backend;
    bool allow;
    bool expected;
  };
  // Only the CPU adapter on Vulkan is tried with both values of allow, and it is the one
  // combination refused when allow is false. The Null back end passes as a CPU adapter without
  // permission, and so do the two GPU types.
  const TCase cases[] = {
      {WGPUAdapterType_CPU, WGPUBackendType_Vulkan, false, false},
      {WGPUAdapterType_CPU, WGPUBackendType_Vulkan, true, true},
      {WGPUAdapterType_CPU, WGPUBackendType_Null, false, true},
      {WGPUAdapterType_DiscreteGPU, WGPUBackendType_Vulkan, false, true},
      {WGPUAdapterType_IntegratedGPU, WGPUBackendType_OpenGLES, false, true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(adapter_acceptable(c.type, c.backend, c.allow), c.expected)
        << "type " << c.type << ", back end " << c.backend << ", allow " << c.allow;
  }
}

TEST(WebGpuRender, TriangleWithDepthTestAndMsaa) {
  std::string error;
  auto gpu = TGpu::Create({}, &error);
  ASSERT_NE(gpu, nullptr) << error;
  WGPUDevice device = gpu->device();

  // A multisampled texture cannot be copied to a buffer, so drawing goes to this one and the
  // read-back uses the single-sample resolve texture, which alone needs CopySrc. The depth texture
  // has to share the size and the sample count of 4 with this one.
  WGPUTexture msaa = gpu->CreateTexture(WGPUTextureFormat_RGBA8Unorm, kSize, kSize,
                                        WGPUTextureUsage_RenderAttachment, 4);
  WGPUTexture resolve = gpu->CreateTexture(WGPUTextureFormat_RGBA8Unorm, kSize, kSize,
                                           WGPUTextureUsage_RenderAttachment |
                                               WGPUTextureUsage_CopySrc);
  WGPUTexture depth = gpu->CreateTexture(WGPUTextureFormat_Depth24Plus, kSize, kSize,
                                         WGPUTextureUsage_RenderAttachment, 4);
  WGPUTextureView msaaView = wgpuTextureCreateView(msaa, nullptr);
  WGPUTextureView resolveView = wgpuTextureCreateView(resolve, nullptr);
  WGPUTextureView depthView = wgpuTextureCreateView(depth, nullptr);

  WGPUBufferDescriptor vertexDesc = {};
  vertexDesc.label = View("triangles");
  vertexDesc.usage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;
  vertexDesc.size = sizeof(kVertices);
  WGPUBuffer vertices = wgpuDeviceCreateBuffer(device, &vertexDesc);
  // Queue operations run in order, so these 96 bytes (6 vertices of 16) are in place before the
  // draw submitted later.
  wgpuQueueWriteBuffer(gpu->queue(), vertices, 0, kVertices, sizeof(kVertices));

  WGPUShaderModule shader = gpu->CreateShader(kShader);
  WGPUVertexAttribute attributes[2] = {};
  attributes[0].format = WGPUVertexFormat_Float32x3;
  attributes[0].offset = offsetof(TVertex, x);
  attributes[0].shaderLocation = 0;
  // Unorm8x4 turns each byte into a float from 0 to 1, so 255 reaches the shader as 1.0 and four
  // bytes fill its vec4f.
  attributes[1].format = WGPUVertexFormat_Unorm8x4;
  attributes[1].offset = offsetof(TVertex, r);
  attributes[1].shaderLocation = 1;
  WGPUVertexBufferLayout layout = {};
  layout.stepMode = WGPUVertexStepMode_Vertex;
  layout.arrayStride = sizeof(TVertex);
  layout.attributeCount = 2;
  layout.attributes = attributes;
  WGPUColorTargetState target = {};
  target.format = WGPUTextureFormat_RGBA8Unorm;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment = {};
  fragment.module = shader;
  fragment.entryPoint = View("fs");
  fragment.targetCount = 1;
  fragment.targets = &target;
  // Red writes depth 0.25 first; green then fails the test 0.75 < 0.25 wherever they overlap. With
  // depth writes off, green would still be compared with the cleared 1.0 and would cover red.
  WGPUDepthStencilState depthState = {};
  depthState.format = WGPUTextureFormat_Depth24Plus;
  depthState.depthWriteEnabled = WGPUOptionalBool_True;
  depthState.depthCompare = WGPUCompareFunction_Less;
  // Depth24Plus has no stencil part, so both faces stay at Always, which rejects nothing.
  depthState.stencilFront.compare = WGPUCompareFunction_Always;
  depthState.stencilBack.compare = WGPUCompareFunction_Always;
  WGPURenderPipelineDescriptor pipelineDesc = {};
  pipelineDesc.vertex.module = shader;
  pipelineDesc.vertex.entryPoint = View("vs");
  pipelineDesc.vertex.bufferCount = 1;
  pipelineDesc.vertex.buffers = &layout;
  pipelineDesc.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  pipelineDesc.primitive.frontFace = WGPUFrontFace_CCW;
  // Without culling, the winding of the vertices cannot make a triangle vanish.
  pipelineDesc.primitive.cullMode = WGPUCullMode_None;
  pipelineDesc.depthStencil = &depthState;
  // Must equal the sample count of the colour and depth attachments, or the pass rejects the
  // pipeline.
  pipelineDesc.multisample.count = 4;
  pipelineDesc.multisample.mask = 0xFFFFFFFFu;
  pipelineDesc.fragment = &fragment;
  WGPURenderPipeline pipeline = nullptr;
  // WebGPU hands back an object even when validation fails, so a non-null pipeline proves nothing;
  // the captured error type decides.
  TCapturedError pipelineError =
      gpu->Capture([&] { pipeline = wgpuDeviceCreateRenderPipeline(device, &pipelineDesc); });
  ASSERT_EQ(pipelineError.type, WGPUErrorType_NoError) << pipelineError.message;

  // Mistakes made while recording surface only when the encoder is finished or the commands are
  // submitted, so the whole sequence sits inside one capture.
  TCapturedError drawError = gpu->Capture([&] {
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPURenderPassColorAttachment color = {};
    color.view = msaaView;
    // A 2D view must leave the slice undefined; the 0 from the zero-initialised struct would count
    // as a real slice index and fail validation.
    color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    color.resolveTarget = resolveView;
    color.loadOp = WGPULoadOp_Clear;
    // The samples can be dropped because the resolve into resolveTarget still takes place at the
    // end of the pass.
    color.storeOp = WGPUStoreOp_Discard;
    // Must match kClear: 0.2 * 255 = 51, 0.4 * 255 = 102, 0.6 * 255 = 153.
    color.clearValue = {0.2, 0.4, 0.6, 1.0};
    WGPURenderPassDepthStencilAttachment depthAttachment = {};
    depthAttachment.view = depthView;
    depthAttachment.depthLoadOp = WGPULoadOp_Clear;
    depthAttachment.depthStoreOp = WGPUStoreOp_Discard;
    // 1.0 is the far end of the depth range, so both 0.25 and 0.75 pass Less on untouched samples.
    depthAttachment.depthClearValue = 1.0f;
    WGPURenderPassDescriptor passDesc = {};
    passDesc.colorAttachmentCount = 1;
    passDesc.colorAttachments = &color;
    passDesc.depthStencilAttachment = &depthAttachment;
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &passDesc);
    wgpuRenderPassEncoderSetPipeline(pass, pipeline);
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices, 0, WGPU_WHOLE_SIZE);
    // Vertices 0 to 2 are red, 3 to 5 green. With the draws swapped, red would end up on top even
    // without a depth test, and the overlap pixel would prove nothing.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 3, 0);
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(gpu->queue(), 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
  });
  ASSERT_EQ(drawError.type, WGPUErrorType_NoError) << drawError.message;

  std::vector<uint8_t> pixels = gpu->ReadTexture(resolve, kSize, kSize);
  // Guards the indexing below: 64 * 64 * 4 = 16384 bytes, four per pixel in rows without padding.
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  for (const TPixelCase& c : kPixelCases) {
    std::string expected = fmt::format("{},{},{},{}", c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
    std::string actual = PixelText(pixels, kSize, c.x, c.y);
    std::printf("pixel (%u, %u) %s: %s\n", c.x, c.y, c.what, actual.c_str());
    EXPECT_EQ(actual, expected) << c.what << " at (" << c.x << ", " << c.y << ")";
  }
  // Half of the four samples of a diagonal pixel are red, half clear: the resolve averages them.
  const uint8_t* edge = &pixels[(size_t{24} * kSize + 24) * 4];
  // Red is (255 + 51) / 2 = 153 and green 102 / 2 = 51. Had green won the covered samples, the
  // green channel would be near (255 + 102) / 2 = 178, far beyond the tolerance of 3.
  const int expectedRed = (255 + kClear[0]) / 2;
  const int expectedGreen = kClear[1] / 2;
  std::printf("pixel (24, 24) on the shared diagonal (MSAA resolve): %s\n",
              PixelText(pixels, kSize, 24, 24).c_str());
  EXPECT_NEAR(edge[0], expectedRed, 3) << "red of the half-covered diagonal pixel (24, 24)";
  EXPECT_NEAR(edge[1], expectedGreen, 3) << "green of the half-covered diagonal pixel (24, 24)";
  // The message after << is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(gpu->UncapturedErrors().empty()) << gpu->UncapturedErrors().front();

  wgpuRenderPipelineRelease(pipeline);
  wgpuShaderModuleRelease(shader);
  wgpuBufferRelease(vertices);
  wgpuTextureViewRelease(depthView);
  wgpuTextureViewRelease(resolveView);
  wgpuTextureViewRelease(msaaView);
  wgpuTextureRelease(depth);
  wgpuTextureRelease(resolve);
  wgpuTextureRelease(msaa);
}

// Asks the dynamic loader which loaded object contains the address. A failed lookup gives a text
// that matches neither library name, so the checks that use it fail too.
std::string LibraryOf(const void* address) {
  Dl_info info = {};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    return "<unknown>";
  }
  return info.dli_fname;
}

// Dawn exports its own abseil under plain `absl::`; Debian's lives in `absl::debian3::`. Our calls
// must reach Debian's copy, Dawn's must keep working, and neither may disturb the other's state.
TEST(WebGpuRender, AbseilAndDawnShareTheProcess) {
  // Filled before Dawn starts and searched again after Dawn has run its own abseil code, so damage
  // to the table in between would show up as a lost key or a wrong value.
  absl::flat_hash_map<std::string, int> table;
  for (int i = 0; i < 20000; ++i) {
    table[fmt::format("key {}", i)] = i;
  }
  ABSL_RAW_LOG(INFO, "abseil table built with %zu entries", table.size());

  std::string error;
  auto gpu = TGpu::Create({}, &error);
  ASSERT_NE(gpu, nullptr) << error;
  // Tint and Dawn's message formatting run on Dawn's abseil.
  TCapturedError shaderError = gpu->Capture([&] {
    // The malformed parameter list makes the WGSL parser fail and compose a message. The failed
    // creation still gives a handle, which has to be released.
    WGPUShaderModule broken = gpu->CreateShader("fn broken( -> {}");
    wgpuShaderModuleRelease(broken);
  });
  EXPECT_EQ(shaderError.type, WGPUErrorType_Validation);
  EXPECT_NE(shaderError.message.find("Error while parsing WGSL"), std::string::npos)
      << shaderError.message;
  // Samples 21 keys, from 0 to 19940. find is used because operator[] would insert a missing key
  // and hide the loss.
  for (int i = 0; i < 20000; i += 997) {
    auto found = table.find(fmt::format("key {}", i));
    ASSERT_NE(found, table.end()) << "key " << i << " lost";
    EXPECT_EQ(found->second, i);
  }
  table.erase("key 5");
  EXPECT_EQ(table.size(), 19999u);

  const std::string ours = LibraryOf(reinterpret_cast<const void*>(
      &absl::raw_logging_internal::RawLoggingFullySupported));
  const std::string dawn = LibraryOf(reinterpret_cast<const void*>(&wgpuCreateInstance));
  std::printf("abseil raw logging from %s, wgpuCreateInstance from %s\n", ours.c_str(),
              dawn.c_str());
  // Substring matches leave the directory and any version suffix of the library file open.
  EXPECT_NE(ours.find("libabsl_raw_logging_internal"), std::string::npos) << ours;
  EXPECT_NE(dawn.find("libwebgpu_wrapper.so"), std::string::npos) << dawn;
}

}  // namespace
}  // namespace nimbus::webgpu::test
