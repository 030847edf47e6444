// The layer's configuration record, its identifiers and the process-wide copy every part reads.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace nimbus {

enum class Backend : uint32_t {
  Default = 0,
  D3D11 = 1,
  D3D12 = 2,
  Metal = 3,
  Vulkan = 4,
  OpenGL = 5,
  OpenGLES = 6,
  WebGPU = 7,
  Null = 8,
};

enum class LogLevel : int32_t {
  Debug = 0,
  Info = 1,
  Warning = 2,
  Error = 3,
  Fatal = 4,
};

// Produced by the window's size query: window units, render size, pixel size, display scale.
struct WindowSize {
  uint32_t width;
  uint32_t height;
  uint32_t fbWidth;
  uint32_t fbHeight;
  uint32_t nativeFbWidth;
  uint32_t nativeFbHeight;
  float scale;

  bool operator==(const WindowSize&) const = default;
};

using LogHandler = void (*)(uint32_t level, const char* module, const char* message, uint32_t length);
using InitCallback = void (*)(const WindowSize* size);

// Filled by the program's main and copied whole at initialisation; the caller's texts are copied
// too, so the caller may free them afterwards.
struct InitConfig {
  const char* appName;
  const char* configPath;
  const char* cachePath;
  const char* basePath;
  uint32_t desiredBackend;
  uint32_t msaa;
  uint16_t maxTextureAnisotropy;
  bool vsync;
  bool startFullscreen;
  bool allowJoystickBackgroundEvents;
  bool pauseWhenUnfocused;
  bool dumpTextures;
  bool allowSoftwareAdapter;
  int32_t windowPosX;
  int32_t windowPosY;
  uint32_t windowWidth;
  uint32_t windowHeight;
  const uint8_t* iconRGBA8;
  int32_t iconWidth;
  uint32_t iconHeight;
  LogHandler logHandler;
  int32_t logLevel;
  InitCallback initCallback;
};

struct InitResult {
  uint32_t backend;
  const char* configPath;
  const char* cachePath;
  SDL_Window* window;
  WindowSize windowSize;
};

// The platform list, in the order the back ends are tried. D3D12 and D3D11 do not exist on Linux;
// OpenGL ES may follow Vulkan only once it passes the device's feature checks, so it is not listed.
inline constexpr Backend kPlatformBackends[] = {Backend::Vulkan, Backend::Null};

// The process-wide copy. Written whole by the main thread at initialisation, before the layer's
// threads start; the render worker and the logging threads only read it. The fields that setters
// change while those threads run are read and written only through the accessors below.
InitConfig& config();

// logLevel: the log threshold, read by every thread that logs.
int32_t log_threshold();
void set_log_threshold(int32_t level);
// pauseWhenUnfocused: read where window events are handled.
bool pause_when_unfocused();
void set_pause_when_unfocused(bool pause);

// Copies the caller's record and fills in the defaults: "Nimbus", the per-user preference folder
// for the folders, SDL's base path, one sample, anisotropy 16. The texts of the copy point at
// private copies that live until the process ends.
void set_config(const InitConfig& caller);

// The resolved folder texts (empty before set_config).
const std::string& app_name();
const std::string& config_path();
const std::string& cache_path();
const std::string& base_path();

}  // namespace nimbus
