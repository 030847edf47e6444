// Presents into an SDL3 window on X11 (Xvfb) through a WebGPU surface made from the window's Xlib
// handles, and checks the picture both through the surface texture and in a screenshot.
#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/nimbus/webgpu/gpu_harness.h"

namespace nimbus::webgpu::test {
namespace {

// Clears an X11 window to one colour through WebGPU for a few frames and checks that colour twice:
// in the bytes of the last surface texture and in a screenshot of the window. The fixture owns SDL
// and the window; CreateXlibSurface turns the window's handles into a surface and also returns the
// X window id, which Screenshot needs. Order matters: the surface is configured before a texture
// is taken from it, the texture is read before it is presented, and the screenshot comes after the
// last present.
constexpr uint32_t kSize = 64;
constexpr int kFrames = 3;
// Presented colour (0.2, 0.4, 0.6, 1) in 8-bit unorm, written without sRGB encoding.
constexpr uint8_t kRgb[3] = {51, 102, 153};

// If an assertion in SetUp fails, googletest skips the test body but still runs TearDown, so
// TearDown must cope with a window that was never created.
class WebGpuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    // The surface is built from X11 window properties, which SDL sets only under its x11 driver.
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    mWindow = SDL_CreateWindow("webgpu window test", kSize, kSize, 0);
    ASSERT_NE(mWindow, nullptr) << SDL_GetError();
    SDL_ShowWindow(mWindow);
    // Showing a window is asynchronous; this waits for the pending window changes before the test
    // uses it.
    SDL_SyncWindow(mWindow);
  }
  void TearDown() override {
    if (mWindow != nullptr) {
      SDL_DestroyWindow(mWindow);
    }
    SDL_Quit();
  }
  SDL_Window* mWindow = nullptr;
};

WGPUSurface CreateXlibSurface(WGPUInstance instance, SDL_Window* window, uint64_t* xWindow) {
  SDL_PropertiesID props = SDL_GetWindowProperties(window);
  WGPUSurfaceSourceXlibWindow source = {};
  // sType tells Dawn which struct hangs on the chain. The descriptor only points to source, so
  // source has to live until the create call returns.
  source.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
  source.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
  source.window =
      static_cast<uint64_t>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
  *xWindow = source.window;
  // Missing properties come back as the defaults nullptr and 0. xWindow is already set here, so
  // the caller can print it in its failure message.
  if (source.display == nullptr || source.window == 0) {
    return nullptr;
  }
  WGPUSurfaceDescriptor desc = {};
  desc.nextInChain = &source.chain;
  desc.label = View("Surface");
  return wgpuInstanceCreateSurface(instance, &desc);
}

