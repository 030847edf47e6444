// The collision-file fuzzer's answers from the layers below: no mounted files, a silent report.
#include <cstdint>

#include "Zcore/ZCOFileLoader.h"
#include "port/console/os/os.h"

void* ZCOFileLoader::getResourceByPath(const char*) { return nullptr; }
std::uint32_t ZCOFileLoader::getResourceSize(const void*, ZCOArchive*) { return 0xFFFFFFFF; }
int OSPrintReport(const char*, ...) { return 0; }
