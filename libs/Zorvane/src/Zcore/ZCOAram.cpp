// The ARAM manager thread, its block heap and regions, and the loads to and from ARAM.
#include "Zcore/ZCOAram.h"

#include <new>

#include "Zcore/ZCOAddress.h"
#include "Zcore/ZCOAramPiece.h"
#include "Zcore/ZCOAramStream.h"
#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCODecompStream.h"
#include "Zcore/ZCOExpHeap.h"
#include "Zcore/ZCORound.h"
#include "port/console/aram/ar.h"
#include "port/console/os/os.h"
#include "port/disc/endian.h"

// Splits ARAM into up to three parts and hands out the graphics part as blocks, whose records sit
// in one shared list in address order. The manager's constructor lays out the parts and sets up
// the block heap and the command queue; its thread then turns queued messages into transfers. The
// static load functions run in the calling thread: they work out format and lengths, obtain a
// block or buffer, decode if asked and move the bytes through ZCOAramPiece::orderSync. Manager
// pointer, region list and queue are process-wide, so startManager must come before a load that
// needs a new block.
ZCOAram* ZCOAram::sManager = nullptr;

namespace {

constexpr const char* kAramUnit = "libs/Zorvane/src/Zcore/ZCOAram";
constexpr std::uint32_t kStackSize = 0x4000;
constexpr std::int32_t kMessageCount = 16;
constexpr std::int32_t kCommandSlots = 4;

// Cleared at exit by its destructor.
ZSPPtrList sRegionList;
OSMessageRing sCommandQueue;
OSMessage sCommandSlots[kCommandSlots];
// commandQueue() hands out the ring only while this is true, so a caller gets null rather than a
// ring that has not been set up.
bool sCommandQueueReady = false;

// Callers pass fixed numbers instead of __LINE__, so the reported line does not follow the
// position of the call.
[[noreturn]] void stopMisaligned(int line) { OSPanic(kAramUnit, line, ":::address not 32Byte aligned."); }

// A destination block of an expanded heap gets the load's allocation group (0 to 255); -1 leaves
// it as allocated. Only blocks of expanded heaps carry the group byte.
void setGroup(void* destination, std::int32_t groupId) {
  // A negative group returns before the heap lookup, so the block is not touched at all.
  if (groupId < 0) return;
  ZCOHeap* owner = ZCOHeap::findOwnerHeap(destination);
  if (owner == nullptr || owner->heapTag() != ZCOHeap::kTagExp) return;
  ZCOExpBlock::of(destination)->mGroupId = static_cast<std::uint8_t>(groupId);
}

// Bytes readable from a main-memory source: compressed data in console memory is bounded by the
// end of console memory, since no caller says how long its compressed form is.
std::uint32_t readableFrom(const void* source) {
  const std::uintptr_t at = ZCOAddressOf(source);
  const std::uintptr_t end = std::uintptr_t{kOSMemoryBase} + kOSMemorySize;
  // An address outside console memory gives 0, which callers must treat as "end unknown" and not
  // as "empty".
  return at >= kOSMemoryBase && at < end ? static_cast<std::uint32_t>(end - at) : 0;
}

// Decodes on the decompression service; a refusal reaches the caller as false, with its reason printed.
bool decodeInMemory(const void* source, std::uint32_t sourceLength, void* destination, std::uint32_t count) {
  return ZCODecompService::requestSync(source, sourceLength, destination, count, 0);
}

// The context handed through the decoder to fetchFromAram: the ARAM address at which the
// compressed data begins.
struct TAramSource {
  std::uint32_t address;
};

// Read callback for the streaming Yaz0 decoder; offset counts from the start of the compressed
// data. The transfer length is rounded up to 32, so a count of 0x21 writes 0x40 bytes and `into`
// must have room for the rounded count.
bool fetchFromAram(void* context, std::uint32_t offset, std::uint8_t* into, std::uint32_t count) {
  const auto* source = static_cast<const TAramSource*>(context);
  return ZCOAramPiece::orderSync(ZCOAramCommand::kFromAram, source->address + offset, ZCOAddressOf(into),
                                 static_cast<std::uint32_t>(ZCORoundUp32(count)), nullptr);
}

}  // namespace

