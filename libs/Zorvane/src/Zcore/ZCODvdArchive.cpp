// The disc archive: metadata read at mount, each resource read (and decoded) from the disc on demand.
#include "Zcore/ZCODvdArchive.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCODvdFile.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCORound.h"
#include "port/console/os/os.h"

namespace {

// Serves the resources of an archive on disc, reading each one when it is asked for. Opening reads
// the metadata and the start of the data area, to which an entry's offset is then added. Plain
// entries are read straight into their destination; compressed ones go through a scratch buffer
// and the decompression service, so they fail unless that service runs. fetchResource records the
// buffer it loaded, and fetchResourceInto copies from such a buffer when there is one.
constexpr const char* kDvdArchiveUnit = "libs/Zorvane/src/Zcore/ZCODvdArchive";

// Rounds up to 32 bytes but never beyond room: a count of 0x21 gives 0x40 with room 0x100, and
// 0x20 with room 0x20.
std::uint32_t roundedWithin(std::uint32_t count, std::uint32_t room) {
  const std::uint64_t rounded = ZCORoundUp32(count);
  return rounded < room ? static_cast<std::uint32_t>(rounded) : room;
}

// Fatal lines of the two callers for a Yay0 archive and for an unknown compression.
struct TFatalLines {
  // Given to OSPanic as the line number, so the report tells which caller was reading.
  int yay0;
  int other;
};

// `count` bytes of the archive's content at `offset` into `destination`.
bool readContent(ZCODvdFile* file, std::uint32_t offset, std::uint32_t count, void* destination,
                 std::int32_t archiveCompression, TFatalLines lines) {
  // This concerns compression of the archive as a whole, which the ripper expands while reading.
  // Compression of a single entry is handled separately in decodeEntry, where Yay0 is accepted
  // too.
  std::int32_t expand = 0;
  if (archiveCompression == ZCO_COMPRESSION_YAZ0) {
    expand = kZCORipExpand;
  } else if (archiveCompression == ZCO_COMPRESSION_YAY0) {
    OSPanic(kDvdArchiveUnit, lines.yay0, "Sorry, not prepared for SZP archive.\n");
  } else if (archiveCompression != ZCO_COMPRESSION_NONE) {
    OSPanic(kDvdArchiveUnit, lines.other, ":::??? bad sequence\n");
  }
  return ZCODvdRipper::readToMemory(file, destination, expand, count, nullptr, 1, offset) != nullptr;
}

// A compressed entry: its stored bytes into a scratch buffer, then decoded into the destination
// (allocated on `heap` when null). Returns the decoded length, 0 on failure.
std::uint32_t decodeEntry(ZCODvdFile* file, std::uint32_t offset, std::uint32_t stored, void** destination,
                          std::uint32_t room, ZCOHeap* heap, std::int32_t archiveCompression, TFatalLines lines) {
  std::uint32_t packedSize = 0;
  void* packed = nullptr;
  // A size that cannot be rounded up within 32 bits leaves packed null and fails like a lack of
  // memory.
  if (ZCORoundUp32Fits(stored, &packedSize)) {
    // The negative alignment takes the scratch block from the tail of the heap. When the result
    // comes from the same heap, freeing the scratch then leaves no gap beside it.
    packed = ZCOHeap::alloc(packedSize, -32, heap != nullptr ? heap : ZCOHeap::systemHeap());
  }
  if (packed == nullptr) {
    ZCOReportf("ZCODvdArchive: no memory for 0x%X compressed bytes of %s\n", stored, file->name());
    return 0;
  }
  std::uint32_t count = 0;
  if (readContent(file, offset, packedSize, packed, archiveCompression, lines)) {
    const std::uint32_t decoded = ZCODecompService::decodedLength(packed, stored);
    // A caller's buffer limits the output: a decoded length of 0x1234 with room 0x1000 gives
    // 0x1000, where the decoder stops. A buffer allocated here takes the whole length.
    count = *destination != nullptr ? std::min<std::uint32_t>(decoded, room) : decoded;
    // Noted before the allocation changes *destination, so that a failure frees only memory
    // obtained here and never the caller's buffer.
    const bool allocated = *destination == nullptr;
    std::uint32_t decodedSize = 0;
    if (allocated && ZCORoundUp32Fits(count, &decodedSize)) *destination = ZCOHeap::alloc(decodedSize, 32, heap);
    // A zero count must be caught here, because a decode with limit 0 succeeds without writing
    // anything. The decoder gets the stored length, not the rounded one, so padding is not taken
    // for input.
    if (*destination == nullptr || count == 0 ||
        !ZCODecompService::requestSync(packed, stored, *destination, count, 0)) {
      if (allocated && *destination != nullptr) ZCOHeap::free(*destination, nullptr);
      if (allocated) *destination = nullptr;
      count = 0;
    }
  }
  ZCOHeap::free(packed, nullptr);
  return count;
}

}  // namespace

