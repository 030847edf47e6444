// Block factories.
#include "Z3D/Z3DBlockFactory.h"

#include <new>

#include "Z3D/Z3DChannelBlock.h"
#include "Z3D/Z3DIndirectBlock.h"
#include "Z3D/Z3DPixelBlock.h"
#include "Z3D/Z3DTevBlock.h"
#include "Z3D/Z3DTexCoordBlock.h"

// Maps a material's kind numbers, stage count and draw mode to concrete block classes, allocating
// without exceptions so that a full heap shows up as null.
Z3DChannelBlock* Z3DMakeChannelBlock(std::uint32_t kind) {
  if (kind == 1) return new (std::nothrow) Z3DChannelBlockUnlit();
  return new (std::nothrow) Z3DChannelBlockLit();
}

// The kind is ignored, as there is a single class.
Z3DTexCoordBlock* Z3DMakeTexCoordBlock(std::uint32_t) { return new (std::nothrow) Z3DTexCoordBlockStd(); }

Z3DTevBlock* Z3DMakeTevBlock(std::int32_t stageCount) {
  if (stageCount <= 1) return new (std::nothrow) Z3DTevBlockS1();
  if (stageCount == 2) return new (std::nothrow) Z3DTevBlockS2();
  if (stageCount <= 4) return new (std::nothrow) Z3DTevBlockS4();
  if (stageCount <= 16) return new (std::nothrow) Z3DTevBlockS16();
  // Callers cannot tell this null from a failed allocation.
  return nullptr;
}

Z3DIndirectBlock* Z3DMakeIndirectBlock(std::uint32_t kind) {
  if (kind == 0) return new (std::nothrow) Z3DIndirectBlockNone();
  return new (std::nothrow) Z3DIndirectBlockFull();
}

Z3DPixelBlock* Z3DMakePixelBlock(std::uint32_t kind, std::uint32_t drawMode) {
  if (kind == 1) {
    // The lowest set bit wins, so draw mode 3 gives the opaque block.
    if ((drawMode & 1) != 0) return new (std::nothrow) Z3DPixelBlockOpaque();
    if ((drawMode & 2) != 0) return new (std::nothrow) Z3DPixelBlockCutout();
    if ((drawMode & 4) != 0) return new (std::nothrow) Z3DPixelBlockTranslucent();
  }
  // Also reached by kind 1 when none of the three low bits is set.
  return new (std::nothrow) Z3DPixelBlockFull();
}