// ---- Regions ---------------------------------------------------------------------------------

ZCOAramRegion::ZCOAramRegion(std::uint32_t address, std::uint32_t size, std::uint32_t freeSize, std::uint8_t groupId,
                             std::uint8_t tail)
    : mLink(this), mAddress(address), mSize(size), mFreeSize(freeSize), mGroupId(groupId), mTail(tail) {}

// Keeps the tiling intact by letting the previous region absorb the whole span. With A at 0x1000
// (used 0x100, free 0) and B at 0x1100 (used 0x40, free 0x20), deleting B leaves A with 0x60 free
// bytes, reaching to 0x1160 as B did.
ZCOAramRegion::~ZCOAramRegion() {
  if (ZSPPtrLink* before = mLink.prev(); before != nullptr && mLink.list() == &sRegionList) {
    before->objectAs<ZCOAramRegion>()->mFreeSize += mSize + mFreeSize;
    sRegionList.remove(&mLink);
  } else {
    // Taken by the head of the list and by a region that is not linked. There is no predecessor to
    // merge into, so the space is only recorded in the dying object.
    mFreeSize += mSize;
    mSize = 0;
    mLink.unlink();
  }
}

ZSPPtrList& ZCOAramRegion::regionList() { return sRegionList; }

// ---- Block heap --------------------------------------------------------------------------------

ZCOAramBlockHeap::ZCOAramBlockHeap(std::uint32_t address, std::uint32_t size)
    : mMutex{}, mHoldingHeap(nullptr), mStart(static_cast<std::uint32_t>(ZCORoundUp32(address))), mEnd(0),
      mSize(size & ~31u), mGroupId(255) {
  OSSetupMutex(&mMutex);
  // Region records are allocated from the heap that contains this object, so the lookup has to
  // precede createFirstRegion, which already needs mHoldingHeap.
  mHoldingHeap = ZCOHeap::findOwnerHeap(this);
  mEnd = mStart + mSize;
  createFirstRegion();
}

ZCOAramBlockHeap::~ZCOAramBlockHeap() { destroyRegions(); }

// Only creates the record; linking it and adjusting the neighbour's free size are left to the
// caller, which can therefore still back out when this returns null.
ZCOAramRegion* ZCOAramBlockHeap::newRegion(std::uint32_t address, std::uint32_t size, std::uint32_t freeSize,
                                           std::uint8_t tail) {
  auto* region = new (mHoldingHeap, 0) ZCOAramRegion(address, size, freeSize, mGroupId, tail);
  if (region == nullptr) {
    ZCOReportf("ZCOAramBlockHeap: no memory for a region record (ARAM 0x%X, 0x%X bytes) in heap %p\n", address, size,
               static_cast<void*>(mHoldingHeap));
  }
  return region;
}

// The first region has no used bytes and owns all the space as free bytes. It stays at the head as
// an anchor: allocations always add a new record behind an existing one, so callers never receive
// this one and each block they do receive starts out with a predecessor to merge into.
void ZCOAramBlockHeap::createFirstRegion() {
  if (ZCOAramRegion* first = newRegion(mStart, 0, mSize, 0)) sRegionList.append(&first->mLink);
}

// Deletes from the head, so each destructor finds no predecessor and unlinks itself without
// merging. The loop ends because every delete shortens the list.
void ZCOAramBlockHeap::destroyRegions() {
  while (ZSPPtrLink* link = sRegionList.first()) delete link->objectAs<ZCOAramRegion>();
}

bool ZCOAramBlockHeap::roundedRequest(std::uint32_t size, std::uint32_t* request) const {
  // The rounded size is compared in 64 bits before it is narrowed, so a size close to 4 GiB is
  // rejected here and not cut down to a small request. For example, 0x41 becomes 0x60, and 0 stays
  // 0.
  const std::uint64_t rounded = ZCORoundUp32(size);
  if (rounded > mSize) return false;
  *request = static_cast<std::uint32_t>(rounded);
  return true;
}

