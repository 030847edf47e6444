// Byte counts rounded up to the 32-byte unit of disc reads, ARAM transfers and heap buffers.
#pragma once

#include <cstdint>

// In 64 bits: a count from outside data within 31 bytes of 4 GiB must not wrap to a small one.
constexpr std::uint64_t ZCORoundUp32(std::uint64_t count) { return (count + 31) & ~std::uint64_t{31}; }

// The rounded count when it still fits 32 bits; false for a count that only a 4 GiB buffer
// could hold, which callers refuse like a failed allocation.
constexpr bool ZCORoundUp32Fits(std::uint32_t count, std::uint32_t* rounded) {
  const std::uint64_t wide = ZCORoundUp32(std::uint64_t{count});
  if (wide > UINT32_MAX) return false;
  *rounded = static_cast<std::uint32_t>(wide);
  return true;
}
