// The title screen's fuzz targets' input: a big-endian u32 layout size, the layout, then the
// message file, which the file loader's look-ups answer with (its size bounds the message reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/z2d_fuzz_env.h"

namespace titlefuzz {

inline bool splitInput(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& layout,
                       const void*& messages) {
  if (size < 4 || size > (1u << 18)) return false;
  const std::size_t n = std::size_t(data[0]) << 24 | std::size_t(data[1]) << 16 | std::size_t(data[2]) << 8 | data[3];
  if (n == 0 || n > size - 4) return false;
  layout.assign(data + 4, data + 4 + n);
  auto& resources = z2dfuzz::resources();
  resources.clear();
  resources.push_back({"loadmessage.bmg", std::vector<std::uint8_t>(data + 4 + n, data + size)});
  messages = resources.back().bytes.empty() ? nullptr : resources.back().bytes.data();
  return true;
}

}  // namespace titlefuzz