// Takes the lock around the search and the list change together. allocFromHead and allocFromTail
// do not lock themselves, so a direct call to either needs the caller to hold mMutex.
ZCOAramRegion* ZCOAramBlockHeap::alloc(std::uint32_t size, bool fromTail) {
  OSLockMutex(&mMutex);
  ZCOAramRegion* region = fromTail ? allocFromTail(size) : allocFromHead(size);
  OSReleaseMutex(&mMutex);
  return region;
}

ZCOAramRegion* ZCOAramBlockHeap::allocFromHead(std::uint32_t size) {
  std::uint32_t request = 0;
  if (!roundedRequest(size, &request)) return nullptr;
  ZCOAramRegion* best = nullptr;
  for (ZSPPtrLink* link = sRegionList.first(); link != nullptr; link = link->next()) {
    ZCOAramRegion* region = link->objectAs<ZCOAramRegion>();
    if (region->mFreeSize < request) continue;
    // The strict comparison keeps the region at the lowest address when several have equally
    // little free space.
    if (best == nullptr || region->mFreeSize < best->mFreeSize) best = region;
    // An exact fit cannot be beaten, so the search stops.
    if (region->mFreeSize == request) break;
  }
  if (best == nullptr) return nullptr;
  // The new block starts where the used part of `best` ends and inherits what remains of its free
  // space. With best at 0x1000 (used 0x100, free 0x300) and a request of 0x80, the block lies at
  // 0x1100 with 0x280 free behind it.
  ZCOAramRegion* region = newRegion(best->mAddress + best->mSize, request, best->mFreeSize - request, 0);
  if (region == nullptr) return nullptr;
  // Changed only once the record exists, so a failed record allocation leaves the list as it was.
  // The free bytes now belong to the new region; leaving them here too would count them twice.
  best->mFreeSize = 0;
  sRegionList.insertBefore(best->mLink.next(), &region->mLink);
  return region;
}

ZCOAramRegion* ZCOAramBlockHeap::allocFromTail(std::uint32_t size) {
  std::uint32_t request = 0;
  if (!roundedRequest(size, &request)) return nullptr;
  for (ZSPPtrLink* link = sRegionList.last(); link != nullptr; link = link->prev()) {
    ZCOAramRegion* winner = link->objectAs<ZCOAramRegion>();
    if (winner->mFreeSize < request) continue;
    // The block is cut from the end of the free space and has none of its own. With the winner at
    // 0x1000 (used 0x100, free 0x300) and a request of 0x80, it lies at 0x1380 and the winner
    // keeps 0x280 free bytes in front of it.
    ZCOAramRegion* region =
        newRegion(winner->mAddress + winner->mSize + winner->mFreeSize - request, request, 0, 1);
    if (region == nullptr) return nullptr;
    winner->mFreeSize -= request;
    sRegionList.insertBefore(link->next(), &region->mLink);
    return region;
  }
  return nullptr;
}

// Teardown and rebuild happen under one lock, so alloc and the free-size queries never see the
// list without its first region.
void ZCOAramBlockHeap::releaseAll() {
  OSLockMutex(&mMutex);
  destroyRegions();
  createFirstRegion();
  OSReleaseMutex(&mMutex);
}

// Returns the largest single gap, which is the largest request alloc can still meet. With gaps of
// 0x40 and 0x60 this gives 0x60, while totalFreeSize gives 0xA0, which no single block could use.
std::uint32_t ZCOAramBlockHeap::getFreeSize() {
  OSLockMutex(&mMutex);
  std::uint32_t largest = 0;
  for (ZSPPtrLink* link = sRegionList.first(); link != nullptr; link = link->next()) {
    const std::uint32_t free = link->objectAs<ZCOAramRegion>()->mFreeSize;
    if (free > largest) largest = free;
  }
  OSReleaseMutex(&mMutex);
  return largest;
}

std::uint32_t ZCOAramBlockHeap::totalFreeSize() {
  OSLockMutex(&mMutex);
  std::uint32_t total = 0;
  for (ZSPPtrLink* link = sRegionList.first(); link != nullptr; link = link->next()) {
    total += link->objectAs<ZCOAramRegion>()->mFreeSize;
  }
  OSReleaseMutex(&mMutex);
  return total;
}

// ---- Manager -----------------------------------------------------------------------------------

