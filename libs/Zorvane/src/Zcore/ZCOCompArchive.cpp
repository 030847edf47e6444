// The compressed archive: files in main memory, in ARAM or on the disc, chosen per file.
#include "Zcore/ZCOCompArchive.h"

#include <cstring>
#include <new>

#include "Zcore/ZCOAram.h"
#include "Zcore/ZCOAramArchive.h"
#include "Zcore/ZCODecompService.h"
#include "Zcore/ZCODvdArchive.h"
#include "Zcore/ZCODvdFile.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zcore/ZCORound.h"
#include "port/console/os/os.h"

namespace {

constexpr const char* kCompArchiveUnit = "libs/Zorvane/src/Zcore/ZCOCompArchive";

}  // namespace

ZCOCompArchive::ZCOCompArchive(std::int32_t entry, std::uint32_t direction)
    : ZCOArchive(static_cast<std::uint64_t>(entry), kMountComp), mFile(nullptr), mMainLength(0), mAramLength(0),
      mMetadata(nullptr), mMainPart(nullptr), mBlock(nullptr), mDataStart(0) {
  // Only an archive that opened fully joins the volume list. After a failure the object still
  // exists with mMountMode at kMountNone, and whatever open had already allocated stays in the
  // members for the destructor.
  if (open(entry, direction)) enterVolumeList();
}

ZCOCompArchive::~ZCOCompArchive() {
  // Loaded resources go first, while mMetadata still holds the entry table: ownsLoaded reads an
  // entry's attribute to tell separate buffers from pointers into the main-memory part.
  if (isOpen()) releaseAllResources();
  close();
  if (mMetadata != nullptr) ZCOHeap::free(mMetadata, mHeap);
  delete mBlock;
  delete mFile;
  mVolumeLink.unlink();
  mMounted = false;
}

bool ZCOCompArchive::ownsLoaded(const ZCOArcEntry* entry) const {
  return (entry->attribute() & ZCO_ARC_MAIN_MEMORY) == 0;
}

// Data offsets count from the start of the file data, where the main-memory part comes first and
// the ARAM part follows it. With mMainLength 0x100 and mAramLength 0x80, an ARAM entry at 0x120 of
// size 0x40 ends at 0x160 and passes, while one at 0xE0 starts too early and fails the mount. Only
// these two placements are bounded here.
bool ZCOCompArchive::checkPlacement() const {
  const ZCOArcHeader& h = header();
  // The sum is taken in 64 bits because two 32-bit lengths could wrap: 0xFFFFFFF0 + 0x20 would
  // become 0x10 and pass.
  if (std::uint64_t{mMainLength} + mAramLength > h.mFileDataLength) {
    ZCOReportf("ZCOCompArchive: main-memory part 0x%X and ARAM part 0x%X exceed the file data (0x%X).\n", mMainLength,
               mAramLength, h.mFileDataLength);
    return false;
  }
  for (std::uint32_t i = 0; i < entryCount(); ++i) {
    const ZCOArcEntry* e = entryAt(i);
    if (e->isDirectory()) continue;
    const std::uint64_t end = std::uint64_t{e->mDataOffset} + e->mDataLength;
    const std::uint8_t a = e->attribute();
    bool inside = true;
    const char* part = "";
    // The main-memory bit is tested before the ARAM bit, so it wins if both are set. fetchResource
    // and fetchResourceInto test in the same order and must keep agreeing with this check.
    if (a & ZCO_ARC_MAIN_MEMORY) {
      inside = end <= mMainLength;
      part = "main-memory part";
    } else if (a & ZCO_ARC_ARAM) {
      inside = e->mDataOffset >= mMainLength && end <= std::uint64_t{mMainLength} + mAramLength;
      part = "ARAM part";
    }
    if (!inside) {
      ZCOReportf("ZCOCompArchive: entry %u: offset 0x%X + size 0x%X lies outside the %s (0x%X + 0x%X).\n", i,
                 e->mDataOffset, e->mDataLength, part, (a & ZCO_ARC_MAIN_MEMORY) ? 0 : mMainLength,
                 (a & ZCO_ARC_MAIN_MEMORY) ? mMainLength : mAramLength);
      return false;
    }
  }
  return true;
}

