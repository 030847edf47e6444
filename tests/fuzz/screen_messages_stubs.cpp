// The message fuzz targets' answers from the layers below: no mounted volume (nothing is found by
// path, no resource has a known size) and a report print that stays silent.
#include <cstdint>

#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

void* ZCOFileLoader::getResourceByPath(const char*) { return nullptr; }
std::uint32_t ZCOFileLoader::getResourceSize(const void*, ZCOArchive*) { return 0xFFFFFFFFu; }
int OSPrintReport(const char*, ...) { return 0; }
