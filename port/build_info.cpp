// Compiled once per program: KVR_REGION selects the build region.
#include "port/build_info.h"

#ifndef KVR_REGION
#error "build_info.cpp is compiled per program with KVR_REGION set"
#endif

namespace port {

Region build_region() { return static_cast<Region>(KVR_REGION); }

const char* build_region_name() {
  switch (build_region()) {
    case Region::Japan: return "JP";
    case Region::Europe: return "EU";
    case Region::US: return "US";
  }
  return "?";
}

const char* program_name() { return KVR_PROGRAM_NAME; }
const char* program_version() { return KVR_VERSION; }

}  // namespace port