// The 8-bit RGB bytes of an X window, through ImageMagick's `import`.
std::vector<uint8_t> Screenshot(uint64_t xWindow) {
  const char* tmp = std::getenv("KVR_PORT_TEST_TMP");
  const std::string path =
      fmt::format("{}/webgpu_window_{}.rgb", tmp != nullptr ? tmp : "/tmp", xWindow);
  // The rgb: format is bare samples without a header, so at depth 8 the file holds three bytes per
  // pixel.
  const std::string command =
      fmt::format("import -silent -window 0x{:x} -depth 8 'rgb:{}'", xWindow, path);
  // A failed command gives an empty vector, which the caller's size check reports.
  if (std::system(command.c_str()) != 0) {
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  return bytes;
}

TEST_F(WebGpuWindow, PresentsAKnownColour) {
  std::string error;
  auto gpu = TGpu::Create({}, &error);
  ASSERT_NE(gpu, nullptr) << error;
  uint64_t xWindow = 0;
  WGPUSurface surface = CreateXlibSurface(gpu->instance(), mWindow, &xWindow);
  ASSERT_NE(surface, nullptr) << "no surface for X window 0x" << std::hex << xWindow;

  WGPUSurfaceCapabilities caps = {};
  ASSERT_EQ(wgpuSurfaceGetCapabilities(surface, gpu->adapter(), &caps), WGPUStatus_Success);
  ASSERT_GT(caps.formatCount, 0u);
  ASSERT_GT(caps.presentModeCount, 0u);
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  // Takes the first match in the surface's own order. An sRGB format would not do: it would encode
  // 0.2 as about 124 instead of 51.
  for (size_t i = 0; i < caps.formatCount && format == WGPUTextureFormat_Undefined; ++i) {
    if (caps.formats[i] == WGPUTextureFormat_BGRA8Unorm ||
        caps.formats[i] == WGPUTextureFormat_RGBA8Unorm) {
      format = caps.formats[i];
    }
  }
  ASSERT_NE(format, WGPUTextureFormat_Undefined) << "surface offers no 8-bit unorm format";
  // Copying from a surface texture is optional. Where it is not offered, the usage is not
  // requested and the screenshot is the only check of the colour.
  const bool canCopy = (caps.usages & WGPUTextureUsage_CopySrc) != 0;
  std::printf("surface: %zu formats, chose %s; %zu present modes; CopySrc %s\n", caps.formatCount,
              format == WGPUTextureFormat_BGRA8Unorm ? "BGRA8Unorm" : "RGBA8Unorm",
              caps.presentModeCount, canCopy ? "allowed" : "not allowed");

  WGPUSurfaceConfiguration config = {};
  config.device = gpu->device();
  config.format = format;
  config.usage = WGPUTextureUsage_RenderAttachment | (canCopy ? WGPUTextureUsage_CopySrc : 0);
  config.width = kSize;
  config.height = kSize;
  config.alphaMode = WGPUCompositeAlphaMode_Auto;
  config.presentMode = WGPUPresentMode_Fifo;
  // wgpuSurfaceConfigure returns nothing, so a rejected configuration can only be seen as a
  // captured device error.
  TCapturedError configureError = gpu->Capture([&] { wgpuSurfaceConfigure(surface, &config); });
  ASSERT_EQ(configureError.type, WGPUErrorType_NoError) << configureError.message;

  std::vector<uint8_t> surfacePixels;
  for (int frame = 0; frame < kFrames; ++frame) {
    SDL_PumpEvents();
    WGPUSurfaceTexture current = {};
    // Each frame needs a fresh texture. Suboptimal still delivers a usable one, so it is accepted
    // as well.
    wgpuSurfaceGetCurrentTexture(surface, &current);
    ASSERT_TRUE(current.status == WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal ||
                current.status == WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal)
        << "frame " << frame << ": status " << current.status;
    EXPECT_EQ(wgpuTextureGetWidth(current.texture), kSize);
    EXPECT_EQ(wgpuTextureGetFormat(current.texture), format);
    WGPUTextureView view = wgpuTextureCreateView(current.texture, nullptr);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(gpu->device(), nullptr);
    WGPURenderPassColorAttachment color = {};
    color.view = view;
    color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    // The pass contains no draw; the clear alone fills the picture, and Store keeps it for the
    // copy and for presenting.
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    color.clearValue = {0.2, 0.4, 0.6, 1.0};
    WGPURenderPassDescriptor pass = {};
    pass.colorAttachmentCount = 1;
    pass.colorAttachments = &color;
    WGPURenderPassEncoder encoderPass = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
    wgpuRenderPassEncoderEnd(encoderPass);
    wgpuRenderPassEncoderRelease(encoderPass);
    WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
    wgpuQueueSubmit(gpu->queue(), 1, &commands);
    wgpuCommandBufferRelease(commands);
    wgpuCommandEncoderRelease(encoder);
    // The read-back has to come before the present, after which the texture no longer belongs to
    // the application.
    if (canCopy && frame == kFrames - 1) {
      surfacePixels = gpu->ReadTexture(current.texture, kSize, kSize);
    }
    wgpuSurfacePresent(surface);
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(current.texture);
  }
  EXPECT_TRUE(gpu->UncapturedErrors().empty()) << gpu->UncapturedErrors().front();

  // BGRA8 surface bytes come back as B, G, R, A.
  const bool bgra = format == WGPUTextureFormat_BGRA8Unorm;
  const std::string expected = fmt::format("{},{},{}", kRgb[0], kRgb[1], kRgb[2]);
  if (canCopy) {
    ASSERT_EQ(surfacePixels.size(), size_t{kSize} * kSize * 4);
    // Byte offsets of the first pixel, the centre (32, 32) and the last pixel: 0, (2048 + 32) * 4
    // = 8320 and 4095 * 4 = 16380.
    for (uint32_t at : {0u, (kSize * kSize / 2 + kSize / 2) * 4, (kSize * kSize - 1) * 4}) {
      const uint8_t* p = &surfacePixels[at];
      const std::string actual = bgra ? fmt::format("{},{},{}", p[2], p[1], p[0])
                                      : fmt::format("{},{},{}", p[0], p[1], p[2]);
      std::printf("surface texture read-back at byte %u: RGB %s (alpha %u)\n", at, actual.c_str(),
                  p[3]);
      EXPECT_EQ(actual, expected) << "surface texture at byte " << at;
    }
  }

  SDL_SyncWindow(mWindow);
  // Presenting does not wait until the X server shows the frame, so the screenshot gets a short
  // delay.
  SDL_Delay(100);
  std::vector<uint8_t> shot = Screenshot(xWindow);
  ASSERT_EQ(shot.size(), size_t{kSize} * kSize * 3) << "screenshot of X window 0x" << std::hex
                                                    << xWindow << " has the wrong size";
  // The same three positions as above, now as pixel numbers: 2080 is column 2080 % 64 = 32, row
  // 2080 / 64 = 32.
  for (uint32_t pixel : {0u, kSize * kSize / 2 + kSize / 2, kSize * kSize - 1}) {
    const uint8_t* p = &shot[size_t{pixel} * 3];
    const std::string actual = fmt::format("{},{},{}", p[0], p[1], p[2]);
    std::printf("screenshot pixel (%u, %u): RGB %s\n", pixel % kSize, pixel / kSize,
                actual.c_str());
    EXPECT_EQ(actual, expected) << "screenshot pixel (" << pixel % kSize << ", " << pixel / kSize
                                << ")";
  }

  // The surface goes before TearDown destroys the window it was made from. The arrays in caps were
  // allocated by wgpuSurfaceGetCapabilities and need their own free call.
  wgpuSurfaceUnconfigure(surface);
  wgpuSurfaceCapabilitiesFreeMembers(caps);
  wgpuSurfaceRelease(surface);
}

}  // namespace
}  // namespace nimbus::webgpu::test
