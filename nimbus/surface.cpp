// WebGPU surface from the SDL window (X11, or Wayland where SDL runs on Wayland), its format and
// present-mode choice, and the swap-chain and scene-target resize.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <SDL3/SDL_properties.h>
#include <SDL3/SDL_video.h>

#include "nimbus/events.h"
#include "nimbus/gpu.h"
#include "nimbus/log.h"
#include "nimbus/services.h"
#include "nimbus/vi.h"
#include "nimbus/window.h"

namespace nimbus::gpu {
namespace {

constexpr Logger kSurfaceLog{"nimbus::gpu"};

// Main thread; the render worker only presents into the surface.
// Released by the render worker when a frame gets no image (the window went away) while the main
// thread checks it at frame begin and recreates it once it is gone: the handle itself is atomic.
std::atomic<WGPUSurface> g_surface{nullptr};
struct Capabilities {
  WGPUTextureUsage usages = WGPUTextureUsage_None;
  std::vector<WGPUTextureFormat> formats;
  std::vector<WGPUPresentMode> presentModes;
  bool opaque = false;
};
Capabilities g_caps;
bool g_vsync = true;
WGPUSurfaceConfiguration g_config{};
uint32_t g_requested_width = 0;
uint32_t g_requested_height = 0;
// Written on the main thread at initialisation and shutdown; read by the render worker as it presents.
std::atomic<bool> g_headless{false};

void wait_for_worker() {
  if (const auto wait = services().wait_for_render_worker) {
    wait();
  }
}

WGPUTextureFormat without_srgb(WGPUTextureFormat format) {
  switch (format) {
    case WGPUTextureFormat_RGBA8UnormSrgb: return WGPUTextureFormat_RGBA8Unorm;
    case WGPUTextureFormat_BGRA8UnormSrgb: return WGPUTextureFormat_BGRA8Unorm;
    default: return format;
  }
}

bool offers(std::span<const WGPUPresentMode> modes, WGPUPresentMode mode) {
  for (const WGPUPresentMode m : modes) {
    if (m == mode) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The surface source of the window (X11, or Wayland where SDL runs on Wayland); false when the
// window has no native handles.
struct SurfaceSource {
  WGPUSurfaceSourceXlibWindow xlib{};
  WGPUSurfaceSourceWaylandSurface wayland{};
};
bool native_surface_source(SDL_Window* window, SurfaceSource& source, WGPUChainedStruct*& chain) {
  chain = nullptr;
  if (window == nullptr) {
    return false;
  }
  const SDL_PropertiesID props = SDL_GetWindowProperties(window);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "wayland") == 0) {
    source.wayland.chain.sType = WGPUSType_SurfaceSourceWaylandSurface;
    source.wayland.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WAYLAND_DISPLAY_POINTER, nullptr);
    source.wayland.surface = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WAYLAND_SURFACE_POINTER, nullptr);
    if (source.wayland.display != nullptr && source.wayland.surface != nullptr) {
      chain = &source.wayland.chain;
    }
  } else {
    source.xlib.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
    source.xlib.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    source.xlib.window = static_cast<uint64_t>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
    if (source.xlib.display != nullptr && source.xlib.window != 0) {
      chain = &source.xlib.chain;
    }
  }
  return chain != nullptr;
}

bool window_has_native_handles() {
  SurfaceSource source;
  WGPUChainedStruct* chain = nullptr;
  return native_surface_source(window::get_sdl_window(), source, chain);
}

bool headless() { return g_headless; }
void set_headless(bool headless) { g_headless = headless; }

bool create_surface() {
  SDL_Window* window = window::get_sdl_window();
  if (window == nullptr) {
    log(kSurfaceLog, LogLevel::Error, "Failed to create surface: no window");
    return false;
  }
  release_surface();
  SurfaceSource source;
  WGPUSurfaceDescriptor descriptor{};
  descriptor.label = {"Surface", WGPU_STRLEN};
  native_surface_source(window, source, descriptor.nextInChain);
  // Without native handles (SDL's offscreen or dummy drivers) there is nothing to present into.
  if (instance() != nullptr && descriptor.nextInChain != nullptr) {
    g_surface = wgpuInstanceCreateSurface(instance(), &descriptor);
  }
  if (g_surface == nullptr) {
    log(kSurfaceLog, LogLevel::Error, "Failed to create surface");
    return false;
  }
  return true;
}