ZCOAram* ZCOAram::startManager(std::uint32_t audioSize, std::int32_t graphicsSize, std::int32_t managerPriority,
                               std::int32_t streamPriority, std::int32_t decompPriority) {
  // A later call keeps the existing manager, so its ARAM sizes and manager priority have no
  // effect; the calls below the branch still run.
  if (sManager == nullptr) {
    ZCOHeap* system = ZCOHeap::systemHeap();
    // Allocation and construction are separate steps so that a failed allocation stops with a
    // message before the constructor runs.
    void* memory = ZCOHeap::alloc(sizeof(ZCOAram), 0, system);
    if (memory == nullptr) {
      OSPanic(kAramUnit, __LINE__, "ZCOAram: no memory for the ARAM manager in the system heap %p",
              static_cast<void*>(system));
    }
    sManager = ::new (memory) ZCOAram(audioSize, graphicsSize, managerPriority);
  }
  ZCOAramStream::create(streamPriority);
  ZCODecompService::startService(decompPriority);
  // The manager's thread is released last, after the stream and the decompression service have
  // been started.
  OSUnsuspendThread(sManager->osThread());
  return sManager;
}

ZCOAram::ZCOAram(std::uint32_t audioSize, std::int32_t graphicsSize, std::int32_t priority)
    : ZCOThread(kStackSize, kMessageCount, priority), mAudioAddress(0), mAudioSize(audioSize), mGraphicsAddress(0),
      mGraphicsSize(0), mUserAddress(0), mUserSize(0), mBlockHeap(nullptr), mStackSizes{} {
  // The three entries of mStackSizes are enough for the at most three ARPushBlock calls below.
  // ARAM below `first` is not available to the parts.
  const std::uint32_t first = ARSetupMemory(mStackSizes, 3);
  const std::uint32_t total = ARMemorySize();
  const std::uint64_t room = total - first;
  // Summed in 64 bits so that two large sizes cannot wrap around and pass the check. A graphics
  // size of -1 counts as 0 because it takes whatever is left.
  const std::uint64_t asked = std::uint64_t{audioSize} + (graphicsSize == -1 ? 0 : static_cast<std::uint32_t>(graphicsSize));
  if (asked > room) {
    OSPanic(kAramUnit, __LINE__, "ZCOAram: audio part 0x%X and graphics part 0x%X do not fit the 0x%llX bytes of ARAM from 0x%X",
            audioSize, static_cast<std::uint32_t>(graphicsSize), static_cast<unsigned long long>(room), first);
  }
  if (graphicsSize == -1) {
    // With total 0x1000000, first 0x4000 and audio 0x800000, graphics gets 0x7FC000. The check
    // above keeps this subtraction from going below zero.
    mGraphicsSize = total - audioSize - first;
    mUserSize = 0;
  } else {
    mGraphicsSize = static_cast<std::uint32_t>(graphicsSize);
    mUserSize = total - mGraphicsSize - first - audioSize;
  }
  // The order of the pushes sets the layout: audio, then graphics, then user.
  mAudioAddress = ARPushBlock(mAudioSize);
  mGraphicsAddress = ARPushBlock(mGraphicsSize);
  if (mUserSize != 0) mUserAddress = ARPushBlock(mUserSize);

  ZCOHeap* system = ZCOHeap::systemHeap();
  void* memory = ZCOHeap::alloc(sizeof(ZCOAramBlockHeap), 0, system);
  if (memory == nullptr) {
    OSPanic(kAramUnit, __LINE__, "ZCOAram: no memory for the ARAM block heap in the system heap %p",
            static_cast<void*>(system));
  }
  mBlockHeap = ::new (memory) ZCOAramBlockHeap(mGraphicsAddress, mGraphicsSize);
  // Ready before the thread first runs: a transfer ordered earlier must find the queue.
  OSSetupMessageRing(&sCommandQueue, sCommandSlots, kCommandSlots);
  // Set after the ring is initialised, because this flag is what makes commandQueue() return it.
  sCommandQueueReady = true;
}

