// The graphics API choice: names, the start marker's cases and the status texts.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/config.h"
#include "port/gfx_backend.h"
#include "port/settings.h"
#include "tests/platform/test_support.h"

namespace {

using namespace port::gfx;
using platform::test::ScopedEnv;
using platform::test::ScratchDir;

std::int32_t parse(const std::string& text) { return parse_backend(text.data(), text.size()); }

TEST(GraphicsApi, Names) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"d3d12", kApiD3D12}, {"D3D", kApiD3D12},       {"dx12", kApiD3D12}, {"Vulkan", kApiVulkan},
      {"vk", kApiVulkan},   {"d3d11", kApiD3D11},     {"DX11", kApiD3D11}, {"opengles", kApiOpenGLES},
      {"GLES", kApiOpenGLES}, {"null", -1},           {"", -1},            {"vulkan2", -1}, {"v", -1}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(expected, parse(text)) << "'" << text << "'";
  EXPECT_STREQ("vulkan", backend_name(7));
  EXPECT_STREQ("opengles", backend_name(kApiOpenGLES));
  // The Direct3D settings run Vulkan. OpenGL ES joins only where the graphics layer lists it; the
  // layer's Null back end is never one of this build's APIs: it draws nothing.
  using nimbus::Backend;
  const Backend with_gles[] = {Backend::Vulkan, Backend::OpenGLES, Backend::Null};
  const Backend without[] = {Backend::Vulkan, Backend::Null};
  EXPECT_EQ((std::vector<std::int32_t>{kApiVulkan, kApiOpenGLES}), platform_apis_for(with_gles));
  EXPECT_EQ((std::vector<std::int32_t>{kApiVulkan}), platform_apis_for(without));
  EXPECT_EQ((std::vector<std::int32_t>{kApiVulkan}), platform_apis_for({}));
  set_layer_backends_for_test(without);
  EXPECT_EQ(kApiVulkan, platform_api(kApiD3D12));
  EXPECT_EQ(kApiVulkan, platform_api(kApiOpenGLES));
  EXPECT_EQ(kApiVulkan, fallback_api(kApiVulkan));
  EXPECT_EQ("vulkan (the only one this build runs)", platform_api_list());
  // The settings menu offers what the build runs, never the Direct3D values a file may hold.
  const auto labels = [] {
    std::vector<std::pair<std::int32_t, std::string>> out;
    for (const ApiChoice& c : menu_api_choices()) out.emplace_back(c.value, c.label);
    return out;
  };
  using Entries = std::vector<std::pair<std::int32_t, std::string>>;
  EXPECT_EQ((Entries{{kApiVulkan, "Vulkan (default)"}}), labels());
  set_layer_backends_for_test(with_gles);
  EXPECT_EQ((Entries{{kApiVulkan, "Vulkan (default)"}, {kApiOpenGLES, "OpenGL ES"}}), labels());
  EXPECT_EQ(kApiVulkan, platform_api(kApiD3D11));
  EXPECT_EQ(kApiOpenGLES, platform_api(kApiOpenGLES));
  EXPECT_EQ(kApiOpenGLES, fallback_api(kApiVulkan));
  EXPECT_EQ(kApiVulkan, fallback_api(kApiOpenGLES));
  EXPECT_EQ("vulkan (default) or opengles", platform_api_list());
  set_layer_backends_for_test(nimbus::kPlatformBackends);
  // The settings menu's list index of the layer's back end: Null has none.
  const std::pair<std::uint32_t, std::int32_t> indices[] = {{1, 2}, {2, 0}, {3, -1}, {4, 1}, {6, 3}, {8, -1}, {0, -1}};
  for (const auto& [layer, index] : indices) EXPECT_EQ(index, api_of_layer_backend(layer)) << "layer " << layer;
}

TEST(GraphicsApi, StatusTexts) {
  EXPECT_EQ("Running on OpenGL ES (Vulkan did not finish starting last time)", status_text_for(6, kApiOpenGLES, kApiVulkan));
  EXPECT_EQ("Running on Vulkan (OpenGL ES could not start)", status_text_for(4, kApiOpenGLES, kApiVulkan));
  EXPECT_EQ("Running on Null (no GPU) (Vulkan could not start)", status_text_for(8, kApiVulkan, -1));
  EXPECT_EQ("Running on Vulkan", status_text_for(4, kApiVulkan, -1));
  EXPECT_EQ("Running on ? (Vulkan could not start)", status_text_for(77, kApiVulkan, -1));
}

