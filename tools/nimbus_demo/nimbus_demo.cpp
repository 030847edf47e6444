// A small program that drives the nimbus layer end to end: start-up, 30 frames with a Dear ImGui
// window over a cleared scene, a present capture written as PNG, and shutdown.
//
//   nimbus_demo <out.png> [null]     ("null" starts on WebGPU's Null back end)
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <imgui.h>

#include "nimbus/api.h"
#include "nimbus/services.h"
#include "tests/support/png_file.h"
#include "tools/common/cli.h"

namespace {

// Draws a fixed run of frames on the main thread and saves one of them. `main` installs the clear
// hook, starts the layer, uploads a checkerboard, then loops over update, begin, GUI calls and
// end. During one frame it hands the layer `on_capture` and a pointer to a local `Capture`. The
// callback converts the pixels and sets `done` under the lock, while `main` polls `done` with
// further empty frames. The PNG is written after shutdown from the copied pixels.
struct Capture {
  std::mutex lock;
  bool done = false;
  std::vector<uint8_t> rgba;  // rows packed
  uint32_t width = 0;
  uint32_t height = 0;
};

void on_capture(void* user, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerRow,
                uint32_t format) {
  auto* c = static_cast<Capture*>(user);
  std::lock_guard lock(c->lock);
  // Means answered, not succeeded. It is set before the null check so that a failed capture also
  // ends the wait in `main`, which then sees failure as an empty `rgba`.
  c->done = true;
  if (pixels == nullptr) {
    return;
  }
  // Any other format is copied as if already in RGBA order. With BGRA, source bytes 10, 20, 30
  // come out as 30, 20, 10.
  const bool bgra = format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
  c->width = width;
  c->height = height;
  c->rgba.resize(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    // Source rows may carry padding, so they are stepped by `bytesPerRow`; a 100 pixel row holds
    // 400 bytes of pixels but may span 512.
    const uint8_t* row = pixels + size_t(y) * bytesPerRow;
    uint8_t* out = &c->rgba[size_t(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x) {
      out[x * 4 + 0] = row[x * 4 + (bgra ? 2 : 0)];
      out[x * 4 + 1] = row[x * 4 + 1];
      out[x * 4 + 2] = row[x * 4 + (bgra ? 0 : 2)];
      out[x * 4 + 3] = 255;
    }
  }
}

// The scene's clear colour stands in for the GX path, which is not part of this program.
void scene_clear(float color[4], uint32_t* depth) {
  color[0] = 0.10f;
  color[1] = 0.30f;
  color[2] = 0.55f;
  color[3] = 1.0f;
  *depth = 0xFFFFFF;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: nimbus_demo <out.png> [null]\n";
  if (const int code = kvr::tools::cliCheck(argc, argv, "nimbus_demo", kUsage); code >= 0) return code;
  if (argc < 2) return kvr::tools::cliUsage(kUsage);
  const std::string out = argv[1];
  const bool null = argc > 2 && std::strcmp(argv[2], "null") == 0;
  // Empty for a bare name such as "shot.png", which is why "." is used below. The config borrows
  // this string's characters, so it must outlive the initialize call.
  const std::string folder = std::filesystem::path(out).parent_path().string();

  nimbus::services().gx_copy_clear = &scene_clear;
  nimbus::InitConfig config{};
  config.appName = "Nimbus demo";
  config.configPath = folder.empty() ? "." : folder.c_str();
  config.cachePath = config.configPath;
  config.windowWidth = 640;
  config.windowHeight = 480;
  config.logLevel = 2;
  config.allowSoftwareAdapter = true;
  config.desiredBackend = static_cast<uint32_t>(null ? nimbus::Backend::Null : nimbus::Backend::Vulkan);
  const nimbus::InitResult result = nimbus_api_initialize(&config);
  std::printf("nimbus_demo: back end %u, render size %ux%u\n", result.backend, result.windowSize.fbWidth,
              result.windowSize.fbHeight);

  // A checkerboard image shown in the GUI window.
  std::vector<uint8_t> checker(64 * 64 * 4);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      // Squares are 8 texels wide: x 8, y 0 sums to 1 and is dark, x 8, y 8 sums to 2 and is
      // bright.
      const bool on = ((x / 8) + (y / 8)) % 2 == 0;
      uint8_t* p = &checker[(y * 64 + x) * 4];
      p[0] = on ? 250 : 30;
      p[1] = on ? 200 : 30;
      p[2] = on ? 40 : 30;
      p[3] = 255;
    }
  }
  const uint64_t image = nimbus_api_add_gui_texture(64, 64, checker.data());

  Capture capture;
  bool requested = false;
  int drawn = 0;
  // Refused frames use up attempts but not `drawn`, so a back end that never begins a frame cannot
  // hang the program.
  for (int attempt = 0; drawn < 30 && attempt < 600; ++attempt) {
    nimbus_api_update();
    if (!nimbus_api_begin_frame()) {
      continue;
    }
    ImGui::SetNextWindowPos(ImVec2(40, 40), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(300, 200), ImGuiCond_Always);
    ImGui::Begin("Nimbus demo");
    ImGui::Text("Frame %d of 30", drawn + 1);
    ImGui::Text("Back end %u", result.backend);
    ImGui::Image(ImTextureRef(static_cast<ImTextureID>(image)), ImVec2(64, 64));
    ImGui::End();
    // True once, inside the 21st frame, because `drawn` rises after each frame that gets here.
    if (drawn == 20) {
      requested = nimbus_api_request_present_capture(&on_capture, &capture);
    }
    nimbus_api_end_frame();
    ++drawn;
  }
  // The capture arrives when the render worker's event pumps deliver its map.
  for (int i = 0; requested && i < 500; ++i) {
    {
      // Held only for this block. Keeping it during the update and frame calls would block the
      // callback, which takes the same mutex.
      std::lock_guard lock(capture.lock);
      if (capture.done) {
        break;
      }
    }
    nimbus_api_update();
    if (nimbus_api_begin_frame()) {
      nimbus_api_end_frame();
    }
  }
  nimbus_api_shutdown();

  std::lock_guard lock(capture.lock);
  std::printf("nimbus_demo: %d frames drawn, capture %s\n", drawn,
              !requested ? "not accepted" : capture.rgba.empty() ? "empty" : "taken");
  // Covers a refused request, a failed capture and a wait that ran out; the last two both print
  // "empty".
  if (capture.rgba.empty()) {
    return 1;
  }
  std::string error;
  if (!kvr::test::write_png(out, capture.width, capture.height, capture.rgba.data(), &error)) {
    std::fprintf(stderr, "nimbus_demo: %s\n", error.c_str());
    return 1;
  }
  std::printf("nimbus_demo: wrote %s (%ux%u)\n", out.c_str(), capture.width, capture.height);
  return 0;
}