bool ZCOCompArchive::open(std::int32_t entry, std::uint32_t direction) {
  mMountDirection = direction;
  mFile = new (ZCOHeap::systemHeap(), -4) ZCODvdFile(entry);
  if (mFile == nullptr || !mFile->isOpen()) {
    mMountMode = kMountNone;
    return false;
  }
  alignas(32) std::uint8_t head[32];
  // This first read also fills mCompression, which selects the mount path below.
  bool ok = ZCODvdRipper::readToMemory(mFile, head, kZCORipExpand, sizeof head, nullptr, 1, 0, &mCompression) != nullptr;
  ZCOErrorText error;
  // swapHeader works on head in place, so it has to run before the fields are copied out, and the
  // short circuit keeps it off a buffer that was not read.
  ok = ok && checkOpened(ZCOArcTables::swapHeader(head, &error), error, "ZCOCompArchive");
  if (ok) {
    ZCOArcHeader header;
    std::memcpy(&header, head, sizeof header);
    mMainLength = header.mMainMemoryLength;
    mAramLength = header.mAramLength;
    // openYay0 sets both part lengths again from the decoded image, so the values taken from head
    // matter only to the other branch.
    if (mCompression == ZCO_COMPRESSION_YAY0) {
      ok = openYay0(entry);
    } else if (mCompression == ZCO_COMPRESSION_NONE || mCompression == ZCO_COMPRESSION_YAZ0) {
      mMetadata = readMetadata(mFile, &header, mMainLength, "ZCOCompArchive");
      ok = mMetadata != nullptr;
      // One buffer holds the metadata and, directly behind it, the main-memory part, so mMainPart
      // is never freed by itself.
      if (ok) mMainPart = mMetadata + header.mMetadataLength;
      ok = ok && checkPlacement() && openAramPart(entry, nullptr);
    } else {
      ok = false;
    }
  }
  if (ok) mDataStart = header().dataStart();
  if (!ok) mMountMode = kMountNone;
  return ok;
}

// A null image means the part is read from the disc. An empty part succeeds without a block, which
// is why the fetch methods test mBlock before using it.
bool ZCOCompArchive::openAramPart(std::int32_t entry, std::uint8_t* image) {
  if (mAramLength == 0) return true;
  ZCOAram* manager = ZCOAram::manager();
  mBlock = manager != nullptr ? manager->blockHeap()->alloc(mAramLength, false) : nullptr;
  if (mBlock == nullptr) {
    ZCOReportf("ZCOCompArchive: no ARAM block of 0x%X bytes for %s\n", mAramLength, mFile->name());
    return false;
  }
  const std::uint32_t partStart = header().dataStart() + mMainLength;
  if (image != nullptr) {
    // ARAM transfers start at 32-byte aligned memory: the part moves down to the boundary below
    // it in the decoded image, which is freed afterwards.
    std::uint8_t* part = image + (partStart & ~31u);
    // The move is at most 31 bytes, so source and target usually overlap and memcpy would not do.
    // For partStart 0x1234 the part moves down 0x14 bytes to 0x1220. That overwrites image bytes
    // just below it, which is harmless only because openYay0 has already copied the metadata and
    // main-memory part out.
    std::memmove(part, image + partStart, mAramLength);
    return ZCOAram::mainRamToAram(part, mBlock, mAramLength, 0, 0, mHeap, -1) != nullptr;
  }
  return ZCODvdToAram::loadEntry(entry, mBlock->address(), kZCORipExpand, partStart, mAramLength) != nullptr;
}

bool ZCOCompArchive::openYay0(std::int32_t entry) {
  const std::uint32_t size = mFile->fileSize();
  ZCOHeap* system = ZCOHeap::systemHeap();
  const std::int32_t packedAlignment = mMountDirection == 1 ? -32 : 32;
  std::uint32_t packedSize = 0;
  void* packed = ZCORoundUp32Fits(size, &packedSize) ? ZCOHeap::alloc(packedSize, packedAlignment, system) : nullptr;
  if (packed == nullptr) {
    ZCOReportf("ZCOCompArchive: no memory for the 0x%X compressed bytes of %s\n", size, mFile->name());
    return false;
  }
  std::uint32_t decoded = 0;
  std::uint8_t* image = nullptr;
  // The bytes must arrive still packed, since decodedLength and requestSync below read the Yay0
  // header from them.
  bool ok = ZCODvdRipper::readToMemory(mFile, packed, 2, packedSize, nullptr, 1, 0) != nullptr;
  if (ok) {
    // Data shorter than 8 bytes gives a length of 0, which the header size test below rejects.
    decoded = ZCODecompService::decodedLength(packed, size);
    std::uint32_t imageSize = 0;
    if (decoded < sizeof(ZCOArcHeader) || !ZCORoundUp32Fits(decoded, &imageSize)) {
      ZCOReportf("ZCOCompArchive: %s decodes to 0x%X bytes, which cannot hold an archive\n", mFile->name(), decoded);
      ok = false;
    } else {
      image = static_cast<std::uint8_t*>(ZCOHeap::alloc(imageSize, alignment(), mHeap));
      ok = image != nullptr && ZCODecompService::requestSync(packed, size, image, decoded, 0);
    }
  }
  // The packed copy is released on success and failure alike, before the metadata buffer is
  // allocated.
  ZCOHeap::free(packed, system);
  // The decoded image is a complete archive: its tables are checked against its own size.
  ZCOErrorText error;
  if (ok) {
    ok = checkOpened(ZCOArcTables::swapHeader(image, &error), error, "ZCOCompArchive");
  }
  ZCOArcHeader header{};
  if (ok) {
    std::memcpy(&header, image, sizeof header);
    mMainLength = header.mMainMemoryLength;
    mAramLength = header.mAramLength;
    // The metadata and the main-memory part follow each other in the image as in the buffer.
    const std::uint64_t held = std::uint64_t{header.mMetadataLength} + mMainLength;
    const std::uint64_t wanted = ZCORoundUp32(held);
    // These bounds keep the memcpy below and the ARAM copy inside the decoded image. The limit on
    // wanted also makes its later cast to 32 bits lossless. For example, metadata 0x1220 plus main
    // part 0x45 gives held 0x1265 and wanted 0x1280.
    ok = header.mHeaderLength >= sizeof header && std::uint64_t{header.mHeaderLength} + header.mMetadataLength +
                                                          header.mFileDataLength <= decoded &&
         mMainLength <= header.mFileDataLength && wanted <= 0x7FFFFFFF;
    if (!ok) {
      ZCOReportf("ZCOCompArchive: header 0x%X, metadata 0x%X, file data 0x%X and main-memory part 0x%X do not fit the "
                 "0x%X decoded bytes of %s\n",
                 header.mHeaderLength, header.mMetadataLength, header.mFileDataLength, mMainLength, decoded,
                 mFile->name());
    }
    if (ok) {
      mMetadata = static_cast<std::uint8_t*>(ZCOHeap::alloc(static_cast<std::uint32_t>(wanted), alignment(), mHeap));
      ok = mMetadata != nullptr;
    }
    if (ok) {
      std::memcpy(mMetadata, image + header.mHeaderLength, static_cast<std::size_t>(held));
      mMainPart = mMetadata + header.mMetadataLength;
      // The order matters: the tables are opened before checkPlacement walks them, and
      // openAramPart comes last because it may change the image.
      ok = checkOpened(openMetadata(header, mMetadata, static_cast<std::uint32_t>(wanted), &error), error,
                       "ZCOCompArchive") &&
           checkPlacement() && openAramPart(entry, image);
    }
  }
  if (image != nullptr) ZCOHeap::free(image, mHeap);
  return ok;
}

