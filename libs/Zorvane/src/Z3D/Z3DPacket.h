// Draw packets: the base of every packet and the material packet, which holds the display list its
// material records and the sort key the packet buffer uses.
#pragma once

#include <cstdint>

#include "Z3D/Z3DDisplayList.h"
#include "port/console/gd/gd.h"

class Z3DMaterial;
class Z3DTextureTable;
class Z3DShapePacket;

class Z3DPacket {
public:
  virtual bool isSame(const Z3DPacket*) const { return false; }
  virtual ~Z3DPacket() = default;

  Z3DPacket* mNext = nullptr;  // the next packet of a bucket chain
  Z3DPacket* mFirstChild = nullptr;
  std::uintptr_t mWord = 0;
};

class Z3DCallPacket : public Z3DPacket {
public:
  std::uint32_t mFlags = 0;  // bit 0: the list is frozen, recording leaves it alone
  GDListObject mList = {};
  Z3DDisplayListBuffer* mDisplayListBuffer = nullptr;
};

class Z3DMaterialPacket : public Z3DCallPacket {
public:
  // Equal keys that are not negative: the two materials draw the same way.
  bool isSame(const Z3DPacket* other) const override;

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
};
