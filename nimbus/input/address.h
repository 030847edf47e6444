// Console physical addresses (offsets into main memory) and host pointers into the mapped console
// memory; for the engine's heap set-up and the display-list writer. Valid once the console OS has
// mapped its memory and told this layer where (set_main_memory_base).
#pragma once

#include <cstdint>

// Called by the console OS layer once its main memory is mapped; before that the base is 0.
void set_main_memory_base(std::uint64_t base);

void* physical_to_host(std::uint32_t physical);
void* physical_to_host(std::int32_t physical);
// The low 32 bits of the pointer minus those of the main memory base, modulo 2^32.
std::uint32_t host_to_physical(std::uint32_t hostLow);
std::uint32_t host_to_physical(std::int32_t hostLow);
