// Texel data in a GPU format with all its levels, as image readers and the converter hand it over
// for upload.
#pragma once

#include <cstdint>

#include "nimbus/gfx/raw_buffer.h"

namespace nimbus::gfx {

struct TextureImage {
  uint32_t format = 0;  // WGPUTextureFormat
  uint32_t width = 0;   // of level 0
  uint32_t height = 0;
  uint32_t mipCount = 0;
  RawBuffer data;  // every level, level 0 first, rows packed
  // The levels below the first are not plain reductions of level 0.
  bool custom_mips = false;
};

}  // namespace nimbus::gfx
