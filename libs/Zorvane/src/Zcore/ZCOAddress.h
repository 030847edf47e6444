// Pointers as numbers, for the heaps' alignment and range checks.
#pragma once

#include <cstdint>

inline std::uintptr_t ZCOAddressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
// The low 32 bits: the width of the console's addresses in reports and checksums.
inline unsigned int ZCOAddress32(const void* p) { return static_cast<unsigned int>(ZCOAddressOf(p)); }
