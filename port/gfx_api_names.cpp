// The graphics APIs by setting value: names, the layer's back-end numbers and this machine's list.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nimbus/config.h"
#include "port/gfx_backend.h"

namespace port::gfx {
namespace {

struct Api {
  const char* short_name;
  const char* display_name;
  std::uint32_t layer;
};
// Indexed by the kApi constants, so a row's place must equal its constant: kApis[kApiVulkan] has
// to be the Vulkan row.
constexpr Api kApis[] = {
    {"d3d12", "Direct3D 12", 2},
    {"vulkan", "Vulkan", 4},
    {"d3d11", "Direct3D 11", 1},
    {"opengles", "OpenGL ES", 6},
};
constexpr std::int32_t kApiCount = 4;

// The APIs the PC layer knows for Linux, preferred first. The graphics layer's own list says which
// of them it runs: OpenGL ES joins it only where Dawn's OpenGL ES passes the layer's checks.
constexpr std::int32_t kLinuxApis[] = {kApiVulkan, kApiOpenGLES};

// Room for each entry of kLinuxApis once; a third API there needs a larger array.
struct ApiList {
  std::int32_t apis[2];
  std::size_t count;
};

// The outer loop runs over kLinuxApis, so the result keeps the order of preference whatever order
// the layer lists its back ends in.
ApiList apis_for(std::span<const nimbus::Backend> layer) {
  ApiList list{};
  for (const std::int32_t api : kLinuxApis) {
    for (const nimbus::Backend backend : layer) {
      if (static_cast<std::uint32_t>(backend) == kApis[api].layer) list.apis[list.count++] = api;
    }
  }
  // Never empty: the functions below read apis[0] unchecked, and fallback_api divides by count.
  if (list.count == 0) list.apis[list.count++] = kApiVulkan;
  return list;
}

// Start-up and the game main thread only; tests may replace it.
ApiList& platform_list() {
  // Built on the first call and returned by reference, so that set_layer_backends_for_test can
  // assign over it.
  static ApiList list = apis_for(nimbus::kPlatformBackends);
  return list;
}

// Compares a whole word, ignoring case. The text need not end at length: the start marker passes a
// line whose name is followed by a blank and a process id.
bool is_word(const char* text, std::size_t length, const char* word) {
  std::size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    if (i >= length) return false;
  }
  // Without the length check "d3d12" would match the alias "d3d": i stops at 3 while length is 5.
  return i == length && strncasecmp(text, word, length) == 0;
}

}  // namespace

std::int32_t parse_backend(const char* text, std::size_t length) {
  struct Alias {
    const char* word;
    std::int32_t api;
  };
  static constexpr Alias kAliases[] = {{"d3d12", kApiD3D12}, {"d3d", kApiD3D12}, {"dx12", kApiD3D12},
                                       {"vulkan", kApiVulkan}, {"vk", kApiVulkan}, {"d3d11", kApiD3D11},
                                       {"dx11", kApiD3D11},   {"opengles", kApiOpenGLES},
                                       {"gles", kApiOpenGLES}};
  for (const Alias& alias : kAliases) {
    if (is_word(text, length, alias.word)) return alias.api;
  }
  // Not an API: choose_backend then keeps the saved setting, and consult_marker finds no match
  // with the chosen one.
  return -1;
}

// A value outside the table gets the name of this machine's default, where backend_display_name
// gives "?".
const char* backend_name(std::int32_t api) {
  return api >= 0 && api < kApiCount ? kApis[api].short_name : kApis[platform_list().apis[0]].short_name;
}

const char* backend_display_name(std::int32_t api) {
  return api >= 0 && api < kApiCount ? kApis[api].display_name : "?";
}

std::uint32_t layer_backend(std::int32_t api) {
  return api >= 0 && api < kApiCount ? kApis[api].layer : 0;
}

std::int32_t api_of_layer_backend(std::uint32_t backend) {
  for (std::int32_t api = 0; api < kApiCount; ++api) {
    if (kApis[api].layer == backend) return api;
  }
  return -1;
}

std::vector<std::int32_t> platform_apis_for(std::span<const nimbus::Backend> layer) {
  const ApiList list = apis_for(layer);
  return {list.apis, list.apis + list.count};
}

void set_layer_backends_for_test(std::span<const nimbus::Backend> layer) { platform_list() = apis_for(layer); }

// A setting this machine can't run, such as Direct3D 12 where the list holds only Vulkan and
// OpenGL ES, becomes the first of the list.
std::int32_t platform_api(std::int32_t setting) {
  const ApiList& list = platform_list();
  for (std::size_t i = 0; i < list.count; ++i) {
    if (list.apis[i] == setting) return setting;
  }
  return list.apis[0];
}

std::int32_t fallback_api(std::int32_t failed) {
  const ApiList& list = platform_list();
  for (std::size_t i = 0; i < list.count; ++i) {
    // Wraps round: of two APIs, index 0 gives 1 and index 1 gives (1 + 1) % 2 = 0. With a single
    // one the failed API itself comes back, which consult_marker takes as nothing to switch to.
    if (list.apis[i] == failed) return list.apis[(i + 1) % list.count];
  }
  return list.apis[0];
}

std::string platform_api_list() {
  const ApiList& list = platform_list();
  if (list.count == 1) return std::string(kApis[list.apis[0]].short_name) + " (the only one this build runs)";
  std::string text;
  for (std::size_t i = 0; i < list.count; ++i) {
    // With two entries the text reads "vulkan (default) or opengles"; a comma would appear only
    // from three on.
    if (i > 0) text += i + 1 == list.count ? " or " : ", ";
    text += kApis[list.apis[i]].short_name;
    if (i == 0) text += " (default)";
  }
  return text;
}

std::vector<ApiChoice> menu_api_choices() {
  const ApiList& list = platform_list();
  std::vector<ApiChoice> choices;
  for (std::size_t i = 0; i < list.count; ++i) {
    choices.push_back({list.apis[i], std::string(kApis[list.apis[i]].display_name) + (i == 0 ? " (default)" : "")});
  }
  return choices;
}

std::string status_text_for(std::uint32_t layer, std::int32_t chosen, std::int32_t fallen_from) {
  const std::int32_t in_use = api_of_layer_backend(layer);
  const std::string name = layer == kLayerNull ? "Null (no GPU)" : backend_display_name(in_use);
  // Tested before chosen, since after a fallback chosen already holds the replacement and would
  // hide the reason. Fallen from Vulkan and running on OpenGL ES gives "Running on OpenGL ES
  // (Vulkan did not finish starting last time)". A negative value means there was no fallback.
  if (fallen_from >= 0 && in_use != fallen_from) {
    return "Running on " + name + " (" + backend_display_name(fallen_from) +
           " did not finish starting last time)";
  }
  if (chosen >= 0 && in_use != chosen) {
    return "Running on " + name + " (" + backend_display_name(chosen) + " could not start)";
  }
  return "Running on " + name;
}

}  // namespace port::gfx