void release_surface() {
  if (WGPUSurface released = g_surface.exchange(nullptr); released != nullptr) {
    wgpuSurfaceRelease(released);
  }
}

void release_surface_when_idle() {
  wait_for_worker();
  release_surface();
}

WGPUSurface surface() { return g_surface; }

WGPUTextureFormat choose_surface_format(std::span<const WGPUTextureFormat> formats) {
  for (const WGPUTextureFormat format : formats) {
    const WGPUTextureFormat plain = without_srgb(format);
    if (plain == WGPUTextureFormat_RGBA8Unorm || plain == WGPUTextureFormat_BGRA8Unorm) {
      return plain;
    }
  }
  return formats.empty() ? WGPUTextureFormat_Undefined : formats.front();
}

WGPUPresentMode choose_present_mode(std::span<const WGPUPresentMode> modes, bool vsync, WGPUBackendType backend) {
  if (vsync) {
    return offers(modes, WGPUPresentMode_FifoRelaxed) ? WGPUPresentMode_FifoRelaxed : WGPUPresentMode_Fifo;
  }
  if (offers(modes, WGPUPresentMode_Mailbox) && backend != WGPUBackendType_Metal) {
    return WGPUPresentMode_Mailbox;
  }
  return offers(modes, WGPUPresentMode_Immediate) ? WGPUPresentMode_Immediate : WGPUPresentMode_Fifo;
}

WGPUTextureFormat choose_surface_format() { return choose_surface_format(g_caps.formats); }
WGPUPresentMode choose_present_mode() { return choose_present_mode(g_caps.presentModes, g_vsync, adapter_backend()); }

namespace {

bool read_capabilities() {
  WGPUSurfaceCapabilities caps{};
  const WGPUStatus status = wgpuSurfaceGetCapabilities(g_surface, adapter(), &caps);
  if (status != WGPUStatus_Success) {
    log(kSurfaceLog, LogLevel::Error, "Failed to get surface capabilities: {}", surface_status_name(status));
    return false;
  }
  g_caps.usages = caps.usages;
  g_caps.formats.assign(caps.formats, caps.formats + caps.formatCount);
  g_caps.presentModes.assign(caps.presentModes, caps.presentModes + caps.presentModeCount);
  g_caps.opaque = std::find(caps.alphaModes, caps.alphaModes + caps.alphaModeCount, WGPUCompositeAlphaMode_Opaque) !=
                  caps.alphaModes + caps.alphaModeCount;
  wgpuSurfaceCapabilitiesFreeMembers(caps);
  if (g_caps.formats.empty()) {
    log(kSurfaceLog, LogLevel::Error, "Surface has no formats");
    return false;
  }
  if (g_caps.presentModes.empty()) {
    log(kSurfaceLog, LogLevel::Error, "Surface has no present modes");
    return false;
  }
  return true;
}

}  // namespace

bool configure_initial_surface() {
  if (g_headless) {
    // What a surface would most likely offer; nothing is presented. Without the copy-source usage
    // a present capture is refused: there is no presented picture to read back.
    g_caps.usages = WGPUTextureUsage_RenderAttachment;
    g_caps.formats = {WGPUTextureFormat_BGRA8Unorm};
    g_caps.presentModes = {WGPUPresentMode_Fifo};
  } else if (!read_capabilities()) {
    return false;
  }
  g_vsync = config().vsync;
  const WGPUTextureFormat format = choose_surface_format();
  const WGPUPresentMode mode = choose_present_mode();
  log(kSurfaceLog, LogLevel::Info, "Using surface format {}, present mode {}", texture_format_name(format),
      present_mode_name(mode));
  const WindowSize size = window::query_size();
  g_config = WGPUSurfaceConfiguration{};
  g_config.format = format;
  g_config.usage = WGPUTextureUsage_RenderAttachment;
  if ((g_caps.usages & WGPUTextureUsage_CopySrc) != 0) {
    g_config.usage |= WGPUTextureUsage_CopySrc;
  }
  // A present capture of a smaller size samples the picture down before reading it back.
  if ((g_caps.usages & WGPUTextureUsage_TextureBinding) != 0) {
    g_config.usage |= WGPUTextureUsage_TextureBinding;
  }
  // An opaque window ignores alpha, so a picture that needs no resample is copied in as it is.
  if (g_caps.opaque && (g_caps.usages & WGPUTextureUsage_CopyDst) != 0) {
    g_config.usage |= WGPUTextureUsage_CopyDst;
  }
  g_config.width = size.nativeFbWidth;
  g_config.height = size.nativeFbHeight;
  g_config.alphaMode = g_caps.opaque ? WGPUCompositeAlphaMode_Opaque : WGPUCompositeAlphaMode_Auto;
  g_config.presentMode = mode;
  fill_render_settings(format);
  return true;
}

