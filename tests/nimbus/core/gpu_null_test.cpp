// Device bring-up on WebGPU's Null back end, and WebGPU misuse after start-up ending the process.
#include <string>
#include <vector>

#include <SDL3/SDL_init.h>
#include <gtest/gtest.h>

#include "tests/nimbus/layer_device.h"
#include "nimbus/events.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"
#include "nimbus/window.h"

namespace {

std::vector<std::string> g_lines;

void capture(uint32_t level, const char* module, const char* message, uint32_t length) {
  g_lines.emplace_back(message, length);
}

class NullDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A CPU adapter is accepted on the Null back end even without the software switch.
    ok_ = nimbus::test::bring_up({.backend = nimbus::Backend::Null, .log = &capture});
  }
  static void TearDownTestSuite() { nimbus::test::shut_down(); }
  static bool ok_;
};
bool NullDeviceTest::ok_ = false;

TEST_F(NullDeviceTest, ComesUpOnTheNullBackEnd) {
  std::string all;
  for (const std::string& line : g_lines) {
    all += line + "\n";
  }
  ASSERT_TRUE(ok_) << all;
  EXPECT_EQ(nimbus::gpu::adapter_backend(), WGPUBackendType_Null);
  EXPECT_NE(all.find("Attempting to initialize Null"), std::string::npos) << all;
  EXPECT_NE(all.find("Graphics adapter information\n  API: Null"), std::string::npos) << all;
  EXPECT_NE(nimbus::gpu::scene_color().texture, nullptr);
  EXPECT_NE(nimbus::gpu::copy_pipeline(), nullptr);
}

TEST_F(NullDeviceTest, ValidationErrorAfterStartUpIsFatal) {
  ASSERT_TRUE(ok_);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Validation stays on in test builds: a texture of width 0 is misuse, and misuse ends the process.
  EXPECT_DEATH(
      {
        nimbus::config().logHandler = nullptr;
        WGPUTextureDescriptor descriptor{};
        descriptor.usage = WGPUTextureUsage_TextureBinding;
        descriptor.dimension = WGPUTextureDimension_2D;
        descriptor.size.width = 0;
        descriptor.size.height = 4;
        descriptor.size.depthOrArrayLayers = 1;
        descriptor.format = WGPUTextureFormat_RGBA8Unorm;
        descriptor.mipLevelCount = 1;
        descriptor.sampleCount = 1;
        wgpuDeviceCreateTexture(nimbus::gpu::device(), &descriptor);
        wgpuDeviceTick(nimbus::gpu::device());
      },
      "\\[fatal\\] \\[nimbus::gpu\\] WebGPU error 2: ");
}

}  // namespace

namespace {

std::vector<void*> g_released;
void note_release(void* handle) { g_released.push_back(handle); }

// The adapter and device requests give up after their time limit; the callback can still come
// later, when the frame that waited is long gone. Run under ASan, a record that died with the
// waiter shows here as a use after return.
TEST(PendingRequestTest, CallbackAfterTheWaitGaveUpFindsTheRecordAndReleasesItsHandle) {
  g_released.clear();
  int fake = 0;
  void* userdata = nullptr;
  {
    const auto request = nimbus::gpu::PendingRequest::start(&note_release, userdata);
    const nimbus::gpu::PendingRequest::Outcome outcome = request->finish_wait();
    EXPECT_FALSE(outcome.ran);
    EXPECT_EQ(outcome.handle, nullptr);
  }
  nimbus::gpu::PendingRequest::complete(userdata, 1, true, &fake, "late");
  ASSERT_EQ(g_released.size(), 1u) << "a late handle is released, not installed";
  EXPECT_EQ(g_released[0], &fake);
}

TEST(PendingRequestTest, CallbackBeforeTheWaitEndsHandsOverItsOutcome) {
  g_released.clear();
  int fake = 0;
  struct Case {
    bool success;
    void* expected;
  };
  for (const Case c : {Case{true, &fake}, Case{false, nullptr}}) {
    void* userdata = nullptr;
    const auto request = nimbus::gpu::PendingRequest::start(&note_release, userdata);
    nimbus::gpu::PendingRequest::complete(userdata, c.success ? 1 : 3, c.success, &fake, "message");
    const nimbus::gpu::PendingRequest::Outcome outcome = request->finish_wait();
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.status, c.success ? 1u : 3u);
    EXPECT_EQ(outcome.message, "message");
    EXPECT_EQ(outcome.handle, c.expected);
  }
  EXPECT_TRUE(g_released.empty());
}

}  // namespace
