// The collision-file fuzzer's answers from the file loader: no mounted files (the report print is
// os_fuzz_tree_stubs.cpp's where the console OS is not linked).
#include <cstdint>

#include "Zcore/ZCOFileLoader.h"

void* ZCOFileLoader::getResourceByPath(const char*) { return nullptr; }
std::uint32_t ZCOFileLoader::getResourceSize(const void*, ZCOArchive*) { return 0xFFFFFFFF; }