void* ZCOCompArchive::fetchResource(const ZCOArcEntry* entry, std::uint32_t* outLength) {
  void* loaded = loadedPointer(entry);
  std::uint32_t length = entry->mDataLength;
  if (loaded == nullptr) {
    const std::uint8_t a = entry->attribute();
    if (a & ZCO_ARC_MAIN_MEMORY) {
      loaded = mMainPart + entry->mDataOffset;
    } else if (a & ZCO_ARC_ARAM) {
      if (mBlock == nullptr) return nullptr;
      // The block holds only the ARAM part, so mMainLength is subtracted: with a main part of
      // 0x8000, offset 0x8120 lies 0x120 into the block.
      length = ZCOAramArchive::fetchFromAram(mBlock->address() + entry->mDataOffset - mMainLength, entry->mDataLength,
                                             mHeap, entry->compression(), &loaded);
    } else if (a & ZCO_ARC_DISC) {
      length = ZCODvdArchive::fetchFromDisc(mFile, mDataStart + entry->mDataOffset, entry->mDataLength, mHeap,
                                            entry->compression(), mCompression, &loaded);
    } else {
      return nullptr;
    }
    setLoadedPointer(entry, loaded);
  }
  if (outLength != nullptr) *outLength = length;
  return loaded;
}

std::uint32_t ZCOCompArchive::fetchResourceInto(void* buffer, std::uint32_t length, const ZCOArcEntry* entry) {
  const std::uint64_t rounded = ZCORoundUp32(entry->mDataLength);
  if (rounded == 0) OSPanic(kCompArchiveUnit, 647, ":::bad resource size. size = 0\n");
  // Room is rounded down to whole 32-byte units. A 0x45-byte entry rounds up to 0x60, but a
  // 0x5F-byte buffer has room for 0x40, so 0x40 bytes are copied from a loaded resource.
  const std::uint32_t room = length & ~31u;
  const std::uint8_t a = entry->attribute();
  // A main-memory entry's loaded pointer is its place in the main-memory part.
  const void* loaded = loadedPointer(entry);
  // Main-memory entries skip this shortcut and go through copyFromImage, which is given their
  // compression.
  if (loaded != nullptr && (a & ZCO_ARC_MAIN_MEMORY) == 0) {
    return copyLoaded(buffer, loaded, rounded < room ? static_cast<std::uint32_t>(rounded) : room);
  }
  if (a & ZCO_ARC_MAIN_MEMORY) {
    return ZCOMemArchive::copyFromImage(mMainPart + entry->mDataOffset, entry->mDataLength, buffer, length,
                                        entry->compression());
  }
  if (a & ZCO_ARC_ARAM) {
    if (mBlock == nullptr) return 0;
    return ZCOAramArchive::copyFromAram(mBlock->address() + entry->mDataOffset - mMainLength, entry->mDataLength,
                                        buffer, length, entry->compression());
  }
  if (a & ZCO_ARC_DISC) {
    return ZCODvdArchive::copyFromDisc(mFile, mDataStart + entry->mDataOffset, entry->mDataLength, buffer, length,
                                       entry->compression(), mCompression);
  }
  // An entry without a placement bit stops the program here, whereas fetchResource returns null
  // for it.
  OSPanic(kCompArchiveUnit, 727, ":::CompArchive: bad mode.");
}
