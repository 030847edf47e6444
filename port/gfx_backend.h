// Graphics API choice, the start marker that detects a start that never finished, and the texts
// the settings menu and bug reports show.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nimbus {
struct InitConfig;
enum class Backend : std::uint32_t;
}

namespace port::gfx {

// Values of the `backend` setting. This build runs Vulkan and OpenGL ES (Dawn's, at the
// compatibility feature level); the two Direct3D values are kept so that a settings file from
// another machine reads, and run the platform's first API here. The layer's Null back end is no
// setting value: it draws nothing, so it is never a user's choice nor a fallback.
inline constexpr std::int32_t kApiD3D12 = 0;
inline constexpr std::int32_t kApiVulkan = 1;
inline constexpr std::int32_t kApiD3D11 = 2;
inline constexpr std::int32_t kApiOpenGLES = 3;
// The graphics layer's back-end number of its Null back end (KVR_PORT_NULLGFX).
inline constexpr std::uint32_t kLayerNull = 8;

// "d3d12", "d3d", "dx12" -> 0; "vulkan", "vk" -> 1; "d3d11", "dx11" -> 2; "opengles", "gles" -> 3;
// else -1; without regard to case.
std::int32_t parse_backend(const char* text, std::size_t length);
// Short name for the file; the platform's first API's for unknown values.
const char* backend_name(std::int32_t api);
// "Direct3D 12", "Vulkan", "Direct3D 11", "OpenGL ES"; "?" for unknown values.
const char* backend_display_name(std::int32_t api);
// The graphics layer's back-end number of an API (2, 4, 1, 6); 0 for unknown values.
std::uint32_t layer_backend(std::int32_t api);
// The API (setting value) of a layer back-end number; -1 for numbers without one (Null among them).
std::int32_t api_of_layer_backend(std::uint32_t backend);

// This build's APIs, preferred first: Vulkan, then OpenGL ES where the graphics layer lists its
// OpenGL ES back end (nimbus::kPlatformBackends). For tests: the list for a given layer list.
std::vector<std::int32_t> platform_apis_for(std::span<const nimbus::Backend> layer);
// For tests: this build's list as for the given layer list (nimbus::kPlatformBackends restores it).
void set_layer_backends_for_test(std::span<const nimbus::Backend> layer);
// The API this build runs for a setting value: the setting itself when the build has it, else
// the first API.
std::int32_t platform_api(std::int32_t setting);
// The API a start falls back to after `failed` did not finish starting: the next one of the
// build's list, round to its first; `failed` itself when it is the only one.
std::int32_t fallback_api(std::int32_t failed);
// The settings file's list of this build's APIs: "vulkan (default) or opengles", or
// "vulkan (the only one this build runs)".
std::string platform_api_list();

// The settings menu's Graphics API entries: this build's APIs, preferred first, each with its
// `backend` setting value and its name, the first marked " (default)": "Vulkan (default)",
// "OpenGL ES".
struct ApiChoice {
  std::int32_t value;
  std::string label;
};
std::vector<ApiChoice> menu_api_choices();

// Called by port::settings::load; sets the back-end field of the configuration record and may
// switch the `backend` setting (and save it) after a start that did not finish.
void choose_backend(nimbus::InitConfig& config, const std::string& settings_path);
// Called by port::main just before the graphics layer starts.
void write_start_marker();
// Called by port::main once the graphics layer runs `layer_in_use`: when it fell back to its Null
// back end without KVR_PORT_NULLGFX, one line says that nothing will be drawn and what to do.
void report_backend_in_use(std::uint32_t layer_in_use);
// That line (empty when there is nothing to say) for a layer back end, whether the Null back end
// was asked for and whether the software Vulkan driver was (KVR_PORT_SOFTWARE_GPU=1).
std::string missing_gpu_text(std::uint32_t layer_in_use, bool null_asked, bool software_asked);
// Called by the window hook for every presented frame; the 120th removes the marker.
void count_started_frame();
// Removes the marker now (normal exit, restart).
void remove_start_marker();
// The API in use as the settings menu's list index: the setting value of the layer's back end.
std::int32_t backend_index();
// "Running on ..." with the reason of a fallback, for the settings menu and bug reports.
const char* backend_status_text();

// For tests.
std::int32_t chosen_api();
std::int32_t fallen_back_from();
const std::string& marker_path();
bool marker_written();
void reset_for_test();
// The status text for a given layer back end, chosen API and fallen-back-from API.
std::string status_text_for(std::uint32_t layer, std::int32_t chosen, std::int32_t fallen_from);

}  // namespace port::gfx
