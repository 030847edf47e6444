// Brings the layer's window and WebGPU device up and down for device tests, one per test program.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "nimbus/config.h"
#include "nimbus/events.h"
#include "nimbus/gpu.h"
#include "nimbus/window.h"

namespace nimbus::test {

struct LayerDevice {
  Backend backend = Backend::Vulkan;
  uint32_t width = 640;
  uint32_t height = 480;
  LogHandler log = nullptr;
  uint32_t logLevel = 1;
  bool vsync = false;
  uint32_t msaa = 1;
};

// The layer's caches (the pipeline and WebGPU blob databases) of one test program, in a folder of
// its own that goes at exit: the user's folder is shared with programs running at the same time,
// and what earlier runs stored there would change what a test sees.
inline const char* private_cache_folder() {
  struct Folder {
    std::string path;
    pid_t owner = ::getpid();
    Folder() {
      const char* base = std::getenv("KVR_PORT_TEST_TMP");
      std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/nimbus-cache-XXXXXX";
      std::error_code ignored;
      std::filesystem::create_directories(std::filesystem::path(pattern).parent_path(), ignored);
      if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      // A forked child (a death test) leaves the folder to the process that made it.
      if (!path.empty() && ::getpid() == owner) std::filesystem::remove_all(path, ignored);
    }
  };
  static Folder folder;
  return folder.path.c_str();
}

// False when the window or the device could not be made; the window part failing is fatal to the
// caller's suite, so it is reported the same way.
inline bool bring_up(const LayerDevice& d) {
  InitConfig config{};
  config.windowWidth = d.width;
  config.windowHeight = d.height;
  config.logHandler = d.log;
  config.logLevel = d.logLevel;
  config.vsync = d.vsync;
  config.msaa = d.msaa;
  // Each bring-up starts from empty caches: one that found the pipelines an earlier bring-up of the
  // same program stored would warm them up while the next test runs.
  static uint32_t bringUps = 0;
  const std::string cache = std::string(private_cache_folder()) + "/" + std::to_string(bringUps++);
  std::error_code ignored;
  std::filesystem::create_directories(cache, ignored);
  config.cachePath = cache.c_str();
  set_config(config);
  if (!window::initialize() || !window::reserve_user_events() || !window::create_window(d.backend)) return false;
  return gpu::initialize(d.backend, false);
}

inline void shut_down() {
  gpu::shutdown();
  window::shutdown();
}

}  // namespace nimbus::test
