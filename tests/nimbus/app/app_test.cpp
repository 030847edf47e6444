// The layer end to end on lavapipe: start-up, setters and getters, frames with the GUI, the frame
// tag and present callbacks, and the present capture, including a capture of a frame without image.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <SDL3/SDL_video.h>

#include "nimbus/api.h"
#include "nimbus/gfx/core.h"
#include "nimbus/gfx/render_worker.h"
#include "nimbus/gui.h"
#include "nimbus/present.h"
#include "nimbus/gfx/texture.h"
#include "nimbus/gpu.h"
#include "nimbus/services.h"
#include "nimbus/window.h"
#include "tests/nimbus/app/captured_picture.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_lines;  // guarded by g_lock: the render worker logs too

void capture_log(uint32_t level, const char*, const char* message, uint32_t length) {
  if (level >= 4) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(length), message);  // the process ends next
  }
  std::lock_guard lock(g_lock);
  g_lines.emplace_back(message, length);
}

bool logged(const std::string& text) {
  std::lock_guard lock(g_lock);
  for (const std::string& line : g_lines) {
    if (line == text) {
      return true;
    }
  }
  return false;
}

void scene_clear(float color[4], uint32_t* depth) {
  color[0] = 0.2f;
  color[1] = 0.4f;
  color[2] = 0.6f;
  color[3] = 1.0f;
  *depth = 0xFFFFFF;
}

struct Capture {
  std::mutex lock;
  int calls = 0;
  bool pixels = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerRow = 0;
  std::string centre;
  nimbus::test::CapturedPicture picture;
  bool onWorker = false;

  std::array<int, 4> at(uint32_t x, uint32_t y) const { return picture.at(x, y); }
};

void on_capture(void* user, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytesPerRow,
                uint32_t format) {
  auto* c = static_cast<Capture*>(user);
  std::lock_guard lock(c->lock);
  ++c->calls;
  c->onWorker = nimbus::gfx::render_worker::is_worker_thread();
  c->pixels = pixels != nullptr;
  c->width = width;
  c->height = height;
  c->bytesPerRow = bytesPerRow;
  if (pixels != nullptr) {
    const uint8_t* p = pixels + size_t(height / 2) * bytesPerRow + size_t(width / 2) * 4;
    const bool bgra = format == WGPUTextureFormat_BGRA8Unorm;
    c->centre = std::to_string(p[bgra ? 2 : 0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[bgra ? 0 : 2]);
    c->picture.take(pixels, width, height, bytesPerRow, format);
  }
}

std::atomic<uint64_t> g_last_tag{~0ull};
std::atomic<int> g_pre{0};
std::atomic<int> g_post{0};
void pre_present(uint64_t tag) {
  g_last_tag = tag;
  ++g_pre;
}
void post_present() { ++g_post; }

class AppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nimbus::services().gx_copy_clear = &scene_clear;
    nimbus::InitConfig config{};
    config.appName = "nimbus app test";
    config.configPath = std::getenv("KVR_PORT_TEST_TMP");
    config.cachePath = config.configPath;
    config.windowWidth = 640;
    config.windowHeight = 480;
    config.logHandler = &capture_log;
    config.logLevel = 1;
    config.desiredBackend = static_cast<uint32_t>(nimbus::Backend::Vulkan);
    result_ = nimbus_api_initialize(&config);
  }
  static void TearDownTestSuite() { nimbus_api_shutdown(); }

  // One drawn frame with a GUI window; false when the layer skipped it.
  static bool frame() {
    nimbus_api_update();
    if (!nimbus_api_begin_frame()) {
      return false;
    }
    ImGui::Begin("test");
    ImGui::Text("hello");
    ImGui::End();
    nimbus_api_end_frame();
    return true;
  }

  // Asks for a capture and draws frames until it has come back (at most 200).
  static void capture_next(Capture& capture) {
    ASSERT_TRUE(nimbus_api_request_present_capture(&on_capture, &capture));
    const int before = calls_of(capture);
    ASSERT_TRUE(frame());
    for (int i = 0; i < 200 && calls_of(capture) == before; ++i) {
      frame();
    }
  }
  static int calls_of(Capture& capture) {
    std::lock_guard lock(capture.lock);
    return capture.calls;
  }

  // Resizes the window and the swap chain, as the program does on a resize event, and draws frames
  // until the swap chain has the new size (at most 200).
  static void resize_to(uint32_t width, uint32_t height) {
    nimbus::window::set_window_size(int32_t(width), int32_t(height));
    SDL_SyncWindow(nimbus::window::get_sdl_window());
    nimbus::gpu::reconfigure_surface(false);
    for (int i = 0; i < 200; ++i) {
      frame();
      nimbus::gfx::render_worker::wait_until_idle();
      const WGPUSurfaceConfiguration& surface = nimbus::gpu::surface_configuration();
      if (surface.width == width && surface.height == height) {
        return;
      }
    }
    FAIL() << "the swap chain did not become " << width << "x" << height;
  }

  static nimbus::InitResult result_;
};
nimbus::InitResult AppTest::result_{};

