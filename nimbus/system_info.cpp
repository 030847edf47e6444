// System information from /proc, uname and the Vulkan loader's list of physical devices.
#include "nimbus/system_info.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include <dlfcn.h>
#include <sys/utsname.h>
#include <vulkan/vulkan_core.h>

#include "nimbus/config.h"
#include "nimbus/log.h"

namespace nimbus::system_info {
namespace {

constexpr Logger kSystemInfoLog{"nimbus::system_info"};

std::optional<std::string> read_text(const char* path) {
  // Null means the file could not be opened; an empty file gives an empty string. The stream is
  // read to its end instead of being sized first, because /proc files commonly report a size of
  // zero.
  std::ifstream file(path);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Calls fn(key, value) for each "key : value" line.
template <typename Fn>
void for_each_field(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack a newline. Without the npos case, end + 1 would wrap to 0, substr
    // would return the same text again and the loop would not end.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The split is at the first colon, so a value may hold more colons. Lines without one, such as
    // the blank lines between processors, are skipped.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      fn(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
  }
}

}  // namespace

std::string parse_cpu_model(std::string_view cpuinfo) {
  std::string name;
  for_each_field(cpuinfo, [&](std::string_view key, std::string_view value) {
    if (key == "model name") {
      // The field is repeated for each logical processor, so every match overwrites the one
      // before. The name is copied because the value is a view into cpuinfo.
      name.assign(value);
    }
  });
  return name;
}

std::optional<uint64_t> parse_mem_total(std::string_view meminfo) {
  std::optional<uint64_t> bytes;
  for_each_field(meminfo, [&](std::string_view key, std::string_view value) {
    // The first line that parses wins; a malformed one leaves bytes empty, so a later line can
    // still supply it.
    if (key != "MemTotal" || bytes) {
      return;
    }
    uint64_t kib = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), kib);
    // The digits must be followed by the unit kB alone, and the limit keeps the multiplication
    // from overflowing. "16384 kB" gives 16384 * 1024 = 16777216 bytes.
    if (error == std::errc() && trim(std::string_view(end, value.data() + value.size() - end)) == "kB" &&
        kib <= UINT64_MAX / 1024) {
      bytes = kib * 1024;
    }
  });
  return bytes;
}

std::string cpu_model() {
  const std::optional<std::string> text = read_text("/proc/cpuinfo");
  if (!text) {
    nimbus::log(kSystemInfoLog, LogLevel::Error, "Failed to read /proc/cpuinfo");
    return "Unknown";
  }
  // A readable text without a "model name" field gives an empty string here, not "Unknown".
  return parse_cpu_model(*text);
}

std::string os_version() {
  utsname names{};
  if (::uname(&names) != 0) {
    nimbus::log(kSystemInfoLog, LogLevel::Error, "uname failed");
    return "Unknown";
  }
  return fmt::format("{} {} {}", names.sysname, names.release, names.version);
}

void log_gpus() {
  // The loader is opened at run time: the program does not need Vulkan to start (Null back end).
  void* loader = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (loader == nullptr) {
    nimbus::log(kSystemInfoLog, LogLevel::Error, "Unable to load the Vulkan loader libvulkan.so.1");
    return;
  }
  const auto get_proc = reinterpret_cast<PFN_vkGetInstanceProcAddr>(::dlsym(loader, "vkGetInstanceProcAddr"));
  // vkCreateInstance is looked up with a null instance because none exists yet. A missing
  // vkGetInstanceProcAddr leaves this null too, so both cases end in the error below.
  const auto create_instance =
      get_proc ? reinterpret_cast<PFN_vkCreateInstance>(get_proc(nullptr, "vkCreateInstance")) : nullptr;
  VkInstance instance = VK_NULL_HANDLE;
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  if (create_instance == nullptr || create_instance(&info, nullptr, &instance) != VK_SUCCESS) {
    nimbus::log(kSystemInfoLog, LogLevel::Error, "Unable to create a Vulkan instance");
    ::dlclose(loader);
    return;
  }
  // get_proc cannot be null here: create_instance was obtained through it. These lookups need the
  // live instance.
  const auto enumerate =
      reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(get_proc(instance, "vkEnumeratePhysicalDevices"));
  const auto properties =
      reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(get_proc(instance, "vkGetPhysicalDeviceProperties"));
  const auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(get_proc(instance, "vkDestroyInstance"));
  uint32_t count = 0;
  // The first call only fetches the count that sizes the vector; the second fills it.
  if (enumerate != nullptr && properties != nullptr && enumerate(instance, &count, nullptr) == VK_SUCCESS) {
    std::vector<VkPhysicalDevice> devices(count);
    // VK_INCOMPLETE is positive and passes: the list may have grown between the two calls. Errors
    // are negative. The second call also updates count to the number written, so the resize drops
    // unfilled slots.
    if (enumerate(instance, &count, devices.data()) >= VK_SUCCESS) {
      devices.resize(count);
      for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties props{};
        properties(device, &props);
        const std::string_view name(props.deviceName, strnlen(props.deviceName, sizeof(props.deviceName)));
        nimbus::log(kSystemInfoLog, LogLevel::Info, "Detected GPU: {}", name);
      }
    }
  }
  // The instance goes before the library is closed, since destroy points into code that dlclose
  // may unmap.
  if (destroy != nullptr) {
    destroy(instance, nullptr);
  }
  ::dlclose(loader);
}

void log() {
  const std::string cpu = cpu_model();
  nimbus::log(kSystemInfoLog, LogLevel::Info, "CPU model: {}", cpu);
  const std::optional<std::string> meminfo = read_text("/proc/meminfo");
  // An unreadable file and a missing or malformed field both end in the one error message below.
  const std::optional<uint64_t> memory = meminfo ? parse_mem_total(*meminfo) : std::nullopt;
  if (memory) {
    // Whole MiB, rounded down: 2047 kB is 2096128 bytes and prints as 1.
    nimbus::log(kSystemInfoLog, LogLevel::Info, "Memory: {} MiB", *memory / 1048576);
  } else {
    nimbus::log(kSystemInfoLog, LogLevel::Error, "Failed to read MemTotal from /proc/meminfo");
  }
  utsname names{};
  nimbus::log(kSystemInfoLog, LogLevel::Info, "Architecture: {}", ::uname(&names) == 0 ? names.machine : "Unknown");
  const std::string os = os_version();
  nimbus::log(kSystemInfoLog, LogLevel::Info, "OS: {}", os);
  // A run that asked for the Null back end uses no GPU: probing Vulkan would only report errors
  // about drivers it does not want.
  if (static_cast<Backend>(config().desiredBackend) != Backend::Null) {
    log_gpus();
  }
}

}  // namespace nimbus::system_info
