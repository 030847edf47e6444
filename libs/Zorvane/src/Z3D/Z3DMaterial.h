// A material: five blocks (colour channels, texture coordinates, TEV, indirect, pixel) that record
// its GX state into the display list of its material packet once, so that a draw costs one list
// call; a change key that lets equal materials draw back to back; its source record and animator.
#pragma once

#include <cstdint>

#include "port/console/mtx/mtx.h"

class Z3DChannelBlock;
class Z3DTexCoordBlock;
class Z3DTevBlock;
class Z3DIndirectBlock;
class Z3DPixelBlock;
class Z3DDisplayListBuffer;
class Z3DShape;
class Z3DMaterialAnimator;

// Change key bits: 0-61 the identity of the shared record, 63 changed, 62 with 63 made from nothing.
inline constexpr std::uint64_t kZ3DKeyChanged = 1ull << 63;
inline constexpr std::uint64_t kZ3DKeyFromNothing = 3ull << 62;

class Z3DMaterial {
public:
  Z3DMaterial() = default;

  void setShape(Z3DShape* shape) { mShape = shape; }
  // The command sizes of the five blocks plus 640 bytes for the generation mode and padding.
  std::uint32_t displayListSize() const;
  // Made on first use (both buffers of `size` bytes); null when the heap cannot give it.
  Z3DDisplayListBuffer* makeDisplayListBuffer(std::uint32_t size);
  // Records the blocks into the current material packet's next buffer; a frozen packet (flag bit
  // 0) is left alone.
  void recordDisplayList();
  void recordDisplayListForJoint() { recordDisplayList(); }
  // The draw-time load: publishes the draw mode, calls the packet's list, publishes the NBT scale.
  void apply() const;
  void calcTexMatrices(const Mtx model);
  // The matrix byte of generator i into texture-matrix index i of the shape.
  void updateShapeTexMtxIds();
  void copyFrom(const Z3DMaterial& other);
  void markChanged();
  void copyFromSource();

  Z3DMaterial* mNext = nullptr;
  Z3DShape* mShape = nullptr;
  std::uint32_t mDrawMode = 1;  // 1 opaque, 2 cutout, 4 translucent
  std::uint16_t mIndex = 0xFFFF;
  std::uint32_t mAuxWord = 0;
  std::uint64_t mChangeKey = 0;
  std::uint32_t mUserFlags = 0;
  Z3DChannelBlock* mChannelBlock = nullptr;
  Z3DTexCoordBlock* mTexCoordBlock = nullptr;
  Z3DTevBlock* mTevBlock = nullptr;
  Z3DIndirectBlock* mIndirectBlock = nullptr;
  Z3DPixelBlock* mPixelBlock = nullptr;
  Z3DMaterial* mSource = nullptr;
  Z3DMaterialAnimator* mAnimator = nullptr;
  Z3DDisplayListBuffer* mDisplayListBuffer = nullptr;
};

// Frees a material's blocks, their texture matrices and fog, and its display-list buffer (in the
// game they die with their heap; tools and tests release them with this). Lights stay their
// owners'.
void Z3DReleaseMaterialParts(Z3DMaterial& material);