TEST_F(AppTest, StartUpAndSetters) {
  EXPECT_EQ(result_.backend, 4u);
  EXPECT_EQ(nimbus_api_get_backend(), 4u);
  EXPECT_NE(result_.window, nullptr);
  EXPECT_EQ(result_.windowSize.fbWidth, 640u);
  EXPECT_TRUE(logged("Nimbus initializing"));
  EXPECT_TRUE(logged("Using framebuffer size 640x480 scale 1"));
  EXPECT_EQ(nimbus_api_get_window_size().width, 640u);
  uint32_t count = 0;
  const nimbus::Backend* list = nimbus_api_get_available_backends(&count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(list[0], nimbus::Backend::Vulkan);
  EXPECT_EQ(list[1], nimbus::Backend::Null);

  nimbus_api_set_present_filter(1);
  EXPECT_EQ(nimbus::gpu::present_filter(), 1u);
  nimbus_api_set_present_filter(2);
  EXPECT_EQ(nimbus::gpu::present_filter(), 0u);
  nimbus_api_set_pacing_factor(40.0f);
  EXPECT_EQ(nimbus_api_get_pacing_factor(), 16.0f);
  nimbus_api_set_pacing_factor(-1.0f);
  nimbus_api_set_pacing_factor(NAN);
  EXPECT_EQ(nimbus_api_get_pacing_factor(), 16.0f);
  nimbus_api_set_pacing_factor(1.0f);
  nimbus_api_set_background_input(true);
  EXPECT_TRUE(nimbus::config().allowJoystickBackgroundEvents);
  nimbus_api_set_occluded_present(true);
  EXPECT_TRUE(nimbus::config().pauseWhenUnfocused);
  nimbus_api_set_occluded_present(false);

  // A no-mouse-cursor-change bit set by someone else survives an unlock without a lock.
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  nimbus::imgui::set_cursor_locked(false);
  EXPECT_NE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange, 0);
  ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  nimbus::imgui::set_cursor_locked(true);
  EXPECT_NE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange, 0);
  nimbus::imgui::set_cursor_locked(false);
  EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange, 0);
}

TEST_F(AppTest, FrameTagsAndPresentCallbacks) {
  nimbus::gfx::render_worker::wait_until_idle();  // frames of earlier tests present without callbacks
  const int pre = g_pre.load();
  const int post = g_post.load();
  nimbus_api_set_present_callbacks(&pre_present, &post_present);
  nimbus_api_set_frame_tag(77);
  ASSERT_TRUE(frame());
  nimbus::gfx::render_worker::wait_until_idle();
  EXPECT_EQ(g_last_tag.load(), 77u);
  ASSERT_TRUE(frame());
  nimbus::gfx::render_worker::wait_until_idle();
  EXPECT_EQ(g_last_tag.load(), 0u) << "a frame without a tag passes 0";
  EXPECT_EQ(g_pre.load(), pre + 2);
  EXPECT_EQ(g_post.load(), post + 2);
  nimbus_api_set_present_callbacks(nullptr, nullptr);
}

TEST_F(AppTest, ImageWithoutViewIsNotPresented) {
  nimbus_api_set_present_callbacks(&pre_present, &post_present);
  ASSERT_TRUE(frame());
  nimbus::gfx::render_worker::wait_until_idle();
  const int presented = g_pre.load();
  nimbus::inject_surface_view_failures(1);
  ASSERT_TRUE(frame());
  nimbus::gfx::render_worker::wait_until_idle();
  EXPECT_EQ(g_pre.load(), presented) << "an image nothing was drawn into is not presented";
  EXPECT_TRUE(logged("Failed to get surface texture: SuccessOptimal"));
  ASSERT_TRUE(frame());
  nimbus::gfx::render_worker::wait_until_idle();
  EXPECT_EQ(g_pre.load(), presented + 1) << "the next frame presents again";
  nimbus_api_set_present_callbacks(nullptr, nullptr);
}