// A start that ends on the Null back end without asking for it says so, once, with what to do.
TEST(GraphicsApi, MissingGpuLine) {
  const std::string hint = "[port] no GPU found: running on the Null back end, nothing will be drawn; start with "
                           "KVR_PORT_SOFTWARE_GPU=1 to draw with the software Vulkan driver\n";
  const struct {
    std::uint32_t layer;
    bool null_asked;
    bool software_asked;
    std::string text;
  } cases[] = {
      {8, false, false, hint},
      {8, false, true,
       "[port] no GPU found, and the software Vulkan driver (KVR_PORT_SOFTWARE_GPU=1) could not start either: "
       "running on the Null back end, nothing will be drawn\n"},
      {8, true, false, ""},  // asked for: nothing to say
      {8, true, true, ""},
      {4, false, false, ""},  // Vulkan runs
      {6, false, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, missing_gpu_text(c.layer, c.null_asked, c.software_asked))
        << c.layer << " " << c.null_asked << " " << c.software_asked;
  }
}

const nimbus::Backend kWithGles[] = {nimbus::Backend::Vulkan, nimbus::Backend::OpenGLES, nimbus::Backend::Null};

// A layer that lists OpenGL ES, so that a start that did not finish has an API to fall back to.
class MarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_layer_backends_for_test(kWithGles);
    port::settings::reset_for_test();
    reset_for_test();
    settings_path = dir / "port_settings.ini";
    marker = settings_path + ".gpustart";
  }
  void TearDown() override {
    remove_start_marker();
    reset_for_test();
    port::settings::reset_for_test();
    set_layer_backends_for_test(nimbus::kPlatformBackends);
  }
  void write_marker(const std::string& text) { std::ofstream(marker) << text; }
  bool marker_exists() { return std::ifstream(marker).good(); }
  std::uint32_t choose() {
    nimbus::InitConfig config{};
    choose_backend(config, settings_path);
    return config.desiredBackend;
  }
  // A process id that has ended and been reaped.
  static long dead_pid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
  }

  ScopedEnv no_backend{"KVR_PORT_BACKEND", std::nullopt};
  ScopedEnv no_null{"KVR_PORT_NULLGFX", std::nullopt};
  ScratchDir dir;
  std::string settings_path;
  std::string marker;
};

TEST_F(MarkerTest, WrittenForTheChosenApiAndRemovedAfter120Frames) {
  EXPECT_EQ(4u, choose());
  write_start_marker();
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ("vulkan " + std::to_string(getpid()), line);
  for (int i = 0; i < 119; ++i) count_started_frame();
  EXPECT_TRUE(marker_exists());
  count_started_frame();
  EXPECT_FALSE(marker_exists());
}

TEST_F(MarkerTest, LeftByADeadProcessSwitchesAndSaves) {
  const struct {
    const char* left;
    std::int32_t setting;
    std::uint32_t layer;
    const char* from;
    const char* to;
    const char* saved;
  } cases[] = {{"vulkan", kApiVulkan, 6, "Vulkan", "OpenGL ES", "backend = opengles\n"},
               {"opengles", kApiOpenGLES, 4, "OpenGL ES", "Vulkan", "backend = vulkan\n"}};
  for (const auto& c : cases) {
    port::settings::load_file_only(settings_path);
    port::settings_record.backend = c.setting;
    write_marker(std::string(c.left) + " " + std::to_string(dead_pid()) + "\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.layer, choose()) << c.left;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find(std::string("[port] gfx backend: ") + c.from +
                                          " did not finish starting last time (" + marker +
                                          " left behind); switching to " + c.to + "\n"))
        << log;
    EXPECT_FALSE(marker_exists());
    EXPECT_EQ(c.setting, fallen_back_from());
    std::ifstream in(settings_path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find(c.saved)) << c.left;
    reset_for_test();
  }
}

TEST_F(MarkerTest, WithNothingToFallBackToTheApiStaysAndNullIsNeverSaved) {
  const nimbus::Backend vulkan_only[] = {nimbus::Backend::Vulkan, nimbus::Backend::Null};
  set_layer_backends_for_test(vulkan_only);
  port::settings::load_file_only(settings_path);
  write_marker("vulkan " + std::to_string(dead_pid()) + "\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(4u, choose());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, log.find("[port] gfx backend: Vulkan did not finish starting last time (" + marker +
                                        " left behind); this build has no other graphics API to switch to\n"))
      << log;
  EXPECT_FALSE(marker_exists());
  EXPECT_EQ(-1, fallen_back_from());
  port::settings::save();
  std::ifstream in(settings_path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("backend = vulkan\n"));
}

TEST_F(MarkerTest, NamingAnotherApiIsDeletedWithoutSwitching) {
  write_marker("d3d11 " + std::to_string(dead_pid()) + "\n");
  EXPECT_EQ(4u, choose());
  EXPECT_FALSE(marker_exists());
  EXPECT_EQ(-1, fallen_back_from());
}