ZCOAram::~ZCOAram() {
  // The manager and queue are withdrawn before the block heap goes, so manager() and
  // commandQueue() already return null during the teardown.
  sManager = nullptr;
  sCommandQueueReady = false;
  if (mBlockHeap != nullptr) {
    // The heap object was built by placement new in raw heap memory, so it is destroyed explicitly
    // and its memory is returned separately.
    mBlockHeap->~ZCOAramBlockHeap();
    ZCOHeap::free(mBlockHeap, nullptr);
  }
}

OSMessageRing* ZCOAram::commandQueue() { return sCommandQueueReady ? &sCommandQueue : nullptr; }

void* ZCOAram::run() {
  for (;;) {
    OSMessage received = nullptr;
    OSTakeMessage(&sCommandQueue, &received, kOSMessageBlock);
    auto* message = static_cast<ZCOAramMessage*>(received);
    const std::uint32_t command = message->mCommand;
    ZCOAramCommand* transfer = message->mTransfer;
    // Both fields are copied out first because the message is gone after this. The transfer itself
    // is not freed here, and a command other than kStartTransfer is dropped.
    ZCOHeap::free(message, nullptr);
    if (command == ZCOAramMessage::kStartTransfer) ZCOAramPiece::startDMA(transfer);
  }
}

// ---- Loads -------------------------------------------------------------------------------------

ZCOAramRegion* ZCOAram::mainRamToAram(const void* source, std::uint32_t aramAddress, std::uint32_t size,
                                      std::int32_t expandSwitch, std::uint32_t maxExpanded, ZCOHeap* heap,
                                      std::int32_t groupId) {
  if (ZCOAddressOf(source) % 32 != 0 && aramAddress % 32 != 0) stopMisaligned(225);
  ZCOAramBlockHeap* blocks = sManager != nullptr ? sManager->mBlockHeap : nullptr;
  const bool addressGiven = aramAddress != 0;
  const std::uint32_t readable = readableFrom(source);
  std::int32_t format = ZCO_COMPRESSION_NONE;
  // Format detection reads at most the first 8 bytes, and fewer when console memory ends sooner.
  if (expandSwitch == 1 && readable != 0) {
    format = ZCODecompService::detectFormat(source, readable < 8 ? readable : 8);
  } else if (expandSwitch == 1) {
    // Outside console memory only the `size` bytes the caller vouches for may be looked at, and
    // compressed data there has no known end to bound its decoding by.
    if (size == 0 || ZCODecompService::detectFormat(source, size < 8 ? size : 8) != ZCO_COMPRESSION_NONE) {
      ZCOReportf("ZCOAram: the data at %p (0x%X bytes) to decode lies outside console memory, where the end of "
                 "compressed data is not known; it is not parked in ARAM.\n",
                 source, size);
      return nullptr;
    }
  }

  std::uint32_t transferSize = size;
  if (format != ZCO_COMPRESSION_NONE) {
    const std::uint32_t expanded = ZCODecompService::decodedLength(source, readable);
    // A maxExpanded of 0, or one above the decoded length, means the full decoded length. With a
    // decoded length of 0x1000, maxExpanded 0x800 and size 0x600, limit is 0x800 and wanted is
    // 0x600: a new block gets 0x800 bytes and 0x600 are decoded and transferred.
    const std::uint32_t limit = maxExpanded >= 1 && maxExpanded <= expanded ? maxExpanded : expanded;
    const std::uint32_t wanted = size >= 1 && size <= expanded ? size : expanded;
    // Never more than the decoded buffer holds, even when the limit is below the size wanted.
    transferSize = limit < wanted ? limit : wanted;
    size = limit;
  }

  ZCOAramRegion* block = nullptr;
  if (!addressGiven) {
    if (blocks == nullptr || (block = blocks->alloc(size, false)) == nullptr) return nullptr;
    // A negative groupId falls back to the block heap's own group.
    block->mGroupId = static_cast<std::uint8_t>(groupId >= 0 ? groupId : blocks->groupId());
    aramAddress = block->mAddress;
  }
  // Deleting the block gives its space back to the region before it. When the caller named the
  // address, block is null and the delete does nothing.
  auto fail = [block]() -> ZCOAramRegion* {
    delete block;
    return nullptr;
  };

  bool ok;
  if (format != ZCO_COMPRESSION_NONE) {
    void* buffer = ZCOHeap::alloc(transferSize, -32, heap);
    if (buffer == nullptr) return fail();
    // The transfer is ordered only if decoding succeeded. The buffer is temporary and is freed on
    // both outcomes.
    ok = decodeInMemory(source, readable, buffer, transferSize) &&
         ZCOAramPiece::orderSync(ZCOAramCommand::kToAram, ZCOAddressOf(buffer), aramAddress, transferSize, block);
    ZCOHeap::free(buffer, nullptr);
  } else {
    ok = ZCOAramPiece::orderSync(ZCOAramCommand::kToAram, ZCOAddressOf(source), aramAddress, size, block);
  }
  if (!ok) return fail();
  return addressGiven ? kZCOAramAddressGiven : block;
}