void release_surface_state() {
  g_headless = false;
  g_caps = Capabilities{};
  g_config = WGPUSurfaceConfiguration{};
  g_requested_width = 0;
  g_requested_height = 0;
}

bool set_vsync(bool vsync) {
  g_vsync = vsync;
  g_config.presentMode = choose_present_mode();
  return window::post_user_event(1);
}

bool vsync() { return g_vsync; }

void resize_swap_chain(uint32_t rw, uint32_t rh, uint32_t sw, uint32_t sh, bool force) {
  if ((g_surface == nullptr && !g_headless) || device() == nullptr || rw == 0 || rh == 0 || sw == 0 || sh == 0) {
    return;
  }
  const vi::Size mode = vi::render_mode_size();
  const vi::Size efb = vi::efb_size();
  g_requested_width = rw;
  g_requested_height = rh;
  if (mode.width != 0 && mode.height != 0) {
    // The scene targets cover the whole EFB; the presented picture is their top-left part.
    rw = static_cast<uint32_t>(std::ceil(static_cast<double>(efb.width) * rw / mode.width - 0.000001));
    rh = static_cast<uint32_t>(std::ceil(static_cast<double>(efb.height) * rh / mode.height - 0.000001));
  }
  // A sliver of a window grows to cover the render mode both ways and keeps its aspect, far past
  // what a texture may be: the targets stop at the device's largest (the picture is resampled to
  // the window anyway), instead of a texture the device refuses, which is fatal.
  WGPULimits limits{};
  if (wgpuDeviceGetLimits(device(), &limits) == WGPUStatus_Success && limits.maxTextureDimension2D != 0) {
    rw = std::min(rw, limits.maxTextureDimension2D);
    rh = std::min(rh, limits.maxTextureDimension2D);
  }
  const bool changed = g_config.width != sw || g_config.height != sh || scene_color().size.width != rw ||
                       scene_color().size.height != rh;
  if (!force && !changed) {
    return;
  }
  if (changed) {
    const LayerServices& svc = services();
    if (svc.clear_texture_caches != nullptr) {
      svc.clear_texture_caches();
    }
    if (svc.clear_offscreen_targets != nullptr) {
      svc.clear_offscreen_targets();
    }
  }
  g_config.width = sw;
  g_config.height = sh;
  g_config.device = device();
  if (const WGPUSurface current = g_surface; current != nullptr) {
    wgpuSurfaceConfigure(current, &g_config);
  }
  recreate_scene_targets(rw, rh);
}

void resize_swap_chain_when_idle(uint32_t rw, uint32_t rh, uint32_t sw, uint32_t sh, bool force) {
  wait_for_worker();
  resize_swap_chain(rw, rh, sw, sh, force);
}

bool reconfigure_surface(bool recreate) {
  wait_for_worker();
  if (instance() == nullptr || device() == nullptr) {
    return false;
  }
  if (!window::is_presentable()) {
    release_surface();
    return false;
  }
  if (!g_headless && (g_surface == nullptr || recreate) && !create_surface()) {
    return false;
  }
  uint32_t rw = g_config.width;
  uint32_t rh = g_config.height;
  uint32_t sw = g_config.width;
  uint32_t sh = g_config.height;
  if (window::get_sdl_window() != nullptr) {
    const WindowSize size = window::query_size();
    rw = size.fbWidth;
    rh = size.fbHeight;
    sw = size.nativeFbWidth;
    sh = size.nativeFbHeight;
  }
  if (rw != 0 && rh != 0) {
    resize_swap_chain(rw, rh, sw, sh, true);
  }
  return true;
}

uint32_t render_width() { return g_requested_width != 0 ? g_requested_width : copy_source().size.width; }
uint32_t render_height() { return g_requested_height != 0 ? g_requested_height : copy_source().size.height; }
const WGPUSurfaceConfiguration& surface_configuration() { return g_config; }

}  // namespace nimbus::gpu