TEST_F(MarkerTest, WithoutABlankIsCheckedByItsName) {
  write_marker("vulkan");
  EXPECT_EQ(6u, choose());
  EXPECT_FALSE(marker_exists());
}

// A copy of this program that stays alive until the returned pipe end is closed.
struct LiveCopy {
  pid_t pid = 0;
  int keep = -1;
  LiveCopy() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[1]);
      char byte;
      while (read(fds[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(fds[0]);
    keep = fds[1];
  }
  ~LiveCopy() {
    close(keep);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

TEST_F(MarkerTest, OfALiveInstanceIsLeftAndThisOneWritesNone) {
  const LiveCopy other;
  ASSERT_GT(other.pid, 0);
  write_marker("vulkan " + std::to_string(other.pid) + "\n");
  EXPECT_EQ(4u, choose());
  EXPECT_TRUE(marker_exists());
  write_start_marker();
  EXPECT_FALSE(marker_written());
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ("vulkan " + std::to_string(other.pid), line);
}

TEST_F(MarkerTest, AProcessIdNowUsedByAnotherProgramCountsAsLeftBehind) {
  // The parent of this test runs and is another program (the test runner or a shell): the id was
  // given to it after the start that wrote the marker ended.
  write_marker("vulkan " + std::to_string(getppid()) + "\n");
  EXPECT_EQ(6u, choose());
  EXPECT_FALSE(marker_exists());
  EXPECT_EQ(kApiVulkan, fallen_back_from());
}

TEST_F(MarkerTest, OwnProcessIdCountsAsLeftBehind) {
  // A restart that executes the program again keeps the process id: a marker it did not remove
  // would read as a start that never finished. Restarts remove it first (remove_start_marker).
  write_marker("vulkan " + std::to_string(getpid()) + "\n");
  EXPECT_EQ(6u, choose());
}

TEST_F(MarkerTest, EnvironmentChoiceIgnoresTheMarker) {
  ScopedEnv backend("KVR_PORT_BACKEND", "vk");
  write_marker("vulkan " + std::to_string(dead_pid()) + "\n");
  EXPECT_EQ(4u, choose());
  EXPECT_TRUE(marker_exists());
  ScopedEnv unknown("KVR_PORT_BACKEND", "metal");
  port::settings_record.backend = kApiOpenGLES;
  EXPECT_EQ(6u, choose());
  ScopedEnv null("KVR_PORT_BACKEND", "null");
  EXPECT_EQ(6u, choose()) << "null is no graphics API a run can ask for";
}

// Something other than a file at the marker's path is no marker of ours: opening a FIFO would stall
// the start, and deleting a folder is not this program's business. It is reported and left alone,
// and this start writes no marker through it, whether the marker was consulted or not.
TEST_F(MarkerTest, NotARegularFileIsLeftAloneAndNotWrittenThrough) {
  struct Case {
    const char* what;
    const char* backend;  // KVR_PORT_BACKEND, which skips consulting the marker
    bool fifo;
  };
  const Case cases[] = {{"a FIFO", nullptr, true}, {"a folder", nullptr, false}, {"a FIFO, API from the environment", "vk", true}};
  for (const Case& c : cases) {
    reset_for_test();
    std::filesystem::remove_all(marker);
    ASSERT_EQ(c.fifo ? mkfifo(marker.c_str(), 0600) : mkdir(marker.c_str(), 0700), 0) << c.what;
    ScopedEnv backend("KVR_PORT_BACKEND", c.backend);
    testing::internal::CaptureStderr();
    EXPECT_EQ(4u, choose()) << c.what;
    write_start_marker();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(marker_written()) << c.what;
    if (c.backend == nullptr) {
      EXPECT_NE(printed.find("[port] gfx backend: start marker not used: Could not open \"" + marker + "\""),
                std::string::npos) << printed;
      EXPECT_NE(printed.find(c.fifo ? "it is a FIFO" : "it is a folder"), std::string::npos) << printed;
    }
    EXPECT_EQ(std::filesystem::status(marker).type(),
              c.fifo ? std::filesystem::file_type::fifo : std::filesystem::file_type::directory) << c.what;
    EXPECT_EQ(-1, fallen_back_from()) << c.what;
  }
}

TEST_F(MarkerTest, NullGraphicsNeitherReadsNorSwitches) {
  ScopedEnv null_gfx("KVR_PORT_NULLGFX", "");
  write_marker("vulkan " + std::to_string(dead_pid()) + "\n");
  EXPECT_EQ(4u, choose());
  EXPECT_TRUE(marker_exists());
}

}  // namespace
