// The ARAM manager: divides ARAM into the audio, graphics and user parts, keeps the graphics part
// as a heap of blocks, executes transfer commands, and loads data to and from ARAM, decoding
// Yay0 and Yaz0 on the way.
#pragma once

#include <cstdint>

#include "Zcontainer/ZSPPtrList.h"
#include "Zcore/ZCOThread.h"
#include "port/console/os/os_sync.h"

class ZCOAramBlockHeap;
struct ZCOAramCommand;

// A message of the manager's command queue, on the system heap; the manager frees it.
struct ZCOAramMessage {
  enum : std::uint32_t { kStartTransfer = 1 };
  std::uint32_t mCommand;
  ZCOAramCommand* mTransfer;
};

// An ARAM block: its used part from mAddress, then mFreeSize free bytes up to the next region.
// Regions tile the graphics part exactly, in ascending order, in one process-wide list.
class ZCOAramRegion {
public:
  ZCOAramRegion(std::uint32_t address, std::uint32_t size, std::uint32_t freeSize, std::uint8_t groupId,
                std::uint8_t tail);
  // Gives the block's space (used and free) to the region before it; the first region turns its
  // used part into free space and leaves the list.
  virtual ~ZCOAramRegion();

  std::uint32_t address() const { return mAddress; }
  std::uint32_t size() const { return mSize; }
  std::uint32_t freeSize() const { return mFreeSize; }

  static ZSPPtrList& regionList();

  ZSPPtrLink mLink;
  std::uint32_t mAddress;
  std::uint32_t mSize;
  std::uint32_t mFreeSize;
  std::uint8_t mGroupId;
  std::uint8_t mTail;  // 1: allocated from the tail
};

// Allocates ARAM blocks in 32-byte units: from the head by best fit, from the tail by first fit
// from the top. Lock rules: alloc, releaseAll and the free-size queries take mMutex; destroying a
// region takes no lock (it runs in the thread that frees the block).
class ZCOAramBlockHeap : public ZCODisposable {
public:
  ZCOAramBlockHeap(std::uint32_t address, std::uint32_t size);
  ~ZCOAramBlockHeap() override;

  // Null when no region has room (or no region record can be allocated).
  ZCOAramRegion* alloc(std::uint32_t size, bool fromTail);
  ZCOAramRegion* allocFromHead(std::uint32_t size);
  ZCOAramRegion* allocFromTail(std::uint32_t size);
  // Back to one empty first region; regions held by callers dangle afterwards.
  void releaseAll();
  std::uint32_t getFreeSize();
  std::uint32_t totalFreeSize();
  std::uint8_t groupId() const { return mGroupId; }

  OSMutexRecord mMutex;
  ZCOHeap* mHoldingHeap;  // holds this record and the region records
  std::uint32_t mStart;
  std::uint32_t mEnd;
  std::uint32_t mSize;
  std::uint8_t mGroupId;

private:
  // The size in whole 32-byte units; false when no region of this heap could hold it.
  bool roundedRequest(std::uint32_t size, std::uint32_t* request) const;
  ZCOAramRegion* newRegion(std::uint32_t address, std::uint32_t size, std::uint32_t freeSize, std::uint8_t tail);
  void createFirstRegion();
  void destroyRegions();
};

// The result of mainRamToAram when the caller named the ARAM address itself.
inline ZCOAramRegion* const kZCOAramAddressGiven = reinterpret_cast<ZCOAramRegion*>(~std::uintptr_t{0});

class ZCOAram : public ZCOThread {
public:
  // Creates the manager once (on the system heap), the ARAM stream, and starts the manager.
  static ZCOAram* startManager(std::uint32_t audioSize, std::int32_t graphicsSize, std::int32_t managerPriority,
                               std::int32_t streamPriority, std::int32_t decompPriority);
  // graphicsSize -1: the rest of ARAM behind the audio part, and no user part.
  ZCOAram(std::uint32_t audioSize, std::int32_t graphicsSize, std::int32_t priority);
  ~ZCOAram() override;
  // The command loop: takes messages, starts their transfers.
  void* run() override;

  static ZCOAram* manager() { return sManager; }
  // The manager's queue of 4 messages; null until a manager exists.
  static OSMessageRing* commandQueue();
  ZCOAramBlockHeap* blockHeap() const { return mBlockHeap; }

  // Parks `size` bytes of main memory in ARAM at `aramAddress`, or without one (0) in a new block
  // from the head of the block heap. With expandSwitch 1, Yay0 and Yaz0 data is decoded first and
  // at most min(maxExpanded, decoded length) bytes go to ARAM; such data must lie in console
  // memory (elsewhere its end is unknown: refused). Returns the new block, kZCOAramAddressGiven,
  // or null when a block, a buffer or the decoding failed.
  static ZCOAramRegion* mainRamToAram(const void* source, std::uint32_t aramAddress, std::uint32_t size,
                                      std::int32_t expandSwitch, std::uint32_t maxExpanded, ZCOHeap* heap,
                                      std::int32_t groupId);
  static ZCOAramRegion* mainRamToAram(const void* source, ZCOAramRegion* block, std::uint32_t size,
                                      std::int32_t expandSwitch, std::uint32_t maxExpanded, ZCOHeap* heap,
                                      std::int32_t groupId);
  // Brings `size` bytes at `aramAddress` into `destination`, or without one into a new block of
  // `heap` (null: the current heap). With expandSwitch 1, Yay0 and Yaz0 data is decoded and at
  // most maxExpanded bytes (0: all) are delivered. `*outSize` receives the bytes delivered (0 on
  // failure). Null when an allocation, a transfer or the decoding failed.
  static void* aramToMainRam(std::uint32_t aramAddress, void* destination, std::uint32_t size,
                             std::int32_t expandSwitch, std::uint32_t maxExpanded, ZCOHeap* heap,
                             std::int32_t groupId, std::uint32_t* outSize);
  // The block form: `offset` into the block, size 0 for the rest of it; null past its end.
  static void* aramToMainRam(ZCOAramRegion* block, void* destination, std::uint32_t size, std::uint32_t offset,
                             std::int32_t expandSwitch, std::uint32_t maxExpanded, ZCOHeap* heap,
                             std::int32_t groupId, std::uint32_t* outSize);
  // Decodes Yaz0 data streaming out of ARAM through a 1 KiB window; compressedSize 0 reads up to
  // the end of ARAM. 0 on success, -1 when the data is refused (the report print says why) or a
  // window cannot be had.
  static std::int32_t decodeSZSFromAram(std::uint32_t aramAddress, void* destination, std::uint32_t compressedSize,
                                        std::uint32_t maxOutput, std::uint32_t skip);

  std::uint32_t mAudioAddress;
  std::uint32_t mAudioSize;
  std::uint32_t mGraphicsAddress;
  std::uint32_t mGraphicsSize;
  std::uint32_t mUserAddress;  // 0 when there is no user part
  std::uint32_t mUserSize;
  ZCOAramBlockHeap* mBlockHeap;
  std::uint32_t mStackSizes[3];  // filled by ARPushBlock

private:
  static ZCOAram* sManager;
};