TEST_F(AppTest, PresentCaptureOfTheSurface) {
  Capture capture;
  EXPECT_FALSE(nimbus_api_request_present_capture(nullptr, nullptr));
  ASSERT_TRUE(nimbus_api_request_present_capture(&on_capture, &capture));
  EXPECT_FALSE(nimbus_api_request_present_capture(&on_capture, &capture)) << "one request at a time";
  ASSERT_TRUE(frame());
  for (int i = 0; i < 200 && calls_of(capture) == 0; ++i) {
    frame();
  }
  std::lock_guard lock(capture.lock);
  ASSERT_EQ(capture.calls, 1);
  EXPECT_TRUE(capture.pixels);
  EXPECT_EQ(capture.width, 640u);
  EXPECT_EQ(capture.height, 480u);
  EXPECT_EQ(capture.bytesPerRow, nimbus::gfx::copy_row_pitch(640 * 4));
  EXPECT_EQ(capture.centre, "51,102,153") << "the scene's clear colour through the present blit";
  EXPECT_TRUE(capture.onWorker) << "read and unmapped on the render worker, not inside the map callback";
}

// Read-back buffers are kept from one capture to the next: captures in a row, across a change of
// the swap chain's size (one to an odd width, whose rows are padded) and back, each get the whole
// picture of their own frame's size.
TEST_F(AppTest, CapturesInARowFollowTheSwapChainSize) {
  struct Restore {
    ~Restore() { resize_to(640, 480); }
  } restore;
  for (const auto& [width, height] :
       {std::pair{640u, 480u}, std::pair{800u, 600u}, std::pair{641u, 480u}, std::pair{640u, 480u}}) {
    resize_to(width, height);
    for (int i = 0; i < 4; ++i) {
      Capture capture;
      capture_next(capture);
      std::lock_guard lock(capture.lock);
      ASSERT_EQ(capture.calls, 1) << width << "x" << height << ", capture " << i;
      EXPECT_TRUE(capture.pixels) << width << "x" << height << ", capture " << i;
      EXPECT_EQ(capture.width, width) << "capture " << i;
      EXPECT_EQ(capture.height, height) << "capture " << i;
      EXPECT_EQ(capture.bytesPerRow, nimbus::gfx::copy_row_pitch(width * 4)) << width << "x" << height;
      EXPECT_EQ(capture.centre, "51,102,153") << width << "x" << height << ", capture " << i;
    }
  }
}

// A capture still on its way when the layer shuts down calls back at most once, and a layer started
// again captures whole pictures: the read-back buffers kept from before belong to a device that is
// gone.
TEST_F(AppTest, ACaptureInFlightAtShutdownAndARestart) {
  // May still be called back after this case; one of its own for each round of every run of the
  // case, so that a count holds only its own round's calls.
  static std::deque<Capture> inflights;
  for (int round = 0; round < 3; ++round) {
    Capture& inflight = inflights.emplace_back();
    ASSERT_TRUE(nimbus_api_request_present_capture(&on_capture, &inflight));
    ASSERT_TRUE(frame());
    nimbus_api_shutdown();
    SetUpTestSuite();
    ASSERT_NE(result_.window, nullptr) << "round " << round;
    EXPECT_LE(calls_of(inflight), 1) << "round " << round;
    for (int i = 0; i < 3; ++i) {
      Capture capture;
      capture_next(capture);
      std::lock_guard lock(capture.lock);
      ASSERT_EQ(capture.calls, 1) << "round " << round << ", capture " << i;
      EXPECT_TRUE(capture.pixels) << "round " << round << ", capture " << i;
      EXPECT_EQ(capture.centre, "51,102,153") << "round " << round << ", capture " << i;
    }
  }
}

