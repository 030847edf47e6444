// The layer on WebGPU's Null back end: the window gets no SDL renderer (which would load a GL driver
// that draws nothing of use); the GUI takes the WebGPU route on the Null device and every frame
// still reaches the present.
#include <atomic>

#include <SDL3/SDL_render.h>
#include <SDL3/SDL_video.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "nimbus/api.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/window.h"

namespace {

std::atomic<int> g_presented{0};
void counted() { ++g_presented; }

TEST(AppNullTest, NoSdlRendererAndTheGuiStillRunsItsFrames) {
  nimbus::InitConfig config{};
  config.configPath = std::getenv("KVR_PORT_TEST_TMP");
  config.cachePath = config.configPath;
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 3;
  config.desiredBackend = static_cast<uint32_t>(nimbus::Backend::Null);
  const nimbus::InitResult result = nimbus_api_initialize(&config);
  EXPECT_EQ(result.backend, 8u);
  SDL_Window* window = nimbus::window::get_sdl_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SDL_GetRenderer(window), nullptr);
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL, 0u);

  uint8_t pixels[16 * 8 * 4] = {};
  const uint64_t id = nimbus_api_add_gui_texture(16, 8, pixels);
  EXPECT_NE(id, 0u);

  g_presented = 0;
  nimbus_api_set_present_callbacks(nullptr, &counted);
  int drawn = 0;
  for (int i = 0; i < 100 && drawn < 5; ++i) {
    nimbus_api_update();
    if (nimbus_api_begin_frame()) {
      ImGui::Begin("null");
      ImGui::Image(ImTextureRef(static_cast<ImTextureID>(id)), ImVec2(16, 8));
      ImGui::End();
      nimbus_api_end_frame();
      ++drawn;
    }
  }
  nimbus::gfx::render_worker::wait_until_idle();
  EXPECT_EQ(drawn, 5);
  EXPECT_EQ(g_presented.load(), 5) << "every frame reached the GUI draw and the present";
  nimbus_api_set_present_callbacks(nullptr, nullptr);
  nimbus_api_shutdown();
}

}  // namespace
