// The layer's device shared by two threads on lavapipe: one creates textures and buffers and fills
// mapped ranges while the other encodes passes and copies with them and submits.
#include "tests/nimbus/layer_device.h"
#include "nimbus/gpu.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL3/SDL_init.h>
#include <gtest/gtest.h>

#include "nimbus/events.h"
#include "nimbus/gfx/ref.h"
#include "nimbus/log.h"
#include "nimbus/window.h"
#include "tests/nimbus/gpu_readback.h"

namespace {

using nimbus::gfx::Ref;

// The texture is 16 by 16 texels, so a row holds 64 bytes of pixels and the rest of its 256-byte
// stride is padding that no check reads. A whole readback is 256 * 16 = 4096 bytes.
constexpr uint32_t kEdge = 16;
constexpr uint32_t kRowBytes = 256;  // the copy row alignment; kEdge texels of 4 bytes fit one row
constexpr uint64_t kBytes = uint64_t{kRowBytes} * kEdge;
constexpr uint32_t kUploadRows = kEdge / 2;
// Must stay at or below 255: the round index becomes a uint8_t and the upload is filled with value
// + 1, which has to fit in a byte. With 150 rounds the largest fill is 150.
constexpr uint32_t kRounds = 150;

std::vector<std::string> g_problems;  // warnings and errors of the layer, main thread only

void capture(uint32_t level, const char*, const char* message, uint32_t length) {
  if (level >= 2) {
    g_problems.emplace_back(message, length);
  }
}

// One round's objects: the main thread makes them, the encoding thread uses them.
struct Round {
  uint8_t value = 0;
  Ref<WGPUBuffer> upload;
  Ref<WGPUTexture> texture;
  Ref<WGPUBuffer> result;
};

// Cleared to (value, 255 - value, 0, 255); the upper half then overwritten with value + 1 bytes.
void encode_round(const Round& round) {
  WGPUDevice device = nimbus::gpu::device();
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
  WGPUTextureView view = wgpuTextureCreateView(round.texture.get(), nullptr);
  WGPURenderPassColorAttachment color{};
  color.view = view;
  // A zeroed descriptor would mean slice 0, which WebGPU rejects for a view that is not 3D.
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  color.loadOp = WGPULoadOp_Clear;
  color.storeOp = WGPUStoreOp_Store;
  // Dividing by 255 makes the RGBA8Unorm texel come back as the same integers: value 10 is stored
  // as 10,245,0,255.
  color.clearValue = {round.value / 255.0, (255 - round.value) / 255.0, 0.0, 1.0};
  WGPURenderPassDescriptor pass{};
  pass.colorAttachmentCount = 1;
  pass.colorAttachments = &color;
  WGPURenderPassEncoder passEncoder = wgpuCommandEncoderBeginRenderPass(encoder, &pass);
  wgpuRenderPassEncoderEnd(passEncoder);
  wgpuRenderPassEncoderRelease(passEncoder);
  wgpuTextureViewRelease(view);

  WGPUTexelCopyBufferInfo buffer{};
  buffer.buffer = round.upload.get();
  buffer.layout.bytesPerRow = kRowBytes;
  buffer.layout.rowsPerImage = kUploadRows;
  WGPUTexelCopyTextureInfo texture{};
  texture.texture = round.texture.get();
  const WGPUExtent3D half{kEdge, kUploadRows, 1};
  // The copy starts at the zeroed origin, so it replaces rows 0 to 7 and leaves the clear colour
  // in rows 8 to 15. Clear, upload and readback are recorded in one encoder and so take effect in
  // this order.
  wgpuCommandEncoderCopyBufferToTexture(encoder, &buffer, &texture, &half);
  buffer.buffer = round.result.get();
  buffer.layout.rowsPerImage = kEdge;
  const WGPUExtent3D whole{kEdge, kEdge, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &texture, &buffer, &whole);
  nimbus::test::submit(encoder);
}

Round make_round(uint8_t value) {
  WGPUDevice device = nimbus::gpu::device();
  Round round;
  round.value = value;
  WGPUBufferDescriptor upload{};
  upload.usage = WGPUBufferUsage_CopySrc;
  upload.size = uint64_t{kRowBytes} * kUploadRows;
  // Mapping at creation lets the CPU fill the buffer at once, without MapWrite usage or waiting
  // for a map callback.
  upload.mappedAtCreation = 1;
  round.upload = Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &upload));
  void* bytes = wgpuBufferGetMappedRange(round.upload.get(), 0, upload.size);
  if (bytes != nullptr) {
    std::memset(bytes, value + 1, upload.size);
  }
  // WebGPU refuses a submit that uses a mapped buffer, so this has to happen before the round is
  // handed to the encoding thread.
  wgpuBufferUnmap(round.upload.get());
  WGPUTextureDescriptor texture{};
  texture.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc;
  texture.dimension = WGPUTextureDimension_2D;
  texture.size = {kEdge, kEdge, 1};
  texture.format = WGPUTextureFormat_RGBA8Unorm;
  texture.mipLevelCount = 1;
  texture.sampleCount = 1;
  round.texture = Ref<WGPUTexture>::adopt(wgpuDeviceCreateTexture(device, &texture));
  WGPUBufferDescriptor result{};
  result.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead;
  result.size = kBytes;
  round.result = Ref<WGPUBuffer>::adopt(wgpuDeviceCreateBuffer(device, &result));
  return round;
}

