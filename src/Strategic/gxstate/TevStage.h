// The plain TEV stage the hand-built passes use: colour and alpha a x (1 - c) + b x c + d, no bias,
// scale 1, clamped, into the previous register.
#pragma once

#include <cstdint>

#include "nimbus/gx/gx.h"

// `alphaOp` replaces the alpha's add with another operation (a compare, say).
inline void setPlainTevStage(std::uint32_t stage, const std::uint32_t (&colour)[4], const std::uint32_t (&alpha)[4],
                             std::uint32_t alphaOp = 0) {
  GXSetTevColorInputs(stage, colour[0], colour[1], colour[2], colour[3]);
  GXSetTevColorCombine(stage, 0, 0, 0, true, 0);
  GXSetTevAlphaInputs(stage, alpha[0], alpha[1], alpha[2], alpha[3]);
  GXSetTevAlphaCombine(stage, alphaOp, 0, 0, true, 0);
}
