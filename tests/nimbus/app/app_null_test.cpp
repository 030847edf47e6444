// The layer on WebGPU's Null back end: the window gets an SDL renderer, the GUI draws through it and
// its textures are SDL textures.
#include <atomic>

#include <SDL3/SDL_render.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "nimbus/api.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/window.h"

namespace {

std::atomic<int> g_presented{0};
void counted() { ++g_presented; }

TEST(AppNullTest, GuiDrawsThroughTheSdlRenderer) {
  nimbus::InitConfig config{};
  config.configPath = std::getenv("KVR_PORT_TEST_TMP");
  config.cachePath = config.configPath;
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 3;
  config.desiredBackend = static_cast<uint32_t>(nimbus::Backend::Null);
  const nimbus::InitResult result = nimbus_api_initialize(&config);
  EXPECT_EQ(result.backend, 8u);
  ASSERT_NE(nimbus::window::get_sdl_renderer(), nullptr);
  EXPECT_TRUE(nimbus::imgui::uses_sdl_renderer());

  uint8_t pixels[16 * 8 * 4] = {};
  const uint64_t id = nimbus_api_add_gui_texture(16, 8, pixels);
  float w = 0;
  float h = 0;
  ASSERT_TRUE(SDL_GetTextureSize(reinterpret_cast<SDL_Texture*>(id), &w, &h)) << "the identifier is an SDL texture";
  EXPECT_EQ(w, 16.0f);
  EXPECT_EQ(h, 8.0f);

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
