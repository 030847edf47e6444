// What the movie file readers call outside their units: no volume holds a resource (the report
// print is os_fuzz_tree_stubs.cpp's where the console OS is not linked), and the rumble type names
// are looked up in a short list of real ones.
#include <cstdint>
#include <cstring>

#include "Strategic/Rumble.h"
#include "Zcore/ZCOFileLoader.h"

void* ZCOFileLoader::getResourceByPath(const char*) { return nullptr; }
std::uint32_t ZCOFileLoader::getResourceSize(const void*, ZCOArchive*) { return 0xFFFFFFFFu; }

std::int32_t getRumbleTypeFromName(const char* name) {
  static const char* const kNames[] = {"RUVIO_HIPDROP", "RUVIO_DAMAGE", "RUVIO_LANDING", "RUVIO_0_1SEC_FULL"};
  for (std::int32_t t = 0; t < 4; ++t) {
    if (std::strcmp(kNames[t], name) == 0) return t;
  }
  return -1;
}