ZCODvdArchive::ZCODvdArchive() : ZCOArchive(0, kMountDvd), mFile(nullptr), mMetadata(nullptr), mDataStart(0) {}

ZCODvdArchive::ZCODvdArchive(std::int32_t entry, std::uint32_t direction)
    : ZCOArchive(static_cast<std::uint64_t>(entry), kMountDvd), mFile(nullptr), mMetadata(nullptr), mDataStart(0) {
  // An archive that failed to open stays out of the volume list, with its mount mode at
  // kMountNone.
  if (open(entry, direction)) enterVolumeList();
}

// Also has to cope with a failed open, after which mFile or mMetadata may be null.
ZCODvdArchive::~ZCODvdArchive() {
  if (isOpen()) releaseAllResources();
  close();
  if (mMetadata != nullptr) ZCOHeap::free(mMetadata, mHeap);
  delete mFile;
  mVolumeLink.unlink();
  mMounted = false;
}

bool ZCODvdArchive::open(std::int32_t entry, std::uint32_t direction) {
  mMountDirection = direction;
  mDataStart = 0;
  mFile = new (ZCOHeap::systemHeap(), -4) ZCODvdFile(entry);
  ZCOArcHeader header;
  // The order of the tests matters: metadata is read only through a file that exists and is open.
  // On failure mFile is kept for the destructor to delete.
  if (mFile == nullptr || !mFile->isOpen() ||
      (mMetadata = readMetadata(mFile, &header, 0, "ZCODvdArchive")) == nullptr) {
    mMountMode = kMountNone;
    return false;
  }
  mDataStart = header.dataStart();
  return true;
}

std::uint32_t ZCODvdArchive::fetchFromDisc(ZCODvdFile* file, std::uint32_t offset, std::uint32_t stored,
                                           ZCOHeap* heap, std::int32_t entryCompression,
                                           std::int32_t archiveCompression, void** out) {
  constexpr TFatalLines kLines{608, 613};
  *out = nullptr;
  if (entryCompression != ZCO_COMPRESSION_NONE) {
    // The room of 0 is not used, since *out is null and decodeEntry therefore allocates the buffer
    // itself.
    return decodeEntry(file, offset, stored, out, 0, heap, archiveCompression, kLines);
  }
  std::uint32_t rounded = 0;
  void* buffer = ZCORoundUp32Fits(stored, &rounded) ? ZCOHeap::alloc(rounded, 32, heap) : nullptr;
  if (buffer == nullptr) {
    ZCOReportf("ZCODvdArchive: no memory for the 0x%X bytes of an entry of %s\n", stored, file->name());
    return 0;
  }
  if (!readContent(file, offset, rounded, buffer, archiveCompression, kLines)) {
    ZCOHeap::free(buffer, nullptr);
    return 0;
  }
  *out = buffer;
  // A plain entry reports its rounded size, so 0x45 stored bytes return 0x60, while a compressed
  // one reports its exact decoded length.
  return rounded;
}

std::uint32_t ZCODvdArchive::copyFromDisc(ZCODvdFile* file, std::uint32_t offset, std::uint32_t stored,
                                          void* destination, std::uint32_t length, std::int32_t entryCompression,
                                          std::int32_t archiveCompression) {
  constexpr TFatalLines kLines{533, 542};
  // Rounded down so that rounding a read up to 32 bytes cannot overrun the buffer: a length of
  // 0x50 leaves 0x40, and one below 32 returns 0 without reading.
  const std::uint32_t room = length & ~31u;
  if (room == 0) return 0;
  if (entryCompression != ZCO_COMPRESSION_NONE) {
    // The destination is already set, so decodeEntry writes there; the null heap only sends the
    // scratch buffer to the system heap.
    return decodeEntry(file, offset, stored, &destination, room, nullptr, archiveCompression, kLines);
  }
  const std::uint32_t count = roundedWithin(stored, room);
  return readContent(file, offset, count, destination, archiveCompression, kLines) ? count : 0;
}

void* ZCODvdArchive::fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) {
  void* loaded = loadedPointer(entry);
  std::uint32_t length = entry->mDataLength;
  if (loaded == nullptr) {
    length = fetchFromDisc(mFile, mDataStart + entry->mDataOffset, entry->mDataLength, mHeap, entry->compression(),
                           mCompression, &loaded);
    // After a failed fetch this stores null, because fetchFromDisc leaves its output null on each
    // failure path.
    setLoadedPointer(entry, loaded);
  }
  if (outLength != nullptr) *outLength = length;
  return loaded;
}

std::uint32_t ZCODvdArchive::fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) {
  if (const void* loaded = loadedPointer(entry)) {
    return copyLoaded(buffer, loaded, roundedWithin(entry->mDataLength, length & ~31u));
  }
  // The buffer belongs to the caller, so it is not recorded as loaded and a later call reads the
  // disc again.
  return copyFromDisc(mFile, mDataStart + entry->mDataOffset, entry->mDataLength, buffer, length,
                      entry->compression(), mCompression);
}
