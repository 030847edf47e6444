// The factories that choose the kind of each of a material's five blocks. Each returns a new block
// from the current heap, or null when the heap cannot give one.
#pragma once

#include <cstdint>

class Z3DChannelBlock;
class Z3DTexCoordBlock;
class Z3DTevBlock;
class Z3DIndirectBlock;
class Z3DPixelBlock;

// 1: unlit; anything else: lit.
Z3DChannelBlock* Z3DMakeChannelBlock(std::uint32_t kind);
Z3DTexCoordBlock* Z3DMakeTexCoordBlock(std::uint32_t kind);
// The smallest kind that holds the stages: 1 or less, 2, 3-4, 5-16; none above 16.
Z3DTevBlock* Z3DMakeTevBlock(std::int32_t stageCount);
// 0: none; anything else: full.
Z3DIndirectBlock* Z3DMakeIndirectBlock(std::uint32_t kind);
// Kind 1: the draw mode picks a fixed kind (bit 0 opaque, else bit 1 cutout, else bit 2
// translucent); every other case the full kind.
Z3DPixelBlock* Z3DMakePixelBlock(std::uint32_t kind, std::uint32_t drawMode);
