// The matrix and vertex arrays that the model library's fuzz targets saw bound.
#pragma once

#include <cstdint>

namespace z3dfuzz {

struct BoundArray {
  const void* base = nullptr;
  std::uint32_t size = 0;
  std::uint32_t stride = 0;
};
extern BoundArray gArrays[26];

}  // namespace z3dfuzz
