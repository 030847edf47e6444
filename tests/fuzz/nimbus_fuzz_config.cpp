// The graphics layer's configuration for fuzz targets built without SDL: nothing is logged, so the
// fuzzer spends its time in the code under test.
#include <cstdint>

#include "nimbus/config.h"

namespace nimbus {

InitConfig& config() {
  static InitConfig c = [] {
    InitConfig init{};
    init.logLevel = 5;
    return init;
  }();
  return c;
}

int32_t log_threshold() { return config().logLevel; }

}  // namespace nimbus