// An empty frame at the window's size is copied over the whole window image, with no clear before
// it; a smaller picture is centred between bars cleared to transparent black. The scene's clear
// colour (0.2, 0.4, 0.6, 1) is 51, 102, 153, 255 in 8-bit steps. A 600 x 480 picture in the 640 x 480
// window keeps its height and leaves two bars of (640 - 600) / 2 = 20 columns.
TEST_F(AppTest, CaptureSeesTheWholeWindowPictureOrItsBars) {
  struct Point {
    uint32_t x, y;
    std::array<int, 4> rgba;
  };
  constexpr std::array<int, 4> kScene{51, 102, 153, 255};
  constexpr std::array<int, 4> kBar{0, 0, 0, 0};
  struct Case {
    uint32_t renderWidth;
    std::vector<Point> points;
  } cases[] = {
      {640, {{0, 0, kScene}, {639, 0, kScene}, {0, 479, kScene}, {639, 479, kScene}, {320, 240, kScene}}},
      {600,
       {{0, 0, kBar}, {19, 240, kBar}, {20, 0, kScene}, {20, 479, kScene}, {619, 479, kScene}, {619, 0, kScene},
        {620, 240, kBar}, {639, 479, kBar}}},
  };
  struct Restore {
    ~Restore() { nimbus::gpu::resize_swap_chain_when_idle(640, 480, 640, 480, true); }
  } restore;
  for (const Case& c : cases) {
    nimbus::gpu::resize_swap_chain_when_idle(c.renderWidth, 480, 640, 480, true);
    // Frames without a GUI window: nothing is drawn over the picture.
    Capture capture;
    ASSERT_TRUE(nimbus_api_request_present_capture(&on_capture, &capture));
    for (int i = 0; i < 200 && calls_of(capture) == 0; ++i) {
      nimbus_api_update();
      if (nimbus_api_begin_frame()) nimbus_api_end_frame();
      nimbus::gfx::render_worker::wait_until_idle();
    }
    std::lock_guard lock(capture.lock);
    ASSERT_EQ(capture.calls, 1) << "render width " << c.renderWidth;
    ASSERT_TRUE(capture.pixels);
    ASSERT_EQ(capture.width, 640u);
    ASSERT_EQ(capture.height, 480u);
    for (const Point& p : c.points) {
      EXPECT_EQ(capture.at(p.x, p.y), p.rgba) << "render width " << c.renderWidth << " at " << p.x << "," << p.y;
    }
  }
}

TEST_F(AppTest, CaptureOfAFrameWithoutImageStillCallsBack) {
  Capture capture;
  nimbus::window::set_active(true);
  nimbus_api_update();
  ASSERT_TRUE(nimbus_api_begin_frame());
  ASSERT_TRUE(nimbus_api_request_present_capture(&on_capture, &capture));
  // The window stops being presentable after the frame began.
  nimbus::window::set_active(false);
  nimbus_api_end_frame();
  nimbus::gfx::render_worker::wait_until_idle();
  {
    std::lock_guard lock(capture.lock);
    EXPECT_EQ(capture.calls, 1);
    EXPECT_FALSE(capture.pixels);
    EXPECT_EQ(capture.width, 0u);
  }
  EXPECT_TRUE(logged("Skipping present; window not presentable"));
  EXPECT_EQ(nimbus::gpu::surface(), nullptr) << "dropped as for status Error";
  nimbus::window::set_active(true);
  EXPECT_TRUE(frame()) << "the next frame makes a new surface";
  EXPECT_NE(nimbus::gpu::surface(), nullptr);
}

TEST_F(AppTest, RefusedFrameLeavesTheGuiFrameClosed) {
  ASSERT_TRUE(frame());
  nimbus::gfx::inject_staging_map_failures(1);
  nimbus_api_update();
  EXPECT_FALSE(nimbus_api_begin_frame());
  EXPECT_FALSE(ImGui::GetCurrentContext()->WithinFrameScope) << "no GUI frame without a layer frame";
  EXPECT_TRUE(frame()) << "the next frame begins and ends normally";
  EXPECT_FALSE(ImGui::GetCurrentContext()->WithinFrameScope);
}

