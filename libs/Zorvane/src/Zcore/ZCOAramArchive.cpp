// The ARAM archive: metadata read from the disc, file data copied once into ARAM, fetches from there.
#include "Zcore/ZCOAramArchive.h"

#include <cstring>
#include <new>

#include "Zcore/ZCOAram.h"
#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCODvdFile.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCORound.h"
#include "port/console/os/os.h"

namespace {

// Mounts an archive by reading its metadata into main memory and its file data into one ARAM
// block, then serves entries from that block. An entry's address is the block's address plus its
// data offset. fetchResource allocates a copy and remembers it in the entry, while
// fetchResourceInto fills the caller's buffer and remembers nothing. Both go through
// ZCOAram::aramToMainRam, which decodes compressed entries, and transfer sizes are kept to
// multiples of 32.
constexpr const char* kAramArchiveUnit = "libs/Zorvane/src/Zcore/ZCOAramArchive";

// Stored lengths are those of entries inside an ARAM block, so their rounding fits 32 bits.
std::uint32_t roundUp32(std::uint32_t stored) { return static_cast<std::uint32_t>(ZCORoundUp32(stored)); }

// Compressed entries must really hold Yaz0 or Yay0: otherwise a copy "as decoded" would move
// their stored length, which the destination was not sized for.
bool holdsCompressed(std::uint32_t aramAddress) {
  // Fetched with decoding off, so the raw header arrives for detectFormat to look at.
  alignas(32) std::uint8_t head[32];
  std::uint32_t got = 0;
  if (ZCOAram::aramToMainRam(aramAddress, head, sizeof head, 0, 0, nullptr, -1, &got) == nullptr) return false;
  if (ZCODecompService::detectFormat(head, sizeof head) != ZCO_COMPRESSION_NONE) return true;
  ZCOReportf("ZCOAramArchive: the compressed entry at ARAM 0x%X holds neither Yaz0 nor Yay0\n", aramAddress);
  return false;
}

}  // namespace

ZCOAramArchive::ZCOAramArchive() : mFile(nullptr), mBlock(nullptr), mMetadata(nullptr) {}

// The archive joins the volume list only after a complete open; a failed one leaves an object with
// mMountMode set to kMountNone.
ZCOAramArchive::ZCOAramArchive(std::int32_t entry, std::uint32_t direction)
    : ZCOArchive(static_cast<std::uint64_t>(entry), kMountAram), mFile(nullptr), mBlock(nullptr), mMetadata(nullptr) {
  mMountDirection = direction;
  if (open(entry, direction)) enterVolumeList();
}

// Also cleans up after a failed open, which leaves its file, metadata or block in the members.
// Deleting the block returns its ARAM space to the block heap's list.
ZCOAramArchive::~ZCOAramArchive() {
  if (isOpen()) releaseAllResources();
  close();
  if (mMetadata != nullptr) ZCOHeap::free(mMetadata, mHeap);
  delete mFile;
  delete mBlock;
  mVolumeLink.unlink();
  mMounted = false;
}

bool ZCOAramArchive::open(std::int32_t entry, std::uint32_t direction) {
  mMountDirection = direction;
  mFile = new (ZCOHeap::systemHeap(), -4) ZCODvdFile(entry);
  ZCOArcHeader header;
  // The tests run in order, so metadata is read only from a file that exists and is open.
  if (mFile == nullptr || !mFile->isOpen() ||
      (mMetadata = readMetadata(mFile, &header, 0, "ZCOAramArchive")) == nullptr) {
    mMountMode = kMountNone;
    return false;
  }
  const std::uint32_t dataLength = header.mFileDataLength;
  // An archive without file data mounts with a null mBlock, which the fetch functions test for.
  if (dataLength != 0) {
    ZCOAram* manager = ZCOAram::manager();
    mBlock = manager != nullptr ? manager->blockHeap()->alloc(dataLength, false) : nullptr;
    if (mBlock == nullptr) {
      ZCOReportf("ZCOAramArchive: no ARAM block of 0x%X bytes for %s\n", dataLength, mFile->name());
      mMountMode = kMountNone;
      return false;
    }
    if (ZCODvdToAram::loadEntry(entry, mBlock->address(), kZCORipExpand, header.dataStart(), dataLength) == nullptr) {
      mMountMode = kMountNone;
      return false;
    }
  }
  // This function itself writes only kMountNone to mMountMode, so success depends on the mode
  // having been kMountAram before the call.
  return mMountMode == kMountAram;
}

