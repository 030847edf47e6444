// SDL3 window under Xvfb: hidden creation with the minimum size, the size rules and the size query.
#include "nimbus/window.h"

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_video.h>
#include <gtest/gtest.h>

#include "nimbus/events.h"
#include "nimbus/vi.h"

namespace {

using nimbus::window::RenderSize;

// Creates real SDL windows and compares their size, flags and title with the configuration, then
// checks the size arithmetic from tables that need no window. SDL is started and the user events
// are reserved once for the suite, while the tests create their own windows. The size is read from
// the global configuration, so it must be set before the window is created. Destroying the window
// after each test also covers one that stopped at a failed assertion.
class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nimbus::InitConfig config{};
    config.appName = "Window test";
    nimbus::set_config(config);
    ASSERT_TRUE(nimbus::window::initialize()) << SDL_GetError();
    ASSERT_TRUE(nimbus::window::reserve_user_events());
  }
  static void TearDownTestSuite() { nimbus::window::shutdown(); }
  void TearDown() override { nimbus::window::destroy_window(); }
};

TEST_F(WindowTest, CreatedHiddenWithConfiguredOrDefaultSize) {
  struct Case {
    uint32_t width;
    uint32_t height;
    int expectedWidth;
    int expectedHeight;
  };
  // A zero in either dimension discards both: 0x720 becomes 1280x960 and not 1280x720. A size that
  // is set but too small is raised to the minimum, as 300x200 becomes 640x480.
  const Case cases[] = {{300, 200, 640, 480}, {0, 720, 1280, 960}, {800, 0, 1280, 960}, {700, 500, 700, 500}};
  for (const Case& c : cases) {
    nimbus::config().windowWidth = c.width;
    nimbus::config().windowHeight = c.height;
    nimbus::config().windowPosX = -1;
    nimbus::config().windowPosY = 100;
    ASSERT_TRUE(nimbus::window::create_window(nimbus::Backend::Vulkan)) << SDL_GetError();
    SDL_Window* window = nimbus::window::get_sdl_window();
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, c.expectedWidth) << "configured " << c.width << "x" << c.height;
    EXPECT_EQ(h, c.expectedHeight) << "configured " << c.width << "x" << c.height;
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);
    int minW = 0;
    int minH = 0;
    SDL_GetWindowMinimumSize(window, &minW, &minH);
    EXPECT_EQ(minW, 640);
    EXPECT_EQ(minH, 480);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Window test");
    // A window counts as presentable while it is still hidden; destroying it is what ends this.
    EXPECT_TRUE(nimbus::window::is_presentable());
    nimbus::window::destroy_window();
    EXPECT_EQ(nimbus::window::get_sdl_window(), nullptr);
    EXPECT_FALSE(nimbus::window::is_presentable());
  }
}

TEST_F(WindowTest, ShownWindowAndSizeQuery) {
  nimbus::config().windowWidth = 640;
  nimbus::config().windowHeight = 480;
  ASSERT_TRUE(nimbus::window::create_window(nimbus::Backend::Null));
  nimbus::window::show_window();
  EXPECT_EQ(SDL_GetWindowFlags(nimbus::window::get_sdl_window()) & SDL_WINDOW_HIDDEN, 0u);
  const nimbus::WindowSize size = nimbus::window::query_size();
  EXPECT_EQ(size.width, 640u);
  EXPECT_EQ(size.height, 480u);
  // Window units and pixels agree here because the display scale is 1. On a high-density display
  // the framebuffer sizes could differ from the window size.
  EXPECT_EQ(size.nativeFbWidth, 640u);
  EXPECT_EQ(size.nativeFbHeight, 480u);
  EXPECT_EQ(size.fbWidth, 640u);
  EXPECT_EQ(size.fbHeight, 480u);
  EXPECT_EQ(size.scale, 1.0f);

  nimbus::window::set_title("Renamed");
  EXPECT_STREQ(SDL_GetWindowTitle(nimbus::window::get_sdl_window()), "Renamed");
  nimbus::window::set_window_size(800, 600);
  // A window system may apply a resize later. This waits for it, or the query could still return
  // the old width of 640.
  SDL_SyncWindow(nimbus::window::get_sdl_window());
  EXPECT_EQ(nimbus::window::query_size().width, 800u);
  EXPECT_FALSE(nimbus::window::is_fullscreen());
}

TEST(WindowSizeRulesTest, RenderSizeTable) {
  struct Case {
    const char* what;
    // The rows give the window size, the internal scale, a forced aspect, the aspect lock and the
    // render mode size. A 0 switches the scale or the forced aspect off.
    nimbus::window::RenderSizeInputs in;
    RenderSize expected;
  };
  // Scale 2 makes the height 2 x 480 = 960, and 960 x 16 / 9 rounds to a width of 1707. With the
  // lock, the 4:3 mode cuts 1920x1080 to 1440x1080, and scaled to 960 high that is 1280. In the
  // square window a height of 480 would give a width of only 480, below the mode's 640, so the
  // width decides and the result is 640x640.
  const Case cases[] = {
      {"no adjustment", {1920, 1080, 0.0f, 0.0f, false, 640, 480}, {1920, 1080}},
      {"internal scale 2 fills the window aspect", {1920, 1080, 2.0f, 0.0f, false, 640, 480}, {1707, 960}},
      {"aspect lock to the render mode", {1920, 1080, 0.0f, 0.0f, true, 640, 480}, {1440, 1080}},
      {"aspect lock to a forced 16:9 on a 4:3 window", {1600, 1200, 0.0f, 16.0f / 9.0f, true, 640, 480}, {1600, 900}},
      {"small window grows to the render mode", {320, 200, 0.0f, 0.0f, false, 640, 480}, {768, 480}},
      {"narrow scaled height wins", {1000, 1000, 1.0f, 0.0f, false, 640, 480}, {640, 640}},
      {"scale and lock", {1920, 1080, 2.0f, 0.0f, true, 640, 480}, {1280, 960}},
      {"no render mode size", {320, 200, 0.0f, 0.0f, true, 0, 0}, {320, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nimbus::window::render_size(c.in), c.expected)
        << c.what << ": got " << nimbus::window::render_size(c.in).width << "x"
        << nimbus::window::render_size(c.in).height;
  }
}

TEST(WindowSizeRulesTest, ScaleFitAndFitAspectEdges) {
  // A scale or aspect of 0 leaves the size alone. Results stay at 1 or more, so zero, negative or
  // tiny values cannot produce an empty target: aspect 1000 on 100x100 would give a height of 0.1,
  // which becomes 1.
  EXPECT_EQ(nimbus::window::scale_fit(0, 480, 2.0f, 1.5f), (RenderSize{1, 480}));
  EXPECT_EQ(nimbus::window::scale_fit(640, 480, 0.0f, 1.5f), (RenderSize{640, 480}));
  EXPECT_EQ(nimbus::window::scale_fit(640, 480, 0.001f, 1.0f), (RenderSize{1, 1}));
  EXPECT_EQ(nimbus::window::fit_aspect(0, -5, 1.0f), (RenderSize{1, 1}));
  EXPECT_EQ(nimbus::window::fit_aspect(100, 100, 0.0f), (RenderSize{100, 100}));
  EXPECT_EQ(nimbus::window::fit_aspect(100, 100, 1000.0f), (RenderSize{100, 1}));
}

}  // namespace
