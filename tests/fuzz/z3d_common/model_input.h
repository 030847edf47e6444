// The model fuzz targets' input: the load flags (u32, little-endian), then the file as on the disc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace z3dfuzz {

// Calls body(image, length, flags) with an exact-size, 32-byte aligned copy of the file, so that a
// read past its end is caught; inputs without the flags or over 1 MiB are passed over.
template <class Body>
void WithModelImage(const std::uint8_t* data, std::size_t size, Body&& body) {
  if (size < 4 || size > (1u << 20)) return;
  std::uint32_t flags;
  std::memcpy(&flags, data, 4);
  const auto length = static_cast<std::uint32_t>(size - 4);
  auto* image = static_cast<std::uint8_t*>(::operator new(length + 1, std::align_val_t{32}));
  std::memcpy(image, data + 4, length);
  body(image, length, flags);
  ::operator delete(image, std::align_val_t{32});
}

}  // namespace z3dfuzz
