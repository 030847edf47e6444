// The two writers that go through the command FIFO (or the GX display list being recorded) rather
// than the current display list: matrix indices of a shape draw and the texture-cache regions.
#include "Z3D/Z3DGDWriters.h"

#include "nimbus/gx/gx.h"
#include "nimbus/gx/stream.h"

namespace {

std::uint8_t* StoreCP(std::uint8_t* d, std::uint32_t reg, std::uint32_t value) {
  d[0] = nimbus::gx::kOpLoadCP;
  d[1] = static_cast<std::uint8_t>(reg);
  nimbus::gx::fifo::store_be32(d + 2, value);
  return d + 6;
}

void PutBP(std::uint32_t reg, std::uint32_t value) {
  GXFifoPutU8(nimbus::gx::kOpLoadBP);
  GXFifoPutU32((reg & 0xFF) << 24 | (value & 0xFFFFFF));
}

std::uint32_t RegionValue(std::uint32_t address, std::uint32_t sizeCode) {
  return address >> 5 | (sizeCode + 3) << 15 | (sizeCode + 3) << 18;
}

}  // namespace

void Z3DWriteMatrixIndices(std::uint32_t posNrm, const std::uint8_t texMatrices[8]) {
  const std::uint32_t a = posNrm | std::uint32_t{texMatrices[0]} << 6 | std::uint32_t{texMatrices[1]} << 12 |
                          std::uint32_t{texMatrices[2]} << 18 | std::uint32_t{texMatrices[3]} << 24;
  const std::uint32_t b = texMatrices[4] | std::uint32_t{texMatrices[5]} << 6 | std::uint32_t{texMatrices[6]} << 12 |
                          std::uint32_t{texMatrices[7]} << 18;
  // Both CP registers and the two-word XF write as one append.
  namespace fifo = nimbus::gx::fifo;
  fifo::append<6 + 6 + 13>([=](std::uint8_t* d) {
    d = StoreCP(StoreCP(d, nimbus::gx::cp::kMatIndexA, a), nimbus::gx::cp::kMatIndexB, b);
    d[0] = nimbus::gx::kOpLoadXF;
    fifo::store_be32(d + 1, 1u << 16 | nimbus::gx::xf::kMatIndexA);
    fifo::store_be32(d + 5, a);
    fifo::store_be32(d + 9, b);
  });
}

void Z3DWriteTexCacheRegions(std::uint32_t map, std::uint32_t evenAddress, std::uint32_t evenSizeCode,
                             std::uint32_t oddAddress, std::uint32_t oddSizeCode) {
  PutBP(Z3DTexImage1Id(map), RegionValue(evenAddress, evenSizeCode));
  if (oddAddress <= 0xFFFFF && oddSizeCode != 3) PutBP(Z3DTexImage2Id(map), RegionValue(oddAddress, oddSizeCode));
}
