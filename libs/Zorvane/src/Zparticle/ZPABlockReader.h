// Big-endian fields of the copied "BEM1" and "FLD1" blocks, read through the engine's memory
// stream. The loader has checked each block's size, so reads stay inside it.
#pragma once

#include <cstdint>
#include <cstring>

#include "Zparticle/ZPAMath.h"
#include "Zparticle/ZPAResource.h"
#include "Zstream/ZSPStream.h"

namespace zpa_detail {

class BlockReader {
public:
  BlockReader(const ZPADataBlock& block, std::int32_t start) : mStream(block.mData, static_cast<std::int32_t>(block.mSize)) {
    mStream.skip(start);
  }
  std::uint8_t u8() {
    std::uint8_t b = 0;
    mStream.read(&b, 1);
    return b;
  }
  std::uint16_t u16() {
    std::uint8_t b[2] = {};
    mStream.read(b, 2);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
  }
  std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() {
    std::uint8_t b[4] = {};
    mStream.read(b, 4);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
  }
  float f32() {
    const std::uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  float fx() { return ZPAFixedToFloat(s16()); }
  Vec vec3() {
    const float x = f32(), y = f32(), z = f32();
    return {x, y, z};
  }
  void skip(std::int32_t n) { mStream.skip(n); }

private:
  ZSPMemoryInputStream mStream;
};

}  // namespace zpa_detail
