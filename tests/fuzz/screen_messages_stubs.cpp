// The message fuzz targets' answers from the file loader: no mounted volume (nothing is found by
// path, no resource has a known size). The report print is os_fuzz_tree_stubs.cpp's where the console
// OS is not linked.
#include <cstdint>

#include "Zcore/ZCOFileLoader.h"

void* ZCOFileLoader::getResourceByPath(const char*) { return nullptr; }
std::uint32_t ZCOFileLoader::getResourceSize(const void*, ZCOArchive*) { return 0xFFFFFFFFu; }