std::uint32_t ZCOAramArchive::fetchFromAram(std::uint32_t aramAddress, std::uint32_t stored, ZCOHeap* heap,
                                            std::int32_t compression, void** out) {
  *out = nullptr;
  std::int32_t expand = 0;
  if (compression == ZCO_COMPRESSION_YAY0 || compression == ZCO_COMPRESSION_YAZ0) {
    if (!holdsCompressed(aramAddress)) return 0;
    expand = 1;
  } else if (compression != ZCO_COMPRESSION_NONE) {
    OSPanic(kAramArchiveUnit, 597, ":::??? bad sequence\n");
  }
  std::uint32_t delivered = 0;
  *out = ZCOAram::aramToMainRam(aramAddress, nullptr, roundUp32(stored), expand, 0, heap, -1, &delivered);
  if (*out == nullptr) return 0;
  // A plain entry of 0x45 bytes is moved as 0x60, but its stored length 0x45 is returned. A
  // compressed one reports its decoded length.
  return expand != 0 ? delivered : stored;
}

std::uint32_t ZCOAramArchive::copyFromAram(std::uint32_t aramAddress, std::uint32_t stored, void* destination,
                                           std::uint32_t length, std::int32_t compression) {
  // The buffer length is rounded down so that whole 32-byte units cannot run past its end: 0x50
  // allows 0x40, and a buffer under 32 bytes receives nothing.
  const std::uint32_t room = length & ~31u;
  const std::uint32_t rounded = roundUp32(stored);
  std::uint32_t delivered = 0;
  if (room == 0) return 0;
  if (compression == ZCO_COMPRESSION_YAY0 || compression == ZCO_COMPRESSION_YAZ0) {
    if (!holdsCompressed(aramAddress)) return 0;
    ZCOAram::aramToMainRam(aramAddress, destination, rounded, 1, room, nullptr, -1, &delivered);
  } else if (compression == ZCO_COMPRESSION_NONE) {
    // The smaller of entry and buffer wins: 0x45 stored bytes round to 0x60, so a room of 0x40
    // moves 0x40. The result counts the bytes moved, padding included.
    ZCOAram::aramToMainRam(aramAddress, destination, rounded < room ? rounded : room, 0, 0, nullptr, -1, &delivered);
  } else {
    OSPanic(kAramArchiveUnit, 542, ":::??? bad sequence\n");
  }
  return delivered;
}

// Loads an entry at most once while its pointer is kept; later calls return the same memory.
// Without a block it returns null and leaves outLength untouched.
void* ZCOAramArchive::fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) {
  void* loaded = loadedPointer(entry);
  std::uint32_t length = entry->mDataLength;
  if (loaded == nullptr) {
    // An archive without file data has no block, and its entries no bytes.
    if (mBlock == nullptr) return nullptr;
    length = fetchFromAram(mBlock->address() + entry->mDataOffset, entry->mDataLength, mHeap, entry->compression(),
                           &loaded);
    // A failed load stores null, so the next call tries again.
    setLoadedPointer(entry, loaded);
  }
  if (outLength != nullptr) *outLength = length;
  return loaded;
}

// Prefers a copy already in main memory, limited to the shorter of entry and buffer, and turns to
// ARAM only when there is none.
std::uint32_t ZCOAramArchive::fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) {
  if (const void* loaded = loadedPointer(entry)) {
    return copyLoaded(buffer, loaded, entry->mDataLength < length ? entry->mDataLength : length);
  }
  if (mBlock == nullptr) return 0;
  return copyFromAram(mBlock->address() + entry->mDataOffset, entry->mDataLength, buffer, length, entry->compression());
}