// A key held across a stalled frame (a loaded machine's) is one press: the GUI does not count the
// stall as time it was held, which would pass the key-repeat delay (0.275 s) and press it again.
TEST_F(AppTest, AKeyHeldAcrossAStalledFrameDoesNotRepeat) {
  ASSERT_TRUE(frame());
  ImGui::GetIO().AddKeyEvent(ImGuiKey_DownArrow, true);
  nimbus_api_update();
  ASSERT_TRUE(nimbus_api_begin_frame());
  EXPECT_TRUE(ImGui::IsKeyPressed(ImGuiKey_DownArrow)) << "the press itself";
  nimbus_api_end_frame();
  // The stall itself, not a wait for something: nothing is checked against the time it takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  nimbus_api_update();
  ASSERT_TRUE(nimbus_api_begin_frame());
  EXPECT_FALSE(ImGui::IsKeyPressed(ImGuiKey_DownArrow))
      << "repeated after a frame of " << ImGui::GetIO().DeltaTime << " s of GUI time";
  nimbus_api_end_frame();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_DownArrow, false);
  EXPECT_TRUE(frame());
}

// The previous frame's GUI draw is held on the render worker until the main thread either waits
// for the worker or has gone past the display-scale change, and then runs before the GUI's textures
// are made again: the change must wait for it, or the draw meets released device objects.
TEST_F(AppTest, DisplayScaleChangeWaitsForThePreviousGuiDraw) {
  namespace worker = nimbus::gfx::render_worker;
  ASSERT_TRUE(frame());
  worker::wait_until_idle();
  struct Gate {
    std::atomic<bool> open{false};
    std::atomic<uint64_t> waits{UINT64_MAX};  // waits for idleness begun before the scale change
  };
  const auto gate = std::make_shared<Gate>();
  worker::submit_task([gate] {
    while (!gate->open.load() && worker::idle_waits() <= gate->waits.load()) {
      std::this_thread::yield();
    }
  });
  // A failed assertion below still lets the worker go.
  const std::unique_ptr<Gate, void (*)(Gate*)> release(gate.get(), [](Gate* g) {
    g->open = true;
    worker::wait_until_idle();
  });
  ASSERT_TRUE(frame());
  gate->waits = worker::idle_waits();
  nimbus::WindowSize size = nimbus::window::query_size();
  size.scale *= 1.5f;
  nimbus::imgui::new_frame(size);
  gate->open = true;
  // The held draw runs now, before this GUI frame's textures are made again.
  worker::wait_until_idle();
  ImGui::Begin("test");
  ImGui::Text("scaled");
  ImGui::End();
  nimbus::imgui::retire(nimbus::imgui::take_draw_data());
  worker::wait_until_idle();
  EXPECT_TRUE(frame()) << "and back to the window's own scale";
  worker::wait_until_idle();
  std::lock_guard lock(g_lock);
  for (const std::string& line : g_lines) {
    EXPECT_EQ(line.find("WebGPU error"), std::string::npos) << line;
  }
}