// "r,g,b,a" of the first texel of each row of a mapped result; empty when the map failed.
std::vector<std::string> row_starts(WGPUBuffer buffer) {
  const std::vector<uint8_t> bytes = nimbus::test::map_read(buffer, kBytes);
  std::vector<std::string> rows;
  // A failed map yields no rows, which cannot equal the 16 expected ones, so the caller's
  // comparison reports it.
  for (uint32_t y = 0; !bytes.empty() && y < kEdge; ++y) {
    const uint8_t* texel = bytes.data() + size_t{y} * kRowBytes;
    rows.push_back(std::to_string(texel[0]) + "," + std::to_string(texel[1]) + "," + std::to_string(texel[2]) + "," +
                   std::to_string(texel[3]));
  }
  return rows;
}

class SharedDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ok_ = nimbus::test::bring_up({.width = 320, .height = 240, .log = &capture});
  }
  static void TearDownTestSuite() { nimbus::test::shut_down(); }
  // Lines of the last shutdown, in a repeated run, are not this test's.
  void SetUp() override { g_problems.clear(); }
  static bool ok_;
};
bool SharedDeviceTest::ok_ = false;

TEST_F(SharedDeviceTest, MainThreadCreatesWhileAnotherThreadEncodesAndSubmits) {
  ASSERT_TRUE(ok_);
  ASSERT_TRUE(nimbus::gpu::has_implicit_device_synchronization()) << "without it the device is not thread-safe";

  std::mutex lock;
  std::condition_variable changed;
  std::deque<Round> pending;  // guarded by lock
  bool finished = false;      // guarded by lock
  // Needs no lock because join orders all of its writes before the main thread's reads. Keeping
  // the rounds here also keeps their result buffers alive for the readback.
  std::vector<Round> encoded;  // the encoding thread's until it is joined
  std::thread encoder([&] {
    for (;;) {
      Round round;
      {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return finished || !pending.empty(); });
        // Waking with an empty queue means finished is set. Testing the queue rather than the flag
        // drains rounds still pending when the main thread stops.
        if (pending.empty()) {
          return;
        }
        round = std::move(pending.front());
        pending.pop_front();
      }
      // Runs after the guard's scope has closed, so the main thread can queue more rounds
      // meanwhile.
      encode_round(round);
      encoded.push_back(std::move(round));
    }
  });
  for (uint32_t i = 0; i < kRounds; ++i) {
    // Made before taking the lock; creating under it would keep the encoding thread from fetching
    // work and reduce the overlap being tested.
    Round round = make_round(static_cast<uint8_t>(i));
    std::lock_guard guard(lock);
    pending.push_back(std::move(round));
    changed.notify_one();
  }
  {
    std::lock_guard guard(lock);
    finished = true;
    changed.notify_one();
  }
  // Comes before the next ASSERT, whose early return would otherwise destroy a joinable thread and
  // terminate the process.
  encoder.join();

  ASSERT_EQ(encoded.size(), kRounds);
  for (const Round& round : encoded) {
    const std::string upper = std::to_string(round.value + 1) + "," + std::to_string(round.value + 1) + "," +
                              std::to_string(round.value + 1) + "," + std::to_string(round.value + 1);
    const std::string lower = std::to_string(round.value) + "," + std::to_string(255 - round.value) + ",0,255";
    std::vector<std::string> expected(kUploadRows, upper);
    // Growing from 8 to 16 entries fills only the new ones. For value 10, rows 0 to 7 expect
    // 11,11,11,11 and rows 8 to 15 expect 10,245,0,255.
    expected.resize(kEdge, lower);
    EXPECT_EQ(row_starts(round.result.get()), expected) << "round " << int{round.value};
  }
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(g_problems.empty()) << g_problems.front();
}

}  // namespace
