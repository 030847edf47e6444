// The layer's log sink: levels, module tags, threshold test before formatting, fatal stops.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "nimbus/config.h"

namespace nimbus {

// One per area of the layer; just the module tag ("nimbus::gpu", ...).
struct Logger {
  const char* tag;
};

// The name printed for a level: "debug" ... "fatal", "unknown" for any other value.
std::string_view level_name(LogLevel level);

// Hands the message to the installed callback, or prints "[level] [module] message" to the
// standard error stream. Adds no line break. Safe from any thread; takes no lock.
void log_write(LogLevel level, const char* module, const char* message, size_t length);

// Whether a message of this level passes the configuration's threshold.
inline bool log_enabled(LogLevel level) {
  return static_cast<int32_t>(level) >= log_threshold();
}

[[noreturn]] void abort_after_fatal();

template <typename... Args>
void log(const Logger& logger, LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
  if (!log_enabled(level)) {
    return;
  }
  const std::string text = fmt::format(format, std::forward<Args>(args)...);
  log_write(level, logger.tag, text.data(), text.size());
}

// Sends at the fatal level (subject to the same threshold) and ends the process.
template <typename... Args>
[[noreturn]] void log_fatal(const Logger& logger, fmt::format_string<Args...> format, Args&&... args) {
  log(logger, LogLevel::Fatal, format, std::forward<Args>(args)...);
  abort_after_fatal();
}

}  // namespace nimbus

template <>
struct fmt::formatter<nimbus::LogLevel> : fmt::formatter<fmt::string_view> {
  template <typename FormatContext>
  auto format(nimbus::LogLevel level, FormatContext& ctx) const {
    const std::string_view name = nimbus::level_name(level);
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(name.data(), name.size()), ctx);
  }
};
