// The record of one GX draw in a pass (written by the draw path on the FIFO processor, read by the
// GX draw encoder on the render worker) and the immediate block it carries.
#pragma once

#include <cstdint>

namespace nimbus::gx {

// The first 16 bytes reach the shader as immediate data; arrayStarts keeps the twelve array
// offsets that array_base points at in the storage buffer.
struct DrawImmediates {
  uint32_t vtxStart = 0;
  uint32_t currentPnmtx = 0;
  uint32_t fogRangeBase = 0;  // in 32-bit words
  uint32_t arrayBase = 0;     // in 32-bit words; 0 when the draw reads no array
  uint32_t arrayStarts[12] = {};  // POS, NRM, CLR0, CLR1, TEX0-7: byte offsets, 0 when direct
};
static_assert(sizeof(DrawImmediates) == 64);

struct GXDrawCommand {
  uint64_t pipeline = 0;
  uint64_t bindGroup = 0;  // 0: the draw samples no texture
  uint32_t vertexOffset = 0, vertexSize = 0;
  uint32_t indexOffset = 0, indexSize = 0;
  uint32_t uniformOffset = 0, uniformSize = 0;
  DrawImmediates immediates;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  uint32_t instanceCount = 1;
  int32_t dstAlpha = -1;  // -1: the blend constant is left alone
};
static_assert(sizeof(GXDrawCommand) == 120);

}  // namespace nimbus::gx
