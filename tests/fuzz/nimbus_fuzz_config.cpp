// The graphics layer's configuration for fuzz targets built without SDL (the fuzz tree compiles
// no library of its own): a record nobody fills, and its log threshold.
#include <cstdint>

#include "nimbus/config.h"

namespace nimbus {

InitConfig& config() {
  static InitConfig c{};
  return c;
}

int32_t log_threshold() { return config().logLevel; }
void set_log_threshold(int32_t level) { config().logLevel = level; }

}  // namespace nimbus
