// The machine description written once at start-up under "nimbus::system_info".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbus::system_info {

// Writes, each at info level: "CPU model: {}", "Memory: {} MiB", "Architecture: {}", "OS: {}" and
// one "Detected GPU: {}" per Vulkan physical device, unless the configuration asks for the Null
// back end. The queries run even when the threshold hides the lines, so their error messages can
// still appear.
void log();

// Processor name from /proc/cpuinfo ("Unknown" when it cannot be read).
std::string cpu_model();
// Kernel name, release and build from uname ("Unknown" when uname fails).
std::string os_version();
void log_gpus();

// The last "model name" of a /proc/cpuinfo text; empty when there is none.
std::string parse_cpu_model(std::string_view cpuinfo);
// Total memory in bytes from the "MemTotal:" line (kB) of a /proc/meminfo text.
std::optional<uint64_t> parse_mem_total(std::string_view meminfo);

}  // namespace nimbus::system_info