ZCOAramRegion* ZCOAram::mainRamToAram(const void* source, ZCOAramRegion* block, std::uint32_t size,
                                      std::int32_t expandSwitch, std::uint32_t maxExpanded, ZCOHeap* heap,
                                      std::int32_t groupId) {
  // The typed zero selects the address overload; a plain 0 would be ambiguous, since it also
  // converts to a null region pointer.
  if (block == nullptr) return mainRamToAram(source, std::uint32_t{0}, size, expandSwitch, maxExpanded, heap, groupId);
  if (block->mAddress % 32 != 0) stopMisaligned(234);
  if (size > block->mSize) size = block->mSize;
  if (expandSwitch == 1 && maxExpanded >= block->mSize) maxExpanded = block->mSize;
  // The call goes by address, so for a block at a nonzero address success returns
  // kZCOAramAddressGiven and not `block`.
  return mainRamToAram(source, block->mAddress, size, expandSwitch, maxExpanded, heap, groupId);
}

void* ZCOAram::aramToMainRam(std::uint32_t aramAddress, void* destination, std::uint32_t size,
                             std::int32_t expandSwitch, std::uint32_t maxExpanded, ZCOHeap* heap,
                             std::int32_t groupId, std::uint32_t* outSize) {
  // Cleared first, so each failing return below leaves 0 for the caller.
  if (outSize != nullptr) *outSize = 0;
  if (aramAddress % 32 != 0 && ZCOAddressOf(destination) % 32 != 0) stopMisaligned(225);

  std::int32_t format = ZCO_COMPRESSION_NONE;
  std::uint32_t delivered = size;
  if (expandSwitch == 1) {
    // One full 32-byte unit, aligned because it is the target of a transfer.
    alignas(32) std::uint8_t header[32];
    if (!ZCOAramPiece::orderSync(ZCOAramCommand::kFromAram, aramAddress, ZCOAddressOf(header), sizeof header, nullptr)) {
      return nullptr;
    }
    format = ZCODecompService::detectFormat(header, sizeof header);
    const std::uint32_t expanded = port::disc::load_be32(header + 4);
    // Bytes 4 to 7 of a Yay0 or Yaz0 header hold the decoded length, big-endian. With 0x3000
    // there, a maxExpanded of 0x1000 delivers 0x1000 and a maxExpanded of 0 delivers 0x3000. For
    // plain data those bytes mean nothing and delivered stays at size.
    if (format != ZCO_COMPRESSION_NONE) delivered = maxExpanded != 0 && maxExpanded < expanded ? maxExpanded : expanded;
  }

  // Compressed Yay0 data comes over whole first: its three streams are read from three places.
  void* packed = nullptr;
  if (format == ZCO_COMPRESSION_YAY0) {
    packed = ZCOHeap::alloc(size, -32, heap);
    if (packed == nullptr) return nullptr;
  }
  // Remembered because a failure later on may free only a buffer that was allocated here, never
  // the caller's.
  const bool allocated = destination == nullptr;
  if (allocated) destination = ZCOHeap::alloc(delivered, 32, heap);
  if (destination == nullptr) {
    if (packed != nullptr) ZCOHeap::free(packed, nullptr);
    return nullptr;
  }
  setGroup(destination, groupId);

  bool ok;
  if (format == ZCO_COMPRESSION_YAY0) {
    ok = ZCOAramPiece::orderSync(ZCOAramCommand::kFromAram, aramAddress, ZCOAddressOf(packed), size, nullptr) &&
         decodeInMemory(packed, size, destination, delivered);
    ZCOHeap::free(packed, nullptr);
  } else if (format == ZCO_COMPRESSION_YAZ0) {
    ok = decodeSZSFromAram(aramAddress, destination, size, delivered, 0) == 0;
    // The decoder wrote through the CPU, so the data cache is written back to make the bytes
    // visible to devices that read memory directly.
    DCStoreDataRange(destination, delivered);
  } else {
    ok = ZCOAramPiece::orderSync(ZCOAramCommand::kFromAram, aramAddress, ZCOAddressOf(destination), size, nullptr);
  }
  if (!ok) {
    if (allocated) ZCOHeap::free(destination, nullptr);
    return nullptr;
  }
  if (outSize != nullptr) *outSize = delivered;
  return destination;
}