// The GUI drawn straight onto the window image and through the layer (on this software device a
// GUI that stays the same is drawn once into a layer and composited over each frame's picture).
// Three fills in the display's fractions, in this order: C opaque over the lower right quarter, A
// translucent over the left half, B translucent over the middle half. Each is checked against the
// blend equations (colour s * a + d * (1 - a), rounded to a byte after each draw) over the scene's
// clear colour; a pixel under one fill, or over the opaque one, is the same on both paths, and
// translucent fills stacked over the picture differ by a rounding step at most.
TEST_F(AppTest, GuiLayerShowsWhatTheDirectDrawShows) {
  struct Fill {
    float x0, y0, x1, y1;
    std::array<int, 4> rgba;
  };
  constexpr Fill kC{0.5f, 0.5f, 1, 1, {250, 250, 10, 255}};
  constexpr Fill kA{0, 0, 0.5f, 1, {200, 40, 90, 140}};
  constexpr Fill kB{0.25f, 0, 0.75f, 1, {20, 220, 60, 200}};
  constexpr std::array<int, 3> kScene{51, 102, 153};
  const auto over = [](const Fill& f, std::array<int, 3> d) {
    const double a = f.rgba[3] / 255.0;
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = int(std::lround(f.rgba[i] * a + d[i] * (1 - a)));
    return out;
  };
  struct Point {
    const char* what;
    float x, y;
    std::array<int, 3> rgb;
    bool stacked;  // translucent fills over translucent ones
  };
  const Point points[] = {
      {"A, first pixel", 0, 0, over(kA, kScene), false},
      {"A", 0.125f, 0.25f, over(kA, kScene), false},
      {"B over A", 0.375f, 0.25f, over(kB, over(kA, kScene)), true},
      {"B over A, lower half", 0.375f, 0.75f, over(kB, over(kA, kScene)), true},
      {"B", 0.5625f, 0.25f, over(kB, kScene), false},
      {"the scene", 0.875f, 0.25f, kScene, false},
      {"B over C", 0.5625f, 0.75f, over(kB, {250, 250, 10}), false},
      {"C", 0.875f, 0.75f, {250, 250, 10}, false},
      {"C, last pixel", 1, 1, {250, 250, 10}, false},
  };
  // One frame of the fills; `moved` adds an invisible fill left of the display at a place of its
  // own, so that no two frames' GUIs are the same.
  const auto gui_frame = [&](int moved) {
    nimbus_api_update();
    if (!nimbus_api_begin_frame()) return;
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    for (const Fill& f : {kC, kA, kB}) {
      list->AddRectFilled({f.x0 * size.x, f.y0 * size.y}, {f.x1 * size.x, f.y1 * size.y},
                          IM_COL32(f.rgba[0], f.rgba[1], f.rgba[2], f.rgba[3]));
    }
    if (moved != 0) list->AddRectFilled({-50.0f - float(moved), 0}, {-40, 10}, IM_COL32(255, 255, 255, 255));
    nimbus_api_end_frame();
  };
  struct Restore {
    ~Restore() { resize_to(640, 480); }
  } restore;
  namespace gui = nimbus::imgui;
  for (const auto& [width, height] : {std::pair{640u, 480u}, std::pair{800u, 600u}}) {
    resize_to(width, height);
    nimbus::test::CapturedPicture pictures[2];
    int moved = 1;
    for (const bool layered : {false, true}) {
      const std::string path = std::string(layered ? "layer" : "direct") + " at " + std::to_string(width);
      for (int i = 0; i < 3; ++i) gui_frame(layered ? 0 : moved++);
      nimbus::gfx::render_worker::wait_until_idle();
      const gui::LayerCounts before = gui::layer_counts();
      Capture capture;
      ASSERT_TRUE(nimbus_api_request_present_capture(&on_capture, &capture));
      for (int i = 0; i < 200 && calls_of(capture) == 0; ++i) gui_frame(layered ? 0 : moved++);
      nimbus::gfx::render_worker::wait_until_idle();
      const gui::LayerCounts after = gui::layer_counts();
      if (layered) {
        EXPECT_EQ(after.direct, before.direct) << path;
        EXPECT_EQ(after.drawn, before.drawn) << path << ": the same GUI is drawn into the layer once";
        EXPECT_GT(after.composited, before.composited) << path;
      } else {
        EXPECT_EQ(after.composited, before.composited) << path << ": a GUI that changes every frame";
        EXPECT_GT(after.direct, before.direct) << path;
      }
      std::lock_guard lock(capture.lock);
      ASSERT_TRUE(capture.pixels) << path;
      ASSERT_EQ(capture.width, width) << path;
      ASSERT_EQ(capture.height, height) << path;
      pictures[layered] = capture.picture;
    }
    for (const Point& p : points) {
      const uint32_t x = std::min(uint32_t(p.x * float(width)), width - 1);
      const uint32_t y = std::min(uint32_t(p.y * float(height)), height - 1);
      const std::array<int, 4> direct = pictures[0].at(x, y);
      const std::array<int, 4> layer = pictures[1].at(x, y);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(direct[i], p.rgb[i], 1) << p.what << " drawn directly at " << x << "," << y << ", channel " << i;
        EXPECT_NEAR(layer[i], direct[i], p.stacked ? 1 : 0)
            << p.what << " through the layer at " << x << "," << y << ", channel " << i << " of " << width << "x"
            << height;
      }
    }
  }
}

TEST(PresentScissorTest, Table) {
  struct Case {
    float rect[4];
    uint32_t w, h;
    nimbus::ScissorBox expected;
  };
  const Case cases[] = {
      {{0, 0, 640, 480}, 640, 480, {0, 0, 640, 480}},
      {{240.5f, 0, 1439.2f, 1080}, 1920, 1080, {240, 0, 1680, 1080}},
      {{-5, -5, 700, 500}, 640, 480, {0, 0, 640, 480}},
      {{NAN, 0, INFINITY, 10}, 640, 480, {0, 0, 0, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nimbus::present_scissor(c.rect, c.w, c.h), c.expected) << c.rect[0] << "," << c.rect[1];
  }
}

}  // namespace
