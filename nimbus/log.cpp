// Log sink of the layer: callback or standard error, with the level's name.
#include "nimbus/log.h"

#include <cstdio>
#include <cstdlib>

namespace nimbus {

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Fatal: return "fatal";
  }
  return "unknown";
}

void log_write(LogLevel level, const char* module, const char* message, size_t length) {
  if (module == nullptr) {
    // fmt throws on a null C string, so a null tag becomes an empty one; the handler gets the
    // same.
    module = "";
  }
  if (const LogHandler handler = config().logHandler) {
    handler(static_cast<uint32_t>(level), module, message, static_cast<uint32_t>(length));
    return;
  }
  // The level prints through its fmt formatter, which calls level_name; the length bounds the
  // message, so it needs no terminating zero.
  fmt::print(stderr, "[{}] [{}] {}", level, module, std::string_view(message, length));
}

void abort_after_fatal() {
  // std::abort need not flush stdio buffers, so the last message could be lost without this.
  std::fflush(stderr);
  std::abort();
}

}  // namespace nimbus