void* ZCOAram::aramToMainRam(ZCOAramRegion* block, void* destination, std::uint32_t size, std::uint32_t offset,
                             std::int32_t expandSwitch, std::uint32_t maxExpanded, ZCOHeap* heap,
                             std::int32_t groupId, std::uint32_t* outSize) {
  if (block == nullptr) OSPanic(kAramUnit, 673, ":::Bad Aram Block specified.\n");
  if ((block->mAddress + offset) % 32 != 0) stopMisaligned(234);
  // Checked before the subtraction below, which would otherwise wrap to a huge remainder.
  if (offset >= block->mSize) {
    if (outSize != nullptr) *outSize = 0;
    return nullptr;
  }
  const std::uint32_t rest = block->mSize - offset;
  // In a block of 0x200 bytes at offset 0x180, both size 0 and size 0x100 become 0x80.
  if (size == 0 || size > rest) size = rest;
  return aramToMainRam(block->mAddress + offset, destination, size, expandSwitch, maxExpanded, heap, groupId, outSize);
}

std::int32_t ZCOAram::decodeSZSFromAram(std::uint32_t aramAddress, void* destination, std::uint32_t compressedSize,
                                        std::uint32_t maxOutput, std::uint32_t skip) {
  // Window and ring are this call's own, so decodes in two threads never share state.
  ZCOHeap* system = ZCOHeap::systemHeap();
  auto* window = static_cast<std::uint8_t*>(ZCOHeap::alloc(ZCODecompStream::kWindowSize, 32, system));
  // The ring is needed only when leading output is skipped. A null ring is therefore a failure
  // only if skip is not 0.
  auto* ring = skip != 0 ? static_cast<std::uint8_t*>(ZCOHeap::alloc(ZCODecompStream::kRingSize, 0, system)) : nullptr;
  std::int32_t result = -1;
  if (window == nullptr || (skip != 0 && ring == nullptr)) {
    ZCOReportf("ZCOAram: no memory in the system heap for the Yaz0 window\n");
  } else {
    // Never read past the end of ARAM, also when the size is unknown.
    const std::uint32_t left = ARMemorySize() - (aramAddress & kARAddressMask);
    // The compressed size is used only when it is known and ends before ARAM does. With 0x1000
    // bytes left, a size of 0x800 is kept, while 0 or 0x2000 becomes 0x1000.
    const std::uint32_t readable = compressedSize != 0 && compressedSize < left ? compressedSize : left;
    TAramSource source{aramAddress};
    ZCOErrorText error;
    if (ZCODecompStream::decodeYaz0(fetchFromAram, &source, readable, window, ring,
                                    static_cast<std::uint8_t*>(destination), maxOutput, skip, nullptr, &error)) {
      result = 0;
    } else {
      ZCOReportf("ZCOAram: the Yaz0 data at ARAM 0x%X was refused: %s\n", aramAddress, error.text());
    }
  }
  // Reached on success and on failure alike; either allocation may have failed on its own, so each
  // is tested separately.
  if (window != nullptr) ZCOHeap::free(window, nullptr);
  if (ring != nullptr) ZCOHeap::free(ring, nullptr);
  return result;
}
