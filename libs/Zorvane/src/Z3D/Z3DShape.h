// A shape of a model as far as its material touches it: the texture-matrix index of each texture
// coordinate, which the material rewrites from its generators. The shape draw builds on it.
#pragma once

#include <cstdint>

class Z3DShape {
public:
  // Preset to 60, the identity texture matrix.
  std::uint8_t mTexMtxIds[8] = {60, 60, 60, 60, 60, 60, 60, 60};
};
