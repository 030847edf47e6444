// Draw packets: the base of every packet, the material packet, which holds the display list its
// material records, the sort key the packet buffer uses and a chain of shape packets, and the
// shape packet, which draws one shape of an instance with the instance's arrays and matrices.
#pragma once

#include <cstdint>

#include "Z3D/Z3DDisplayList.h"
#include "Z3D/Z3DTransform.h"
#include "port/console/gd/gd.h"

class Z3DMaterial;
class Z3DMaterialAnimator;
class Z3DShape;
class Z3DTextureTable;
class Z3DShapePacket;
struct Z3DPacketBuffer;

class Z3DPacket {
public:
  virtual bool isSame(const Z3DPacket*) const { return false; }
  // Enters the packet into a buffer; true when it was linked in.
  virtual bool entry(Z3DPacketBuffer*) { return true; }
  virtual void draw() {}
  virtual ~Z3DPacket() = default;

  // Draws the child list in list order.
  void drawChildren();

  Z3DPacket* mNext = nullptr;  // the next packet of a bucket chain
  Z3DPacket* mFirstChild = nullptr;
  std::uintptr_t mWord = 0;
  // The frame of a packet buffer the packet was last linked into (Z3DPacketBuffer::mFrame).
  std::uint32_t mEnteredFrame = 0;
};

class Z3DCallPacket : public Z3DPacket {
public:
  void draw() override;

  std::uint32_t mFlags = 0;  // bit 0: the list is frozen, recording leaves it alone
  GDListObject mList = {};
  Z3DDisplayListBuffer* mDisplayListBuffer = nullptr;
};

class Z3DMaterialPacket : public Z3DCallPacket {
public:
  // Equal keys that are not negative: the two materials draw the same way.
  bool isSame(const Z3DPacket* other) const override;
  // By the buffer's sort mode.
  bool entry(Z3DPacketBuffer* buffer) override;
  // Loads the material once and draws the visible shapes of the chain; nothing when none is.
  void draw() override;

  // Puts the shape packet at the head of the chain.
  void addShapePacket(Z3DShapePacket* packet);
  bool allShapesHidden() const;

  // Switches to the other buffer and makes it the current display list, with the emulated
  // interrupts blocked until endDL.
  void beginDL();
  // Pads to 32 bytes, restores the interrupts, stores and returns the recorded size and closes
  // the list.
  std::uint32_t endDL();

  Z3DShapePacket* mFirstShape = nullptr;
  Z3DMaterial* mMaterial = nullptr;
  std::int64_t mSortKey = -1;  // negative: none
  const Z3DTextureTable* mTextureSet = nullptr;
  std::uint64_t mSecondaryKey = 0;
  Z3DMaterialAnimator* mAnimator = nullptr;
};

class Z3DShapePacket : public Z3DPacket {
public:
  using DrawCallback = void (*)(Z3DShapePacket* packet, std::int32_t timing);

  // Nothing without a shape or when hidden; otherwise the callback around the shape's draw with
  // this packet's arrays and matrices.
  void draw() override;

  DrawCallback mCallback = nullptr;
  Z3DShape* mShape = nullptr;
  Mtx** mPosMatrices = nullptr;
  Mtx33** mNrmMatrices = nullptr;
  const std::uint32_t* mCurrentBuffer;
  void* mPositions = nullptr;
  void* mNormals = nullptr;
  void* mColors = nullptr;
  std::uint8_t mVisible = 1;

  Z3DShapePacket();
};
