#include "port/efb_peek.h"

#include "nimbus/gx_gpu/depth_peek.h"

namespace port::efb {

bool peek_z(std::uint16_t x, std::uint16_t y, std::uint32_t* depth) {
  // The request only marks a readback wanted; the graphics layer limits how often one is made.
  nimbus::gfx::depth_peek::request();
  std::uint32_t z = 0;
  if (!nimbus::gfx::depth_peek::read_z(x, y, z)) return false;
  if (depth != nullptr) *depth = z;
  return true;
}

}  // namespace port::efb
