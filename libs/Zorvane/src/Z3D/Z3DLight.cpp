// A light's registers written into the current display list.
#include "Z3D/Z3DGDWriters.h"
#include "Z3D/Z3DMatValues.h"
#include "nimbus/gx/stream.h"

// Writes light index & 7 (9 lands on light 1) as four XF commands into 72 bytes reserved up front,
// each a 5-byte header plus 4 bytes per value, so more values need a larger reservation.
void Z3DLightObj::load(std::uint32_t index) const {
  const std::uint32_t base = nimbus::gx::xf::kLights + (index & 7) * 16;
  std::uint8_t* p = Z3DReserveRoom(17 + 29 + 9 + 17);
  p = Z3DPutXFHeader(p, base + 10, 3);
  for (float v : mPosition) p = Z3DPutF32(p, v);
  p = Z3DPutXFHeader(p, base + 4, 6);
  for (float v : mAngleAtten) p = Z3DPutF32(p, v);
  for (float v : mDistAtten) p = Z3DPutF32(p, v);
  p = Z3DPutU32(Z3DPutXFHeader(p, base + 3, 1), nimbus::gx::rgba_word(mColor.r, mColor.g, mColor.b, mColor.a));
  p = Z3DPutXFHeader(p, base + 13, 3);
  for (float v : mDirection) p = Z3DPutF32(p, v);
}
